// GLB read throughput (triangles per second) of three generated models, each read by the program's
// reader and, when available, by Assimp's glTF importer: a 2-million-triangle textured model (a
// 1,001 × 1,001 vertex grid with positions, texture coordinates, 32-bit indices and a 256 × 256
// PNG texture), a scene of 2,000 untextured boxes (each with its own accessors, material and
// turned node), and a corpus-like kit of 1,000 small textured meshes (below); and the
// parse of their JSON documents, one of them with one very wide array.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_reader.hpp"
#include "platform/image.hpp"
#include "platform/json_depth.hpp"
#include "support/glb_container.hpp"

#ifdef TESSARIA_BENCH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace Tessaria {
namespace {

// Vertices along one edge of the grid, so there are side - 1 = 1,000 cells along it.
constexpr std::uint32_t side = 1001;
// Each cell is split into two triangles: 2 * 1,000 * 1,000 = 2,000,000. The leading 2LL makes the
// whole product 64-bit.
constexpr std::int64_t triangles = 2LL * (side - 1) * (side - 1);

// Pads the buffer with zeros to a multiple of 4 after each block, so the next block starts at an
// offset fit for floats and 32-bit indices. Callers note out.size() before the call as the block's
// offset and give its own unpadded size as the length: a 70-byte block at offset 0 leaves the
// buffer at 72.
void append(std::string& out, const void* data, std::size_t size) {
  out.append(static_cast<const char*>(data), size);
  while (out.size() % 4 != 0) out.push_back('\0');
}

// Builds and writes the file on the first call and hands out the same path afterwards. The
// benchmark library may run a function several times to settle its iteration count, and the static
// keeps that from rebuilding two million triangles.
const std::filesystem::path& modelFile() {
  static const std::filesystem::path path = [] {
    std::vector<float> positions, uvs;
    for (std::uint32_t y = 0; y < side; ++y) {
      for (std::uint32_t x = 0; x < side; ++x) {
        // The height cycles through 0 to 10 tenths, so the surface is uneven yet the same on each
        // run. The position accessor's min and max below rely on this range of 0 to 1.
        positions.insert(positions.end(), {float(x), float((x * 7 + y * 3) % 11) * 0.1f, float(y)});
        uvs.insert(uvs.end(), {float(x) / (side - 1), float(y) / (side - 1)});
      }
    }
    std::vector<std::uint32_t> indices;
    for (std::uint32_t y = 0; y + 1 < side; ++y) {
      for (std::uint32_t x = 0; x + 1 < side; ++x) {
        // Vertices lie row by row, so a + side is the vertex one row on. The cell at x = 2, y = 1
        // has a = 1,003 and uses vertices 1,003, 1,004, 2,005 and 2,004. The last vertex is number
        // 1,002,000, far beyond 16 bits, hence the 32-bit indices.
        const std::uint32_t a = y * side + x;
        indices.insert(indices.end(), {a, a + 1, a + side + 1, a, a + side + 1, a + side});
      }
    }
    Image texture = Image::transparent(256, 256);
    for (std::size_t i = 0; i < texture.pixels.size(); i += 4) {
      // i counts bytes, four to a pixel, so i / 4 % 256 is the column and i / 1024 the row. Byte
      // 2,056 is pixel 514: column 2, row 2.
      texture.pixels[i] = static_cast<std::uint8_t>(i / 4 % 256);
      texture.pixels[i + 1] = static_cast<std::uint8_t>(i / 1024);
      texture.pixels[i + 2] = 90;
      texture.pixels[i + 3] = 255;
    }
    const std::string png = encodePNG(texture);
    std::string bin;
    const std::size_t positionsAt = bin.size();
    append(bin, positions.data(), positions.size() * 4);
    const std::size_t uvsAt = bin.size();
    append(bin, uvs.data(), uvs.size() * 4);
    const std::size_t indicesAt = bin.size();
    append(bin, indices.data(), indices.size() * 4);
    const std::size_t imageAt = bin.size();
    append(bin, png.data(), png.size());
    // The order of the views in the document fixes their numbers: 0 positions, 1 texture
    // coordinates, 2 indices, 3 the image. The accessors and the image refer to them by those
    // numbers.
    const auto view = [](std::size_t offset, std::size_t length) {
      return nlohmann::json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    };
    // A braced list becomes a JSON object only when each of its elements is a pair that starts
    // with a string, and an array otherwise. The extra pair of braces around a single object
    // therefore makes a one-element array, which glTF wants for buffers, meshes, nodes and the
    // like.
    const nlohmann::json doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
        {"bufferViews",
         {view(positionsAt, positions.size() * 4), view(uvsAt, uvs.size() * 4),
          view(indicesAt, indices.size() * 4), view(imageAt, png.size())}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", GLTFReading::ComponentType::floatingPoint},
           {"count", side * side},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {side - 1, 1, side - 1}}},
          {{"bufferView", 1},
           {"componentType", GLTFReading::ComponentType::floatingPoint},
           {"count", side * side},
           {"type", "VEC2"}},
          {{"bufferView", 2},
           {"componentType", GLTFReading::ComponentType::unsignedInt},
           {"count", indices.size()},
           {"type", "SCALAR"}}}},
        {"images", {{{"bufferView", 3}, {"mimeType", "image/png"}}}},
        {"textures", {{{"source", 0}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
        {"meshes",
         {{{"primitives",
            {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}},
              {"indices", 2},
              {"material", 0}}}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"scene", 0}};
    const std::string file = TestingSupport::glbContainer(doc.dump(), bin);
    // The process id keeps two benchmark runs at the same time from overwriting or removing each
    // other's file.
    const auto out = std::filesystem::temp_directory_path() /
                     ("tessaria-bench-" + std::to_string(::getpid()) + ".glb");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anyone opens the path.
    std::ofstream(out, std::ios::binary) << file;
    return out;
  }();
  // The file goes away with the process.
  static const struct Remover {
    // Statics are destroyed in reverse order of construction. The remover is made after path, so
    // path still exists when this runs at exit.
    ~Remover() { std::filesystem::remove(path); }
  } remover;
  return path;
}

// Writes a GLB file that goes away with the process.
std::filesystem::path temporaryGLB(const nlohmann::json& doc, const std::string& bin,
                                   std::string_view name) {
  // The name keeps the files of one process apart, and the process id those of different
  // processes. Each caller needs a name of its own and removes the file itself.
  const auto out = std::filesystem::temp_directory_path() /
                   ("tessaria-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".glb");
  std::ofstream(out, std::ios::binary) << TestingSupport::glbContainer(doc.dump(), bin);
  return out;
}

constexpr int smallMeshes = 2'000;
// A box has six faces of two triangles, so a read covers 24,000 triangles. It must match the index
// list in manyMeshesFile.
constexpr std::int64_t smallMeshTriangles = 12LL * smallMeshes;

const std::filesystem::path& manyMeshesFile() {
  static const std::filesystem::path path = [] {
    nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array();
    nlohmann::json meshes = nlohmann::json::array(), nodes = nlohmann::json::array();
    nlohmann::json materials = nlohmann::json::array(), roots = nlohmann::json::array();
    std::string bin;
    for (int m = 0; m < smallMeshes; ++m) {
      // Seven sizes from 0.5 to 1.1, so neighbouring boxes differ in their data and bounds.
      const float size = 0.5f + float(m % 7) * 0.1f;
      std::vector<float> positions;
      // The bits of the corner number choose the axes: bit 0 is x, bit 1 is y and bit 2 is z.
      // Corner 5 is thus (size, 0, size), and the index list below counts on this numbering.
      for (int corner = 0; corner < 8; ++corner) {
        positions.insert(positions.end(), {corner & 1 ? size : 0.0f, corner & 2 ? size : 0.0f,
                                           corner & 4 ? size : 0.0f});
      }
      // The faces share the eight corners, so 36 indices draw 12 triangles from 96 bytes of
      // positions.
      const std::vector<std::uint16_t> indices{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
      const std::size_t positionsAt = bin.size();
      append(bin, positions.data(), positions.size() * 4);
      const std::size_t indicesAt = bin.size();
      append(bin, indices.data(), indices.size() * 2);
      // Taken before the two views are added, so it is the number of the first one: mesh m owns
      // views 2m and 2m + 1, and likewise accessors 2m and 2m + 1.
      const auto view = static_cast<int>(views.size());
      views.push_back({{"buffer", 0}, {"byteOffset", positionsAt}, {"byteLength", positions.size() * 4}});
      views.push_back({{"buffer", 0}, {"byteOffset", indicesAt}, {"byteLength", indices.size() * 2}});
      const auto accessor = static_cast<int>(accessors.size());
      accessors.push_back({{"bufferView", view},
                           {"componentType", GLTFReading::ComponentType::floatingPoint},
                           {"count", 8},
                           {"type", "VEC3"},
                           {"min", {0, 0, 0}},
                           {"max", {size, size, size}}});
      accessors.push_back({{"bufferView", view + 1},
                           {"componentType", GLTFReading::ComponentType::unsignedShort},
                           {"count", indices.size()},
                           {"type", "SCALAR"}});
      // One material is added per mesh, so material m belongs to mesh m. The remainders vary the
      // colour, but the factors stay within the 0 to 1 that glTF allows.
      materials.push_back({{"pbrMetallicRoughness",
                            {{"baseColorFactor",
                              {float(m % 5) / 4, float(m % 3) / 2, float(m % 11) / 10, 1.0f}}}}});
      meshes.push_back({{"primitives",
                         {{{"attributes", {{"POSITION", accessor}}},
                           {"indices", accessor + 1},
                           {"material", m}}}}});
      // A turn about the y axis as a unit quaternion in the order x, y, z, w, which takes the sine
      // and cosine of half the angle. The translation lays the boxes out 50 along x, 8 up and 5
      // deep: box 1,234 stands in column 34, layer 0, row 3.
      const float angle = float(m) * 0.37f;
      nodes.push_back({{"mesh", m},
                       {"translation", {float(m % 50) * 1.5f, float(m / 50 % 8), float(m / 400) * 1.5f}},
                       {"rotation", {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)}}});
      // Each node is a root of the scene, so this document has no hierarchy to walk, unlike the
      // kit.
      roots.push_back(m);
    }
    const nlohmann::json doc = {{"asset", {{"version", "2.0"}}},
                                {"buffers", {{{"byteLength", bin.size()}}}},
                                {"bufferViews", views},
                                {"accessors", accessors},
                                {"materials", materials},
                                {"meshes", meshes},
                                {"nodes", nodes},
                                {"scenes", {{{"nodes", roots}}}},
                                {"scene", 0}};
    return temporaryGLB(doc, bin, "meshes");
  }();
  static const struct Remover {
    ~Remover() { std::filesystem::remove(path); }
  } remover;
  return path;
}

// A corpus-like kit-bashed scene of about 1.8 MB: 1,000 small meshes of three shapes (boxes,
// 8-sided tubes, 3 × 3 tiles) with positions, normals, texture coordinates and 16-bit
// indices, each accessor in its own buffer view as modellers write them; 80 named materials, two
// thirds of them textured from 12 embedded 128 × 128 PNG images through one sampler; 100 named
// group nodes holding ten turned, scaled mesh nodes each.
constexpr int kitMeshes = 1'000;

// One vertex takes three floats of positions, three of normals and two of uvs at the same rank, so
// the three arrays must grow together. Each three indices make a triangle.
struct KitShape {
  std::vector<float> positions, normals, uvs;
  std::vector<std::uint16_t> indices;
};

// Kind 0 is the box (24 vertices, 12 triangles), 1 the tube (18 and 16) and any other value the
// tile (16 and 18). The shapes are built at about unit size around the origin and scaled as
// vertices are added.
KitShape kitShape(int kind, float size) {
  KitShape s;
  // Only the position is scaled; the normal must keep its length of 1.
  const auto vertex = [&](float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    s.positions.insert(s.positions.end(), {x * size, y * size, z * size});
    s.normals.insert(s.normals.end(), {nx, ny, nz});
    s.uvs.insert(s.uvs.end(), {u, v});
  };
  // Fans out from a, giving (a, a + 1, a + 2) and (a, a + 2, a + 3), so the four vertices must
  // already follow the outline of the face. The casts are needed because a + 1 is an int, which a
  // braced list will not narrow.
  const auto quad = [&](std::uint16_t a) {
    s.indices.insert(s.indices.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 2), a,
                                       std::uint16_t(a + 2), std::uint16_t(a + 3)});
  };
  if (kind == 0) {
    // Each face gets four vertices of its own, since a corner shared by three faces could not
    // carry three normals.
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        // Read before the face's vertices are added, so it is the number of the first of them: 0,
        // 4, 8 and so on to 20.
        const auto base = static_cast<std::uint16_t>(s.positions.size() / 3);
        const float w = side == 0 ? -0.5f : 0.5f;
        for (int corner = 0; corner < 4; ++corner) {
          // Walks the outline: (-, -), (+, -), (+, +), (-, +) in a and b, the order quad expects.
          const float a = (corner == 1 || corner == 2) ? 0.5f : -0.5f;
          const float b = corner >= 2 ? 0.5f : -0.5f;
          float p[3], n[3] = {0, 0, 0};
          p[axis] = w;
          // Swapping a and b on the negative side reverses the winding, so both faces of an axis
          // turn counter-clockwise seen from outside and agree with their normals.
          p[(axis + 1) % 3] = side == 0 ? b : a;
          p[(axis + 2) % 3] = side == 0 ? a : b;
          // w is plus or minus 0.5, so doubling it gives a unit normal pointing outwards.
          n[axis] = w * 2;
          vertex(p[0], p[1], p[2], n[0], n[1], n[2], a + 0.5f, b + 0.5f);
        }
        quad(base);
      }
    }
  } else if (kind == 1) {
    constexpr int sides = 8;
    // Goes one step past the last side: the ninth pair of vertices sits where the first does but
    // has u = 1 instead of 0. Without it the last side would run the texture backwards from 7/8 to
    // 0.
    for (int i = 0; i <= sides; ++i) {
      const float angle = float(i) * 6.2831853f / sides;
      const float c = std::cos(angle) * 0.5f, sn = std::sin(angle) * 0.5f;
      // The radius is 0.5, so c * 2 and sn * 2 are the plain cosine and sine, a unit normal.
      vertex(c, -0.5f, sn, c * 2, 0, sn * 2, float(i) / sides, 0);
      vertex(c, 0.5f, sn, c * 2, 0, sn * 2, float(i) / sides, 1);
    }
    // Vertex 2i is at the bottom and 2i + 1 at the top, and the next pair follows. Side 7 uses 14,
    // 15, 17 and 14, 17, 16, which stays within the 18 vertices. The ends of the tube stay open.
    for (int i = 0; i < sides; ++i) {
      const auto a = static_cast<std::uint16_t>(2 * i);
      s.indices.insert(s.indices.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 3), a,
                                         std::uint16_t(a + 3), std::uint16_t(a + 2)});
    }
  } else {
    // The relief is small, 0 to 0.08 before scaling, and the normals point straight up regardless
    // of it. The loop's y runs along the z axis.
    for (int y = 0; y <= 3; ++y)
      for (int x = 0; x <= 3; ++x)
        vertex(float(x) / 3 - 0.5f, 0.02f * float((x * 3 + y) % 5), float(y) / 3 - 0.5f, 0, 1, 0,
               float(x) / 3, float(y) / 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        // A row has four vertices, so a + 4 is the one a row on. The last cell has a = 10 and
        // reaches vertex 15, the last one. The order of the indices makes the triangles face up.
        const auto a = static_cast<std::uint16_t>(y * 4 + x);
        s.indices.insert(s.indices.end(), {a, std::uint16_t(a + 4), std::uint16_t(a + 1),
                                           std::uint16_t(a + 1), std::uint16_t(a + 4),
                                           std::uint16_t(a + 5)});
      }
  }
  return s;
}

// Stays 0 until kitFile has run for the first time, so read it only after that call. It then holds
// 334 boxes of 12, 333 tubes of 16 and 333 tiles of 18 triangles: 15,330.
std::int64_t kitTriangles = 0;

const std::filesystem::path& kitFile() {
  static const std::filesystem::path path = [] {
    nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array();
    nlohmann::json meshes = nlohmann::json::array(), nodes = nlohmann::json::array();
    nlohmann::json materials = nlohmann::json::array(), images = nlohmann::json::array();
    nlohmann::json textures = nlohmann::json::array(), roots = nlohmann::json::array();
    std::string bin;
    // Numbers as exporters print them: a few decimals, not a float's every digit.
    const auto r = [](float value) { return std::round(double(value) * 1e4) / 1e4; };
    // Adds a block to the buffer and a view over it, and returns the view's number for the
    // accessor or image that uses it. Vertex data passes 34962 as target and indices 34963; images
    // pass 0, which leaves the key out.
    const auto addView = [&](const void* data, std::size_t bytes, int target) {
      const std::size_t at = bin.size();
      append(bin, data, bytes);
      nlohmann::json view = {{"buffer", 0}, {"byteOffset", at}, {"byteLength", bytes}};
      if (target != 0) view["target"] = target;
      views.push_back(view);
      return static_cast<int>(views.size()) - 1;
    };
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same pixels on
    // each run. The lambda changes the seed through its reference, so the sequence goes on from
    // one texture to the next.
    std::uint32_t seed = 12345;
    const auto noise = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      // Takes the top byte, since the low bits of such a generator repeat after few steps.
      return static_cast<std::uint8_t>(seed >> 24);
    };
    for (int t = 0; t < 12; ++t) {
      Image image = Image::transparent(128, 128);
      for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const auto x = static_cast<int>(i / 4 % 128), y = static_cast<int>(i / 4 / 128);
        // Squares of 16 pixels, alternately 0 and 60 brighter; adding t swaps them in every other
        // texture. For t = 0 the pixel (20, 5) gives 1 + 0, so it gets 60. The noise added below
        // keeps the PNG from shrinking to almost nothing, as flat squares would.
        const int tile = ((x / 16 + y / 16 + t) % 2) * 60;
        image.pixels[i] = static_cast<std::uint8_t>(40 + t * 15 + tile + noise() % 10);
        image.pixels[i + 1] = static_cast<std::uint8_t>(90 + tile / 2 + noise() % 10);
        image.pixels[i + 2] = static_cast<std::uint8_t>(200 - t * 12 + noise() % 10);
        image.pixels[i + 3] = 255;
      }
      const std::string png = encodePNG(image);
      // The images are added before any mesh, so they take views 0 to 11 and the meshes' views
      // start at 12.
      images.push_back({{"bufferView", addView(png.data(), png.size(), 0)},
                        {"mimeType", "image/png"},
                        {"name", "texture_" + std::to_string(t)}});
      textures.push_back({{"sampler", 0}, {"source", t}});
    }
    for (int m = 0; m < 80; ++m) {
      nlohmann::json pbr = {{"baseColorFactor",
                             {r(0.6f + float(m % 5) * 0.1f), r(0.5f + float(m % 3) * 0.2f), 0.8, 1.0}},
                            {"metallicFactor", r(float(m % 4) / 4)},
                            {"roughnessFactor", r(0.5f + float(m % 2) * 0.3f)}};
      // Skips the texture when m % 3 is 2, which is 26 of the 80 materials, so the reader meets
      // both kinds.
      if (m % 3 != 2) pbr["baseColorTexture"] = {{"index", m % 12}};
      materials.push_back({{"name", "Material_" + std::to_string(m)},
                           {"pbrMetallicRoughness", pbr},
                           {"doubleSided", m % 4 == 0}});
    }
    for (int m = 0; m < kitMeshes; ++m) {
      const KitShape shape = kitShape(m % 3, 0.4f + float(m % 9) * 0.15f);
      // Runs inside the static's initializer and thus once per process; repeating it would add the
      // count again.
      kitTriangles += static_cast<std::int64_t>(shape.indices.size() / 3);
      // Starts from values far outside any shape, which reach at most 0.8 from the origin, so the
      // first vertex replaces them on every axis.
      float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
      for (std::size_t i = 0; i < shape.positions.size(); ++i) {
        low[i % 3] = std::min(low[i % 3], shape.positions[i]);
        high[i % 3] = std::max(high[i % 3], shape.positions[i]);
      }
      const auto count = shape.positions.size() / 3;
      // The four accessors are added in a fixed order, so mesh m uses 4m for positions, then
      // normals, texture coordinates and indices. The mesh below adds 1, 2 and 3 to this number
      // and depends on that order.
      const auto accessor = static_cast<int>(accessors.size());
      accessors.push_back({{"bufferView", addView(shape.positions.data(), shape.positions.size() * 4, 34962)},
                           {"componentType", GLTFReading::ComponentType::floatingPoint},
                           {"count", count},
                           {"type", "VEC3"},
                           {"min", {r(low[0]), r(low[1]), r(low[2])}},
                           {"max", {r(high[0]), r(high[1]), r(high[2])}}});
      accessors.push_back({{"bufferView", addView(shape.normals.data(), shape.normals.size() * 4, 34962)},
                           {"componentType", GLTFReading::ComponentType::floatingPoint},
                           {"count", count},
                           {"type", "VEC3"}});
      accessors.push_back({{"bufferView", addView(shape.uvs.data(), shape.uvs.size() * 4, 34962)},
                           {"componentType", GLTFReading::ComponentType::floatingPoint},
                           {"count", count},
                           {"type", "VEC2"}});
      accessors.push_back({{"bufferView", addView(shape.indices.data(), shape.indices.size() * 2, 34963)},
                           {"componentType", GLTFReading::ComponentType::unsignedShort},
                           {"count", shape.indices.size()},
                           {"type", "SCALAR"}});
      // 7 and 80 share no factor, so (m * 7) % 80 visits every material within 80 meshes while
      // neighbouring meshes get different ones.
      meshes.push_back({{"name", "Part_" + std::to_string(m)},
                        {"primitives",
                         {{{"attributes",
                            {{"POSITION", accessor}, {"NORMAL", accessor + 1}, {"TEXCOORD_0", accessor + 2}}},
                           {"indices", accessor + 3},
                           {"material", (m * 7) % 80},
                           {"mode", 4}}}}});
    }
    for (int g = 0; g < kitMeshes / 10; ++g) {
      nlohmann::json children = nlohmann::json::array();
      // The group nodes are added first and fill 0 to 99, so mesh node m ends up at 100 + m. Group
      // 3 names nodes 130 to 139 before they exist; adding any other node ahead of them would
      // break these numbers.
      for (int k = 0; k < 10; ++k) children.push_back(kitMeshes / 10 + g * 10 + k);
      nodes.push_back({{"name", "Group_" + std::to_string(g)},
                       {"translation", {g % 10 * 6, 0, g / 10 * 6}},
                       {"children", children}});
      // Only the groups are roots. The mesh nodes hang below them, and glTF does not let a node be
      // both a root and a child.
      roots.push_back(g);
    }
    for (int m = 0; m < kitMeshes; ++m) {
      const float angle = float(m) * 0.37f;
      // The transforms are relative to the group, so the final place of a mesh needs both nodes
      // combined. The y scale of 1, 1.25 or 1.5 is uneven, so normals cannot simply be turned like
      // positions.
      nodes.push_back({{"name", "Part_" + std::to_string(m) + "_node"},
                       {"mesh", m},
                       {"translation", {r(float(m % 10) * 0.5f), r(float(m % 7) * 0.3f), r(float(m / 10 % 10) * 0.5f)}},
                       {"rotation", {0.0, r(std::sin(angle / 2)), 0.0, r(std::cos(angle / 2))}},
                       {"scale", {1.0, r(1.0f + float(m % 3) * 0.25f), 1.0}}});
    }
    const nlohmann::json doc = {
        {"asset", {{"version", "2.0"}, {"generator", "tessaria bench"}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
        {"bufferViews", views},
        {"accessors", accessors},
        {"samplers", {{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}}},
        {"images", images},
        {"textures", textures},
        {"materials", materials},
        {"meshes", meshes},
        {"nodes", nodes},
        {"scenes", {{{"name", "Scene"}, {"nodes", roots}}}},
        {"scene", 0}};
    return temporaryGLB(doc, bin, "kit");
  }();
  static const struct Remover {
    ~Remover() { std::filesystem::remove(path); }
  } remover;
  return path;
}

void BM_GLBReadKit(benchmark::State& state) {
  // Creates the file before timing starts and also sets kitTriangles, which the rate below needs.
  const auto& path = kitFile();
  for (auto _ : state) {
    // Opens and reads the file anew on each pass, so the time includes file access, usually from
    // the system's cache, and the freeing of the records.
    auto records = GLBLoader::load(path);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kitTriangles);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_GLBReadKit)->Unit(benchmark::kMillisecond);

void BM_GLBReadManyMeshes(benchmark::State& state) {
  const auto& path = manyMeshesFile();
  for (auto _ : state) {
    auto records = GLBLoader::load(path);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * smallMeshTriangles);
}
BENCHMARK(BM_GLBReadManyMeshes)->Unit(benchmark::kMillisecond);

// The JSON chunk of a GLB file.
std::string jsonChunk(const std::filesystem::path& path) {
  // Binary mode and the stream buffer iterators keep each byte as it is, whitespace included.
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t length = 0;
  // A GLB file has a 12-byte header, then the first chunk's length at byte 12, its type at 16 and
  // its data, the JSON, from byte 20. The length is little-endian and is copied as it stands, so
  // this expects a little-endian machine and a complete file.
  std::memcpy(&length, file.data() + 12, 4);
  return file.substr(20, length);
}

// The parse of the kit's and the many-meshes scene's JSON chunk alone (the share of the read
// that is JSON), by the readers' own parser and, for comparison, by the depth-bounded nlohmann
// parse the readers used before.
void documentParse(benchmark::State& state, const std::filesystem::path& path) {
  // Extracted once before the loop, so neither the file access nor the copy is timed. It must
  // outlive the loop, since the parser is given a view of its bytes.
  const std::string text = jsonChunk(path);
  for (auto _ : state) {
    // The document is destroyed at the end of each pass, so the figure covers building and freeing
    // it; nlohmannParse times the same span.
    const GLTFJSON::Document parsed = GLTFReading::parseDocument(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, GLTFReading::Format::glb);
    benchmark::DoNotOptimize(parsed.root().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void nlohmannParse(benchmark::State& state, const std::filesystem::path& path) {
  const std::string text = jsonChunk(path);
  for (auto _ : state) {
    // 128 is the nesting limit given to the parser; the generated documents stay far below it.
    const nlohmann::json parsed = parseJSONWithinDepth(text, 128);
    benchmark::DoNotOptimize(parsed.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_JSONOfKit(benchmark::State& state) { documentParse(state, kitFile()); }
BENCHMARK(BM_JSONOfKit)->Unit(benchmark::kMillisecond);
void BM_JSONOfManyMeshes(benchmark::State& state) { documentParse(state, manyMeshesFile()); }
BENCHMARK(BM_JSONOfManyMeshes)->Unit(benchmark::kMillisecond);
void BM_NlohmannJSONOfKit(benchmark::State& state) { nlohmannParse(state, kitFile()); }
BENCHMARK(BM_NlohmannJSONOfKit)->Unit(benchmark::kMillisecond);

void BM_GLBRead(benchmark::State& state) {
  const auto& path = modelFile();
  for (auto _ : state) {
    auto records = GLBLoader::load(path);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_GLBRead)->Unit(benchmark::kMillisecond);

// The document parse that both glTF readers start with, over one array of many empty objects
// (the shape of a document with very many nodes).
void BM_JSONWithinDepthWideArray(benchmark::State& state) {
  // For a range of 3 this gives {"nodes":[{},{},{}]}. The text grows by three bytes an element, to
  // about 75 kB and 1.2 MB for the two sizes.
  std::string text = "{\"nodes\":[";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += i == 0 ? "{}" : ",{}";
  text += "]}";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  for (auto _ : state) {
    const GLTFJSON::Document parsed = GLTFReading::parseDocument(bytes, GLTFReading::Format::glb);
    benchmark::DoNotOptimize(parsed.root().size());
  }
  // Counts array elements, not bytes. A parse of linear cost shows about the same rate for both
  // sizes, and a marked drop at the larger one points to work that grows faster than the array.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JSONWithinDepthWideArray)->Arg(25'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

#ifdef TESSARIA_BENCH_ASSIMP
// Assimp's whole import of `path`, counted in `triangleCount` triangles a run.
void assimpImport(benchmark::State& state, const std::filesystem::path& path,
                  std::int64_t triangleCount) {
  for (auto _ : state) {
    // The importer owns the scene it returns, so the pointer is good only within this pass, and
    // freeing the scene is part of the time.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_Triangulate);
    // ReadFile returns null on failure. After SkipWithError the loop has to be left, and returning
    // here also means no rate is reported for a model that was not read.
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("Assimp could not read the model");
      return;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
  state.SetItemsProcessed(state.iterations() * triangleCount);
}

void BM_AssimpGLTFImport(benchmark::State& state) { assimpImport(state, modelFile(), triangles); }
BENCHMARK(BM_AssimpGLTFImport)->Unit(benchmark::kMillisecond);

void BM_AssimpGLTFImportKit(benchmark::State& state) {
  const auto& path = kitFile();  // counts the triangles
  // Passing kitFile() directly beside kitTriangles would leave open which is evaluated first, and
  // the count could still be 0.
  assimpImport(state, path, kitTriangles);
}
BENCHMARK(BM_AssimpGLTFImportKit)->Unit(benchmark::kMillisecond);

void BM_AssimpGLTFImportManyMeshes(benchmark::State& state) {
  // This count is a compile-time constant, so the order of evaluation does not matter here.
  assimpImport(state, manyMeshesFile(), smallMeshTriangles);
}
BENCHMARK(BM_AssimpGLTFImportManyMeshes)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace Tessaria
