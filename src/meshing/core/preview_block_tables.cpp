/*
 * Decodes the two JSON block tables and builds the pot and sculpture geometry from constants. The
 * explicit instantiations at the end bind the fromJson functions to BlockTable, whose shared
 * tables the accessors return. The two pot lists are filtered from decoratedPotBoxes, so a change
 * there reaches both. Local statics build each geometry list on the first call, and later calls
 * return a reference to the same list.
 */
#include "meshing/core/preview_block_tables.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "java/block_table_search.hpp"
#include "meshing/core/sculpture_geometry_data.hpp"

namespace Tessaria::Meshing {
namespace {

using nlohmann::json;

using BlockTableReading::arrayValue;
using BlockTableReading::floatArray;
using BlockTableReading::stringArray;

WaterloggedShape::Variants variantsOf(const json& value) {
  WaterloggedShape::Variants variants;
  variants.keys = stringArray(requireMember(value, "keys"), "keys");
  const json& states = requireMember(value, "states");
  // The check is needed because items() would also walk an array, using its indices as keys.
  if (!states.is_object()) throw JSONDecodingError("states");
  for (const auto& [key, boxes] : states.items()) {
    std::vector<SolidBox> list;
    for (const json& box : arrayValue(boxes, "states"))
      list.push_back(floatArray<6>(box, "states"));
    variants.states.emplace(key, std::move(list));
  }
  return variants;
}

}  // namespace

WaterloggedShape::Table WaterloggedShape::fromJson(const json& document) {
  Table table;
  for (const json& family : arrayValue(document, "families")) {
    const std::vector<std::string> blocks = stringArray(requireMember(family, "blocks"), "blocks");
    const Variants shape = variantsOf(requireMember(family, "shape"));
    // Overwriting lets a later family win for a repeated name; emplace would keep the first.
    for (const std::string& block : blocks) table.insert_or_assign(block, shape);
  }
  return table;
}

const WaterloggedShape::Table& waterloggedShapeTable() {
  return BlockTable<WaterloggedShape>::sharedOrEmpty();
}

BlockTableSet FluidFlowBlockers::fromJson(const json& document) {
  return BlockTableReading::stringSet(document, "blockers");
}

const BlockTableSet& fluidFlowBlockers() { return BlockTable<FluidFlowBlockers>::sharedOrEmpty(); }

const std::vector<DecoratedPotBox>& decoratedPotBoxes() {
  // The derived lists keep this order. Each box must lie wholly on one side of y 16, since a box
  // from 15 to 17 would enter neither of them. The texture views point at string literals, which
  // live as long as the program.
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
      // A box that ends exactly at 16 still belongs to the cell, which gives 10 of the 18 boxes.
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
        // Lowering by 16 turns a box from 16 to 17 into one from 0 to 1.
        result.push_back(
            {box.min.x, box.min.y - 16, box.min.z, box.max.x, box.max.y - 16, box.max.z});
      }
    }
    return result;
  }();
  return boxes;
}

const PreviewSculptureGeometry::Table& PreviewSculptureGeometry::sculptureFaces() {
  static const Table table = [] {
    Table result;
    for (const SculptureModel& model : sculptureModels) {
      std::vector<Face>& faces = result[std::string(model.name)];
      // A model lists indices into the common boxes, so models can share a box; its quads are
      // copied into each model in list order.
      for (const std::uint8_t box : model.boxes) {
        for (const SculptureQuad& quad : sculptureBoxes.at(box)) {
          faces.push_back({quad.p, quad.n, quad.uv, std::string(quad.slot)});
        }
      }
    }
    return result;
  }();
  return table;
}

}  // namespace Tessaria::Meshing

namespace Tessaria {

// The header declares these as extern templates, so their members are generated here; without a
// line, users of that table would find no definition at link time.
template struct BlockTable<Meshing::WaterloggedShape>;
template struct BlockTable<Meshing::FluidFlowBlockers>;

}  // namespace Tessaria
