// Checks the committed resource tables: regenerating them from the pinned packages gives the
// same bytes, and a few facts the program depends on hold in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "core/bedrock_state_keys.hpp"
#include "generator.hpp"

namespace tessaria::resources {
namespace {

const std::filesystem::path sourceDir = TESSARIA_SOURCE_DIR;
const std::filesystem::path blocksDir = sourceDir / "resources" / "Core" / "Blocks";
const std::filesystem::path nodeModules = sourceDir / "tools" / "resources" / "node_modules";

nlohmann::json table(const std::string& name) { return readJson(blocksDir / name); }

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    path_ =
        std::filesystem::temp_directory_path() / ("tessaria_resources_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(ResourceGenerator, RegeneratingGivesTheCommittedBytes) {
  if (!std::filesystem::exists(nodeModules / "minecraft-data" / "package.json")) {
    GTEST_SKIP() << "npm packages not installed in tools/resources (scripts/setup installs them)";
  }
  TemporaryFolder folder;
  writeResources(generateResources(nodeModules), folder.path());
  std::set<std::string> generated;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const auto name = entry.path().filename().string();
    generated.insert(name);
    ASSERT_TRUE(std::filesystem::exists(blocksDir / name)) << name << " is not committed";
    EXPECT_TRUE(readFile(entry.path()) == readFile(blocksDir / name))
        << name << " differs from the committed file";
  }
  // The folder also holds tables of other origins; the manifest lists the generated ones.
  const auto manifest = table("manifest.json");
  for (const auto& [name, digest] : manifest.at("files").items()) {
    EXPECT_TRUE(generated.count(name)) << name << " is listed in the manifest but not generated";
  }
}

TEST(ResourceTables, RegistryHoldsTheGameStates) {
  const auto registry = table("java_world_safety_26_3.json");
  EXPECT_EQ(registry.at("minecraftVersion"), "26.3");
  EXPECT_EQ(registry.at("dataVersion"), 5023);
  const auto& stairs = registry.at("blocks").at("minecraft:oak_stairs");
  EXPECT_EQ(stairs.at("properties").at("facing"),
            (std::vector<std::string>{"north", "south", "west", "east"}));
  EXPECT_EQ(stairs.at("properties").at("half"), (std::vector<std::string>{"top", "bottom"}));
  EXPECT_EQ(stairs.at("properties").at("shape"),
            (std::vector<std::string>{"straight", "inner_left", "inner_right", "outer_left",
                                      "outer_right"}));
  EXPECT_EQ(stairs.at("properties").at("waterlogged"), (std::vector<std::string>{"true", "false"}));
  EXPECT_EQ(stairs.at("defaultState"),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
  EXPECT_FALSE(stairs.contains("blockEntity"));

  const auto& chest = registry.at("blocks").at("minecraft:chest");
  EXPECT_EQ(chest.at("blockEntity"), "minecraft:chest");
  // Base64 of a root compound: tag 10, an empty name, then the entries in sorted order ("Items"
  // first).
  const auto nbt = chest.at("defaultBlockEntityNBT").get<std::string>();
  EXPECT_EQ(nbt.substr(0, 4), "CgAA");
  EXPECT_EQ(registry.at("blocks").at("minecraft:copper_chest").at("blockEntity"),
            "minecraft:chest");
  EXPECT_EQ(registry.at("blocks").at("minecraft:oak_wall_sign").at("blockEntity"),
            "minecraft:sign");
  EXPECT_FALSE(registry.at("blocks").at("minecraft:piston_head").contains("blockEntity"));

  const auto older = table("java_world_safety_1_21_10.json");
  EXPECT_EQ(older.at("minecraftVersion"), "1.21.10");
  EXPECT_NE(older.at("dataVersion"), 5023);
}

// The fence rule of the program, applied to the committed table.
bool fenceConnects(const nlohmann::json& fences, const std::string& source,
                   const std::string& neighbour, const std::string& direction) {
  const auto sourceName = stateName(source);
  if (!fences.at("sourceKinds").contains(sourceName) ||
      !fences.at("blocks").contains(stateName(neighbour))) {
    return false;
  }
  const auto kind = fences.at("sourceKinds").at(sourceName).get<long long>();
  const auto& entry = fences.at("blocks").at(stateName(neighbour));
  const std::map<std::string, long long> bits = {
      {"north", 4}, {"east", 8}, {"south", 1}, {"west", 2}};
  auto values = entry.at("defaults").get<std::map<std::string, std::string>>();
  for (const auto& [key, value] : stateProperties(neighbour)) {
    const auto& allowed = entry.at("properties").at(key);
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) return false;
    values[key] = value;
  }
  std::string maskKey;
  for (const auto& key : entry.at("keys")) {
    if (!maskKey.empty()) maskKey += ',';
    maskKey += key.get<std::string>() + "=" + values[key.get<std::string>()];
  }
  if (!entry.at("masks").contains(maskKey)) return false;
  return (entry.at("masks").at(maskKey).get<long long>() & (bits.at(direction) << kind)) != 0;
}

TEST(ResourceTables, FencesJoinFencesAndFullFacesOnly) {
  const auto fences = table("java_fence_connections_26_3.json");
  EXPECT_EQ(fences.at("version"), "26.3");
  EXPECT_TRUE(fenceConnects(fences, "minecraft:oak_fence", "minecraft:oak_fence", "north"));
  EXPECT_TRUE(
      fenceConnects(fences, "minecraft:oak_fence", "minecraft:birch_fence[east=true]", "east"));
  EXPECT_TRUE(fenceConnects(fences, "minecraft:oak_fence", "minecraft:stone", "south"));
  EXPECT_FALSE(fenceConnects(fences, "minecraft:oak_fence", "minecraft:glass_pane", "west"));
  EXPECT_FALSE(
      fenceConnects(fences, "minecraft:oak_fence", "minecraft:nether_brick_fence", "north"));
  EXPECT_TRUE(fenceConnects(fences, "minecraft:nether_brick_fence", "minecraft:nether_brick_fence",
                            "north"));
  EXPECT_FALSE(fenceConnects(fences, "minecraft:oak_fence", "minecraft:oak_leaves", "north"));
  // A gate facing north spans east-west, so it joins fences beside it to the east and west.
  EXPECT_TRUE(fenceConnects(fences, "minecraft:oak_fence", "minecraft:oak_fence_gate[facing=north]",
                            "east"));
  EXPECT_FALSE(fenceConnects(fences, "minecraft:oak_fence",
                             "minecraft:oak_fence_gate[facing=north]", "north"));
}

TEST(ResourceTables, BedrockTablesMapStoneToStone) {
  const auto palette = gunzip(readFile(blocksDir / "bedrock_palette_1_26_50.tsv.gz"));
  EXPECT_NE(palette.find("\nminecraft:stone\tminecraft:stone\t-\tU\n"), std::string::npos);
  EXPECT_EQ(palette.find('\r'), std::string::npos);
  const auto states = gunzip(readFile(blocksDir / "bedrock_states_1_26_50.tsv.gz"));
  EXPECT_NE(states.find("\nminecraft:stone\n"), std::string::npos);
  EXPECT_NE(states.find("\nminecraft:bamboo_sapling[age_bit=true]\n"), std::string::npos);

  const auto counts = table("bedrock_tables_1_26_50.json");
  std::size_t stateLines = 0;
  for (char c : states) stateLines += c == '\n';
  std::size_t paletteLines = 0;
  for (char c : palette) paletteLines += c == '\n';
  EXPECT_EQ(counts.at("states"), stateLines);
  EXPECT_EQ(counts.at("paletteLines"), paletteLines);
  EXPECT_LE(counts.at("paletteForwardKeys").get<std::size_t>(), paletteLines);
}

TEST(ResourceTables, VersionedTablesCarryTheProgramsVersion) {
  for (const auto* name : {"java_fence_connections_26_3.json", "java_bars_connections_26_3.json",
                           "java_directional_cubes_26_3.json", "java_shelves_26_3.json",
                           "java_partial_states_26_3.json"}) {
    EXPECT_EQ(table(name).at("version"), "26.3") << name;
  }
  const auto vines = table("java_vine_ceilings_26_3.json");
  const auto& full = vines.at("full");
  EXPECT_NE(std::find(full.begin(), full.end(), "minecraft:stone"), full.end());
  EXPECT_TRUE(vines.at("conditional").contains("minecraft:oak_slab"));
  const auto walls = table("java_wall_connections_26_3.json");
  EXPECT_EQ(walls.at("minecraft:stone").at("masks").at("").get<long long>() & 15, 15);
  const auto partial = table("java_partial_states_26_3.json");
  EXPECT_TRUE(partial.at("blocks").contains("minecraft:brick_stairs"));
  EXPECT_FALSE(
      partial.at("blocks").contains("minecraft:stone_brick_stairs"));  // drawn through brick_stairs
  EXPECT_TRUE(table("java_directional_cubes_26_3.json").at("blocks").contains("minecraft:oak_log"));
}

// The compiled-in key table and the shipped state list describe the same Bedrock release: every
// block of the table has states in the list, with the same keys.
TEST(ResourceTables, BedrockStatesCoverTheCompiledKeyTable) {
  const auto states = gunzip(readFile(blocksDir / "bedrock_states_1_26_50.tsv.gz"));
  std::map<std::string, std::set<std::string>> shipped;
  std::size_t start = 0;
  while (start < states.size()) {
    const auto end = states.find('\n', start);
    const auto line = states.substr(start, end - start);
    auto& keys = shipped[stateName(line)];
    for (const auto& [key, value] : stateProperties(line)) keys.insert(key);
    start = end + 1;
  }
  for (const auto& [id, keys] : bedrockStateKeysByBlock()) {
    const auto it = shipped.find(std::string(id));
    ASSERT_NE(it, shipped.end()) << id;
    const std::set<std::string> expected(keys.begin(), keys.end());
    EXPECT_EQ(it->second, expected) << id;
  }
}

}  // namespace
}  // namespace tessaria::resources
