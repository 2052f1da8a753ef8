/*
 * Turns block state strings into meshes and compares vertex counts, submesh keys, corner extents
 * and texture coordinates with expected numbers. A state goes in by one of three routes: drawBlock
 * takes the state alone, drawWith names the builder, and a few tests call a builder directly with
 * their own mesh, sink and WaterRoom. The mesh is then split by quadsOf into quads that carry a
 * key, four corners and their texture coordinates. Many checks pick quads by index or from the
 * back, so they depend on the order in which a builder emits its faces. Corners are in block
 * units, so a factor of 16 turns them into sixteenths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::drawWith;
using Testing::quadsOf;

// The keys come in submesh order, so comparing two results checks the order of the submeshes as
// well as their names.
std::vector<std::string> keysOf(const MeshData& mesh) {
  std::vector<std::string> keys;
  for (const auto& submesh : mesh.submeshes) keys.push_back(submesh.materialKey.text());
  return keys;
}

TEST(Cactus, FullEndsAndSidesSetInBySixteenth) {
  // The shipped table draws the game's model: full ends, sides a sixteenth in, across the cell.
  const MeshData model = drawBlock("minecraft:cactus[age=3]");
  // Six faces of four corners each.
  ASSERT_EQ(model.positions.size(), 24U);
  for (const auto& quad : quadsOf(model)) {
    // Each extreme starts at the opposite end of the cell, so the first corner inside the cell
    // replaces it.
    float lowX = 1, highX = 0, lowZ = 1, highZ = 0;
    for (const Vec3f& p : quad.corners) {
      lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
      lowZ = std::min(lowZ, p.z), highZ = std::max(highZ, p.z);
    }
    // The key's suffix tells which way a face looks. West is tested by its highest x (1/16) and
    // south by its lowest z (15/16), so no corner may lie further in than the plane. The spans
    // must be exactly 1, which shows that sides and ends still reach across the whole cell.
    if (quad.key.ends_with("|nx")) {
      EXPECT_FLOAT_EQ(highX, 0.0625F);
      EXPECT_EQ(highZ - lowZ, 1);
    } else if (quad.key.ends_with("|pz")) {
      EXPECT_FLOAT_EQ(lowZ, 0.9375F);
    } else if (quad.key.ends_with("|py")) {
      EXPECT_EQ(highX - lowX, 1);
    }
  }
  // The builder serves a state the table does not know.
  const std::string state = "tessaria:cactus[age=3]";
  const MeshData mesh = drawWith(buildCactus, state);
  // The order down, up, west, east, north, south is part of the expectation: the index checks
  // below take quads[1] as the top and quads[2] as the west side.
  EXPECT_EQ(keysOf(mesh), (std::vector<std::string>{state + "|ny", state + "|py", state + "|nx",
                                                    state + "|px", state + "|nz", state + "|pz"}));
  const auto quads = quadsOf(mesh);
  ASSERT_EQ(quads.size(), 6U);
  for (const Vec3f& p : quads[2].corners) EXPECT_FLOAT_EQ(p.x, 0.0625F);  // west side
  float minX = 1, maxX = 0;
  for (const Vec3f& p : quads[1].corners) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 1);
  EXPECT_EQ(quads[1].uvs, upwardTexture);
  // Another age is another submesh.
  const MeshData young = drawWith(buildCactus, "tessaria:cactus[age=0]");
  // The key contains the whole state text, so age=0 and age=3 can't fall into one submesh even
  // where their geometry agrees.
  EXPECT_NE(keysOf(young), keysOf(mesh));
}

TEST(Farmland, MoistureAndBlockPickTheTextures) {
  struct Case {
    std::string state;
    std::string top;
    std::string side;
  };
  // The moisture is compared as a number: "+7" and "07" both read as 7 and give the moist top. The
  // neighbours 6 and 8, an empty value and a word all give the dry one. The last case shows that a
  // dirt path ignores the property.
  const std::vector<Case> cases{
      {"minecraft:farmland", "farmland", "dirt"},
      {"minecraft:farmland[moisture=7]", "farmland_moist", "dirt"},
      {"minecraft:farmland[moisture=+7]", "farmland_moist", "dirt"},
      {"minecraft:farmland[moisture=07]", "farmland_moist", "dirt"},
      {"minecraft:farmland[moisture=6]", "farmland", "dirt"},
      {"minecraft:farmland[moisture=8]", "farmland", "dirt"},
      {"minecraft:farmland[moisture=]", "farmland", "dirt"},
      {"minecraft:farmland[moisture=wet]", "farmland", "dirt"},
      {"minecraft:dirt_path[moisture=7]", "dirt_path_top", "dirt_path_side"},
  };
  for (const Case& c : cases) {
    // The texture choice is checked without a mesh, from the plain name and the full state.
    const auto textures = farmlandTextures(plainBlockName(c.state), c.state);
    EXPECT_EQ(textures.top, c.top) << c.state;
    EXPECT_EQ(textures.side, c.side) << c.state;
  }
  // A dirt path (which the partial-block table does not draw): 15/16 high, the sides showing v
  // rows 1 to 16 (counted from the top), each face its own texture key.
  const MeshData mesh = drawBlock("minecraft:dirt_path");
  const auto quads = quadsOf(mesh);
  ASSERT_EQ(quads.size(), 6U);
  // Gives a copy of the first quad whose key ends in the suffix. The suffix has to be one that the
  // mesh holds, because the search result is dereferenced at once.
  const auto face = [&quads](std::string_view suffix) {
    return *std::find_if(quads.begin(), quads.end(),
                         [&](const auto& q) { return q.key.ends_with(suffix); });
  };
  EXPECT_EQ(face("|ny").key, "minecraft:dirt_path[preview_texture=dirt]|ny");
  const auto top = face("|py");
  EXPECT_EQ(top.key, "minecraft:dirt_path[preview_texture=dirt_path_top]|py");
  for (const Vec3f& p : top.corners) EXPECT_FLOAT_EQ(p.y, 0.9375F);
  const auto north = face("|nz");
  EXPECT_EQ(north.key, "minecraft:dirt_path[preview_texture=dirt_path_side]|nz");
  // Here v grows upwards: the lower corners have v 0 and the upper ones 15/16. The wall is 15/16
  // high too, so the texture is cut off at its top row and not squeezed.
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(north.uvs[k].y, north.corners[k].y > 0.5F ? 15.0F / 16 : 0) << k;
}

TEST(Lanterns, StandingAndHangingShapes) {
  // 52 vertices are 13 quads and 56 are 14, so a hanging lantern has one quad more than a standing
  // one.
  struct Case {
    std::string state;
    std::size_t vertices;
    float bodyBottom;
    float top;
  };
  for (const Case& c : {Case{"minecraft:lantern", 52, 0, 0.6875F},
                        Case{"minecraft:soul_lantern[hanging=false]", 52, 0, 0.6875F},
                        Case{"minecraft:lantern[hanging=yes]", 52, 0, 0.6875F},
                        Case{"minecraft:lantern[hanging=true]", 56, 0.0625F, 1.0F}}) {
    // Hanging needs the exact value "true": "yes" stands like a missing property. A standing
    // lantern spans 0 to 11/16, a hanging one 1/16 to the top of the cell.
    const MeshData mesh = drawBlock(c.state);
    EXPECT_EQ(mesh.positions.size(), c.vertices) << c.state;
    float low = 1, high = 0;
    for (const Vec3f& p : mesh.positions) low = std::min(low, p.y), high = std::max(high, p.y);
    EXPECT_FLOAT_EQ(low, c.bodyBottom) << c.state;
    EXPECT_FLOAT_EQ(high, c.top) << c.state;
    // The handle quads sit under the bare key, after the body and lid faces.
    const auto quads = quadsOf(mesh);
    // A bare key has no '|' part, which tells the last quad apart from the box faces; the first
    // quad is a downward face.
    EXPECT_EQ(quads.back().key.find('|'), std::string::npos) << c.state;
    EXPECT_NE(quads.front().key.find("|ny"), std::string::npos) << c.state;
  }
  // A waxed lantern shows the unwaxed texture with the same geometry.
  const MeshData waxed = drawBlock("minecraft:waxed_copper_lantern");
  const MeshData plain = drawBlock("minecraft:copper_lantern");
  // Whole position lists are compared, so the corners must agree in order as well as in value.
  EXPECT_EQ(waxed.positions, plain.positions);
  EXPECT_EQ(waxed.submeshes.back().materialKey.text(),
            "minecraft:waxed_copper_lantern[preview_texture=copper_lantern]");
}

// The lowest and highest corner of the quads under keys that start with `prefix`.
std::pair<Vec3f, Vec3f> extentOf(const MeshData& mesh, std::string_view prefix) {
  // The start values lie far outside a cell on both sides, so parts that stick out of the cell are
  // measured correctly. When no key matches, the result stays at 9 and -9 and fails the comparison
  // in the caller.
  Vec3f low{9, 9, 9}, high{-9, -9, -9};
  for (const auto& quad : quadsOf(mesh)) {
    // A prefix without a face suffix gathers all faces of a part, while one that ends in "|nx" or
    // the like picks a single side.
    if (!quad.key.starts_with(prefix)) continue;
    for (const Vec3f& p : quad.corners) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  return {low, high};
}

TEST(Candles, CountsPickLayoutsAndEachBodyHasAWick) {
  struct Case {
    std::string state;
    std::vector<float> sideTops;  // the side rectangles' lower v in pixels, body by body
  };
  for (const Case& c :
       {Case{"minecraft:candle", {14}}, Case{"minecraft:red_candle[candles=0]", {14}},
        Case{"minecraft:candle[candles=-2]", {14}}, Case{"minecraft:candle[candles=many]", {14}},
        Case{"minecraft:candle[candles=2]", {13, 14}},
        Case{"minecraft:candle[candles=3,lit=true]", {11, 13, 14}},
        Case{"minecraft:candle[candles=7]", {11, 13, 13, 14}}}) {
    // A missing count, 0, -2 and a word all give one candle, and 7 gives four.
    const MeshData mesh = drawBlock(c.state);
    const auto quads = quadsOf(mesh);
    // Each candle takes twelve quads, with its west side at index 2 and its wick starting at index
    // 6. For the third of three candles that means quads 26 and 30 out of 36. The size is asserted
    // first because the loop indexes by it.
    ASSERT_EQ(quads.size(), c.sideTops.size() * 12) << c.state;
    for (std::size_t body = 0; body < c.sideTops.size(); ++body) {
      const auto& west = quads[body * 12 + 2];
      EXPECT_NE(west.key.find("[preview=solid_candle_body]|nx"), std::string::npos) << c.state;
      // The texture coordinate is a fraction of the texture, so 0.875 stands for pixel 14.
      EXPECT_FLOAT_EQ(west.uvs[1].y * 16, c.sideTops[body]) << c.state;
      EXPECT_EQ(quads[body * 12 + 6].key, "minecraft:black_concrete") << c.state;
    }
  }
  // One candle's wick: x and z 7.5 to 8.5, y 6 to 7 sixteenths.
  const auto [low, high] = extentOf(drawBlock("minecraft:candle"), "minecraft:black_concrete");
  EXPECT_FLOAT_EQ(low.x * 16, 7.5F);
  EXPECT_FLOAT_EQ(high.z * 16, 8.5F);
  EXPECT_FLOAT_EQ(low.y * 16, 6);
  EXPECT_FLOAT_EQ(high.y * 16, 7);
  // A lit candle looks like an unlit one.
  EXPECT_EQ(drawBlock("minecraft:candle[lit=true]").positions,
            drawBlock("minecraft:candle[lit=false]").positions);
}

TEST(Cakes, CakeAndCandleCake) {
  const MeshData cake = drawBlock("minecraft:cake[bites=3]");
  // 24 vertices in six submeshes: one quad for each face, each under its own key.
  EXPECT_EQ(cake.positions.size(), 24U);
  EXPECT_EQ(cake.submeshes.size(), 6U);
  // The top lies at half height and the sides, a sixteenth inside, reach it.
  const auto [low, high] = extentOf(cake, "minecraft:cake[bites=3]|nx");
  // Three bites leave the west side at 1/16, the inset of a whole cake.
  EXPECT_FLOAT_EQ(low.x, 1.0F / 16);
  EXPECT_FLOAT_EQ(high.y, 0.5F);
  EXPECT_FLOAT_EQ(extentOf(cake, "minecraft:cake[bites=3]|py").first.y, 0.5F);

  const MeshData candleCake = drawBlock("minecraft:red_candle_cake[lit=true]");
  std::vector<std::string> keys;
  for (const auto& submesh : candleCake.submeshes) keys.push_back(submesh.materialKey.text());
  // The cake part comes first and uses the key of the plain cake, so neither the candle's colour
  // nor its lit state shows in it. The candle body has the key of the red candle.
  EXPECT_EQ(keys.front(), "minecraft:cake|ny");
  EXPECT_TRUE(std::find(keys.begin(), keys.end(),
                        "minecraft:red_candle[preview=solid_candle_body]|py") != keys.end());
  const auto wick = extentOf(candleCake, "minecraft:black_concrete");
  // A single candle on the ground has its wick at 6 to 7 sixteenths. On the cake it is 8
  // sixteenths higher, which is the height of the cake.
  EXPECT_FLOAT_EQ(wick.first.y * 16, 14);
  EXPECT_FLOAT_EQ(wick.second.y * 16, 15);
  // Neither the colour nor the flame changes the number of vertices.
  EXPECT_EQ(drawBlock("minecraft:candle_cake[lit=false]").positions.size(),
            candleCake.positions.size());
}

TEST(Cauldrons, ThirteenBoxesAndTheLiquidSurface) {
  struct Case {
    std::string state;
    std::optional<float> surface;  // sixteenths
  };
  // The surface key names the liquid and carries no level, so it is the same for every water level
  // tested here.
  const std::string waterKey = "minecraft:water[preview_texture=water_still]|py";
  for (const Case& c :
       {Case{"minecraft:cauldron", std::nullopt}, Case{"minecraft:water_cauldron[level=1]", 9},
        Case{"minecraft:water_cauldron[level=2]", 12},
        Case{"minecraft:water_cauldron[level=3]", 15}, Case{"minecraft:water_cauldron[level=0]", 9},
        Case{"minecraft:water_cauldron[level=7]", 15},
        Case{"minecraft:water_cauldron[level=abc]", 15}, Case{"minecraft:lava_cauldron", 15},
        Case{"minecraft:powder_snow_cauldron[level=1]", 9},
        Case{"minecraft:strange_cauldron", std::nullopt}}) {
    // The builder itself: the partial-block table draws the states it knows.
    MeshData mesh;
    // Each case gets a fresh mesh and sink, since the vertex count below is that of one cauldron
    // alone. An empty cauldron has 74 quads, or 296 vertices; the surface makes it 75 quads and
    // 300 vertices.
    MeshSink sink(mesh);
    WaterRoom water;
    buildCauldron({{0, 0, 0}, c.state, plainBlockName(c.state), 1, {}}, sink, water);
    // 4 walls and 8 legs of six faces, the floor's two faces, and the surface.
    EXPECT_EQ(mesh.positions.size(), (12 * 6 + 2 + (c.surface ? 1 : 0)) * 4U) << c.state;
    // Without a liquid the last quad belongs to the vessel and there is no expected height to
    // read. For the others the levels 1, 2 and 3 lie at 9, 12 and 15 sixteenths. Level 0 counts as
    // 1 and level 7 as 3, while an unreadable level counts as full.
    if (!c.surface) continue;
    const auto quads = quadsOf(mesh);
    EXPECT_FLOAT_EQ(quads.back().corners[0].y * 16, *c.surface) << c.state;
    // "minecraft:" has ten characters. The key must name a block that is no cauldron, so that the
    // surface gets the look of its liquid.
    EXPECT_EQ(quads.back().key.substr(0, 10), "minecraft:") << c.state;
    EXPECT_EQ(quads.back().key.find("cauldron"), std::string::npos) << c.state;
  }
  // Every water cauldron shares one surface submesh.
  MeshData both;
  // One sink takes both builds, so the second one has to find the submesh that the first one
  // opened.
  MeshSink sink(both);
  WaterRoom water;
  for (const std::string state :
       {"minecraft:water_cauldron[level=1]", "minecraft:water_cauldron[level=3]"})
    buildCauldron({{0, 0, 0}, state, "water_cauldron", 1, {}}, sink, water);
  // The two surfaces lie at different heights, 9 and 15 sixteenths, yet must count as one submesh.
  EXPECT_EQ(std::count_if(both.submeshes.begin(), both.submeshes.end(),
                          [&](const auto& s) { return s.materialKey.text() == waterKey; }),
            1);
}

TEST(Campfires, LogsBedFlamesAndWaterBoxes) {
  const auto keysOfState = [](const std::string& state) {
    std::vector<std::string> keys;
    // The range is a data member of the temporary mesh, which keeps that mesh alive until the loop
    // ends.
    for (const auto& submesh : drawBlock(state).submeshes)
      keys.push_back(submesh.materialKey.text());
    return keys;
  };
  // Searches for a part of a key, so a texture name is found inside its preview_texture property.
  // Looking for just "flame" in the unlit keys rules out every texture with that word in its name.
  const auto has = [](const std::vector<std::string>& keys, std::string_view part) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& k) { return k.find(part) != std::string::npos; });
  };
  // A campfire burns unless told otherwise: a missing value and "yes" both count as lit. A
  // lantern's hanging property works the other way round and needs "true".
  for (const std::string state :
       {"minecraft:campfire", "minecraft:campfire[lit=true]", "minecraft:campfire[lit=yes]"}) {
    const auto keys = keysOfState(state);
    EXPECT_TRUE(has(keys, "tessaria_campfire_ember")) << state;
    EXPECT_TRUE(has(keys, "tessaria_campfire_flame")) << state;
  }
  const auto unlit = keysOfState("minecraft:campfire[lit=false]");
  EXPECT_TRUE(has(unlit, "tessaria_campfire_ash"));
  EXPECT_FALSE(has(unlit, "flame"));
  EXPECT_TRUE(has(keysOfState("minecraft:soul_campfire"), "tessaria_soul_campfire_flame"));
  // The flames reach a sixteenth above the cell.
  const auto flame = extentOf(drawBlock("minecraft:campfire"),
                              "minecraft:campfire[preview_texture=tessaria_campfire_flame]");
  EXPECT_FLOAT_EQ(flame.second.y, 17.0F / 16);
  // Facing east turns the logs: the lower ones run along x.
  MeshData mesh;
  MeshSink sink(mesh);
  WaterRoom water;
  const std::string east = "minecraft:campfire[facing=east,waterlogged=true]";
  // The builder is called directly because the water boxes end up in the WaterRoom, which the mesh
  // from drawBlock doesn't show.
  buildCampfire({{0, 0, 0}, east, "campfire", 1, {}}, sink, water);
  ASSERT_TRUE(water.holdsWater);
  // The first box runs 14 sixteenths along x and is 4 wide and 4 high, which is a lower log after
  // the turn to the east. The last is the flat 8 by 2 by 8 slab in the middle. Both are checked by
  // index, so the order of the boxes matters.
  ASSERT_EQ(water.boxes.size(), 5U);
  EXPECT_EQ(water.boxes[0], (SixteenthBox{1, 0, 1, 15, 4, 5}));
  EXPECT_EQ(water.boxes[4], (SixteenthBox{4, 1, 4, 12, 3, 12}));
  // A second WaterRoom is needed because the first already holds water. The sink can be used
  // again, since its mesh isn't examined here.
  WaterRoom dry;
  const std::string plain = "minecraft:campfire";
  buildCampfire({{0, 0, 0}, plain, "campfire", 1, {}}, sink, dry);
  EXPECT_FALSE(dry.holdsWater);
}

TEST(Composters, WallsFloorAndCompostByLevel) {
  struct Case {
    std::string state;
    std::optional<float> compost;  // top of the compost in sixteenths
    std::string texture;
  };
  for (const Case& c : {Case{"minecraft:composter", std::nullopt, ""},
                        Case{"minecraft:composter[level=0]", std::nullopt, ""},
                        Case{"minecraft:composter[level=-1]", std::nullopt, ""},
                        Case{"minecraft:composter[level=some]", std::nullopt, ""},
                        Case{"minecraft:composter[level=1]", 3, "composter_compost"},
                        Case{"minecraft:composter[level=7]", 15, "composter_compost"},
                        Case{"minecraft:composter[level=8]", 15, "composter_ready"},
                        Case{"minecraft:composter[level=12]", 15, "composter_ready"}}) {
    // An empty composter has 18 quads. Compost adds one more and comes last, so back() is the
    // compost surface. Its top is at 3 sixteenths for level 1 and at 15 for level 7; from level 8
    // on the height stays at 15 and the texture changes. A negative or unreadable level counts as
    // empty.
    const auto quads = quadsOf(drawWith(buildComposter, c.state));
    // Floor 2 faces, two wide walls of 5 faces, two narrow walls of 3.
    ASSERT_EQ(quads.size(), 2 + 2 * 5 + 2 * 3 + (c.compost ? 1U : 0U)) << c.state;
    EXPECT_NE(quads[0].key.find("composter_bottom]|ny"), std::string::npos);
    EXPECT_NE(quads[1].key.find("composter_bottom]|py"), std::string::npos);
    if (!c.compost) continue;
    EXPECT_FLOAT_EQ(quads.back().corners[0].y * 16, *c.compost) << c.state;
    EXPECT_NE(quads.back().key.find(c.texture + "]|py"), std::string::npos) << c.state;
  }
}

TEST(FrontFacedCubes, FrontByFacingHoneyAndName) {
  struct Case {
    // The builder is part of the case, so beehives and pumpkins go through the same loop.
    ShapeBuilder build;
    std::string state;
    std::string face;
    std::string front;
    std::string end;
    std::string side;
  };
  const auto hive = [](std::string state, std::string face, std::string front) {
    return Case{buildBeehive,     std::move(state), std::move(face),
                std::move(front), "beehive_end",    "beehive_side"};
  };
  const auto pumpkin = [](std::string state, std::string face, std::string front) {
    return Case{buildCarvedPumpkin, std::move(state), std::move(face),
                std::move(front),   "pumpkin_top",    "pumpkin_side"};
  };
  // The builders themselves: where the block tables give a beehive or carved pumpkin a
  // directional front, it is drawn as a cube and never comes here.
  for (const Case& c :
       {hive("minecraft:beehive", "|nz", "beehive_front"),
        hive("minecraft:beehive[facing=south,honey_level=5]", "|pz", "beehive_front_honey"),
        hive("minecraft:beehive[facing=east,honey_level=4]", "|px", "beehive_front"),
        hive("minecraft:beehive[facing=up,honey_level=6]", "|nz", "beehive_front"),
        pumpkin("minecraft:carved_pumpkin[facing=south]", "|pz", "carved_pumpkin"),
        pumpkin("minecraft:carved_pumpkin[facing=up]", "|nz", "carved_pumpkin"),
        pumpkin("carved_pumpkin", "|nz", "carved_pumpkin"),
        pumpkin("minecraft:jack_o_lantern[facing=west]", "|nx", "jack_o_lantern")}) {
    // A missing facing and the vertical "up" both put the front on the north side. Of the honey
    // levels tried, 5 alone gives the honey front; 4 and 6 keep the ordinary one. A name without a
    // namespace works as well.
    const MeshData mesh = drawWith(c.build, c.state);
    const auto quads = quadsOf(mesh);
    ASSERT_EQ(quads.size(), 6U) << c.state;
    for (const auto& quad : quads) {
      // The key is cut at the bar: the part from the bar on is the face, with the bar kept to
      // match the case, and the part before it is the state with the texture.
      const std::string face = quad.key.substr(quad.key.find('|'));
      const std::string state = quad.key.substr(0, quad.key.find('|'));
      const auto texture = blockStateValue("preview_texture", state);
      // The front is tested first, then the two ends, and what remains is a side. With a front to
      // the south, "|pz" is the front, "|py" and "|ny" are ends and the other three are sides.
      const std::string expected = face == c.face                   ? c.front
                                   : face == "|py" || face == "|ny" ? c.end
                                                                    : c.side;
      EXPECT_EQ(texture, expected) << c.state << face;
    }
  }
}

TEST(Stonecutters, BaseAndBladeByFacing) {
  // The blade is the last quad. It is returned as a copy, because the list it comes from is gone
  // when the lambda ends.
  const auto blade = [](const std::string& state) {
    return quadsOf(drawWith(buildStonecutter, state)).back();
  };
  const auto north = blade("minecraft:stonecutter");
  // Facing north or south, the blade stands in the middle plane across x; facing east or west, in
  // the one across z. Opposite facings must give identical corners.
  for (const Vec3f& p : north.corners) EXPECT_FLOAT_EQ(p.x, 0.5F);
  EXPECT_EQ(north.key, "minecraft:stonecutter[preview_texture=stonecutter_saw]");
  EXPECT_EQ(blade("minecraft:stonecutter[facing=south]").corners, north.corners);
  const auto east = blade("minecraft:stonecutter[facing=east]");
  for (const Vec3f& p : east.corners) EXPECT_FLOAT_EQ(p.z, 0.5F);
  EXPECT_EQ(blade("minecraft:stonecutter[facing=west]").corners, east.corners);
  const MeshData mesh = drawWith(buildStonecutter, "minecraft:stonecutter[facing=east]");
  // Six base faces and one blade quad, each in its own submesh.
  EXPECT_EQ(mesh.positions.size(), 28U);
  EXPECT_EQ(mesh.submeshes.size(), 7U);
}

TEST(SculkAndPortalFrames, SlabsWithFullSidesAndTheEye) {
  // The builder, for the shrieker and the states the table does not know: a half-high top on
  // sides of the whole height.
  const std::string phase = "minecraft:sculk_sensor[sculk_sensor_phase=dormant]";
  const MeshData sensor = drawWith(buildSculkSensor, phase);
  EXPECT_FLOAT_EQ(extentOf(sensor, phase + "|py").first.y, 0.5F);
  EXPECT_FLOAT_EQ(extentOf(sensor, phase + "|nz").second.y, 1.0F);
  // The shrieker goes through drawBlock and must have the same corners as the sensor built
  // directly.
  EXPECT_EQ(drawBlock("minecraft:sculk_shrieker").positions, sensor.positions);
  for (const auto& [state, vertices] : std::vector<std::pair<std::string, std::size_t>>{
           {"minecraft:end_portal_frame", 24},
           {"minecraft:end_portal_frame[eye=false]", 24},
           {"minecraft:end_portal_frame[eye=yes]", 24},
           {"minecraft:end_portal_frame[eye=true]", 44}}) {
    // The eye needs the exact value "true" and adds 20 vertices, which are five quads.
    const MeshData frame = drawWith(buildEndPortalFrame, state);
    EXPECT_EQ(frame.positions.size(), vertices) << state;
    // The frame's top stays at 13/16 with the eye in place. The eye's key goes on with
    // ",preview_texture" where this prefix closes the bracket, so its quads aren't measured here.
    EXPECT_FLOAT_EQ(extentOf(frame, state + "|py").first.y, 0.8125F) << state;
  }
  const auto eye =
      extentOf(drawWith(buildEndPortalFrame, "minecraft:end_portal_frame[eye=true]"),
               "minecraft:end_portal_frame[eye=true,preview_texture=end_portal_frame_eye]");
  EXPECT_FLOAT_EQ(eye.first.x, 0.25F);
  EXPECT_FLOAT_EQ(eye.second.y, 1.0F);
}

TEST(EnchantingTables, TableAndTheTurnedBook) {
  // Builds one table and returns the lowest and highest corner of the book's spine, which shows
  // how far the book is turned.
  const auto spine = [](const std::string& state) {
    const MeshData mesh = drawWith(buildEnchantingTable, state);
    // The table gives 24 vertices, or 6 quads, and the book 120, or 30 quads. A rotation must not
    // change either.
    EXPECT_EQ(mesh.positions.size(), 24U + 120U) << state;
    // The spine is the last box: six faces.
    const auto quads = quadsOf(mesh);
    Vec3f low{9, 9, 9}, high{-9, -9, -9};
    for (std::size_t q = quads.size() - 6; q < quads.size(); ++q)
      for (const Vec3f& p : quads[q].corners) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
    return std::pair{low, high};
  };
  const auto plain = spine("minecraft:enchanting_table");
  EXPECT_NEAR(plain.first.x, 0.48F, 1e-5);
  EXPECT_NEAR(plain.second.z, 0.75F, 1e-5);
  // The angle is in radians, and this one is a quarter turn: the 0.48 seen along x moves to z, and
  // the 0.75 seen along z moves to x. The tolerance allows for rounding in the rotation.
  const auto turned = spine("minecraft:enchanting_table[preview_bedrock_book_rotation=1.5707964]");
  EXPECT_NEAR(turned.first.z, 0.48F, 1e-5);
  EXPECT_NEAR(turned.second.x, 0.75F, 1e-5);
  // Words, infinite values, "nan" and a leading space are all refused, and the book then lies as
  // it does without the property.
  for (const std::string bad : {"word", "inf", " 1.5", "nan"}) {
    const auto same =
        spine("minecraft:enchanting_table[preview_bedrock_book_rotation=" + bad + "]");
    EXPECT_NEAR(same.first.x, 0.48F, 1e-5) << bad;
  }
}

}  // namespace
}  // namespace Tessaria
