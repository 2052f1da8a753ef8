/*
 * These tests pin block names to kind numbers and compare the classifier with the block tables
 * loaded at run time, so several expected values are computed rather than written down. A case
 * marked as table-first expects 83 when the partial-block table has the state and its written
 * number otherwise, through expectedKind. One test walks the state registry and is skipped when
 * there is none. The last one compares the remembered answers for ids with those worked out from
 * text, with four threads asking at once.
 */
#include "meshing/core/render_kind.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/block_id.hpp"
#include "java/block_appearance.hpp"
#include "java/java_state_registry.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "meshing/core/waterlogging.hpp"

namespace Tessaria {
namespace {

// A case written with two values leaves modelTableFirst false, so its number is demanded whatever
// the table holds. That is why brick_stairs can ask for 83 outright.
struct KindCase {
  const char* state;
  int kind;
  // The plant, model and coral names that the model-box table may describe, which then give 83.
  bool modelTableFirst = false;
};

// The flag alone does not give 83; the table must also describe this exact state. For end_rod the
// result is 83 with a model in the table and 11 without one.
int expectedKind(const KindCase& c) {
  return c.modelTableFirst && hasPartialBlockAppearance(c.state) ? 83 : c.kind;
}

// One state for each kind, in rising order of the numbers. A new kind needs a line here as well as
// a new total in the count below.
TEST(PreviewRenderKind, GivesEveryKindItsBlocks) {
  const std::vector<KindCase> cases{
      {"minecraft:stone", 0},
      {"minecraft:copper_grate[waterlogged=false]", 1},
      {"minecraft:barrier", 2},
      {"minecraft:lava[level=0]", 3},
      {"minecraft:short_grass", 4},
      {"minecraft:ladder[facing=north,waterlogged=false]", 5},
      {"minecraft:scaffolding", 6},
      {"glow_item_frame", 7},
      {"minecraft:conduit", 8},
      {"minecraft:decorated_pot", 9},
      {"minecraft:lectern", 10},
      {"minecraft:end_rod", 11, true},
      {"minecraft:frogspawn", 12, true},
      {"minecraft:grindstone[face=wall]", 13},
      {"minecraft:sculk_vein", 14},
      {"minecraft:vine", 15, true},
      {"minecraft:mangrove_propagule", 16, true},
      {"minecraft:sea_pickle", 18, true},
      {"minecraft:leaf_litter", 19, true},
      {"minecraft:wildflowers", 20, true},
      {"minecraft:tripwire", 21},
      {"minecraft:dragon_egg", 22},
      {"minecraft:bamboo", 23},
      {"minecraft:cobweb", 24, true},
      {"minecraft:pumpkin_stem", 25, true},
      {"minecraft:attached_melon_stem", 26, true},
      {"minecraft:piglin_wall_head", 27},
      {"minecraft:sweet_berry_bush", 28},
      {"minecraft:cocoa", 29, true},
      {"minecraft:pitcher_crop", 30, true},
      {"minecraft:brewing_stand", 31},
      {"minecraft:waxed_lightning_rod", 32},
      // A state that names its texture has no directional-cube face.
      {"minecraft:dispenser[facing=north,preview_texture=dispenser_front]", 33},
      {"minecraft:hopper", 34, true},
      {"minecraft:activator_rail", 35},
      {"minecraft:chorus_plant", 36, true},
      {"minecraft:chorus_flower", 37, true},
      {"minecraft:weathered_copper_golem_statue", 38},
      {"minecraft:end_portal", 39, true},
      {"minecraft:end_gateway", 40, true},
      {"minecraft:nether_portal", 41},
      {"minecraft:big_dripleaf", 42, true},
      {"minecraft:big_dripleaf_stem", 43, true},
      {"minecraft:small_dripleaf", 44},
      {"minecraft:spore_blossom", 45},
      {"minecraft:sunflower", 46, true},
      {"minecraft:snow[layers=3]", 47},
      {"minecraft:sulfur_spike", 48, true},
      {"minecraft:flowering_azalea", 49, true},
      {"minecraft:oak_door", 50},
      {"minecraft:iron_bars", 51},
      {"minecraft:iron_chain", 52},
      {"minecraft:redstone_wall_torch", 53},
      {"minecraft:oak_fence", 54},
      {"minecraft:moss_carpet", 55},
      {"minecraft:oak_slab[type=top]", 56},
      {"minecraft:oak_trapdoor", 57},
      {"minecraft:cake", 58},
      {"minecraft:red_candle", 59},
      {"minecraft:red_candle_cake", 60},
      {"minecraft:red_bed", 61},
      {"minecraft:bell", 62},
      {"minecraft:composter", 63},
      {"minecraft:repeater", 64},
      {"minecraft:lever", 65},
      {"minecraft:tripwire_hook", 66},
      {"minecraft:waxed_copper_lantern", 67},
      {"minecraft:carved_pumpkin[facing=east,preview_texture=pumpkin_side]", 68},
      {"minecraft:beehive[preview_texture=beehive_end]", 69},
      {"minecraft:sticky_piston", 70},
      {"minecraft:piston_head", 71},
      {"minecraft:copper_cauldron", 72},
      {"minecraft:soul_campfire", 73},
      {"minecraft:cactus", 74},
      {"minecraft:cactus_flower", 75, true},
      {"minecraft:tube_coral_wall_fan", 76},
      {"minecraft:soul_fire", 77, true},
      {"minecraft:flower_pot", 78},
      {"minecraft:potted_cactus", 79},
      {"minecraft:stonecutter", 81, true},
      {"minecraft:daylight_detector[inverted=true]", 82, true},
      {"minecraft:brick_stairs", 83},
      {"minecraft:calibrated_sculk_sensor", 84},
      {"minecraft:farmland", 85},
      {"minecraft:enchanting_table", 86},
      {"minecraft:end_portal_frame", 87, true},
      {"minecraft:trapped_chest", 88},
      {"minecraft:oak_stairs", 89},
      {"minecraft:stone_button", 90},
      {"minecraft:cobblestone_wall", 91},
      {"minecraft:oak_fence_gate", 92},
      {"minecraft:stone_pressure_plate", 93},
      {"minecraft:chiseled_bookshelf", 94},
      {"minecraft:oak_wall_hanging_sign", 95},
      {"minecraft:oak_wall_sign", 96},
      {"minecraft:chipped_anvil", 97, true},
      {"minecraft:red_shulker_box", 98},
      {"minecraft:white_wall_banner", 99},
  };
  // Collects the numbers written in the cases, not the classifier's answers. A table-first case
  // such as hopper therefore still counts as 34 when the classifier rightly answers 83, and the
  // count below measures whether the list is complete.
  std::set<int> covered;
  for (const auto& c : cases) {
    EXPECT_EQ(previewRenderKind(c.state), expectedKind(c)) << c.state;
    covered.insert(c.kind);
  }
  // Every kind but the two reserved ones, 17 and 80.
  EXPECT_EQ(covered.size(), 98U);
  // The numbers 0 to 99 are 100 values, and 98 distinct ones are left without these two. The size
  // alone would not show which two are absent.
  EXPECT_FALSE(covered.contains(17) || covered.contains(80));
}

// Names that share a word or an ending but must part ways, and states whose properties change the
// kind. For example mangrove_roots is a plant while muddy_mangrove_roots is a cube, and snow turns
// from 47 into a cube at layers=8.
TEST(PreviewRenderKind, OrderedTestsKeepFullBlocksAndFamilies) {
  // Two of these numbers are looked up while the list is built: the bottom smooth stone slab is 83
  // or 56 by the partial-block table, and the copper grate 1 or 0 by the grate set. The test thus
  // holds with or without those entries.
  const std::vector<KindCase> cases{
      {"minecraft:poppy", 4, true},
      {"minecraft:fern", 4, true},
      {"oak_sapling", 4, true},
      {"minecraft:mangrove_roots", 4, true},
      {"minecraft:muddy_mangrove_roots", 0},
      {"minecraft:dried_kelp_block", 0},
      {"minecraft:kelp", 4},
      {"minecraft:kelp_plant", 4},
      {"minecraft:snow[layers=8]", 0},
      {"minecraft:snow", 47},
      {"minecraft:smooth_stone_slab[type=double]", 0},
      {"minecraft:smooth_stone_slab[type=bottom]",
       partialBlockGeometry("minecraft:smooth_stone_slab[type=bottom]") ? 83 : 56},
      {"minecraft:brick_slab[type=double]", 0},
      {"minecraft:brick_wall", 91},
      {"minecraft:redstone_torch", 4},
      {"minecraft:soul_wall_torch", 53},
      {"minecraft:poplar_hanging_sign", 95},
      {"minecraft:bamboo_hanging_sign", 95},
      {"minecraft:copper_grate", copperGrateBlocks().contains("minecraft:copper_grate") ? 1 : 0},
      // Names are compared exactly.
      {"minecraft:STONE_STAIRS", 0},
      {" minecraft:oak_stairs ", 0},
      {"no block at all", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(previewRenderKind(c.state), expectedKind(c)) << c.state;
  // Without a preview_texture property the dispenser may have a directional-cube face. It is then
  // a full cube, kind 0, and only falls to 33 when the lookup finds no face.
  const int dispenser = previewRenderKind("minecraft:dispenser[facing=north]");
  EXPECT_EQ(dispenser, directionalCubeFace("minecraft:dispenser[facing=north]", "nz") ? 0 : 33);
}

// Every block the classifier draws from its model has the model in the partial-block table or a
// builder of its own: none falls silently to a plain cube, to crossed sheets by its name's ending
// or to the model kind with nothing to draw.
TEST(PreviewRenderKind, EveryModelledBlockHasAShape) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // The skip leaves the test at once, which keeps the loop below from reading through a null
  // registry.
  if (registry == nullptr) GTEST_SKIP() << "no state registry";
  // The models the game draws as crossed sheets.
  const std::set<std::string, std::less<>> crossed{
      "seagrass",        "tall_seagrass",     "pitcher_plant", "firefly_bush",
      "open_eyeblossom", "closed_eyeblossom", "cave_vines",    "cave_vines_plant"};
  // Modelled blocks still without a model, with the reason; each is drawn as a plain cube.
  const std::set<std::string, std::less<>> withoutModel{
      // A block of the program's own block set, which the game's model data the tables are baked
      // from does not hold.
      "shelf_mushroom"};
  // Counts the blocks that were really examined, those with a table model included, so that the
  // check after the loop can tell a pass from a loop that matched nothing.
  std::size_t modelled = 0;
  // Only the default state of each block is looked at, so a model missing for some other state of
  // the same block does not show here.
  for (const auto& [name, entry] : registry->blocks) {
    const std::string bare = bareBlockName(name);
    if (!isPreviewModel(bare) || withoutModel.contains(bare)) continue;
    ++modelled;
    if (hasPartialBlockAppearance(entry.defaultState)) continue;
    const RenderKind kind = renderKind(entry.defaultState);
    // Reaching this point means the table has nothing for the block. Kind modelBoxes would then
    // have no boxes to draw, and cube or crossedPlant would be a guess by name, unless the block
    // is listed as truly crossed. Every other kind has a builder of its own.
    const bool fallback = kind == RenderKind::cube || kind == RenderKind::modelBoxes ||
                          (kind == RenderKind::crossedPlant && !crossed.contains(bare));
    // The number is widened to int because a stream prints an 8-bit unsigned value as a character:
    // 83 would appear as the letter S.
    EXPECT_FALSE(fallback) << name << " has no model and falls to kind "
                           << static_cast<int>(renderKindNumber(kind));
  }
  // If isPreviewModel stopped matching or the registry were empty, the loop would make no check
  // and still succeed; this lower bound turns that into a failure.
  EXPECT_GT(modelled, 40U);
}

TEST(PreviewRenderKind, NameTests) {
  EXPECT_EQ(bareBlockName("minecraft:oak_log[axis=y]"), "oak_log");
  EXPECT_EQ(bareBlockName("stone"), "stone");
  // Every occurrence of the prefix goes, not just the first.
  EXPECT_EQ(bareBlockName("minecraft:minecraft:stone"), "stone");
  EXPECT_TRUE(isAmethystBlock("medium_amethyst_bud"));
  EXPECT_FALSE(isAmethystBlock("amethyst_block"));
  EXPECT_TRUE(isRailBlock("detector_rail"));
  // The rail test compares whole names, so a longer name that merely starts with one does not
  // pass.
  EXPECT_FALSE(isRailBlock("rail_x"));
  // The last state shows that a foreign namespace does not stop the match on the ending "_water".
  for (const char* state :
       {"minecraft:glass", "tinted_glass", "minecraft:red_stained_glass",
        "minecraft:water[level=2]", "minecraft:bubble_column", "othermod:swamp_water"}) {
    EXPECT_TRUE(isGlassOrWaterBlock(state)) << state;
  }
  // Holding the word is not enough: glass_pane does not end in "_glass", and water_cauldron only
  // begins with "water".
  for (const char* state :
       {"minecraft:glass_pane", "minecraft:stone", "minecraft:water_cauldron"}) {
    EXPECT_FALSE(isGlassOrWaterBlock(state)) << state;
  }
}

TEST(RenderClassTest, AnIdsClassIsItsTextsAndStaysTheSameOnEveryThread) {
  const std::vector<std::string> states{
      "minecraft:stone",          "minecraft:glass",
      "minecraft:water[level=0]", "minecraft:oak_fence[waterlogged=true]",
      "minecraft:oak_slab",       "minecraft:ladder[facing=north,waterlogged=true]",
      "minecraft:iron_bars",      "minecraft:snow[layers=8]",
      "minecraft:white_banner",   "not a block",
  };
  for (const std::string& state : states) {
    // The values follow the field order of RenderClass. The last three are all bool, so swapping
    // two of them, here or in the struct, would still compile and compare the wrong facts.
    const RenderClass expected{renderKind(state), isGlassOrWaterBlock(state), isWaterFilled(state),
                               needsNeighbourMap(state)};
    EXPECT_EQ(renderClass(state), expected) << state;
    EXPECT_EQ(renderKindNumber(expected.kind), previewRenderKind(state)) << state;
  }
  // One result list per thread, all created before the first thread starts. The threads share no
  // list, and the references they hold stay valid because this outer vector does not grow.
  std::vector<std::vector<RenderClass>> seen(4);
  std::vector<std::thread> threads;
  for (auto& classes : seen) {
    threads.emplace_back([&states, &classes] {
      // The loop above asked by text only, which remembers nothing. The first round may therefore
      // work an id out while other threads ask for the same one, and the later rounds read the
      // remembered answer.
      for (int round = 0; round < 3; ++round) {
        for (const std::string& state : states) {
          classes.push_back(renderClass(BlockID::fromRaw(state)));
        }
      }
    });
  }
  // The lists may be read only after the joins, and destroying a thread that was not joined would
  // end the program.
  for (auto& thread : threads) thread.join();
  for (const auto& classes : seen) {
    // Ten states in three rounds make 30 entries. Entry 13 belongs to state 13 % 10 = 3, the
    // waterlogged oak fence.
    ASSERT_EQ(classes.size(), 3 * states.size());
    for (std::size_t i = 0; i < classes.size(); ++i) {
      EXPECT_EQ(classes[i], renderClass(states[i % states.size()])) << states[i % states.size()];
    }
  }
  EXPECT_TRUE(renderClass(BlockID("stone")).isGreedyCube());
  EXPECT_FALSE(renderClass(BlockID("glass")).isGreedyCube());
  // Glass has kind cube yet is neither greedy nor special: it belongs to a third group, which the
  // meshers have to handle apart from both.
  EXPECT_FALSE(renderClass(BlockID("glass")).isSpecial());
  EXPECT_TRUE(renderClass(BlockID("oak_stairs")).isSpecial());
}

}  // namespace
}  // namespace Tessaria
