/*
 * Splits the bytes of a log into records and the records of a .log file into single operations,
 * handing both out through callbacks. readLogRecords walks the blocks fragment by fragment, checks
 * each checksum and joins fragments in a buffer until the last one arrives. Its output for a .log
 * file is what decodeWriteBatch takes as input. An end of file in the middle of a record ends the
 * walk quietly, while damage inside the file throws, by which time earlier records have already
 * been delivered.
 */
#include "worlds/leveldb/log_reader.hpp"

#include "worlds/leveldb/coding.hpp"
#include "worlds/leveldb/crc32c.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria::LDB {
namespace {

// The values are the ones stored in the seventh header byte.
enum RecordType : std::uint8_t { zeroType = 0, fullType = 1, firstType = 2, middleType = 3,
                                 lastType = 4 };

}  // namespace

void readLogRecords(std::string_view file, const std::string& origin,
                    const std::function<void(std::string_view)>& onRecord) {
  std::string assembled;
  bool inFragments = false;
  std::size_t pos = 0;
  while (pos < file.size()) {
    // At pos 32764 this is 4, less than a header, so the loop jumps to 32768.
    const std::size_t blockLeft = logBlockBytes - pos % logBlockBytes;
    if (blockLeft < logHeaderBytes) {  // a block's tail too short for a header is padding
      pos += blockLeft;
      continue;
    }
    if (file.size() - pos < logHeaderBytes) break;  // a header cut off by the end of the file
    const char* header = file.data() + pos;
    // The length is two bytes, low byte first. The casts keep bytes from 0x80 up from being
    // sign-extended where char is signed.
    const std::size_t length = static_cast<unsigned char>(header[4]) |
                               (static_cast<std::size_t>(static_cast<unsigned char>(header[5])) << 8);
    const auto type = static_cast<std::uint8_t>(header[6]);
    // Only a zero type with zero length counts as unused space; with a length it goes on to the
    // checksum and, at the latest, the unknown type error.
    if (type == zeroType && length == 0) {  // preallocated, never written
      pos += blockLeft;
      continue;
    }
    // Tested before the block limit, so a fragment that leaves both the file and its block ends
    // the log instead of throwing. The check above keeps the subtraction from wrapping.
    if (length > file.size() - pos - logHeaderBytes) break;  // cut off by the end of the file
    if (logHeaderBytes + length > blockLeft) {
      throw LevelDBError::corruption("bad record length in " + origin);
    }
    const std::uint32_t expected = unmaskCRC(decodeFixed32(header));
    // Covers the type byte and the data, hence length + 1 from the seventh header byte.
    if (crc32c(header + 6, length + 1) != expected) {
      throw LevelDBError::corruption("checksum mismatch in a record of " + origin);
    }
    const std::string_view data(header + logHeaderBytes, length);
    pos += logHeaderBytes + length;
    switch (type) {
      case fullType:
        if (inFragments) throw LevelDBError::corruption("partial record without end in " + origin);
        onRecord(data);
        break;
      case firstType:
        if (inFragments) throw LevelDBError::corruption("partial record without end in " + origin);
        assembled.assign(data);
        inFragments = true;
        break;
      case middleType:
      case lastType:
        if (!inFragments) {
          throw LevelDBError::corruption("missing start of fragmented record in " + origin);
        }
        // Checked before the append, so the buffer never grows past the limit.
        if (assembled.size() + data.size() > maxLogRecordBytes) {
          throw LevelDBError::limit("log record larger than " +
                                    std::to_string(maxLogRecordBytes) + " bytes in " + origin);
        }
        assembled.append(data);
        if (type == lastType) {
          inFragments = false;
          // This view points into `assembled`, which the next first fragment overwrites, so a
          // callback that needs the data later must copy it.
          onRecord(assembled);
        }
        break;
      default:
        throw LevelDBError::corruption("unknown record type " + std::to_string(type) + " in " +
                                       origin);
    }
  }
  // A record still in fragments here was being written when the writer stopped: not part of the log.
}

void decodeWriteBatch(
    std::string_view batch, const std::string& origin,
    const std::function<void(std::uint64_t, ValueType, std::string_view, std::string_view)>&
        onEntry) {
  // 12 bytes are the 8-byte sequence and the 4-byte count.
  if (batch.size() < 12) throw LevelDBError::corruption("write batch too small in " + origin);
  const std::uint64_t sequence = decodeFixed64(batch.data());
  const std::uint32_t count = decodeFixed32(batch.data() + 8);
  const char* p = batch.data() + 12;
  const char* limit = batch.data() + batch.size();
  std::uint64_t found = 0;
  while (p < limit) {
    const auto tag = static_cast<std::uint8_t>(*p++);
    std::string_view key;
    std::string_view value;
    if (tag == static_cast<std::uint8_t>(ValueType::value)) {
      // The test for null after the key stops the value from being decoded from a null pointer.
      if ((p = decodeLengthPrefixed(p, limit, key)) == nullptr ||
          (p = decodeLengthPrefixed(p, limit, value)) == nullptr) {
        throw LevelDBError::corruption("bad put in a write batch of " + origin);
      }
    } else if (tag == static_cast<std::uint8_t>(ValueType::deletion)) {
      if ((p = decodeLengthPrefixed(p, limit, key)) == nullptr) {
        throw LevelDBError::corruption("bad delete in a write batch of " + origin);
      }
    } else {
      throw LevelDBError::corruption("unknown write batch tag in " + origin);
    }
    // Operations take consecutive numbers: a batch at sequence 100 with three operations uses 100,
    // 101 and 102.
    if (sequence + found > maxSequence) {
      throw LevelDBError::corruption("sequence number out of range in " + origin);
    }
    onEntry(sequence + found, static_cast<ValueType>(tag), key, value);
    ++found;
  }
  // The count can only be compared at the end, so `onEntry` has already seen the entries when this
  // throws.
  if (found != count) throw LevelDBError::corruption("write batch has wrong count in " + origin);
}

}  // namespace Tessaria::LDB
