/*
 * Splits a key's text at its bars into views and joins a state and part back into one string.
 * Parsing cuts out the pieces first, then tests the state as a number and the part as a face name.
 * Malformed input is not an error: what cannot be read is left as an empty optional.
 */
#include "meshing/core/material_key.hpp"

#include <limits>

namespace tessaria {
namespace {

// A decimal number of 32 bits, digits only.
std::optional<std::uint32_t> decimal32(std::string_view text) noexcept {
  // Ten digits cover the largest 32-bit value and cannot overflow the 64-bit sum; eleven are
  // refused even for "00000000001".
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<VoxelFace> voxelFaceFromName(std::string_view name) noexcept {
  for (const VoxelFace face : allVoxelFaces) {
    if (voxelFaceName(face) == name) return face;
  }
  return std::nullopt;
}

MaterialKey MaterialKey::parse(std::string_view key) noexcept {
  MaterialKey result;
  result.text = key;
  const std::size_t bar = key.find('|');
  // Without a bar, the npos count takes the whole key.
  result.state = key.substr(0, bar);
  result.material = decimal32(result.state);
  if (bar == std::string_view::npos) return result;
  const std::string_view rest = key.substr(bar + 1);
  const std::size_t next = rest.find('|');
  result.part = rest.substr(0, next);
  result.extraParts = next != std::string_view::npos;
  // The face is looked up even when another bar follows, so "a|py|x" has face py but is no face
  // key.
  result.face = voxelFaceFromName(*result.part);
  return result;
}

std::optional<std::string_view> MaterialKey::property(std::string_view key) const {
  return blockStateValue(key, state);
}

std::string formatMaterialKey(std::string_view state, std::optional<std::string_view> part) {
  std::string key;
  const bool withPart = part.has_value() && !part->empty();
  key.reserve(state.size() + (withPart ? part->size() + 1 : 0));
  key.append(state);
  if (withPart) key.append("|").append(*part);
  return key;
}

std::string formatMaterialKey(std::string_view state, VoxelFace face) {
  return formatMaterialKey(state, voxelFaceName(face));
}

std::vector<MaterialKey> readMaterialKeys(const MeshData& mesh) {
  std::vector<MaterialKey> keys;
  keys.reserve(mesh.submeshes.size());
  // Iterating by reference matters: views into a copied submesh would dangle.
  for (const auto& submesh : mesh.submeshes)
    keys.push_back(MaterialKey::parse(submesh.materialKey));
  return keys;
}

}  // namespace tessaria
