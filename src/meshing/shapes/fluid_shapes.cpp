/*
 * Builds the visible surface of one water or lava cell from its own state and the neighbours read
 * through the input. Each neighbour is reduced to a StateFacts record, taken from the cache when
 * there is one, and the corner heights, flow direction and hidden faces are decided from those
 * facts. appendFluidSurface turns the results into top, bottom and side quads. appendFluidBlock
 * wraps it: when statue parts or a decorated pot's neck reach into the cell, the surface goes to a
 * scratch mesh first and only what lies outside those boxes is passed on.
 */
#include "meshing/shapes/fluid_shapes.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/preview_block_tables.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/core/waterlogging.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/statue_water.hpp"
#include "meshing/shapes/water_cut.hpp"

namespace Tessaria::Shapes {

namespace {

bool isAirName(std::string_view plain) noexcept {
  return plain == "air" || plain == "cave_air" || plain == "void_air";
}

// Without a cache the facts are computed anew on each call. They hold views into the state text,
// so they must not outlive it.
StateFacts factsOf(std::string_view state, StateFactsCache* facts) {
  return facts != nullptr ? facts->of(state) : StateFactsCache::compute(state);
}

bool isDoubleSlab(std::string_view plain, std::string_view state) {
  return plain.ends_with("_slab") && blockStateValue("type", state) == "double";
}

// Solid for the corner average beyond plain cubes: the blocks water stands against in the game.
bool holdsBackFluid(std::string_view name) {
  // The name ending narrows the flow blocker table to its signs; other flow blockers are not taken
  // as holding fluid back on that ground alone.
  if (name.ends_with("_sign") && Meshing::fluidFlowBlockers().contains(name)) return true;
  static constexpr std::array<std::string_view, 9> named{
      "minecraft:sculk_sensor", "minecraft:calibrated_sculk_sensor", "minecraft:sculk_shrieker",
      "minecraft:sculk_vein",   "minecraft:mangrove_roots",          "minecraft:barrier",
      "minecraft:sulfur_spike", "minecraft:decorated_pot",           "minecraft:conduit"};
  for (const std::string_view n : named)
    if (name == n) return true;
  return chestBlocks().contains(name) || name.ends_with("_shelf") ||
         copperGrateBlocks().contains(name);
}

// Stands in for cells the lookup has no state for, which the flow treats like air. The table is
// asked once and the answer kept.
bool airStopsFlow() {
  static const bool stops = Meshing::fluidFlowBlockers().contains("minecraft:air");
  return stops;
}

// Lava matches by name only, whereas water also matches blocks that are filled with it. A double
// slab leaves no room for water, so it is refused even when its state is waterlogged.
bool sameFluid(const StateFacts& facts, std::string_view fluid) {
  if (facts.plain == fluid) return true;
  if (fluid != "water" || facts.doubleSlab) return false;
  return facts.waterFilledState;
}

}  // namespace

// Reads facts.plainCube, which must be filled in beforehand. Of the two names, only `plain` may be
// stored: `name` can point into the local `storage`, which is gone on return.
void addFluidFacts(std::string_view state, StateFacts& facts) {
  const std::string_view plain = plainBlockName(state);
  std::string storage;
  const std::string_view name = namespacedBlockName(state, storage);
  facts.plain = plain;
  facts.doubleSlab = isDoubleSlab(plain, state);
  facts.air = isAirName(plain);
  facts.leaves = name.ends_with("_leaves");
  const bool airState =
      state.find('[') == std::string_view::npos &&
      (name == "minecraft:air" || name == "minecraft:cave_air" || name == "minecraft:void_air");
  facts.solidForFluid = !airState && (facts.doubleSlab || facts.plainCube);
  facts.holdsBackFluid = holdsBackFluid(name);
  facts.stopsFlow = Meshing::fluidFlowBlockers().contains(name);
  if (name.ends_with("_shelf")) {
    const std::string_view facing = blockStateValue("facing", state).value_or("north");
    static constexpr std::array<std::string_view, 4> facings{"north", "east", "south", "west"};
    // 4 marks a shelf whose facing is not one of the four names, so it remains recognisable as a
    // shelf but hides no face. Values 0 to 3 later index compassDirections, so both lists must
    // keep the same order.
    facts.shelfFacing = 4;
    for (std::size_t i = 0; i < facings.size(); ++i)
      if (facing == facings[i]) facts.shelfFacing = static_cast<std::int8_t>(i);
  }
  // Kept for non-fluids too: a waterlogged block gets 8/9 here and so counts like a full source in
  // heights and flow.
  facts.fluidHeight = fluidHeight(state);
}

bool isSameFluid(std::optional<std::string_view> state, std::string_view fluid,
                 StateFactsCache* facts) {
  if (!state) return false;
  return sameFluid(factsOf(*state, facts), fluid);
}

float fluidHeight(std::string_view state) {
  const std::string_view plain = plainBlockName(state);
  constexpr float full = 8.0F / 9.0F;
  if (plain != "water" && plain != "lava") return full;
  // A missing level reads as 0 and gives 8/9, as does an unreadable one. Level 1 gives 7/9 and
  // level 7 gives 1/9; 8 and above return to 8/9.
  const std::optional<long> read = readStateInteger(blockStateValue("level", state).value_or("0"));
  if (!read) return full;
  const long level = *read;
  if (level >= 1 && level <= 7) return static_cast<float>(8 - level) / 9.0F;
  return full;
}

bool isSolidForFluid(std::string_view state, StateFactsCache* facts) {
  return factsOf(state, facts).solidForFluid;
}

// The difference between 0 and −1 matters to the average: an open cell pulls the corner down,
// while a solid one is left out and lets the fluid stand against it. The fluid test comes first,
// so a waterlogged block counts as fluid even if it would also hold fluid back.
float fluidCornerSample(const ShapeInput& in, const V3i& offset, std::string_view fluid) {
  const V3i p = offsetCell(in.cell, offset);
  const std::optional<std::string_view> state =
      offset == V3i{0, 0, 0} ? std::optional<std::string_view>(in.state) : in.neighbours.at(p);
  if (!state) return 0;
  const StateFacts facts = in.factsOf(*state);
  if (sameFluid(facts, fluid)) {
    // With the same fluid on top, the column has no surface here and fills the cell to its
    // ceiling, whatever its level.
    if (isSameFluid(in.neighbours.at(offsetCell(p, {0, 1, 0})), fluid, in.facts)) return 1;
    return facts.fluidHeight;
  }
  if (facts.air) return 0;
  if (facts.holdsBackFluid || facts.solidForFluid) return -1;
  return 0;
}

namespace {

// The corner height from the own sample and a sampler of the neighbours by offset.
template <class Sample>
float cornerHeight(float own, const V3i& side1, const V3i& side2, const V3i& diagonal,
                   Sample&& sample) {
  // Any sample of 1 settles the corner at once, so a falling column and the cells beside it meet
  // at full height.
  if (own >= 1) return 1;
  const float s1 = sample(side1);
  const float s2 = sample(side2);
  if (s1 >= 1 || s2 >= 1) return 1;
  std::array<float, 4> values{own, s1, s2, -1};
  // The diagonal cell counts only when fluid can reach it through one of the two sides; otherwise
  // its slot keeps −1 and is skipped below.
  if (s1 > 0 || s2 > 0) {
    const float s3 = sample(diagonal);
    if (s3 >= 1) return 1;
    values[3] = s3;
  }
  float sum = 0;
  float weights = 0;
  for (const float value : values) {
    if (value < 0) continue;
    // Heights from 0.8 weigh tenfold, which takes in 8/9 but not 7/9, so full cells dominate. Own
    // 8/9 beside one open and one solid side gives (8.89 + 0) / 11, about 0.81.
    const float weight = value >= 0.8F ? 10.0F : 1.0F;
    sum += value * weight;
    weights += weight;
  }
  // `own` must not be negative: it is what guarantees a weight of at least 1 when both sides are
  // solid.
  return sum / weights;
}

}  // namespace

float fluidCornerHeight(const ShapeInput& in, float own, const V3i& side1, const V3i& side2,
                        const V3i& diagonal, std::string_view fluid) {
  return cornerHeight(own, side1, side2, diagonal,
                      [&](const V3i& offset) { return fluidCornerSample(in, offset, fluid); });
}

bool isFluidFaceHidden(const ShapeInput& in, const V3i& offset, std::string_view fluid) {
  const std::optional<std::string_view> state = in.neighbours.at(offsetCell(in.cell, offset));
  if (!state) return false;
  const StateFacts facts = in.factsOf(*state);
  if (sameFluid(facts, fluid)) return true;
  // A shelf hides the face only when it faces away from the fluid, turning its back to it: one
  // lying north of the cell must face north. This is settled before the general rule, so a shelf
  // never reaches the solidity test.
  if (facts.shelfFacing >= 0) {
    if (facts.shelfFacing > 3) return false;
    const V3i& d = compassDirections[static_cast<std::size_t>(facts.shelfFacing)].offset;
    return offset.y == 0 && offset.x == d.x && offset.z == d.z;
  }
  // Leaves and glass can count as solid for the heights, yet the fluid shows through them, so its
  // face stays.
  if (facts.leaves) return false;
  return facts.solidForFluid && !facts.glassOrWater;
}

namespace {

// The surface's height at its four corners (x, z of 0 or 1).
struct FluidCorners {
  float h00 = 1;
  float h10 = 1;
  float h01 = 1;
  float h11 = 1;
};

FluidCorners fluidCorners(const ShapeInput& in, std::string_view fluid) {
  FluidCorners corners;
  const float own = fluidCornerSample(in, {0, 0, 0}, fluid);
  if (own >= 1) return corners;
  // Each of the eight cells around is sampled at most once for the four corners.
  std::array<float, 9> samples;
  // 2 lies above every real sample, whose maximum is 1, and so marks a slot as not yet read.
  samples.fill(2);
  const auto sample = [&](const V3i& offset) {
    // Maps x and z of −1 to 1 onto slots 0 to 8: (−1, −1) is 0 and (1, 1) is 8. y is ignored, so
    // only offsets in the cell's own layer may be passed.
    float& kept = samples[static_cast<std::size_t>((offset.x + 1) * 3 + offset.z + 1)];
    if (kept > 1.5F) kept = fluidCornerSample(in, offset, fluid);
    return kept;
  };
  // The digits are the corner's x and z, and each corner takes the two sides that touch it plus
  // the cell between them.
  corners.h00 = cornerHeight(own, {-1, 0, 0}, {0, 0, -1}, {-1, 0, -1}, sample);
  corners.h10 = cornerHeight(own, {1, 0, 0}, {0, 0, -1}, {1, 0, -1}, sample);
  corners.h01 = cornerHeight(own, {-1, 0, 0}, {0, 0, 1}, {-1, 0, 1}, sample);
  corners.h11 = cornerHeight(own, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, sample);
  return corners;
}

// The flow (x, z): toward lower fluid and toward drops beside the cell.
std::array<double, 2> fluidFlow(const ShapeInput& in, std::string_view fluid) {
  const float height = fluidHeight(in.state);
  double fx = 0;
  double fz = 0;
  static constexpr std::array<V3i, 4> directions{V3i{0, 0, -1}, V3i{0, 0, 1}, V3i{-1, 0, 0},
                                                 V3i{1, 0, 0}};
  for (const V3i& d : directions) {
    const V3i n = offsetCell(in.cell, d);
    const auto state = in.neighbours.at(n);
    float diff = 0;
    const StateFacts facts = state ? in.factsOf(*state) : StateFacts{};
    if (state && sameFluid(facts, fluid)) {
      // Positive toward a lower neighbour, negative toward a higher one, which then pushes the
      // flow away. From 8/9 to an eastern 7/9 the difference is 1/9 toward +x.
      diff = height - facts.fluidHeight;
    } else if (state && (facts.plain == "water" || facts.plain == "bubble_column" ||
                         facts.plain == "lava")) {
      // A different fluid neither attracts nor repels, and the cell beneath it is not looked at.
      continue;
    } else if (state ? !facts.stopsFlow : !airStopsFlow()) {
      const auto below = in.neighbours.at(offsetCell(n, {0, -1, 0}));
      if (below) {
        const StateFacts under = in.factsOf(*below);
        // The fluid one cell down is measured against a full cell, so a drop pulls harder than a
        // slope: onto a full cell the difference is 8/9 − 0 = 8/9, onto level 7 it is 8/9 + 7/9 =
        // 15/9.
        if (sameFluid(under, fluid)) diff = height - (under.fluidHeight - 8.0F / 9.0F);
      }
    }
    fx += static_cast<double>(static_cast<float>(d.x) * diff);
    fz += static_cast<double>(static_cast<float>(d.z) * diff);
  }
  // Not normalised; callers use only the direction and whether the length is practically zero.
  return {fx, fz};
}

// The top's texture coordinates: the whole still texture, or the flow texture turned along the
// flow.
std::array<Vec2f, 4> fluidTopUvs(bool flowing, const std::array<double, 2>& flow) {
  std::array<Vec2f, 4> topUvs = wholeTexture;
  if (flowing) {
    // Flow toward +z gives an angle of about 0, hence s = 0 and c = 0.25: the middle square from
    // 0.25 to 0.75. Turned to any angle, the corners stay within about 0.15 to 0.85, so the sample
    // never leaves the texture.
    const float a = static_cast<float>(std::atan2(flow[1], flow[0])) - 1.5707964F;
    const float s = 0.25F * std::sin(a);
    const float c = 0.25F * std::cos(a);
    topUvs = {Vec2f{0.5F - c - s, 0.5F - c + s}, Vec2f{0.5F - c + s, 0.5F + c + s},
              Vec2f{0.5F + c + s, 0.5F + c - s}, Vec2f{0.5F + c - s, 0.5F - c - s}};
  }
  for (Vec2f& uv : topUvs) uv.y = 1 - uv.y;
  return topUvs;
}

// The top shows unless a solid ceiling sits flush on it or the same fluid lies above.
bool fluidTopShows(const ShapeInput& in, std::string_view fluid, const FluidCorners& h) {
  const auto above = in.neighbours.at(offsetCell(in.cell, {0, 1, 0}));
  bool topShows = true;
  if (above) {
    const StateFacts facts = in.factsOf(*above);
    // Such a ceiling hides the top only when all four corners reach 1; a single lower corner
    // leaves a gap through which the surface can be seen. The heights must therefore arrive before
    // they are lowered for drawing.
    if (!facts.leaves && facts.solidForFluid && !facts.glassOrWater)
      topShows = std::min(std::min(h.h00, h.h10), std::min(h.h01, h.h11)) < 1;
  }
  return topShows && !isSameFluid(above, fluid, in.facts);
}

constexpr bool namesFace(std::uint8_t faces, VoxelFace face) noexcept {
  return (faces >> static_cast<unsigned>(face) & 1U) != 0;
}

// The four sides that neither the cell's own block nor a neighbour hides, from `yb` up to the
// corners' heights.
void appendFluidSides(const ShapeInput& in, MeshSink& sink, std::string_view fluid,
                      std::string_view flow, const FluidCorners& h, float yb, float e,
                      std::uint8_t hiddenFaces) {
  // Corners come as bottom, top, top, bottom, with hA and hB the heights of the two top ones.
  const auto side = [&](const V3i& offset, std::string_view face, const std::array<Vec3f, 4>& p,
                        float hA, float hB, const Vec3f& n) {
    const VoxelFace own = offset.x < 0   ? VoxelFace::nx
                          : offset.x > 0 ? VoxelFace::px
                          : offset.z < 0 ? VoxelFace::nz
                                         : VoxelFace::pz;
    if (namesFace(hiddenFaces, own) || isFluidFaceHidden(in, offset, fluid)) return;
    // v runs from 0.5 at the bottom to (1 + h) / 2, about 0.94 for a height of 8/9, so a lower
    // side shows less of the image instead of squeezing it.
    sink.quad(
        sink.texturedSubmesh(in.state, flow, face),
        {in.place(p[0]), in.place(p[1]), in.place(p[2]), in.place(p[3])}, n,
        {Vec2f{0, 0.5F}, Vec2f{0, (1 + hA) / 2}, Vec2f{0.5F, (1 + hB) / 2}, Vec2f{0.5F, 0.5F}});
  };
  const float h00 = h.h00, h10 = h.h10, h01 = h.h01, h11 = h.h11;
  // Sides sit `e` inside the cell so that they do not share a plane with a neighbour's face on the
  // border.
  side({0, 0, -1}, "nz", {Vec3f{0, yb, e}, Vec3f{0, h00, e}, Vec3f{1, h10, e}, Vec3f{1, yb, e}},
       h00, h10, {0, 0, -1});
  side({0, 0, 1}, "pz",
       {Vec3f{1, yb, 1 - e}, Vec3f{1, h11, 1 - e}, Vec3f{0, h01, 1 - e}, Vec3f{0, yb, 1 - e}}, h11,
       h01, {0, 0, 1});
  side({-1, 0, 0}, "nx", {Vec3f{e, yb, 1}, Vec3f{e, h01, 1}, Vec3f{e, h00, 0}, Vec3f{e, yb, 0}},
       h01, h00, {-1, 0, 0});
  side({1, 0, 0}, "px",
       {Vec3f{1 - e, yb, 0}, Vec3f{1 - e, h10, 0}, Vec3f{1 - e, h11, 1}, Vec3f{1 - e, yb, 1}}, h10,
       h11, {1, 0, 0});
}

}  // namespace

void appendFluidSurface(const ShapeInput& in, MeshSink& sink, std::uint8_t hiddenFaces) {
  const std::string_view plain = plainBlockName(in.state);
  // The fluid is taken from the block name, so the input must carry a fluid state rather than a
  // waterlogged block's. Any name but lava gets the water textures.
  const std::string_view fluid = plain == "bubble_column" ? std::string_view("water") : plain;
  const bool lava = fluid == "lava";
  const std::string_view still = lava ? "lava_still" : "water_still";
  const std::string_view flow = lava ? "lava_flow" : "water_flow";

  FluidCorners h = fluidCorners(in, fluid);
  const std::array<double, 2> direction = fluidFlow(in, fluid);
  // Equal pulls from opposite sides cancel out and leave the surface still; the small threshold
  // absorbs rounding.
  const bool flowing = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]) >= 1e-5;
  const std::array<Vec2f, 4> topUvs = fluidTopUvs(flowing, direction);
  const bool drawTop = !namesFace(hiddenFaces, VoxelFace::py) && fluidTopShows(in, fluid, h);
  const bool bottomHidden = isFluidFaceHidden(in, {0, -1, 0}, fluid);
  // Where the cell below hides the bottom, the sides run down to 0 and leave no slit; otherwise
  // they stop at the bottom sheet, which is drawn at the same 0.001.
  const float yb = bottomHidden ? 0 : 0.001F;
  constexpr float e = 0.001F;

  // Only a drawn top lowers the corners, and the sides below use the lowered values so that they
  // meet it. Without a top they keep the full height, and stacked fluid cells join seamlessly.
  if (drawTop) {
    h.h00 -= e;
    h.h10 -= e;
    h.h01 -= e;
    h.h11 -= e;
    sink.quad(sink.texturedSubmesh(in.state, flowing ? flow : still, "py"),
              {in.place({0, h.h00, 0}), in.place({0, h.h01, 1}), in.place({1, h.h11, 1}),
               in.place({1, h.h10, 0})},
              {0, 1, 0}, topUvs);
  }
  if (!bottomHidden && !namesFace(hiddenFaces, VoxelFace::ny))
    sink.quad(sink.texturedSubmesh(in.state, still, "ny"),
              {in.place({0, e, 0}), in.place({1, e, 0}), in.place({1, e, 1}), in.place({0, e, 1})},
              {0, -1, 0}, wholeTexture);
  appendFluidSides(in, sink, fluid, flow, h, yb, e, hiddenFaces);
}

void appendStatueParts(const ShapeInput& in, std::vector<OrientedBox>& parts) {
  // Skips the table walk when there is nothing to look up or the cache already knows that no
  // statue is near. Without a cache the whole table is tried.
  if (in.neighbours.empty() || (in.facts != nullptr && !in.facts->statuesAround)) return;
  std::string key;
  for (const StatueWaterCell& reach : statueWaterTable()) {
    // A statue's own water is whole, as the game draws the water of every waterlogged block;
    // its parts cut only the fluid of the cells it reaches into.
    if (reach.offset == V3i{0, 0, 0}) continue;
    // The table's offsets lead from the statue to the cell it reaches, so the statue is found by
    // going back: for an offset of (0, 1, 0) it stands one cell below.
    const auto statue = in.neighbours.at(
        {in.cell.x - reach.offset.x, in.cell.y - reach.offset.y, in.cell.z - reach.offset.z});
    if (!statue) continue;
    const bool isStatue = in.facts != nullptr ? in.facts->of(*statue).statue
                                              : StateFactsCache::compute(*statue).statue;
    if (!isStatue) continue;
    // Keys have the form pose/facing, "standing/north" when the state names neither. A combination
    // absent from the table adds no boxes.
    key.assign(blockStateValue("copper_golem_pose", *statue).value_or("standing"));
    key += '/';
    key += blockStateValue("facing", *statue).value_or("north");
    const auto boxes = reach.boxes.find(key);
    if (boxes != reach.boxes.end())
      parts.insert(parts.end(), boxes->second.begin(), boxes->second.end());
  }
}

void appendFluidBlock(const ShapeInput& in, MeshSink& sink, std::uint8_t hiddenFaces) {
  std::vector<OrientedBox> statueParts;
  appendStatueParts(in, statueParts);
  const auto below = in.neighbours.at(offsetCell(in.cell, {0, -1, 0}));
  std::string storage;
  const bool potBelow =
      below && canonicalBlockNameView(*below, storage) == "minecraft:decorated_pot";
  // The usual case writes straight to the sink and avoids the scratch mesh and the cutting.
  if (!potBelow && statueParts.empty()) {
    appendFluidSurface(in, sink, hiddenFaces);
    return;
  }
  // Cutting works on finished geometry, so the surface is built completely, hidden faces already
  // left out, before its pieces go to the real sink.
  MeshData scratch;
  {
    MeshSink scratchSink(scratch);
    appendFluidSurface(in, scratchSink, hiddenFaces);
  }
  // Empty when only statues reach in; the neck boxes belong to the pot in the cell below.
  const std::span<const SixteenthBox> neck =
      potBelow ? std::span<const SixteenthBox>(Meshing::decoratedPotNeckBoxes())
               : std::span<const SixteenthBox>();
  appendMeshOutsideBoxes(scratch, neck, statueParts, in.cell, in.scale, sink);
}

// A fluid block has no solid part covering its own faces, so hiddenFaces keeps its default of 0.
void buildFluid(const ShapeInput& in, MeshSink& sink, WaterRoom&) { appendFluidBlock(in, sink); }

}  // namespace Tessaria::Shapes
