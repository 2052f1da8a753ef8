// Small sculpted models from the sculpture table, turned about the vertical axis and placed in
// their cell: mob heads and skulls, and copper golem statues in their poses.
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/player_head_keys.hpp"
#include "core/block_id.hpp"
#include "meshing/core/preview_block_tables.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

void appendSculptureModel(const ShapeInput& in, MeshSink& sink, std::string_view model, float angle,
                          const Vec3f& pivot, const SculptureSlots& slots,
                          std::optional<std::string_view> skin) {
  const auto& table = Meshing::PreviewSculptureGeometry::sculptureFaces();
  const auto found = table.find(model);
  if (found == table.end()) return;
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  // An exact slot match wins; otherwise the entry named "surface" serves, so a caller lists just
  // the slots that differ from it. With neither, the face is skipped.
  const auto textureOf = [&slots](std::string_view slot) -> std::optional<std::string_view> {
    for (const auto& [name, texture] : slots)
      if (name == slot) return texture;
    for (const auto& [name, texture] : slots)
      if (name == "surface") return texture;
    return std::nullopt;
  };
  for (const auto& face : found->second) {
    const auto texture = textureOf(face.slot);
    if (!texture) continue;
    std::array<Vec3f, 4> corners;
    std::array<Vec2f, 4> uvs = face.uv;
    // Turns the point about the model's own vertical axis and then adds the pivot, so the pivot is
    // where the model's origin lands in the cell. At angle -pi/2, s is -1 and c is 0: the point
    // (0, 0, -1) goes to (1, 0, 0), north to east.
    for (std::size_t k = 0; k < 4; ++k) {
      const Vec3f& p = face.p[k];
      corners[k] =
          in.place({pivot.x + c * p.x + s * p.z, pivot.y + p.y, pivot.z + c * p.z - s * p.x});
    }
    // The normal takes the same turn as the points but neither the pivot nor the cell and scale,
    // as it is a direction.
    Vec3f n{c * face.n.x + s * face.n.z, face.n.y, c * face.n.z - s * face.n.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero normal stays zero instead of being divided by its length; the winding test below then
    // gives 0 and swaps nothing.
    if (length > 0) n = {n.x / length, n.y / length, n.z / length};
    const Vec3f wound = quadNormal(corners);
    // Corners that wind against the normal are reversed by swapping the second and fourth: 0, 1,
    // 2, 3 becomes 0, 3, 2, 1. The texture coordinates swap with them, or the image would be
    // mirrored across the face.
    if (wound.x * n.x + wound.y * n.y + wound.z * n.z < 0) {
      std::swap(corners[1], corners[3]);
      std::swap(uvs[1], uvs[3]);
    }
    std::string_view key = sink.texturedKey(in.state, *texture);
    // Declared outside the block below because `key` becomes a view into it and is still read when
    // the quad is added.
    std::string skinned;
    if (skin) {
      // The skin and its layer become properties of the key, so faces of different skins or slots
      // land in different submeshes. Existing values under these two names are replaced.
      BlockStateProperties properties = parseBlockStateProperties(key);
      properties.insert_or_assign("preview_skin", std::string(*skin));
      properties.insert_or_assign("preview_skin_layer", face.slot);
      skinned = formatBlockState(canonicalBlockName(key), properties, key);
      key = skinned;
    }
    sink.quad(sink.submesh(key, dominantFaceName(n)), corners, n, uvs);
  }
}

void buildHead(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // Stays "player" when no name below is found. "wither_skeleton" must be tried before "skeleton",
  // which it contains.
  std::string_view kind = "player";
  for (std::string_view named :
       {"wither_skeleton", "skeleton", "zombie", "creeper", "piglin", "dragon"})
    if (in.name.find(named) != std::string_view::npos) {
      kind = named == "wither_skeleton" ? "wither" : named;
      break;
    }
  // Zombie, creeper and piglin take the last branch, for example "zombie_skin".
  const std::string surface = kind == "skeleton" ? "skeleton_bone"
                              : kind == "wither" ? "wither_bone"
                              : kind == "player" ? "player_hair"
                              : kind == "dragon" ? "dragon_scales"
                                                 : std::string(kind) + "_skin";
  const std::string face = "tessaria_head_" + std::string(kind) + "_face";
  const std::string body = "tessaria_head_" + surface;
  // One list serves all kinds: a model looks up just the slots its own faces name, so the piglin
  // and dragon entries do nothing for a skeleton.
  const SculptureSlots slots{{{"face", face},
                              {"surface", body},
                              {"snout", "tessaria_head_piglin_snout"},
                              {"ear", "tessaria_head_piglin_ear"},
                              {"horn", "tessaria_head_horn"},
                              {"eye", "tessaria_head_dragon_eye"},
                              {"nose", "tessaria_head_dragon_nose"},
                              {"skin", "tessaria_head_player_face"},
                              {"hat", "tessaria_head_player_hair"}}};
  std::optional<std::string> skin;
  // The block entity is copied into an optional, empty when this cell has none. Whether a key
  // comes back decides between the models "player" and "head" below.
  if (kind == "player") {
    const MinecraftBlockEntityData* entity = in.blockEntityAt(in.cell);
    skin = PlayerHeadTextures::headKey(
        entity != nullptr ? std::optional<MinecraftBlockEntityData>(*entity) : std::nullopt);
  }
  const std::string_view model = kind == "dragon"   ? "dragon"
                                 : kind == "piglin" ? "piglin"
                                 : skin             ? "player"
                                                    : "head";
  float angle = 0;
  Vec3f pivot{0.5F, 0, 0.5F};
  constexpr float pi = 3.14159265F;
  // The plain head is half a block wide and high, so a pivot 0.25 from one side sets its back
  // against the wall and y = 0.25 centres it in height. Facing east, it spans x from 0 to 0.5.
  // North and a missing or unknown facing share the last branch, with no turn.
  if (in.name.find("_wall_") != std::string_view::npos) {
    const auto facing = blockStateValue("facing", in.state);
    if (facing == "east") {
      angle = -pi / 2;
      pivot = {0.25F, 0.25F, 0.5F};
    } else if (facing == "south") {
      angle = -pi;
      pivot = {0.5F, 0.25F, 0.25F};
    } else if (facing == "west") {
      angle = -3 * pi / 2;
      pivot = {0.75F, 0.25F, 0.5F};
    } else {
      pivot = {0.5F, 0.25F, 0.75F};
    }
  } else if (const auto rotation =
                 readStateInteger(blockStateValue("rotation", in.state).value_or("0"))) {
    // Sixteenths of a full turn, 22.5 degrees each: rotation 8 gives -pi. The value is clamped,
    // not wrapped, so 20 reads as 15 and -3 as 0. A missing rotation reads as 0, and text that
    // yields no integer leaves the angle at 0.
    angle = -(pi / 8) * static_cast<float>(std::clamp(*rotation, 0L, 15L));
  }
  std::optional<std::string_view> skinKey;
  if (skin && model == "player") skinKey = *skin;
  appendSculptureModel(in, sink, model, angle, pivot, slots, skinKey);
}

void buildCopperGolemStatue(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // Found anywhere in the name, so a waxed statue takes the same stage as an unwaxed one; a name
  // with none of the three is "fresh".
  std::string_view stage = "fresh";
  for (std::string_view named : {"oxidized", "weathered", "exposed"})
    if (in.name.find(named) != std::string_view::npos) {
      stage = named;
      break;
    }
  const std::string pose =
      "golem_" + std::string(blockStateValue("copper_golem_pose", in.state).value_or("standing"));
  const auto& table = Meshing::PreviewSculptureGeometry::sculptureFaces();
  // A pose without a model in the table falls back to standing, where an unknown model name would
  // draw nothing. The view points into `pose`, which lives until the model has been appended.
  const std::string_view model = table.contains(pose) ? std::string_view(pose) : "golem_standing";
  const auto facing = blockStateValue("facing", in.state);
  constexpr float pi = 3.14159265F;
  // The same turns as for wall heads, but about the centre of the cell, since a statue stands on
  // its floor.
  const float angle = facing == "east"    ? -pi / 2
                      : facing == "south" ? -pi
                      : facing == "west"  ? -3 * pi / 2
                                          : 0.0F;
  const std::string prefix = "tessaria_golem_" + std::string(stage);
  const SculptureSlots slots{{{"face", prefix + "_face"},
                              {"body", prefix + "_body"},
                              {"surface", prefix + "_plate"},
                              {"joint", prefix + "_joint"}}};
  appendSculptureModel(in, sink, model, angle, {0.5F, 0, 0.5F}, slots, std::nullopt);
}

}  // namespace Tessaria::Shapes
