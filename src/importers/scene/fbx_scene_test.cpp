// The FBX object graph, transforms, triangulation, materials and textures, and the ASCII reader.
#include <gtest/gtest.h>

#include <numeric>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/fbx_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace FBXLoader;
using namespace TestingSupport;
using TestingSupport::failure;

// Checks the FBX importer by writing small files in memory and comparing what the loader makes of
// them with values worked out by hand. The lower tests use tree(), which encodes records as a 7400
// binary and parses them back to nodes, then call one stage directly: transforms, object links or
// triangulation. The upper tests use load(), which writes a file to a test folder and runs the
// whole import, because textures are looked up around that file. Expected failures are compared as
// the string that failure() returns, so error code and detail text both matter. The ASCII tests
// come last and feed text instead of records.
std::vector<Node> tree(const std::vector<Rec>& records) {
  const std::string file = binary(7400, records);
  Budget budget{ImportLimits{}};
  return readBinaryTree({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, budget)
      .nodes;
}

// The turns go through float sines and cosines, so a quarter turn gives values near 0 and 1, not
// exact ones; hence the tolerance.
void expectNear(Vec3f got, Vec3f want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Each case sends one point through the local matrix. In the last case scaling comes before
// translation: (1, 1, 1) becomes (2, 2, 2) and then (3, 2, 2), while the other order would give
// (4, 2, 2). In the third, X takes (0, 1, 0) to (0, 0, 1) and Y takes that to (1, 0, 0); with Y
// first the result would be (0, 0, 1).
TEST(FBXScene, ModelTransforms) {
  struct Case {
    std::vector<double> translation, rotation, scaling;
    Vec3f point, expected;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {90, 90, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},  // X turn first, then Y
      {{1, 0, 0}, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}, {3, 2, 2}},
  };
  for (const Case& c : cases) {
    // The only record is the model, so nodes[0] is the Model node itself.
    const auto nodes = tree(
        {model(1, {property("Lcl Translation", c.translation), property("Lcl Rotation", c.rotation),
                   property("Lcl Scaling", c.scaling)})});
    expectNear(transformPoint(localTransform(nodes[0]), c.point), c.expected);
  }
  // Integer values read alike; two numbers leave the default.
  Rec integers = model(1);
  // children[0] is the Properties70 block that model() creates. The name and three strings come
  // before the numbers, so the values start at the fifth property, as in property().
  integers.children[0].children.push_back(
      {"P", {str("Lcl Translation"), str(""), str(""), str(""), i32(1), i32(2), i32(3)}, {}});
  integers.children[0].children.push_back(property("Lcl Scaling", {5, 5}));
  expectNear(transformPoint(localTransform(tree({integers})[0]), {0, 0, 0}), {1, 2, 3});
}

TEST(FBXScene, ParentChainsCyclesAndDepth) {
  // Builds models 1 to length, each one unit above its parent. Model 1 gets no link and is the
  // root, so the height of model n in the world equals its depth n.
  const auto chain = [](int length) {
    Rec objects{"Objects", {}, {}}, connections{"Connections", {}, {}};
    for (int i = 1; i <= length; ++i) {
      objects.children.push_back(model(i, {property("Lcl Translation", {0, 1, 0})}));
      // link() takes the child first and the parent second: model i hangs under model i - 1.
      if (i > 1) connections.children.push_back(link("OO", i, i - 1));
    }
    return tree({objects, connections});
  };
  // Exactly as many levels as the limit passed below, so this must still work; the deepest model
  // sums 64 steps of one unit.
  const auto nodes = chain(64);
  const auto world = worldTransforms(nodes, objectLinks(nodes).modelParent, 64);
  expectNear(transformPoint(world.at(64), {0, 0, 0}), {0, 64, 0});
  // One level more than the limit of 64 must raise the resource error.
  const auto deep = chain(65);
  EXPECT_EQ(failure([&] { worldTransforms(deep, objectLinks(deep).modelParent, 64); }),
            "convert.modelResourceLimit");
  // Models 1 and 2 name each other as parent, so a walk towards the root would never end; it has
  // to be reported as a corrupt file, not as a depth error.
  const auto cycle = tree({{"Objects", {}, {model(1), model(2)}},
                           {"Connections", {}, {link("OO", 1, 2), link("OO", 2, 1)}}});
  EXPECT_EQ(failure([&] { worldTransforms(cycle, objectLinks(cycle).modelParent, 64); }),
            "fbx.error.corruptBinary Zyklische Modellhierarchie");
  // A geometry linked to two models stands under both, each once.
  const auto twice =
      tree({{"Objects", {}, {model(1), model(2), geometry(3, {}, {})}},
            {"Connections", {}, {link("OO", 3, 1), link("OO", 3, 2), link("OO", 3, 1)}}});
  // The third link repeats the first and adds nothing. The models keep the order in which their
  // links first appear.
  EXPECT_EQ(objectLinks(twice).geometryModel.at(3), (std::vector<std::int64_t>{1, 2}));
}

// A budget is passed by reference and may be used up by a call, so tests that expect independent
// results start each from a new one.
Budget defaultBudget() { return Budget{ImportLimits{}}; }

// A negative index ends a polygon and stores its last corner as the bitwise complement: -4 is ~3,
// so 0, 1, 2, -4 is the quad 0, 1, 2, 3.
TEST(FBXScene, Triangulation) {
  const std::vector<double> square{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  Budget budget = defaultBudget();
  const Triangulation quad =
      triangulatePolygons(budget, square, std::vector<std::int32_t>{0, 1, 2, -4}, std::nullopt,
                          std::nullopt, identityMatrix4f);
  // A convex polygon is cut as the fan from its first corner.
  EXPECT_EQ(quad.positions.size(), 6u);
  // The two fan triangles are 0, 1, 2 and 0, 2, 3. Position 3 is therefore the first corner again,
  // and position 5 is corner 3.
  EXPECT_EQ(quad.positions[3], (Vec3f{0, 0, 0}));
  EXPECT_EQ(quad.positions[5], (Vec3f{0, 1, 0}));
  // There is one entry a triangle, holding the ordinal of the polygon it was cut from; both halves
  // come from polygon 0.
  EXPECT_EQ(quad.trianglePolygons, (std::vector<std::int64_t>{0, 0}));
  // Cuts with a new budget each time. An empty point list stands for the unit square, so valid
  // control points are 0 to 3. The spans refer to the parameters and to p, which live until the
  // call returns.
  const auto run = [&](std::vector<std::int32_t> indices, std::vector<double> points = {},
                       std::optional<std::vector<double>> uvs = std::nullopt,
                       std::optional<std::vector<std::int32_t>> uvIndices = std::nullopt) {
    Budget b = defaultBudget();
    const std::vector<double> p = points.empty() ? square : points;
    return triangulatePolygons(
        b, p, indices, uvs ? std::optional<std::span<const double>>(*uvs) : std::nullopt,
        uvIndices ? std::optional<std::span<const std::int32_t>>(*uvIndices) : std::nullopt,
        identityMatrix4f);
  };
  // A last corner repeating the first is dropped: a quad's two triangles.
  EXPECT_EQ(run({0, 1, 2, 3, -1}).trianglePolygons, (std::vector<std::int64_t>{0, 0}));
  // A lost corner: the triangle vanishes, the ordinal still counts it.
  EXPECT_EQ(run({0, 7, -3, 0, 1, -3}).trianglePolygons, (std::vector<std::int64_t>{1}));
  // The list ends with 0, 1, 2 and no negative index, so the second polygon is never closed
  // although its corners are valid.
  EXPECT_EQ(failure([&] {
              run({0, 1, -3, 0, 1, 2});
            }),
            "fbx.error.corruptBinary Unvollständiges Polygon");
  // This tail is not closed either, but 9 and 10 lie outside the four points. No usable corner is
  // left open, so it is ignored instead of failing.
  EXPECT_NO_THROW(run({0, 1, -3, 9, 10}));
  // Eleven numbers do not divide into triples of x, y and z.
  EXPECT_EQ(failure([&] {
              run({0, 1, -3}, std::vector<double>(11, 0.0));
            }),
            "fbx.error.corruptBinary Unvollständige Koordinaten");
  const std::vector<double> uvs{0, 0, 1, 0, 1, 1, 0, 1};
  // One corner with index -1 has no texture coordinate, and that drops the coordinates of the
  // whole mesh rather than leaving a gap.
  EXPECT_FALSE(run({0, 1, -3}, {}, uvs, std::vector<std::int32_t>{0, -1, 2}).texcoords);
  EXPECT_TRUE(run({0, 1, -3}, {}, uvs, std::vector<std::int32_t>{0, 1, 2}).texcoords);
  // Without UV indices a corner takes the pair of its control point.
  const auto byPoint = run({3, 1, -3}, {}, uvs);
  ASSERT_TRUE(byPoint.texcoords);
  // The first corner is control point 3, so it takes pair 3 of the list, (0, 1), not pair 0.
  EXPECT_EQ((*byPoint.texcoords)[0], (Vec2f{0, 1}));
}

// A polygon list long enough to be cut in several runs, of polygons that the fan covers, that go
// to the polygon triangulator, that it cuts into fewer triangles than their corners promise (a
// repeated corner, a straight line) and that lose corners; cut on one thread and on several, it
// gives what cutting each polygon alone gives, one after another.
TEST(FBXScene, TriangulationInRunsMatchesPolygonByPolygon) {
  // An 8 by 8 grid of points in the plane z = 0, row after row; p(x, y) gives the index, for
  // instance p(1, 2) = 17.
  std::vector<double> points;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) points.insert(points.end(), {double(x), double(y), 0.0});
  const auto p = [](int x, int y) { return y * 8 + x; };
  std::vector<std::vector<std::int32_t>> polygons;
  // Each pass adds five polygons with 4 + 4 + 5 + 4 + 3 = 20 corners. The shift a runs from 0 to
  // 4, which keeps the largest row, a + 3, at 7 and so inside the grid.
  for (int i = 0; i < 8000; ++i) {
    const int a = i % 5;
    // A convex unit square: two triangles from the fan.
    polygons.push_back({p(a, 0), p(a + 1, 0), p(a + 1, 1), p(a, 1)});
    // The corner at (1, a + 2) is turned inwards, so a plain fan is not sure to stay inside the
    // outline. It gives two triangles.
    polygons.push_back({p(0, a), p(4, a + 2), p(0, a + 3), p(1, a + 2)});
    // The same outline with its second corner doubled: five corners promise three triangles, but
    // only two have an area.
    polygons.push_back({p(0, a), p(4, a + 2), p(4, a + 2), p(0, a + 3), p(1, a + 2)});
    // Four points on one line promise two triangles and give none.
    polygons.push_back({p(0, a), p(1, a), p(2, a), p(3, a)});
    // Index 99 is beyond the 64 points. Two corners remain, which promise and give no triangle,
    // yet the polygon keeps its ordinal.
    polygons.push_back({p(a, 2), 99, p(a, 3)});
  }
  std::vector<std::int32_t> indices;
  for (const auto& polygon : polygons) {
    indices.insert(indices.end(), polygon.begin(), polygon.end());
    // Closes the polygon just appended by complementing its last index, for example 24 to -25.
    indices.back() = ~indices.back();
  }
  std::vector<double> uvs;
  // One pair for each of 64 values of k, all different, so a wrongly chosen pair shows up in the
  // comparison.
  for (int k = 0; k < 64; ++k) uvs.insert(uvs.end(), {k * 0.01, 1 - k * 0.01});
  // The UV index follows the position in the corner list, not the control point. A run that
  // started reading at a wrong offset would therefore pick other pairs.
  std::vector<std::int32_t> uvIndices(indices.size());
  for (std::size_t k = 0; k < uvIndices.size(); ++k)
    uvIndices[k] = static_cast<std::int32_t>(k % 64);
  // 8000 passes of 20 corners make 160000 entries, above the 131072 asked for here. With a shorter
  // list the comparison might no longer cover several runs.
  ASSERT_GT(indices.size(), std::size_t{2} << 16);

  // The reference result, joined from separate cuts. The coordinates must be created first,
  // because the loop appends through the optional.
  Triangulation expected;
  expected.texcoords.emplace();
  std::size_t entry = 0;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    Budget budget = defaultBudget();
    // The view covers just this polygon's corners, and the UV view below uses the same offset, so
    // both advance together by entry.
    const std::span<const std::int32_t> own(indices.data() + entry, polygons[k].size());
    const std::span<const std::int32_t> ownUVs(uvIndices.data() + entry, polygons[k].size());
    const Triangulation alone =
        triangulatePolygons(budget, points, own, uvs, ownUVs, identityMatrix4f);
    entry += polygons[k].size();
    expected.positions.insert(expected.positions.end(), alone.positions.begin(),
                              alone.positions.end());
    expected.texcoords->insert(expected.texcoords->end(), alone.texcoords->begin(),
                               alone.texcoords->end());
    // Cut alone, each polygon has ordinal 0, so its place k in the full list is entered instead.
    for (std::size_t t = 0; t < alone.trianglePolygons.size(); ++t)
      expected.trianglePolygons.push_back(static_cast<std::int64_t>(k));
  }
  // Corners are not shared between triangles, so the indices simply count the positions: 0, 1, 2
  // and on.
  expected.indices.resize(expected.positions.size());
  std::iota(expected.indices.begin(), expected.indices.end(), 0u);
  // Their corners promise 9 triangles a group of five polygons; 6 are cut.
  ASSERT_EQ(expected.positions.size(), polygons.size() / 5 * 6 * 3);

  TaskRunner runner(4);
  // The same reference must fit one thread and four, including the order of the triangles. The
  // worker scope lives for one pass and so covers both cuts in it.
  for (const std::size_t threads : {1, 4}) {
    const ConversionWorkerScope workers(threads, &runner);
    Budget budget = defaultBudget();
    const Triangulation all =
        triangulatePolygons(budget, points, indices, uvs, uvIndices, identityMatrix4f);
    EXPECT_EQ(all.positions, expected.positions) << threads;
    EXPECT_EQ(all.indices, expected.indices) << threads;
    EXPECT_EQ(all.texcoords, expected.texcoords) << threads;
    EXPECT_EQ(all.trianglePolygons, expected.trianglePolygons) << threads;
    // A corner without a texture coordinate in the last run (the last quad's first) drops them
    // all.
    std::vector<std::int32_t> oneMissing = uvIndices;
    // The last pass of the builder holds 20 corners, so size - 20 is the first corner of its
    // square. That corner yields a triangle; a missing pair at the lost corner would not test the
    // same thing.
    oneMissing[oneMissing.size() - 20] = -1;
    EXPECT_FALSE(
        triangulatePolygons(budget, points, indices, uvs, oneMissing, identityMatrix4f).texcoords);
  }
}

// With "ByPolygon" the numbers are one slot for each polygon; with "AllSame" the first number
// serves the whole mesh.
Rec materialLayer(const std::string& mapping, std::vector<std::int32_t> numbers) {
  return {"LayerElementMaterial",
          {i32(0)},
          {{"MappingInformationType", {str(mapping)}, {}}, {"Materials", {ints(numbers)}, {}}}};
}

// Writes the bytes into the folder and imports from there. A later call with the same name
// replaces the file, while images already in the folder stay and take part in the texture search.
std::vector<GLBLoader::PrimitiveSoup> load(const fs::path& folder, const std::string& bytes,
                                           const std::string& name = "model.fbx") {
  TestingSupport::writeFile(folder / name, bytes);
  return loadPrimitives(folder / name);
}

TEST(FBXScene, MaterialSlotsAndColours) {
  TestingSupport::TestFolder folder("fbx-slots");
  const std::vector<double> points{0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Three equal triangles under model 1, with materials 5, 6 and 7. The order of their links makes
  // them slots 0, 1 and 2. With linked false the geometry has no model and so no way to those
  // materials.
  const auto scene = [&](Rec layer, bool linked = true) {
    std::vector<Rec> connections{link("OO", 5, 1), link("OO", 6, 1), link("OO", 7, 1)};
    if (linked) connections.push_back(link("OO", 9, 1));
    return binary(
        7500,
        {{"Objects",
          {},
          {model(1),
           material(5, {property("DiffuseColor", {1, 0, 0}), property("DiffuseFactor", {0.5})}),
           material(6, {property("DiffuseColor", {0, 1, 0})}),
           material(7, {property("DiffuseColor", {0, 0, 1})}),
           geometry(9, points, {0, 1, -3, 0, 1, -3, 0, 1, -3}, false, {layer})}},
         {"Connections", {}, connections}});
  };
  // All polygons use slot 0 and end in one soup. Red times the factor 0.5 gives (0.5, 0, 0), while
  // baseColorFactor carries the factor alone, as grey.
  const auto red = load(folder.path(), scene(materialLayer("ByPolygon", {0, 0, 0})));
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0].baseColor, (ColorRGBA{0.5f, 0, 0, 1}));
  EXPECT_EQ(red[0].baseColorFactor, (ColorRGBA{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(red[0].alphaMode, GLBLoader::AlphaMode::legacy);
  const auto third = load(folder.path(), scene(materialLayer("AllSame", {2})));
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0].baseColor, (ColorRGBA{0, 0, 1, 1}));
  // Two numbers for three polygons: polygon 2 has no entry and falls back to slot 0. That soup
  // gets 2 * 3 = 6 positions, and the indices of the other start again at 0.
  const auto split = load(folder.path(), scene(materialLayer("ByPolygon", {0, 1})));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].positions.size(), 6u);  // polygons 0 and 2
  EXPECT_EQ(split[1].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  // Slots 0 to 2 exist, so slot 3 gives the default colour, not an error.
  const auto beyond = load(folder.path(), scene(materialLayer("AllSame", {3})));
  EXPECT_EQ(beyond[0].baseColor, defaultImportColor);
  const auto unlinked = load(folder.path(), scene(materialLayer("AllSame", {0}), false));
  EXPECT_EQ(unlinked[0].baseColor, defaultImportColor);
}

TEST(FBXScene, AGeometryLinkedToSeveralModelsStandsUnderEach) {
  TestingSupport::TestFolder folder("fbx-instances");
  const std::string file = binary(
      7500, {{"Objects",
              {},
              {model(1, {property("Lcl Translation", {10, 0, 0})}),
               model(2, {property("Lcl Translation", {0, 0, 20})}),
               geometry(9, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3}, false, {})}},
             {"Connections", {}, {link("OO", 9, 1), link("OO", 9, 2)}}});
  const auto soups = load(folder.path(), file);
  ASSERT_EQ(soups.size(), 2u);
  // Positions come out with the model's world transform applied, so the corner at the origin shows
  // each model's translation. The soups follow the order of the links.
  expectNear(soups[0].positions[0], {10, 0, 0});
  expectNear(soups[1].positions[0], {0, 0, 20});
}

// A word for another kind of map outweighs a colour word: the last name contains "diffuse" and
// still scores -100, not 90. A name with neither kind of word keeps a low positive score.
TEST(FBXScene, TextureNameScores) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"wood_basecolor.png", 100}, {"wood_diffuse.png", 90},
      {"wood_albedo.jpg", 90},     {"wood.png", 10},
      {"wood_normal.png", -100},   {"wood_n.png", -100},
      {"wood_ao.png", -100},       {"wood_roughness.png", -100},
      {"cacao_diffuse.png", -100},
  };
  for (const auto& [name, score] : cases) EXPECT_EQ(textureNameScore(name), score) << name;
}

// Model 1 with one triangle that has UVs. The texture hangs on the DiffuseColor property of
// material 5 by an "OP" link, which names the property. Without a material, relativeName is not
// used and the file refers to no image.
std::string textureScene(const std::string& relativeName, bool withMaterial = true) {
  std::vector<Rec> objects{model(1), geometry(9, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3}, false,
                                              {{"LayerElementUV",
                                                {i32(0)},
                                                {{"UV", {doubles({0, 0, 1, 0, 0, 1})}, {}},
                                                 {"UVIndex", {ints({0, 1, 2})}, {}}}}})};
  std::vector<Rec> connections{link("OO", 9, 1)};
  if (withMaterial) {
    objects.push_back(material(5, {property("DiffuseColor", {1, 1, 1})}));
    objects.push_back(texture(6, relativeName));
    connections.push_back(link("OO", 5, 1));
    connections.push_back(link("OP", 6, 5, "DiffuseColor"));
  }
  return binary(7400, {{"Objects", {}, objects}, {"Connections", {}, connections}});
}

// With one colour throughout, the average of the image is that colour, so tests can compare base
// colours exactly.
std::string solidPNG(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TestingSupport::pngOf(2, 2, {{r, g, b, 255}});
}

TEST(FBXScene, TextureFilesAreFoundInsideTheModelsFolders) {
  TestingSupport::TestFolder folder("fbx-textures");
  const fs::path a = folder.path() / "m" / "a";
  fs::create_directories(a);
  fs::create_directories(folder.path() / "m" / "tex");
  fs::create_directories(folder.path() / "m" / "textures");
  TestingSupport::writeFile(folder.path() / "m" / "tex" / "wood.png", solidPNG(255, 0, 0));
  // The parent holds "textures", so it is searched; ..\tex\wood.png stays inside it.
  auto soups = load(a, textureScene("..\\tex\\wood.png"));
  ASSERT_TRUE(soups[0].baseColorTexture);
  // The material's diffuse colour is white, so the red can only come from the image.
  EXPECT_EQ(soups[0].baseColor, (ColorRGBA{1, 0, 0, 1}));
  // The transform keeps u and turns v into 1 - v, for example 0.25 into 0.75.
  EXPECT_EQ(soups[0].baseColorTextureTransform, textureMatrix({{0, 1}, {1, -1}, 0}));
  // Matched by lower-cased name and by stem among the candidates.
  soups = load(a, textureScene("C:\\Users\\x\\Wood.PNG"));
  EXPECT_TRUE(soups[0].baseColorTexture);
  soups = load(a, textureScene("wood.tga"));
  EXPECT_TRUE(soups[0].baseColorTexture);
  // A second wood.png makes the name ambiguous.
  TestingSupport::writeFile(folder.path() / "m" / "textures" / "wood.png", solidPNG(0, 255, 0));
  // The folder named in the path does not exist, so only the file name can match, and it now fits
  // two images. Neither is chosen, and the import goes on without a texture.
  soups = load(a, textureScene("elsewhere/wood.png"));
  EXPECT_FALSE(soups[0].baseColorTexture);
  // Nothing outside the searched folders is read: not by "..", not by an absolute path, not
  // through a link.
  const fs::path outside = folder.path() / "outside.png";
  TestingSupport::writeFile(outside, solidPNG(0, 0, 255));
  // From m/a the first name leads to the existing outside.png, and the second is its full path. A
  // refusal therefore comes from the location, not from a missing file.
  for (const std::string& name :
       {std::string("../../outside.png"), outside.string(), std::string("link.png")}) {
    // The link is left over from the pass before, and creating it again over an existing name
    // would throw.
    fs::remove(a / "link.png");
    fs::create_symlink(outside, a / "link.png");
    soups = load(a, textureScene(name));
    EXPECT_FALSE(soups[0].baseColorTexture) << name;
  }
}

// The images lie one folder above the model. "basecolor" scores 100 against 90 for "diffuse", so
// blue is expected, not green. The entry beside the model has an image suffix but no image data,
// and it must neither supply the colour nor stop the import.
TEST(FBXScene, DefaultTextureForFilesWithoutMaterials) {
  TestingSupport::TestFolder folder("fbx-default");
  const fs::path source = folder.path() / "Source";
  fs::create_directories(source);
  TestingSupport::writeFile(folder.path() / "texture_diffuse.png", solidPNG(0, 255, 0));
  TestingSupport::writeFile(folder.path() / "texture_basecolor.png", solidPNG(0, 0, 255));
  TestingSupport::writeFile(source / "._wood.png", "not an image");
  const auto soups = load(source, textureScene("", false));
  ASSERT_TRUE(soups[0].baseColorTexture);
  EXPECT_EQ(soups[0].baseColor, (ColorRGBA{0, 0, 1, 1}));
}

TEST(FBXScene, BigFoldersEndTheSearchWithoutFailingTheImport) {
  TestingSupport::TestFolder folder("fbx-big");
  for (int i = 0; i < 16'400; ++i)
    TestingSupport::writeFile(folder.path() / (std::to_string(i) + ".txt"), "");
  TestingSupport::writeFile(folder.path() / "wood.png", solidPNG(255, 0, 0));
  const auto named = load(folder.path(), textureScene("wood.png"));
  EXPECT_TRUE(named[0].baseColorTexture);  // a direct path still resolves
  // No name is given here, so the image could only be found by listing the folder. wood.png is the
  // one image there, but the search ends without a result and the mesh stays untextured.
  const auto unnamed = load(folder.path(), textureScene("", false));
  EXPECT_FALSE(unnamed[0].baseColorTexture);
}

// In this layout objects are known by name instead of by number: the "Connect" records join
// strings, and the numbers of an array are stored as separate properties of the record.
TEST(FBXScene, LegacyFilesWithMaterialAndTexture) {
  TestingSupport::TestFolder folder("fbx-legacy");
  TestingSupport::writeFile(folder.path() / "wood.png", solidPNG(255, 255, 255));
  // A legacy entry has three strings before its values, one fewer than the "P" entry that
  // property() writes.
  const auto legacyProperty = [](const std::string& name, std::vector<double> values) {
    Rec p{"Property", {str(name), str("Color"), str("A")}, {}};
    for (const double v : values) p.props.push_back(f64(v));
    return p;
  };
  std::vector<Prop> vertices;
  for (const double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0})
    vertices.push_back(f64(v));
  std::vector<Prop> polygon;
  for (const int v : {0, 1, 2, -4}) polygon.push_back(i32(v));
  const std::string file = binary(
      6100,
      {{"Objects",
        {},
        {{"Model",
          {str("Model::Box"), str("Mesh")},
          {{"Vertices", vertices, {}},
           {"PolygonVertexIndex", polygon, {}},
           {"LayerElementTexture",
            {i32(0)},
            {{"MappingInformationType", {str("AllSame")}, {}}, {"TextureId", {i32(0)}, {}}}}}},
         {"Model", {str("Model::Box"), str("Mesh")}, {}},  // same name: dropped
         {"Material",
          {str("Material::Red"), str("")},
          {{"Properties60",
            {},
            {legacyProperty("DiffuseColor", {1, 0, 0}), legacyProperty("DiffuseFactor", {0.5})}}}},
         {"Texture",
          {str("Texture::Wood"), str("")},
          {{"RelativeFilename", {str("wood.png")}, {}}}}}},
       {"Connections",
        {},
        {{"Connect", {str("OO"), str("Material::Red"), str("Model::Box")}, {}},
         {"Connect", {str("OO"), str("Texture::Wood"), str("Model::Box")}, {}}}}});
  const auto soups = load(folder.path(), file);
  // A second mesh from the repeated model name would show up here as another soup.
  ASSERT_EQ(soups.size(), 1u);
  EXPECT_EQ(soups[0].positions.size(), 6u);
  ASSERT_TRUE(soups[0].baseColorTexture);
  // With a texture the red diffuse colour is not applied, only its factor: white times 0.5 gives
  // the grey.
  EXPECT_EQ(soups[0].baseColor, (ColorRGBA{0.5f, 0.5f, 0.5f, 1}));
  // Without "Objects" nothing is found.
  EXPECT_EQ(failure([&] {
              load(folder.path(), binary(6100, {{"Other", {}, {}}}));
            }),
            "fbx.error.noMeshData");
}

TEST(FBXASCII, StructureAndNumbers) {
  // Braces count only outside quoted strings and outside comments, which run from a semicolon to
  // the end of the line; an escaped quote does not end a string. Nesting may reach the limit of 64
  // but not 65. A closing brace without an opening one and text that ends inside a block give the
  // same error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{ \"a}\" }", "no error"},
      {"{ ; {\n }", "no error"},
      {"{ \"a\\\"}\" }", "no error"},
      {std::string(64, '{') + std::string(64, '}'), "no error"},
      {std::string(65, '{') + std::string(65, '}'), "convert.modelResourceLimit"},
      {"}", "fbx.error.corruptBinary ASCII-Klammern"},
      {"{ \"open", "fbx.error.corruptBinary ASCII-Klammern"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(failure([&] { checkASCIIStructure(text, 64); }), expected) << text;
}

TEST(FBXASCII, GeometryBlocks) {
  TestingSupport::TestFolder folder("fbx-ascii");
  const auto read = [&](const std::string& text) {
    TestingSupport::writeFile(folder.path() / "a.fbx", text);
    return loadPrimitives(folder.path() / "a.fbx");
  };
  // Bare arrays without a Geometry block or header still load. Commas, blanks and line ends all
  // separate, and a doubled comma is one separator: read as an extra zero, it would make the third
  // point (0, 0, 1) instead of (0, 1, 0).
  const auto fragment = read(
      "Vertices: *9 {\n a: 0,0,0, 1 0 0\n0,,1,0\n}\nPolygonVertexIndex: *3 {\n a: 0,1,-3\n}\n");
  ASSERT_EQ(fragment.size(), 1u);
  EXPECT_EQ(fragment[0].positions[2], (Vec3f{0, 1, 0}));
  EXPECT_EQ(fragment[0].baseColor, defaultImportColor);
  const std::string block =
      "Geometry: 1, \"Geometry::\", \"Mesh\" {\n Vertices: *9 { a: 0,0,0,1,0,0,0,1,0 }\n"
      " PolygonVertexIndex: *3 { a: 0,1,-3 }\n"
      " LayerElementUV: 0 { UV: *6 { a: 0,0,1,0,0,1 } UVIndex: *3 { a: 0,1,2 } }\n}\n";
  // This block has no polygon list, so it yields no soup and the next one follows directly.
  const std::string skipped = "Geometry: 2, \"x\" { Vertices: *3 { a: 0,0,0 } }\n";
  const auto two = read("; FBX 7.4.0 project file\nObjects: {\n" + block + skipped +
                        "Geometry: 3 {\n Vertices: *12 { a: 0,0,0,1,0,0,1,1,0,0,1,0 }\n"
                        " PolygonVertexIndex: *4 { a: 0,1,2,-4 } }\n}\n");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two[0].texcoords);
  EXPECT_EQ(two[1].positions.size(), 6u);
  EXPECT_EQ(
      failure([&] { read("; FBX\nVertices: *1 { a: 1.5.5 }\nPolygonVertexIndex: { a: 0 }"); }),
      "fbx.error.corruptBinary ASCII-Zahl");
  // Indices are read as integers, so the exponent form is refused even though 1e3 is a whole
  // number.
  EXPECT_EQ(failure([&] { read("; FBX\nVertices: { a: 0,0,0 }\nPolygonVertexIndex: { a: 1e3 }"); }),
            "fbx.error.corruptBinary ASCII-Zahl");
  // The length of a single number is limited too; 129 digits end with the resource error rather
  // than the number error.
  EXPECT_EQ(
      failure([&] {
        read("; FBX\nVertices: { a: " + std::string(129, '1') + " }\nPolygonVertexIndex: { a: 0 }");
      }),
      "convert.modelResourceLimit");
  // A texture beside the file: the block with UVs gets it, and every block the flip.
  TestingSupport::writeFile(folder.path() / "skin.png", solidPNG(0, 255, 0));
  const auto textured = read("; FBX\n" + block +
                             "Geometry: 3 { Vertices: *9 { a: 0,0,0,1,0,0,0,1,0 }\n"
                             " PolygonVertexIndex: *3 { a: 0,1,-3 } }\n");
  ASSERT_EQ(textured.size(), 2u);
  // No material names the image; it is picked up as the default because it lies beside the file.
  EXPECT_TRUE(textured[0].baseColorTexture);
  // Without UVs the block shows the texture's average colour.
  EXPECT_EQ(textured[1].baseColor, (ColorRGBA{0, 1, 0, 1}));
  EXPECT_EQ(textured[1].baseColorTextureTransform, textureMatrix({{0, 1}, {1, -1}, 0}));
}

}  // namespace
}  // namespace Tessaria
