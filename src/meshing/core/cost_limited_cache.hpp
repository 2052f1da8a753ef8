// A cache bounded by an entry count and a total cost, least recently used entries going first,
// safe to use from several threads. Values are shared: a value found stays alive for whoever holds
// it after the cache lets it go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace Tessaria::Meshing {

// How often lookups found their key, since the cache was made.
struct CacheCounts {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

template <class Key, class Value, class Hash = std::hash<Key>>
class CostLimitedCache {
 public:
  CostLimitedCache(std::size_t countLimit, std::size_t costLimit)
      : countLimit_(countLimit), costLimit_(costLimit) {}
  CostLimitedCache(const CostLimitedCache&) = delete;
  CostLimitedCache& operator=(const CostLimitedCache&) = delete;

  // The value of `key`, now the most recently used; null when there is none.
  std::shared_ptr<Value> find(const Key& key) {
    const std::scoped_lock lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
      ++counts_.misses;
      return nullptr;
    }
    ++counts_.hits;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->value;
  }

  // Stores the value (replacing one under the same key), then evicts until both limits hold; a
  // value costlier than the whole limit is not kept.
  void insert(Key key, std::shared_ptr<Value> value, std::size_t cost) {
    const std::scoped_lock lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
      totalCost_ -= found->second->cost;
      entries_.erase(found->second);
      index_.erase(found);
    }
    if (cost > costLimit_ || countLimit_ == 0) return;
    entries_.push_front({key, std::move(value), cost});
    index_.emplace(std::move(key), entries_.begin());
    totalCost_ += cost;
    while (!entries_.empty() && (entries_.size() > countLimit_ || totalCost_ > costLimit_)) {
      totalCost_ -= entries_.back().cost;
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
  }

  std::size_t size() const {
    const std::scoped_lock lock(mutex_);
    return entries_.size();
  }
  std::size_t totalCost() const {
    const std::scoped_lock lock(mutex_);
    return totalCost_;
  }
  CacheCounts counts() const {
    const std::scoped_lock lock(mutex_);
    return counts_;
  }
  std::size_t countLimit() const noexcept { return countLimit_; }
  std::size_t costLimit() const noexcept { return costLimit_; }

 private:
  struct Entry {
    Key key;
    std::shared_ptr<Value> value;
    std::size_t cost = 0;
  };

  const std::size_t countLimit_;
  const std::size_t costLimit_;
  mutable std::mutex mutex_;
  // Most recently used first.
  std::list<Entry> entries_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
  std::size_t totalCost_ = 0;
  CacheCounts counts_;
};

}  // namespace Tessaria::Meshing
