/*
 * Builds the scene that shows a preview mesh: the model node, a camera fitted to the mesh's
 * bounds, two lights and configured materials. Both makePreviewScene overloads go through
 * makeSceneAround and differ only in how the model node is added. The model has to be in the scene
 * before its materials are set, because applyPreviewMaterials walks the node tree and changes the
 * materials in place. Block keys come from the material names or, failing that, from the mesh's
 * submeshes, and resolvePreviewMaterialKey replaces those that name no known block.
 */
#include "preview/preview_scene.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "catalog/block_texture_cache.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "preview/preview_materials.hpp"

namespace Tessaria {

namespace {

// The vector must not have zero length, or the divisions give no usable direction.
Vec3f normalised(const Vec3f& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}
float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A palette index that was never mapped back to a block: 1 to 5 decimal digits (after an optional
// "+") of a value up to 65,535.
bool isSixteenBitNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The length limit also keeps the sum below from overflowing, as five digits reach 99,999 at
  // most. "65535" passes, "65536" fails on its value, and a lone "+" is empty by now.
  if (text.empty() || text.size() > 5) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value <= 0xFFFF;
}

}  // namespace

CameraFit cameraFit(CameraPreset preset) noexcept {
  switch (preset) {
    case CameraPreset::sizePreview: return {{0.88f, 0.4f, 1.0f}, 0.56f, 40, 0.96f, 1.18f};
    case CameraPreset::worldPreview: return {{0.22f, 1.45f, 0.38f}, 0.5f, 34, 1.08f, 1.16f};
    // The standard preset shares the return below the switch, which also covers a value outside
    // the enum. It differs from the size preview in the last two numbers only.
    case CameraPreset::standard: break;
  }
  return {{0.88f, 0.4f, 1.0f}, 0.56f, 40, 0.78f, 0.96f};
}

std::array<Vec3f, 8> previewBoxCorners(const Vec3f& min, const Vec3f& max) noexcept {
  return {Vec3f{min.x, min.y, min.z}, {min.x, min.y, max.z}, {min.x, max.y, min.z},
          {min.x, max.y, max.z},      {max.x, min.y, min.z}, {max.x, min.y, max.z},
          {max.x, max.y, min.z},      {max.x, max.y, max.z}};
}

// Looks along a fixed direction and finds the smallest distance at which the box's eight corners
// fit the field of view. Here w points from the target back to the eye.
RenderNode makeFittedCamera(const CameraFit& fit, const MeshBounds& bounds) {
  const Vec3f w = normalised(fit.direction);
  const Vec3f forward{-w.x, -w.y, -w.z};
  // Seen from straight above or below, w has almost no horizontal part to build a sideways axis
  // from, so the x axis is used instead of dividing by nearly zero.
  const Vec3f right = w.x * w.x + w.z * w.z > 0.000001f ? normalised(Vec3f{-w.z, 0, w.x})
                                                        : Vec3f{1, 0, 0};
  const Vec3f up = normalised(cross(forward, right));
  const Vec3f target{bounds.center.x, bounds.min.y + bounds.size.y * fit.targetHeightFactor,
                     bounds.center.z};
  // Dividing by 360 instead of 180 halves the angle: 40 degrees give tan 20, about 0.364, the half
  // height of the view at distance 1.
  const float tangent =
      static_cast<float>(std::tan(double(fit.fieldOfViewDegrees) * std::numbers::pi / 360.0));
  float distance = fit.minimumDistanceFactor * bounds.extent;
  for (const Vec3f& corner : previewBoxCorners(bounds.min, bounds.max)) {
    const Vec3f v{corner.x - target.x, corner.y - target.y, corner.z - target.z};
    const float along = dot(v, w);
    // A corner that lies s off the axis and a towards the eye is seen at depth distance - a, so it
    // fits when distance is at least s / tangent + a. With s = 1, a = 0.5, a margin of 1 and the
    // tangent 0.364 that is about 3.25. Absolute values make the signs of right and up irrelevant,
    // and the largest demand wins.
    distance = std::max({distance, std::abs(dot(right, v)) * fit.marginFactor / tangent + along,
                         std::abs(dot(up, v)) * fit.marginFactor / tangent + along});
  }
  RenderNode node;
  // The last value grows with the scene so that big models stay in range, and never drops below
  // 100: a distance of 50 and an extent of 40 give max(100, 300, 480) = 480.
  node.camera = RenderCamera{fit.fieldOfViewDegrees, 0.01,
                             std::max({100.0, 6.0 * distance, 12.0 * bounds.extent})};
  const Vec3f eye{target.x + w.x * distance, target.y + w.y * distance,
                  target.z + w.z * distance};
  node.transform = lookAtTransform(eye, target);
  return node;
}

RenderNode makePreviewCamera(CameraPreset preset, const MeshBounds& bounds) {
  return makeFittedCamera(cameraFit(preset), bounds);
}

void addPreviewLights(RenderScene& scene, const Vec3f& center, float size) {
  // Models smaller than one block count as size 1, which keeps the light at least 3 away from the
  // centre along each axis.
  const float offset = 3 * std::max(1.0f, size);
  RenderNode omni;
  // With the ambient light, a top face takes the full light; the omni light's place no longer
  // matters, since faces are shaded by their direction.
  omni.light = RenderLight{RenderLightKind::omni, {}, 800};
  omni.transform = translationMatrix({center.x + offset, center.y + offset, center.z + offset});
  scene.addNode(std::move(omni));
  RenderNode ambient;
  ambient.light = RenderLight{RenderLightKind::ambient, {}, 200};
  scene.addNode(std::move(ambient));
}

// Picks the key a material is configured with, and its face, 6 when the name has none. Known
// blocks keep their whole key with its properties. For the rest the order is the fallback key, the
// first palette block, then the name itself.
std::pair<std::string, int> resolvePreviewMaterialKey(
    const MaterialKey& name, const std::optional<std::string>& fallbackKey,
    const BlockCatalog* catalog, const std::vector<std::string>& paletteBlockIDs) {
  const std::string_view key = name.state().raw();
  const int face = name.face() ? static_cast<int>(*name.face()) : 6;
  const std::string fallbackChoice =
      fallbackKey ? *fallbackKey
                  : (!paletteBlockIDs.empty() ? paletteBlockIDs.front() : "minecraft:stone");
  // These keys name no block at all, so the last resort is stone: "12" without a fallback key or
  // palette becomes "minecraft:stone".
  if (key.empty() || key == "default" || isSixteenBitNumber(key)) return {fallbackChoice, face};
  const std::string blockName = canonicalBlockName(key);
  // The sprite is let through before the catalog is asked, so it keeps its key even when there is
  // no catalog.
  if (blockName == "tessaria:frame_sprite") return {std::string(key), face};
  if (catalog != nullptr && catalog->entry(blockName) != nullptr) return {std::string(key), face};
  if (fallbackKey) return {*fallbackKey, face};
  if (!paletteBlockIDs.empty()) return {paletteBlockIDs.front(), face};
  return {blockName, face};
}

// Children are handled first, and a node without geometry or materials is passed over after its
// children are done.
void applyPreviewMaterials(RenderScene& scene, std::int32_t node, const MeshData& mesh,
                           const PreviewMaterialOptions& options) {
  for (const std::int32_t child : scene.children(node)) {
    applyPreviewMaterials(scene, child, mesh, options);
  }
  const std::shared_ptr<const RenderGeometry>& geometry = scene.node(node).geometry;
  if (!geometry || geometry->materials.empty()) return;
  const auto& materials = geometry->materials;
  // One named material is enough for the names to be used throughout, even if the submesh count
  // would match as well.
  const bool named = std::any_of(materials.begin(), materials.end(),
                                 [](const auto& material) { return !material->name.empty(); });
  const auto configure = [&](const std::shared_ptr<RenderMaterial>& material, const MaterialKey& name) {
    const auto [key, face] =
        resolvePreviewMaterialKey(name, options.fallbackKey,
                                  options.catalog ? &options.catalog->catalog() : nullptr,
                                  options.paletteBlockIDs);
    configurePreviewMaterial(material, key, face, options);
  };
  if (named) {
    for (const auto& material : materials) configure(material, MaterialKey::parse(material->name));
  } else if (mesh.submeshes.size() == materials.size()) {
    // Unnamed materials are matched to submeshes by position, which is why this branch requires
    // equal counts.
    for (std::size_t i = 0; i < materials.size(); ++i) {
      configure(materials[i], mesh.submeshes[i].materialKey);
    }
  } else if (options.fallbackKey) {
    // With neither names nor matching counts the fallback key is used as it stands, without a
    // face. If there is none, the materials stay unchanged.
    for (const auto& material : materials) {
      configurePreviewMaterial(material, *options.fallbackKey, 6, options);
    }
  }
}

namespace {

// The scene around a model node that `addModel` puts under the root.
PreviewScene makeSceneAround(const MeshData& mesh, CameraPreset preset,
                             const std::optional<std::string>& fallbackBlockID,
                             BlockTextureCache* catalog,
                             const std::vector<std::string>& paletteBlockIDs,
                             const std::function<std::int32_t(RenderScene&)>& addModel) {
  const auto start = std::chrono::steady_clock::now();
  PreviewScene result;
  result.modelNode = addModel(result.scene);
  if (preset == CameraPreset::sizePreview) {
    result.scene.node(result.modelNode).name = sizePreviewModelName;
  }
  // Camera and lights are both placed from the mesh's own bounds, including any anchor vertices,
  // so the whole grid box is framed even where it is empty.
  const MeshBounds bounds = computeMeshBounds(mesh.positions);
  result.scene.addNode(makePreviewCamera(preset, bounds));
  addPreviewLights(result.scene, bounds.center, bounds.extent);
  PreviewMaterialOptions options;
  options.fallbackKey = fallbackBlockID;
  options.catalog = catalog;
  options.paletteBlockIDs = paletteBlockIDs;
  options.worldPreview = preset == CameraPreset::worldPreview;
  options.plantTints = true;
  applyPreviewMaterials(result.scene, result.modelNode, mesh, options);
  // The time covers building the scene and setting its materials, not the rendering.
  result.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace

PreviewScene makePreviewScene(const MeshData& mesh, CameraPreset preset,
                              const std::optional<std::string>& fallbackBlockID,
                              BlockTextureCache* catalog,
                              const std::vector<std::string>& paletteBlockIDs) {
  return makeSceneAround(mesh, preset, fallbackBlockID, catalog, paletteBlockIDs,
                         [&mesh](RenderScene& scene) {
                           return addMeshNode(scene, RenderScene::root, mesh);
                         });
}

PreviewScene makePreviewScene(const std::shared_ptr<const MeshData>& mesh, CameraPreset preset,
                              const std::optional<std::string>& fallbackBlockID,
                              BlockTextureCache* catalog,
                              const std::vector<std::string>& paletteBlockIDs) {
  // The pointer must not be null, since it is dereferenced here. Capturing it by reference is
  // enough because addModel is called before makeSceneAround returns.
  return makeSceneAround(*mesh, preset, fallbackBlockID, catalog, paletteBlockIDs,
                         [&mesh](RenderScene& scene) {
                           return addMeshNode(scene, RenderScene::root, mesh);
                         });
}

}  // namespace Tessaria
