#include "preview/scale_environment.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include "conversion/conversion_workers.hpp"
#include "preview/preview_scene.hpp"
#include "preview/scale_environment_grid.hpp"

namespace tessaria {

namespace {

struct SharedEnvironment {
  std::mutex mutex;
  // Set under the mutex once the environment is built; waiters that may be stopped wait on it.
  bool ready = false;
  std::condition_variable_any readiness;
  // Last, so that at exit it joins the preparation while the mutex and the condition live.
  std::shared_future<std::shared_ptr<const PreviewMeshResult>> future;
};

SharedEnvironment& sharedEnvironment() {
  static SharedEnvironment shared;
  return shared;
}

std::shared_future<std::shared_ptr<const PreviewMeshResult>> preparation() {
  SharedEnvironment& shared = sharedEnvironment();
  const std::lock_guard lock(shared.mutex);
  if (!shared.future.valid()) {
    // The async state joins its thread when the process ends. Waiters that may be stopped are
    // woken just before the value is returned, and get() then waits for that return only.
    shared.future = std::async(std::launch::async, [&shared] {
                      // One thread in the background, below the builds the user waits for.
                      const ConversionWorkerScope oneThread(1);
                      auto built = std::make_shared<const PreviewMeshResult>(
                          buildScaleEnvironmentPreview(1.0f));
                      {
                        const std::lock_guard done(shared.mutex);
                        shared.ready = true;
                      }
                      shared.readiness.notify_all();
                      return std::shared_ptr<const PreviewMeshResult>(std::move(built));
                    }).share();
  }
  return shared.future;
}

}  // namespace

std::string scaleEnvironmentMaterialKey(const std::string& key) {
  if (key == "minecraft:moss_block|py") return "minecraft:moss_block|terrain_sides";
  return key;
}

PreviewMeshResult buildScaleEnvironmentPreview(float scale) {
  return buildGreedyPreviewMesh(buildScaleEnvironmentGrid(scaleEnvironmentSide),
                                scaleEnvironmentMaterialKey, scale);
}

void startScaleEnvironmentPreparation() { preparation(); }

std::shared_ptr<const PreviewMeshResult> readyScaleEnvironment() {
  const auto future = preparation();
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
  return future.get();
}

std::shared_ptr<const PreviewMeshResult> awaitScaleEnvironment() { return preparation().get(); }

std::shared_ptr<const PreviewMeshResult> awaitScaleEnvironment(std::stop_token stop) {
  const auto future = preparation();
  SharedEnvironment& shared = sharedEnvironment();
  std::unique_lock lock(shared.mutex);
  if (!shared.readiness.wait(lock, stop, [&shared] { return shared.ready; })) return nullptr;
  return future.get();
}

bool isFiniteOrderedBox(double minX, double minY, double minZ, double maxX, double maxY,
                        double maxZ) noexcept {
  const double all[] = {minX, minY, minZ, maxX, maxY, maxZ};
  return std::all_of(std::begin(all), std::end(all), [](double v) { return std::isfinite(v); }) &&
         minX <= maxX && minY <= maxY && minZ <= maxZ;
}

ScaleEnvironmentAnchor scaleEnvironmentAnchor(const RenderScene& scene, std::int32_t modelNode) {
  if (modelNode < 0 || modelNode >= scene.nodeCount()) return {};
  const RenderBox box = scene.localBounds(modelNode);
  if (!isFiniteOrderedBox(box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z)) {
    return {};
  }
  const Matrix4f world = scene.worldTransform(modelNode);
  const float cx = (box.min.x + box.max.x) / 2;
  const float cz = (box.min.z + box.max.z) / 2;
  return {transformPoint(world, {cx, 0, cz}), transformPoint(world, {cx, box.min.y, cz}).y};
}

Vec3f scaleEnvironmentPosition(const RenderBox& environmentBox,
                               const ScaleEnvironmentAnchor& anchor) {
  // The sums in double precision, the rest in single.
  const auto middle = [](float a, float b) {
    return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) / 2);
  };
  const float cx = middle(environmentBox.min.x, environmentBox.max.x);
  const float cz = middle(environmentBox.min.z, environmentBox.max.z);
  return {std::round(anchor.center.x - cx), anchor.bottom - 2, std::round(anchor.center.z - cz)};
}

std::int32_t ScaleEnvironmentNode::update(RenderScene& scene, std::int32_t modelNode,
                                          const PreviewMeshResult* environment,
                                          BlockCatalogStore* catalog) {
  for (const std::int32_t child : scene.children(RenderScene::root)) {
    if (scene.node(child).name != scaleEnvironmentNodeName) continue;
    // Removal moves later nodes down by the size of the removed subtree.
    const std::int32_t before = scene.nodeCount();
    scene.removeNode(child);
    if (modelNode > child) modelNode -= before - scene.nodeCount();
    break;
  }
  if (environment == nullptr) return -1;
  if (!template_) {
    template_.emplace();
    templateNode_ = addMeshNode(*template_, RenderScene::root, environment->mesh);
    std::set<std::string, std::less<>> ids;
    for (const auto& [cell, id] : environment->grid.blocks) ids.insert(id.raw());
    PreviewMaterialOptions options;
    options.catalog = catalog;
    options.paletteBlockIDs.assign(ids.begin(), ids.end());
    options.worldPreview = false;
    options.plantTints = true;
    applyPreviewMaterials(*template_, templateNode_, environment->mesh, options);
  }
  const ScaleEnvironmentAnchor anchor = scaleEnvironmentAnchor(scene, modelNode);
  const std::int32_t clone = scene.addSubtree(*template_, templateNode_, RenderScene::root);
  RenderNode& node = scene.node(clone);
  node.name = scaleEnvironmentNodeName;
  node.transform =
      translationMatrix(scaleEnvironmentPosition(template_->localBounds(templateNode_), anchor));
  return clone;
}

}  // namespace tessaria
