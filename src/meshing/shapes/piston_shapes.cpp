// Pistons, piston heads and moving pistons: oriented boxes with a texture per face, modelled
// facing north and turned to the block's facing; a moving piston draws the blocks it carries.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/block_id.hpp"
#include "java/block_appearance.hpp"
#include "meshing/shapes/block_map_mesh.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes {

namespace {

constexpr float px = 1.0F / 16;

// The turns of the base's and the plate's face rectangles.
BoxFaceRotations plateRotations(bool up) {
  BoxFaceRotations rotations;
  rotations.down = up ? 90 : 180;
  rotations.up = up ? 180 : 0;
  rotations.west = 270;
  rotations.east = 90;
  return rotations;
}

// One carried block meshed alone at the origin; a carried moving piston draws nothing, so a
// chain of them cannot recurse.
MeshData meshCarriedBlock(const BlockID& block) {
  if (plainBlockName(block.raw()) == "moving_piston") return {};
  return meshSingleBlock(block.raw());
}

}  // namespace

void buildPiston(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (in.name == "moving_piston") {
    std::optional<MinecraftBlockEntityData> entity;
    if (const MinecraftBlockEntityData* found = in.blockEntityAt(in.cell)) entity = *found;
    appendMovingPistonParts(sink.staging(), entity, in.cell.x, in.cell.y, in.cell.z, in.scale,
                            meshCarriedBlock);
    sink.mergeStaging();
    return;
  }
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const std::string_view facing = blockStateValue("facing", in.state).value_or("up");
  const std::string_view side = sink.texturedKey(in.state, "piston_side");
  const std::string_view bottom = sink.texturedKey(in.state, "piston_bottom");
  constexpr PixelRect whole{0, 0, 16, 16};
  BoxFaceMaterials keys = BoxFaceMaterials::all(side);
  keys.south = bottom;
  BoxFaceRects rects = BoxFaceRects::all(whole);
  Vec3f from{0, 0, 0};
  if (blockStateValue("extended", in.state) == "true") {
    keys.north = sink.texturedKey(in.state, "piston_inner");
    rects.down = rects.up = rects.west = rects.east = PixelRect{0, 4, 16, 16};
    from.z = 4 * px;
  } else {
    keys.north =
        sink.texturedKey(in.state, in.name == "sticky_piston" ? "piston_top_sticky" : "piston_top");
  }
  appendOrientedPart(in, sink, facing, keys, from, {1, 1, 1}, rects,
                     plateRotations(facing == "up"));
}

void buildPistonHead(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const std::string_view facing = blockStateValue("facing", in.state).value_or("up");
  const bool up = facing == "up";
  const std::string_view side = sink.texturedKey(in.state, "piston_side");
  const std::string_view top = sink.texturedKey(in.state, "piston_top");
  BoxFaceMaterials plate = BoxFaceMaterials::all(side);
  plate.north = blockStateValue("type", in.state) == "sticky"
                    ? sink.texturedKey(in.state, "piston_top_sticky")
                    : top;
  plate.south = top;
  BoxFaceRects plateRects = BoxFaceRects::all(PixelRect{0, 0, 16, 4});
  plateRects.north = plateRects.south = PixelRect{0, 0, 16, 16};
  appendOrientedPart(in, sink, facing, plate, {0, 0, 0}, {1, 1, 4 * px}, plateRects,
                     plateRotations(up));
  // The arm: the long arm reaches four pixels into the base behind the head.
  const bool isShort = blockStateValue("short", in.state) == "true";
  const float a = isShort ? 4 : 0;
  BoxFaceMaterials arm;
  arm.down = arm.up = arm.east = arm.west = side;
  BoxFaceRects armRects;
  armRects.down = armRects.up = armRects.east = PixelRect{a, 0, 16, 4};
  armRects.west = PixelRect{16, 4, a, 0};
  BoxFaceRotations armRotations;
  armRotations.down = up ? 0 : 90;
  armRotations.up = 270;
  appendOrientedPart(in, sink, facing, arm, {6 * px, 6 * px, 4 * px},
                     {10 * px, 10 * px, (isShort ? 16 : 20) * px}, armRects, armRotations);
}

}  // namespace Tessaria::Shapes
