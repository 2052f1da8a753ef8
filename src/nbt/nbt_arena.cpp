#include "nbt/nbt_arena.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace Tessaria::Detail {

namespace {

// A tree takes about one and a half times its input. The first chunk is sized so (within
// bounds); later ones from what the tree has taken per input byte so far, so that a read takes a
// few chunks at most and leaves little of the last one unused.
constexpr std::size_t smallestChunk = 256;
constexpr std::size_t largestFirstChunk = 1024 * 1024;
constexpr std::size_t largestChunk = 16 * 1024 * 1024;

char* alignUp(char* pointer, std::size_t alignment) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  return pointer + ((alignment - (address & (alignment - 1))) & (alignment - 1));
}

}  // namespace

NBTArena* NBTArena::create(std::size_t expectedBytes) {
  const std::size_t chunkBytes = std::clamp(expectedBytes + expectedBytes / 2 + smallestChunk,
                                            smallestChunk, largestFirstChunk);
  // The arena's own record opens its first chunk.
  constexpr std::size_t header = (sizeof(NBTArena) + 15) & ~std::size_t{15};
  char* memory = static_cast<char*>(::operator new(header + chunkBytes));
  return new (memory) NBTArena(memory + header, memory + header + chunkBytes);
}

void* NBTArena::allocateInNewChunk(std::size_t bytes, std::size_t alignment,
                                   std::size_t chunkBytes) {
  if (bytes + alignment > chunkBytes / 2) {
    char* memory = static_cast<char*>(::operator new(sizeof(Chunk) + bytes + alignment));
    chunks_ = new (memory) Chunk{chunks_};
    chunkBytes_ += bytes;
    return alignUp(memory + sizeof(Chunk), alignment);
  }
  char* memory = static_cast<char*>(::operator new(sizeof(Chunk) + chunkBytes));
  chunks_ = new (memory) Chunk{chunks_};
  // The rest of the chunk before is given up.
  chunkBytes_ += chunkBytes - static_cast<std::size_t>(limit_ - cursor_);
  cursor_ = memory + sizeof(Chunk);
  limit_ = cursor_ + chunkBytes;
  return tryAllocate(bytes, alignment);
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

void* NBTTreeBuilder::grow(std::size_t bytes, std::size_t alignment) {
  const std::size_t used = arena_->usedBytes();
  // Half of what the tree took so far at the least, so that chunks grow geometrically.
  std::size_t chunkBytes = used / 2;
  const std::size_t consumed = progress_ != nullptr ? *progress_ : 0;
  if (consumed > 0 && consumed < expectedBytes_) {
    // As many bytes per input byte as so far, and an eighth more.
    const double perByte = static_cast<double>(used) / static_cast<double>(consumed);
    const double rest = perByte * static_cast<double>(expectedBytes_ - consumed) * 1.125;
    chunkBytes = std::max(
        chunkBytes, static_cast<std::size_t>(std::min(rest, static_cast<double>(largestChunk))));
  }
  chunkBytes = std::clamp(chunkBytes, smallestChunk, largestChunk);
  return arena_->allocateInNewChunk(bytes, alignment, chunkBytes);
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

}  // namespace Tessaria::Detail
