// Inflation of the three kinds of stream the program reads, by each library that can serve the
// inflate interface and by the interface itself (`inflateData`): Java region chunks (zlib framing,
// 256 chunks of Bench::javaBenchChunk at zlib's default level, as the game writes them), LevelDB
// blocks (raw deflate, the Bedrock bench world's sub-chunk records 16 to a block) and ZIP entries
// (raw deflate at level 6 of the models, materials and texture in bench/data). The library rows
// inflate each stream into a buffer of its known size, with a fresh state a stream as the
// interface takes; the interface's row also finds the size and keeps its output bound. Reported
// as inflated bytes per second.
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/compression.hpp"
#include "platform/files.hpp"
#include "world_payloads.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace Tessaria {
namespace {

struct Streams {
  CompressionFormat format;
  std::vector<std::string> packed;
  std::vector<std::size_t> sizes;
  std::size_t largest = 0;
  std::int64_t total = 0;

  void add(const std::string& plain, int level) {
    packed.push_back(deflateData(plain, format, level));
    sizes.push_back(plain.size());
    largest = std::max(largest, plain.size());
    total += static_cast<std::int64_t>(plain.size());
  }
};

Streams regionChunks() {
  Streams streams{CompressionFormat::zlib, {}, {}, 0, 0};
  for (int cz = 0; cz < 16; ++cz) {
    for (int cx = 0; cx < 16; ++cx) {
      streams.add(NBTWriter::encodeRoot(Bench::javaBenchChunk(cx, cz), false), -1);
    }
  }
  return streams;
}

Streams levelDBBlocks() {
  std::map<std::string, std::string> records;
  for (std::int32_t x = 0; x < 8; ++x) {
    for (std::int32_t z = 0; z < 8; ++z) {
      for (std::int8_t s = -4; s < 4; ++s) {
        records[bedrockSubChunkKey(x, z, "minecraft:overworld", s)] = Bench::bedrockStoneSection(s);
      }
      records[bedrockSubChunkKey(x, z, "minecraft:overworld", 4)] = Bench::bedrockMixedSection(4);
    }
  }
  LDB::Testing::Entries entries;
  std::uint64_t sequence = 1;
  for (const auto& [key, value] : records) {
    entries.emplace_back(LDB::Testing::internalKey(key, sequence++), value);
  }
  Streams streams{CompressionFormat::raw, {}, {}, 0, 0};
  for (std::size_t from = 0; from < entries.size(); from += 16) {
    const std::size_t to = std::min(entries.size(), from + 16);
    streams.add(LDB::Testing::buildBlock(entries, from, to, 4), -1);
  }
  return streams;
}

Streams zipEntries() {
  Streams streams{CompressionFormat::raw, {}, {}, 0, 0};
  const auto folder = std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" / "data";
  for (const char* name : {"organic_blob.obj", "organic_blob.mtl", "organic_blob.png",
                           "branching_coral.obj", "branching_coral.mtl"}) {
    streams.add(readFileBytes(folder / name, std::size_t{64} << 20), 6);
  }
  return streams;
}

const Streams& streamsOf(std::int64_t kind) {
  static const Streams chunks = regionChunks();
  static const Streams blocks = levelDBBlocks();
  static const Streams entries = zipEntries();
  return kind == 0 ? chunks : kind == 1 ? blocks : entries;
}

const char* labelOf(std::int64_t kind) {
  return kind == 0 ? "region chunks (zlib)" : kind == 1 ? "LevelDB blocks (raw)" : "ZIP entries (raw)";
}

// Runs `inflate(stream, out, size)` over every stream of the kind; it returns the bytes made.
template <class Inflate>
void run(benchmark::State& state, Inflate&& inflate) {
  const Streams& streams = streamsOf(state.range(0));
  std::string out(streams.largest, '\0');
  for (auto _ : state) {
    for (std::size_t i = 0; i < streams.packed.size(); ++i) {
      if (inflate(streams.packed[i], out, streams.sizes[i]) != streams.sizes[i]) {
        state.SkipWithError("a stream did not inflate to its size");
        return;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(streams.total * static_cast<std::int64_t>(state.iterations()));
  state.SetLabel(labelOf(state.range(0)));
}

void BM_InflateZlib(benchmark::State& state) {
  const int windowBits = windowBitsFor(streamsOf(state.range(0)).format);
  run(state, [&](const std::string& in, std::string& out, std::size_t size) -> std::size_t {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return 0;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t made = stream.total_out;
    inflateEnd(&stream);
    return status == Z_STREAM_END ? made : 0;
  });
}

void BM_InflateLibdeflate(benchmark::State& state) {
  const bool zlib = streamsOf(state.range(0)).format == CompressionFormat::zlib;
  run(state, [&](const std::string& in, std::string& out, std::size_t size) -> std::size_t {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::size_t made = 0;
    const libdeflate_result result =
        zlib ? libdeflate_zlib_decompress(decompressor, in.data(), in.size(), out.data(), size, &made)
             : libdeflate_deflate_decompress(decompressor, in.data(), in.size(), out.data(), size,
                                             &made);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS ? made : 0;
  });
}

void BM_InflateISAL(benchmark::State& state) {
  const bool zlib = streamsOf(state.range(0)).format == CompressionFormat::zlib;
  auto inflater = std::make_unique<inflate_state>();
  run(state, [&](const std::string& in, std::string& out, std::size_t size) -> std::size_t {
    isal_inflate_init(inflater.get());
    inflater->crc_flag = zlib ? ISAL_ZLIB : ISAL_DEFLATE;
    inflater->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    inflater->avail_in = static_cast<std::uint32_t>(in.size());
    inflater->next_out = reinterpret_cast<std::uint8_t*>(out.data());
    inflater->avail_out = static_cast<std::uint32_t>(size);
    const int status = isal_inflate(inflater.get());
    return status == ISAL_DECOMP_OK && inflater->block_state == ISAL_BLOCK_FINISH
               ? inflater->total_out
               : 0;
  });
}

void BM_InflateData(benchmark::State& state) {
  const CompressionFormat format = streamsOf(state.range(0)).format;
  run(state, [&](const std::string& in, std::string&, std::size_t size) -> std::size_t {
    return inflateData(in, format, std::size_t{64} << 20).size() == size ? size : 0;
  });
}

void kinds(benchmark::internal::Benchmark* benchmark) {
  benchmark->DenseRange(0, 2)->ArgName("kind")->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_InflateZlib)->Apply(kinds);
BENCHMARK(BM_InflateLibdeflate)->Apply(kinds);
BENCHMARK(BM_InflateISAL)->Apply(kinds);
BENCHMARK(BM_InflateData)->Apply(kinds);

}  // namespace
}  // namespace Tessaria
