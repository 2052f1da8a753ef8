/*
 * Exercises the step from mesh data to scene geometry: cleaning vertex arrays, filtering
 * triangles, choosing index widths, splitting long submesh lists and measuring bounds. Most tests
 * build a small mesh by hand, pass it to addMeshNode with a fresh scene, then look the returned
 * node up to inspect its geometry or its children. Others call the helper functions directly,
 * where a rule can be seen without a scene.
 */
#include "preview/preview_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/error.hpp"

namespace Tessaria {
namespace {

// NaN compares unequal even to itself, so expectations on it go through std::isnan rather than
// EXPECT_EQ.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The smallest drawable mesh: three vertices, one triangle, no normals or uvs. Returned by value,
// so a test may damage its own copy.
MeshData triangleMesh() {
  MeshData mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.submeshes.push_back({MaterialKey::parse("minecraft:stone|pz"), {0, 1, 2}});
  return mesh;
}

TEST(PreviewGeometry, GivesAnEmptyNodeWhenNothingIsDrawable) {
  MeshData allNaN = triangleMesh();
  for (Vec3f& p : allNaN.positions) p = {nan, nan, nan};
  MeshData outOfRange = triangleMesh();
  // Index 3 is one past the last of three vertices, which removes the only triangle.
  outOfRange.submeshes[0].indices = {0, 1, 3};
  MeshData noSubmeshes = triangleMesh();
  noSubmeshes.submeshes.clear();
  for (const MeshData& mesh : {MeshData{}, allNaN, outOfRange, noSubmeshes}) {
    RenderScene scene;
    // The node index is usable even when nothing can be drawn; only its geometry stays unset.
    const std::int32_t node = addMeshNode(scene, RenderScene::root, mesh);
    EXPECT_FALSE(scene.node(node).geometry);
    EXPECT_TRUE(scene.children(node).empty());
  }
}

TEST(PreviewGeometry, ReplacesBadNumbersAndLeavesOutMismatchedArrays) {
  MeshData mesh = triangleMesh();
  mesh.positions[1] = {nan, 2, 3};
  mesh.normals = {{nan, nan, nan}, {0, 0, 1}, {std::numeric_limits<float>::infinity(), 0, 0}};
  mesh.uvs = {{0, 0}, {1, 0}};  // one short: left out
  const auto sources = makeGeometrySources(mesh);
  // Only the bad component is replaced; y and z survive.
  EXPECT_EQ(sources->positions[1], (Vec3f{0, 2, 3}));
  EXPECT_EQ(sources->normals[0], (Vec3f{0, 1, 0}));
  // Fits a per-component fallback of {0, 1, 0}: the infinite x becomes 0 and the finite y stays 0,
  // so the result is a zero vector rather than the up vector of normals[0].
  EXPECT_EQ(sources->normals[2], (Vec3f{0, 0, 0}));
  EXPECT_TRUE(sources->uvs.empty());
  // Two normals for three positions: the whole array goes, with no padding.
  mesh.normals.pop_back();
  EXPECT_TRUE(makeGeometrySources(mesh)->normals.empty());
}

TEST(PreviewGeometry, FiltersWholeValidTriangles) {
  struct Case {
    std::vector<std::uint32_t> indices;
    std::size_t vertexCount;
    std::vector<std::uint32_t> expected;
  };
  // In order: a seventh index that completes no triangle, a triangle dropped whole for its index
  // 3, no vertices at all, and no indices.
  for (const Case& c : {Case{{0, 1, 2, 2, 1, 0, 1}, 3, {0, 1, 2, 2, 1, 0}},
                        Case{{0, 1, 2, 0, 1, 3}, 3, {0, 1, 2}},
                        Case{{0, 1, 2}, 0, {}}, Case{{}, 3, {}}}) {
    EXPECT_EQ(filterValidTriangles(c.indices, c.vertexCount), c.expected);
  }
}

TEST(PreviewGeometry, GivesEachSubmeshAPlainMaterialAndNarrowIndicesWhereTheyFit) {
  MeshData mesh;
  // Makes 65536 the highest valid index, one more than 16 bits hold. Width is chosen per submesh
  // from its indices, so the one ending at 65535 stays narrow despite the large vertex count.
  mesh.positions.resize(65537);
  mesh.submeshes = {{MaterialKey::parse("a"), {0, 1, 65535}},
                    {MaterialKey::parse("empty"), {}},
                    {MaterialKey::parse("b"), {0, 1, 65536}}};
  RenderScene scene;
  const auto& geometry = scene.node(addMeshNode(scene, RenderScene::root, mesh)).geometry;
  ASSERT_TRUE(geometry);
  // The submesh without triangles loses its material too.
  ASSERT_EQ(geometry->elements.size(), 2u);
  EXPECT_FALSE(geometry->elements[0].wide);
  EXPECT_TRUE(geometry->elements[1].wide);
  ASSERT_EQ(geometry->materials.size(), 2u);
  // Position 1 is "b" because the empty submesh is skipped, which keeps materials in step with
  // elements.
  const RenderMaterial& material = *geometry->materials[1];
  EXPECT_EQ(material.name, "b");
  EXPECT_EQ(material.lighting, RenderLightingModel::blinn);
  EXPECT_EQ(material.diffuse, (RenderColor{1, 1, 1, 1}));
  EXPECT_EQ(material.wrapS, RenderWrapMode::repeat);
  EXPECT_EQ(material.magnification, RenderFilterMode::nearest);
  EXPECT_FALSE(material.doubleSided);
}

TEST(PreviewGeometry, ElementsOverASharedMeshLendItsWholeValidIndexLists) {
  auto mesh = std::make_shared<MeshData>();
  mesh->positions.resize(65537);
  // "bad" loses its first triangle, as 65537 is one past the last vertex; "partial" loses its lone
  // fourth index. Both still contain 65536, so their filtered copies stay wide.
  mesh->submeshes = {{MaterialKey::parse("wide"), {0, 1, 65536, 65536, 1, 2}},
                     {MaterialKey::parse("narrow"), {0, 1, 2}},
                     {MaterialKey::parse("bad"), {0, 1, 65537, 0, 1, 65536}},
                     {MaterialKey::parse("partial"), {0, 1, 65536, 2}}};
  RenderScene scene;
  const std::int32_t node =
      addMeshNode(scene, RenderScene::root, std::shared_ptr<const MeshData>(mesh));
  const auto& geometry = scene.node(node).geometry;
  ASSERT_TRUE(geometry);
  ASSERT_EQ(geometry->elements.size(), 4u);
  const std::vector<RenderElement>& elements = geometry->elements;
  // A whole valid 32-bit list is the mesh's own, not a copy.
  EXPECT_EQ(&elements[0].wideIndices(), &mesh->submeshes[0].indices);
  EXPECT_TRUE(elements[0].indices32.empty());
  EXPECT_EQ(elements[0].indexCount(), 6u);
  // Narrow lists are narrowed; lists with a bad index or a broken triangle are filtered copies.
  EXPECT_FALSE(elements[1].wide);
  EXPECT_EQ(elements[1].indices16, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_FALSE(elements[2].sharedIndices32);
  EXPECT_EQ(elements[2].wideIndices(), (std::vector<std::uint32_t>{0, 1, 65536}));
  EXPECT_FALSE(elements[3].sharedIndices32);
  EXPECT_EQ(elements[3].wideIndices(), (std::vector<std::uint32_t>{0, 1, 65536}));
  // The scene keeps the mesh it lends from.
  const std::vector<std::uint32_t>* lent = &mesh->submeshes[0].indices;
  // The address is taken before this, since mesh is null afterwards. From here the list lives only
  // through the scene's share of the mesh.
  mesh.reset();
  EXPECT_EQ(&geometry->elements[0].wideIndices(), lent);
  EXPECT_EQ(geometry->elements[0].wideIndices()[2], 65536u);
}

TEST(PreviewGeometry, SplitsPast384SubmeshesOverSharedSources) {
  // The last count that fits one node, the first that needs two, and one that needs three.
  for (const std::size_t count : {std::size_t{384}, std::size_t{385}, std::size_t{769}}) {
    MeshData mesh = triangleMesh();
    mesh.submeshes.assign(count, mesh.submeshes[0]);
    RenderScene scene;
    const std::int32_t node = addMeshNode(scene, RenderScene::root, mesh);
    const std::vector<std::int32_t> children = scene.children(node);
    if (count <= 384) {
      ASSERT_TRUE(scene.node(node).geometry);
      EXPECT_EQ(scene.node(node).geometry->materials.size(), count);
      EXPECT_TRUE(children.empty());
      continue;
    }
    EXPECT_FALSE(scene.node(node).geometry);
    // Rounds up: 385 gives 768 / 384 = 2 and 769 gives 1152 / 384 = 3.
    ASSERT_EQ(children.size(), (count + 383) / 384);
    // The remainder in the last child, 1 for both 385 and 769. Subtracting first makes an exact
    // multiple give 384 instead of 0.
    EXPECT_EQ(scene.node(children.back()).geometry->elements.size(), (count - 1) % 384 + 1);
    // Compares the pointers, so the children must share one set of vertex arrays, not equal
    // copies.
    EXPECT_EQ(scene.node(children.front()).geometry->sources,
              scene.node(children.back()).geometry->sources);
  }
}

TEST(PreviewGeometry, RefusesMoreVerticesThan32BitIndicesReach) {
  // Checking the bare count avoids allocating billions of vertices to reach the limit.
  EXPECT_NO_THROW(checkPositionCount(std::numeric_limits<std::uint32_t>::max()));
  EXPECT_THROW(checkPositionCount(std::uint64_t{1} << 32), LimitError);
}

TEST(MeshBounds, FollowsThePositionsAndHasFloors) {
  const MeshBounds empty = computeMeshBounds({});
  EXPECT_EQ(empty.size, (Vec3f{1, 1, 1}));
  EXPECT_EQ(empty.extent, 1);
  // Not half the unit cube's diagonal, which would be about 0.87: an empty mesh has its own fixed
  // radius.
  EXPECT_EQ(empty.radius, 0.5f);

  const MeshBounds single = computeMeshBounds({{2, 3, 4}});
  EXPECT_EQ(single.center, (Vec3f{2, 3, 4}));
  // A single point has zero size, so the floor keeps extent and radius above zero.
  EXPECT_EQ(single.extent, 0.001f);
  EXPECT_EQ(single.radius, 0.001f);

  // The NaN x is passed over, and that point's y and z lie inside the box of the other two.
  const MeshBounds box = computeMeshBounds({{0, 0, 0}, {2, 4, 1}, {nan, 1, 0}});
  EXPECT_EQ(box.center, (Vec3f{1, 2, 0.5f}));
  EXPECT_EQ(box.size, (Vec3f{2, 4, 1}));
  EXPECT_EQ(box.extent, 4);
  // Half the diagonal: 2² + 4² + 1² = 21.
  EXPECT_FLOAT_EQ(box.radius, std::sqrt(21.0f) / 2);

  // With no usable x at all, the axis stays NaN and carries into extent, which the floor does not
  // hide; the other axes are still measured.
  const MeshBounds unknownX = computeMeshBounds({{nan, 0, 0}, {nan, 1, 1}});
  EXPECT_TRUE(std::isnan(unknownX.min.x));
  EXPECT_TRUE(std::isnan(unknownX.extent));
  EXPECT_EQ(unknownX.size.y, 1);
}

}  // namespace
}  // namespace Tessaria
