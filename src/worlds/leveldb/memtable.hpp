// The entries replayed from the write-ahead logs, which are newer than every table: sorted once
// after the replay, then searched and iterated like a table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/merged_iterator.hpp"

namespace Tessaria::LDB {

class MemTable {
 public:
  void add(std::uint64_t sequence, ValueType type, std::string_view key, std::string_view value);
  // Sorts the entries by internal key; call once after the last add.
  void finish();

  std::size_t size() const noexcept { return entries_.size(); }
  std::size_t bytes() const noexcept { return bytes_; }

  enum class Lookup { notFound, found, deleted };
  Lookup get(std::string_view userKey, std::string* value) const;

  std::unique_ptr<InternalIterator> newIterator() const;

  struct Entry {
    std::string internalKey;
    std::string value;
  };

 private:
  std::vector<Entry> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace Tessaria::LDB
