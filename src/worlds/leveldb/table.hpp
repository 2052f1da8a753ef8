// One table file (.ldb or .sst): the footer, the index block, and the data blocks it points at,
// each read with its trailer (compression id, masked CRC-32C) checked and decompressed under the
// block budget. Compression ids: 0 none, 1 snappy, 2 zlib, 4 raw deflate. Filter and meta blocks
// are not read: lookups go through the index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "worlds/leveldb/block.hpp"
#include "worlds/leveldb/merged_iterator.hpp"

namespace Tessaria::LDB {

struct BlockHandle {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool operator==(const BlockHandle&) const = default;
};

// Decodes a handle (two varints); nullptr when cut off.
const char* decodeBlockHandle(const char* p, const char* limit, BlockHandle& handle) noexcept;

inline constexpr std::uint64_t tableMagic = 0xdb4775248b80fb57ull;
inline constexpr std::size_t footerBytes = 48;
inline constexpr std::size_t blockTrailerBytes = 5;

// Turns a stored block (contents, compression id, masked CRC) into its contents: checks the CRC
// when `verify` is set, then decompresses. Throws LevelDBError: corruption (checksum, damaged
// stream), limit (beyond maxBlockBytes), notSupported (an unknown compression id).
// `file` and `offset` name the block in messages.
std::string decodeStoredBlock(std::string_view stored, bool verify, std::string_view file,
                              std::uint64_t offset);

// Recently read blocks of every table of one reader, up to a byte budget. Not thread-safe: it
// belongs to its reader.
class BlockCache {
 public:
  explicit BlockCache(std::size_t capacityBytes) : capacity_(capacityBytes) {}
  std::shared_ptr<const Block> find(std::uint64_t file, std::uint64_t offset);
  void insert(std::uint64_t file, std::uint64_t offset, std::shared_ptr<const Block> block);

 private:
  struct Key {
    std::uint64_t file;
    std::uint64_t offset;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<std::uint64_t>()(k.file * 0x9e3779b97f4a7c15ull ^ k.offset);
    }
  };
  struct Slot {
    std::shared_ptr<const Block> block;
    std::list<Key>::iterator age;
  };
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::list<Key> ages_;  // most recent first
  std::unordered_map<Key, Slot, KeyHash> slots_;
};

class Table : public std::enable_shared_from_this<Table> {
 public:
  // Opens the file read-only and reads its footer and index block. Throws LevelDBError.
  static std::shared_ptr<Table> openFile(const std::filesystem::path& path,
                                         std::uint64_t fileNumber, BlockCache* cache,
                                         bool verifyChecksums);
  // A table held in memory (the fuzz target and tests).
  static std::shared_ptr<Table> fromBytes(std::string bytes, std::string origin,
                                          bool verifyChecksums);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  enum class Lookup { notFound, found, deleted };
  // The newest entry of `userKey` in this table; `value` receives it when found.
  Lookup get(std::string_view userKey, std::string_view lookup, std::string* value) const;

  std::unique_ptr<InternalIterator> newIterator() const;

  // Reads a block through the cache. Throws LevelDBError.
  std::shared_ptr<const Block> readBlock(const BlockHandle& handle) const;
  const Block& index() const noexcept { return *index_; }
  const std::string& origin() const noexcept { return *origin_; }

 private:
  Table(const char* map, std::size_t mapBytes, std::string bytes, std::uint64_t number,
        std::string origin, BlockCache* cache, bool verify);
  void readFooterAndIndex();

  // The file mapped read-only (a private database copy that nothing changes while it is read),
  // or the bytes held in memory.
  const char* map_;
  std::size_t mapBytes_;
  std::string bytes_;
  std::uint64_t fileSize_;
  std::uint64_t number_;
  std::shared_ptr<const std::string> origin_;
  BlockCache* cache_;      // may be null
  bool verify_;
  std::shared_ptr<const Block> index_;
};

}  // namespace Tessaria::LDB
