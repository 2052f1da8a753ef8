#include "nbt/nbt_arena.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace tessaria::detail {

namespace {

// A tree takes about one and a half times its input; chunks start near that (within bounds) and
// double, so a read allocates a few chunks at most and wastes at most about half of the last.
constexpr std::size_t kSmallestChunk = 256;
constexpr std::size_t kLargestFirstChunk = 1024 * 1024;
constexpr std::size_t kLargestChunk = 16 * 1024 * 1024;

char* alignUp(char* pointer, std::size_t alignment) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  return pointer + ((alignment - (address & (alignment - 1))) & (alignment - 1));
}

}  // namespace

NBTArena* NBTArena::create(std::size_t expectedBytes) {
  const std::size_t chunkBytes = std::clamp(expectedBytes + expectedBytes / 2 + kSmallestChunk,
                                            kSmallestChunk, kLargestFirstChunk);
  // The arena's own record opens its first chunk.
  constexpr std::size_t header = (sizeof(NBTArena) + 15) & ~std::size_t{15};
  char* memory = static_cast<char*>(::operator new(header + chunkBytes));
  return new (memory) NBTArena(memory + header, memory + header + chunkBytes,
                               std::min(chunkBytes * 2, kLargestChunk));
}

void* NBTArena::allocateSlow(std::size_t bytes, std::size_t alignment) {
  if (bytes + alignment > nextChunkBytes_ / 2) {
    // A large block gets a chunk of its own, so the current chunk's room stays in use.
    char* memory = static_cast<char*>(::operator new(sizeof(Chunk) + bytes + alignment));
    chunks_ = new (memory) Chunk{chunks_};
    return alignUp(memory + sizeof(Chunk), alignment);
  }
  char* memory = static_cast<char*>(::operator new(sizeof(Chunk) + nextChunkBytes_));
  chunks_ = new (memory) Chunk{chunks_};
  cursor_ = memory + sizeof(Chunk);
  limit_ = cursor_ + nextChunkBytes_;
  nextChunkBytes_ = std::min(nextChunkBytes_ * 2, kLargestChunk);
  return allocate(bytes, alignment);
}

void NBTArena::destroy() noexcept {
  Chunk* chunk = chunks_;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    ::operator delete(chunk);
    chunk = next;
  }
  this->~NBTArena();
  ::operator delete(static_cast<void*>(this));
}

void NBTTreeBuilder::start() {
  arena_ = NBTArena::create(expectedBytes_);
  // Only while the stack is empty: entries on it may be referred to while the arena is made.
  if (entries_.capacity() == 0) entries_.reserve(64);
}

std::string_view NBTTreeBuilder::copyText(std::string_view text) {
  if (text.empty()) return {};
  char* copy = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

JavaNBT NBTTreeBuilder::finishCompound(std::size_t mark) {
  JavaNBTCompound::Entry* first = entries_.data() + mark;
  const std::size_t count = entries_.size() - mark;
  if (count == 0) return JavaNBT();
  if (!sortEntries(first, first + count)) throw MinecraftNBTError::malformed();
  // The compound's record, then its entries, in one block.
  static_assert(sizeof(JavaNBTCompound) % alignof(JavaNBTCompound::Entry) == 0);
  char* block = static_cast<char*>(allocate(
      sizeof(JavaNBTCompound) + count * sizeof(JavaNBTCompound::Entry), alignof(JavaNBTCompound)));
  auto* placed = reinterpret_cast<JavaNBTCompound::Entry*>(block + sizeof(JavaNBTCompound));
  for (std::size_t i = 0; i < count; ++i) {
    new (placed + i) JavaNBTCompound::Entry{first[i].name, std::move(first[i].value)};
  }
  auto* compound = new (block) JavaNBTCompound(placed, static_cast<std::uint32_t>(count), arena_);
  entries_.resize(mark);
  return JavaNBT(NBTTag::compound, 0, JavaNBT::Storage::arena, 0, compound);
}

JavaNBT NBTTreeBuilder::wrapped(JavaNBT value) {
  char* block = static_cast<char*>(
      allocate(sizeof(JavaNBTCompound) + sizeof(JavaNBTCompound::Entry), alignof(JavaNBTCompound)));
  auto* entry = new (block + sizeof(JavaNBTCompound))
      JavaNBTCompound::Entry{std::string_view(), std::move(value)};
  auto* compound = new (block) JavaNBTCompound(entry, 1, arena_);
  return JavaNBT(NBTTag::compound, 0, JavaNBT::Storage::arena, 0, compound);
}

JavaNBT NBTTreeBuilder::finishList(std::size_t mark, std::uint8_t elementTag) {
  const std::span<JavaNBT> elements = elementsSince(mark);
  const std::size_t count = elements.size();
  if (count == 0) return list(elementTag, nullptr, 0);
  JavaNBT* slots = listSlots(count);
  for (std::size_t i = 0; i < count; ++i) new (slots + i) JavaNBT(std::move(elements[i]));
  dropElements(mark);
  return list(elementTag, slots, count);
}

JavaNBTCompound NBTTreeBuilder::rootCompound(const JavaNBT& compound) {
  if (compound.payload_.data == nullptr) return JavaNBTCompound();
  // A copy of an arena compound shares the arena and keeps it alive.
  return JavaNBTCompound(*static_cast<const JavaNBTCompound*>(compound.payload_.data));
}

}  // namespace tessaria::detail
