/*
 * Reads number tokens for the mesh importers and gathers triangles into soups. parseCFloat tries
 * the quick decimal reader, then from_chars, and hands what neither reads whole to strtofWhole;
 * parseFiniteFloat narrows its result. polygonSoup sets the fields a record starts with, and
 * FacetRecord calls it without corners both when it is made and in take, so that it can be filled
 * again.
 */
#include "importers/mesh/mesh_number_text.hpp"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Tessaria {
namespace {

// The "C" locale, made once; strtof_l reads with it whatever setlocale chose for the process.
locale_t cLocale() noexcept {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// The number must use up the whole text: "1.5x" stops at the x and gives nothing, as does a text
// with a zero byte inside. Empty text would pass as 0, so parseCFloat refuses it first.
std::optional<float> strtofWhole(std::string_view text) noexcept {
  char small[64];
  std::string large;
  const char* begin = nullptr;
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
    begin = small;
  } else {
    // The function is noexcept, so a failed allocation has to become an empty result here.
    try {
      large.assign(text);
    } catch (...) {
      return std::nullopt;
    }
    begin = large.c_str();
  }
  char* end = nullptr;
  const locale_t locale = cLocale();
  if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
  const float value = strtof_l(begin, &end, locale);
  if (end != begin + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parseCFloat(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  const char first = text.front();
  // strtof skips leading white space; a token with any is not a number here.
  if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
  // The common case, decimal without a "+", without a copy; from_chars rounds as strtof does.
  if (first != '+') {
    float value = 0;
    if (readDecimal(text, value)) return value;
    // "0x10" stops after the 0 and "1e99" is out of range, so both go on to strtof, which gives 16
    // and infinity.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  // Signs before a "0x", ranges beyond the float's, "+": the C library itself.
  return strtofWhole(text);
}

std::optional<float> parseFiniteFloat(std::string_view text) noexcept {
  const std::optional<float> value = parseCFloat(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

TriangleSoup joinSoups(const std::vector<TriangleSoup>& records) {
  std::size_t positions = 0;
  std::size_t indices = 0;
  for (const TriangleSoup& record : records) {
    positions += record.positions.size();
    indices += record.indices.size();
  }
  TriangleSoup soup;
  soup.positions.reserve(positions);
  soup.indices.reserve(indices);
  for (const TriangleSoup& record : records) {
    // Taken before the insert below changes the size: after a record of 3 positions, index 1 of
    // the next becomes 4.
    const auto base = static_cast<std::uint32_t>(soup.positions.size());
    soup.positions.insert(soup.positions.end(), record.positions.begin(), record.positions.end());
    // An index outside its record stays outside the joined positions.
    for (const std::uint32_t index : record.indices) {
      soup.indices.push_back(index < record.positions.size() ? index + base : UINT32_MAX);
    }
  }
  return soup;
}

GLBLoader::PrimitiveSoup polygonSoup(std::vector<Vec3f> corners, const ColorRGBA& color) {
  GLBLoader::PrimitiveSoup soup;
  const auto n = static_cast<std::int64_t>(corners.size());
  soup.indices.reserve(n >= 3 ? static_cast<std::size_t>(3 * (n - 2)) : 0);
  // Four corners give 0, 1, 2 and 0, 2, 3; fewer than three give no triangle.
  for (std::int64_t i = 2; i < n; ++i) {
    soup.indices.push_back(0);
    soup.indices.push_back(i - 1);
    soup.indices.push_back(i);
  }
  soup.positions = std::move(corners);
  soup.baseColor = color;
  soup.baseColorFactor = {1, 1, 1, 1};
  soup.baseColorTextureTransform = identityTextureMatrix;
  soup.alphaMode = GLBLoader::AlphaMode::legacy;
  soup.alphaCutoff = 0.5f;
  return soup;
}

FacetRecord::FacetRecord() : record_(polygonSoup({}, defaultImportColor)) {}

void FacetRecord::takeFacetColors() {
  record_.coloring = SoupColoring::facet;
  record_.triangleColors.emplace();
  record_.triangleColors->reserve(record_.indices.capacity() / 3);
  // addTriangle calls this before it adds the new indices, so the count covers the earlier
  // triangles only; it then appends the new colour itself.
  record_.triangleColors->assign(record_.indices.size() / 3, record_.baseColor);
}

GLBLoader::PrimitiveSoup FacetRecord::take() {
  GLBLoader::PrimitiveSoup out = std::move(record_);
  record_ = polygonSoup({}, defaultImportColor);
  return out;
}

}  // namespace Tessaria
