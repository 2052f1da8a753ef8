/*
 * Renders one scene from the directions in snapshotViews and pairs each JPEG with the figures that
 * relate its pixels to the model. For each view the scene's camera is swapped for a fitted one,
 * the offscreen renderer draws a square picture, and the steps of snapshot_images crop and encode
 * it. The scene belongs to the caller and is changed along the way, so the record is filled while
 * the view's camera node is still in it.
 */
#include "preview/snapshot_views.hpp"

#include <chrono>
#include <ctime>

#include "platform/cancellation.hpp"
#include "preview/material_fingerprint.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/offscreen_renderer.hpp"

namespace Tessaria {

// Anything up to 512 becomes 512, zero and negative requests included.
std::int32_t snapshotRenderSide(std::int32_t requestedSize) noexcept {
  return requestedSize >= 513 ? requestedSize : 512;
}

RenderNode makeSnapshotCamera(const SnapshotView& view, const MeshBounds& bounds) {
  // The fit of the preview cameras (its horizontal axis is the same cross product with world up),
  // with this view's direction and height and the views' own margin and least distance.
  return makeFittedCamera({view.direction, view.heightFraction, 42, 0.98f, 1.1f}, bounds);
}

std::vector<SnapshotViewImage> renderSnapshotViews(
    OffscreenRenderer& renderer, RenderScene& scene, std::int32_t requestedSize,
    const std::optional<std::string>& sourceArchiveSHA256,
    const std::optional<std::string>& materialFingerprintSHA256, const MeshBounds& bounds,
    const SnapshotProvenance& provenance) {
  std::vector<SnapshotViewImage> images;
  const std::int32_t side = snapshotRenderSide(requestedSize);
  // A side beyond the renderer's limit gives an empty list before the scene is touched.
  if (side > OffscreenRenderer::maxSide) return images;
  const auto s = static_cast<double>(side);
  SnapshotProvenance made = provenance;
  if (made.createdAt.empty()) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // UTC, as the literal Z in the format below states.
    gmtime_r(&now, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    made.createdAt = text.data();
  }
  for (const SnapshotView& view : snapshotViews) {
    // Asked between views, so a view already begun is finished and the earlier ones are still
    // returned.
    if (isCancelled()) break;
    // The former camera goes before the next is added, so the views' cameras do not pile up in the
    // scene.
    if (const std::int32_t current = scene.firstCameraNode(); current >= 0) {
      scene.removeNode(current);
    }
    const std::int32_t cameraNode = scene.addNode(makeSnapshotCamera(view, bounds));
    const Image picture = renderer.render(scene, cameraNode, side, side, 4);
    PixelRect crop{0, 0, side, side};
    std::optional<Image> cropped =
        cropSnapshotImage(picture, [&](const PixelRect& rect) { crop = rect; });
    // A picture without content is encoded uncropped, and the recorded rectangle has to say so.
    if (!cropped) crop = {0, 0, side, side};
    const std::optional<std::string> jpeg = jpegSnapshotData(cropped ? *cropped : picture);
    if (!jpeg) continue;

    SnapshotViewImage image;
    image.id = std::string(view.name);
    image.imageData = *jpeg;
    SnapshotViewCreation& c = image.creation;
    c.provenance = made;
    c.rendererVersion = snapshotRendererVersion;
    c.materialProfileVersion = materialFingerprintScheme;
    c.coordinateConvention = snapshotCoordinateConvention;
    c.cropCoordinateConvention = snapshotCropConvention;
    c.sourceArchiveSHA256 = sourceArchiveSHA256;
    c.materialFingerprintSHA256 = materialFingerprintSHA256;
    const RenderCamera& camera = *scene.node(cameraNode).camera;
    c.cameraWorldTransform = matrixElements(scene.worldTransform(cameraNode));
    // The aspect ratio is 1 because the render is square.
    c.projectionTransform =
        matrixElements(perspectiveMatrix(camera.fieldOfViewDegrees, 1, camera.zNear, camera.zFar));
    c.boundsMin = {bounds.min.x, bounds.min.y, bounds.min.z};
    c.boundsMax = {bounds.max.x, bounds.max.y, bounds.max.z};
    c.cropRect = {double(crop.x), double(crop.y), double(crop.width), double(crop.height)};
    // Repeats the arithmetic of fitSnapshotCrop to record where the crop landed, so the two must
    // change together. A 256 × 400 crop at side 512 has scale 1.28 and lands at (92.16, 0) with
    // size 327.68 × 512.
    const double scale = std::min(s / crop.width, s / crop.height);
    const double w = crop.width * scale;
    const double h = crop.height * scale;
    c.fittedImageRect = {(s - w) * 0.5, (s - h) * 0.5, w, h};
    c.renderSize = {s, s};
    c.outputSize = {s, s};
    c.fieldOfViewDegrees = camera.fieldOfViewDegrees;
    c.zNear = camera.zNear;
    c.zFar = camera.zFar;
    images.push_back(std::move(image));
  }
  // Reached after a cancelled loop too, so the buffers are released either way.
  renderer.releaseBuffers();
  return images;
}

}  // namespace Tessaria
