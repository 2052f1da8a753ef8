// Small helpers for the tests of the shape builders: one block drawn through the dispatcher, and
// readers of the quads of a mesh.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"
#include "core/mesh_data.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes::Testing {

// The block `state` (kept exactly as written) at `cell`, drawn with `around` as the map of the
// blocks being drawn (the block itself is added to it).
inline MeshData drawBlock(std::string_view state, StateMap around = {}, V3i cell = {0, 0, 0},
                          float scale = 1) {
  around[cell] = std::string(state);
  const std::vector<SpecialEntry> entries{{cell, BlockID::fromRaw(state)}};
  MeshData mesh;
  renderSpecialBlocks(entries, mesh, &around, nullptr, scale);
  return mesh;
}

// The block `state` through `build` alone, without the dispatcher: for shapes whose game blocks
// the partial-block or directional-cube tables draw before their builder is reached.
inline MeshData drawWith(ShapeBuilder build, std::string_view state, V3i cell = {0, 0, 0},
                         float scale = 1) {
  MeshData mesh;
  MeshSink sink(mesh);
  WaterRoom water;
  build({cell, state, plainBlockName(state), scale, {}}, sink, water);
  return mesh;
}

// Where the water must leave room by what one builder hands back for `state` at the origin.
inline WaterRoom waterOf(ShapeBuilder build, std::string_view state, bool waterFilled = false) {
  MeshData mesh;
  MeshSink sink(mesh);
  WaterRoom water;
  build({{0, 0, 0}, state, plainBlockName(state), 1, {}, waterFilled}, sink, water);
  return water;
}

// The value of "preview_texture" in a material key; empty when it has none.
inline std::string previewTexture(std::string_view key) {
  const std::size_t at = key.find("preview_texture=");
  if (at == std::string_view::npos) return "";
  const std::size_t from = at + 16;
  return std::string(key.substr(from, key.find_first_of(",]", from) - from));
}

// One quad of a mesh: its submesh key and four corners.
struct Quad {
  std::string key;
  std::array<Vec3f, 4> corners;
  Vec3f normal;
  std::array<Vec2f, 4> uvs;
  std::uint32_t base = 0;
};

// The quads in the order they were appended, each read from the first index of its six.
inline std::vector<Quad> quadsOf(const MeshData& mesh) {
  std::vector<Quad> quads;
  for (const auto& submesh : mesh.submeshes)
    for (std::size_t i = 0; i + 6 <= submesh.indices.size(); i += 6) {
      const std::uint32_t b = submesh.indices[i];
      Quad quad{submesh.materialKey.text(), {}, mesh.normals[b], {}, b};
      for (std::uint32_t k = 0; k < 4; ++k) {
        quad.corners[k] = mesh.positions[b + k];
        quad.uvs[k] = mesh.uvs[b + k];
      }
      quads.push_back(quad);
    }
  std::sort(quads.begin(), quads.end(),
            [](const Quad& a, const Quad& b) { return a.base < b.base; });
  return quads;
}

// Whether `back` is the other side of `front`: the same corners in the opposite order with their
// texture coordinates, and the opposite normal.
inline bool isBackOf(const Quad& back, const Quad& front) {
  for (std::size_t k = 0; k < 4; ++k)
    if (!(back.corners[k] == front.corners[3 - k]) || !(back.uvs[k] == front.uvs[3 - k]))
      return false;
  return back.key == front.key &&
         back.normal == Vec3f{-front.normal.x, -front.normal.y, -front.normal.z};
}

// The quads of two-sided sheets, each followed by its back: the fronts, with a failure for any
// quad whose follower is not its back.
inline std::vector<Quad> frontsOfTwoSided(const std::vector<Quad>& quads) {
  std::vector<Quad> fronts;
  EXPECT_EQ(quads.size() % 2, 0U);
  for (std::size_t i = 0; i + 1 < quads.size(); i += 2) {
    EXPECT_TRUE(isBackOf(quads[i + 1], quads[i])) << quads[i].key << " quad " << i;
    fronts.push_back(quads[i]);
  }
  return fronts;
}

// The box (min x, y, z, max x, y, z in sixteenths) of each run of six quads, in order.
inline std::vector<SixteenthBox> boxesOfSixQuadRuns(const std::vector<Quad>& quads) {
  std::vector<SixteenthBox> boxes;
  for (std::size_t i = 0; i + 6 <= quads.size(); i += 6) {
    SixteenthBox box{99, 99, 99, -99, -99, -99};
    for (std::size_t q = i; q < i + 6; ++q)
      for (const Vec3f& p : quads[q].corners) {
        const std::array<float, 3> c{p.x * 16, p.y * 16, p.z * 16};
        for (std::size_t a = 0; a < 3; ++a) {
          box[a] = std::min(box[a], c[a]);
          box[a + 3] = std::max(box[a + 3], c[a]);
        }
      }
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace Tessaria::Shapes::Testing
