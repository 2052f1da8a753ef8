/*
 * Carries banners between a Java block state with its optional entity, the BedrockBanner value,
 * the Bedrock compound, the preview state and JSON. The way out of Java is strict: fromJava and
 * the compound writers end in refuseBanner for data they cannot carry. The way back is lenient:
 * previewBannerBlock drops layers it cannot read and sets the unknown mark. fromJava refuses that
 * mark, so a preview that lost data is not converted as if it were complete. Layers travel in the
 * preview as one property text, which has to read back exactly as written.
 */
#include "blockentities/banners.hpp"

#include <nlohmann/json.hpp>

#include "blockentities/compound_rules.hpp"
#include "blockentities/dye_colors.hpp"
#include "core/block_id.hpp"
#include "core/json_coding.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

// The layers and unknown names are both written by the preview functions and read by fromJava, so
// the two sides have to share one spelling. The facing name is only written here.
constexpr std::string_view layersProperty = "preview_bedrock_banner_layers";
constexpr std::string_view unknownProperty = "preview_bedrock_banner_unknown";
constexpr std::string_view facingProperty = "preview_bedrock_banner_facing";

// Being noreturn, it lets callers dereference an optional or iterator right after the check that
// would have refused it.
[[noreturn]] void refuseBanner() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.banner");
}

bool isPatternName(std::string_view name) {
  return bannerPatternCodeByName().contains(std::string(name));
}

// An empty text gives one empty piece and "a~" gives "a" and "", so a stray separator shows up in
// the result. The pieces are views into `text`, which has to outlive them.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

std::vector<BedrockBanner::Layer> layersFromProperty(std::string_view value) {
  if (value.empty()) refuseBanner();
  std::vector<BedrockBanner::Layer> layers;
  for (const std::string_view piece : splitKeepingEmpty(value, '~')) {
    const std::vector<std::string_view> parts = splitKeepingEmpty(piece, '.');
    // The count is tested first because parts[0] and parts[1] are read only when both exist.
    // "stripe_top.red~" fails here: its second piece is empty and splits into one part.
    // "stripe_top.red.x" splits into three.
    if (parts.size() != 2 || !isPatternName(parts[0]) || !bannerColorIndex(parts[1])) {
      refuseBanner();
    }
    layers.push_back({std::string(parts[0]), std::string(parts[1])});
  }
  return layers;
}

}  // namespace

const BlockTableMap<std::string>& bannerBlockColors() {
  static const BlockTableMap<std::string> colors = [] {
    BlockTableMap<std::string> map;
    for (const std::string_view dye : bannerColorNames) {
      map.emplace("minecraft:" + std::string(dye) + "_banner", std::string(dye));
      map.emplace("minecraft:" + std::string(dye) + "_wall_banner", std::string(dye));
    }
    return map;
  }();
  return colors;
}

// Order and repeats matter: "border" stands here twice, in light_gray and in black, so the list
// cannot become a map keyed by pattern.
const std::vector<BedrockBanner::Layer>& ominousBannerLayers() {
  static const std::vector<BedrockBanner::Layer> layers{
      {"rhombus", "cyan"},        {"stripe_bottom", "light_gray"},
      {"stripe_center", "gray"},  {"border", "light_gray"},
      {"stripe_middle", "black"}, {"half_horizontal", "light_gray"},
      {"circle", "light_gray"},   {"border", "black"}};
  return layers;
}

BedrockBanner::Layer BedrockBanner::Layer::fromJava(const JavaNBT& javaLayer) {
  const JavaNBTCompound* layer = javaLayer.compoundValue();
  // Two entries here, and both named strings found below, leave no room for a third key.
  if (layer == nullptr || layer->size() != 2) refuseBanner();
  const auto pattern = layer->stringValue("pattern");
  const auto color = layer->stringValue("color");
  if (!pattern || !color || !bannerColorIndex(*color)) refuseBanner();
  std::string_view name = *pattern;
  // 10 is the length of "minecraft:". Another namespace stays in the name, so "other:creeper"
  // fails the pattern lookup.
  if (name.starts_with("minecraft:")) name.remove_prefix(10);
  if (!isPatternName(name)) refuseBanner();
  return {std::string(name), std::string(*color)};
}

// Looks both names up again because a banner can also be built directly or from JSON, where they
// are not checked. {"creeper", "lime"} becomes "Pattern" "cre" and "Color" 10.
JavaNBTCompound BedrockBanner::Layer::bedrockCompound() const {
  const auto code = bannerPatternCodeByName().find(pattern);
  const std::optional<std::size_t> index = bannerColorIndex(color);
  if (code == bannerPatternCodeByName().end() || !index) refuseBanner();
  JavaNBTCompound compound;
  compound.set("Pattern", JavaNBT::ofString(code->second));
  compound.set("Color", JavaNBT::ofInt(static_cast<std::int32_t>(*index)));
  return compound;
}

std::optional<BedrockBanner> BedrockBanner::fromJava(
    std::string_view blockState, const std::optional<MinecraftBlockEntityData>& entity) {
  const std::string name = canonicalBlockName(blockState);
  const auto base = bannerBlockColors().find(name);
  // This return comes before the first refusal, so a block that is no banner gives none whatever
  // its properties hold.
  if (base == bannerBlockColors().end()) return std::nullopt;
  // The presence of the mark counts, not its value: "=false" is refused too.
  if (blockStateValue(unknownProperty, blockState)) refuseBanner();
  std::vector<Layer> previewLayers;
  if (const auto value = blockStateValue(layersProperty, blockState)) {
    previewLayers = layersFromProperty(*value);
  } else {
    // The key written without a value ("...layers=]") is an empty value, not an absent one.
    for (const std::string_view key : blockStateKeyOrder(blockState)) {
      if (key == layersProperty) refuseBanner();
    }
  }
  if (!entity) return BedrockBanner{base->second, std::move(previewLayers)};

  const MinecraftJavaStateRegistry* registry =
      MinecraftJavaStateRegistry::registry(entity->dataVersion);
  if (registry == nullptr) refuseBanner();
  const auto block = registry->blocks.find(name);
  if (block == registry->blocks.end() || block->second.blockEntity != "minecraft:banner") {
    refuseBanner();
  }
  const JavaNBTCompound compound = blockEntityRootCompound(*entity);
  if (compound.stringValue("id") != "minecraft:banner" ||
      !hasOnlyKeys(compound, {"id", "x", "y", "z", "patterns", "components"}) ||
      (compound.contains("components") && !isEmptyCompoundEntry(compound, "components"))) {
    refuseBanner();
  }
  const JavaNBT* patterns = compound.find("patterns");
  // A missing list and an empty one differ. With the property "creeper.lime", a missing "patterns"
  // keeps that layer, while an empty list fails the comparison below and is refused.
  if (patterns == nullptr) return BedrockBanner{base->second, std::move(previewLayers)};
  const auto elements = patterns->listValue();
  const std::uint8_t tag = patterns->listElementTag();
  // An empty list may carry the end tag as its element type; a list with elements has to be tagged
  // compound.
  if (!elements || !(tag == static_cast<std::uint8_t>(NBTTag::compound) ||
                     (tag == static_cast<std::uint8_t>(NBTTag::end) && elements->empty()))) {
    refuseBanner();
  }
  std::vector<Layer> layers;
  layers.reserve(elements->size());
  for (const JavaNBT& element : *elements) layers.push_back(Layer::fromJava(element));
  if (!previewLayers.empty() && previewLayers != layers) refuseBanner();
  return BedrockBanner{base->second, std::move(layers)};
}

JavaNBTCompound BedrockBanner::blockEntityCompound(const V3i& position) const {
  const std::optional<std::size_t> base = bannerColorIndex(color);
  if (!base) refuseBanner();
  JavaNBTCompound compound;
  // The position error is replaced so that a coordinate out of range is reported like the other
  // banner refusals.
  try {
    setBlockEntityPosition(compound, position);
  } catch (const MinecraftNBTError&) {
    refuseBanner();
  }
  std::vector<JavaNBT> patterns;
  patterns.reserve(layers.size());
  for (const Layer& layer : layers)
    patterns.push_back(JavaNBT::ofCompound(layer.bedrockCompound()));
  compound.set("id", JavaNBT::ofString("Banner"));
  compound.set("isMovable", JavaNBT::ofByte(1));
  compound.set("Base", JavaNBT::ofInt(static_cast<std::int32_t>(*base)));
  compound.set("Type", JavaNBT::ofInt(0));
  compound.set("Patterns", JavaNBT::ofList(NBTTag::compound, std::move(patterns)));
  return compound;
}

// The inverse of layersFromProperty, which holds as long as names contain neither "~" nor ".". No
// layers give an empty text, which fromJava refuses, so previewWallBannerBlock removes the
// property in that case.
std::string bannerLayersPropertyValue(const std::vector<BedrockBanner::Layer>& layers) {
  std::string value;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (i > 0) value.push_back('~');
    value += layers[i].pattern;
    value.push_back('.');
    value += layers[i].color;
  }
  return value;
}

bool isBedrockBannerBlock(std::string_view name) noexcept {
  return name == "minecraft:standing_banner" || name == "minecraft:wall_banner";
}

std::string previewWallBannerBlock(std::string_view javaState, std::string_view bedrockState,
                                   std::string_view dye,
                                   const std::vector<BedrockBanner::Layer>& layers) {
  // Only the properties of `javaState` are kept; its block name is replaced.
  // "minecraft:black_banner[rotation=4]" with the dye "red" gives
  // "minecraft:red_banner[rotation=4]".
  BlockStateProperties properties = parseBlockStateProperties(javaState);
  properties.erase(std::string(unknownProperty));
  if (layers.empty()) {
    properties.erase(std::string(layersProperty));
  } else {
    properties.insert_or_assign(std::string(layersProperty), bannerLayersPropertyValue(layers));
  }
  const bool wall = canonicalBlockName(bedrockState) == "minecraft:wall_banner";
  if (wall) {
    const auto facing = blockStateValue("facing_direction", bedrockState);
    if (facing && (*facing == "0" || *facing == "1")) {
      properties.insert_or_assign(std::string(facingProperty), std::string(*facing));
    }
  }
  const std::string name = "minecraft:" + std::string(dye) + (wall ? "_wall_banner" : "_banner");
  return formatPreviewState(name, properties);
}

std::optional<std::string> previewBannerBlock(std::string_view bedrockState,
                                              std::string_view javaState,
                                              const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "Banner") return std::nullopt;
  const std::optional<std::int64_t> base = integerEntry(compound, "Base");
  // The range check also guards the index into bannerColorNames below.
  if (!base || *base < 0 || *base > 15) return std::nullopt;

  // From here on a problem only clears `known`; reading goes on, so the preview shows as much as
  // can be read.
  bool known =
      hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "Base", "Type", "Patterns"});
  const std::optional<std::int64_t> type = integerEntry(compound, "Type");
  // An absent "Type" or "isMovable" is accepted. One that is present but no integer gives an empty
  // optional, which compares unequal to the number and so clears `known`.
  if (compound.contains("Type") && type != 0) known = false;
  if (compound.contains("isMovable") && integerEntry(compound, "isMovable") != 1) known = false;

  std::vector<BedrockBanner::Layer> layers;
  if (const JavaNBT* patterns = compound.find("Patterns")) {
    const auto elements = patterns->listValue();
    if (!elements) {
      known = false;
    } else {
      for (const JavaNBT& element : *elements) {
        const JavaNBTCompound* layer = element.compoundValue();
        if (layer == nullptr || layer->empty()) {
          known = false;
          continue;
        }
        const auto code = layer->stringValue("Pattern");
        // A missing code is turned into the end iterator, so the single test below covers both
        // missing and unknown codes.
        const auto pattern =
            code ? bannerPatternCodes().find(std::string(*code)) : bannerPatternCodes().end();
        const std::optional<std::int64_t> color = integerEntry(*layer, "Color");
        if (pattern == bannerPatternCodes().end() || !color || *color < 0 || *color > 15) {
          known = false;
          continue;
        }
        if (!hasOnlyKeys(*layer, {"Pattern", "Color"})) known = false;
        layers.push_back(
            {pattern->second, std::string(bannerColorNames[static_cast<std::size_t>(*color)])});
      }
    }
  }

  std::string result;
  // Type 1 ignores the "Base" and "Patterns" read above. `known` is already false here, because
  // the type is not 0.
  if (type == 1) {
    result = previewWallBannerBlock(javaState, bedrockState, "white", ominousBannerLayers());
  } else {
    result = previewWallBannerBlock(javaState, bedrockState,
                                    bannerColorNames[static_cast<std::size_t>(*base)], layers);
  }
  if (known) return result;
  // The mark is added last, since previewWallBannerBlock erases it from the properties it is
  // given.
  BlockStateProperties properties = parseBlockStateProperties(result);
  properties.insert_or_assign(std::string(unknownProperty), "true");
  return formatPreviewState(canonicalBlockName(result), properties);
}

nlohmann::json toJson(const BedrockBanner& banner) {
  // Starts as an array because a default json value is null: a banner without layers would then be
  // stored in a form that bedrockBannerFromJson rejects.
  nlohmann::json layers = nlohmann::json::array();
  for (const BedrockBanner::Layer& layer : banner.layers) {
    layers.push_back({{"pattern", layer.pattern}, {"color", layer.color}});
  }
  return nlohmann::json{{"color", banner.color}, {"layers", std::move(layers)}};
}

// Checks the shape only. An unknown dye or pattern name loads and is refused later, when
// blockEntityCompound is written.
BedrockBanner bedrockBannerFromJson(const nlohmann::json& json) {
  BedrockBanner banner;
  banner.color = requireString(json, "color");
  const nlohmann::json& layers = requireMember(json, "layers");
  if (!layers.is_array()) throw JSONDecodingError("layers");
  for (const nlohmann::json& layer : layers) {
    banner.layers.push_back({requireString(layer, "pattern"), requireString(layer, "color")});
  }
  return banner;
}

}  // namespace Tessaria
