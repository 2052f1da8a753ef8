// From a changed size to a finished preview (conversion, mesh and scene) of the textured organic
// blob of bench/data (10,000 triangles) with the standard palette, on one thread and on all
// cores. Warm: the view model keeps the parsed model and alternates between two neighbouring
// sizes, so every build converts anew. Cold: a new view model, which reads the file again.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "catalog/block_catalog_store.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_services.hpp"
#include "conversion/conversion_workers.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/preview_view_model.hpp"
#include "support/post_queue.hpp"

namespace {

using namespace tessaria;

struct Preview {
  testing_support::PostQueue queue;
  ModelExportService::ConversionServices services;
  std::unique_ptr<PreviewPipelineViewModel> model;

  explicit Preview(std::size_t workers) {
    PreviewPipelineViewModel::Setup setup;
    const auto file = std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" / "data" /
                      "organic_blob.obj";
    setup.mode = previewModeFor({InputSource::Kind::obj, file});
    // The world preset records the phase times.
    setup.cameraPreset = CameraPreset::worldPreview;
    setup.catalog = const_cast<BlockCatalogStore*>(&BlockCatalogStore::sharedTemplate());
    setup.previewPaletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
    setup.post = queue.post();
    setup.services = &services;
    setup.conversionWorkers = workers;
    model = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
  }

  std::int64_t build(std::int64_t size) {
    model->setPreviewSize(size);
    if (!queue.runUntil([&] { return !model->isBuildingPreview(); }) ||
        model->hasBlockingPreviewError()) {
      return -1;
    }
    return model->stats() ? model->stats()->blocks : 0;
  }
};

void report(benchmark::State& state, std::int64_t blocks,
            const std::optional<PreviewBuildTimings>& timings) {
  if (blocks < 0) state.SkipWithError("the preview build failed");
  if (timings) {
    state.counters["gridMs"] = timings->gridOrWorldMilliseconds;
    state.counters["meshMs"] = timings->meshMilliseconds;
    state.counters["sceneMs"] = timings->sceneMaterialMilliseconds;
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  const ConversionWorkerScope scope(static_cast<std::size_t>(state.range(1)));
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}

void BM_PreviewBuildWarm(benchmark::State& state) {
  Preview preview(static_cast<std::size_t>(state.range(1)));
  const std::int64_t height = state.range(0);
  std::int64_t blocks = preview.build(height - 1);
  std::int64_t step = 0;
  for (auto _ : state) blocks = preview.build(height - (++step % 2));
  report(state, blocks, preview.model->lastBuildTimings());
}

void BM_PreviewBuildCold(benchmark::State& state) {
  std::int64_t blocks = 0;
  std::optional<PreviewBuildTimings> timings;
  for (auto _ : state) {
    Preview preview(static_cast<std::size_t>(state.range(1)));
    blocks = preview.build(state.range(0));
    timings = preview.model->lastBuildTimings();
  }
  report(state, blocks, timings);
}

void timed(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgsProduct({{64, 128, 256, 380}, {1, 0}})
      ->ArgNames({"height", "workers"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

// Every number of the mesh in order, so that a faster mesher can show it draws the same mesh.
double meshChecksum(const MeshData& mesh) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto bytes = [&h](const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  };
  bytes(mesh.positions.data(), mesh.positions.size() * sizeof(Vec3f));
  bytes(mesh.normals.data(), mesh.normals.size() * sizeof(Vec3f));
  bytes(mesh.uvs.data(), mesh.uvs.size() * sizeof(Vec2f));
  for (const auto& submesh : mesh.submeshes) {
    const std::string key = submesh.materialKey.text();
    bytes(key.data(), key.size());
    bytes(submesh.indices.data(), submesh.indices.size() * sizeof(std::uint32_t));
  }
  // Exact in a double's 52 bits.
  return static_cast<double>(h >> 12);
}

// The mesh step alone, on the grid the conversion makes at the height, on one thread and on all
// cores; the checksum is the same for both.
void BM_PreviewMesh(benchmark::State& state) {
  ModelExportService::ConversionServices services;
  ConversionConfig config;
  config.input = {InputSource::Kind::obj,
                  std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / "organic_blob.obj"};
  config.options.baseBlockID = "minecraft:stone";
  config.options.paletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
  config.targetMaxEdgeBlocks = state.range(0);
  const BlockGrid grid = ModelExportService::buildGrid(
      config, ModelExportService::paletteBlockIDs(config, &BlockCatalogStore::sharedTemplate()),
      services);
  const ConversionWorkerScope scope(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(buildPreviewMesh(grid, {}, 1));
  const double checksum = meshChecksum(buildPreviewMesh(grid, {}, 1).mesh);
  state.counters["blocks"] = static_cast<double>(grid.blocks.size());
  state.counters["perFace"] = prefersLargeGridMesher(grid) ? 1 : 0;
  state.counters["checksum"] = checksum;
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}

BENCHMARK(BM_PreviewMesh)
    ->ArgsProduct({{256, 380}, {1, 0}})
    ->ArgNames({"height", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PreviewBuildWarm)->Apply(timed);
BENCHMARK(BM_PreviewBuildCold)->Apply(timed);

}  // namespace
