// One block of every kind the shape builders draw, in rows, rendered
// offscreen as the preview shows them: the picture to look at after changing a builder
// (written as shape_contact_sheet.png when TESSARIA_WRITE_SNAPSHOTS names a folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/block_catalog_store.hpp"
#include "core/block_grid.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "preview/cover_image.hpp"
#include "preview/render/render_test_support.hpp"

namespace tessaria {
namespace {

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
    "minecraft:brewing_stand",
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
};

TEST(ShapeContactSheet, EveryBuiltKindRendersOffscreen) {
  constexpr std::int64_t columns = 7;
  BlockGrid grid;
  std::vector<shapes::SpecialEntry> entries;
  for (std::size_t i = 0; i < sheetStates.size(); ++i) {
    const V3i cell{static_cast<std::int64_t>(i) % columns * 2, 0,
                   static_cast<std::int64_t>(i) / columns * 2};
    entries.push_back({cell, BlockID(sheetStates[i])});
    grid.setBlock(cell, BlockID(sheetStates[i]));
  }
  MeshData mesh;
  shapes::renderSpecialBlocks(entries, mesh, nullptr, nullptr, 1);
  ASSERT_FALSE(mesh.positions.empty());

  BlockCatalogStore catalog;
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(mesh, grid);
  const RenderScene scene = makeCoverScene(prepared, &catalog);
  const Image image =
      testing_support::offscreen().render(scene, scene.firstCameraNode(), 1200, 900);
  testing_support::writeSnapshotIfAsked(image, "shape_contact_sheet");
  // The blocks show: a few per cent of the picture is not background.
  const auto corner = testing_support::pixelAt(image, 0, 0);
  std::size_t drawn = 0;
  for (std::int32_t y = 0; y < image.height; y += 8)
    for (std::int32_t x = 0; x < image.width; x += 8)
      if (testing_support::pixelAt(image, x, y) != corner) ++drawn;
  EXPECT_GT(drawn, static_cast<std::size_t>(image.width / 8 * image.height / 8 / 50));
}

}  // namespace
}  // namespace tessaria
