// The process-wide tables the preview's shape builders consult: the solid boxes of waterloggable
// block families ("waterlogged_shapes_26_3"), the blocks that stop fluid flow
// ("java_fluid_flow_26_3"), the boxes of the decorated pot, and the sculpted geometry of heads and
// statues (constant tables of the program). Each is built once, on first use, then only read.
#pragma once

#include <array>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "java/block_tables.hpp"

namespace Tessaria::Meshing {

// A solid part of a block: min x, y, z, max x, y, z in sixteenths of the cell.
using SolidBox = std::array<float, 6>;

struct WaterloggedShape {
  // The solid boxes of a shape by variant; a variant key is each of `keys` as key=value, joined
  // by ",", in the order of `keys`.
  struct Variants {
    std::vector<std::string> keys;
    BlockTableMap<std::vector<SolidBox>> states;
    bool operator==(const Variants&) const = default;
  };
  // Namespaced block names that share one shape.
  struct Family {
    std::vector<std::string> blocks;
    Variants shape;
    bool operator==(const Family&) const = default;
  };
  // Block name to its shape; a name in several families takes the last family's.
  using Table = BlockTableMap<Variants>;

  // Loaded through BlockTable<WaterloggedShape>: a JSON array of families.
  static constexpr std::string_view resourceName = "waterlogged_shapes_26_3";
  // Throws JSONDecodingError on a missing field, a wrong type or a box of other than six numbers.
  static Table fromJson(const nlohmann::json& json);
};

// The shared waterlogged-shape table; empty when no usable file was found (logged once).
const WaterloggedShape::Table& waterloggedShapeTable();

// The namespaced blocks that stop fluid flow ("java_fluid_flow_26_3", a JSON array of names): the
// water builders treat such a neighbour (signs among them) as solid for the fluid's height.
struct FluidFlowBlockers {
  using Table = BlockTableSet;
  static constexpr std::string_view resourceName = "java_fluid_flow_26_3";
  static Table fromJson(const nlohmann::json& json);
};

// The shared set (BlockTable<FluidFlowBlockers>); empty when no usable file was found (logged
// once).
const BlockTableSet& fluidFlowBlockers();

// One box of the decorated pot's model, in sixteenths, with its texture.
struct DecoratedPotBox {
  Vec3f min;
  Vec3f max;
  std::string_view texture;
};

// The 18 boxes: bottom and walls, the rim around the opening, neck and lip above the block (y 16
// to 19.9) and the thin inner floor.
const std::vector<DecoratedPotBox>& decoratedPotBoxes();
// The boxes that stay within the pot's cell (max y at most 16): the solid parts of a water-filled
// pot.
const std::vector<SolidBox>& decoratedPotSolidBoxes();
// The boxes above the cell (min y at least 16), moved down by 16 into the frame of the cell above.
const std::vector<SolidBox>& decoratedPotNeckBoxes();

struct PreviewSculptureGeometry {
  // One quad: corners in block units (x and z from the cell's centre line, y from its floor), a
  // unit normal, texture coordinates and the texture slot it takes.
  struct Face {
    std::array<Vec3f, 4> p;
    Vec3f n;
    std::array<Vec2f, 4> uv;
    std::string slot;
    bool operator==(const Face&) const = default;
  };
  using Table = std::map<std::string, std::vector<Face>, std::less<>>;

  // The models "head", "piglin", "dragon", "player" and the golem poses "golem_standing",
  // "golem_sitting", "golem_running", "golem_star" (the sculpture model table), built once from
  // the constant boxes of sculpture_geometry_data.hpp.
  static const Table& sculptureFaces();
};

}  // namespace Tessaria::Meshing

namespace Tessaria {

// The loaders are instantiated in preview_block_tables.cpp.
extern template struct BlockTable<Meshing::WaterloggedShape>;
extern template struct BlockTable<Meshing::FluidFlowBlockers>;

}  // namespace Tessaria
