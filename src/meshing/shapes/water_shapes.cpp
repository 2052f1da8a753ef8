/*
 * Finds the solid boxes that share a cell with water, in sixteenths, and works out which cell
 * faces a set of boxes covers whole. A state is first normalised to its full and canonical names,
 * then matched against fixed rules by block name, and only after that against the table of
 * variants. The face test works on boxes alone and gives a bit mask, which is passed on for slabs
 * and stairs and is zero for other names.
 */
#include "meshing/shapes/water_shapes.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/waterlogging.hpp"

namespace Tessaria::Shapes {

namespace {

// Each box gives its low x, y, z and then its high x, y, z: the first is a column 2 by 2 and 14
// high, the others are plates 2 high.
constexpr std::array<SixteenthBox, 4> brewingStandBoxes{
    {{7, 0, 7, 9, 14, 9}, {9, 0, 5, 15, 2, 11}, {1, 0, 1, 7, 2, 7}, {1, 0, 9, 7, 2, 15}}};

// The bowl's floor and four walls and the funnel below it; the spout follows by facing.
constexpr std::array<SixteenthBox, 6> hopperBoxes{{{0, 10, 0, 16, 11, 16},
                                                   {0, 11, 0, 2, 16, 16},
                                                   {14, 11, 0, 16, 16, 16},
                                                   {2, 11, 0, 14, 16, 2},
                                                   {2, 11, 14, 14, 16, 16},
                                                   {4, 4, 4, 12, 10, 12}}};

SixteenthBox hopperSpout(std::string_view state) {
  const auto facing = blockStateValue("facing", state);
  if (facing == "north") return {6, 4, 0, 10, 8, 4};
  if (facing == "south") return {6, 4, 12, 10, 8, 16};
  if (facing == "west") return {0, 4, 6, 4, 8, 10};
  if (facing == "east") return {12, 4, 6, 16, 8, 10};
  // Down, a missing facing and any other value such as up end here: the spout fills the gap from 0
  // to the funnel's underside at 4.
  return {6, 0, 6, 10, 4, 10};
}

}  // namespace

// Boxes are added after whatever the list already holds, and every return of false comes before an
// insert, so the list is then unchanged. True with nothing added means water without a solid box.
bool appendWaterloggedShapeBoxes(std::string_view state, std::string_view canonical,
                                 bool waterFilled, std::vector<SixteenthBox>& boxes,
                                 const Meshing::WaterloggedShape::Table& table,
                                 const MinecraftJavaStateRegistry* registry) {
  // The underwater plants stand in water of their own, waterlogged or not.
  if (canonical == "minecraft:kelp" || canonical == "minecraft:kelp_plant" ||
      canonical == "minecraft:seagrass" || canonical == "minecraft:tall_seagrass")
    return true;
  // A barrier is solid but unseen: its water shows in the whole cell.
  if (canonical == "minecraft:barrier") return waterFilled;
  // Tested before `waterFilled`, so the Bedrock marker alone is enough; without it these two
  // blocks go on to the table like any other.
  if (canonical == "minecraft:brewing_stand" || canonical == "minecraft:hopper") {
    if (hasBedrockWaterPreview(state)) {
      if (canonical == "minecraft:hopper") {
        boxes.insert(boxes.end(), hopperBoxes.begin(), hopperBoxes.end());
        boxes.push_back(hopperSpout(state));
      } else {
        boxes.insert(boxes.end(), brewingStandBoxes.begin(), brewingStandBoxes.end());
      }
      return true;
    }
  }
  if (!waterFilled) return false;
  const auto shape = table.find(canonical);
  if (shape == table.end()) return false;
  // Reused between calls: the variant keys of most shapes outgrow a short string.
  thread_local std::string key;
  key.clear();
  const MinecraftJavaStateRegistry::Entry* entry = nullptr;
  // The table's key order builds the text, not the state's: with keys facing, half, shape, a state
  // written [half=top,shape=straight,facing=east] still gives
  // "facing=east,half=top,shape=straight".
  for (const std::string& property : shape->second.keys) {
    auto value = blockStateValue(property, state);
    if (!value) {
      // The registry is needed only from the first missing key on, so a state that names them all
      // works with a null registry.
      if (entry == nullptr) {
        if (registry == nullptr) return false;
        const auto found = registry->blocks.find(canonical);
        if (found == registry->blocks.end()) return false;
        entry = &found->second;
      }
      value = blockStateValue(property, entry->defaultState).value_or("");
    }
    if (!key.empty()) key += ',';
    key += property;
    key += '=';
    key += *value;
  }
  const auto variant = shape->second.states.find(key);
  // A combination the table does not list gives no answer; it does not fall back to the default
  // variant.
  if (variant == shape->second.states.end()) return false;
  boxes.insert(boxes.end(), variant->second.begin(), variant->second.end());
  return true;
}

std::optional<std::vector<SixteenthBox>> waterloggedShapeBoxes(std::string_view state) {
  const std::string full = withDefaultNamespace(state);
  const std::string canonical = canonicalBlockName(full);
  std::vector<SixteenthBox> boxes;
  if (!appendWaterloggedShapeBoxes(full, canonical, isWaterFilled(full), boxes,
                                   Meshing::waterloggedShapeTable(),
                                   MinecraftJavaStateRegistry::current()))
    return std::nullopt;
  return boxes;
}

std::uint8_t coveredCellFaces(std::span<const SixteenthBox> boxes) {
  std::uint8_t covered = 0;
  // The rectangles on one face and the edges they cut the face into, reused face to face.
  std::vector<std::array<float, 4>> rectangles;
  std::vector<float> us, vs;
  for (const VoxelFace face : allVoxelFaces) {
    const Vec3f n = normal(face);
    const std::size_t axis = n.x != 0 ? 0 : n.y != 0 ? 1 : 2;
    const bool upper = n.x + n.y + n.z > 0;
    const std::size_t a = axis == 0 ? 1 : 0;
    const std::size_t b = axis == 2 ? 1 : 2;
    rectangles.clear();
    // The cell's own borders are edges too, so an uncovered margin becomes a piece: a rectangle
    // from 2 to 16 leaves 0 to 2, whose middle 1 lies outside it.
    us.assign({0, 16});
    vs.assign({0, 16});
    for (const SixteenthBox& box : boxes) {
      if (upper ? box[axis + 3] < 16 : box[axis] > 0) continue;
      const std::array<float, 4> r{
          std::clamp(box[a], 0.0F, 16.0F), std::clamp(box[a + 3], 0.0F, 16.0F),
          std::clamp(box[b], 0.0F, 16.0F), std::clamp(box[b + 3], 0.0F, 16.0F)};
      if (!(r[0] < r[1] && r[2] < r[3])) continue;
      rectangles.push_back(r);
      us.insert(us.end(), {r[0], r[1]});
      vs.insert(vs.end(), {r[2], r[3]});
    }
    if (rectangles.empty()) continue;
    std::sort(us.begin(), us.end());
    std::sort(vs.begin(), vs.end());
    // Every piece between neighbouring edges lies wholly inside or outside each rectangle, so
    // its middle tells.
    bool whole = true;
    for (std::size_t i = 0; whole && i + 1 < us.size(); ++i) {
      // Edges shared by several rectangles appear more than once; the empty piece between equal
      // edges has no area to cover.
      if (!(us[i] < us[i + 1])) continue;
      const float u = (us[i] + us[i + 1]) / 2;
      for (std::size_t j = 0; whole && j + 1 < vs.size(); ++j) {
        if (!(vs[j] < vs[j + 1])) continue;
        const float v = (vs[j] + vs[j + 1]) / 2;
        whole = std::any_of(rectangles.begin(), rectangles.end(), [u, v](const auto& r) {
          return r[0] <= u && u <= r[1] && r[2] <= v && v <= r[3];
        });
      }
    }
    if (whole) covered |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(face));
  }
  return covered;
}

std::uint8_t ownWaterFacesHidden(std::string_view plainName, std::span<const SixteenthBox> boxes) {
  if (!plainName.ends_with("_slab") && !plainName.ends_with("_stairs")) return 0;
  return coveredCellFaces(boxes);
}

}  // namespace Tessaria::Shapes
