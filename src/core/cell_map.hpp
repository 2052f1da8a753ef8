// Open-addressing hash map and set keyed by V3i, for the million-cell grids of conversions and
// world areas: linear probing over a power-of-two table, one control byte per slot (empty, or a
// 7-bit fragment of the hash), backward-shift deletion so that no tombstones accumulate. Only the
// occupied slots hold an entry: a new table is left untouched, so that its pages are first
// written where its entries are placed (on several threads for placeInOrder) rather than all at
// once where it is made.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/geometry.hpp"

namespace Tessaria {

namespace Detail {

// Memory for a large table that is filled after it is made: from 4 MiB on it is asked for in
// whole huge pages, which the system may map with one fault where small pages take 512, and which
// make the table's random reads miss the address cache less. Never null (throws bad_alloc); freed
// with releaseTableMemory.
void* allocateTableMemory(std::size_t bytes, std::size_t alignment);
void releaseTableMemory(void* memory) noexcept;

struct TableMemoryRelease {
  void operator()(void* memory) const noexcept { releaseTableMemory(memory); }
};

// Room for `count` objects of T that nobody has constructed.
template <class T>
std::unique_ptr<T[], TableMemoryRelease> tableRooms(std::size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
  return std::unique_ptr<T[], TableMemoryRelease>(
      static_cast<T*>(allocateTableMemory(count * sizeof(T), alignof(T))));
}

// Where a map's table may come from in place of allocateTableMemory: memory that a large job keeps
// for its own steps. takeTable gives at least `bytes`, aligned to at least 64 and not cleared,
// or throws bad_alloc; giveTable takes it back.
class TableSource {
 public:
  virtual void* takeTable(std::size_t bytes) = 0;
  virtual void giveTable(void* memory) noexcept = 0;

 protected:
  ~TableSource() = default;
};

// Gives a map's table back where it came from.
struct TableRelease {
  std::shared_ptr<TableSource> source;
  void operator()(void* memory) const noexcept {
    if (source) {
      source->giveTable(memory);
    } else {
      releaseTableMemory(memory);
    }
  }
};

}  // namespace Detail

// Iteration order is the slot order, i.e. unspecified; it changes when the table grows. Pointers
// and references into the map stay valid only until the next insertion or removal.
template <class Value>
class CellMap {
  // Entries move when the table grows or an entry is removed; a move that could throw there would
  // leave entries lost.
  static_assert(std::is_nothrow_move_constructible_v<Value>);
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
      auto& slot = map_->slotAt(index_);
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
  CellMap(const CellMap& other) : CellMap() { copyFrom(other); }
  CellMap(CellMap&& other) noexcept
      : rooms_(std::move(other.rooms_)),
        control_(std::move(other.control_)),
        size_(std::exchange(other.size_, 0)) {
    other.control_.clear();
  }
  CellMap& operator=(const CellMap& other) {
    if (this != &other) {
      CellMap copy(other);
      swap(copy);
    }
    return *this;
  }
  CellMap& operator=(CellMap&& other) noexcept {
    if (this != &other) {
      CellMap taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~CellMap() { destroyEntries(); }

  void swap(CellMap& other) noexcept {
    rooms_.swap(other.rooms_);
    control_.swap(other.control_);
    std::swap(size_, other.size_);
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return control_.size(); }

  iterator begin() noexcept { return iterator(this, 0); }
  iterator end() noexcept { return iterator(this, control_.size()); }
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, control_.size()); }

  // Grows the table so that `count` entries fit without another rehash; that table comes from
  // `source` when given (and goes back there when it goes: tables made later, as the map grows or
  // is copied, are the allocator's again).
  void reserve(std::size_t count, const std::shared_ptr<Detail::TableSource>& source = nullptr) {
    const std::size_t needed = capacityFor(count);
    if (needed > control_.size()) rehash(needed, source);
  }

  // The capacity that reserve(count) gives an empty map.
  static std::size_t capacityFor(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / 8) throw std::length_error("CellMap");
    std::size_t needed = 16;
    while (needed / 4 * 3 < count) needed *= 2;
    return needed;
  }

  // Where the slots [first, last) of the table lie (clamped to its capacity): for a table source
  // that backs its memory as the table is filled.
  std::pair<const void*, std::size_t> slotMemory(std::size_t first,
                                                 std::size_t last) const noexcept {
    last = last < control_.size() ? last : control_.size();
    if (first >= last) return {nullptr, 0};
    return {&rooms_[first], (last - first) * sizeof(SlotRoom)};
  }

  // Releases all entries and the table.
  void clear() noexcept {
    destroyEntries();
    rooms_.reset();
    control_.clear();
    control_.shrink_to_fit();
    size_ = 0;
  }

  Value* find(const V3i& key) noexcept {
    const std::size_t index = indexOf(key);
    return index == npos ? nullptr : &slotAt(index).value;
  }
  const Value* find(const V3i& key) const noexcept {
    const std::size_t index = indexOf(key);
    return index == npos ? nullptr : &slotAt(index).value;
  }
  bool contains(const V3i& key) const noexcept { return indexOf(key) != npos; }

  // Calls visit(key, value) for every entry in the slots [first, last) of the table (clamped to
  // its capacity), in slot order: disjoint ranges of one map may be walked on several threads.
  template <class Visit>
  void forEachInSlots(std::size_t first, std::size_t last, Visit&& visit) const {
    last = last < control_.size() ? last : control_.size();
    std::size_t index = first;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight control bytes at a time: an occupied slot's byte has its top bit set, so the
      // occupied slots of a group are found without a branch per slot.
      for (; index + 8 <= last; index += 8) {
        std::uint64_t group = 0;
        std::memcpy(&group, control_.data() + index, sizeof group);
        for (group &= 0x8080808080808080ULL; group != 0; group &= group - 1) {
          const std::size_t at = index + static_cast<std::size_t>(std::countr_zero(group) / 8);
          visit(slotAt(at).key, slotAt(at).value);
        }
      }
    }
    for (; index < last; ++index) {
      if (control_[index] != 0) visit(slotAt(index).key, slotAt(index).value);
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
        Slot* slot = new (&rooms_[index]) Slot{key, Value(std::forward<Arguments>(arguments)...)};
        control_[index] = tag;
        ++size_;
        return {&slot->value, true};
      }
      if (control == tag && slotAt(index).key == key) return {&slotAt(index).value, false};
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
  std::size_t homeSlot(const V3i& key) const noexcept { return homeSlotIn(key, control_.size()); }
  // The same in a table of `capacity` slots (a power of two), such as reserve will make.
  static std::size_t homeSlotIn(const V3i& key, std::size_t capacity) noexcept {
    return hashCell(key) & (capacity - 1);
  }
  template <class V>
  bool placeInOrder(const V3i& key, V&& value, std::size_t& next, std::size_t limit) {
    const std::uint64_t hash = hashCell(key);
    const std::size_t home = hash & (control_.size() - 1);
    const std::size_t slot = home > next ? home : next;
    if (slot >= limit) return false;
    new (&rooms_[slot]) Slot{key, Value(std::forward<V>(value))};
    control_[slot] = tagOf(hash);
    next = slot + 1;
    return true;
  }
  void addStored(std::size_t count) noexcept { size_ += count; }

  // Removes the key; returns whether it was present.
  bool erase(const V3i& key) noexcept(std::is_nothrow_move_constructible_v<Value>) {
    std::size_t hole = indexOf(key);
    if (hole == npos) return false;
    const std::size_t mask = control_.size() - 1;
    slotAt(hole).~Slot();
    // Backward shift: pull every following entry of the cluster that may live earlier into the
    // hole, so that probing never has to step over removed slots.
    for (std::size_t next = (hole + 1) & mask; control_[next] != 0; next = (next + 1) & mask) {
      const std::size_t home = hashCell(slotAt(next).key) & mask;
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        new (&rooms_[hole]) Slot(std::move(slotAt(next)));
        slotAt(next).~Slot();
        control_[hole] = control_[next];
        hole = next;
      }
    }
    control_[hole] = 0;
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
      if (control == tag && slotAt(index).key == key) return index;
    }
  }

  // Room for one slot's entry, constructed only while the slot's control byte is set.
  struct alignas(Slot) SlotRoom {
    unsigned char bytes[sizeof(Slot)];
  };

  Slot& slotAt(std::size_t index) noexcept {
    return *std::launder(reinterpret_cast<Slot*>(&rooms_[index]));
  }
  const Slot& slotAt(std::size_t index) const noexcept {
    return *std::launder(reinterpret_cast<const Slot*>(&rooms_[index]));
  }

  void destroyEntries() noexcept {
    if constexpr (!std::is_trivially_destructible_v<Slot>) {
      for (std::size_t index = 0; index < control_.size(); ++index) {
        if (control_[index] != 0) slotAt(index).~Slot();
      }
    }
  }

  // The same slots as `other` (this map being empty), each entry copied; on a throwing copy the
  // entries copied so far are destroyed with this map.
  void copyFrom(const CellMap& other) {
    if (other.control_.empty()) return;
    rooms_ = makeRooms(other.control_.size(), nullptr);
    control_.assign(other.control_.size(), 0);
    for (std::size_t index = 0; index < other.control_.size(); ++index) {
      if (other.control_[index] == 0) continue;
      new (&rooms_[index]) Slot(other.slotAt(index));
      control_[index] = other.control_[index];
      ++size_;
    }
  }

  void rehash(std::size_t newCapacity,
              const std::shared_ptr<Detail::TableSource>& source = nullptr) {
    Rooms oldRooms = makeRooms(newCapacity, source);
    std::vector<std::uint8_t> oldControl(newCapacity, 0);
    oldRooms.swap(rooms_);
    oldControl.swap(control_);
    const std::size_t mask = newCapacity - 1;
    for (std::size_t old = 0; old < oldControl.size(); ++old) {
      if (oldControl[old] == 0) continue;
      Slot& slot = *std::launder(reinterpret_cast<Slot*>(&oldRooms[old]));
      std::size_t index = hashCell(slot.key) & mask;
      while (control_[index] != 0) index = (index + 1) & mask;
      new (&rooms_[index]) Slot(std::move(slot));
      slot.~Slot();
      control_[index] = oldControl[old];
    }
  }

  using Rooms = std::unique_ptr<SlotRoom[], Detail::TableRelease>;
  static Rooms makeRooms(std::size_t count, const std::shared_ptr<Detail::TableSource>& source) {
    if (!source) return Rooms(Detail::tableRooms<SlotRoom>(count).release());
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(SlotRoom)) throw std::bad_alloc();
    return Rooms(static_cast<SlotRoom*>(source->takeTable(count * sizeof(SlotRoom))),
                 Detail::TableRelease{source});
  }
  Rooms rooms_;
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

}  // namespace Tessaria
