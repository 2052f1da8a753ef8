/*
 * Checks how fence and gate shapes are looked up in a geometry table and turned into quads,
 * material keys and solid boxes. The coordinate, wood and solid-box cases work on a small
 * hand-made table: JSON from the helpers is dumped to text and read back through fromBytes, so the
 * loader's checks run before anything is drawn and the expected numbers follow from four known
 * quads. The search case writes files into a scratch folder, and the last case needs the
 * process-wide table to load.
 */
#include "meshing/core/fence_geometry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meshing/core/meshing_test_support.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using TestingSupport::keysOf;
using TestingSupport::ScratchFolder;
namespace Timber = TessariaBlockMesh::PreviewTimberGeometry;

// A quad in the plane z = 0 facing "face", its first corner the record (8, 16, 0, 4, 0, 12, 16).
json quad(std::string face, bool end, float y0 = 0, float y1 = 16) {
  // The corners run down, across and up again, so their cross product points to +z while the cases
  // name the face "px". That tells the key's face, taken from the record, apart from the normal,
  // taken from the corners.
  return {{"face", face}, {"end", end}, {"pixels", {8,  y1, 0, 4, 0,  12, 16,  //
                                                    8,  y0, 0, 4, 16, 12, 0,   //
                                                    10, y0, 0, 6, 16, 14, 0,   //
                                                    10, y1, 0, 6, 0,  14, 16}}};
}

// A horizontal quad at height y over x 6..10, z 7..9, facing down or up.
json flat(std::string face, float y) {
  // Corners 1 and 3 change places between the two directions, so the normal follows the name: for
  // "py" the edges (0, 0, 2) and (4, 0, 2) give (0, 8, 0), which points up. The texture
  // coordinates stay 0 because the solid boxes use positions only.
  const bool up = face == "py";
  return {{"face", face},
          {"end", true},
          {"pixels",
           {6,
            y,
            7,
            0,
            0,
            0,
            0,  //
            up ? 6.0f : 10.0f,
            y,
            up ? 9.0f : 7.0f,
            0,
            0,
            0,
            0,  //
            10,
            y,
            9,
            0,
            0,
            0,
            0,  //
            up ? 10.0f : 6.0f,
            y,
            up ? 7.0f : 9.0f,
            0,
            0,
            0,
            0}}};
}

// Variant lists count from 0 into "quads": 0 is side grain, 1 end grain, 2 a gate bottom and 3 a
// gate top. The north gate's list closes with a bottom that no top follows and the east gate has
// no bottom at all; the solid-box case depends on both.
json table() {
  return {{"version", "26.3"},
          {"quads", {quad("px", false), quad("px", true), flat("ny", 0), flat("py", 16)}},
          {"variants",
           {{"oak_fence", {{"10", {0, 1}}}},
            {"bamboo_fence", {{"0", {0, 1}}}},
            {"oak_fence_gate",
             {{"facing=north,in_wall=false,open=false", {2, 3, 0, 2}},
              {"facing=east,in_wall=false,open=true", {0}}}}}}};
}

// A refused document throws out of fromBytes rather than giving an empty optional; the optional is
// there because the drawing functions take one.
std::optional<Timber::Table> tableOf(const json& document) {
  return Timber::fromBytes(document.dump());
}

TEST(FenceGeometry, VariantKeysFollowTheExactValues) {
  EXPECT_EQ(TessariaBlockMesh::fenceGateVariantKey({}), "facing=north,in_wall=false,open=false");
  // "TRUE" is not the exact value "true", so in_wall reads as false.
  EXPECT_EQ(TessariaBlockMesh::fenceGateVariantKey(
                {{"facing", "east"}, {"in_wall", "TRUE"}, {"open", "true"}}),
            "facing=east,in_wall=false,open=true");
  // East 2 plus west 8 gives 10; the key is decimal text, not a list of sides.
  EXPECT_EQ(
      TessariaBlockMesh::fenceVariantKey({{"east", "true"}, {"west", "true"}, {"north", "false"}}),
      "10");
  EXPECT_EQ(TessariaBlockMesh::fenceVariantKey({{"north", "true"}, {"south", "yes"}}), "1");
}

TEST(FenceGeometry, QuadsGiveBlockAndTimberCoordinates) {
  const auto loaded = tableOf(table());
  ASSERT_TRUE(loaded);
  const auto& q = loaded->quads[0];
  // The first record's position (8, 16, 0) divided by 16.
  EXPECT_EQ(q.cornerPositions()[0], (Vec3f{0.5f, 1, 0}));
  EXPECT_EQ(q.blockTextureUVs()[0], (Vec2f{0.25f, 0}));
  // Timber coordinates are the last two numbers of the corner, 12 and 16, so v is divided like u
  // and not flipped.
  EXPECT_EQ(q.timberTextureUVs()[0], (Vec2f{0.75f, 1}));
}

TEST(FenceGeometry, WoodsChooseShapesTexturesAndCoordinates) {
  const auto loaded = tableOf(table());
  const BlockStateProperties eastWest{{"east", "true"}, {"west", "true"}, {"north", "false"}};
  struct Case {
    std::optional<std::string_view> wood;
    BlockStateProperties properties;
    // Expected submesh keys in the order they are first drawn.
    std::vector<std::string> keys;
    // The first vertex's coordinate shows which set was used: (0.75, 1) is the timber set, (0.25,
    // 0) the block's own.
    Vec2f firstUV;
  };
  // The state text says east=true in each case, yet bamboo with no properties draws variant "0":
  // the shape comes from the properties argument, the text only goes into the key. Without a wood,
  // side and end grain share one key, so two quads leave a single submesh.
  const std::vector<Case> cases{
      {"spruce",
       eastWest,
       {"minecraft:spruce_fence[east=true,preview_texture=tessaria_fence_spruce_grain]|px",
        "minecraft:spruce_fence[east=true,preview_texture=tessaria_fence_spruce_end]|px"},
       {0.75f, 1}},
      {"bamboo",
       {},
       {"minecraft:spruce_fence[east=true,preview_texture=tessaria_scaffold_pole]|px",
        "minecraft:spruce_fence[east=true,preview_texture=tessaria_scaffold_end]|px"},
       {0.75f, 1}},
      {std::nullopt, eastWest, {"minecraft:spruce_fence[east=true]|px"}, {0.25f, 0}},
  };
  for (const auto& c : cases) {
    MeshData mesh;
    TessariaBlockMesh::appendChestOrFencePart(mesh, 1, 0, 0, "minecraft:spruce_fence[east=true]", 2,
                                              c.properties, false, c.wood, loaded);
    EXPECT_EQ(keysOf(mesh), c.keys);
    ASSERT_EQ(mesh.positions.size(), 8U);
    // Cell x = 1 at scale 2: (0.5 + 1) · 2 = 3 across and (1 + 0) · 2 = 2 up, so the cell is added
    // before scaling.
    EXPECT_EQ(mesh.positions[0], (Vec3f{3, 2, 0}));
    EXPECT_EQ(mesh.uvs[0], c.firstUV);
    // (P1 − P0) × (P2 − P0) of the corners.
    EXPECT_EQ(mesh.normals[0], (Vec3f{0, 0, 1}));
  }
  // The block key keeps any state; a shape or variant the table lacks draws nothing.
  MeshData nether;
  TessariaBlockMesh::appendChestOrFencePart(nether, 0, 0, 0,
                                            "minecraft:nether_brick_fence[east=true]", 1, eastWest,
                                            false, std::nullopt, loaded);
  EXPECT_EQ(nether.submeshes.front().materialKey.text(), "minecraft:nether_brick_fence[east=true]|px");
  MeshData missing;
  // North alone gives key "1", which the table's oak fence lacks; the call after it has the
  // variant but no table. Both write to one mesh, so a single check covers them.
  TessariaBlockMesh::appendChestOrFencePart(missing, 0, 0, 0, "minecraft:oak_fence", 1,
                                            {{"north", "true"}}, false, "oak", loaded);
  TessariaBlockMesh::appendChestOrFencePart(missing, 0, 0, 0, "minecraft:oak_fence", 1, eastWest,
                                            false, "oak", std::nullopt);
  EXPECT_TRUE(missing.positions.empty());
}

TEST(FenceGeometry, GateSolidBoxesNeedTheBedrockWaterPreview) {
  const auto loaded = tableOf(table());
  const std::string gate = "minecraft:oak_fence_gate[facing=north,in_wall=false,open=false]";
  EXPECT_FALSE(TessariaBlockMesh::fenceGateSolidBoxes(gate, loaded));
  const std::string wet =
      "minecraft:oak_fence_gate[facing=north,in_wall=false,open=false,preview_bedrock_water=true]";
  const auto boxes = TessariaBlockMesh::fenceGateSolidBoxes(wet, loaded);
  ASSERT_TRUE(boxes);
  // The bottom at the list's end starts no box.
  ASSERT_EQ(boxes->size(), 1U);
  // Quad 2 gives the low corner (6, 0, 7) and quad 3 the height 16, all still in sixteenths.
  EXPECT_EQ(boxes->front(), (Meshing::SolidBox{6, 0, 7, 10, 16, 9}));
  // A variant the table lacks, another block, or no table: nothing.
  EXPECT_FALSE(TessariaBlockMesh::fenceGateSolidBoxes(
      "minecraft:oak_fence_gate[facing=up,preview_bedrock_water=true]", loaded));
  EXPECT_FALSE(TessariaBlockMesh::fenceGateSolidBoxes(
      "minecraft:oak_door[preview_bedrock_water=true]", loaded));
  EXPECT_FALSE(TessariaBlockMesh::fenceGateSolidBoxes(wet, std::nullopt));
  // The variant exists but lists only a side quad, so the result is an empty list rather than
  // none. The missing in_wall counts as false.
  const auto east = TessariaBlockMesh::fenceGateSolidBoxes(
      "minecraft:oak_fence_gate[facing=east,open=true,preview_bedrock_water=true]", loaded);
  ASSERT_TRUE(east);
  EXPECT_TRUE(east->empty());
}

TEST(FenceGeometry, TheSearchTakesTheFirstFileThatPassesItsChecks) {
  const ScratchFolder folder;
  json otherVersion = table();
  otherVersion["version"] = "26.4";
  json shortQuad = table();
  // Leaves 27 numbers where a quad needs 28.
  shortQuad["quads"][0]["pixels"].erase(0);
  json negative = table();
  negative["variants"]["oak_fence"]["10"] = {-1};
  json beyond = table();
  // Four quads make 3 the last valid position, so 4 is the first one outside.
  beyond["variants"]["oak_fence"]["10"] = {4};
  for (const auto& refused : {otherVersion, shortQuad, negative, beyond}) {
    EXPECT_THROW(Timber::fromBytes(refused.dump()), BlockTableError) << refused.dump();
  }
  const auto first = folder.write("Core/Blocks/java_fence_geometry_26_3.json", otherVersion.dump());
  const auto second = folder.write("Blocks/java_fence_geometry_26_3.json", table().dump());
  // The first file fails on its version and is kept as a refusal, while the search goes on to the
  // second.
  const auto loaded = Timber::search({first, second});
  EXPECT_EQ(loaded.status.source, second);
  ASSERT_EQ(loaded.status.refusals.size(), 1U);
  EXPECT_TRUE(loaded.table);
  const auto truncated = folder.write("truncated.json", table().dump().substr(0, 40));
  EXPECT_FALSE(Timber::search({truncated}).table);
}

TEST(FenceGeometry, TheShippedTableDrawsEveryFenceAndGate) {
  const auto& shared = Timber::sharedTable();
  ASSERT_TRUE(shared) << Timber::loadStatus().reason();
  // Four sides that are each joined or not give 2 · 2 · 2 · 2 = 16 masks.
  for (const char* shape : {"oak_fence", "bamboo_fence"}) {
    EXPECT_EQ(shared->variants.at(shape).size(), 16U) << shape;
  }
  // Four facings, in_wall and open give 4 · 2 · 2 = 16 variants.
  for (const char* shape : {"oak_fence_gate", "bamboo_fence_gate"}) {
    EXPECT_EQ(shared->variants.at(shape).size(), 16U) << shape;
  }
  MeshData mesh;
  TessariaBlockMesh::appendChestOrFencePart(mesh, 0, 0, 0, "minecraft:oak_fence", 1,
                                            {{"east", "true"}, {"west", "true"}}, false, "oak");
  EXPECT_GT(mesh.positions.size(), 24U);  // the post and two pairs of bars
  // Birch has no shape of its own and takes the oak gate's.
  const auto boxes = TessariaBlockMesh::fenceGateSolidBoxes(
      "minecraft:birch_fence_gate[facing=south,in_wall=false,open=false,preview_bedrock_water="
      "true]");
  ASSERT_TRUE(boxes);
  EXPECT_FALSE(boxes->empty());
  for (const auto& box : *boxes) {
    EXPECT_LT(box[0], box[3]);
    EXPECT_LT(box[1], box[4]);
    EXPECT_LT(box[2], box[5]);
  }
}

}  // namespace
}  // namespace Tessaria
