/*
 * Encodes NBT trees and strings to bytes in either byte order. An Encoder first walks the value
 * with its size methods, which reject what cannot be encoded, and then walks it again with its put
 * methods, which write through a bare pointer without bounds checks. The two walks must therefore
 * agree byte for byte, and the put methods may run only on a value that has been measured. The
 * public functions at the end pair the two, appending to the caller's string or returning a new
 * one.
 */
#include "nbt/nbt_writer.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "core/utf8.hpp"
#include "nbt/nbt_reader.hpp"

namespace Tessaria {

namespace {

[[noreturn]] void fail() { throw MinecraftNBTError::malformed(); }

// The largest value of the 16-bit length that precedes a string.
constexpr std::size_t maxStringBytes = 65535;

// Decodes one scalar of valid UTF-8 at `i`, advancing it; fails on invalid UTF-8.
std::uint32_t nextScalar(std::string_view text, std::size_t& i) {
  const std::optional<char32_t> scalar = nextUTF8Scalar(text, i);
  if (!scalar) fail();
  return *scalar;
}

// Takes one UTF-16 unit, at most FFFF, surrogates included. Zero misses the first branch and comes
// out as C0 80, so no raw zero byte is written; D83D comes out as ED A0 BD.
char* putUnitMUTF8(char* out, std::uint32_t unit) noexcept {
  if (unit >= 0x01 && unit <= 0x7F) {
    *out++ = static_cast<char>(unit);
  } else if (unit <= 0x7FF) {
    *out++ = static_cast<char>(0xC0 | (unit >> 6));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | (unit >> 12));
    *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return out;
}

// Plain ASCII without U+0000 is its own modified UTF-8 form.
bool needsModifiedForm(std::string_view text) noexcept { return !isPlainModifiedUTF8(text); }

// The length of the modified UTF-8 form of valid UTF-8; fails on invalid UTF-8.
std::size_t modifiedUTF8Length(std::string_view text) {
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint32_t scalar = nextScalar(text, i);
    // Has to match what putModifiedUTF8 writes, since buffers are sized from it. U+0000 takes two
    // bytes, and a scalar from 10000 up takes six, as two three-byte surrogates, against four in
    // UTF-8.
    length += scalar == 0 ? 2 : scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 6;
  }
  return length;
}

// Writes the modified UTF-8 form of text checked before; returns the position after it.
char* putModifiedUTF8(char* out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint32_t scalar = nextScalar(text, i);
    if (scalar >= 0x10000) {
      // The 20 bits left after the subtraction are split ten and ten. For U+1F600, v is F600,
      // which gives D83D and DE00.
      const std::uint32_t v = scalar - 0x10000;
      out = putUnitMUTF8(out, 0xD800 + (v >> 10));
      out = putUnitMUTF8(out, 0xDC00 + (v & 0x3FF));
    } else {
      out = putUnitMUTF8(out, scalar);
    }
  }
  return out;
}

template <typename T>
char* putNumber(char* out, T value, bool littleEndian) noexcept {
  static_assert(std::is_unsigned_v<T>);
  // Swaps only when the requested order differs from the machine's. The memcpy below then works at
  // any address, as numbers follow strings of arbitrary length.
  if (littleEndian != (std::endian::native == std::endian::little)) {
    if constexpr (sizeof(T) == 2) value = static_cast<T>(__builtin_bswap16(value));
    if constexpr (sizeof(T) == 4) value = static_cast<T>(__builtin_bswap32(value));
    if constexpr (sizeof(T) == 8) value = static_cast<T>(__builtin_bswap64(value));
  }
  std::memcpy(out, &value, sizeof value);
  return out + sizeof value;
}

// No reader can produce more elements than a signed 32-bit count holds; a tree built in memory
// with more is refused rather than written with a wrapped count.
void checkCount(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) fail();
}

// Writing takes two passes: the first checks everything the format cannot hold and measures the
// output, so that the second writes into a buffer of exactly that size and cannot fail.
class Encoder {
 public:
  explicit Encoder(bool littleEndian) noexcept : littleEndian_(littleEndian) {}

  // The encoded size of a string: a count and the text in the byte order's encoding.
  std::size_t stringSize(std::string_view text) const {
    std::size_t bytes = text.size();
    if (littleEndian_) {
      if (!isValidUTF8(text)) fail();
    } else if (needsModifiedForm(text)) {
      bytes = modifiedUTF8Length(text);
    }
    // The limit applies to the encoded length: 32768 U+0000 characters are 32768 bytes of UTF-8
    // but 65536 in modified form, and so are refused in big-endian output. This error is distinct
    // from the malformed one.
    if (bytes > maxStringBytes) throw MinecraftNBTError::stringTooLong();
    return 2 + bytes;
  }

  std::size_t compoundSize(const JavaNBTCompound& compound, int depth) const {
    // The same bound as in the reader's readValue, so nesting that the reader would refuse is not
    // written.
    if (depth >= nbtMaxDepth) fail();
    // Starts with the end byte. A compound holding only the byte "a" measures 1 + 1 + 3 + 1 = 6:
    // end, tag, name with its length, value.
    std::size_t bytes = 1;
    for (const auto& entry : compound) {
      bytes += 1 + stringSize(entry.name) + payloadSize(entry.value, depth + 1);
    }
    return bytes;
  }

  std::size_t payloadSize(const JavaNBT& value, int depth) const {
    if (depth >= nbtMaxDepth) fail();
    switch (value.tag()) {
      case NBTTag::byte:
        return 1;
      case NBTTag::short_:
        return 2;
      case NBTTag::int_:
      case NBTTag::float_:
        return 4;
      case NBTTag::long_:
      case NBTTag::double_:
        return 8;
      case NBTTag::byteArray:
        checkCount(value.byteArrayValue()->size());
        return 4 + value.byteArrayValue()->size();
      case NBTTag::string:
        return stringSize(*value.stringValue());
      case NBTTag::list: {
        const std::span<const JavaNBT> elements = *value.listValue();
        const std::uint8_t elementTag = value.listElementTag();
        // Element tag 0 is allowed only for an empty list, which is also the reader's rule.
        if (elementTag == 0 ? !elements.empty() : elementTag > nbtMaxTagID) fail();
        checkCount(elements.size());
        // One byte of element tag and four of count.
        std::size_t bytes = 5;
        for (const JavaNBT& element : elements) {
          // Elements are written without tags of their own, so one of another type would be read
          // back as the wrong kind and shift everything after it.
          if (element.tagID() != elementTag) fail();
          bytes += payloadSize(element, depth + 1);
        }
        return bytes;
      }
      case NBTTag::compound:
        // Depth is passed on unchanged, because compoundSize adds the level for its entries
        // itself.
        return compoundSize(*value.compoundValue(), depth);
      case NBTTag::intArray:
        checkCount(value.intArrayValue()->size());
        return 4 + 4 * value.intArrayValue()->size();
      case NBTTag::longArray:
        checkCount(value.longArrayValue()->size());
        return 4 + 8 * value.longArrayValue()->size();
      case NBTTag::end:
        break;
    }
    fail();
  }

  char* putString(char* out, std::string_view text) const {
    if (littleEndian_ || !needsModifiedForm(text)) {
      out = putNumber(out, static_cast<std::uint16_t>(text.size()), littleEndian_);
      // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
      if (!text.empty()) std::memcpy(out, text.data(), text.size());
      return out + text.size();
    }
    // The modified length is known only after writing, so two bytes are left free and filled in
    // afterwards. The value fits 16 bits because stringSize refused anything longer.
    char* const length = out;
    char* const end = putModifiedUTF8(out + 2, text);
    putNumber(length, static_cast<std::uint16_t>(end - out - 2), littleEndian_);
    return end;
  }

  char* putCompound(char* out, const JavaNBTCompound& compound) const {
    // Entries are kept in ascending key order already.
    for (const auto& entry : compound) {
      *out++ = static_cast<char>(entry.value.tagID());
      out = putString(out, entry.name);
      out = putPayload(out, entry.value);
    }
    *out++ = '\0';
    return out;
  }

  template <typename Unit, typename Values>
  char* putArray(char* out, const Values& values) const {
    out = putNumber(out, static_cast<std::uint32_t>(values.size()), littleEndian_);
    // Single bytes have no order, and matching orders allow one block copy; otherwise the loop
    // below swaps unit by unit.
    if (sizeof(Unit) == 1 || littleEndian_ == (std::endian::native == std::endian::little)) {
      if (!values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(Unit));
      return out + values.size() * sizeof(Unit);
    }
    for (const auto value : values) out = putNumber(out, static_cast<Unit>(value), littleEndian_);
    return out;
  }

  // The accessors are dereferenced unchecked because the tag has already selected the matching
  // one.
  char* putPayload(char* out, const JavaNBT& value) const {
    switch (value.tag()) {
      case NBTTag::byte:
        *out++ = static_cast<char>(*value.byteValue());
        return out;
      case NBTTag::short_:
        return putNumber(out, static_cast<std::uint16_t>(*value.shortValue()), littleEndian_);
      case NBTTag::int_:
        return putNumber(out, static_cast<std::uint32_t>(*value.intValue()), littleEndian_);
      case NBTTag::long_:
        return putNumber(out, static_cast<std::uint64_t>(*value.longValue()), littleEndian_);
      case NBTTag::float_:
        return putNumber(out, std::bit_cast<std::uint32_t>(*value.floatValue()), littleEndian_);
      case NBTTag::double_:
        return putNumber(out, std::bit_cast<std::uint64_t>(*value.exactDoubleValue()),
                         littleEndian_);
      case NBTTag::byteArray:
        return putArray<std::uint8_t>(out, *value.byteArrayValue());
      case NBTTag::string:
        return putString(out, *value.stringValue());
      case NBTTag::list: {
        const std::span<const JavaNBT> elements = *value.listValue();
        *out++ = static_cast<char>(value.listElementTag());
        out = putNumber(out, static_cast<std::uint32_t>(elements.size()), littleEndian_);
        for (const JavaNBT& element : elements) out = putPayload(out, element);
        return out;
      }
      case NBTTag::compound:
        return putCompound(out, *value.compoundValue());
      case NBTTag::intArray:
        return putArray<std::uint32_t>(out, *value.intArrayValue());
      case NBTTag::longArray:
        return putArray<std::uint64_t>(out, *value.longArrayValue());
      case NBTTag::end:
        break;
    }
    // Not reached for a measured value, as payloadSize fails on an end tag.
    return out;
  }

 private:
  bool littleEndian_;
};

// Grows `out` by `size` bytes and lets `put` fill them.
template <typename Put>
void appendMeasured(std::string& out, std::size_t size, Put put) {
  // The size argument is computed before this function is entered, so a value that fails measuring
  // leaves `out` unchanged. The pointer is taken after the resize, which may move the buffer; for
  // the same reason the source text must not be a view into `out`.
  const std::size_t start = out.size();
  out.resize(start + size);
  put(out.data() + start);
}

}  // namespace

std::string encodeModifiedUTF8(std::string_view text) {
  // Measuring also rejects invalid UTF-8. No length prefix is written here, so the 65535-byte
  // limit does not apply.
  std::string out(modifiedUTF8Length(text), '\0');
  putModifiedUTF8(out.data(), text);
  return out;
}

namespace NBTWriter {

void writeString(std::string_view text, std::string& out, bool littleEndian) {
  const Encoder encoder(littleEndian);
  appendMeasured(out, encoder.stringSize(text),
                 [&](char* at) { return encoder.putString(at, text); });
}

void writeCompound(const JavaNBTCompound& compound, std::string& out, bool littleEndian) {
  const Encoder encoder(littleEndian);
  // Only the entries and the end byte are appended, without a root tag or name; encodeRoot adds
  // those.
  appendMeasured(out, encoder.compoundSize(compound, 0),
                 [&](char* at) { return encoder.putCompound(at, compound); });
}

void writePayload(const JavaNBT& value, std::string& out, bool littleEndian) {
  const Encoder encoder(littleEndian);
  appendMeasured(out, encoder.payloadSize(value, 0),
                 [&](char* at) { return encoder.putPayload(at, value); });
}

std::string encodeRoot(const JavaNBTCompound& compound, bool littleEndian) {
  const Encoder encoder(littleEndian);
  // The three extra bytes are the root tag and a name length of 0. The zero fill already supplies
  // that length, which reads the same in both byte orders.
  std::string out(3 + encoder.compoundSize(compound, 0), '\0');
  out[0] = static_cast<char>(NBTTag::compound);
  encoder.putCompound(out.data() + 3, compound);
  return out;
}

}  // namespace NBTWriter

}  // namespace Tessaria
