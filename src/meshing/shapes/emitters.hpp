// The emitters the shape builders share: crossed quads, axis boxes with culling toward glass or
// water, face sheets, and the corner tables they draw from. Every emitter appends through the
// mesh sink; boxes emit their faces in the order down, up, west, east, north, south.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "core/replace_text.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// One face of an axis box: its name, the neighbour it looks at, the unit normal, and per corner
// whether it takes the box's max (true) or min (false) on x, y and z.
struct BoxFace {
  VoxelFace face;
  std::string_view name;
  V3i offset;
  Vec3f normal;
  std::array<std::array<bool, 3>, 4> corners;
};

// ny, py, nx, px, nz, pz, each winding outward.
extern const std::array<BoxFace, 6> boxFaces;

// A box face's texture coordinates as a builder lays them out from where the face lies (on a top u
// along x, v along z), with a top's v as 1 - v: growing toward north, as on the cubes' tops, so
// that the image's top row lies at the north edge seen from above, where the game's models put it.
std::array<Vec2f, 4> orientedFaceUvs(VoxelFace face, std::array<Vec2f, 4> uvs) noexcept;

// The corners of one box face, in world units.
std::array<Vec3f, 4> boxFaceCorners(const ShapeInput& in, const BoxFace& face, const Vec3f& min,
                                    const Vec3f& max) noexcept;

// The model boxes the partial-block table gives for `key` at the cell; false (nothing drawn) when
// it has none.
bool appendPartialBlockModel(const ShapeInput& in, MeshSink& sink, std::string_view key);

// A sheet seen from both sides: the quad as given, then its back, the same corners wound the
// other way with the opposite normal (so the back is lit as the side it shows), each corner
// keeping its texture coordinate. Costs twice a quad, so only sheets use it, never closed shapes.
void appendTwoSidedQuad(MeshSink& sink, std::size_t submesh, const std::array<Vec3f, 4>& corners,
                        const Vec3f& normal, const std::array<Vec2f, 4>& uvs);

// Two vertical sheets on the cell's diagonals, inset from the corners by `inset` along x and z,
// from `bottom` to `top`, the upper corners at texture v `textureHeight`, both under `key` and
// both two-sided: quad A from (inset, inset) with normal (r, 0, −r), its back, quad B from
// (1 − inset, inset) with normal (r, 0, r), its back; r = 1/√2. A key the partial-block table
// describes draws its model boxes instead.
void appendCrossedQuads(const ShapeInput& in, MeshSink& sink, std::string_view key, float inset,
                        float bottom, float top, float textureHeight);

// The box min–max (block units) as six faces under state + "|" + face name, the whole texture
// on each. When the block is glass-like and the box is the whole cell, a face toward a glass-like
// neighbour is left out.
void appendCulledBox(const ShapeInput& in, MeshSink& sink, const Vec3f& min, const Vec3f& max);

// A whole cell of water: the unit cube under state + "|" + face name, without the faces toward
// water-like neighbours.
void appendWaterCube(const ShapeInput& in, MeshSink& sink);

// The box min–max (block units) as six faces all under one submesh, the whole texture on each.
void appendKeyedBox(const ShapeInput& in, MeshSink& sink, std::size_t submesh, const Vec3f& min,
                    const Vec3f& max);

// A sheet parallel to face `face` of the cell, `inset` inside it, covering the whole face, under
// state + "|" + the face name, facing the neighbour it clings to.
void appendFaceSheet(const ShapeInput& in, MeshSink& sink, VoxelFace face, float inset);

// The block name without namespace is glass-like ("glass", names ending "_glass") or water-like
// ("water", "bubble_column", names ending "_water").
bool isGlassLikeName(std::string_view name) noexcept;
bool isWaterLikeName(std::string_view name) noexcept;
// A property value read as a decimal integer: an optional "+" or "-", then digits only; none for
// anything else (an empty text, a lone sign, other characters, a value past the range of long).
std::optional<long> readStateInteger(std::string_view text) noexcept;

// The state's block name with namespace ("minecraft:" put in front when the state has no ":"),
// without properties: a view into the state, or into `storage`.
std::string_view namespacedBlockName(std::string_view state, std::string& storage);
// The state's block name without "minecraft:" (no allocation: a view into the state).
std::string_view plainBlockName(std::string_view state) noexcept;

}  // namespace Tessaria::Shapes

namespace Tessaria::Shapes {

// A texture rectangle (ua, va, ub, vb) in pixels of a 16-pixel tile.
using PixelRect = std::array<float, 4>;

// The box min–max (block units) as six faces under key + "|" + face name, each face showing its
// own rectangle: corners get (ua, va), (ua, vb), (ub, vb), (ub, va) / 16. Rectangles in face
// order ny, py, nx, px, nz, pz.
void appendFaceSuffixedBox(const ShapeInput& in, MeshSink& sink, std::string_view key,
                           const Vec3f& min, const Vec3f& max,
                           const std::array<PixelRect, 6>& rects);

}  // namespace Tessaria::Shapes
