// The builders of doors, panes, bars, fences, walls, plates, signs, heads, crops and the other
// block families beside the first ones of builders.hpp, with the same signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meshing/shapes/builders.hpp"

namespace Tessaria::Shapes {

// Doors and trapdoors (door_shapes.cpp).
void buildDoor(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildTrapdoor(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Panes, bars, fences, fence gates and walls (connected_shapes.cpp).
void buildDoorOrPane(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildBars(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFence(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFenceGate(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildWall(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// The texture of each slot of a sculpted model, by slot name.
using SculptureSlots = std::vector<std::pair<std::string_view, std::string>>;

// The sculpted model `model` of the sculpture table turned by `angle` radians about the vertical
// line through `pivot` (block units in the cell; a negative angle turns clockwise seen from
// above), each face under materialKey(state, its slot's texture, else the "surface" texture; a
// face with neither is left out) + "|" + the face its turned normal looks toward, wound to that
// normal. With a skin key the face keys also carry "preview_skin" and "preview_skin_layer" (the
// face's slot). An unknown model draws nothing (sculpture_shapes.cpp).
void appendSculptureModel(const ShapeInput& in, MeshSink& sink, std::string_view model, float angle,
                          const Vec3f& pivot, const SculptureSlots& slots,
                          std::optional<std::string_view> skin);
void buildHead(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCopperGolemStatue(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// What panes, bars, fences and chorus plants take from their neighbours, as a number for the
// dispatcher's variant cache: the joined sides, and for panes the arm ends a neighbour hides.
std::uint32_t doorOrPaneVariant(const ShapeInput& in);
std::uint32_t barsVariant(const ShapeInput& in);
std::uint32_t fenceVariant(const ShapeInput& in);
std::uint32_t chorusPlantVariant(const ShapeInput& in);

// Flat layers, slabs, pressure plates, chains, wall torches, anvils, shulker boxes, shelves and
// signs (block_shapes.cpp).
void buildFlatLayer(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSlab(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildPressurePlate(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildChain(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildWallTorch(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildAnvil(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildShulkerBox(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildShelf(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSign(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildHangingSign(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Crops, stems, bamboo, cocoa, sunflowers, azaleas, pointed dripstone, dripleaves, spore
// blossoms and chorus plants (growth_shapes.cpp).
void buildCrop(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildPitcherCrop(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildStem(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildAttachedStem(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildBamboo(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCocoa(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSunflower(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildAzalea(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildPointedDripstone(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSporeBlossom(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildChorusPlant(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildChorusFlower(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildBigDripleaf(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildBigDripleafStem(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSmallDripleaf(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Dispensers and droppers, hoppers, rails, lightning rods, snow layers, nether portals, brewing
// stands, end portals and end gateways (device_shapes.cpp).
void buildFrontFacing(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildHopper(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildRail(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildLightningRod(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSnowLayer(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildNetherPortal(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildBrewingStand(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEndPortal(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEndGateway(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// The texture of a rail state: "rail_corner" for a curved plain rail, "rail" for the other plain
// ones, else the block's name with "_on" when it is powered; none for a block that is no rail.
std::optional<std::string> railTextureName(std::string_view state);

// The turn of a sign about its vertical centre line, in radians: π/2, π and −π/2 for "facing"
// east, south and west (one float step short of the nearest), else "rotation" × π/8 (a rotation
// that is not a decimal integer turns nothing).
float signRotationAngle(std::string_view state);

// The sides north, east, south, west toward which a fence, pane or bars block connects: its own
// "north" ... "west" values when it has them (connected only when exactly "true"), else the
// fence rule (names ending "_fence") or the bars rule against the neighbouring cell; an empty
// cell never connects.
std::array<bool, 4> fenceConnections(const ShapeInput& in, const V3i& cell, std::string_view state);

}  // namespace Tessaria::Shapes
