// What the pieces of a LevelDB database share: internal keys (a user key followed by an 8-byte
// trailer of sequence number and value type), their order, and the reader's byte budgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "worlds/leveldb/coding.hpp"

namespace Tessaria::LDB {

// Budgets. Every length read from a file is checked against these before anything is allocated.
inline constexpr std::size_t maxStoredBlockBytes = 32u << 20;        // a block as stored
inline constexpr std::size_t maxBlockBytes = 64u << 20;              // a block decompressed
inline constexpr std::size_t maxLogRecordBytes = 64u << 20;          // one assembled log record
inline constexpr std::size_t maxLogFileBytes = 256u << 20;           // one .log file
inline constexpr std::size_t maxReplayedLogBytes = 512u << 20;       // all .log files together
inline constexpr std::size_t maxManifestBytes = 64u << 20;           // the MANIFEST file
inline constexpr std::size_t maxCurrentBytes = 4096;                 // the CURRENT file
inline constexpr std::size_t maxTableFiles = 1'000'000;              // live tables in a version
inline constexpr int levelCount = 7;

enum class ValueType : std::uint8_t { deletion = 0, value = 1 };

inline constexpr std::uint64_t maxSequence = (std::uint64_t{1} << 56) - 1;

inline std::uint64_t packTrailer(std::uint64_t sequence, ValueType type) noexcept {
  return (sequence << 8) | static_cast<std::uint8_t>(type);
}

// The internal key that sorts before every entry of `userKey`: the one a seek looks for.
inline std::string lookupKey(std::string_view userKey) {
  std::string key;
  key.reserve(userKey.size() + 8);
  key.append(userKey);
  appendFixed64(key, packTrailer(maxSequence, ValueType::value));
  return key;
}

// Callers guarantee `internalKey.size() >= 8` (the block and memtable readers check it).
inline std::string_view userKeyOf(std::string_view internalKey) noexcept {
  return internalKey.substr(0, internalKey.size() - 8);
}

inline std::uint64_t trailerOf(std::string_view internalKey) noexcept {
  return decodeFixed64(internalKey.data() + internalKey.size() - 8);
}

// User keys ascending (bytewise), then newer entries (larger trailers) first.
inline int compareInternalKeys(std::string_view a, std::string_view b) noexcept {
  const int byUser = userKeyOf(a).compare(userKeyOf(b));
  if (byUser != 0) return byUser;
  const std::uint64_t ta = trailerOf(a);
  const std::uint64_t tb = trailerOf(b);
  return ta > tb ? -1 : (ta < tb ? 1 : 0);
}

}  // namespace Tessaria::LDB
