// Hostile inputs for the binary reader and the SNBT parser: a deterministic loop over mutated
// fixtures (byte flips, truncations, inflated counts, inserted punctuation) and a few forged
// buffers. Every input must either read or fail with MinecraftNBTError, and no input may make the
// reader allocate much more than its own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_test_support.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"
#include "support/counting_allocator.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using TestingSupport::Random;

JavaNBTCompound fixture() {
  JavaNBTCompound section;
  section.set("Y", JavaNBT::ofByte(-4));
  section.set("data", JavaNBT::ofLongArray(std::vector<std::int64_t>(8, 0x0123456789ABCDEFLL)));
  std::vector<JavaNBT> palette;
  for (const char* name :
       {"minecraft:stone", "minecraft:oak_stairs", "caf\xC3\xA9 \xF0\x9F\x98\x80"}) {
    JavaNBTCompound entry;
    entry.set("Name", JavaNBT::ofString(name));
    JavaNBTCompound properties;
    properties.set("facing", JavaNBT::ofString("north"));
    entry.set("Properties", JavaNBT::ofCompound(properties));
    palette.push_back(JavaNBT::ofCompound(entry));
  }
  section.set("palette", JavaNBT::ofList(NBTTag::compound, palette));
  JavaNBTCompound root;
  root.set("DataVersion", JavaNBT::ofInt(4671));
  root.set("sections", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(section),
                                                          JavaNBT::ofCompound(section)}));
  root.set("bytes", JavaNBT::ofByteArray({1, 2, 3, 0x80}));
  root.set("ints", JavaNBT::ofIntArray({1, -1}));
  root.set("floats", JavaNBT::ofList(NBTTag::float_, {JavaNBT::ofFloat(0.5f)}));
  root.set("doubles", JavaNBT::ofList(NBTTag::double_, {JavaNBT::ofDouble(-2.25)}));
  root.set("nested",
           JavaNBT::ofList(NBTTag::list, {JavaNBT::ofList(NBTTag::short_, {JavaNBT::ofShort(7)})}));
  root.set("empty", JavaNBT::ofList(NBTTag::end, {}));
  root.set("long", JavaNBT::ofLong(-1));
  return root;
}

std::string mutate(const std::string& input, Random& random, bool binary) {
  std::string out = input;
  const std::size_t edits = 1 + random.below(3);
  for (std::size_t e = 0; e < edits && !out.empty(); ++e) {
    const std::size_t at = random.below(out.size());
    switch (random.below(binary ? 5 : 6)) {
      case 0:
        out[at] = static_cast<char>(out[at] ^ static_cast<char>(1 + random.below(255)));
        break;
      case 1:
        out.resize(at);
        break;
      case 2:
        if (binary) {
          // A count or length turned huge or negative.
          static const char* const inflations[] = {"\x7F\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF",
                                                   "\x00\x10\x00\x00", "\xFF\xFF"};
          const std::string inflation = inflations[random.below(4)];
          out.replace(at, std::min(inflation.size(), out.size() - at), inflation);
        } else {
          out.insert(at, 1, "[]{},:;\"'\\ BILbsfd-.e0"[random.below(22)]);
        }
        break;
      case 3:
        out.insert(at, out.substr(random.below(out.size()), random.below(16)));
        break;
      case 4:
        out.erase(at, 1 + random.below(8));
        break;
      default:
        out.insert(at, "\xCC\x81");
        break;  // a combining mark after any character
    }
  }
  return out;
}

// The reader's peak allocation may reach a small multiple of its input, never more.
void expectBoundedBinaryRead(const std::string& bytes, bool littleEndian, std::size_t& readCount,
                             std::size_t bytesPerInputByte = 64) {
  const std::size_t baseline = countedLiveBytes.load();
  countedPeakBytes.store(baseline);
  try {
    NBTReader reader(bytes, littleEndian);
    reader.readRootCompound();
    ++readCount;
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isMalformed());
  }
  EXPECT_LE(countedPeakBytes.load() - baseline, bytesPerInputByte * bytes.size() + 65536)
      << bytes.size();
}

void appendCount(std::string& out, std::uint32_t count, bool littleEndian) {
  for (int k = 0; k < 4; ++k) {
    const int shift = 8 * (littleEndian ? k : 3 - k);
    out.push_back(static_cast<char>((count >> shift) & 0xFF));
  }
}

// Lists of lists nested `levels` deep, each claiming as many elements as the bytes after its
// header could hold if no other list claimed them; the innermost elements are empty lists (five
// zero bytes each). Only the first list's claim can be granted.
std::string nestedClaims(int levels, std::size_t tailBytes, bool littleEndian) {
  std::string bytes("\x0A\x00\x00\x09\x00\x00", 6);
  for (int k = 0; k < levels; ++k) {
    const std::size_t after = static_cast<std::size_t>(levels - k - 1) * 5 + tailBytes + 1;
    bytes.push_back('\x09');
    appendCount(bytes, static_cast<std::uint32_t>(after / 5), littleEndian);
  }
  bytes.append(tailBytes, '\0');
  bytes.push_back('\0');
  return bytes;
}

TEST(NBTFuzzTest, MutatedBinaryFixturesFailCleanly) {
  for (const bool littleEndian : {false, true}) {
    const std::string original = NBTWriter::encodeRoot(fixture(), littleEndian);
    {
      // The accounting sees the reader's allocations at all.
      const std::size_t baseline = countedLiveBytes.load();
      countedPeakBytes.store(baseline);
      NBTReader reader(original, littleEndian);
      reader.readRootCompound();
      EXPECT_GT(countedPeakBytes.load() - baseline, original.size());
    }
    Random random{littleEndian ? 7u : 3u};
    std::size_t readCount = 0;
    for (int i = 0; i < 2500; ++i) {
      expectBoundedBinaryRead(mutate(original, random, true), littleEndian, readCount);
    }
    // Some mutations (a flipped value byte) leave valid data; most do not.
    EXPECT_GT(readCount, 0u);
    EXPECT_LT(readCount, 2500u);
  }
}

TEST(NBTFuzzTest, ForgedBuffersAllocateLittle) {
  std::vector<std::string> forged;
  // A list of 2^31-1 compounds, lists, longs and strings in a buffer of a few bytes.
  for (const char elementTag : {'\x0A', '\x09', '\x04', '\x08', '\x07'}) {
    forged.push_back(std::string("\x0A\x00\x00\x09\x00\x00", 6) + elementTag + "\x7F\xFF\xFF\xFF" +
                     std::string(64, '\0'));
  }
  // Arrays declaring 2^31-1 elements.
  for (const char tag : {'\x07', '\x0B', '\x0C'}) {
    forged.push_back(std::string("\x0A\x00\x00", 3) + tag +
                     std::string("\x00\x00\x7F\xFF\xFF\xFF", 6));
  }
  // Compounds nested far beyond the depth limit.
  forged.push_back(std::string("\x0A\x00\x00", 3) + [] {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += std::string("\x0A\x00\x00", 3);
    return deep;
  }());
  std::size_t readCount = 0;
  for (const std::string& bytes : forged) {
    for (const bool littleEndian : {false, true})
      expectBoundedBinaryRead(bytes, littleEndian, readCount);
  }
  EXPECT_EQ(readCount, 0u);
}

TEST(NBTFuzzTest, NestedListsCannotClaimTheSameBytesTwice) {
  // Each level's claim alone fits the input; together they would reserve about 60 times the
  // element slots the input can fill. The reader grants the first claim only, so its peak stays a
  // few times the input.
  for (const bool littleEndian : {false, true}) {
    const std::string bytes = nestedClaims(60, 4096, littleEndian);
    std::size_t readCount = 0;
    expectBoundedBinaryRead(bytes, littleEndian, readCount, 8);
    EXPECT_EQ(readCount, 0u);
  }
  // The same shape whose claims leave room for each other reads.
  std::string fitting("\x0A\x00\x00\x09\x00\x00", 6);
  for (int k = 0; k < 3; ++k) fitting += std::string("\x09\x00\x00\x00\x01", 5);
  fitting += std::string(6, '\0');
  std::size_t readCount = 0;
  expectBoundedBinaryRead(fitting, false, readCount, 8);
  EXPECT_EQ(readCount, 1u);
}

TEST(NBTFuzzTest, HostileBinaryFixturesFailCleanly) {
  const auto files = TestingSupport::fixtureFiles("fuzz/nbt_reader", ".nbt");
  ASSERT_GE(files.size(), 20u);
  for (const auto& [path, bytes] : files) {
    const std::string name = path.stem().string();
    SCOPED_TRACE(name);
    for (const bool littleEndian : {false, true}) {
      std::size_t readCount = 0;
      expectBoundedBinaryRead(bytes, littleEndian, readCount);
      if (readCount == 0) continue;
      const JavaNBTCompound tree = NBTReader(bytes, littleEndian).readRootCompound();
      const std::string written = NBTWriter::encodeRoot(tree, littleEndian);
      EXPECT_EQ(
          NBTWriter::encodeRoot(NBTReader(written, littleEndian).readRootCompound(), littleEndian),
          written);
    }
    if (name.ends_with("_63") || name.ends_with("_64")) {
      std::size_t readCount = 0;
      expectBoundedBinaryRead(bytes, false, readCount);
      EXPECT_EQ(readCount, name.ends_with("_63") ? 1u : 0u);
    }
  }
}

TEST(NBTFuzzTest, HostileSNBTFixturesFailCleanly) {
  const auto files = TestingSupport::fixtureFiles("fuzz/snbt", ".snbt");
  ASSERT_GE(files.size(), 20u);
  for (const auto& [path, text] : files) {
    const std::string name = path.stem().string();
    SCOPED_TRACE(name);
    const std::size_t baseline = countedLiveBytes.load();
    countedPeakBytes.store(baseline);
    bool parsed = false;
    try {
      const JavaNBTCompound tree = parseSNBT(text);
      parsed = true;
      const std::string printed = snbtText(tree);
      EXPECT_EQ(NBTWriter::encodeRoot(parseSNBT(printed), false),
                NBTWriter::encodeRoot(tree, false))
          << printed;
    } catch (const MinecraftNBTError&) {
      // malformed or, for a numeric-looking word, unsupported
    }
    EXPECT_LE(countedPeakBytes.load() - baseline, 256 * text.size() + 262144);
    if (name.ends_with("_63") || name.ends_with("_64")) {
      EXPECT_EQ(parsed, name.ends_with("_63"));
    }
  }
}

TEST(NBTFuzzTest, MutatedSNBTFailsCleanly) {
  const std::string original = snbtText(fixture());
  ASSERT_NO_THROW(parseSNBT(original));
  Random random{11};
  std::size_t readCount = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = mutate(original, random, false);
    const std::size_t baseline = countedLiveBytes.load();
    countedPeakBytes.store(baseline);
    try {
      parseSNBT(text);
      ++readCount;
    } catch (const MinecraftNBTError&) {
      // malformed or, for a numeric-looking word, unsupported
    }
    EXPECT_LE(countedPeakBytes.load() - baseline, 256 * text.size() + 262144) << text;
  }
  EXPECT_GT(readCount, 0u);
  EXPECT_LT(readCount, 3000u);
}

}  // namespace
}  // namespace Tessaria
