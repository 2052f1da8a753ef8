/*
 * Builds the preview's overlay scenes: slabs for chunks without terrain and clickable arrows
 * beyond the area's sides. Chunk keys are in world coordinates while bounds and geometry are
 * relative to the player's block, so one function adds the player's position to find the missing
 * chunks and the slab builder subtracts the same origin again. Heights come from a callback that
 * the caller supplies. An arrow's side travels in its node names: the name written when the arrow
 * is made is what a clicked node is turned back into a direction from.
 */
#include "worlds/placement/preview_markers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace Tessaria {
namespace {

// Indexed by the numeric value of PreviewAreaDirection, so the order must follow the enumerators.
// Both directions of the name lookup use this table: a wrong order would still round-trip while
// giving an arrow the wrong side's name.
constexpr std::array<std::string_view, 4> sideNames{"west", "east", "north", "south"};

// The shift rounds toward negative infinity: block -1 gives chunk -1, where -1 / 16 would give 0
// and merge the chunks on both sides of zero.
std::int64_t floorDiv16(std::int64_t value) noexcept { return value >> 4; }

// Wraps the vertex lists as one element with one material. Positions and normals run in parallel,
// so both need the same length, and the indices must stay below it. The material is shared, not
// copied, so a later change to it shows in other geometry that holds it.
std::shared_ptr<RenderGeometry> geometry(std::vector<Vec3f> positions, std::vector<Vec3f> normals,
                                         const std::vector<std::uint32_t>& indices,
                                         std::shared_ptr<RenderMaterial> material) {
  auto sources = std::make_shared<RenderGeometrySources>();
  sources->positions = std::move(positions);
  sources->normals = std::move(normals);
  auto result = std::make_shared<RenderGeometry>();
  result->sources = std::move(sources);
  result->elements.push_back(RenderElement::fromIndices(indices));
  result->materials.push_back(std::move(material));
  return result;
}

// A box of the given size centred on `centre`, four vertices per face for flat normals.
std::shared_ptr<RenderGeometry> boxGeometry(const Vec3f& size, const Vec3f& centre,
                                            std::shared_ptr<RenderMaterial> material) {
  const Vec3f h{size.x / 2, size.y / 2, size.z / 2};
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
  std::vector<std::uint32_t> indices;
  // Each face: its normal and two axes in it whose cross product is the normal.
  const std::array<std::array<Vec3f, 3>, 6> faces{{
      {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
      {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
      {{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}},
  }};
  for (const auto& [n, u, v] : faces) {
    // Taken before the face's four vertices are added, so that the indices 0 to 3 below refer to
    // this face.
    const auto base = static_cast<std::uint32_t>(positions.size());
    // The corners run counterclockwise seen from outside, because u × v is the normal. A normal
    // and two axes with signs give ±1 on each coordinate, which the half sizes then scale: the
    // first corner of the +x face is (1, -1, 1) times h.
    for (const auto& [su, sv] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
      positions.push_back({centre.x + (n.x + su * u.x + sv * v.x) * h.x,
                           centre.y + (n.y + su * u.y + sv * v.y) * h.y,
                           centre.z + (n.z + su * u.z + sv * v.z) * h.z});
      normals.push_back(n);
    }
    // Two triangles share the diagonal from corner 0 to corner 2; the whole box comes to 24
    // vertices and 36 indices.
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  }
  return geometry(std::move(positions), std::move(normals), indices, std::move(material));
}

// A four-sided pyramid along the horizontal unit step (dx, dz): its base (corners 4.8 from the
// axis, up, down and to both sides) 4.25 behind `centre`, its tip 4.25 ahead.
std::shared_ptr<RenderGeometry> arrowHeadGeometry(std::int64_t dx, std::int64_t dz, const Vec3f& centre,
                                                  std::shared_ptr<RenderMaterial> material) {
  constexpr float radius = 4.8f;
  constexpr float half = 8.5f / 2;
  const Vec3f axis{static_cast<float>(dx), 0, static_cast<float>(dz)};
  // The step turned by a quarter in the horizontal plane, so it is a unit vector at right angles
  // to the axis as long as (dx, dz) is a unit step along x or z.
  const Vec3f side{static_cast<float>(-dz), 0, static_cast<float>(dx)};
  const auto at = [&](float along, float across, float up) {
    return Vec3f{centre.x + axis.x * along + side.x * across, centre.y + up,
                 centre.z + axis.z * along + side.z * across};
  };
  const Vec3f tip = at(half, 0, 0);
  const std::array<Vec3f, 4> corners{at(-half, radius, 0), at(-half, 0, radius), at(-half, -radius, 0),
                                     at(-half, 0, -radius)};
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
  std::vector<std::uint32_t> indices;
  // Adds a triangle with three vertices of its own, so that neighbouring faces share no normal and
  // the edges stay sharp. The normal is the cross product of two edges, whose direction depends on
  // the order of a, b and c.
  const auto triangle = [&](const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const Vec3f e1{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3f e2{c.x - a.x, c.y - a.y, c.z - a.z};
    Vec3f n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area has a zero cross product; it keeps that zero normal instead of
    // dividing by zero.
    if (length > 0) n = {n.x / length, n.y / length, n.z / length};
    for (const Vec3f& p : {a, b, c}) {
      indices.push_back(static_cast<std::uint32_t>(positions.size()));
      positions.push_back(p);
      normals.push_back(n);
    }
  };
  // The modulo closes the ring: the last side joins corner 3 to corner 0.
  for (std::size_t i = 0; i < corners.size(); ++i) triangle(corners[i], corners[(i + 1) % 4], tip);
  // The square base, split along the diagonal from corner 0 to corner 2.
  triangle(corners[0], corners[3], corners[2]);
  triangle(corners[0], corners[2], corners[1]);
  auto result = geometry(std::move(positions), std::move(normals), indices, std::move(material));
  return result;
}

// The return after the switch is reached just for a value outside the four enumerators.
RenderColor sideColor(PreviewAreaDirection direction) noexcept {
  switch (direction) {
    case PreviewAreaDirection::negativeX: return {0.69f, 0.32f, 0.87f, 1};  // purple
    case PreviewAreaDirection::positiveX: return {1.0f, 0.58f, 0.0f, 1};    // orange
    case PreviewAreaDirection::negativeZ: return {0.0f, 0.48f, 1.0f, 1};    // blue
    case PreviewAreaDirection::positiveZ: return {0.2f, 0.78f, 0.35f, 1};   // green
  }
  return {};
}

// The unit step away from the area. For the four sides exactly one of x and z is non-zero, which
// the arrow's layout relies on to choose its long axis.
V3i sideStep(PreviewAreaDirection direction) noexcept {
  switch (direction) {
    case PreviewAreaDirection::negativeX: return {-1, 0, 0};
    case PreviewAreaDirection::positiveX: return {1, 0, 0};
    case PreviewAreaDirection::negativeZ: return {0, 0, -1};
    case PreviewAreaDirection::positiveZ: return {0, 0, 1};
  }
  return {};
}

RenderScene singleNodeScene(RenderNode node) {
  RenderScene scene;
  scene.addNode(std::move(node));
  return scene;
}

}  // namespace

std::string areaExpansionMarkerName(PreviewAreaDirection direction) {
  return std::string(areaExpansionMarkerPrefix) + std::string(sideNames[static_cast<std::size_t>(direction)]);
}

// The inverse of areaExpansionMarkerName. The rest of the name has to equal a side's name in full,
// so "minecraft-area-expand:up" gives none, as does a name without the colon, which fails the
// prefix test.
std::optional<PreviewAreaDirection> areaExpansionDirection(std::string_view nodeName) noexcept {
  if (!nodeName.starts_with(areaExpansionMarkerPrefix)) return std::nullopt;
  const std::string_view side = nodeName.substr(areaExpansionMarkerPrefix.size());
  for (std::size_t i = 0; i < sideNames.size(); ++i) {
    if (side == sideNames[i]) return static_cast<PreviewAreaDirection>(i);
  }
  return std::nullopt;
}

std::unordered_set<MinecraftWorldChunkKey> unavailablePreviewChunks(
    const AABBInt& bounds, const V3i& playerBlock, const std::unordered_set<MinecraftWorldChunkKey>& available,
    const std::unordered_set<MinecraftWorldChunkKey>& captured) {
  std::unordered_set<MinecraftWorldChunkKey> result;
  // Has to come before the corners are used, since those of an empty box span no real area.
  if (bounds.isEmpty()) return result;
  // Shifts to world coordinates before dividing into chunks; the other order would be wrong
  // whenever the player is not at a multiple of 16. With the player at x -1, local x 0 is block -1
  // and so chunk -1. Both ends are inclusive, so a partly covered chunk counts.
  const std::int64_t cx0 = floorDiv16(bounds.min.x + playerBlock.x);
  const std::int64_t cx1 = floorDiv16(bounds.max.x + playerBlock.x);
  const std::int64_t cz0 = floorDiv16(bounds.min.z + playerBlock.z);
  const std::int64_t cz1 = floorDiv16(bounds.max.z + playerBlock.z);
  for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
    for (std::int64_t cz = cz0; cz <= cz1; ++cz) {
      const MinecraftWorldChunkKey key{cx, cz};
      if (available.contains(key) || captured.contains(key)) continue;
      result.insert(key);
    }
  }
  return result;
}

// The origin must be the player block that `bounds` is relative to, or slabs land on the wrong
// columns. The order of the result follows the unordered set, so callers cannot match slabs to
// chunks by position.
std::vector<RenderScene> makeUnavailableChunkMarkers(const std::unordered_set<MinecraftWorldChunkKey>& chunks,
                                                     std::int64_t originX, std::int64_t originZ,
                                                     const AABBInt& bounds, const MarkerSurfaceHeight& surface) {
  std::vector<RenderScene> result;
  if (chunks.empty()) return result;
  auto material = std::make_shared<RenderMaterial>();
  material->name = std::string(unavailableChunkMarkerName);
  // The renderer blends premultiplied colours: a mid grey covering half of what lies under it,
  // so that the chunk reads as grey over any ground and over the hole that a chunk without
  // terrain leaves among its neighbours. (Unmultiplied, the grey came out white, and at a third
  // of that cover the hole's walls and floor showed through as if nothing were drawn there.)
  constexpr float cover = 0.52f;
  // The colour is already multiplied by the cover: 0.56 × 0.52 is about 0.29. Changing the alpha
  // alone would change the shade as well.
  material->diffuse = {0.56f * cover, 0.56f * cover, 0.58f * cover, cover};
  material->emission = {0, 0, 0, 0};
  material->lighting = RenderLightingModel::constant;
  // A translucent slab that wrote depth would hide whatever is drawn later beneath it.
  material->writesDepth = false;
  for (const MinecraftWorldChunkKey& chunk : chunks) {
    const std::int64_t startX = chunk.x * 16 - originX;
    const std::int64_t startZ = chunk.z * 16 - originZ;
    // Clips to the inclusive bounds: chunk 1 with origin 0 covers 16 to 31, and in an area ending
    // at 18 it keeps 16 to 18, 3 columns wide.
    const std::int64_t loX = std::max(startX, bounds.min.x);
    const std::int64_t hiX = std::min(startX + 15, bounds.max.x);
    const std::int64_t loZ = std::max(startZ, bounds.min.z);
    const std::int64_t hiZ = std::min(startZ + 15, bounds.max.z);
    // The + 1 counts both end columns. The lower limit of 1 keeps the size positive for a chunk
    // that lies outside the bounds, where the clipped ends cross.
    const double width = static_cast<double>(std::max<std::int64_t>(hiX - loX + 1, 1));
    const double depth = static_cast<double>(std::max<std::int64_t>(hiZ - loZ + 1, 1));
    // The middle between column numbers may be a half: columns 0 to 15 give 7.5. It is rounded for
    // the height lookup, to 8 here, but kept exact for the geometry.
    const double cx = (static_cast<double>(loX) + static_cast<double>(hiX)) / 2;
    const double cz = (static_cast<double>(loZ) + static_cast<double>(hiZ)) / 2;
    // Level with the highest surface at the chunk and around it: a chunk without terrain among
    // higher neighbours (a damaged one, say) would otherwise lie at the bottom of a pit, out of
    // sight from most of the camera's angles.
    std::int64_t top = surface(static_cast<std::int64_t>(std::round(cx)), static_cast<std::int64_t>(std::round(cz)));
    // The rows just north and south of the slab, corners included. For a chunk at the area's edge
    // these columns lie outside `bounds`, so `surface` must answer for them too.
    for (std::int64_t x = loX - 1; x <= hiX + 1; ++x) {
      top = std::max({top, surface(x, loZ - 1), surface(x, hiZ + 1)});
    }
    // The columns just west and east; the corners were covered by the rows above.
    for (std::int64_t z = loZ; z <= hiZ; ++z) top = std::max({top, surface(loX - 1, z), surface(hiX + 1, z)});
    RenderNode node;
    node.name = std::string(unavailableChunkMarkerName);
    // Cell x spans x to x + 1: the slab over columns lo to hi is centred at (lo + hi) / 2 + 0.5.
    node.geometry = boxGeometry({static_cast<float>(width), 0.18f, static_cast<float>(depth)},
                                {static_cast<float>(cx + 0.5), 0, static_cast<float>(cz + 0.5)}, material);
    // The slab is 0.18 thick and centred on its origin, so it spans 0.19 to 0.37 above `top` and
    // never lies in the same plane as that height.
    node.transform = translationMatrix({0, static_cast<float>(static_cast<double>(top) + 0.28), 0});
    node.renderingOrder = 12;
    result.push_back(singleNodeScene(std::move(node)));
  }
  return result;
}

// Puts the position on a parent node and lays out the parts around its origin. The parent and the
// three parts carry the same name, so a hit on whichever part resolves to the side.
RenderScene makeAreaExpansionMarker(PreviewAreaDirection direction, std::int64_t x, std::int64_t z,
                                    std::int64_t surfaceY) {
  const std::string name = areaExpansionMarkerName(direction);
  const V3i step = sideStep(direction);
  const RenderColor colour = sideColor(direction);
  auto material = std::make_shared<RenderMaterial>();
  material->name = name;
  material->diffuse = colour;
  material->emission = {colour.r, colour.g, colour.b, 0.35f};
  material->lighting = RenderLightingModel::constant;
  auto hitMaterial = std::make_shared<RenderMaterial>();
  hitMaterial->name = name;
  // Nearly invisible, yet a real node with geometry that a click can find. It writes no depth,
  // since the box surrounds the arrow and would otherwise hide parts drawn after it.
  hitMaterial->diffuse = {colour.r, colour.g, colour.b, 0.01f};
  hitMaterial->transparency = 0.01f;
  hitMaterial->writesDepth = false;

  RenderScene scene;
  RenderNode parent;
  parent.name = name;
  parent.transform = translationMatrix({static_cast<float>(x), static_cast<float>(surfaceY + 2), static_cast<float>(z)});
  // The parts need this index as their parent, so the parent has to be added first.
  const std::int32_t top = scene.addNode(std::move(parent));
  const bool alongX = step.x != 0;
  RenderNode shaft;
  shaft.name = name;
  // 12 long along the step and centred 2 behind the origin, so it runs from -8 to 4 in the arrow's
  // direction.
  shaft.geometry = boxGeometry({alongX ? 12.0f : 3.6f, 0.9f, alongX ? 3.6f : 12.0f},
                               {static_cast<float>(-2 * step.x), 0, static_cast<float>(-2 * step.z)}, material);
  scene.addNode(std::move(shaft), top);
  RenderNode head;
  head.name = name;
  // Centred 6 ahead, the head runs from 1.75 to 10.25, so its base sits inside the shaft's end and
  // leaves no gap.
  head.geometry = arrowHeadGeometry(step.x, step.z, {static_cast<float>(6 * step.x), 0, static_cast<float>(6 * step.z)},
                                    material);
  scene.addNode(std::move(head), top);
  RenderNode hit;
  hit.name = name;
  // Reaches 10.5 from the origin horizontally, just past the tip at 10.25, and being square it
  // fits arrows along x and z alike.
  hit.geometry = boxGeometry({21, 4, 21}, {0, 0, 0}, hitMaterial);
  scene.addNode(std::move(hit), top);
  return scene;
}

std::vector<RenderScene> makeAreaExpansionMarkers(const AABBInt& bounds, const MarkerSurfaceHeight& surface) {
  std::vector<RenderScene> result;
  if (bounds.isEmpty()) return result;
  // Integer division drops the fraction toward zero: -5 and 10 give 2, while -10 and 5 give -2.
  const std::int64_t midX = (bounds.min.x + bounds.max.x) / 2;
  const std::int64_t midZ = (bounds.min.z + bounds.max.z) / 2;
  // The height is taken at the edge column, not where the arrow stands, because that spot is 20
  // blocks outside the area.
  result.push_back(makeAreaExpansionMarker(PreviewAreaDirection::negativeX, bounds.min.x - 20, midZ,
                                           surface(bounds.min.x, midZ)));
  result.push_back(makeAreaExpansionMarker(PreviewAreaDirection::positiveX, bounds.max.x + 20, midZ,
                                           surface(bounds.max.x, midZ)));
  result.push_back(makeAreaExpansionMarker(PreviewAreaDirection::negativeZ, midX, bounds.min.z - 20,
                                           surface(midX, bounds.min.z)));
  result.push_back(makeAreaExpansionMarker(PreviewAreaDirection::positiveZ, midX, bounds.max.z + 20,
                                           surface(midX, bounds.max.z)));
  return result;
}

}  // namespace Tessaria
