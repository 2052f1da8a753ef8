/*
 * Builds a small pair of Bedrock tables in memory and checks what the map's parser and loaders
 * make of them. Tests start from makeFixture(), change a line, a count or a file, and compare the
 * resulting map or the refusal text. Expected counts are recomputed from the changed fixture
 * wherever a rule or a line should be what refuses, so that a count mismatch cannot hide the
 * reason under test. The loader tests write gzip tables into a scratch folder set as the resource
 * root. The last test reads the shipped tables through shared(), and is skipped when they are
 * absent.
 */
#include "bedrock/bedrock_state_map.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bedrock/bedrock_family_rules.hpp"
#include "platform/compression.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using Entry = BedrockStateMap::Entry;
using ::testing::HasSubstr;

// A small pair of tables that every rule of the build finds its states in.
struct Fixture {
  // Lines are held without their line end. Repeats are kept on purpose, since the parser has to
  // count distinct lines.
  std::vector<std::string> states;
  // Order matters here: when two lines name the same Java state, the later one decides what that
  // state is written as.
  std::vector<std::string> palette;

  // Ends each line with a single line feed, the last one included, and keeps order and repeats.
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
  // Counted independently of the parser: distinct state lines, distinct palette lines, distinct
  // Java states (no two hopper lines of the fixture meet after their rewrite).
  BedrockStateMap::TableCounts counts() const {
    // The sets drop repeats: the two "minecraft:stone" state lines add one to the first count, and
    // the two equal stone palette lines add one to the second.
    std::set<std::string> distinctStates(states.begin(), states.end());
    std::set<std::string> distinctLines(palette.begin(), palette.end());
    std::set<std::string> javaStates;
    // The key is the text before the first tab. A line that starts with a tab gives an empty key,
    // which still counts as one distinct Java state, so the spare-tab case below keeps matching
    // counts.
    for (const std::string& line : palette) javaStates.insert(line.substr(0, line.find('\t')));
    // The order must follow the fields of TableCounts: states, paletteLines, paletteForwardKeys.
    // All three are of one type, so a swap would compile.
    return {distinctStates.size(), distinctLines.size(), javaStates.size()};
  }
  // Drops the refusal, for tests that expect the build to succeed. Tests about refusals call
  // BedrockStateMap::parse themselves.
  std::optional<BedrockStateMap> parse() const {
    return BedrockStateMap::parse(statesText(), paletteText(), counts()).table;
  }
};

// Joins the four fields of a palette line in table order with one tab between them: Java state,
// Bedrock state, water mark, kind letter.
std::string pair(std::string_view java, std::string_view bedrock, std::string_view water,
                 std::string_view kind) {
  return std::string(java) + "\t" + std::string(bedrock) + "\t" + std::string(water) + "\t" +
         std::string(kind);
}

Fixture makeFixture() {
  Fixture f;
  auto state = [&](std::string text) { f.states.push_back(std::move(text)); };
  // The defaults give a pairing without water and of kind "U", the kind that is expected to be
  // both exportable and reversible.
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
  line("minecraft:stone", "minecraft:stone");  // a repeated line counts once
  // Kind "D" is expected to export without being flagged reversible, while it still supplies the
  // dry reading of the coarse dirt state.
  line("minecraft:coarse_dirt", "minecraft:dirt[dirt_type=coarse]", "-", "D");
  // Kind "A" is expected to be neither exportable nor reversible. It names the same Bedrock state
  // as the "minecraft:dirt" line after it, and the dry reading must go to that one.
  line("minecraft:rooted_dirt", "minecraft:dirt[dirt_type=normal]", "-", "A");
  line("minecraft:dirt", "minecraft:dirt[dirt_type=normal]");
  // A pairing with "minecraft:unknown" must keep its forward entry but lose both flags and give no
  // reading back, even though its kind is "U".
  line("minecraft:light[level=0,waterlogged=false]", "minecraft:unknown");

  state("minecraft:hopper[facing_direction=0,toggle_bit=false]");
  state("minecraft:hopper[facing_direction=0,toggle_bit=true]");
  // The table pairs enabled=true with toggle_bit=true. The build is expected to turn this round,
  // so both toggle states must exist in the states table.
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
  // Rotations 4 and 5 are listed alike, with the same kind, so the different flags expected of
  // them can only come from the hanging sign rule.
  line("minecraft:oak_hanging_sign[attached=false,rotation=4,waterlogged=false]",
       "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_sign_direction=4,"
       "hanging=true]");
  line("minecraft:oak_hanging_sign[attached=false,rotation=5,waterlogged=false]",
       "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=2,ground_sign_direction=5,"
       "hanging=true]");

  // Indexed by facing_direction minus 2, so 2 is north, 3 south, 4 west and 5 east. Changing this
  // order would pair signs with the wrong facing.
  const char* facings[] = {"north", "south", "west", "east"};
  // Directions 0 and 1 get a state but no palette line. The wall sign rule has to supply their
  // readings from direction 2, the north one.
  for (int d = 0; d < 6; ++d)
    state("minecraft:wall_sign[facing_direction=" + std::to_string(d) + "]");
  for (int d = 2; d < 6; ++d) {
    const std::string bedrock = "minecraft:wall_sign[facing_direction=" + std::to_string(d) + "]";
    const std::string facing = facings[d - 2];
    line("minecraft:oak_wall_sign[facing=" + facing + ",waterlogged=false]", bedrock);
    // The Bedrock text is the same as on the dry line. Only "W" tells them apart, so one Bedrock
    // state gains both a dry and a wet reading.
    line("minecraft:oak_wall_sign[facing=" + facing + ",waterlogged=true]", bedrock, "W");
  }

  const char* directions[] = {
      "down_east_west", "east",           "west",         "south",
      "north",          "up_north_south", "up_east_west", "down_north_south"};
  // Eight directions with two values of open_bit give sixteen lever states, each with one palette
  // line.
  for (const char* direction : directions) {
    for (const char* open : {"false", "true"}) {
      const std::string d = direction;
      const std::string bedrock =
          "minecraft:lever[lever_direction=" + d + ",open_bit=" + open + "]";
      state(bedrock);
      std::string face = "wall";
      std::string facing = d;
      // Only floor and ceiling directions contain an underscore. "south" has none and stays a wall
      // lever facing south, while "up_north_south" becomes a floor lever facing north.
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

  // Growths 0 to 4 all exist, but only 0, 1 and 3 are paired below, with ages 0, 1 and 2. Growths
  // 2 and 4 are left for the rule to read as the age below them.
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
  // Only the stability_check=true state is paired, and only without water. The marked reading of
  // the false state, and its waterlogged form, must come from the rule.
  line("minecraft:scaffolding[bottom=false,distance=3,waterlogged=false]",
       "minecraft:scaffolding[stability=3,stability_check=true]");

  state("minecraft:bamboo[age_bit=false,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
  state("minecraft:bamboo[age_bit=true,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
  // The state with age_bit=true has no line. The rule derives its reading from this one by
  // changing stage=0 to stage=1, so removing this line makes the build fail.
  line("minecraft:bamboo[age=0,leaves=none,stage=0]",
       "minecraft:bamboo[age_bit=false,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
  state("minecraft:bamboo_sapling[age_bit=false]");
  state("minecraft:bamboo_sapling[age_bit=true]");
  // Leaves age_bit=true unpaired, so that its reading must be the marked sapling.
  line("minecraft:bamboo_sapling", "minecraft:bamboo_sapling[age_bit=false]");

  // Three blocks with sixteen values of huge_mushroom_bits give 48 states. The build refuses a
  // block that has fewer than sixteen.
  for (const char* name : {"brown_mushroom_block", "red_mushroom_block", "mushroom_stem"}) {
    for (int bits = 0; bits < 16; ++bits) {
      state("minecraft:" + std::string(name) + "[huge_mushroom_bits=" + std::to_string(bits) + "]");
    }
  }
  // The single mushroom pairing of the fixture. Any other mushroom reading that a test sees was
  // made by the rules.
  line(
      "minecraft:brown_mushroom_block[down=false,east=false,north=true,south=false,up=true,west="
      "true]",
      "minecraft:brown_mushroom_block[huge_mushroom_bits=1]");

  // No palette line names this state or the five after it. They add to the states count but bring
  // no pairing with them.
  state("minecraft:kelp[kelp_age=0]");
  state("minecraft:kelp[kelp_age=3]");
  state("minecraft:twisting_vines[twisting_vines_age=5]");
  state("minecraft:cave_vines[growing_plant_age=0]");
  state("minecraft:cave_vines_body_with_berries[growing_plant_age=0]");
  state("minecraft:oak_leaves[persistent_bit=false,update_bit=true]");
  return f;
}

// Gives an empty text when the map has no such reading, so a missing entry shows up as a plain
// mismatch in the comparison. The map's transparent hash allows the look-up by view.
std::string dryOf(const BedrockStateMap& map, std::string_view bedrock) {
  const auto found = map.dry.find(bedrock);
  return found == map.dry.end() ? "" : found->second.raw();
}
std::string wetOf(const BedrockStateMap& map, std::string_view bedrock) {
  const auto found = map.wet.find(bedrock);
  return found == map.wet.end() ? "" : found->second.raw();
}
// Returns a copy of the entry, or nothing when the Java state is no key. This keeps a missing key
// apart from an entry whose flags are false.
std::optional<Entry> forwardOf(const BedrockStateMap& map, std::string_view java) {
  const auto found = map.forward.find(java);
  if (found == map.forward.end()) return std::nullopt;
  return found->second;
}

// Goes through the rules one after another on a single map. Entry values are written in field
// order: native, water, reversible, exportable.
TEST(BedrockStateMap, FixtureBuildsWithEveryRule) {
  const Fixture fixture = makeFixture();
  const std::optional<BedrockStateMap> built = fixture.parse();
  ASSERT_TRUE(built);
  const BedrockStateMap& map = *built;
  // The parser's set must agree with the fixture's own count, in which the repeated stone line is
  // counted once.
  EXPECT_EQ(map.nativeStates.size(), fixture.counts().states);
  EXPECT_EQ(map.variants.at("minecraft:dirt"),
            (std::vector<BlockID>{BlockID("minecraft:dirt[dirt_type=coarse]"),
                                  BlockID("minecraft:dirt[dirt_type=normal]")}));
  // Both containers are filled from the states table, so a variant that is not also a native state
  // would mean that a rule had invented a block.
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
  // Three palette lines name this Bedrock state: stone's first line, rooted dirt and dirt. Stone
  // is re-paired by a later line and rooted dirt is kind "A", which leaves dirt as the reading.
  EXPECT_EQ(dryOf(map, "minecraft:dirt[dirt_type=normal]"), "minecraft:dirt");
  EXPECT_EQ(forwardOf(map, "minecraft:light[level=0,waterlogged=false]"),
            (Entry{BlockID("minecraft:unknown"), false, false, false}));
  EXPECT_FALSE(map.dry.contains("minecraft:unknown"));
  EXPECT_FALSE(map.wet.contains("minecraft:unknown"));

  // Hoppers: "enabled" follows the toggle bit, not the table.
  EXPECT_EQ(forwardOf(map, "minecraft:hopper[enabled=false,facing=down]")->native.raw(),
            "minecraft:hopper[facing_direction=0,toggle_bit=true]");
  // The other half of the swap: the fixture pairs enabled=true with toggle_bit=true, and the map
  // must write it with false.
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
  // A marked state keeps its recorded facing when written: 1 returns as facing_direction=1, with
  // the water taken from waterlogged. It is exportable although it is not flagged reversible.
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
  // The key from the table stays in the map and only loses its export flag, so the look-up must
  // still find it.
  EXPECT_FALSE(forwardOf(map, "minecraft:lever[face=floor,facing=east,powered=true]")->exportable);
  // No palette line holds a floor lever facing west. The rule adds this key, and it is the one
  // that goes both ways with up_east_west.
  EXPECT_EQ(forwardOf(map, "minecraft:lever[face=floor,facing=west,powered=true]"),
            (Entry{BlockID("minecraft:lever[lever_direction=up_east_west,open_bit=true]"), false,
                   true, true}));

  // Pitcher crops without a pairing read as the stage below, marked.
  EXPECT_EQ(dryOf(map, "minecraft:pitcher_crop[growth=2,upper_block_bit=false]"),
            "minecraft:pitcher_crop[age=1,half=lower,preview_bedrock_pitcher_growth=2]");
  // Growth 4 follows the paired growth 3, which is age 2. The marker records the 4, so that the
  // state can be written back exactly, as the next check shows.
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
  // Stage 1 stands for the set age bit, so this reading needs no marker, unlike the sapling below.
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
  // The marker joins the Bedrock block name and its bits, here "red_mushroom_block" and 10. It
  // stands between "north" and "south" because keys are written in ascending order.
  const std::string marked = dryOf(map, "minecraft:red_mushroom_block[huge_mushroom_bits=10]");
  EXPECT_EQ(marked,
            "minecraft:mushroom_stem[down=false,east=true,north=true,preview_bedrock_mushroom=red_"
            "mushroom_block_10,"
            "south=true,up=false,west=true]");
  // A marked mushroom reads one way only. It has no forward entry at all, rather than one with its
  // export flag off.
  EXPECT_FALSE(map.forward.contains(marked));
}

// Two Bedrock wall signs that read back as one Java sign: the marked states facing up and down
// export as the Bedrock sign that the Java sign facing north is written as, whichever name sorts
// first and whatever the map's hashing does.
TEST(BedrockStateMap, WallSignsSharingAJavaSignExportAsThatSignsOwnBlock) {
  // "poplar_wall_sign" sorts before "wall_sign" and "warped_wall_sign" sorts after it, so a result
  // that depended on name order would fail for one of the two.
  for (std::string_view other : {"minecraft:poplar_wall_sign", "minecraft:warped_wall_sign"}) {
    for (bool otherLast : {false, true}) {
      Fixture fixture = makeFixture();
      std::vector<std::string> lines;
      // The second sign needs all six directions as well, because its own directions 0 and 1 must
      // also read back as marked oak signs.
      for (int d = 0; d < 6; ++d)
        fixture.states.push_back(std::string(other) + "[facing_direction=" + std::to_string(d) +
                                 "]");
      for (bool water : {false, true}) {
        // These lines reuse the oak sign's north keys, dry and wet, for the other block's
        // direction 2. That makes two Bedrock signs compete for one Java sign.
        lines.push_back(pair("minecraft:oak_wall_sign[facing=north,waterlogged=" +
                                 std::string(water ? "true" : "false") + "]",
                             std::string(other) + "[facing_direction=2]", water ? "W" : "-", "D"));
      }
      // As in the shipped table, the other sign's lines come first, so the oak lines decide what
      // Java's oak sign is written as; listed last, they decide instead.
      fixture.palette.insert(otherLast ? fixture.palette.end() : fixture.palette.begin(),
                             lines.begin(), lines.end());
      const std::optional<BedrockStateMap> map = fixture.parse();
      ASSERT_TRUE(map) << other;
      // The block on the last line for the north-facing oak sign owns it. With otherLast false
      // that is "minecraft:wall_sign", otherwise it is the other sign.
      const std::string owner = otherLast ? std::string(other) : "minecraft:wall_sign";
      for (std::string_view facing : {"0", "1"}) {
        for (bool water : {false, true}) {
          const std::string marked =
              "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_facing=" +
              std::string(facing) + ",waterlogged=" + (water ? "true" : "false") + "]";
          // The owner decides the block and the marker decides the direction: with the other sign
          // last and marker 0, poplar gives "minecraft:poplar_wall_sign[facing_direction=0]".
          EXPECT_EQ(forwardOf(*map, marked),
                    (Entry{BlockID(owner + "[facing_direction=" + std::string(facing) + "]"), water,
                           false, true}))
              << other << " " << otherLast;
          // Both Bedrock signs still read back as the marked oak sign.
          for (const std::string& block :
               {std::string("minecraft:wall_sign"), std::string(other)}) {
            const std::string bedrock = block + "[facing_direction=" + std::string(facing) + "]";
            // Reading is many to one: the two Bedrock signs share one marked text, although only
            // the owner is written from it.
            EXPECT_EQ(water ? wetOf(*map, bedrock) : dryOf(*map, bedrock), marked) << bedrock;
          }
        }
      }
    }
  }
}

// "built", or the reason the build gave for refusing.
std::string outcome(const BedrockTableResult<BedrockStateMap>& result) {
  // Also checks the promise of BedrockTableResult that the refusal is empty exactly when a table
  // is there. A result that breaks it gives a text that no test expects.
  if (result.table) return result.refusal.empty() ? "built" : "built with a refusal";
  return result.refusal.empty() ? "refused without a reason" : result.refusal;
}

TEST(BedrockStateMap, WrongCountsAndMalformedLinesGiveNoMapAndSayWhy) {
  const Fixture fixture = makeFixture();
  const BedrockStateMap::TableCounts counts = fixture.counts();
  EXPECT_EQ(outcome(BedrockStateMap::parse(fixture.statesText(), fixture.paletteText(), counts)),
            "built");
  // Tries one too few and one too many, so that a check for a minimum or a maximum alone would not
  // pass. Adding -1 to the unsigned count wraps round to one less, as these counts are above zero.
  for (int delta : {-1, 1}) {
    // Each copy changes one count and leaves the other two right, so the refusal must name the
    // count that was changed.
    auto states = counts;
    states.states += delta;
    auto lines = counts;
    lines.paletteLines += delta;
    auto keys = counts;
    keys.paletteForwardKeys += delta;
    EXPECT_THAT(
        outcome(BedrockStateMap::parse(fixture.statesText(), fixture.paletteText(), states)),
        HasSubstr("distinct lines of the states table"));
    EXPECT_THAT(outcome(BedrockStateMap::parse(fixture.statesText(), fixture.paletteText(), lines)),
                HasSubstr("distinct lines of the palette table"));
    EXPECT_THAT(outcome(BedrockStateMap::parse(fixture.statesText(), fixture.paletteText(), keys)),
                HasSubstr("distinct Java states of the palette table"));
  }

  struct Case {
    std::string line;
    std::string outcome;  // "built" or a part of the refusal
  };
  // Line numbers in refusals start at 1 and include repeated lines. The bad line is appended last,
  // so its number is the fixture's size plus one.
  const std::string lineNumber =
      "palette line " + std::to_string(fixture.palette.size() + 1) + ": ";
  // Each line breaks one thing. With the doubled tab in the third case read as one separator, only
  // three fields remain, and the hopper case fails because its Bedrock state has no toggle_bit to
  // rewrite. The byte 0xFF occurs in no UTF-8 text.
  const Case cases[] = {
      // Runs of tabs are one separator, so a spare tab changes nothing.
      {"\tminecraft:granite\t\tminecraft:stone\t-\tU\t", "built"},
      {"minecraft:granite\tminecraft:stone\t-\tU\tX", lineNumber + "more than four fields"},
      {"minecraft:granite\tminecraft:stone\t\tU", lineNumber + "3 fields"},
      {"minecraft:granite\tminecraft:stone\t-\tX", lineNumber + "kind \"X\""},
      {"minecraft:granite\tminecraft:granite\t-\tU", "not in the states table"},
      {"minecraft:hopper[enabled=true,facing=up]\tminecraft:stone\t-\tU", "toggle_bit"},
      {"minecraft:granite\tminecraft:\xff\t-\tU", "the palette table is not UTF-8"},
  };
  for (const Case& c : cases) {
    Fixture changed = fixture;
    changed.palette.push_back(c.line);
    // The counts are taken from the changed fixture, so the added line is already allowed for and
    // the refusal must come from its content.
    EXPECT_THAT(outcome(BedrockStateMap::parse(changed.statesText(), changed.paletteText(),
                                               changed.counts())),
                HasSubstr(c.outcome))
        << c.line;
  }

  // Line ends of carriage return and line feed are refused.
  std::string statesCrlf;
  // The added carriage return becomes part of each line's text and leaves the number of distinct
  // lines as it was.
  for (const std::string& line : fixture.states) statesCrlf += line + "\r\n";
  std::string paletteCrlf;
  for (const std::string& line : fixture.palette) paletteCrlf += line + "\r\n";
  EXPECT_FALSE(BedrockStateMap::parse(statesCrlf, paletteCrlf, counts).table);
  // Pairs good states with a bad palette, so that the palette's line ends are shown to be refused
  // by themselves.
  EXPECT_FALSE(BedrockStateMap::parse(fixture.statesText(), paletteCrlf, counts).table);

  // Empty lines are skipped; a repeated line counts once, as the counts of the fixture say.
  EXPECT_TRUE(BedrockStateMap::parse("\n\n" + fixture.statesText(),
                                     "\n" + fixture.paletteText() + "\n\n", counts)
                  .table);
  // The second copy of the palette repeats the same order, so the last line for each Java state is
  // unchanged: stone still ends on its stone pairing.
  EXPECT_TRUE(BedrockStateMap::parse(fixture.statesText(),
                                     fixture.paletteText() + fixture.paletteText(), counts)
                  .table);
}

TEST(BedrockStateMap, CountsFileIsCheckedFromItsText) {
  // The unknown key holds a text instead of a number, which shows that other keys are not checked
  // for type either.
  EXPECT_EQ(BedrockStateMap::parseTableCounts(
                R"({"states": 3, "paletteLines": 2, "paletteForwardKeys": 1, "other": "x"})")
                .table,
            (BedrockStateMap::TableCounts{3, 2, 1}));
  struct Case {
    std::string_view json;
    std::string_view refusal;
  };
  // Covers text that is no JSON, JSON that is no object, a key left out, and values that are
  // negative, fractional or quoted. The refusal must name the key at fault.
  const Case cases[] = {
      {"", "not JSON"},
      {"{\"states\": 1,", "not JSON"},
      {"[1, 2, 3]", "not a JSON object"},
      {R"({"states": 3, "paletteLines": 2})", "lack \"paletteForwardKeys\""},
      {R"({"states": -1, "paletteLines": 2, "paletteForwardKeys": 1})", "\"states\" is not"},
      {R"({"states": 3, "paletteLines": 2.5, "paletteForwardKeys": 1})", "\"paletteLines\" is not"},
      {R"({"states": "3", "paletteLines": 2, "paletteForwardKeys": 1})", "\"states\" is not"},
  };
  for (const Case& c : cases) {
    const auto result = BedrockStateMap::parseTableCounts(c.json);
    EXPECT_FALSE(result.table) << c.json;
    EXPECT_THAT(result.refusal, HasSubstr(c.refusal)) << c.json;
  }
}

TEST(BedrockStateMap, RulesFailTheBuildWhenTheirStatesAreMissing) {
  // Removes the palette lines whose Java state starts with the given text and counts again, so the
  // counts agree and only a rule can refuse the build.
  const auto without = [](std::string_view javaPrefix) {
    Fixture changed = makeFixture();
    std::erase_if(changed.palette,
                  [&](const std::string& line) { return line.starts_with(javaPrefix); });
    return outcome(
        BedrockStateMap::parse(changed.statesText(), changed.paletteText(), changed.counts()));
  };
  // Growth 3 without a pairing is no stage the rule can place.
  EXPECT_THAT(
      without("minecraft:pitcher_crop[age=2,"),
      HasSubstr("\"minecraft:pitcher_crop[growth=3,upper_block_bit=false]\" has no pairing"));
  // Powered=false is paired with open_bit=false, so removing that one line leaves exactly this
  // lever state without a reading.
  EXPECT_THAT(
      without("minecraft:lever[face=wall,facing=south,powered=false]"),
      HasSubstr("no dry reading of \"minecraft:lever[lever_direction=south,open_bit=false]\""));
  // Removes only the waterlogged north line. The dry one remains, so the refusal has to speak of
  // the wet reading of direction 2.
  EXPECT_THAT(without("minecraft:oak_wall_sign[facing=north,waterlogged=true]"),
              HasSubstr("no wet reading of \"minecraft:wall_sign[facing_direction=2]\""));
  // The bracket in the prefix keeps the "minecraft:bamboo_sapling" line in place, so the failure
  // belongs to the bamboo rule.
  EXPECT_THAT(without("minecraft:bamboo[age=0"),
              HasSubstr("no dry reading of \"minecraft:bamboo["));

  Fixture noShoot = makeFixture();
  // No palette line names this state, so removing it cannot cause a "not in the states table"
  // refusal. Only the sapling rule misses it.
  std::erase(noShoot.states, "minecraft:bamboo_sapling[age_bit=true]");
  EXPECT_THAT(outcome(BedrockStateMap::parse(noShoot.statesText(), noShoot.paletteText(),
                                             noShoot.counts())),
              HasSubstr("lacks \"minecraft:bamboo_sapling[age_bit=true]\""));
  Fixture fewMushrooms = makeFixture();
  // Leaves fifteen of the stem's sixteen states. The state is unpaired, so the rule's own count is
  // what notices.
  std::erase(fewMushrooms.states, "minecraft:mushroom_stem[huge_mushroom_bits=7]");
  EXPECT_THAT(outcome(BedrockStateMap::parse(fewMushrooms.statesText(), fewMushrooms.paletteText(),
                                             fewMushrooms.counts())),
              HasSubstr("states of \"minecraft:mushroom_stem\": 15, expected 16"));
}

// Points the resource look-up at a scratch folder for the length of one test. GoogleTest makes a
// new object for each test, so files written by one are not carried to the next through these
// members.
class ResourceFolder : public ::testing::Test {
 protected:
  void SetUp() override { setResourceRootOverride(root_); }
  // Takes the scratch root back out, since the override outlives this object and later tests in
  // the process look up resources too.
  void TearDown() override { setResourceRootOverride({}); }
  void write(const std::string& relative, std::string_view bytes) {
    scratch_.write(relative, bytes);
  }
  // The folder is joined to the file name as it stands, so it must end with a slash, as in
  // "Core/Blocks/".
  void writeTables(const std::string& folder, const Fixture& fixture) {
    write(folder + "bedrock_states_1_26_50.tsv.gz",
          deflateData(fixture.statesText(), CompressionFormat::gzip));
    write(folder + "bedrock_palette_1_26_50.tsv.gz",
          deflateData(fixture.paletteText(), CompressionFormat::gzip));
  }
  // Must be declared before root_: members are initialised in order of declaration, and root_
  // takes its path from this one.
  TestingSupport::ScratchFolder scratch_{"tessaria-bedrock"};
  const fs::path root_ = scratch_.path();
};

// Collects what the loaders log while it lives.
class LogCapture {
 public:
  // The sink keeps a pointer to this object, so the object must stay in place for as long as the
  // sink is set.
  LogCapture() {
    setLogSink([this](LogLevel level, std::string_view message) {
      lines.push_back({level, std::string(message)});
    });
  }
  // Removes the sink before the lines are destroyed, since a destructor's body runs ahead of its
  // members' destructors. Otherwise a later log message would write into a dead vector.
  ~LogCapture() { setLogSink({}); }
  // A copy would leave the sink pointing at the first object, and the copy's destructor would
  // remove the sink early. Deleting the copy also rules out a move.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string message;
  };
  std::vector<Line> lines;
};

std::string countsJSON(const BedrockStateMap::TableCounts& counts) {
  return "{\"states\": " + std::to_string(counts.states) +
         ", \"paletteLines\": " + std::to_string(counts.paletteLines) +
         ", \"paletteForwardKeys\": " + std::to_string(counts.paletteForwardKeys) + "}";
}

TEST_F(ResourceFolder, LoadReadsTheCountsAndTheTables) {
  const Fixture fixture = makeFixture();
  const auto counts = fixture.counts();
  writeTables("Core/Blocks/", fixture);
  // The tables are in place but the counts file is not. Without expected counts there is nothing
  // to check the tables against, so load() must refuse.
  const auto missing = BedrockStateMap::load();
  EXPECT_FALSE(missing.table);
  EXPECT_THAT(missing.refusal, HasSubstr("no readable bedrock_tables_1_26_50.json"));
  write("Core/Blocks/bedrock_tables_1_26_50.json", countsJSON(counts));
  EXPECT_EQ(BedrockStateMap::loadTableCounts().table, counts);
  const auto map = BedrockStateMap::load();
  ASSERT_TRUE(map.table);
  EXPECT_EQ(map.refusal, "");
  // Compares with the map parsed from memory, which shows that packing, reading and inflating the
  // tables lost no forward entries.
  EXPECT_EQ(map.table->forward.size(), fixture.parse()->forward.size());

  // A damaged counts file in Core/Blocks is passed over for the next folder, and named.
  write("Core/Blocks/bedrock_tables_1_26_50.json",
        "{\"states\": -1, \"paletteLines\": 1, \"paletteForwardKeys\": 1}");
  // No other folder has a counts file yet, so the search ends without one and the refusal must
  // name the damaged file with its fault.
  const auto damaged = BedrockStateMap::loadTableCounts();
  EXPECT_FALSE(damaged.table);
  EXPECT_THAT(damaged.refusal, HasSubstr("Core/Blocks/bedrock_tables_1_26_50.json (the count"));
  // The damaged file is still in Core/Blocks. Success here means that the search went on to the
  // next folder.
  write("Blocks/bedrock_tables_1_26_50.json", countsJSON(counts));
  EXPECT_EQ(BedrockStateMap::loadTableCounts().table, counts);
}

TEST_F(ResourceFolder, LoadPassesOverMissingAndCorruptTablesButNotBadText) {
  const Fixture fixture = makeFixture();
  const auto counts = fixture.counts();
  writeTables("Blocks/", fixture);
  EXPECT_TRUE(BedrockStateMap::load(counts).table);  // nothing in Core/Blocks

  const std::string packed = deflateData(fixture.statesText(), CompressionFormat::gzip);
  // Half of a gzip stream cannot be inflated whole, which makes the file unreadable rather than
  // wrong in its text.
  write("Core/Blocks/bedrock_states_1_26_50.tsv.gz", packed.substr(0, packed.size() / 2));
  EXPECT_TRUE(BedrockStateMap::load(counts).table);  // truncated in Core/Blocks, whole in Blocks

  // This file inflates well and fails only as text. The whole table in Blocks must not stand in
  // for it, unlike in the truncated case above.
  write("Core/Blocks/bedrock_states_1_26_50.tsv.gz",
        deflateData(fixture.statesText() + "minecraft:\xff\n", CompressionFormat::gzip));
  const auto badText = BedrockStateMap::load(counts);  // not UTF-8: the search ends
  EXPECT_FALSE(badText.table);
  EXPECT_THAT(badText.refusal, HasSubstr("Core/Blocks/bedrock_states_1_26_50.tsv.gz is not UTF-8"));

  // Takes away the good copies. With the truncated states table written again below, no folder has
  // one that reads, and the refusal should also mention the file it passed over.
  fs::remove_all(root_ / "Blocks");
  write("Core/Blocks/bedrock_states_1_26_50.tsv.gz", packed.substr(0, packed.size() / 2));
  const auto none = BedrockStateMap::load(counts);
  EXPECT_FALSE(none.table);
  EXPECT_THAT(none.refusal, HasSubstr("no readable bedrock_states_1_26_50.tsv.gz"));
  EXPECT_THAT(none.refusal, HasSubstr("passed over"));
}

TEST_F(ResourceFolder, RefusalsAreLoggedOncePerReason) {
  const Fixture fixture = makeFixture();
  auto counts = fixture.counts();
  writeTables("Core/Blocks/", fixture);
  // A count no other test uses, so that this reason has not been logged in this process.
  counts.states += 1000;
  const std::string reason =
      "distinct lines of the states table: " + std::to_string(fixture.counts().states) +
      ", expected " + std::to_string(counts.states);
  // Set up before the first load with these counts, since that load is the one expected to log.
  LogCapture log;
  const auto first = BedrockStateMap::load(counts);
  EXPECT_FALSE(first.table);
  EXPECT_EQ(first.refusal, reason);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, LogLevel::warning);
  // The prefix belongs to the log line only. The refusal handed to the caller is the bare reason,
  // as checked above.
  EXPECT_EQ(log.lines[0].message, "Bedrock state map refused: " + reason);

  // Asked again with the same fault, the loader still says why, but logs nothing more.
  EXPECT_EQ(BedrockStateMap::load(counts).refusal, reason);
  EXPECT_EQ(log.lines.size(), 1u);
  // Parsing from memory never logs.
  EXPECT_FALSE(BedrockStateMap::parse("", "", counts).table);
  // The parse above was refused, so an unchanged number of lines shows that parse() leaves logging
  // to its callers.
  EXPECT_EQ(log.lines.size(), 1u);
  // A map that builds logs nothing.
  EXPECT_TRUE(BedrockStateMap::load(fixture.counts()).table);
  EXPECT_EQ(log.lines.size(), 1u);
}

// The tables shipped with the program, read through the same loader.
TEST(BedrockStateMapShipped, ShippedTablesLoad) {
  // getenv gives null for an unset variable. That is tested first, because a path must not be
  // built from a null pointer.
  const char* resources = std::getenv("TESSARIA_RESOURCES");
  if (resources == nullptr ||
      !fs::exists(fs::path(resources) / "Core/Blocks/bedrock_tables_1_26_50.json")) {
    GTEST_SKIP() << "no shipped Bedrock tables in the resources";
  }
  // The first shared() call in these tests. Its result is fixed for the rest of the process, so a
  // test calling it earlier under a scratch root would leave that root's map, or null, for this
  // one.
  const BedrockStateMap* map = BedrockStateMap::shared();
  ASSERT_NE(map, nullptr) << BedrockStateMap::sharedRefusal();
  // The same pointer must come back, since the map is built once and not again on each call.
  EXPECT_EQ(BedrockStateMap::shared(), map);
  EXPECT_EQ(BedrockStateMap::sharedRefusal(), "");
  const auto counts = BedrockStateMap::loadTableCounts().table;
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
  // Follows one waterlogged state to Bedrock and back. The native text carries no water, so the
  // look-up must go through the wet readings to regain waterlogged=true.
  EXPECT_EQ(wetOf(*map, stairs->native.raw()),
            "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]");
  EXPECT_EQ(forwardOf(*map, "minecraft:hopper[enabled=false,facing=down]")->native.raw(),
            "minecraft:hopper[facing_direction=0,toggle_bit=true]");
  EXPECT_EQ(dryOf(*map, "minecraft:lever[lever_direction=up_east_west,open_bit=true]"),
            "minecraft:lever[face=floor,facing=west,powered=true]");
  // Oak wall signs facing up or down stay oak, although the table also pairs Java's oak wall
  // sign with another Bedrock wall sign.
  for (std::string_view facing : {"0", "1"}) {
    for (std::string_view water : {"false", "true"}) {
      const auto up =
          forwardOf(*map,
                    "minecraft:oak_wall_sign[facing=north,preview_bedrock_wall_sign_"
                    "facing=" +
                        std::string(facing) + ",waterlogged=" + std::string(water) + "]");
      ASSERT_TRUE(up);
      EXPECT_EQ(up->native.raw(),
                "minecraft:wall_sign[facing_direction=" + std::string(facing) + "]");
    }
  }
  // Takes the names from the family rules rather than a list here. The bits run from 0 to 15,
  // which gives sixteen states for each block.
  for (std::string_view name : hugeMushroomBlockNames()) {
    ASSERT_TRUE(map->variants.contains(name));
    EXPECT_EQ(map->variants.find(name)->second.size(), 16u);
  }
  for (const auto& [block, states] : map->variants) {
    for (const BlockID& state : states)
      ASSERT_TRUE(map->nativeStates.contains(state.raw())) << state.raw();
  }
  // Covers entries from the table and those added by rules: whatever a Java state is written as
  // must be a line of the states table. The Java state is printed to find the faulty entry.
  for (const auto& [java, entry] : map->forward)
    ASSERT_TRUE(map->nativeStates.contains(entry.native.raw())) << java;
}

}  // namespace
}  // namespace Tessaria
