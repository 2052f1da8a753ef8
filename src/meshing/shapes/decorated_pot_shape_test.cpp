/*
 * Checks which pattern a sherd value yields and how those patterns appear on a drawn pot. The pot
 * tests render through renderSpecialBlocks, with block entities built by potEntity or with the
 * preview property in the state, and then pick the glyph squares out of the mesh with squaresOf.
 * Expected counts come from the glyph table through drawnSquares, so redrawing a glyph does not
 * break them. Further cases cover several pots in one mesh, the turn with the facing, and water
 * around the body.
 */
#include "meshing/shapes/decorated_pot_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meshing/core/preview_block_tables.hpp"
#include "meshing/shapes/shape_test_support.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::quadsOf;

// The sherd squares of a pot mesh: the quads whose texture coordinates all sit at the middle.
std::vector<Testing::Quad> squaresOf(const MeshData& mesh) {
  std::vector<Testing::Quad> squares;
  for (const auto& quad : quadsOf(mesh))
    if (quad.uvs[0] == Vec2f{0.5F, 0.5F} && quad.uvs[2] == Vec2f{0.5F, 0.5F})
      squares.push_back(quad);
  return squares;
}

// Dereferences the lookup without a check, so the pattern must be one that has a glyph.
std::size_t drawnSquares(std::string_view pattern) {
  std::size_t count = 0;
  for (const std::string_view row : *potteryPatternGlyph(pattern))
    for (const char c : row) count += c == '#' ? 1 : 0;
  return count;
}

// Renders one pot at the origin with no neighbours. Without entities, only the state's preview
// property can put sherds on it.
MeshData drawPot(std::string_view state, const BlockEntityMap* entities = nullptr) {
  StateMap around{{{0, 0, 0}, std::string(state)}};
  const std::vector<SpecialEntry> entries{{{0, 0, 0}, BlockID::fromRaw(state)}};
  MeshData mesh;
  renderSpecialBlocks(entries, mesh, &around, nullptr, 1, entities);
  return mesh;
}

// Takes a value of whatever tag the test wants under "sherds", including wrong ones, and files the
// entity under the origin, where drawPot places its pot.
BlockEntityMap potEntity(JavaNBT sherds) {
  JavaNBTCompound root;
  root.set("id", JavaNBT::ofString("minecraft:decorated_pot"));
  root.set("x", JavaNBT::ofInt(0));
  root.set("y", JavaNBT::ofInt(0));
  root.set("z", JavaNBT::ofInt(0));
  root.set("sherds", std::move(sherds));
  return {{{0, 0, 0}, MinecraftBlockEntityData{4189, NBTWriter::encodeRoot(root, false), 0}}};
}

// Without components the key is left out entirely, which differs from an empty compound and makes
// the reader go by the id.
JavaNBT stack(std::string_view id, std::optional<JavaNBTCompound> components = std::nullopt) {
  JavaNBTCompound item;
  item.set("id", JavaNBT::ofString(id));
  if (components) item.set("components", JavaNBT::ofCompound(*components));
  return JavaNBT::ofCompound(item);
}

TEST(PotSherdPattern, ValuesAndNamespaces) {
  // Only the presence of this key matters to the reader, so an empty compound is enough.
  JavaNBTCompound removed;
  removed.set("!minecraft:provides_pottery_pattern", JavaNBT::ofCompound({}));
  JavaNBTCompound named;
  named.set("minecraft:provides_pottery_pattern", JavaNBT::ofString("minecraft:heart"));
  // Paired below with a valid angler id to show that an unusable component does not fall back to
  // the id.
  JavaNBTCompound wrongType;
  wrongType.set("minecraft:provides_pottery_pattern", JavaNBT::ofInt(3));
  struct Case {
    JavaNBT value;
    std::optional<std::string_view> pattern;
  };
  std::vector<Case> cases;
  cases.push_back({JavaNBT::ofString("blade_pottery_sherd"), "blade"});
  cases.push_back({JavaNBT::ofString("minecraft:blade_pottery_sherd"), "blade"});
  cases.push_back({JavaNBT::ofString("other:blade_pottery_sherd"), std::nullopt});
  cases.push_back({JavaNBT::ofString("minecraft:brick"), std::nullopt});
  cases.push_back({JavaNBT::ofString("minecraft:unknown_pottery_sherd"), std::nullopt});
  cases.push_back({JavaNBT::ofString("_pottery_sherd"), std::nullopt});
  cases.push_back({stack("minecraft:angler_pottery_sherd"), "angler"});
  cases.push_back({stack("minecraft:angler_pottery_sherd", removed), std::nullopt});
  cases.push_back({stack("minecraft:brick", named), "heart"});
  cases.push_back({stack("minecraft:angler_pottery_sherd", wrongType), std::nullopt});
  cases.push_back({JavaNBT::ofCompound({}), std::nullopt});
  cases.push_back({JavaNBT::ofInt(7), std::nullopt});
  for (const Case& c : cases) EXPECT_EQ(potSherdPatternName(&c.value), c.pattern);
  EXPECT_EQ(potSherdPatternName(nullptr), std::nullopt);
  EXPECT_EQ(potteryPatternGlyph("nothing"), nullptr);
}

TEST(DecoratedPot, SherdSourcesPickTheSides) {
  // The first piece belongs to the back, which for a pot without a facing lies at low z. The
  // bricks yield no pattern, so the angler's 22 squares are all that this value draws.
  const std::string angler =
      "minecraft:decorated_pot[preview_bedrock_pot_sherds=minecraft:angler_pottery_sherd/"
      "minecraft:brick/minecraft:brick/minecraft:brick]";
  // Skulls appear in no expected count, so using this short list instead of the preview would show
  // up as a mismatch.
  std::vector<JavaNBT> three;
  for (int i = 0; i < 3; ++i) three.push_back(JavaNBT::ofString("minecraft:skull_pottery_sherd"));
  std::vector<JavaNBT> four;
  for (std::string_view id :
       {"minecraft:brick", "minecraft:brick", "minecraft:brick", "minecraft:heart_pottery_sherd"})
    four.push_back(JavaNBT::ofString(id));
  // Names one side only. The miner's 16 squares come from here and the angler's 22 from the
  // preview, 38 together.
  JavaNBTCompound bySide;
  bySide.set("left", stack("minecraft:miner_pottery_sherd"));
  BlockEntityMap broken{{{0, 0, 0}, MinecraftBlockEntityData{4189, "\x0a\x00", 0}}};
  const BlockEntityMap listOfThree = potEntity(JavaNBT::ofList(NBTTag::string, std::move(three)));
  const BlockEntityMap listOfFour = potEntity(JavaNBT::ofList(NBTTag::string, std::move(four)));
  const BlockEntityMap compound = potEntity(JavaNBT::ofCompound(bySide));
  // A number under "sherds" is neither list nor compound and must leave the preview in force.
  const BlockEntityMap wrongType = potEntity(JavaNBT::ofInt(1));
  struct Case {
    std::string_view what;
    std::string state;
    const BlockEntityMap* entities;
    std::size_t squares;
    float z;  // of every square, or NaN when they lie elsewhere
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases{
      {"plain", "minecraft:decorated_pot", nullptr, 0, nan},
      {"preview angler on the back", angler, nullptr, drawnSquares("angler"), 0.0621875F},
      {"three pieces", "minecraft:decorated_pot[preview_bedrock_pot_sherds=a/b/c]", nullptr, 0,
       nan},
      {"list of three falls back", angler, &listOfThree, drawnSquares("angler"), 0.0621875F},
      {"list of four", angler, &listOfFour, drawnSquares("heart"), 0.9378125F},
      {"compound by side, others from preview", angler, &compound,
       drawnSquares("miner") + drawnSquares("angler"), nan},
      {"sherds of another type", angler, &wrongType, drawnSquares("angler"), 0.0621875F},
      {"unreadable entity", angler, &broken, drawnSquares("angler"), 0.0621875F},
  };
  for (const Case& c : cases) {
    const MeshData mesh = drawPot(c.state, c.entities);
    const auto squares = squaresOf(mesh);
    EXPECT_EQ(squares.size(), c.squares) << c.what;
    // The body adds the same 108 quads in every case, so sherds may only add squares and must not
    // replace part of the pot.
    EXPECT_EQ(quadsOf(mesh).size(), 18 * 6 + c.squares) << c.what;
    // NaN is unequal even to itself, so the marker has to be recognised with isnan.
    if (std::isnan(c.z)) continue;
    for (const auto& square : squares)
      for (const Vec3f& p : square.corners) EXPECT_NEAR(p.z, c.z, 1e-6) << c.what;
  }
}

// Pots of one state share their drawing, except the one whose block entity shows sherds.
TEST(DecoratedPot, ABlockEntityShowsOnlyOnItsOwnPot) {
  const std::string state = "minecraft:decorated_pot[facing=north]";
  std::vector<JavaNBT> sides;
  for (std::string_view id :
       {"minecraft:brick", "minecraft:brick", "minecraft:brick", "minecraft:heart_pottery_sherd"})
    sides.push_back(JavaNBT::ofString(id));
  BlockEntityMap entities = potEntity(JavaNBT::ofList(NBTTag::string, std::move(sides)));
  // Moves the entity to the middle pot. Its stored x still says 0, so what ties it to a pot here
  // is the map key.
  entities[{2, 0, 0}] = entities.at({0, 0, 0});
  entities.erase({0, 0, 0});
  StateMap around;
  std::vector<SpecialEntry> entries;
  for (std::int64_t x : {0, 2, 4}) {
    around[{x, 0, 0}] = state;
    entries.push_back({{x, 0, 0}, BlockID::fromRaw(state)});
  }
  MeshData mesh;
  renderSpecialBlocks(entries, mesh, &around, nullptr, 1, &entities);
  std::array<std::size_t, 3> squares{};
  // Pots stand at x = 0, 2 and 4, each one wide, so half the x coordinate cut to an integer is the
  // pot's index: 2.3 gives 1 and 4.7 gives 2.
  for (const auto& square : squaresOf(mesh))
    ++squares[static_cast<std::size_t>(square.corners[0].x / 2)];
  EXPECT_EQ(squares, (std::array<std::size_t, 3>{0, drawnSquares("heart"), 0}));
}

TEST(DecoratedPot, SquaresFaceOutwardOnTheTurnedSide) {
  struct Case {
    std::string_view facing;
    Vec3f normal;
    float x;
    float z;
    std::string_view suffix;
  };
  // Marks the axis along which the squares spread over their side, where no single coordinate can
  // be expected.
  const float nan = std::nanf("");
  for (const Case& c : {Case{"north", {0, 0, 1}, nan, 0.9378125F, "|pz"},
                        Case{"east", {-1, 0, 0}, 0.0621875F, nan, "|nx"},
                        Case{"south", {0, 0, -1}, nan, 0.0621875F, "|nz"}}) {
    // The sherd is the fourth piece, the front. The pieces a, b and c lack the sherd suffix and
    // draw nothing, so the count is exactly the prize glyph's 33 squares.
    const MeshData mesh =
        drawPot("minecraft:decorated_pot[facing=" + std::string(c.facing) +
                ",preview_bedrock_pot_sherds=a/b/c/minecraft:prize_pottery_sherd]");
    const auto squares = squaresOf(mesh);
    ASSERT_EQ(squares.size(), drawnSquares("prize")) << c.facing;
    for (const auto& square : squares) {
      EXPECT_NEAR(square.normal.x, c.normal.x, 1e-6) << c.facing;
      EXPECT_NEAR(square.normal.z, c.normal.z, 1e-6) << c.facing;
      EXPECT_TRUE(square.key.ends_with(c.suffix)) << square.key;
      EXPECT_NE(square.key.find("preview_texture=tessaria_pot_inner"), std::string::npos);
      for (const Vec3f& p : square.corners) {
        if (!std::isnan(c.x)) {
          EXPECT_NEAR(p.x, c.x, 1e-6) << c.facing;
        }
        if (!std::isnan(c.z)) {
          EXPECT_NEAR(p.z, c.z, 1e-6) << c.facing;
        }
        // The glyph grid runs from 9.2 sixteenths down nine rows of 0.8 to 2.0.
        EXPECT_GE(p.y, 2.0F / 16 - 1e-6F);
        EXPECT_LE(p.y, 9.2F / 16 + 1e-6F);
      }
    }
  }
}

TEST(DecoratedPot, WaterFilledPotKeepsItsBodyDry) {
  const MeshData mesh = drawPot("minecraft:decorated_pot[waterlogged=true]");
  bool water = false;
  for (const auto& submesh : mesh.submeshes)
    water = water || submesh.materialKey.text().starts_with("minecraft:water");
  // Without this the loop below could pass simply because no water was drawn.
  EXPECT_TRUE(water);
  // No water vertex lies inside a solid part of the pot.
  for (const auto& quad : quadsOf(mesh)) {
    if (!quad.key.starts_with("minecraft:water")) continue;
    for (const Vec3f& p : quad.corners)
      for (const auto& box : Meshing::decoratedPotSolidBoxes()) {
        // Each box is shrunk by a thousandth of a sixteenth on every side, so water touching a
        // wall's surface is allowed and only vertices within the solid fail.
        const bool inside = p.x * 16 > box[0] + 1e-3F && p.x * 16 < box[3] - 1e-3F &&
                            p.y * 16 > box[1] + 1e-3F && p.y * 16 < box[4] - 1e-3F &&
                            p.z * 16 > box[2] + 1e-3F && p.z * 16 < box[5] - 1e-3F;
        EXPECT_FALSE(inside) << quad.key;
      }
  }
}

}  // namespace
}  // namespace Tessaria
