/*
 * Turns average colours into sort keys and orders block options by them. colorSorted looks up each
 * option's entry and has averageColorSortKey build its key, which calls colorFamily only for
 * colours that are not neutral. colorSortPrecedes then compares two options by those keys. The
 * functions share no state.
 */
#include "catalog/color_order.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/ascii.hpp"

namespace Tessaria {
namespace {

// Case-insensitive order of plain ASCII names; other bytes compare by value.
bool caseInsensitiveLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The unsigned casts make bytes from 0x80 up sort after ASCII, even where char is signed.
    return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
  });
}

}  // namespace

std::int64_t colorFamily(double hue, double saturation, double lightness) {
  if ((hue >= 0 && hue < 0.035) || (hue >= 0.955 && hue <= 1)) return 1;
  if (hue >= 0.035 && hue < 0.12) return 2;
  if (hue >= 0.12 && hue < 0.19) return 3;
  if (hue >= 0.19 && hue < 0.42) return 4;
  if (hue >= 0.42 && hue < 0.53) return 5;
  if (hue >= 0.53 && hue < 0.7) return 6;
  if (hue >= 0.7 && hue < 0.82) return 7;
  // Reached by hues from 0.82 up to 0.955, which no band above takes. For example (115, 85, 102)
  // has hue 0.906, lightness 0.39 and saturation 0.26, so it joins family 2.
  if (lightness < 0.42 && saturation < 0.3) return 2;
  return 8;
}

AverageColorSortKey averageColorSortKey(const std::optional<BlockCatalogEntry::RGBA>& color) {
  if (!color) return {};
  const double r = static_cast<double>(color->r) / 255.0;
  const double g = static_cast<double>(color->g) / 255.0;
  const double b = static_cast<double>(color->b) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double delta = max - min;
  // Black has max 0; without the guard 0/0 would give a NaN saturationRank, and two blacks would
  // never fall through to their names.
  const double saturation = max != 0 ? delta / max : 0;
  const double lightness = (max + min) * 0.5;
  double hue = 0;
  if (delta != 0) {
    if (max == r) {
      hue = std::fmod((g - b) / delta, 6.0) / 6.0;
      // A red maximum with b above g gives a negative hue, wrapped to the top of the range: (115,
      // 85, 102) gives -17/30/6 = -0.094, so 0.906.
      if (hue < 0) hue += 1;
    } else if (max == g) {
      hue = ((b - r) / delta + 2) / 6;
    } else {
      hue = ((r - g) / delta + 4) / 6;
    }
  }
  AverageColorSortKey key;
  key.hasColor = true;
  key.lightnessRank = 1 - lightness;
  // The last test also takes light tints: (255, 190, 190) has saturation 0.25 but lightness 0.87,
  // so it counts as neutral.
  if (delta <= 0.11 || saturation <= 0.18 || (lightness >= 0.78 && saturation <= 0.34)) {
    key.family = 0;
    key.tone = lightness >= 0.82   ? 0
               : lightness >= 0.64 ? 1
               : lightness >= 0.42 ? 2
               : lightness >= 0.22 ? 3
                                   : 4;
    // One shared hue lets neutrals of the same tone go straight on to lightnessRank.
    key.hue = 0;
    key.saturationRank = saturation;
  } else {
    key.family = colorFamily(hue, saturation, lightness);
    // These limits sit lower than the neutral ones: lightness 0.8 is tone 0 here but tone 1 for a
    // neutral.
    key.tone = lightness >= 0.78   ? 0
               : lightness >= 0.58 ? 1
               : lightness >= 0.38 ? 2
               : lightness >= 0.2  ? 3
                                   : 4;
    key.hue = hue;
    key.saturationRank = 1 - saturation;
  }
  return key;
}

bool colorSortPrecedes(const BlockOption& a, const AverageColorSortKey& aKey, const BlockOption& b,
                       const AverageColorSortKey& bKey) {
  if (aKey.hasColor != bKey.hasColor) return aKey.hasColor;
  if (aKey.family != bKey.family) return aKey.family < bKey.family;
  if (aKey.tone != bKey.tone) return aKey.tone < bKey.tone;
  if (aKey.hue != bKey.hue) return aKey.hue < bKey.hue;
  if (aKey.lightnessRank != bKey.lightnessRank) return aKey.lightnessRank < bKey.lightnessRank;
  if (aKey.saturationRank != bKey.saturationRank) return aKey.saturationRank < bKey.saturationRank;
  return caseInsensitiveLess(a.name, b.name);
}

std::vector<BlockOption> colorSorted(const std::vector<BlockOption>& options,
                                     const BlockCatalogEntries& entries) {
  std::vector<AverageColorSortKey> keys;
  keys.reserve(options.size());
  for (const BlockOption& option : options) {
    const auto entry = entries.find(option.id);
    // An id without an entry gets the same key as an entry without a colour.
    keys.push_back(
        averageColorSortKey(entry == entries.end() ? std::nullopt : entry->second.avgColor));
  }
  std::vector<std::size_t> order(options.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices keeps options and keys aligned while the comparison reads both.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return colorSortPrecedes(options[a], keys[a], options[b], keys[b]);
  });
  std::vector<BlockOption> sorted;
  sorted.reserve(options.size());
  for (std::size_t index : order) sorted.push_back(options[index]);
  return sorted;
}

}  // namespace Tessaria
