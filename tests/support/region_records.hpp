// A chunk's record inside the bytes of a Java region file, for tests that spoil one record and
// read the rest: where it starts, its length field, and a record written back in its own sectors.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "worlds/common/world_descriptor.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria::TestingSupport {

inline std::size_t regionEntryOf(MinecraftWorldChunkKey key) {
  return static_cast<std::size_t>((key.x & 31) + 32 * (key.z & 31));
}
inline std::size_t recordStart(const std::string& region, MinecraftWorldChunkKey key) {
  return std::size_t{regionLocation(region, regionEntryOf(key)).sectorOffset} * 4096;
}
inline std::uint32_t recordLength(const std::string& region, MinecraftWorldChunkKey key) {
  const auto* p = reinterpret_cast<const unsigned char*>(region.data() + recordStart(region, key));
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void setRecordLength(std::string& region, MinecraftWorldChunkKey key, std::uint32_t length) {
  const std::size_t at = recordStart(region, key);
  for (int i = 0; i < 4; ++i) region[at + static_cast<std::size_t>(i)] = static_cast<char>(length >> (24 - 8 * i));
}
// The chunk's record replaced in its own sectors (which it must fit).
inline void replaceRecord(std::string& region, MinecraftWorldChunkKey key, std::uint8_t compression,
                          const std::string& payload) {
  const std::size_t at = recordStart(region, key);
  ASSERT_LE(payload.size() + 5, std::size_t{regionLocation(region, regionEntryOf(key)).sectorCount} * 4096);
  setRecordLength(region, key, static_cast<std::uint32_t>(payload.size() + 1));
  region[at + 4] = static_cast<char>(compression);
  region.replace(at + 5, payload.size(), payload);
}

// The chunk's stream moved into `externalFile` (its "c.X.Z.mcc") as the game stores a chunk over
// 1 MiB: the record keeps only its compression byte, flagged external (128 added).
inline void moveRecordToExternalFile(std::string& region, MinecraftWorldChunkKey key,
                                     const std::filesystem::path& externalFile) {
  const std::size_t at = recordStart(region, key);
  std::ofstream(externalFile, std::ios::binary) << region.substr(at + 5, recordLength(region, key) - 1);
  setRecordLength(region, key, 1);
  region[at + 4] = static_cast<char>(static_cast<unsigned char>(region[at + 4]) | 0x80);
}

}  // namespace Tessaria::TestingSupport
