// Java world edits: planning and writing the paged data pack of an edit of 524,288 cells (the
// size of the Bedrock edit in bedrock_area) and of 1,048,576 cells (time, with the files and bytes
// written as counters), and the verified copy of a 500 MB world
// folder that a backup makes (the copy with its digest, then the digests of the copy and of the
// world), reported as bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "java/java_state_registry.hpp"
#include "scratch_folder.hpp"
#include "support/java_world_writer.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

// Prepares a large input for each of two measurements and then times only the work on it. The edit
// benchmark generates chunks and their stone targets, then in each pass collects the undo cells
// chunk by chunk and writes them as one pack. The backup benchmark copies a folder of
// pseudo-random region files and compares digests. Both clear their output folder while the clock
// is paused, so a pass does not meet the files of the one before.
constexpr int editSections = 16;  // each chunk 16 sections × 4096 blocks = 65,536 cells

// A generated chunk of dirt and air sections from y = 0, as the 26.3 data version stores them.
JavaNBTCompound editChunk(std::int64_t cx, std::int32_t dataVersion) {
  std::vector<JavaNBT> sections;
  for (int y = 0; y < editSections; ++y) {
    std::vector<int> indices(4096);
    // Runs of seven equal cells that swap from section to section: at y = 0 cells 0 to 6 are dirt
    // and 7 to 13 air, at y = 1 it is the other way round.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>((i / 7 + y) % 2);
    std::vector<JavaNBT> palette{
        JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:dirt")}})),
        JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:air")}}))};
    // Two palette entries would fit in one bit, but the format stores block indices in at least 4
    // bits, so the 4096 indices take 256 longs of 16 each.
    JavaNBTCompound states =
        compoundOf({{"palette", listOf(NBTTag::compound, std::move(palette))},
                    {"data", JavaNBT::ofLongArray(packIndices(indices, 4, false))}});
    sections.push_back(
        JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofByte(static_cast<std::int8_t>(y))},
                                        {"block_states", JavaNBT::ofCompound(states)}})));
  }
  JavaNBTCompound chunk = modernChunk(cx, 0, std::move(sections), dataVersion);
  chunk.set("Status", nbtString("minecraft:full"));
  return chunk;
}

void BM_PlanAndWriteEditPack(benchmark::State& state) {
  const MinecraftJavaStateRegistry* registry =
      MinecraftJavaStateRegistry::registry(safePlacementDataVersion);
  if (registry == nullptr) {
    state.SkipWithError("the 26.3 state table is not available");
    return;
  }
  const auto dataVersion = static_cast<std::int32_t>(registry->dataVersion);
  const auto editChunks = static_cast<int>(state.range(0));
  std::vector<JavaNBTCompound> chunks;
  // One map per chunk, because applyToChunk is handed one chunk at a time. Stone is not in the
  // palette of editChunk, so every target differs from the block it replaces.
  std::vector<CellMap<BlockID>> targets(static_cast<std::size_t>(editChunks));
  for (int cx = 0; cx < editChunks; ++cx) {
    chunks.push_back(editChunk(cx, dataVersion));
    for (int y = 0; y < editSections * 16; ++y) {
      for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x)
          targets[cx].insertOrAssign(V3i{cx * 16 + x, y, z}, BlockID("minecraft:stone"));
      }
    }
  }
  const Bench::ScratchFolder scratch("tessaria-bench-edit-pack");
  const fs::path& root = scratch.path();
  const JavaRegistryLookup lookup = [&](std::int64_t) { return registry; };
  const JavaWorldUndoPack::Owner owner{"0F0E0D0C-0000-4000-8000-000000000001",
                                       "0F0E0D0C-0000-4000-8000-000000000001", true};
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  std::size_t cellCount = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root);
    state.ResumeTiming();
    std::vector<JavaUndoCell> cells;
    // Room for 1,048,576 cells, the 16 × 65,536 of the larger run, so with one undo cell per
    // target the vector does not regrow while the clock runs.
    cells.reserve(std::size_t{1} << 20);
    for (int cx = 0; cx < editChunks; ++cx) {
      MinecraftJavaWorldStore::applyToChunk(
          targets[cx], cx, 0, chunks[cx], {}, nullptr,
          [&](JavaUndoCell&& cell) { cells.push_back(std::move(cell)); }, lookup);
    }
    JavaWorldUndoPack::write(cells, owner, "minecraft:overworld", *registry, registry->dataVersion,
                             std::nullopt, root);
    cellCount = cells.size();
    state.PauseTiming();
    // Reset in each pass, so the counters give the size of the last pack and not a sum over both
    // passes.
    files = 0;
    bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      bytes += entry.file_size();
    }
    state.ResumeTiming();
  }
  fs::remove_all(root);
  state.counters["cells"] = static_cast<double>(cellCount);
  state.counters["files"] = static_cast<double>(files);
  state.counters["bytes"] = static_cast<double>(bytes);
}
// The argument is the number of chunks: 8 × 65,536 = 524,288 cells, 16 × 65,536 = 1,048,576.
BENCHMARK(BM_PlanAndWriteEditPack)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(8)->Arg(16);

// A world folder of 500 MB: level.dat, a lock file and 125 region-sized files of 4 MB.
fs::path benchWorld() {
  const fs::path world = fs::temp_directory_path() / "tessaria-bench-backup-world";
  // The folder stays on disk after the run and is used again by the next one, so a change to the
  // contents written below shows only once the old folder is removed.
  if (fs::exists(world / "level.dat")) return world;
  fs::create_directories(world / "region");
  writeBytes(world / "level.dat", gzipNBT(levelData("Bench")));
  writeBytes(world / "session.lock", "");
  std::string block(std::size_t{4} << 20, '\0');
  // The xorshift steps below need a start other than zero, as zero would stay zero. The seed runs
  // on from file to file, so the files differ from each other and hardly compress.
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  for (int file = 0; file < 125; ++file) {
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      std::memcpy(block.data() + i, &seed, 8);
    }
    writeBytes(world / "region" / ("r." + std::to_string(file) + ".0.mca"), block);
  }
  return world;
}

void BM_VerifiedWorldCopy(benchmark::State& state) {
  const fs::path world = benchWorld();
  const Bench::ScratchFolder scratch("tessaria-bench-backup-copy");
  const fs::path copy = scratch.path() / "copy";
  std::uintmax_t size = 0;
  // Summed once, before the timing. The empty session.lock adds nothing to the size.
  for (const auto& entry : fs::recursive_directory_iterator(world)) {
    if (entry.is_regular_file()) size += entry.file_size();
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copy);
    fs::create_directories(copy);
    state.ResumeTiming();
    const WorldFolderDigest copied = digestWorldFolder(world, copy, "session.lock", "");
    // On a mismatch of the first comparison && skips the second reading of the world, so a pass
    // does its full work only when the copy matches.
    const bool same = digestWorldFolder(copy, std::nullopt, std::nullopt, {}) == copied &&
                      digestWorldFolder(world, std::nullopt, "session.lock", "") == copied;
    benchmark::DoNotOptimize(same);
  }
  fs::remove_all(copy);
  // Counts the folder once per pass, although a full pass reads the world twice and the copy once:
  // the rate is that of a whole verified copy, not of the disk.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VerifiedWorldCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace Tessaria
