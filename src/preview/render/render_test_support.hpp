// For tests that render: one offscreen renderer per test program (making an EGL context costs
// tens of milliseconds), pixel reads, and the PNG of every rendered image written out when
// TESSARIA_WRITE_SNAPSHOTS names a folder, so a person can look at it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <utility>
#include <vector>

#include "core/geometry.hpp"
#include "platform/image.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "support/snapshots.hpp"

namespace Tessaria::TestingSupport {

inline OffscreenRenderer& offscreen() {
  static const std::unique_ptr<OffscreenRenderer> renderer = std::make_unique<OffscreenRenderer>();
  return *renderer;
}

// Appends the six faces of the box from `lo` to `hi` (outward normals, counter-clockwise seen from
// outside, texture coordinates 0 to 1 across each face) and the indices of its twelve triangles.
inline void appendBox(std::vector<Vec3f>& positions, std::vector<Vec3f>& normals,
                      std::vector<Vec2f>& uvs, std::vector<std::uint32_t>& indices, Vec3f lo,
                      Vec3f hi) {
  for (const VoxelFace face : allVoxelFaces) {
    const Vec3f n = normal(face);
    // Two axes in the face's plane with a × b = n.
    const Vec3f a = n.x != 0 ? Vec3f{0, n.x, 0} : n.y != 0 ? Vec3f{0, 0, n.y} : Vec3f{n.z, 0, 0};
    const Vec3f b{n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x};
    const auto base = static_cast<std::uint32_t>(positions.size());
    const auto pick = [](float low, float high, float t) {
      return t > 0 ? high : t < 0 ? low : (low + high) / 2;
    };
    for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
      const Vec3f d{n.x + u * a.x + v * b.x, n.y + u * a.y + v * b.y, n.z + u * a.z + v * b.z};
      positions.push_back({pick(lo.x, hi.x, d.x), pick(lo.y, hi.y, d.y), pick(lo.z, hi.z, d.z)});
      normals.push_back(n);
      uvs.push_back({u < 0 ? 0.0f : 1.0f, v < 0 ? 0.0f : 1.0f});
    }
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

inline std::array<int, 4> pixelAt(const Image& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

inline void writeBytesIfAsked(const std::string& bytes, const std::string& fileName) {
  if (const auto file = snapshotFile(fileName)) std::ofstream(*file, std::ios::binary) << bytes;
}

inline void writeSnapshotIfAsked(const Image& image, const std::string& name) {
  if (const auto file = snapshotFile(name + ".png")) {
    std::ofstream(*file, std::ios::binary) << encodePNG(image);
  }
}

}  // namespace Tessaria::TestingSupport
