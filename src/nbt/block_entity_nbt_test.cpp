/*
 * Exercises record validation, relocation, flower rotation, the stored JSON form and Base64. Small
 * builders make a compound and encode it with NBTWriter, so the accepted records pass through the
 * real writer and reader, while cases that need broken bytes fill MinecraftBlockEntityData
 * directly. Refusals are told apart by exception type: MinecraftNBTError for invalid records or
 * coordinates, JSONDecodingError for JSON that cannot yield the fields.
 */
#include "nbt/block_entity_nbt.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json_coding.hpp"
#include "nbt/nbt_test_support.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

// Takes the coordinates as ready-made values so that a case can give one the wrong tag, such as a
// short y.
JavaNBTCompound entity(const std::string& id, JavaNBT x, JavaNBT y, JavaNBT z) {
  JavaNBTCompound compound;
  compound.set("id", JavaNBT::ofString(id));
  compound.set("x", std::move(x));
  compound.set("y", std::move(y));
  compound.set("z", std::move(z));
  return compound;
}

JavaNBTCompound entityAt(const std::string& id, std::int32_t x, std::int32_t y, std::int32_t z) {
  return entity(id, JavaNBT::ofInt(x), JavaNBT::ofInt(y), JavaNBT::ofInt(z));
}

// Encodes big-endian, the order blockEntityRootCompound reads. Neither rotation nor data version
// is checked here, which lets cases build records that must be refused.
MinecraftBlockEntityData record(const JavaNBTCompound& compound, std::int64_t rotation = 0,
                                std::int64_t dataVersion = 4671) {
  return MinecraftBlockEntityData{dataVersion, NBTWriter::encodeRoot(compound, false), rotation};
}

// Turns the outcome into a bool, but also expects each MinecraftNBTError to be malformed. Another
// exception type is not caught and fails the running test.
bool isValid(const MinecraftBlockEntityData& data) {
  try {
    blockEntityRootCompound(data);
    return true;
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isMalformed());
    return false;
  }
}

TEST(BlockEntityDataTest, RootCompoundValidatesFieldsAndEntries) {
  const JavaNBTCompound chest = entityAt("minecraft:chest", 1, 2, 3);
  // One byte over the limit, so the size check decides before the content is parsed.
  const std::string tooLarge(maxBlockEntityNBTBytes + 1, '\0');
  // An id has to be a string but may be empty.
  JavaNBTCompound emptyID = entityAt("", 0, 0, 0);
  JavaNBTCompound noZ = chest;
  noZ.erase("z");
  JavaNBTCompound numericID = chest;
  numericID.set("id", JavaNBT::ofInt(5));

  struct Case {
    const char* name;
    MinecraftBlockEntityData data;
    bool valid;
  };
  // The short y and the long x hold values that would fit an int, so it is the tag that gets them
  // refused. The trailing byte follows a complete root, which shows that the whole buffer must be
  // used up.
  const Case cases[] = {
      {"chest with int coordinates", record(chest), true},
      {"empty id", record(emptyID), true},
      {"rotation 3", record(chest, 3), true},
      {"data version 0", record(chest, 0, 0), false},
      {"rotation 4", record(chest, 4), false},
      {"rotation -1", record(chest, -1), false},
      {"nbt over 16 MiB", MinecraftBlockEntityData{4671, tooLarge, 0}, false},
      {"trailing byte",
       MinecraftBlockEntityData{4671, NBTWriter::encodeRoot(chest, false) + '\0', 0}, false},
      {"little-endian bytes", MinecraftBlockEntityData{4671, NBTWriter::encodeRoot(chest, true), 0},
       false},
      {"short y",
       record(entity("minecraft:chest", JavaNBT::ofInt(1), JavaNBT::ofShort(2), JavaNBT::ofInt(3))),
       false},
      {"long x",
       record(entity("minecraft:chest", JavaNBT::ofLong(1), JavaNBT::ofInt(2), JavaNBT::ofInt(3))),
       false},
      {"missing z", record(noZ), false},
      {"id not a string", record(numericID), false},
      {"empty compound", record({}), false},
      {"no bytes", MinecraftBlockEntityData{4671, "", 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValid(c.data), c.valid) << c.name;

  EXPECT_EQ(blockEntityRootCompound(record(chest)).intValue("y"), 2);
}

TEST(BlockEntityDataTest, RelocatedMovesCoordinatesAndBeehiveFlowers) {
  JavaNBTCompound beehive = entityAt("minecraft:beehive", 8, 64, 8);
  beehive.set("flower_pos", JavaNBT::ofIntArray({10, 64, 10}));
  beehive.set("bees", JavaNBT::ofList(NBTTag::compound, {}));

  // The flower lies (2, 0, 2) from the hive; one turn makes that (-2, 0, 2), and adding the target
  // (100, 70, 100) gives (98, 70, 102).
  const JavaNBTCompound moved = blockEntityRelocated(record(beehive, 1), V3i{100, 70, 100});
  EXPECT_EQ(TestingSupport::toVector(moved.find("flower_pos")->intArrayValue()),
            (std::vector<std::int32_t>{98, 70, 102}));
  EXPECT_EQ(moved.intValue("x"), 100);
  EXPECT_EQ(moved.intValue("y"), 70);
  EXPECT_EQ(moved.intValue("z"), 100);
  EXPECT_EQ(*moved.stringValue("id"), "minecraft:beehive");
  // An empty list keeps its declared element tag through encoding, reading and the move; 10 is the
  // compound tag it was built with.
  EXPECT_EQ(moved.find("bees")->listElementTag(), 10);

  JavaNBTCompound nest = beehive;
  // Same entries under another id: flower_pos must stay at its stored (10, 64, 10) even though the
  // block moves and the record has a turn.
  nest.set("id", JavaNBT::ofString("minecraft:bee_nest"));
  EXPECT_EQ(
      TestingSupport::toVector(
          blockEntityRelocated(record(nest, 1), V3i{0, 0, 0}).find("flower_pos")->intArrayValue()),
      (std::vector<std::int32_t>{10, 64, 10}));

  JavaNBTCompound flowerless = entityAt("minecraft:beehive", 8, 64, 8);
  EXPECT_FALSE(blockEntityRelocated(record(flowerless, 2), V3i{1, 2, 3}).contains("flower_pos"));

  JavaNBTCompound asList = beehive;
  // The right three ints, but held in a list, so only the int array tag is missing.
  asList.set("flower_pos", JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(2),
                                                          JavaNBT::ofInt(3)}));
  JavaNBTCompound twoValues = beehive;
  twoValues.set("flower_pos", JavaNBT::ofIntArray({1, 2}));
  JavaNBTCompound farFlower = beehive;
  // The offset is 1000 along z. Three turns make it an x offset of 1000, so the target x
  // 2147483147 gives 2147484147, past the int32 maximum 2147483647, although the target itself
  // fits.
  farFlower.set("flower_pos", JavaNBT::ofIntArray({8, 64, 8 + 1000}));

  struct Case {
    const char* name;
    MinecraftBlockEntityData data;
    V3i target;
  };
  const Case refused[] = {
      {"flower_pos as a list", record(asList), V3i{0, 0, 0}},
      {"flower_pos of two values", record(twoValues), V3i{0, 0, 0}},
      {"x beyond 32 bits", record(beehive), V3i{2147483648LL, 0, 0}},
      {"z below 32 bits", record(flowerless), V3i{0, 0, -2147483649LL}},
      {"flower leaving 32 bits", record(farFlower, 3), V3i{2147483647LL - 500, 0, 0}},
      {"invalid record", record(beehive, 5), V3i{0, 0, 0}},
  };
  for (const Case& c : refused) {
    EXPECT_THROW(blockEntityRelocated(c.data, c.target), MinecraftNBTError) << c.name;
  }
}

TEST(BlockEntityDataTest, RotatedFlowerPositionTurnsTheOffset) {
  const V3i flower{10, 65, 7};  // offset (2, 1, -1) from the block
  const V3i oldBlock{8, 64, 8};
  const V3i newBlock{0, 0, 0};
  // With newBlock at the origin the result is the turned offset itself.
  EXPECT_EQ(rotatedFlowerPosition(flower, oldBlock, 0, newBlock), (V3i{2, 1, -1}));
  EXPECT_EQ(rotatedFlowerPosition(flower, oldBlock, 1, newBlock), (V3i{1, 1, 2}));
  EXPECT_EQ(rotatedFlowerPosition(flower, oldBlock, 2, newBlock), (V3i{-2, 1, 1}));
  EXPECT_EQ(rotatedFlowerPosition(flower, oldBlock, 3, newBlock), (V3i{-1, 1, -2}));
  // The y offset 2147483647 plus 1 still fits 64 bits, so the final int32 check has to refuse it.
  EXPECT_THROW(rotatedFlowerPosition(V3i{0, 2147483647LL, 0}, V3i{0, 0, 0}, 0, V3i{0, 1, 0}),
               MinecraftNBTError);
  // Here the first subtraction, INT64_MIN - 1, already overflows 64 bits.
  EXPECT_THROW(rotatedFlowerPosition(V3i{INT64_MIN, 0, 0}, V3i{1, 0, 0}, 0, V3i{0, 0, 0}),
               MinecraftNBTError);
}

TEST(BlockEntityDataTest, EqualityAndHashCoverAllFields) {
  const MinecraftBlockEntityData a = record(entityAt("minecraft:chest", 1, 2, 3), 1);
  MinecraftBlockEntityData b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<MinecraftBlockEntityData>{}(a), std::hash<MinecraftBlockEntityData>{}(b));
  // Only the rotation changes, so equality has to look past identical bytes and data version.
  b.rotationQuarterTurns = 2;
  EXPECT_NE(a, b);
}

TEST(BlockEntityDataTest, StoredFormRoundTripsAndValidates) {
  const MinecraftBlockEntityData data = record(entityAt("minecraft:chest", 1, 2, 3), 2);
  const nlohmann::json json = toJson(data);
  EXPECT_EQ(json["dataVersion"], 4671);
  EXPECT_EQ(json["rotationQuarterTurns"], 2);
  EXPECT_EQ(json["nbt"], encodeBase64(data.nbt));
  EXPECT_EQ(blockEntityDataFromJson(json), data);

  nlohmann::json withoutRotation = json;
  withoutRotation.erase("rotationQuarterTurns");
  // Combines a missing rotation with an unrelated key; both must be tolerated.
  withoutRotation["unknown"] = true;
  EXPECT_EQ(blockEntityDataFromJson(withoutRotation).rotationQuarterTurns, 0);
  withoutRotation["rotationQuarterTurns"] = nullptr;
  EXPECT_EQ(blockEntityDataFromJson(withoutRotation).rotationQuarterTurns, 0);

  // The Base64 and the NBT are both well formed, so the missing id surfaces as MinecraftNBTError
  // from the validation, not as a JSON error.
  JavaNBTCompound noID = entityAt("x", 1, 2, 3);
  noID.erase("id");
  nlohmann::json invalid = json;
  invalid["nbt"] = encodeBase64(NBTWriter::encodeRoot(noID, false));
  EXPECT_THROW(blockEntityDataFromJson(invalid), MinecraftNBTError);
  invalid = json;
  invalid["rotationQuarterTurns"] = 4;
  EXPECT_THROW(blockEntityDataFromJson(invalid), MinecraftNBTError);

  for (const char* key : {"dataVersion", "nbt"}) {
    nlohmann::json missing = json;
    missing.erase(key);
    EXPECT_THROW(blockEntityDataFromJson(missing), JSONDecodingError) << key;
  }
  nlohmann::json notBase64 = json;
  // Eight characters pass the length check, so the '*' outside the alphabet is what causes the
  // refusal.
  notBase64["nbt"] = "CgAA*A==";
  EXPECT_THROW(blockEntityDataFromJson(notBase64), JSONDecodingError);
  nlohmann::json textRotation = json;
  // A number written as text is not converted.
  textRotation["rotationQuarterTurns"] = "1";
  EXPECT_THROW(blockEntityDataFromJson(textRotation), JSONDecodingError);
}

TEST(BlockEntityDataTest, Base64) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // Covers each remainder of the length by three. The last row has bytes above 0x7F, which sign
  // extension would spoil, and reaches '/' at the end of the alphabet.
  const Case cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"}};
  for (const Case& c : cases) {
    EXPECT_EQ(encodeBase64(c.bytes), c.text);
    EXPECT_EQ(decodeBase64(c.text), std::string(c.bytes));
  }
  // Four of these fail on length alone. "Z===", "Zg==Zg==" and "=Zm9" have a full length but an
  // '=' where a digit must stand; in "Zg==Zg==" the first group is not the last, so its padding is
  // not accepted.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm 9v", "Zm9v\n", "=Zm9"}) {
    EXPECT_FALSE(decodeBase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace Tessaria
