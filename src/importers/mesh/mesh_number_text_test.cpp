#include "importers/mesh/mesh_number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace Tessaria {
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

// The inline path must round exactly as strtof does, and leave every other text to it (leading
// white space, which strtof skips, is refused by design and not among these).
TEST(MeshNumberText, DecimalsReadAsStrtofReadsThem) {
  const char* const texts[] = {
      // Short decimals and the forms that are no plain decimal.
      "0", "-0", "-0.0", "1", "0.1", "-0.1", ".5", "5.", ".", "-", "-.", "1.2.3", "9999999",
      "99999999", "1234567", "0.000001", "0.0000001", "1.000001", "3.402823", "16777217",
      "8388609", "0.3", "2.675", "+1", "0x10", "inf", "nan", "1 ", "12a", "00000001", "0000000.1",
      "-9.999999",
      // Nine significant digits and exponents, as writers print floats.
      "0.707106769", "-0.707106769", "1.23456791e-05", "-9.99999975e-06", "3.40282347e+38",
      "3.4028235e38", "1.17549435e-38", "1e5", "1E5", "1e+05", "1e-05", "-1.5e3", ".5e1",
      "5.e-1", "1e22", "1e-22", "9007199254740993", "9007199254740992e-10",
      // Halfway between two floats (1 + 2^-24, 2^24 + 1, 2^25 + 2), and just beside.
      "1.000000059604644775390625", "1.0000000596046448", "1.0000000596046447", "33554434",
      "16777217e0", "1.6777217e7",
      // Past the range, subnormal, long digit runs, long exponents.
      "3.5e38", "1e39", "-1e39", "1e-38", "1e-45", "1.4e-45", "7e-46", "1e-46", "1e-400",
      "1e400", "1.17549421e-38", "12345678901234567890", "1234567890123456789",
      "0.00000000000000000000000001", "1e00005", "1e0005", "1e-0022", "0e99999",
      // Not numbers, or numbers with something after them.
      "e5", "1e", "1e+", "1e-", "-e1", "1ee5", "1e5.5", "1.5e3x", "--1", "-+1", "1e+-5", ""};
  for (const char* text : texts) EXPECT_EQ(parsedBits(text), strtofBits(text)) << text;

  // Sweeps: short decimals with every place of the point; the nine significant digits of
  // random floats and of points halfway between two floats, in %g's forms (exponents
  // included); and 17 digits beside those halfway points, where a double rounding would slip.
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 32);
  };
  char text[64];
  for (int i = 0; i < 100'000; ++i) {
    const std::uint32_t bits = next();
    std::string digits = std::to_string(bits % 10'000'000u);
    const std::size_t point = (bits >> 24) % (digits.size() + 1);
    std::string decimal = digits.substr(0, point) + "." + digits.substr(point);
    if ((bits >> 20) & 1) decimal = "-" + decimal;
    ASSERT_EQ(parsedBits(decimal), strtofBits(decimal)) << decimal;

    // A finite float of any size, subnormal ones included.
    std::uint32_t floatBits = next();
    if ((floatBits & 0x7F80'0000u) == 0x7F80'0000u) floatBits &= 0xBFFF'FFFFu;
    const float sample = std::bit_cast<float>(floatBits);
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(sample));
    ASSERT_EQ(parsedBits(text), strtofBits(text)) << text;
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(sample) * 1e-3);
    ASSERT_EQ(parsedBits(text), strtofBits(text)) << text;

    // Halfway above a float of moderate size, and a little beside it.
    const float moderate = std::bit_cast<float>((next() & 0x0FFF'FFFFu) | 0x3000'0000u);
    const double halfway = (static_cast<double>(moderate) +
                            static_cast<double>(std::nextafter(moderate, 2 * moderate))) / 2;
    for (const double near : {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, 1e9)}) {
      std::snprintf(text, sizeof text, "%.17g", near);
      ASSERT_EQ(parsedBits(text), strtofBits(text)) << text;
      std::snprintf(text, sizeof text, "%.16e", near);
      ASSERT_EQ(parsedBits(text), strtofBits(text)) << text;
    }
  }
}

// Where the scan stops, for the list readers that read a number as they meet it.
TEST(MeshNumberText, DecimalPrefixStopsAfterTheNumber) {
  struct Case {
    const char* text;
    std::ptrdiff_t stop;  // -1: no number read inline
    float value;
  };
  const Case cases[] = {{"1.5 2", 3, 1.5f},      {"-2e3,4", 4, -2000.0f}, {"7e-1x", 4, 0.7f},
                        {"0.25e", -1, 0},        {"3e+ 1", -1, 0},        {"12345e99999", -1, 0},
                        {"4.0\n", 3, 4.0f},     {"-", -1, 0},            {"0x1p3", 1, 0.0f}};
  for (const Case& c : cases) {
    const std::string_view text = c.text;
    float value = -99;
    const char* stop = readDecimalPrefix(text.data(), text.data() + text.size(), value);
    if (c.stop < 0) {
      EXPECT_EQ(stop, nullptr) << c.text;
      EXPECT_EQ(value, -99) << c.text;
    } else {
      EXPECT_EQ(stop, text.data() + c.stop) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}


// Digit runs of every length before each kind of stop (the bytes beside '0' and '9', a byte above
// 0x7F, none), in buffers that end at the run or go on: the run's end and value as digit by digit.
TEST(MeshNumberText, DigitRunsEndAtTheFirstOtherByte) {
  for (std::size_t length = 0; length <= 20; ++length) {
    for (const std::string stop : {"", "/", ":", " ", "\xC3", ".5", "0"}) {
      std::string digits;
      for (std::size_t i = 0; i < length; ++i) digits += static_cast<char>('0' + (i * 7 + 3) % 10);
      const std::string text = digits + stop + "12345678";
      for (const std::size_t size : {digits.size(), text.size()}) {
        std::uint64_t value = 0;
        const char* const end = addDecimalDigits(text.data(), text.data() + size, value);
        std::uint64_t expected = 0;
        std::size_t run = 0;
        while (run < size && text[run] >= '0' && text[run] <= '9') {
          expected = expected * 10 + static_cast<std::uint64_t>(text[run++] - '0');
        }
        EXPECT_EQ(end - text.data(), static_cast<std::ptrdiff_t>(run)) << text << " " << size;
        EXPECT_EQ(value, expected) << text << " " << size;
      }
    }
  }
}

}  // namespace
}  // namespace Tessaria
