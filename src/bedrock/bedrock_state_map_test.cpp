#include "bedrock/bedrock_state_map.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bedrock/bedrock_family_rules.hpp"
#include "platform/compression.hpp"
#include "platform/resources.hpp"

namespace tessaria {
namespace {

namespace fs = std::filesystem;
using Entry = BedrockStateMap::Entry;

// A small pair of tables that every rule of the build finds its states in.
struct Fixture {
  std::vector<std::string> states;
  std::vector<std::string> palette;

  std::string statesText() const {
    std::string text;
    for (const std::string& line : states) text += line + "\n";
    return text;
  }
  std::string paletteText() const {
    std::string text;
    for (const std::string& line : palette) text += line + "\n";
    return text;
  }
  // Counted independently of the parser: distinct state lines, palette lines, distinct Java
  // states (no two hopper lines of the fixture meet after their rewrite).
  BedrockStateMap::TableCounts counts() const {
    std::set<std::string> distinctStates(states.begin(), states.end());
    std::set<std::string> javaStates;
    for (const std::string& line : palette) javaStates.insert(line.substr(0, line.find('\t')));
    return {distinctStates.size(), palette.size(), javaStates.size()};
  }
  std::optional<BedrockStateMap> parse() const {
    return BedrockStateMap::parse(statesText(), paletteText(), counts());
  }
};

std::string pair(std::string_view java, std::string_view bedrock, std::string_view water,
                 std::string_view kind) {
  return std::string(java) + "\t" + std::string(bedrock) + "\t" + std::string(water) + "\t" +
         std::string(kind);
}

Fixture makeFixture() {
  Fixture f;
  auto state = [&](std::string text) { f.states.push_back(std::move(text)); };
  auto line = [&](std::string_view java, std::string_view bedrock, std::string_view water = "-",
                  std::string_view kind = "U") {
    f.palette.push_back(pair(java, bedrock, water, kind));
  };

  state("minecraft:stone");
  state("minecraft:stone");  // a duplicate line counts once
  state("minecraft:unknown");
  state("minecraft:dirt[dirt_type=coarse]");
  state("minecraft:dirt[dirt_type=normal]");
  line("minecraft:stone", "minecraft:dirt[dirt_type=normal]");  // replaced by the next line
  line("minecraft:stone", "minecraft:stone");
  line("minecraft:coarse_dirt", "minecraft:dirt[dirt_type=coarse]", "-", "D");
  line("minecraft:rooted_dirt", "minecraft:dirt[dirt_type=normal]", "-", "A");
  line("minecraft:dirt", "minecraft:dirt[dirt_type=normal]");
  line("minecraft:light[level=0,waterlogged=false]", "minecraft:unknown");

  state("minecraft:hopper[facing_direction=0,toggle_bit=false]");
  state("minecraft:hopper[facing_direction=0,toggle_bit=true]");
  line("minecraft:hopper[enabled=true,facing=down]",
       "minecraft:hopper[facing_direction=0,toggle_bit=true]");
  line("minecraft:hopper[enabled=false,facing=down]",
       "minecraft:hopper[facing_direction=0,toggle_bit=false]");

  state(
      "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_sign_direction=4,"
      "hanging=true]");
  state(
      "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_sign_direction=5,"
      "hanging=true]");
  line("minecraft:oak_hanging_sign[attached=false,rotation=4,waterlogged=false]",
       "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_sign_direction=4,"
       "hanging=true]");
  line("minecraft:oak_hanging_sign[attached=false,rotation=5,waterlogged=false]",
       "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_sign_direction=5,"
       "hanging=true]");

  const char* facings[] = {"north", "south", "west", "east"};
  for (int d = 0; d < 6; ++d)
    state("minecraft:wall_sign[facing_direction=" + std::to_string(d) + "]");
  for (int d = 2; d < 6; ++d) {
    const std::string bedrock = "minecraft:wall_sign[facing_direction=" + std::to_string(d) + "]";
    const std::string facing = facings[d - 2];
    line("minecraft:oak_wall_sign[facing=" + facing + ",waterlogged=false]", bedrock);
    line("minecraft:oak_wall_sign[facing=" + facing + ",waterlogged=true]", bedrock, "W");
  }

  const char* directions[] = {
      "down_east_west", "east",           "west",         "south",
      "north",          "up_north_south", "up_east_west", "down_north_south"};
  for (const char* direction : directions) {
    for (const char* open : {"false", "true"}) {
      const std::string d = direction;
      const std::string bedrock =
          "minecraft:lever[lever_direction=" + d + ",open_bit=" + open + "]";
      state(bedrock);
      std::string face = "wall";
      std::string facing = d;
      if (d.find('_') != std::string::npos) {
        face = d.starts_with("up_") ? "floor" : "ceiling";
        // The table pairs the east-west lever on the floor with Java's east: only Bedrock's own
        // reading (west) may export.
        facing = d == "up_east_west" ? "east" : d.ends_with("east_west") ? "west" : "north";
      }
      line("minecraft:lever[face=" + face + ",facing=" + facing + ",powered=" + open + "]",
           bedrock);
    }
  }

  for (int g = 0; g <= 4; ++g)
    state("minecraft:pitcher_crop[growth=" + std::to_string(g) + ",upper_block_bit=false]");
  line("minecraft:pitcher_crop[age=0,half=lower]",
       "minecraft:pitcher_crop[growth=0,upper_block_bit=false]");
  line("minecraft:pitcher_crop[age=1,half=lower]",
       "minecraft:pitcher_crop[growth=1,upper_block_bit=false]");
  line("minecraft:pitcher_crop[age=2,half=lower]",
       "minecraft:pitcher_crop[growth=3,upper_block_bit=false]");

  state("minecraft:scaffolding[stability=3,stability_check=false]");
  state("minecraft:scaffolding[stability=3,stability_check=true]");
  line("minecraft:scaffolding[bottom=false,distance=3,waterlogged=false]",
       "minecraft:scaffolding[stability=3,stability_check=true]");

  state("minecraft:bamboo[age_bit=false,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
  state("minecraft:bamboo[age_bit=true,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
  line("minecraft:bamboo[age=0,leaves=none,stage=0]",
       "minecraft:bamboo[age_bit=false,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
  state("minecraft:bamboo_sapling[age_bit=false]");
  state("minecraft:bamboo_sapling[age_bit=true]");
  line("minecraft:bamboo_sapling", "minecraft:bamboo_sapling[age_bit=false]");

  for (const char* name : {"brown_mushroom_block", "red_mushroom_block", "mushroom_stem"}) {
    for (int bits = 0; bits < 16; ++bits) {
      state("minecraft:" + std::string(name) + "[huge_mushroom_bits=" + std::to_string(bits) + "]");
    }
  }
  line(
      "minecraft:brown_mushroom_block[down=false,east=false,north=true,south=false,up=true,west="
      "true]",
      "minecraft:brown_mushroom_block[huge_mushroom_bits=1]");

  state("minecraft:kelp[kelp_age=0]");
  state("minecraft:kelp[kelp_age=3]");
  state("minecraft:twisting_vines[twisting_vines_age=5]");
  state("minecraft:cave_vines[growing_plant_age=0]");
  state("minecraft:cave_vines_body_with_berries[growing_plant_age=0]");
  state("minecraft:oak_leaves[persistent_bit=false,update_bit=true]");
  return f;
}

std::string dryOf(const BedrockStateMap& map, std::string_view bedrock) {
  const auto found = map.dry.find(bedrock);
  return found == map.dry.end() ? "" : found->second.raw();
}
std::string wetOf(const BedrockStateMap& map, std::string_view bedrock) {
  const auto found = map.wet.find(bedrock);
  return found == map.wet.end() ? "" : found->second.raw();
}
std::optional<Entry> forwardOf(const BedrockStateMap& map, std::string_view java) {
  const auto found = map.forward.find(java);
  if (found == map.forward.end()) return std::nullopt;
  return found->second;
}

TEST(BedrockStateMap, FixtureBuildsWithEveryRule) {
  const Fixture fixture = makeFixture();
  const std::optional<BedrockStateMap> built = fixture.parse();
  ASSERT_TRUE(built);
  const BedrockStateMap& map = *built;
  EXPECT_EQ(map.nativeStates.size(), fixture.counts().states);
  EXPECT_EQ(map.variants.at("minecraft:dirt"),
            (std::vector<BlockID>{BlockID("minecraft:dirt[dirt_type=coarse]"),
                                  BlockID("minecraft:dirt[dirt_type=normal]")}));
  for (const auto& [block, states] : map.variants) {
    for (const BlockID& state : states) ASSERT_TRUE(map.nativeStates.contains(state.raw()));
  }

  // Kind letters, a repeated Java state and the unknown block.
  EXPECT_EQ(forwardOf(map, "minecraft:stone"),
            (Entry{BlockID("minecraft:stone"), false, true, true}));
  EXPECT_EQ(forwardOf(map, "minecraft:coarse_dirt"),
            (Entry{BlockID("minecraft:dirt[dirt_type=coarse]"), false, false, true}));
  EXPECT_EQ(dryOf(map, "minecraft:dirt[dirt_type=coarse]"), "minecraft:coarse_dirt");
  EXPECT_EQ(forwardOf(map, "minecraft:rooted_dirt"),
            (Entry{BlockID("minecraft:dirt[dirt_type=normal]"), false, false, false}));
  EXPECT_EQ(dryOf(map, "minecraft:dirt[dirt_type=normal]"), "minecraft:dirt");
  EXPECT_EQ(forwardOf(map, "minecraft:light[level=0,waterlogged=false]"),
            (Entry{BlockID("minecraft:unknown"), false, false, false}));
  EXPECT_FALSE(map.dry.contains("minecraft:unknown"));
  EXPECT_FALSE(map.wet.contains("minecraft:unknown"));

  // Hoppers: "enabled" follows the toggle bit, not the table.
  EXPECT_EQ(forwardOf(map, "minecraft:hopper[enabled=false,facing=down]")->native.raw(),
            "minecraft:hopper[facing_direction=0,toggle_bit=true]");
  EXPECT_EQ(forwardOf(map, "minecraft:hopper[enabled=true,facing=down]")->native.raw(),
            "minecraft:hopper[facing_direction=0,toggle_bit=false]");

  // Hanging signs at a rotation Bedrock cannot attach are neither exported nor read back.
  const auto sign4 =
      forwardOf(map, "minecraft:oak_hanging_sign[attached=false,rotation=4,waterlogged=false]");
  EXPECT_TRUE(sign4 && sign4->exportable && sign4->reversible);
  const auto sign5 =
      forwardOf(map, "minecraft:oak_hanging_sign[attached=false,rotation=5,waterlogged=false]");
  EXPECT_TRUE(sign5 && !sign5->exportable && !sign5->reversible);
  EXPECT_FALSE(
      map.dry.contains("minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_"
                       "sign_direction=5,hanging=true]"));

  // Wall signs facing down or up read back as north with the facing recorded.
  EXPECT_EQ(
      dryOf(map, "minecraft:wall_sign[facing_direction=0]"),
      "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=0,waterlogged=false]");
  EXPECT_EQ(
      wetOf(map, "minecraft:wall_sign[facing_direction=0]"),
      "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=0,waterlogged=true]");
  EXPECT_EQ(forwardOf(map,
                      "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=1,"
                      "waterlogged=true]"),
            (Entry{BlockID("minecraft:wall_sign[facing_direction=1]"), true, false, true}));

  // Levers read back by their direction; the table's own pairings stop exporting.
  EXPECT_EQ(dryOf(map, "minecraft:lever[lever_direction=up_east_west,open_bit=true]"),
            "minecraft:lever[face=floor,facing=west,powered=true]");
  EXPECT_EQ(dryOf(map, "minecraft:lever[lever_direction=south,open_bit=false]"),
            "minecraft:lever[face=wall,facing=south,powered=false]");
  EXPECT_EQ(dryOf(map, "minecraft:lever[lever_direction=down_north_south,open_bit=false]"),
            "minecraft:lever[face=ceiling,facing=north,powered=false]");
  EXPECT_FALSE(forwardOf(map, "minecraft:lever[face=floor,facing=east,powered=true]")->exportable);
  EXPECT_EQ(forwardOf(map, "minecraft:lever[face=floor,facing=west,powered=true]"),
            (Entry{BlockID("minecraft:lever[lever_direction=up_east_west,open_bit=true]"), false,
                   true, true}));

  // Pitcher crops without a pairing read as the stage below, marked.
  EXPECT_EQ(dryOf(map, "minecraft:pitcher_crop[growth=2,upper_block_bit=false]"),
            "minecraft:pitcher_crop[age=1,half=lower,preview_bedrock_pitcher_growth=2]");
  EXPECT_EQ(dryOf(map, "minecraft:pitcher_crop[growth=4,upper_block_bit=false]"),
            "minecraft:pitcher_crop[age=2,half=lower,preview_bedrock_pitcher_growth=4]");
  EXPECT_EQ(
      forwardOf(map, "minecraft:pitcher_crop[age=2,half=lower,preview_bedrock_pitcher_growth=4]")
          ->native.raw(),
      "minecraft:pitcher_crop[growth=4,upper_block_bit=false]");

  // Scaffolding, bamboo, bamboo sapling.
  EXPECT_EQ(wetOf(map, "minecraft:scaffolding[stability=3,stability_check=false]"),
            "minecraft:scaffolding[bottom=false,distance=3,preview_bedrock_stability_check=false,"
            "waterlogged=true]");
  EXPECT_EQ(
      dryOf(
          map,
          "minecraft:bamboo[age_bit=true,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]"),
      "minecraft:bamboo[age=0,leaves=none,stage=1]");
  EXPECT_EQ(dryOf(map, "minecraft:bamboo_sapling[age_bit=true]"),
            "minecraft:bamboo_sapling[preview_bedrock_bamboo_shoot_age=true]");

  // Huge mushrooms: every Bedrock state reads back; only unmarked ones export.
  EXPECT_EQ(dryOf(map, "minecraft:brown_mushroom_block[huge_mushroom_bits=1]"),
            "minecraft:brown_mushroom_block[down=false,east=false,north=true,south=false,up=true,"
            "west=true]");
  EXPECT_EQ(
      forwardOf(map,
                "minecraft:brown_mushroom_block[down=false,east=false,north=true,south=false,up="
                "true,west=true]"),
      (Entry{BlockID("minecraft:brown_mushroom_block[huge_mushroom_bits=1]"), false, true, true}));
  const std::string marked = dryOf(map, "minecraft:red_mushroom_block[huge_mushroom_bits=10]");
  EXPECT_EQ(marked,
            "minecraft:mushroom_stem[down=false,east=true,north=true,preview_bedrock_mushroom=red_"
            "mushroom_block_10,"
            "south=true,up=false,west=true]");
  EXPECT_FALSE(map.forward.contains(marked));
}

TEST(BedrockStateMap, WrongCountsAndMalformedLinesGiveNoMap) {
  const Fixture fixture = makeFixture();
  const BedrockStateMap::TableCounts counts = fixture.counts();
  for (int delta : {-1, 1}) {
    auto states = counts;
    states.states += delta;
    auto lines = counts;
    lines.paletteLines += delta;
    auto keys = counts;
    keys.paletteForwardKeys += delta;
    for (const auto& wrong : {states, lines, keys}) {
      EXPECT_FALSE(BedrockStateMap::parse(fixture.statesText(), fixture.paletteText(), wrong));
    }
  }

  const auto withPaletteLine = [&](std::string extra) {
    Fixture changed = fixture;
    changed.palette.push_back(std::move(extra));
    return changed.parse();
  };
  // Runs of tabs are one separator, so a spare tab changes nothing.
  EXPECT_TRUE(withPaletteLine("\tminecraft:granite\t\tminecraft:stone\t-\tU\t"));
  EXPECT_FALSE(withPaletteLine("minecraft:granite\tminecraft:stone\t-\tU\tX"));
  EXPECT_FALSE(withPaletteLine("minecraft:granite\tminecraft:stone\t\tU"));
  EXPECT_FALSE(withPaletteLine("minecraft:granite\tminecraft:stone\t-\tX"));
  EXPECT_FALSE(
      withPaletteLine("minecraft:granite\tminecraft:granite\t-\tU"));  // not a native state
  EXPECT_FALSE(withPaletteLine("minecraft:hopper[enabled=true,facing=up]\tminecraft:stone\t-\tU"));

  // Line ends of carriage return and line feed are refused.
  std::string statesCrlf;
  for (const std::string& line : fixture.states) statesCrlf += line + "\r\n";
  std::string paletteCrlf;
  for (const std::string& line : fixture.palette) paletteCrlf += line + "\r\n";
  EXPECT_FALSE(BedrockStateMap::parse(statesCrlf, paletteCrlf, counts));
  EXPECT_FALSE(BedrockStateMap::parse(fixture.statesText(), paletteCrlf, counts));

  // Empty lines are skipped.
  EXPECT_TRUE(BedrockStateMap::parse("\n\n" + fixture.statesText(),
                                     "\n" + fixture.paletteText() + "\n\n", counts));
}

TEST(BedrockStateMap, RulesFailTheBuildWhenTheirStatesAreMissing) {
  const auto without = [](std::string_view javaPrefix) {
    Fixture changed = makeFixture();
    std::erase_if(changed.palette,
                  [&](const std::string& line) { return line.starts_with(javaPrefix); });
    return changed.parse();
  };
  // Growth 3 without a pairing is no stage the rule can place.
  EXPECT_FALSE(without("minecraft:pitcher_crop[age=2,"));
  EXPECT_FALSE(without("minecraft:lever[face=wall,facing=south,powered=false]"));
  EXPECT_FALSE(without("minecraft:oak_wall_sign[facing=north,waterlogged=true]"));
  EXPECT_FALSE(without("minecraft:bamboo[age=0"));

  Fixture noShoot = makeFixture();
  std::erase(noShoot.states, "minecraft:bamboo_sapling[age_bit=true]");
  EXPECT_FALSE(noShoot.parse());
  Fixture fewMushrooms = makeFixture();
  std::erase(fewMushrooms.states, "minecraft:mushroom_stem[huge_mushroom_bits=7]");
  EXPECT_FALSE(fewMushrooms.parse());
}

class ResourceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tessaria-bedrock-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    setResourceRootOverride(root_);
  }
  void TearDown() override {
    setResourceRootOverride({});
    fs::remove_all(root_);
  }
  void write(const std::string& relative, std::string_view bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  void writeTables(const std::string& folder, const Fixture& fixture) {
    write(folder + "bedrock_states_1_26_50.tsv.gz",
          deflateData(fixture.statesText(), CompressionFormat::gzip));
    write(folder + "bedrock_palette_1_26_50.tsv.gz",
          deflateData(fixture.paletteText(), CompressionFormat::gzip));
  }
  fs::path root_;
};

TEST_F(ResourceFolder, LoadReadsTheCountsAndTheTables) {
  const Fixture fixture = makeFixture();
  const auto counts = fixture.counts();
  writeTables("Core/Blocks/", fixture);
  EXPECT_FALSE(BedrockStateMap::load());  // no counts file
  write("Core/Blocks/bedrock_tables_1_26_50.json",
        "{\"states\": " + std::to_string(counts.states) +
            ", \"paletteLines\": " + std::to_string(counts.paletteLines) +
            ", \"paletteForwardKeys\": " + std::to_string(counts.paletteForwardKeys) + "}");
  EXPECT_EQ(BedrockStateMap::loadTableCounts(), counts);
  const auto map = BedrockStateMap::load();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->forward.size(), fixture.parse()->forward.size());

  write("Core/Blocks/bedrock_tables_1_26_50.json",
        "{\"states\": -1, \"paletteLines\": 1, \"paletteForwardKeys\": 1}");
  EXPECT_FALSE(BedrockStateMap::loadTableCounts());
}

TEST_F(ResourceFolder, LoadPassesOverMissingAndCorruptTablesButNotBadText) {
  const Fixture fixture = makeFixture();
  const auto counts = fixture.counts();
  writeTables("Blocks/", fixture);
  EXPECT_TRUE(BedrockStateMap::load(counts));  // nothing in Core/Blocks

  const std::string packed = deflateData(fixture.statesText(), CompressionFormat::gzip);
  write("Core/Blocks/bedrock_states_1_26_50.tsv.gz", packed.substr(0, packed.size() / 2));
  EXPECT_TRUE(BedrockStateMap::load(counts));  // truncated in Core/Blocks, whole in Blocks

  write("Core/Blocks/bedrock_states_1_26_50.tsv.gz",
        deflateData(fixture.statesText() + "minecraft:\xff\n", CompressionFormat::gzip));
  EXPECT_FALSE(BedrockStateMap::load(counts));  // not UTF-8: the search ends

  fs::remove_all(root_ / "Blocks");
  fs::remove_all(root_ / "Core");
  EXPECT_FALSE(BedrockStateMap::load(counts));
}

// The tables shipped with the program, read through the same loader.
TEST(BedrockStateMapShipped, ShippedTablesLoad) {
  const char* resources = std::getenv("TESSARIA_RESOURCES");
  if (resources == nullptr ||
      !fs::exists(fs::path(resources) / "Core/Blocks/bedrock_tables_1_26_50.json")) {
    GTEST_SKIP() << "no shipped Bedrock tables in the resources";
  }
  const BedrockStateMap* map = BedrockStateMap::shared();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(BedrockStateMap::shared(), map);
  const auto counts = BedrockStateMap::loadTableCounts();
  ASSERT_TRUE(counts);
  EXPECT_EQ(map->nativeStates.size(), counts->states);
  EXPECT_GT(map->forward.size(), counts->paletteForwardKeys);  // the rules add keys
  EXPECT_TRUE(map->nativeStates.contains("minecraft:bamboo_sapling[age_bit=true]"));

  const auto stone = forwardOf(*map, "minecraft:stone");
  ASSERT_TRUE(stone);
  EXPECT_EQ(stone->native.raw(), "minecraft:stone");
  EXPECT_TRUE(stone->exportable && stone->reversible && !stone->water);
  EXPECT_EQ(dryOf(*map, "minecraft:stone"), "minecraft:stone");
  EXPECT_EQ(forwardOf(*map, "minecraft:oak_log[axis=y]")->native.raw(),
            "minecraft:oak_log[pillar_axis=y]");
  const auto stairs = forwardOf(
      *map, "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]");
  ASSERT_TRUE(stairs);
  EXPECT_TRUE(stairs->water);
  EXPECT_EQ(wetOf(*map, stairs->native.raw()),
            "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]");
  EXPECT_EQ(forwardOf(*map, "minecraft:hopper[enabled=false,facing=down]")->native.raw(),
            "minecraft:hopper[facing_direction=0,toggle_bit=true]");
  EXPECT_EQ(dryOf(*map, "minecraft:lever[lever_direction=up_east_west,open_bit=true]"),
            "minecraft:lever[face=floor,facing=west,powered=true]");
  for (std::string_view name : hugeMushroomBlockNames()) {
    ASSERT_TRUE(map->variants.contains(name));
    EXPECT_EQ(map->variants.find(name)->second.size(), 16u);
  }
  for (const auto& [block, states] : map->variants) {
    for (const BlockID& state : states)
      ASSERT_TRUE(map->nativeStates.contains(state.raw())) << state.raw();
  }
  for (const auto& [java, entry] : map->forward)
    ASSERT_TRUE(map->nativeStates.contains(entry.native.raw())) << java;
}

}  // namespace
}  // namespace tessaria
