// The special-block dispatcher: every block the meshers do not draw as a greedy cube comes here
// with its cell and state, goes to the builder of its render kind through one constant table,
// and, when its cell holds water, gets the whole water block drawn afterwards, less the faces the
// block's own full faces hide.
#pragma once

#include <cstdint>
#include <span>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// One special block: its cell and state. Cells are distinct within one call.
struct SpecialEntry {
  V3i cell;
  BlockID state;
};

// The builder of a render kind. `standIn` marks the kinds whose own builders are not written yet:
// they draw as a plain culled cube until then.
// `stateOnly` marks builders whose faces depend on the state alone, never on neighbours: the
// dispatcher draws such a state once per call at the origin and places copies of it.
// `variant`, when given, sums up in a number all that a builder's faces take from the neighbours
// (for a fence, the sides it joins): the dispatcher then draws each state once per number and
// places copies of it, as for state-only builders.
// `ownBlockEntity` marks state-only builders that also show the block entity of their cell: a
// block with one is drawn in place, one without is copied as above.
using ShapeVariant = std::uint32_t (*)(const ShapeInput& in);
struct ShapeRoute {
  ShapeBuilder build = nullptr;
  bool standIn = false;
  bool stateOnly = false;
  ShapeVariant variant = nullptr;
  bool ownBlockEntity = false;
};

// The route of every kind number 0 to 99 (17 and 80, which the classifier never gives, draw as
// cubes too).
const ShapeRoute& shapeRoute(RenderKind kind) noexcept;

// The state drawn as the water of a water-filled special block.
inline constexpr std::string_view waterloggedWaterState =
    "minecraft:water[level=0,preview_waterlogged=true]";

// Draws the entries in order into the mesh. Neighbours are read from `neighbours` when given,
// else from `specials`, else from a map the call builds from the entries. A scale that is not a
// finite number above zero draws at 1. The builders that show block entities read them from
// `blockEntities` when given. Stops between entries once the current task is cancelled; what was
// appended stays.
void renderSpecialBlocks(std::span<const SpecialEntry> entries, MeshData& mesh,
                         const StateMap* specials, const StateMap* neighbours, float scale,
                         const BlockEntityMap* blockEntities = nullptr);

}  // namespace Tessaria::Shapes
