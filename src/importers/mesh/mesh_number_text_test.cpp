#include "importers/mesh/mesh_number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace tessaria {
namespace {

// The C library's reading of the whole text ("C" locale in tests), bit for bit.
std::optional<std::uint32_t> strtofBits(const std::string& text) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
  return std::bit_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> parsedBits(const std::string& text) {
  const std::optional<float> value = parseCFloat(text);
  if (!value) return std::nullopt;
  return std::bit_cast<std::uint32_t>(*value);
}

// The short-decimal path must round exactly as strtof does, and leave every other text to it
// (leading white space, which strtof skips, is refused by design and not among these).
TEST(MeshNumberText, ShortDecimalsReadAsStrtofReadsThem) {
  const char* const texts[] = {
      "0",       "-0",       "-0.0",      "1",         "0.1",      "-0.1",     ".5",
      "5.",      ".",        "-",         "-.",        "1.2.3",    "9999999",  "99999999",
      "1234567", "0.000001", "0.0000001", "1.000001",  "3.402823", "16777217", "8388609",
      "0.3",     "2.675",    "1e5",       "+1",        "0x10",     "inf",      "nan",
      "1 ",      "12a",      "00000001",  "0000000.1", "-9.999999"};
  for (const char* text : texts) EXPECT_EQ(parsedBits(text), strtofBits(text)) << text;

  // A sweep of short decimals with every place of the point.
  std::uint32_t state = 12345;
  for (int i = 0; i < 200'000; ++i) {
    state = state * 1664525u + 1013904223u;
    std::string digits = std::to_string(state % 10'000'000u);
    const std::size_t point = (state >> 24) % (digits.size() + 1);
    std::string text = digits.substr(0, point) + "." + digits.substr(point);
    if ((state >> 20) & 1) text = "-" + text;
    ASSERT_EQ(parsedBits(text), strtofBits(text)) << text;
  }
}

}  // namespace
}  // namespace tessaria
