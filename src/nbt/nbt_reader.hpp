// The binary NBT reader in both byte orders: big-endian with modified UTF-8 (Java edition) and
// little-endian with standard UTF-8 (Bedrock edition). It trusts nothing in its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"
#include "nbt/nbt_arena.hpp"

namespace Tessaria {

// Reads NBT from a borrowed byte buffer, which must outlive the reader. Every count and length is
// checked against the bytes that remain before anything is allocated, nesting is bounded by
// nbtMaxDepth (the root compound at depth 0 and 63 further levels) and every fault throws
// MinecraftNBTError::malformed. After a failure the offset is undefined and the reader is not used
// again.
//
// The trees a reader returns are built in one arena (exact-size arrays, texts in the arena),
// shared by every root it reads and freed in one step when the last of them is gone; they do not
// depend on the reader or on its buffer.
class NBTReader {
  std::string_view data_;

 public:
  // The deepest nesting a value may have: a value at this depth fails.
  static constexpr int maxDepth = nbtMaxDepth;

  NBTReader(std::string_view data, bool littleEndian) noexcept
      : data_(data), littleEndian(littleEndian), builder_(data.size(), &offset) {}
  // A temporary string would leave the reader with dangling bytes.
  NBTReader(std::string&& data, bool littleEndian) = delete;
  NBTReader(std::span<const std::uint8_t> data, bool littleEndian) noexcept
      : data_(reinterpret_cast<const char*>(data.data()), data.size()),
        littleEndian(littleEndian),
        builder_(data.size(), &offset) {}
  NBTReader(const NBTReader&) = delete;
  NBTReader& operator=(const NBTReader&) = delete;

  // Reads one root (tag 10, a name that is decoded and dropped, the payload) and requires that it
  // used every byte of the buffer.
  JavaNBTCompound readRootCompound();
  // Reads one root and leaves the offset just after it, for buffers holding several roots.
  JavaNBTCompound readNextRootCompound();
  // Reads the payload of `tag` at nesting `depth`.
  JavaNBT readPayload(std::uint8_t tag, int depth);

  std::uint8_t readByte();
  std::uint16_t readUInt16();
  std::int32_t readInt32();
  std::int64_t readInt64();
  // A copy of the next `count` bytes; a negative count or one beyond the end fails.
  std::string readBytes(std::int64_t count);
  // A 16-bit byte count, then the text in the reader's encoding, returned as UTF-8.
  std::string readString();

  std::string_view data() const noexcept { return data_; }
  std::size_t remaining() const noexcept { return data_.size() - offset; }

  // Index of the next byte to read; the caller may set it (normally to 0).
  std::size_t offset = 0;
  const bool littleEndian;

 private:
  std::string_view takeBytes(std::size_t count);
  // `length` bytes of text in the reader's encoding, checked and decoded into the arena.
  std::string_view readText(std::size_t length);
  // Checks text in the reader's encoding without keeping it.
  void checkText(std::string_view bytes) const;
  // A value whose payload lies in the arena (see NBTTreeBuilder).
  JavaNBT readValue(std::uint8_t tag, int depth);
  JavaNBT readList(int depth);
  JavaNBT readCompound(int depth);
  template <typename Unit>
  JavaNBT readArray(NBTTag tag);
  template <typename Unit, typename Make>
  void readScalars(JavaNBT* slots, std::size_t count, Make make);

  // Bytes that the list elements announced by the open lists still need at the least. A list is
  // accepted only when its elements fit beside these, so nested lists with forged counts cannot
  // reserve more element slots between them than the input could ever fill.
  std::size_t pendingListBytes_ = 0;
  Detail::NBTTreeBuilder builder_;
};

// Decodes modified UTF-8 (U+0000 as C0 80, supplementary characters as two three-byte surrogates,
// no four-byte forms) into UTF-8 text; throws MinecraftNBTError::malformed on any fault.
std::string decodeModifiedUTF8(std::string_view bytes);

// Whether the bytes are 01 to 7F only: text (nearly every key and id) whose modified UTF-8 form
// and UTF-8 form are the bytes themselves.
bool isPlainModifiedUTF8(std::string_view bytes) noexcept;

}  // namespace Tessaria
