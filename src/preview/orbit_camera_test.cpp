#include "preview/orbit_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Tessaria {
namespace {

Vec3f eyeOf(const OrbitCamera& camera) {
  const Matrix4f m = camera.transform();
  return {m[12], m[13], m[14]};
}

TEST(OrbitCamera, StartsWhereTheNodeStandsAndOrbitsAtItsDistance) {
  OrbitCamera camera;
  camera.reset(lookAtTransform({3, 4, 5}, {1, 1, 1}), {1, 1, 1});
  const Vec3f eye = eyeOf(camera);
  EXPECT_NEAR(eye.x, 3, 1e-4);
  EXPECT_NEAR(eye.y, 4, 1e-4);
  EXPECT_NEAR(eye.z, 5, 1e-4);
  camera.orbit(200, -50, 400);
  const Vec3f turned = eyeOf(camera);
  const float dx = turned.x - 1, dy = turned.y - 1, dz = turned.z - 1;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), camera.distance(), 1e-4);
  // Far past the pole the pitch stops short of it, so the view never flips.
  camera.orbit(0, 1e6f, 400);
  EXPECT_LT(eyeOf(camera).y - 1, camera.distance());
}

TEST(OrbitCamera, ZoomsWithinItsLimitsAndPansTheTarget) {
  OrbitCamera camera;
  camera.reset(lookAtTransform({0, 0, 10}, {0, 0, 0}), {0, 0, 0});
  camera.zoom(2);
  EXPECT_NEAR(camera.distance(), 5, 1e-5);
  camera.zoom(0);
  camera.zoom(std::nanf(""));
  EXPECT_NEAR(camera.distance(), 5, 1e-5);
  camera.zoom(1e9f);
  EXPECT_EQ(camera.distance(), OrbitCamera::minDistance);
  camera.reset(lookAtTransform({0, 0, 10}, {0, 0, 0}), {0, 0, 0});
  // Dragging right by half the height at 90° moves the target left by the distance.
  camera.pan(50, 0, 100, 90);
  EXPECT_NEAR(camera.target().x, -10, 1e-3);
  EXPECT_NEAR(camera.target().y, 0, 1e-4);
}

}  // namespace
}  // namespace Tessaria
