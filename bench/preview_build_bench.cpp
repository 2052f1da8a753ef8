// From a changed size to a finished preview (conversion, mesh and scene) of the textured organic
// blob of bench/data (10,000 triangles) and of the branching coral beside it (78,000 triangles)
// with the standard palette, on one thread and on all cores. Warm: the view model keeps the parsed
// model and alternates between two neighbouring sizes, so every build converts anew, and leaves
// every grid for the save as the size step does. Cold: a new
// view model, which reads the file again. Mesh step: the preview's meshing of a converted grid
// as a build runs it, for the blob, the coral and the round head. Session: one view model
// previews the coral or the round head at every size from 64 to 480 in steps of 32 and back; it
// reports the peak resident memory of the session, what stays resident with the largest preview,
// after it and after the view model went, and the most blocks a preview had (the largest sizes
// pass the conversion's cell limit).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "catalog/block_texture_cache.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_services.hpp"
#include "core/conversion_workers.hpp"
#include "platform/heap_memory.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/preview_view_model.hpp"
#include "preview/scale_environment.hpp"
#include "preview_session.hpp"
#include "resident_memory.hpp"
#include "support/post_queue.hpp"
#include "support/test_runner.hpp"
#include "support/test_catalog.hpp"

namespace {

using namespace Tessaria;

using Bench::Preview;

void report(benchmark::State& state, std::int64_t blocks,
            const std::optional<PreviewBuildTimings>& timings) {
  if (blocks < 0) state.SkipWithError("the preview build failed");
  if (timings) {
    // The grid (conversion and modifiers, or the world) without its meshing; every mesh build of
    // the preview; the scene's materials.
    state.counters["gridMs"] = timings->gridOrWorldMilliseconds;
    state.counters["meshMs"] = timings->meshMilliseconds;
    state.counters["sceneMs"] = timings->sceneMaterialMilliseconds;
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  const ConversionWorkerScope scope(static_cast<std::size_t>(state.range(1)),
                                    &TestingSupport::testTaskRunner());
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}

void warm(benchmark::State& state, const char* name) {
  // As the size step makes it: each grid and mesh is left in the grid cache for a save.
  Preview preview(static_cast<std::size_t>(state.range(1)), name, true);
  const std::int64_t height = state.range(0);
  // The first timed build is height - 1, so that no build finds its base grid kept.
  std::int64_t blocks = preview.build(height);
  std::int64_t step = 0;
  for (auto _ : state) blocks = preview.build(height - (++step % 2));
  report(state, blocks, preview.model->lastBuildTimings());
}

void BM_PreviewBuildWarm(benchmark::State& state) { warm(state, "organic_blob.obj"); }
void BM_PreviewCoralWarm(benchmark::State& state) { warm(state, "branching_coral.obj"); }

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

// The bench models of the mesh step and the session: the blob, the coral and the round head (a
// closed shell that fills its box, about 600,000 blocks at 380).
constexpr std::array<const char*, 3> meshModels{"organic_blob.obj", "branching_coral.obj",
                                                "round_head.obj"};

// The preview's mesh step as a build runs it (`buildPreviewMeshOnly` on the grid the conversion
// made, which the build keeps): the per-face mesher for grids of 40,000 blocks or more that are
// 240 or more wide in x or z, the greedy cube path for the others (`perFace` says which: all
// three models at 380 go per face).
// On the grid the conversion makes of the model at the height, on one thread and on all cores;
// the checksum is the same for both.
void BM_PreviewMeshStep(benchmark::State& state) {
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  const char* model = meshModels.at(static_cast<std::size_t>(state.range(0)));
  state.SetLabel(model);
  ConversionConfig config;
  config.input = {InputSource::Kind::obj, Bench::benchModel(model)};
  config.options = Bench::benchConversionOptions();
  config.targetMaxEdgeBlocks = state.range(1);
  const BlockGrid grid = ModelExportService::buildGrid(
      config, ModelExportService::paletteBlockIDs(config, &TestingSupport::testCatalog()),
      services);
  const ConversionWorkerScope scope(static_cast<std::size_t>(state.range(2)),
                                    &TestingSupport::testTaskRunner());
  for (auto _ : state) benchmark::DoNotOptimize(buildPreviewMeshOnly(grid, {}, 1));
  const MeshData mesh = buildPreviewMeshOnly(grid, {}, 1).mesh;
  state.counters["blocks"] = static_cast<double>(grid.blocks.size());
  state.counters["perFace"] = prefersLargeGridMesher(grid) ? 1 : 0;
  state.counters["vertices"] = static_cast<double>(mesh.positions.size());
  state.counters["meshMiB"] =
      static_cast<double>(ModelExportService::storageBytes(mesh)) / 1048576.0;
  state.counters["checksum"] = meshChecksum(mesh);
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}

BENCHMARK(BM_PreviewMeshStep)
    ->ArgsProduct({{0, 1, 2}, {256, 380}, {1, 0}})
    ->ArgNames({"model", "height", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Waits for the runner's release of free memory after a build or a closed view model, then gives
// the resident set in MiB over `before`.
double settledMiB(double before) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return Bench::statusMiB("VmRSS:") - before;
}

// One view model previews a model (the coral or the round head) at every size from 64 to 480 in
// steps of 32 and back down to 64, as a user dragging the size up and back would; the largest
// sizes may pass the conversion's cell limit and end in its message. Counters, each in MiB over
// the resident set before the session: peakMiB, the session's peak; largestMiB, what is resident
// with the largest preview shown on the way back (448); heldMiB, the same at the end (64: what a
// size left keeps); trimmedMiB, the same after the allocator gave its free pages back;
// closedMiB, what stays once the view model is gone (the screen closed; the services with their
// grid cache stay, as the application's do). keptMiB is what the view model counts as kept with
// the largest preview.
void BM_PreviewSession(benchmark::State& state) {
  const char* model = meshModels.at(static_cast<std::size_t>(state.range(1)));
  state.SetLabel(model);
  double peak = 0, largest = 0, held = 0, trimmed = 0, closed = 0, kept = 0;
  std::int64_t blocks = 0;
  // The allocator as the program sets it (this benchmark runs last: the setting stays for the
  // process).
  boundRetainedHeapMemory();
  // The shared catalog is the process's, loaded before the session.
  benchmark::DoNotOptimize(&TestingSupport::testCatalog());
  for (auto _ : state) {
    ::malloc_trim(0);
    const double before = Bench::statusMiB("VmRSS:");
    Bench::resetPeakResidentMemory();
    Preview preview(static_cast<std::size_t>(state.range(0)), model, true);
    for (std::int64_t size = 64; size <= 480; size += 32) {
      blocks = std::max(blocks, preview.build(size));
    }
    for (std::int64_t size = 448; size >= 64; size -= 32) {
      preview.build(size);
      if (size == 448) {
        largest = settledMiB(before);
        kept = static_cast<double>(preview.model->keptBytes()) / 1048576.0;
      }
    }
    held = settledMiB(before);
    peak = Bench::statusMiB("VmHWM:") - before;
    ::malloc_trim(0);
    trimmed = Bench::statusMiB("VmRSS:") - before;
    preview.model.reset();
    closed = settledMiB(before);
  }
  if (blocks <= 0) state.SkipWithError("no preview was built");
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["peakMiB"] = peak;
  state.counters["largestMiB"] = largest;
  state.counters["keptMiB"] = kept;
  state.counters["heldMiB"] = held;
  state.counters["trimmedMiB"] = trimmed;
  state.counters["closedMiB"] = closed;
}

// The first switch of the scale environment in a new preview once the shared environment is
// ready (as it is when the window has shown for a while): the owner thread's work of placing it.
void BM_ScaleEnvironmentFirstSwitch(benchmark::State& state) {
  benchmark::DoNotOptimize(awaitScaleEnvironment(TestingSupport::testTaskRunner()));
  for (auto _ : state) {
    state.PauseTiming();
    Preview preview(0);
    preview.build(32);
    state.ResumeTiming();
    preview.model->setScaleEnvironmentEnabled(true);
    state.PauseTiming();
    preview.model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScaleEnvironmentFirstSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_PreviewBuildWarm)->Apply(timed);
BENCHMARK(BM_PreviewCoralWarm)->Apply(timed);
BENCHMARK(BM_PreviewBuildCold)->Apply(timed);
// The coral and the round head, each best run in a process of its own
// (--benchmark_filter=BM_PreviewSession/workers:0/model:1): the second starts on what the first
// left in the allocator's arenas.
BENCHMARK(BM_PreviewSession)
    ->ArgsProduct({{0}, {1, 2}})
    ->ArgNames({"workers", "model"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
