/*
 * Keeps one render scene for placing a block grid in a world and edits it in place as the
 * placement, chunks, guides and surroundings change. The scene comes either whole through
 * showScene or from showDirectWorldScene, which sets up bounds, camera and lights that chunk
 * meshes are then added to. Added parts are remembered by node id, with 0 for none, and looked up
 * again before use, because node indices serve only within a single edit. Replacing the scene
 * therefore also resets the ids and the chunk table. publish() follows a finished change, and
 * helpers that are steps of a larger one leave it to their caller.
 */
#include "preview/world_placement_scene.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "catalog/block_texture_cache.hpp"
#include "preview/preview_materials.hpp"
#include "preview/preview_mesh.hpp"

namespace Tessaria {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Maximum minus minimum plus one; 0 for an empty box.
std::int64_t extent(std::int64_t min, std::int64_t max) { return max < min ? 0 : max - min + 1; }

// The grid maps each cell to an id, so ids repeat; the set leaves one of each, in sorted order.
std::vector<std::string> distinctBlockIDs(const BlockGrid& grid) {
  std::set<std::string, std::less<>> ids;
  for (const auto& [cell, id] : grid.blocks) ids.insert(id.raw());
  return {ids.begin(), ids.end()};
}

// A copy of the node's geometry with other materials (the vertex sources stay shared).
void replaceMaterials(RenderNode& node,
                      const std::function<std::shared_ptr<RenderMaterial>(const RenderMaterial&)>&
                          replacement) {
  if (!node.geometry) return;
  // The materials are swapped in a new geometry object, so whoever else holds the old one, such as
  // a cached scene, keeps its materials.
  auto geometry = std::make_shared<RenderGeometry>(*node.geometry);
  for (auto& material : geometry->materials) material = replacement(*material);
  node.geometry = std::move(geometry);
}

}  // namespace

RenderMaterial carveGuideMaterial() {
  RenderMaterial material;
  material.name = "carve-guide";
  // The platform's system red.
  material.diffuse = {1.0f, 59 / 255.0f, 48 / 255.0f, 1};
  material.lighting = RenderLightingModel::constant;
  material.transparency = 0.48f;
  // Without the depth test the guide shows through blocks in front of it, and without depth writes
  // it hides nothing drawn after it.
  material.readsDepth = false;
  material.writesDepth = false;
  return material;
}

// Walks the whole subtree, so every node under the given one gets the guide's rendering order and
// the same material object.
void applyCarveGuideMaterial(RenderScene& scene, std::int32_t node,
                             const std::shared_ptr<RenderMaterial>& material) {
  RenderNode& n = scene.node(node);
  n.renderingOrder = carveGuideRenderingOrder;
  replaceMaterials(n, [&material](const RenderMaterial&) { return material; });
  for (const std::int32_t child : scene.children(node)) {
    applyCarveGuideMaterial(scene, child, material);
  }
}

// Widens the focus sideways so that a small one is still seen with its surroundings; the height
// stays as it is. Up to 19 blocks a side grows to 24 or 25, beyond that by 3 at each end: 1 block
// gets a margin of 12 and becomes 25, 16 get 4 and become 24, 20 become 26. The box includes its
// maximum block, hence the plus one on the far corner.
std::pair<Vec3f, Vec3f> directWorldFocusCorners(const AABBInt& focus) {
  const auto widen = [](std::int64_t min, std::int64_t max) {
    const std::int64_t e = extent(min, max);
    const std::int64_t margin = e <= 19 ? (25 - e) / 2 : 3;
    return std::pair{min - margin, max + margin};
  };
  const auto [x0, x1] = widen(focus.min.x, focus.max.x);
  const auto [z0, z1] = widen(focus.min.z, focus.max.z);
  return {Vec3f{static_cast<float>(x0), static_cast<float>(focus.min.y), static_cast<float>(z0)},
          Vec3f{static_cast<float>(x1 + 1), static_cast<float>(focus.max.y + 1),
                static_cast<float>(z1 + 1)}};
}

WorldPlacementScene::WorldPlacementScene(BlockTextureCache* catalog) : catalog_(catalog) {}

PreviewMaterialOptions WorldPlacementScene::materialOptions(bool simplified) const {
  PreviewMaterialOptions options;
  options.simplified = simplified;
  options.catalog = catalog_;
  options.worldPreview = cameraPreset == CameraPreset::worldPreview;
  options.plantTints = true;
  return options;
}

// Forgets the id whether or not its node is still in the scene, so it may be called for a part
// that was never added. The root itself is not removed, even if the lookup yields it.
void WorldPlacementScene::removeKept(RenderNodeID& id) {
  if (const std::int32_t index = scene_.indexOf(id); index > RenderScene::root) {
    scene_.removeNode(index);
  }
  id = 0;
}

void WorldPlacementScene::showScene(RenderScene scene, std::int32_t modelNode) {
  scene_ = std::move(scene);
  // An index outside the scene, such as -1, leaves no model node.
  model_ = modelNode >= 0 && modelNode < scene_.nodeCount() ? scene_.node(modelNode).id : 0;
  // These ids belong to the scene just replaced. They and the direct placement flag are reset
  // before the placement is rebuilt, since the placement's transform depends on that flag.
  container_ = carve_ = supports_ = 0;
  chunks_.clear();
  directMaterials_.clear();
  usesDirectWorldPlacement_ = false;
  attachWorldAreaExpansionNodes();
  rebuildPlacementNode();
  updateScaleEnvironment();
  publish();
}

void WorldPlacementScene::showEmptyScene() {
  scene_ = RenderScene();
  model_ = container_ = carve_ = supports_ = 0;
  // The fragments themselves stay, so the next scene shown gets them attached again.
  for (auto& [fragment, id] : expansion_) id = 0;
  chunks_.clear();
  directMaterials_.clear();
  usesDirectWorldPlacement_ = false;
  publish();
}

// Replaces the placement's container with one made from the cached preview, meshing the grid only
// when the cache has no scene for this grid, mesh and material choice. Without blocks the old
// container just goes. It neither publishes nor updates the scale environment; showScene does both
// after it.
void WorldPlacementScene::rebuildPlacementNode() {
  removeKept(container_);
  if (!placementGrid || placementGrid->blocks.empty()) return;
  const BlockGrid& grid = *placementGrid;
  const MeshData* mesh = placementMesh.get();
  const std::uint64_t key = placementPreviewKey(grid, mesh, placementUsesSimplifiedMaterials);
  const RenderScene* preview = cache_.find(key);
  if (preview == nullptr) {
    RenderScene built;
    PreviewMaterialOptions options = materialOptions(false);
    options.paletteBlockIDs = distinctBlockIDs(grid);
    if (mesh != nullptr && !mesh->positions.empty()) {
      // A mesh handed over is shown with its full materials.
      const std::int32_t node = addMeshNode(built, RenderScene::root, placementMesh);
      applyPreviewMaterials(built, node, *mesh, options);
    } else {
      const PreviewMeshResult meshed = buildGreedyPreviewMesh(grid, {}, 1.0f);
      const std::int32_t node = addMeshNode(built, RenderScene::root, meshed.mesh);
      options.simplified = placementUsesSimplifiedMaterials;
      applyPreviewMaterials(built, node, meshed.mesh, options);
    }
    cache_.store(key, std::move(built));
    // The built scene was moved into the cache, so it has to be fetched from there.
    preview = cache_.find(key);
  }
  const PlacementTransform placement{placementBaseOrigin, placementOffset,
                                     placementRotationQuarterTurns, placementUsesWorldCoordinates,
                                     usesDirectWorldPlacement_};
  const std::int32_t container =
      addPlacementContainer(scene_, *preview, grid, placement, usesCarveGuide);
  container_ = scene_.node(container).id;
}

// Moves the existing container without building meshes or materials, which keeps it cheap enough
// to call for each step of a move or turn. Without a container or a grid nothing happens.
void WorldPlacementScene::updatePlacementTransform() {
  const std::int32_t container = placementContainerNode();
  if (container < 0 || !placementGrid) return;
  const PlacementTransform placement{placementBaseOrigin, placementOffset,
                                     placementRotationQuarterTurns, placementUsesWorldCoordinates,
                                     usesDirectWorldPlacement_};
  scene_.node(container).transform = placementContainerTransform(*placementGrid, placement);
  // The environment under the model follows it, and the view draws the model where it is now.
  updateScaleEnvironment();
  publish();
}

// Besides the node this drops the grid, the mesh and the cached previews, and puts the placement
// settings back to their defaults. The environment is updated after the container has gone, so
// that it goes by the model node again.
void WorldPlacementScene::clearPlacement() {
  removeKept(container_);
  placementGrid.reset();
  placementMesh.reset();
  placementBaseOrigin = placementOffset = V3i{0, 0, 0};
  placementRotationQuarterTurns = 0;
  placementUsesWorldCoordinates = false;
  placementUsesSimplifiedMaterials = false;
  cache_.clear();
  updateScaleEnvironment();
  publish();
}

void WorldPlacementScene::setWorldAreaExpansionNodes(std::vector<RenderScene> nodes) {
  // The old nodes have to leave the scene before the list is cleared, as the list holds their only
  // ids.
  for (auto& [fragment, id] : expansion_) removeKept(id);
  expansion_.clear();
  for (RenderScene& fragment : nodes) expansion_.emplace_back(std::move(fragment), 0);
  attachWorldAreaExpansionNodes();
  publish();
}

// Brings the fragments into the current scene and may be called repeatedly: one whose node already
// hangs from the root is skipped, any other is attached anew. Only the first top-level node of a
// fragment is taken, with its subtree; a fragment without nodes keeps id 0.
void WorldPlacementScene::attachWorldAreaExpansionNodes() {
  for (auto& [fragment, id] : expansion_) {
    const std::int32_t index = scene_.indexOf(id);
    if (index > RenderScene::root && scene_.node(index).parent == RenderScene::root) continue;
    removeKept(id);
    const std::vector<std::int32_t> top = fragment.children(RenderScene::root);
    if (top.empty()) continue;
    id = scene_.node(scene_.addSubtree(fragment, top.front(), RenderScene::root)).id;
  }
}

// Sets up the base scene when asked to or when the scene is empty; otherwise the scene, its camera
// and the kept chunks stay. Chunks missing from keptChunks are removed in both cases, though after
// a rebuild the table is already empty.
void WorldPlacementScene::showDirectWorldScene(const AABBInt& area,
                                               const std::optional<AABBInt>& focus, bool rebuild,
                                               const std::set<ChunkKey>& keptChunks) {
  if (rebuild || scene_.children(RenderScene::root).empty()) {
    const auto corner = [](const V3i& p, std::int64_t plus) {
      return Vec3f{static_cast<float>(p.x + plus), static_cast<float>(p.y + plus),
                   static_cast<float>(p.z + plus)};
    };
    // The model node is a mesh of two points and no faces: it draws nothing but gives the scene
    // the area's bounds. An area from 0 to 15 spans 0 to 16, as the maximum block is included.
    MeshData corners;
    corners.positions = {corner(area.min, 0), corner(area.max, 1)};
    const MeshBounds areaBounds = computeMeshBounds(corners.positions);
    // Without a focus the block at the origin stands in, which gives corners (-12, 0, -12) and
    // (13, 1, 13) and an orbit about (0.5, 0.5, 0.5).
    const auto [focusMin, focusMax] =
        directWorldFocusCorners(focus.value_or(AABBInt{{0, 0, 0}, {0, 0, 0}}));
    const MeshBounds focusBounds = computeMeshBounds({focusMin, focusMax});
    directOrbitTarget_ = focusBounds.center;

    RenderScene scene;
    const std::int32_t model = addMeshNode(scene, RenderScene::root, corners);
    RenderNode camera = makePreviewCamera(CameraPreset::worldPreview, focusBounds);
    // Elements 12 to 14 of the transform hold the camera's position.
    const Vec3f eye{camera.transform[12], camera.transform[13], camera.transform[14]};
    const Vec3f d{eye.x - areaBounds.center.x, eye.y - areaBounds.center.y,
                  eye.z - areaBounds.center.z};
    // The camera is placed for the focus, which may lie far from the area's middle. The distance
    // to that middle plus the area's radius reaches the far side of the whole area, so the far
    // plane does not cut off distant chunks.
    const double reach = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z) +
                         areaBounds.radius + 1;
    camera.camera->zFar = std::max({camera.camera->zFar, 12.0 * areaBounds.extent, reach});
    scene.addNode(std::move(camera));
    addPreviewLights(scene, areaBounds.center, areaBounds.extent);
    scene_ = std::move(scene);
    model_ = scene_.node(model).id;
    container_ = carve_ = supports_ = 0;
    chunks_.clear();
    directMaterials_.clear();
    attachWorldAreaExpansionNodes();
  }
  usesDirectWorldPlacement_ = true;
  for (auto it = chunks_.begin(); it != chunks_.end();) {
    if (keptChunks.contains(it->first)) {
      ++it;
      continue;
    }
    removeKept(it->second.second);
    it = chunks_.erase(it);
  }
  publish();
}

std::map<ChunkKey, DirectChunkState> WorldPlacementScene::directChunkNodeTable() const {
  std::map<ChunkKey, DirectChunkState> table;
  for (const auto& [key, entry] : chunks_) table.emplace(key, entry.first);
  return table;
}

// Adds one chunk's mesh, removes the node that stood for the same key and returns the milliseconds
// taken. The new node's id is read before the removal, and its index is not used after that.
// Publishing is left to the caller, so that a batch does it once.
double WorldPlacementScene::replaceDirectChunkNode(const DirectChunkMesh& chunk) {
  const Clock::time_point start = Clock::now();
  const std::int32_t node = addMeshNode(scene_, RenderScene::root, chunk.mesh);
  scene_.node(node).name = directWorldChunkNodeName(chunk.key.first, chunk.key.second);
  applyDirectWorldMaterials(node);
  const RenderNodeID id = scene_.node(node).id;
  if (const auto old = chunks_.find(chunk.key); old != chunks_.end()) {
    removeKept(old->second.second);
    chunks_.erase(old);
  }
  chunks_.emplace(chunk.key, std::pair{DirectChunkState{chunk.revision, chunk.detailed}, id});
  return millisecondsSince(start);
}

// Chunks are taken in order, so of two with the same key the later one stays. The time returned
// includes the publish.
double WorldPlacementScene::replaceDirectChunkNodes(std::span<const DirectChunkMesh> chunks) {
  const Clock::time_point start = Clock::now();
  for (const DirectChunkMesh& chunk : chunks) replaceDirectChunkNode(chunk);
  publish();
  return millisecondsSince(start);
}

// Chunks and supports both pass through here, so materials of the same name are one shared object
// across them.
void WorldPlacementScene::applyDirectWorldMaterials(std::int32_t node) {
  for (const std::int32_t child : scene_.children(node)) applyDirectWorldMaterials(child);
  replaceMaterials(scene_.node(node), [this](const RenderMaterial& material) {
    return directWorldMaterial(material);
  });
}

// Configures a material once per name and hands out the same object from then on, until a new
// scene clears the table. A material without a name counts as stone. The first material seen under
// a name is the one copied, so later ones with that name lose any settings of their own.
std::shared_ptr<RenderMaterial> WorldPlacementScene::directWorldMaterial(
    const RenderMaterial& material) {
  const std::string name = material.name.empty() ? "minecraft:stone" : material.name;
  if (const auto found = directMaterials_.find(name); found != directMaterials_.end()) {
    return found->second;
  }
  const auto [key, face] = resolvePreviewMaterialKey(MaterialKey::parse(name), std::nullopt,
                                                     catalog_ ? &catalog_->catalog() : nullptr, {});
  auto shared = std::make_shared<RenderMaterial>(material);
  PreviewMaterialOptions options = materialOptions(false);
  options.worldPreview = true;
  configurePreviewMaterial(shared, key, face, options);
  directMaterials_.emplace(name, shared);
  return shared;
}

void WorldPlacementScene::showCarveGuide(const std::optional<MeshData>& mesh) {
  removeKept(carve_);
  if (!mesh || mesh->positions.empty()) return;
  const std::int32_t node = addMeshNode(scene_, RenderScene::root, *mesh);
  // A single material object is made for each guide and shared by all nodes of its mesh.
  applyCarveGuideMaterial(scene_, node, std::make_shared<RenderMaterial>(carveGuideMaterial()));
  carve_ = scene_.node(node).id;
  publish();
}

// No mesh, or one without positions, just takes the earlier supports away. New ones get the same
// shared materials as the chunks.
void WorldPlacementScene::showDirectWorldSupports(const std::optional<MeshData>& mesh) {
  removeKept(supports_);
  if (mesh && !mesh->positions.empty()) {
    const std::int32_t node = addMeshNode(scene_, RenderScene::root, *mesh);
    scene_.node(node).name = directWorldSupportsName;
    applyDirectWorldMaterials(node);
    supports_ = scene_.node(node).id;
  }
  publish();
}

void WorldPlacementScene::setScaleEnvironmentEnabled(bool enabled) {
  // Setting the same value again neither updates nor publishes.
  if (enabled == scaleEnvironmentEnabled_) return;
  scaleEnvironmentEnabled_ = enabled;
  updateScaleEnvironment();
  publish();
}

// Hands the environment either the ready mesh or, when switched off, a null pointer. The
// placement's container comes before the model node as the thing to go by, so this has to run
// after either of them changes. The shared pointer keeps the mesh alive through the call.
void WorldPlacementScene::updateScaleEnvironment() {
  std::shared_ptr<const PreviewMeshResult> environment;
  if (scaleEnvironmentEnabled_) environment = readyScaleEnvironment();
  const std::int32_t container = placementContainerNode();
  environment_.update(scene_, container >= 0 ? container : modelNode(), environment.get(),
                      catalog_);
}

}  // namespace Tessaria
