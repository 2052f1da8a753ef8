// The upward faces of every block state, seen from above with north up, against the game's own
// models: each texel the preview draws on a face turned up is the texel the game's model puts at
// that point of the block. The game's placement comes from the pinned packages' block models
// (baked with their uv, face and variant rotations and texture locking); the preview's from its
// whole path: the preview mesh of a one-block grid, the scene's materials with their texture
// transform, and the renderer's rule that image row 0 is t = 0. A point counts as wrong where the
// texture runs another way there than on the game's face (mirrored or turned) and so shows another
// texel. Blocks whose up textures look the same mirrored both ways are left out (no placement can
// show wrong on them), and so are the few whose builders lay out their small top parts by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "block_models.hpp"
#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "generator.hpp"
#include "meshing/materials/face_tints.hpp"
#include "preview/cover_image.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace Resources;

const std::filesystem::path nodeModules =
    std::filesystem::path(TESSARIA_SOURCE_DIR) / "tools" / "resources" / "node_modules";

const Sources& sources() {
  static const Sources* const loaded = new Sources(loadSources(nodeModules));
  return *loaded;
}

using Texel = std::array<std::uint8_t, 4>;

Texel texelAt(const Image& image, double s, double t) {
  const auto wrap = [](double x) { return x - std::floor(x); };
  const auto column = std::clamp<std::int32_t>(
      static_cast<std::int32_t>(wrap(s) * image.width), 0, image.width - 1);
  const auto row = std::clamp<std::int32_t>(static_cast<std::int32_t>(wrap(t) * image.height), 0,
                                            image.height - 1);
  const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * 4;
  Texel texel{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
  if (texel[3] == 0) texel = {0, 0, 0, 0};
  return texel;
}

// Whether the image looks the same mirrored top to bottom and left to right.
bool mirrorSymmetric(const Image& image) {
  for (std::int32_t y = 0; y < image.height; ++y)
    for (std::int32_t x = 0; x < image.width; ++x) {
      const double s = (x + 0.5) / image.width, t = (y + 0.5) / image.height;
      if (texelAt(image, s, t) != texelAt(image, s, 1 - t) ||
          texelAt(image, s, t) != texelAt(image, 1 - s, t))
        return false;
    }
  return true;
}

struct Corner {
  double x, y, z, u, v;
};

// The barycentric weights of (x, z) in the triangle a, b, c seen from above; none outside it (with
// a small margin inward) or for a triangle seen edge on.
std::optional<std::array<double, 3>> weightsAbove(const Corner& a, const Corner& b,
                                                  const Corner& c, double x, double z) {
  const double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
  if (std::abs(d) < 1e-9) return std::nullopt;
  const double wa = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
  const double wb = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
  const double wc = 1 - wa - wb;
  constexpr double margin = 1e-4;
  if (wa < margin || wb < margin || wc < margin) return std::nullopt;
  return std::array<double, 3>{wa, wb, wc};
}

// Which way the texture runs over a triangle seen from above: the signs of d(u, v)/d(x, z)
// (-1, 0 or 1 each, in the order du/dx, du/dz, dv/dx, dv/dz). A mirror or a turn changes them;
// a shift or a scale of the part of the texture shown does not.
using Orientation = std::array<int, 4>;

Orientation orientationOf(const Corner& a, const Corner& b, const Corner& c) {
  const double x1 = b.x - a.x, z1 = b.z - a.z, x2 = c.x - a.x, z2 = c.z - a.z;
  const double d = x1 * z2 - x2 * z1;
  const auto sign = [](double value) { return value > 1e-3 ? 1 : value < -1e-3 ? -1 : 0; };
  const auto along = [&](double f1, double f2) {
    // d f/dx and d f/dz from the two edges.
    return std::array<double, 2>{(f1 * z2 - f2 * z1) / d, (x1 * f2 - x2 * f1) / d};
  };
  const auto u = along(b.u - a.u, c.u - a.u);
  const auto v = along(b.v - a.v, c.v - a.v);
  return {sign(u[0]), sign(u[1]), sign(v[0]), sign(v[1])};
}

struct GamePoint {
  std::array<double, 2> uv;
  Orientation orientation;
};

// The game's texture point (u, v in 0..1, v down the image) at (x, z) on its upward face nearest
// to height y within `reach`, with the way the texture runs there; none where no upward face of
// the model lies there.
std::optional<GamePoint> gameTexturePoint(const std::vector<Quad>& quads, double x, double y,
                                          double z, double reach) {
  std::optional<GamePoint> found;
  double nearest = reach;
  for (const Quad& quad : quads) {
    if (quad.direction != Face::py) continue;
    std::array<Corner, 4> c{};
    for (int i = 0; i < 4; ++i) {
      const auto& p = quad.vertices[i];
      c[i] = {p[0], p[1], p[2], p[3], p[4]};
    }
    for (const auto& [i, j, k] : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
      const auto w = weightsAbove(c[i], c[j], c[k], x, z);
      if (!w) continue;
      const double height = (*w)[0] * c[i].y + (*w)[1] * c[j].y + (*w)[2] * c[k].y;
      if (std::abs(height - y) > nearest) continue;
      nearest = std::abs(height - y);
      found = GamePoint{{(*w)[0] * c[i].u + (*w)[1] * c[j].u + (*w)[2] * c[k].u,
                         (*w)[0] * c[i].v + (*w)[1] * c[j].v + (*w)[2] * c[k].v},
                        orientationOf(c[i], c[j], c[k])};
    }
  }
  return found;
}

struct Mismatch {
  std::size_t samples = 0;
  std::size_t wrong = 0;
};

// Samples the preview's upward triangles of `state` on a grid of points and compares each
// point's texel with the one the game's quads put there, both read from the preview's image.
Mismatch compareUpFaces(const std::string& state, const std::vector<Quad>& game,
                        BlockTextureCache& catalog) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID(state));
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(nullptr, grid);
  const RenderScene scene = makeCoverScene(prepared, &catalog);
  Mismatch result;
  for (std::int32_t n = 0; n < scene.nodeCount(); ++n) {
    const RenderNode& node = scene.node(n);
    if (!node.geometry || !node.geometry->sources) continue;
    const RenderGeometrySources& sources = *node.geometry->sources;
    const auto& positions = sources.vertexPositions();
    const auto& normals = sources.vertexNormals();
    const auto& uvs = sources.vertexUVs();
    for (std::size_t e = 0; e < node.geometry->elements.size(); ++e) {
      const RenderElement& element = node.geometry->elements[e];
      const RenderMaterial& material = *node.geometry->materials[e];
      if (!material.diffuseTexture || material.diffuseTexture->empty()) continue;
      // The water of a waterlogged block is no part of the block's model.
      const auto& submeshes = prepared.mesh().submeshes;
      if (submeshes.size() == node.geometry->elements.size() &&
          Materials::isWaterOrBubbleColumn(submeshes[e].materialKey.blockName()))
        continue;
      const Image& image = *material.diffuseTexture;
      const Matrix4f& m = material.contentsTransform;
      const auto index = [&](std::size_t i) -> std::uint32_t {
        return element.wide ? element.wideIndices()[i] : element.indices16[i];
      };
      for (std::size_t i = 0; i + 3 <= element.indexCount(); i += 3) {
        std::array<Corner, 3> c{};
        bool up = true;
        for (int k = 0; k < 3; ++k) {
          const std::uint32_t at = index(i + k);
          const Vec3f p = positions[at];
          const Vec2f uv = element.texturePlanes ? element.texturePlanes->at(p) : uvs[at];
          // The material's texture transform (column-major), as the shader applies it.
          const double s = m[0] * uv.x + m[4] * uv.y + m[12];
          const double t = m[1] * uv.x + m[5] * uv.y + m[13];
          c[k] = {p.x, p.y, p.z, s, t};
          up = up && normals[at].y > 0.7F;
        }
        if (!up) continue;
        constexpr int steps = 8;
        for (int a = 0; a < steps; ++a)
          for (int b = 0; b < steps; ++b) {
            const double x0 = (a + 0.5) / steps, z0 = (b + 0.5) / steps;
            const auto w = weightsAbove(c[0], c[1], c[2], x0, z0);
            if (!w) continue;
            const double y = (*w)[0] * c[0].y + (*w)[1] * c[1].y + (*w)[2] * c[2].y;
            const auto expected = gameTexturePoint(game, x0, y, z0, 0.13);
            if (!expected) continue;
            const double s = (*w)[0] * c[0].u + (*w)[1] * c[1].u + (*w)[2] * c[2].u;
            const double t = (*w)[0] * c[0].v + (*w)[1] * c[1].v + (*w)[2] * c[2].v;
            ++result.samples;
            // Wrong where the texture runs another way than the game's and so shows another texel.
            if (orientationOf(c[0], c[1], c[2]) != expected->orientation &&
                texelAt(image, s, t) != texelAt(image, expected->uv[0], expected->uv[1]))
              ++result.wrong;
          }
      }
    }
  }
  return result;
}

// Blocks whose small top parts (post caps, log ends, plates, hooks, rings, bells, fan ribs) their
// builders lay out from other parts of the texture than the game's models take, each in its own
// way: not compared here.
bool laidOutByHand(std::string_view name) {
  static const std::set<std::string_view> names{
      "minecraft:campfire",     "minecraft:soul_campfire",  "minecraft:scaffolding",
      "minecraft:tripwire_hook", "minecraft:lever",         "minecraft:grindstone",
      "minecraft:piston",       "minecraft:sticky_piston",  "minecraft:piston_head",
      "minecraft:lectern",      "minecraft:bell",           "minecraft:hopper",
      "minecraft:spore_blossom"};
  return names.contains(name) || name.ends_with("_fence") || name.ends_with("_button") ||
         name.ends_with("_coral_fan") || name.ends_with("_coral_wall_fan") ||
         name.ends_with("_chain") || name.starts_with("minecraft:potted_");
}

TEST(TopFaceOrientation, EveryUpwardFaceShowsTheGameModelsTexelsSeenFromAbove) {
  if (!std::filesystem::exists(nodeModules / "minecraft-assets" / "package.json"))
    GTEST_SKIP() << "the pinned npm packages are missing in " << nodeModules.string();
  const Sources& game = sources();
  const ModelBaker baker(game.models, game.blockStates);
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  std::map<std::string, bool> asymmetric;
  const auto anyAsymmetric = [&](const std::vector<Quad>& quads) {
    bool any = false;
    for (const Quad& quad : quads) {
      if (quad.direction != Face::py) continue;
      auto [found, fresh] = asymmetric.try_emplace(quad.texture, false);
      if (fresh) {
        const TextureImage image = catalog.catalogTexture(quad.texture);
        found->second = image && !image->empty() && !mirrorSymmetric(*image);
      }
      any = any || found->second;
    }
    return any;
  };
  std::size_t checked = 0;
  std::vector<std::string> wrong;
  for (const JavaBlock& block : game.java.blocks) {
    if (laidOutByHand(block.name)) continue;
    for (std::size_t index = 0; index < block.stateCount; ++index) {
      const auto quads = baker.bake(block.name, block.propertiesOf(index));
      if (!quads || !anyAsymmetric(*quads)) continue;
      const std::string state = block.stateText(index);
      const Mismatch mismatch = compareUpFaces(state, *quads, catalog);
      if (mismatch.samples == 0) continue;
      ++checked;
      // A few points on the seams of a texel may fall either side.
      if (mismatch.wrong * 8 > mismatch.samples)
        wrong.push_back(state + " (" + std::to_string(mismatch.wrong) + " of " +
                        std::to_string(mismatch.samples) + ")");
    }
  }
  EXPECT_GT(checked, 100U);
  std::string list;
  for (const std::string& state : wrong) list += "\n  " + state;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << checked << " states:" << list;
}

// The blocks that showed mirrored, with trapdoors and glazed terracotta beside them, seen straight
// down with north up (written as top_faces_from_above.png when TESSARIA_WRITE_SNAPSHOTS names a
// folder): in each row north, east, south and west, a curve rail with the rails it joins.
TEST(TopFaceOrientation, PictureFromAbove) {
  const std::vector<std::vector<std::string>> rows{
      {"minecraft:comparator[facing=north,mode=compare,powered=false]",
       "minecraft:comparator[facing=east,mode=compare,powered=false]",
       "minecraft:comparator[facing=south,mode=subtract,powered=true]",
       "minecraft:comparator[facing=west,mode=compare,powered=false]"},
      {"minecraft:repeater[delay=1,facing=north,locked=false,powered=false]",
       "minecraft:repeater[delay=2,facing=east,locked=false,powered=false]",
       "minecraft:repeater[delay=3,facing=south,locked=false,powered=false]",
       "minecraft:repeater[delay=4,facing=west,locked=false,powered=false]"},
      {"minecraft:big_dripleaf[facing=north,tilt=none,waterlogged=false]",
       "minecraft:big_dripleaf[facing=east,tilt=none,waterlogged=false]",
       "minecraft:big_dripleaf[facing=south,tilt=none,waterlogged=false]",
       "minecraft:big_dripleaf[facing=west,tilt=none,waterlogged=false]"},
      {"minecraft:oak_trapdoor[facing=north,half=bottom,open=false,powered=false,waterlogged=false]",
       "minecraft:oak_trapdoor[facing=east,half=bottom,open=false,powered=false,waterlogged=false]",
       "minecraft:oak_trapdoor[facing=south,half=bottom,open=false,powered=false,waterlogged=false]",
       "minecraft:oak_trapdoor[facing=west,half=bottom,open=false,powered=false,waterlogged=false]"},
      {"minecraft:magenta_glazed_terracotta[facing=north]",
       "minecraft:magenta_glazed_terracotta[facing=east]",
       "minecraft:magenta_glazed_terracotta[facing=south]",
       "minecraft:magenta_glazed_terracotta[facing=west]"},
  };
  BlockGrid grid;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid.setBlock({static_cast<std::int64_t>(c) * 2, 0, static_cast<std::int64_t>(r) * 2},
                    BlockID(rows[r][c]));
  // The curve joining the rail south of it and the rail east of it.
  const std::int64_t z = static_cast<std::int64_t>(rows.size()) * 2;
  grid.setBlock({0, 0, z}, BlockID("minecraft:rail[shape=south_east,waterlogged=false]"));
  grid.setBlock({0, 0, z + 1}, BlockID("minecraft:rail[shape=north_south,waterlogged=false]"));
  grid.setBlock({1, 0, z}, BlockID("minecraft:rail[shape=east_west,waterlogged=false]"));
  grid.setBlock({4, 0, z}, BlockID("minecraft:rail[shape=north_west,waterlogged=false]"));
  grid.setBlock({4, 0, z - 1}, BlockID("minecraft:rail[shape=north_south,waterlogged=false]"));
  grid.setBlock({3, 0, z}, BlockID("minecraft:rail[shape=east_west,waterlogged=false]"));
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(nullptr, grid);
  RenderScene scene = makeCoverScene(prepared, &catalog);
  RenderNode& camera = scene.node(scene.firstCameraNode());
  // Straight down, a hair toward south so that north is up in the picture.
  const RenderNode fitted =
      makeFittedCamera({{0, 1, 0.001F}, 0.0F, 30, 0.2F, 1.02F}, prepared.bounds);
  camera.camera = fitted.camera;
  camera.transform = fitted.transform;
  const Image image =
      TestingSupport::offscreen().render(scene, scene.firstCameraNode(), 1000, 1200);
  TestingSupport::writeSnapshotIfAsked(image, "top_faces_from_above");
  // The blocks fill a good part of the picture.
  std::size_t drawn = 0;
  for (std::int32_t y = 0; y < image.height; y += 10)
    for (std::int32_t x = 0; x < image.width; x += 10)
      drawn += TestingSupport::pixelAt(image, x, y) != TestingSupport::pixelAt(image, 0, 0);
  EXPECT_GT(drawn, 100U * 120U / 8);
}

}  // namespace
}  // namespace Tessaria
