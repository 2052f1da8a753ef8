// The plate emitter, a box with texture coordinates taken from its corners and a band for its
// sides, and the small helpers of quads placed freely: a normal from the corners, a face name
// from a normal, a winding turned outward from a centre.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/geometry.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// The v of a box's side faces at their lower and at their upper edge.
using SideBand = std::pair<float, float>;

// The box lo–hi (block units, used as given) as six faces under key + "|" + face name, in the
// order ny, py, nx, px, nz, pz. Texture coordinates are the corner values themselves: top and
// bottom (lo.x, lo.z), (lo.x, hi.z), (hi.x, hi.z), (hi.x, lo.z); the sides u along z (x faces) or
// x (z faces) and v from the band, (1 − hi.y, 1 − lo.y) when none is given.
void appendOrientedPlate(const ShapeInput& in, MeshSink& sink, std::string_view key,
                         const Vec3f& lo, const Vec3f& hi, std::optional<SideBand> band = {});

// The unit normal of (c1 − c0) × (c2 − c0); (0, 1, 0) when that product is zero.
Vec3f quadNormal(const std::array<Vec3f, 4>& corners) noexcept;

// The face a normal looks toward: its largest component by magnitude, y winning ties over x and z
// and x over z.
std::string_view dominantFaceName(const Vec3f& normal) noexcept;
// The face of a normal by the first of n.x > 0.5, n.x < −0.5, n.y > 0.5, n.y < −0.5, n.z > 0.5,
// else "nz".
std::string_view thresholdFaceName(const Vec3f& normal) noexcept;

// A quad whose corners may wind either way: when corner 0 lies behind the normal of its corners
// as seen from `centre`, corners 1 and 3 (and their texture coordinates) trade places and the
// normal turns. The corners come back wound outward with their normal.
Vec3f windOutward(std::array<Vec3f, 4>& corners, std::array<Vec2f, 4>& uvs,
                  const Vec3f& centre) noexcept;

}  // namespace Tessaria::Shapes
