#include "importers/scene/usd_loader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stop_token>

#include "core/model_source_dependencies.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "importers/scene/platform_scene_reader.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace USDLoader;

namespace fs = std::filesystem;
using namespace PlatformScene;
using Case = USDLoaderError::Case;
using Indices = std::vector<std::int64_t>;

// Copies the bytes, so the source made from them does not depend on the caller's array.
std::shared_ptr<const std::vector<std::uint8_t>> bytesOf(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
}

// A tightly packed source of 32-bit floats.
GeometrySource floats(Semantic semantic, std::int64_t components, const std::vector<float>& v) {
  GeometrySource source;
  source.semantic = semantic;
  // Rounds down, so an empty list makes a source with 0 vectors, which the loader treats as
  // unreadable.
  source.vectorCount = static_cast<std::int64_t>(v.size()) / components;
  source.componentsPerVector = components;
  source.bytesPerComponent = 4;
  source.floatComponents = true;
  source.dataStride = components * 4;
  source.data = bytesOf(v.data(), v.size() * sizeof(float));
  return source;
}

// Writes each index low byte first, the order readElementIndices expects. The count is passed
// separately from the indices so that rows can make the two disagree, and a width of 3 makes an
// element the loader refuses.
GeometryElement element(PrimitiveType type, std::int64_t count, const std::vector<std::uint32_t>& v,
                        std::int64_t width = 4) {
  GeometryElement made;
  made.primitiveType = type;
  made.primitiveCount = count;
  made.bytesPerIndex = width;
  for (const std::uint32_t index : v) {
    for (std::int64_t b = 0; b < width; ++b) {
      made.data.push_back(static_cast<std::uint8_t>(index >> (8 * b)));
    }
  }
  return made;
}

GeometryElement triangles(const std::vector<std::uint32_t>& v) {
  return element(PrimitiveType::triangles, static_cast<std::int64_t>(v.size() / 3), v);
}

std::shared_ptr<const Material> colored(float r, float g, float b) {
  auto material = std::make_shared<Material>();
  material->diffuse.contents = Color{Color::Space::rgb, {r, g, b, 1}};
  return material;
}

// A triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) with the given elements and materials.
std::shared_ptr<Geometry> triangleGeometry(
    std::vector<GeometryElement> elements,
    std::vector<std::shared_ptr<const Material>> materials = {}) {
  auto geometry = std::make_shared<Geometry>();
  geometry->sources.push_back(floats(Semantic::vertex, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
  geometry->elements = std::move(elements);
  geometry->materials = std::move(materials);
  return geometry;
}

// Puts each geometry in its own child of the root, because the walk does not read the root's
// geometry. The order of the list is the order of the walk, on which the reported failure depends.
Scene sceneOf(std::vector<std::shared_ptr<const Geometry>> geometries) {
  Scene scene;
  for (auto& geometry : geometries) {
    Node node;
    node.geometry = std::move(geometry);
    scene.rootNode.children.push_back(std::move(node));
  }
  return scene;
}

// Starts with empty caches on each call, so a material changed between two calls is read anew. No
// budget is passed, so nothing is charged.
std::vector<PrimitiveSoup> appendTo(const Geometry& geometry,
                                    const Matrix4f& m = identityMatrix4f) {
  MaterialCache materials;
  TextureCache textures;
  return appendGeometry(geometry, materials, textures, m);
}

// The scene file reader throws here, so a load that wrongly falls back to it fails the test
// instead of passing unnoticed.
std::vector<PrimitiveSoup> loadScene(const Scene& scene, const fs::path& url = "/m/a.usda") {
  return loadPrimitives(url, {[&](const fs::path&) { return scene; },
                              [](const fs::path&) -> std::vector<PrimitiveSoup> {
                                throw std::logic_error("no scene file expected");
                              }});
}

// The description of the USDLoaderError that `run` throws: its key and arguments.
LocalizedArgument loaderError(const std::function<void()>& run) {
  // Other exceptions are not caught and fail the test that runs this.
  try {
    run();
  } catch (const USDLoaderError& error) {
    return error.errorDescription();
  }
  return {"no error", {}};
}

LocalizedArgument text(const char* key) { return {key, {}}; }
// The detail is itself a key with arguments, nested as the one argument of the outer text.
LocalizedArgument unsupported(LocalizedArgument detail) {
  return {"usd.error.unsupportedGeometry", {std::move(detail)}};
}

// Keeps the recorded scenes in order and ignores the other two kinds of record, so the test can
// compare exactly what loadPrimitives notes.
class SceneRecorder : public ModelSourceDependencies::Recorder {
 public:
  void record(const fs::path&) noexcept override {}
  void recordConfined(const fs::path&, const FileHandle*, Reopen) noexcept override {}
  void recordScene(const fs::path& scene) noexcept override { scenes.push_back(scene); }
  std::vector<fs::path> scenes;
};

TEST(USDLoader, DispatchesByExtension) {
  struct Row {
    const char* file;
    bool opens;
    bool cancelled;
    // "scene", "sceneFile", or the error key.
    const char* outcome;
    bool recorded;
  };
  // The first three rows never ask the scene reader, although it would open the file, and upper
  // case makes no difference. The Collada rows show the three ways out: opened, handed on after a
  // failed open, and stopped by cancellation between the two. A USDZ file that does not open has
  // no second reader and ends in an error.
  const Row rows[] = {
      {"/m/Model.BLEND", true, false, "sceneFile", false},
      {"/m/a.3ds", true, false, "sceneFile", false},
      {"/m/a.abc", true, false, "sceneFile", false},
      {"/m/a.dae", true, false, "scene", true},
      {"/m/a.DAE", false, false, "sceneFile", true},
      {"/m/a.dae", false, true, "error.cancelled", true},
      {"/m/a.usdz", false, false, "usd.error.sceneLoadFailed", true},
      {"/m/a.usda", true, false, "scene", true},
  };
  // One element makes one soup, while the scene file reader below returns two, so the soup count
  // alone tells which reader served the load.
  const Scene scene = sceneOf({triangleGeometry({triangles({0, 1, 2})})});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    int opened = 0, sceneFiles = 0;
    const Readers readers{[&](const fs::path&) -> Scene {
                            ++opened;
                            if (!row.opens) throw PlatformSceneOpenFailed();
                            return scene;
                          },
                          [&](const fs::path&) {
                            ++sceneFiles;
                            return std::vector<PrimitiveSoup>(2);
                          }};
    SceneRecorder recorder;
    const ModelSourceDependencies::RecorderScope recording(&recorder);
    std::stop_source stop;
    // Cancellation is requested before the load starts, yet the row still expects one open:
    // loadPrimitives itself checks only before handing a Collada file on.
    if (row.cancelled) stop.request_stop();
    const CancellationScope cancellation(stop.get_token());
    std::string outcome;
    try {
      const std::vector<PrimitiveSoup> soups = loadPrimitives(row.file, readers);
      outcome = soups.size() == 2 ? "sceneFile" : "scene";
    } catch (const Error& error) {
      outcome = error.key();
    }
    EXPECT_EQ(outcome, row.outcome);
    // The scene reference is recorded right before the open, so a path that is recorded is also
    // opened exactly once, even when the open fails.
    const bool asked = row.recorded;
    EXPECT_EQ(opened, asked ? 1 : 0);
    EXPECT_EQ(sceneFiles, outcome == "sceneFile" ? 1 : 0);
    EXPECT_EQ(recorder.scenes, asked ? std::vector<fs::path>{row.file} : std::vector<fs::path>{});
  }

  // Errors of the scene reader other than "could not be opened" pass through, also for Collada.
  const Readers limited{
      [](const fs::path&) -> Scene { throw GLTFPackageResources::ResourceLimit(); },
      [](const fs::path&) { return std::vector<PrimitiveSoup>(2); }};
  EXPECT_THROW(loadPrimitives("/m/a.dae", limited), GLTFPackageResources::ResourceLimit);
}

TEST(USDLoader, LoadOutcomes) {
  auto noVertices = std::make_shared<Geometry>();
  noVertices->elements.push_back(triangles({0, 1, 2}));
  const auto lines = triangleGeometry({element(PrimitiveType::line, 1, {0, 1})});
  const auto tris = triangleGeometry({triangles({0, 1, 2})});
  struct Row {
    const char* name;
    Scene scene;
    LocalizedArgument error;
    std::size_t soups;
  };
  // The three children have no geometry, so visitNode returns at once and neither a soup nor a
  // failure is left.
  Scene withEmptyNodes = sceneOf({});
  withEmptyNodes.rootNode.children.resize(3);
  // The root node's own geometry is not read.
  Scene rootOnly;
  rootOnly.rootNode.geometry = tris;
  // A missing vertex source is reported inside unsupportedGeometry, as visitNode records it as a
  // description. In "first failure wins" both geometries fail and the lines come first. With one
  // good geometry among them the load succeeds with 1 soup and drops both failures. Empty
  // triangles are not a failure, so that row ends in noTrianglesFound.
  const Row rows[] = {
      {"no geometry", withEmptyNodes, text("usd.error.noTrianglesFound"), 0},
      {"root geometry only", rootOnly, text("usd.error.noTrianglesFound"), 0},
      {"no vertex source", sceneOf({noVertices}),
       unsupported(text("usd.error.missingVertexSource")), 0},
      {"lines only", sceneOf({lines}), unsupported(text("usd.error.onlyPolygonal")), 0},
      {"first failure wins", sceneOf({lines, noVertices}),
       unsupported(text("usd.error.onlyPolygonal")), 0},
      {"lines and triangles", sceneOf({lines, tris, noVertices}), text("no error"), 1},
      {"an element without triangles", sceneOf({triangleGeometry({triangles({})})}),
       text("usd.error.noTrianglesFound"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::size_t count = 0;
    // `count` stays 0 when the load throws, so the next check also covers the rows that expect an
    // error.
    EXPECT_EQ(loaderError([&] { count = loadScene(row.scene).size(); }), row.error);
    EXPECT_EQ(count, row.soups);
  }
  const USDLoaderError error = USDLoaderError::unsupportedGeometry(text("usd.error.onlyPolygonal"));
  EXPECT_EQ(error.which(), Case::unsupportedGeometry);
  EXPECT_EQ(error.key(), "usd.error.unsupportedGeometry");
  EXPECT_EQ(error.detail(), text("usd.error.onlyPolygonal"));
  EXPECT_TRUE(USDLoaderError(Case::noTrianglesFound).arguments().empty());

  // Worded where it is shown, the detail in the same language.
  const USDLoaderError missing =
      USDLoaderError::unsupportedGeometry(text("usd.error.missingVertexSource"));
  // The detail travels as a key until it is shown, so both halves of the sentence come out in the
  // language asked for here.
  EXPECT_EQ(localizedText(missing, "de"),
            "USD-Geometrie wird nicht unterstützt: USD-Mesh enthält keine Vertex-Positionen.");
  EXPECT_EQ(localizedText(error, "de"),
            "USD-Geometrie wird nicht unterstützt: Nur polygonale Meshes werden aktuell "
            "verarbeitet.");
  EXPECT_EQ(localizedText(USDLoaderError(Case::sceneLoadFailed), "de"),
            "USD-Szene konnte nicht geöffnet werden.");
  EXPECT_EQ(localizedText(USDLoaderError(Case::noTrianglesFound), "de"),
            "USD enthält keine unterstützte polygonale Mesh-Geometrie.");
}

TEST(USDLoader, MaterialsPerElement) {
  const auto red = colored(1, 0, 0), green = colored(0, 1, 0);
  const std::vector<GeometryElement> three{triangles({0, 1, 2}), triangles({0, 2, 1}),
                                           triangles({1, 2, 0})};
  struct Row {
    const char* name;
    std::vector<std::shared_ptr<const Material>> materials;
    std::vector<ColorRGBA> colors;
  };
  const ColorRGBA r{1, 0, 0, 1}, g{0, 1, 0, 1};
  // Three elements meet lists of 1, 2, 0 and 3 entries. With red and green, element 2 is past the
  // end and falls back to the first material, red. The null entry lies inside the list, so element
  // 1 gets the default colour and not red.
  const Row rows[] = {
      {"one material", {red}, {r, r, r}},
      {"two materials", {red, green}, {r, g, r}},
      {"none", {}, {defaultBaseColor, defaultBaseColor, defaultBaseColor}},
      {"a null entry", {red, nullptr, green}, {r, defaultBaseColor, g}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<PrimitiveSoup> soups = appendTo(*triangleGeometry(three, row.materials));
    ASSERT_EQ(soups.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(soups[i].baseColor, row.colors[i]);
      EXPECT_FALSE(soups[i].baseColorTexture);
      EXPECT_EQ(soups[i].baseColorTextureTransform, identityMatrix4f);
    }
    // One positions list for the whole geometry.
    EXPECT_TRUE(soups[0].positions.empty());
    EXPECT_EQ(soups[0].sharedPositions.list, soups[2].sharedPositions.list);
    EXPECT_EQ(soups[1].vertexPositions().size(), 3u);
  }
  EXPECT_EQ(defaultBaseColor, (ColorRGBA{0.82f, 0.82f, 0.82f, 1.0f}));
}

TEST(USDLoader, WorldTransform) {
  auto geometry = std::make_shared<Geometry>();
  geometry->sources.push_back(floats(Semantic::vertex, 3, {1, 2, 3}));
  // A single position is enough: the triangle names it three times, and the transform acts on
  // positions, not on indices.
  geometry->elements.push_back(element(PrimitiveType::triangles, 1, {0, 0, 0}));
  Matrix4f translation = identityMatrix4f;
  translation[12] = 10;
  EXPECT_EQ(appendTo(*geometry, translation)[0].vertexPositions(),
            (std::vector<Vec3f>{{11, 2, 3}}));
  // A last row other than (0, 0, 0, 1): no division by w.
  Matrix4f projective = translation;
  // For the point (1, 2, 3) this last row gives w = 0.5 * 1 + 4 = 4.5. The expected values are
  // those of the plain translation, so a division by w would show.
  projective[3] = 0.5f;
  projective[15] = 4;
  EXPECT_EQ(appendTo(*geometry, projective)[0].vertexPositions(), (std::vector<Vec3f>{{11, 2, 3}}));

  // Through the walk: a node below a translated parent.
  Scene scene;
  Node parent;
  parent.transform = translation;
  Node child;
  // The parent moves x by 10 and the child y by 5, so (1, 2, 3) ends at (11, 7, 3) only if both
  // transforms reach the walk.
  child.transform[13] = 5;
  child.geometry = geometry;
  parent.children.push_back(child);
  scene.rootNode.children.push_back(parent);
  EXPECT_EQ(loadScene(scene)[0].vertexPositions(), (std::vector<Vec3f>{{11, 7, 3}}));
}

TEST(USDLoader, TriangleIndices) {
  using T = PrimitiveType;
  struct Row {
    const char* name;
    GeometryElement element;
    Indices expected;
  };
  // Five 2-byte indices cannot fill 2 triangles, so nothing is read. The strip with count 4 needs
  // 6 indices and has 5. Counted polygon rows have lengths that the polygon count does not divide:
  // 9 and 11 entries for 2 polygons, 10 for 3. The closing 0 of the row with three counted
  // triangles makes 13 entries for the same reason; the third triangle is left out because the
  // count is 2.
  const Row rows[] = {
      {"triangles", triangles({0, 1, 2, 2, 1, 3}), {0, 1, 2, 2, 1, 3}},
      {"triangles beyond the count are not read",
       element(T::triangles, 1, {0, 1, 2, 3, 4, 5}),
       {0, 1, 2}},
      {"short 2-byte data", element(T::triangles, 2, {0, 1, 2, 3, 4}, 2), {}},
      {"1-byte indices", element(T::triangles, 1, {7, 255, 3}, 1), {7, 255, 3}},
      {"2-byte indices", element(T::triangles, 1, {65535, 256, 3}, 2), {65535, 256, 3}},
      {"3-byte indices", element(T::triangles, 1, {0, 1, 2}, 3), {}},
      {"negative count", element(T::triangles, -1, {0, 1, 2}), {}},
      {"strip", element(T::triangleStrip, 3, {0, 1, 2, 3, 4}), {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {"strip of two indices", element(T::triangleStrip, 0, {0, 1}), {}},
      {"strip shorter than its count", element(T::triangleStrip, 4, {0, 1, 2, 3, 4}), {}},
      {"uniform polygons",
       element(T::polygon, 2, {0, 1, 2, 3, 4, 5, 6, 7}),
       {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
      {"a uniform 5-corner face",
       element(T::polygon, 1, {0, 1, 2, 3, 4}),
       {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"counted polygons",
       element(T::polygon, 2, {3, 0, 1, 2, 4, 3, 4, 5, 6}),
       {0, 1, 2, 3, 4, 5, 3, 5, 6}},
      {"counted 4- and 5-corner faces",
       element(T::polygon, 2, {4, 0, 1, 2, 3, 5, 4, 5, 6, 7, 8}),
       {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8}},
      {"a count below 3 stops", element(T::polygon, 3, {3, 0, 1, 2, 2, 3, 4, 3, 5, 6}), {0, 1, 2}},
      {"a count past the end stops", element(T::polygon, 2, {3, 0, 1, 2, 9, 3, 4}), {0, 1, 2}},
      {"at most primitiveCount polygons",
       element(T::polygon, 2, {3, 0, 1, 2, 3, 3, 4, 5, 3, 6, 7, 8, 0}),
       {0, 1, 2, 3, 4, 5}},
      {"no polygon indices", element(T::polygon, 1, {}), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(triangleIndices(row.element), row.expected);
  }
  // Polygons read every index; other types the count they declare.
  EXPECT_EQ(readElementIndices(element(T::polygon, 1, {4, 0, 1, 2, 3})), (Indices{4, 0, 1, 2, 3}));
  // A line would need 2 indices, but types other than triangles and strips return the whole
  // buffer, here 3.
  EXPECT_EQ(readElementIndices(element(T::line, 1, {0, 1, 2}, 2)), (Indices{0, 1, 2}));
  // The cast value has no case of its own in triangleIndices and ends in the default branch like
  // lines and points.
  for (const T type : {T::line, T::point, static_cast<T>(7)}) {
    EXPECT_EQ(loaderError([&] {
                triangleIndices(element(type, 1, {0, 1}));
              }),
              unsupported(text("usd.error.onlyPolygonal")));
  }
  // An unsupported element fails the whole geometry, soups of earlier elements included.
  EXPECT_EQ(loaderError([&] {
              // The first element alone would give a soup. The point element throws from the
              // middle of the loop, so the caller gets none.
              appendTo(*triangleGeometry(
                  {triangles({0, 1, 2}), element(T::point, 1, {0}), triangles({0, 1, 2})}));
            }),
            unsupported(text("usd.error.onlyPolygonal")));
}

// A source over raw bytes.
GeometrySource raw(Semantic semantic, std::int64_t count, std::int64_t components,
                   std::int64_t width, bool isFloat, std::vector<std::uint8_t> data,
                   std::int64_t offset = 0, std::optional<std::int64_t> stride = std::nullopt) {
  GeometrySource source;
  source.semantic = semantic;
  source.vectorCount = count;
  source.componentsPerVector = components;
  source.bytesPerComponent = width;
  source.floatComponents = isFloat;
  source.dataOffset = offset;
  // An absent stride means tightly packed; 0 is a value of its own that repeats the first vector,
  // which is why the parameter is optional.
  source.dataStride = stride.value_or(components * width);
  source.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  return source;
}

std::vector<std::uint8_t> doubles(const std::vector<double>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 8);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

TEST(USDLoader, ReadsComponents) {
  using S = Semantic;
  const GeometrySource packed = floats(S::vertex, 3, {1, 2, 3, 4, 5, 6});
  struct Row {
    const char* name;
    GeometrySource source;
    std::vector<Vec3f> expected;
  };
  GeometrySource shortData = packed;
  // The 24 bytes hold 2 vectors, so claiming 3 pushes readPositions off its direct loop, and the
  // third vector reads as zeros.
  shortData.vectorCount = 3;
  // Each 9 is padding. From offset 4 with stride 16, vector 1 starts at byte 20 and ends at 32,
  // the exact end of the data, so the direct loop still applies: (32 - 4 - 12) / 16 = 1.
  GeometrySource padded = floats(S::vertex, 4, {9, 1, 2, 3, 9, 4, 5, 6});
  padded.componentsPerVector = 3;
  padded.dataOffset = 4;
  padded.vectorCount = 2;
  GeometrySource repeated = packed;
  repeated.dataStride = 0;
  repeated.vectorCount = 3;
  GeometrySource beyond = packed;
  beyond.dataOffset = 1000;
  GeometrySource noData = packed;
  noData.data = nullptr;
  // Covers both paths of readPositions. Bytes FF 7F are 0x7FFF, so 32767 / 65535, and 51 / 255 is
  // 0.2. Unread widths and missing bytes give zeros but keep the vector count, whereas a bad
  // layout gives an empty list. The largest stride must not be multiplied by j; vector 1 is ruled
  // out by division, as 1 > 12 / stride = 0.
  const Row rows[] = {
      {"packed floats", packed, {{1, 2, 3}, {4, 5, 6}}},
      {"short data reads zeros", shortData, {{1, 2, 3}, {4, 5, 6}, {0, 0, 0}}},
      {"offset and stride", padded, {{1, 2, 3}, {4, 5, 6}}},
      {"stride 0 repeats floats", repeated, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
      {"8-byte floats past the 32-bit range",
       raw(S::vertex, 1, 3, 8, true, doubles({1e300, -1e300, 1e-300})),
       {{INFINITY, -INFINITY, 0}}},
      {"stride 0 repeats",
       raw(S::vertex, 3, 3, 8, true, doubles({0.5, 1.5, -2}), 0, 0),
       {{0.5f, 1.5f, -2}, {0.5f, 1.5f, -2}, {0.5f, 1.5f, -2}}},
      {"8-bit integers", raw(S::vertex, 1, 3, 1, false, {0, 51, 255}), {{0, 0.2f, 1}}},
      {"16-bit integers",
       raw(S::vertex, 1, 3, 2, false, {0, 0, 0xFF, 0x7F, 0xFF, 0xFF}),
       {{0, 32767.0f / 65535.0f, 1}}},
      {"32-bit integers read as 0",
       raw(S::vertex, 1, 3, 4, false, std::vector<std::uint8_t>(12, 1)),
       {{0, 0, 0}}},
      {"2-byte floats read as 0",
       raw(S::vertex, 1, 3, 2, true, std::vector<std::uint8_t>(6, 1)),
       {{0, 0, 0}}},
      {"an offset past the data", beyond, {{0, 0, 0}, {0, 0, 0}}},
      {"no data", noData, {{0, 0, 0}, {0, 0, 0}}},
      {"two components", raw(S::vertex, 1, 2, 4, true, std::vector<std::uint8_t>(8)), {}},
      {"no vectors", raw(S::vertex, 0, 3, 4, true, std::vector<std::uint8_t>(12)), {}},
      {"negative offset", raw(S::vertex, 1, 3, 4, true, std::vector<std::uint8_t>(12), -4), {}},
      {"negative stride", raw(S::vertex, 1, 3, 4, true, std::vector<std::uint8_t>(12), 0, -12), {}},
      {"a stride past the range of offsets",
       raw(S::vertex, 2, 3, 4, true, std::vector<std::uint8_t>(12), 0,
           std::numeric_limits<std::int64_t>::max()),
       {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readPositions(row.source), row.expected);
  }
  GeometrySource huge = packed;
  huge.dataStride = 0;
  // Stride 0 lets 24 bytes serve any count, so only the cap on vectors stops this one, before the
  // result is allocated.
  huge.vectorCount = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(readPositions(huge), GLTFPackageResources::ResourceLimit);
}

TEST(USDLoader, ColorsAndTexcoords) {
  using S = Semantic;
  struct Row {
    const char* name;
    std::vector<GeometrySource> extra;
    std::optional<std::vector<ColorRGBA>> colors;
    std::optional<std::vector<Vec2f>> texcoords;
  };
  const std::vector<std::uint8_t> rgb8{255, 0, 51, 0, 102, 255, 255, 255, 255};
  // The geometry has 3 positions, so lists of 1 colour or 2 texcoords are dropped, and two
  // components are too few for a colour. In the 8-bit row 102 / 255 = 0.4, and alpha becomes 1. In
  // the last row each 9 is a third component that is not read, and the empty second source does
  // not disturb the first.
  const Row rows[] = {
      {"none", {}, std::nullopt, std::nullopt},
      {"3 x 8-bit colours",
       {raw(S::color, 3, 3, 1, false, rgb8)},
       std::vector<ColorRGBA>{{1, 0, 0.2f, 1}, {0, 0.4f, 1, 1}, {1, 1, 1, 1}},
       std::nullopt},
      {"4 x float colours",
       {floats(S::color, 4, {0.1f, 0.2f, 0.3f, 0.4f, 1, 1, 1, 0, 0, 0, 0, 0.5f})},
       std::vector<ColorRGBA>{{0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 0}, {0, 0, 0, 0.5f}},
       std::nullopt},
      {"colours of another count", {floats(S::color, 3, {1, 1, 1})}, std::nullopt, std::nullopt},
      {"colours of two components",
       {floats(S::color, 2, {1, 1, 1, 1, 1, 1})},
       std::nullopt,
       std::nullopt},
      {"texcoords",
       {floats(S::texcoord, 2, {0, 0, 1, 0, 0.5f, 1})},
       std::nullopt,
       std::vector<Vec2f>{{0, 0}, {1, 0}, {0.5f, 1}}},
      {"texcoords of another count",
       {floats(S::texcoord, 2, {0, 0, 1, 0})},
       std::nullopt,
       std::nullopt},
      {"only the first texcoord source",
       {floats(S::texcoord, 3, {0, 0, 9, 1, 0, 9, 0.5f, 1, 9}), floats(S::texcoord, 2, {})},
       std::nullopt,
       std::vector<Vec2f>{{0, 0}, {1, 0}, {0.5f, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Two elements with different indices check that both soups receive the same lists, whatever
    // corners they use.
    auto geometry = triangleGeometry({triangles({0, 1, 2}), triangles({2, 1, 0})});
    for (const GeometrySource& source : row.extra) geometry->sources.push_back(source);
    const std::vector<PrimitiveSoup> soups = appendTo(*geometry);
    ASSERT_EQ(soups.size(), 2u);
    for (const PrimitiveSoup& soup : soups) {
      EXPECT_EQ(soup.vertexColors, row.colors);
      EXPECT_EQ(soup.texcoords, row.texcoords);
    }
  }
}

std::shared_ptr<const PlatformScene::Image> png(std::uint8_t grey) {
  const std::string bytes = TestingSupport::pngOf(2, 2, {{grey, grey, grey, 255}});
  return std::make_shared<const PlatformScene::Image>(
      PlatformScene::Image{{bytes.begin(), bytes.end()}});
}

TEST(USDLoader, SpecularGlossinessUVSets) {
  // A Blinn material with diffuse and specular images is read as specular-glossiness; each
  // channel takes the texcoord source its property names, when that source has one vector per
  // position.
  auto material = std::make_shared<Material>();
  material->lightingModel = LightingModel::blinn;
  material->diffuse.contents = png(200);
  // Channel 1 names the second texcoord source added below, the one with 3 vectors.
  material->diffuse.mappingChannel = 1;
  material->specular.contents = png(40);
  // Channel 0 names the first source, whose 2 vectors do not match 3 positions, so specularUVs
  // stays empty. The soup's own texcoords come from that same first source and are missing for the
  // same reason.
  material->specular.mappingChannel = 0;
  auto geometry = triangleGeometry({triangles({0, 1, 2})}, {material});
  geometry->sources.push_back(floats(Semantic::texcoord, 2, {0, 0, 1, 1}));
  geometry->sources.push_back(floats(Semantic::texcoord, 2, {0.5f, 0, 1, 0, 0, 1}));
  std::vector<PrimitiveSoup> soups = appendTo(*geometry);
  ASSERT_EQ(soups.size(), 1u);
  ASSERT_TRUE(soups[0].specularGlossiness);
  EXPECT_EQ(soups[0].specularGlossiness->diffuseUVs,
            (std::vector<Vec2f>{{0.5f, 0}, {1, 0}, {0, 1}}));
  EXPECT_FALSE(soups[0].specularGlossiness->specularUVs);
  EXPECT_FALSE(soups[0].texcoords);

  // With two sources, 2 is one past the last and -1 lies before the first; neither names a set.
  // The geometry shares this material object, so the change reaches the second appendTo.
  material->diffuse.mappingChannel = 2;
  material->specular.mappingChannel = -1;
  soups = appendTo(*geometry);
  ASSERT_TRUE(soups[0].specularGlossiness);
  EXPECT_FALSE(soups[0].specularGlossiness->diffuseUVs);
  EXPECT_FALSE(soups[0].specularGlossiness->specularUVs);
}

TEST(USDLoader, MaterialsAreReadOncePerLoad) {
  // The cache holds one visual per material object, however many geometries use it.
  const auto red = colored(1, 0, 0);
  MaterialCache materials;
  TextureCache textures;
  const auto a = triangleGeometry({triangles({0, 1, 2}), triangles({0, 1, 2})}, {red});
  // The one element takes red, so blue is never looked up and does not enter the cache; the count
  // below stays at 1.
  const auto b = triangleGeometry({triangles({0, 1, 2})}, {red, colored(0, 0, 1)});
  appendGeometry(*a, materials, textures, identityMatrix4f);
  appendGeometry(*b, materials, textures, identityMatrix4f);
  EXPECT_EQ(materials.size(), 1u);
  EXPECT_EQ(materials.count(red.get()), 1u);
}

TEST(USDLoader, SoupsAreChargedToTheLoadBudgetBeforeTheyAreMade) {
  // Two elements share a textured material: the positions count once, the indices and the
  // texture once per soup.
  auto material = std::make_shared<Material>();
  material->diffuse.contents = png(90);
  const auto geometry = triangleGeometry({triangles({0, 1, 2}), triangles({0, 1, 2})}, {material});
  MaterialCache materials;
  TextureCache textures;
  std::int64_t remaining = maxSoupBytes;
  const std::vector<PrimitiveSoup> soups =
      appendGeometry(*geometry, materials, textures, identityMatrix4f, &remaining);
  ASSERT_EQ(soups.size(), 2u);
  ASSERT_TRUE(soups[0].baseColorTexture);
  const auto texture = static_cast<std::int64_t>(soups[0].baseColorTexture->rgba.size());
  // Three positions of 12 bytes count once. Each of the two soups adds 3 indices at 8 bytes and
  // its own copy of the texture.
  const std::int64_t used = 3 * 12 + 2 * (3 * 8 + texture);
  EXPECT_EQ(maxSoupBytes - remaining, used);

  // A budget of exactly the needed size is enough and ends at 0. The caches are already filled
  // here, which does not lower the charge.
  remaining = used;
  appendGeometry(*geometry, materials, textures, identityMatrix4f, &remaining);
  EXPECT_EQ(remaining, 0);
  // One byte less still covers the positions and the first soup; the charge for the second soup is
  // the one that throws.
  remaining = used - 1;
  EXPECT_THROW(appendGeometry(*geometry, materials, textures, identityMatrix4f, &remaining),
               GLTFPackageResources::ResourceLimit);
}

}  // namespace
}  // namespace Tessaria
