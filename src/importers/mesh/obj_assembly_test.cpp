#include "importers/mesh/obj_assembly.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "core/conversion_workers.hpp"
#include "core/model_source_dependencies.hpp"
#include "core/task_runner.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "platform/image.hpp"

namespace Tessaria {
namespace {

using namespace OBJLoader;

using TestingSupport::ScratchFolder;
namespace fs = std::filesystem;

constexpr std::string_view cubeVertices =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
constexpr std::string_view cubeFaces =
    "f 1/1 4/4 3/3 2/2\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\n"
    "f 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n";

std::string png(std::int32_t width, std::int32_t height, std::array<std::uint8_t, 4> rgba) {
  Image image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = rgba[i % 4];
  return encodePNG(image);
}

// The PNG with its image data's first block made of the reserved kind, its chunk still intact:
// only the inflate finds the damage.
std::string withDamagedData(std::string file) {
  const std::size_t data = file.find("IDAT");
  std::size_t length = 0;
  for (std::size_t k = 4; k > 0; --k) {
    length = length << 8 | static_cast<unsigned char>(file[data - k]);
  }
  file[data + 6] = static_cast<char>(file[data + 6] | 0x06);
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(file.data() + data), static_cast<uInt>(length + 4)));
  for (int k = 0; k < 4; ++k) {
    file[data + 4 + length + static_cast<std::size_t>(k)] = static_cast<char>(crc >> (24 - 8 * k));
  }
  return file;
}

class NotCacheable : public ModelSourceDependencies::Recorder {
 public:
  void record(const fs::path& file) noexcept override { files.push_back(file); }
  void recordConfined(const fs::path&, const FileHandle*, Reopen) noexcept override {}
  void markNotCacheable() noexcept override { cacheable = false; }
  std::vector<fs::path> files;
  bool cacheable = true;
};

TEST(OBJAssemblyTest, RedCubeIsOneFlatPrimitive) {
  const ScratchFolder folder;
  folder.write("red.mtl", "newmtl red\nKd 1 0 0\n");
  const fs::path obj = folder.write("cube.obj", "mtllib red.mtl\n" + std::string(cubeVertices) +
                                                    "usemtl red\n" + std::string(cubeFaces));
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
  ASSERT_EQ(primitives.size(), 1u);
  const GLBLoader::PrimitiveSoup& cube = primitives.front();
  EXPECT_EQ(cube.indices.size(), 36u);
  EXPECT_EQ(cube.baseColor, (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ(cube.baseColorFactor, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(cube.alphaMode, GLBLoader::AlphaMode::legacy);
  EXPECT_TRUE(cube.positions.empty());
  EXPECT_EQ(cube.vertexPositions().size(), 8u);
  EXPECT_FALSE(cube.baseColorTexture);
}

TEST(OBJAssemblyTest, TexturedCubeWithLibraryInSubfolder) {
  const ScratchFolder folder;
  folder.write("materials/cube.mtl",
               "newmtl wood\nKd 0 0 0\nmap_Kd -s 1 1 1 -clamp on ../art/wood grain albedo.png\n");
  folder.write("art/wood grain albedo.png", png(2, 2, {200, 100, 50, 255}));
  const fs::path obj =
      folder.write("cube.obj", "mtllib materials/cube.mtl\n" + std::string(cubeVertices) +
                                   "usemtl wood\n" + std::string(cubeFaces) + "f 1 2 3\n");
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
  ASSERT_EQ(primitives.size(), 2u);
  const GLBLoader::PrimitiveSoup& textured = primitives[0];
  EXPECT_EQ(textured.positions.size(), 36u);
  EXPECT_EQ(textured.indices.front(), 0);
  EXPECT_EQ(textured.indices.back(), 35);
  ASSERT_TRUE(textured.texcoords);
  EXPECT_EQ(textured.texcoords->size(), 36u);
  ASSERT_TRUE(textured.baseColorTexture);
  EXPECT_EQ(textured.baseColorTexture->width, 2);
  // A black Kd with an albedo map reads as white.
  EXPECT_EQ(textured.baseColor, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(textured.baseColorTextureTransform,
            textureMatrix(GLBLoader::TextureTransform{Vec2f{0, 1}, Vec2f{1, -1}, 0}));
  // The face without texture coordinates takes the image's average colour.
  const GLBLoader::PrimitiveSoup& flat = primitives[1];
  EXPECT_EQ(flat.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_NEAR(flat.baseColor[0], 200 / 255.0f, 1e-6f);
  EXPECT_NEAR(flat.baseColor[1], 100 / 255.0f, 1e-6f);
}

TEST(OBJAssemblyTest, VertexColoursQuantiseIntoBuckets) {
  const ScratchFolder folder;
  const fs::path obj = folder.write(
      "colours.obj",
      "v 0 0 0 0.2 0.4 0.6\nv 1 0 0 0.2 0.4 0.6\nv 0 1 0 0.2 0.4 0.6\n"
      "v 0 0 1 0.205 0.395 0.605\nv 1 0 1 0.205 0.395 0.605\nv 0 1 1 0.205 0.395 0.605\n"
      "v 0 0 2 0.25 0.4 0.6 0.5\nv 1 0 2 0.25 0.4 0.6 0.5\nv 0 1 2 0.25 0.4 0.6 0.5\n"
      "f 1 2 3\nf 4 5 6\nf 7 8 9\n");
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
  ASSERT_EQ(primitives.size(), 2u);
  EXPECT_EQ(primitives[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_NEAR(primitives[0].baseColor[0], 0.2f, 1e-6f);
  EXPECT_EQ(primitives[1].baseColor[3], 0.5f);
  // All flat records share one vertex list.
  EXPECT_EQ(primitives[0].sharedPositions.list, primitives[1].sharedPositions.list);
}

TEST(OBJAssemblyTest, MissingLibraryUsesImagesInTexturesFolder) {
  const ScratchFolder folder;
  folder.write("textures/skin.png", png(1, 1, {10, 200, 30, 255}));
  const fs::path obj = folder.write("figure.obj", "mtllib gone.mtl\n" + std::string(cubeVertices) +
                                                      "usemtl Body\n" + std::string(cubeFaces));
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
  ASSERT_EQ(primitives.size(), 1u);
  ASSERT_TRUE(primitives[0].baseColorTexture);
  EXPECT_EQ(primitives[0].baseColorTexture->rgba, (std::vector<std::uint8_t>{10, 200, 30, 255}));
}

TEST(OBJAssemblyTest, ColourFallbacks) {
  const ScratchFolder folder;
  struct Case {
    const char* name;
    std::string mtl;
    std::string material;
    ColorRGBA color;
  };
  const std::vector<Case> cases = {
      {"no material, no image", "", "", {1, 1, 1, 1}},
      {"name colour", "", "usemtl Dark-Wood\n", {0.55f, 0.34f, 0.18f, 1}},
      {"Kd wins over the name", "newmtl red\nKd 0 1 0\n", "usemtl red\n", {0, 1, 0, 1}},
      {"missing image keeps Kd",
       "newmtl m\nKd 0 0 1\nmap_Kd .missing/x.png\n",
       "usemtl m\n",
       {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder.path() / "m");
    folder.write("m/lib.mtl", c.mtl);
    const fs::path obj = folder.write(
        "m/model.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n" + c.material + "f 1 2 3\n");
    const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
    ASSERT_EQ(primitives.size(), 1u) << c.name;
    EXPECT_EQ(primitives[0].baseColor, c.color) << c.name;
  }
}

TEST(OBJAssemblyTest, SingleTextureRescueByModelName) {
  const ScratchFolder folder;
  folder.write("lib.mtl", "newmtl m\nmap_Kd nowhere.png\n");
  folder.write("textures/Chair.png", png(1, 1, {1, 2, 3, 255}));
  const fs::path obj = folder.write("Chair.obj", "mtllib lib.mtl\n" + std::string(cubeVertices) +
                                                     "usemtl m\n" + std::string(cubeFaces));
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
  ASSERT_EQ(primitives.size(), 1u);
  EXPECT_TRUE(primitives[0].baseColorTexture);
}

// The texture is decoded while the faces are triangulated, on another thread when there are
// several: the records are those of one thread, and the image is recorded as a file the model
// depends on either way. A model of 2,400 triangles has its lists sized after; models of 24,000
// and 60,000 have them sized and mapped meanwhile and written block by block, also where faces
// without texture coordinates lie between the others.
TEST(OBJAssemblyTest, TexturedModelReadsAlikeOnSeveralThreads) {
  const ScratchFolder folder;
  folder.write("lib.mtl", "newmtl t\nKd 0.5 0.5 0.5\nmap_Kd t.png\n");
  folder.write("t.png", png(4, 2, {10, 20, 30, 200}));
  struct Case {
    int copies;
    // Every this many copies a face without texture coordinates follows (0: none).
    int plainEvery;
  };
  for (const Case c : {Case{200, 0}, Case{2000, 0}, Case{5000, 0}, Case{5000, 700}}) {
    SCOPED_TRACE(c.copies);
    SCOPED_TRACE(c.plainEvery);
    std::string faces;
    std::size_t plain = 0;
    for (int copy = 0; copy < c.copies; ++copy) {
      faces += cubeFaces;
      if (c.plainEvery != 0 && copy % c.plainEvery == 0) {
        faces += "f 1 2 3\n";
        ++plain;
      }
    }
    const fs::path obj = folder.write(
        "model.obj", "mtllib lib.mtl\n" + std::string(cubeVertices) + "usemtl t\n" + faces);
    const auto read = [&](std::size_t threads, NotCacheable& recorder) {
      TaskRunner runner(threads);
      const ConversionWorkerScope workers(threads, &runner);
      const ModelSourceDependencies::RecorderScope scope(&recorder);
      return loadPrimitives(obj);
    };
    NotCacheable alone, spread;
    const std::vector<GLBLoader::PrimitiveSoup> one = read(1, alone), several = read(4, spread);
    ASSERT_EQ(one.size(), plain == 0 ? 1u : 2u);
    ASSERT_EQ(several.size(), one.size());
    ASSERT_EQ(one[0].indices.size(), 36u * static_cast<std::size_t>(c.copies));
    EXPECT_EQ(one[0].indices.back(), one[0].indices.size() - 1);
    EXPECT_EQ(several[0].indices, one[0].indices);
    EXPECT_EQ(several[0].vertexPositions(), one[0].vertexPositions());
    EXPECT_EQ(several[0].texcoords, one[0].texcoords);
    ASSERT_TRUE(one[0].baseColorTexture);
    ASSERT_TRUE(several[0].baseColorTexture);
    EXPECT_EQ(several[0].baseColorTexture->rgba, one[0].baseColorTexture->rgba);
    EXPECT_EQ(several[0].baseColorTexture->averageColor, one[0].baseColorTexture->averageColor);
    EXPECT_FLOAT_EQ(one[0].baseColorTexture->maximumAlpha, 200 / 255.0f);
    if (plain != 0) {
      ASSERT_EQ(one[1].indices.size(), 3 * plain);
      EXPECT_EQ(several[1].indices, one[1].indices);
      EXPECT_EQ(several[1].vertexPositions(), one[1].vertexPositions());
      EXPECT_EQ(several[1].baseColor, one[1].baseColor);
    }
    for (const NotCacheable* recorder : {&alone, &spread}) {
      EXPECT_TRUE(std::any_of(recorder->files.begin(), recorder->files.end(),
                              [](const fs::path& file) { return file.filename() == "t.png"; }));
    }
  }
}

// On several threads the textures are decoded while the text is parsed, from libraries found by a
// scan of the text; one thread reads as before. Both must give the same records and record the same
// files, wherever the libraries stand, however often they are named, and whatever fails to read.
TEST(OBJAssemblyTest, TexturesDecodedBesideTheParseReadAsTheParseAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string text;
    // The red of the first record's texture, or -1 for a record without one.
    int textureRed;
  };
  const std::string geometry = std::string(cubeVertices) + "usemtl t\n" + std::string(cubeFaces);
  const std::string red = png(2, 2, {250, 0, 0, 255}), green = png(2, 2, {0, 250, 0, 255});
  // Lines enough to push what follows out of the text's first 16 KiB, which are read first.
  std::string beyondHead;
  while (beyondHead.size() < 20000) beyondHead += "# " + std::string(77, '-') + "\n";
  const std::string vertices = std::string(cubeVertices) + beyondHead;
  const std::string faces = "usemtl t\n" + std::string(cubeFaces);
  const std::vector<Case> cases = {
      {"library after the faces",
       {{"a.mtl", "newmtl t\nmap_Kd red.png\n"}, {"red.png", red}},
       geometry + "mtllib a.mtl\n",
       250},
      // Named again, a library is merged again: the first one's texture wins.
      {"libraries named again",
       {{"a.mtl", "newmtl t\nmap_Kd red.png\n"},
        {"b.mtl", "newmtl t\nmap_Kd green.png\n"},
        {"red.png", red},
        {"green.png", green}},
       "mtllib a.mtl\nmtllib b.mtl\n" + geometry + "mtllib a.mtl\n",
       250},
      {"texture cut short",
       {{"a.mtl", "newmtl t\nKd 0 0 1\nmap_Kd red.png\n"}, {"red.png", red.substr(0, 40)}},
       "mtllib a.mtl\n" + geometry,
       -1},
      // Decoded ahead on another thread, where the damage shows.
      {"texture data damaged",
       {{"a.mtl", "newmtl t\nKd 0 0 1\nmap_Kd red.png\n"}, {"red.png", withDamagedData(red)}},
       "mtllib a.mtl\n" + geometry,
       -1},
      // Not a PNG the plain decoder reads: decoded ahead on the reading thread.
      {"JPEG texture",
       {{"a.mtl", "newmtl t\nmap_Kd red.jpg\n"},
        {"red.jpg", encodeJPEG(Image{2, 2, std::vector<std::uint8_t>(16, 255)}, 0.9)}},
       "mtllib a.mtl\n" + geometry,
       255},
      // The head names the library but no material: its one textured material is read ahead.
      {"material named beyond the head",
       {{"a.mtl", "newmtl plain\nKd 0 1 0\nnewmtl t\nmap_Kd red.png\n"}, {"red.png", red}},
       "mtllib a.mtl\n" + vertices + faces,
       250},
      // Two textured materials and none named in the head: the whole text is scanned instead.
      {"one of two textured materials named beyond the head",
       {{"a.mtl", "newmtl u\nmap_Kd green.png\nnewmtl t\nmap_Kd red.png\n"},
        {"red.png", red},
        {"green.png", green}},
       "mtllib a.mtl\n" + vertices + faces,
       250},
      {"library named beyond the head",
       {{"a.mtl", "newmtl t\nmap_Kd red.png\n"}, {"red.png", red}},
       beyondHead + "mtllib a.mtl\n" + geometry,
       250},
      // The head's last line, cut short, is not read: the library comes with the whole text.
      {"library named across the head's end",
       {{"a.mtl", "newmtl t\nmap_Kd red.png\n"}, {"red.png", red}},
       beyondHead.substr(0, 16384 - 5) + "\nmtllib a.mtl\n" + geometry,
       250},
      {"texture missing",
       {{"a.mtl", "newmtl t\nKd 0 0 1\nmap_Kd gone.png\n"}},
       "mtllib a.mtl\n" + geometry,
       -1},
      {"library missing", {}, "mtllib gone.mtl\n" + geometry, -1},
      // The parser joins the second line to the comment: no library is read, though a line begins
      // with the statement; the scan's library and image must not be recorded.
      {"statement inside a joined comment",
       {{"hidden.mtl", "newmtl t\nmap_Kd green.png\n"}, {"green.png", green}},
       "# a note \\\nmtllib hidden.mtl\n" + geometry,
       -1},
      {"statement continued",
       {{"a.mtl", "newmtl x\n"}, {"b.mtl", "newmtl t\nmap_Kd green.png\n"}, {"green.png", green}},
       "mtllib a.mtl \\\n b.mtl\n" + geometry,
       0},
  };
  const auto read = [](const fs::path& obj, std::size_t threads, NotCacheable& recorder) {
    TaskRunner runner(threads);
    const ConversionWorkerScope workers(threads, &runner);
    const ModelSourceDependencies::RecorderScope scope(&recorder);
    return loadPrimitives(obj);
  };
  const auto recorded = [](const NotCacheable& recorder) {
    std::vector<std::string> files;
    for (const fs::path& file : recorder.files) files.push_back(file.lexically_normal().string());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ScratchFolder folder;
    for (const auto& [name, bytes] : test.files) folder.write(name, bytes);
    const fs::path obj = folder.write("model.obj", test.text);
    NotCacheable alone, spread;
    const std::vector<GLBLoader::PrimitiveSoup> one = read(obj, 1, alone);
    const std::vector<GLBLoader::PrimitiveSoup> several = read(obj, 4, spread);
    ASSERT_EQ(several.size(), one.size());
    ASSERT_FALSE(one.empty());
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(several[i].indices, one[i].indices);
      EXPECT_EQ(several[i].baseColor, one[i].baseColor);
      ASSERT_EQ(several[i].baseColorTexture.has_value(), one[i].baseColorTexture.has_value());
      if (one[i].baseColorTexture) {
        EXPECT_EQ(several[i].baseColorTexture->rgba, one[i].baseColorTexture->rgba);
      }
    }
    if (test.textureRed < 0) {
      EXPECT_FALSE(one[0].baseColorTexture);
    } else {
      ASSERT_TRUE(one[0].baseColorTexture);
      EXPECT_NEAR(one[0].baseColorTexture->averageColor[0], test.textureRed / 255.0f, 0.01f);
    }
    EXPECT_EQ(recorded(spread), recorded(alone));
  }

  // A library over its limit is the parse's limit error on any number of threads.
  const ScratchFolder folder;
  const fs::path library = folder.path() / "big.mtl";
  { std::ofstream touch(library); }
  ASSERT_EQ(::truncate(library.c_str(), maxMaterialLibraryBytes + 1), 0);
  const fs::path obj = folder.write("model.obj", "mtllib big.mtl\n" + geometry);
  for (const std::size_t threads : {1, 4}) {
    NotCacheable recorder;
    EXPECT_THROW(read(obj, threads, recorder), GLTFPackageResources::ResourceLimit) << threads;
  }
}

TEST(OBJAssemblyTest, NoGeometryAndTriangleSoup) {
  const ScratchFolder folder;
  NotCacheable recorder;
  const ModelSourceDependencies::RecorderScope scope(&recorder);
  const fs::path points = folder.write("points.obj", "v 0 0 0\nv 1 0 0\np 1\nl 1 2\n");
  try {
    loadPrimitives(points);
    FAIL() << "no geometry";
  } catch (const OBJLoaderError& error) {
    EXPECT_EQ(error.errorCase(), OBJLoaderError::Case::noGeometryFound);
    EXPECT_EQ(error.key(), "obj.noGeometryFound");
  }
  EXPECT_FALSE(recorder.cacheable);

  folder.write("lib.mtl", "newmtl t\nmap_Kd t.png\n");
  folder.write("t.png", png(1, 1, {9, 9, 9, 255}));
  const fs::path obj = folder.write("mixed.obj",
                                    "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\n"
                                    "usemtl t\nf 1/1 2/1 3/1\nusemtl plain\nf 2 4 3\n");
  const SurfaceVoxelizer::TriangleSoup soup = loadTriangleSoup(obj);
  EXPECT_EQ(soup.positions.size(), 3u + 4u);
  EXPECT_EQ(soup.indices, (std::vector<std::uint32_t>{0, 1, 2, 4, 6, 5}));
  EXPECT_FALSE(soup.triangleColors);
  EXPECT_NE(std::find(recorder.files.begin(), recorder.files.end(), folder.path() / "lib.mtl"),
            recorder.files.end());
}

// What the fallback reader finds is coloured from the file's own libraries: the average of a
// map_Kd image, else Kd, else white (no library entry, no colour in it).
std::vector<SceneFallbackPart> fourNamedTriangles(std::span<const std::uint8_t>) {
  std::vector<SceneFallbackPart> parts;
  for (const char* material : {"red", "striped", "bare", "unknown"}) {
    SceneFallbackPart part;
    part.primitive.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    part.primitive.indices = {0, 1, 2};
    part.primitive.baseColor = {1, 1, 1, 1};
    part.material = material;
    parts.push_back(std::move(part));
  }
  return parts;
}

TEST(OBJAssemblyTest, TheFallbackReadersPartsTakeTheirMaterialsColours) {
  const ScratchFolder folder;
  // Half red, half blue.
  Image striped{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  folder.write("stripes.png", encodePNG(striped));
  folder.write("lib.mtl", "newmtl red\nKd 1 0 0\nd 0.5\nnewmtl striped\nKd 0 1 0\nmap_Kd stripes.png\n"
                          "newmtl bare\nNs 10\n");
  // Points and lines only: the own parser finds no faces.
  const fs::path obj = folder.write("lines.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\np 1\nl 1 2\n");
  const SceneFallbackReader before = sceneFallbackReader();
  setSceneFallbackReader(&fourNamedTriangles);
  std::vector<GLBLoader::PrimitiveSoup> primitives;
  try {
    primitives = loadPrimitives(obj);
  } catch (...) {
  }
  setSceneFallbackReader(before);
  ASSERT_EQ(primitives.size(), 4u);
  EXPECT_EQ(primitives[0].baseColor, (ColorRGBA{1, 0, 0, 0.5f}));
  for (int c : {0, 2}) EXPECT_NEAR(primitives[1].baseColor[c], 0.5f, 0.02f) << c;
  EXPECT_NEAR(primitives[1].baseColor[1], 0, 0.02f);
  EXPECT_EQ(primitives[2].baseColor, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(primitives[3].baseColor, (ColorRGBA{1, 1, 1, 1}));
}

TEST(OBJAssemblyTest, RefusesOversizedTextAndReadsNothingOutsideItsRoot) {
  const ScratchFolder folder;
  const fs::path big = folder.path() / "big.obj";
  { std::ofstream touch(big); }
  ASSERT_EQ(::truncate(big.c_str(), maxOBJBytes + 1), 0);
  EXPECT_THROW(loadPrimitives(big), GLTFPackageResources::ResourceLimit);

  const ScratchFolder outside;
  outside.write("evil.mtl", "newmtl m\nKd 0 1 0\n");
  fs::create_symlink(outside.path() / "evil.mtl", folder.path() / "link.mtl");
  const fs::path obj = folder.write(
      "model.obj", "mtllib " + (outside.path() / "evil.mtl").string() +
                       "\nmtllib link.mtl\nmtllib ../" + outside.path().filename().string() +
                       "/evil.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(obj);
  ASSERT_EQ(primitives.size(), 1u);
  EXPECT_EQ(primitives[0].baseColor, (ColorRGBA{1, 1, 1, 1}));
}

}  // namespace
}  // namespace Tessaria
