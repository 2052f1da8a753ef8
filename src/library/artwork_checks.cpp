/*
 * Sorts out which old covers are worth drawing again and replaces a record's render cache. The
 * functions keep no state between calls and do not call one another, so they may be used in any
 * order. The cover test works on a small thumbnail held in memory and answers false when there is
 * nothing to measure, while the writer lets its write error through to the caller.
 */
#include "library/artwork_checks.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/block_id.hpp"
#include "library/cover_store.hpp"
#include "platform/files.hpp"

namespace Tessaria::ArtworkChecks {

bool isChestBlock(std::string_view state) {
  static constexpr std::array<std::string_view, 11> chests = {
      "minecraft:chest",
      "minecraft:trapped_chest",
      "minecraft:ender_chest",
      "minecraft:copper_chest",
      "minecraft:exposed_copper_chest",
      "minecraft:weathered_copper_chest",
      "minecraft:oxidized_copper_chest",
      "minecraft:waxed_copper_chest",
      "minecraft:waxed_exposed_copper_chest",
      "minecraft:waxed_weathered_copper_chest",
      "minecraft:waxed_oxidized_copper_chest",
  };
  // Declared before the name and kept until the loop ends, because the view may point into it.
  std::string storage;
  const std::string_view name = canonicalBlockNameView(state, storage);
  // Whole names are compared, so "minecraft:chest_minecart" does not pass for a chest.
  for (std::string_view chest : chests) {
    if (name == chest) return true;
  }
  return false;
}

bool isLowContrastCover(const std::filesystem::path& cover, const std::filesystem::path& folder) {
  constexpr std::int32_t side = 32;
  constexpr int similarDistance = 24;
  constexpr double brightMean = 215;
  constexpr double flatShare = 0.75;
  constexpr double lowDeviation = 18;
  const std::optional<Image> thumbnail = CoverStore::readThumbnail(cover.string(), folder, side);
  if (!thumbnail) return false;
  const std::size_t count =
      static_cast<std::size_t>(thumbnail->width) * static_cast<std::size_t>(thumbnail->height);
  // Four bytes per pixel are read below. An empty picture would also have no first pixel and would
  // divide by zero.
  if (count == 0 || thumbnail->pixels.size() < count * 4) return false;
  // Premultiplied colours are the picture drawn over black.
  const std::uint8_t* pixels = thumbnail->pixels.data();
  const int r0 = pixels[0];
  const int g0 = pixels[1];
  const int b0 = pixels[2];
  std::size_t similar = 0;
  double sum = 0;
  double squares = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int r = pixels[i * 4];
    const int g = pixels[i * 4 + 1];
    const int b = pixels[i * 4 + 2];
    if (std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) <= similarDistance) ++similar;
    // The weights add up to 1, so a grey of 210 has luminance 210 and misses the bright limit of
    // 215.
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    sum += luminance;
    squares += luminance * luminance;
  }
  const double n = static_cast<double>(count);
  const double mean = sum / n;
  const double share = static_cast<double>(similar) / n;
  if (!(mean > brightMean && share > flatShare)) return false;
  // Rounding can push the variance of a plain cover just below zero. Its root would be NaN, which
  // compares false, and an all-white cover would not be reported.
  const double variance = std::max(0.0, squares / n - mean * mean);
  return std::sqrt(variance) < lowDeviation;
}

void writeRenderCache(std::string_view bytes, const std::filesystem::path& renderCache) {
  writeFileAtomically(renderCache, bytes);
  // Only the last extension changes: "Castle.render-v263.tsf" gives
  // "Castle.render-v263.tsmesh.json".
  std::filesystem::path oldMeshCache = renderCache;
  oldMeshCache.replace_extension("tsmesh.json");
  std::error_code ignored;
  // A missing mesh cache is the usual case, and a failed removal does not undo the new cache, so
  // the error is dropped.
  std::filesystem::remove(oldMeshCache, ignored);
}

}  // namespace Tessaria::ArtworkChecks
