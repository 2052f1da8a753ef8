// Water, bubble columns and lava: the height of a fluid state, the rules that decide how a
// neighbour shapes a fluid cell (same fluid, solid, hiding a face), the corner heights and flow
// of a cell's surface, and the surface itself. All read neighbours through the input's lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// Fills the facts the fluid rules read from a state (its views point into `state`).
void addFluidFacts(std::string_view state, StateFacts& facts);

// The state holds the fluid: its plain name is the fluid, or, for water, it is water-filled
// (waterlogged, or an always-water block) and not a double slab.
bool isSameFluid(std::optional<std::string_view> state, std::string_view fluid,
                 StateFactsCache* facts = nullptr);
// Water and lava by "level": (8 − level) / 9 for levels 1 to 7, else 8/9; 8/9 for anything else.
float fluidHeight(std::string_view state);
// Not air; a double slab, or a plain cube by its render kind.
bool isSolidForFluid(std::string_view state, StateFactsCache* facts = nullptr);

// What the cell at `offset` adds to a corner: 1 (fluid to the top), the fluid's height, 0 (empty
// or open) or −1 (solid, left out of the average).
float fluidCornerSample(const ShapeInput& in, const V3i& offset, std::string_view fluid);
// The height of the corner the cell shares with its two side neighbours and the diagonal one.
float fluidCornerHeight(const ShapeInput& in, float own, const V3i& side1, const V3i& side2,
                        const V3i& diagonal, std::string_view fluid);
// Whether the neighbour at `offset` hides the fluid's face toward it.
bool isFluidFaceHidden(const ShapeInput& in, const V3i& offset, std::string_view fluid);

// One fluid cell: the top following the corner heights with its texture turned along the flow,
// the bottom, then the sides north, south, west, east, each left out where a neighbour hides it
// or where `hiddenFaces` (bits `1 << VoxelFace`) names it: the faces that the block holding the
// water covers itself.
void appendFluidSurface(const ShapeInput& in, MeshSink& sink, std::uint8_t hiddenFaces = 0);

// The parts of copper golem statues around the cell that reach into it (the statue water table,
// read through the input's lookup), in the cell's own frame, appended to `parts`; a statue in the
// cell itself adds none.
void appendStatueParts(const ShapeInput& in, std::vector<OrientedBox>& parts);

// A fluid cell as the preview draws it: the surface, cut around the parts of statues that reach
// into the cell and the raised parts of a decorated pot below when there are any; `hiddenFaces` as
// for the surface.
void appendFluidBlock(const ShapeInput& in, MeshSink& sink, std::uint8_t hiddenFaces = 0);

}  // namespace Tessaria::Shapes
