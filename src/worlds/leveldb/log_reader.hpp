// The write-ahead log (.log) and the MANIFEST share one record format: 32 KiB blocks of
// fragments, each with a masked CRC-32C, a length and a type (whole, first, middle, last). The
// records of a .log file are write batches: a sequence number, a count and the puts and deletes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "worlds/leveldb/format.hpp"

namespace Tessaria::LDB {

inline constexpr std::size_t logBlockBytes = 32768;
inline constexpr std::size_t logHeaderBytes = 7;

// Calls `onRecord` with every whole record of a log file's bytes, in order. A record cut off by
// the end of the file (a writer that stopped mid-record) ends the log without an error, as do
// zero-filled block tails. Throws LevelDBError: corruption for a checksum mismatch, a length that
// leaves its block or a broken fragment sequence; limit for a record beyond maxLogRecordBytes.
void readLogRecords(std::string_view file, const std::string& origin,
                    const std::function<void(std::string_view)>& onRecord);

// Calls `onEntry(sequence, type, key, value)` for each operation of a write batch; a deletion has
// an empty value. Throws LevelDBError (corruption) for a batch of the wrong form or count.
void decodeWriteBatch(
    std::string_view batch, const std::string& origin,
    const std::function<void(std::uint64_t, ValueType, std::string_view, std::string_view)>&
        onEntry);

}  // namespace Tessaria::LDB
