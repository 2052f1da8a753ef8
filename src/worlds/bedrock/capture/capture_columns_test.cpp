/*
 * Runs readCaptures against small databases and compares the captured columns that come back. JSON
 * builders make the index and probe texts, the NBT builder puts them into one DynamicProperties
 * record, and a reader helper writes that record to a scratch database and reads the captures for
 * a dimension. The probe built here covers columns x -2 to 1 and z -3 to 0, so the index column
 * (-1, 0) used in the failure cases lies in both lists. The id of its first tile therefore tells
 * which list supplied it.
 */
#include "worlds/bedrock/capture/capture_columns.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::ScratchFolder;

// A "DynamicProperties" record holding `text` under the pack id and property given.
std::string properties(const std::vector<std::tuple<std::string_view, std::string_view, JavaNBT>>& entries) {
  JavaNBTCompound root;
  for (const auto& [pack, property, value] : entries) {
    JavaNBTCompound packEntry;
    // Starting from the pack's compound so far lets several properties share one pack, where a
    // fresh compound would lose the earlier ones.
    if (const JavaNBT* existing = root.find(pack)) packEntry = *existing->compoundValue();
    packEntry.set(property, value);
    root.set(pack, JavaNBT::ofCompound(std::move(packEntry)));
  }
  return TestingSupport::littleEndianNBT(root);
}

// Schema 2 is what the reader accepts; a case below passes 1 to have the whole index dropped.
std::string indexText(const nlohmann::json& columns, int schema = 2) {
  return nlohmann::json{{"schema", schema}, {"columns", columns}}.dump();
}

// x and z count chunks, not blocks: column(-1, 9) stands for blocks x -16 to -1 and z 144 to 159.
nlohmann::json column(std::int64_t x, std::int64_t z, const char* dimension = "minecraft:overworld") {
  return {{"x", x}, {"z", z}, {"dimension", dimension}};
}

// Two tiles for each of 4 × 4 columns, 32 in all. With the default offset of 191 they span y -64
// to 127 and 128 to 319; an offset of 190 leaves them one block short, which makes the reader drop
// the manifest. The id counts from the probe's corner, so column (-1, 0) becomes x1_z3.
nlohmann::json probeTiles(int toYOffset = 191) {
  nlohmann::json tiles = nlohmann::json::array();
  for (int cx = -2; cx <= 1; ++cx) {
    for (int cz = -3; cz <= 0; ++cz) {
      for (const int y : {-64, 128}) {
        const std::string id = "tessaria_probe:v1_x" + std::to_string(cx + 2) + "_z" +
                               std::to_string(cz + 3) + "_y" + (y == 128 ? "1" : "0");
        tiles.push_back({{"id", id},
                         {"from", {{"x", cx * 16}, {"y", y}, {"z", cz * 16}}},
                         {"to", {{"x", cx * 16 + 15}, {"y", y + toYOffset}, {"z", cz * 16 + 15}}}});
      }
    }
  }
  return tiles;
}

std::string probeText(const nlohmann::json& tiles, const char* status = "complete") {
  return nlohmann::json{{"schema", 1},
                        {"status", status},
                        {"dimension", "minecraft:overworld"},
                        {"probe", "snapshot-v1"},
                        {"tiles", tiles}}
      .dump();
}

// Without a record the database holds no DynamicProperties key at all, which differs from a record
// that does not read. The database is declared after the scratch folder and so is destroyed before
// it.
BedrockCapturedColumns read(const std::optional<std::string>& record, std::string_view dimension) {
  ScratchFolder scratch("bedrock-captures");
  std::map<std::string, std::string> entries;
  if (record) entries.emplace("DynamicProperties", *record);
  const auto db = TestingSupport::openDatabase(scratch.path() / "db", entries);
  return readCaptures(*db, dimension);
}

JavaNBT text(const std::string& value) { return JavaNBT::ofString(value); }

// Column -1 starts at block -16 and column 9 at block 144. The overworld height is split at y 128
// into two tiles, with the suffixes _0 and _1. The expected names fit coordinates taken modulo 8:
// -1 gives 7 and 9 gives 1.
TEST(BedrockCaptures, TurnsIndexColumnsIntoTiles) {
  const auto columns = read(properties({{bedrockCapturePackUUID, captureIndexProperty,
                                         text(indexText(nlohmann::json::array({column(-1, 9)})))}}),
                            "minecraft:overworld");
  ASSERT_EQ(columns.size(), 1u);
  const std::vector<BedrockCaptureTile> expected = {
      {"tessaria_capture:c7_1_0", {-16, -64, 144}, {-1, 127, 159}},
      {"tessaria_capture:c7_1_1", {-16, 128, 144}, {-1, 319, 159}}};
  EXPECT_EQ(columns.at({-1, 9}), expected);
}

TEST(BedrockCaptures, ReadsNetherColumnsUnderTheScriptsName) {
  // One of the four columns survives. The index must say "minecraft:nether", so the entry with the
  // player's own dimension id is passed over, as is the overworld one. The x of 1,875,001 lies out
  // of bounds, since its first block would be 30,000,016; it costs that entry alone and not the
  // list. The nether has a single tile, y 0 to 127.
  const auto record =
      properties({{bedrockCapturePackUUID, captureIndexProperty,
                   text(indexText(nlohmann::json::array(
                       {column(0, 0, "minecraft:the_nether"), column(2, 3, "minecraft:nether"),
                                   column(1'875'001, 0, "minecraft:nether"),
                                   column(5, 5, "minecraft:overworld")})))},
                  {bedrockProbePackUUID, probeManifestProperty, text(probeText(probeTiles()))}});
  const auto columns = read(record, "minecraft:the_nether");
  ASSERT_EQ(columns.size(), 1u);  // the probe is read in the overworld only
  const std::vector<BedrockCaptureTile> expected = {
      {"tessaria_capture:c2_3_0", {32, 0, 48}, {47, 127, 63}}};
  EXPECT_EQ(columns.at({2, 3}), expected);
}

TEST(BedrockCaptures, DropsABrokenListWithoutTheOther) {
  nlohmann::json many = nlohmann::json::array();
  // With 65 entries the index gives no column, rather than a shortened list.
  for (int i = 0; i < 65; ++i) many.push_back(column(i, 100));
  const std::string good = indexText(nlohmann::json::array({column(-1, 0)}));
  struct Case {
    const char* name;
    std::optional<std::string> record;
    std::size_t indexColumns;  // columns taken from the index
    bool probe;
  };
  const std::string probe = probeText(probeTiles());
  const auto both = [&](JavaNBT index, const std::string& probeValue) {
    return properties({{bedrockCapturePackUUID, captureIndexProperty, std::move(index)},
                       {bedrockProbePackUUID, probeManifestProperty, text(probeValue)}});
  };
  // The index padded with spaces to exactly n bytes.
  const auto padded = [&](std::size_t n) { return good + std::string(n - good.size(), ' '); };
  // Trailing spaces keep the JSON valid, so the two padded rows differ in length alone and pin the
  // index limit to the byte: 32,767 is read and 32,768 is not.
  const std::vector<Case> cases = {
      {"no record", std::nullopt, 0, false},
      {"both", both(text(good), probe), 1, true},
      {"65 columns", both(text(indexText(many)), probe), 0, true},
      {"schema 1", both(text(indexText(nlohmann::json::array({column(-1, 0)}), 1)), probe), 0, true},
      {"an int tag", both(JavaNBT::ofInt(2), probe), 0, true},
      {"32,767 bytes", both(text(padded(32767)), probe), 1, true},
      {"32,768 bytes", both(text(padded(32768)), probe), 0, true},
      {"probe not complete", both(text(good), probeText(probeTiles(), "snapshot")), 1, false},
      {"probe tile one short", both(text(good), probeText(probeTiles(190))), 1, false},
      // The manifest has no byte bound of its own.
      {"probe of 32,768 bytes and more", both(text(good), probe + std::string(32768, ' ')), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto columns = read(c.record, "minecraft:overworld");
    // (-1, 0) is also a probe column: the index's tiles win there.
    const std::size_t expected = c.probe ? 16 : c.indexColumns;
    // With both lists read the count is still 16 and not 17, because the index column shares its
    // key with a probe column.
    EXPECT_EQ(columns.size(), expected);
    if (c.indexColumns > 0) {
      EXPECT_EQ(columns.at({-1, 0}).front().id, "tessaria_capture:c7_0_0");
    } else if (c.probe) {
      EXPECT_EQ(columns.at({-1, 0}).front().id, "tessaria_probe:v1_x1_z3_y0");
    }
  }
}

// A list that is there but does not read drops that list alone: the other one still gives its
// columns, and NBT that does not read gives no captures at all. None of them fails the read.
TEST(BedrockCaptures, AListThatDoesNotReadDropsOnlyItself) {
  const std::string good = indexText(nlohmann::json::array({column(-1, 0)}));
  const std::string probe = probeText(probeTiles());
  const auto with = [&](const std::string& index, const std::string& probeValue) {
    return properties({{bedrockCapturePackUUID, captureIndexProperty, text(index)},
                       {bedrockProbePackUUID, probeManifestProperty, text(probeValue)}});
  };
  // Each of these breaks a single element of a list that is otherwise good, to show that one
  // undecodable field costs its whole list.
  nlohmann::json noX = column(0, 0);
  noX.erase("x");
  nlohmann::json tileWithoutTo = probeTiles();
  tileWithoutTo[3].erase("to");
  nlohmann::json textX = column(0, 0);
  textX["x"] = "0";
  // The first record is built with an explicit length because its second byte is zero, where a
  // plain C string would end.
  const struct {
    const char* name;
    std::string record;
    std::size_t columns;
    bool probe;  // the probe's 16 columns are read
  } cases[] = {
      {"no NBT", std::string("\x0a\x00", 2), 0, false},
      {"NBT with bytes after the root", with(good, probe) + "x", 0, false},
      {"index not JSON", with("{\"schema\": 2, ", probe), 16, true},
      {"index not an object", with("[2]", probe), 16, true},
      {"column without x", with(indexText(nlohmann::json::array({noX})), probe), 16, true},
      {"column x as text", with(indexText(nlohmann::json::array({textX})), probe), 16, true},
      {"columns not a list", with(nlohmann::json{{"schema", 2}, {"columns", 4}}.dump(), probe), 16, true},
      {"probe not JSON", with(good, "{"), 1, false},
      {"probe nested too deep", with(good, std::string(64, '[') + std::string(64, ']')), 1, false},
      {"probe tile without its end", with(good, probeText(tileWithoutTo)), 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BedrockCapturedColumns columns;
    // The result is assigned inside the assertion so that an exception fails this row by name
    // before the columns are looked at.
    ASSERT_NO_THROW(columns = read(c.record, "minecraft:overworld"));
    EXPECT_EQ(columns.size(), c.columns);
    // A count of 1 occurs where the probe was dropped, so the column left must carry the index's
    // tile.
    if (c.columns == 1) {
      EXPECT_EQ(columns.at({-1, 0}).front().id, "tessaria_capture:c7_0_0");
    }
    if (c.probe) {
      EXPECT_EQ(columns.at({-1, 0}).front().id, "tessaria_probe:v1_x1_z3_y0");
    }
  }
}

}  // namespace
}  // namespace Tessaria
