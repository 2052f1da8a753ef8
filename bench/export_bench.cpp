// The export's per-cell work over a converted model of one million cells: the merge into
// placement commands, the saved-model archive's encoding, decoding and expansion, the archive's
// JSON deflated at several zlib levels (time and size of each), and the whole Bedrock build
// (neighbour scan, merge, translation, command lines, structures and pack files); every package
// of the saved model, as the device export and the marketplace build them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "export/bedrock_build.hpp"
#include "export/block_archive.hpp"
#include "export/model_packages.hpp"
#include "export/placement_commands.hpp"

namespace Tessaria {
namespace {

// Sixteen states, as a colour palette of a conversion would pick them.
const std::vector<BlockID>& palette() {
  static const std::vector<BlockID> ids = [] {
    constexpr std::array<const char*, 16> colours{
        "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
        "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};
    std::vector<BlockID> result;
    for (const char* colour : colours) {
      result.emplace_back(std::string("minecraft:") + colour + "_concrete");
    }
    return result;
  }();
  return ids;
}

std::uint64_t noise(std::int64_t x, std::int64_t y, std::int64_t z) {
  return mix64(static_cast<std::uint64_t>(x * 73856093) ^ static_cast<std::uint64_t>(y * 19349663) ^
               static_cast<std::uint64_t>(z * 83492791));
}

// A filled model of about a million cells: a 125 x 80 x 100 block whose colour follows bands in
// height and a coarse noise field (neighbouring cells mostly share a state), with one cell in forty
// scattered in other colours, as shading and texture detail give them.
const BlockGrid& convertedGrid() {
  static const BlockGrid grid = [] {
    BlockGrid result;
    result.blocks.reserve(1000000);
    for (std::int64_t x = 0; x < 125; ++x) {
      for (std::int64_t y = 0; y < 80; ++y) {
        for (std::int64_t z = 0; z < 100; ++z) {
          const std::uint64_t coarse = noise(x / 6, y / 5, z / 6) % 4;
          std::uint64_t index = (static_cast<std::uint64_t>(y) / 10 * 2 + coarse) % 16;
          if (noise(x, y, z) % 40 == 0) index = noise(z, x, y) % 16;
          result.setBlock({x, y, z}, palette()[index]);
        }
      }
    }
    return result;
  }();
  return grid;
}

void BM_PlacementCommandsMillionCells(benchmark::State& state) {
  const BlockGrid& grid = convertedGrid();
  std::size_t commands = 0;
  for (auto _ : state) {
    const auto result = McFunctionExporter::placementCommands(grid);
    commands = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(grid.blocks.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_PlacementCommandsMillionCells)->Unit(benchmark::kMillisecond);

void BM_PlacementCommandsCancellableMillionCells(benchmark::State& state) {
  const BlockGrid& grid = convertedGrid();
  std::uint64_t checks = 0;
  const std::function<void()> check = [&checks] { ++checks; };
  for (auto _ : state) {
    const auto result = McFunctionExporter::placementCommandsCancellable(grid, check);
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(grid.blocks.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["checks"] = static_cast<double>(checks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlacementCommandsCancellableMillionCells)->Unit(benchmark::kMillisecond);

const BlockArchiveCodec::EncodedArchive& encoded() {
  static const BlockArchiveCodec::EncodedArchive archive = [] {
    BlockArchiveCodec::Metadata metadata;
    metadata.sourceFilename = "model.glb";
    metadata.inputKind = "glb";
    return BlockArchiveCodec::encodeGrid(convertedGrid(), metadata,
                                         McFunctionExporter::placementCommands(convertedGrid()));
  }();
  return archive;
}

std::size_t jsonBytes() {
  static const std::size_t bytes =
      BlockArchiveCodec::inflateArchive(encoded().data, BlockArchiveCodec::maxJSONBytes).size();
  return bytes;
}

void BM_ArchiveEncode(benchmark::State& state) {
  const BlockArchiveCodec::Archive& archive = encoded().archive;
  for (auto _ : state) benchmark::DoNotOptimize(BlockArchiveCodec::encodeArchive(archive).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(jsonBytes()) * state.iterations());
  state.counters["json_bytes"] = static_cast<double>(jsonBytes());
  state.counters["file_bytes"] = static_cast<double>(encoded().data.size());
  state.counters["boxes"] = static_cast<double>(archive.boxes.size());
}
BENCHMARK(BM_ArchiveEncode)->Unit(benchmark::kMillisecond);

void BM_ArchiveDeflateLevel(benchmark::State& state) {
  const std::string json =
      BlockArchiveCodec::inflateArchive(encoded().data, BlockArchiveCodec::maxJSONBytes);
  std::vector<Bytef> out(compressBound(static_cast<uLong>(json.size())));
  uLongf size = 0;
  for (auto _ : state) {
    size = static_cast<uLongf>(out.size());
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(json.data()),
                  static_cast<uLong>(json.size()), static_cast<int>(state.range(0))) != Z_OK) {
      state.SkipWithError("compress2 failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(json.size()) * state.iterations());
  state.counters["json_bytes"] = static_cast<double>(json.size());
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ArchiveDeflateLevel)->DenseRange(1, 9)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_ArchiveDecode(benchmark::State& state) {
  const std::string& data = encoded().data;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BlockArchiveCodec::decodeArchive(data).boxes.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(jsonBytes()) * state.iterations());
}
BENCHMARK(BM_ArchiveDecode)->Unit(benchmark::kMillisecond);

void BM_ArchiveExpand(benchmark::State& state) {
  const BlockArchiveCodec::Archive& archive = encoded().archive;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BlockArchiveCodec::expandForExport(archive).blocks.size());
  }
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(convertedGrid().blocks.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveExpand)->Unit(benchmark::kMillisecond);

// Everything a Bedrock pack of the model takes, from the grid to the pack's files; the shared
// tables are loaded before timing starts.
void BM_BedrockBuildMillionCells(benchmark::State& state) {
  const BlockGrid& grid = convertedGrid();
  BedrockFunctionExporter::singleBlockPlacement(BlockID("minecraft:stone"));
  std::size_t lines = 0;
  std::size_t files = 0;
  for (auto _ : state) {
    const BedrockFunctionExporter::PlacementNeighbors neighbours =
        BedrockFunctionExporter::placementNeighbors(grid);
    const auto commands = McFunctionExporter::placementCommands(grid);
    const BedrockFunctionExporter::BedrockBuild build =
        BedrockFunctionExporter::buildCommands(commands, "model", {}, {}, neighbours, {});
    const auto pack = BedrockFunctionExporter::writeBehaviorPack(std::nullopt, build.name,
                                                                 build.bodies, build.structures);
    lines = 0;
    for (const auto& body : build.bodies) {
      lines += static_cast<std::size_t>(std::count(body.bytes.begin(), body.bytes.end(), '\n'));
    }
    files = pack.size();
    benchmark::DoNotOptimize(pack.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_BedrockBuildMillionCells)->Unit(benchmark::kMillisecond);

// The neighbour scan alone.
void BM_BedrockNeighboursMillionCells(benchmark::State& state) {
  const BlockGrid& grid = convertedGrid();
  BedrockFunctionExporter::singleBlockPlacement(BlockID("minecraft:stone"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(BedrockFunctionExporter::placementNeighbors(grid));
  }
}
BENCHMARK(BM_BedrockNeighboursMillionCells)->Unit(benchmark::kMillisecond);

// Every format of the saved model (expansion, merge, both Java packages, the Bedrock build, the
// behaviour pack zipped once and written twice, the server package), the sizes written counted.
void BM_ExportAllFormatsMillionCells(benchmark::State& state) {
  const BlockArchiveCodec::Archive& archive = encoded().archive;
  BedrockFunctionExporter::singleBlockPlacement(BlockID("minecraft:stone"));
  std::map<std::string, double> sizes;
  for (auto _ : state) {
    const bool bedrock = ModelExportService::exportAllFormats(
        archive, "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "Model",
        [&](const std::string& folder, const std::string&, const std::string& bytes) {
          sizes[folder] = static_cast<double>(bytes.size());
        });
    if (!bedrock) state.SkipWithError("no Bedrock form");
  }
  for (const auto& [folder, size] : sizes) state.counters[folder] = size;
}
BENCHMARK(BM_ExportAllFormatsMillionCells)->Unit(benchmark::kMillisecond);

// The marketplace packages of the same model, the block check and size limits included.
void BM_MarketplacePackagesMillionCells(benchmark::State& state) {
  const BlockArchiveCodec::Archive& archive = encoded().archive;
  BedrockFunctionExporter::singleBlockPlacement(BlockID("minecraft:stone"));
  std::size_t artifacts = 0;
  for (auto _ : state) {
    artifacts = ModelExportService::makeAllPackages(archive, &convertedGrid(),
                                                    "3f2504e0-4f89-11d3-9a0c-0305e82c3301")
                    .size();
  }
  state.counters["artifacts"] = static_cast<double>(artifacts);
}
BENCHMARK(BM_MarketplacePackagesMillionCells)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
