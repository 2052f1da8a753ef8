// Printed SNBT reads back to the same tree, also when texts hold scalars that join a grapheme
// cluster with what stands next to them (prepend characters, combining and spacing marks, joiners):
// the parser walks by clusters, so the printer must keep every quote, backslash and escape a
// cluster of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nbt/nbt_test_support.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"

namespace Tessaria {
namespace {

std::string sortedBytes(const JavaNBTCompound& compound) {
  return NBTWriter::encodeRoot(compound, false);
}

// The texts that once came back changed or not at all.
TEST(SNBTRoundTripTest, ScalarsThatJoinTheirNeighboursReadBack) {
  const char* const texts[] = {
      "{a:\"\\u0600\\u0000\"}",          // a prepend character before an escape
      "{a:\"\\u0d4e\\\\\"}",             // ... before an escaped backslash
      "{a:\"\\u0600\"}",                 // ... before the closing quote
      "{a:\"\\u0301\"}",                 // a combining mark after the opening quote
      "{a:\"\\\"\\u0301\"}",             // ... after an escaped quote
      "{a:\"\\u0000\\u0301\\u0302\"}",   // marks after an escape, one after the other
      "{a:\"\\u200d\\u0903x\\u0301\"}",  // a joiner and a spacing mark first; a mark on a letter
      "{\"\\u0301k\\u0600\":1}",         // the same in a key
      "{a:\"\\ud804\\udcbd\\u0000\"}",   // a prepend character beyond the first plane
      "{a:\"\\ud83c\\udffb\"}",          // an emoji modifier (an extending scalar) alone
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const JavaNBTCompound tree = parseSNBT(text);
    const std::string printed = snbtText(tree);
    EXPECT_EQ(sortedBytes(parseSNBT(printed)), sortedBytes(tree)) << printed;
  }
  // The escape that the prepend character used to swallow stays an escape.
  JavaNBTCompound tree;
  tree.set("a", JavaNBT::ofString(std::string("\xD8\x80\0", 3)));
  EXPECT_EQ(snbtText(tree), "{\"a\":\"\\u0600\\u0000\"}");
  // Marks after an ordinary character stay as they are; after a control character, which command
  // text escapes in turn, they are escaped.
  tree.set("a", JavaNBT::ofString("e\xCC\x81"));
  EXPECT_EQ(snbtText(tree), "{\"a\":\"e\xCC\x81\"}");
  tree.set("a", JavaNBT::ofString("\x7F\xCC\x81\xC2\x85\xCC\x81"));
  EXPECT_EQ(snbtText(tree), "{\"a\":\"\x7F\\u0301\xC2\x85\\u0301\"}");
}

using TestingSupport::Random;

// Pieces of text, many of them scalars that join a cluster with their neighbours: combining and
// spacing marks, prepend characters (also beyond the first plane), the joiner, Hangul jamo,
// regional indicators, emoji and their modifiers, tags, controls, separators.
constexpr std::string_view pieceNames[] = {
    "a",
    "\"",
    "\\",
    "'",
    "u",
    "0",
    "\n",
    "\r",
    "\r\n",
    {"\0", 1},
    "\x1F",
    "\x7F",
    "\xCC\x81",          // U+0301
    "\xCC\x82",          // U+0302
    "\xD8\x80",          // U+0600
    "\xE0\xB5\x8E",      // U+0D4E
    "\xE2\x80\x8D",      // U+200D
    "\xE0\xA4\x83",      // U+0903
    "\xE1\x84\x80",      // U+1100
    "\xE1\x85\xA1",      // U+1161
    "\xEA\xB0\x80",      // U+AC00
    "\xF0\x9F\x87\xA9",  // U+1F1E9
    "\xF0\x9F\x98\x80",  // U+1F600
    "\xF0\x9F\x8F\xBB",  // U+1F3FB
    "\xF0\x91\x82\xBD",  // U+110BD
    "\xF3\xA0\x80\xA0",  // U+E0020
    "\xE2\x80\x8B",      // U+200B
    "\xC2\x85",          // U+0085
    "\xC3\xA9",          // U+00E9
    "e",
    "\xE2\x80\xA8",  // U+2028
    " ",
};

std::string randomText(Random& random) {
  std::string text;
  const std::size_t pieces = random.below(6);
  for (std::size_t i = 0; i < pieces; ++i) text += pieceNames[random.below(std::size(pieceNames))];
  return text;
}

JavaNBT randomValue(Random& random, int depth);

JavaNBTCompound randomCompound(Random& random, int depth) {
  JavaNBTCompound compound;
  const std::size_t entries = random.below(4);
  for (std::size_t i = 0; i < entries; ++i) {
    std::string key = randomText(random);
    if (key.empty()) key.push_back('k');
    compound.set(key, randomValue(random, depth + 1));
  }
  return compound;
}

JavaNBT randomScalar(Random& random) {
  switch (random.below(6)) {
    case 0:
      return JavaNBT::ofByte(static_cast<std::int8_t>(random.next()));
    case 1:
      return JavaNBT::ofInt(static_cast<std::int32_t>(random.next()));
    case 2:
      return JavaNBT::ofLong(static_cast<std::int64_t>(random.next()));
    case 3:
      return JavaNBT::ofDouble(static_cast<double>(random.next() % 100000) / 64.0);
    case 4:
      return JavaNBT::ofFloat(static_cast<float>(random.next() % 1000) / 8.0f);
    default:
      return JavaNBT::ofString(randomText(random));
  }
}

JavaNBT randomValue(Random& random, int depth) {
  const std::size_t kind = depth >= 4 ? 0 : random.below(6);
  switch (kind) {
    case 1:
      return JavaNBT::ofCompound(randomCompound(random, depth));
    case 2: {
      // A list of one element tag (or the empty untyped list).
      const std::size_t count = random.below(4);
      if (count == 0) return JavaNBT::ofList(NBTTag::end, {});
      std::vector<JavaNBT> elements;
      JavaNBT first = random.below(3) == 0 ? JavaNBT::ofCompound(randomCompound(random, depth + 1))
                                           : randomScalar(random);
      const std::uint8_t tag = first.tagID();
      elements.push_back(std::move(first));
      while (elements.size() < count) {
        JavaNBT next = tag == 10 ? JavaNBT::ofCompound(randomCompound(random, depth + 1))
                                 : randomScalar(random);
        if (next.tagID() == tag) elements.push_back(std::move(next));
      }
      return JavaNBT::ofList(tag, std::move(elements));
    }
    case 3: {
      // A mixed list: an int and a text in wrappers, and maybe a compound.
      std::vector<JavaNBT> elements;
      for (JavaNBT value : {JavaNBT::ofInt(7), JavaNBT::ofString(randomText(random))}) {
        JavaNBTCompound wrapper;
        wrapper.set("", std::move(value));
        elements.push_back(JavaNBT::ofCompound(std::move(wrapper)));
      }
      if (random.below(2) == 0) {
        JavaNBTCompound compound = randomCompound(random, depth + 1);
        compound.set("k", JavaNBT::ofByte(1));
        elements.push_back(JavaNBT::ofCompound(std::move(compound)));
      }
      return JavaNBT::ofList(NBTTag::compound, std::move(elements));
    }
    case 4:
      return JavaNBT::ofByteArray({static_cast<std::uint8_t>(random.next()), 0x80});
    case 5:
      return JavaNBT::ofLongArray({static_cast<std::int64_t>(random.next())});
    default:
      return randomScalar(random);
  }
}

TEST(SNBTRoundTripTest, RandomTreesReadBack) {
  Random random{2024};
  for (int i = 0; i < 3000; ++i) {
    const JavaNBTCompound tree = randomCompound(random, 0);
    const std::string printed = snbtText(tree);
    JavaNBTCompound parsed;
    try {
      parsed = parseSNBT(printed);
    } catch (const MinecraftNBTError&) {
      ADD_FAILURE() << "printed text does not parse: " << printed;
      continue;
    }
    EXPECT_EQ(sortedBytes(parsed), sortedBytes(tree)) << printed;
  }
}

}  // namespace
}  // namespace Tessaria
