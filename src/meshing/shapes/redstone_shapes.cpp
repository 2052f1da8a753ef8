// Comparators and repeaters, levers and buttons: small plates and posts turned to their facing.
#include <algorithm>
#include <array>
#include <string>

#include "core/block_id.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes {

namespace {

// One sixteenth of a block. It is a power of two, so scaling whole sixteenths by it is exact.
constexpr float px = 1.0F / 16;

// Opposite corners of an axis-aligned box in block units, with min the lower one on each axis.
struct Box {
  Vec3f min;
  Vec3f max;
};

// Takes corners in sixteenths: (5, 0, 4) becomes (0.3125, 0, 0.25).
Box sixteenths(const Vec3f& min, const Vec3f& max) noexcept {
  return {{min.x * px, min.y * px, min.z * px}, {max.x * px, max.y * px, max.z * px}};
}

// The box through `turn` (a point transform), its corners sorted again per axis.
template <class Turn>
Box turned(const Box& box, Turn turn) {
  // Two opposite corners are enough because quarter turns keep the box axis-aligned, but a turn
  // can swap which of them is lower on an axis.
  const Vec3f a = turn(box.min);
  const Vec3f b = turn(box.max);
  return {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
          {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
}

// One box with every face under key + "|" + face, its texture following the box.
void appendPlate(const ShapeInput& in, MeshSink& sink, std::string_view key, const Box& box) {
  appendFaceMaterialBox(in, sink, BoxFaceMaterials::all(key), box.min, box.max);
}

}  // namespace

// Draws in a fixed order: the plate without its top, the top quad, then the torches. All positions
// are written for the south-facing model and turned afterwards.
void buildRedstoneComponent(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const bool powered = blockStateValue("powered", in.state) == "true";
  // A missing facing counts as north and gets two turns, while an unrecognised value falls through
  // to 0 and is drawn as south.
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // The model faces south; west, north and east are one to three quarter turns from it.
  const std::int64_t turns = facing == "west"    ? 1
                             : facing == "north" ? 2
                             : facing == "east"  ? 3
                                                 : 0;
  const auto turn = [turns](const Vec3f& p) { return rotatePointQuarterTurns(turns, p); };

  // The top is left out because the textured quad below lies in the same plane at 2/16. The plate
  // fills the whole cell sideways, so it needs no turning.
  BoxFaceMaterials plate = BoxFaceMaterials::all(sink.texturedKey(in.state, "smooth_stone"));
  plate.up = std::nullopt;
  appendFaceMaterialBox(in, sink, plate, {0, 0, 0}, {1, 2 * px, 1});

  const std::string top = std::string(in.name) + (powered ? "_on" : "");
  const std::array<Vec3f, 4> model{Vec3f{0, 2 * px, 0}, Vec3f{0, 2 * px, 1}, Vec3f{1, 2 * px, 1},
                                   Vec3f{1, 2 * px, 0}};
  // The corners are turned but keep their order, so the texture turns with the model. The normal
  // stays upward because the turn is about the vertical axis.
  sink.quad(sink.texturedSubmesh(in.state, top, "py"),
            {in.place(turn(model[0])), in.place(turn(model[1])), in.place(turn(model[2])),
             in.place(turn(model[3]))},
            {0, 1, 0}, upwardTexture);

  // Both keys are needed whatever the power, since the comparator's third torch follows its mode
  // instead.
  const std::string_view lit = sink.texturedKey(in.state, "redstone_torch");
  const std::string_view unlit = sink.texturedKey(in.state, "redstone_torch_off");
  const std::string_view torch = powered ? lit : unlit;
  const auto post = [&](std::string_view key, const Vec3f& min, const Vec3f& max) {
    const Box box = sixteenths(min, max);
    const auto [low, high] = rotateBoxByDirectionCode(turns, box.min, box.max);
    appendPlate(in, sink, key, {low, high});
  };
  if (in.name == "comparator") {
    post(torch, {4, 2, 11}, {6, 7, 13});
    post(torch, {10, 2, 11}, {12, 7, 13});
    // Subtract mode shows a lit torch 5/16 tall, any other or missing mode an unlit one 3/16 tall.
    if (blockStateValue("mode", in.state) == "subtract") {
      post(lit, {7, 2, 2}, {9, 7, 4});
    } else {
      post(unlit, {7, 2, 2}, {9, 5, 4});
    }
    return;
  }
  const auto delay = readStateInteger(blockStateValue("delay", in.state).value_or("1"));
  // A missing, unreadable or too small delay counts as 1, a larger one than 4 as 4.
  const long steps = delay && *delay >= 1 ? std::min(*delay, 4L) : 1;
  // Each step moves the second torch 2/16 along: delay 1 puts it at z = 6, delay 3 at 10, delay 4
  // at 12.
  const float p = static_cast<float>(2 * steps + 4);
  post(torch, {7, 2, 2}, {9, 7, 4});
  post(torch, {7, 2, p}, {9, 7, p + 2});
}

void buildLever(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  // The floor lever, facing north; on a wall or the ceiling the same shape is turned onto that
  // side of the cell.
  const std::string_view face = blockStateValue("face", in.state).value_or("floor");
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // Any face other than wall or ceiling is treated as the floor.
  const std::string_view attachment = face == "wall" || face == "ceiling" ? face : "floor";
  const auto turn = [&](const Vec3f& p) { return rotatePointForAttachment(attachment, facing, p); };
  appendPlate(in, sink, "minecraft:cobblestone", turned(sixteenths({5, 0, 4}, {11, 3, 12}), turn));
  const std::string_view stick = sink.texturedKey(in.state, "lever");
  // How far each stick cube shifts along z from the one below; power reverses the lean.
  const float d = blockStateValue("powered", in.state) == "true" ? -1.5F : 1.5F;
  // Four stacked cubes stand in for a slanted stick. The last one (step 3) spans y 8 to 10 and z
  // 11.5 to 13.5 unpowered, or z 2.5 to 4.5 powered.
  for (int i = 0; i < 4; ++i) {
    const float step = static_cast<float>(i);
    appendPlate(
        in, sink, stick,
        turned(sixteenths({7, 2 * step + 2, 7 + d * step}, {9, 2 * step + 4, 9 + d * step}), turn));
  }
}

namespace {

Box buttonBox(std::string_view state) {
  const auto facingValue = blockStateValue("facing", state);
  // Without a face the button sits on a wall if a facing is given, otherwise on the floor.
  const std::string_view face =
      blockStateValue("face", state).value_or(facingValue ? "wall" : "floor");
  const std::string_view facing = facingValue.value_or("north");
  // How far the button stands out from its surface, in sixteenths.
  const float d = blockStateValue("powered", state) == "true" ? 1.02F : 2.0F;
  // On floor and ceiling the long side runs along z for east and west, along x otherwise.
  const bool across = facing == "east" || facing == "west";
  if (face == "floor")
    return across ? sixteenths({6, 0, 5}, {10, d, 11}) : sixteenths({5, 0, 6}, {11, d, 10});
  if (face == "ceiling")
    return across ? sixteenths({6, 16 - d, 5}, {10, 16, 11})
                  : sixteenths({5, 16 - d, 6}, {11, 16, 10});
  // Every face value other than floor and ceiling ends up here. The button lies against the side
  // opposite its facing: facing north puts it at z = 16. South and unknown facings take the last
  // return.
  if (facing == "north") return sixteenths({5, 6, 16 - d}, {11, 10, 16});
  if (facing == "east") return sixteenths({0, 6, 5}, {d, 10, 11});
  if (facing == "west") return sixteenths({16 - d, 6, 5}, {16, 10, 11});
  return sixteenths({5, 6, 0}, {11, 10, d});
}

}  // namespace

void buildButton(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const Box box = buttonBox(in.state);
  appendPlate(in, sink, in.state, box);
  // Without a water preview for this state, the water room is left as it came in.
  if (!hasBedrockWaterPreview(withDefaultNamespace(in.state))) return;
  water.holdsWater = true;
  // The water room's boxes are in sixteenths, so the scaling is undone: 0.3125 becomes 5 again.
  water.boxes.push_back({box.min.x * 16, box.min.y * 16, box.min.z * 16, box.max.x * 16,
                         box.max.y * 16, box.max.z * 16});
}

}  // namespace Tessaria::Shapes
