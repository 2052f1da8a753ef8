// The eight view images of a model for a marketplace upload: front, front-left, left, back,
// right, front-right, top-front and top. Each view gets its own fitted camera, is rendered
// offscreen, cropped to the model, encoded as JPEG and returned with the record of how it was
// made (cameras, projection, bounds, crop, sizes, fingerprints).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/preview_geometry.hpp"
#include "preview/render/render_scene.hpp"
#include "preview/snapshot_images.hpp"

namespace Tessaria {

class OffscreenRenderer;

struct SnapshotView {
  std::string_view name;
  Vec3f direction;
  float heightFraction;
};

inline constexpr std::array<SnapshotView, 8> snapshotViews{{
    {"front", {0, 0.22f, 1}, 0.54f},
    {"front-left", {-0.82f, 0.3f, 0.82f}, 0.54f},
    {"left", {-1, 0.22f, 0}, 0.54f},
    {"back", {0, 0.22f, -1}, 0.54f},
    {"right", {1, 0.22f, 0}, 0.54f},
    {"front-right", {0.82f, 0.3f, 0.82f}, 0.54f},
    {"top-front", {0.28f, 1.1f, 0.55f}, 0.5f},
    {"top", {0.001f, 1, 0.001f}, 0.5f},
}};

inline constexpr std::string_view snapshotRendererVersion = "tessaria-marketplace-views-v1";
inline constexpr std::string_view snapshotCoordinateConvention =
    "right-handed Y-up; matrices column-major; camera looks along local -Z";
inline constexpr std::string_view snapshotCropConvention =
    "cropRect: snapshot pixels, origin top-left; fittedImageRect: output pixels, origin top-left";

// Who made the images; each text "unknown" when not given.
struct SnapshotProvenance {
  // ISO 8601; the time of the call (the same for all its views) when empty.
  std::string createdAt;
  std::string appVersion = "unknown";
  std::string appBuild = "unknown";
  std::string platform = "unknown";
};

struct SnapshotViewCreation {
  int schemaVersion = 1;
  SnapshotProvenance provenance;
  std::string rendererVersion;
  std::string materialProfileVersion;
  std::string coordinateConvention;
  std::string cropCoordinateConvention;
  std::optional<std::string> sourceArchiveSHA256;
  std::optional<std::string> materialFingerprintSHA256;
  std::array<double, 16> cameraWorldTransform{};
  std::array<double, 16> projectionTransform{};
  std::array<double, 3> boundsMin{};
  std::array<double, 3> boundsMax{};
  std::array<double, 4> cropRect{};
  std::array<double, 4> fittedImageRect{};
  std::array<double, 2> renderSize{};
  std::array<double, 2> outputSize{};
  double fieldOfViewDegrees = 0;
  double zNear = 0;
  double zFar = 0;
  double jpegQuality = snapshotJpegQuality;
};

struct SnapshotViewImage {
  std::string id;
  std::string imageData;
  SnapshotViewCreation creation;
};

// The side views render at: the requested size from 513 up, else 512.
std::int32_t snapshotRenderSide(std::int32_t requestedSize) noexcept;

// The camera node of one view, fitted with a 10 % margin at 42 degrees.
RenderNode makeSnapshotCamera(const SnapshotView& view, const MeshBounds& bounds);

// Renders the views in table order; a view whose encoding fails is left out, and a cancelled task
// (platform/cancellation) leaves out the rest. The scene's top-level camera nodes are replaced by
// the last view's camera.
std::vector<SnapshotViewImage> renderSnapshotViews(
    OffscreenRenderer& renderer, RenderScene& scene, std::int32_t requestedSize,
    const std::optional<std::string>& sourceArchiveSHA256,
    const std::optional<std::string>& materialFingerprintSHA256, const MeshBounds& bounds,
    const SnapshotProvenance& provenance = {});

}  // namespace Tessaria
