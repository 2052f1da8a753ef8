/*
 * Converts item frames in both directions: fromJava turns a frame state into a BedrockFrame,
 * blockEntityCompound writes that as a compound, and previewFrame reads a Bedrock state and
 * compound back into a frame state. The two directions treat trouble differently: the export
 * throws one localized error, while the preview keeps what it could read and adds a marker. Both
 * depend on the frame item table, which is loaded once and kept with its reverse index. The
 * preview also calls fromJava to check a block item, so a change to what fromJava accepts changes
 * previews as well.
 */
#include "blockentities/item_frames.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "bedrock/bedrock_connection_tables.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "core/direction.hpp"
#include "core/utf8.hpp"
#include "java/decimal_text.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"

namespace Tessaria {

namespace {

using ItemTable = BlockTableMap<BedrockFrame::Item>;
using ItemKeys = std::unordered_map<std::string, std::vector<std::string>>;

// fromJava does not accept this property, so a preview that carries it cannot be exported as if
// its content were known.
constexpr std::string_view unknownProperty = "preview_bedrock_frame_unknown";

// Being noreturn, it lets callers dereference an optional right after the check that calls it.
[[noreturn]] void refuseFrame() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.export.frame");
}

// Builds the lookup key of the reverse index, for example "minecraft:dye", a tab and "19". Table
// names cannot contain a tab because the parser splits on it, so two different table items never
// share a key.
std::string itemKey(const BedrockFrame::Item& item) {
  return item.name + '\t' + std::to_string(item.damage);
}

// The keys are derived from the table and must be rebuilt with it. After a refusal both stay empty
// and refusal holds the reason.
struct SharedTable {
  ItemTable table;
  ItemKeys keys;
  std::string refusal;
};

const SharedTable& sharedTable() {
  // A function-local static is initialised once even with several threads, and the references
  // handed out stay valid afterwards. A failed load is not tried again: frames with items are then
  // refused on export, while empty frames still work.
  static const SharedTable shared = [] {
    SharedTable result;
    BedrockTableResult<ItemTable> loaded =
        loadFrameItemTable(blockResourceCandidates(frameItemTableResource, "tsv"));
    if (loaded.table) {
      result.table = std::move(*loaded.table);
      // Reads result.table because loaded.table has just been moved from.
      result.keys = frameItemKeysByItem(result.table);
    } else {
      result.refusal = std::move(loaded.refusal);
      logOnce(LogLevel::error, "frameItemTable",
              "The frame item table was refused: " + result.refusal);
    }
    return result;
  }();
  return shared;
}

// Whether the two "states" compounds give the same little-endian bytes.
bool sameStates(const JavaNBTCompound& found, const JavaNBTCompound& expected) {
  const JavaNBT* a = found.find("states");
  const JavaNBT* b = expected.find("states");
  // A missing "states" is a mismatch, even when both sides lack it.
  if (a == nullptr || b == nullptr || a->compoundValue() == nullptr ||
      b->compoundValue() == nullptr) {
    return false;
  }
  try {
    // The encoded bytes include the entry types, so a byte 1 and an int 1 count as different.
    // States that cannot be encoded are a mismatch instead of an error.
    return NBTWriter::encodeRoot(*a->compoundValue(), true) ==
           NBTWriter::encodeRoot(*b->compoundValue(), true);
  } catch (const MinecraftNBTError&) {
    return false;
  }
}

// The preview stack of an item in a frame: the item itself when the table lists it for its name
// and damage (or lists nothing for it and it is its own frame item), else the one item listed;
// none when the table does not tell.
std::optional<std::string> framedStack(const std::string& itemID, std::int64_t damage,
                                       const std::string& javaName, const ItemTable& table,
                                       const ItemKeys& keys,
                                       const TessariaFrameItemCatalog& catalog) {
  // The cast loses nothing because previewFrame has already limited damage to 16 bits.
  const auto listed = keys.find(itemKey({itemID, static_cast<std::int16_t>(damage)}));
  // A named empty vector lets candidates be a reference in both cases, without copying the listed
  // ids.
  const std::vector<std::string> none;
  const std::vector<std::string>& candidates = listed != keys.end() ? listed->second : none;
  std::string candidate;
  // An item's own id wins over others that share its key. With a table that gives ink_sac and
  // black_dye both as dye 0, the key has two candidates and neither is "minecraft:dye", so the
  // result is none; dye 19 with white_dye as its only id gives white_dye.
  if (std::find(candidates.begin(), candidates.end(), itemID) != candidates.end()) {
    candidate = itemID;
  } else if (candidates.size() == 1) {
    candidate = candidates.front();
  } else if (const auto own = table.find(itemID); candidates.empty() && own != table.end() &&
                                                  own->second == BedrockFrame::Item{itemID, 0}) {
    // Covers data values the table does not list. A diamond with damage 5 has no key of its own,
    // but the table maps diamond to itself with 0, so diamond is shown and the 5 is not kept in
    // the preview.
    candidate = itemID;
  } else {
    return std::nullopt;
  }
  // Passes through the same catalog step as fromJava, so the name returned here has the form that
  // fromJava looks up in the table.
  const std::string shown =
      itemFramePreviewState(formatPreviewState(javaName, {{"preview_stack", candidate}}), catalog);
  const auto stack = blockStateValue("preview_stack", shown);
  if (!stack) return std::nullopt;
  return std::string(*stack);
}

// The item's rotation in eighths of a turn (0 to 7); none unless it is a whole number of them.
std::optional<std::int64_t> itemRotationEighths(const JavaNBTCompound& compound) {
  // A missing "ItemRotation" means no turn; one that is present but not numeric gives none.
  double degrees = 0;
  if (const JavaNBT* rotation = compound.find("ItemRotation")) {
    const std::optional<double> value = rotation->doubleValue();
    if (!value) return std::nullopt;
    degrees = *value;
  }
  if (!std::isfinite(degrees) || std::fmod(degrees, 45.0) != 0) return std::nullopt;
  // Reducing by 360 before the cast keeps the value between -7 and 7, so even a huge float fits
  // the integer. The next line lifts negatives: -45 degrees gives -1, then (-1 + 8) % 8 = 7.
  const auto eighths = static_cast<std::int64_t>(std::fmod(degrees, 360.0) / 45.0);
  return (eighths % 8 + 8) % 8;
}

// Whether an item's "Block" compound is the block of the frame's item, with the same states.
bool blockItemMatches(const JavaNBTCompound* block, const std::string& frameState,
                      const ItemTable& table) {
  BedrockFrame frame;
  try {
    // Reads the preview back as an export would, so the block compared is the one that
    // blockEntityCompound would write for this state. A refusal there means no match.
    frame = BedrockFrame::fromJava(frameState, table);
  } catch (const Error&) {
    return false;
  }
  // A plain item has no blockState, so a "Block" entry on it is a mismatch. A missing name also
  // fails, since an empty optional differs from the expected text.
  if (!frame.blockState || block == nullptr ||
      block->stringValue("name") != canonicalBlockName(frame.blockState->raw())) {
    return false;
  }
  try {
    // Only the name and the states decide; other entries of "Block" are not looked at.
    return sameStates(*block, bedrockBlockStateCompound(frame.blockState->raw()));
  } catch (const MinecraftNBTError&) {
    return false;
  }
}

// Collects properties step by step and stops at the first thing it cannot reproduce. The marked
// state keeps what was gathered until then, so the order of the steps shows in the result: a bad
// rotation still leaves the item visible, a bad count does not.
std::optional<std::string> previewFrame(std::string_view bedrockState,
                                        const JavaNBTCompound* compound, const ItemTable& table,
                                        const ItemKeys& keys) {
  const std::string name = canonicalBlockName(bedrockState);
  const auto javaName = bedrockFrameJavaNames().find(name);
  if (javaName == bedrockFrameJavaNames().end()) return std::nullopt;
  const auto facingText = blockStateValue("facing_direction", bedrockState);
  const std::optional<std::int64_t> facing =
      facingText ? readDecimalText(*facingText) : std::nullopt;
  // The last point where none is returned; from here on the block is a known frame and each exit
  // gives a state. The range check also makes the cast to Direction valid.
  if (!facing || *facing < 0 || *facing > 5) return std::nullopt;

  BlockStateProperties properties{
      {"facing", std::string(directionName(static_cast<Direction>(*facing)))}};
  // Both lambdas capture properties by reference, so they format whatever has been added by the
  // time they are called.
  const auto finish = [&] { return formatPreviewState(javaName->second, properties); };
  const auto unknown = [&] {
    properties.insert_or_assign(std::string(unknownProperty), "true");
    return finish();
  };
  const bool mapFlag = blockStateValue("item_frame_map_bit", bedrockState) == "true";
  if (mapFlag) properties.insert_or_assign("map", "true");
  const bool photoFlag = blockStateValue("item_frame_photo_bit", bedrockState) == "true";

  if (compound == nullptr) return unknown();
  // at() finds the name because the Java name table, already searched above, has the same keys.
  if (compound->stringValue("id") != bedrockFrameEntityIDs().at(name) || photoFlag)
    return unknown();
  const JavaNBT* itemValue = compound->find("Item");
  // A frame without an item is simply empty, but a map bit without an item contradicts itself and
  // is marked.
  if (itemValue == nullptr) return mapFlag ? unknown() : finish();
  const JavaNBTCompound* item = itemValue->compoundValue();
  if (item == nullptr || item->empty()) return unknown();
  const auto itemName = item->stringValue("Name");
  const std::optional<std::int64_t> count = integerEntry(*item, "Count");
  if (!itemName || !count || *count < 1) return unknown();
  // Unlike "Count", which must be present and at least 1, a missing or non-integer "Damage" is
  // read as 0.
  std::int64_t damage = integerEntry(*item, "Damage").value_or(0);
  // Must come before the narrowing cast in framedStack, where 40000 would turn into -25536 and
  // could match another item.
  if (damage < INT16_MIN || damage > INT16_MAX) return unknown();

  const std::optional<TessariaFrameItemCatalog>& catalog =
      BlockTable<TessariaFrameItemCatalog>::shared();
  if (!catalog) return unknown();
  const std::string itemID(*itemName);
  // Filled maps skip the item table. Their stack and rotation are still recorded for display
  // before the last check marks them unknown.
  if (itemID == "minecraft:filled_map") {
    properties.insert_or_assign("map", "true");
    properties.insert_or_assign("preview_stack", itemID);
  } else {
    const std::optional<std::string> stack =
        framedStack(itemID, damage, javaName->second, table, keys, *catalog);
    if (!stack) return unknown();
    properties.insert_or_assign("preview_stack", *stack);
  }
  const std::optional<std::int64_t> eighths = itemRotationEighths(*compound);
  if (!eighths) return unknown();
  properties.insert_or_assign("preview_item_rotation", std::to_string(*eighths));
  if (const JavaNBT* block = item->find("Block")) {
    // finish() is used here only after stack and rotation are in place and while the marker is
    // absent, because fromJava would refuse a marked state.
    if (!blockItemMatches(block->compoundValue(), finish(), table)) return unknown();
  }
  // fromJava refuses maps, so a map frame is marked even when all its entries were read.
  if (mapFlag || itemID == "minecraft:filled_map") return unknown();
  return finish();
}

}  // namespace

// Must keep the same keys as bedrockFrameEntityIDs(): previewFrame checks a name here and then
// uses at() there.
const BlockTableMap<std::string>& bedrockFrameJavaNames() {
  static const BlockTableMap<std::string> names{
      {"minecraft:frame", "minecraft:item_frame"},
      {"minecraft:glow_frame", "minecraft:glow_item_frame"}};
  return names;
}

// Also decides what blockEntityCompound accepts, so a Java name such as "minecraft:item_frame" is
// refused there.
const BlockTableMap<std::string>& bedrockFrameEntityIDs() {
  static const BlockTableMap<std::string> ids{{"minecraft:frame", "ItemFrame"},
                                              {"minecraft:glow_frame", "GlowItemFrame"}};
  return ids;
}

BedrockTableResult<ItemTable> parseFrameItemTable(std::string_view text) {
  if (!isValidUTF8(text)) return {std::nullopt, "the frame item table is not UTF-8"};
  ItemTable table;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t feed = text.find('\n');
    const std::string_view line = text.substr(0, feed);
    // Without a closing line feed the rest of the text is the last line; removing all of it ends
    // the loop.
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    // The line was already counted, so blank lines do not shift the numbers in refusals.
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    while (!rest.empty()) {
      const std::size_t tab = rest.find('\t');
      // Empty fields are dropped, so repeated, leading or trailing tabs do no harm: "a", two tabs,
      // "b", a tab, "0" and a tab still make three fields.
      if (tab != 0) fields.push_back(rest.substr(0, tab));
      rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
    }
    const auto refuse = [&](std::string_view fault) {
      return BedrockTableResult<ItemTable>{
          std::nullopt,
          "frame item table, line " + std::to_string(lineNumber) + ": " + std::string(fault)};
    };
    if (fields.size() != 3) return refuse("expected three tab-separated fields");
    // Reading as 16 bits refuses 32768, and a carriage return left at the end of the field refuses
    // the line.
    const std::optional<std::int16_t> damage = readDecimalText<std::int16_t>(fields[2]);
    if (!damage) return refuse("the data value is not a 16-bit decimal integer");
    table.insert_or_assign(std::string(fields[0]),
                           BedrockFrame::Item{std::string(fields[1]), *damage});
  }
  return {std::move(table), {}};
}

BedrockTableResult<ItemTable> loadFrameItemTable(
    const std::vector<std::filesystem::path>& candidates) {
  std::string passedOver;
  for (const std::filesystem::path& path : candidates) {
    std::string text;
    try {
      text = readFileBytes(path, frameItemTableByteLimit);
    } catch (const Error& error) {
      // The reasons are gathered so that a final refusal also tells which earlier candidates could
      // not be read.
      passedOver += "; passed over " + path.string() + " (" + error.what() + ")";
      continue;
    }
    BedrockTableResult<ItemTable> result = parseFrameItemTable(text);
    if (!result.table) result.refusal = path.string() + ": " + result.refusal + passedOver;
    // The first readable file decides, even when malformed, so a broken table is reported and not
    // hidden by a later candidate.
    return result;
  }
  return {std::nullopt, "no readable " + std::string(frameItemTableResource) +
                            ".tsv in Core/Blocks, Blocks or the resource folder" + passedOver};
}

const ItemTable& frameItemTable() { return sharedTable().table; }

const std::string& frameItemTableRefusal() { return sharedTable().refusal; }

ItemKeys frameItemKeysByItem(const ItemTable& table) {
  ItemKeys keys;
  // The order of ids under one key follows the table's iteration. framedStack does not depend on
  // it: it looks for the item's own id or for a single entry.
  for (const auto& [id, item] : table) keys[itemKey(item)].push_back(id);
  return keys;
}

BedrockFrame BedrockFrame::fromJava(std::string_view state) {
  return fromJava(state, frameItemTable());
}

BedrockFrame BedrockFrame::fromJava(std::string_view state, const ItemTable& itemTable) {
  const BlockStateProperties properties = parseBlockStateProperties(state);
  const std::string name = canonicalBlockName(state);
  // Writing the parsed properties back must give the same text, which catches doubled commas and
  // repeated keys. Property order is not judged: a rotation placed before facing passes.
  if (formatBlockState(name, properties, state) != state) refuseFrame();
  if (name != "minecraft:item_frame" && name != "minecraft:glow_item_frame") refuseFrame();
  // A state without its namespace has a canonical name that its own text does not begin with.
  if (state != name && !state.starts_with(name + "[")) refuseFrame();
  // This is a list of what is accepted, so a property added elsewhere is refused until it is
  // handled here.
  for (const auto& [key, value] : properties) {
    if (key != "map" && key != "facing" && key != "preview_stack" && key != "preview_item" &&
        key != "preview_item_rotation") {
      refuseFrame();
    }
  }
  if (const auto map = properties.find("map"); map != properties.end() && map->second != "false") {
    refuseFrame();
  }
  // The facing is only validated. It is not part of BedrockFrame, because it belongs to the
  // Bedrock block state.
  const auto facing = properties.find("facing");
  if (facing != properties.end() && !directionNamed(facing->second)) {
    refuseFrame();
  }
  const bool hasStack = properties.contains("preview_stack");
  const bool hasItem = properties.contains("preview_item");
  if (hasStack && hasItem) refuseFrame();
  const auto rotationText = properties.find("preview_item_rotation");
  const std::optional<std::int64_t> rotation =
      rotationText == properties.end() ? 0 : readDecimalText(rotationText->second);
  if (!rotation || *rotation < 0 || *rotation > 7) refuseFrame();
  if (!hasStack && !hasItem) {
    // The compound holds a rotation only together with an item, so a turned empty frame would lose
    // its turn.
    if (*rotation != 0) refuseFrame();
    return {};
  }

  // The catalog is needed only for items, so empty frames convert without it.
  const std::optional<TessariaFrameItemCatalog>& catalog =
      BlockTable<TessariaFrameItemCatalog>::shared();
  if (!catalog) refuseFrame();
  // Brings both spellings to one: "preview_item=diamond" is looked up as "minecraft:diamond", just
  // like a full "preview_stack".
  const std::string shown = itemFramePreviewState(state, *catalog);
  if (blockStateValue("map", shown) == "true") refuseFrame();
  const auto stack = blockStateValue("preview_stack", shown);
  if (!stack) refuseFrame();
  const std::string key(*stack);
  const auto item = itemTable.find(key);
  if (item == itemTable.end() || item->second.name == "minecraft:filled_map") refuseFrame();

  BedrockFrame frame;
  frame.item = item->second;
  frame.rotation = static_cast<std::int32_t>(*rotation);
  if (catalog->models.contains(key)) {
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    const BedrockStateMap* map = BedrockStateMap::shared();
    // An item with a model needs its block state, and that takes both the registry and the map.
    // The frame is refused when either is absent, so it is not written without its "Block".
    if (registry == nullptr || map == nullptr || map->forward.empty()) refuseFrame();
    std::string javaState;
    try {
      javaState = registry->normalizedState(withDefaultNamespace(key));
    } catch (const Error&) {
      refuseFrame();
    }
    const auto entry = map->forward.find(javaState);
    if (entry == map->forward.end() || entry->second.water) refuseFrame();
    const std::string nativeName = canonicalBlockName(entry->second.native.raw());
    if (nativeName == "minecraft:unknown" || connectionPropertySpecs().contains(nativeName)) {
      refuseFrame();
    }
    frame.blockState = entry->second.native;
  }
  return frame;
}

JavaNBTCompound BedrockFrame::blockEntityCompound(const V3i& position,
                                                  std::string_view bedrockState) const {
  const auto id = bedrockFrameEntityIDs().find(canonicalBlockName(bedrockState));
  if (id == bedrockFrameEntityIDs().end()) refuseFrame();
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("id", JavaNBT::ofString(id->second));
  compound.set("isMovable", JavaNBT::ofByte(1));
  // An empty frame ends here with five entries: three coordinates, "id" and "isMovable".
  if (!item) return compound;
  JavaNBTCompound itemCompound;
  itemCompound.set("Name", JavaNBT::ofString(item->name));
  itemCompound.set("Count", JavaNBT::ofByte(1));
  itemCompound.set("Damage", JavaNBT::ofShort(item->damage));
  if (blockState)
    itemCompound.set("Block", JavaNBT::ofCompound(bedrockBlockStateCompound(blockState->raw())));
  compound.set("Item", JavaNBT::ofCompound(std::move(itemCompound)));
  // itemRotationEighths reverses this: 7 is written as 315 degrees and read back as 7.
  compound.set("ItemRotation", JavaNBT::ofFloat(static_cast<float>(rotation * 45)));
  compound.set("ItemDropChance", JavaNBT::ofFloat(0.0F));
  return compound;
}

std::optional<std::string> previewFrameBlock(std::string_view bedrockState,
                                             const JavaNBTCompound* compound) {
  const SharedTable& shared = sharedTable();
  return previewFrame(bedrockState, compound, shared.table, shared.keys);
}

std::optional<std::string> previewFrameBlock(std::string_view bedrockState,
                                             const JavaNBTCompound* compound,
                                             const ItemTable& itemTable) {
  // Builds the reverse index anew on each call, unlike the overload above, which uses the one kept
  // with the shared table.
  return previewFrame(bedrockState, compound, itemTable, frameItemKeysByItem(itemTable));
}

std::optional<V3i> frameFacingDirection(std::string_view bedrockState) {
  if (!bedrockFrameJavaNames().contains(canonicalBlockName(bedrockState))) return std::nullopt;
  const auto text = blockStateValue("facing_direction", bedrockState);
  const std::optional<std::int64_t> facing = text ? readDecimalText(*text) : std::nullopt;
  if (!facing || *facing < 0 || *facing > 5) return std::nullopt;
  const V3i offset = directionOffset(static_cast<Direction>(*facing));
  // The facing points away from the supporting block, so the step is negated: facing 2 is north,
  // (0, 0, -1), and the support lies at (0, 0, 1).
  return V3i{-offset.x, -offset.y, -offset.z};
}

bool isFrameSupportBlock(std::string_view name) noexcept {
  if (!name.starts_with("minecraft:")) return false;
  for (const std::string_view exact :
       {"minecraft:stone", "minecraft:dirt", "minecraft:grass_block", "minecraft:cobblestone",
        "minecraft:deepslate", "minecraft:bricks", "minecraft:obsidian", "minecraft:netherrack",
        "minecraft:end_stone", "minecraft:glass", "minecraft:iron_block", "minecraft:gold_block"}) {
    if (name == exact) return true;
  }
  // The leading underscore matters: "minecraft:bricks" does not end in "_bricks" and is therefore
  // in the exact list. A name followed by properties matches neither list.
  for (const std::string_view suffix :
       {"_planks", "_log", "_wood", "_concrete", "_wool", "_terracotta", "_bricks"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

nlohmann::json toJson(const BedrockFrame& frame) {
  nlohmann::json json{{"rotation", frame.rotation}};
  if (frame.item) json["item"] = {{"name", frame.item->name}, {"damage", frame.item->damage}};
  if (frame.blockState) json["blockState"] = toJson(*frame.blockState);
  return json;
}

BedrockFrame bedrockFrameFromJson(const nlohmann::json& json) {
  BedrockFrame frame;
  frame.rotation =
      static_cast<std::int32_t>(requireIntInRange(json, "rotation", INT32_MIN, INT32_MAX));
  if (const nlohmann::json* item = optionalMember(json, "item")) {
    frame.item = BedrockFrame::Item{
        requireString(*item, "name"),
        static_cast<std::int16_t>(requireIntInRange(*item, "damage", INT16_MIN, INT16_MAX))};
  }
  if (const nlohmann::json* state = optionalMember(json, "blockState")) {
    frame.blockState = BlockID::fromJson(*state);
  }
  return frame;
}

}  // namespace Tessaria
