#include "conversion/conversion_memory.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Tessaria::ModelExportService {
namespace {

constexpr std::size_t blockBytes = ConversionMemory::blockBytes;

std::size_t blocksFor(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() / 2 - blockBytes) throw std::bad_alloc();
  return std::max<std::size_t>(1, (bytes + blockBytes - 1) / blockBytes);
}

#if defined(__linux__)

// `blocks` consecutive blocks aligned to a block, mapped for the conversions alone and not
// touched, in huge pages where the system gives them.
std::uintptr_t mapBlocks(std::size_t blocks) {
  const std::size_t bytes = blocks * blockBytes;
  const std::size_t mapped = bytes + blockBytes;
  void* memory =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (address + blockBytes - 1) & ~(blockBytes - 1);
  if (aligned != address) ::munmap(memory, aligned - address);
  if (const std::size_t tail = address + mapped - (aligned + bytes); tail != 0) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  }
#if defined(MADV_HUGEPAGE)
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return aligned;
}

void unmapBlock(std::uintptr_t block) noexcept {
  ::munmap(reinterpret_cast<void*>(block), blockBytes);
}

// Moves the pages of the `blocks` blocks from `from` to those from `to` (whose pages go), without
// copying or clearing them; `from` is unmapped after. False, with nothing moved, when the system
// refuses (blocks mapped apart cannot move in one call).
bool moveBlocks(std::uintptr_t from, std::uintptr_t to, std::size_t blocks = 1) noexcept {
  return ::mremap(reinterpret_cast<void*>(from), blocks * blockBytes, blocks * blockBytes,
                  MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(to)) != MAP_FAILED;
}

// Whether the system backs any page of the block: one that was never touched is not worth
// keeping.
bool resident(std::uintptr_t block) noexcept {
  unsigned char pages[blockBytes / 4096];
  if (::mincore(reinterpret_cast<void*>(block), blockBytes, pages) != 0) return true;
  return std::any_of(std::begin(pages), std::end(pages),
                     [](unsigned char page) { return (page & 1) != 0; });
}

// Has the system back every page of the blocks now: a write on each small page (a huge page is
// backed whole by the first).
void touchBlocks(std::uintptr_t first, std::size_t blocks) noexcept {
  auto* bytes = reinterpret_cast<volatile unsigned char*>(first);
  for (std::size_t offset = 0; offset < blocks * blockBytes; offset += 4096) bytes[offset] = 0;
}

#endif

}  // namespace

// What a block of a room holds.
enum class ConversionMemory::State : unsigned char {
  // Nothing moved in: untouched, or faulted in by the system as written.
  fresh,
  // Counted as lent: a kept block moved in, one written whole, or one that back() reached with no
  // kept block left (the system's pages written from then on).
  own,
  given,
};

// The blocks themselves: the kept ones and the tables lent out.
class ConversionMemory::Blocks final : public Detail::TableSource {
 public:
  explicit Blocks(std::size_t bound) : bound_(bound) { kept_.reserve(bound_); }

  ~Blocks() {
#if defined(__linux__)
    for (const std::uintptr_t block : kept_) unmapBlock(block);
#endif
  }

  std::size_t bound() const noexcept { return bound_; }

  // A room of `blocks` (their states in `states`), each filled with a kept block where one is
  // left when `fill` (else as back() asks).
  std::uintptr_t lend(std::size_t blocks, bool fill, std::vector<State>& states) {
#if defined(__linux__)
    {
      const std::lock_guard lock(mutex_);
      // A single kept block is a room as it is.
      if (fill && blocks == 1 && !kept_.empty()) {
        states.assign(1, State::own);
        const std::uintptr_t block = kept_.back();
        kept_.pop_back();
        lent_ += 1;
        return block;
      }
    }
    states.assign(blocks, fill ? State::own : State::fresh);
    const std::uintptr_t first = mapBlocks(blocks);
    const std::lock_guard lock(mutex_);
    if (fill) {
      for (std::size_t block = 0; block < blocks; ++block) {
        // A block no kept one is left for is written at once all the same.
        if (!moveKept(first + block * blockBytes)) ++mapped_;
      }
    }
    if (fill) lent_ += blocks;
    return first;
#else
    (void)fill;
    states.assign(blocks, State::own);
    void* memory = std::aligned_alloc(blockBytes, blocks * blockBytes);
    if (memory == nullptr) throw std::bad_alloc();
    return reinterpret_cast<std::uintptr_t>(memory);
#endif
  }

  // Gives back the blocks from `from` to before `to` of the room at `first` that it still holds.
  void give(std::uintptr_t first, std::vector<State>& states, std::size_t from,
            std::size_t to) noexcept {
    const std::lock_guard lock(mutex_);
    giveLocked(first, states, from, to);
  }

  void back(std::uintptr_t first, std::uintptr_t end) noexcept {
#if defined(__linux__)
    const std::lock_guard lock(mutex_);
    if (tables_.empty()) return;
    auto found = tables_.upper_bound(first);
    if (found == tables_.begin()) return;
    --found;
    const std::uintptr_t room = found->first;
    std::vector<State>& states = found->second;
    if (first >= room + states.size() * blockBytes) return;
    const std::size_t to = std::min(states.size(), (end - room + blockBytes - 1) / blockBytes);
    for (std::size_t block = (first - room) / blockBytes; block < to;) {
      if (states[block] != State::fresh) {
        ++block;
        continue;
      }
      // Written from now on: kept blocks where some are left, else the system's. Fresh blocks in
      // a row take kept ones that lie side by side in one move (the kept blocks of a table that
      // went lie so), one taking of the address space's lock and one flush of its mappings.
      std::size_t run = 1;
      while (block + run < to && states[block + run] == State::fresh && keptInRow(run + 1)) ++run;
      if (run == 1 || !moveKeptRun(room + block * blockBytes, run)) {
        run = 1;
        if (!moveKept(room + block * blockBytes)) ++mapped_;
      }
      for (std::size_t moved = block; moved < block + run; ++moved) states[moved] = State::own;
      lent_ += run;
      block += run;
    }
#else
    (void)first;
    (void)end;
#endif
  }

  void prepare() {
#if defined(__linux__)
    for (;;) {
      std::size_t missing = 0;
      {
        const std::lock_guard lock(mutex_);
        missing = bound_ - std::min(bound_, kept_.size() + lent_ + preparing_);
        if (missing == 0) return;
        preparing_ += missing;
      }
      // Outside the lock: the system's clearing of the blocks is what takes the time.
      std::uintptr_t first = 0;
      try {
        first = mapBlocks(missing);
      } catch (...) {
        const std::lock_guard lock(mutex_);
        preparing_ -= missing;
        throw;
      }
      touchBlocks(first, missing);
      const std::lock_guard lock(mutex_);
      preparing_ -= missing;
      mapped_ += missing;
      for (std::size_t block = 0; block < missing; ++block) {
        const std::uintptr_t address = first + block * blockBytes;
        if (kept_.size() + lent_ < bound_) {
          kept_.push_back(address);
        } else {
          unmapBlock(address);
        }
      }
    }
#endif
  }

  bool lendsWithinBound(std::size_t blocks) const {
    const std::lock_guard lock(mutex_);
    return lent_ + blocks <= bound_;
  }
  std::size_t kept() const {
    const std::lock_guard lock(mutex_);
    return kept_.size();
  }
  std::size_t lent() const {
    const std::lock_guard lock(mutex_);
    return lent_;
  }
  std::size_t mapped() const {
    const std::lock_guard lock(mutex_);
    return mapped_;
  }

  void* takeTable(std::size_t bytes) override {
    if (bytes < ConversionMemory::smallestRoom) return Detail::allocateTableMemory(bytes, 64);
    std::vector<State> states;
    const std::uintptr_t first = lend(blocksFor(bytes), false, states);
    try {
      const std::lock_guard lock(mutex_);
      tables_.emplace(first, std::move(states));
    } catch (...) {
      give(first, states, 0, states.size());
      throw;
    }
    return reinterpret_cast<void*>(first);
  }
  void giveTable(void* memory) noexcept override {
    const auto first = reinterpret_cast<std::uintptr_t>(memory);
    const std::lock_guard lock(mutex_);
    const auto found = tables_.find(first);
    if (found == tables_.end()) {
      Detail::releaseTableMemory(memory);
      return;
    }
    giveLocked(first, found->second, 0, found->second.size());
    tables_.erase(found);
  }

 private:
  void giveLocked(std::uintptr_t first, std::vector<State>& states, std::size_t from,
                  std::size_t to) noexcept {
#if defined(__linux__)
    for (std::size_t block = from; block < std::min(to, states.size()); ++block) {
      if (states[block] == State::given) continue;
      const std::uintptr_t address = first + block * blockBytes;
      // A block the system faulted in is as good as a kept one; one never touched is dropped.
      const bool counted = states[block] != State::fresh;
      const bool used = counted || resident(address);
      if (counted) --lent_;
      if (!counted && used) ++mapped_;
      // Kept while the kept and the lent blocks stay within the bound: a conversion that needs
      // more gives the rest back to the system, as its peak would otherwise hold idle blocks
      // beside the ones it uses. Room for the bound was reserved, so keeping never allocates.
      if (used && kept_.size() + lent_ < bound_) {
        kept_.push_back(address);
      } else {
        unmapBlock(address);
      }
      states[block] = State::given;
    }
#else
    // Elsewhere a room is one allocation, given back whole.
    if (from == 0 && to >= states.size() && !states.empty() && states[0] != State::given) {
      std::free(reinterpret_cast<void*>(first));
      states.assign(states.size(), State::given);
    }
#endif
  }

#if defined(__linux__)
  // Whether the last `run` kept blocks lie side by side, each next to the one after it in the
  // list (a table's blocks come back in order, prepared ones were kept in order).
  bool keptInRow(std::size_t run) const noexcept {
    if (run > kept_.size()) return false;
    const std::uintptr_t last = kept_.back();
    if (run == 1) return true;
    const bool up = kept_[kept_.size() - 2] > last;
    for (std::size_t i = 1; i < run; ++i) {
      const std::uintptr_t offset = i * blockBytes;
      if (kept_[kept_.size() - 1 - i] != (up ? last + offset : last - offset)) return false;
    }
    return true;
  }

  // Moves the last `run` kept blocks, side by side (keptInRow), to the `run` blocks from `to`;
  // false, with nothing moved, when the system refuses.
  bool moveKeptRun(std::uintptr_t to, std::size_t run) noexcept {
    const std::uintptr_t last = kept_.back();
    const bool up = kept_[kept_.size() - 2] > last;
    if (!moveBlocks(up ? last : last - (run - 1) * blockBytes, to, run)) return false;
    kept_.resize(kept_.size() - run);
    return true;
  }

  // Moves the last kept block to `to`; false when none is kept (or the system refuses).
  bool moveKept(std::uintptr_t to) noexcept {
    while (!kept_.empty()) {
      const std::uintptr_t block = kept_.back();
      kept_.pop_back();
      if (moveBlocks(block, to)) return true;
      unmapBlock(block);
    }
    return false;
  }
#endif

  const std::size_t bound_;
  mutable std::mutex mutex_;
  // The kept blocks' addresses, room reserved for the bound.
  std::vector<std::uintptr_t> kept_;
  // The block maps' tables lent out by their first block's address, which stays theirs until
  // they go (they give back no block before).
  std::map<std::uintptr_t, std::vector<State>> tables_;
  std::size_t lent_ = 0;
  std::size_t mapped_ = 0;
  std::size_t preparing_ = 0;
};

ConversionMemory::Room::Room(Room&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      states_(std::move(other.states_)) {}

ConversionMemory::Room& ConversionMemory::Room::operator=(Room&& other) noexcept {
  if (this != &other) {
    Room gone(std::move(*this));
    blocks_ = std::move(other.blocks_);
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    states_ = std::move(other.states_);
  }
  return *this;
}

void ConversionMemory::Room::giveBefore(std::size_t bytes) noexcept {
  if (blocks_) {
    blocks_->give(reinterpret_cast<std::uintptr_t>(data_), states_, 0,
                  std::min(bytes, bytes_) / blockBytes);
  }
}

ConversionMemory::Room::~Room() {
  if (blocks_) blocks_->give(reinterpret_cast<std::uintptr_t>(data_), states_, 0, states_.size());
}

ConversionMemory::ConversionMemory(std::size_t keptBytes)
    : blocks_(std::make_shared<Blocks>(keptBytes / blockBytes)) {}

ConversionMemory::~ConversionMemory() = default;

void ConversionMemory::prepare() { blocks_->prepare(); }

ConversionMemory::Room ConversionMemory::take(std::size_t bytes) {
  const std::size_t blocks = blocksFor(bytes);
  Room room;
  room.data_ = reinterpret_cast<void*>(blocks_->lend(blocks, true, room.states_));
  room.bytes_ = blocks * blockBytes;
  room.blocks_ = blocks_;
  return room;
}

ConversionMemory::Room ConversionMemory::takeWithinBound(std::size_t bytes) {
  // Another thread may take blocks meanwhile: the room then passes the bound as take()'s may.
  if (!blocks_->lendsWithinBound(blocksFor(bytes))) return {};
  return take(bytes);
}

std::shared_ptr<Detail::TableSource> ConversionMemory::tableSource() const { return blocks_; }

void ConversionMemory::back(const void* data, std::size_t bytes) noexcept {
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  blocks_->back(first, first + bytes);
}

std::size_t ConversionMemory::blockBound() const noexcept { return blocks_->bound(); }
std::size_t ConversionMemory::keptBlocks() const { return blocks_->kept(); }
std::size_t ConversionMemory::lentBlocks() const { return blocks_->lent(); }
std::size_t ConversionMemory::mappedBlocks() const { return blocks_->mapped(); }

}  // namespace Tessaria::ModelExportService
