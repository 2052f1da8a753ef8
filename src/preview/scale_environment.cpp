#include "preview/scale_environment.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <unordered_set>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "preview/preview_scene.hpp"
#include "preview/scale_environment_grid.hpp"

namespace Tessaria {

namespace {

struct SharedEnvironment {
  std::mutex mutex;
  // Set under the mutex once the environment is built; waiters that may be stopped wait on it.
  bool ready = false;
  std::condition_variable_any readiness;
  // Called once the environment is built, then dropped.
  std::vector<std::function<void()>> whenReady;
  std::shared_future<std::shared_ptr<const PreviewMeshResult>> future;
};

// Never destroyed: the job that builds it may still run while the process exits.
SharedEnvironment& sharedEnvironment() {
  static SharedEnvironment* const shared = new SharedEnvironment();
  return *shared;
}

// Builds the environment and tells everyone waiting.
void prepare(
    SharedEnvironment& shared,
    const std::shared_ptr<std::promise<std::shared_ptr<const PreviewMeshResult>>>& promise) {
  std::shared_ptr<const PreviewMeshResult> built;
  try {
    // One thread in the background, below the builds the user waits for.
    const ConversionWorkerScope oneThread(1);
    built = std::make_shared<const PreviewMeshResult>(buildScaleEnvironmentPreview(1.0f));
  } catch (...) {
    // A runner that stops while building: no environment in this run.
    promise->set_value(nullptr);
    return;
  }
  std::vector<std::function<void()>> waiting;
  {
    const std::lock_guard done(shared.mutex);
    shared.ready = true;
    waiting.swap(shared.whenReady);
  }
  shared.readiness.notify_all();
  promise->set_value(std::move(built));
  for (const auto& callback : waiting) callback();
}

std::shared_future<std::shared_ptr<const PreviewMeshResult>> preparation(TaskRunner& runner) {
  SharedEnvironment& shared = sharedEnvironment();
  std::shared_ptr<std::promise<std::shared_ptr<const PreviewMeshResult>>> promise;
  std::shared_future<std::shared_ptr<const PreviewMeshResult>> future;
  {
    const std::lock_guard lock(shared.mutex);
    if (!shared.future.valid()) {
      // Waiters that may be stopped are woken just before the value is set, and get() then
      // waits for that only.
      promise = std::make_shared<std::promise<std::shared_ptr<const PreviewMeshResult>>>();
      shared.future = promise->get_future().share();
    }
    future = shared.future;
  }
  // Outside the lock: a runner that has shut down runs the job at once, here.
  if (promise) runner.submit([&shared, promise] { prepare(shared, promise); });
  return future;
}

}  // namespace

MaterialKey scaleEnvironmentMaterialKey(const MaterialKey& key) {
  static const BlockID moss = BlockID::fromRaw("minecraft:moss_block");
  if (key.state() == moss && key.face() == VoxelFace::py) return MaterialKey(moss, "terrain_sides");
  return key;
}

PreviewMeshResult buildScaleEnvironmentPreview(float scale) {
  return buildGreedyPreviewMesh(buildScaleEnvironmentGrid(scaleEnvironmentSide),
                                scaleEnvironmentMaterialKey, scale);
}

void startScaleEnvironmentPreparation(TaskRunner& runner) { preparation(runner); }

void whenScaleEnvironmentReady(TaskRunner& runner, std::function<void()> callback) {
  preparation(runner);
  SharedEnvironment& shared = sharedEnvironment();
  {
    const std::lock_guard lock(shared.mutex);
    if (!shared.ready) {
      shared.whenReady.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

std::shared_ptr<const PreviewMeshResult> readyScaleEnvironment() {
  SharedEnvironment& shared = sharedEnvironment();
  std::shared_future<std::shared_ptr<const PreviewMeshResult>> future;
  {
    const std::lock_guard lock(shared.mutex);
    future = shared.future;
  }
  if (!future.valid()) return nullptr;
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
  return future.get();
}

std::shared_ptr<const PreviewMeshResult> awaitScaleEnvironment(TaskRunner& runner) {
  return preparation(runner).get();
}

std::shared_ptr<const PreviewMeshResult> awaitScaleEnvironment(TaskRunner& runner,
                                                               std::stop_token stop) {
  const auto future = preparation(runner);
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
                                          BlockTextureCache* catalog) {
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
    // The distinct states by their interned ids first: comparing the texts of every cell was
    // most of the first switch's time.
    std::unordered_set<BlockID> distinct;
    for (const auto& [cell, id] : environment->grid.blocks) distinct.insert(id);
    PreviewMaterialOptions options;
    options.catalog = catalog;
    for (const BlockID& id : distinct) options.paletteBlockIDs.push_back(id.raw());
    std::sort(options.paletteBlockIDs.begin(), options.paletteBlockIDs.end());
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

}  // namespace Tessaria
