/*
 * Keeps the camera as a target, a distance and two angles, and works out the eye position only
 * when the transform is asked for. Resetting turns a camera position into these values; orbiting
 * changes the angles, panning the target and zooming the distance. The clamps on pitch and
 * distance keep the eye off the target and off the vertical through it.
 */
#include "preview/orbit_camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tessaria {

namespace {

constexpr float pitchLimit = 89.0f * std::numbers::pi_v<float> / 180.0f;

}  // namespace

void OrbitCamera::reset(const Matrix4f& cameraTransform, const Vec3f& target) noexcept {
  target_ = target;
  const Vec3f offset{cameraTransform[12] - target.x, cameraTransform[13] - target.y,
                     cameraTransform[14] - target.z};
  const float length =
      std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  distance_ = std::clamp(std::isfinite(length) ? length : 1.0f, minDistance, maxDistance);
  yaw_ = std::atan2(offset.x, offset.z);
  // The floor on the length avoids dividing by zero: a camera on its target gets pitch 0 and yaw
  // 0, and so looks from +z.
  pitch_ = std::clamp(std::asin(std::clamp(offset.y / std::max(length, 1e-6f), -1.0f, 1.0f)),
                      -pitchLimit, pitchLimit);
}

void OrbitCamera::orbit(float dxPixels, float dyPixels, float viewportWidth) noexcept {
  const float perPixel = std::numbers::pi_v<float> / std::max(viewportWidth, 1.0f);
  yaw_ -= dxPixels * perPixel;
  pitch_ = std::clamp(pitch_ + dyPixels * perPixel, -pitchLimit, pitchLimit);
}

void OrbitCamera::pan(float dxPixels, float dyPixels, float viewportHeight,
                      double fieldOfViewDegrees) noexcept {
  // World units per pixel at the target's depth.
  const auto halfHeight = static_cast<float>(
      distance_ * std::tan(fieldOfViewDegrees * std::numbers::pi / 360.0));
  // At distance 10, 90° and 100 pixels of height, half the height is 10 units, so a pixel is 0.2
  // and a drag of 50 pixels moves the target by 10.
  const float perPixel = 2 * halfHeight / std::max(viewportHeight, 1.0f);
  const Matrix4f m = transform();
  const Vec3f right{m[0], m[1], m[2]};
  const Vec3f up{m[4], m[5], m[6]};
  target_ = {target_.x + (-dxPixels * right.x + dyPixels * up.x) * perPixel,
             target_.y + (-dxPixels * right.y + dyPixels * up.y) * perPixel,
             target_.z + (-dxPixels * right.z + dyPixels * up.z) * perPixel};
}

void OrbitCamera::zoom(float factor) noexcept {
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  distance_ = std::clamp(distance_ / factor, minDistance, maxDistance);
}

Matrix4f OrbitCamera::transform() const noexcept {
  // The inverse of the angles taken in reset: yaw 0 and pitch 0 put the eye on +z from the target.
  const Vec3f eye{target_.x + distance_ * std::cos(pitch_) * std::sin(yaw_),
                  target_.y + distance_ * std::sin(pitch_),
                  target_.z + distance_ * std::cos(pitch_) * std::cos(yaw_)};
  return lookAtTransform(eye, target_);
}

}  // namespace Tessaria
