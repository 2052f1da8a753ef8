// The whole read of the single-file mesh formats against Assimp's import of the same bytes (when
// Assimp is installed, with its triangulation step, as the other readers' benchmarks run it), on
// generated height-field grids near the largest files each reader's budgets let through: binary
// and ASCII STL, ASCII PLY, OFF and X3D (quads), AMF and 3MF (triangles). Items are triangles.
// The AMF grid is small (20,000 triangles): Assimp's AMF import does not finish a 32 MB file.
// The readers run on one thread; the conversion reads these files through them as timed here
// (3MF from its file, the others from the bytes of the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch_folder.hpp"
#include "importers/mesh/amf_loader.hpp"
#include "importers/mesh/off_loader.hpp"
#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/stl_loader.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/x3d_loader.hpp"
#include "importers/mesh/zip_test_archive.hpp"

#ifdef TESSARIA_BENCH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace Tessaria {
namespace {

// Vertex (x, y) of a grid of `side` cells a side, with a small height.
struct Grid {
  int side;
  int vertices() const { return (side + 1) * (side + 1); }
  int at(int x, int y) const { return y * (side + 1) + x; }
  static float height(int x, int y) { return 0.1f * static_cast<float>((x * 7 + y * 3) % 11); }
};

void appendFormatted(std::string& out, const char* format, auto... values) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, format, values...);
  out.append(line, static_cast<std::size_t>(n));
}

void appendFloat(std::string& out, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

// The two triangles of each cell, in the order every generator writes them.
template <class Triangle>
void forEachTriangle(const Grid& grid, Triangle triangle) {
  for (int y = 0; y < grid.side; ++y) {
    for (int x = 0; x < grid.side; ++x) {
      const int a = grid.at(x, y), b = grid.at(x + 1, y), c = grid.at(x, y + 1),
                d = grid.at(x + 1, y + 1);
      triangle(a, b, d);
      triangle(a, d, c);
    }
  }
}

std::string binarySTL(const Grid& grid) {
  std::string out(80, ' ');
  const std::uint32_t count = 2u * static_cast<std::uint32_t>(grid.side * grid.side);
  out.append(reinterpret_cast<const char*>(&count), 4);
  forEachTriangle(grid, [&](int a, int b, int c) {
    for (int k = 0; k < 3; ++k) appendFloat(out, k == 1 ? 1.0f : 0.0f);
    for (const int v : {a, b, c}) {
      const int x = v % (grid.side + 1), y = v / (grid.side + 1);
      appendFloat(out, float(x));
      appendFloat(out, float(y));
      appendFloat(out, Grid::height(x, y));
    }
    out.append(2, '\0');
  });
  return out;
}

std::string asciiSTL(const Grid& grid) {
  std::string out = "solid grid\n";
  forEachTriangle(grid, [&](int a, int b, int c) {
    out += "facet normal 0 0 1\n outer loop\n";
    for (const int v : {a, b, c}) {
      const int x = v % (grid.side + 1), y = v / (grid.side + 1);
      appendFormatted(out, "  vertex %d %d %.1f\n", x, y, double(Grid::height(x, y)));
    }
    out += " endloop\nendfacet\n";
  });
  return out + "endsolid grid\n";
}

std::string asciiPLY(const Grid& grid) {
  std::string out = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(grid.vertices()) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(2 * grid.side * grid.side) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int y = 0; y <= grid.side; ++y)
    for (int x = 0; x <= grid.side; ++x)
      appendFormatted(out, "%d %d %.1f\n", x, y, double(Grid::height(x, y)));
  forEachTriangle(grid, [&](int a, int b, int c) { appendFormatted(out, "3 %d %d %d\n", a, b, c); });
  return out;
}

std::string off(const Grid& grid) {
  std::string out = "OFF\n" + std::to_string(grid.vertices()) + " " +
                    std::to_string(grid.side * grid.side) + " 0\n";
  for (int y = 0; y <= grid.side; ++y)
    for (int x = 0; x <= grid.side; ++x)
      appendFormatted(out, "%d %d %.1f\n", x, y, double(Grid::height(x, y)));
  for (int y = 0; y < grid.side; ++y)
    for (int x = 0; x < grid.side; ++x)
      appendFormatted(out, "4 %d %d %d %d\n", grid.at(x, y), grid.at(x + 1, y),
                      grid.at(x + 1, y + 1), grid.at(x, y + 1));
  return out;
}

std::string x3d(const Grid& grid) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D version=\"3.3\"><Scene><Transform "
      "translation=\"1 0 0\"><Shape><Appearance><Material diffuseColor=\"0.6 0.5 0.4\"/>"
      "</Appearance><IndexedFaceSet coordIndex=\"";
  for (int y = 0; y < grid.side; ++y)
    for (int x = 0; x < grid.side; ++x)
      appendFormatted(out, "%d %d %d %d -1 ", grid.at(x, y), grid.at(x + 1, y),
                      grid.at(x + 1, y + 1), grid.at(x, y + 1));
  out += "\"><Coordinate point=\"";
  for (int y = 0; y <= grid.side; ++y)
    for (int x = 0; x <= grid.side; ++x)
      appendFormatted(out, "%d %d %.1f, ", x, y, double(Grid::height(x, y)));
  return out + "\"/></IndexedFaceSet></Shape></Transform></Scene></X3D>\n";
}

std::string amf(const Grid& grid) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<amf unit=\"millimeter\"><object id=\"0\">"
      "<mesh><vertices>";
  for (int y = 0; y <= grid.side; ++y)
    for (int x = 0; x <= grid.side; ++x)
      appendFormatted(out,
                      "<vertex><coordinates><x>%d</x><y>%d</y><z>%.1f</z></coordinates></vertex>",
                      x, y, double(Grid::height(x, y)));
  out += "</vertices><volume>";
  forEachTriangle(grid, [&](int a, int b, int c) {
    appendFormatted(out, "<triangle><v1>%d</v1><v2>%d</v2><v3>%d</v3></triangle>", a, b, c);
  });
  return out + "</volume></mesh></object></amf>\n";
}

std::string threeMF(const Grid& grid) {
  std::string mesh =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" "
      "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
      "<object id=\"1\" type=\"model\"><mesh><vertices>";
  for (int y = 0; y <= grid.side; ++y)
    for (int x = 0; x <= grid.side; ++x)
      appendFormatted(mesh, "<vertex x=\"%d\" y=\"%d\" z=\"%.1f\"/>", x, y,
                      double(Grid::height(x, y)));
  mesh += "</vertices><triangles>";
  forEachTriangle(grid, [&](int a, int b, int c) {
    appendFormatted(mesh, "<triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>", a, b, c);
  });
  mesh += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>";
  const std::string relationships =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
      "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
  return TestingSupport::zipArchive({{"_rels/.rels", relationships}, {"3D/3dmodel.model", mesh}});
}

// What a read hands over, reduced to its triangle count and two checksums: one of the records'
// positions, indices, colours and boundaries, so that a change to a reader shows whether its
// output moved, and one of the triangles alone (three corners and the colour of each, in order,
// whatever records hold them), which stays when only the records' layout changes.
struct ReadSummary {
  std::size_t triangles = 0;
  std::uint64_t checksum = 14695981039346656037ull;
  std::uint64_t triangleChecksum = 14695981039346656037ull;
  // Off in the timed loop: only the triangles are counted there.
  bool hashing = false;

  static void hash(std::uint64_t& into, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) into = (into ^ p[i]) * 1099511628211ull;
  }
  void add(const void* bytes, std::size_t size) { hash(checksum, bytes, size); }
  // The corners and the colour of each triangle: the facet colour, the mean of the vertex
  // colours, else the base colour.
  void addTriangles(const TriangleSoup& record) {
    const std::vector<Vec3f>& positions = record.vertexPositions();
    const bool facets = record.coloring == SoupColoring::facet && record.triangleColors &&
                        record.triangleColors->size() == record.indices.size() / 3;
    const bool vertices = record.vertexColors && record.vertexColors->size() == positions.size();
    for (std::size_t t = 0; t < record.indices.size() / 3; ++t) {
      ColorRGBA color = record.baseColor;
      if (facets) color = (*record.triangleColors)[t];
      if (vertices && !facets) color = {0, 0, 0, 0};
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t index = record.indices[3 * t + k];
        const Vec3f corner = index < positions.size() ? positions[index] : Vec3f{NAN, NAN, NAN};
        hash(triangleChecksum, &corner, sizeof corner);
        if (vertices && !facets && index < positions.size()) {
          for (std::size_t c = 0; c < 4; ++c) color[c] += (*record.vertexColors)[index][c] / 3;
        }
      }
      hash(triangleChecksum, color.data(), sizeof color);
    }
  }
  template <class T>
  void addList(const std::vector<T>& list) {
    const std::uint64_t size = list.size();
    add(&size, sizeof size);
    if (!list.empty()) add(list.data(), list.size() * sizeof(T));
  }
  void addRecord(const TriangleSoup& record) {
    triangles += record.indices.size() / 3;
    if (!hashing) return;
    addList(record.vertexPositions());
    addList(record.indices);
    add(&record.coloring, sizeof record.coloring);
    add(record.baseColor.data(), sizeof record.baseColor);
    add(record.baseColorFactor.data(), sizeof record.baseColorFactor);
    add(&record.alphaMode, sizeof record.alphaMode);
    if (record.triangleColors) addList(*record.triangleColors);
    if (record.vertexColors) addList(*record.vertexColors);
    addTriangles(record);
  }
};

// Whether the next read hashes its output.
bool hashNextRead = false;

ReadSummary summary(const TriangleSoup& record) {
  ReadSummary out{.hashing = hashNextRead};
  out.addRecord(record);
  return out;
}

ReadSummary summary(const std::vector<GLBLoader::PrimitiveSoup>& records) {
  ReadSummary out{.hashing = hashNextRead};
  for (const auto& record : records) out.addRecord(record);
  return out;
}

// One format: its generated file, its triangles, the reader and Assimp's extension hint.
struct Format {
  const char* name;
  const char* extension;
  Grid grid;
  std::function<std::string(const Grid&)> write;
  std::function<ReadSummary(const std::string& bytes, const std::filesystem::path& file)> read;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> list{
      {"STLBinary", "stl", {708}, binarySTL,
       [](const std::string& bytes, const std::filesystem::path&) {
         return summary(STLLoader::readSTL(bytes));
       }},
      {"STLASCII", "stl", {300}, asciiSTL,
       [](const std::string& bytes, const std::filesystem::path&) {
         return summary(STLLoader::readSTL(bytes));
       }},
      {"PLYASCII", "ply", {500}, asciiPLY,
       [](const std::string& bytes, const std::filesystem::path&) {
         return summary(PLYLoader::parsePrimitives(bytes));
       }},
      {"OFF", "off", {250}, off,
       [](const std::string& bytes, const std::filesystem::path&) {
         return summary(OFFLoader::parsePrimitives(bytes, false));
       }},
      {"X3D", "x3d", {250}, x3d,
       [](const std::string& bytes, const std::filesystem::path&) {
         return summary(X3DLoader::parsePrimitives(bytes));
       }},
      {"AMF", "amf", {100}, amf,
       [](const std::string& bytes, const std::filesystem::path&) {
         return summary(AMFLoader::parsePrimitives(bytes));
       }},
      {"3MF", "3mf", {480}, threeMF,
       [](const std::string&, const std::filesystem::path& file) {
         return summary(ThreeMFLoader::loadPrimitives(file));
       }},
  };
  return list;
}

// The generated files, kept in one folder that goes away with the process.
struct GeneratedFile {
  std::string bytes;
  std::filesystem::path path;
};

const std::filesystem::path& folder() {
  static const Bench::ScratchFolder scratch("mesh-bench");
  return scratch.path();
}

const GeneratedFile& generated(std::size_t index) {
  static std::vector<std::unique_ptr<GeneratedFile>> files(formats().size());
  const Format& format = formats()[index];
  auto& file = files[index];
  if (!file) {
    file = std::make_unique<GeneratedFile>();
    file->bytes = format.write(format.grid);
    file->path = folder() / (std::string("model-") + format.name + "." + format.extension);
    std::ofstream(file->path, std::ios::binary) << file->bytes;
  }
  return *file;
}

void setCounters(benchmark::State& state, const GeneratedFile& file, std::size_t triangles) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes.size()));
}

void readOurs(benchmark::State& state, std::size_t index) {
  const Format& format = formats()[index];
  const GeneratedFile& file = generated(index);
  const std::size_t expected = 2u * static_cast<std::size_t>(format.grid.side * format.grid.side);
  for (auto _ : state) {
    try {
      if (format.read(file.bytes, file.path).triangles != expected) {
        state.SkipWithError("wrong triangle count");
        return;
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  setCounters(state, file, expected);
  hashNextRead = true;
  const ReadSummary last = format.read(file.bytes, file.path);
  hashNextRead = false;
  // On the error stream, so that the table stays readable; counters would round it.
  std::fprintf(stderr, "%s: output checksum %016llx, triangles %016llx\n", format.name,
               static_cast<unsigned long long>(last.checksum),
               static_cast<unsigned long long>(last.triangleChecksum));
}

#ifdef TESSARIA_BENCH_ASSIMP
void readAssimp(benchmark::State& state, std::size_t index) {
  const GeneratedFile& file = generated(index);
  std::size_t triangles = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.path.string(), aiProcess_Triangulate);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
  }
  setCounters(state, file, triangles);
}
#endif

const bool registered = [] {
  for (std::size_t index = 0; index < formats().size(); ++index) {
    const std::string name = formats()[index].name;
    benchmark::RegisterBenchmark(("BM_Read" + name).c_str(), readOurs, index)
        ->Unit(benchmark::kMillisecond);
#ifdef TESSARIA_BENCH_ASSIMP
    benchmark::RegisterBenchmark(("BM_Assimp" + name).c_str(), readAssimp, index)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  return true;
}();

}  // namespace
}  // namespace Tessaria
