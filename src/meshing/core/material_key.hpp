// The material key of a submesh read once into a record. A key is written in one of these forms,
// and its text stays the one the material resolver and the saved meshes know:
//   - a block-state string ("minecraft:oak_log[axis=y]"), possibly with preview properties, of
//     which "preview_texture" names the face's texture (TessariaBlockMesh::materialKey);
//   - such a state, "|" and a face name ("px", "nx", "py", "ny", "pz", "nz") or a builder's own
//     part name;
//   - a greedy material number, "|" and a face name ("7|py"), as the greedy mesher writes it
//     before the palette turns the number into a state.
// Where a mesh is assembled, the keys are read once (`readMaterialKeys`) and the passes that
// follow look at the records instead of splitting the text again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace tessaria {

// The face whose name is `name` exactly ("px" ... "nz").
std::optional<VoxelFace> voxelFaceFromName(std::string_view name) noexcept;

// One key's pieces. The views point into the key's text, which must outlive the record.
struct MaterialKey {
  // The whole text.
  std::string_view text;
  // Before the first "|": the block state, or the greedy material number.
  std::string_view state;
  // After the first "|" up to the next one: the face or part name; none without a "|".
  std::optional<std::string_view> part;
  // A further "|" follows the part. No form writes one; passes that read faces leave such keys
  // alone.
  bool extraParts = false;
  // The part as a face, when it is one of the six face names.
  std::optional<VoxelFace> face;
  // The state as a greedy material number: 1 to 10 decimal digits of a 32-bit value.
  std::optional<std::uint32_t> material;

  static MaterialKey parse(std::string_view key) noexcept;

  // The state's block name as written: the text before its first "[".
  std::string_view blockName() const noexcept { return blockStateNameText(state); }
  // Whether the state has a property text ("[" after the name).
  bool hasProperties() const noexcept { return blockName().size() < state.size(); }
  // One property of the state, as blockStateValue gives it ("preview_texture", "preview_tint").
  std::optional<std::string_view> property(std::string_view key) const;
  // The form of a single face: exactly a state and a face name.
  bool isFaceKey() const noexcept { return face.has_value() && !extraParts; }
};

// The written key of a state and an optional part: the state alone when the part is absent or
// empty, else state + "|" + part. formatMaterialKey(k.state, k.part) gives a key's text back for
// every key with at most one "|" and a non-empty part.
std::string formatMaterialKey(std::string_view state, std::optional<std::string_view> part);
std::string formatMaterialKey(std::string_view state, VoxelFace face);

// Each submesh's key read once, in submesh order. The records point into the mesh's keys: they
// stay valid until a key is changed or the submesh list is resized.
std::vector<MaterialKey> readMaterialKeys(const MeshData& mesh);

}  // namespace tessaria
