#include "platform/compression.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/error.hpp"

namespace tessaria {
namespace {

constexpr std::size_t kNoBound = std::numeric_limits<std::size_t>::max();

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
        EXPECT_EQ(inflateData(packed, 47, kNoBound), text);
      }
    }
  }
  EXPECT_EQ(inflateData(std::string_view{}, CompressionFormat::gzip, 0), "");
  EXPECT_EQ(inflateData(deflateData("", CompressionFormat::zlib), CompressionFormat::zlib, 0), "");
}

TEST(Compression, ConcatenatedGzipMembersAreJoined) {
  const std::string both =
      deflateData("abc", CompressionFormat::gzip) + deflateData("def", CompressionFormat::gzip);
  EXPECT_EQ(inflateData(both, CompressionFormat::gzip, 6), "abcdef");
  EXPECT_THROW(inflateData(both, CompressionFormat::gzip, 5), LimitError);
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

TEST(Compression, DamagedStreamsAreErrorsNotLimits) {
  const std::string text = sampleText();
  const std::string packed = deflateData(text, CompressionFormat::gzip);
  const auto expectCorrupt = [](std::string_view bytes, CompressionFormat format) {
    try {
      inflateData(bytes, format, kNoBound);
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
  std::string flipped = packed;
  flipped[flipped.size() - 6] ^= 0x55;  // CRC-32 of the trailer
  expectCorrupt(flipped, CompressionFormat::gzip);
  expectCorrupt(packed + "x", CompressionFormat::gzip);
  expectCorrupt("not compressed at all", CompressionFormat::zlib);
  expectCorrupt(packed, CompressionFormat::zlib);  // wrong framing
  expectCorrupt(deflateData(text, CompressionFormat::zlib) + "\x01", CompressionFormat::zlib);
  expectCorrupt(std::string("\xff\xff\xff", 3), CompressionFormat::raw);
}

TEST(Compression, RefusesABadLevel) {
  EXPECT_THROW(deflateData("x", CompressionFormat::zlib, 10), Error);
}

}  // namespace
}  // namespace tessaria
