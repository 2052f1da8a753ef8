// Chests in their entity shape: body, lid and latch, each a box with its own piece of the 64 × 64
// chest texture, paired with a matching neighbour into the halves of a double chest when the
// state does not say which half it is.
#include <algorithm>
#include <array>
#include <string>

#include "core/block_id.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/chest_geometry.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

// Dropping "waxed_" first lets the four comparisons cover eight names: waxed_exposed_copper_chest
// is compared as exposed_copper_chest. The comparison is exact, so a name with more text around it
// does not count.
bool isCopperChest(std::string_view name) noexcept {
  if (name.starts_with("waxed_")) name.remove_prefix(6);
  return name == "copper_chest" || name == "exposed_copper_chest" ||
         name == "weathered_copper_chest" || name == "oxidized_copper_chest";
}

// The names that may look for a partner when their state gives no type; with any other name
// chestKind stops at single before it reads a neighbour.
bool isPairable(std::string_view name) noexcept {
  return name == "chest" || name == "trapped_chest" || isCopperChest(name);
}

// North unchanged, east, south and west turned; anything else as south.
struct ChestFace {
  // The outward normal while the chest faces north. buildChest turns it along with the corners, so
  // both must describe the same unturned face.
  Vec3f direction;
  // Per corner: max (true) or min on x, y, z.
  std::array<std::array<bool, 3>, 4> corners;
  // Per corner: the pixel as U + a·D + b·W (first), V + c·D + d·H (second).
  std::array<std::array<int, 4>, 4> pixels;
};

// down, up, west, east, north, south before turning.
constexpr std::array<ChestFace, 6> chestFaces{{
    {{0, -1, 0},
     {{{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}}},
     {{{1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 0}}}},
    {{0, 1, 0},
     {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
     {{{1, 2, 0, 0}, {1, 2, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 0}}}},
    {{-1, 0, 0},
     {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}},
     {{{1, 1, 1, 0}, {1, 1, 1, 1}, {2, 1, 1, 1}, {2, 1, 1, 0}}}},
    {{1, 0, 0},
     {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
     {{{0, 0, 1, 0}, {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 1, 0}}}},
    {{0, 0, -1},
     {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
     {{{2, 1, 1, 0}, {2, 1, 1, 1}, {2, 2, 1, 1}, {2, 2, 1, 0}}}},
    {{0, 0, 1},
     {{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}},
     {{{1, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0}}}},
}};

// The part table: body, lid, latch; min and max in sixteenths and the texture size per kind
// (single, left, right).
struct PartRow {
  // The three arrays are indexed by the numeric value of ChestKind, so their order must stay
  // single, left, right like the enum's.
  std::array<Vec3f, 3> min;
  std::array<Vec3f, 3> max;
  // One origin serves the three kinds: the halves differ in size and in texture name, not in where
  // the part starts in the texture.
  Vec2f origin;
  std::array<Vec3f, 3> size;
};

// A left half runs on to x = 16 and a right half starts at x = 0, so the two meet at the cell
// border and form a body 30 pixels wide, against 14 for a single chest. The lid starts at y = 9
// while the body ends at 10, an overlap of one pixel.
constexpr std::array<PartRow, 3> partRows{{
    {{Vec3f{1, 0, 1}, Vec3f{1, 0, 1}, Vec3f{0, 0, 1}},
     {Vec3f{15, 10, 15}, Vec3f{16, 10, 15}, Vec3f{15, 10, 15}},
     {0, 19},
     {Vec3f{14, 10, 14}, Vec3f{15, 10, 14}, Vec3f{15, 10, 14}}},
    {{Vec3f{1, 9, 1}, Vec3f{1, 9, 1}, Vec3f{0, 9, 1}},
     {Vec3f{15, 14, 15}, Vec3f{16, 14, 15}, Vec3f{15, 14, 15}},
     {0, 0},
     {Vec3f{14, 5, 14}, Vec3f{15, 5, 14}, Vec3f{15, 5, 14}}},
    {{Vec3f{7, 7, 0}, Vec3f{15, 7, 0}, Vec3f{0, 7, 0}},
     {Vec3f{9, 11, 1}, Vec3f{16, 11, 1}, Vec3f{1, 11, 1}},
     {0, 0},
     {Vec3f{2, 4, 1}, Vec3f{1, 4, 1}, Vec3f{1, 4, 1}}},
}};

// The partner test: same name, or both copper chests, and the same facing.
bool isPartner(const ShapeInput& in, std::string_view facing, const V3i& cell) {
  const auto other = in.neighbours.at(cell);
  if (!other) return false;
  const std::string_view otherName = plainBlockName(*other);
  // Copper chests pair across stages and waxing, so exposed and waxed weathered ones match; each
  // half still takes its texture from its own name.
  if (otherName != in.name && !(isCopperChest(otherName) && isCopperChest(in.name))) return false;
  // A missing facing counts as north, as it does for the chest itself, so a bare "minecraft:chest"
  // pairs with one that says facing=north.
  return blockStateValue("facing", *other).value_or("north") == facing;
}

}  // namespace

ChestKind chestKind(const ShapeInput& in) {
  // Tested before the type, so that an ender chest stays single even if its state names a half.
  if (in.name == "ender_chest") return ChestKind::single;
  const auto type = blockStateValue("type", in.state);
  if (type == "single") return ChestKind::single;
  if (type == "left") return ChestKind::left;
  if (type == "right") return ChestKind::right;
  // Reached only when the state gives none of the three types. An explicit type therefore wins
  // over the neighbours, for whatever name.
  if (!isPairable(in.name)) return ChestKind::single;
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const V3i& c = in.cell;
  V3i first{c.x, c.y, c.z + 1};
  V3i second{c.x, c.y, c.z + 1};
  // The first cell lies where the open end of a left half points after turning. Facing east, the
  // end at x = 16 of the north form turns to z = 16, so the first cell is z + 1.
  if (facing == "north") first = {c.x + 1, c.y, c.z}, second = {c.x - 1, c.y, c.z};
  if (facing == "south") first = {c.x - 1, c.y, c.z}, second = {c.x + 1, c.y, c.z};
  if (facing == "east") first = {c.x, c.y, c.z + 1}, second = {c.x, c.y, c.z - 1};
  if (facing == "west") first = {c.x, c.y, c.z - 1}, second = {c.x, c.y, c.z + 1};
  // The order decides a chest between two matches: it becomes a left half.
  if (isPartner(in, facing, first)) return ChestKind::left;
  if (isPartner(in, facing, second)) return ChestKind::right;
  return ChestKind::single;
}

std::string chestTextureName(std::string_view name, ChestKind kind) {
  if (name == "ender_chest") return "ender";
  std::string texture = "normal";
  if (name == "trapped_chest") {
    texture = "trapped";
  } else {
    // "copper_chest" is contained in the other three names and must stay last; placed first, it
    // would also catch oxidized_copper_chest and give it the plain copper texture.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> copper{{
        {"oxidized_copper_chest", "copper_oxidized"},
        {"weathered_copper_chest", "copper_weathered"},
        {"exposed_copper_chest", "copper_exposed"},
        {"copper_chest", "copper"},
    }};
    for (const auto& [part, base] : copper) {
      if (name.find(part) != std::string_view::npos) {
        texture = base;
        break;
      }
    }
  }
  if (kind == ChestKind::left) texture += "_left";
  if (kind == ChestKind::right) texture += "_right";
  return texture;
}

std::array<ChestPart, 3> chestParts(ChestKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  std::array<ChestPart, 3> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const PartRow& row = partRows[i];
    // Only the box is scaled to block units, so 7 becomes 0.4375. The size stays in pixels,
    // because buildChest adds it to the texture origin.
    parts[i] = {{row.min[k].x / 16, row.min[k].y / 16, row.min[k].z / 16},
                {row.max[k].x / 16, row.max[k].y / 16, row.max[k].z / 16},
                row.origin,
                row.size[k]};
  }
  return parts;
}

// Uses the same chestKind as buildChest, so the number agrees with the half that is drawn: 0
// single, 1 left, 2 right.
std::uint32_t chestVariant(const ShapeInput& in) {
  return static_cast<std::uint32_t>(chestKind(in));
}

void buildChest(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const ChestKind kind = chestKind(in);
  const std::string texture = chestTextureName(in.name, kind);
  // Two chests with the same state can need different textures because of their neighbours, so the
  // texture name is part of what the key is asked for by, not just the state.
  const std::string_view key = sink.derivedKey(texture, in.state, [&texture](std::string_view s) {
    BlockStateProperties properties = parseBlockStateProperties(s);
    properties["preview_chest_texture"] = texture;
    return formatBlockState(canonicalBlockName(s), properties, s);
  });
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const bool wet = blockStateValue("waterlogged", in.state) == "true";
  if (wet) water.holdsWater = true;
  for (const ChestPart& part : chestParts(kind)) {
    if (wet) {
      // Turning can swap which corner is the smaller on an axis, so min and max are sorted again
      // below. The factor 16 brings the box back to sixteenths, the unit of the water room.
      const Vec3f a = rotatePointForChest(facing, part.min);
      const Vec3f b = rotatePointForChest(facing, part.max);
      water.boxes.push_back({std::min(a.x, b.x) * 16, std::min(a.y, b.y) * 16,
                             std::min(a.z, b.z) * 16, std::max(a.x, b.x) * 16,
                             std::max(a.y, b.y) * 16, std::max(a.z, b.z) * 16});
    }
    const float U = part.origin.x, V = part.origin.y;
    const float W = part.size.x, H = part.size.y, D = part.size.z;
    for (const ChestFace& face : chestFaces) {
      const Vec3f normal = rotateNormalForChest(facing, face.direction);
      std::array<Vec3f, 4> corners{};
      std::array<Vec2f, 4> uvs{};
      for (std::size_t k = 0; k < 4; ++k) {
        const auto& pick = face.corners[k];
        const Vec3f local{pick[0] ? part.max.x : part.min.x, pick[1] ? part.max.y : part.min.y,
                          pick[2] ? part.max.z : part.min.z};
        corners[k] = in.place(rotatePointForChest(facing, local));
        const auto& p = face.pixels[k];
        // Example, the front of a single body with U = 0, V = 19, W = 14, H = 10, D = 14: corner 0
        // has {2, 1, 1, 0}, giving u = 28 + 14 = 42 and v = 19 + 14 = 33. Pixel rows count
        // downwards, hence the 1 - v / 64 below.
        const float u = U + static_cast<float>(p[0]) * D + static_cast<float>(p[1]) * W;
        const float v = V + static_cast<float>(p[2]) * D + static_cast<float>(p[3]) * H;
        uvs[k] = {u / 64, 1 - v / 64};
      }
      // The face name follows the turned normal, so the front of a chest facing east is filed
      // under the east side and not under north.
      sink.quad(sink.submesh(key, thresholdFaceName(normal)), corners, normal, uvs);
    }
  }
}

}  // namespace Tessaria::Shapes
