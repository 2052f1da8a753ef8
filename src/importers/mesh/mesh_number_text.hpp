// Numbers written as text in mesh files, read the way the C library reads them in the "C" locale
// whatever the process locale is, and the one flattening of coloured triangle sets into the bare
// triangle soup of the geometry path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"

namespace tessaria {

// readShortDecimal (below) on the text from `p` up to the first byte that cannot continue a short decimal
// (a byte other than a digit or the first point), for list readers that read a number as they
// scan it: where that stop is, with `value` set as readShortDecimal sets it for the text before
// it; null, `value` untouched, where that text is no short decimal (the caller reads the token
// the general way, as it does when the stop is no separator).
inline const char* readShortDecimalPrefix(const char* p, const char* end, float& value) noexcept {
  static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // Whole digits, then those after one point; past seven digits the sum is not used, so it may
  // wrap.
  std::uint32_t mantissa = 0;
  const char* const whole = p;
  for (; p != end && isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint32_t>(*p - '0');
  std::ptrdiff_t digits = p - whole;
  std::ptrdiff_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const after = ++p;
    for (; p != end && isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint32_t>(*p - '0');
    fraction = p - after;
    digits += fraction;
  }
  if (digits == 0 || digits > 7) return nullptr;
  // A whole number needs no division (the quotient by 1 is the number).
  const float magnitude = fraction == 0 ? static_cast<float>(mantissa)
                                        : static_cast<float>(mantissa) / powers[fraction];
  value = negative ? -magnitude : magnitude;
  return p;
}

// A short decimal ("-" optional, digits with one optional point, at most 7 digits in all) into
// `value`, rounded exactly as strtof and from_chars round it: the digits and the power of ten are
// both exact floats, so their quotient is the correctly rounded value. False, `value` untouched,
// for any other text, which the callers read the general way.
inline bool readShortDecimal(std::string_view text, float& value) noexcept {
  if (text.empty()) return false;
  const char* const end = text.data() + text.size();
  float read = 0;
  if (readShortDecimalPrefix(text.data(), end, read) != end) return false;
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
  void reserveTriangles(std::size_t triangles) { record_.indices.reserve(3 * triangles); }
  void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const ColorRGBA& color);
  std::size_t triangleCount() const noexcept { return record_.indices.size() / 3; }
  // The record; the builder is empty afterwards.
  GLBLoader::PrimitiveSoup take();

 private:
  GLBLoader::PrimitiveSoup record_;
};

}  // namespace tessaria
