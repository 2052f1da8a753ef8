/*
 * Checks NBT values, compounds, key order and errors by building small trees and reading them back
 * through the public accessors. The value tests change a copy and then look at the original, first
 * for trees built in memory, then for trees encoded by NBTWriter and decoded by NBTReader, whose
 * copies share one arena. Because JavaNBT has no equality, whole trees are compared through their
 * encoded bytes. The key tests cover normalisation and sorting, and the last test follows an error
 * from its key and arguments to the shown text.
 */
#include "nbt/java_nbt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "localization/localizer.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

TEST(JavaNBTTest, TagIDIsCasePosition) {
  EXPECT_EQ(JavaNBT::ofByte(0).tagID(), 1);
  EXPECT_EQ(JavaNBT::ofShort(0).tagID(), 2);
  EXPECT_EQ(JavaNBT::ofInt(0).tagID(), 3);
  EXPECT_EQ(JavaNBT::ofLong(0).tagID(), 4);
  EXPECT_EQ(JavaNBT::ofFloat(0).tagID(), 5);
  EXPECT_EQ(JavaNBT::ofDouble(0).tagID(), 6);
  EXPECT_EQ(JavaNBT::ofByteArray({}).tagID(), 7);
  EXPECT_EQ(JavaNBT::ofString("").tagID(), 8);
  // The id is that of the list itself (9); the element tag `end` (0) must not leak into it.
  EXPECT_EQ(JavaNBT::ofList(NBTTag::end, {}).tagID(), 9);
  EXPECT_EQ(JavaNBT::ofCompound({}).tagID(), 10);
  EXPECT_EQ(JavaNBT::ofIntArray({}).tagID(), 11);
  EXPECT_EQ(JavaNBT::ofLongArray({}).tagID(), 12);
}

TEST(JavaNBTTest, NumericAccessors) {
  EXPECT_EQ(JavaNBT::ofByte(-1).integerValue(), -1);
  EXPECT_EQ(JavaNBT::ofShort(-300).integerValue(), -300);
  // The lowest long has no positive counterpart, so it shows that the full 64-bit range passes
  // through unchanged.
  EXPECT_EQ(JavaNBT::ofLong(INT64_MIN).integerValue(), INT64_MIN);
  EXPECT_FALSE(JavaNBT::ofFloat(2.0f).integerValue());
  EXPECT_FALSE(JavaNBT::ofString("5").integerValue());
  EXPECT_FALSE(JavaNBT::ofString("5").doubleValue());

  // 9007199254740993 is 2^53 + 1, halfway between two neighbouring doubles; the tie goes to the
  // even one, 2^53.
  EXPECT_EQ(JavaNBT::ofLong(9007199254740993LL).doubleValue(), 9007199254740992.0);
  // Widening is exact, so the result keeps the rounding error of 0.1f and differs from the double
  // 0.1.
  EXPECT_EQ(JavaNBT::ofFloat(0.1f).doubleValue(), static_cast<double>(0.1f));
  EXPECT_EQ(JavaNBT::ofDouble(0.1).doubleValue(), 0.1);
  EXPECT_EQ(JavaNBT::ofInt(7).doubleValue(), 7.0);
  EXPECT_FALSE(JavaNBT::ofIntArray({1}).doubleValue());

  EXPECT_EQ(JavaNBT::ofInt(5).intValue(), 5);
  // Exact-case accessors do not widen: a short holding 5 is no int, although integerValue() would
  // return it.
  EXPECT_FALSE(JavaNBT::ofShort(5).intValue());
  EXPECT_FALSE(JavaNBT::ofInt(5).stringValue());
  EXPECT_EQ(*JavaNBT::ofString("x").stringValue(), "x");
  EXPECT_EQ(JavaNBT::ofList(NBTTag::string, {}).listElementTag(), 8);
  EXPECT_EQ(JavaNBT::ofInt(1).listElementTag(), 0);
}

TEST(JavaNBTTest, NodeStaysSmallAndEmptyContainersAllocateNothing) {
  EXPECT_EQ(sizeof(JavaNBT), 16u);
  const JavaNBT empty = JavaNBT::ofCompound({});
  // An empty payload still counts as found. A null result means a value of another kind, so
  // callers can tell an empty compound from no compound.
  ASSERT_NE(empty.compoundValue(), nullptr);
  EXPECT_TRUE(empty.compoundValue()->empty());
  EXPECT_TRUE(JavaNBT::ofString("").stringValue()->empty());
  EXPECT_TRUE(JavaNBT::ofLongArray({}).longArrayValue()->empty());
}

TEST(JavaNBTTest, CopiesAreIndependent) {
  JavaNBTCompound inner;
  inner.set("v", JavaNBT::ofInt(1));
  JavaNBTCompound outer;
  outer.set("inner", JavaNBT::ofCompound(inner));
  outer.set("list", JavaNBT::ofList(NBTTag::string, {JavaNBT::ofString("a")}));
  JavaNBT original = JavaNBT::ofCompound(outer);

  JavaNBT copy = original;
  // The change is made two levels down, so a copy that shared its nested compound with the
  // original would show up below.
  copy.compoundValue()->find("inner")->compoundValue()->set("v", JavaNBT::ofInt(2));
  copy.compoundValue()->set(
      "list", JavaNBT::ofList(NBTTag::string, {JavaNBT::ofString("a"), JavaNBT::ofString("b")}));

  EXPECT_EQ(original.compoundValue()->find("inner")->compoundValue()->intValue("v"), 1);
  EXPECT_EQ(original.compoundValue()->find("list")->listValue()->size(), 1u);
  EXPECT_EQ(copy.compoundValue()->find("inner")->compoundValue()->intValue("v"), 2);

  JavaNBT assigned = JavaNBT::ofInt(3);
  assigned = copy;
  // Overwriting `assigned` drops the tree it was copied from `copy`; the list in `copy` must
  // survive that release.
  assigned = JavaNBT::ofString("long enough to live on the heap, not inline");
  EXPECT_EQ(copy.compoundValue()->find("list")->listValue()->size(), 2u);
}

// `inner` appears twice, directly and as a list element, so both ways of nesting are covered. In
// key order the root holds "inner", "list" and "longs"; tests below rely on "inner" being first
// and on there being three entries.
JavaNBTCompound sampleTree() {
  JavaNBTCompound inner;
  inner.set("v", JavaNBT::ofInt(1));
  inner.set("name", JavaNBT::ofString("a text long enough to need a block of its own"));
  JavaNBTCompound root;
  root.set("inner", JavaNBT::ofCompound(inner));
  root.set("list", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(inner)}));
  root.set("longs", JavaNBT::ofLongArray({1, 2, 3}));
  return root;
}

// Trees from the reader live in its arena; copies share it and change only their own levels.
TEST(JavaNBTTest, ReadTreesBehaveAsValues) {
  // These bytes are both the reader's input and the reference for the later comparison. Writer and
  // reader must be given the same flag.
  const std::string bytes = NBTWriter::encodeRoot(sampleTree(), false);
  std::optional<JavaNBTCompound> root;
  JavaNBT inner;
  JavaNBTCompound sharedInner;
  {
    NBTReader reader(bytes, false);
    root = reader.readRootCompound();
    // The const reference selects the const overloads, so taking values out cannot change `root`.
    const JavaNBTCompound& readOnly = *root;
    inner = *readOnly.find("inner");
    sharedInner = *readOnly.find("list")->listValue()->front().compoundValue();
  }
  // The reader is gone; what was taken from its tree stays.
  JavaNBTCompound copy = *root;
  copy.set("extra", JavaNBT::ofByte(1));
  copy.find("inner")->compoundValue()->set("v", JavaNBT::ofInt(2));
  ASSERT_TRUE(copy.erase("longs"));
  // Encoding the root again covers the whole tree at once: the added key, the nested change and
  // the removal must all have stayed in `copy`.
  EXPECT_EQ(NBTWriter::encodeRoot(*root, false), bytes);
  EXPECT_EQ(copy.find("inner")->compoundValue()->intValue("v"), 2);
  // Three entries, plus "extra", minus "longs".
  EXPECT_EQ(copy.size(), 3u);

  // `inner` and `sharedInner` must stay readable after the root they were taken from is destroyed.
  root.reset();
  EXPECT_EQ(inner.compoundValue()->intValue("v"), 1);
  EXPECT_EQ(*sharedInner.stringValue("name"), "a text long enough to need a block of its own");

  // A key may be set from a view of the tree's own keys, also when the change frees the arena.
  JavaNBTCompound alone = NBTReader(bytes, false).readRootCompound();
  const JavaNBTCompound& view = alone;
  // The first key is "inner", so this replaces a compound with an int. The name passed in points
  // into the arena that `alone` is leaving, which is why detach() hands the arena reference to its
  // caller instead of dropping it at once.
  alone.set(view.begin()->name, JavaNBT::ofInt(3));
  EXPECT_EQ(alone.intValue("inner"), 3);
}

TEST(JavaNBTTest, CopiesOfReadTreesMayLiveOnOtherThreads) {
  const std::string bytes = NBTWriter::encodeRoot(sampleTree(), true);
  const JavaNBTCompound root = NBTReader(bytes, true).readRootCompound();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&root] {
      for (int i = 0; i < 2000; ++i) {
        JavaNBTCompound copy = root;
        // Even rounds change the copy's root level while odd rounds leave it shared, so the
        // threads mix both paths on the same arena.
        if (i % 2 == 0) copy.set("k", JavaNBT::ofInt(i));
        EXPECT_EQ(copy.find("inner")->compoundValue()->intValue("v"), 1);
      }
    });
  }
  // The threads hold `root` by reference and must end before it goes out of scope; destroying a
  // joinable std::thread would also terminate the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(root.contains("k"));
}

TEST(JavaNBTCompoundTest, KeysUnderCanonicalEquivalenceAreOneKey) {
  JavaNBTCompound compound;
  compound.set("caf\xC3\xA9", JavaNBT::ofInt(1));   // precomposed e with acute
  compound.set("cafe\xCC\x81", JavaNBT::ofInt(2));  // e followed by a combining acute
  ASSERT_EQ(compound.size(), 1u);
  EXPECT_EQ(compound.intValue("caf\xC3\xA9"), 2);
  EXPECT_EQ(compound.intValue("cafe\xCC\x81"), 2);
  EXPECT_EQ(compound.begin()->name, "caf\xC3\xA9");  // the first spelling stays
  EXPECT_FALSE(compound.insert("cafe\xCC\x81", JavaNBT::ofInt(3)));
  EXPECT_TRUE(compound.erase("cafe\xCC\x81"));
  EXPECT_TRUE(compound.empty());

  // Unlike set(), which replaces the value, fromEntries() refuses the whole input when two
  // spellings name the same key.
  EXPECT_FALSE(JavaNBTCompound::fromEntries(
      {{"cafe\xCC\x81", JavaNBT::ofInt(1)}, {"caf\xC3\xA9", JavaNBT::ofInt(2)}}));
}

TEST(JavaNBTCompoundTest, KeysStayInAscendingScalarOrder) {
  JavaNBTCompound compound;
  for (const char* key : {"b", "a", "B", "", "ab", "\xC3\xA9", "z"})
    compound.set(key, JavaNBT::ofByte(0));
  std::vector<std::string> keys;
  // Entry names are views into the compound, so they are copied into owned strings.
  for (const auto& entry : compound) keys.emplace_back(entry.name);
  // Order goes by scalar value, not by dictionary rules: "B" (0x42) precedes "a" (0x61), and
  // U+00E9 follows "z" (0x7A).
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "z", "\xC3\xA9"}));

  auto built = JavaNBTCompound::fromEntries({{"z", JavaNBT::ofByte(1)}, {"a", JavaNBT::ofByte(2)}});
  ASSERT_TRUE(built);
  EXPECT_EQ(built->begin()->name, "a");
  EXPECT_FALSE(
      JavaNBTCompound::fromEntries({{"a", JavaNBT::ofByte(1)}, {"a", JavaNBT::ofByte(2)}}));
}

TEST(JavaNBTCompoundTest, KeyOrderIsScalarOrderAfterNFC) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Expected values are exactly -1, 0 or 1, stricter than the sign the header promises.
  // Unnormalised, "e" plus the accent would sort before "f", since 0x65 is less than 0x66.
  const Case cases[] = {
      {"a", "b", -1},
      {"ab", "a", 1},
      {"", "a", -1},
      {"B", "a", -1},
      {"same", "same", 0},
      {"e\xCC\x81", "f", 1},  // composes to U+00E9, which comes after f
      {"xe\xCC\x81", "xf", 1},
      {"e", "e\xCC\x81", -1},
      {"caf\xC3\xA9", "cafe\xCC\x81", 0},
      {"\xC3\xA9", "z", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareNBTKeys(c.a, c.b), c.order) << c.a << " " << c.b;
    // Swapping the arguments must flip the sign: "ab" against "a" gives 1, "a" against "ab" gives
    // -1.
    EXPECT_EQ(compareNBTKeys(c.b, c.a), -c.order) << c.b << " " << c.a;
  }
}

TEST(MinecraftNBTErrorTest, Descriptions) {
  const auto malformed = MinecraftNBTError::malformed();
  const auto tooLong = MinecraftNBTError::stringTooLong();
  for (const char* language : {"en", "de"}) {
    // The two cases differ in code but share one key, so the user reads the same text for both.
    EXPECT_EQ(malformed.errorDescription(language), tooLong.errorDescription(language));
  }
  EXPECT_EQ(malformed.errorDescription("en"),
            "The Minecraft NBT data is invalid or cannot be represented without data loss.");
  EXPECT_EQ(malformed.errorDescription("de"),
            "Ung\xC3\xBCltige oder nicht verlustfrei darstellbare Minecraft-NBT-Daten.");
  EXPECT_EQ(malformed.key(), "worldError.nbt.invalid");
  EXPECT_TRUE(malformed.isMalformed());
  EXPECT_TRUE(tooLong.isStringTooLong());

  const auto unsupported = MinecraftNBTError::unsupported("x");
  // The message itself serves as the key, and a text without a translation comes back unchanged in
  // both languages.
  EXPECT_EQ(unsupported.errorDescription("en"), "x");
  EXPECT_EQ(unsupported.errorDescription("de"), "x");

  // A localised message keeps its key and raw arguments; it is worded in the language asked for
  // when it is shown, never when it is made.
  const auto number = MinecraftNBTError::unsupportedLocalized(MinecraftNBTError::numberKey);
  EXPECT_TRUE(number.isUnsupported());
  EXPECT_EQ(number.key(), "worldError.nbt.number");
  EXPECT_EQ(number.message(), "worldError.nbt.number");
  EXPECT_EQ(number.errorDescription("en"),
            "This SNBT number format is unsupported. Use decimal numbers with a b/s/L/f/d suffix "
            "or a block archive.");
  EXPECT_EQ(number.errorDescription("en"), localizedText(number, "en"));
  const auto layers =
      MinecraftNBTError::unsupportedLocalized("worldError.subchunk.layers", {std::int64_t{3}});
  // The argument is still the number 3, not text; each language places it in its own sentence
  // below.
  EXPECT_EQ(layers.arguments(), (std::vector<FormatArgument>{std::int64_t{3}}));
  EXPECT_EQ(layers.errorDescription("en"), "Unknown number of Bedrock block layers: 3.");
  EXPECT_EQ(layers.errorDescription("de"), "Unbekannte Anzahl an Bedrock-Blockschichten: 3.");
}

}  // namespace
}  // namespace Tessaria
