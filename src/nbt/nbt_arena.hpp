// The arena behind the trees that the NBT readers build, and the builder that fills it. Internal to
// nbt/: the binary reader and the SNBT parser build with it; java_nbt.cpp keeps its references.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "nbt/java_nbt.hpp"

namespace Tessaria::Detail {

// A monotonic arena for the values of one read: exact-size blocks carved from a few large chunks,
// never freed one by one. A reference count keeps it alive while any standalone compound uses it
// (atomic, as copies of a tree may live on other threads); the last release frees every chunk in
// one step, without running the destructor of any value inside. Only its builder allocates, so
// allocation takes no lock.
class NBTArena {
 public:
  // An arena whose first chunk suits a tree read from about `expectedBytes` of input.
  static NBTArena* create(std::size_t expectedBytes);

  void retain() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  // `bytes` (at least 1) aligned to `alignment` (a power of two, at most 16) in the current chunk;
  // null when it has no room left.
  void* tryAllocate(std::size_t bytes, std::size_t alignment) noexcept {
    const std::size_t padding =
        (alignment - (reinterpret_cast<std::uintptr_t>(cursor_) & (alignment - 1))) &
        (alignment - 1);
    const auto room = static_cast<std::size_t>(limit_ - cursor_);
    if (padding > room || bytes > room - padding) return nullptr;
    char* block = cursor_ + padding;
    cursor_ = block + bytes;
    return block;
  }
  // The same in a new chunk of about `chunkBytes`; a large block gets a chunk of its own, so that
  // the current chunk's room stays in use.
  void* allocateInNewChunk(std::size_t bytes, std::size_t alignment, std::size_t chunkBytes);
  // The bytes handed out so far (give or take the ends of earlier chunks).
  std::size_t usedBytes() const noexcept {
    return chunkBytes_ - static_cast<std::size_t>(limit_ - cursor_);
  }
  // Gives back the end of `block`, the last one allocated, keeping its first `usedBytes`.
  void shrinkLast(void* block, std::size_t bytes, std::size_t usedBytes) noexcept {
    if (static_cast<char*>(block) + bytes == cursor_)
      cursor_ = static_cast<char*>(block) + usedBytes;
  }

 private:
  struct alignas(16) Chunk {
    Chunk* next;
  };

  NBTArena(char* cursor, char* limit) noexcept
      : cursor_(cursor), limit_(limit), chunkBytes_(static_cast<std::size_t>(limit - cursor)) {}
  void destroy() noexcept;

  std::atomic<std::uint32_t> references_{1};
  char* cursor_;
  char* limit_;
  // Every chunk but the first, which holds this object.
  Chunk* chunks_ = nullptr;
  // The bytes of all chunks and blocks so far.
  std::size_t chunkBytes_;
};

// Builds trees into one arena, created on the first allocation. Values it returns have their
// payload in the arena and must end up inside the tree (a list's slots, a compound's entries) or
// be copied out (a copy of a value is independent of the arena; a copy of a compound shares it).
// The stacks of open compounds' entries and open lists' elements are shared by all levels, so a
// compound costs no allocation beyond its exact-size entry array in the arena.
class NBTTreeBuilder {
 public:
  // A tree read from `expectedBytes` of input, of which the reader has consumed `*progress` (or
  // null when it cannot say) whenever the arena needs another chunk.
  NBTTreeBuilder(std::size_t expectedBytes, const std::size_t* progress) noexcept
      : expectedBytes_(expectedBytes), progress_(progress) {}
  ~NBTTreeBuilder() {
    if (arena_ != nullptr) arena_->release();
  }
  NBTTreeBuilder(const NBTTreeBuilder&) = delete;
  NBTTreeBuilder& operator=(const NBTTreeBuilder&) = delete;

  void* allocate(std::size_t bytes, std::size_t alignment) {
    if (arena_ == nullptr) start();
    if (void* block = arena_->tryAllocate(bytes, alignment)) return block;
    return grow(bytes, alignment);
  }
  void shrinkLast(void* block, std::size_t bytes, std::size_t usedBytes) noexcept {
    arena_->shrinkLast(block, bytes, usedBytes);
  }
  std::string_view copyText(std::string_view text);

  // A string, byte array, int array or long array whose payload already lies in the arena (or is
  // empty); `count` counts elements.
  static JavaNBT arenaValue(NBTTag tag, const void* data, std::size_t count) noexcept {
    if (count == 0) return JavaNBT(tag, 0, JavaNBT::Storage::none, 0, nullptr);
    return JavaNBT(tag, 0, JavaNBT::Storage::arena, static_cast<std::uint32_t>(count), data);
  }
  // Room for `count` (at least 1) list elements, which the caller constructs in place before the
  // list is used; then `list` makes the value.
  JavaNBT* listSlots(std::size_t count) {
    return static_cast<JavaNBT*>(allocate(count * sizeof(JavaNBT), alignof(JavaNBT)));
  }
  static JavaNBT list(std::uint8_t elementTag, const JavaNBT* elements,
                      std::size_t count) noexcept {
    if (count == 0) return JavaNBT(NBTTag::list, elementTag, JavaNBT::Storage::none, 0, nullptr);
    return JavaNBT(NBTTag::list, elementTag, JavaNBT::Storage::arena,
                   static_cast<std::uint32_t>(count), elements);
  }

  // Entries of the compound being read; `finishCompound` sorts those above `mark` into key order,
  // refuses a key that occurs twice (MinecraftNBTError::malformed), and moves them into an
  // exact-size array in the arena.
  std::size_t entryMark() const noexcept { return entries_.size(); }
  void pushEntry(std::string_view name, JavaNBT value) {
    entries_.push_back({name, std::move(value)});
  }
  JavaNBT finishCompound(std::size_t mark);
  // A compound holding `value` under the empty key: how mixed lists keep their elements.
  JavaNBT wrapped(JavaNBT value);

  // Elements of a list whose length is known only at its end (SNBT).
  std::size_t elementMark() const noexcept { return elements_.size(); }
  void pushElement(JavaNBT value) { elements_.push_back(std::move(value)); }
  std::span<JavaNBT> elementsSince(std::size_t mark) noexcept {
    return {elements_.data() + mark, elements_.size() - mark};
  }
  JavaNBT finishList(std::size_t mark, std::uint8_t elementTag);
  void dropElements(std::size_t mark) { elements_.resize(mark); }

  // The finished tree's root as a standalone compound that keeps the arena alive.
  static JavaNBTCompound rootCompound(const JavaNBT& compound);

 private:
  // Creates the arena, and room on the entry stack for the usual depth of open compounds.
  void start();
  // Allocates in a new chunk sized for what the rest of the input will need.
  void* grow(std::size_t bytes, std::size_t alignment);

  std::size_t expectedBytes_;
  const std::size_t* progress_;
  NBTArena* arena_ = nullptr;
  std::vector<JavaNBTCompound::Entry> entries_;
  std::vector<JavaNBT> elements_;
};

// Sorts entries in place into key order (nothing moves when they are in order already); false,
// with every entry still present, when two keys are the same key.
bool sortEntries(JavaNBTCompound::Entry* first, JavaNBTCompound::Entry* last);

}  // namespace Tessaria::Detail
