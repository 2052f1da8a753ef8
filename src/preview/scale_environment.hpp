// The scale environment around a preview model: the environment grid meshed once per process in
// the background and kept for the rest of it, and, per preview, one template node with geometry
// and materials whose clone hangs under the scene's root beneath the model, so that the user sees
// how big the model will be in the game.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "preview/preview_mesh.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class BlockTextureCache;
class TaskRunner;

inline constexpr std::string_view scaleEnvironmentNodeName = "dummy-scale-environment";

// The environment's key mapping: the moss block's top faces ("minecraft:moss_block|py") become
// "minecraft:moss_block|terrain_sides"; every other key stays.
MaterialKey scaleEnvironmentMaterialKey(const MaterialKey& key);

// The environment grid (side 200) meshed greedily with the key mapping at `scale`.
PreviewMeshResult buildScaleEnvironmentPreview(float scale);

// Starts building the shared environment at scale 1 as a job of `runner` unless that was done;
// safe from any thread.
void startScaleEnvironmentPreparation(TaskRunner& runner);
// Calls `callback` once the shared environment is built (at once when it is), on the thread that
// built it; starts the preparation on `runner` when nothing has.
void whenScaleEnvironmentReady(TaskRunner& runner, std::function<void()> callback);
// The shared environment when it is built, else null (also while nothing has started it).
std::shared_ptr<const PreviewMeshResult> readyScaleEnvironment();
// The shared environment, waiting for it (and starting it on `runner`) when needed.
std::shared_ptr<const PreviewMeshResult> awaitScaleEnvironment(TaskRunner& runner);
// The same, unless a stop is requested first: then null at once, with the preparation left to
// run on for whoever needs it next.
std::shared_ptr<const PreviewMeshResult> awaitScaleEnvironment(TaskRunner& runner,
                                                               std::stop_token stop);

// All six numbers finite and min <= max on each axis.
bool isFiniteOrderedBox(double minX, double minY, double minZ, double maxX, double maxY,
                        double maxZ) noexcept;

struct ScaleEnvironmentAnchor {
  Vec3f center;
  float bottom = 0;
  bool operator==(const ScaleEnvironmentAnchor&) const = default;
};

// The middle of the model node's own box at height 0 and the height of its lowest point, both in
// scene coordinates; the origin and 0 for no node or a box that is empty or not finite.
ScaleEnvironmentAnchor scaleEnvironmentAnchor(const RenderScene& scene, std::int32_t modelNode);

// Where the environment node goes for its own box and the anchor: whole blocks in x and z (halves
// away from zero) so that its middle lies under the model, and 2 below the model's lowest point,
// where the middle's grass top lies.
Vec3f scaleEnvironmentPosition(const RenderBox& environmentBox, const ScaleEnvironmentAnchor& anchor);

// One preview's environment node. The template (geometry and materials) is built on the first
// placement and every later placement clones it.
class ScaleEnvironmentNode {
 public:
  // Removes the clone from `scene` when there is one; then, given an environment (null: switched
  // off or not prepared yet), adds a new clone named scaleEnvironmentNodeName under the root,
  // placed under the model node (-1: none). Returns the clone's index, or -1.
  std::int32_t update(RenderScene& scene, std::int32_t modelNode,
                      const PreviewMeshResult* environment, BlockTextureCache* catalog);

 private:
  std::optional<RenderScene> template_;
  std::int32_t templateNode_ = -1;
};

}  // namespace Tessaria
