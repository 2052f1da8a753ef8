// The importers' hot paths: ZIP extraction of a deflated entry (read, inflate, CRC-32) against
// plain zlib inflation of the same bytes held in memory, and the .vox import of a 256³ model.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/magica_voxel_importer.hpp"
#include "importers/mesh/zip_test_archive.hpp"
#include "platform/compression.hpp"

namespace Tessaria {
namespace {

using TestingSupport::put32;

// 64 MiB of model text (OBJ vertex lines with varying numbers).
const std::string& modelText() {
  static const std::string text = [] {
    std::mt19937 random(11);
    std::string out;
    out.reserve(64 << 20);
    while (out.size() < (64u << 20)) {
      out += "v " + std::to_string(random() % 100000) + "." + std::to_string(random() % 1000) +
             " " + std::to_string(random() % 1000) + " -" + std::to_string(random() % 5000) + "\n";
    }
    out.resize(64u << 20);
    return out;
  }();
  return text;
}

// The entry's bytes as the archive holds them: raw deflate at zlib's default level.
const std::string& deflated() {
  static const std::string packed = deflateData(modelText(), CompressionFormat::raw);
  return packed;
}

// One deflated entry in a ZIP file kept in memory (a memfd, so the reads are the reader's own).
int archiveFile() {
  static const int fd = [] {
    const int file = ::memfd_create("bench.zip", MFD_CLOEXEC);
    writeAll(file, TestingSupport::zipArchive({{"model.obj", modelText(), 8}}));
    return file;
  }();
  return fd;
}

void BM_ZipExtractDeflated(benchmark::State& state) {
  const int fd = archiveFile();
  std::int64_t delivered = 0;
  for (auto _ : state) {
    ImportArchiveBudget budget = ImportArchiveBudget::standard();
    const BoundedImportZIP zip = BoundedImportZIP::open(FileHandle(::dup(fd)), budget);
    zip.readEntry(zip.entries().front(), [&](std::string_view chunk) {
      delivered += static_cast<std::int64_t>(chunk.size());
      benchmark::DoNotOptimize(chunk.data());
    });
  }
  state.SetBytesProcessed(delivered);
  state.counters["ratio"] =
      static_cast<double>(modelText().size()) / static_cast<double>(deflated().size());
}
BENCHMARK(BM_ZipExtractDeflated)->Unit(benchmark::kMillisecond);

// The same stream inflated from memory in the same 64 KiB blocks, without reads or CRC-32.
void BM_ZlibInflateSameBytes(benchmark::State& state) {
  const std::string& packed = deflated();
  std::vector<char> output(65536);
  std::int64_t produced = 0;
  for (auto _ : state) {
    z_stream stream{};
    inflateInit2(&stream, -15);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      result = inflate(&stream, Z_NO_FLUSH);
      produced += static_cast<std::int64_t>(output.size() - stream.avail_out);
      benchmark::DoNotOptimize(output.data());
    }
    inflateEnd(&stream);
  }
  state.SetBytesProcessed(produced);
}
BENCHMARK(BM_ZlibInflateSameBytes)->Unit(benchmark::kMillisecond);

// A 256³ model: the shell of the whole volume (390,152 voxels, within the cell budget) in
// colour bands, matched against a palette of 64 colours.
const std::string& voxModel() {
  static const std::string file = [] {
    std::string voxels;
    std::uint32_t count = 0;
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        for (int z = 0; z < 256; ++z) {
          if (x != 0 && x != 255 && y != 0 && y != 255 && z != 0 && z != 255) continue;
          voxels.push_back(static_cast<char>(x));
          voxels.push_back(static_cast<char>(y));
          voxels.push_back(static_cast<char>(z));
          voxels.push_back(static_cast<char>(1 + (x / 8 + y / 16 + z / 32) % 255));
          ++count;
        }
      }
    }
    std::string chunks = "SIZE";
    put32(chunks, 12);
    put32(chunks, 0);
    for (int i = 0; i < 3; ++i) put32(chunks, 256);
    chunks += "XYZI";
    put32(chunks, static_cast<std::uint32_t>(voxels.size() + 4));
    put32(chunks, 0);
    put32(chunks, count);
    chunks += voxels;
    std::string out = "VOX ";
    put32(out, 150);
    out += "MAIN";
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(chunks.size()));
    return out + chunks;
  }();
  return file;
}

const std::vector<MagicaVoxelImporter::PaletteBlock>& blockPalette() {
  static const std::vector<MagicaVoxelImporter::PaletteBlock> blocks = [] {
    std::vector<MagicaVoxelImporter::PaletteBlock> result;
    std::mt19937 random(5);
    for (int i = 0; i < 64; ++i) {
      result.push_back({"minecraft:block_" + std::to_string(i),
                        {static_cast<float>(random() % 256) / 255.0f,
                         static_cast<float>(random() % 256) / 255.0f,
                         static_cast<float>(random() % 256) / 255.0f}});
    }
    return result;
  }();
  return blocks;
}

void BM_VoxImport256(benchmark::State& state) {
  const std::string& file = voxModel();
  ExactPaletteColorSearch::Cache searches;
  std::int64_t cells = 0;
  for (auto _ : state) {
    const BlockGrid grid = MagicaVoxelImporter::importGrid(file, blockPalette(), searches);
    cells += static_cast<std::int64_t>(grid.blocks.size());
    benchmark::DoNotOptimize(grid.blocks.size());
  }
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_VoxImport256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
