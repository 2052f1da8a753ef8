#include "meshing/shapes/plate_emitter.hpp"

#include <gtest/gtest.h>

#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::quadsOf;

std::vector<std::string> keysOf(const MeshData& mesh) {
  std::vector<std::string> keys;
  for (const auto& submesh : mesh.submeshes) keys.push_back(submesh.materialKey.text());
  return keys;
}

// The box-faces form of the face-suffixed box: one key for every face, a rectangle per face.
void appendBoxFaces(const ShapeInput& in, MeshSink& sink, std::string_view key, const Vec3f& min,
                    const Vec3f& max, const BoxFaceRects& rects) {
  appendFaceSuffixedBox(in, sink, BoxFaceMaterials::all(key), rects, min, max);
}

TEST(BoxFaces, PresentFacesOnlyInTheirOrderWithTheirRectangles) {
  MeshData mesh;
  MeshSink sink(mesh);
  const ShapeInput in{{0, 0, 0}, "k", "k", 1, {}};
  appendBoxFaces(in, sink, "k", {0, 0, 0}, {1, 1, 1}, {});
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.submeshes.empty());

  const PixelRect r{13, 4, 15, 6};
  const BoxFaceRects all = BoxFaceRects::all(r);
  appendBoxFaces(in, sink, "k", {7.0F / 16, 0, 7.0F / 16}, {9.0F / 16, 1, 9.0F / 16}, all);
  EXPECT_EQ(mesh.positions.size(), 24U);
  EXPECT_EQ(keysOf(mesh),
            (std::vector<std::string>{"k|ny", "k|py", "k|nx", "k|px", "k|nz", "k|pz"}));
  const auto down = quadsOf(mesh)[0];
  const std::array<Vec2f, 4> uvs{Vec2f{0.8125F, 0.25F}, Vec2f{0.8125F, 0.375F},
                                 Vec2f{0.9375F, 0.375F}, Vec2f{0.9375F, 0.25F}};
  EXPECT_EQ(down.uvs, uvs);
  EXPECT_EQ(down.corners[1], (Vec3f{9.0F / 16, 0, 7.0F / 16}));
  // A second box under the same key joins the six submeshes; a face left out adds nothing.
  BoxFaceRects some = all;
  some.up.reset();
  appendBoxFaces(in, sink, "k", {0, 0, 0}, {1, 1, 1}, some);
  EXPECT_EQ(mesh.submeshes.size(), 6U);
  EXPECT_EQ(mesh.submeshes[1].indices.size(), 6U);
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 12U);

  MeshData placed;
  MeshSink placedSink(placed);
  const ShapeInput far{{-3, 64, 5}, "k", "k", 0.5F, {}};
  appendBoxFaces(far, placedSink, "k", {0.25F, 0, 0}, {1, 1, 1}, all);
  EXPECT_FLOAT_EQ(placed.positions[0].x, -1.375F);
}

TEST(OrientedPlate, FacesKeysTextureCoordinatesAndBands) {
  MeshData mesh;
  MeshSink sink(mesh);
  const ShapeInput in{{0, 0, 0}, "s", "s", 1, {}};
  appendOrientedPlate(in, sink, "s", {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(keysOf(mesh),
            (std::vector<std::string>{"s|ny", "s|py", "s|nx", "s|px", "s|nz", "s|pz"}));
  EXPECT_EQ(mesh.submeshes[1].indices, (std::vector<std::uint32_t>{4, 5, 6, 4, 6, 7}));
  appendOrientedPlate(in, sink, "s", {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(mesh.submeshes.size(), 6U);
  EXPECT_EQ(mesh.submeshes[0].indices[6], 24U);

  // A carpet at (2, 5, −1), scale 0.5: top at (5 + 1/16) / 2, sides v 0.9375 below, 1 above.
  MeshData carpet;
  MeshSink carpetSink(carpet);
  const ShapeInput at{{2, 5, -1}, "c", "c", 0.5F, {}};
  appendOrientedPlate(at, carpetSink, "c", {0, 0, 0}, {1, 0.0625F, 1}, SideBand{0.9375F, 1});
  const auto quads = quadsOf(carpet);
  EXPECT_FLOAT_EQ(quads[1].corners[0].y, 2.53125F);
  for (std::size_t f = 2; f < 6; ++f) {
    EXPECT_FLOAT_EQ(quads[f].uvs[0].y, 0.9375F) << f;
    EXPECT_FLOAT_EQ(quads[f].uvs[1].y, 1) << f;
  }

  // A post from 7/16 to 9/16 shows the middle eighth of its texture; a bottom slab 0.5 to 1.
  MeshData post;
  MeshSink postSink(post);
  appendOrientedPlate(in, postSink, "p", {7.0F / 16, 0, 7.0F / 16}, {9.0F / 16, 0.5F, 9.0F / 16});
  const auto north = quadsOf(post)[4];
  EXPECT_EQ(north.uvs, (std::array<Vec2f, 4>{Vec2f{7.0F / 16, 0.5F}, Vec2f{7.0F / 16, 1},
                                             Vec2f{9.0F / 16, 1}, Vec2f{9.0F / 16, 0.5F}}));
  // The bottom face carries the top face's coordinates while its corners run the other way, but
  // for the top's v, which grows toward north.
  EXPECT_EQ(orientedFaceUvs(VoxelFace::py, quadsOf(post)[0].uvs), quadsOf(post)[1].uvs);
}

TEST(FaceNames, FromNormals) {
  struct Case {
    Vec3f n;
    std::string_view dominant;
    std::string_view threshold;
  };
  for (const Case& c : {Case{{0.6F, 0.6F, 0}, "py", "px"}, Case{{-0.6F, 0, -0.6F}, "nx", "nx"},
                        Case{{0.3F, -0.4F, 0.3F}, "ny", "nz"}, Case{{0, 0, 1}, "pz", "pz"}}) {
    EXPECT_EQ(dominantFaceName(c.n), c.dominant);
    EXPECT_EQ(thresholdFaceName(c.n), c.threshold);
  }
  // A quad without area falls back to up; a tiny one keeps its direction.
  EXPECT_EQ(quadNormal({Vec3f{0, 0, 0}, Vec3f{1, 0, 0}, Vec3f{2, 0, 0}, Vec3f{0, 0, 0}}),
            (Vec3f{0, 1, 0}));
  const Vec3f tiny =
      quadNormal({Vec3f{0, 0, 0}, Vec3f{0, 1e-3F, 0}, Vec3f{1e-3F, 1e-3F, 0}, Vec3f{1e-3F, 0, 0}});
  EXPECT_NEAR(tiny.z, -1, 1e-5);
}

}  // namespace
}  // namespace Tessaria
