// Visible unit faces of blocks grouped into planes (axis, direction, position along the axis,
// material) and merged greedily into rectangles, one quad each, one submesh per material. The
// world preview's chunk meshes and the block-map mesher collect their cube faces here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "meshing/core/plane_rectangles.hpp"

namespace Tessaria {

class MinecraftDirectFaces {
 public:
  // One plane of faces. The material key is "<state>|<face>", so it fixes axis and direction.
  struct Plane {
    // 0 = x, 1 = y, 2 = z: the axis the faces are perpendicular to.
    int axis = 0;
    bool positive = false;
    // The local coordinate of the plane along `axis`: a block's positive face lies at its local
    // coordinate + 1, its negative face at its local coordinate.
    std::int64_t position = 0;
    std::string material;

    bool operator==(const Plane&) const = default;
    // Material first, then position: the order in which extract emits the planes.
    bool operator<(const Plane& other) const {
      return std::tie(material, position, axis, positive) <
             std::tie(other.material, other.position, other.axis, other.positive);
    }
  };
  // One unit face inside its plane: u runs along axis (axis + 1) mod 3, v along (axis + 2) mod 3,
  // so x planes use (y, z), y planes (z, x), z planes (x, y).
  using Cell = Meshing::PlaneCell;

  // Face directions by number: +x, −x, +y, −y, +z, −z.
  static constexpr int directionCount = 6;
  static constexpr std::string_view faceName(int direction) noexcept {
    constexpr std::string_view names[directionCount] = {"px", "nx", "py", "ny", "pz", "nz"};
    return direction >= 0 && direction < directionCount ? names[direction] : std::string_view();
  }

  // The world position that becomes local (0, 0, 0) of every emitted vertex.
  explicit MinecraftDirectFaces(const V3i& origin = {}) : origin_(origin) {}

  const V3i& origin() const noexcept { return origin_; }

  // Records the face of the block at (x, y, z) looking along `direction` (0 to 5; any other
  // number is ignored) under the key "<state>|<face>". A face recorded twice counts once. Faces
  // of blocks 2^62 or more from the origin on some axis are ignored.
  void addFace(std::int64_t x, std::int64_t y, std::int64_t z, std::string_view state,
               int direction);

  // The distinct faces of every plane, in no particular order within a plane.
  std::vector<Cell> cellsOf(const Plane& plane) const;
  std::vector<Plane> planes() const;

  // Every plane, ordered by material then position, merged into rectangles: from each remaining
  // cell in (v, u) order, as wide as the run along u, as high as the following rows hold that
  // whole run. Faces of the directional-cube table take its texture mapping, measured from the
  // quad's first corner; all others map block units of their plane. Powder snow gains inner faces.
  // Throws CancellationError when the task is cancelled (tested once per plane) and LimitError
  // ("meshing.mesh.tooLarge") rather than pass 32-bit indices. Leaves the faces as they are.
  MeshData extract() const;

 private:
  V3i origin_;
  // Cells as added, repeats included; extract sorts and deduplicates a copy.
  std::map<Plane, std::vector<Cell>> planes_;
};

}  // namespace Tessaria
