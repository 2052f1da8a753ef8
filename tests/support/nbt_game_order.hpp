// Binary NBT with the compound keys in the order the game writes them (the iteration order of its
// hash map), not sorted as NBTWriter writes them: what the reader meets in real files. For tests
// and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria::TestingSupport {

// The hash of a key as the game computes it: over the UTF-16 code units of the text.
inline std::int32_t gameKeyHash(std::string_view key) {
  std::uint32_t hash = 0;
  const auto unit = [&](std::uint32_t u) { hash = hash * 31 + u; };
  for (std::size_t i = 0; i < key.size();) {
    const auto lead = static_cast<unsigned char>(key[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t scalar = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < key.size(); ++k)
      scalar = (scalar << 6) | (static_cast<unsigned char>(key[i + k]) & 0x3F);
    if (scalar >= 0x10000) {
      unit(0xD800 + ((scalar - 0x10000) >> 10));
      unit(0xDC00 + ((scalar - 0x10000) & 0x3FF));
    } else {
      unit(scalar);
    }
    i += length;
  }
  return static_cast<std::int32_t>(hash);
}

// The entries of `compound` in hash-map order: by bucket of a table that starts at 16 slots and
// doubles beyond three quarters full, ties in insertion (here: sorted) order.
inline std::vector<const JavaNBTCompound::Entry*> gameOrder(const JavaNBTCompound& compound) {
  std::uint32_t slots = 16;
  while (compound.size() > slots / 4 * 3) slots *= 2;
  // (bucket, position) pairs, so that a plain sort keeps insertion order within a bucket.
  std::vector<std::pair<std::uint64_t, const JavaNBTCompound::Entry*>> keyed;
  for (const auto& entry : compound) {
    const auto hash = static_cast<std::uint32_t>(gameKeyHash(entry.name));
    const std::uint64_t bucket = (hash ^ (hash >> 16)) & (slots - 1);
    keyed.emplace_back(bucket << 32 | keyed.size(), &entry);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<const JavaNBTCompound::Entry*> entries;
  for (const auto& [key, entry] : keyed) entries.push_back(entry);
  return entries;
}

inline void appendGameOrderPayload(const JavaNBT& value, std::string& out, bool littleEndian) {
  if (const JavaNBTCompound* compound = value.compoundValue()) {
    for (const JavaNBTCompound::Entry* entry : gameOrder(*compound)) {
      out.push_back(static_cast<char>(entry->value.tagID()));
      NBTWriter::writeString(entry->name, out, littleEndian);
      appendGameOrderPayload(entry->value, out, littleEndian);
    }
    out.push_back('\0');
  } else if (value.tag() == NBTTag::list) {
    const auto& elements = *value.listValue();
    out.push_back(static_cast<char>(value.listElementTag()));
    const auto count = static_cast<std::uint32_t>(elements.size());
    for (int k = 0; k < 4; ++k) {
      const int shift = 8 * (littleEndian ? k : 3 - k);
      out.push_back(static_cast<char>((count >> shift) & 0xFF));
    }
    for (const JavaNBT& element : elements) appendGameOrderPayload(element, out, littleEndian);
  } else {
    NBTWriter::writePayload(value, out, littleEndian);
  }
}

// One root (tag 10, the empty name, the compound) with every compound in the game's key order.
inline std::string encodeRootInGameOrder(const JavaNBTCompound& compound, bool littleEndian) {
  std::string out("\x0A\x00\x00", 3);
  appendGameOrderPayload(JavaNBT::ofCompound(compound), out, littleEndian);
  return out;
}

}  // namespace Tessaria::TestingSupport
