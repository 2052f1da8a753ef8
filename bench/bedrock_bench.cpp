// Sub-chunk decoding, the per-sub-chunk cost of a world preview: one record a call, at every
// index width and at small, medium and full palettes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

std::string paletteEntry(int variant, int nameSeed) {
  JavaNBTCompound states;
  states.set("stone_type", JavaNBT::ofString("granite"));
  states.set("age", JavaNBT::ofInt(variant));
  states.set("update_bit", JavaNBT::ofByte(variant & 1));
  JavaNBTCompound root;
  root.set("name", JavaNBT::ofString("minecraft:bench_block_" + std::to_string(nameSeed)));
  root.set("states", JavaNBT::ofCompound(std::move(states)));
  root.set("version", JavaNBT::ofInt(18163713));
  return NBTWriter::encodeRoot(root, true);
}

void appendWord(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

// A version 9 record of one layer with `bits` per index and `paletteCount` entries.
std::string record(unsigned bits, unsigned paletteCount, int firstName = -1) {
  std::string out{9, 1, 0, static_cast<char>(bits << 1)};
  if (bits > 0) {
    const unsigned perWord = 32 / bits;
    std::uint32_t state = 12345;
    for (unsigned p = 0; p < 4096; p += perWord) {
      std::uint32_t word = 0;
      for (unsigned j = 0; j < perWord && p + j < 4096; ++j) {
        state = state * 1103515245u + 12345u;
        word |= ((state >> 8) % paletteCount) << (j * bits);
      }
      appendWord(out, word);
    }
    appendWord(out, paletteCount);
  }
  for (unsigned i = 0; i < paletteCount; ++i) {
    const int variant = static_cast<int>(i);
    out += paletteEntry(variant, firstName < 0 ? variant % 97 : firstName + variant);
  }
  return out;
}

void BM_DecodeSubChunk(benchmark::State& state) {
  const auto bits = static_cast<unsigned>(state.range(0));
  const auto paletteCount = static_cast<unsigned>(state.range(1));
  const std::string bytes = record(bits, paletteCount);
  for (auto _ : state) {
    std::vector<BedrockChunkLayer> layers = BedrockChunkLayer::decode(bytes, 0);
    benchmark::DoNotOptimize(layers.data());
  }
  state.SetItemsProcessed(state.iterations());  // items are sub-chunks
  state.SetLabel("width " + std::to_string(bits) + ", palette " + std::to_string(paletteCount));
}

BENCHMARK(BM_DecodeSubChunk)
    ->ArgNames({"bits", "palette"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 4})
    ->Args({3, 8})
    ->Args({4, 16})
    ->Args({5, 16})
    ->Args({6, 16})
    ->Args({8, 16})
    ->Args({16, 16})
    ->Args({5, 32})
    ->Args({6, 64})
    ->Args({8, 256})
    ->Args({16, 4096});

// Palettes that never repeat within the decoder's memory of recent entries: every entry is
// decoded from its NBT, the cost of a sub-chunk with blocks not seen before.
void BM_DecodeSubChunkUnseenPalettes(benchmark::State& state) {
  const auto bits = static_cast<unsigned>(state.range(0));
  const auto paletteCount = static_cast<unsigned>(state.range(1));
  std::vector<std::string> records;
  const unsigned recordCount = std::max(2u, 4096u / paletteCount);
  for (unsigned r = 0; r < recordCount; ++r)
    records.push_back(record(bits, paletteCount, static_cast<int>(r * paletteCount)));
  std::size_t next = 0;
  for (auto _ : state) {
    std::vector<BedrockChunkLayer> layers = BedrockChunkLayer::decode(records[next], 0);
    benchmark::DoNotOptimize(layers.data());
    next = (next + 1) % records.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("width " + std::to_string(bits) + ", palette " + std::to_string(paletteCount) +
                 ", unseen");
}

BENCHMARK(BM_DecodeSubChunkUnseenPalettes)
    ->ArgNames({"bits", "palette"})
    ->Args({0, 1})
    ->Args({4, 16})
    ->Args({16, 4096});

}  // namespace
}  // namespace Tessaria
