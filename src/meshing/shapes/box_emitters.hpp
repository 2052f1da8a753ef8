// Box emitters with a record per face: boxes whose faces each carry their own material key (and,
// for two of them, their own texture rectangle), and the parts of directional blocks turned to
// their facing. Every emitted face is filed under its key + "|" + the name of the world direction
// it points to; faces go in the order down, up, west, east, north, south.
#pragma once

#include <optional>
#include <string_view>

#include "core/geometry.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// One value per face of a box, in the field order down, up, north, south, west, east.
template <class T>
struct PerBoxFace {
  T down{};
  T up{};
  T north{};
  T south{};
  T west{};
  T east{};

  static constexpr PerBoxFace all(const T& value) {
    return {value, value, value, value, value, value};
  }
  // The value of a face named by its outward direction.
  constexpr const T& of(VoxelFace face) const noexcept {
    switch (face) {
      case VoxelFace::ny:
        return down;
      case VoxelFace::py:
        return up;
      case VoxelFace::nz:
        return north;
      case VoxelFace::pz:
        return south;
      case VoxelFace::nx:
        return west;
      case VoxelFace::px:
        break;
    }
    return east;
  }
};

// The material key of each face before its face suffix; an absent key leaves the face out. The
// views need only last for the call.
using BoxFaceMaterials = PerBoxFace<std::optional<std::string_view>>;
// The texture rectangle of each face; an absent rectangle leaves the face out. ua > ub or va > vb
// mirrors the texture.
using BoxFaceRects = PerBoxFace<std::optional<PixelRect>>;
// The turn of each face's rectangle in degrees: quarter turns, 90 moving every corner's
// coordinates on by one corner; −90 acts as 270, and a part of a quarter turn counts as none.
using BoxFaceRotations = PerBoxFace<int>;

// The texture coordinates of a rectangle's corners, (ua, va), (ua, vb), (ub, vb), (ub, va) / 16,
// each corner taking the pair `rotation` / 90 corners further on.
std::array<Vec2f, 4> turnedRectCorners(const PixelRect& rect, int rotation) noexcept;

// The box min–max (block units from the cell's lower corner, not limited to the cell) with each
// present face under its key + "|" + face name. Texture coordinates follow the box: up and down
// faces show (min.x, min.z)–(max.x, max.z) of the texture, west and east faces
// (min.z, 1 − max.y)–(max.z, 1 − min.y), north and south faces (min.x, 1 − max.y)–(max.x, 1 −
// min.y), corners taking (ua, va), (ua, vb), (ub, vb), (ub, va) in order. An inverted box is drawn
// as given.
void appendFaceMaterialBox(const ShapeInput& in, MeshSink& sink, const BoxFaceMaterials& keys,
                           const Vec3f& min, const Vec3f& max);

// The box min–max with each face that has both a key and a rectangle under key + "|" + face
// name, its corners taking (ua, va), (ua, vb), (ub, vb), (ub, va) / 16.
void appendFaceSuffixedBox(const ShapeInput& in, MeshSink& sink, const BoxFaceMaterials& keys,
                           const BoxFaceRects& rects, const Vec3f& min, const Vec3f& max);

// Where a directional block's own frame, modelled facing north, goes in the world: local +x to
// `right`, local +y to `up`, local −z to `front`.
struct FacingBasis {
  Vec3f right;
  Vec3f up;
  Vec3f front;
};
// The basis of "south", "east", "west", "up" and "down"; any other text (exact, case-sensitive)
// faces north.
FacingBasis facingBasis(std::string_view facing) noexcept;

// One part of a directional block: the box from–to in the block's own frame (block units, the
// front toward −z), turned about the cell's centre to `facing`. A face is drawn when it has a key
// and a rectangle; its rectangle is turned by its rotation, and it is filed under key + "|" + the
// name of the world direction it ends up facing (the own north face of a part facing east goes
// under "|px").
void appendOrientedPart(const ShapeInput& in, MeshSink& sink, std::string_view facing,
                        const BoxFaceMaterials& keys, const Vec3f& from, const Vec3f& to,
                        const BoxFaceRects& rects, const BoxFaceRotations& rotations = {});

}  // namespace Tessaria::Shapes
