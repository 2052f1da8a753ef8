// Every state of the registry rendered alone, as the model preview draws it, from two pairs of
// opposite diagonals: a shape whose faces all show from both sides covers as many pixels from one
// side as from the other (the views are near-orthographic, so a closed or two-sided shape casts
// the mirror image of one outline), and a state that draws far less from one side than from the
// other has faces that vanish from behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "blockentities/registry_states_test_support.hpp"
#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "java/java_state_registry.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "preview/cover_image.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

// States whose shape the game itself shows from one side only, by block name, with the reason
// (none of today's blocks: every sheet the game draws shows from both sides).
const std::map<std::string, std::string, std::less<>> oneSided{};

constexpr std::int64_t columns = 20;
constexpr std::int64_t spacing = 4;
constexpr std::int32_t side = 1600;
constexpr std::size_t minimumPixels = 20;

// The two pairs of opposite view directions, one from above and one from below, turned 34 degrees
// from the axes so that no sheet on a diagonal or an axis is seen edge-on.
const std::array<Vec3f, 4> views{Vec3f{0.829F, 0.8F, 0.559F}, Vec3f{-0.829F, -0.8F, -0.559F},
                                 Vec3f{-0.559F, 0.8F, 0.829F}, Vec3f{0.559F, -0.8F, -0.829F}};

const RenderColor background{1, 0, 1, 1};

struct Batch {
  std::vector<std::string> states;
  // Drawn pixels per state and view.
  std::vector<std::array<std::size_t, 4>> drawn;
};

// Renders the batch's states on a grid `spacing` cells apart from each view with a camera far off
// and a narrow field of view, and counts the pixels that are not background around each cell.
void renderBatch(Batch& batch, BlockTextureCache& catalog) {
  BlockGrid grid;
  std::vector<Shapes::SpecialEntry> entries;
  std::vector<V3i> cells;
  for (std::size_t i = 0; i < batch.states.size(); ++i) {
    const V3i cell{static_cast<std::int64_t>(i) % columns * spacing, 0,
                   static_cast<std::int64_t>(i) / columns * spacing};
    cells.push_back(cell);
    entries.push_back({cell, BlockID(batch.states[i])});
    grid.setBlock(cell, BlockID(batch.states[i]));
  }
  MeshData mesh;
  Shapes::renderSpecialBlocks(entries, mesh, nullptr, nullptr, 1);
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(&mesh, grid);
  RenderScene scene = makeCoverScene(prepared, &catalog);
  scene.background = background;
  const std::int32_t camera = scene.firstCameraNode();
  const float middle = static_cast<float>(columns * spacing) / 2;
  const Vec3f target{middle, 0.5F, middle};
  constexpr float distance = 4000;
  batch.drawn.assign(batch.states.size(), {});
  for (std::size_t v = 0; v < views.size(); ++v) {
    const Vec3f d = views[v];
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Vec3f eye{target.x + d.x / length * distance, target.y + d.y / length * distance,
                    target.z + d.z / length * distance};
    RenderNode& node = scene.node(camera);
    node.transform = lookAtTransform(eye, target);
    node.camera = RenderCamera{1.75, distance - 200, distance + 200};
    const Image image = TestingSupport::offscreen().render(scene, camera, side, side, 1);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Vec3f centre{static_cast<float>(cells[i].x) + 0.5F, 0.5F,
                         static_cast<float>(cells[i].z) + 0.5F};
      const auto at = projectPoint(scene, camera, side, side, centre);
      const auto aside = projectPoint(scene, camera, side, side, {centre.x + 1, 0.5F, centre.z});
      ASSERT_TRUE(at && aside);
      // Every shape stays within 1.5 blocks of its cell's centre.
      const float unit = std::hypot(aside->x - at->x, aside->y - at->y);
      const auto reach = static_cast<std::int32_t>(1.5F * unit);
      std::size_t count = 0;
      for (std::int32_t y = std::max(0, static_cast<std::int32_t>(at->y) - reach);
           y < std::min(side, static_cast<std::int32_t>(at->y) + reach); ++y)
        for (std::int32_t x = std::max(0, static_cast<std::int32_t>(at->x) - reach);
             x < std::min(side, static_cast<std::int32_t>(at->x) + reach); ++x)
          if (TestingSupport::pixelAt(image, x, y) != std::array<int, 4>{255, 0, 255, 255})
            ++count;
      batch.drawn[i][v] = count;
    }
  }
}

TEST(RegistryViews, EveryStateShowsAlikeFromOppositeSides) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr) GTEST_SKIP() << "no state registry";
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  std::vector<std::string> states;
  for (const auto& [name, entry] : registry->blocks) {
    if (oneSided.contains(name)) continue;
    for (const BlockStateProperties& properties : TestingSupport::everyPropertyCombination(entry))
      states.push_back(formatBlockState(name, properties));
  }
  ASSERT_GT(states.size(), 20'000u);
  std::map<std::string, std::size_t> failing;  // block name → states that differ
  std::map<std::string, std::string> example;
  for (std::size_t first = 0; first < states.size(); first += columns * columns) {
    Batch batch;
    batch.states.assign(states.begin() + static_cast<std::ptrdiff_t>(first),
                        states.begin() + static_cast<std::ptrdiff_t>(
                                             std::min(states.size(), first + columns * columns)));
    renderBatch(batch, catalog);
    for (std::size_t i = 0; i < batch.states.size(); ++i) {
      const auto& n = batch.drawn[i];
      for (std::size_t pair = 0; pair < 2; ++pair) {
        const std::size_t a = n[2 * pair], b = n[2 * pair + 1];
        // Shapes of a few pixels (a rail seen edge-on) are left to their rounding.
        if (std::max(a, b) >= minimumPixels &&
            std::max(a, b) - std::min(a, b) > std::max(a, b) / 2) {
          const std::string name(canonicalBlockName(batch.states[i]));
          ++failing[name];
          example.try_emplace(name, batch.states[i] + " " + std::to_string(a) + " vs " +
                                        std::to_string(b) + " pixels");
          break;
        }
      }
    }
  }
  for (const auto& [name, count] : failing)
    ADD_FAILURE() << name << ": " << count << " states show far less from one side, e.g. "
                  << example[name];
}

}  // namespace
}  // namespace Tessaria
