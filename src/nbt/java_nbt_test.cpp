#include "nbt/java_nbt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessaria {
namespace {

TEST(JavaNBTTest, TagIdIsCasePosition) {
  EXPECT_EQ(JavaNBT::ofByte(0).tagId(), 1);
  EXPECT_EQ(JavaNBT::ofShort(0).tagId(), 2);
  EXPECT_EQ(JavaNBT::ofInt(0).tagId(), 3);
  EXPECT_EQ(JavaNBT::ofLong(0).tagId(), 4);
  EXPECT_EQ(JavaNBT::ofFloat(0).tagId(), 5);
  EXPECT_EQ(JavaNBT::ofDouble(0).tagId(), 6);
  EXPECT_EQ(JavaNBT::ofByteArray({}).tagId(), 7);
  EXPECT_EQ(JavaNBT::ofString("").tagId(), 8);
  EXPECT_EQ(JavaNBT::ofList(NBTTag::end, {}).tagId(), 9);
  EXPECT_EQ(JavaNBT::ofCompound({}).tagId(), 10);
  EXPECT_EQ(JavaNBT::ofIntArray({}).tagId(), 11);
  EXPECT_EQ(JavaNBT::ofLongArray({}).tagId(), 12);
}

TEST(JavaNBTTest, NumericAccessors) {
  EXPECT_EQ(JavaNBT::ofByte(-1).integerValue(), -1);
  EXPECT_EQ(JavaNBT::ofShort(-300).integerValue(), -300);
  EXPECT_EQ(JavaNBT::ofLong(INT64_MIN).integerValue(), INT64_MIN);
  EXPECT_FALSE(JavaNBT::ofFloat(2.0f).integerValue());
  EXPECT_FALSE(JavaNBT::ofString("5").integerValue());
  EXPECT_FALSE(JavaNBT::ofString("5").doubleValue());

  EXPECT_EQ(JavaNBT::ofLong(9007199254740993LL).doubleValue(), 9007199254740992.0);
  EXPECT_EQ(JavaNBT::ofFloat(0.1f).doubleValue(), static_cast<double>(0.1f));
  EXPECT_EQ(JavaNBT::ofDouble(0.1).doubleValue(), 0.1);
  EXPECT_EQ(JavaNBT::ofInt(7).doubleValue(), 7.0);
  EXPECT_FALSE(JavaNBT::ofIntArray({1}).doubleValue());

  EXPECT_EQ(JavaNBT::ofInt(5).intValue(), 5);
  EXPECT_FALSE(JavaNBT::ofShort(5).intValue());
  EXPECT_FALSE(JavaNBT::ofInt(5).stringValue());
  EXPECT_EQ(*JavaNBT::ofString("x").stringValue(), "x");
  EXPECT_EQ(JavaNBT::ofList(NBTTag::string, {}).listElementTag(), 8);
  EXPECT_EQ(JavaNBT::ofInt(1).listElementTag(), 0);
}

TEST(JavaNBTTest, NodeStaysSmallAndEmptyContainersAllocateNothing) {
  EXPECT_EQ(sizeof(JavaNBT), 16u);
  const JavaNBT empty = JavaNBT::ofCompound({});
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
  copy.compoundValue()->find("inner")->compoundValue()->set("v", JavaNBT::ofInt(2));
  copy.compoundValue()->find("list")->listValue()->push_back(JavaNBT::ofString("b"));

  EXPECT_EQ(original.compoundValue()->find("inner")->compoundValue()->intValue("v"), 1);
  EXPECT_EQ(original.compoundValue()->find("list")->listValue()->size(), 1u);
  EXPECT_EQ(copy.compoundValue()->find("inner")->compoundValue()->intValue("v"), 2);

  JavaNBT assigned = JavaNBT::ofInt(3);
  assigned = copy;
  assigned = JavaNBT::ofString("long enough to live on the heap, not inline");
  EXPECT_EQ(copy.compoundValue()->find("list")->listValue()->size(), 2u);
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

  EXPECT_FALSE(JavaNBTCompound::fromEntries(
      {{"cafe\xCC\x81", JavaNBT::ofInt(1)}, {"caf\xC3\xA9", JavaNBT::ofInt(2)}}));
}

TEST(JavaNBTCompoundTest, KeysStayInAscendingScalarOrder) {
  JavaNBTCompound compound;
  for (const char* key : {"b", "a", "B", "", "ab", "\xC3\xA9", "z"})
    compound.set(key, JavaNBT::ofByte(0));
  std::vector<std::string> keys;
  for (const auto& entry : compound) keys.push_back(entry.name);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "z", "\xC3\xA9"}));

  auto built = JavaNBTCompound::fromEntries({{"z", JavaNBT::ofByte(1)}, {"a", JavaNBT::ofByte(2)}});
  ASSERT_TRUE(built);
  EXPECT_EQ(built->begin()->name, "a");
  EXPECT_FALSE(
      JavaNBTCompound::fromEntries({{"a", JavaNBT::ofByte(1)}, {"a", JavaNBT::ofByte(2)}}));
}

TEST(MinecraftNBTErrorTest, Descriptions) {
  const auto malformed = MinecraftNBTError::malformed();
  const auto tooLong = MinecraftNBTError::stringTooLong();
  for (const char* language : {"en", "de"}) {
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
  EXPECT_EQ(unsupported.errorDescription(), "x");
  EXPECT_EQ(unsupported.errorDescription("de"), "x");

  const auto number = MinecraftNBTError::unsupportedLocalized(MinecraftNBTError::numberKey);
  EXPECT_TRUE(number.isUnsupported());
  EXPECT_EQ(number.key(), "worldError.nbt.number");
  EXPECT_FALSE(number.message().empty());
  EXPECT_NE(number.message(), "worldError.nbt.number");
}

}  // namespace
}  // namespace tessaria
