// A read position in a span of bytes that never reads past its end: every read that would calls
// the reader's own failure (a function that throws the reader's error) instead.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace Tessaria {

// An arithmetic value stored at `p` in the byte order `order`; the caller has made sure that
// sizeof(T) bytes are there.
template <class T>
T loadBytes(const void* p, std::endian order) noexcept {
  static_assert(std::is_arithmetic_v<T>);
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  T value;
  if constexpr (sizeof(T) == 1) {
    std::memcpy(&value, p, 1);
  } else {
    using Bits =
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    Bits bits;
    std::memcpy(&bits, p, sizeof bits);
    if (order != std::endian::native) {
      if constexpr (sizeof(T) == 2) bits = __builtin_bswap16(bits);
      if constexpr (sizeof(T) == 4) bits = __builtin_bswap32(bits);
      if constexpr (sizeof(T) == 8) bits = __builtin_bswap64(bits);
    }
    std::memcpy(&value, &bits, sizeof value);
  }
  return value;
}

// An arithmetic value stored little-endian at `p` (see loadBytes).
template <class T>
T loadLittleEndian(const void* p) noexcept {
  return loadBytes<T>(p, std::endian::little);
}

// `Short` is called, and must throw, when a read needs more bytes than are left.
template <void (*Short)()>
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes, std::size_t at = 0) noexcept
      : data_(bytes.data()), size_(bytes.size()), at_(at) {}
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t at = 0) noexcept
      : data_(reinterpret_cast<const char*>(bytes.data())), size_(bytes.size()), at_(at) {}

  std::size_t offset() const noexcept { return at_; }
  // Moves to a position, which must lie within the bytes.
  void setOffset(std::size_t offset) {
    if (offset > size_) Short();
    at_ = offset;
  }
  std::size_t left() const noexcept { return size_ - at_; }
  bool atEnd() const noexcept { return at_ == size_; }

  // The next `n` bytes, which must be there.
  const char* take(std::size_t n) {
    need(n);
    const char* p = data_ + at_;
    at_ += n;
    return p;
  }
  std::string_view text(std::size_t n) { return {take(n), n}; }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    return {reinterpret_cast<const std::uint8_t*>(take(n)), n};
  }
  void skip(std::size_t n) { take(n); }

  std::uint8_t byte() { return static_cast<std::uint8_t>(*take(1)); }

  // An arithmetic value stored little-endian, or big-endian.
  template <class T>
  T little() {
    return load<T>(take(sizeof(T)), std::endian::little);
  }
  template <class T>
  T big() {
    return load<T>(take(sizeof(T)), std::endian::big);
  }

  // An arithmetic value stored little-endian at `p`.
  template <class T>
  static T loadLittle(const char* p) noexcept {
    return load<T>(p, std::endian::little);
  }

  // An arithmetic value stored at `p` in the byte order `order`.
  template <class T>
  static T load(const char* p, std::endian order) noexcept {
    return loadBytes<T>(p, order);
  }

 private:
  void need(std::size_t n) const {
    if (n > size_ - at_) Short();
  }

  const char* data_;
  std::size_t size_;
  std::size_t at_;
};

}  // namespace Tessaria
