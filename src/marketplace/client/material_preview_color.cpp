#include "marketplace/client/material_preview_color.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "core/unicode_text.hpp"
#include "core/utf8_scalars.hpp"

namespace tessaria {

namespace {

// Tested in this order: the first keyword the key contains gives its colour.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> keywordColors{{
    {"redstone", "#b8324a"}, {"glass", "#9dd8ff"},     {"ice", "#9dd8ff"},
    {"water", "#3b82f6"},    {"lava", "#f97316"},      {"magma", "#f97316"},
    {"grass", "#54a24b"},    {"leaves", "#54a24b"},    {"moss", "#54a24b"},
    {"dirt", "#8b5a2b"},     {"sand", "#d8c27a"},      {"stone", "#8b929a"},
    {"deepslate", "#59616a"}, {"brick", "#b85b42"},    {"terracotta", "#b85b42"},
    {"wood", "#9a6a3a"},     {"log", "#9a6a3a"},       {"planks", "#9a6a3a"},
    {"wool", "#e7e5e4"},     {"concrete", "#e7e5e4"},  {"quartz", "#e7e5e4"},
    {"black", "#242124"},    {"obsidian", "#242124"},  {"gold", "#f5c542"},
    {"yellow", "#f5c542"},   {"diamond", "#42d1c7"},   {"cyan", "#42d1c7"},
    {"red", "#b8324a"},      {"crimson", "#b8324a"},
}};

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
  for (const auto& [keyword, color] : keywordColors) {
    if (lowered.find(keyword) != std::string::npos) return std::string(color);
  }
  // A signed 64-bit hash that wraps, kept in unsigned arithmetic so that the wrap is defined.
  std::uint64_t h = 0;
  forEachScalar(lowered, [&h](std::int32_t scalar, std::string_view) {
    h = h * 31 + static_cast<std::uint64_t>(static_cast<std::int64_t>(scalar));
  });
  const std::uint64_t magnitude = (h >> 63) != 0 ? ~h + 1 : h;
  return "hsl(" + std::to_string(magnitude % 360) + " 38% 58%)";
}

}  // namespace tessaria
