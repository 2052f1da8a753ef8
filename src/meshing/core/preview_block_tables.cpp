#include "meshing/core/preview_block_tables.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/json_coding.hpp"
#include "java/block_table_search.hpp"
#include "meshing/core/sculpture_geometry_data.hpp"
#include "platform/log.hpp"

namespace tessaria::meshing {
namespace {

using nlohmann::json;

using blocktables::arrayValue;
using blocktables::floatArray;
using blocktables::stringArray;

// An array of exactly `size` values.
const json& arrayOf(const json& value, std::string_view key, std::size_t size) {
  if (arrayValue(value, key).size() != size) throw JSONDecodingError(key);
  return value;
}

WaterloggedShape::Variants variantsOf(const json& value) {
  WaterloggedShape::Variants variants;
  variants.keys = stringArray(requireMember(value, "keys"), "keys");
  const json& states = requireMember(value, "states");
  if (!states.is_object()) throw JSONDecodingError("states");
  for (const auto& [key, boxes] : states.items()) {
    std::vector<SolidBox> list;
    for (const json& box : arrayValue(boxes, "states"))
      list.push_back(floatArray<6>(box, "states"));
    variants.states.emplace(key, std::move(list));
  }
  return variants;
}

// The search machinery's loader of the shape table.
struct ShapeLoader {
  using Table = WaterloggedShape::Table;
  static constexpr std::string_view resourceName = WaterloggedShape::resourceName;
  static Table fromBytes(std::string_view bytes) { return WaterloggedShape::fromBytes(bytes); }
};

}  // namespace

WaterloggedShape::Table WaterloggedShape::fromJson(const json& document) {
  Table table;
  for (const json& family : arrayValue(document, "families")) {
    const std::vector<std::string> blocks = stringArray(requireMember(family, "blocks"), "blocks");
    const Variants shape = variantsOf(requireMember(family, "shape"));
    for (const std::string& block : blocks) table.insert_or_assign(block, shape);
  }
  return table;
}

WaterloggedShape::Table WaterloggedShape::fromBytes(std::string_view bytes) {
  return blocktables::decodeBytes(bytes, &WaterloggedShape::fromJson);
}

LoadedBlockTable<WaterloggedShape::Table> WaterloggedShape::search(
    const BlockTableCandidates& candidates) {
  return blocktables::search<ShapeLoader>(candidates);
}

const WaterloggedShape::Table& WaterloggedShape::loadTable() {
  static const Table empty;
  const auto& loaded = blocktables::shared<ShapeLoader>();
  return loaded.table ? *loaded.table : empty;
}

const BlockTableStatus& WaterloggedShape::loadStatus() {
  return blocktables::shared<ShapeLoader>().status;
}

const WaterloggedShape::Table& waterloggedShapeTable() { return WaterloggedShape::loadTable(); }

BlockTableSet FluidFlowBlockers::fromJson(const json& document) {
  return blocktables::stringSet(document, "blockers");
}

BlockTableSet FluidFlowBlockers::fromBytes(std::string_view bytes) {
  return blocktables::decodeBytes(bytes, &FluidFlowBlockers::fromJson);
}

LoadedBlockTable<BlockTableSet> FluidFlowBlockers::search(const BlockTableCandidates& candidates) {
  return blocktables::search<FluidFlowBlockers>(candidates);
}

const BlockTableSet& FluidFlowBlockers::loadTable() {
  static const Table empty;
  const auto& loaded = blocktables::shared<FluidFlowBlockers>();
  return loaded.table ? *loaded.table : empty;
}

const BlockTableStatus& FluidFlowBlockers::loadStatus() {
  return blocktables::shared<FluidFlowBlockers>().status;
}

const BlockTableSet& fluidFlowBlockers() { return FluidFlowBlockers::loadTable(); }

const std::vector<DecoratedPotBox>& decoratedPotBoxes() {
  static const std::vector<DecoratedPotBox> boxes{
      {{1, 0, 1}, {15, 1, 15}, "tessaria_pot_clay"},
      {{1, 1, 1}, {2, 16, 15}, "tessaria_pot_band"},
      {{14, 1, 1}, {15, 16, 15}, "tessaria_pot_band"},
      {{2, 1, 1}, {14, 16, 2}, "tessaria_pot_band"},
      {{2, 1, 14}, {14, 16, 15}, "tessaria_pot_band"},
      {{2, 15.5f, 2}, {5, 16, 14}, "tessaria_pot_clay"},
      {{11, 15.5f, 2}, {14, 16, 14}, "tessaria_pot_clay"},
      {{5, 15.5f, 2}, {11, 16, 5}, "tessaria_pot_clay"},
      {{5, 15.5f, 11}, {11, 16, 14}, "tessaria_pot_clay"},
      {{4.8f, 16, 4.8f}, {6, 17, 11.2f}, "tessaria_pot_clay"},
      {{10, 16, 4.8f}, {11.2f, 17, 11.2f}, "tessaria_pot_clay"},
      {{6, 16, 4.8f}, {10, 17, 6}, "tessaria_pot_clay"},
      {{6, 16, 10}, {10, 17, 11.2f}, "tessaria_pot_clay"},
      {{4.1f, 17, 4.1f}, {6, 19.9f, 11.9f}, "tessaria_pot_clay"},
      {{10, 17, 4.1f}, {11.9f, 19.9f, 11.9f}, "tessaria_pot_clay"},
      {{6, 17, 4.1f}, {10, 19.9f, 6}, "tessaria_pot_clay"},
      {{6, 17, 10}, {10, 19.9f, 11.9f}, "tessaria_pot_clay"},
      {{2, 1, 2}, {14, 1.01f, 14}, "tessaria_pot_inner"},
  };
  return boxes;
}

const std::vector<SolidBox>& decoratedPotSolidBoxes() {
  static const std::vector<SolidBox> boxes = [] {
    std::vector<SolidBox> result;
    for (const auto& box : decoratedPotBoxes()) {
      if (box.max.y <= 16) {
        result.push_back({box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z});
      }
    }
    return result;
  }();
  return boxes;
}

const std::vector<SolidBox>& decoratedPotNeckBoxes() {
  static const std::vector<SolidBox> boxes = [] {
    std::vector<SolidBox> result;
    for (const auto& box : decoratedPotBoxes()) {
      if (box.min.y >= 16) {
        result.push_back(
            {box.min.x, box.min.y - 16, box.min.z, box.max.x, box.max.y - 16, box.max.z});
      }
    }
    return result;
  }();
  return boxes;
}

PreviewSculptureGeometry::Table PreviewSculptureGeometry::fromJson(const json& document) {
  if (!document.is_object()) throw JSONDecodingError("models");
  Table table;
  for (const auto& [name, faces] : document.items()) {
    std::vector<Face> list;
    for (const json& value : arrayValue(faces, "models")) {
      Face face;
      const json& corners = arrayOf(requireMember(value, "p"), "p", 4);
      const json& uvs = arrayOf(requireMember(value, "uv"), "uv", 4);
      for (std::size_t i = 0; i < 4; ++i) {
        const auto p = floatArray<3>(corners[i], "p");
        const auto uv = floatArray<2>(uvs[i], "uv");
        face.p[i] = {p[0], p[1], p[2]};
        face.uv[i] = {uv[0], uv[1]};
      }
      const auto n = floatArray<3>(requireMember(value, "n"), "n");
      face.n = {n[0], n[1], n[2]};
      face.slot = requireString(value, "slot");
      list.push_back(std::move(face));
    }
    table.emplace(name, std::move(list));
  }
  return table;
}

std::string PreviewSculptureGeometry::modelText() {
  std::string text = "{";
  for (const std::string_view member : sculptureModelMembers) {
    if (text.size() > 1) text += ",";
    text += member;
  }
  return text + "}";
}

const PreviewSculptureGeometry::Table& PreviewSculptureGeometry::sculptureFaces() {
  static const Table table = [] {
    try {
      return fromJson(json::parse(modelText()));
    } catch (const std::exception& error) {
      // The text is built in: a failure here is a fault of the program. It is logged and thrown
      // (every call tries again and throws again), never drawn as a table without sculptures.
      const std::string message =
          std::string("the built-in sculpture geometry does not load: ") + error.what();
      logMessage(LogLevel::error, message);
      throw std::logic_error(message);
    }
  }();
  return table;
}

}  // namespace tessaria::meshing
