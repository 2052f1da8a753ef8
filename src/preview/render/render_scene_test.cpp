/*
 * Pins down the behaviour of the scene tree without making a renderer. Nodes are addressed by
 * index, and adding or removing one can move the others, so the tests look nodes up again by name
 * after such a change. The later tests cover bounds and projection through nested transforms, and
 * the choice between 16-bit and 32-bit indices.
 */
#include "preview/render/render_scene.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace Tessaria {
namespace {

RenderNode named(std::string name) {
  RenderNode node;
  node.name = std::move(name);
  return node;
}

// Compares by name because a child's index may change when a node is inserted before it.
std::vector<std::string> namesOf(const RenderScene& scene, std::int32_t parent) {
  std::vector<std::string> names;
  for (const std::int32_t child : scene.children(parent)) names.push_back(scene.node(child).name);
  return names;
}

TEST(RenderScene, KeepsChildrenInTheOrderAddedAndParentsBeforeChildren) {
  RenderScene scene;
  const std::int32_t a = scene.addNode(named("a"));
  scene.addNode(named("b"));
  // Added to the first node after the second exists: it moves in before "b".
  scene.addNode(named("a1"), a);
  scene.addNode(named("a2"), a);
  EXPECT_EQ(namesOf(scene, RenderScene::root), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(namesOf(scene, scene.find("a")), (std::vector<std::string>{"a1", "a2"}));
  // Starts past the root, which has no parent. The renderer multiplies opacity down the tree in
  // one forward pass, so a parent must come before its children.
  for (std::int32_t i = 1; i < scene.nodeCount(); ++i) {
    EXPECT_LT(scene.node(i).parent, i);
  }
  // A parent index outside the scene is refused, not attached to the root.
  EXPECT_THROW(scene.addNode(named("x"), 99), std::out_of_range);
}

TEST(RenderScene, ClonesShareGeometryAndRemovalTakesTheSubtree) {
  RenderScene scene;
  auto geometry = std::make_shared<RenderGeometry>();
  RenderNode model = named("model");
  model.geometry = geometry;
  const std::int32_t m = scene.addNode(std::move(model));
  scene.addNode(named("part"), m);
  scene.addNode(named("after"));
  // A clone under the node itself copies the subtree as it was before.
  const std::int32_t copy = scene.cloneNode(scene.find("model"), scene.find("model"));
  EXPECT_EQ(scene.node(copy).geometry, geometry);
  // The copy is added after the existing child, and its own children are just "part": it does not
  // contain itself.
  EXPECT_EQ(namesOf(scene, scene.find("model")), (std::vector<std::string>{"part", "model"}));
  EXPECT_EQ(namesOf(scene, copy), (std::vector<std::string>{"part"}));
  scene.removeNode(scene.find("model"));
  // Of six nodes, four go: the model, its part, the copy and the copy's part. The root and "after"
  // remain.
  EXPECT_EQ(scene.nodeCount(), 2);
  EXPECT_EQ(namesOf(scene, RenderScene::root), (std::vector<std::string>{"after"}));
  // Removing the root changes nothing.
  scene.removeNode(RenderScene::root);
  EXPECT_EQ(scene.nodeCount(), 2);
}

TEST(RenderScene, WorldBoundsAndProjectionFollowTheTransforms) {
  RenderScene scene;
  RenderNode group = named("group");
  group.transform = translationMatrix({10, 0, 0});
  const std::int32_t g = scene.addNode(std::move(group));
  auto sources = std::make_shared<RenderGeometrySources>();
  sources->positions = {{0, 0, 0}, {1, 2, 3}};
  auto geometry = std::make_shared<RenderGeometry>();
  geometry->sources = sources;
  RenderNode child;
  child.geometry = geometry;
  child.transform = rotationYMatrix(0);
  scene.addNode(std::move(child), g);
  const RenderBox box = scene.worldBounds(g);
  EXPECT_EQ(box.min, (Vec3f{10, 0, 0}));
  EXPECT_EQ(box.max, (Vec3f{11, 2, 3}));
  // The camera is not added yet, so the group holds all the geometry under the root.
  EXPECT_TRUE(scene.worldBounds(RenderScene::root).max == box.max);

  RenderNode camera;
  camera.camera = RenderCamera{90, 0.1, 100};
  camera.transform = lookAtTransform({0, 0, 5}, {0, 0, 0});
  const std::int32_t c = scene.addNode(std::move(camera));
  const auto centre = projectPoint(scene, c, 100, 50, {0, 0, 0});
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 50, 1e-3);
  EXPECT_NEAR(centre->y, 25, 1e-3);
  // A 90° vertical view at distance 5 spans ±5 in y: y = 5 is the top row.
  EXPECT_NEAR(projectPoint(scene, c, 100, 50, {0, 5, 0})->y, 0, 1e-3);
  // The camera stands at z = 5 looking toward z = 0, so z = 6 lies behind it and has no place in
  // the picture.
  EXPECT_FALSE(projectPoint(scene, c, 100, 50, {0, 0, 6}));
}

TEST(RenderElement, TakesSixteenBitIndicesUpTo65535) {
  struct Case {
    std::vector<std::uint32_t> indices;
    bool wide;
  };
  // 65535 is the largest value 16 bits hold, and 65536 needs the wide list. An empty list counts
  // as wide.
  for (const Case& c : {Case{{0, 1, 65535}, false}, Case{{0, 1, 65536}, true}, Case{{}, true}}) {
    const RenderElement element = RenderElement::fromIndices(c.indices);
    EXPECT_EQ(element.wide, c.wide);
    EXPECT_EQ(element.indexCount(), c.indices.size());
  }
}

}  // namespace
}  // namespace Tessaria
