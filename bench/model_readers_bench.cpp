// The text model readers (ASCII STL, ASCII PLY, OFF, X3D, OBJ) on a generated UV sphere of about
// 1,000,000 triangles (OFF: 720,000, the largest its 32 MiB cap lets through), written as other
// tools write them: every float with nine significant digits (printf's %.9g, as C++ streams of
// precision 9 print, exponents near the poles), with the normals their exporters add. The same
// sphere with short decimals (four places) shows what long ones cost; where Assimp is installed,
// the sphere as its own STL, PLY, OBJ, glTF and GLB exporters write it is read too ("ByAssimp").
// Our readers run on one thread and on all cores (a conversion's worker scope); Assimp reads the
// same file without post-processing and with triangulation and vertex joining, when it is
// installed. Items are triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/mesh/obj_assembly.hpp"
#include "importers/mesh/off_loader.hpp"
#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/stl_loader.hpp"
#include "importers/mesh/x3d_loader.hpp"
#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "scratch_folder.hpp"

#ifdef TESSARIA_BENCH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#endif

namespace Tessaria {
namespace {

// A UV sphere of radius 1: the two poles and `rings` − 1 rings of `segments` vertices, two
// triangles a quad between rings and one a segment at each pole, 2 · segments · (rings − 1)
// triangles in all. Positions and normals are floats, as an exporter holds them.
struct Sphere {
  std::vector<float> xyz;
  std::vector<std::uint32_t> triangles;

  Sphere(int segments, int rings) {
    const auto add = [&](double theta, double phi) {
      xyz.push_back(static_cast<float>(std::sin(theta) * std::cos(phi)));
      xyz.push_back(static_cast<float>(std::cos(theta)));
      xyz.push_back(static_cast<float>(std::sin(theta) * std::sin(phi)));
    };
    add(0, 0);
    for (int r = 1; r < rings; ++r) {
      for (int s = 0; s < segments; ++s) {
        add(std::numbers::pi * r / rings, 2 * std::numbers::pi * s / segments);
      }
    }
    add(std::numbers::pi, 0);
    const auto ring = [&](int r, int s) {
      return static_cast<std::uint32_t>(1 + (r - 1) * segments + (s % segments));
    };
    const auto bottom = static_cast<std::uint32_t>(vertices() - 1);
    for (int s = 0; s < segments; ++s) {
      triangles.insert(triangles.end(), {0, ring(1, s + 1), ring(1, s)});
      for (int r = 1; r + 1 < rings; ++r) {
        triangles.insert(triangles.end(), {ring(r, s), ring(r, s + 1), ring(r + 1, s + 1)});
        triangles.insert(triangles.end(), {ring(r, s), ring(r + 1, s + 1), ring(r + 1, s)});
      }
      triangles.insert(triangles.end(), {bottom, ring(rings - 1, s), ring(rings - 1, s + 1)});
    }
  }
  std::size_t vertices() const { return xyz.size() / 3; }
  std::size_t triangleCount() const { return triangles.size() / 3; }
  // A unit sphere's normal is its position.
  const float* at(std::size_t vertex) const { return &xyz[3 * vertex]; }
};

// How the numbers are written: nine significant digits, or four places.
enum class Digits { nine, short4 };

void appendNumbers(std::string& out, Digits digits, const float* values, int count,
                   const char* separator = " ") {
  char text[32];
  for (int i = 0; i < count; ++i) {
    const int n = digits == Digits::nine
                      ? std::snprintf(text, sizeof text, "%.9g", static_cast<double>(values[i]))
                      : std::snprintf(text, sizeof text, "%.4f", static_cast<double>(values[i]));
    if (i > 0) out += separator;
    out.append(text, static_cast<std::size_t>(n));
  }
}

void appendIndex(std::string& out, std::uint32_t index) { out += std::to_string(index); }

// A line a vertex: its position, then its normal when asked for (PLY and OFF).
void appendVertexLines(std::string& out, const Sphere& sphere, Digits digits, bool normals) {
  for (std::size_t v = 0; v < sphere.vertices(); ++v) {
    appendNumbers(out, digits, sphere.at(v), 3);
    if (normals) {
      out += " ";
      appendNumbers(out, digits, sphere.at(v), 3);
    }
    out += "\n";
  }
}

// A line a triangle: "3" and its corners.
void appendFaceLines(std::string& out, const Sphere& sphere) {
  for (std::size_t t = 0; t < sphere.triangleCount(); ++t) {
    out += "3";
    for (int k = 0; k < 3; ++k) {
      out += " ";
      appendIndex(out, sphere.triangles[3 * t + k]);
    }
    out += "\n";
  }
}

std::string asciiSTL(const Sphere& sphere, Digits digits) {
  std::string out = "solid sphere\n";
  for (std::size_t t = 0; t < sphere.triangleCount(); ++t) {
    const std::uint32_t* corners = &sphere.triangles[3 * t];
    float normal[3];
    for (int k = 0; k < 3; ++k) {
      normal[k] = (sphere.at(corners[0])[k] + sphere.at(corners[1])[k] + sphere.at(corners[2])[k]) / 3;
    }
    out += " facet normal ";
    appendNumbers(out, digits, normal, 3);
    out += "\n  outer loop\n";
    for (int k = 0; k < 3; ++k) {
      out += "  vertex ";
      appendNumbers(out, digits, sphere.at(corners[k]), 3);
      out += "\n";
    }
    out += "  endloop\n endfacet\n\n";
  }
  return out + "endsolid sphere\n";
}

std::string asciiPLY(const Sphere& sphere, Digits digits) {
  std::string out = "ply\nformat ascii 1.0\ncomment generated sphere\nelement vertex " +
                    std::to_string(sphere.vertices()) +
                    "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\n"
                    "property float ny\nproperty float nz\nelement face " +
                    std::to_string(sphere.triangleCount()) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  appendVertexLines(out, sphere, digits, true);
  appendFaceLines(out, sphere);
  return out;
}

std::string off(const Sphere& sphere, Digits digits) {
  std::string out = "OFF\n" + std::to_string(sphere.vertices()) + " " +
                    std::to_string(sphere.triangleCount()) + " 0\n";
  appendVertexLines(out, sphere, digits, false);
  appendFaceLines(out, sphere);
  return out;
}

std::string x3d(const Sphere& sphere, Digits digits) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Interchange\" version=\"3.3\">"
      "\n<Scene>\n<Transform DEF=\"sphere\">\n<Shape>\n<Appearance><Material diffuseColor=\"0.6 "
      "0.6 0.6\"/></Appearance>\n<IndexedFaceSet coordIndex=\"";
  for (std::size_t t = 0; t < sphere.triangleCount(); ++t) {
    for (int k = 0; k < 3; ++k) {
      appendIndex(out, sphere.triangles[3 * t + k]);
      out += " ";
    }
    out += "-1 ";
  }
  out += "\">\n<Coordinate point=\"";
  for (std::size_t v = 0; v < sphere.vertices(); ++v) {
    appendNumbers(out, digits, sphere.at(v), 3);
    out += " ";
  }
  out += "\"/>\n<Normal vector=\"";
  for (std::size_t v = 0; v < sphere.vertices(); ++v) {
    appendNumbers(out, digits, sphere.at(v), 3);
    out += " ";
  }
  return out + "\"/>\n</IndexedFaceSet>\n</Shape>\n</Transform>\n</Scene>\n</X3D>\n";
}

std::string obj(const Sphere& sphere, Digits digits) {
  std::string out = "# generated sphere\no sphere\n";
  for (std::size_t v = 0; v < sphere.vertices(); ++v) {
    out += "v ";
    appendNumbers(out, digits, sphere.at(v), 3);
    out += "\n";
  }
  for (std::size_t v = 0; v < sphere.vertices(); ++v) {
    out += "vn ";
    appendNumbers(out, digits, sphere.at(v), 3);
    out += "\n";
  }
  for (std::size_t t = 0; t < sphere.triangleCount(); ++t) {
    out += "f";
    for (int k = 0; k < 3; ++k) {
      const std::string index = std::to_string(sphere.triangles[3 * t + k] + 1);
      out += " " + index + "//" + index;
    }
    out += "\n";
  }
  return out;
}

#ifdef TESSARIA_BENCH_ASSIMP
// The sphere as Assimp holds a scene (one mesh with normals, one material), written by Assimp's
// exporter `id` into a file of the scratch folder and read back.
std::string assimpExported(const Sphere& sphere, const char* id, const std::filesystem::path& path) {
  aiScene scene;
  scene.mRootNode = new aiNode();
  scene.mNumMaterials = 1;
  scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
  auto* mesh = new aiMesh();
  scene.mNumMeshes = 1;
  scene.mMeshes = new aiMesh*[1]{mesh};
  scene.mRootNode->mNumMeshes = 1;
  scene.mRootNode->mMeshes = new unsigned[1]{0};
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = static_cast<unsigned>(sphere.vertices());
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  mesh->mNormals = new aiVector3D[mesh->mNumVertices];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    const float* p = sphere.at(v);
    mesh->mVertices[v] = mesh->mNormals[v] = aiVector3D(p[0], p[1], p[2]);
  }
  mesh->mNumFaces = static_cast<unsigned>(sphere.triangleCount());
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned t = 0; t < mesh->mNumFaces; ++t) {
    mesh->mFaces[t].mNumIndices = 3;
    mesh->mFaces[t].mIndices = new unsigned[3]{sphere.triangles[3 * t], sphere.triangles[3 * t + 1],
                                               sphere.triangles[3 * t + 2]};
  }
  Assimp::Exporter exporter;
  if (exporter.Export(&scene, id, path.string()) != AI_SUCCESS) {
    throw std::runtime_error(exporter.GetErrorString());
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

std::size_t trianglesOf(const std::vector<GLBLoader::PrimitiveSoup>& records) {
  std::size_t triangles = 0;
  for (const auto& record : records) triangles += record.indices.size() / 3;
  return triangles;
}

const std::filesystem::path& folder();

struct Format {
  const char* name;
  const char* extension;
  int segments, rings;
  std::function<std::string(const Sphere&, Digits)> write;
  std::function<std::size_t(const std::string& bytes, const std::filesystem::path& file)> read;
};

const std::vector<Format>& formats() {
  static const std::vector<Format> list{
      {"STLASCII", "stl", 1000, 501, asciiSTL,
       [](const std::string& bytes, const std::filesystem::path&) {
         return STLLoader::readSTL(bytes).indices.size() / 3;
       }},
      {"PLYASCII", "ply", 1000, 501, asciiPLY,
       [](const std::string& bytes, const std::filesystem::path&) {
         return trianglesOf(PLYLoader::parsePrimitives(bytes));
       }},
      {"OFF", "off", 900, 401, off,
       [](const std::string& bytes, const std::filesystem::path&) {
         return trianglesOf(OFFLoader::parsePrimitives(bytes, false));
       }},
      {"X3D", "x3d", 1000, 501, x3d,
       [](const std::string& bytes, const std::filesystem::path&) {
         return trianglesOf(X3DLoader::parsePrimitives(bytes));
       }},
      {"OBJ", "obj", 1000, 501, obj,
       [](const std::string&, const std::filesystem::path& file) {
         return trianglesOf(OBJLoader::loadPrimitives(file));
       }},
#ifdef TESSARIA_BENCH_ASSIMP
      // The same sphere written by Assimp's own exporters.
      {"STLASCIIByAssimp", "stl", 1000, 501,
       [](const Sphere& sphere, Digits) {
         return assimpExported(sphere, "stl", folder() / "assimp-export.stl");
       },
       [](const std::string& bytes, const std::filesystem::path&) {
         return STLLoader::readSTL(bytes).indices.size() / 3;
       }},
      {"PLYASCIIByAssimp", "ply", 1000, 501,
       [](const Sphere& sphere, Digits) {
         return assimpExported(sphere, "ply", folder() / "assimp-export.ply");
       },
       [](const std::string& bytes, const std::filesystem::path&) {
         return trianglesOf(PLYLoader::parsePrimitives(bytes));
       }},
      {"OBJByAssimp", "obj", 1000, 501,
       [](const Sphere& sphere, Digits) {
         return assimpExported(sphere, "obj", folder() / "assimp-export.obj");
       },
       [](const std::string&, const std::filesystem::path& file) {
         return trianglesOf(OBJLoader::loadPrimitives(file));
       }},
      // glTF as Assimp's exporters write it: a ".gltf" with its buffer in a ".bin" beside it (the
      // copy this benchmark reads names the same buffer file), and a GLB.
      {"GLTFByAssimp", "gltf", 1000, 501,
       [](const Sphere& sphere, Digits) {
         return assimpExported(sphere, "gltf2", folder() / "assimp-export.gltf");
       },
       [](const std::string&, const std::filesystem::path& file) {
         return trianglesOf(GLTFLoader::load(file));
       }},
      {"GLBByAssimp", "glb", 1000, 501,
       [](const Sphere& sphere, Digits) {
         return assimpExported(sphere, "glb2", folder() / "assimp-export.glb");
       },
       [](const std::string&, const std::filesystem::path& file) {
         return trianglesOf(GLBLoader::load(file));
       }},
#endif
  };
  return list;
}

struct GeneratedFile {
  std::string bytes;
  std::filesystem::path path;
  std::size_t triangles = 0;
};

const std::filesystem::path& folder() {
  static const Bench::ScratchFolder scratch("model-readers-bench");
  return scratch.path();
}

// The file of one format and number style, written on first use; one at a time is held (the
// largest takes about 200 MB).
const GeneratedFile& generated(std::size_t index, Digits digits) {
  static std::unique_ptr<GeneratedFile> file;
  static std::size_t heldIndex = SIZE_MAX;
  static Digits heldDigits = Digits::nine;
  if (!file || heldIndex != index || heldDigits != digits) {
    const Format& format = formats()[index];
    const Sphere sphere(format.segments, format.rings);
    file.reset();
    file = std::make_unique<GeneratedFile>();
    file->bytes = format.write(sphere, digits);
    file->triangles = sphere.triangleCount();
    file->path = folder() / (std::string("sphere-") + format.name +
                             (digits == Digits::nine ? "-9" : "-4") + "." + format.extension);
    std::ofstream(file->path, std::ios::binary) << file->bytes;
    heldIndex = index;
    heldDigits = digits;
  }
  return *file;
}

void setCounters(benchmark::State& state, const GeneratedFile& file) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(file.triangles));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes.size()));
  state.counters["MB"] = static_cast<double>(file.bytes.size()) / 1e6;
}

TaskRunner& runner() {
  static TaskRunner pool;
  return pool;
}

// Args: digits (0 nine, 1 short), threads (0 all cores).
void readOurs(benchmark::State& state, std::size_t index) {
  const GeneratedFile& file = generated(index, state.range(0) == 0 ? Digits::nine : Digits::short4);
  const auto threads = static_cast<std::size_t>(state.range(1));
  const ConversionWorkerScope scope(threads == 0 ? runner().threadCount() + 1 : threads, &runner());
  for (auto _ : state) {
    try {
      if (formats()[index].read(file.bytes, file.path) != file.triangles) {
        state.SkipWithError("wrong triangle count");
        return;
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  setCounters(state, file);
}

#ifdef TESSARIA_BENCH_ASSIMP
// Args: digits, post-processing (0 none, 1 triangulation and vertex joining).
void readAssimp(benchmark::State& state, std::size_t index) {
  const GeneratedFile& file = generated(index, state.range(0) == 0 ? Digits::nine : Digits::short4);
  const unsigned steps =
      state.range(1) == 0 ? 0u : unsigned{aiProcess_Triangulate | aiProcess_JoinIdenticalVertices};
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.path.string(), steps);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    std::size_t triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
    benchmark::DoNotOptimize(triangles);
  }
  setCounters(state, file);
}
#endif

const bool registered = [] {
  for (std::size_t index = 0; index < formats().size(); ++index) {
    const std::string name = formats()[index].name;
    // The formats one after another, so that each file is written once.
    // Files of Assimp's exporters have its own digits only.
    const bool exported = name.ends_with("ByAssimp");
    benchmark::internal::Benchmark* ours =
        benchmark::RegisterBenchmark(("BM_Read" + name).c_str(), readOurs, index)
            ->ArgNames({"short", "threads"})
            ->Args({0, 1})
            ->Args({0, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    if (!exported) ours->Args({1, 1});
#ifdef TESSARIA_BENCH_ASSIMP
    benchmark::RegisterBenchmark(("BM_Assimp" + name).c_str(), readAssimp, index)
        ->ArgNames({"short", "joined"})
        ->Args({0, 0})
        ->Args({0, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
  return true;
}();

}  // namespace
}  // namespace Tessaria
