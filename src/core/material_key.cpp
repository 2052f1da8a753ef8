/*
 * Builds material keys from states, faces and texts, and writes them back as text. Each
 * constructor starts from the one that takes a state alone, which also derives the greedy number,
 * so state and number always agree. A part is held either as a face or as an interned name, never
 * both, and the accessors look at the face first.
 */
#include "core/material_key.hpp"

#include <limits>

namespace Tessaria {
namespace {

// A decimal number of 32 bits, digits only.
std::optional<std::uint32_t> decimal32(std::string_view text) noexcept {
  // Ten digits are enough for 4294967295, the largest 32-bit value, and keep the 64-bit sum from
  // overflowing. A ten-digit text such as 9999999999 still passes here and is turned away by the
  // range check below.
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

MaterialKey::MaterialKey(BlockID state) noexcept : state_(state) {
  if (const auto number = decimal32(state_.raw())) material_ = *number;
}

MaterialKey::MaterialKey(BlockID state, VoxelFace face) noexcept : MaterialKey(state) {
  face_ = static_cast<std::uint8_t>(face);
}

MaterialKey::MaterialKey(BlockID state, std::string_view part) : MaterialKey(state) {
  if (const auto face = voxelFaceFromName(part)) {
    face_ = static_cast<std::uint8_t>(*face);
  } else {
    partName_ = BlockID::fromRaw(part);
  }
}

MaterialKey MaterialKey::parse(std::string_view text) {
  // For "7|py" the state is "7", the number 7 and the face py. For "a|b|c" the part is "b|c", kept
  // as a name.
  const std::size_t bar = text.find('|');
  const BlockID state = BlockID::fromRaw(text.substr(0, bar));
  if (bar == std::string_view::npos) return MaterialKey(state);
  return MaterialKey(state, text.substr(bar + 1));
}

std::optional<std::uint32_t> MaterialKey::material() const noexcept {
  // The marker lies outside the 32-bit range, so every number decimal32 can return stays distinct
  // from it.
  if (material_ == noMaterial) return std::nullopt;
  return static_cast<std::uint32_t>(material_);
}

std::optional<VoxelFace> MaterialKey::face() const noexcept {
  if (face_ == noFace) return std::nullopt;
  return static_cast<VoxelFace>(face_);
}

std::string_view MaterialKey::part() const noexcept {
  if (face_ != noFace) return voxelFaceName(static_cast<VoxelFace>(face_));
  return partName_.raw();
}

std::optional<std::string_view> MaterialKey::property(std::string_view key) const {
  return blockStateValue(key, state_.raw());
}

MaterialKey MaterialKey::withState(BlockID state) const noexcept {
  // Going through the constructor derives the number from the new state; copying this key and
  // replacing only state_ would leave the old number behind and break equality.
  MaterialKey key(state);
  key.partName_ = partName_;
  key.face_ = face_;
  return key;
}

std::string MaterialKey::text() const {
  const std::string_view name = part();
  std::string text;
  text.reserve(state_.raw().size() + (name.empty() ? 0 : name.size() + 1));
  text.append(state_.raw());
  if (!name.empty()) text.append("|").append(name);
  return text;
}

std::size_t MaterialKey::hash() const noexcept {
  // The number is left out because it follows from the state, so equal keys still hash alike. The
  // steps are chained, so a state and a part name that change places do not simply cancel out.
  std::uint64_t seed = mix64(state_.hash());
  seed = mix64(seed ^ partName_.hash());
  return static_cast<std::size_t>(mix64(seed ^ face_));
}

}  // namespace Tessaria
