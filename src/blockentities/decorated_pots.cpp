/*
 * Pot sides move here between the preview property, a Java block entity, a Bedrock compound and a
 * stored JSON form, with one list of four texts as the common shape. Reading Java data gathers the
 * sides from the state and the entity, checks both against one item table and compares them. That
 * path and the Bedrock writer throw through one shared refusal, while the Bedrock reader returns
 * none for the same bad sides. The motif list feeds the item table, and both are built once on
 * first use and then shared by reference.
 */
#include "blockentities/decorated_pots.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/compound_rules.hpp"
#include "core/block_id.hpp"
#include "core/json_coding.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view sherdsProperty = "preview_bedrock_pot_sherds";
// This order fixes what each index of an item list means, so it must stay in step with the "/"
// order of the preview property and with the Bedrock list. A compound with only "front" set
// becomes three empty texts followed by the item.
constexpr std::array<std::string_view, 4> sideNames{"back", "left", "right", "front"};

[[noreturn]] void refusePot() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.decoratedPot");
}

// One side of a Java "sherds" compound: absent is the empty text; a non-empty string, or a
// compound holding a non-empty "id" and at most "count" 1, gives the item.
std::string javaPotSherdSide(const JavaNBTCompound& sherds, std::string_view key) {
  const JavaNBT* side = sherds.find(key);
  if (side == nullptr) return {};
  if (const auto text = side->stringValue()) {
    // An empty string is refused although an absent side reads as the empty text, so a plain side
    // in a compound can be given only by leaving out its key.
    if (text->empty()) refusePot();
    return std::string(*text);
  }
  const JavaNBTCompound* item = side->compoundValue();
  if (item == nullptr || !hasOnlyKeys(*item, {"id", "count"})) refusePot();
  const auto id = item->stringValue("id");
  if (!id || id->empty() || !isAbsentOrInt(*item, "count", 1)) refusePot();
  return std::string(*id);
}

// The items of a list of exactly four strings; none for any other value.
std::optional<std::vector<std::string>> fourStrings(const JavaNBT& value) {
  const auto elements = value.listValue();
  // The element tag is checked before the loop because the loop dereferences stringValue() without
  // testing it.
  if (!elements || value.listElementTag() != static_cast<std::uint8_t>(NBTTag::string) ||
      elements->size() != 4) {
    return std::nullopt;
  }
  std::vector<std::string> items;
  items.reserve(4);
  for (const JavaNBT& element : *elements) items.emplace_back(*element.stringValue());
  return items;
}

// The check without a throw, so that validatePotSherds can refuse and fromBedrockCompound can
// return none on the same rule.
bool isValidPotSherds(const std::vector<std::string>& items) {
  if (items.size() != 4) return false;
  for (const std::string& item : items) {
    if (!potterySherdItemNames().contains(item)) return false;
  }
  return true;
}

// Keeps empty pieces, since an empty piece is a plain side: "///" gives four empty texts, "//"
// three, and an empty text gives one. The result therefore has one piece more than there are
// slashes, and the caller checks the count.
std::vector<std::string> splitSides(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t slash = text.find('/');
    // On the last piece slash is npos, and substr then takes the rest of the text.
    pieces.emplace_back(text.substr(0, slash));
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return pieces;
}

}  // namespace

const std::vector<std::string>& potterySherdNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> motifs;
    std::string_view text =
        "angler archer arms_up blade brewer burn danger explorer flow friend guster heart "
        "heartbreak howl miner mourner plenty prize scrape sheaf shelter skull snort";
    while (!text.empty()) {
      const std::size_t space = text.find(' ');
      motifs.emplace_back(text.substr(0, space));
      // The last word has no space after it, so the whole rest is removed. Using npos + 1 there
      // would wrap to 0, remove nothing and keep the loop running forever.
      text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    return motifs;
  }();
  return names;
}

const BlockTableSet& potterySherdItemNames() {
  static const BlockTableSet names = [] {
    // The empty text is a member so that a plain side passes the same lookup as a sherd. With the
    // 23 motifs the set holds 25 names.
    BlockTableSet set{"minecraft:brick", ""};
    for (const std::string& motif : potterySherdNames()) {
      set.insert("minecraft:" + motif + "_pottery_sherd");
    }
    return set;
  }();
  return names;
}

const std::vector<std::string>& defaultPotSherds() {
  static const std::vector<std::string> sides(4);
  return sides;
}

// The result refers to the argument itself, so a caller that passes a temporary has to copy it
// within the same expression, as fromJava does with the pieces of splitSides.
const std::vector<std::string>& validatePotSherds(const std::vector<std::string>& items) {
  if (!isValidPotSherds(items)) refusePot();
  return items;
}

BedrockPotSherds BedrockPotSherds::fromJava(std::string_view state,
                                            const std::optional<MinecraftBlockEntityData>& entity) {
  // Stays empty when the state lacks the property, and then the entity's sides are taken without a
  // comparison. A property of "///" is different: it demands that the entity be plain too.
  std::optional<std::vector<std::string>> expected;
  if (const auto text = blockStateValue(sherdsProperty, state)) {
    expected = validatePotSherds(splitSides(*text));
  }
  if (!entity) return {expected.value_or(defaultPotSherds())};

  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr || registry->dataVersion != entity->dataVersion) refusePot();
  // A working copy from which each accepted entry is erased once checked, so whatever is left at
  // the end is by definition unsupported.
  JavaNBTCompound compound = blockEntityRootCompound(*entity);
  if (compound.stringValue("id") != "minecraft:decorated_pot") refusePot();
  compound.erase("id");
  for (const std::string_view axis : {"x", "y", "z"}) {
    // A missing coordinate is accepted, but one that is present has to be an int. The values
    // themselves are not compared with anything.
    if (compound.contains(axis) && !compound.intValue(axis)) refusePot();
    compound.erase(axis);
  }
  if (compound.contains("components")) {
    if (!isEmptyCompoundEntry(compound, "components")) refusePot();
    compound.erase("components");
  }
  // Copied out of the compound because the entry is erased next, and a pointer from find would
  // then no longer refer to a live value.
  const std::optional<JavaNBT> sherds = [&]() -> std::optional<JavaNBT> {
    const JavaNBT* found = compound.find("sherds");
    if (found == nullptr) return std::nullopt;
    return *found;
  }();
  compound.erase("sherds");
  // Anything else, a stored item or a loot table among them, is data this pot cannot carry.
  if (!compound.empty()) refusePot();

  std::vector<std::string> items = defaultPotSherds();
  if (sherds) {
    if (const std::optional<std::vector<std::string>> list = fourStrings(*sherds)) {
      items = validatePotSherds(*list);
    } else if (const JavaNBTCompound* sides = sherds->compoundValue()) {
      if (!hasOnlyKeys(*sides, {"back", "left", "right", "front"})) refusePot();
      // The four default texts have to go first, or the four sides pushed below would make a list
      // of eight and be refused.
      items.clear();
      for (const std::string_view side : sideNames) items.push_back(javaPotSherdSide(*sides, side));
      validatePotSherds(items);
    } else {
      refusePot();
    }
  }
  if (expected && *expected != items) refusePot();
  return {std::move(items)};
}

void BedrockPotSherds::appendSherds(JavaNBTCompound& compound,
                                    const std::vector<std::string>& items) {
  validatePotSherds(items);
  if (items == defaultPotSherds()) return;
  std::vector<JavaNBT> elements;
  elements.reserve(items.size());
  for (const std::string& item : items) elements.push_back(JavaNBT::ofString(item));
  compound.set("sherds", JavaNBT::ofList(NBTTag::string, std::move(elements)));
}

std::optional<BedrockPotSherds> BedrockPotSherds::fromBedrockCompound(
    const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "DecoratedPot") return std::nullopt;
  const JavaNBT* list = compound.find("sherds");
  // The older key is looked up only when "sherds" is missing. A "sherds" entry that is present but
  // malformed gives none and does not fall back to "shards".
  if (list == nullptr) list = compound.find("shards");
  if (list == nullptr) return BedrockPotSherds{defaultPotSherds()};
  std::optional<std::vector<std::string>> items = fourStrings(*list);
  if (!items || !isValidPotSherds(*items)) return std::nullopt;
  return BedrockPotSherds{std::move(*items)};
}

std::string previewDecoratedPotBlock(std::string_view state, bool known,
                                     const std::vector<std::string>& items) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  setUnknownMarker(properties, "preview_bedrock_inventory_unknown", known);
  if (items != defaultPotSherds()) {
    std::string joined;
    // Empty items still get their separators, so four items give three slashes and splitSides can
    // recover each position: three empty sides and a heart sherd become
    // "///minecraft:heart_pottery_sherd".
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) joined.push_back('/');
      joined += items[i];
    }
    properties.insert_or_assign(std::string(sherdsProperty), std::move(joined));
  }
  return formatPreviewState(canonicalBlockName(state), properties);
}

nlohmann::json toJson(const BedrockPotSherds& sherds) {
  return nlohmann::json{{"items", sherds.items}};
}

BedrockPotSherds bedrockPotSherdsFromJson(const nlohmann::json& json) {
  const nlohmann::json& items = requireMember(json, "items");
  if (!items.is_array()) throw JSONDecodingError("items");
  BedrockPotSherds sherds;
  // The array may have any length here, so a caller that needs a valid pot has to pass the items
  // through validatePotSherds.
  for (const nlohmann::json& item : items) sherds.items.push_back(stringValue(item, "items"));
  return sherds;
}

}  // namespace Tessaria
