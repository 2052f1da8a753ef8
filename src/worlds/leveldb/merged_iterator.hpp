// Iteration over the merged view of a database: the iterator shape every source shares (one
// table, the tables of one level, the replayed logs), the merge of several sources in internal-key
// order, and the step that turns the merge into the user's view (newest entry of each key,
// deleted keys left out).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria::LDB {

// A forward iterator over internal keys. Moves may throw LevelDBError; keys and values stay valid
// until the next move.
class InternalIterator {
 public:
  virtual ~InternalIterator() = default;
  virtual bool valid() const = 0;
  virtual void seekToFirst() = 0;
  // Moves to the first entry whose internal key is not before `target`.
  virtual void seek(std::string_view target) = 0;
  virtual void next() = 0;
  virtual std::string_view key() const = 0;
  virtual std::string_view value() const = 0;
};

// The smallest current entry of its children; equal keys come from the earlier child first.
std::unique_ptr<InternalIterator> newMergingIterator(
    std::vector<std::unique_ptr<InternalIterator>> children);

// The user's view over a merged internal iterator: each user key once, with its newest value;
// keys whose newest entry is a deletion are skipped. Throws LevelDBError (corruption) for an
// internal key with an unknown value type.
class UserIterator {
 public:
  explicit UserIterator(std::unique_ptr<InternalIterator> merged) : merged_(std::move(merged)) {}

  bool valid() const noexcept { return valid_; }
  void seekToFirst();
  void seek(std::string_view userKey);
  void next();
  std::string_view key() const noexcept { return key_; }
  std::string_view value() const { return merged_->value(); }

 private:
  // Moves to the next visible entry at or after the merge's position; entries of `skip` (when
  // `skipping`) are hidden.
  void findVisible(bool skipping);

  std::unique_ptr<InternalIterator> merged_;
  std::string key_;   // the current user key; also the key being skipped while moving
  bool valid_ = false;
};

}  // namespace Tessaria::LDB
