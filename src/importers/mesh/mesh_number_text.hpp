// Numbers written as text in mesh files, read the way the C library reads them in the "C" locale
// whatever the process locale is, and the one flattening of coloured triangle sets into the bare
// triangle soup of the geometry path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"

namespace Tessaria {

// The run of decimal digits at `p` (before `end`) added to `value` (times ten for each, plus the
// digit; it wraps past 2^64, which callers that count the digits refuse); where the run ends.
// Where eight bytes can be loaded, up to eight digits are taken at once: the first byte that is
// no digit is found in the word (a borrow or carry only moves towards later bytes, so the first
// one found is right), the digits are shifted to the word's top and joined in three
// multiplications.
inline const char* addDecimalDigits(const char* p, const char* end, std::uint64_t& value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    static constexpr std::uint64_t scales[] = {1,      10,      100,      1'000,      10'000,
                                               100'000, 1'000'000, 10'000'000, 100'000'000};
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101u;
    constexpr std::uint64_t highs = 0x8080'8080'8080'8080u;
    while (end - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      const std::uint64_t below = (word - ones * '0') & ~word & highs;
      const std::uint64_t above = ((word + ones * (0x80 - '9' - 1)) | word) & highs;
      const std::uint64_t stops = below | above;
      const int digits = stops == 0 ? 8 : std::countr_zero(stops) / 8;
      if (digits == 0) return p;
      std::uint64_t eight = (word - ones * '0') << (8 * (8 - digits));
      eight = eight * 10 + (eight >> 8);
      eight = (((eight & 0x0000'00FF'0000'00FFu) * (100 + (1'000'000ull << 32))) +
               (((eight >> 16) & 0x0000'00FF'0000'00FFu) * (1 + (10'000ull << 32)))) >>
              32;
      value = value * scales[digits] + eight;
      p += digits;
      if (digits < 8) return p;
    }
  }
  for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  return p;
}

// A plain decimal read as it is scanned: "-" optional, digits with one optional point (at most
// 19 digits in all, at least one), then optionally "e" or "E", a sign and at most four digits:
// every coordinate a writer prints with its shortest or its nine-digit form. The stop is the
// first byte after that text, and `value` is the nearest float to it, as strtof and from_chars
// round it. The digits make an integer below 2^53 and the power of ten is at most 22 either way,
// so both are exact doubles and their one product or quotient is the correctly rounded double;
// that double rounds to the correctly rounded float unless it lies exactly halfway between two
// floats, which is left to the general reader. (A quotient is first tried as the product with
// the inverse power, which is as good where it is not near a halfway point.) Null, `value` untouched, for any text this does
// not read (longer digits, larger powers, halfway cases, a sign or exponent without digits): the
// caller reads the token the general way, as it does when the stop is no separator.
inline const char* readDecimalPrefix(const char* p, const char* end, float& value) noexcept {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static constexpr double inversePowers[] = {
      1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
      1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // Whole digits, then those after one point; past 19 digits the sum is not used, so it may
  // wrap.
  std::uint64_t mantissa = 0;
  const char* const whole = p;
  p = addDecimalDigits(p, end, mantissa);
  std::ptrdiff_t digits = p - whole;
  std::ptrdiff_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const after = ++p;
    p = addDecimalDigits(p, end, mantissa);
    fraction = p - after;
    digits += fraction;
  }
  if (digits == 0 || digits > 19) return nullptr;
  std::ptrdiff_t power = -fraction;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool below = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* const first = p;
    std::ptrdiff_t exponent = 0;
    for (; p != end && isDigit(*p) && p - first < 4; ++p) exponent = exponent * 10 + (*p - '0');
    if (p == first || (p != end && isDigit(*p))) return nullptr;
    power += below ? -exponent : exponent;
  }
  if (mantissa == 0) {
    value = negative ? -0.0f : 0.0f;
    return p;
  }
  if (mantissa > (std::uint64_t{1} << 53) || power < -22 || power > 22) return nullptr;
  // Between 1e-22 and 1e38 both are normal numbers: the 29 bits a float does not keep are
  // exactly 1 and 28 zeros at a halfway point.
  const auto belowFloat = [](double d) { return std::bit_cast<std::uint64_t>(d) & 0x1FFF'FFFFu; };
  constexpr std::uint64_t halfway = 0x1000'0000u;
  double rounded = 0;
  if (power < 0) {
    // The product with the double nearest the inverse power is within two units of the
    // double's last place of the quotient, so it rounds to the same float unless it lies
    // within a few units of a halfway point; only then is the quotient taken.
    rounded = static_cast<double>(mantissa) * inversePowers[-power];
    if (belowFloat(rounded) - (halfway - 8) <= 16) {
      rounded = static_cast<double>(mantissa) / powers[-power];
      if (belowFloat(rounded) == halfway) return nullptr;
    }
  } else {
    rounded = static_cast<double>(mantissa) * powers[power];
    if (belowFloat(rounded) == halfway) return nullptr;
  }
  const auto magnitude = static_cast<float>(rounded);
  value = negative ? -magnitude : magnitude;
  return p;
}

// readDecimalPrefix on the whole text: false, `value` untouched, unless it reads all of it. The
// callers read any other text the general way.
inline bool readDecimal(std::string_view text, float& value) noexcept {
  if (text.empty()) return false;
  const char* const end = text.data() + text.size();
  float read = 0;
  if (readDecimalPrefix(text.data(), end, read) != end) return false;
  value = read;
  return true;
}

// The whole text as strtof reads it in the "C" locale: an optional sign, then a decimal number
// with an optional exponent, a "0x" hexadecimal number, "inf", "infinity" or "nan". Nothing else
// may be in the text (no white space either). A value beyond the float range is infinite, as
// strtof makes it; callers that need finite values test for them.
std::optional<float> parseCFloat(std::string_view text) noexcept;

// parseCFloat, and only finite values.
std::optional<float> parseFiniteFloat(std::string_view text) noexcept;

// The records joined into one soup: positions concatenated in record order, each record's indices
// shifted by the positions before it (an index outside its record becomes one outside the
// joined positions), no triangle colours.
TriangleSoup joinSoups(const std::vector<TriangleSoup>& records);

// A soup of one polygon: its corners, the fan 0, i − 1, i, the colour, the legacy alpha mode.
GLBLoader::PrimitiveSoup polygonSoup(std::vector<Vec3f> corners, const ColorRGBA& color);

// One record for the faces of a mesh, each face's triangles with its colour, in place of a
// polygonSoup record per face: the conversion sees the same triangles in the same order with the
// same colours. The record is flat coloured (legacy alpha mode, the colour as its base colour)
// while every triangle has the first one's colour, and takes facet colours once one differs.
class FacetRecord {
 public:
  FacetRecord();

  // The positions the triangles' indices name; the caller fills them.
  std::vector<Vec3f>& positions() noexcept { return record_.positions; }
  // Room for `triangles` in all, in the indices and (once the faces differ in colour, when they
  // are made with as much room) in the triangle colours.
  void reserveTriangles(std::size_t triangles) {
    record_.indices.reserve(3 * triangles);
    if (record_.triangleColors) record_.triangleColors->reserve(triangles);
  }
  // Inline: the readers add a triangle a face line.
  void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const ColorRGBA& color) {
    std::vector<std::uint32_t>& indices = record_.indices;
    if (indices.empty()) {
      record_.baseColor = color;
    } else if (!record_.triangleColors &&
               std::memcmp(color.data(), record_.baseColor.data(), sizeof color) != 0) {
      takeFacetColors();
    }
    indices.insert(indices.end(), {a, b, c});
    if (record_.triangleColors) record_.triangleColors->push_back(color);
  }
  std::size_t triangleCount() const noexcept { return record_.indices.size() / 3; }
  // The record; the builder is empty afterwards.
  GLBLoader::PrimitiveSoup take();

 private:
  // The first triangle of another colour (bit for bit: -0 and NaN included) comes: those before
  // it keep the first colour as facets.
  void takeFacetColors();

  GLBLoader::PrimitiveSoup record_;
};

}  // namespace Tessaria
