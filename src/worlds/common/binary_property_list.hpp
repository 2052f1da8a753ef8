// The objects of a binary property list read in place, each bound checked against the bytes as
// libplist checks it: what this reads, libplist reads alike or refuses.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tessaria::PropertyList {

// Seconds between 1970 and 2001, the epoch of property-list dates.
inline constexpr double appleEpochOffset = 978307200.0;

// The objects of a binary property list: the offset table and the reference width, all checked
// against the bytes before use.
class BinaryObjects {
 public:
  bool open(std::string_view bytes) noexcept {
    bytes_ = bytes;
    if (bytes.size() < 8 + 32 || bytes.substr(0, 8) != "bplist00") return false;
    const char* trailer = bytes.data() + bytes.size() - 32;
    offsetSize_ = static_cast<unsigned char>(trailer[6]);
    refSize_ = static_cast<unsigned char>(trailer[7]);
    count_ = big(trailer + 8, 8);
    top_ = big(trailer + 16, 8);
    tableOffset_ = big(trailer + 24, 8);
    const std::uint64_t limit = bytes.size() - 32;
    return offsetSize_ >= 1 && offsetSize_ <= 8 && refSize_ >= 1 && refSize_ <= 8 &&
           top_ < count_ && tableOffset_ <= limit && count_ <= (limit - tableOffset_) / offsetSize_;
  }

  std::uint64_t count() const noexcept { return count_; }
  std::uint64_t top() const noexcept { return top_; }

  // The offset of object `index`, or none.
  std::optional<std::uint64_t> offset(std::uint64_t index) const noexcept {
    if (index >= count_) return std::nullopt;
    const std::uint64_t at = big(bytes_.data() + tableOffset_ + index * offsetSize_, offsetSize_);
    if (at < 8 || at >= tableOffset_) return std::nullopt;
    return at;
  }

  // The marker of object `index` and the start of its payload; the count in its low nibble is
  // resolved (0xF: an integer object follows).
  struct Object {
    unsigned char type = 0;  // the high nibble
    unsigned char low = 0;
    std::uint64_t count = 0;
    std::uint64_t payload = 0;
  };
  std::optional<Object> object(std::uint64_t index) const noexcept {
    const auto at = offset(index);
    if (!at) return std::nullopt;
    Object o;
    const auto marker = static_cast<unsigned char>(bytes_[*at]);
    o.type = marker >> 4;
    o.low = marker & 0x0f;
    o.count = o.low;
    o.payload = *at + 1;
    if (o.low == 0x0f &&
        (o.type == 0x4 || o.type == 0x5 || o.type == 0x6 || o.type == 0xA || o.type == 0xD)) {
      if (!inside(o.payload, 1)) return std::nullopt;
      const auto intMarker = static_cast<unsigned char>(bytes_[o.payload]);
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0f) > 3) return std::nullopt;
      const std::size_t width = std::size_t{1} << (intMarker & 0x0f);
      if (!inside(o.payload + 1, width)) return std::nullopt;
      o.count = big(bytes_.data() + o.payload + 1, width);
      o.payload += 1 + width;
    }
    return o;
  }

  // Reference `i` of the references starting at `at`, or none past the objects.
  std::optional<std::uint64_t> ref(std::uint64_t at, std::uint64_t i) const noexcept {
    if (at >= tableOffset_ || i >= (tableOffset_ - at) / refSize_) return std::nullopt;
    return big(bytes_.data() + at + i * refSize_, refSize_);
  }

  // An ASCII string object, up to its first NUL as the full decode keeps it.
  std::optional<std::string_view> ascii(std::uint64_t index) const noexcept {
    const auto o = object(index);
    if (!o || o->type != 0x5 || !inside(o->payload, o->count)) return std::nullopt;
    const std::string_view text = bytes_.substr(o->payload, o->count);
    return text.substr(0, text.find('\0'));
  }

  // A UTF-16 string object's bytes, big-endian units as written.
  std::optional<std::string_view> utf16(std::uint64_t index) const noexcept {
    const auto o = object(index);
    if (!o || o->type != 0x6 || o->count > bytes_.size() / 2 || !inside(o->payload, 2 * o->count)) {
      return std::nullopt;
    }
    return bytes_.substr(o->payload, 2 * o->count);
  }

  std::optional<std::int64_t> integer(std::uint64_t index) const noexcept {
    const auto o = object(index);
    if (!o || o->type != 0x1 || o->low > 3) return std::nullopt;
    const std::size_t width = std::size_t{1} << o->low;
    if (!inside(o->payload, width)) return std::nullopt;
    const std::uint64_t value = big(bytes_.data() + o->payload, width);
    // Widths below 8 are unsigned; 8 bytes are two's complement.
    return static_cast<std::int64_t>(value);
  }

  std::optional<bool> boolean(std::uint64_t index) const noexcept {
    const auto at = offset(index);
    if (!at) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes_[*at]);
    if (marker == 0x08) return false;
    if (marker == 0x09) return true;
    return std::nullopt;
  }

  // A date as the full decode gives it: libplist keeps whole seconds since 2001 and the
  // fraction's microseconds (its size, cut). One beyond the 32-bit seconds, or no number, is left
  // to the full decode.
  std::optional<double> date(std::uint64_t index) const noexcept {
    const auto at = offset(index);
    if (!at || static_cast<unsigned char>(bytes_[*at]) != 0x33 || !inside(*at + 1, 8)) {
      return std::nullopt;
    }
    const double since2001 = std::bit_cast<double>(big(bytes_.data() + *at + 1, 8));
    if (!(since2001 > -2147483649.0 && since2001 < 2147483648.0)) return std::nullopt;
    const auto seconds = static_cast<std::int32_t>(since2001);
    const auto micros = static_cast<std::int32_t>(
        std::fabs((since2001 - static_cast<std::int64_t>(since2001)) * 1e6));
    return static_cast<double>(seconds) + static_cast<double>(micros) / 1e6 + appleEpochOffset;
  }

  std::optional<std::string_view> data(std::uint64_t index) const noexcept {
    const auto o = object(index);
    if (!o || o->type != 0x4 || !inside(o->payload, o->count)) return std::nullopt;
    return bytes_.substr(o->payload, o->count);
  }

  // Calls `entry(key, value index)` for each entry of dictionary `index`; false when the
  // dictionary cannot be read or `entry` refuses.
  template <class F>
  bool dictionary(std::uint64_t index, F&& entry) const noexcept {
    const auto o = object(index);
    if (!o || o->type != 0xD) return false;
    for (std::uint64_t i = 0; i < o->count; ++i) {
      const auto keyRef = ref(o->payload, i);
      const auto valueRef = ref(o->payload, o->count + i);
      if (!keyRef || !valueRef) return false;
      const auto key = ascii(*keyRef);
      if (!key || !entry(*key, *valueRef)) return false;
    }
    return true;
  }

 private:
  bool inside(std::uint64_t at, std::uint64_t n) const noexcept {
    return at <= bytes_.size() && n <= bytes_.size() - at;
  }
  static std::uint64_t big(const char* p, std::size_t n) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
  }

  std::string_view bytes_;
  unsigned offsetSize_ = 0;
  unsigned refSize_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t tableOffset_ = 0;
};

}  // namespace Tessaria::PropertyList
