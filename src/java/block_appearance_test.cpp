/*
 * Checks how block states and moving-piston data turn into what the preview draws: texture names,
 * cube faces, parts with offsets and finally mesh data. The jigsaw cases look faces up in a small
 * hand-built table. The piston cases start from a PistonData that is valid as it stands, change
 * some of its values, encode it to NBT and pass it through movingPistonPreviewState with the
 * fixture's registry. The mesh cases use a one-quad mesher, which keeps the expected vertices and
 * indices down to sums that can be done by hand.
 */
#include "java/block_appearance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "java/java_state_registry.hpp"
#include "java/registry_test_support.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

using CubeFace = MinecraftDirectionalCubeAppearance::Face;
using Part = MinecraftMovingPistonAppearance::Part;

// The preview key wins over mode: export picks its own texture although mode is save, and invalid
// picks plain structure_block although mode is data. An unknown value such as other falls back to
// mode. Without a mode the block counts as load, and a name without minecraft: matches too.
TEST(BlockAppearanceTest, StructureBlockTextures) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"minecraft:structure_block[mode=save]", "structure_block_save"},
      {"minecraft:structure_block", "structure_block_load"},
      {"structure_block[mode=corner]", "structure_block_corner"},
      {"minecraft:structure_block[mode=save,preview_bedrock_structure_mode=export]",
       "tessaria_bedrock_structure_export"},
      {"minecraft:structure_block[mode=data,preview_bedrock_structure_mode=invalid]",
       "structure_block"},
      {"minecraft:structure_block[mode=data,preview_bedrock_structure_mode=other]",
       "structure_block_data"},
      {"minecraft:jigsaw[mode=save]", std::nullopt},
  };
  for (const auto& [state, expected] : cases) {
    EXPECT_EQ(structureBlockTextureName(state), expected) << state;
  }
}

// A jigsaw whose faces are told apart by texture, each mapped u = z, v = 1 - y.
std::optional<MinecraftDirectionalCubeAppearance::Table> jigsawTable() {
  // The faces differ in texture but share one pair of planes. A plane holds a, b, c, d for a*x +
  // b*y + c*z + d, so {0, 0, 1, 0} is u = z and {0, -1, 0, 1} is v = 1 - y.
  BlockTableMap<CubeFace> faces;
  for (const char* name : {"px", "nx", "py", "ny", "pz", "nz"}) {
    faces[name] = CubeFace{std::string("jigsaw_") + name, {0, 0, 1, 0}, {0, -1, 0, 1}};
  }
  MinecraftDirectionalCubeAppearance::Entry jigsaw;
  jigsaw.defaults = {{"orientation", "north_up"}};
  jigsaw.keys = {"orientation"};
  // The listed orientations share the same faces, so a texture that differs from the table can
  // come from the roll alone. down_east is left out and serves as the orientation without an
  // entry.
  for (const char* orientation : {"west_up", "east_up", "north_up", "south_up", "up_north"}) {
    jigsaw.states[std::string("orientation=") + orientation] = faces;
  }
  MinecraftDirectionalCubeAppearance::Entry log;
  log.keys = {"axis"};
  log.states["axis=x"] = faces;
  MinecraftDirectionalCubeAppearance::Table table;
  table.version = "26.3";
  table.blocks["minecraft:jigsaw"] = jigsaw;
  table.blocks["minecraft:oak_log"] = log;
  return table;
}

// A roll turns the jigsaw about the axis it faces along: faces on the ring take another face's
// texture, and the planes turn by the same number of steps. West and east roll about x, north
// about z. The expected planes come from rotateFacePlane itself, so what is checked here is the
// choice of axis and step count.
TEST(BlockAppearanceTest, JigsawRoll) {
  const auto table = jigsawTable();
  const std::array<float, 4> plainU{0, 0, 1, 0};
  // One step about x turns plainU {0, 0, 1, 0} into {0, -1, 0, 1}: the z coefficient moves to y
  // with its sign flipped, and d becomes (1 - (-1)) * 0.5 = 1. So u = z becomes u = 1 - y.
  const auto turnedX = [](const std::array<float, 4>& plane, int steps) {
    return rotateFacePlane(plane, steps, true);
  };

  const auto westRolled = directionalCubeFace(
      "minecraft:jigsaw[orientation=west_up,preview_bedrock_jigsaw_roll=1]", "pz", table);
  ASSERT_TRUE(westRolled.has_value());
  EXPECT_EQ(westRolled->texture, "jigsaw_py");
  EXPECT_EQ(westRolled->u, turnedX(plainU, 1));
  EXPECT_EQ(westRolled->v, turnedX({0, -1, 0, 1}, 1));
  // Faces off the ring keep their own texture; their mappings turn all the same.
  const auto westSide = directionalCubeFace(
      "minecraft:jigsaw[orientation=west_up,preview_bedrock_jigsaw_roll=1]", "px", table);
  ASSERT_TRUE(westSide.has_value());
  EXPECT_EQ(westSide->texture, "jigsaw_px");
  EXPECT_EQ(westSide->u, turnedX(plainU, 1));
  // East takes the opposite number of steps: three for a roll of one.
  const auto eastRolled = directionalCubeFace(
      "minecraft:jigsaw[orientation=east_up,preview_bedrock_jigsaw_roll=1]", "pz", table);
  ASSERT_TRUE(eastRolled.has_value());
  EXPECT_EQ(eastRolled->texture, "jigsaw_ny");
  // Three steps give {0, 1, 0, 0}, that is u = y, where one step would give u = 1 - y, so a roll
  // in the wrong direction shows up here.
  EXPECT_EQ(eastRolled->u, turnedX(plainU, 3));
  const auto northRolled = directionalCubeFace(
      "minecraft:jigsaw[orientation=north_up,preview_bedrock_jigsaw_roll=2]", "px", table);
  ASSERT_TRUE(northRolled.has_value());
  // plainU has no x or y part, so a turn about z gives it back unchanged; the texture is what
  // tells this roll from no roll.
  EXPECT_EQ(northRolled->texture, "jigsaw_nx");
  EXPECT_EQ(northRolled->u, rotateFacePlane(plainU, 2, false));

  // With orientation up_north a roll of 2 gives no face at all, whereas the unreadable roll x on
  // the same orientation below is ignored and the plain face comes back.
  EXPECT_FALSE(
      directionalCubeFace("minecraft:jigsaw[orientation=up_north,preview_bedrock_jigsaw_roll=2]",
                          "py", table)
          .has_value());
  // Rolls of 0, 4 and text are ignored. The state without an orientation uses the default
  // north_up, whose roll about z would leave pz and u = z as they are. The last state lacks the
  // namespace and is still found.
  for (const std::string state :
       {"minecraft:jigsaw[orientation=west_up,preview_bedrock_jigsaw_roll=0]",
        "minecraft:jigsaw[orientation=west_up,preview_bedrock_jigsaw_roll=4]",
        "minecraft:jigsaw[orientation=up_north,preview_bedrock_jigsaw_roll=x]",
        "minecraft:jigsaw[preview_bedrock_jigsaw_roll=1]", "jigsaw[orientation=west_up]"}) {
    const auto plain = directionalCubeFace(state, "pz", table);
    ASSERT_TRUE(plain.has_value()) << state;
    EXPECT_EQ(plain->texture, "jigsaw_pz") << state;
    EXPECT_EQ(plain->u, plainU) << state;
  }
  // No face is returned for a state with this other preview key, for an orientation the table
  // lacks, or for a face name outside the table's six.
  EXPECT_FALSE(
      directionalCubeFace("minecraft:jigsaw[orientation=west_up,preview_texture=x]", "pz", table)
          .has_value());
  EXPECT_FALSE(
      directionalCubeFace("minecraft:jigsaw[orientation=down_east]", "pz", table).has_value());
  EXPECT_FALSE(
      directionalCubeFace("minecraft:jigsaw[orientation=west_up]", "top", table).has_value());
  EXPECT_EQ(
      directionalCubeFace("minecraft:oak_log[axis=x,preview_bedrock_jigsaw_roll=1]", "pz", table)
          ->texture,
      "jigsaw_pz");
  EXPECT_FALSE(directionalCubeFace("minecraft:oak_log[axis=y]", "pz", table).has_value());
  EXPECT_FALSE(directionalCubeFace("minecraft:oak_log[axis=x]", "pz", std::nullopt).has_value());
}

// Builds the block entity data of a moving piston. The defaults describe a valid one: stone pushed
// towards facing 5, which is east, a quarter of the way. The tags are optionals so that a test can
// drop one with reset() or give it another NBT type.
struct PistonData {
  std::optional<JavaNBT> facing = JavaNBT::ofByte(5);
  std::optional<JavaNBT> progress = JavaNBT::ofFloat(0.25f);
  std::optional<JavaNBT> extending = JavaNBT::ofByte(1);
  std::optional<JavaNBT> source = JavaNBT::ofByte(0);
  std::optional<JavaNBT> blockState = JavaNBT::ofString("minecraft:stone");
  std::string id = "minecraft:piston";
  // Has to equal the data version of the fixture's registry, since lookup returns null for other
  // versions and no parts would come out.
  std::int64_t dataVersion = safePlacementDataVersion;
  std::int64_t turns = 0;

  MinecraftBlockEntityData data() const {
    JavaNBTCompound root;
    root.set("id", JavaNBT::ofString(id));
    root.set("x", JavaNBT::ofInt(0));
    root.set("y", JavaNBT::ofInt(0));
    root.set("z", JavaNBT::ofInt(0));
    const std::pair<const char*, const std::optional<JavaNBT>*> tags[] = {
        {"facing", &facing},
        {"progress", &progress},
        {"extending", &extending},
        {"source", &source},
        {"blockState", &blockState}};
    for (const auto& [name, value] : tags) {
      if (*value) root.set(name, **value);
    }
    return {dataVersion, NBTWriter::encodeRoot(root, false), turns};
  }
};

// Gives the piston tests a registry and a lookup that hands it out for its own data version and
// returns null otherwise. lookup captures this and points into registry, so it is usable as long
// as the fixture object lives.
class MovingPistonTest : public ::testing::Test {
 protected:
  std::vector<Part> parts(const PistonData& piston) const {
    return movingPistonPreviewState(piston.data(), lookup);
  }
  MinecraftJavaStateRegistry registry = TestingSupport::testRegistry();
  std::function<const MinecraftJavaStateRegistry*(std::int64_t)> lookup =
      [this](std::int64_t version) {
        return version == registry.dataVersion ? &registry : nullptr;
      };
};

// The offset runs along facing and measures the way still to go: progress - 1 when extending, 1 -
// progress when retracting. With progress 0.25 and facing east that is -0.75 or 0.75 in x, and at
// progress 1 it is 0. The cases also vary the number types of the tags.
TEST_F(MovingPistonTest, MovedBlocks) {
  PistonData pushed;
  EXPECT_EQ(parts(pushed), (std::vector<Part>{{BlockID("minecraft:stone"), {-0.75f, 0, 0}}}));
  PistonData pulled;
  pulled.extending = JavaNBT::ofInt(0);
  EXPECT_EQ(parts(pulled), (std::vector<Part>{{BlockID("minecraft:stone"), {0.75f, 0, 0}}}));
  PistonData up;
  up.facing = JavaNBT::ofLong(1);
  up.progress = JavaNBT::ofDouble(1.0);
  EXPECT_EQ(parts(up), (std::vector<Part>{{BlockID("minecraft:stone"), {0, 0, 0}}}));

  // A block state may also be a compound with Name and Properties. The result has the missing
  // namespace added and half, shape and waterlogged filled in. Progress 0 puts the block a full
  // step back, at -1.
  PistonData compound;
  JavaNBTCompound properties;
  properties.set("facing", JavaNBT::ofString("east"));
  JavaNBTCompound blockState;
  blockState.set("Name", JavaNBT::ofString("oak_stairs"));
  blockState.set("Properties", JavaNBT::ofCompound(properties));
  compound.blockState = JavaNBT::ofCompound(blockState);
  compound.progress = JavaNBT::ofByte(0);
  EXPECT_EQ(
      parts(compound),
      (std::vector<Part>{
          {BlockID(
               "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]"),
           {-1, 0, 0}}}));

  // A quarter turn of the data turns both the block and its way: north becomes east.
  PistonData turned;
  turned.turns = 1;
  turned.facing = JavaNBT::ofByte(2);
  turned.blockState = JavaNBT::ofString("minecraft:oak_stairs[facing=north]");
  const std::vector<Part> turnedParts = parts(turned);
  ASSERT_EQ(turnedParts.size(), 1u);
  EXPECT_EQ(turnedParts[0].offset, (Vec3f{-0.75f, 0, 0}));
  EXPECT_EQ(blockStateValue("facing", turnedParts[0].block.raw()),
            std::optional<std::string_view>("east"));
}

// A moving head is short at progress 0.5 and long at 0.75. For a retracting base it is the other
// way round, short at 0.5 and long at 0.49, because the head comes back in as progress grows.
TEST_F(MovingPistonTest, PistonHeadsAndBases) {
  PistonData head;
  head.blockState = JavaNBT::ofString("minecraft:piston_head[facing=east]");
  head.progress = JavaNBT::ofFloat(0.5f);
  EXPECT_EQ(
      parts(head),
      (std::vector<Part>{
          {BlockID("minecraft:piston_head[facing=east,short=true,type=normal]"), {-0.5f, 0, 0}}}));
  head.progress = JavaNBT::ofFloat(0.75f);
  // raw() is compared as text, so the order of the properties counts: facing, short, type for a
  // head read from the data, but facing, type, short for the head built for a base below.
  EXPECT_EQ(parts(head)[0].block.raw(),
            "minecraft:piston_head[facing=east,short=false,type=normal]");

  PistonData base;
  base.source = JavaNBT::ofByte(1);
  base.extending = JavaNBT::ofByte(0);
  base.progress = JavaNBT::ofFloat(0.5f);
  base.blockState = JavaNBT::ofString("minecraft:sticky_piston[facing=east]");
  // A retracting source piston gives two parts: first the moving head, then the base, which stays
  // at offset 0 with extended=true.
  EXPECT_EQ(
      parts(base),
      (std::vector<Part>{
          {BlockID("minecraft:piston_head[facing=east,type=sticky,short=true]"), {0.5f, 0, 0}},
          {BlockID("minecraft:sticky_piston[extended=true,facing=east]"), {0, 0, 0}}}));
  base.progress = JavaNBT::ofFloat(0.49f);
  // The built head takes its facing from the block state, here west, while the facing tag still
  // says east.
  base.blockState = JavaNBT::ofString("minecraft:piston[extended=false,facing=west]");
  const std::vector<Part> longHead = parts(base);
  ASSERT_EQ(longHead.size(), 2u);
  EXPECT_EQ(longHead[0].block.raw(), "minecraft:piston_head[facing=west,type=normal,short=false]");
  EXPECT_EQ(longHead[1].block.raw(), "minecraft:piston[extended=true,facing=west]");
  base.blockState = JavaNBT::ofString("minecraft:stone");
  EXPECT_TRUE(parts(base).empty());
}

// Each case changes one thing in a piston that would otherwise produce a part, so an empty result
// can be traced to that change.
TEST_F(MovingPistonTest, NothingToDrawForBadData) {
  std::vector<std::pair<std::string, PistonData>> cases;
  const auto add = [&cases](std::string label, auto change) {
    PistonData piston;
    change(piston);
    cases.emplace_back(std::move(label), piston);
  };
  add("other entity", [](PistonData& p) { p.id = "minecraft:chest"; });
  add("no registry", [](PistonData& p) { p.dataVersion = 4440; });
  add("no facing", [](PistonData& p) { p.facing.reset(); });
  add("facing 6", [](PistonData& p) { p.facing = JavaNBT::ofByte(6); });
  // A float is refused for facing even though its value 5 would be in range, whereas progress
  // accepts several number types.
  add("facing as float", [](PistonData& p) { p.facing = JavaNBT::ofFloat(5); });
  add("progress 1.5", [](PistonData& p) { p.progress = JavaNBT::ofDouble(1.5); });
  add("progress -0.1", [](PistonData& p) { p.progress = JavaNBT::ofDouble(-0.1); });
  add("progress NaN", [](PistonData& p) { p.progress = JavaNBT::ofDouble(std::nan("")); });
  add("progress as text", [](PistonData& p) { p.progress = JavaNBT::ofString("0.5"); });
  add("extending 2", [](PistonData& p) { p.extending = JavaNBT::ofByte(2); });
  add("no source", [](PistonData& p) { p.source.reset(); });
  add("no block", [](PistonData& p) { p.blockState.reset(); });
  add("block as number", [](PistonData& p) { p.blockState = JavaNBT::ofInt(1); });
  add("block with an entity",
      [](PistonData& p) { p.blockState = JavaNBT::ofString("minecraft:chest"); });
  add("air", [](PistonData& p) { p.blockState = JavaNBT::ofString("minecraft:air"); });
  add("moving piston",
      [](PistonData& p) { p.blockState = JavaNBT::ofString("minecraft:moving_piston"); });
  add("unknown block",
      [](PistonData& p) { p.blockState = JavaNBT::ofString("minecraft:nothing"); });
  add("invalid state",
      [](PistonData& p) { p.blockState = JavaNBT::ofString("minecraft:oak_stairs[facing=up]"); });
  add("preview key", [](PistonData& p) {
    p.blockState = JavaNBT::ofString("minecraft:stone[preview_texture=x]");
  });
  add("non-text property", [](PistonData& p) {
    JavaNBTCompound properties;
    properties.set("facing", JavaNBT::ofInt(1));
    JavaNBTCompound state;
    state.set("Name", JavaNBT::ofString("minecraft:oak_stairs"));
    state.set("Properties", JavaNBT::ofCompound(properties));
    p.blockState = JavaNBT::ofCompound(state);
  });
  add("compound without a name", [](PistonData& p) { p.blockState = JavaNBT::ofCompound({}); });
  // Four quarter turns are refused, not counted as none.
  add("turned too far", [](PistonData& p) { p.turns = 4; });
  for (const auto& [label, piston] : cases) EXPECT_TRUE(parts(piston).empty()) << label;
  EXPECT_TRUE(movingPistonPreviewState(std::nullopt, lookup).empty());
  // A lone 0x0a is the type byte of an NBT compound with nothing after it. Data cut off like this
  // gives an empty list, not an exception.
  EXPECT_TRUE(movingPistonPreviewState(
                  MinecraftBlockEntityData{safePlacementDataVersion, "\x0a", 0}, lookup)
                  .empty());
}

// A stand-in for the preview's single-block mesher: one unit quad on the block's top.
MeshData fakeBlockMesh(const BlockID& block) {
  // The indices are local, 0 to 3, and the material key is the block itself, so a test can see how
  // far the indices were shifted and which block a submesh came from.
  MeshData mesh;
  mesh.positions = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
  mesh.normals.assign(4, Vec3f{0, 1, 0});
  mesh.uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  mesh.submeshes.push_back({MaterialKey(block), {0, 1, 2, 0, 2, 3}});
  return mesh;
}

// The mesh already holds three vertices, so appended indices start at 3 for the first part and at
// 3 + 4 = 7 for the second. The existing submesh stays first and each part adds one of its own.
TEST(BlockAppearanceMeshTest, AppendsPartsShiftedAndScaled) {
  MeshData mesh;
  mesh.positions = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  mesh.normals.assign(3, Vec3f{0, 0, 1});
  mesh.uvs.assign(3, Vec2f{});
  mesh.submeshes.push_back({MaterialKey::parse("existing"), {0, 1, 2}});
  const std::vector<Part> parts{{BlockID("minecraft:piston_head[facing=east]"), {0.5f, 0, 0}},
                                {BlockID("minecraft:piston[extended=true]"), {0, 0, 0}}};
  std::vector<std::string> meshed;
  appendMovingPistonParts(mesh, parts, 2, -1, 3, 0.5f, [&meshed](const BlockID& block) {
    meshed.push_back(block.raw());
    return fakeBlockMesh(block);
  });
  EXPECT_EQ(meshed, (std::vector<std::string>{"minecraft:piston_head[facing=east]",
                                              "minecraft:piston[extended=true]"}));
  ASSERT_EQ(mesh.positions.size(), 11u);
  EXPECT_EQ(mesh.positions[3],
            (Vec3f{1.25f, 0, 1.5f}));  // ((2 + 0.5 + 0), (-1 + 0 + 1), (3 + 0 + 0)) * 0.5
  EXPECT_EQ(mesh.positions[5], (Vec3f{1.75f, 0, 2.0f}));
  EXPECT_EQ(mesh.positions[7], (Vec3f{1.0f, 0, 1.5f}));
  EXPECT_EQ(mesh.normals.size(), 11u);
  EXPECT_EQ(mesh.uvs.size(), 11u);
  ASSERT_EQ(mesh.submeshes.size(), 3u);
  EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "minecraft:piston_head[facing=east]");
  EXPECT_EQ(mesh.submeshes[1].indices, (std::vector<std::uint32_t>{3, 4, 5, 3, 5, 6}));
  EXPECT_EQ(mesh.submeshes[2].indices, (std::vector<std::uint32_t>{7, 8, 9, 7, 9, 10}));

  // A scale that is not above zero and finite counts as one.
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
    MeshData single;
    appendMovingPistonParts(single, {parts[1]}, 1, 2, 3, scale, fakeBlockMesh);
    ASSERT_EQ(single.positions.size(), 4u);
    // The quad's first corner (0, 1, 0) moved by (1, 2, 3) and scaled by 1.
    EXPECT_EQ(single.positions[0], (Vec3f{1, 3, 3}));
  }
}

// The second half needs the shipped registry and is skipped without one. The check without data
// comes first because it does not depend on it.
TEST(BlockAppearanceMeshTest, AppendsTheEntityDataParts) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  MeshData mesh;
  // Without data nothing is meshed.
  appendMovingPistonParts(mesh, std::nullopt, 0, 0, 0, 1.0f, [](const BlockID&) -> MeshData {
    ADD_FAILURE() << "nothing to mesh";
    return {};
  });
  EXPECT_TRUE(mesh.positions.empty());
  if (registry == nullptr) GTEST_SKIP() << "no shipped registry";
  PistonData pushed;
  appendMovingPistonParts(mesh, pushed.data(), 4, 0, 0, 1.0f, fakeBlockMesh);
  ASSERT_EQ(mesh.positions.size(), 4u);
  // x is the block position 4 plus the offset 0.25 - 1 = -0.75; y = 1 is the top of the quad.
  EXPECT_EQ(mesh.positions[0], (Vec3f{3.25f, 1, 0}));
  EXPECT_EQ(mesh.submeshes[0].materialKey.text(), "minecraft:stone");
}

}  // namespace
}  // namespace Tessaria
