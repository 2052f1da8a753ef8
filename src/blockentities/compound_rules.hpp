// The small checks and builders that every block-entity family shares: coordinates as 32-bit
// ints, key sets, empty item lists, byte-wise comparison of compounds, and state texts that keep
// the default namespace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The int of one coordinate; throws MinecraftNBTError::malformed outside the signed 32-bit range.
std::int32_t blockEntityCoordinate(std::int64_t value);

// Sets "x", "y" and "z" to the position as ints; throws as blockEntityCoordinate does, before
// anything is set.
void setBlockEntityPosition(JavaNBTCompound& compound, const V3i& position);

// Whether "x", "y" and "z" are all present as ints.
bool hasIntPosition(const JavaNBTCompound& compound);

// Whether every key of the compound is one of `allowed`.
bool hasOnlyKeys(const JavaNBTCompound& compound, std::initializer_list<std::string_view> allowed);

// Whether the value is a list without elements whose element tag is compound (10) or end (0), the
// two forms in which an empty list of items or cursors is read.
bool isEmptyCompoundList(const JavaNBT& value);

// Whether the entry is absent or holds exactly that byte, or that int.
bool isAbsentOrByte(const JavaNBTCompound& compound, std::string_view key, std::int8_t value);
bool isAbsentOrInt(const JavaNBTCompound& compound, std::string_view key, std::int32_t value);

// The byte under `key` when it is one from `low` to `high`; none for anything else.
std::optional<std::int8_t> byteInRange(const JavaNBTCompound& compound, std::string_view key,
                                       std::int8_t low, std::int8_t high);

// The byte, short, int or long under `key`, sign-extended; none for anything else.
std::optional<std::int64_t> integerEntry(const JavaNBTCompound& compound, std::string_view key);

// Whether the entry is present and a compound without entries.
bool isEmptyCompoundEntry(const JavaNBTCompound& compound, std::string_view key);

// Whether both compounds give the same big-endian bytes (keys in ascending order); a compound
// that cannot be encoded compares unequal. Compounds with different entry counts are told apart
// without encoding either.
bool sameEncodedCompound(const JavaNBTCompound& a, const JavaNBTCompound& b);

// The properties of a state under its block name, all keys ascending, with "minecraft:" in front
// when the result holds no ":" (the form of every preview state built here).
std::string formatPreviewState(std::string_view name, const BlockStateProperties& properties);

// Sets `key` to "true" when `known` is false and removes it when it is true: the markers that the
// previews put on blocks whose Bedrock data could not be reproduced.
void setUnknownMarker(BlockStateProperties& properties, std::string_view key, bool known);

// The case whose raw value (`rawValue`, found by argument-dependent lookup) is `text`, among
// `cases`, every case of the enumeration.
template <typename Enum, std::size_t N>
std::optional<Enum> caseWithRawValue(const std::array<Enum, N>& cases,
                                     std::string_view text) noexcept {
  for (const Enum value : cases) {
    if (rawValue(value) == text) return value;
  }
  return std::nullopt;
}

}  // namespace Tessaria
