#include "nbt/nbt_reader.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace tessaria {

namespace {

[[noreturn]] void fail() { throw MinecraftNBTError::malformed(); }

// Least encoded size of one list element, by element tag.
constexpr std::array<std::uint8_t, 13> kMinimumElementBytes = {0, 1, 2, 4, 8, 4, 8,
                                                               4, 2, 5, 1, 4, 4};

void appendUTF8(std::string& out, std::uint32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isValidUTF8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case of NBT keys and ids.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      if (i + 1 >= n || !isContinuation(p[i + 1])) return false;
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      if (i + 2 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2])) return false;
      const unsigned second = p[i + 1];
      if (lead == 0xE0 && second < 0xA0) return false;   // overlong
      if (lead == 0xED && second >= 0xA0) return false;  // surrogate
      i += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      if (i + 3 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]) ||
          !isContinuation(p[i + 3])) {
        return false;
      }
      const unsigned second = p[i + 1];
      if (lead == 0xF0 && second < 0x90) return false;   // overlong
      if (lead == 0xF4 && second >= 0x90) return false;  // above U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string decodeModifiedUTF8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Text of ASCII letters without U+0000 (nearly every key and id) is its own UTF-8.
  bool plain = true;
  for (std::size_t k = 0; k < n && plain; ++k) plain = p[k] - 1u < 0x7Fu;
  if (plain) return std::string(bytes);
  std::string out;
  out.reserve(n);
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
      if (lead < 0xC2 && !(lead == 0xC0 && p[i + 1] == 0x80)) fail();
      unit = ((lead & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      if (i + 2 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2])) fail();
      unit = ((lead & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (unit < 0x800) fail();
      i += 3;
    } else {
      fail();
    }
    if (pendingHigh != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) fail();
      appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
      pendingHigh = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      pendingHigh = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      fail();
    } else {
      appendUTF8(out, unit);
    }
  }
  if (pendingHigh != 0) fail();
  return out;
}

std::string_view NBTReader::takeBytes(std::size_t count) {
  if (offset > data_.size() || count > data_.size() - offset) fail();
  const std::string_view bytes = data_.substr(offset, count);
  offset += count;
  return bytes;
}

std::uint8_t NBTReader::readByte() { return static_cast<std::uint8_t>(takeBytes(1)[0]); }

namespace {

// A number stored in the reader's byte order, assembled without alignment demands.
template <typename T>
T loadNumber(const char* bytes, bool littleEndian) noexcept {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  if (littleEndian != (std::endian::native == std::endian::little)) {
    if constexpr (sizeof(T) == 2) value = static_cast<T>(__builtin_bswap16(value));
    if constexpr (sizeof(T) == 4) value = static_cast<T>(__builtin_bswap32(value));
    if constexpr (sizeof(T) == 8) value = static_cast<T>(__builtin_bswap64(value));
  }
  return value;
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
  if (count < 0) fail();
  return std::string(takeBytes(static_cast<std::size_t>(count)));
}

std::string NBTReader::decodeText(std::string_view bytes) const {
  if (!littleEndian) return decodeModifiedUTF8(bytes);
  if (!isValidUTF8(bytes)) fail();
  return std::string(bytes);
}

std::string NBTReader::readString() {
  const std::uint16_t length = readUInt16();
  return decodeText(takeBytes(length));
}

JavaNBTCompound NBTReader::readNextRootCompound() {
  if (readByte() != static_cast<std::uint8_t>(NBTTag::compound)) fail();
  const std::uint16_t nameLength = readUInt16();
  (void)decodeText(takeBytes(nameLength));
  JavaNBT root = readCompound(0);
  return std::move(*root.compoundValue());
}

JavaNBTCompound NBTReader::readRootCompound() {
  JavaNBTCompound root = readNextRootCompound();
  if (offset != data_.size()) fail();
  return root;
}

JavaNBT NBTReader::readPayload(std::uint8_t tag, int depth) {
  if (depth >= kMaxDepth || tag == 0 || tag > kNBTMaxTagId) fail();
  switch (static_cast<NBTTag>(tag)) {
    case NBTTag::byte:
      return JavaNBT::ofByte(static_cast<std::int8_t>(readByte()));
    case NBTTag::short_:
      return JavaNBT::ofShort(static_cast<std::int16_t>(readUInt16()));
    case NBTTag::int_:
      return JavaNBT::ofInt(readInt32());
    case NBTTag::long_:
      return JavaNBT::ofLong(readInt64());
    case NBTTag::float_: {
      const auto bits = static_cast<std::uint32_t>(readInt32());
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return JavaNBT::ofFloat(value);
    }
    case NBTTag::double_: {
      const auto bits = static_cast<std::uint64_t>(readInt64());
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return JavaNBT::ofDouble(value);
    }
    case NBTTag::byteArray: {
      const std::int32_t count = readInt32();
      if (count < 0) fail();
      const std::string_view bytes = takeBytes(static_cast<std::size_t>(count));
      const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
      return JavaNBT::ofByteArray(std::vector<std::uint8_t>(p, p + bytes.size()));
    }
    case NBTTag::string:
      return JavaNBT::ofString(readString());
    case NBTTag::list:
      return readList(depth);
    case NBTTag::compound:
      return readCompound(depth);
    case NBTTag::intArray: {
      const std::int32_t count = readInt32();
      if (count < 0 || static_cast<std::size_t>(count) > remaining() / 4) fail();
      std::vector<std::int32_t> values(static_cast<std::size_t>(count));
      const char* bytes = takeBytes(values.size() * 4).data();
      for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] =
            static_cast<std::int32_t>(loadNumber<std::uint32_t>(bytes + 4 * k, littleEndian));
      }
      return JavaNBT::ofIntArray(std::move(values));
    }
    case NBTTag::longArray: {
      const std::int32_t count = readInt32();
      if (count < 0 || static_cast<std::size_t>(count) > remaining() / 8) fail();
      std::vector<std::int64_t> values(static_cast<std::size_t>(count));
      const char* bytes = takeBytes(values.size() * 8).data();
      for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] =
            static_cast<std::int64_t>(loadNumber<std::uint64_t>(bytes + 8 * k, littleEndian));
      }
      return JavaNBT::ofLongArray(std::move(values));
    }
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
    return JavaNBT::ofList(std::uint8_t{0}, {});
  }
  if (elementTag > kNBTMaxTagId) fail();
  const std::size_t minimum = kMinimumElementBytes[elementTag];
  const std::size_t available = remaining() - std::min(remaining(), pendingListBytes_);
  if (available / minimum < static_cast<std::size_t>(count)) fail();
  const std::size_t claimed = static_cast<std::size_t>(count) * minimum;
  pendingListBytes_ += claimed;
  std::vector<JavaNBT> elements;
  elements.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // The element now being read stops being a claim on the bytes ahead.
    pendingListBytes_ -= minimum;
    elements.push_back(readPayload(elementTag, depth + 1));
  }
  return JavaNBT::ofList(elementTag, std::move(elements));
}

JavaNBT NBTReader::readCompound(int depth) {
  // An empty compound (a single end byte) is common enough in lists to skip the entry vector.
  if (remaining() > 0 && data_[offset] == '\0') {
    ++offset;
    return JavaNBT();
  }
  std::vector<JavaNBTCompound::Entry> entries;
  while (true) {
    if (remaining() == 0) fail();
    const std::uint8_t tag = readByte();
    if (tag == 0) break;
    const std::uint16_t nameLength = readUInt16();
    std::string name = decodeText(takeBytes(nameLength));
    entries.push_back({std::move(name), readPayload(tag, depth + 1)});
  }
  // Keys are checked for duplicates once, when the entries are sorted.
  std::optional<JavaNBTCompound> compound = JavaNBTCompound::fromEntries(std::move(entries));
  if (!compound) fail();
  return JavaNBT::ofCompound(std::move(*compound));
}

}  // namespace tessaria
