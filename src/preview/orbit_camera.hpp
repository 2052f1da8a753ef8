// The on-screen preview's camera control without Qt: orbit about a target, pan across the view and
// zoom toward the target, starting from a scene's camera node.
#pragma once

#include "core/matrix4.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class OrbitCamera {
 public:
  // Takes over the node's position and its distance to `target`.
  void reset(const Matrix4f& cameraTransform, const Vec3f& target) noexcept;

  // Turns about the target by pixel movements: a full viewport width turns half a circle.
  void orbit(float dxPixels, float dyPixels, float viewportWidth) noexcept;
  // Moves target and camera across the view so the point under the cursor follows it.
  void pan(float dxPixels, float dyPixels, float viewportHeight, double fieldOfViewDegrees) noexcept;
  // A factor above 1 moves closer. The distance stays within [minDistance, maxDistance].
  void zoom(float factor) noexcept;

  Matrix4f transform() const noexcept;
  const Vec3f& target() const noexcept { return target_; }
  float distance() const noexcept { return distance_; }

  static constexpr float minDistance = 0.05f;
  static constexpr float maxDistance = 100000.0f;

 private:
  Vec3f target_;
  float distance_ = 1;
  // Radians: yaw about y from +z, pitch above the horizon (kept within ±89°).
  float yaw_ = 0;
  float pitch_ = 0;
};

}  // namespace Tessaria
