// Glass panes, bars, fences, fence gates and walls: the shapes that join their neighbours, each
// side's connection taken from the Java connection rules.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_names.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "java/connections.hpp"
#include "java/java_state_registry.hpp"
#include "java/neighbour_states.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/fence_geometry.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/core/waterlogging.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"
#include "meshing/shapes/quad_tables.hpp"
#include "meshing/shapes/water_shapes.hpp"

namespace Tessaria::Shapes {

namespace {

using Side = CompassDirection;
// North, east, south, west; the opposite of side d is d ^ 2.
constexpr const std::array<Side, 4>& sides = compassDirections;

// Pixels to block units: 16 pixels are one block, so px(8, 0, 8) is the middle of the cell floor.
Vec3f px(float x, float y, float z) noexcept { return {x / 16, y / 16, z / 16}; }

// ---------------------------------------------------------------------------------------------
// Panes: a post and four arms from the pane quad table.

// The quad numbers drawn for a connection mask (bit d for side d): the post's top and bottom,
// the arms of the connected sides, then the post's sides toward the others.
std::vector<int> paneVariant(unsigned mask) {
  // Relies on the layout of the quad table: 0 and 1 for the post's ends, 2 to 5 for its sides,
  // then five quads per arm from 6 on. Mask 5 (north and south) gives 0, 1, 6 to 10, 16 to 20, 3,
  // 5. A connected side gets its arm in place of the post's side, never both.
  std::vector<int> list{0, 1};
  for (int d = 0; d < 4; ++d)
    if (mask & (1U << d))
      for (int q = 6 + 5 * d; q < 11 + 5 * d; ++q) list.push_back(q);
  for (int d = 0; d < 4; ++d)
    if (!(mask & (1U << d))) list.push_back(2 + d);
  return list;
}

const std::array<std::vector<int>, 16>& paneVariants() {
  // Built at the first call and only read afterwards. The language makes the initialisation of a
  // local static run once, even with several threads.
  static const std::array<std::vector<int>, 16> variants = [] {
    std::array<std::vector<int>, 16> out;
    for (unsigned mask = 0; mask < 16; ++mask) out[mask] = paneVariant(mask);
    return out;
  }();
  return variants;
}

// The result points either into the state or into the caller's storage, so it lives no longer than
// the one it uses. A second call with the same storage may invalidate an earlier result, which is
// why fenceConnections keeps two.
std::string_view namespaced(std::string_view state, std::string& storage) {
  if (state.find(':') != std::string_view::npos) return state;
  storage = "minecraft:";
  storage += state;
  return storage;
}

// North is 1, east 2, south 4 and west 8, so a piece running east and west has mask 10.
unsigned connectionMask(const std::array<bool, 4>& connected) noexcept {
  unsigned mask = 0;
  for (unsigned d = 0; d < 4; ++d)
    if (connected[d]) mask |= 1U << d;
  return mask;
}

// The sides (bit d) whose arm ends a pane leaves out: toward a pane of its own kind that joins it
// back.
unsigned hiddenPaneEnds(const ShapeInput& in, const std::array<bool, 4>& connected) {
  // Two equal panes that join would each draw an end at the shared border, where the ends face
  // each other. Both conditions matter: a pane of another name keeps the end, and so does a
  // neighbour whose own state denies the connection back, since then no arm comes to meet this
  // one.
  unsigned hidden = 0;
  for (std::size_t d = 0; d < 4; ++d) {
    if (!connected[d]) continue;
    const V3i next = offsetCell(in.cell, sides[d].offset);
    const auto neighbour = in.neighbours.at(next);
    // The neighbour's connections are worked out from its own cell and state. Side d ^ 2 looks
    // back at this pane: north 0 and south 2 swap, as do east 1 and west 3.
    if (neighbour && plainBlockName(*neighbour) == in.name &&
        fenceConnections(in, next, *neighbour)[d ^ 2])
      hidden |= 1U << d;
  }
  return hidden;
}

std::uint32_t paneVariantOf(const ShapeInput& in) {
  const std::array<bool, 4> connected = fenceConnections(in, in.cell, in.state);
  // Connections fill bits 0 to 3 and hidden ends bits 4 to 7. A pane joined to an equal pane in
  // the east only gives 2 | 2 << 4 = 34. The hidden ends belong in the number because they change
  // the quads drawn while the mask stays the same.
  return connectionMask(connected) | hiddenPaneEnds(in, connected) << 4;
}

void buildPane(const ShapeInput& in, MeshSink& sink) {
  const std::array<bool, 4> connected = fenceConnections(in, in.cell, in.state);
  const unsigned mask = connectionMask(connected);
  const unsigned hidden = hiddenPaneEnds(in, connected);
  const std::string_view key = sink.derivedKey("pane", in.state, [](std::string_view state) {
    std::string storage;
    std::string name(namespacedBlockName(state, storage));
    // Turns the pane's name into that of the full block: minecraft:red_stained_glass_pane becomes
    // minecraft:red_stained_glass. The state's properties are dropped as well, so the connections
    // do not split the material.
    for (std::size_t at = name.find("_pane"); at != std::string::npos; at = name.find("_pane"))
      name.erase(at, 5);
    return name + "[preview_texture=glass]";
  });
  const auto& quads = paneQuadTable();
  for (const int q : paneVariants()[mask]) {
    const PaneQuad& quad = quads[static_cast<std::size_t>(q)];
    if (!quad.cull.empty()) {
      // A cull name that matches none of the four sides leaves d at 4. The test d < 4 then keeps
      // the quad, and also keeps that value out of the shift.
      const auto d = static_cast<unsigned>(
          std::find_if(sides.begin(), sides.end(),
                       [&](const Side& side) { return side.name == quad.cull; }) -
          sides.begin());
      if (d < 4 && (hidden & (1U << d)) != 0) continue;
    }
    sink.quad(sink.submesh(key, voxelFaceName(quad.face)),
              {in.place(quad.points[0]), in.place(quad.points[1]), in.place(quad.points[2]),
               in.place(quad.points[3])},
              quadNormal(quad.points), quad.uvs);
  }
}

// ---------------------------------------------------------------------------------------------
// Bars.

struct BarsKeys {
  // Two materials per state: one for post, rails, pickets, studs and ring, the other for the
  // collars.
  std::string plate;
  std::string joint;
};

// "iron" for iron bars, else the copper stage the name holds, "fresh" without one.
std::string_view barsMetal(std::string_view name) noexcept {
  if (name == "iron_bars") return "iron";
  // Searches inside the name, so prefixes such as "waxed_" do not matter.
  for (std::string_view stage : {"oxidized", "weathered", "exposed"})
    if (name.find(stage) != std::string_view::npos) return stage;
  return "fresh";
}

BarsKeys barsKeys(std::string_view state) {
  std::string storage;
  const std::string block(namespacedBlockName(state, storage));
  const std::string_view metal = barsMetal(plainBlockName(state));
  if (metal == "iron")
    return {block + "[preview_texture=tessaria_sign_metal]",
            block + "[preview_texture=tessaria_fence_oak_metal]"};
  const std::string stage(metal);
  return {block + "[preview_texture=tessaria_golem_" + stage + "_plate]",
          block + "[preview_texture=tessaria_golem_" + stage + "_joint]"};
}

// Corners in pixels, with min below max on each axis. The joint flag picks the collar material.
struct BarsBox {
  Vec3f min;
  Vec3f max;
  bool joint;
};

// The centre post, its three collars and twelve studs.
std::vector<BarsBox> barsCentre() {
  std::vector<BarsBox> boxes{{{7.5F, 0, 7.5F}, {8.5F, 16, 8.5F}, false}};
  for (const float c : {0.0F, 7.0F, 14.0F}) {
    boxes.push_back({{7, c, 7}, {9, c + 2, 9}, true});
    // A stud is 0.9 pixels high and centred on its collar, and it sticks out 0.05 pixels on either
    // side of the collar's face: 6.95 to 7.05 around the face at 7. Its outer face therefore does
    // not share a plane with the collar.
    const float a = c + 0.55F;
    const float b = c + 1.45F;
    boxes.push_back({{7.55F, a, 6.95F}, {8.45F, b, 7.05F}, false});
    boxes.push_back({{7.55F, a, 8.95F}, {8.45F, b, 9.05F}, false});
    boxes.push_back({{6.95F, a, 7.55F}, {7.05F, b, 8.45F}, false});
    boxes.push_back({{8.95F, a, 7.55F}, {9.05F, b, 8.45F}, false});
  }
  return boxes;
}

// One arm facing east: rails, end post, half collars with their studs, pickets.
std::vector<BarsBox> barsEastArm() {
  // The arm ends at the cell border with half an end post (15.5 to 16) and half collars (15 to
  // 16). The arm of a joined neighbour brings the other halves.
  std::vector<BarsBox> boxes{{{8.5F, 0.75F, 7.625F}, {16, 1.75F, 8.375F}, false},
                             {{8.5F, 14.25F, 7.625F}, {16, 15.25F, 8.375F}, false},
                             {{15.5F, 0, 7.5F}, {16, 16, 8.5F}, false}};
  for (const float y : {0.0F, 7.0F, 14.0F}) {
    boxes.push_back({{15, y, 7}, {16, y + 2, 9}, true});
    boxes.push_back({{15.55F, y + 0.55F, 6.95F}, {16, y + 1.45F, 7.05F}, false});
    boxes.push_back({{15.55F, y + 0.55F, 8.95F}, {16, y + 1.45F, 9.05F}, false});
  }
  // The pickets leave y 5.875 to 10.125 free for the ring, whose centre line has its lowest and
  // highest points at 5.5 and 10.5 on the same x = 12.
  boxes.push_back({{11.625F, 1.75F, 7.625F}, {12.375F, 5.875F, 8.375F}, false});
  boxes.push_back({{11.625F, 10.125F, 7.625F}, {12.375F, 14.25F, 8.375F}, false});
  return boxes;
}

// One quarter turn about the cell's centre takes (x, z) to (16 - z, x). The end of the east arm at
// (16, 8) goes to (8, 16) in the south, then (0, 8) in the west and (8, 0) in the north.
Vec3f turnPixels(Vec3f p, int turns) noexcept {
  for (int i = 0; i < turns; ++i) p = {16 - p.z, p.y, p.x};
  return p;
}

// The diamond ring of an east arm: four slanted bars, six faces each, in pixels.
std::vector<std::array<Vec3f, 4>> barsRing() {
  // Corners of a diamond around (12, 8) in the x-y plane, 2.5 pixels from centre to corner. Each
  // bar runs from one corner to the next, and the index wraps so that the last bar closes the
  // ring.
  const std::array<std::array<float, 2>, 4> v{{{12, 5.5F}, {14.5F, 8}, {12, 10.5F}, {9.5F, 8}}};
  std::vector<std::array<Vec3f, 4>> faces;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = v[i];
    const auto& b = v[(i + 1) % 4];
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // The vector (nx, nyv) is perpendicular to the bar and 0.375 long, so the bar is 0.75 pixels
    // thick, the same as its depth from 7.625 to 8.375.
    const float nx = -0.375F * dy / length;
    const float nyv = 0.375F * dx / length;
    const std::array<std::array<float, 2>, 4> plane{{{a[0] - nx, a[1] - nyv},
                                                     {b[0] - nx, b[1] - nyv},
                                                     {b[0] + nx, b[1] + nyv},
                                                     {a[0] + nx, a[1] + nyv}}};
    // Corners 0 to 3 lie at the lower z and 4 to 7 repeat them at the higher z. The rows of order
    // wind the six faces outward, and buildBars takes the normals from that winding, so a
    // reordered row would turn a normal inward.
    std::array<Vec3f, 8> c;
    for (std::size_t k = 0; k < 4; ++k) {
      c[k] = {plane[k][0], plane[k][1], 7.625F};
      c[k + 4] = {plane[k][0], plane[k][1], 8.375F};
    }
    constexpr std::array<std::array<int, 4>, 6> order{
        {{3, 2, 1, 0}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
    for (const auto& o : order) faces.push_back({c[o[0]], c[o[1]], c[o[2]], c[o[3]]});
  }
  return faces;
}

struct BarsShapes {
  std::vector<BarsBox> centre = barsCentre();
  // Per turn (east, south, west, north): the arm's boxes and ring faces in block units.
  std::array<std::vector<BarsBox>, 4> arms;
  // Unlike the arm boxes, which stay in pixels, the ring faces are already scaled to block units.
  std::array<std::vector<std::array<Vec3f, 4>>, 4> rings;
  BarsShapes() {
    const std::vector<BarsBox> east = barsEastArm();
    const auto ring = barsRing();
    for (int turns = 0; turns < 4; ++turns) {
      for (const BarsBox& box : east) {
        // A turn can exchange the smaller and larger corner on x or z, so the box is sorted again
        // before it is stored.
        const Vec3f a = turnPixels(box.min, turns);
        const Vec3f b = turnPixels(box.max, turns);
        arms[turns].push_back({{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                               {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)},
                               box.joint});
      }
      for (const auto& face : ring) {
        std::array<Vec3f, 4> turned;
        for (std::size_t k = 0; k < 4; ++k) {
          const Vec3f p = turnPixels(face[k], turns);
          turned[k] = px(p.x, p.y, p.z);
        }
        rings[turns].push_back(turned);
      }
    }
  }
};

// Holds all four directions in one shared instance, built at first use, so drawing bars only has
// to place ready shapes.
const BarsShapes& barsShapes() {
  static const BarsShapes shapes;
  return shapes;
}

// ---------------------------------------------------------------------------------------------
// Fences and gates.

// The timber family: "bamboo" for names beginning "bamboo_", "oak" for the oak fence and gate,
// else the wood the name ends its "_fence_gate" or "_fence" after when it has a tint; none else.
std::optional<std::string> woodFamily(std::string_view name) {
  // Comes before the suffix tests, so every name with this prefix is bamboo, whatever follows and
  // without asking for a tint.
  if (name.starts_with("bamboo_")) return "bamboo";
  if (name == "oak_fence" || name == "oak_fence_gate") return "oak";
  std::string_view wood;
  if (name.ends_with("_fence_gate")) {
    // 11 and 6 are the lengths of "_fence_gate" and "_fence". With spruce_fence_gate the rest is
    // "spruce", which counts only if a tint is known for it.
    wood = name.substr(0, name.size() - 11);
  } else if (name.ends_with("_fence")) {
    wood = name.substr(0, name.size() - 6);
  } else {
    return std::nullopt;
  }
  if (!woodTintMultipliers(wood)) return std::nullopt;
  return std::string(wood);
}

void appendTimber(const ShapeInput& in, MeshSink& sink, const BlockStateProperties& properties,
                  bool gate) {
  const std::optional<std::string> wood = woodFamily(in.name);
  std::optional<std::string_view> family;
  // The family is a view into wood, so wood has to live until the append call below has returned.
  if (wood) family = *wood;
  TessariaBlockMesh::appendChestOrFencePart(sink.staging(), in.cell.x, in.cell.y, in.cell.z,
                                            in.state, in.scale, properties, gate, family);
  // The part is appended to the staging mesh, and this step brings it into the sink; leaving it
  // out would keep the timber from the sink's own mesh at this point.
  sink.mergeStaging();
}

// One fitting of an oak gate: a box in pixels of the gate facing south, the whole metal texture on
// every face.
void appendGateFitting(const ShapeInput& in, MeshSink& sink, std::string_view key,
                       std::string_view facing, float lift, const Vec3f& min, const Vec3f& max) {
  // No side of the box may be zero, because the texture coordinates divide by these sizes. The
  // thinnest plates passed in are 0.03 pixels thick.
  const Vec3f size{max.x - min.x, max.y - min.y, max.z - min.z};
  const auto local = [&](const Vec3f& p) {
    // The lift is already in block units, so it is added after the division by 16 and before the
    // turn, which leaves the height alone.
    return rotatePointForFenceGate(facing, {p.x / 16, p.y / 16 + lift, p.z / 16});
  };
  // Placed in the same way as the corners, since windOutward compares the two to tell the outside
  // of the box.
  const Vec3f centre =
      in.place(local({(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2}));
  for (std::size_t f = 0; f < boxFaces.size(); ++f) {
    std::array<Vec3f, 4> corners;
    std::array<Vec2f, 4> uvs;
    for (int k = 0; k < 4; ++k) {
      const auto& pick = boxFaces[f].corners[k];
      const Vec3f p{pick[0] ? max.x : min.x, pick[1] ? max.y : min.y, pick[2] ? max.z : min.z};
      // The corner's position inside the box, 0 at min and 1 at max on each axis. This stretches
      // the whole texture over a face of any size.
      const Vec3f h{(p.x - min.x) / size.x, (p.y - min.y) / size.y, (p.z - min.z) / size.z};
      float u = 0;
      float v = 0;
      if (f < 2) {
        u = h.x;
        v = h.z;
      } else if (f < 4) {
        u = h.z;
        v = 1 - h.y;
      } else {
        u = f == 5 ? 1 - h.x : h.x;
        v = 1 - h.y;
      }
      uvs[k] = {u, 1 - v};
      corners[k] = in.place(local(p));
    }
    // The face name is taken from the placed normal and not from f, as the gate's facing can turn
    // a face to another side.
    const Vec3f normal = windOutward(corners, uvs, centre);
    sink.quad(sink.submesh(key, dominantFaceName(normal)), corners, normal, uvs);
  }
}

// ---------------------------------------------------------------------------------------------
// Walls.

// The wall state with its sides and post filled in from the neighbouring cells.
std::string connectedWall(const ShapeInput& in) {
  // A state that needs no upgrade is used as it stands, and no neighbour is read.
  if (!wallSidesNeedUpgrade(parseBlockStateProperties(in.state))) return std::string(in.state);
  CellMap<BlockID> cells;
  const auto take = [&](const V3i& offset) {
    const V3i cell = offsetCell(in.cell, offset);
    if (const auto state = in.neighbours.at(cell)) cells[cell] = BlockID::fromRaw(*state);
  };
  for (const Side& side : sides) take(side.offset);
  // The cell above counts too: under the Java rules what stands on a wall affects its post and the
  // height of its sides. Cells without a state are not entered in the map.
  take({0, 1, 0});
  JavaNeighbourRules::NeighbourStates states(cells);
  return connectedWallState(in.state, in.cell, states);
}

}  // namespace

namespace {

bool fenceRule(std::string_view own, std::string_view neighbour, std::string_view side) {
  return fenceConnects(own, neighbour, side);
}

// Has the unused first parameter so that it fits the same JoinRule type as fenceRule: whether a
// pane or bars connect depends here on the neighbour and the side alone.
bool barsRule(std::string_view, std::string_view neighbour, std::string_view side) {
  return barsConnects(neighbour, side);
}

}  // namespace

// Decides each side on its own. A value in the state wins, and anything but "true" means not
// connected; only a side the state leaves out asks the neighbour, and an empty cell there means no
// connection. A state with just north=true can thus still join a fence in the east.
std::array<bool, 4> fenceConnections(const ShapeInput& in, const V3i& cell,
                                     std::string_view state) {
  std::array<bool, 4> connected{};
  // Panes and bars share one rule, while names ending in "_fence" use the other.
  const StateFactsCache::JoinRule rule =
      plainBlockName(state).ends_with("_fence") ? fenceRule : barsRule;
  std::string ownStorage;
  std::string neighbourStorage;
  const std::string_view own = namespaced(state, ownStorage);
  for (std::size_t d = 0; d < 4; ++d) {
    if (const auto value = blockStateValue(sides[d].name, state)) {
      connected[d] = *value == "true";
      continue;
    }
    const auto neighbour = in.neighbours.at(offsetCell(cell, sides[d].offset));
    if (!neighbour) continue;
    const std::string_view other = namespaced(*neighbour, neighbourStorage);
    // With facts at hand the answer comes as one bit per side, in the order of sides, so shifting
    // by d picks this side. Without them the rule is called for this side directly.
    connected[d] = in.facts != nullptr ? (in.facts->joins(own, other, rule) >> d) & 1U
                                       : rule(own, other, sides[d].name);
  }
  return connected;
}

// The water of a waterlogged block drawn with connections worked out from its neighbours: the
// water table's room for the state with those connections, so that the water keeps out of the
// arms the block has, not only of those its state names.
void waterAroundConnections(const ShapeInput& in, std::string_view connectedState,
                            WaterRoom& water) {
  // Leaves the water room untouched for a block without water, so callers need not test for it.
  if (!in.waterFilled) return;
  static const MinecraftJavaStateRegistry* const registry = MinecraftJavaStateRegistry::current();
  std::string storage;
  const std::string_view name = namespacedBlockName(in.state, storage);
  // The boxes are cleared first because the call below appends; older boxes would otherwise stay
  // beside the new ones.
  water.boxes.clear();
  water.holdsWater = appendWaterloggedShapeBoxes(connectedState, name, true, water.boxes,
                                                 Meshing::waterloggedShapeTable(), registry);
}

// The state with the four connections set.
std::string withConnections(std::string_view state, const std::array<bool, 4>& connected) {
  // Overwrites the sides the state already has and adds the missing ones, keeping its other
  // properties. The result names all four sides.
  BlockStateProperties properties = parseBlockStateProperties(state);
  for (std::size_t d = 0; d < 4; ++d)
    properties.insert_or_assign(std::string(sides[d].name), connected[d] ? "true" : "false");
  std::string storage;
  return formatBlockState(namespacedBlockName(state, storage), properties);
}

// Doors are ruled out first, so a name ending in "_door" goes to the door builder even if it
// contains "glass_pane".
bool isPaneName(std::string_view name) noexcept {
  return !name.ends_with("_door") &&
         (name.ends_with("_pane") || name.find("glass_pane") != std::string_view::npos);
}

// Doors, and names that are neither door nor pane, give 0, as this variant describes only pane
// connections.
std::uint32_t doorOrPaneVariant(const ShapeInput& in) {
  return isPaneName(in.name) ? paneVariantOf(in) : 0;
}

std::uint32_t barsVariant(const ShapeInput& in) {
  return connectionMask(fenceConnections(in, in.cell, in.state));
}

// The suffix test leaves gates out, because their names end in "_gate"; they give 0.
std::uint32_t fenceVariant(const ShapeInput& in) {
  return in.name.ends_with("_fence") ? connectionMask(fenceConnections(in, in.cell, in.state)) : 0;
}

void buildDoorOrPane(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  if (in.name.ends_with("_door")) {
    buildDoor(in, sink, water);
    return;
  }
  // A name that is neither a door nor a pane draws nothing and leaves the water room as it was.
  if (!isPaneName(in.name)) return;
  buildPane(in, sink);
  waterAroundConnections(in, withConnections(in.state, fenceConnections(in, in.cell, in.state)),
                         water);
}

void buildBars(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const std::array<bool, 4> connected = fenceConnections(in, in.cell, in.state);
  // Keys the sink keeps for the call: made once per state.
  const std::string_view plate =
      sink.derivedKey("bars-plate", in.state, [](std::string_view s) { return barsKeys(s).plate; });
  const std::string_view joint =
      sink.derivedKey("bars-joint", in.state, [](std::string_view s) { return barsKeys(s).joint; });
  water.holdsWater = in.waterFilled;
  // Draws a box in block units but hands it to the water room in pixels, as the rest of the water
  // code expects sixteenths. The slanted ring faces do not pass through here and add no water
  // boxes.
  const auto emit = [&](const BarsBox& box) {
    appendOrientedPlate(in, sink, box.joint ? joint : plate, px(box.min.x, box.min.y, box.min.z),
                        px(box.max.x, box.max.y, box.max.z));
    if (in.waterFilled)
      water.boxes.push_back({box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z});
  };
  const BarsShapes& shapes = barsShapes();
  for (const BarsBox& box : shapes.centre) emit(box);
  // East, south, west, north: the arm's quarter turns from its east form.
  constexpr std::array<std::size_t, 4> order{1, 2, 3, 0};
  static constexpr std::array<Vec2f, 4> ringUVs{Vec2f{0.25F, 0.25F}, Vec2f{0.75F, 0.25F},
                                                Vec2f{0.75F, 0.75F}, Vec2f{0.25F, 0.75F}};
  for (int turns = 0; turns < 4; ++turns) {
    // The shapes count turns from east while connected counts sides from north, so order
    // translates: turns 0 reads side 1 (east) and turns 3 reads side 0 (north).
    if (!connected[order[static_cast<std::size_t>(turns)]]) continue;
    for (const BarsBox& box : shapes.arms[turns]) emit(box);
    const std::size_t ring = sink.submesh(plate, "bars");
    for (const auto& face : shapes.rings[turns]) {
      const std::array<Vec3f, 4> corners{in.place(face[0]), in.place(face[1]), in.place(face[2]),
                                         in.place(face[3])};
      sink.quad(ring, corners, quadNormal(face), ringUVs);
    }
  }
}

void buildFence(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const std::array<bool, 4> connected = fenceConnections(in, in.cell, in.state);
  BlockStateProperties properties = parseBlockStateProperties(in.state);
  // The timber mesh is given all four sides explicitly, so it draws the connections found here and
  // not just those the state names.
  for (std::size_t d = 0; d < 4; ++d)
    properties.insert_or_assign(std::string(sides[d].name), connected[d] ? "true" : "false");
  appendTimber(in, sink, properties, false);
  // Has to come before the return below, or fences other than oak would get no water room.
  waterAroundConnections(in, withConnections(in.state, connected), water);
  if (in.name != "oak_fence") return;
  // Dowel ends: on the west and east faces of the post for a north or south connection, on the
  // north and south faces for a west or east one; 2 west, 3 east, 4 north, 5 south.
  std::array<bool, 6> faces{};
  if (connected[0] || connected[2]) faces[2] = faces[3] = true;
  if (connected[1] || connected[3]) faces[4] = faces[5] = true;
  struct DowelFace {
    bool xPlane;
    float plane;
    Vec3f normal;
    std::string_view name;
  };
  // Each plane lies 0.01 pixels outside 6 or 10, the sides of the post, so that the dowel ends do
  // not flicker against the wood. The entries follow the order of faces 2 to 5, which is why the
  // loop reads side - 2.
  static constexpr std::array<DowelFace, 4> dowels{{
      {true, 5.99F / 16, {-1, 0, 0}, "nx"},
      {true, 10.01F / 16, {1, 0, 0}, "px"},
      {false, 5.99F / 16, {0, 0, -1}, "nz"},
      {false, 10.01F / 16, {0, 0, 1}, "pz"},
  }};
  for (std::size_t side = 2; side < 6; ++side) {
    if (!faces[side]) continue;
    const DowelFace& dowel = dowels[side - 2];
    const std::size_t submesh =
        sink.texturedSubmesh(in.state, "tessaria_fence_oak_dowel", dowel.name);
    for (const float y : {7.5F / 16, 13.5F / 16}) {
      // Half a pixel in block units. Around y = 7.5 pixels the square reaches from 7 to 8, around
      // 13.5 from 13 to 14, and horizontally from 7.5 to 8.5.
      constexpr float h = 1.0F / 32;
      const std::array<std::array<float, 2>, 4> at{
          {{0.5F - h, y - h}, {0.5F + h, y - h}, {0.5F + h, y + h}, {0.5F - h, y + h}}};
      std::array<Vec3f, 4> local;
      for (std::size_t k = 0; k < 4; ++k)
        local[k] = dowel.xPlane ? Vec3f{dowel.plane, at[k][1], at[k][0]}
                                : Vec3f{at[k][0], at[k][1], dowel.plane};
      const Vec3f n = quadNormal(local);
      // Both faces of an axis start with the same corner order, so one of them winds inward.
      // Swapping corners 1 and 3 reverses the winding and keeps the square where it is.
      if (n.x * dowel.normal.x + n.y * dowel.normal.y + n.z * dowel.normal.z < 0)
        std::swap(local[1], local[3]);
      sink.quad(submesh,
                {in.place(local[0]), in.place(local[1]), in.place(local[2]), in.place(local[3])},
                dowel.normal, wholeTexture);
    }
  }
}

void buildFenceGate(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const BlockStateProperties properties = parseBlockStateProperties(in.state);
  appendTimber(in, sink, properties, true);
  // An empty result leaves the water room as it was; otherwise its boxes replace whatever the room
  // held.
  if (const auto boxes = TessariaBlockMesh::fenceGateSolidBoxes(in.state)) {
    water.holdsWater = true;
    water.boxes.assign(boxes->begin(), boxes->end());
  }
  if (in.name != "oak_fence_gate") return;
  // Returns an empty view for a missing key, so a gate that names neither open nor in_wall counts
  // as closed and not lowered. The views point into properties.
  const auto value = [&](std::string_view key) -> std::string_view {
    const auto found = properties.find(key);
    return found == properties.end() ? std::string_view() : std::string_view(found->second);
  };
  const std::string_view facing = properties.contains("facing") ? value("facing") : "north";
  const bool open = value("open") == "true";
  // A gate set in a wall sits three pixels lower, and its fittings have to move down with it.
  const float lift = value("in_wall") == "true" ? -3.0F / 16 : 0;
  const std::string_view key = sink.texturedKey(in.state, "tessaria_fence_oak_metal");
  // Two-pixel plates at both ends of the gate (x 0 to 2 and 14 to 16), at heights 7 and 13, on the
  // front and the back: eight in all. Each starts 0.01 pixels off the planes z = 7 and z = 9 and
  // is 0.03 thick.
  for (const float p : {0.0F, 14.0F}) {
    appendGateFitting(in, sink, key, facing, lift, {p, 7, 9.01F}, {p + 2, 8, 9.04F});
    appendGateFitting(in, sink, key, facing, lift, {p, 7, 6.96F}, {p + 2, 8, 6.99F});
    appendGateFitting(in, sink, key, facing, lift, {p, 13, 9.01F}, {p + 2, 14, 9.04F});
    appendGateFitting(in, sink, key, facing, lift, {p, 13, 6.96F}, {p + 2, 14, 6.99F});
  }
  // One more plate for either position: in the middle of the front when closed, and on a plane
  // across x at z 13 to 15 when open.
  if (open)
    appendGateFitting(in, sink, key, facing, lift, {13.96F, 10, 13}, {13.99F, 11, 15});
  else
    appendGateFitting(in, sink, key, facing, lift, {7, 10, 9.01F}, {9, 11, 9.04F});
}

void buildWall(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const std::string connected = connectedWall(in);
  // Done before the drawing, since the branch for model boxes returns early and both ways of
  // drawing need the water room.
  waterAroundConnections(in, connected, water);
  if (const auto faces = partialBlockGeometry(connected)) {
    // The connected state chooses the geometry, but the material still comes from the block's own
    // state, so connections found from neighbours do not make new materials.
    TessariaBlockMesh::appendModelBoxes(*faces, sink.staging(), in.state, in.cell.x, in.cell.y,
                                        in.cell.z, in.scale);
    sink.mergeStaging();
    return;
  }
  const std::string_view key = in.state;
  // Plain boxes for walls without model geometry: the post is 8 pixels wide and drawn only when up
  // is "true".
  if (blockStateValue("up", connected) == "true")
    appendOrientedPlate(in, sink, key, px(4, 0, 4), px(12, 16, 12));
  struct Arm {
    std::string_view side;
    Vec3f min;
    Vec3f max;
  };
  // The y values are placeholders, as the height depends on the side's value. Each arm reaches the
  // middle of the cell at 8, so opposite arms meet there even without a post.
  static constexpr std::array<Arm, 4> arms{{{"north", {5, 0, 0}, {11, 0, 8}},
                                            {"south", {5, 0, 8}, {11, 0, 16}},
                                            {"west", {0, 0, 5}, {8, 0, 11}},
                                            {"east", {8, 0, 5}, {16, 0, 11}}}};
  for (const Arm& arm : arms) {
    const std::string_view value = blockStateValue(arm.side, connected).value_or("none");
    if (value == "none") continue;
    // "tall" reaches the top of the cell; any other value but "none", such as "low", stops at 14
    // pixels. A side missing from the state counts as "none" and is skipped above.
    const float h = value == "tall" ? 16 : 14;
    appendOrientedPlate(in, sink, key, px(arm.min.x, 0, arm.min.z), px(arm.max.x, h, arm.max.z));
  }
}

}  // namespace Tessaria::Shapes
