// Checks the committed resource tables: regenerating them from the pinned packages gives the
// same bytes, and a few facts the program depends on hold in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

#include "core/bedrock_state_keys.hpp"
#include "generator.hpp"
#include "java/block_tables.hpp"
#include "java/connections.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using namespace Resources;

// The source folder comes in as a compile-time macro, so the tests find the tables whatever the
// working directory is. The two paths below are built from this constant when the program starts,
// so it has to stay defined ahead of them.
const std::filesystem::path sourceDir = TESSARIA_SOURCE_DIR;
const std::filesystem::path blocksDir = sourceDir / "resources" / "Core" / "Blocks";
const std::filesystem::path nodeModules = sourceDir / "tools" / "resources" / "node_modules";

// Goes through readJSON again on each call and returns the document by value. A test that keeps
// references into a table must first hold the result in a named variable, as the registry test
// does with `registry` and `stairs`.
nlohmann::json table(const std::string& name) { return readJSON(blocksDir / name); }

using TemporaryFolder = TestingSupport::ScratchFolder;

// Without the pinned packages the committed tables cannot be checked: that fails, unless the
// developer asks to go without the check.
TEST(ResourceGenerator, RegeneratingGivesTheCommittedBytes) {
  // Both packages are needed, and the package.json of each stands for its presence. Either branch
  // below leaves the test, so the sources are loaded only once both files exist.
  if (!std::filesystem::exists(nodeModules / "minecraft-data" / "package.json") ||
      !std::filesystem::exists(nodeModules / "minecraft-assets" / "package.json")) {
    // getenv gives null for an unset variable, and a string_view must not be built from null, so
    // that check comes first. Only the exact value "1" skips; "true" or "0" still ends in the
    // failure below.
    const char* skip = std::getenv("TESSARIA_SKIP_RESOURCE_CHECK");
    if (skip != nullptr && std::string_view(skip) == "1") {
      GTEST_SKIP() << "TESSARIA_SKIP_RESOURCE_CHECK=1: the committed resource tables are not "
                      "checked against the pinned npm packages";
    }
    FAIL() << "the pinned npm packages are missing in " << nodeModules.string()
           << ", so the committed resource tables cannot be checked; scripts/setup installs them "
              "(set TESSARIA_SKIP_RESOURCE_CHECK=1 to skip this check on a machine without them)";
  }
  const auto sources = loadSources(nodeModules);
  // The key table lives under src/core, not in the blocks folder, so the loop below would not
  // reach it. The comparison sits inside EXPECT_TRUE, so a mismatch prints the short message and
  // not both whole files.
  EXPECT_TRUE(generateBedrockKeyTable(sources) ==
              readFile(sourceDir / "src" / "core" / "bedrock_state_keys_data.cpp"))
      << "src/core/bedrock_state_keys_data.cpp differs from the generated key table";
  // The fresh tables go to a scratch folder, which leaves the committed ones untouched for the
  // comparison.
  TemporaryFolder folder;
  writeResources(generateResources(sources), folder.path());
  std::set<std::string> generated;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const auto name = entry.path().filename().string();
    generated.insert(name);
    // This one is fatal, so the read of the committed file below is not tried when that file does
    // not exist.
    ASSERT_TRUE(std::filesystem::exists(blocksDir / name)) << name << " is not committed";
    EXPECT_TRUE(readFile(entry.path()) == readFile(blocksDir / name))
        << name << " differs from the committed file";
  }
  // The folder also holds tables of other origins; the manifest lists the generated ones.
  const auto manifest = table("manifest.json");
  // The opposite direction to the loop above, which finds generated files that are not committed.
  // Here a name still in the manifest that the generator did not write has a count of 0 and fails.
  for (const auto& [name, digest] : manifest.at("files").items()) {
    EXPECT_TRUE(generated.count(name)) << name << " is listed in the manifest but not generated";
  }
}

// The committed tables as the generator hands them to the loader checks.
std::vector<GeneratedFile> committedTables() {
  std::vector<GeneratedFile> files;
  // The names come from the manifest and not from a folder listing, because the folder also holds
  // tables the generator does not write.
  const auto manifest = table("manifest.json");
  for (const auto& [name, digest] : manifest.at("files").items()) {
    files.push_back({name, readFile(blocksDir / name)});
  }
  return files;
}

// Returns a reference into the vector, so an edit changes the table in place; it stays valid only
// while the vector is neither resized nor destroyed. An unlisted name throws, so a mistyped name
// cannot pass as an edit without effect.
std::string& bytesOf(std::vector<GeneratedFile>& files, const std::string& name) {
  for (auto& file : files) {
    if (file.name == name) return file.bytes;
  }
  throw GeneratorError("no " + name);
}

// The program's loaders accept the committed tables and refuse each kind of fault, naming the file.
TEST(ResourceGenerator, ProgramLoadersCheckEveryTable) {
  const auto committed = committedTables();
  // The unedited tables have to pass first; otherwise the refusals below could come from something
  // other than the edit.
  EXPECT_NO_THROW(checkWithProgramLoaders(committed));
  // Applies one edit to one table, runs the loaders over the whole set and expects a
  // GeneratorError whose text contains `expected`. An exception of another type is not caught here
  // and fails the test.
  const auto refused = [&](const std::string& name, const std::function<void(std::string&)>& edit,
                           const std::string& expected) {
    // A new copy for each case keeps faults from piling up. The edit runs outside the try block,
    // so the error bytesOf throws for a missing name is not taken for a loader's refusal.
    auto files = committed;
    edit(bytesOf(files, name));
    try {
      checkWithProgramLoaders(files);
      ADD_FAILURE() << name << " passed";
    } catch (const GeneratorError& error) {
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
  };
  // Builds an edit that holds its own copies of both strings. If `from` is not found, the
  // assertion leaves only the edit, not the test: the bytes stay as they were, and the case then
  // also reports that the table passed.
  const auto replaceFirst = [](const std::string& from, const std::string& to) {
    return [from, to](std::string& bytes) {
      const auto at = bytes.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      bytes.replace(at, from.size(), to);
    };
  };
  // The JSON stays well formed and only the version is wrong, so the refusal has to come from the
  // version check.
  refused("java_fence_connections_26_3.json",
          replaceFirst("\"version\":\"26.3\"", "\"version\":\"26.2\""),
          "java_fence_connections_26_3.json");
  // Stairs take only north, south, west and east as facing, so a state with facing=up contradicts
  // the properties of its own block. The message has to name the block here, not the file.
  refused("java_world_safety_26_3.json",
          replaceFirst("minecraft:oak_stairs[facing=north,half=bottom",
                       "minecraft:oak_stairs[facing=up,half=bottom"),
          "minecraft:oak_stairs");
  // Half of the bytes leave the JSON cut off in the middle.
  refused(
      "java_partial_states_26_3.json", [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
      "java_partial_states_26_3.json");
  refused(
      "bedrock_palette_1_26_50.tsv.gz",
      [](std::string& bytes) {
        // Unpacks, adds a line and packs again, so the archive itself still opens and the refusal
        // has to come from the palette's content. The added line has the usual four tab-separated
        // fields but names a Bedrock block that does not exist.
        bytes =
            gzipDeterministic(gunzip(bytes) + "minecraft:stone\tminecraft:no_such_block\t-\tU\n");
      },
      "Bedrock");
  // Puts a 1 in front of the count, so 500 would become 1500: still a number, but no longer the
  // number of lines in the state list.
  refused("bedrock_tables_1_26_50.json", replaceFirst("\"states\":", "\"states\":1"), "Bedrock");

  // Even valid JSON is refused when its name is not a known table, so a newly generated table also
  // needs its place in checkWithProgramLoaders.
  auto unknown = committed;
  unknown.push_back({"java_unchecked_26_3.json", "{}"});
  EXPECT_THROW(checkWithProgramLoaders(unknown), GeneratorError);
}

TEST(ResourceTables, RegistryHoldsTheGameStates) {
  const auto registry = table("java_world_safety_26_3.json");
  EXPECT_EQ(registry.at("minecraftVersion"), "26.3");
  EXPECT_EQ(registry.at("dataVersion"), 5023);
  const auto& stairs = registry.at("blocks").at("minecraft:oak_stairs");
  // JSON arrays compare element by element, so the order of the values is checked along with the
  // values themselves.
  EXPECT_EQ(stairs.at("properties").at("facing"),
            (std::vector<std::string>{"north", "south", "west", "east"}));
  EXPECT_EQ(stairs.at("properties").at("half"), (std::vector<std::string>{"top", "bottom"}));
  EXPECT_EQ(stairs.at("properties").at("shape"),
            (std::vector<std::string>{"straight", "inner_left", "inner_right", "outer_left",
                                      "outer_right"}));
  EXPECT_EQ(stairs.at("properties").at("waterlogged"), (std::vector<std::string>{"true", "false"}));
  // The properties in a state name stand in alphabetical order, and the palette lookups further
  // down rely on the same spelling.
  EXPECT_EQ(stairs.at("defaultState"),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
  // A block without a block entity lacks the key altogether, so readers have to test for it before
  // using at().
  EXPECT_FALSE(stairs.contains("blockEntity"));

  const auto& chest = registry.at("blocks").at("minecraft:chest");
  EXPECT_EQ(chest.at("blockEntity"), "minecraft:chest");
  // Base64 of a root compound: tag 10, an empty name, then the entries in sorted order ("Items"
  // first).
  const auto nbt = chest.at("defaultBlockEntityNBT").get<std::string>();
  // Four Base64 characters carry exactly three bytes: the tag and the two-byte length of the empty
  // name. The check therefore does not depend on the entries that follow.
  EXPECT_EQ(nbt.substr(0, 4), "CgAA");
  // The block entity is not always named after its block: copper chests share the chest's, and
  // wall signs use the plain sign's.
  EXPECT_EQ(registry.at("blocks").at("minecraft:copper_chest").at("blockEntity"),
            "minecraft:chest");
  EXPECT_EQ(registry.at("blocks").at("minecraft:oak_wall_sign").at("blockEntity"),
            "minecraft:sign");
  EXPECT_FALSE(registry.at("blocks").at("minecraft:piston_head").contains("blockEntity"));

  const auto older = table("java_world_safety_1_21_10.json");
  EXPECT_EQ(older.at("minecraftVersion"), "1.21.10");
  EXPECT_NE(older.at("dataVersion"), 5023);
}

// The blocks of 26.3 that the packages' Java release lacks are in the registry with the states of
// their family, paired with Bedrock states, and recorded as authored in the manifest.
TEST(ResourceTables, AuthoredBlocksAreRegisteredAndPaired) {
  const auto blocks = table("java_world_safety_26_3.json").at("blocks");
  const auto authored = table("manifest.json").at("authoredBlocks");
  const auto palette = gunzip(readFile(blocksDir / "bedrock_palette_1_26_50.tsv.gz"));
  std::set<std::string> paired;
  // Walks the palette line by line. The last line has to end in a newline too, since the next
  // start is taken from the newline's position.
  for (std::size_t start = 0; start < palette.size();) {
    const auto end = palette.find('\n', start);
    const auto line = palette.substr(start, end - start);
    // The tabs on both sides make this match a whole field, so only lines whose Bedrock side is
    // exactly minecraft:unknown are left out.
    if (line.find("\tminecraft:unknown\t") == std::string::npos) {
      // The text before the first tab is the Java state, reduced here to its block name:
      // minecraft:poplar_wall_sign[facing=north,waterlogged=false] adds
      // minecraft:poplar_wall_sign. One paired state is enough for a block to count.
      paired.insert(stateName(line.substr(0, line.find('\t'))));
    }
    start = end + 1;
  }
  // These names are spelled out because the loop over the manifest below would also pass with an
  // empty list.
  for (const auto* name :
       {"minecraft:poplar_log", "minecraft:poplar_planks", "minecraft:poplar_door",
        "minecraft:poplar_wall_hanging_sign", "minecraft:orange_poplar_leaves",
        "minecraft:poplar_shelf", "minecraft:sulfur", "minecraft:cinnabar_brick_wall",
        "minecraft:polished_sulfur_stairs", "minecraft:potent_sulfur", "minecraft:sulfur_spike",
        "minecraft:straw_bed", "minecraft:shelf_mushroom"}) {
    EXPECT_TRUE(blocks.contains(name)) << name;
    EXPECT_TRUE(authored.contains(name)) << name;
  }
  for (const auto& [name, record] : authored.items()) {
    EXPECT_TRUE(blocks.contains(name)) << name;
    EXPECT_TRUE(paired.count(name)) << name << " has no Bedrock pairing";
    // Each record must have the key, as at() throws without it. When its value is not a string
    // there is no family to compare with, and only the registration and the pairing are checked.
    if (record.at("statesFrom").is_string()) {
      const auto& family = blocks.at(record.at("statesFrom").get<std::string>());
      EXPECT_EQ(blocks.at(name).at("properties"), family.at("properties")) << name;
    }
  }
  EXPECT_EQ(blocks.at("minecraft:poplar_door").at("defaultState"),
            "minecraft:poplar_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
  EXPECT_EQ(blocks.at("minecraft:potent_sulfur").at("defaultState"),
            "minecraft:potent_sulfur[potent_sulfur_state=dry]");
  EXPECT_EQ(blocks.at("minecraft:potent_sulfur").at("blockEntity"), "minecraft:potent_sulfur");
  EXPECT_EQ(blocks.at("minecraft:straw_bed").at("blockEntity"), "minecraft:bed");
  // The newlines at both ends pin a complete line, so a longer state name or an extra field would
  // not match.
  EXPECT_NE(palette.find("\nminecraft:poplar_wall_sign[facing=north,waterlogged=false]\t"
                         "minecraft:poplar_wall_sign[facing_direction=2]\t-\tU\n"),
            std::string::npos);
  EXPECT_NE(
      palette.find("\nminecraft:straw_bed[facing=east,occupied=false,part=head]\t"
                   "minecraft:straw_bed[head_piece_bit=true,minecraft:cardinal_direction=east,"
                   "occupied_bit=false]\t-\tU\n"),
      std::string::npos);
  EXPECT_TRUE(
      table("java_directional_cubes_26_3.json").at("blocks").contains("minecraft:poplar_log"));
  EXPECT_TRUE(table("java_shelves_26_3.json").at("blocks").contains("minecraft:poplar_shelf"));
}

// The program's fence rule, applied to the committed table.
TEST(ResourceTables, FencesJoinFencesAndFullFacesOnly) {
  const auto fences = BlockTable<MinecraftFenceConnections>::loadFrom(
      {blocksDir / "java_fence_connections_26_3.json"});
  ASSERT_TRUE(fences);
  // Binds the loaded table, so the cases below read as source, neighbour and direction. The local
  // name hides the program's function, which is why the call inside is qualified.
  const auto fenceConnects = [&](std::string_view source, std::string_view neighbour,
                                 std::string_view direction) {
    return Tessaria::fenceConnects(source, neighbour, direction, fences);
  };
  EXPECT_TRUE(fenceConnects("minecraft:oak_fence", "minecraft:oak_fence", "north"));
  // The neighbour may be a full state or a bare block name.
  EXPECT_TRUE(fenceConnects("minecraft:oak_fence", "minecraft:birch_fence[east=true]", "east"));
  EXPECT_TRUE(fenceConnects("minecraft:oak_fence", "minecraft:stone", "south"));
  EXPECT_FALSE(fenceConnects("minecraft:oak_fence", "minecraft:glass_pane", "west"));
  // Being fences is not enough: nether brick fences join their own kind, as the next check shows,
  // but not wooden ones.
  EXPECT_FALSE(fenceConnects("minecraft:oak_fence", "minecraft:nether_brick_fence", "north"));
  EXPECT_TRUE(
      fenceConnects("minecraft:nether_brick_fence", "minecraft:nether_brick_fence", "north"));
  EXPECT_FALSE(fenceConnects("minecraft:oak_fence", "minecraft:oak_leaves", "north"));
  // A gate facing north spans east-west, so it joins fences beside it to the east and west.
  EXPECT_TRUE(
      fenceConnects("minecraft:oak_fence", "minecraft:oak_fence_gate[facing=north]", "east"));
  EXPECT_FALSE(
      fenceConnects("minecraft:oak_fence", "minecraft:oak_fence_gate[facing=north]", "north"));
  // The authored poplar wood joins as the other woods do.
  EXPECT_TRUE(fenceConnects("minecraft:poplar_fence", "minecraft:oak_fence", "west"));
  // A gate facing south spans east-west just like one facing north, so the fence joins it to the
  // west.
  EXPECT_TRUE(
      fenceConnects("minecraft:oak_fence", "minecraft:poplar_fence_gate[facing=south]", "west"));
  EXPECT_TRUE(fenceConnects("minecraft:poplar_fence", "minecraft:sulfur_bricks", "north"));
  EXPECT_FALSE(fenceConnects("minecraft:poplar_fence", "minecraft:red_poplar_leaves", "north"));
}

TEST(ResourceTables, BedrockTablesMapStoneToStone) {
  const auto palette = gunzip(readFile(blocksDir / "bedrock_palette_1_26_50.tsv.gz"));
  EXPECT_NE(palette.find("\nminecraft:stone\tminecraft:stone\t-\tU\n"), std::string::npos);
  // Lines are split at the newline alone, so a carriage return would end up inside the last field.
  EXPECT_EQ(palette.find('\r'), std::string::npos);
  const auto states = gunzip(readFile(blocksDir / "bedrock_states_1_26_50.tsv.gz"));
  EXPECT_NE(states.find("\nminecraft:stone\n"), std::string::npos);
  EXPECT_NE(states.find("\nminecraft:bamboo_sapling[age_bit=true]\n"), std::string::npos);

  const auto counts = table("bedrock_tables_1_26_50.json");
  std::size_t stateLines = 0;
  // Each comparison adds 0 or 1, so this counts newlines: "a\nb\n" gives 2. That equals the number
  // of lines only because the last one is ended as well.
  for (char c : states) stateLines += c == '\n';
  std::size_t paletteLines = 0;
  for (char c : palette) paletteLines += c == '\n';
  EXPECT_EQ(counts.at("states"), stateLines);
  EXPECT_EQ(counts.at("paletteLines"), paletteLines);
  // An upper bound only: there may be fewer forward keys than palette lines, but not more.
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
  // The low four bits must all be set, and higher bits are ignored: 31 passes, 14 does not. The
  // value is converted first because a JSON value has no bitwise and.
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
    // The lookup creates the entry even for a state without properties, so such a block is still
    // found below, with an empty key set.
    auto& keys = shipped[stateName(line)];
    // Gathers the keys over all states of the block; the set drops repeats, and the values do not
    // matter here.
    for (const auto& [key, value] : stateProperties(line)) keys.insert(key);
    start = end + 1;
  }
  for (const auto& [id, keys] : bedrockStateKeysByBlock()) {
    const auto it = shipped.find(std::string(id));
    // Fatal, because the comparison below reads through the iterator.
    ASSERT_NE(it, shipped.end()) << id;
    // Copied into a set so that the order of the keys in the compiled table makes no difference.
    const std::set<std::string> expected(keys.begin(), keys.end());
    EXPECT_EQ(it->second, expected) << id;
  }
}

}  // namespace
}  // namespace Tessaria
