/*
 * Exercises meshGeometry and isMaterialSubset on small meshes authored as attributes in an
 * in-memory layer. The helper build composes that layer into a stage, collects the material
 * subsets under the prim and runs meshGeometry, after which the checks read the sources back as
 * floats and the elements as indices. Many cases add attributes to the same two-face mesh, where
 * five vertices mean shared points and seven mean one vertex per face corner. The material subset
 * case composes its own stage, because it needs real materials and the budget left after the call.
 */
#include "importers/usd/usd_mesh.hpp"

#include <gtest/gtest.h>

#include "core/import_types.hpp"
#include "importers/usd/usd_stage_test_support.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using namespace TestingSupport;
using PlatformScene::PrimitiveType;
using PlatformScene::Semantic;

// A quad (0 1 2 3) and a triangle (1 4 2) over five points: 2 faces, 7 corners.
std::vector<Attribute> twoFaces() {
  // The quad comes first although it has more corners, so face order and element order differ.
  // Points 1 and 2 belong to both faces, which is why five points carry seven corners.
  return {doubles("points", "point3f[]", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0}),
          integers("faceVertexCounts", {4, 3}),
          integers("faceVertexIndices", {0, 1, 2, 3, 1, 4, 2})};
}

struct Built {
  Stage stage;
  std::shared_ptr<const PlatformScene::Geometry> geometry;
};

// The budget is taken by value, so a caller sees only whether the mesh fitted, not what was left.
// With default arguments the budget is far larger than these meshes need.
Built build(std::vector<Attribute> attributes, std::vector<Prim> children = {},
            std::vector<std::string> texcoordNames = {"st"}, MeshBudget budget = {1000, 1000}) {
  MemoryStageFiles files;
  Prim mesh = def("Mesh", "M", std::move(attributes), std::move(children));
  files.layers["root.usda"] = layer({std::move(mesh)});
  Built built{composeStage(files), nullptr};
  // The prim is looked up in the stage that the result already holds, so this reference and the
  // child pointers collected below stay valid while meshGeometry reads them.
  const StagePrim& prim = *built.stage.prim("/M");
  MeshMaterials materials;
  for (const StagePrim& child : prim.children) {
    // The subsets are bound to null and the mesh has no material either, so faces would still be
    // split by subset but geometry.materials stays empty.
    if (isMaterialSubset(child)) materials.subsets.emplace_back(&child, nullptr);
  }
  built.geometry = meshGeometry(prim, materials, texcoordNames, budget);
  return built;
}

std::vector<Attribute> withMore(std::vector<Attribute> base, std::vector<Attribute> more) {
  for (Attribute& a : more) base.push_back(std::move(a));
  return base;
}

// The first component of each colour.
std::vector<float> reds(const PlatformScene::Geometry& geometry) {
  const PlatformScene::GeometrySource* colors = firstSource(geometry, Semantic::color);
  // A dropped colour primvar produces no colour source at all, and the cases that expect a drop
  // see this as an empty list.
  if (colors == nullptr) return {};
  const std::vector<float> values = sourceFloats(*colors);
  std::vector<float> result;
  // Stepping by the source's own component count keeps the reading aligned for colours of three
  // components and, with opacity, of four.
  for (std::size_t i = 0; i < values.size();
       i += static_cast<std::size_t>(colors->componentsPerVector)) {
    result.push_back(values[i]);
  }
  return result;
}

Attribute colors(std::vector<double> reds, std::string interpolation) {
  std::vector<double> values;
  // Green and blue are zero, so one number identifies each colour: reds of 7 and 8 become the six
  // doubles 7, 0, 0, 8, 0, 0, which primvar counts as two elements of width 3.
  for (const double red : reds) values.insert(values.end(), {red, 0, 0});
  return doubles("primvars:displayColor", "color3f[]", std::move(values), std::move(interpolation));
}

// Uniform with indices 1, 0 shows the whole lookup: face 0 reads index 1 and gives red 8 to its
// four corners, face 1 reads index 0 and gives 7 to its three. Among the drops, index 2 fails
// because only elements 0 and 1 exist, and four indices fail because vertex interpolation needs
// five.
TEST(USDMesh, PrimvarInterpolationsGiveOneValuePerVertex) {
  const struct {
    const char* what;
    std::vector<Attribute> primvar;
    std::size_t vertices;
    std::vector<float> reds;
  } cases[] = {
      {"constant", {colors({0.5}, "constant")}, 5, {0.5, 0.5, 0.5, 0.5, 0.5}},
      {"constant by default", {colors({0.5}, "")}, 5, {0.5, 0.5, 0.5, 0.5, 0.5}},
      {"uniform: one vertex per corner",
       {colors({0.1, 0.2}, "uniform")},
       7,
       {0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f}},
      {"vertex", {colors({0, 1, 2, 3, 4}, "vertex")}, 5, {0, 1, 2, 3, 4}},
      {"varying is per point", {colors({0, 1, 2, 3, 4}, "varying")}, 5, {0, 1, 2, 3, 4}},
      {"faceVarying", {colors({0, 1, 2, 3, 4, 5, 6}, "faceVarying")}, 7, {0, 1, 2, 3, 4, 5, 6}},
      {"vertex with indices",
       {colors({7, 8}, "vertex"), integers("primvars:displayColor:indices", {0, 1, 0, 1, 1})},
       5,
       {7, 8, 7, 8, 8}},
      {"uniform with indices",
       {colors({7, 8}, "uniform"), integers("primvars:displayColor:indices", {1, 0})},
       7,
       {8, 8, 8, 8, 7, 7, 7}},
      {"faceVarying with indices",
       {colors({7, 8}, "faceVarying"),
        integers("primvars:displayColor:indices", {0, 0, 1, 1, 0, 1, 0})},
       7,
       {7, 7, 8, 8, 7, 8, 7}},
      {"an index out of range drops the primvar",
       {colors({7, 8}, "vertex"), integers("primvars:displayColor:indices", {0, 1, 0, 1, 2})},
       5,
       {}},
      {"a negative index drops it",
       {colors({7, 8}, "vertex"), integers("primvars:displayColor:indices", {0, 1, 0, 1, -1})},
       5,
       {}},
      {"too few indices drop it",
       {colors({7, 8}, "vertex"), integers("primvars:displayColor:indices", {0, 1, 0, 1})},
       5,
       {}},
      {"too few values drop it", {colors({0, 1, 2, 3}, "vertex")}, 5, {}},
      {"an unknown interpolation drops it", {colors({0, 1, 2, 3, 4}, "sideways")}, 5, {}},
      {"a value of another width drops it",
       {doubles("primvars:displayColor", "color4f[]", {1, 0, 0, 1}, "constant")},
       5,
       {}},
  };
  for (const auto& c : cases) {
    const Built built = build(withMore(twoFaces(), c.primvar));
    const PlatformScene::Geometry& geometry = *built.geometry;
    // A dropped primvar no longer counts when meshGeometry chooses between shared points and
    // corner vertices, so the drop cases keep five vertices.
    EXPECT_EQ(firstSource(geometry, Semantic::vertex)->vectorCount,
              static_cast<std::int64_t>(c.vertices))
        << c.what;
    EXPECT_EQ(reds(geometry), c.reds) << c.what;
  }
}

TEST(USDMesh, CornerVerticesCopyTheirPointsAndTheElementsIndexThem) {
  const Built shared = build(twoFaces());
  ASSERT_EQ(shared.geometry->elements.size(), 2u);
  // The triangle is the second face but the first element, because each group keeps its buckets in
  // a map ordered by corner count, 3 before 4.
  EXPECT_EQ(elementIndices(shared.geometry->elements[0]), (std::vector<std::uint32_t>{1, 4, 2}));
  EXPECT_EQ(elementIndices(shared.geometry->elements[1]), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  // Four values serve seven corners through the indices. Corner 5, the triangle's second, has
  // index 0, so it reads (0, 0) and is stored as (0, 1), while its position is a copy of point 4.
  const Built split = build(withMore(
      twoFaces(), {doubles("primvars:st", "texCoord2f[]", {0, 0, 1, 0, 1, 1, 0, 1}, "faceVarying"),
                   integers("primvars:st:indices", {0, 1, 2, 3, 1, 0, 2})}));
  const PlatformScene::Geometry& geometry = *split.geometry;
  EXPECT_EQ(sourceFloats(*firstSource(geometry, Semantic::vertex)),
            (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0}));
  // Stored as (s, 1 − t).
  EXPECT_EQ(sourceFloats(*firstSource(geometry, Semantic::texcoord)),
            (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0}));
  // Corner vertices are numbered in face order, not element order: the quad is written first and
  // takes 0 to 3, leaving 4 to 6 for the triangle.
  EXPECT_EQ(elementIndices(geometry.elements[0]), (std::vector<std::uint32_t>{4, 5, 6}));
  EXPECT_EQ(elementIndices(geometry.elements[1]), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(USDMesh, DisplayOpacityMakesFourComponentColours) {
  const Built built = build(
      withMore(twoFaces(), {colors({0, 1, 2, 3, 4}, "vertex"),
                            doubles("primvars:displayOpacity", "float[]", {0.5}, "constant")}));
  const PlatformScene::GeometrySource& source = *firstSource(*built.geometry, Semantic::color);
  EXPECT_EQ(source.componentsPerVector, 4);
  const std::vector<float> values = sourceFloats(source);
  // Floats 4 to 7 are the second vertex: red 1 from its own colour value, then the single constant
  // opacity repeated as the fourth component.
  EXPECT_EQ(std::vector<float>(values.begin() + 4, values.begin() + 8),
            (std::vector<float>{1, 0, 0, 0.5}));
}

TEST(USDMesh, FacesBecomeOneElementPerCornerCountAndBadFacesAreDropped) {
  // Six points make 0 to 5 the valid indices, so the face 0 1 6 in the first case is dropped. Its
  // three corners are still skipped, otherwise the last quad would start at the wrong place and
  // not read 1 4 5 2.
  const std::vector<double> points{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
  struct Element {
    PrimitiveType type;
    std::int64_t faces;
    std::vector<std::uint32_t> indices;
  };
  const struct {
    const char* what;
    std::vector<std::int64_t> counts;
    std::vector<std::int64_t> indices;
    std::vector<Element> elements;
  } cases[] = {
      {"triangles, quads and a pentagon; a face of two corners and one beyond the points dropped",
       {3, 4, 2, 5, 3, 4},
       {0, 1, 2, 0, 1, 2, 3, 4, 5, 0, 1, 4, 5, 2, 0, 1, 6, 1, 4, 5, 2},
       {{PrimitiveType::triangles, 1, {0, 1, 2}},
        {PrimitiveType::polygon, 2, {0, 1, 2, 3, 1, 4, 5, 2}},
        {PrimitiveType::polygon, 1, {0, 1, 4, 5, 2}}}},
      {"a negative count ends the faces",
       {3, -1, 3},
       {0, 1, 2, 1, 4, 5},
       {{PrimitiveType::triangles, 1, {0, 1, 2}}}},
      {"a face running past the indices ends them",
       {3, 4},
       {0, 1, 2, 1, 4, 5},
       {{PrimitiveType::triangles, 1, {0, 1, 2}}}},
      {"no faces", {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Built built =
        build({doubles("points", "point3f[]", points), integers("faceVertexCounts", c.counts),
               integers("faceVertexIndices", c.indices)});
    // This has to stop the test on a mismatch, since the loop below indexes the built elements by
    // the expected count.
    ASSERT_EQ(built.geometry->elements.size(), c.elements.size()) << c.what;
    for (std::size_t e = 0; e < c.elements.size(); ++e) {
      const PlatformScene::GeometryElement& element = built.geometry->elements[e];
      EXPECT_EQ(element.primitiveType, c.elements[e].type) << c.what;
      EXPECT_EQ(element.primitiveCount, c.elements[e].faces) << c.what;
      EXPECT_EQ(element.bytesPerIndex, 4) << c.what;
      EXPECT_EQ(elementIndices(element), c.elements[e].indices) << c.what;
    }
    EXPECT_TRUE(built.geometry->materials.empty()) << c.what;
  }
}

TEST(USDMesh, LeftHandedMeshesAreWoundTheOtherWay) {
  const Built built = build(withMore(twoFaces(), {token("orientation", "leftHanded")}));
  // The first corner stays in place and the rest run backwards, so 1 4 2 becomes 1 2 4. The
  // vertices are shared points here, so only the index order changes.
  EXPECT_EQ(elementIndices(built.geometry->elements[0]), (std::vector<std::uint32_t>{1, 2, 4}));
  EXPECT_EQ(elementIndices(built.geometry->elements[1]), (std::vector<std::uint32_t>{0, 3, 2, 1}));
}

// A family other than the default makes a subset that isMaterialSubset rejects, even though its
// elements are faces.
Prim subset(std::string name, std::vector<std::int64_t> faces,
            std::string family = "materialBind") {
  return def("GeomSubset", std::move(name),
             {token("elementType", "face"), token("familyName", std::move(family)),
              integers("indices", std::move(faces))});
}

TEST(USDMesh, MaterialSubsetsGetElementsOfTheirOwn) {
  // Three triangles.
  std::vector<Attribute> triangles{
      doubles("points", "point3f[]", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}),
      integers("faceVertexCounts", {3, 3, 3}),
      integers("faceVertexIndices", {0, 1, 2, 0, 2, 3, 1, 2, 3})};
  MemoryStageFiles files;
  files.layers["root.usda"] = layer(
      {def("Mesh", "M", triangles,
           {subset("A", {2, 0}), subset("B", {1, 2, 7, -1}), subset("Other", {1}, "partition")})});
  const Stage stage = composeStage(files);
  const StagePrim& mesh = *stage.prim("/M");
  // The three materials have equal contents and are told apart by address, which is what comparing
  // shared pointers does.
  const auto red = std::make_shared<const PlatformScene::Material>();
  const auto blue = std::make_shared<const PlatformScene::Material>();
  const auto unbound = std::make_shared<const PlatformScene::Material>();
  MeshMaterials materials;
  for (const StagePrim& child : mesh.children) {
    if (isMaterialSubset(child)) {
      materials.subsets.emplace_back(&child, child.name == "A" ? red : nullptr);
    }
  }
  // The subset of the "partition" family has been filtered out, so it neither claims face 1 nor
  // adds to the index charge.
  ASSERT_EQ(materials.subsets.size(), 2u);
  // No face is left over for the mesh's own material, so blue must not appear in the result.
  // Subset B, which has none, falls back to unbound and not to blue.
  materials.mesh = blue;
  materials.unbound = unbound;
  MeshBudget budget{100, 100};
  const auto geometry = meshGeometry(mesh, materials, std::vector<std::string>{"st"}, budget);
  // A face in two subsets belongs to the first; faces outside the mesh are ignored; no face is
  // left for the mesh's own element.
  ASSERT_EQ(geometry->elements.size(), 2u);
  // Faces 0 and 2 appear in mesh order although subset A lists them as 2, 0, because the faces are
  // walked once and the subsets only assign groups.
  EXPECT_EQ(elementIndices(geometry->elements[0]), (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(elementIndices(geometry->elements[1]), (std::vector<std::uint32_t>{0, 2, 3}));
  // A subset without a material gets the one for faces nothing binds.
  EXPECT_EQ(geometry->materials,
            (std::vector<std::shared_ptr<const PlatformScene::Material>>{red, unbound}));
  EXPECT_EQ(budget.points, 96);
  // Nine corners, and the six face numbers of the two material subsets, which are scanned.
  EXPECT_EQ(budget.faceVertexIndices, 85);
}

TEST(USDMesh, EveryNamedTextureSetHasItsPlace) {
  // The type name float2[] does not end in a letter that tupleSize reads, so no width is declared
  // and the ten values are accepted as five pairs.
  const Attribute uv2 =
      doubles("primvars:uv2", "float2[]", {0, 0, 1, 0, 1, 1, 0, 1, 2, 0}, "vertex");
  const Built onlySecond = build(withMore(twoFaces(), {uv2}), {}, {"st", "uv2", "uv3"});
  const auto sets = onlySecond.geometry->sourcesForSemantic(Semantic::texcoord);
  ASSERT_EQ(sets.size(), 2u);
  // The missing first set keeps a source of no vectors, so uv2 stays at index 1, the position of
  // its name. The missing uv3 comes after the last set present and gets no source.
  EXPECT_EQ(sets[0]->vectorCount, 0);
  EXPECT_EQ(sets[1]->vectorCount, 5);
  const Built none = build(twoFaces(), {}, {"st", "uv2"});
  EXPECT_TRUE(none.geometry->sourcesForSemantic(Semantic::texcoord).empty());
}

TEST(USDMesh, BudgetsAreChargedBeforeAnythingIsMade) {
  EXPECT_THROW(build(twoFaces(), {}, {"st"}, MeshBudget{4, 100}),
               GLTFPackageResources::ResourceLimit);
  EXPECT_THROW(build(twoFaces(), {}, {"st"}, MeshBudget{100, 6}),
               GLTFPackageResources::ResourceLimit);
  // A budget equal to the need, five points and seven corners, is accepted, because charge throws
  // only when the amount exceeds what is left.
  EXPECT_NO_THROW(build(twoFaces(), {}, {"st"}, MeshBudget{5, 7}));
  // Faces without corners still take their share.
  const std::vector<Attribute> emptyFaces{
      doubles("points", "point3f[]", {0, 0, 0, 1, 0, 0, 1, 1, 0}),
      integers("faceVertexCounts", std::vector<std::int64_t>(1000, 0)),
      integers("faceVertexIndices", {})};
  // A thousand faces without corners are charged as a thousand indices, the larger of the corner
  // and face counts, because each face is still walked.
  EXPECT_THROW(build(emptyFaces, {}, {"st"}, MeshBudget{100, 500}),
               GLTFPackageResources::ResourceLimit);
  EXPECT_NO_THROW(build(emptyFaces, {}, {"st"}, MeshBudget{100, 1000}));
  // So do the entries of an index list longer than its interpolation needs.
  std::vector<Attribute> longIndices = twoFaces();
  // The mesh has no displayColor values, yet the list is charged by its length alone, before any
  // primvar is read.
  longIndices.push_back(
      integers("primvars:displayColor:indices", std::vector<std::int64_t>(900, 0)));
  // Five points fit exactly, so the index budget is the one that fails: 7 corners and 900 list
  // entries make 907, over 600.
  EXPECT_THROW(build(longIndices, {}, {"st"}, MeshBudget{5, 600}),
               GLTFPackageResources::ResourceLimit);
  // A mesh without points has no sources, which the import reports as such.
  const Built empty =
      build({integers("faceVertexCounts", {3}), integers("faceVertexIndices", {0, 1, 2})});
  EXPECT_TRUE(empty.geometry->sources.empty());
  // The face lists are present, but meshGeometry returns as soon as it finds no points, before it
  // charges the budget or sorts any face.
  EXPECT_TRUE(empty.geometry->elements.empty());
}

}  // namespace
}  // namespace Tessaria
