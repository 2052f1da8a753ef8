/*
 * Parses binary NBT by recursive descent into trees whose payloads live in the builder's arena.
 * readValue reads numbers and strings itself and passes arrays, lists and compounds to their own
 * methods; the last two call it back one level deeper. Consumption goes through takeBytes, except
 * for the one-byte shortcut in readCompound, so offset is the single position they share. The byte
 * order also selects the text encoding, and the checks here end in the same malformed error.
 */
#include "nbt/nbt_reader.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"

namespace Tessaria {

namespace {

[[noreturn]] void fail() { throw MinecraftNBTError::malformed(); }

using Cursor = ByteCursor<fail>;

// Least encoded size of one list element, by element tag.
constexpr std::array<std::uint8_t, 13> minimumElementBytes = {0, 1, 2, 4, 8, 4, 8,
                                                              4, 2, 5, 1, 4, 4};

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isPlainModifiedUTF8(std::string_view bytes) noexcept {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // Eight bytes at a time: no byte with the top bit set and none that is zero.
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Subtracting one from each byte turns a zero into FF, and masking with ~word drops bytes
    // whose top bit was set already. A borrow can wrongly flag a 01, but only above a real zero,
    // so the answer for the whole word stays exact.
    const std::uint64_t zeroBytes = (word - 0x0101010101010101ULL) & ~word;
    if (((word | zeroBytes) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; n > 0; ++p, --n) {
    // Zero wraps to a huge unsigned value and 80 becomes 7F, so one comparison rejects both ends;
    // 7F becomes 7E and passes.
    if (static_cast<unsigned char>(*p) - 1u >= 0x7Fu) return false;
  }
  return true;
}

namespace {

// Decodes modified UTF-8 into `out`, which has room for `bytes.size()` bytes (the UTF-8 form is
// never longer); returns the length written.
std::size_t decodeModifiedUTF8Into(std::string_view bytes, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  char* const start = out;
  std::size_t i = 0;
  // A high surrogate waiting for its low partner, or 0.
  std::uint32_t pendingHigh = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    std::uint32_t unit;
    if (lead >= 0x01 && lead <= 0x7F) {
      unit = lead;
      i += 1;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      if (i + 1 >= n || !isContinuation(p[i + 1])) fail();
      // Leads C0 and C1 would encode values below 80, which have a one-byte form. C0 80 is the one
      // exception, standing for U+0000.
      if (lead < 0xC2 && !(lead == 0xC0 && p[i + 1] == 0x80)) fail();
      unit = ((lead & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      if (i + 2 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2])) fail();
      unit = ((lead & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (unit < 0x800) fail();
      i += 3;
    } else {
      // Reached by a raw zero, a continuation byte in lead position, and F0 upwards, which
      // includes the four-byte forms.
      fail();
    }
    if (pendingHigh != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) fail();
      // ED A0 BD gives D83D and ED B8 80 gives DE00, so the sum is 10000 + (3D << 10) + 200 =
      // 1F600. Six input bytes become four, which keeps the output within its bound.
      out = putUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
      pendingHigh = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      pendingHigh = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      fail();
    } else {
      out = putUTF8(out, unit);
    }
  }
  // A high surrogate in the last three bytes has no later unit to expose it, so it is caught here.
  if (pendingHigh != 0) fail();
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::string decodeModifiedUTF8(std::string_view bytes) {
  if (isPlainModifiedUTF8(bytes)) return std::string(bytes);
  std::string out(bytes.size(), '\0');
  // The string starts at the upper bound and is cut to the length used: C0 80 takes two bytes in
  // and leaves one.
  out.resize(decodeModifiedUTF8Into(bytes, out.data()));
  return out;
}

std::string_view NBTReader::takeBytes(std::size_t count) {
  // The offset is the reader's own field, which callers may set: the cursor checks it too.
  Cursor cursor(data_);
  cursor.setOffset(offset);
  const std::string_view bytes = cursor.text(count);
  // Stored only once the cursor has delivered the bytes, so a read that throws leaves offset where
  // it was. The view returned points into the borrowed buffer, not into a copy.
  offset = cursor.offset();
  return bytes;
}

std::uint8_t NBTReader::readByte() { return static_cast<std::uint8_t>(takeBytes(1)[0]); }

namespace {

// A number stored in the reader's byte order, assembled without alignment demands.
template <typename T>
T loadNumber(const char* bytes, bool littleEndian) noexcept {
  return Cursor::load<T>(bytes, littleEndian ? std::endian::little : std::endian::big);
}

}  // namespace

std::uint16_t NBTReader::readUInt16() {
  return loadNumber<std::uint16_t>(takeBytes(2).data(), littleEndian);
}

std::int32_t NBTReader::readInt32() {
  return static_cast<std::int32_t>(loadNumber<std::uint32_t>(takeBytes(4).data(), littleEndian));
}

std::int64_t NBTReader::readInt64() {
  return static_cast<std::int64_t>(loadNumber<std::uint64_t>(takeBytes(8).data(), littleEndian));
}

std::string NBTReader::readBytes(std::int64_t count) {
  // Must come before the cast, which would turn -1 into the largest size_t.
  if (count < 0) fail();
  return std::string(takeBytes(static_cast<std::size_t>(count)));
}

std::string NBTReader::readString() {
  const std::uint16_t length = readUInt16();
  const std::string_view bytes = takeBytes(length);
  if (!littleEndian) return decodeModifiedUTF8(bytes);
  if (!isValidUTF8(bytes)) fail();
  return std::string(bytes);
}

// For big-endian text the decoder is run only for the errors it throws. Plain text skips it and so
// costs no temporary string.
void NBTReader::checkText(std::string_view bytes) const {
  if (littleEndian) {
    if (!isValidUTF8(bytes)) fail();
  } else if (!isPlainModifiedUTF8(bytes)) {
    (void)decodeModifiedUTF8(bytes);
  }
}

std::string_view NBTReader::readText(std::size_t length) {
  const std::string_view bytes = takeBytes(length);
  if (bytes.empty()) return {};
  if (littleEndian) {
    if (!isValidUTF8(bytes)) fail();
    return builder_.copyText(bytes);
  }
  if (isPlainModifiedUTF8(bytes)) return builder_.copyText(bytes);
  // The decoded length is not known yet, so the full encoded size is reserved and the surplus
  // handed back by shrinkLast. Nothing else may be allocated from the builder between the two
  // calls, since the block has to be the latest one.
  char* text = static_cast<char*>(builder_.allocate(bytes.size(), 1));
  const std::size_t used = decodeModifiedUTF8Into(bytes, text);
  builder_.shrinkLast(text, bytes.size(), used);
  return {text, used};
}

JavaNBTCompound NBTReader::readNextRootCompound() {
  if (readByte() != static_cast<std::uint8_t>(NBTTag::compound)) fail();
  const std::uint16_t nameLength = readUInt16();
  // The name is dropped, yet bad text in it still fails the whole root.
  checkText(takeBytes(nameLength));
  const JavaNBT root = readValue(static_cast<std::uint8_t>(NBTTag::compound), 0);
  return Detail::NBTTreeBuilder::rootCompound(root);
}

JavaNBTCompound NBTReader::readRootCompound() {
  JavaNBTCompound root = readNextRootCompound();
  if (offset != data_.size()) fail();
  return root;
}

JavaNBT NBTReader::readPayload(std::uint8_t tag, int depth) {
  const JavaNBT value = readValue(tag, depth);
  // A copy is independent of the reader (a compound's copy shares the arena).
  return JavaNBT(value);
}

template <typename Unit>
JavaNBT NBTReader::readArray(NBTTag tag) {
  const std::int32_t count = readInt32();
  // Dividing the remaining bytes avoids a product that might overflow. With 11 bytes left, an int
  // array of 3 fails because 11 / 4 is 2; with 12 it passes. This runs before the allocation, so a
  // forged count reserves nothing.
  if (count < 0 || static_cast<std::size_t>(count) > remaining() / sizeof(Unit)) fail();
  if (count == 0) return Detail::NBTTreeBuilder::arenaValue(tag, nullptr, 0);
  const auto n = static_cast<std::size_t>(count);
  const char* source = takeBytes(n * sizeof(Unit)).data();
  auto* values = static_cast<Unit*>(builder_.allocate(n * sizeof(Unit), alignof(Unit)));
  if (littleEndian == (std::endian::native == std::endian::little)) {
    std::memcpy(values, source, n * sizeof(Unit));
  } else {
    // One pass that copies and swaps; the compiler turns it into vector shuffles.
    for (std::size_t k = 0; k < n; ++k)
      values[k] = loadNumber<Unit>(source + k * sizeof(Unit), littleEndian);
  }
  return Detail::NBTTreeBuilder::arenaValue(tag, values, n);
}

template <typename Unit, typename Make>
void NBTReader::readScalars(JavaNBT* slots, std::size_t count, Make make) {
  const char* bytes = takeBytes(count * sizeof(Unit)).data();
  for (std::size_t k = 0; k < count; ++k) {
    // Constructs each element directly in its slot instead of assigning over one.
    new (slots + k) JavaNBT(make(loadNumber<Unit>(bytes + k * sizeof(Unit), littleEndian)));
  }
}

JavaNBT NBTReader::readValue(std::uint8_t tag, int depth) {
  // Tag 0 marks an end and never a value. Checking depth on entry is what bounds the recursion
  // through readList and readCompound.
  if (depth >= nbtMaxDepth || tag == 0 || tag > nbtMaxTagID) fail();
  switch (static_cast<NBTTag>(tag)) {
    case NBTTag::byte:
      return JavaNBT::ofByte(static_cast<std::int8_t>(readByte()));
    case NBTTag::short_:
      return JavaNBT::ofShort(static_cast<std::int16_t>(readUInt16()));
    case NBTTag::int_:
      return JavaNBT::ofInt(readInt32());
    case NBTTag::long_:
      return JavaNBT::ofLong(readInt64());
    case NBTTag::float_:
      // Going through the integer bits keeps NaN payloads intact.
      return JavaNBT::ofFloat(std::bit_cast<float>(static_cast<std::uint32_t>(readInt32())));
    case NBTTag::double_:
      return JavaNBT::ofDouble(std::bit_cast<double>(static_cast<std::uint64_t>(readInt64())));
    case NBTTag::byteArray: {
      const std::int32_t count = readInt32();
      if (count < 0) fail();
      const std::string_view bytes = takeBytes(static_cast<std::size_t>(count));
      if (bytes.empty()) return Detail::NBTTreeBuilder::arenaValue(NBTTag::byteArray, nullptr, 0);
      void* copy = builder_.allocate(bytes.size(), 1);
      std::memcpy(copy, bytes.data(), bytes.size());
      return Detail::NBTTreeBuilder::arenaValue(NBTTag::byteArray, copy, bytes.size());
    }
    case NBTTag::string: {
      const std::string_view text = readText(readUInt16());
      return Detail::NBTTreeBuilder::arenaValue(NBTTag::string, text.data(), text.size());
    }
    case NBTTag::list:
      return readList(depth);
    case NBTTag::compound:
      return readCompound(depth);
    case NBTTag::intArray:
      return readArray<std::uint32_t>(NBTTag::intArray);
    case NBTTag::longArray:
      return readArray<std::uint64_t>(NBTTag::longArray);
    default:
      fail();
  }
}

JavaNBT NBTReader::readList(int depth) {
  const std::uint8_t elementTag = readByte();
  const std::int32_t count = readInt32();
  if (count < 0) fail();
  if (elementTag == 0) {
    if (count != 0) fail();
    return Detail::NBTTreeBuilder::list(0, nullptr, 0);
  }
  // An unknown element tag fails even when the count is 0. The test also guards the table index
  // below, and since tag 0 has returned already, minimum is never zero as a divisor.
  if (elementTag > nbtMaxTagID) fail();
  const std::size_t minimum = minimumElementBytes[elementTag];
  // Bytes already owed to later elements of the enclosing lists are not available here. Take an
  // outer list of two lists, with 15 bytes after its header: it claims 2 * 5, and 5 stay pending
  // while the first inner list is read. After that list's own header 10 bytes remain, so 5 are
  // available: five compounds of at least one byte fit, six fail.
  const std::size_t available = remaining() - std::min(remaining(), pendingListBytes_);
  if (available / minimum < static_cast<std::size_t>(count)) fail();
  if (count == 0) return Detail::NBTTreeBuilder::list(elementTag, nullptr, 0);
  // Elements would sit one level deeper, so this fails before slots are reserved. The empty list
  // has returned above and is therefore still allowed at the deepest level.
  if (depth + 1 >= nbtMaxDepth) fail();
  const auto n = static_cast<std::size_t>(count);
  JavaNBT* slots = builder_.listSlots(n);
  switch (static_cast<NBTTag>(elementTag)) {
    // Numbers are read in one stretch: their bytes are all there, as the count check showed.
    case NBTTag::byte:
      readScalars<std::uint8_t>(
          slots, n, [](std::uint8_t v) { return JavaNBT::ofByte(static_cast<std::int8_t>(v)); });
      break;
    case NBTTag::short_:
      readScalars<std::uint16_t>(
          slots, n, [](std::uint16_t v) { return JavaNBT::ofShort(static_cast<std::int16_t>(v)); });
      break;
    case NBTTag::int_:
      readScalars<std::uint32_t>(
          slots, n, [](std::uint32_t v) { return JavaNBT::ofInt(static_cast<std::int32_t>(v)); });
      break;
    case NBTTag::long_:
      readScalars<std::uint64_t>(
          slots, n, [](std::uint64_t v) { return JavaNBT::ofLong(static_cast<std::int64_t>(v)); });
      break;
    case NBTTag::float_:
      readScalars<std::uint32_t>(
          slots, n, [](std::uint32_t v) { return JavaNBT::ofFloat(std::bit_cast<float>(v)); });
      break;
    case NBTTag::double_:
      readScalars<std::uint64_t>(
          slots, n, [](std::uint64_t v) { return JavaNBT::ofDouble(std::bit_cast<double>(v)); });
      break;
    default:
      // Cannot overflow, because the count check showed that n * minimum fits the available bytes.
      // The loop takes the same amount off again, so the total is back at its old value when the
      // list ends.
      pendingListBytes_ += n * minimum;
      for (std::size_t i = 0; i < n; ++i) {
        // The element now being read stops being a claim on the bytes ahead.
        pendingListBytes_ -= minimum;
        new (slots + i) JavaNBT(readValue(elementTag, depth + 1));
      }
      break;
  }
  return Detail::NBTTreeBuilder::list(elementTag, slots, n);
}

JavaNBT NBTReader::readCompound(int depth) {
  // An empty compound (a single end byte) is common enough in lists to skip the entry stack.
  if (remaining() > 0 && data_[offset] == '\0') {
    ++offset;
    return JavaNBT();
  }
  // Compounds still open share one entry stack; the mark tells finishCompound where the entries of
  // this one begin.
  const std::size_t mark = builder_.entryMark();
  while (true) {
    if (remaining() == 0) fail();
    const std::uint8_t tag = readByte();
    if (tag == 0) break;
    const std::string_view name = readText(readUInt16());
    // The value is read in full before the push, so a nested compound has finished its own entries
    // by the time its parent's entry goes on the stack.
    builder_.pushEntry(name, readValue(tag, depth + 1));
  }
  // Keys are checked for duplicates once, when the entries are sorted.
  return builder_.finishCompound(mark);
}

}  // namespace Tessaria
