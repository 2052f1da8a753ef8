// Item frames and glow item frames: the frame (a backing and four wooden bars, larger for a map)
// and the item in it, a sprite cut from the frame-item atlas, a small model of a block item, or a
// plain tile for items the catalog does not know.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/block_id.hpp"
#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/block_map_mesh.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "meshing/shapes/emitters.hpp"
#include "platform/resources.hpp"

namespace Tessaria::Shapes {

namespace {

constexpr float px = 1.0F / 16;
constexpr float pi = 3.1415925F;

struct Piece {
  Vec3f min;
  Vec3f max;
};

// One piece of the frame facing north, turned to the facing: one texture on all faces (the
// backing, a tile) or a wooden beam with end grain on its ends.
void appendPiece(MeshData& mesh, const ShapeInput& in, std::string_view keyState,
                 std::string_view facing, const Piece& piece, std::string_view texture, bool beam) {
  TessariaBlockMesh::TexturedBox box;
  box.boxMin = {piece.min.x * px, piece.min.y * px, piece.min.z * px};
  box.boxMax = {piece.max.x * px, piece.max.y * px, piece.max.z * px};
  box.sideTexture = beam ? std::string_view("tessaria_fence_oak_grain") : texture;
  box.endTexture = beam ? std::string_view("tessaria_fence_oak_end") : texture;
  box.autoEndAxis = true;
  TessariaBlockMesh::appendPaintedQuads(mesh, in.cell.x, in.cell.y, in.cell.z, keyState, in.scale,
                                        box, facing);
}

// (x, y) turned about +z by `angle` radians.
Vec3f turnedAboutZ(const Vec3f& p, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

// A vector turned by the unit quaternion (x, y, z, w).
Vec3f turnedBy(const std::array<float, 4>& q, const Vec3f& v) {
  const Vec3f u{q[0], q[1], q[2]};
  const float w = q[3];
  const auto cross = [](const Vec3f& a, const Vec3f& b) {
    return Vec3f{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const Vec3f t = cross(u, v);
  const Vec3f t2{2 * t.x, 2 * t.y, 2 * t.z};
  const Vec3f c = cross(u, t2);
  return {v.x + w * t2.x + c.x, v.y + w * t2.y + c.y, v.z + w * t2.z + c.z};
}

// A direction turned to the facing as the points are.
Vec3f turnedDirection(std::string_view facing, const Vec3f& d) {
  const Vec3f a = rotatePointBySixFacings(facing, {0.5F + d.x, 0.5F + d.y, 0.5F + d.z});
  return {a.x - 0.5F, a.y - 0.5F, a.z - 0.5F};
}

// The backing (the frame's own texture) and four oak bars, larger for a map.
void appendFramePieces(MeshData& staging, const ShapeInput& in, std::string_view name,
                       std::string_view facing, bool map, bool glow) {
  const std::array<Piece, 5> ordinary{{{{3, 3, 15.5F}, {13, 13, 16}},
                                       {{2, 2, 15}, {14, 3, 16}},
                                       {{2, 13, 15}, {14, 14, 16}},
                                       {{2, 3, 15}, {3, 13, 16}},
                                       {{13, 3, 15}, {14, 13, 16}}}};
  const std::array<Piece, 5> mapped{{{{1, 1, 15.001F}, {15, 15, 16}},
                                     {{0, 0, 15.001F}, {16, 1, 16}},
                                     {{0, 15, 15.001F}, {16, 16, 16}},
                                     {{0, 1, 15.001F}, {1, 15, 16}},
                                     {{15, 1, 15.001F}, {16, 15, 16}}}};
  const auto& pieces = map ? mapped : ordinary;
  appendPiece(staging, in, name, facing, pieces[0], glow ? "glow_item_frame" : "item_frame", false);
  for (std::size_t i = 1; i < pieces.size(); ++i)
    appendPiece(staging, in, name, facing, pieces[i], "tessaria_fence_oak_grain", true);
}

// Where the item lies: on the item plane before the backing, turned in the frame by the state's
// rotation (quarter turns for a map, eighths else), then to the facing.
struct ItemPlacement {
  const ShapeInput& in;
  std::string_view facing;
  float angle = 0;
  float depth = 0;

  Vec3f place(const Vec3f& p) const {
    const Vec3f t = turnedAboutZ(p, angle);
    return in.place(rotatePointBySixFacings(facing, {t.x + 0.5F, t.y + 0.5F, t.z + depth}));
  }
};

ItemPlacement itemPlacement(const ShapeInput& in, std::string_view facing, bool map) {
  const long steps =
      readStateInteger(blockStateValue("preview_item_rotation", in.state).value_or("0"))
          .value_or(0);
  const long turns = map ? ((steps % 4) + 4) % 4 : ((steps % 8) + 8) % 8;
  return {in, facing, static_cast<float>(turns) * (map ? pi / 2 : pi / 4),
          (map ? 14.9F : 15.4F) * px};
}

// A block item: a small model of the block, centred on the frame, its back on the item plane.
void appendBlockItem(const ShapeInput& in, MeshSink& sink, const std::string& id,
                     const ItemPlacement& at) {
  // A frame in a frame would draw itself again.
  if (renderKind(id) == RenderKind::itemFrame) return;
  // The block as it stands alone: its default state with the frame's choices, fences and walls
  // joined, a bed whole.
  std::map<std::string, std::string> choices;
  for (const auto& [key, value] : parseBlockStateProperties(in.state))
    if (key.starts_with("preview_block_")) choices.emplace(key, value);
  MeshData local = singleBlockPreviewMesh(id, choices);
  if (local.positions.empty()) return;
  constexpr std::array<float, 4> display{-0.162594F, -0.272372F, 0.0467545F, 0.947202F};
  Vec3f low{1e9F, 1e9F, 1e9F}, high{-1e9F, -1e9F, -1e9F};
  for (Vec3f& p : local.positions) {
    p = turnedBy(display, p);
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  const float s = 0.53F / std::max({1.0F, high.x - low.x, high.y - low.y});
  const Vec3f centre{(low.x + high.x) / 2, (low.y + high.y) / 2, high.z};
  MeshData& mesh = sink.mesh();
  if (mesh.positions.size() + local.positions.size() > MeshData::maxPositionCount) return;
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  for (std::size_t v = 0; v < local.positions.size(); ++v) {
    const Vec3f& p = local.positions[v];
    mesh.positions.push_back(
        at.place({(p.x - centre.x) * s, (p.y - centre.y) * s, (p.z - centre.z) * s}));
    mesh.normals.push_back(
        turnedDirection(at.facing, turnedAboutZ(turnedBy(display, local.normals[v]), at.angle)));
    mesh.uvs.push_back(local.uvs[v]);
  }
  for (const auto& submesh : local.submeshes) {
    MeshData::Submesh copy{submesh.materialKey, {}};
    copy.indices.reserve(submesh.indices.size());
    for (const std::uint32_t index : submesh.indices) copy.indices.push_back(index + base);
    mesh.submeshes.push_back(std::move(copy));
  }
}

// A sprite of the atlas, on a tile larger for a map.
void appendItemSprite(MeshSink& sink, const TessariaFrameItemCatalog& catalog,
                      const std::string& id, const ItemPlacement& at, bool map, bool glow) {
  const std::int64_t index = catalog.sprites.find(id)->second;
  const float columns = static_cast<float>(std::max<std::int64_t>(catalog.columns, 1));
  const float rows = static_cast<float>(std::max<std::int64_t>(catalog.rows, 1));
  const float column = static_cast<float>(index % std::max<std::int64_t>(catalog.columns, 1));
  const float row = static_cast<float>(index / std::max<std::int64_t>(catalog.columns, 1));
  const float h = map ? 0.46F : 0.25F;
  const std::array<Vec3f, 4> corners{at.place({h, -h, 0}), at.place({-h, -h, 0}),
                                     at.place({-h, h, 0}), at.place({h, h, 0})};
  const std::array<Vec2f, 4> uvs{
      Vec2f{column / columns, (row + 1) / rows}, Vec2f{(column + 1) / columns, (row + 1) / rows},
      Vec2f{(column + 1) / columns, row / rows}, Vec2f{column / columns, row / rows}};
  sink.quad(sink.submesh(glow ? "tessaria:frame_sprite[glow=true]" : "tessaria:frame_sprite"),
            corners, turnedDirection(at.facing, {0, 0, -1}), uvs);
}

// The names (without ".png") of the textures in a folder of the resources, read once per folder.
std::set<std::string, std::less<>> textureNamesIn(std::string_view folder) {
  std::set<std::string, std::less<>> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(resourceRoot() / folder, error), end;
       !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".png") found.insert(it->path().stem().string());
  }
  return found;
}

// Where a framed item's flat picture comes from: the game's item texture (copied from the
// installed packages at build time), or for a crossed plant its block texture, as the game
// shows flowers and saplings; "" when neither is there.
std::string_view frameItemTextureSource(std::string_view id) {
  if (!id.starts_with("minecraft:")) return "";
  static const auto items = textureNamesIn("Core/Blocks/frame_item_textures");
  static const auto blocks = textureNamesIn("Core/Blocks/block_ai_comic");
  const std::string_view name = id.substr(10);
  if (items.contains(name)) return "item";
  if (renderKind(id) == RenderKind::crossedPlant && blocks.contains(name)) return "block";
  return "";
}

// That picture on the sprite's tile: the whole texture, under the frame sprite key with the
// item's name and the picture's source (the material side loads it).
void appendItemTexture(MeshSink& sink, std::string_view id, std::string_view source,
                       const ItemPlacement& at, bool map, bool glow) {
  const float h = map ? 0.46F : 0.25F;
  const std::array<Vec3f, 4> corners{at.place({h, -h, 0}), at.place({-h, -h, 0}),
                                     at.place({-h, h, 0}), at.place({h, h, 0})};
  static constexpr std::array<Vec2f, 4> uvs{Vec2f{0, 1}, Vec2f{1, 1}, Vec2f{1, 0}, Vec2f{0, 0}};
  std::string key = glow ? "tessaria:frame_sprite[glow=true," : "tessaria:frame_sprite[";
  key += source;
  key += '=';
  key += id.substr(10);
  key += ']';
  sink.quad(sink.submesh(key), corners, turnedDirection(at.facing, {0, 0, -1}), uvs);
}

}  // namespace

void buildItemFrame(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool glow = in.name == "glow_item_frame";
  const bool map = blockStateValue("map", in.state) == "true";
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  std::string nameStorage;
  const std::string_view name = namespacedBlockName(in.state, nameStorage);
  MeshData& staging = sink.staging();
  if (blockStateValue("preview_invisible", in.state) != "true") {
    appendFramePieces(staging, in, name, facing, map, glow);
  }
  const auto stack = blockStateValue("preview_stack", in.state);
  const auto item = stack ? stack : blockStateValue("preview_item", in.state);
  if (!item || item->empty()) {
    sink.mergeStaging();
    return;
  }
  const std::string id = withDefaultNamespace(*item);
  const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
  const bool known = catalog && catalog->sprites.contains(id);
  const bool model = known && catalog->models.contains(id);
  // An item the game has a flat picture for shows it, whether the catalog knows it or not; a
  // block item without one (stairs, slabs, most blocks) is the small block.
  if (const std::string_view source = frameItemTextureSource(id); !model && !source.empty()) {
    sink.mergeStaging();
    appendItemTexture(sink, id, source, itemPlacement(in, facing, map), map, glow);
    return;
  }
  static const MinecraftJavaStateRegistry* const registry = MinecraftJavaStateRegistry::current();
  if (!model && registry != nullptr && registry->blocks.contains(id) && id != "minecraft:air") {
    sink.mergeStaging();
    appendBlockItem(in, sink, id, itemPlacement(in, facing, map));
    return;
  }
  if (!known) {
    // An item the catalog does not know: a plain tile of its name's texture.
    if (!stack && id != "minecraft:air")
      appendPiece(staging, in, in.state, facing, {{4, 4, 14.1F}, {12, 12, 15.05F}}, *item, false);
    sink.mergeStaging();
    return;
  }
  sink.mergeStaging();
  const ItemPlacement at = itemPlacement(in, facing, map);
  if (model) {
    appendBlockItem(in, sink, id, at);
  } else {
    appendItemSprite(sink, *catalog, id, at, map, glow);
  }
}

}  // namespace Tessaria::Shapes
