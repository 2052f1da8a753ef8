/*
 * Turns unit block faces into a mesh in two stages. addFace shifts a face to local coordinates and
 * appends its cell to the plane it lies in, without looking for repeats. extract then walks the
 * planes in key order, takes a sorted, repeat-free copy of each plane's cells from cellsOf, and
 * emits one quad per rectangle that covers them. Because keys sort by material first, all planes
 * of one material follow each other and share one submesh lookup.
 */
#include "meshing/core/direct_faces.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "java/block_appearance.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

namespace {

std::int64_t component(const V3i& p, int axis) noexcept {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Rectangles grow from local coordinates; far from the limits of the range they cannot overflow.
bool withinReach(const V3i& p) noexcept {
  // Strict bounds at half the 64-bit range: a local coordinate of 2^62 - 1 still leaves room for
  // the + 1 of a positive face and for rectangle ends such as u + w.
  constexpr std::int64_t reach = std::int64_t{1} << 62;
  return p.x > -reach && p.x < reach && p.y > -reach && p.y < reach && p.z > -reach && p.z < reach;
}

// The point with `a` on axis `axis`, `u` on the next axis and `v` on the one after.
Vec3f pointOnPlane(int axis, std::int64_t a, std::int64_t u, std::int64_t v) noexcept {
  // The axes wrap round: axis 1 with a = 7, u = 2, v = 3 sets y = 7, z = 2, x = 3.
  std::array<float, 3> p{};
  p[static_cast<std::size_t>(axis)] = static_cast<float>(a);
  p[static_cast<std::size_t>((axis + 1) % 3)] = static_cast<float>(u);
  p[static_cast<std::size_t>((axis + 2) % 3)] = static_cast<float>(v);
  return {p[0], p[1], p[2]};
}

// Block units of the plane, turned so that the texture stands upright seen from outside.
Vec2f planeUV(int axis, bool positive, const Vec3f& p) noexcept {
  // Seen from outside the +x face with y up, z runs from right to left, hence the minus sign; from
  // the -x side it runs left to right.
  switch (axis) {
    case 0:
      return {positive ? -p.z : p.z, p.y};
    case 1:
      return {p.x, positive ? -p.z : p.z};
    default:
      return {positive ? p.x : -p.x, p.y};
  }
}

}  // namespace

void MinecraftDirectFaces::addFace(std::int64_t x, std::int64_t y, std::int64_t z,
                                   std::string_view state, int direction) {
  const std::string_view face = faceName(direction);
  if (face.empty()) return;
  V3i local;
  // Signed overflow is undefined, so the subtraction itself reports it: x = 1 with an origin at
  // the lowest 64-bit value drops the face.
  if (__builtin_sub_overflow(x, origin_.x, &local.x) ||
      __builtin_sub_overflow(y, origin_.y, &local.y) ||
      __builtin_sub_overflow(z, origin_.z, &local.z) || !withinReach(local)) {
    return;
  }
  Plane plane;
  // Directions come in pairs, the even one positive: 4 gives axis 2 positive, 5 gives axis 2
  // negative.
  plane.axis = direction / 2;
  plane.positive = direction % 2 == 0;
  plane.position = component(local, plane.axis) + (plane.positive ? 1 : 0);
  plane.material.reserve(state.size() + 3);
  plane.material.append(state).append("|").append(face);
  planes_[std::move(plane)].push_back(
      {component(local, (direction / 2 + 1) % 3), component(local, (direction / 2 + 2) % 3)});
}

std::vector<MinecraftDirectFaces::Cell> MinecraftDirectFaces::cellsOf(const Plane& plane) const {
  const auto found = planes_.find(plane);
  if (found == planes_.end()) return {};
  std::vector<Cell> cells = found->second;
  // unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(cells.begin(), cells.end(), Meshing::planeCellLess);
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

std::vector<MinecraftDirectFaces::Plane> MinecraftDirectFaces::planes() const {
  std::vector<Plane> planes;
  planes.reserve(planes_.size());
  for (const auto& entry : planes_) planes.push_back(entry.first);
  return planes;
}

MeshData MinecraftDirectFaces::extract() const {
  MeshData mesh;
  // Points into a key of planes_, which stays put because extract does not change the map.
  const std::string* currentMaterial = nullptr;
  std::size_t submesh = 0;
  // The directional-cube mapping of the current material's face, when the table describes it.
  std::optional<MinecraftDirectionalCubeAppearance::Face> appearance;
  for (const auto& [plane, added] : planes_) {
    checkCancellation();
    if (currentMaterial == nullptr || *currentMaterial != plane.material) {
      currentMaterial = &plane.material;
      const MaterialKey key = MaterialKey::parse(plane.material);
      // Reset at each change of material, so a mapping never carries over to a material without
      // one.
      appearance = key.face() ? directionalCubeFace(key.state().raw(), key.part()) : std::nullopt;
      submesh = Meshing::submeshIndex(mesh, key);
    }
    const int axis = plane.axis;
    Vec3f normal{0, 0, 0};
    (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = plane.positive ? 1.0F : -1.0F;
    const std::vector<Cell> cells = cellsOf(plane);
    Meshing::coverWithRectangles(
        cells, [&](std::int64_t u, std::int64_t v, std::int64_t w, std::int64_t h) {
          const std::array<Vec3f, 4> corners{pointOnPlane(axis, plane.position, u, v),
                                             pointOnPlane(axis, plane.position, u + w, v),
                                             pointOnPlane(axis, plane.position, u + w, v + h),
                                             pointOnPlane(axis, plane.position, u, v + h)};
          // Swapping corners 1 and 3 reverses the winding for negative faces, yet keeps corner 0
          // first.
          const std::array<Vec3f, 4> ordered =
              plane.positive ? corners
                             : std::array<Vec3f, 4>{corners[0], corners[3], corners[2], corners[1]};
          std::array<Vec2f, 4> uvs{};
          for (std::size_t c = 0; c < 4; ++c) {
            const Vec3f& p = ordered[c];
            if (appearance) {
              // Offsets start at the rectangle's own corner, so the texture begins anew on each
              // quad, unlike planeUV, which runs on across neighbouring rectangles.
              const float dx = p.x - corners[0].x, dy = p.y - corners[0].y, dz = p.z - corners[0].z;
              const auto& fu = appearance->u;
              const auto& fv = appearance->v;
              uvs[c] = {fu[0] * dx + fu[1] * dy + fu[2] * dz + fu[3],
                        fv[0] * dx + fv[1] * dy + fv[2] * dz + fv[3]};
            } else {
              uvs[c] = planeUV(axis, plane.positive, p);
            }
          }
          Meshing::appendQuad(mesh, submesh, ordered, normal, uvs);
        });
  }
  TessariaBlockMesh::offsetPowderSnowFaces(mesh, 1);
  return mesh;
}

}  // namespace Tessaria
