/*
 * Merges several sorted sources into one stream and reduces that stream to the entries a user
 * should see. MergingIterator keeps every child at its own next entry and exposes the smallest,
 * and UserIterator walks the result, relying on the newest entry of a user key coming first. Both
 * are invalid until the first seek, and next may be called only while valid.
 */
#include "worlds/leveldb/merged_iterator.hpp"

#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria::LDB {
namespace {

// A handful of children (the logs, the level-0 tables, one per deeper level): a linear scan for
// the smallest is cheaper than keeping a heap.
class MergingIterator final : public InternalIterator {
 public:
  explicit MergingIterator(std::vector<std::unique_ptr<InternalIterator>> children)
      : children_(std::move(children)) {}

  bool valid() const override { return current_ != nullptr; }
  void seekToFirst() override {
    for (auto& child : children_) child->seekToFirst();
    findSmallest();
  }
  void seek(std::string_view target) override {
    for (auto& child : children_) child->seek(target);
    findSmallest();
  }
  // Only the current child moves; the others already stand at entries not yet given out.
  void next() override {
    current_->next();
    findSmallest();
  }
  std::string_view key() const override { return current_->key(); }
  std::string_view value() const override { return current_->value(); }

 private:
  void findSmallest() {
    current_ = nullptr;
    for (auto& child : children_) {
      // The strict comparison lets the earlier child win when keys are equal.
      if (child->valid() && (current_ == nullptr ||
                             compareInternalKeys(child->key(), current_->key()) < 0)) {
        current_ = child.get();
      }
    }
  }

  std::vector<std::unique_ptr<InternalIterator>> children_;
  // Points into children_ and owns nothing; null means that no child has an entry left.
  InternalIterator* current_ = nullptr;
};

}  // namespace

std::unique_ptr<InternalIterator> newMergingIterator(
    std::vector<std::unique_ptr<InternalIterator>> children) {
  return std::make_unique<MergingIterator>(std::move(children));
}

void UserIterator::seekToFirst() {
  merged_->seekToFirst();
  findVisible(false);
}

void UserIterator::seek(std::string_view userKey) {
  // The lookup key lands on the newest entry of userKey, or on the next key if there is none.
  merged_->seek(lookupKey(userKey));
  findVisible(false);
}

void UserIterator::next() {
  // key_ holds the current key: every older entry of it is hidden.
  merged_->next();
  findVisible(true);
}

// With entries k@9 deletion, k@5 value and m@3 value, the deletion stores k in key_, k@5 is
// skipped and the iterator stops at m.
void UserIterator::findVisible(bool skipping) {
  for (; merged_->valid(); merged_->next()) {
    const std::string_view internal = merged_->key();
    const std::string_view user = userKeyOf(internal);
    const auto type = static_cast<std::uint8_t>(trailerOf(internal) & 0xff);
    // Hidden entries are passed over before their type is looked at.
    if (skipping && user == key_) continue;
    if (type == static_cast<std::uint8_t>(ValueType::deletion)) {
      // A deletion hides the older entries of its key, so skipping starts here even after a seek.
      key_.assign(user);
      skipping = true;
      continue;
    }
    if (type != static_cast<std::uint8_t>(ValueType::value)) {
      throw LevelDBError::corruption("unknown value type in an internal key");
    }
    key_.assign(user);
    valid_ = true;
    return;
  }
  // key_ may still hold a skipped key here, so it has no meaning once the iterator is invalid.
  valid_ = false;
}

}  // namespace Tessaria::LDB
