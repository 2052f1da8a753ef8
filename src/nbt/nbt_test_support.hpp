// Small helpers shared by the NBT tests: bytes written as hex text and the reverse, a seeded
// random source, and arrays as vectors for comparison.
#pragma once

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "nbt/java_nbt.hpp"

namespace Tessaria::TestingSupport {

// "0A 00 00" to the bytes 0A 00 00; spaces are ignored.
inline std::string hexBytes(std::string_view hex) {
  std::string out;
  int high = -1;
  for (const char c : hex) {
    if (c == ' ') continue;
    const int digit =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

inline std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

// splitmix64: the same sequence of numbers on every run, for mutated inputs and random trees.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// The elements of an array accessor's result (none gives an empty vector).
template <typename T>
std::vector<std::remove_const_t<T>> toVector(NBTView<std::span<T>> values) {
  if (!values) return {};
  return {values->begin(), values->end()};
}

}  // namespace Tessaria::TestingSupport
