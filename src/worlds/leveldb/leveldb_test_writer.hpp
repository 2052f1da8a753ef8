// A small writer of LevelDB files for the tests: tables with any compression id (Debian's
// LevelDB writes only none and snappy), log files, write batches, manifests, and whole database
// folders built from them. Plain and unoptimised; never part of the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/compression.hpp"
#include "worlds/leveldb/coding.hpp"
#include "worlds/leveldb/crc32c.hpp"
#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/log_reader.hpp"

namespace Tessaria::LDB::Testing {

// The key is the user bytes followed by an 8-byte trailer that packs the sequence and the type, so
// a 3-byte user key gives 11 bytes. MemTable::add builds its keys the same way.
inline std::string internalKey(std::string_view user, std::uint64_t sequence,
                               ValueType type = ValueType::value) {
  std::string key(user);
  appendFixed64(key, packTrailer(sequence, type));
  return key;
}

// Entries in internal-key order.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Encodes entries[from, to) with each key's common prefix left out, then the restart offsets and
// their count. Prefixes are taken against the previous key in the order given, so the caller must
// pass sorted entries, and restartInterval must be above zero because it is a divisor.
inline std::string buildBlock(const Entries& entries, std::size_t from, std::size_t to,
                              int restartInterval) {
  std::string block;
  std::vector<std::uint32_t> restarts;
  std::string last;
  for (std::size_t i = from; i < to; ++i) {
    const auto& [key, value] = entries[i];
    std::size_t shared = 0;
    // Counting starts at `from`, so every block opens with a whole key. With an interval of 4, the
    // entries 0, 4 and 8 of the block have shared = 0 and their offsets recorded.
    if ((i - from) % static_cast<std::size_t>(restartInterval) == 0) {
      restarts.push_back(static_cast<std::uint32_t>(block.size()));
    } else {
      while (shared < last.size() && shared < key.size() && last[shared] == key[shared]) ++shared;
    }
    // Three lengths come first, then the rest of the key and the value. After "abcd", the key
    // "abxy" is stored as shared 2, unshared 2, the value's length, "xy" and the value.
    appendVarint64(block, shared);
    appendVarint64(block, key.size() - shared);
    appendVarint64(block, value.size());
    block.append(key, shared);
    block.append(value);
    last = key;
  }
  // An empty block still gets one restart at offset 0, so its 8 bytes are a restart and the count
  // 1.
  if (restarts.empty()) restarts.push_back(0);
  for (const std::uint32_t restart : restarts) appendFixed32(block, restart);
  appendFixed32(block, static_cast<std::uint32_t>(restarts.size()));
  return block;
}

// Appends a block with its trailer; returns its handle's encoding.
inline std::string appendStoredBlock(std::string& file, const std::string& contents,
                                     std::uint8_t compression) {
  std::string stored;
  // Any id other than 2 and 4 leaves the contents as they are, but the id still goes into the
  // trailer.
  switch (compression) {
    case 2: stored = deflateData(contents, CompressionFormat::zlib); break;
    case 4: stored = deflateData(contents, CompressionFormat::raw); break;
    default: stored = contents; break;
  }
  std::string handle;
  // The offset must be taken before the append. The size leaves out the 5 trailer bytes, which
  // Table::readBlock adds itself.
  appendVarint64(handle, file.size());
  appendVarint64(handle, stored.size());
  // The type byte goes in before the checksum is computed because the checksum covers it too.
  stored.push_back(static_cast<char>(compression));
  appendFixed32(stored, maskCRC(crc32c(stored.data(), stored.size())));
  file.append(stored);
  return handle;
}

// A whole table file of `entries` (internal keys, sorted), `perBlock` entries per data block.
inline std::string buildTable(const Entries& entries, std::uint8_t compression,
                              std::size_t perBlock = 16, int restartInterval = 4) {
  std::string file;
  Entries index;
  // With 40 entries and perBlock 16 the blocks are [0, 16), [16, 32) and [32, 40). perBlock must
  // be above zero, or `from` would not advance.
  for (std::size_t from = 0; from < entries.size(); from += perBlock) {
    const std::size_t to = std::min(entries.size(), from + perBlock);
    const std::string handle =
        appendStoredBlock(file, buildBlock(entries, from, to, restartInterval), compression);
    index.emplace_back(entries[to - 1].first, handle);  // the last key: a valid separator
  }
  // The metaindex is an empty block: the footer needs a handle for it, though Table only decodes
  // that handle.
  const std::string metaindex = appendStoredBlock(file, buildBlock({}, 0, 0, 1), compression);
  const std::string indexHandle =
      appendStoredBlock(file, buildBlock(index, 0, index.size(), 1), compression);
  std::string footer = metaindex + indexHandle;
  // Handles vary in length, at most 20 bytes each, so 40 holds both without cutting. The padding
  // puts the magic number in the last 8 of 48 bytes.
  footer.resize(40, '\0');
  appendFixed64(footer, 0xdb4775248b80fb57ull);
  file.append(footer);
  return file;
}

// A log file of whole records, split into fragments at block boundaries.
inline std::string buildLog(const std::vector<std::string>& records) {
  std::string file;
  for (const std::string& record : records) {
    std::size_t at = 0;
    bool first = true;
    // The body runs at least once, so an empty record still writes a header, with length 0 and
    // type 1.
    do {
      std::size_t left = logBlockBytes - file.size() % logBlockBytes;
      // A header may not straddle two blocks. With 32764 bytes written, 4 remain, which become
      // zeros, and the fragment starts in the next block.
      if (left < logHeaderBytes) {
        file.append(left, '\0');
        left = logBlockBytes;
      }
      // Room can be 0 when exactly a header fits; an empty first or middle fragment is then
      // written and the data follows in the next block.
      const std::size_t room = left - logHeaderBytes;
      const std::size_t n = std::min(room, record.size() - at);
      const bool last = at + n == record.size();
      // 1 is whole, 2 first, 3 middle and 4 last. A 40000-byte record in an empty file becomes
      // 32761 bytes of type 2 and 7239 bytes of type 4.
      const char type = first && last ? 1 : (first ? 2 : (last ? 4 : 3));
      std::string body(1, type);
      body.append(record, at, n);
      // The checksum covers the type byte and the data but not the length, as readLogRecords
      // expects.
      appendFixed32(file, maskCRC(crc32c(body.data(), body.size())));
      // Low byte first: 7239 is 0x1c47, stored as 0x47, 0x1c. A fragment never exceeds 32761
      // bytes, so two bytes are enough.
      file.push_back(static_cast<char>(n & 0xff));
      file.push_back(static_cast<char>(n >> 8));
      file.append(body);
      at += n;
      first = false;
    } while (at < record.size());
  }
  return file;
}

// For a deletion, `value` is ignored and not written.
struct BatchOperation {
  ValueType type;
  std::string key;
  std::string value;
};

// A 12-byte header, the sequence and the count, precedes the operations. Only the first sequence
// is stored; decodeWriteBatch numbers the later operations upwards from it.
inline std::string buildWriteBatch(std::uint64_t sequence,
                                   const std::vector<BatchOperation>& operations) {
  std::string batch;
  appendFixed64(batch, sequence);
  appendFixed32(batch, static_cast<std::uint32_t>(operations.size()));
  for (const BatchOperation& op : operations) {
    batch.push_back(static_cast<char>(op.type));
    appendVarint64(batch, op.key.size());
    batch.append(op.key);
    if (op.type == ValueType::value) {
      appendVarint64(batch, op.value.size());
      batch.append(op.value);
    }
  }
  return batch;
}

// `number` gives both the file name and the manifest entry. `entries` must not be empty when
// passed to newFileEdit, which reads the first and last key.
struct TableSpec {
  int level = 0;
  std::uint64_t number = 0;
  Entries entries;  // internal keys, sorted
};

// Tag 7 adds a file: level, number, size, then its smallest and largest internal keys, each with a
// length before it. These are simply the first and last entries, so the order of `entries`
// matters.
inline std::string newFileEdit(const TableSpec& table, std::uint64_t size) {
  std::string edit;
  appendVarint64(edit, 7);
  appendVarint64(edit, static_cast<std::uint64_t>(table.level));
  appendVarint64(edit, table.number);
  appendVarint64(edit, size);
  for (const std::string* key : {&table.entries.front().first, &table.entries.back().first}) {
    appendVarint64(edit, key->size());
    edit.append(*key);
  }
  return edit;
}

// Each field is a tag and its value: 1 the comparator's name, 2 the log number, 3 the next file
// number, 4 the last sequence.
inline std::string baseEdit(std::uint64_t logNumber, std::uint64_t nextFile,
                            std::uint64_t lastSequence) {
  std::string edit;
  const std::string comparator = "leveldb.BytewiseComparator";
  appendVarint64(edit, 1);
  appendVarint64(edit, comparator.size());
  edit.append(comparator);
  appendVarint64(edit, 2);
  appendVarint64(edit, logNumber);
  appendVarint64(edit, 3);
  appendVarint64(edit, nextFile);
  appendVarint64(edit, 4);
  appendVarint64(edit, lastSequence);
  return edit;
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Pads to six digits: 7 gives 000007.ldb, while 1234567 stays as it is. The comparison keeps the
// unsigned subtraction from wrapping for longer numbers.
inline std::string tableName(std::uint64_t number) {
  std::string digits = std::to_string(number);
  return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits + ".ldb";
}

// A database folder: the tables with `compression`, one manifest (MANIFEST-000001) that adds
// them, and log 000002.log with `logBatches`.
inline void writeDatabase(const std::filesystem::path& folder, const std::vector<TableSpec>& tables,
                          std::uint8_t compression,
                          const std::vector<std::string>& logBatches = {}) {
  std::filesystem::create_directories(folder);
  // Log number 2 matches the 000002.log written below; the table numbers should stay below the
  // next file number, 1000.
  std::string edit = baseEdit(2, 1000, 1u << 20);
  for (const TableSpec& table : tables) {
    const std::string bytes = buildTable(table.entries, compression);
    writeFile(folder / tableName(table.number), bytes);
    // Edits are joined by plain concatenation, so the manifest holds one record with all tables.
    edit += newFileEdit(table, bytes.size());
  }
  writeFile(folder / "MANIFEST-000001", buildLog({edit}));
  writeFile(folder / "CURRENT", "MANIFEST-000001\n");
  writeFile(folder / "000002.log", buildLog(logBatches));
}

}  // namespace Tessaria::LDB::Testing
