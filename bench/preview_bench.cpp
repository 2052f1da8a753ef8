// The preview's 3D path: offscreen frames at 1024 × 1024 of meshes of 100k and 1M quads (uploaded
// once, then drawn; each frame includes the multisample resolve and the read-back), scene
// assembly and upload of a converted model 380 blocks high (about 370,000 blocks), and a cover
// render with its JPEG; the scale environment's grid and its preview mesh; a batch of world chunk
// nodes replaced with their shared materials.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "meshing/core/structure_mesher.hpp"
#include "preview/cover_image.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "preview/scale_environment.hpp"
#include "preview/scale_environment_grid.hpp"
#include "preview/world_placement_scene.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

OffscreenRenderer& offscreen() {
  static OffscreenRenderer renderer;
  return renderer;
}

// `quads` unit quads facing the camera on a square grid in the plane z = 0, with 64 materials.
MeshData quadSheet(std::int64_t quads) {
  MeshData mesh;
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(quads))));
  mesh.submeshes.resize(64);
  for (std::size_t i = 0; i < mesh.submeshes.size(); ++i) {
    mesh.submeshes[i].materialKey = MaterialKey::parse("minecraft:stone|pz" + std::to_string(i));
  }
  for (std::int64_t q = 0; q < quads; ++q) {
    const auto x = static_cast<float>(q % side);
    const auto y = static_cast<float>(q / side);
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(),
                          {{x, y, 0}, {x + 0.9f, y, 0}, {x + 0.9f, y + 0.9f, 0}, {x, y + 0.9f, 0}});
    mesh.normals.insert(mesh.normals.end(), 4, Vec3f{0, 0, 1});
    mesh.uvs.insert(mesh.uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    auto& indices = mesh.submeshes[static_cast<std::size_t>(q % 64)].indices;
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return mesh;
}

void BM_OffscreenFrame1024(benchmark::State& state) {
  const MeshData mesh = quadSheet(state.range(0));
  PreviewScene preview = makePreviewScene(mesh, CameraPreset::standard, std::nullopt, nullptr, {});
  offscreen().render(preview.scene, preview.scene.firstCameraNode(), 1024, 1024);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        offscreen().render(preview.scene, preview.scene.firstCameraNode(), 1024, 1024));
  }
  state.counters["triangles"] = double(offscreen().renderer().lastFrame().triangles);
  state.SetLabel(offscreen().rendererName());
}
BENCHMARK(BM_OffscreenFrame1024)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A statue-like solid: a column 380 high whose radius swells and narrows, of four blocks in
// bands, about 370,000 blocks.
BlockGrid tallModel() {
  BlockGrid grid;
  const std::array<BlockID, 4> blocks{BlockID("minecraft:stone"), BlockID("minecraft:bricks"),
                                      BlockID("minecraft:oak_planks"),
                                      BlockID("minecraft:white_wool")};
  for (std::int64_t y = 0; y < 380; ++y) {
    const double radius = 17.5 + 4.0 * std::sin(double(y) / 30.0);
    const auto r = static_cast<std::int64_t>(std::ceil(radius));
    for (std::int64_t x = -r; x <= r; ++x) {
      for (std::int64_t z = -r; z <= r; ++z) {
        if (double(x * x + z * z) > radius * radius) continue;
        grid.setBlock({x, y, z}, blocks[static_cast<std::size_t>((y / 7 + (x + z) / 9) & 3)]);
      }
    }
  }
  return grid;
}

struct TallModel {
  BlockGrid grid = tallModel();
  MeshData mesh = buildStructureMesh(grid, "bench", 1.0f);
};

const TallModel& tall() {
  static const TallModel model;
  return model;
}

void BM_SceneAssemblyAndUploadTallModel(benchmark::State& state) {
  const TallModel& model = tall();
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const std::vector<std::string> palette{"minecraft:stone"};
  for (auto _ : state) {
    PreviewScene preview =
        makePreviewScene(model.mesh, CameraPreset::standard, std::nullopt, &catalog, palette);
    // A 1 × 1 frame: the upload of the new geometry is the cost.
    offscreen().render(preview.scene, preview.scene.firstCameraNode(), 1, 1, 1);
    benchmark::DoNotOptimize(preview.milliseconds);
  }
  offscreen().renderer().releaseUnused();
  state.counters["blocks"] = double(model.grid.blocks.size());
  state.counters["positions"] = double(model.mesh.positions.size());
  state.counters["submeshes"] = double(model.mesh.submeshes.size());
}
BENCHMARK(BM_SceneAssemblyAndUploadTallModel)->Unit(benchmark::kMillisecond);

void BM_CoverRenderAndJpeg(benchmark::State& state) {
  const TallModel& model = tall();
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(&model.mesh, model.grid);
  const RenderScene scene = makeCoverScene(prepared, &catalog);
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderCoverSnapshot(offscreen(), scene, 512));
  }
}
BENCHMARK(BM_CoverRenderAndJpeg)->Unit(benchmark::kMillisecond);

void BM_ScaleEnvironmentGrid(benchmark::State& state) {
  for (auto _ : state) {
    const BlockGrid grid = buildScaleEnvironmentGrid(scaleEnvironmentSide);
    state.counters["blocks"] = double(grid.blocks.size());
  }
}
BENCHMARK(BM_ScaleEnvironmentGrid)->Unit(benchmark::kMillisecond);

void BM_ScaleEnvironmentPreview(benchmark::State& state) {
  for (auto _ : state) {
    const PreviewMeshResult preview = buildScaleEnvironmentPreview(1.0f);
    state.counters["positions"] = double(preview.mesh.positions.size());
    state.counters["submeshes"] = double(preview.mesh.submeshes.size());
  }
}
BENCHMARK(BM_ScaleEnvironmentPreview)->Unit(benchmark::kMillisecond);

// 64 chunk columns of 16 × 16 × 64 stone, grass, dirt and oak, replaced as one batch.
void BM_ReplaceDirectChunkNodes(benchmark::State& state) {
  std::vector<DirectChunkMesh> chunks;
  for (std::int32_t i = 0; i < 64; ++i) {
    BlockGrid grid;
    grid.fill({0, 0, 0}, {15, 60, 15}, BlockID("minecraft:stone"));
    grid.fill({0, 61, 0}, {15, 62, 15}, BlockID("minecraft:dirt"));
    grid.fill({0, 63, 0}, {15, 63, 15}, BlockID("minecraft:grass_block"));
    grid.fill({i % 8, 60, 4}, {i % 8 + 3, 63, 6}, BlockID("minecraft:oak_planks"));
    chunks.push_back({{i % 8, i / 8}, "r", buildStructureMesh(grid, "chunk", 1.0f), false});
  }
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  WorldPlacementScene world(&catalog);
  world.showDirectWorldScene({{0, 0, 0}, {127, 63, 127}}, std::nullopt, true, {});
  for (auto _ : state) {
    benchmark::DoNotOptimize(world.replaceDirectChunkNodes(chunks));
  }
}
BENCHMARK(BM_ReplaceDirectChunkNodes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
