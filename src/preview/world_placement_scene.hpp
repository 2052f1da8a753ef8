// The preview scene of the world placement screen: the model to place in a container that moves
// and turns (translucent while a carve is shown), the extra nodes the screen puts around the
// loaded area, a world scene of chunk nodes with shared materials and a camera fitted to the
// focus, the carve guide drawn over everything, and the support columns under a placed model.
// Every change that the view must show raises the revision.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "preview/placement_nodes.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_scene.hpp"
#include "preview/scale_environment.hpp"

namespace Tessaria {

class BlockTextureCache;

inline constexpr std::string_view directWorldSupportsName = "direct-world-supports";
inline constexpr std::int32_t carveGuideRenderingOrder = 100;

// A chunk column by its chunk coordinates.
using ChunkKey = std::pair<std::int32_t, std::int32_t>;

struct DirectChunkMesh {
  ChunkKey key;
  std::string revision;
  MeshData mesh;
  bool detailed = false;
};

struct DirectChunkState {
  std::string revision;
  bool detailed = false;
  bool operator==(const DirectChunkState&) const = default;
};

// The carve guide's look: constant red at 0.48, neither reading nor writing depth.
RenderMaterial carveGuideMaterial();
// Gives the node and its descendants rendering order 100 and `material` as their only material.
void applyCarveGuideMaterial(RenderScene& scene, std::int32_t node,
                             const std::shared_ptr<RenderMaterial>& material);

// The focus box widened in x and z to at least 25 cells (by 3 on each side past 19), as the
// corners of the cells' volume.
std::pair<Vec3f, Vec3f> directWorldFocusCorners(const AABBInt& focus);

class WorldPlacementScene {
 public:
  explicit WorldPlacementScene(BlockTextureCache* catalog = nullptr);

  // The placement the screen sets before rebuilding (shared with the screen's own grid).
  std::shared_ptr<const BlockGrid> placementGrid;
  // Shared with the placement preview made from it, whose vertex arrays are the mesh's own.
  std::shared_ptr<const MeshData> placementMesh;
  V3i placementBaseOrigin;
  V3i placementOffset;
  std::int32_t placementRotationQuarterTurns = 0;
  bool placementUsesWorldCoordinates = false;
  bool placementUsesSimplifiedMaterials = false;
  bool usesCarveGuide = false;
  CameraPreset cameraPreset = CameraPreset::standard;

  const RenderScene& scene() const noexcept { return scene_; }
  RenderScene& scene() noexcept { return scene_; }
  // Raised by every change the view must draw.
  std::uint64_t revision() const noexcept { return revision_; }
  bool usesDirectWorldPlacement() const noexcept { return usesDirectWorldPlacement_; }
  const Vec3f& directOrbitTarget() const noexcept { return directOrbitTarget_; }
  // The index of a node this scene keeps, or -1.
  std::int32_t placementContainerNode() const noexcept { return scene_.indexOf(container_); }
  std::int32_t carveNode() const noexcept { return scene_.indexOf(carve_); }
  std::int32_t supportsNode() const noexcept { return scene_.indexOf(supports_); }
  std::int32_t modelNode() const noexcept { return scene_.indexOf(model_); }

  // Takes a preview scene as the current one (model node as given); placement, chunks and the
  // world materials are dropped with the old scene, and the placement is rebuilt in the new one.
  void showScene(RenderScene scene, std::int32_t modelNode);

  // Takes an empty scene, without any of the nodes above or the scale environment; the placement
  // fields, the preview cache, the world-area nodes and the environment switch stay for the next
  // scene.
  void showEmptyScene();
  // Rebuilds the container from the placement fields; a preview built once for a key is reused.
  void rebuildPlacementNode();
  // Positions and turns the container and refits the scale environment under it; raises the
  // revision (nothing without container or grid).
  void updatePlacementTransform();
  // Removes the placement and resets its fields and the cache.
  void clearPlacement();
  // Replaces the expansion nodes (each the first child of its scene's root) and attaches them.
  void setWorldAreaExpansionNodes(std::vector<RenderScene> nodes);
  // Adds every expansion node that is not in the current scene under its root.
  void attachWorldAreaExpansionNodes();

  // Makes the world scene for the area (unless one exists and `rebuild` is false) with a camera
  // fitted to the focus, then drops the chunk nodes whose keys are not kept.
  void showDirectWorldScene(const AABBInt& area, const std::optional<AABBInt>& focus,
                            bool rebuild, const std::set<ChunkKey>& keptChunks);
  std::map<ChunkKey, DirectChunkState> directChunkNodeTable() const;
  // Replaces (or adds) one chunk node; returns the milliseconds taken. Raises no revision.
  double replaceDirectChunkNode(const DirectChunkMesh& chunk);
  // Replaces the chunks in order and raises the revision once.
  double replaceDirectChunkNodes(std::span<const DirectChunkMesh> chunks);
  // Gives the node and its descendants the shared world material of each material's name.
  void applyDirectWorldMaterials(std::int32_t node);

  // Shows the carve cells (none, or no positions: removes the guide without a new revision).
  void showCarveGuide(const std::optional<MeshData>& mesh);
  // Shows the support columns (none removes them); raises the revision either way.
  void showDirectWorldSupports(const std::optional<MeshData>& mesh);

  // Switches the scale environment under the model on or off; raises the revision when the
  // setting changes. While the shared environment is still being prepared nothing shows; the
  // next refit after it is ready places it.
  void setScaleEnvironmentEnabled(bool enabled);
  bool scaleEnvironmentEnabled() const noexcept { return scaleEnvironmentEnabled_; }
  // Refits the scale environment under the container or the model (once it is prepared).
  void updateScaleEnvironment();

 private:
  void publish() noexcept { ++revision_; }
  void removeKept(RenderNodeID& id);
  std::shared_ptr<RenderMaterial> directWorldMaterial(const RenderMaterial& material);
  PreviewMaterialOptions materialOptions(bool simplified) const;

  BlockTextureCache* catalog_;
  RenderScene scene_;
  std::uint64_t revision_ = 0;
  RenderNodeID model_ = 0;
  RenderNodeID container_ = 0;
  RenderNodeID carve_ = 0;
  RenderNodeID supports_ = 0;
  PlacementPreviewCache cache_;
  // Each expansion node as its own one-node scene, with its id in the current scene (0: absent).
  std::vector<std::pair<RenderScene, RenderNodeID>> expansion_;
  bool usesDirectWorldPlacement_ = false;
  bool scaleEnvironmentEnabled_ = false;
  Vec3f directOrbitTarget_;
  std::map<ChunkKey, std::pair<DirectChunkState, RenderNodeID>> chunks_;
  std::map<std::string, std::shared_ptr<RenderMaterial>, std::less<>> directMaterials_;
  ScaleEnvironmentNode environment_;
};

}  // namespace Tessaria
