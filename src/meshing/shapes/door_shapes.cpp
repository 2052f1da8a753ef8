// Doors and trapdoors, drawn from the door quad table: the quads of the block's normalised state,
// each under the texture of its slot and the face its normal looks toward.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/block_id.hpp"
#include "java/preview_water.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"
#include "meshing/shapes/quad_tables.hpp"

namespace Tessaria::Shapes {

namespace {

void buildDoorOrTrapdoor(const ShapeInput& in, MeshSink& sink, WaterRoom& water, bool trapdoor) {
  std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  if (facing != "east" && facing != "south" && facing != "west") facing = "north";
  const bool open = blockStateValue("open", in.state) == "true";
  std::string key = "facing=";
  key += facing;
  key += ",half=";
  if (trapdoor) {
    key += blockStateValue("half", in.state) == "top" ? "top" : "bottom";
  } else {
    key += blockStateValue("half", in.state) == "upper" ? "upper" : "lower";
    key += ",hinge=";
    key += blockStateValue("hinge", in.state) == "right" ? "right" : "left";
  }
  key += open ? ",open=true" : ",open=false";
  // Names outside the table draw as the oak door or the oak trapdoor.
  const int set = doorGeometrySet(in.name).value_or(trapdoor ? 2 : 0);
  const QuadVariantTable* variants = doorVariantTable(set);
  if (variants == nullptr) return;
  const auto variant = variants->find(key);
  if (variant == variants->end()) return;
  const auto& quads = doorQuadTable();
  Vec3f low{1, 1, 1};
  Vec3f high{0, 0, 0};
  for (const std::uint16_t index : variant->second) {
    const DoorQuad& quad = quads[index];
    const Vec3f normal = quadNormal(quad.points);
    const std::string_view face = thresholdFaceName(normal);
    const auto texture = doorTexture(in.name, quad.textureSlot);
    const std::size_t submesh =
        texture ? sink.texturedSubmesh(in.state, *texture, face) : sink.submesh(in.state, face);
    sink.quad(submesh,
              {in.place(quad.points[0]), in.place(quad.points[1]), in.place(quad.points[2]),
               in.place(quad.points[3])},
              normal, quad.uvs);
    for (const Vec3f& p : quad.points) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  if (trapdoor || !in.name.ends_with("_door")) return;
  std::string storage;
  std::string_view namespaced = in.state;
  if (in.state.find(':') == std::string_view::npos) {
    storage = "minecraft:";
    storage += in.state;
    namespaced = storage;
  }
  if (!hasBedrockWaterPreview(namespaced)) return;
  // The door's own box is the solid part the Bedrock water leaves free.
  water.holdsWater = true;
  water.boxes.push_back(
      {low.x * 16, low.y * 16, low.z * 16, high.x * 16, high.y * 16, high.z * 16});
}

}  // namespace

void buildDoor(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  buildDoorOrTrapdoor(in, sink, water, false);
}

void buildTrapdoor(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  buildDoorOrTrapdoor(in, sink, water, true);
}

}  // namespace Tessaria::Shapes
