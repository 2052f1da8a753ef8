// The vocabulary of banner textures: dye colours, pattern names and legacy codes, the pixel masks
// of the emblem patterns, the reading of one pattern layer of a banner's block-entity data into a
// layer key ("stripe_top.red"), and the bounded cache of composed banner textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "java/block_tables.hpp"
#include "meshing/core/cost_limited_cache.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/image.hpp"

namespace Tessaria {

// The sixteen dye colours, "white" (0) to "black" (15), in the game's order.
const std::vector<std::string>& dyeColorNames();
// The 43 pattern names, "base" among them.
const BlockTableSet& bannerPatternNames();
// The legacy pattern codes: the 42 codes of bannerPatternCodes and "b" for "base".
const std::unordered_map<std::string, std::string>& bannerPatternCodesWithBase();
// Rows of eleven characters, "#" covered, top row first, for the seven emblem patterns
// ("creeper", "skull", "flower", "flow", "guster", "piglin", "mojang").
const std::unordered_map<std::string, std::vector<std::string>>& bannerEmblemMasks();

// The layer key (pattern name, ".", colour) of one entry of a banner's pattern list: a modern
// entry (listed under "patterns": "pattern" a string or a compound's "asset_id", in the
// "minecraft" namespace, and "color" a dye name) or a legacy one (under "Patterns": a code in
// "Pattern" and an integer "Color" 0 to 15). None for anything else or an unknown pattern.
std::optional<std::string> bannerPatternLayers(const JavaNBT& layer, bool modern);

// The pixels of a 64 × 64 image as 16,384 bytes, rows from the top, RGBA with premultiplied
// alpha; none for an image of any other size.
std::optional<std::vector<std::uint8_t>> bannerCompositionHelper(const Image& image);

namespace Meshing {

// One composed banner texture and the textures it was composed from, held so that their
// identities in the cache's key stay unique while the entry lives.
struct PreviewBannerTextureValue {
  std::vector<std::shared_ptr<const Image>> sources;
  Image image;
};

// Composed banner textures by key, bounded by an entry count and a total cost.
class BannerTextureCache : public CostLimitedCache<std::string, const PreviewBannerTextureValue> {
 public:
  using CostLimitedCache::CostLimitedCache;
  std::shared_ptr<const PreviewBannerTextureValue> find(std::string_view key) {
    return CostLimitedCache::find(std::string(key));
  }
};

// The cost the composition stores each texture with (a 64 × 64 RGBA image).
inline constexpr std::size_t bannerTextureCost = 16'384;

// The process-wide cache: at most 128 textures and 4 MiB of cost.
BannerTextureCache& bannerTextureCache();

}  // namespace Meshing
}  // namespace Tessaria
