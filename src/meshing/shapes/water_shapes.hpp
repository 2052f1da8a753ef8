// The solid boxes of a water-holding block whose builder named none: kelp stands in water of its
// own, hoppers and brewing stands in Bedrock water have fixed boxes, and every other block takes
// the variant of its state in the waterlogged-shape table, missing keys filled in from the block's
// default state. The water fills the whole cell; the boxes tell which of its faces the block hides.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "meshing/core/preview_block_tables.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria {
struct MinecraftJavaStateRegistry;
}

namespace Tessaria::Shapes {

// None: the block holds no water that these rules know of. Else the block's solid boxes
// (sixteenths) beside its water, which fills the whole cell; an empty list for kelp and seagrass
// (always in water) and a waterlogged barrier.
std::optional<std::vector<SixteenthBox>> waterloggedShapeBoxes(std::string_view state);

// The same for a state whose canonical name and water-filled test are known, appending the boxes
// to `boxes`; returns whether there is an answer. Reads the given table, and the registry for the
// default values of keys the state leaves out (no answer when a key is missing and the registry or
// its entry is).
bool appendWaterloggedShapeBoxes(std::string_view state, std::string_view canonical,
                                 bool waterFilled, std::vector<SixteenthBox>& boxes,
                                 const Meshing::WaterloggedShape::Table& table,
                                 const MinecraftJavaStateRegistry* registry);

// The faces of the cell that the boxes cover whole, each by the boxes that lie on it: bit
// `1 << VoxelFace` per face.
std::uint8_t coveredCellFaces(std::span<const SixteenthBox> boxes);

// The faces of a block's water that the block itself hides (bits as above): the water of a
// water-holding block is drawn whole, and only a full face of a block that lets no light through
// hides the water's face behind it. Of the blocks that hold water only slabs and stairs are such
// blocks; trapdoors, ladders, scaffolding, leaves, campfires and shelves cover a face with a
// see-through or unshut texture, so their water shows whole.
std::uint8_t ownWaterFacesHidden(std::string_view plainName, std::span<const SixteenthBox> boxes);

}  // namespace Tessaria::Shapes
