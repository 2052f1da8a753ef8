/*
 * Writes block geometry into a MeshData as quads grouped into submeshes by material key. appendBox
 * draws a plain cuboid under a key the caller supplies, which materialKey can build;
 * appendModelBoxes draws model faces and builds a key for each from the block state and the face's
 * own attributes. offsetPowderSnowFaces works on quads already in the mesh, so it has to run after
 * the powder snow has been drawn.
 */
#include "meshing/core/block_mesh.hpp"

#include <array>
#include <vector>

#include "core/block_id.hpp"
#include "meshing/core/mesh_quads.hpp"

namespace Tessaria::TessariaBlockMesh {
namespace {}  // namespace

std::string materialKey(std::string_view state, std::string_view texture) {
  const std::string s = withDefaultNamespace(state);
  BlockStateProperties properties = parseBlockStateProperties(s);
  // Replaces a "preview_texture" already in the state. appendModelBoxes does the reverse and lets
  // the state's own value win.
  properties.insert_or_assign("preview_texture", std::string(texture));
  return formatBlockState(canonicalBlockName(s), properties, state);
}

void appendBox(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z, std::string_view key,
               float scale, const Vec3f& boxMin, const Vec3f& boxMax) {
  // The cell offset is added before scaling, so boxes in neighbouring cells meet at any scale: a
  // maximum of 0.5 in cell 2 at scale 2 gives (0.5 + 2) × 2 = 5.
  const float x0 = (boxMin.x + static_cast<float>(x)) * scale;
  const float x1 = (boxMax.x + static_cast<float>(x)) * scale;
  const float y0 = (boxMin.y + static_cast<float>(y)) * scale;
  const float y1 = (boxMax.y + static_cast<float>(y)) * scale;
  const float z0 = (boxMin.z + static_cast<float>(z)) * scale;
  const float z1 = (boxMax.z + static_cast<float>(z)) * scale;
  struct Face {
    Vec3f normal;
    std::array<Vec3f, 4> corners;
  };
  // Corner order decides which side is the front: the first three corners must turn so that their
  // cross product points along the listed normal. Swapping two corners would turn the face inside
  // out.
  const std::array<Face, 6> faces{{
      {{0, -1, 0}, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}},
      {{0, 1, 0}, {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}}},
      {{-1, 0, 0}, {{{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}}},
      {{1, 0, 0}, {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}},
      {{0, 0, -1}, {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}}},
      {{0, 0, 1}, {{{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}}}},
  }};
  // The whole texture is stretched over each face whatever the size of the box.
  constexpr std::array<Vec2f, 4> uvs{Vec2f{0, 0}, Vec2f{0, 1}, Vec2f{1, 1}, Vec2f{1, 0}};
  const std::size_t submesh = Meshing::submeshIndex(mesh, key);
  for (const Face& face : faces) Meshing::appendQuad(mesh, submesh, face.corners, face.normal, uvs);
}

bool isInnerModelFace(const MinecraftShelfAppearance::Face& face) {
  for (const auto& vertex : face.vertices) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Written as a negated conjunction so that a NaN coordinate also counts as outer.
      if (!(vertex[axis] > 0 && vertex[axis] < 1)) return false;
    }
  }
  return true;
}

void appendModelBoxes(std::span<const MinecraftShelfAppearance::Face> faces, MeshData& mesh,
                      std::string_view state, std::int64_t x, std::int64_t y, std::int64_t z,
                      float scale) {
  const std::string s = withDefaultNamespace(state);
  // An unusable scale becomes 1 here, whereas appendBox multiplies by whatever it is given.
  const float factor = Meshing::usableScale(scale);
  const std::string name = canonicalBlockName(s);
  const bool layered = name == "minecraft:honey_block" || name == "minecraft:slime_block" ||
                       name == "minecraft:beacon";
  // Pointers into the caller's span, which only has to stay alive for this call. Two passes rather
  // than a sort keep the given order within the inner and the outer group.
  std::vector<const MinecraftShelfAppearance::Face*> ordered;
  ordered.reserve(faces.size());
  for (const auto& face : faces) {
    if (!layered || isInnerModelFace(face)) ordered.push_back(&face);
  }
  if (layered) {
    for (const auto& face : faces) {
      if (!isInnerModelFace(face)) ordered.push_back(&face);
    }
  }
  const BlockStateProperties base = parseBlockStateProperties(s);
  // Looked up once on the state, before any face adds its own properties.
  const bool keepsTexture = base.contains("preview_texture");
  const Vec3f cell{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  Meshing::SubmeshLookup lookup(mesh);
  for (const MinecraftShelfAppearance::Face* face : ordered) {
    std::array<Vec3f, 4> corners{};
    std::array<Vec2f, 4> uvs{};
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& v = face->vertices[i];
      corners[i] = {(v[0] + cell.x) * factor, (v[1] + cell.y) * factor, (v[2] + cell.z) * factor};
      // The model's v runs the opposite way to the mesh's, so 0.25 becomes 0.75.
      uvs[i] = {v[3], 1 - v[4]};
    }
    // The normal from the block-unit corners, as the model gives them.
    const Vec3f normal =
        Meshing::unitNormal({face->vertices[0][0], face->vertices[0][1], face->vertices[0][2]},
                            {face->vertices[1][0], face->vertices[1][1], face->vertices[1][2]},
                            {face->vertices[2][0], face->vertices[2][1], face->vertices[2][2]});
    // Starts from a fresh copy per face, otherwise the tint or emissive mark of one face would
    // carry over to the next.
    BlockStateProperties properties = base;
    if (!keepsTexture) properties.insert_or_assign("preview_texture", face->texture);
    if (name == "minecraft:small_dripleaf") {
      properties.insert_or_assign("preview_dripleaf_model", "native");
    }
    if (layered) {
      properties.insert_or_assign("preview_layer", isInnerModelFace(*face) ? "inner" : "outer");
    }
    if (face->emissive.value_or(false)) properties.insert_or_assign("preview_emissive", "true");
    // A missing index and a negative one both mean untinted; 0 is a real tint index and is written
    // out.
    if (face->tintIndex && *face->tintIndex >= 0) {
      properties.insert_or_assign("preview_tint", std::to_string(*face->tintIndex));
    }
    // The direction is part of the key, so faces with equal properties but different directions
    // land in separate submeshes.
    const MaterialKey key(BlockID::fromRaw(formatBlockState(name, properties, s)), face->direction);
    Meshing::appendQuad(mesh, lookup(key), corners, normal, uvs);
  }
}

void offsetPowderSnowFaces(MeshData& mesh, float scale) {
  // One index is used on all three arrays below, so a mesh whose arrays differ in length is left
  // untouched.
  if (mesh.normals.size() != mesh.positions.size() || mesh.uvs.size() != mesh.positions.size()) {
    return;
  }
  const float k = 0.000125f * scale;
  for (std::size_t s = 0; s < mesh.submeshes.size(); ++s) {
    const MaterialKey& key = mesh.submeshes[s].materialKey;
    // The name is compared whole, which keeps powder_snow_cauldron out. A bare name with neither
    // part nor properties is passed over too.
    if (key.blockName() != "minecraft:powder_snow" || (!key.hasPart() && !key.hasProperties())) {
      continue;
    }
    auto& submesh = mesh.submeshes[s];
    // Fixed before the loop appends, so copies made in this call are not visited. A later call
    // would treat them as ordinary quads.
    const std::size_t count = submesh.indices.size();
    for (std::size_t e = 0; e + 6 <= count; e += 6) {
      // A quad is stored as corners 0, 1, 2, 0, 2, 3, so slots 0, 1, 2 and 5 hold the four
      // distinct ones.
      const std::array<std::uint32_t, 4> corner{submesh.indices[e], submesh.indices[e + 1],
                                                submesh.indices[e + 2], submesh.indices[e + 5]};
      const std::uint32_t h = Meshing::checkedVertexBase(mesh.positions.size());
      for (const std::uint32_t index : corner) {
        // Held by value because the push_back calls may reallocate the arrays.
        const Vec3f p = mesh.positions[index];
        const Vec3f n = mesh.normals[index];
        const Vec2f uv = mesh.uvs[index];
        mesh.positions.push_back({p.x - k * n.x, p.y - k * n.y, p.z - k * n.z});
        mesh.normals.push_back({-n.x, -n.y, -n.z});
        mesh.uvs.push_back(uv);
      }
      // Each triangle has its last two corners swapped to match the reversed normal: for h = 4 the
      // indices are 4, 6, 5, 4, 7, 6.
      submesh.indices.insert(submesh.indices.end(), {h, h + 2, h + 1, h, h + 3, h + 2});
    }
  }
}

}  // namespace Tessaria::TessariaBlockMesh
