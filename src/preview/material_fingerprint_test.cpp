/*
 * Checks that equal scenes give equal fingerprints and that a changed texel, material order, wrap
 * mode, blend mode or subtree root gives another one. The scenes come from one builder that makes
 * fresh materials on each call, so a test can alter one scene without touching the base. The
 * number format that the hashed text rests on is checked separately.
 */
#include "preview/material_fingerprint.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace Tessaria {
namespace {

// Two nodes under a group, each with one textured material.
RenderScene twoNodeScene(std::uint8_t firstTexel = 10, bool swapped = false) {
  RenderScene scene;
  const std::int32_t group = scene.addNode(RenderNode{});
  for (int i = 0; i < 2; ++i) {
    const int which = swapped ? 1 - i : i;
    auto image = std::make_shared<Image>(Image::transparent(2, 2));
    // Four bytes for each of the 2 × 2 pixels. Only the first byte tells the two textures apart.
    image->pixels.assign(16, 255);
    image->pixels[0] = which == 0 ? firstTexel : 99;
    auto material = std::make_shared<RenderMaterial>();
    material->diffuseTexture = image;
    auto geometry = std::make_shared<RenderGeometry>();
    geometry->materials.push_back(material);
    RenderNode node;
    node.geometry = geometry;
    // The root is node 0 and the group node 1, so the textured nodes are 2 and 3, the indices used
    // below.
    scene.addNode(std::move(node), group);
  }
  return scene;
}

TEST(MaterialFingerprint, IsStableForEqualScenesAndFollowsEachChange) {
  const std::string base = snapshotSceneMaterials(twoNodeScene(), RenderScene::root);
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(snapshotSceneMaterials(twoNodeScene(), RenderScene::root), base);
  EXPECT_NE(snapshotSceneMaterials(twoNodeScene(11), RenderScene::root), base);
  // The same two materials in the other order: the hash follows scene order, not just the set.
  EXPECT_NE(snapshotSceneMaterials(twoNodeScene(10, true), RenderScene::root), base);
  RenderScene wrapped = twoNodeScene();
  wrapped.node(2).geometry->materials[0]->wrapT = RenderWrapMode::clamp;
  EXPECT_NE(snapshotSceneMaterials(wrapped, RenderScene::root), base);
  RenderScene blended = twoNodeScene();
  blended.node(3).geometry->materials[0]->blend = RenderBlendMode::replace;
  EXPECT_NE(snapshotSceneMaterials(blended, RenderScene::root), base);
  // Only the subtree counts: the second node alone differs from the whole.
  EXPECT_NE(snapshotSceneMaterials(twoNodeScene(), 3), base);
  // The changed texel belongs to node 2, outside the subtree of node 3.
  EXPECT_EQ(snapshotSceneMaterials(twoNodeScene(11), 3), snapshotSceneMaterials(twoNodeScene(), 3));
  // No materials: the digest of nothing.
  EXPECT_EQ(snapshotSceneMaterials(RenderScene{}, RenderScene::root),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(MaterialFingerprint, WritesNumbersShortestWithAFraction) {
  struct Case {
    double value;
    std::string text;
  };
  // The widened 0.1f shows the digits a float matrix element gets, since it is written as a
  // double.
  for (const Case& c : {Case{1, "1.0"}, Case{0.82, "0.82"}, Case{-2, "-2.0"},
                        Case{double(0.1f), "0.10000000149011612"}, Case{1e-5, "1e-05"}}) {
    EXPECT_EQ(fingerprintNumber(c.value), c.text);
  }
  EXPECT_EQ(matrixElements(identityMatrix4f)[5], 1.0);
}

}  // namespace
}  // namespace Tessaria
