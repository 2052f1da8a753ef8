// OBJ reading on a generated model of about one million triangles (a 708 × 708 grid of vertices
// with texture coordinates, written as quads under two materials): the statement parser alone,
// the whole reader (file, parse, triangulation, assembly), and Assimp's OBJ import of the same
// file when it is installed; the reader on one thread and on every core. Counters: bytes/s of OBJ text and triangles/s. Also the ear clipping
// of one concave face of 100,000 corners (a star), corners/s, and the grid's quads one by one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.hpp"
#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/mesh/obj_assembly.hpp"
#include "importers/mesh/obj_parser.hpp"
#include "importers/mesh/polygon_triangulation.hpp"

#if TESSARIA_BENCH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace {

namespace fs = std::filesystem;
using namespace Tessaria;

constexpr int side = 708;

struct Model {
  fs::path folder;
  fs::path file;
  std::string text;
  std::int64_t triangles = 0;
};

const Model& model() {
  static const Model generated = [] {
    Model m;
    static const Bench::ScratchFolder scratch("obj-bench");
    m.folder = scratch.path();
    m.file = m.folder / "grid.obj";
    std::string& t = m.text;
    t.reserve(64u << 20);
    char line[96];
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double h = 0.05 * ((x * 7 + y * 13) % 17);
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x * 0.01, h, y * 0.01);
        t += line;
        std::snprintf(line, sizeof line, "vt %.6f %.6f\n", x / double(side), y / double(side));
        t += line;
      }
    }
    for (int y = 0; y + 1 < side; ++y) {
      t += y % 2 == 0 ? "usemtl stone\n" : "usemtl grass\n";
      for (int x = 0; x + 1 < side; ++x) {
        const int a = y * side + x + 1;
        const int b = a + 1;
        const int c = a + side + 1;
        const int d = a + side;
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
        t += line;
        m.triangles += 2;
      }
    }
    std::ofstream(m.file, std::ios::binary).write(t.data(), static_cast<std::streamsize>(t.size()));
    return m;
  }();
  return generated;
}

void setCounters(benchmark::State& state, const Model& m) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(m.text.size()));
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(m.triangles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The pool the runs on all cores spread over.
TaskRunner& pool() {
  static TaskRunner runner;
  return runner;
}

// Argument 0: every core (as a conversion reads), else that many threads.
std::size_t threadsOf(const benchmark::State& state) {
  return state.range(0) == 0 ? pool().threadCount() + 1 : static_cast<std::size_t>(state.range(0));
}

// FNV-1a over the bytes of a list's elements.
template <typename T>
void mix(std::uint64_t& hash, const std::vector<T>& list) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(list.data());
  for (std::size_t i = 0; i < list.size() * sizeof(T); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
}

// A checksum of the parsed records (the bits of every number, corner and face), shown as the
// parse's label: a faster parser must leave it as it is.
std::string checksum(const OBJLoader::OBJRawModel& parsed) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  mix(hash, parsed.vertices);
  mix(hash, parsed.texcoords);
  mix(hash, parsed.normals);
  mix(hash, parsed.corners);
  for (const OBJLoader::OBJFace& face : parsed.faces) {
    const std::uint64_t fields[] = {face.firstCorner, face.cornerCount, face.state,
                                    static_cast<std::uint64_t>(face.sourceLine)};
    mix(hash, std::vector<std::uint64_t>(std::begin(fields), std::end(fields)));
  }
  char text[32];
  std::snprintf(text, sizeof text, "checksum %016llx", static_cast<unsigned long long>(hash));
  return text;
}

void BM_OBJParse(benchmark::State& state) {
  const Model& m = model();
  const OBJLoader::ModelRoot root(m.folder);
  const ConversionWorkerScope workers(threadsOf(state), &pool());
  std::string label;
  for (auto _ : state) {
    OBJLoader::OBJRawModel parsed = OBJLoader::parseStatements(m.text, m.folder, root);
    benchmark::DoNotOptimize(parsed.faces.data());
    if (label.empty()) label = checksum(parsed);
  }
  state.SetLabel(label);
  setCounters(state, m);
}
BENCHMARK(BM_OBJParse)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_OBJLoadPrimitives(benchmark::State& state) {
  const Model& m = model();
  const ConversionWorkerScope workers(threadsOf(state), &pool());
  for (auto _ : state) {
    std::vector<GLBLoader::PrimitiveSoup> primitives = OBJLoader::loadPrimitives(m.file);
    benchmark::DoNotOptimize(primitives.data());
  }
  setCounters(state, m);
}
BENCHMARK(BM_OBJLoadPrimitives)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ConcaveFaceTriangulation(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<Tessaria::Vec3f> star;
  std::vector<Tessaria::OBJLoader::OBJFaceVertex> corners;
  for (std::int32_t i = 0; i < n; ++i) {
    const double angle = static_cast<double>(i) * 6.283185307179586 / n;
    const double radius = i % 2 == 0 ? 1000.0 : 900.0;
    star.push_back({static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle)), 0});
    corners.push_back({i, -1, -1});
  }
  Tessaria::OBJLoader::Triangulator triangulator;
  std::vector<Tessaria::OBJLoader::Triangle> out;
  for (auto _ : state) {
    out.clear();
    triangulator.triangulate(corners, star, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["corners/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConcaveFaceTriangulation)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The quads of the grid model's faces (positions of its 708 × 708 vertices) one by one through
// the triangulator, as the reader hands them over: quads/s.
void BM_QuadTriangulation(benchmark::State& state) {
  std::vector<Tessaria::Vec3f> grid;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      grid.push_back({x * 0.01f, 0.05f * float((x * 7 + y * 13) % 17), y * 0.01f});
  Tessaria::OBJLoader::Triangulator triangulator;
  std::vector<Tessaria::OBJLoader::Triangle> out;
  std::int64_t quads = 0;
  for (auto _ : state) {
    for (int y = 0; y + 1 < side; ++y) {
      out.clear();
      for (int x = 0; x + 1 < side; ++x) {
        const std::int32_t a = y * side + x;
        const Tessaria::OBJLoader::OBJFaceVertex corners[4] = {
            {a, -1, -1}, {a + 1, -1, -1}, {a + side + 1, -1, -1}, {a + side, -1, -1}};
        triangulator.triangulate(corners, grid, out);
      }
      benchmark::DoNotOptimize(out.data());
      quads += side - 1;
    }
  }
  state.counters["quads/s"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuadTriangulation)->Unit(benchmark::kMillisecond);

#if TESSARIA_BENCH_ASSIMP
void BM_AssimpOBJ(benchmark::State& state) {
  const Model& m = model();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(m.file.string(), aiProcess_Triangulate);
    if (scene == nullptr || scene->mNumMeshes == 0) state.SkipWithError("Assimp read nothing");
    benchmark::DoNotOptimize(scene);
  }
  setCounters(state, m);
}
BENCHMARK(BM_AssimpOBJ)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
