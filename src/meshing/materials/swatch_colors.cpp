/*
 * Turns a material key into a CSS colour. The text kept from the key is lower-cased and searched
 * for the keywords in table order; when none is found, its characters are hashed to a hue of 0 to
 * 359, so equal texts get equal colours.
 */
#include "meshing/materials/swatch_colors.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/ascii.hpp"
#include "core/material_key.hpp"
#include "core/utf8.hpp"

namespace Tessaria::Materials {

namespace {

// Order matters because matching is by substring: redstone must come before stone and red, and
// sandstone takes the colour of sand, not of stone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> keywords{{
    {"redstone", "#b8324a"},  {"glass", "#9dd8ff"},    {"ice", "#9dd8ff"},
    {"water", "#3b82f6"},     {"lava", "#f97316"},     {"magma", "#f97316"},
    {"grass", "#54a24b"},     {"leaves", "#54a24b"},   {"moss", "#54a24b"},
    {"dirt", "#8b5a2b"},      {"sand", "#d8c27a"},     {"stone", "#8b929a"},
    {"deepslate", "#59616a"}, {"brick", "#b85b42"},    {"terracotta", "#b85b42"},
    {"wood", "#9a6a3a"},      {"log", "#9a6a3a"},      {"planks", "#9a6a3a"},
    {"wool", "#e7e5e4"},      {"concrete", "#e7e5e4"}, {"quartz", "#e7e5e4"},
    {"black", "#242124"},     {"obsidian", "#242124"}, {"gold", "#f5c542"},
    {"yellow", "#f5c542"},    {"diamond", "#42d1c7"},  {"cyan", "#42d1c7"},
    {"red", "#b8324a"},       {"crimson", "#b8324a"},
}};

// The key's state, else its part, else the whole text (a key of neither, such as "|").
std::string_view keptText(std::string_view text, const MaterialKey& key) {
  if (!key.state().raw().empty()) return key.state().raw();
  if (key.hasPart()) return key.part();
  return text;
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> materialKeywordColors() {
  return keywords;
}

std::string materialSwatchColor(std::string_view materialKey) {
  // The parsed key is a temporary and keptText may return a view into it; the lower-cased copy is
  // made before it goes away.
  const std::string text =
      asciiLowercased(keptText(materialKey, MaterialKey::parse(materialKey)));
  for (const auto& [keyword, colour] : keywords) {
    if (text.find(keyword) != std::string::npos) return std::string(colour);
  }
  // h × 31 + c over the scalars, wrapping in 64 bits; a byte that starts no scalar counts as
  // U+FFFD.
  std::uint64_t h = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = nextUTF8Scalar(text, at);
    std::uint64_t c = 0xFFFD;
    if (scalar) {
      c = *scalar;
    } else {
      // Without a scalar the loop itself steps on by one byte, or it would not end.
      ++at;
    }
    h = h * 31 + c;
  }
  // The signed value can be negative. The remainder is taken first and lies within ±359, so llabs
  // cannot overflow.
  const auto hue = std::llabs(static_cast<std::int64_t>(h) % 360);
  return "hsl(" + std::to_string(hue) + " 38% 58%)";
}

}  // namespace Tessaria::Materials
