// The material of a submesh as a value: a block state and, optionally, the part of the block it
// covers (one of the six cube faces or a builder's own part name, "post", "chain"). The meshers,
// the preview and the materials read these fields; the key's text ("minecraft:stone|py") is made
// only where a key leaves the program's memory or comes back into it (the render scene's
// material names, tables read from files), by `parse` and `text`. Its forms:
//   - a block state ("minecraft:oak_log[axis=y]"), possibly with preview properties, of which
//     "preview_texture" names the face's texture (TessariaBlockMesh::materialKey);
//   - such a state, "|" and a face name ("px", "nx", "py", "ny", "pz", "nz") or a part name;
//   - a greedy material number and a face ("7|py"), as the greedy mesher writes it before the
//     palette turns the number into a state.
// States and part names are interned (BlockID), so a key is a few words that compare and hash
// without reading text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// The face whose name is `name` exactly ("px" ... "nz").
std::optional<VoxelFace> voxelFaceFromName(std::string_view name) noexcept;

class MaterialKey {
 public:
  // The empty state without a part.
  MaterialKey() noexcept = default;
  // The state alone.
  explicit MaterialKey(BlockID state) noexcept;
  // The state and one of its faces.
  MaterialKey(BlockID state, VoxelFace face) noexcept;
  // The state and a part: a face name becomes the face, an empty name means no part.
  MaterialKey(BlockID state, std::string_view part);

  // The key of a text: the state before the first "|" (kept exactly as written, without the
  // default namespace), the part after it (further "|" belong to the part's name, which then
  // names no face).
  static MaterialKey parse(std::string_view text);

  // The block state, or the greedy material number as written.
  const BlockID& state() const noexcept { return state_; }
  // The state as a greedy material number: 1 to 10 decimal digits of a 32-bit value.
  std::optional<std::uint32_t> material() const noexcept;
  // The part as a face, when it is one of the six faces.
  std::optional<VoxelFace> face() const noexcept;
  // Whether the key names a part (a face or a part name).
  bool hasPart() const noexcept { return face_ != noFace || !partName_.raw().empty(); }
  // The part's name: the face's name, the part name, or empty without a part.
  std::string_view part() const noexcept;

  // The state's block name as written: the text before its first "[".
  std::string_view blockName() const noexcept { return blockStateNameText(state_.raw()); }
  // Whether the state has a property text ("[" after the name).
  bool hasProperties() const noexcept { return blockName().size() < state_.raw().size(); }
  // One property of the state, as blockStateValue gives it ("preview_texture", "preview_tint").
  std::optional<std::string_view> property(std::string_view key) const;

  // The same part under another state.
  MaterialKey withState(BlockID state) const noexcept;

  // The written form: the state alone without a part, else state + "|" + part. parse(text())
  // gives the key back.
  std::string text() const;

  std::size_t hash() const noexcept;
  bool operator==(const MaterialKey&) const noexcept = default;

 private:
  static constexpr std::uint8_t noFace = 0xFF;
  static constexpr std::uint64_t noMaterial = ~std::uint64_t{0};

  BlockID state_;
  // The name of a part that is not a face; empty otherwise.
  BlockID partName_;
  // The state's value as a greedy material number, or noMaterial.
  std::uint64_t material_ = noMaterial;
  // A VoxelFace, or noFace.
  std::uint8_t face_ = noFace;
};

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::MaterialKey> {
  std::size_t operator()(const Tessaria::MaterialKey& key) const noexcept { return key.hash(); }
};
