// One block of every render kind, in rows, rendered
// offscreen as the preview shows them: the picture to look at after changing a builder
// (written as shape_contact_sheet.png when TESSARIA_WRITE_SNAPSHOTS names a folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "preview/cover_image.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// Turns lists of block state strings into pictures and checks the pictures by their pixels. Every
// test goes through renderSheet, which lays the states out on a grid, meshes them, puts the mesh
// into a cover scene and renders it with a refitted camera. expectBlocksShow then judges the
// sheets of many blocks, while the see-through test compares middle pixels itself.
// expectFamiliesShow repeats the work for named families, two view directions and two backgrounds.
// The list below feeds only the test of render kinds, where its order sets each block's place and
// the start of the close-up.
const std::vector<std::string> sheetStates{
    "minecraft:poppy",
    "minecraft:short_grass",
    "minecraft:cobweb",
    "minecraft:fire[age=0]",
    "minecraft:cactus_flower",
    "minecraft:vine[east=false,north=true,south=false,up=false,west=false]",
    "minecraft:glow_lichen[down=true,east=false,north=false,south=false,up=false,west=false]",
    "minecraft:frogspawn",
    "minecraft:leaf_litter[facing=north,segment_amount=3]",
    "minecraft:pink_petals[facing=north,flower_amount=4]",
    "minecraft:sea_pickle[pickles=4,waterlogged=false]",
    "minecraft:water[level=0]",
    "minecraft:lava[level=0]",
    "minecraft:copper_grate[waterlogged=false]",
    "minecraft:ladder[facing=north,waterlogged=false]",
    "minecraft:scaffolding[bottom=true,distance=0,waterlogged=false]",
    "minecraft:end_rod[facing=up]",
    "minecraft:grindstone[face=floor,facing=north]",
    "minecraft:mangrove_propagule[age=0,hanging=false]",
    "minecraft:dragon_egg",
    "minecraft:turtle_egg[eggs=1,hatch=0]",
    "minecraft:sniffer_egg[hatch=0]",
    "minecraft:redstone_wire[east=side,north=side,power=15,south=none,west=none]",
    "minecraft:tripwire[east=true,north=false,south=false,west=true]",
    "minecraft:glass",
    "minecraft:daylight_detector[inverted=false,power=0]",
    "minecraft:flower_pot",
    "minecraft:potted_allium",
    "minecraft:brewing_stand[has_bottle_0=true,has_bottle_1=false,has_bottle_2=true]",
    "minecraft:end_portal",
    "minecraft:end_gateway",
    "minecraft:poplar_door[facing=south,half=lower,hinge=left,open=false]",
    "minecraft:poplar_trapdoor[facing=north,half=bottom,open=false]",
    "minecraft:poplar_button[face=floor,facing=north,powered=false]",
    "minecraft:kelp",
    "minecraft:oak_door[facing=south,half=lower,hinge=left,open=false]",
    "minecraft:iron_door[facing=east,half=lower,hinge=right,open=true]",
    "minecraft:spruce_trapdoor[facing=north,half=bottom,open=false]",
    "minecraft:oak_trapdoor[facing=west,half=top,open=true]",
    "minecraft:glass_pane[east=true,north=false,south=false,west=true]",
    "minecraft:red_stained_glass_pane[east=false,north=true,south=true,west=true]",
    "minecraft:iron_bars[east=true,north=true,south=false,west=false]",
    "minecraft:weathered_copper_bars[east=true,north=false,south=false,west=true]",
    "minecraft:oak_fence[east=true,north=true,south=false,west=false]",
    "minecraft:crimson_fence[east=false,north=true,south=true,west=false]",
    "minecraft:oak_fence_gate[facing=south,in_wall=false,open=false]",
    "minecraft:birch_fence_gate[facing=east,in_wall=false,open=true]",
    "minecraft:cobblestone_wall[east=low,north=tall,south=none,up=true,west=none]",
    "minecraft:stone_slab[type=bottom]",
    "minecraft:oak_slab[type=top]",
    "minecraft:red_carpet",
    "minecraft:stone_pressure_plate[powered=false]",
    "minecraft:iron_chain[axis=y]",
    "minecraft:wall_torch[facing=south]",
    "minecraft:anvil[facing=east]",
    "minecraft:purple_shulker_box[facing=up]",
    "minecraft:chiseled_bookshelf[facing=south]",
    "minecraft:oak_shelf[facing=south]",
    "minecraft:oak_sign[rotation=2]",
    "minecraft:spruce_wall_sign[facing=south]",
    "minecraft:cherry_hanging_sign[attached=false,rotation=0]",
    "minecraft:wheat[age=7]",
    "minecraft:carrots[age=3]",
    "minecraft:pumpkin_stem[age=7]",
    "minecraft:attached_melon_stem[facing=east]",
    "minecraft:bamboo[age=1,leaves=large,stage=0]",
    "minecraft:cocoa[age=2,facing=north]",
    "minecraft:sunflower[half=lower]",
    "minecraft:azalea",
    "minecraft:flowering_azalea",
    "minecraft:pointed_dripstone[thickness=tip,vertical_direction=up]",
    "minecraft:spore_blossom",
    "minecraft:chorus_flower[age=0]",
    "minecraft:big_dripleaf[facing=south,tilt=partial]",
    "minecraft:small_dripleaf[facing=north,half=upper]",
    "minecraft:hopper[facing=down]",
    "minecraft:rail[shape=north_east]",
    "minecraft:powered_rail[powered=true,shape=ascending_east]",
    "minecraft:lightning_rod[facing=up,powered=false]",
    "minecraft:snow[layers=3]",
    "minecraft:nether_portal[axis=x]",
    "minecraft:skeleton_skull[rotation=2]",
    "minecraft:creeper_head[rotation=14]",
    "minecraft:piglin_head[rotation=0]",
    "minecraft:dragon_head[rotation=6]",
    "minecraft:copper_golem_statue[copper_golem_pose=standing,facing=south]",
    "minecraft:oxidized_copper_golem_statue[copper_golem_pose=star,facing=south]",
    "minecraft:light[level=15,waterlogged=true]",
    "minecraft:item_frame[facing=north]",
    "minecraft:conduit",
    "minecraft:decorated_pot[facing=north,preview_bedrock_pot_sherds=minecraft:brick/"
    "minecraft:heart_pottery_sherd/minecraft:skull_pottery_sherd/minecraft:prize_pottery_sherd]",
    "minecraft:lectern[facing=north,has_book=true]",
    "minecraft:bamboo[age=0,leaves=large,stage=0]",
    "minecraft:melon_stem[age=5]",
    "minecraft:attached_pumpkin_stem[facing=north]",
    "minecraft:skeleton_skull[rotation=0]",
    "minecraft:pitcher_crop[age=2,half=lower]",
    "minecraft:dispenser[facing=sideways]",
    "minecraft:chorus_plant[down=true,east=true,north=false,south=false,up=true,west=false]",
    "minecraft:chorus_flower[age=2]",
    "minecraft:copper_golem_statue[facing=north]",
    "minecraft:end_portal",
    "minecraft:end_gateway",
    "minecraft:big_dripleaf[facing=north,tilt=none]",
    "minecraft:big_dripleaf_stem[facing=north]",
    "minecraft:small_dripleaf[facing=north,half=lower]",
    "minecraft:cake[bites=0]",
    "minecraft:red_candle[candles=3,lit=false]",
    "minecraft:blue_candle_cake[lit=false]",
    "minecraft:red_bed[facing=north,part=foot]",
    "minecraft:bell[attachment=floor,facing=north]",
    "minecraft:composter[level=5]",
    "minecraft:repeater[delay=2,facing=south,powered=true]",
    "minecraft:comparator[facing=south,mode=subtract,powered=false]",
    "minecraft:lever[face=floor,facing=north,powered=false]",
    "minecraft:lever[face=wall,facing=south,powered=true]",
    "minecraft:tripwire_hook[attached=false,facing=north,powered=false]",
    "minecraft:lantern[hanging=false]",
    "minecraft:soul_lantern[hanging=true]",
    "minecraft:carved_pumpkin[facing=south]",
    "minecraft:beehive[facing=south,honey_level=5]",
    "minecraft:piston[extended=false,facing=up]",
    "minecraft:piston_head[facing=up,short=false,type=normal]",
    "minecraft:water_cauldron[level=2]",
    "minecraft:campfire[facing=north,lit=true]",
    "minecraft:cactus[age=0]",
    "minecraft:tube_coral_fan",
    "minecraft:stonecutter[facing=north]",
    "minecraft:sculk_sensor[sculk_sensor_phase=inactive]",
    "minecraft:dirt_path",
    "minecraft:farmland[moisture=7]",
    "minecraft:enchanting_table",
    "minecraft:end_portal_frame[eye=true,facing=north]",
    "minecraft:chest[facing=south,type=single]",
    // The two halves of one double chest facing south: the right half lies west of the left.
    "minecraft:trapped_chest[facing=south,type=right]",
    "minecraft:trapped_chest[facing=south,type=left]",
    "minecraft:oak_stairs[facing=east,half=bottom,shape=straight]",
    "minecraft:stone_stairs[facing=south,half=bottom,shape=outer_left]",
    "minecraft:oak_stairs[facing=south,half=top,shape=inner_right]",
    "minecraft:stone_button[face=floor,facing=north,powered=false]",
    "minecraft:white_banner[rotation=0]",
};

// Kinds no state reaches with the shipped block tables: the classifier never gives 17 and 80, the
// partial-block table draws every pitcher crop, cauldron, stonecutter, end portal frame, end rod,
// cocoa pod and anvil (kind 83), and the directional-cube table turns carved pumpkins and beehives
// into cubes (kind 0).
const std::set<int> unreachableKinds{11, 17, 29, 30, 68, 69, 72, 80, 81, 87, 97};

// The states drawn in rows of `columns`, one cell apart, rendered offscreen as the cover shows
// them: through the shape builders alone, or with `wholePreview` through the preview's mesher,
// which draws plain cubes as cube faces.
Image renderSheet(std::span<const std::string> states, std::int64_t columns,
                  const std::optional<RenderColor>& background = std::nullopt,
                  const Vec3f& direction = {0.5F, 1.1F, 0.9F}, bool wholePreview = false) {
  // The states go into two containers because later steps read different ones: the shape builders
  // take the entry list, while the preview's mesher and prepareStaticPreviewMesh take the grid.
  // Both must be filled from the same cells, or the mesh and the prepared data would describe
  // different blocks.
  BlockGrid grid;
  std::vector<Shapes::SpecialEntry> entries;
  for (std::size_t i = 0; i < states.size(); ++i) {
    // The operators bind from left to right, so this is (i % columns) * 2 and (i / columns) * 2.
    // With 12 columns, state 13 lands on cell (2, 0, 2), the second place of the second row. The
    // factor of two leaves an empty cell between neighbours, so no block touches another. columns
    // must be at least 1, since it is the divisor.
    const V3i cell{static_cast<std::int64_t>(i) % columns * 2, 0,
                   static_cast<std::int64_t>(i) / columns * 2};
    entries.push_back({cell, BlockID(states[i])});
    grid.setBlock(cell, BlockID(states[i]));
  }
  MeshData mesh;
  // Only the source of the mesh differs between the two branches; the scene, camera and picture
  // size after them are shared. The preview's mesher sees the whole grid, whereas the shape
  // builders get just the list of entries.
  if (wholePreview)
    mesh = buildPreviewMesh(grid, {}, 1).mesh;
  else
    Shapes::renderSpecialBlocks(entries, mesh, nullptr, nullptr, 1);
  // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns an Image. After a failure the sheet is therefore still rendered, and the
  // caller's pixel checks run too.
  EXPECT_FALSE(mesh.positions.empty());
  // Declared before the scene, which is built from its address. Locals are destroyed in reverse
  // order, so the cache outlives both the rendering and the scene itself.
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  // The mesh built above is handed in together with its grid. The result supplies the scene's
  // content and also the bounds that the camera is fitted to further down.
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(&mesh, grid);
  RenderScene scene = makeCoverScene(prepared, &catalog);
  // Without a given background the scene keeps the one makeCoverScene chose, which is how the
  // light sheets come about.
  if (background) scene.background = *background;
  // Closer than a cover's camera and from higher up, so that the rows fill the picture.
  const CameraFit sheetFit{direction, 0.0F, 34, 0.2F, 0.8F};
  // A reference into the scene, so the two assignments below change the node that is rendered.
  // Only its camera and transform are replaced; whatever else makeCoverScene set on the node
  // stays.
  RenderNode& camera = scene.node(scene.firstCameraNode());
  // Fitting to the bounds of the prepared mesh lets the same numbers serve a single block as well
  // as a sheet of many rows.
  const RenderNode fitted = makeFittedCamera(sheetFit, prepared.bounds);
  camera.camera = fitted.camera;
  camera.transform = fitted.transform;
  // The fixed size of 1600 × 1200 is what the counts in expectBlocksShow and the middle pixel of
  // the see-through test work out from. Both read the size from the image, so they follow a change
  // here.
  return TestingSupport::offscreen().render(scene, scene.firstCameraNode(), 1600, 1200);
}

// A few per cent of the picture is not background.
void expectBlocksShow(const Image& image) {
  // The top left pixel stands for the background, so the check needs no colour passed in and works
  // for light and dark sheets alike. It relies on the camera fit leaving that corner free of
  // blocks and on the background being one flat colour, because the comparison is exact.
  const auto corner = TestingSupport::pixelAt(image, 0, 0);
  std::size_t drawn = 0;
  // Looking at every eighth pixel in both directions keeps the check cheap: a 1600 × 1200 picture
  // gives 200 × 150 = 30000 samples.
  for (std::int32_t y = 0; y < image.height; y += 8)
    for (std::int32_t x = 0; x < image.width; x += 8)
      if (TestingSupport::pixelAt(image, x, y) != corner) ++drawn;
  // The integer arithmetic runs from left to right: 1600 / 8 = 200, times 1200 = 240000, / 8 =
  // 30000, / 50 = 600. At least 601 samples, just over two per cent, must differ from the corner.
  // The steps of 8 here must match those of the loops, or the share would shift.
  EXPECT_GT(drawn, static_cast<std::size_t>(image.width / 8 * image.height / 8 / 50));
}

// The dark theme's background behind a sheet (the light one is the sheet's default).
constexpr RenderColor darkBackground{0.12F, 0.12F, 0.13F, 1};

using Families = std::vector<std::pair<std::string, std::vector<std::string>>>;
using Sides = std::array<std::pair<std::string, Vec3f>, 2>;

// Each family rendered in rows of six from both sides on the light and the dark background
// (written as <prefix>_<family>_<side>_<background>.png when asked), every block showing.
void expectFamiliesShow(const Families& families, const Sides& sides, const std::string& prefix) {
  // The empty optional leaves the scene's own background in place. The names are used only for the
  // snapshot's file name.
  const std::array<std::pair<std::string, std::optional<RenderColor>>, 2> backgrounds{
      {{"light", std::nullopt}, {"dark", darkBackground}}};
  // With two sides and two backgrounds a family gives four sheets, so each family added to a
  // caller's list costs four more renders.
  for (const auto& [family, states] : families)
    for (const auto& [side, direction] : sides)
      for (const auto& [theme, background] : backgrounds) {
        const Image image = renderSheet(states, 6, background, direction);
        TestingSupport::writeSnapshotIfAsked(image,
                                             prefix + "_" + family + "_" + side + "_" + theme);
        // The check does not stop the loops when it fails, so the remaining sheets are still
        // rendered, and written when asked, in the same run.
        expectBlocksShow(image);
      }
}

TEST(ShapeContactSheet, EveryKindRendersOffscreen) {
  // A set, because several states may share a kind and a few states stand in the list twice; only
  // whether a kind occurs at all counts.
  std::set<int> kinds;
  for (const std::string& state : sheetStates) kinds.insert(previewRenderKind(state));
  // The equality works in both directions. A kind outside unreachableKinds fails when no state
  // gives it, and a kind inside that set fails as soon as a state does, so the set has to shrink
  // when a table change makes a kind reachable. With 11 of the 100 kinds excluded, the list must
  // cover the other 89. The upper limit has to grow with the range of kinds, since a kind of 100
  // or more is not looked at.
  for (int kind = 0; kind < 100; ++kind)
    EXPECT_EQ(kinds.contains(kind), !unreachableKinds.contains(kind)) << "kind " << kind;
  const Image image = renderSheet(sheetStates, 12);
  TestingSupport::writeSnapshotIfAsked(image, "shape_contact_sheet");
  expectBlocksShow(image);
  // The furnishing blocks closer up: everything from the cake on.
  const auto first = std::find(sheetStates.begin(), sheetStates.end(), "minecraft:cake[bites=0]");
  // The search needs the exact text of the cake's state. If that entry is changed or removed, find
  // returns the end and the close-up would be an empty sheet, so the test stops here instead.
  ASSERT_NE(first, sheetStates.end());
  // The span only views the tail of the list and copies no string; the list is a constant of the
  // whole file and outlives it. From the cake on there are 35 states, which fill five rows of
  // seven. The two trapped chest halves come 29th and 30th, the first two places of the fifth row,
  // with the right half at the smaller x. New states must not move them apart or onto different
  // rows.
  const Image close = renderSheet(std::span(first, sheetStates.end()), 7);
  TestingSupport::writeSnapshotIfAsked(close, "shape_contact_sheet_furnishings");
  expectBlocksShow(close);
  // On the dark theme's window colour, where faces that the shading leaves too dark vanish.
  const Image dark = renderSheet(sheetStates, 12, darkBackground);
  // The states and columns are those of the first sheet, so every block has the same place in both
  // pictures and they can be compared side by side.
  TestingSupport::writeSnapshotIfAsked(dark, "shape_contact_sheet_dark");
  expectBlocksShow(dark);
}

// The families whose sheets show from both sides, their water and their odd shapes, each from two
// opposite sides and on the light and dark backgrounds (written as shape_families_<family>_
// <side>_<background>.png when asked).
TEST(ShapeContactSheet, FamiliesFromOppositeSides) {
  // The first string of each family becomes part of the file name, so it must be unique here, or
  // one snapshot would take the name of another. The order of the states sets their places in rows
  // of six: the 18 plants fill three rows, the six water blocks one. Adjacent string literals
  // without a comma between them join into one state, so a forgotten comma silently merges two
  // blocks.
  const Families families{
      {"plants",
       {"minecraft:white_tulip", "minecraft:poppy", "minecraft:oak_sapling", "minecraft:fern",
        "minecraft:short_grass", "minecraft:brown_mushroom", "minecraft:crimson_roots",
        "minecraft:torch", "minecraft:soul_fire", "minecraft:amethyst_cluster[facing=up]",
        "minecraft:pointed_dripstone[thickness=tip,vertical_direction=up]", "minecraft:cobweb",
        "minecraft:sweet_berry_bush[age=3]", "minecraft:brain_coral_fan", "minecraft:sunflower",
        "minecraft:big_dripleaf[facing=north,tilt=none]", "minecraft:pink_petals[flower_amount=4]",
        "minecraft:hanging_roots"}},
      {"crops",
       {"minecraft:wheat[age=0]", "minecraft:wheat[age=7]", "minecraft:carrots[age=7]",
        "minecraft:potatoes[age=7]", "minecraft:beetroots[age=3]", "minecraft:nether_wart[age=3]",
        "minecraft:torchflower_crop[age=1]", "minecraft:pitcher_crop[age=2,half=lower]",
        "minecraft:melon_stem[age=7]", "minecraft:attached_pumpkin_stem[facing=east]"}},
      {"bamboo",
       {"minecraft:bamboo[age=0,leaves=none,stage=0]",
        "minecraft:bamboo[age=0,leaves=small,stage=0]",
        "minecraft:bamboo[age=1,leaves=large,stage=0]",
        "minecraft:bamboo[age=1,leaves=small,stage=1]", "minecraft:bamboo_sapling"}},
      {"water",
       {"minecraft:barrier[waterlogged=true]", "minecraft:light[level=15,waterlogged=true]",
        "minecraft:seagrass", "minecraft:tall_seagrass[half=lower]", "minecraft:kelp",
        "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]"}},
      {"sculk",
       {"minecraft:sculk_sensor[power=0,sculk_sensor_phase=inactive,waterlogged=false]",
        "minecraft:sculk_sensor[power=5,sculk_sensor_phase=active,waterlogged=false]",
        "minecraft:calibrated_sculk_sensor[facing=north,power=0,sculk_sensor_phase=inactive,"
        "waterlogged=false]",
        "minecraft:calibrated_sculk_sensor[facing=east,power=0,sculk_sensor_phase=active,"
        "waterlogged=false]",
        "minecraft:sculk_shrieker[can_summon=false,shrieking=false,waterlogged=false]",
        "minecraft:cactus[age=0]"}},
      {"frames",
       {"minecraft:item_frame[facing=up,preview_item=minecraft:apple]",
        "minecraft:item_frame[facing=up,preview_item=minecraft:stick]",
        "minecraft:item_frame[facing=up,preview_item=minecraft:diamond_sword]",
        "minecraft:glow_item_frame[facing=up,preview_item=minecraft:golden_carrot]",
        "minecraft:item_frame[facing=up,preview_item=minecraft:stone]",
        "minecraft:item_frame[facing=up,preview_item=minecraft:oak_stairs]",
        "minecraft:item_frame[facing=up,preview_item=minecraft:tessaria_unknown_thing]"}},
  };
  // The back direction negates x and z and keeps y, which turns the camera half way round the
  // sheet at the same height. The front direction equals renderSheet's default. Six families, two
  // sides and two backgrounds make 24 sheets.
  expectFamiliesShow(families, {{{"front", {0.5F, 1.1F, 0.9F}}, {"back", {-0.5F, 1.1F, -0.9F}}}},
                     "shape_families");
}

// In the preview the honey and slime blocks show what lies behind them, as the game draws them:
// the middle of the block differs on the light and the dark background. A stone block does not.
TEST(ShapeContactSheet, HoneyAndSlimeBlocksAreSeeThrough) {
  // The braces hold plain character pointers, and naming std::string as the loop's type converts
  // each of them. With auto the comparison with the stone's name at the end would compare
  // addresses and not text.
  for (const std::string state :
       {"minecraft:honey_block", "minecraft:slime_block", "minecraft:stone"}) {
    // renderSheet takes a span, which owns nothing, so the single state needs a named vector that
    // lives through both calls.
    const std::vector<std::string> states{state};
    // The direction is the default one, spelled out only because wholePreview comes after it in
    // the parameter list. The preview's mesher is needed here since the test is about how whole
    // cubes look in the preview. The two renders differ in nothing but the background, so any
    // difference at the same pixel comes from there.
    const Image light = renderSheet(states, 1, std::nullopt, {0.5F, 1.1F, 0.9F}, true);
    const Image onDark = renderSheet(states, 1, darkBackground, {0.5F, 1.1F, 0.9F}, true);
    TestingSupport::writeSnapshotIfAsked(light, "shape_see_through_" + bareBlockName(state));
    // The sheet holds one block in cell (0, 0, 0) and the camera is fitted to its bounds, so the
    // middle pixel, (800, 600) at this size, should fall on the block.
    const auto a = TestingSupport::pixelAt(light, light.width / 2, light.height / 2);
    const auto b = TestingSupport::pixelAt(onDark, onDark.width / 2, onDark.height / 2);
    // This has to hold for the next check to mean anything. If the block were missing, the middle
    // would show the bare background, which differs between the two renders, and honey and slime
    // would pass as see-through without being drawn.
    EXPECT_NE(a, TestingSupport::pixelAt(light, 0, 0)) << state;
    // One comparison covers both cases: for honey and slime the two pixels must differ, for stone
    // they must be exactly equal. Stone is the control that shows the background alone does not
    // change an opaque block's pixel.
    EXPECT_EQ(a != b, state != "minecraft:stone") << state;
  }
}

// Waterlogged blocks whose thin or tall parts once left the water with holes, and the blocks drawn
// from their game models, each from above and from below on the light and dark backgrounds
// (written as shape_waterlogged_<family>_<side>_<background>.png when asked).
TEST(ShapeContactSheet, WaterloggedBlocksFromAboveAndBelow) {
  // Several models stand here both dry and waterlogged, such as the heavy core and the mangrove
  // roots, so that the two can be compared next to each other in one picture. The long states are
  // split over two literals that the language joins again; the comma belongs inside the first
  // literal where the properties go on and after the closing bracket where the state ends.
  const Families families{
      {"panes",
       {"minecraft:glass_pane[east=true,north=false,south=false,waterlogged=true,west=true]",
        "minecraft:glass_pane[east=false,north=false,south=false,waterlogged=true,west=false]",
        "minecraft:red_stained_glass_pane[east=true,north=true,south=true,waterlogged=true,"
        "west=true]",
        "minecraft:iron_bars[east=true,north=true,south=false,waterlogged=true,west=false]",
        "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=true]",
        "minecraft:stone_slab[type=bottom,waterlogged=true]"}},
      {"fences",
       {"minecraft:oak_fence[east=true,north=true,south=false,waterlogged=true,west=false]",
        "minecraft:oak_fence[east=false,north=false,south=false,waterlogged=true,west=false]",
        "minecraft:nether_brick_fence[east=true,north=true,south=true,waterlogged=true,west=true]",
        "minecraft:cobblestone_wall[east=low,north=tall,south=none,up=true,waterlogged=true,"
        "west=none]",
        "minecraft:iron_chain[axis=y,waterlogged=true]",
        "minecraft:lightning_rod[facing=up,powered=false,waterlogged=true]"}},
      {"trapdoors",
       {"minecraft:oak_trapdoor[facing=north,half=bottom,open=false,powered=false,"
        "waterlogged=true]",
        "minecraft:iron_trapdoor[facing=north,half=bottom,open=false,powered=false,"
        "waterlogged=true]",
        "minecraft:spruce_trapdoor[facing=north,half=top,open=false,powered=false,"
        "waterlogged=true]",
        "minecraft:birch_trapdoor[facing=east,half=bottom,open=true,powered=false,"
        "waterlogged=true]",
        "minecraft:ladder[facing=north,waterlogged=true]",
        "minecraft:scaffolding[bottom=false,distance=0,waterlogged=true]"}},
      {"candles",
       {"minecraft:candle[candles=1,lit=false,waterlogged=true]",
        "minecraft:red_candle[candles=4,lit=false,waterlogged=true]",
        "minecraft:sea_pickle[pickles=1,waterlogged=true]",
        "minecraft:sea_pickle[pickles=4,waterlogged=true]",
        "minecraft:small_amethyst_bud[facing=up,waterlogged=true]",
        "minecraft:amethyst_cluster[facing=up,waterlogged=true]"}},
      {"dripstone",
       {"minecraft:pointed_dripstone[thickness=tip,vertical_direction=up,waterlogged=true]",
        "minecraft:pointed_dripstone[thickness=frustum,vertical_direction=up,waterlogged=true]",
        "minecraft:pointed_dripstone[thickness=base,vertical_direction=down,waterlogged=true]",
        "minecraft:sulfur_spike[thickness=tip,vertical_direction=up,waterlogged=true]",
        "minecraft:sulfur_spike[thickness=middle,vertical_direction=down,waterlogged=true]",
        "minecraft:copper_golem_statue[copper_golem_pose=standing,facing=south,"
        "waterlogged=true]"}},
      {"models",
       {"minecraft:heavy_core[waterlogged=false]", "minecraft:heavy_core[waterlogged=true]",
        "minecraft:dried_ghast[facing=north,hydration=0,waterlogged=false]",
        "minecraft:dried_ghast[facing=east,hydration=3,waterlogged=true]",
        "minecraft:mangrove_roots[waterlogged=false]", "minecraft:mangrove_roots[waterlogged=true]",
        "minecraft:honey_block", "minecraft:slime_block", "minecraft:beacon",
        "minecraft:vault[facing=south,ominous=false,vault_state=inactive]",
        "minecraft:trial_spawner[ominous=false,trial_spawner_state=active]", "minecraft:stone"}},
  };
  // Only the sign of y changes, so the camera keeps its compass direction and moves from above the
  // blocks to beneath them, which brings the undersides of the water and the shapes into view. The
  // three opening braces are the array, its inner built-in array and the first pair.
  expectFamiliesShow(families, {{{"above", {0.5F, 1.1F, 0.9F}}, {"below", {0.5F, -1.1F, 0.9F}}}},
                     "shape_waterlogged");
}

}  // namespace
}  // namespace Tessaria
