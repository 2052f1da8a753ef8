/*
 * Picks a CSS colour for a material key: the first non-empty part between bars is lowercased,
 * searched for each table keyword in turn, and hashed to a hue when none occurs in it.
 */
#include "marketplace/client/material_preview_color.hpp"

#include <cstdint>
#include <utility>

#include "core/unicode_text.hpp"
#include "core/utf8_scalars.hpp"
#include "meshing/materials/swatch_colors.hpp"

namespace Tessaria {

namespace {

// "||oak|x" gives "oak"; an empty key or one of bars alone comes back whole.
std::string_view firstNonEmptyPart(std::string_view key) {
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find('|', start), key.size());
    if (end > start) return key.substr(start, end - start);
    start = end + 1;
  }
  return key;
}

}  // namespace

std::string materialPreviewColor(std::string_view materialKey) {
  const std::string lowered = lowercasedUnicode(firstNonEmptyPart(materialKey));
  for (const auto& [keyword, color] : Materials::materialKeywordColors()) {
    if (lowered.find(keyword) != std::string::npos) return std::string(color);
  }
  // A signed 64-bit hash that wraps, kept in unsigned arithmetic so that the wrap is defined.
  std::uint64_t h = 0;
  forEachScalar(lowered, [&h](std::int32_t scalar, std::string_view) {
    h = h * 31 + static_cast<std::uint64_t>(static_cast<std::int64_t>(scalar));
  });
  // Negates a negative hash. 2^63 maps to itself, still a valid unsigned value, so the hue stays
  // within 0 to 359.
  const std::uint64_t magnitude = (h >> 63) != 0 ? ~h + 1 : h;
  return "hsl(" + std::to_string(magnitude % 360) + " 38% 58%)";
}

}  // namespace Tessaria
