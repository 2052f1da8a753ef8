#include "java/frames_and_banners.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "core/direction.hpp"
#include "java/decimal_text.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {
namespace {

// By Bedrock "facing_direction" 0 to 5.
constexpr std::array<std::string_view, 6> wallSignFacing{"north", "north", "north",
                                                         "south", "west",  "east"};
constexpr std::array<std::string_view, 6> ceilingSignRotation{"8", "8", "8", "0", "4", "12"};

constexpr std::string_view blockPropertyPrefix = "preview_block_";

// The shared ending of every formatter here: keys sorted, "minecraft:" when no colon is left.
std::string formatted(std::string_view name, const BlockStateProperties& properties) {
  return withDefaultNamespace(formatBlockState(name, properties));
}

std::optional<std::string_view> valueOf(const BlockStateProperties& properties,
                                        std::string_view key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  return std::string_view(found->second);
}

bool isTrueOrFalse(std::optional<std::string_view> value) {
  return value == "true" || value == "false";
}

std::optional<std::int64_t> integerTag(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  return value != nullptr ? value->integerValue() : std::nullopt;
}

const MinecraftJavaStateRegistry::Entry* registryEntry(const MinecraftJavaStateRegistry* registry,
                                                       std::string_view itemID) {
  if (registry == nullptr) return nullptr;
  const auto entry = registry->blocks.find(itemID);
  return entry != registry->blocks.end() ? &entry->second : nullptr;
}

bool allows(const MinecraftJavaStateRegistry::Entry& entry, std::string_view key,
            std::string_view value) {
  const auto allowed = entry.properties.find(key);
  if (allowed == entry.properties.end()) return false;
  return std::find(allowed->second.begin(), allowed->second.end(), value) != allowed->second.end();
}

// The representatives of `catalog`: the cached map when it is the process-wide catalog.
const std::unordered_map<std::int64_t, std::string>& representativesOf(
    const TessariaFrameItemCatalog& catalog,
    std::optional<std::unordered_map<std::int64_t, std::string>>& ownCopy) {
  const auto& loaded = BlockTable<TessariaFrameItemCatalog>::shared();
  if (loaded && &*loaded == &catalog) return frameItemRepresentatives();
  ownCopy = frameItemRepresentatives(catalog);
  return *ownCopy;
}

}  // namespace

bool isItemFrameState(std::string_view state) {
  return state == "minecraft:item_frame" || state == "minecraft:glow_item_frame" ||
         state.starts_with("minecraft:item_frame[") ||
         state.starts_with("minecraft:glow_item_frame[");
}

std::optional<std::string> previewHangingSignState(bool waterlogged,
                                                   std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!name.ends_with("_hanging_sign") || name.ends_with("_wall_hanging_sign")) return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(bedrockState);
  if (properties.empty()) return std::nullopt;

  const std::optional<std::string_view> facingText = valueOf(properties, "facing_direction");
  if (!facingText) return std::nullopt;
  const std::optional<std::int64_t> facing = readDecimalText(*facingText);
  if (!facing || *facing < 0 || *facing > 5) return std::nullopt;
  const std::optional<std::string_view> angleText = valueOf(properties, "ground_sign_direction");
  if (!angleText) return std::nullopt;
  const std::optional<std::int64_t> angle = readDecimalText(*angleText);
  if (!angle || *angle < 0 || *angle > 15) return std::nullopt;
  const std::optional<std::string_view> attached = valueOf(properties, "attached_bit");
  const std::optional<std::string_view> hanging = valueOf(properties, "hanging");
  if (!isTrueOrFalse(attached) || !isTrueOrFalse(hanging)) return std::nullopt;

  BlockStateProperties preview;
  preview.emplace("waterlogged", waterlogged ? "true" : "false");
  preview.emplace("preview_bedrock_hanging_facing", *facingText);
  preview.emplace("preview_bedrock_hanging_angle", *angleText);
  preview.emplace("preview_bedrock_hanging_attached", *attached);
  const auto index = static_cast<std::size_t>(*facing);
  if (*hanging == "false") {
    const std::string wallName =
        name.substr(0, name.size() - std::string_view("hanging_sign").size()) + "wall_hanging_sign";
    preview.emplace("facing", wallSignFacing[index]);
    return formatted(wallName, preview);
  }
  preview.emplace("attached", *attached);
  preview.emplace("rotation", *attached == "true" ? *angleText : ceilingSignRotation[index]);
  return formatted(name, preview);
}

std::optional<std::string> bedrockHangingSignState(std::string_view previewState) {
  const std::string name = canonicalBlockName(previewState);
  if (!name.ends_with("_hanging_sign")) return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(previewState);
  const auto facing = valueOf(properties, "preview_bedrock_hanging_facing");
  const auto angle = valueOf(properties, "preview_bedrock_hanging_angle");
  const auto attached = valueOf(properties, "preview_bedrock_hanging_attached");
  const auto waterlogged = valueOf(properties, "waterlogged");
  if (!facing || !angle || !attached || !waterlogged) return std::nullopt;

  const bool isWall = name.ends_with("_wall_hanging_sign");
  const std::string bedrockName =
      isWall ? name.substr(0, name.size() - std::string_view("wall_hanging_sign").size()) +
                   "hanging_sign"
             : name;
  BlockStateProperties bedrock;
  bedrock.emplace("attached_bit", *attached);
  bedrock.emplace("hanging", isWall ? "false" : "true");
  bedrock.emplace("facing_direction", *facing);
  bedrock.emplace("ground_sign_direction", *angle);
  std::string result = formatted(bedrockName, bedrock);

  // Only a conversion that gives back exactly the same preview properties is lossless.
  const std::optional<std::string> back = previewHangingSignState(*waterlogged == "true", result);
  if (!back || parseBlockStateProperties(*back) != properties) return std::nullopt;
  return result;
}

bool hasInvalidItemIDCharacter(std::string_view itemID) {
  for (const char byte : itemID) {
    const bool valid = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '_' || byte == ':' || byte == '-' || byte == '.' || byte == '/';
    if (!valid) return true;
  }
  return false;
}

const std::unordered_map<std::string, std::string>& bannerPatternCodes() {
  static const std::unordered_map<std::string, std::string> codes{{"bl", "square_bottom_left"},
                                                                  {"br", "square_bottom_right"},
                                                                  {"tl", "square_top_left"},
                                                                  {"tr", "square_top_right"},
                                                                  {"bs", "stripe_bottom"},
                                                                  {"ts", "stripe_top"},
                                                                  {"ls", "stripe_left"},
                                                                  {"rs", "stripe_right"},
                                                                  {"cs", "stripe_center"},
                                                                  {"ms", "stripe_middle"},
                                                                  {"drs", "stripe_downright"},
                                                                  {"dls", "stripe_downleft"},
                                                                  {"ss", "small_stripes"},
                                                                  {"cr", "cross"},
                                                                  {"sc", "straight_cross"},
                                                                  {"bt", "triangle_bottom"},
                                                                  {"tt", "triangle_top"},
                                                                  {"bts", "triangles_bottom"},
                                                                  {"tts", "triangles_top"},
                                                                  {"ld", "diagonal_left"},
                                                                  {"rd", "diagonal_up_right"},
                                                                  {"lud", "diagonal_up_left"},
                                                                  {"rud", "diagonal_right"},
                                                                  {"mc", "circle"},
                                                                  {"mr", "rhombus"},
                                                                  {"vh", "half_vertical"},
                                                                  {"hh", "half_horizontal"},
                                                                  {"vhr", "half_vertical_right"},
                                                                  {"hhb", "half_horizontal_bottom"},
                                                                  {"bo", "border"},
                                                                  {"cbo", "curly_border"},
                                                                  {"bri", "bricks"},
                                                                  {"gra", "gradient"},
                                                                  {"gru", "gradient_up"},
                                                                  {"cre", "creeper"},
                                                                  {"sku", "skull"},
                                                                  {"flo", "flower"},
                                                                  {"moj", "mojang"},
                                                                  {"glb", "globe"},
                                                                  {"pig", "piglin"},
                                                                  {"gus", "guster"},
                                                                  {"flw", "flow"}};
  return codes;
}

const std::unordered_map<std::string, std::string>& bannerPatternCodeByName() {
  static const std::unordered_map<std::string, std::string> names = [] {
    std::unordered_map<std::string, std::string> inverse;
    for (const auto& [code, name] : bannerPatternCodes()) inverse.emplace(name, code);
    return inverse;
  }();
  return names;
}

std::unordered_map<std::int64_t, std::string> frameItemRepresentatives(
    const TessariaFrameItemCatalog& catalog) {
  std::vector<std::pair<std::string_view, std::int64_t>> sprites;
  sprites.reserve(catalog.sprites.size());
  for (const auto& [id, index] : catalog.sprites) sprites.emplace_back(id, index);
  // Byte order of UTF-8 text is code-point order.
  std::sort(sprites.begin(), sprites.end());
  std::unordered_map<std::int64_t, std::string> representatives;
  for (const auto& [id, index] : sprites) {
    if (catalog.models.contains(id)) continue;
    if (!representatives.contains(index) || id.starts_with("minecraft:wooden_") ||
        id == "minecraft:map") {
      representatives.insert_or_assign(index, std::string(id));
    }
  }
  return representatives;
}

const std::unordered_map<std::int64_t, std::string>& frameItemRepresentatives() {
  static const std::unordered_map<std::int64_t, std::string> representatives = [] {
    const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
    return catalog ? frameItemRepresentatives(*catalog)
                   : std::unordered_map<std::int64_t, std::string>{};
  }();
  return representatives;
}

std::string itemFramePreviewState(std::string_view state, const TessariaFrameItemCatalog& catalog,
                                  const MinecraftJavaStateRegistry* registry) {
  const BlockStateProperties properties = parseBlockStateProperties(state);
  BlockStateProperties output;
  const std::optional<std::string_view> facing = valueOf(properties, "facing");
  const bool knownFacing = facing && directionNamed(*facing);
  output.emplace("facing", knownFacing ? *facing : "north");
  for (const std::string_view flag :
       {"preview_invisible", "map", "preview_bedrock_frame_unknown"}) {
    if (valueOf(properties, flag) == "true") output.emplace(flag, "true");
  }

  std::optional<std::string_view> item = valueOf(properties, "preview_stack");
  if (!item) item = valueOf(properties, "preview_item");
  if (item) {
    const std::string itemID = withDefaultNamespace(std::string(*item));
    const auto sprite = catalog.sprites.find(itemID);
    if (sprite != catalog.sprites.end()) {
      const bool isModel = catalog.models.contains(itemID);
      if (itemID == "minecraft:filled_map") {
        output.insert_or_assign("map", "true");
        output.emplace("preview_stack", itemID);
      } else if (isModel) {
        output.emplace("preview_stack", itemID);
      } else {
        std::optional<std::unordered_map<std::int64_t, std::string>> ownCopy;
        const auto& representatives = representativesOf(catalog, ownCopy);
        const auto representative = representatives.find(sprite->second);
        output.emplace("preview_stack",
                       representative != representatives.end() ? representative->second : itemID);
      }
      if (isModel) {
        if (const auto* entry = registryEntry(registry, itemID)) {
          for (const auto& [key, allowedValues] : entry->properties) {
            const std::string previewKey = std::string(blockPropertyPrefix) + key;
            const auto value = valueOf(properties, previewKey);
            if (value && allows(*entry, key, *value)) output.emplace(previewKey, *value);
          }
        }
      }
      if (const auto rotationText = valueOf(properties, "preview_item_rotation")) {
        const auto rotation = readDecimalText(*rotationText);
        if (rotation && *rotation >= 0 && *rotation <= 7) {
          output.emplace("preview_item_rotation", std::to_string(*rotation));
        }
      }
    }
  }
  return formatted(canonicalBlockName(state), output);
}

std::string itemFramePreviewState(std::string_view state, const TessariaFrameItemCatalog& catalog) {
  return itemFramePreviewState(state, catalog, MinecraftJavaStateRegistry::current());
}

std::optional<std::string> itemFramePreviewStateFromNBT(
    std::string_view blockName, const JavaNBTCompound& entity,
    const TessariaFrameItemCatalog& catalog, const MinecraftJavaStateRegistry* registry) {
  const std::int64_t facing = integerTag(entity, "Facing").value_or(2);
  if (facing < 0 || facing > 5) return std::nullopt;
  BlockStateProperties properties;
  properties.emplace("facing", directionName(static_cast<Direction>(facing)));
  if (integerTag(entity, "Invisible") == 1) properties.emplace("preview_invisible", "true");

  const JavaNBT* itemTag = entity.find("Item");
  const JavaNBTCompound* item = itemTag != nullptr ? itemTag->compoundValue() : nullptr;
  const auto id = item != nullptr && !item->empty() ? item->stringValue("id") : nullptr;
  if (id != nullptr) {
    const JavaNBT* count = item->find("count");
    if (count == nullptr) count = item->find("Count");
    const std::optional<std::int64_t> countValue =
        count != nullptr ? count->integerValue() : std::nullopt;
    const bool skipped = *id == "minecraft:air" || (countValue && *countValue <= 0) ||
                         id->empty() || hasInvalidItemIDCharacter(*id);
    if (!skipped) {
      properties.emplace("preview_stack", *id);
      const std::int64_t rotation = integerTag(entity, "ItemRotation").value_or(0);
      properties.emplace("preview_item_rotation", std::to_string(rotation & 7));
      if (*id == "minecraft:filled_map") properties.emplace("map", "true");
      const JavaNBT* componentsTag = item->find("components");
      const JavaNBTCompound* components =
          componentsTag != nullptr ? componentsTag->compoundValue() : nullptr;
      const JavaNBT* blockStateTag =
          components != nullptr ? components->find("minecraft:block_state") : nullptr;
      const JavaNBTCompound* blockState =
          blockStateTag != nullptr ? blockStateTag->compoundValue() : nullptr;
      const auto* entry = blockState != nullptr ? registryEntry(registry, *id) : nullptr;
      if (entry != nullptr) {
        for (const auto& [key, value] : *blockState) {
          const auto text = value.stringValue();
          if (text != nullptr && allows(*entry, key, *text)) {
            properties.insert_or_assign(std::string(blockPropertyPrefix).append(key), *text);
          }
        }
      }
    }
  }
  return itemFramePreviewState(formatted(blockName, properties), catalog, registry);
}

std::optional<std::string> itemFramePreviewStateFromNBT(std::string_view blockName,
                                                        const JavaNBTCompound& entity,
                                                        const TessariaFrameItemCatalog& catalog) {
  return itemFramePreviewStateFromNBT(blockName, entity, catalog,
                                      MinecraftJavaStateRegistry::current());
}

JavaNBTCompound itemFrameEntityNBT(std::string_view state, const TessariaFrameItemCatalog& catalog,
                                   const MinecraftJavaStateRegistry* registry) {
  const BlockStateProperties properties =
      parseBlockStateProperties(itemFramePreviewState(state, catalog, registry));
  JavaNBTCompound entity;
  const std::string_view facing = valueOf(properties, "facing").value_or("north");
  const std::optional<Direction> direction = directionNamed(facing);
  entity.set("Facing",
             JavaNBT::ofByte(direction ? static_cast<std::int8_t>(*direction) : std::int8_t{2}));
  if (valueOf(properties, "preview_invisible") == "true") {
    entity.set("Invisible", JavaNBT::ofByte(1));
  }
  const std::optional<std::string_view> stack = valueOf(properties, "preview_stack");
  if (!stack) return entity;

  JavaNBTCompound item;
  item.set("id", JavaNBT::ofString(std::string(*stack)));
  item.set("count", JavaNBT::ofInt(1));
  JavaNBTCompound blockState;
  for (const auto& [key, value] : properties) {
    if (key.starts_with(blockPropertyPrefix)) {
      blockState.set(key.substr(blockPropertyPrefix.size()), JavaNBT::ofString(value));
    }
  }
  if (!blockState.empty()) {
    JavaNBTCompound components;
    components.set("minecraft:block_state", JavaNBT::ofCompound(std::move(blockState)));
    item.set("components", JavaNBT::ofCompound(std::move(components)));
  }
  entity.set("Item", JavaNBT::ofCompound(std::move(item)));
  const auto rotationText = valueOf(properties, "preview_item_rotation");
  const auto rotation = rotationText ? readDecimalText<std::int8_t>(*rotationText) : std::nullopt;
  entity.set("ItemRotation", JavaNBT::ofByte(rotation.value_or(0)));
  entity.set("ItemDropChance", JavaNBT::ofFloat(0.0f));
  return entity;
}

JavaNBTCompound itemFrameEntityNBT(std::string_view state,
                                   const TessariaFrameItemCatalog& catalog) {
  return itemFrameEntityNBT(state, catalog, MinecraftJavaStateRegistry::current());
}

}  // namespace Tessaria
