/*
 * Draws 16 bytes from std::random_device, stamps the UUID version and variant bits into them and
 * formats a new draw as hexadecimal text; the upper-case check looks at form alone, not at those
 * bits.
 */
#include "core/random_uuid.hpp"

#include <random>

namespace Tessaria {

std::array<std::uint8_t, 16> randomUUIDBytes() {
  std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = device();
    // The low byte goes first: the word 0x11223344 is stored as 44 33 22 11.
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  // The low nibble stays as drawn, so 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

std::string randomUUIDHex() {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (const std::uint8_t byte : randomUUIDBytes()) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

std::string randomUUIDString() {
  static constexpr char digits[] = "0123456789ABCDEF";
  const std::array<std::uint8_t, 16> bytes = randomUUIDBytes();
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes 4, 6, 8 and 10 each open a group, which puts the hyphens at characters 8, 13, 18 and
    // 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

bool isUpperCaseUUID(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace Tessaria
