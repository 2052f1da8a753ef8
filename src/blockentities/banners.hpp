// Banners: the base colour (in the Java block name, the Bedrock "Base") and the ordered pattern
// layers (Java "patterns", Bedrock "Patterns", the preview property
// "preview_bedrock_banner_layers"), carried as data between the editions and read back from
// Bedrock for previews.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockBanner {
  struct Layer {
    std::string pattern;  // the Java pattern name without namespace ("stripe_top")
    std::string color;    // a dye name of bannerColorNames
    bool operator==(const Layer&) const = default;

    // One element of the Java "patterns" list: exactly "pattern" (namespaced "minecraft:" or
    // bare) and "color". Refuses anything else with the banner error.
    static Layer fromJava(const JavaNBT& javaLayer);
    // {"Pattern" code, "Color" index}; the banner error for an unknown pattern or colour.
    JavaNBTCompound bedrockCompound() const;
  };

  std::string color;
  std::vector<Layer> layers;
  bool operator==(const BedrockBanner&) const = default;

  // The banner of a Java banner block with its optional entity; none when the block is no banner.
  // Refuses, with MinecraftNBTError::unsupported carrying "worldError.bedrock.banner", a block
  // marked "preview_bedrock_banner_unknown", a layers property that does not read, an entity of
  // a data version without a registry or of another id, extra keys, non-empty "components", a
  // "patterns" that is no list of compounds, and layers that differ from the property's. Errors
  // reading the record pass on.
  static std::optional<BedrockBanner> fromJava(
      std::string_view blockState, const std::optional<MinecraftBlockEntityData>& entity);

  // {"id" "Banner", position, "isMovable" 1, "Base", "Type" 0, "Patterns"}; the banner error for
  // an unknown colour or pattern and for a coordinate outside int32.
  JavaNBTCompound blockEntityCompound(const V3i& position) const;
};

// Java banner block name ("minecraft:red_banner", "minecraft:red_wall_banner") to its dye.
const BlockTableMap<std::string>& bannerBlockColors();
// The eight layers shown for a Bedrock banner of "Type" 1.
const std::vector<BedrockBanner::Layer>& ominousBannerLayers();

// pattern.colour pieces joined with "~" ("stripe_top.red~border.black").
std::string bannerLayersPropertyValue(const std::vector<BedrockBanner::Layer>& layers);

// "minecraft:standing_banner" and "minecraft:wall_banner".
bool isBedrockBannerBlock(std::string_view name) noexcept;

// The application's banner state: `javaState`'s properties without the unknown mark, the layers
// property (removed when there are none), "preview_bedrock_banner_facing" for a Bedrock wall
// banner facing down or up, under the dye's banner or wall banner name.
std::string previewWallBannerBlock(std::string_view javaState, std::string_view bedrockState,
                                   std::string_view dye,
                                   const std::vector<BedrockBanner::Layer>& layers);
// The preview of a Bedrock banner with its compound: none for another id or a "Base" that is no
// integer 0 to 15; marked "preview_bedrock_banner_unknown" when some data does not read (the
// ominous banner always). Never throws.
std::optional<std::string> previewBannerBlock(std::string_view bedrockState,
                                              std::string_view javaState,
                                              const JavaNBTCompound& compound);

// Stored forms {"color", "layers": [{"pattern", "color"}]}; every key required.
nlohmann::json toJson(const BedrockBanner& banner);
BedrockBanner bedrockBannerFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockBanner> {
  std::size_t operator()(const Tessaria::BedrockBanner& banner) const noexcept {
    std::size_t seed = std::hash<std::string>{}(banner.color);
    const auto mix = [&seed](std::size_t value) {
      seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(banner.layers.size());
    for (const auto& layer : banner.layers) {
      mix(std::hash<std::string>{}(layer.pattern));
      mix(std::hash<std::string>{}(layer.color));
    }
    return seed;
  }
};
