/*
 * Builds small valid JSON documents for the ten block tables, damages them in single places and
 * checks what the loaders take, refuse and report. Documents reach the loaders through a temporary
 * resource tree, whose candidates for a name follow the folder search order, or as bytes handed
 * straight to the parser and decoder. Lookups run on tables made in memory, so their expected
 * answers do not depend on the shipped data. A few tests read the process-wide tables instead, and
 * those need the real resources to be present and complete.
 */
#include "java/block_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "java/registry_test_support.hpp"
#include "platform/log.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::ScratchResources;

// A top face at y = 1 whose corner order satisfies the winding rule: B − A = (0, 0, 1) and C − A =
// (1, 0, 1), whose cross product is (0, 1, 0), upwards. `direction` changes the name but not the
// corners, so a quad called "nz" still lies flat; the tables built from such quads are expected to
// load all the same.
json quad(std::string_view direction = "py", std::string_view texture = "stone") {
  return {{"direction", direction},
          {"texture", texture},
          {"vertices", {{0, 1, 0, 0, 0}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, 0, 1, 0}}}};
}

// Two faces, so the valid positions are 0 and 1. North selects both and east just the second,
// which lets tests damage the east list while the rest of the file stays valid.
json shelfTable() {
  return {{"version", "26.3"},
          {"faces", {quad("py", "oak_shelf"), quad("nz", "oak_shelf_side")}},
          {"blocks",
           {{"minecraft:oak_shelf",
             {{"keys", {"facing"}},
              {"defaults", {{"facing", "north"}}},
              {"states", {{"facing=north", {0, 1}}, {"facing=east", {1}}}}}}}}};
}

// Holds the combinations that may select no faces: the upper half of a pitcher crop at age 1, and
// walls. The invented "made_up_wall" shows that the wall exemption goes by the ending of the name
// and not by a list of known blocks. With a single face, position 0 is the one valid index.
json partialTable() {
  return {
      {"version", "26.3"},
      {"faces", {quad()}},
      {"blocks",
       {{"minecraft:pitcher_crop",
         {{"keys", {"age", "half"}},
          {"defaults", json::object()},
          {"states", {{"age=1,half=upper", json::array()}, {"age=1,half=lower", {0}}}}}},
        {"minecraft:cobblestone_wall",
         {{"keys", {"east", "north", "south", "up", "west"}},
          {"defaults", json::object()},
          {"states", {{"east=none,north=none,south=none,up=false,west=none", json::array()}}}}},
        {"minecraft:made_up_wall",
         {{"keys", {"east", "north", "south", "up", "west"}},
          {"defaults", json::object()},
          {"states", {{"east=none,north=none,south=none,up=false,west=none", json::array()}}}}}}}};
}

// Maps u = x and v = 1 − y, so the point x = 0.25, y = 0.75 gets u = 0.25 and v = 0.25.
json cubeFace(std::string_view texture) {
  return {{"texture", texture}, {"u", {1, 0, 0, 0}}, {"v", {0, -1, 0, 1}}};
}

// The four blocks cover the different answers of the name questions: an axis block, two blocks
// with state-dependent faces and one with neither. Mushroom stem and furnace have no states at all
// and the table must still load, so the six-face rule applies to states that exist and does not
// demand any.
json directionalTable() {
  json faces = json::object();
  for (const char* name : {"px", "nx", "py", "ny", "pz", "nz"}) faces[name] = cubeFace(name);
  return {{"version", "26.3"},
          {"blocks",
           {{"minecraft:oak_log",
             {{"defaults", {{"axis", "y"}}}, {"keys", {"axis"}}, {"states", {{"axis=y", faces}}}}},
            {"minecraft:grass_block",
             {{"defaults", {{"snowy", "false"}}},
              {"keys", {"snowy"}},
              {"states", {{"snowy=false", faces}}}}},
            {"minecraft:mushroom_stem",
             {{"defaults", json::object()},
              {"keys", {"down", "east", "north", "south", "up", "west"}},
              {"states", json::object()}}},
            {"minecraft:furnace",
             {{"defaults", json::object()},
              {"keys", {"facing", "lit"}},
              {"states", json::object()}}}}}};
}

// With no keys, the pair-form key of any state is the empty string, so the mask stored under ""
// applies to the block whatever its properties are.
json connectionEntry() {
  return {{"defaults", {{"waterlogged", "false"}}},
          {"properties", {{"waterlogged", {"false", "true"}}}},
          {"keys", json::array()},
          {"masks", {{"", 15}}}};
}

// One valid document for each of the ten tables.
std::vector<std::pair<std::string_view, json>> tenTables() {
  // The order matters: other tests take the vine table as element 0 and the fence table as element
  // 1. The names are views of compile-time constants, so they stay valid after the vector is
  // returned.
  return {
      {VineCeiling::resourceName,
       {{"full", {"minecraft:stone", "minecraft:stone"}},
        {"conditional",
         {{"minecraft:oak_slab",
           {{"keys", {"type"}}, {"defaults", {"bottom"}}, {"allowed", {"top", "double"}}}}}}}},
      {MinecraftFenceConnections::resourceName,
       {{"version", "26.3"},
        {"sourceKinds", {{"minecraft:oak_fence", 0}}},
        {"blocks", {{"minecraft:stone", connectionEntry()}}}}},
      {MinecraftBarsConnections::resourceName,
       {{"version", "26.3"}, {"blocks", {{"minecraft:stone", connectionEntry()}}}}},
      {TessariaWallConnections::resourceName,
       {{"minecraft:stone",
         {{"keys", json::array()}, {"defaults", json::array()}, {"masks", {{"", 15}}}}}}},
      {MinecraftDirectionalCubeAppearance::resourceName, directionalTable()},
      {MinecraftShelfAppearance::resourceName, shelfTable()},
      {MinecraftPartialBlockAppearance::resourceName, partialTable()},
      {conduitModelsResourceName, {{"inactive", {quad()}}, {"open", json::array()}}},
      {TessariaFrameItemCatalog::resourceName,
       {{"columns", 4},
        {"rows", 2},
        {"sprites", {{"minecraft:stick", 3}}},
        {"models", {"minecraft:stone"}}}},
      {frameSupportsResourceName, {"minecraft:stone", "minecraft:oak_planks", "minecraft:stone"}},
  };
}

// Whether the loader of the named table finds a usable file among the candidates.
bool loads(std::string_view name, const BlockTableCandidates& candidates) {
  // Each descriptor has its own loader type and table type, so a name known at run time has to be
  // matched by hand. Whether a table was found is the one result they have in common. A new table
  // needs a branch here as well as a document in tenTables.
  if (name == VineCeiling::resourceName)
    return BlockTable<VineCeiling>::loadFrom(candidates).has_value();
  if (name == MinecraftFenceConnections::resourceName) {
    return BlockTable<MinecraftFenceConnections>::loadFrom(candidates).has_value();
  }
  if (name == MinecraftBarsConnections::resourceName) {
    return BlockTable<MinecraftBarsConnections>::loadFrom(candidates).has_value();
  }
  if (name == TessariaWallConnections::resourceName) {
    return BlockTable<TessariaWallConnections>::loadFrom(candidates).has_value();
  }
  if (name == MinecraftDirectionalCubeAppearance::resourceName) {
    return BlockTable<MinecraftDirectionalCubeAppearance>::loadFrom(candidates).has_value();
  }
  if (name == MinecraftShelfAppearance::resourceName) {
    return BlockTable<MinecraftShelfAppearance>::loadFrom(candidates).has_value();
  }
  if (name == MinecraftPartialBlockAppearance::resourceName) {
    return BlockTable<MinecraftPartialBlockAppearance>::loadFrom(candidates).has_value();
  }
  if (name == conduitModelsResourceName)
    return BlockTable<ConduitModelTable>::loadFrom(candidates).has_value();
  if (name == TessariaFrameItemCatalog::resourceName) {
    return BlockTable<TessariaFrameItemCatalog>::loadFrom(candidates).has_value();
  }
  if (name == frameSupportsResourceName)
    return BlockTable<FrameSupportTable>::loadFrom(candidates).has_value();
  // An unknown name fails the test explicitly, because a bare false would satisfy the checks that
  // expect a refusal.
  ADD_FAILURE() << "unknown table " << name;
  return false;
}

TEST(BlockTablesTest, EachTableLoadsFromEveryFolderAndFallsBackPastBrokenFiles) {
  for (const auto& [name, document] : tenTables()) {
    for (const std::string_view folder : {"Core/Blocks", "Blocks", ""}) {
      // A new tree for each folder, so that the file under test is the sole candidate present and
      // cannot be hidden by one from an earlier pass.
      ScratchResources resources;
      resources.writeJSON(folder, name, document);
      EXPECT_TRUE(loads(name, resources.candidates(name))) << name << " in '" << folder << "'";
    }
    // Unreadable JSON and a wrong top-level type in the first two folders move the search on.
    ScratchResources resources;
    // The first text breaks off inside an object and fails in the parser; the second is valid JSON
    // but a plain string, so it fails in the decoder. The top level has no file yet, so the search
    // must first come back empty.
    resources.write("Core/Blocks", name, std::string_view("{\"version\": \"26.3\", "));
    resources.write("Blocks", name, std::string_view("\"text\""));
    EXPECT_FALSE(loads(name, resources.candidates(name))) << name;
    // Adding the good file to the same tree, with both bad ones still in front of it, shows that
    // the search goes past them. An empty candidate list then finds nothing.
    resources.writeJSON("", name, document);
    EXPECT_TRUE(loads(name, resources.candidates(name))) << name;
    EXPECT_FALSE(loads(name, {})) << name;
  }
}

TEST(BlockTablesTest, DecodesTheTenFormats) {
  ScratchResources resources;
  for (const auto& [name, document] : tenTables())
    resources.writeJSON("Core/Blocks", name, document);
  const auto vines =
      BlockTable<VineCeiling>::loadFrom(resources.candidates(VineCeiling::resourceName));
  // ASSERT rather than EXPECT, since the lines below dereference the optional and must not run
  // when it is empty.
  ASSERT_TRUE(vines.has_value());
  EXPECT_EQ(vines->full.size(), 1u);  // duplicates collapse
  EXPECT_TRUE(vines->conditional.at("minecraft:oak_slab").allowed.contains("double"));
  const auto fences = BlockTable<MinecraftFenceConnections>::loadFrom(
      resources.candidates(MinecraftFenceConnections::resourceName));
  ASSERT_TRUE(fences.has_value());
  EXPECT_EQ(fences->sourceKinds.at("minecraft:oak_fence"), 0);
  EXPECT_EQ(fences->blocks.at("minecraft:stone").masks.at(""), 15);
  const auto walls = BlockTable<TessariaWallConnections>::loadFrom(
      resources.candidates(TessariaWallConnections::resourceName));
  ASSERT_TRUE(walls.has_value());
  EXPECT_EQ(walls->at("minecraft:stone").masks.at(""), 15);
  const auto conduits =
      BlockTable<ConduitModelTable>::loadFrom(resources.candidates(conduitModelsResourceName));
  ASSERT_TRUE(conduits.has_value());
  EXPECT_EQ(conduits->at("inactive").size(), 1u);
  // An empty face list is kept as an entry; had the decoder dropped it, at() would throw here.
  EXPECT_TRUE(conduits->at("open").empty());
  const auto catalog = BlockTable<TessariaFrameItemCatalog>::loadFrom(
      resources.candidates(TessariaFrameItemCatalog::resourceName));
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->columns, 4);
  // In a sheet of 4 columns, cell 3 is the last one of the first row, as cells count from 0.
  EXPECT_EQ(catalog->sprites.at("minecraft:stick"), 3);
  const auto supports =
      BlockTable<FrameSupportTable>::loadFrom(resources.candidates(frameSupportsResourceName));
  ASSERT_TRUE(supports.has_value());
  // Three names are written, one of them twice, which leaves two in the set.
  EXPECT_EQ(supports->size(), 2u);
}

TEST(BlockTablesTest, VersionedTablesNeedVersion26_3) {
  ScratchResources resources;
  const auto name = MinecraftFenceConnections::resourceName;
  // Element 1 of tenTables is the fence document.
  json fence = tenTables()[1].second;
  json other = fence;
  other["version"] = "26.2";
  resources.writeJSON("Core/Blocks", name, other);
  resources.writeJSON("Blocks", name, fence);
  // The file in the first folder is well formed and differs just in its version, so the version
  // alone sends the search on to the second folder.
  const auto loaded = BlockTable<MinecraftFenceConnections>::loadFrom(resources.candidates(name));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->version, "26.3");
  // A trailing space is enough to refuse the file: the version is compared as exact text, without
  // trimming. The first folder still holds "26.2", so no usable candidate remains.
  other["version"] = "26.3 ";
  resources.writeJSON("Blocks", name, other);
  EXPECT_FALSE(
      BlockTable<MinecraftFenceConnections>::loadFrom(resources.candidates(name)).has_value());
}

// Writes the document as the sole candidate file and expects no table. An empty result would also
// come from a file that was not found or from a broken fixture, so callers first show that the
// undamaged document loads. The name "table" is arbitrary, as loaders given candidates do not look
// at resource names.
template <typename Loader>
void expectRejected(const json& document, Loader loader, const std::string& label) {
  ScratchResources resources;
  resources.writeJSON("Core/Blocks", "table", document);
  EXPECT_FALSE(loader(resources.candidates("table")).has_value()) << label;
}

TEST(BlockTablesTest, ShelfAndPartialChecksRejectTheWholeFile) {
  const auto shelf = [](const BlockTableCandidates& c) {
    return BlockTable<MinecraftShelfAppearance>::loadFrom(c);
  };
  const auto partial = [](const BlockTableCandidates& c) {
    return BlockTable<MinecraftPartialBlockAppearance>::loadFrom(c);
  };
  {
    // The undamaged documents load first; without this, the rejections below could pass for an
    // unrelated reason.
    ScratchResources resources;
    resources.writeJSON("Core/Blocks", "shelf", shelfTable());
    resources.writeJSON("Core/Blocks", "partial", partialTable());
    EXPECT_TRUE(shelf(resources.candidates("shelf")).has_value());
    // Pitcher crops and walls may map a combination to no faces.
    EXPECT_TRUE(partial(resources.candidates("partial")).has_value());
  }
  // Each damage touches face 0, which both tables have, so the same list tests the shelf and the
  // partial loader, which share the face record. The value 1e39 is a valid JSON number but lies
  // above the largest float, about 3.4e38, so it must be refused and not turned into infinity.
  std::vector<std::pair<std::string, std::function<void(json&)>>> faceDamages{
      {"three corners", [](json& t) { t["faces"][0]["vertices"].erase(3); }},
      {"corner of four numbers",
       [](json& t) {
         // The corner was [0, 1, 1, 0, 1]; losing its last number leaves it without v.
         t["faces"][0]["vertices"][1] = {0, 1, 1, 0};
       }},
      {"corner number as text", [](json& t) { t["faces"][0]["vertices"][1][2] = "1"; }},
      {"number beyond float range", [](json& t) { t["faces"][0]["vertices"][1][2] = 1e39; }},
      {"unknown direction", [](json& t) { t["faces"][0]["direction"] = "up"; }},
      {"tint index as text", [](json& t) { t["faces"][0]["tintIndex"] = "0"; }},
      {"emissive as number", [](json& t) { t["faces"][0]["emissive"] = 1; }},
  };
  for (auto& [label, damage] : faceDamages) {
    // Every damage starts from a new document, so a rejection can be traced to that one change.
    json s = shelfTable();
    damage(s);
    expectRejected(s, shelf, "shelf: " + label);
    json p = partialTable();
    damage(p);
    expectRejected(p, partial, "partial: " + label);
  }
  // A shelf state must select at least one face; the exemption for walls and pitcher crops belongs
  // to the partial table.
  json emptyShelfState = shelfTable();
  emptyShelfState["blocks"]["minecraft:oak_shelf"]["states"]["facing=east"] = json::array();
  expectRejected(emptyShelfState, shelf, "shelf state without faces");
  json shelfIndexTooLarge = shelfTable();
  // There are two faces, so 2 is the first position past the end and catches a bound that is off
  // by one.
  shelfIndexTooLarge["blocks"]["minecraft:oak_shelf"]["states"]["facing=east"] = {2};
  expectRejected(shelfIndexTooLarge, shelf, "shelf index equal to the face count");
  // Positions are signed 64-bit numbers, so a negative one can be represented and has to be
  // refused before it is used as an index.
  json negativeIndex = shelfTable();
  negativeIndex["blocks"]["minecraft:oak_shelf"]["states"]["facing=east"] = {-1};
  expectRejected(negativeIndex, shelf, "negative index");
  // The exemption covers particular combinations and not the whole block: an empty list is
  // accepted for "age=1,half=upper" but not for age 3.
  json pitcherOtherKey = partialTable();
  pitcherOtherKey["blocks"]["minecraft:pitcher_crop"]["states"]["age=3,half=upper"] = json::array();
  expectRejected(pitcherOtherKey, partial, "pitcher crop of age 3 without faces");
  json notAWall = partialTable();
  // The entry is a copy of the accepted wall entry, so the name is the sole difference.
  // "wall_torch" contains "wall" but does not end in "_wall", so its empty state is refused.
  notAWall["blocks"]["minecraft:wall_torch"] = notAWall["blocks"]["minecraft:made_up_wall"];
  expectRejected(notAWall, partial, "block not ending in _wall without faces");
  json partialIndex = partialTable();
  partialIndex["blocks"]["minecraft:pitcher_crop"]["states"]["age=1,half=lower"] = {1};
  expectRejected(partialIndex, partial, "partial index equal to the face count");
}

TEST(BlockTablesTest, OptionalFaceFieldsMayBeMissingOrNull) {
  ScratchResources resources;
  json table = shelfTable();
  // The three faces cover the three forms of an optional field: absent in face 0, null in face 1
  // and set in face 2. Absent and null must decode alike.
  table["faces"][1]["tintIndex"] = nullptr;
  table["faces"][1]["emissive"] = nullptr;
  json tinted = quad();
  tinted["tintIndex"] = 2;
  tinted["emissive"] = true;
  // No state selects this third face, and the table must load regardless.
  table["faces"].push_back(tinted);
  resources.writeJSON("Core/Blocks", "shelf", table);
  const auto loaded = BlockTable<MinecraftShelfAppearance>::loadFrom(resources.candidates("shelf"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->faces[0].tintIndex.has_value());
  EXPECT_FALSE(loaded->faces[0].emissive.has_value());
  EXPECT_FALSE(loaded->faces[1].tintIndex.has_value());
  EXPECT_FALSE(loaded->faces[1].emissive.has_value());
  EXPECT_EQ(loaded->faces[2].tintIndex, 2);
  EXPECT_EQ(loaded->faces[2].emissive, true);
  EXPECT_EQ(loaded->faces[2].vertices[2][0], 1.0f);
}

TEST(BlockTablesTest, DirectionalCubeChecks) {
  const auto loader = [](const BlockTableCandidates& c) {
    return BlockTable<MinecraftDirectionalCubeAppearance>::loadFrom(c);
  };
  {
    // Shows that the fixture is valid before its damaged copies are expected to fail.
    ScratchResources resources;
    resources.writeJSON("Core/Blocks", "cubes", directionalTable());
    EXPECT_TRUE(loader(resources.candidates("cubes")).has_value());
  }
  json fiveFaces = directionalTable();
  fiveFaces["blocks"]["minecraft:oak_log"]["states"]["axis=y"].erase("nz");
  expectRejected(fiveFaces, loader, "five faces");
  // A mapping needs all four numbers; a missing offset is refused and not taken as 0.
  json shortMapping = directionalTable();
  shortMapping["blocks"]["minecraft:oak_log"]["states"]["axis=y"]["px"]["u"] = {1, 0, 0};
  expectRejected(shortMapping, loader, "u of three numbers");
}

// The reason a parse, a decode or a check gives for refusing the bytes; empty when they are usable.
template <typename FromBytes>
std::string refusalOf(FromBytes fromBytes, std::string_view bytes) {
  // Just BlockTableError is caught. Any other exception, such as one from the JSON library,
  // escapes and fails the test, which holds the parser and decoders to their promised error type.
  try {
    (void)fromBytes(bytes);
  } catch (const BlockTableError& error) {
    // The key is the same for every kind of refusal; the reason text is what tells them apart.
    EXPECT_EQ(error.key(), "error.blockTable.unusable");
    return error.reason();
  }
  return {};
}

TEST(BlockTablesTest, HostileFilesAreRefusedWithAReason) {
  const auto parse = [](std::string_view bytes) { return parseBlockTableJSON(bytes); };
  // The brackets are balanced, 100 deep, so the text is valid JSON and the depth limit of 32 is
  // the one thing that can refuse it.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  EXPECT_EQ(refusalOf(parse, deep), "JSON nested deeper than 32 levels");
  // Compared by prefix, because the rest of the message comes from the JSON parser and may change
  // with it.
  EXPECT_TRUE(refusalOf(parse, "{\"full\": [\"minecraft:st").starts_with("malformed JSON: "));
  EXPECT_TRUE(refusalOf(parse, "").starts_with("malformed JSON: "));
  EXPECT_EQ(refusalOf(parse, "{\"a\": [[1]]}"), "");
  // Decoding and checking name what is wrong.
  EXPECT_EQ(refusalOf(&BlockTable<VineCeiling>::fromBytes, "{\"full\": []}"),
            "field \"conditional\" missing or of the wrong type");
  EXPECT_EQ(
      refusalOf(&BlockTable<MinecraftBarsConnections>::fromBytes, "{\"version\": \"26.2\", \"blocks\": {}}"),
      "version \"26.2\" instead of 26.3");
  // The message names the block, the state key, the position and the face count, which is enough
  // to find the bad entry in a large table.
  json shelf = shelfTable();
  shelf["blocks"]["minecraft:oak_shelf"]["states"]["facing=east"] = {2};
  EXPECT_EQ(refusalOf(&BlockTable<MinecraftShelfAppearance>::fromBytes, shelf.dump()),
            "minecraft:oak_shelf \"facing=east\": face position 2 outside the 2 faces");
  json cubes = directionalTable();
  cubes["blocks"]["minecraft:oak_log"]["states"]["axis=y"].erase("nz");
  EXPECT_EQ(refusalOf(&BlockTable<MinecraftDirectionalCubeAppearance>::fromBytes, cubes.dump()),
            "minecraft:oak_log \"axis=y\" has 5 faces instead of 6");
  // A file past the byte budget is not read at all (a sparse file costs no disk), and a missing
  // file is a failed read.
  ScratchResources resources;
  const std::filesystem::path large = resources.root() / "large.json";
  { std::ofstream(large) << "{}"; }
  // The new size is 67108865 bytes, one more than the limit. The inner block above has already
  // closed the stream, so its two bytes are on disk before the file is extended.
  std::filesystem::resize_file(large, maxBlockTableBytes + 1);
  const LoadedBlockTable<BlockTableSet> loaded =
      BlockTable<FrameSupportTable>::search({large, resources.root() / "missing.json"});
  EXPECT_FALSE(loaded.table.has_value());
  // The refusals must come in candidate order, and the missing file is recorded like a refused
  // one.
  EXPECT_EQ(loaded.status.refusals, (std::vector<BlockTableRefusal>{
                                        {large, "larger than 67108864 bytes"},
                                        {resources.root() / "missing.json", "cannot be read"}}));
}

// An absent table keeps why each file was refused; its lookups answer "no" like a table without
// the block, and the status is what tells the two apart.
TEST(BlockTablesTest, RefusedTablesKeepTheirReasons) {
  const auto name = VineCeiling::resourceName;
  ScratchResources resources;
  // The three candidates fail in three ways: the first is cut off, the second lacks a field and
  // the third does not exist.
  resources.write("Core/Blocks", name, std::string_view("{\"full\": "));
  resources.writeJSON("Blocks", name, json{{"full", {"minecraft:stone"}}});
  const LoadedBlockTable<VineCeiling::Table> refused =
      BlockTable<VineCeiling>::search(resources.candidates(name));
  ASSERT_FALSE(refused.table.has_value());
  EXPECT_FALSE(refused.status.isAvailable());
  // Must hold before the list is indexed below.
  ASSERT_EQ(refused.status.refusals.size(), 3U);
  EXPECT_TRUE(refused.status.refusals[0].reason.starts_with("malformed JSON: "));
  EXPECT_EQ(refused.status.refusals[1].reason,
            "field \"conditional\" missing or of the wrong type");
  EXPECT_EQ(refused.status.refusals[2].reason, "cannot be read");
  const std::string reason = refused.status.reason();
  EXPECT_NE(reason.find(resources.candidates(name)[1].string() +
                        ": field \"conditional\" missing or of the wrong type"),
            std::string::npos)
      << reason;
  // With no refusals to list, the status still gives a reason, so an absent table never reports an
  // empty one.
  EXPECT_EQ(BlockTableStatus{}.reason(), "no file found");

  // The usable file in the last folder is taken; the refusals before it stay on record.
  resources.writeJSON("", name, tenTables()[0].second);
  // search() reads the candidates again on each call, unlike the process-wide table, so it sees
  // the file just added.
  const LoadedBlockTable<VineCeiling::Table> taken =
      BlockTable<VineCeiling>::search(resources.candidates(name));
  ASSERT_TRUE(taken.table.has_value());
  EXPECT_TRUE(taken.status.isAvailable());
  // Candidate 2 is the top level of the resources, the last folder searched.
  EXPECT_EQ(taken.status.source, resources.candidates(name)[2]);
  EXPECT_EQ(taken.status.refusals.size(), 2U);
  // The reason is empty once a table was taken, although two refusals are still on record; check
  // availability, not the refusal list.
  EXPECT_EQ(taken.status.reason(), "");

  // The same "no" from both, told apart by the status.
  EXPECT_FALSE(isVineCeiling("minecraft:dirt", refused.table));
  EXPECT_FALSE(isVineCeiling("minecraft:dirt", taken.table));
  EXPECT_TRUE(isVineCeiling("minecraft:stone", taken.table));
  // The shipped tables all came from their files.
  EXPECT_TRUE(BlockTable<VineCeiling>::sharedStatus().isAvailable())
      << BlockTable<VineCeiling>::sharedStatus().reason();
}

TEST(BlockTablesTest, AnAbsentTableIsLoggedOnceWithItsReason) {
  std::vector<std::pair<LogLevel, std::string>> lines;
  // The sink holds a reference to `lines`, so it must be removed before this function returns.
  setLogSink([&lines](LogLevel level, std::string_view message) {
    lines.emplace_back(level, std::string(message));
  });
  ScratchResources resources;
  resources.write("Core/Blocks", "table", std::string_view("[1,"));
  // search() logs nothing itself, so this refusal adds no line; the explicit calls below do the
  // logging.
  const BlockTableStatus refused =
      BlockTable<ConduitModelTable>::search(resources.candidates("table")).status;
  // A name of its own, so that no other test has logged it before.
  const std::string_view name = "block_tables_test_refused_table";
  logBlockTableStatus(name, refused);
  logBlockTableStatus(name, refused);
  // An available table must stay silent, so this call adds nothing to the count.
  logBlockTableStatus("block_tables_test_available_table",
                      BlockTable<MinecraftShelfAppearance>::sharedStatus());
  // Removed before the assertions, since a failing ASSERT returns at once and would leave a sink
  // that points to a destroyed vector.
  setLogSink({});
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].first, LogLevel::warning);
  EXPECT_EQ(lines[0].second,
            "block table block_tables_test_refused_table is absent: " + refused.reason());
  EXPECT_NE(lines[0].second.find("malformed JSON"), std::string::npos);
}

TEST(BlockTablesTest, VineCeilings) {
  VineCeiling::Table table;
  // The air names are listed on purpose, to show that the exclusion of air wins over the table.
  table.full = {"minecraft:stone", "minecraft:air", "minecraft:cave_air"};
  table.conditional["minecraft:oak_slab"] = {{"type"}, {"bottom"}, {"top", "double"}};
  // Allowed texts follow the order of the keys, here half and then open. The state [half=top]
  // takes open from the defaults and gives "top,false", which is allowed; adding open=true gives
  // "top,true", which is not.
  table.conditional["minecraft:oak_trapdoor"] = {
      {"half", "open"}, {"bottom", "false"}, {"top,false"}};
  const std::optional<VineCeiling::Table> loaded = table;
  const std::vector<std::pair<std::string, bool>> cases{
      {"minecraft:air", false},  // even though "full" lists it
      {"minecraft:cave_air", false},
      {"air", true},  // not the exact text, so looked up as minecraft:air
      {"minecraft:stone", true},
      {"stone[anything=at_all]", true},
      {"minecraft:oak_slab[type=top]", true},
      {"minecraft:oak_slab[type=bottom]", false},
      {"minecraft:oak_slab", false},  // the default is bottom
      {"minecraft:oak_trapdoor[half=top]", true},
      {"minecraft:oak_trapdoor[half=top,open=true]", false},
      {"minecraft:dirt", false},
  };
  for (const auto& [state, expected] : cases)
    EXPECT_EQ(isVineCeiling(state, loaded), expected) << state;
  // Stone would be accepted by the table above, so the "no" comes from the missing table.
  EXPECT_FALSE(isVineCeiling("minecraft:stone", std::nullopt));
}

TEST(BlockTablesTest, StateValuesAndPairFormKeys) {
  const BlockStateProperties properties{{"facing", "east"}, {"half", "upper"}, {"hinge", "left"}};
  // Three keys but two defaults give two values: facing from the properties and open from its
  // default. The third key, half, is dropped although the properties contain it.
  EXPECT_EQ(stateValuesForKeys({"facing", "open", "half"}, {"north", "false"}, properties),
            (std::vector<std::string>{"east", "false"}));
  EXPECT_EQ(stateValuesForKeys({"facing"}, {"north", "false"}, properties),
            (std::vector<std::string>{"east"}));
  EXPECT_EQ(pairFormKey({"facing", "half"}, {}, properties), "facing=east,half=upper");
  // "powered" is in neither the properties nor the defaults; it keeps its place with an empty
  // value, so the key still has one part for each name.
  EXPECT_EQ(pairFormKey({"open", "facing", "powered"}, {{"open", "false"}}, properties),
            "open=false,facing=east,powered=");
  EXPECT_EQ(pairFormKey({}, {}, properties), "");
}

TEST(BlockTablesTest, QuestionsAboutBlockNames) {
  // fromJson decodes without running the load-time checks, which is enough here, as
  // DirectionalCubeChecks covers those.
  const auto cubes =
      std::optional(MinecraftDirectionalCubeAppearance::fromJson(directionalTable()));
  const auto shelves = std::optional(MinecraftShelfAppearance::fromJson(shelfTable()));
  EXPECT_TRUE(hasDirectionalAxis("oak_log", cubes));
  // The fixture has no state for axis=x, so the answer rests on the block's entry and not on the
  // state asked about.
  EXPECT_TRUE(hasDirectionalAxis("minecraft:oak_log[axis=x]", cubes));
  EXPECT_FALSE(hasDirectionalAxis("minecraft:grass_block", cubes));
  EXPECT_TRUE(hasStateDependentCubeFaces("grass_block", cubes));
  EXPECT_TRUE(hasStateDependentCubeFaces("minecraft:mushroom_stem", cubes));
  // Furnace has an entry in the table and still gets "no", so having an entry is not enough.
  EXPECT_FALSE(hasStateDependentCubeFaces("minecraft:furnace", cubes));
  EXPECT_FALSE(hasStateDependentCubeFaces("minecraft:oak_log", cubes));
  EXPECT_TRUE(hasShelfAppearance("oak_shelf[facing=east]", shelves));
  EXPECT_FALSE(hasShelfAppearance("minecraft:oak_log", shelves));
  EXPECT_FALSE(hasDirectionalAxis("oak_log", std::nullopt));
  EXPECT_FALSE(hasStateDependentCubeFaces("grass_block", std::nullopt));
  EXPECT_FALSE(hasShelfAppearance("oak_shelf", std::nullopt));
}

TEST(BlockTablesTest, RotatesFacePlanes) {
  struct Case {
    std::array<float, 4> plane;
    std::int64_t turns;
    bool aboutX;
    std::array<float, 4> expected;
  };
  // The offset changes because the turn is about the centre, not the origin. For the first case, u
  // = z: a quarter turn about x takes y to z and z to 1 − y, so u becomes 1 − y, or {0, -1, 0, 1}.
  // In the last, x + 0.25 becomes y + 0.25, then 1.25 − x, then 1.25 − y.
  const std::vector<Case> cases{
      {{0, 0, 1, 0}, 1, true, {0, -1, 0, 1}},          {{1, 0, 0, 0}, 1, false, {0, 1, 0, 0}},
      {{0, 1, 0, 0}, 2, true, {0, -1, 0, 1}},          {{0, 1, 0, 0}, 0, true, {0, 1, 0, 0}},
      {{1, 0, 0, 0.25f}, 3, false, {0, -1, 0, 1.25f}},
  };
  for (const Case& c : cases) {
    const auto turned = rotateFacePlane(c.plane, c.turns, c.aboutX);
    for (int i = 0; i < 4; ++i) {
      // Compares with a small tolerance and treats 0 and -0 as equal, which matters because
      // turning negates zeros.
      EXPECT_FLOAT_EQ(turned[i], c.expected[i]) << c.turns << " turns, number " << i;
    }
  }
  // Four turns give the first three numbers back (up to the sign of a zero) and the fourth up to
  // single precision; numbers past the fourth are dropped.
  const std::vector<float> plane{0.5f, -1, 2, 0.125f, 99};
  for (const bool aboutX : {true, false}) {
    // Uses the vector overload, while the cases above use the array one.
    const auto turned = rotateFacePlane(plane, 4, aboutX);
    EXPECT_EQ(turned[0], 0.5f);
    EXPECT_EQ(turned[1], -1.0f);
    EXPECT_EQ(turned[2], 2.0f);
    EXPECT_NEAR(turned[3], 0.125f, 1e-6f);
  }
}

// Every table shipped in the resources loads through its loader.
TEST(BlockTablesTest, ShippedTablesAllLoad) {
  const std::filesystem::path root = TESSARIA_TEST_RESOURCES;
  for (const std::string_view name :
       {VineCeiling::resourceName, MinecraftFenceConnections::resourceName,
        MinecraftBarsConnections::resourceName, TessariaWallConnections::resourceName,
        MinecraftDirectionalCubeAppearance::resourceName, MinecraftShelfAppearance::resourceName,
        MinecraftPartialBlockAppearance::resourceName, conduitModelsResourceName,
        TessariaFrameItemCatalog::resourceName, frameSupportsResourceName}) {
    // Checked apart from loading, because a loader would also accept a copy in one of the other
    // folders.
    EXPECT_TRUE(std::filesystem::exists(root / "Core" / "Blocks" / (std::string(name) + ".json")))
        << name << " is not shipped";
  }
  EXPECT_TRUE(BlockTable<VineCeiling>::shared().has_value());
  EXPECT_TRUE(BlockTable<MinecraftFenceConnections>::shared().has_value());
  EXPECT_TRUE(BlockTable<MinecraftBarsConnections>::shared().has_value());
  // sharedOrEmpty() gives an empty table when none was found, so a non-empty one shows that the
  // file loaded.
  EXPECT_FALSE(BlockTable<TessariaWallConnections>::sharedOrEmpty().empty());
  EXPECT_TRUE(BlockTable<MinecraftDirectionalCubeAppearance>::shared().has_value());
  EXPECT_TRUE(BlockTable<MinecraftShelfAppearance>::shared().has_value());
  EXPECT_TRUE(BlockTable<MinecraftPartialBlockAppearance>::shared().has_value());
  EXPECT_FALSE(conduitModels().empty());
  EXPECT_TRUE(BlockTable<TessariaFrameItemCatalog>::shared().has_value());
  EXPECT_FALSE(frameItemRepresentatives().empty());
  EXPECT_TRUE(frameSupportBlocks().has_value());
  const MinecraftJavaStateRegistry* current = MinecraftJavaStateRegistry::current();
  // Stops the test here if there is no current registry, since the pointer is dereferenced from
  // the next line on.
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->dataVersion, safePlacementDataVersion);
  // Compares addresses: the lookup by data version must return the same registry object, not an
  // equal copy.
  EXPECT_EQ(MinecraftJavaStateRegistry::registry(safePlacementDataVersion), current);
  ASSERT_TRUE(MinecraftJavaStateRegistry::load1_21_10().has_value());
  EXPECT_EQ(
      MinecraftJavaStateRegistry::registry(MinecraftJavaStateRegistry::load1_21_10()->dataVersion),
      &*MinecraftJavaStateRegistry::load1_21_10());
  // Every default block-entity data of the shipped registry reads with its own type id.
  for (const auto& [name, entry] : current->blocks) {
    // Blocks without default block-entity data have nothing to check.
    if (!entry.defaultBlockEntityNBT) continue;
    EXPECT_NO_THROW(MinecraftJavaStateRegistry::checkBlockEntityID(
        {safePlacementDataVersion, *entry.defaultBlockEntityNBT, 0}, name))
        << name;
  }
}

}  // namespace
}  // namespace Tessaria
