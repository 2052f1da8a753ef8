/*
 * Checks face lookup for partial blocks and shelves against small hand-built tables, and the
 * brick-shape rows against fixed lists. The table builder numbers a few faces and lists those
 * numbers under combination keys; a lookup turns a block state into such a key and returns a view
 * of faces, which one helper flattens to text so that a whole result compares as one string. The
 * view is owned by the table, so each test holds its table in a named optional that outlives the
 * views taken from it. Geometry tests use textures and heights that differ enough to show which
 * face was picked and what was changed on it.
 */
#include "java/partial_blocks.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tessaria {
namespace {

using Face = MinecraftShelfAppearance::Face;

// Builds a face whose vertices all carry the same second number, the height that describe prints
// and the cauldron test compares. The second vertex gets 1 as its first number, so the vertices
// are not all identical.
Face face(std::string direction, std::string texture, float height) {
  Face f;
  f.direction = std::move(direction);
  f.texture = std::move(texture);
  for (auto& vertex : f.vertices) vertex = {0, height, 0, 0, 0};
  f.vertices[1][0] = 1;
  return f;
}

// Builds a fresh table by value on each call, so lists kept for one test's table are not seen by
// another test. It holds just enough entries to reach the lookup's branches: defaults, missing
// defaults, an empty key list, a texture prefix, an empty face list and a repeated face.
MinecraftPartialBlockAppearance::Table partialTable() {
  MinecraftPartialBlockAppearance::Table table;
  table.version = "26.3";
  // Combinations below name these faces by position, 0 to 5: 0 and 1 are the brick top and bottom,
  // 2 a brick side, 3 the water surface, 4 the cauldron bottom, 5 the moss face. Inserting one in
  // the middle would shift the later numbers and silently change what the combinations mean, so
  // new faces belong at the end.
  table.faces = {face("py", "bricks", 1),          face("ny", "bricks", 0),
                 face("nz", "bricks", 0.5f),       face("py", "water_still", 0.5625f),
                 face("ny", "cauldron_bottom", 0), face("pz", "moss_block", 0.0625f)};
  // An entry gives the texture prefix, the property names in the order they appear in a
  // combination key, the default values, and the combinations. With both defaults, a bare
  // "minecraft:brick_slab" becomes "type=bottom,waterlogged=false" and yields faces 0 and 1.
  table.blocks["minecraft:brick_slab"] = {
      std::nullopt,
      {"type", "waterlogged"},
      {{"type", "bottom"}, {"waterlogged", "false"}},
      {{"type=top,waterlogged=false", {0, 1, 2}}, {"type=bottom,waterlogged=false", {0, 1}}}};
  // The upper half lists face 2 twice, which makes it four faces long against three for the lower
  // half; the repeat has to survive the lookup. There is no default for "facing", so a state must
  // name it to match either combination.
  table.blocks["minecraft:brick_stairs"] = {
      std::nullopt,
      {"facing", "half", "shape", "waterlogged"},
      {{"half", "bottom"}, {"shape", "straight"}, {"waterlogged", "false"}},
      {{"facing=east,half=top,shape=straight,waterlogged=false", {0, 1, 2, 2}},
       {"facing=east,half=bottom,shape=straight,waterlogged=false", {0, 1, 2}}}};
  // Face 5 carries the moss texture on purpose: a block borrowing this wall must put its own
  // texture on it as well, whatever texture the borrowed face had.
  table.blocks["minecraft:brick_wall"] = {
      std::nullopt, {"up"}, {{"up", "true"}}, {{"up=true", {0, 1, 2, 5}}}};
  // Face 3 is the water surface at 0.5625, the height left in place when no usable fill level is
  // given. Face 4 lies at 0 and is not moved by a fill level.
  table.blocks["minecraft:water_cauldron"] = {std::nullopt, {"level"}, {}, {{"level=2", {3, 4}}}};
  // With no property names the combination key is the empty string, so properties written in the
  // state, such as a fill level, take no part in choosing the combination.
  table.blocks["minecraft:cauldron"] = {std::nullopt, {}, {}, {{"", {3, 4}}}};
  // The prefix goes in front of the face's texture name, turning "moss_block" into
  // "tessaria_moss_block".
  table.blocks["minecraft:moss_carpet"] = {"tessaria_", {}, {}, {{"", {5}}}};
  // "north" has no default, so a bare fence looks up "north=" and gets face 2. "north=true" exists
  // but lists no faces, which is a different answer from "north=false", which has no combination
  // at all.
  table.blocks["minecraft:oak_fence"] = {
      std::nullopt, {"north"}, {}, {{"north=", {2}}, {"north=true", {}}}};
  return table;
}

// direction:texture@height of each face, joined with spaces.
std::string describe(const std::optional<std::span<const Face>>& faces) {
  // A missing result and an empty view must stay apart: the first prints "absent", the second an
  // empty string.
  if (!faces) return "absent";
  std::ostringstream out;
  for (std::size_t i = 0; i < faces->size(); ++i) {
    if (i > 0) out << ' ';
    // Only the first vertex's height is printed, which is enough because the faces built here are
    // level. The heights are sums of small powers of two, so the stream's default precision prints
    // them exactly, for example 0.5625.
    out << (*faces)[i].direction << ':' << (*faces)[i].texture << '@' << (*faces)[i].vertices[0][1];
  }
  return out.str();
}

// Runs states through the lookup and compares direction, texture, height and order of the faces in
// one string.
TEST(PartialBlocksTest, FacesOfPartialBlocks) {
  // The lookup takes a reference to an optional table. Passing a plain table would build a
  // temporary optional for the call, and a view kept past that statement would point into freed
  // lists.
  const std::optional<MinecraftPartialBlockAppearance::Table> table = partialTable();
  // Sandstone shows the stair flip: with half=top the upward face takes "sandstone_bottom" and the
  // downward one "sandstone_top", while a slab with type=top keeps its top texture upward. Sides
  // take the row's main texture. Fill levels 1 to 6 replace the water height, so 4 gives 0.75
  // where the table has 0.5625; 0, 7 and "x" are not levels and leave the table's height. The
  // first case also shows that a name without a namespace is read as "minecraft:".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"stone_brick_slab[type=top]", "py:stone_bricks@1 ny:stone_bricks@0 nz:stone_bricks@0.5"},
      {"minecraft:brick_slab", "py:bricks@1 ny:bricks@0"},
      {"minecraft:sandstone_stairs[facing=east,half=top]",
       "py:sandstone_bottom@1 ny:sandstone_top@0 nz:sandstone@0.5 nz:sandstone@0.5"},
      {"minecraft:sandstone_stairs[facing=east,half=bottom]",
       "py:sandstone_top@1 ny:sandstone_bottom@0 nz:sandstone@0.5"},
      {"minecraft:sandstone_slab[type=top]",
       "py:sandstone_top@1 ny:sandstone_bottom@0 nz:sandstone@0.5"},
      {"minecraft:cut_red_sandstone_slab[type=top]",
       "py:red_sandstone_top@1 ny:red_sandstone_top@0 nz:cut_red_sandstone@0.5"},
      {"minecraft:blackstone_wall",
       "py:blackstone@1 ny:blackstone@0 nz:blackstone@0.5 pz:blackstone@0.0625"},
      {"minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=4]",
       "py:water_still@0.75 ny:cauldron_bottom@0"},
      {"minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=1]",
       "py:water_still@0.375 ny:cauldron_bottom@0"},
      {"minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=0]",
       "py:water_still@0.5625 ny:cauldron_bottom@0"},
      {"minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=7]",
       "py:water_still@0.5625 ny:cauldron_bottom@0"},
      {"minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=x]",
       "py:water_still@0.5625 ny:cauldron_bottom@0"},
      {"minecraft:cauldron[preview_bedrock_cauldron_fill=3]",
       "py:water_still@0.5625 ny:cauldron_bottom@0"},
      {"minecraft:moss_carpet", "pz:tessaria_moss_block@0.0625"},
      // A key that neither the state nor the defaults give enters the combination empty.
      {"minecraft:oak_fence", "nz:bricks@0.5"},
      {"minecraft:oak_fence[north=true]", ""},
      {"minecraft:oak_fence[north=false]", "absent"},
      {"minecraft:brick_slab[type=double]", "absent"},
      {"minecraft:stone", "absent"},
  };
  // The state is added to the failure message, since the expected strings of several cases are the
  // same.
  for (const auto& [state, expected] : cases) {
    EXPECT_EQ(describe(partialBlockGeometry(state, table)), expected) << state;
  }
  // Without a table even a block that the other cases find gives no result, rather than an empty
  // view.
  EXPECT_EQ(describe(partialBlockGeometry("minecraft:brick_slab", std::nullopt)), "absent");
}

// Checks all six fill levels against the height on each vertex of the water face, where the case
// list above looks at one vertex and a few levels.
TEST(PartialBlocksTest, CauldronFillHeights) {
  const std::optional<MinecraftPartialBlockAppearance::Table> table = partialTable();
  // In sixteenths of a block these are 6, 7.5, 9, 12, 13.5 and 15. The step from level 3 to level
  // 4 is 3 sixteenths and the others are 1.5, so a single straight-line formula would not give
  // them. Each value is exact in a float, which is why plain equality works below.
  const std::vector<float> heights{0.375f, 0.46875f, 0.5625f, 0.75f, 0.84375f, 0.9375f};
  // Levels count from 1 and the list from 0, hence fill - 1: level 4 reads heights[3], 0.75.
  for (std::size_t fill = 1; fill <= 6; ++fill) {
    const auto faces = partialBlockGeometry(
        "minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=" + std::to_string(fill) +
            "]",
        table);
    // Stops the test here on a missing result, because the next line dereferences the optional.
    // Index 0 is the water surface, as the combination lists face 3 first.
    ASSERT_TRUE(faces.has_value());
    for (const auto& vertex : (*faces)[0].vertices) EXPECT_EQ(vertex[1], heights[fill - 1]) << fill;
  }
}

// The faces are kept by the table: asking again, from any thread, gives the same list; the same
// geometry under other textures, a stair flip or another fill level is a list of its own; a copy
// of the table keeps its own lists.
TEST(PartialBlocksTest, FacesAreViewsOfListsTheTableKeeps) {
  // One named optional serves all the calls; a table made anew per call would keep separate lists
  // and the pointers could not be expected to match.
  const std::optional<MinecraftPartialBlockAppearance::Table> table = partialTable();
  // This call builds the list before the threads start, and its pointer is the reference for the
  // comparisons that follow.
  const auto first = partialBlockGeometry("stone_brick_slab[type=top]", table);
  ASSERT_TRUE(first.has_value());
  // Sized in full before any thread starts, so the vector never reallocates while threads write to
  // it. Each thread writes only its own element, so no lock is needed.
  std::vector<const Face*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop variable changes and goes away while the
    // thread may still run. The state spells out the namespace and the default waterlogged=false,
    // yet resolves to the same block and combination as the short form above, so it must reach the
    // same list.
    threads.emplace_back([&, i] {
      seen[i] =
          partialBlockGeometry("minecraft:stone_brick_slab[type=top,waterlogged=false]", table)
              ->data();
    });
  }
  // The pointers may be read only after every thread is joined, and a std::thread still joinable
  // when destroyed would end the process.
  for (std::thread& thread : threads) thread.join();
  for (const Face* data : seen) EXPECT_EQ(data, first->data());
  // The two slabs borrow the same brick faces under different textures. Rereading the first view
  // after the second is built shows that retexturing did not write into the shared list.
  const auto other = partialBlockGeometry("minecraft:mossy_stone_brick_slab[type=top]", table);
  EXPECT_NE(other->data(), first->data());
  EXPECT_EQ((*other)[0].texture, "mossy_stone_bricks");
  EXPECT_EQ((*first)[0].texture, "stone_bricks");
  // This name holds the half=top state, whose upward face wears the bottom texture; the variable
  // below holds half=bottom. The two lists differ in textures and also in length, four faces
  // against three.
  const auto bottom =
      partialBlockGeometry("minecraft:sandstone_stairs[facing=east,half=top]", table);
  const auto top =
      partialBlockGeometry("minecraft:sandstone_stairs[facing=east,half=bottom]", table);
  EXPECT_NE(bottom->data(), top->data());
  const std::string fill = "minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=";
  // Levels 1 and 2 share the combination "level=2" but need different water heights, so one list
  // cannot serve both.
  EXPECT_NE(partialBlockGeometry(fill + "1]", table)->data(),
            partialBlockGeometry(fill + "2]", table)->data());
  // An unusable level counts as none, so it leads to the list already used for the plain state
  // instead of adding another one to the table.
  EXPECT_EQ(partialBlockGeometry(fill + "x]", table)->data(),
            partialBlockGeometry("minecraft:water_cauldron[level=2]", table)->data());
  // Copied after the original has built several lists, so the check below would catch a copy that
  // went on using the original's.
  const std::optional<MinecraftPartialBlockAppearance::Table> copy = table;
  const auto copied = partialBlockGeometry("stone_brick_slab[type=top]", copy);
  EXPECT_NE(copied->data(), first->data());
  EXPECT_EQ(describe(copied), describe(first));
  // Equality is about the table's content: the two still compare equal although their lists sit at
  // different addresses and were built for different sets of states.
  EXPECT_EQ(copy, table);
}

// Asks only whether the block has an entry, after brick-shape aliasing. The fence with north=false
// is therefore true here although its geometry is absent, and "deepslate_tile_wall" is found
// through the entry for "minecraft:brick_wall". Callers that need faces must still check the
// geometry result.
TEST(PartialBlocksTest, HasPartialBlockAppearance) {
  const std::optional<MinecraftPartialBlockAppearance::Table> table = partialTable();
  EXPECT_TRUE(hasPartialBlockAppearance("minecraft:oak_fence[north=false]", table));
  EXPECT_TRUE(hasPartialBlockAppearance("deepslate_tile_wall", table));
  EXPECT_TRUE(hasPartialBlockAppearance("minecraft:moss_carpet", table));
  EXPECT_FALSE(hasPartialBlockAppearance("minecraft:stone", table));
  EXPECT_FALSE(hasPartialBlockAppearance("minecraft:brick_slab", std::nullopt));
}

// Shelf lookup follows the same scheme of keys, defaults and face numbers and returns the same
// kind of view, so describe works on it unchanged.
TEST(PartialBlocksTest, ShelfFaces) {
  MinecraftShelfAppearance::Table shelves;
  shelves.version = "26.3";
  shelves.faces = {face("py", "oak_shelf_top", 1), face("nz", "oak_shelf_front", 0.5f)};
  // A shelf entry has no texture prefix and starts with the property names. Only "side_chain" has
  // a default, so "oak_shelf[facing=north]" becomes "facing=north,side_chain=unconnected" and
  // gives faces 0 and 1.
  shelves.blocks["minecraft:oak_shelf"] = {
      {"facing", "side_chain"},
      {{"side_chain", "unconnected"}},
      {{"facing=north,side_chain=unconnected", {0, 1}}, {"facing=east,side_chain=left", {1, 1}}}};
  const std::optional<MinecraftShelfAppearance::Table> table = shelves;
  EXPECT_EQ(describe(MinecraftShelfAppearance::faces("oak_shelf[facing=north]", table)),
            "py:oak_shelf_top@1 nz:oak_shelf_front@0.5");
  // The combination lists face 1 twice, and both copies come back in place.
  EXPECT_EQ(describe(MinecraftShelfAppearance::faces(
                "minecraft:oak_shelf[facing=east,side_chain=left]", table)),
            "nz:oak_shelf_front@0.5 nz:oak_shelf_front@0.5");
  // The default fills in "side_chain", but no combination has facing=south, so the result is
  // absent even though the block has an entry. The two checks after it reach the same answer from
  // a missing entry and a missing table.
  EXPECT_EQ(describe(MinecraftShelfAppearance::faces("minecraft:oak_shelf[facing=south]", table)),
            "absent");
  EXPECT_EQ(describe(MinecraftShelfAppearance::faces("minecraft:birch_shelf", table)), "absent");
  EXPECT_EQ(describe(MinecraftShelfAppearance::faces("minecraft:oak_shelf", std::nullopt)),
            "absent");
}

// Pins the brick-shape rows: their build order in full, their number, a sample of their contents
// and the set of short names. Adding, removing or moving a row means updating the list and both
// counts here.
TEST(PartialBlocksTest, BrickShapeTable) {
  // The order is written out because it does not follow one pattern: some materials lack a wall,
  // the cut sandstones have only a slab, and poplar puts its slab before its stairs.
  const std::vector<std::string> expectedOrder{"stone_brick_stairs",
                                               "stone_brick_slab",
                                               "stone_brick_wall",
                                               "mossy_stone_brick_stairs",
                                               "mossy_stone_brick_slab",
                                               "mossy_stone_brick_wall",
                                               "deepslate_brick_stairs",
                                               "deepslate_brick_slab",
                                               "deepslate_brick_wall",
                                               "deepslate_tile_stairs",
                                               "deepslate_tile_slab",
                                               "deepslate_tile_wall",
                                               "nether_brick_stairs",
                                               "nether_brick_slab",
                                               "nether_brick_wall",
                                               "red_nether_brick_stairs",
                                               "red_nether_brick_slab",
                                               "red_nether_brick_wall",
                                               "end_stone_brick_stairs",
                                               "end_stone_brick_slab",
                                               "end_stone_brick_wall",
                                               "polished_blackstone_brick_stairs",
                                               "polished_blackstone_brick_slab",
                                               "polished_blackstone_brick_wall",
                                               "tuff_brick_stairs",
                                               "tuff_brick_slab",
                                               "tuff_brick_wall",
                                               "prismarine_brick_stairs",
                                               "prismarine_brick_slab",
                                               "granite_stairs",
                                               "granite_slab",
                                               "granite_wall",
                                               "diorite_stairs",
                                               "diorite_slab",
                                               "diorite_wall",
                                               "andesite_stairs",
                                               "andesite_slab",
                                               "andesite_wall",
                                               "polished_granite_stairs",
                                               "polished_granite_slab",
                                               "polished_diorite_stairs",
                                               "polished_diorite_slab",
                                               "polished_andesite_stairs",
                                               "polished_andesite_slab",
                                               "cobblestone_stairs",
                                               "cobblestone_slab",
                                               "cobblestone_wall",
                                               "mossy_cobblestone_stairs",
                                               "mossy_cobblestone_slab",
                                               "mossy_cobblestone_wall",
                                               "cobbled_deepslate_stairs",
                                               "cobbled_deepslate_slab",
                                               "cobbled_deepslate_wall",
                                               "polished_deepslate_stairs",
                                               "polished_deepslate_slab",
                                               "polished_deepslate_wall",
                                               "tuff_stairs",
                                               "tuff_slab",
                                               "tuff_wall",
                                               "polished_tuff_stairs",
                                               "polished_tuff_slab",
                                               "polished_tuff_wall",
                                               "polished_blackstone_stairs",
                                               "polished_blackstone_slab",
                                               "polished_blackstone_wall",
                                               "prismarine_stairs",
                                               "prismarine_slab",
                                               "prismarine_wall",
                                               "stone_stairs",
                                               "stone_slab",
                                               "dark_prismarine_stairs",
                                               "dark_prismarine_slab",
                                               "purpur_stairs",
                                               "purpur_slab",
                                               "blackstone_stairs",
                                               "blackstone_slab",
                                               "blackstone_wall",
                                               "sandstone_stairs",
                                               "sandstone_slab",
                                               "sandstone_wall",
                                               "smooth_sandstone_stairs",
                                               "smooth_sandstone_slab",
                                               "cut_sandstone_slab",
                                               "red_sandstone_stairs",
                                               "red_sandstone_slab",
                                               "red_sandstone_wall",
                                               "smooth_red_sandstone_stairs",
                                               "smooth_red_sandstone_slab",
                                               "cut_red_sandstone_slab",
                                               "cut_copper_stairs",
                                               "cut_copper_slab",
                                               "waxed_cut_copper_stairs",
                                               "waxed_cut_copper_slab",
                                               "exposed_cut_copper_stairs",
                                               "exposed_cut_copper_slab",
                                               "waxed_exposed_cut_copper_stairs",
                                               "waxed_exposed_cut_copper_slab",
                                               "weathered_cut_copper_stairs",
                                               "weathered_cut_copper_slab",
                                               "waxed_weathered_cut_copper_stairs",
                                               "waxed_weathered_cut_copper_slab",
                                               "oxidized_cut_copper_stairs",
                                               "oxidized_cut_copper_slab",
                                               "waxed_oxidized_cut_copper_stairs",
                                               "waxed_oxidized_cut_copper_slab",
                                               "quartz_stairs",
                                               "quartz_slab",
                                               "smooth_quartz_stairs",
                                               "smooth_quartz_slab",
                                               "sulfur_stairs",
                                               "sulfur_slab",
                                               "sulfur_wall",
                                               "cinnabar_stairs",
                                               "cinnabar_slab",
                                               "cinnabar_wall",
                                               "polished_sulfur_stairs",
                                               "polished_sulfur_slab",
                                               "polished_sulfur_wall",
                                               "polished_cinnabar_stairs",
                                               "polished_cinnabar_slab",
                                               "polished_cinnabar_wall",
                                               "poplar_slab",
                                               "poplar_stairs",
                                               "sulfur_brick_stairs",
                                               "sulfur_brick_slab",
                                               "sulfur_brick_wall",
                                               "cinnabar_brick_stairs",
                                               "cinnabar_brick_slab",
                                               "cinnabar_brick_wall"};
  std::vector<std::string> order;
  // Drops the ten characters of "minecraft:" to match the short names above; a key shorter than
  // that would make substr throw.
  for (const auto& key : TessariaBrickShapes::variantOrder()) order.push_back(key.substr(10));
  EXPECT_EQ(order, expectedOrder);
  // The order list and the map are separate, so the map's size is checked on its own; the list
  // above also has 129 names.
  EXPECT_EQ(TessariaBrickShapes::variants().size(), 129u);

  using Row = TessariaBrickShapes::MaterialVariant;
  // Fields are the template block, the main texture, the upward and downward textures, and the
  // render revision. The sample spans the kinds of row: different top and bottom (sandstone
  // stairs), the same texture for both (quartz slab), none given (deepslate tile wall), and a
  // waxed block using the unwaxed texture. The revision is part of the row's equality, so raising
  // it for one of these blocks must be repeated here.
  const std::vector<std::pair<std::string, Row>> rows{
      {"minecraft:deepslate_tile_wall",
       {"minecraft:brick_wall", "deepslate_tiles", std::nullopt, std::nullopt, 237}},
      {"minecraft:sandstone_stairs",
       {"minecraft:brick_stairs", "sandstone", "sandstone_top", "sandstone_bottom", 243}},
      {"minecraft:cut_red_sandstone_slab",
       {"minecraft:brick_slab", "cut_red_sandstone", "red_sandstone_top", "red_sandstone_top",
        244}},
      {"minecraft:waxed_weathered_cut_copper_slab",
       {"minecraft:brick_slab", "weathered_cut_copper", std::nullopt, std::nullopt, 245}},
      {"minecraft:quartz_slab",
       {"minecraft:brick_slab", "quartz_block_side", "quartz_block_top", "quartz_block_top", 246}},
      {"minecraft:poplar_stairs",
       {"minecraft:brick_stairs", "poplar_planks", std::nullopt, std::nullopt, 254}},
      {"minecraft:smooth_sandstone_slab",
       {"minecraft:brick_slab", "sandstone_top", std::nullopt, std::nullopt, 244}},
      {"minecraft:blackstone_slab",
       {"minecraft:brick_slab", "blackstone", "blackstone_top", "blackstone_top", 242}},
      {"minecraft:purpur_stairs",
       {"minecraft:brick_stairs", "purpur_block", std::nullopt, std::nullopt, 241}},
      {"minecraft:cinnabar_brick_wall",
       {"minecraft:brick_wall", "cinnabar_bricks", std::nullopt, std::nullopt, 249}},
  };
  // Lookup uses at, so a missing key throws and fails the test rather than adding an empty row.
  for (const auto& [key, row] : rows)
    EXPECT_EQ(TessariaBrickShapes::variants().at(key), row) << key;

  // The 138 names are the 129 row keys plus nine: stairs, slab and wall for brick, mud brick and
  // resin brick. Those nine are not rows, so "brick_stairs" and "resin_brick_wall" test the added
  // part and "waxed_cut_copper_slab" the part taken from the rows. Names are stored without a
  // namespace, so callers must strip "minecraft:" before asking.
  const BlockTableSet& names = TessariaBrickShapes::blockNames();
  EXPECT_EQ(names.size(), 138u);
  EXPECT_TRUE(names.contains("brick_stairs"));
  EXPECT_TRUE(names.contains("resin_brick_wall"));
  EXPECT_TRUE(names.contains("waxed_cut_copper_slab"));
  EXPECT_FALSE(names.contains("minecraft:brick_stairs"));
}

}  // namespace
}  // namespace Tessaria
