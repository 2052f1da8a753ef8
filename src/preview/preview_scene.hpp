// Preview scene assembly: the model node of a preview mesh, a camera fitted to its bounds from a
// preset direction, an omni and an ambient light, and one configured material per submesh. The
// placement, cover and snapshot scenes reuse the camera, lights and material walk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mesh_data.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class BlockCatalog;
class BlockTextureCache;

enum class CameraPreset : std::uint8_t { standard, sizePreview, worldPreview };

// How a camera frames the bounds: the direction from target to camera, the target's height as a
// fraction of the bounds' height, the vertical field of view, the least distance as a fraction of
// the extent, and the margin around the corners.
struct CameraFit {
  Vec3f direction;
  float targetHeightFactor;
  float fieldOfViewDegrees;
  float minimumDistanceFactor;
  float marginFactor;
};

CameraFit cameraFit(CameraPreset preset) noexcept;
// The slightly wider fit of cover pictures.
inline constexpr CameraFit coverCameraFit{{0.88f, 0.4f, 1.0f}, 0.56f, 42, 0.95f, 1.08f};

// The name of the model node of a size preview.
inline constexpr std::string_view sizePreviewModelName = "conversion-preview-model";

// The eight corners: x, then y, then z varying slowest to fastest from min to max.
std::array<Vec3f, 8> previewBoxCorners(const Vec3f& min, const Vec3f& max) noexcept;

// A camera node (not yet in a scene) at the fitted distance along the fit's direction, looking
// at the target; zNear 0.01, zFar the largest of 100, 6 × distance and 12 × extent.
RenderNode makeFittedCamera(const CameraFit& fit, const MeshBounds& bounds);
RenderNode makePreviewCamera(CameraPreset preset, const MeshBounds& bounds);

// An omni light of intensity 1100 at centre + 3 × max(1, size) on each axis and an ambient light
// of 200, both under the root.
void addPreviewLights(RenderScene& scene, const Vec3f& center, float size);

struct PreviewMaterialOptions {
  bool simplified = false;
  std::optional<std::string> fallbackKey;
  // Null: materials keep the look the geometry gave them.
  BlockTextureCache* catalog = nullptr;
  std::vector<std::string> paletteBlockIDs;
  bool worldPreview = false;
  bool plantTints = true;
};

// The material key and face index (6 without a face) for a material or submesh key: its state,
// falling back for empty, "default", 16-bit palette numbers and blocks the catalog does not know.
std::pair<std::string, int> resolvePreviewMaterialKey(const MaterialKey& name,
                                                      const std::optional<std::string>& fallbackKey,
                                                      const BlockCatalog* catalog,
                                                      const std::vector<std::string>& paletteBlockIDs);

// Configures the materials of `node` and its descendants in place (children first): by each
// material's own name, else by the submesh keys of `mesh` when the counts agree, else with the
// fallback key.
void applyPreviewMaterials(RenderScene& scene, std::int32_t node, const MeshData& mesh,
                           const PreviewMaterialOptions& options);

struct PreviewScene {
  RenderScene scene;
  std::int32_t modelNode = -1;
  double milliseconds = 0;
};

// The scene of a preview mesh for the preset; materials resolved through the catalog, world
// preview exactly for the world preset, plant tints on.
PreviewScene makePreviewScene(const MeshData& mesh, CameraPreset preset,
                              const std::optional<std::string>& fallbackBlockID,
                              BlockTextureCache* catalog,
                              const std::vector<std::string>& paletteBlockIDs);
// The same over a shared mesh, whose vertex arrays the scene shares where it can (addMeshNode).
PreviewScene makePreviewScene(const std::shared_ptr<const MeshData>& mesh, CameraPreset preset,
                              const std::optional<std::string>& fallbackBlockID,
                              BlockTextureCache* catalog,
                              const std::vector<std::string>& paletteBlockIDs);

}  // namespace Tessaria
