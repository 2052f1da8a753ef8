// Open-addressing hash map and set keyed by V3i, for the million-cell grids of conversions and
// world areas: linear probing over a power-of-two table, one control byte per slot (empty, or a
// 7-bit fragment of the hash), backward-shift deletion so that no tombstones accumulate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/geometry.hpp"

namespace tessaria {

// Iteration order is the slot order, i.e. unspecified; it changes when the table grows. Pointers
// and references into the map stay valid only until the next insertion or removal.
template <class Value>
class CellMap {
  struct Slot {
    V3i key;
    Value value{};
  };

 public:
  // What iteration yields: `for (auto [cell, value] : map)`. The key must not be changed.
  struct Reference {
    const V3i& key;
    Value& value;
  };
  struct ConstReference {
    const V3i& key;
    const Value& value;
  };

  template <bool Const>
  class Iterator {
    using Map = std::conditional_t<Const, const CellMap, CellMap>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::conditional_t<Const, ConstReference, Reference>;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(Map* map, std::size_t index) noexcept : map_(map), index_(index) { skipEmpty(); }
    // A mutable iterator converts to a constant one, as the standard containers' do.
    operator Iterator<true>() const noexcept requires(!Const) {
      return Iterator<true>(map_, index_);
    }

    value_type operator*() const noexcept {
      auto& slot = map_->slots_[index_];
      return value_type{slot.key, slot.value};
    }
    Iterator& operator++() noexcept {
      ++index_;
      skipEmpty();
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const noexcept { return index_ == other.index_; }

   private:
    void skipEmpty() noexcept {
      while (index_ < map_->control_.size() && map_->control_[index_] == 0) ++index_;
    }
    Map* map_ = nullptr;
    std::size_t index_ = 0;
  };

  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  CellMap() = default;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return control_.size(); }

  iterator begin() noexcept { return iterator(this, 0); }
  iterator end() noexcept { return iterator(this, control_.size()); }
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, control_.size()); }

  // Grows the table so that `count` entries fit without another rehash.
  void reserve(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / 8) throw std::length_error("CellMap");
    std::size_t needed = 16;
    while (needed / 4 * 3 < count) needed *= 2;
    if (needed > control_.size()) rehash(needed);
  }

  // Releases all entries and the table.
  void clear() noexcept {
    slots_.clear();
    slots_.shrink_to_fit();
    control_.clear();
    control_.shrink_to_fit();
    size_ = 0;
  }

  Value* find(const V3i& key) noexcept {
    const std::size_t index = indexOf(key);
    return index == npos ? nullptr : &slots_[index].value;
  }
  const Value* find(const V3i& key) const noexcept {
    const std::size_t index = indexOf(key);
    return index == npos ? nullptr : &slots_[index].value;
  }
  bool contains(const V3i& key) const noexcept { return indexOf(key) != npos; }

  // Calls visit(key, value) for every entry in the slots [first, last) of the table (clamped to
  // its capacity), in slot order: disjoint ranges of one map may be walked on several threads.
  template <class Visit>
  void forEachInSlots(std::size_t first, std::size_t last, Visit&& visit) const {
    last = last < control_.size() ? last : control_.size();
    for (std::size_t index = first; index < last; ++index) {
      if (control_[index] != 0) visit(slots_[index].key, slots_[index].value);
    }
  }

  // Inserts a value built from `arguments` unless the key is present; returns the stored value
  // and whether it was inserted.
  template <class... Arguments>
  std::pair<Value*, bool> tryEmplace(const V3i& key, Arguments&&... arguments) {
    if (control_.empty() || (size_ + 1) * 4 > control_.size() * 3) {
      // Only grow when the key is new, so that lookups through this path never rehash.
      if (Value* existing = find(key)) return {existing, false};
      rehash(control_.empty() ? 16 : control_.size() * 2);
    }
    const std::uint64_t hash = hashCell(key);
    const std::uint8_t tag = tagOf(hash);
    const std::size_t mask = control_.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
      const std::uint8_t control = control_[index];
      if (control == 0) {
        control_[index] = tag;
        slots_[index].key = key;
        slots_[index].value = Value(std::forward<Arguments>(arguments)...);
        ++size_;
        return {&slots_[index].value, true};
      }
      if (control == tag && slots_[index].key == key) return {&slots_[index].value, false};
    }
  }

  // Stores the value at the key, replacing any; returns whether the key was new.
  template <class V>
  bool insertOrAssign(const V3i& key, V&& value) {
    auto [stored, inserted] = tryEmplace(key);
    *stored = std::forward<V>(value);
    return inserted;
  }

  Value& operator[](const V3i& key) { return *tryEmplace(key).first; }

  // Filling a reserved table on several threads, each owning a fixed range of slots: the slot
  // where the key's probe starts, and placeInOrder, which stores a key that is not in the table
  // where a probe would find its slot, when the keys of a range come in the order of their home
  // slots (ties in any order) into a range that held no entries: at max(home, next), then moving
  // `next` past it. It returns false, leaving the table as it was, when that slot is not below
  // `limit`. Calls on different threads must touch disjoint slot ranges and must not grow the
  // table; addStored then counts the keys they placed.
  std::size_t homeSlot(const V3i& key) const noexcept {
    return hashCell(key) & (control_.size() - 1);
  }
  template <class V>
  bool placeInOrder(const V3i& key, V&& value, std::size_t& next, std::size_t limit) {
    const std::uint64_t hash = hashCell(key);
    const std::size_t home = hash & (control_.size() - 1);
    const std::size_t slot = home > next ? home : next;
    if (slot >= limit) return false;
    control_[slot] = tagOf(hash);
    slots_[slot].key = key;
    slots_[slot].value = std::forward<V>(value);
    next = slot + 1;
    return true;
  }
  void addStored(std::size_t count) noexcept { size_ += count; }

  // Removes the key; returns whether it was present.
  bool erase(const V3i& key) noexcept(
      std::is_nothrow_move_assignable_v<Value>&& std::is_nothrow_default_constructible_v<Value>) {
    std::size_t hole = indexOf(key);
    if (hole == npos) return false;
    const std::size_t mask = control_.size() - 1;
    // Backward shift: pull every following entry of the cluster that may live earlier into the
    // hole, so that probing never has to step over removed slots.
    for (std::size_t next = (hole + 1) & mask; control_[next] != 0; next = (next + 1) & mask) {
      const std::size_t home = hashCell(slots_[next].key) & mask;
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        slots_[hole] = std::move(slots_[next]);
        control_[hole] = control_[next];
        hole = next;
      }
    }
    control_[hole] = 0;
    slots_[hole].value = Value{};
    --size_;
    return true;
  }

  bool operator==(const CellMap& other) const {
    if (size_ != other.size_) return false;
    for (auto [key, value] : *this) {
      const Value* found = other.find(key);
      if (found == nullptr || !(*found == value)) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::uint8_t tagOf(std::uint64_t hash) noexcept {
    return static_cast<std::uint8_t>(0x80U | (hash >> 57));
  }

  std::size_t indexOf(const V3i& key) const noexcept {
    if (size_ == 0) return npos;
    const std::uint64_t hash = hashCell(key);
    const std::uint8_t tag = tagOf(hash);
    const std::size_t mask = control_.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
      const std::uint8_t control = control_[index];
      if (control == 0) return npos;
      if (control == tag && slots_[index].key == key) return index;
    }
  }

  void rehash(std::size_t newCapacity) {
    std::vector<Slot> oldSlots(newCapacity);
    std::vector<std::uint8_t> oldControl(newCapacity, 0);
    oldSlots.swap(slots_);
    oldControl.swap(control_);
    const std::size_t mask = newCapacity - 1;
    for (std::size_t old = 0; old < oldControl.size(); ++old) {
      if (oldControl[old] == 0) continue;
      std::size_t index = hashCell(oldSlots[old].key) & mask;
      while (control_[index] != 0) index = (index + 1) & mask;
      control_[index] = oldControl[old];
      slots_[index] = std::move(oldSlots[old]);
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint8_t> control_;
  std::size_t size_ = 0;
};

// A set of cells on the same table.
class CellSet {
  struct Nothing {
    bool operator==(const Nothing&) const = default;
  };
  using Map = CellMap<Nothing>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = V3i;
    using reference = const V3i&;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    explicit const_iterator(Map::const_iterator inner) noexcept : inner_(inner) {}
    const V3i& operator*() const noexcept { return (*inner_).key; }
    const_iterator& operator++() noexcept {
      ++inner_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++inner_;
      return before;
    }
    bool operator==(const const_iterator&) const noexcept = default;

   private:
    Map::const_iterator inner_;
  };
  using iterator = const_iterator;

  CellSet() = default;
  CellSet(std::initializer_list<V3i> cells) {
    reserve(cells.size());
    for (const V3i& cell : cells) insert(cell);
  }

  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  void reserve(std::size_t count) { map_.reserve(count); }
  void clear() noexcept { map_.clear(); }
  const_iterator begin() const noexcept { return const_iterator(map_.begin()); }
  const_iterator end() const noexcept { return const_iterator(map_.end()); }

  // Returns whether the cell was new.
  bool insert(const V3i& cell) { return map_.tryEmplace(cell).second; }
  bool contains(const V3i& cell) const noexcept { return map_.contains(cell); }
  bool erase(const V3i& cell) noexcept { return map_.erase(cell); }

  bool operator==(const CellSet&) const = default;

 private:
  Map map_;
};

}  // namespace tessaria
