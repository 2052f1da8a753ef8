#include "platform/compression.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "support/heap_peak.hpp"

namespace Tessaria {
namespace {

constexpr std::size_t noBound = std::numeric_limits<std::size_t>::max();

namespace fs = std::filesystem;

fs::path fixtureFolder() { return fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/fuzz/inflate"; }

std::string fixture(std::string_view name) {
  return readFileBytes(fixtureFolder() / name, std::size_t{1} << 20);
}

std::string sampleText() {
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "minecraft:stone[variant=" + std::to_string(i % 37) + "]\n";
  return text;
}

TEST(Compression, RoundTripsEveryFraming) {
  const std::string text = sampleText();
  for (CompressionFormat format :
       {CompressionFormat::raw, CompressionFormat::zlib, CompressionFormat::gzip}) {
    for (int level : {0, 3, 9, -1}) {
      const std::string packed = deflateData(text, format, level);
      EXPECT_EQ(inflateData(packed, format, text.size()), text)
          << windowBitsFor(format) << " " << level;
      // Header detection reads zlib and gzip alike.
      if (format != CompressionFormat::raw) {
        EXPECT_EQ(inflateData(packed, 47, noBound), text);
      }
    }
  }
  EXPECT_EQ(inflateData(std::string_view{}, CompressionFormat::gzip, 0), "");
  EXPECT_EQ(inflateData(deflateData("", CompressionFormat::zlib), CompressionFormat::zlib, 0), "");
}

// Every framing reads its first stream and ignores what follows it: padding (zeros, a line end, a
// sector's rest), a second gzip member, whole or cut. The game opens such files; no caller joins
// what it did not ask for.
TEST(Compression, OnlyTheFirstStreamIsRead) {
  const std::string text = sampleText();
  const std::string raw = deflateData(text, CompressionFormat::raw);
  const std::string zlib = deflateData(text, CompressionFormat::zlib);
  const std::string gzip = deflateData(text, CompressionFormat::gzip);
  const std::string other = deflateData("other text", CompressionFormat::gzip);
  const std::vector<std::pair<const char*, std::string>> afters = {
      {"nothing", ""},
      {"four zero bytes", std::string(4, '\0')},
      {"a line end", "\n"},
      {"the rest of a sector", std::string(3000, '\0')},
      {"unrelated bytes", "bytes of no stream"},
      {"a second gzip member", other},
      {"a second member cut short", other.substr(0, other.size() / 2)},
      {"the same stream again", gzip},
  };
  struct Stream {
    const char* name;
    const std::string& bytes;
    int windowBits;
  };
  const Stream streams[] = {
      {"raw", raw, -15},    {"zlib", zlib, 15},       {"zlib detected", zlib, 47},
      {"gzip", gzip, 31},   {"gzip detected", gzip, 47}, {"zlib's own window", zlib, 0},
  };
  for (const Stream& stream : streams) {
    for (const auto& [label, after] : afters) {
      const std::string input = stream.bytes + after;
      EXPECT_TRUE(inflateData(input, stream.windowBits, noBound) == text) << stream.name << ", " << label;
      // The bound counts the first stream alone.
      EXPECT_TRUE(inflateData(input, stream.windowBits, text.size()) == text) << stream.name << ", " << label;
      EXPECT_THROW(inflateData(input, stream.windowBits, text.size() - 1), LimitError)
          << stream.name << ", " << label;
    }
  }
  // Formats that store a stream's exact length refuse what follows it, as damage.
  for (const CompressionFormat format : {CompressionFormat::raw, CompressionFormat::zlib, CompressionFormat::gzip}) {
    const std::string packed = deflateData(text, format);
    EXPECT_TRUE(inflateWholeInput(packed, format, text.size()) == text) << windowBitsFor(format);
    EXPECT_THROW(inflateWholeInput(packed, format, text.size() - 1), LimitError) << windowBitsFor(format);
    for (const auto& [label, after] : afters) {
      if (after.empty()) continue;
      try {
        inflateWholeInput(packed + after, format, noBound);
        ADD_FAILURE() << windowBitsFor(format) << ", " << label;
      } catch (const LimitError&) {
        ADD_FAILURE() << "reported as a limit: " << windowBitsFor(format) << ", " << label;
      } catch (const Error& error) {
        EXPECT_EQ(error.key(), "error.compression.corrupt");
      }
    }
  }
  EXPECT_EQ(inflateWholeInput("", CompressionFormat::zlib, 0), "");
  // The kept files of a stream with bytes after it read as their first member.
  for (const char* name : {"after_stream_one_byte.gz", "after_stream_cut_member.gz"}) {
    EXPECT_TRUE(inflateData(fixture(name), CompressionFormat::gzip, noBound) == text) << name;
  }
}

TEST(Compression, OutputBoundStopsABomb) {
  // 64 MiB of zeros shrink to about 64 KiB; the bound stops inflation long before the end.
  const std::string zeros(64u << 20, '\0');
  const std::string bomb = deflateData(zeros, CompressionFormat::gzip, 9);
  ASSERT_LT(bomb.size(), 200'000u);
  try {
    inflateData(bomb, CompressionFormat::gzip, 1u << 20);
    FAIL() << "no limit error";
  } catch (const LimitError& error) {
    EXPECT_EQ(error.key(), "error.compression.tooLarge");
  }
  // Exactly at the bound is fine, one byte below it is not.
  const std::string small = deflateData("12345678", CompressionFormat::zlib);
  EXPECT_EQ(inflateData(small, CompressionFormat::zlib, 8), "12345678");
  EXPECT_THROW(inflateData(small, CompressionFormat::zlib, 7), LimitError);
}

// A stream that runs into the bound never holds much more than the bound: growing one buffer
// would hold the old and the new one at once.
TEST(Compression, ABombStopsWithinTheBoundsMemory) {
  const std::string bomb = fixture("bomb_zeros_16mib.gz");  // 16 KB that inflate to 16 MiB
  constexpr std::size_t bound = std::size_t{4} << 20;
  bool refused = false;
  const auto peak = peakHeapDuring([&] {
    try {
      inflateData(bomb, CompressionFormat::gzip, bound);
    } catch (const LimitError& error) {
      refused = error.key() == "error.compression.tooLarge";
    }
  });
  EXPECT_TRUE(refused);
  if (!peak) GTEST_SKIP() << "heap peaks are measured in the sanitizer build";
  EXPECT_LE(*peak, static_cast<std::int64_t>(bound + bound / 16)) << "peak of " << *peak;
}

// Output that fills several pieces comes back whole and in order, and costs at most about twice
// its size at the moment it is joined.
TEST(Compression, LargeOutputsAreJoinedInOrder) {
  std::string text;
  for (int line = 0; text.size() < (std::size_t{40} << 20); ++line) {
    text += "line " + std::to_string(line) + "\n";
  }
  const std::string packed = deflateData(text, CompressionFormat::zlib, 1);
  std::string inflated;
  const auto peak =
      peakHeapDuring([&] { inflated = inflateData(packed, CompressionFormat::zlib, text.size()); });
  EXPECT_TRUE(inflated == text);
  EXPECT_THROW(inflateData(packed, CompressionFormat::zlib, text.size() - 1), LimitError);
  if (peak) {
    EXPECT_LE(*peak, static_cast<std::int64_t>(2 * text.size() + (std::size_t{20} << 20)))
        << "peak of " << *peak;
  }
}

TEST(Compression, DamagedStreamsAreErrorsNotLimits) {
  const std::string text = sampleText();
  const std::string packed = deflateData(text, CompressionFormat::gzip);
  const auto expectCorrupt = [](std::string_view bytes, CompressionFormat format) {
    try {
      inflateData(bytes, format, noBound);
      ADD_FAILURE() << "accepted damaged data of " << bytes.size() << " bytes";
    } catch (const LimitError&) {
      ADD_FAILURE() << "damage reported as a limit";
    } catch (const Error& error) {
      EXPECT_EQ(error.key(), "error.compression.corrupt");
    }
  };
  // Cut at several places, the trailer included.
  for (std::size_t cut :
       {std::size_t{1}, std::size_t{10}, packed.size() / 2, packed.size() - 4, packed.size() - 1}) {
    expectCorrupt(std::string_view(packed).substr(0, cut), CompressionFormat::gzip);
  }
  // Cut short of its end, a stream is damaged also under a bound that the whole of it fits: what
  // the cut part makes stays within the bound.
  for (CompressionFormat format :
       {CompressionFormat::raw, CompressionFormat::zlib, CompressionFormat::gzip}) {
    const std::string whole = deflateData(text, format);
    for (std::size_t short_ = 3; short_ <= 12; ++short_) {
      try {
        inflateData(std::string_view(whole).substr(0, whole.size() - short_), format, text.size());
        ADD_FAILURE() << "accepted a stream cut " << short_ << " bytes short";
      } catch (const LimitError&) {
        ADD_FAILURE() << "a stream cut " << short_ << " bytes short reported as a limit";
      } catch (const Error& error) {
        EXPECT_EQ(error.key(), "error.compression.corrupt");
      }
    }
  }
  std::string flipped = packed;
  flipped[flipped.size() - 6] ^= 0x55;  // CRC-32 of the trailer
  expectCorrupt(flipped, CompressionFormat::gzip);
  expectCorrupt("not compressed at all", CompressionFormat::zlib);
  expectCorrupt(packed, CompressionFormat::zlib);  // wrong framing
  expectCorrupt(std::string("\xff\xff\xff", 3), CompressionFormat::raw);
  // The kept hostile inputs.
  for (const auto& entry : fs::directory_iterator(fixtureFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("corrupt_")) expectCorrupt(fixture(name), CompressionFormat::gzip);
  }
}

TEST(Compression, ABadLevelIsAStreamThatCannotStart) {
  for (const int level : {-2, 10}) {
    try {
      deflateData("x", CompressionFormat::zlib, level);
      ADD_FAILURE() << level;
    } catch (const Error& error) {
      EXPECT_EQ(error.key(), "error.compression.start") << level;
    }
  }
}

// Outputs far larger than their input (the buffer guessed first is too small) come back whole, a
// large one also as the first of several members.
TEST(Compression, HighRatiosComeBackWhole) {
  std::string text = sampleText();
  text += std::string(std::size_t{3} << 20, 'z');
  for (CompressionFormat format :
       {CompressionFormat::raw, CompressionFormat::zlib, CompressionFormat::gzip}) {
    const std::string packed = deflateData(text, format, 9);
    ASSERT_GT(text.size() / packed.size(), 64u);
    EXPECT_TRUE(inflateData(packed, format, text.size()) == text) << windowBitsFor(format);
    EXPECT_THROW(inflateData(packed, format, text.size() - 1), LimitError);
  }
  const std::string members = deflateData(text, CompressionFormat::gzip) +
                              deflateData(" tail", CompressionFormat::gzip);
  EXPECT_TRUE(inflateData(members, CompressionFormat::gzip, text.size()) == text);
  EXPECT_THROW(inflateData(members, CompressionFormat::gzip, text.size() - 1), LimitError);
  EXPECT_THROW(inflateData(members, CompressionFormat::gzip, 8), LimitError);
}

// Window bits keep zlib's meaning: a window below 32 KiB refuses a stream that reaches further
// back, header detection reads either framing.
TEST(Compression, WindowBitsKeepTheirMeaning) {
  std::string text = sampleText();  // about 64 KiB: its repeats lie more than 512 bytes back
  const std::string raw = deflateData(text, CompressionFormat::raw);
  const std::string zlib = deflateData(text, CompressionFormat::zlib);
  const std::string gzip = deflateData(text, CompressionFormat::gzip);
  struct Case {
    std::string_view input;
    int windowBits;
    bool reads;
  };
  const Case cases[] = {
      {raw, -15, true},   {raw, -9, false},  {zlib, 15, true},  {zlib, 0, true},
      {zlib, 9, false},   {zlib, 47, true},  {gzip, 31, true},  {gzip, 47, true},
      {gzip, 25, false},  {zlib, 31, false}, {gzip, 15, false}, {raw, 15, false},
  };
  for (const Case& c : cases) {
    if (c.reads) {
      EXPECT_EQ(inflateData(c.input, c.windowBits, noBound), text) << c.windowBits;
    } else {
      EXPECT_THROW(inflateData(c.input, c.windowBits, noBound), Error) << c.windowBits;
    }
  }
}

}  // namespace
}  // namespace Tessaria
