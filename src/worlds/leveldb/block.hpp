// A table block after its trailer was checked and its contents decompressed: prefix-compressed
// entries (shared key bytes, unshared key bytes, value) with a restart array at its end, where
// keys are stored whole. Index and data blocks both hold internal keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria::LDB {

// "block at <offset> of <file>": how messages name a block.
std::string blockOrigin(std::string_view file, std::uint64_t offset);

class Block {
 public:
  // Checks the restart array; throws LevelDBError (corruption) when it does not fit. The block is
  // named in messages by its file and offset.
  Block(std::string contents, std::shared_ptr<const std::string> file, std::uint64_t offset);

  std::size_t size() const noexcept { return contents_.size(); }
  // "block at <offset> of <file>", made only for a message.
  std::string origin() const;

  // Walks the entries in order. The block must outlive the iterator; keys and values stay valid
  // until the next move. Every entry is checked as it is read: a damaged entry throws
  // LevelDBError (corruption).
  class Iterator {
   public:
    explicit Iterator(const Block& block) noexcept : block_(&block) {}

    bool valid() const noexcept { return valid_; }
    void seekToFirst();
    // Moves to the first entry whose internal key is not before `target`.
    void seek(std::string_view target);
    void next();
    std::string_view key() const noexcept { return key_; }
    std::string_view value() const noexcept { return value_; }

   private:
    // Reads the entry at `offset_` into key_/value_; false at the end of the entries.
    bool parseEntry();
    void seekToRestart(std::uint32_t index);
    [[noreturn]] void fail(const char* what) const;

    const Block* block_;
    std::uint32_t offset_ = 0;      // the entry to read next
    std::string key_;
    std::string_view value_;
    bool valid_ = false;
  };

 private:
  std::uint32_t restartOffset(std::uint32_t index) const noexcept;

  std::string contents_;
  std::shared_ptr<const std::string> file_;
  std::uint64_t offset_;
  std::uint32_t restartsBegin_ = 0;  // where the restart array starts: the end of the entries
  std::uint32_t restartCount_ = 0;
};

}  // namespace Tessaria::LDB
