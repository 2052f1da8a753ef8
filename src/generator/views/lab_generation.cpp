/*
 * Turns a prompt into a compiled, checked and meshed building, and derives from that result what
 * the lab displays. A generation runs in a fixed order: the plan comes first, the compiled grid is
 * built from it, and both the enclosure check and the mesh read that grid. The floor cut works on
 * a finished result without planning or compiling again. The scene builder takes a mesh and its
 * bounds separately and fetches textures through the block texture cache. The functions keep no
 * state between calls.
 */
#include "generator/views/lab_generation.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/matrix4.hpp"
#include "generator/creative_planner.hpp"
#include "localization/localizer.hpp"
#include "meshing/core/structure_mesher.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/preview_scene.hpp"

namespace Tessaria::Lab {

std::optional<AITessariaV2Result> generate(std::string_view prompt, bool replaceExistingStructure,
                                           std::int64_t variationSeed,
                                           const TagResolver& resolveTag) {
  // The variation seed goes only into the planner. The compiler's seed is computed from the
  // finished plan, so a new variation reaches the compiler through the plan alone.
  auto planned = CreativeStructurePlanner::plan(prompt, replaceExistingStructure, variationSeed);
  if (!planned) return std::nullopt;
  AITessariaV2Result result;
  // Only the summary lines are moved out; the plan beside them is still read by the two calls that
  // follow.
  result.summaryLines = std::move(planned->summaryLines);
  result.build = BuildingCompiler::compile(planned->plan, resolveTag,
                                           CreativeStructurePlanner::compileSeed(planned->plan));
  result.validation = validateEnclosure(result.build);
  result.mesh = buildStructureMesh(result.build.grid, meshName, 1.0F);
  return result;
}

BlockGrid visibleGrid(const AITessariaV2Result& result, std::int64_t stories) {
  const Floors& floors = result.build.plan.floors;
  const std::int64_t n = floors.count;
  std::int64_t k = stories;
  // A count of 0 or less is raised to 1 before the comparison with the plan's floors, so that the
  // floor index below cannot go negative.
  if (k <= 0) {
    if (n <= 1) return result.build.grid;
    k = 1;
  }
  if (k >= n) return result.build.grid;
  // Floors are indexed from 0. With three floors of wall height 4, two stories ask for floor 1,
  // whose top wall row is y 9, so rows up to 9 stay and the slab above goes.
  const std::int64_t cut = BuildingCompiler::wallTopY(k - 1, floors);
  BlockGrid grid;
  for (const auto& [cell, id] : result.build.grid.blocks) {
    if (cell.y <= cut) grid.setBlock(cell, id);
  }
  // The tight box of what is kept; setting blocks only ever grew it from empty.
  grid.mayHaveLooseBounds = false;
  return grid;
}

LabScene makePreviewScene(const MeshData& mesh, const AABBInt& bounds, BlockTextureCache& catalog) {
  LabScene result;
  RenderScene& scene = result.scene;
  result.modelNode = addMeshNode(scene, RenderScene::root, mesh, [&](const MaterialKey& key) {
    return previewTexture(catalog, key);
  });
  PreviewMaterialOptions options;
  options.catalog = &catalog;
  applyPreviewMaterials(scene, result.modelNode, mesh, options);
  // Empty bounds have no centre to use, so the model node then keeps the transform it was added
  // with.
  if (!bounds.isEmpty()) {
    const Vec3f c = bounds.center();
    scene.node(result.modelNode).transform = translationMatrix(-c.x, -c.y, -c.z);
  }
  // The camera distance scales with this. A longest edge of 5 is raised to 10 and puts the camera
  // at (16, 11, 18); an edge of 30 puts it at (48, 33, 54).
  const float d = bounds.isEmpty() ? 20.0F : std::max(bounds.maxExtent(), 10.0F);
  // The key light is parallel light along the -z axis of a node turned by the Euler angles
  // (-0.9, 0.6, 0): from above, in front and a little to the right.
  const float pitch = -0.9F, yaw = 0.6F;
  // The -z axis turned by the pitch and then the yaw, about (-0.351, -0.783, -0.513). The negative
  // pitch makes y negative, so the light falls downwards.
  const Vec3f toward{-std::cos(pitch) * std::sin(yaw), std::sin(pitch),
                     -std::cos(pitch) * std::cos(yaw)};
  RenderNode key;
  key.name = "key light";
  key.light = RenderLight{RenderLightKind::directional, {}, 900};
  key.transform = lookAtTransform({0, 0, 0}, toward);
  scene.addNode(key);
  RenderNode ambient;
  ambient.name = "ambient light";
  ambient.light = RenderLight{RenderLightKind::ambient, {}, 250};
  scene.addNode(ambient);
  RenderNode camera;
  camera.name = "camera";
  camera.camera = RenderCamera{60, 0.01, 10000};
  camera.transform = lookAtTransform({1.6F * d, 1.1F * d, 1.8F * d}, {0, 0, 0});
  scene.addNode(camera);
  return result;
}

std::vector<BlockID> resolveBlockTag(const BlockCatalog& catalog, const std::string& tag) {
  std::vector<BlockID> ids;
  const auto& tags = catalog.tagToBlockIDs();
  const auto found = tags.find(tag);
  if (found == tags.end()) return ids;
  for (const std::string& id : found->second)
    ids.emplace_back(id.find(':') == std::string::npos ? "minecraft:" + id : id);
  return ids;
}

TextureImage previewTexture(BlockTextureCache& catalog, const MaterialKey& materialKey) {
  const std::string_view block = materialKey.state().raw();
  if (const auto face = materialKey.face()) return catalog.faceImage(block, *face);
  return catalog.image(block);
}

std::string floorVisibilityText(std::int64_t visible, std::int64_t floors,
                                std::string_view languageCode) {
  // The test is "at least", so 0 of 0 floors also reads as all visible.
  if (visible >= floors) return localizedString("aiTessaria.allFloorsVisible", {floors}, languageCode);
  return localizedString("aiTessaria.someFloorsVisible", {visible, floors}, languageCode);
}

std::string promptSummary(std::string_view prompt, std::string_view languageCode) {
  const std::string trimmed = CreativeStructurePlanner::trimmedPrompt(prompt);
  if (trimmed.empty()) return localizedString("aiTessaria.noPrompt", {}, languageCode);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(trimmed);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !characters) return trimmed;
  characters->setText(text);
  std::int32_t end = characters->first();
  // Steps over up to 140 user-perceived characters. Reaching the end in here means the prompt is
  // shorter than the limit and needs no cut.
  for (int count = 0; count < 140; ++count) {
    const std::int32_t next = characters->next();
    if (next == icu::BreakIterator::DONE) return trimmed;
    end = next;
  }
  // Looks one character further: a prompt of exactly 140 ends here and is returned whole, while
  // one of 141 goes on to be cut.
  if (characters->next() == icu::BreakIterator::DONE) return trimmed;
  std::string head;
  // The boundary is an offset in UTF-16 units, so the cut is made on the ICU string and not on the
  // UTF-8 bytes.
  icu::UnicodeString(text, 0, end).toUTF8String(head);
  return head + " ...";
}

}  // namespace Tessaria::Lab
