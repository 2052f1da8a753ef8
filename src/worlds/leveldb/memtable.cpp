/*
 * Collects entries in arrival order, sorts them once, and then answers lookups and iteration by
 * binary search over the sorted vector. finish must run between the last add and the first get or
 * seek, because both rely on the order. Iterators refer to the vector itself, so the MemTable must
 * outlive them and take no more entries while they are in use.
 */
#include "worlds/leveldb/memtable.hpp"

#include <algorithm>

namespace Tessaria::LDB {

// Appends without sorting. The count in bytes_ includes the 8-byte trailer of each key.
void MemTable::add(std::uint64_t sequence, ValueType type, std::string_view key,
                   std::string_view value) {
  Entry entry;
  entry.internalKey.reserve(key.size() + 8);
  entry.internalKey.append(key);
  appendFixed64(entry.internalKey, packTrailer(sequence, type));
  entry.value.assign(value);
  bytes_ += key.size() + value.size() + 8;
  entries_.push_back(std::move(entry));
}

void MemTable::finish() {
  // Stable, so entries with equal internal keys stay in the order they were added.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return compareInternalKeys(a.internalKey, b.internalKey) < 0;
  });
}

namespace {

// Finds the first entry not before `target`, or the end.
std::vector<MemTable::Entry>::const_iterator lowerBound(const std::vector<MemTable::Entry>& entries,
                                                        std::string_view target) {
  return std::lower_bound(entries.begin(), entries.end(), target,
                          [](const MemTable::Entry& entry, std::string_view key) {
                            return compareInternalKeys(entry.internalKey, key) < 0;
                          });
}

class MemTableIterator final : public InternalIterator {
 public:
  // Starts at the end, so it is invalid until a seek.
  explicit MemTableIterator(const std::vector<MemTable::Entry>& entries)
      : entries_(entries), at_(entries.end()) {}
  bool valid() const override { return at_ != entries_.end(); }
  void seekToFirst() override { at_ = entries_.begin(); }
  void seek(std::string_view target) override { at_ = lowerBound(entries_, target); }
  void next() override { ++at_; }
  std::string_view key() const override { return at_->internalKey; }
  std::string_view value() const override { return at_->value; }

 private:
  const std::vector<MemTable::Entry>& entries_;
  std::vector<MemTable::Entry>::const_iterator at_;
};

}  // namespace

// The lookup key sorts ahead of the stored entries of its user key, newest first, so the entry
// found is the newest one and decides the result.
MemTable::Lookup MemTable::get(std::string_view userKey, std::string* value) const {
  const auto it = lowerBound(entries_, lookupKey(userKey));
  if (it == entries_.end() || userKeyOf(it->internalKey) != userKey) return Lookup::notFound;
  // The low byte of the trailer is the type. A deletion is reported apart from notFound so that a
  // caller can tell a deleted key from one this table knows nothing about.
  if ((trailerOf(it->internalKey) & 0xff) == static_cast<std::uint8_t>(ValueType::deletion)) {
    return Lookup::deleted;
  }
  // A null `value` asks only whether the key exists.
  if (value != nullptr) *value = it->value;
  return Lookup::found;
}

std::unique_ptr<InternalIterator> MemTable::newIterator() const {
  return std::make_unique<MemTableIterator>(entries_);
}

}  // namespace Tessaria::LDB
