#include "nbt/nbt_writer.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

#include "nbt/nbt_reader.hpp"

namespace tessaria {

namespace {

[[noreturn]] void fail() { throw MinecraftNBTError::malformed(); }

constexpr std::size_t kMaxStringBytes = 65535;

template <typename T>
void appendNumber(std::string& out, T value, bool littleEndian) {
  static_assert(std::is_unsigned_v<T>);
  char bytes[sizeof(T)];
  for (std::size_t k = 0; k < sizeof(T); ++k) {
    const unsigned shift = static_cast<unsigned>(8 * (littleEndian ? k : sizeof(T) - 1 - k));
    bytes[k] = static_cast<char>((value >> shift) & 0xFF);
  }
  out.append(bytes, sizeof(T));
}

void appendCount(std::string& out, std::size_t count, bool littleEndian) {
  // No reader can produce more elements than a signed 32-bit count holds; a tree built in memory
  // with more is refused rather than written with a wrapped count.
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) fail();
  appendNumber(out, static_cast<std::uint32_t>(count), littleEndian);
}

// Decodes one scalar of valid UTF-8 at `i`, advancing it; fails on invalid UTF-8.
std::uint32_t nextScalar(std::string_view text, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char lead = p[i];
  const auto continuation = [&](std::size_t k) -> std::uint32_t {
    if (i + k >= n || (p[i + k] & 0xC0) != 0x80) fail();
    return p[i + k] & 0x3Fu;
  };
  std::uint32_t scalar;
  if (lead < 0x80) {
    scalar = lead;
    i += 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    scalar = ((lead & 0x1Fu) << 6) | continuation(1);
    i += 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    scalar = ((lead & 0x0Fu) << 12) | (continuation(1) << 6) | continuation(2);
    if (scalar < 0x800 || (scalar >= 0xD800 && scalar <= 0xDFFF)) fail();
    i += 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    scalar =
        ((lead & 0x07u) << 18) | (continuation(1) << 12) | (continuation(2) << 6) | continuation(3);
    if (scalar < 0x10000 || scalar > 0x10FFFF) fail();
    i += 4;
  } else {
    fail();
  }
  return scalar;
}

void appendUnitMUTF8(std::string& out, std::uint32_t unit) {
  if (unit >= 0x01 && unit <= 0x7F) {
    out.push_back(static_cast<char>(unit));
  } else if (unit <= 0x7FF) {
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

bool needsModifiedForm(std::string_view text) noexcept {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte >= 0x80) return true;
  }
  return false;
}

}  // namespace

std::string encodeModifiedUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint32_t scalar = nextScalar(text, i);
    if (scalar >= 0x10000) {
      const std::uint32_t v = scalar - 0x10000;
      appendUnitMUTF8(out, 0xD800 + (v >> 10));
      appendUnitMUTF8(out, 0xDC00 + (v & 0x3FF));
    } else {
      appendUnitMUTF8(out, scalar);
    }
  }
  return out;
}

namespace NBTWriter {

void writeString(std::string_view text, std::string& out, bool littleEndian) {
  if (littleEndian || !needsModifiedForm(text)) {
    // Plain ASCII without U+0000 is its own modified UTF-8 form.
    if (littleEndian && !isValidUTF8(text)) fail();
    if (text.size() > kMaxStringBytes) throw MinecraftNBTError::stringTooLong();
    appendNumber(out, static_cast<std::uint16_t>(text.size()), littleEndian);
    out.append(text);
    return;
  }
  const std::string encoded = encodeModifiedUTF8(text);
  if (encoded.size() > kMaxStringBytes) throw MinecraftNBTError::stringTooLong();
  appendNumber(out, static_cast<std::uint16_t>(encoded.size()), littleEndian);
  out.append(encoded);
}

void writeCompound(const JavaNBTCompound& compound, std::string& out, bool littleEndian) {
  // Entries are kept in ascending key order already.
  for (const auto& entry : compound) {
    out.push_back(static_cast<char>(entry.value.tagId()));
    writeString(entry.name, out, littleEndian);
    writePayload(entry.value, out, littleEndian);
  }
  out.push_back('\0');
}

void writePayload(const JavaNBT& value, std::string& out, bool littleEndian) {
  switch (value.tag()) {
    case NBTTag::byte:
      out.push_back(static_cast<char>(*value.byteValue()));
      return;
    case NBTTag::short_:
      appendNumber(out, static_cast<std::uint16_t>(*value.shortValue()), littleEndian);
      return;
    case NBTTag::int_:
      appendNumber(out, static_cast<std::uint32_t>(*value.intValue()), littleEndian);
      return;
    case NBTTag::long_:
      appendNumber(out, static_cast<std::uint64_t>(*value.longValue()), littleEndian);
      return;
    case NBTTag::float_: {
      const float number = *value.floatValue();
      std::uint32_t bits;
      std::memcpy(&bits, &number, sizeof bits);
      appendNumber(out, bits, littleEndian);
      return;
    }
    case NBTTag::double_: {
      const double number = *value.exactDoubleValue();
      std::uint64_t bits;
      std::memcpy(&bits, &number, sizeof bits);
      appendNumber(out, bits, littleEndian);
      return;
    }
    case NBTTag::byteArray: {
      const auto& bytes = *value.byteArrayValue();
      appendCount(out, bytes.size(), littleEndian);
      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return;
    }
    case NBTTag::string:
      writeString(*value.stringValue(), out, littleEndian);
      return;
    case NBTTag::list: {
      const auto& elements = *value.listValue();
      const std::uint8_t elementTag = value.listElementTag();
      if (elementTag == 0 ? !elements.empty() : elementTag > kNBTMaxTagId) fail();
      for (const auto& element : elements) {
        if (element.tagId() != elementTag) fail();
      }
      out.push_back(static_cast<char>(elementTag));
      appendCount(out, elements.size(), littleEndian);
      for (const auto& element : elements) writePayload(element, out, littleEndian);
      return;
    }
    case NBTTag::compound:
      writeCompound(*value.compoundValue(), out, littleEndian);
      return;
    case NBTTag::intArray: {
      const auto& values = *value.intArrayValue();
      appendCount(out, values.size(), littleEndian);
      for (const std::int32_t v : values)
        appendNumber(out, static_cast<std::uint32_t>(v), littleEndian);
      return;
    }
    case NBTTag::longArray: {
      const auto& values = *value.longArrayValue();
      appendCount(out, values.size(), littleEndian);
      for (const std::int64_t v : values)
        appendNumber(out, static_cast<std::uint64_t>(v), littleEndian);
      return;
    }
    case NBTTag::end:
      break;
  }
  fail();
}

std::string encodeRoot(const JavaNBTCompound& compound, bool littleEndian) {
  std::string out;
  out.push_back(static_cast<char>(NBTTag::compound));
  out.push_back('\0');
  out.push_back('\0');
  writeCompound(compound, out, littleEndian);
  return out;
}

}  // namespace NBTWriter

}  // namespace tessaria
