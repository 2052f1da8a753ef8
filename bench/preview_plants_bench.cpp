// A converted garden in the preview: a field 380 blocks on a side of grass blocks with a flower or
// a crop on every cell, meshed as the preview meshes a model (about 144,000 plants of 18 kinds,
// crops at several ages), meshed, then drawn offscreen at 1024 × 1024 from the standard camera
// (uploaded once; each frame includes the multisample resolve and the read-back). Argument 0 is the
// grass alone, so that the cost of the opaque blocks can be told apart from the plants'.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

OffscreenRenderer& offscreen() {
  static OffscreenRenderer renderer;
  return renderer;
}

constexpr std::int64_t side = 380;

BlockGrid garden(bool plants) {
  static const std::array<BlockID, 18> planted{BlockID("minecraft:poppy"),
                                               BlockID("minecraft:dandelion"),
                                               BlockID("minecraft:white_tulip"),
                                               BlockID("minecraft:cornflower"),
                                               BlockID("minecraft:oxeye_daisy"),
                                               BlockID("minecraft:allium"),
                                               BlockID("minecraft:short_grass"),
                                               BlockID("minecraft:fern"),
                                               BlockID("minecraft:oak_sapling"),
                                               BlockID("minecraft:wheat[age=7]"),
                                               BlockID("minecraft:wheat[age=3]"),
                                               BlockID("minecraft:carrots[age=7]"),
                                               BlockID("minecraft:potatoes[age=5]"),
                                               BlockID("minecraft:beetroots[age=3]"),
                                               BlockID("minecraft:beetroots[age=1]"),
                                               BlockID("minecraft:sweet_berry_bush[age=2]"),
                                               BlockID("minecraft:torchflower_crop[age=1]"),
                                               BlockID("minecraft:pumpkin_stem[age=7]")};
  BlockGrid grid;
  const BlockID grass("minecraft:grass_block[snowy=false]");
  for (std::int64_t x = 0; x < side; ++x)
    for (std::int64_t z = 0; z < side; ++z) {
      grid.setBlock({x, 0, z}, grass);
      // Rows of one plant, a few cells long, as a field is planted.
      if (plants) grid.setBlock({x, 1, z}, planted[static_cast<std::size_t>((x / 4 + z * 7) % 18)]);
    }
  return grid;
}

struct Garden {
  explicit Garden(bool plants)
      : grid(garden(plants)), mesh(buildPreviewMeshOnly(grid, {}, 1).mesh) {}
  BlockGrid grid;
  MeshData mesh;
};

const Garden& gardenOf(bool plants) {
  static const Garden withPlants(true);
  static const Garden grassOnly(false);
  return plants ? withPlants : grassOnly;
}

std::size_t triangles(const MeshData& mesh) {
  std::size_t indices = 0;
  for (const auto& submesh : mesh.submeshes) indices += submesh.indices.size();
  return indices / 3;
}

void BM_GardenMesh(benchmark::State& state) {
  const BlockGrid grid = garden(state.range(0) != 0);
  MeshData mesh;
  for (auto _ : state) {
    mesh = buildPreviewMeshOnly(grid, {}, 1).mesh;
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  state.counters["positions"] = double(mesh.positions.size());
  state.counters["triangles"] = double(triangles(mesh));
}
BENCHMARK(BM_GardenMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GardenFrame1024(benchmark::State& state) {
  const Garden& model = gardenOf(state.range(0) != 0);
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  PreviewScene preview = makePreviewScene(model.mesh, CameraPreset::standard, std::nullopt,
                                          &catalog, {"minecraft:grass_block"});
  offscreen().render(preview.scene, preview.scene.firstCameraNode(), 1024, 1024);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        offscreen().render(preview.scene, preview.scene.firstCameraNode(), 1024, 1024));
  }
  state.counters["triangles"] = double(offscreen().renderer().lastFrame().triangles);
  state.counters["drawCalls"] = double(offscreen().renderer().lastFrame().drawCalls);
  state.counters["meshMiB"] =
      double(model.mesh.positions.size() * (2 * sizeof(Vec3f) + sizeof(Vec2f)) +
             triangles(model.mesh) * 3 * sizeof(std::uint32_t)) /
      (1024.0 * 1024.0);
  state.SetLabel(offscreen().rendererName());
}
BENCHMARK(BM_GardenFrame1024)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
