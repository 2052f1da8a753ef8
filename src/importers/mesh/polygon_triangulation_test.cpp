#include "importers/mesh/polygon_triangulation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>

#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace OBJLoader;

std::vector<OBJFaceVertex> cornersOf(std::initializer_list<std::int32_t> indices) {
  std::vector<OBJFaceVertex> corners;
  for (const std::int32_t index : indices) corners.push_back({index, -1, -1});
  return corners;
}

using IndexTriangle = std::array<std::int32_t, 3>;

std::vector<IndexTriangle> cut(const std::vector<OBJFaceVertex>& corners,
                               const std::vector<Vec3f>& positions) {
  std::vector<IndexTriangle> out;
  for (const Triangle& t : triangulateFace(corners, positions)) {
    out.push_back({t[0].vertexIndex, t[1].vertexIndex, t[2].vertexIndex});
  }
  return out;
}

float area2D(const std::vector<IndexTriangle>& triangles, const std::vector<Vec3f>& p) {
  float sum = 0;
  for (const IndexTriangle& t : triangles) {
    const Vec3f &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    sum += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  return sum;
}

TEST(PolygonTriangulationTest, Cases) {
  const std::vector<Vec3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Vec3f> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  const std::vector<Vec3f> tiny = {{0, 0, 0}, {1e-4f, 0, 0}, {1e-4f, 1e-4f, 0}, {0, 1e-4f, 0}};
  const std::vector<Vec3f> wall = {{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}};
  // A dart: corner 0 turns against the face.
  const std::vector<Vec3f> dart = {{1, 0.5f, 0}, {2, 0, 0}, {1, 2, 0}, {0, 0, 0}};
  struct Case {
    const char* name;
    std::vector<OBJFaceVertex> corners;
    const std::vector<Vec3f>* positions;
    std::vector<IndexTriangle> triangles;
  };
  const std::vector<Case> cases = {
      {"unit square", cornersOf({0, 1, 2, 3}), &square, {{3, 0, 1}, {1, 2, 3}}},
      {"clockwise square", cornersOf({3, 2, 1, 0}), &square, {{0, 3, 2}, {2, 1, 0}}},
      {"repeats clean away", cornersOf({1, 1, 2, 3, 3, 1}), &square, {{1, 2, 3}}},
      {"bad index dropped, three collinear kept", cornersOf({0, 1, 9, 2}), &line, {{0, 1, 2}}},
      {"collinear quad", cornersOf({0, 1, 2, 3}), &line, {}},
      {"tiny quad", cornersOf({0, 1, 2, 3}), &tiny, {}},
      {"plane x = 5", cornersOf({0, 1, 2, 3}), &wall, {{3, 0, 1}, {1, 2, 3}}},
      {"two corners", cornersOf({0, 1}), &square, {}},
      // Quads, whichever corner turns against the face.
      {"dart, reflex corner first", cornersOf({0, 1, 2, 3}), &dart, {{0, 1, 2}, {0, 2, 3}}},
      {"dart, reflex corner second", cornersOf({3, 0, 1, 2}), &dart, {{2, 3, 0}, {0, 1, 2}}},
      {"dart, reflex corner third", cornersOf({2, 3, 0, 1}), &dart, {{2, 3, 0}, {2, 0, 1}}},
      {"dart, reflex corner last", cornersOf({1, 2, 3, 0}), &dart, {{0, 1, 2}, {2, 3, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(c.corners, *c.positions), c.triangles) << c.name;
}

TEST(PolygonTriangulationTest, NonConvexHexagonKeepsItsNotch) {
  // An L: the notch is the square (1, 1)-(2, 2).
  const std::vector<Vec3f> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  const std::vector<IndexTriangle> triangles = cut(cornersOf({0, 1, 2, 3, 4, 5}), l);
  ASSERT_EQ(triangles.size(), 4u);
  EXPECT_FLOAT_EQ(area2D(triangles, l), 3.0f);
  for (const IndexTriangle& t : triangles) {
    const float cx = (l[t[0]].x + l[t[1]].x + l[t[2]].x) / 3;
    const float cy = (l[t[0]].y + l[t[1]].y + l[t[2]].y) / 3;
    EXPECT_FALSE(cx > 1 && cy > 1) << "a triangle covers the notch";
  }
}

float unsignedArea2D(const std::vector<IndexTriangle>& triangles, const std::vector<Vec3f>& p) {
  float sum = 0;
  for (const IndexTriangle& t : triangles) sum += std::fabs(area2D({t}, p));
  return sum;
}

TEST(PolygonTriangulationTest, RepeatedCornersKeepTheArea) {
  // A 4 × 4 square with a 2 × 2 hole, written as one polygon: round the outside, over a bridge
  // to the hole, round the hole the other way and back over the bridge.
  const std::vector<Vec3f> ring = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                   {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
  const std::vector<IndexTriangle> cutRing = cut(cornersOf({0, 1, 2, 3, 0, 4, 7, 6, 5, 4}), ring);
  EXPECT_FLOAT_EQ(area2D(cutRing, ring), 12.0f);
  EXPECT_FLOAT_EQ(unsignedArea2D(cutRing, ring), 12.0f);
  for (const IndexTriangle& t : cutRing) {
    const float cx = (ring[t[0]].x + ring[t[1]].x + ring[t[2]].x) / 3;
    const float cy = (ring[t[0]].y + ring[t[1]].y + ring[t[2]].y) / 3;
    EXPECT_FALSE(cx > 1 && cx < 3 && cy > 1 && cy < 3) << "a triangle covers the hole";
  }

  // A face that goes round its square 50 times (one long line of corners): every round adds
  // the square once, none is lost.
  const std::vector<Vec3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<OBJFaceVertex> rounds;
  for (int i = 0; i < 50; ++i) {
    for (const std::int32_t k : {0, 1, 2, 3}) rounds.push_back({k, -1, -1});
  }
  const std::vector<IndexTriangle> cutRounds = cut(rounds, square);
  EXPECT_FLOAT_EQ(area2D(cutRounds, square), 50.0f);

  // A polygon that crosses itself (a bow tie) has no ear for its last cut: still nothing lost.
  const std::vector<Vec3f> bow = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}, {-1, 1, 0}};
  EXPECT_GT(unsignedArea2D(cut(cornersOf({0, 1, 2, 3, 4}), bow), bow), 2.0f);
}

TEST(PolygonTriangulationTest, HugeConcaveFacesKeepTheirShapeAndLongClippingIsCancellable) {
  // A star of 100,000 corners, every other one pulled in: a fan from one corner would cover its
  // notches, so the triangles' areas would add up to more than the star's.
  constexpr int n = 100'000;
  std::vector<Vec3f> star;
  std::vector<OBJFaceVertex> corners;
  for (int i = 0; i < n; ++i) {
    const double angle = static_cast<double>(i) * 6.283185307179586 / n;
    const double radius = i % 2 == 0 ? 1000.0 : 900.0;
    star.push_back({static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle)), 0});
    corners.push_back({i, -1, -1});
  }
  double starArea = 0;
  for (int i = 0; i < n; ++i) {
    const Vec3f& a = star[static_cast<std::size_t>(i)];
    const Vec3f& b = star[static_cast<std::size_t>((i + 1) % n)];
    starArea += (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y) / 2;
  }
  const std::vector<IndexTriangle> triangles = cut(corners, star);
  // Slivers along the rim that single precision sees as lines are dropped; they hold no area.
  EXPECT_GE(triangles.size(), static_cast<std::size_t>(n * 9 / 10));
  EXPECT_LE(triangles.size(), static_cast<std::size_t>(n - 2));
  double covered = 0;
  for (const IndexTriangle& t : triangles) {
    const Vec3f &a = star[t[0]], &b = star[t[1]], &c = star[t[2]];
    const double twice = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    EXPECT_GT(twice, 0) << "a triangle turned against the face";
    covered += std::fabs(twice) / 2;
  }
  EXPECT_NEAR(covered, starArea, starArea * 1e-4);

  std::stop_source stop;
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  std::vector<OBJFaceVertex> some(corners.begin(), corners.begin() + 900);
  EXPECT_THROW(triangulateFace(some, star), CancellationError);
}

TEST(PolygonTriangulationTest, AFaceThatRepeatsThreePointsEndsWithoutStalling) {
  // 36,000 corners round one triangle again and again: every ear test would see the thousands of
  // corners piled on the ear's own corners. The work budget ends such a face early; what is cut
  // keeps the winding, and rounds of the triangle stay covered.
  const std::vector<Vec3f> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<OBJFaceVertex> corners;
  for (int i = 0; i < 36'000; ++i) corners.push_back({i % 3, -1, -1});
  const std::vector<IndexTriangle> cutRounds = cut(corners, triangle);
  EXPECT_FALSE(cutRounds.empty());
  EXPECT_GT(area2D(cutRounds, triangle), 0.0f);
}

TEST(PolygonTriangulationTest, Helpers) {
  EXPECT_EQ(polygonNormal(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}}), (Vec3f{0, 0, 1}));
  const std::vector<Vec3f> wall = {{5, 0, 0}, {5, 1, 0}, {5, 1, 1}};
  EXPECT_EQ(projectPolygon(wall), (std::vector<Vec2f>{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(cleanPolygon(cornersOf({2, 2, -1, 7, 3, 2}), 5), cornersOf({2, 3}));
}

}  // namespace
}  // namespace Tessaria
