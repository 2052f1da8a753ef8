// Integer cell geometry shared by every layer: cell positions and sizes, columns, inclusive boxes,
// the six cube faces, and the small float vectors that meshes and box centres use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace Tessaria {

// A cell position or a size; x grows to the east, y upward, z to the south.
struct V3i {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;

  bool operator==(const V3i&) const = default;

  // Reads {"x", "y", "z"}; throws JSONDecodingError when a key is missing or not an integer.
  static V3i fromJson(const nlohmann::json& json);
};

// A column position {x, z}.
struct V2i {
  std::int64_t x = 0;
  std::int64_t z = 0;

  bool operator==(const V2i&) const = default;
};

struct Vec2f {
  float x = 0;
  float y = 0;

  bool operator==(const Vec2f&) const = default;
};

struct Vec3f {
  float x = 0;
  float y = 0;
  float z = 0;

  bool operator==(const Vec3f&) const = default;
};

// The finaliser of MurmurHash3: every input bit reaches every output bit, so the low bits that a
// power-of-two table uses are well spread even for neighbouring cells.
constexpr std::uint64_t mix64(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The 64-bit hash of a cell, fed x, y and z in that order.
constexpr std::uint64_t hashCell(const V3i& cell) noexcept {
  std::uint64_t h = mix64(static_cast<std::uint64_t>(cell.x) ^ 0x9e3779b97f4a7c15ULL);
  h = mix64(h ^ static_cast<std::uint64_t>(cell.y));
  return mix64(h ^ static_cast<std::uint64_t>(cell.z) ^ 0x632be59bd9b4e019ULL);
}

// An inclusive box of cells. It is empty when max is below min on any axis; the canonical empty
// box (min at the largest, max at the smallest integer) is replaced by the first included point.
// The box has no equality of its own: compare min and max where that is meant.
struct AABBInt {
  V3i min{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::max()};
  V3i max{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::min()};

  // The canonical empty box (the same as a default-constructed one).
  static constexpr AABBInt empty() noexcept { return AABBInt{}; }

  constexpr bool isEmpty() const noexcept {
    return max.x < min.x || max.y < min.y || max.z < min.z;
  }

  // Grows the box to hold the point; an empty box becomes that single point.
  constexpr void include(const V3i& point) noexcept {
    if (isEmpty()) {
      min = point;
      max = point;
      return;
    }
    min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
    max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
  }
  constexpr void include(std::int64_t x, std::int64_t y, std::int64_t z) noexcept {
    include(V3i{x, y, z});
  }

  // Edge lengths in cells; (0, 0, 0) for an empty box.
  constexpr V3i size() const noexcept {
    if (isEmpty()) return {};
    return {max.x - min.x + 1, max.y - min.y + 1, max.z - min.z + 1};
  }

  // The centre of the cell indices ((min + max) / 2 per axis, so a single cell 0 has centre 0);
  // (0, 0, 0) for an empty box.
  Vec3f center() const noexcept;

  // The longest edge length as a float; 0 for an empty box.
  float maxExtent() const noexcept;

  // Reads {"min", "max"}, each a V3i object.
  static AABBInt fromJson(const nlohmann::json& json);
};

// One of the four compass directions of the game's world and the step to the cell that way.
struct CompassDirection {
  std::string_view name;
  V3i offset;
};

// North (-z), east (+x), south (+z), west (-x): the order every table by direction uses. The
// opposite of direction d is (d + 2) % 4.
inline constexpr std::array<CompassDirection, 4> compassDirections{{
    {"north", {0, 0, -1}},
    {"east", {1, 0, 0}},
    {"south", {0, 0, 1}},
    {"west", {-1, 0, 0}},
}};

// The six faces of a cell, in the order of allVoxelFaces.
enum class VoxelFace : std::uint8_t { px, nx, py, ny, pz, nz };

inline constexpr std::array<VoxelFace, 6> allVoxelFaces{
    VoxelFace::px, VoxelFace::nx, VoxelFace::py, VoxelFace::ny, VoxelFace::pz, VoxelFace::nz};

// The unit normal of a face ("py" faces up).
constexpr Vec3f normal(VoxelFace face) noexcept {
  switch (face) {
    case VoxelFace::px:
      return {1, 0, 0};
    case VoxelFace::nx:
      return {-1, 0, 0};
    case VoxelFace::py:
      return {0, 1, 0};
    case VoxelFace::ny:
      return {0, -1, 0};
    case VoxelFace::pz:
      return {0, 0, 1};
    case VoxelFace::nz:
      return {0, 0, -1};
  }
  return {};
}

// The face's name as the appearance tables spell it: "px", "nx", "py", "ny", "pz", "nz".
constexpr std::string_view voxelFaceName(VoxelFace face) noexcept {
  constexpr std::array<std::string_view, 6> names{"px", "nx", "py", "ny", "pz", "nz"};
  return names[static_cast<std::size_t>(face)];
}

nlohmann::json toJson(const V3i& value);
nlohmann::json toJson(const AABBInt& box);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::V3i> {
  std::size_t operator()(const Tessaria::V3i& cell) const noexcept {
    return static_cast<std::size_t>(Tessaria::hashCell(cell));
  }
};

template <>
struct std::hash<Tessaria::V2i> {
  std::size_t operator()(const Tessaria::V2i& column) const noexcept {
    return static_cast<std::size_t>(Tessaria::hashCell({column.x, 0, column.z}));
  }
};
