// Convert & Save of the branching coral of bench/data at 380 blocks, as the size step leaves it
// (its preview grid and mesh in the grid cache), until the saved model's detail shows: the save
// (the grid taken from the cache, the archive encoded, the cover drawn on the offscreen renderer,
// the files and the index written), then the detail's grid (the archive read and expanded), its
// preview and its statistics, each step after the one before (the detail's preview and
// statistics run side by side in the program). The preview is built again, untimed, before each
// save. BM_SavePhases times the save's own steps one by one on the same grid and mesh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include "conversion/conversion_save.hpp"
#include "library/detail_grids.hpp"
#include "library/library_test_support.hpp"
#include "library/record_writer.hpp"
#include "library/saved_model_library.hpp"
#include "library/views/library_view_rules.hpp"
#include "preview/cover_renderer.hpp"
#include "preview_session.hpp"
#include "scratch_folder.hpp"

namespace Tessaria {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr const char* model = "branching_coral.obj";
constexpr std::int64_t size = 380;

ConversionConfig saveConfig() {
  ConversionConfig config;
  config.input = {InputSource::Kind::obj, Bench::benchModel(model)};
  config.options = Bench::benchConversionOptions();
  config.targetMaxEdgeBlocks = size;
  return config;
}

struct SaveRoad {
  Bench::Preview preview{0, model, true};
  Bench::ScratchFolder folder{"tessaria-save-bench"};
  SavedModelLibrary library{"bench", TestingSupport::postedOptions(folder.path(),
                                                                    preview.queue.post())};
  RecordWriter writer{library, {.catalog = &TestingSupport::testCatalog()}};
  OffscreenCoverRenderer renderer{TestingSupport::testTaskRunner()};

  // The size step's last build at the size, which leaves its grid and mesh for the save.
  bool preparePreview() {
    return preview.build(size - 1) >= 0 && preview.build(size) > 0 &&
           preview.services.gridCache.holdsEntry();
  }

  template <class Done>
  bool await(const Done& done) {
    return preview.queue.runUntil(done);
  }
};

void BM_SaveUntilTheDetailShows(benchmark::State& state) {
  SaveRoad road;
  double saveMs = 0, gridMs = 0, previewMs = 0, statsMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!road.preparePreview()) {
      state.SkipWithError("the preview left no grid for the save");
      break;
    }
    state.ResumeTiming();

    Clock::time_point start = Clock::now();
    std::optional<RecordWriter::RecordOutcome> saved;
    road.writer.saveConversion(saveConfig(), road.renderer, road.preview.services, {},
                               [&](RecordWriter::RecordOutcome outcome) { saved = std::move(outcome); });
    if (!road.await([&] { return saved.has_value(); }) ||
        !std::holds_alternative<SavedModelRecord>(*saved)) {
      state.SkipWithError("the save failed");
      break;
    }
    const SavedModelRecord record = std::get<SavedModelRecord>(*saved);
    saveMs += millisecondsSince(start);

    start = Clock::now();
    std::optional<std::variant<DetailGrid, std::exception_ptr>> loaded;
    road.library.detailGrids().load(record, {}, [&](auto outcome) { loaded = std::move(outcome); });
    if (!road.await([&] { return loaded.has_value(); }) ||
        !std::holds_alternative<DetailGrid>(*loaded)) {
      state.SkipWithError("the detail grid did not load");
      break;
    }
    const DetailGrid detail = std::get<DetailGrid>(*loaded);
    gridMs += millisecondsSince(start);

    // The detail's preview as its model builds it.
    start = Clock::now();
    BlockTextureCache textures(TestingSupport::testCatalog());
    PreviewPipelineViewModel::Setup setup;
    setup.mode.kind = PreviewModeKind::fixedGrid;
    setup.mode.grid = detail.grid;
    setup.mode.mesh = detail.mesh;
    setup.catalog = &textures;
    setup.post = road.preview.queue.post();
    setup.services = &road.preview.services;
    PreviewPipelineViewModel shown(std::move(setup));
    shown.setPreviewSize(LibraryViews::previewSize(record));
    if (!road.await([&] { return !shown.isBuildingPreview(); })) {
      state.SkipWithError("the detail's preview did not build");
      break;
    }
    previewMs += millisecondsSince(start);

    start = Clock::now();
    std::optional<SavedModelLibrary::RecordOutcome> counted;
    road.library.detailGrids().refreshStats(record, detail, {}, [&](auto outcome) { counted = std::move(outcome); });
    if (!road.await([&] { return counted.has_value(); })) {
      state.SkipWithError("the statistics did not come back");
      break;
    }
    statsMs += millisecondsSince(start);
  }
  const auto perSave = [&](double total) {
    return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
  };
  state.counters["saveMs"] = perSave(saveMs);
  state.counters["detailGridMs"] = perSave(gridMs);
  state.counters["detailPreviewMs"] = perSave(previewMs);
  state.counters["statsMs"] = perSave(statsMs);
}
BENCHMARK(BM_SaveUntilTheDetailShows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The save's steps alone on the cached grid and mesh: the archive's encoding, the cover and the
// record's files and index.
void BM_SavePhases(benchmark::State& state) {
  SaveRoad road;
  if (!road.preparePreview()) {
    state.SkipWithError("the preview left no grid for the save");
    return;
  }
  const std::optional<ModelExportService::CachedGrid> cached =
      road.preview.services.gridCache.take(saveConfig());
  if (!cached) {
    state.SkipWithError("the preview left no grid for the save");
    return;
  }
  const BlockGrid& grid = *cached->grid;
  double encodeMs = 0, coverMs = 0, writeMs = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    BlockArchiveCodec::Metadata metadata;
    metadata.sourceFilename = model;
    metadata.inputKind = "obj";
    metadata.totalBlocks = static_cast<std::int64_t>(grid.blocks.size());
    ModelExportService::EncodedBlockArchive encoded =
        ModelExportService::encodeBlockArchive(grid, metadata);
    encodeMs += millisecondsSince(start);

    start = Clock::now();
    ModelExportService::DrawnCover cover = ModelExportService::drawCover(
        road.renderer, grid, cached->mesh.get(), TestingSupport::testCatalog(), 512);
    coverMs += millisecondsSince(start);

    start = Clock::now();
    NewRecordContent content = TestingSupport::sampleContent(model);
    content.archiveData = std::move(encoded.data);
    content.coverData = std::move(cover.data);
    content.stats = {ModelStatistics::ofSize(encoded.metadata.totalBlocks, grid.bounds.size()),
                     encoded.metadata.totalCommands, encoded.metadata.fillCommands};
    benchmark::DoNotOptimize(road.writer.writeNewRecordNow(std::move(content)).id);
    writeMs += millisecondsSince(start);
  }
  const auto perSave = [&](double total) { return total / static_cast<double>(state.iterations()); };
  state.counters["encodeMs"] = perSave(encodeMs);
  state.counters["coverMs"] = perSave(coverMs);
  state.counters["writeMs"] = perSave(writeMs);
  state.counters["blocks"] = static_cast<double>(grid.blocks.size());
}
BENCHMARK(BM_SavePhases)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace Tessaria
