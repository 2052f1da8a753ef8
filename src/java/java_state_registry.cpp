/*
 * Loads tables of Java block states from JSON and uses them to decide what may be written into a
 * world. Loading runs from bytes to JSON to entries, and the results are kept in shared searches
 * that lookup queries by data version. normalizedState merges a state's own properties over the
 * table's defaults and refuses what the table does not list; blockEntityData then chooses,
 * relocates and checks the NBT that goes with a block. validatePairs needs the complete map of
 * placed states, because each half of a structure is checked against its neighbouring cell.
 * Refusals of a state are thrown as ValidationError, which holds a message key or raw text so that
 * it can be worded later in another language.
 */
#include "java/java_state_registry.hpp"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/json_coding.hpp"
#include "java/block_table_search.hpp"
#include "java/decimal_text.hpp"
#include "java/frames_and_banners.hpp"
#include "localization/localizer.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/resources.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using Detail = MinecraftJavaStateRegistry::ValidationError::Detail;

Detail keyDetail(std::string key, std::vector<FormatArgument> arguments = {}) {
  return Detail{std::move(key), std::move(arguments), true};
}

// Copies the text, because the error outlives the state that the view points into.
Detail rawDetail(std::string_view text) { return Detail{std::string(text), {}, false}; }

std::string wordedDetail(const Detail& detail, std::string_view languageCode) {
  if (!detail.isKey) return detail.text;
  return localizedString(detail.text, detail.arguments, languageCode);
}

// The detail as an argument of the message: a key is worded with the message where it is shown.
FormatArgument detailArgument(const Detail& detail) {
  if (!detail.isKey) return detail.text;
  return LocalizedArgument{detail.text, detail.arguments};
}

std::string wordedReason(const std::string& version, const Detail& detail,
                         std::string_view languageCode) {
  // The detail is worded first, in the same language, and then inserted as plain text into the
  // outer message.
  return localizedString("worldError.state.invalid", {version, wordedDetail(detail, languageCode)},
                         languageCode);
}

// "^[a-z0-9_.-]+:[a-z0-9_./-]+$": one colon, a non-empty namespace and a non-empty path.
bool isValidBlockName(std::string_view name) {
  // This finds the first colon. A second one is refused by the loop below, since isNameChar does
  // not accept ':'.
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return false;
  const auto isNameChar = [](char c, bool allowSlash) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' ||
           (allowSlash && c == '/');
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == colon) continue;
    // A slash is allowed only after the colon: "a:b/c" passes and "a/b:c" does not.
    if (!isNameChar(name[i], i > colon)) return false;
  }
  return true;
}

// A state's properties as views into the texts they came from, without a map: normalisation runs
// for every block an export writes. Keys are unique; setting a key again replaces its value.
using PropertyViews = std::vector<BlockStatePiece>;

void setPropertyView(PropertyViews& views, std::string_view key, std::string_view value) {
  // Replacing in place keeps the keys unique, which the sort in formattedState and the written
  // state both rely on.
  for (BlockStatePiece& existing : views) {
    if (existing.key == key) {
      existing.value = value;
      return;
    }
  }
  // Only views are stored, so the text behind key and value must outlive the vector.
  views.push_back({key, value});
}

// The pairs of a state as the grammar reads them, a later pair replacing an earlier one.
void appendPropertyViews(std::string_view state, PropertyViews& views) {
  forEachBlockStatePiece(state, [&views](const BlockStatePiece& piece) {
    // Pieces without "=" are skipped silently here. That suits the table's default state; a
    // caller's state goes through the strict checks of normalizedState instead.
    if (piece.isPair()) setPropertyView(views, piece.key, *piece.value);
  });
}

// name[key=value,...] with the keys in byte order, as formatBlockState writes a map.
std::string formattedState(std::string_view name, PropertyViews& views) {
  // Reorders the caller's vector. The sort need not be stable, because no two views share a key.
  std::sort(views.begin(), views.end(),
            [](const BlockStatePiece& a, const BlockStatePiece& b) { return a.key < b.key; });
  return formatBlockStatePieces(name, views);
}

// Whether the property text is in the strict form a written state must have: pieces of exactly
// one "=" each, none empty. Keys or values may still be empty; the table checks refuse those.
bool isStrictPropertyList(std::string_view list) {
  if (list.empty() || list.front() == ',' || list.back() == ',' ||
      list.find(",,") != std::string_view::npos) {
    return false;
  }
  // With no empty piece, as many "=" as pieces and a value in every piece (checked per piece)
  // means exactly one "=" in each.
  return std::count(list.begin(), list.end(), '=') == std::count(list.begin(), list.end(), ',') + 1;
}

// Builds one block's entry and throws at the first member of the wrong type, naming that member in
// the error. The two optional members stay empty when optionalMember finds nothing, and
// blockEntityData later reads that absence as "no block entity" or "no default data".
MinecraftJavaStateRegistry::Entry entryFromJson(const json& value) {
  if (!value.is_object()) throw JSONDecodingError("blocks");
  MinecraftJavaStateRegistry::Entry entry;
  const json& properties = requireMember(value, "properties");
  if (!properties.is_object()) throw JSONDecodingError("properties");
  for (const auto& [key, values] : properties.items()) {
    if (!values.is_array()) throw JSONDecodingError("properties");
    std::vector<std::string> allowed;
    allowed.reserve(values.size());
    for (const auto& allowedValue : values) {
      if (!allowedValue.is_string()) throw JSONDecodingError("properties");
      allowed.push_back(allowedValue.get<std::string>());
    }
    entry.properties.insert_or_assign(key, std::move(allowed));
  }
  entry.defaultState = requireString(value, "defaultState");
  if (const json* blockEntity = optionalMember(value, "blockEntity")) {
    if (!blockEntity->is_string()) throw JSONDecodingError("blockEntity");
    entry.blockEntity = blockEntity->get<std::string>();
  }
  if (const json* nbt = optionalMember(value, "defaultBlockEntityNBT")) {
    if (!nbt->is_string()) throw JSONDecodingError("defaultBlockEntityNBT");
    // The entry holds the decoded bytes, not the Base64 text, so bad Base64 shows up at load time
    // and not when a block is placed.
    std::optional<std::string> bytes = decodeBase64(nbt->get_ref<const std::string&>());
    if (!bytes) throw JSONDecodingError("defaultBlockEntityNBT");
    entry.defaultBlockEntityNBT = std::move(*bytes);
  }
  return entry;
}

// Two optional values are equal when both are absent or both hold the same text.
bool sameValue(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  // The dereference is reached only when a has a value, and the first test has then shown that b
  // has one too. A property missing on both sides thus counts as equal, which the pair checks
  // depend on.
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

std::optional<std::string_view> propertyOf(const BlockStateProperties& properties,
                                           std::string_view key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  // The view points into the map's value and is valid only while the map is alive and unchanged.
  return std::string_view(found->second);
}

}  // namespace

// The base class is initialised before the members, so it must copy the version and read the
// detail while both are still intact. Only afterwards are they moved into the members; a move in
// the base's arguments would leave the members with emptied values.
MinecraftJavaStateRegistry::ValidationError::ValidationError(std::string minecraftVersion,
                                                             Detail detail)
    : Error("worldError.state.invalid", {minecraftVersion, detailArgument(detail)}),
      minecraftVersion_(std::move(minecraftVersion)),
      detail_(std::move(detail)) {}

std::string MinecraftJavaStateRegistry::ValidationError::reason(
    std::string_view languageCode) const {
  return wordedReason(minecraftVersion_, detail_, languageCode);
}

// ---------------------------------------------------------------------------------------------

MinecraftJavaStateRegistry MinecraftJavaStateRegistry::fromJson(const nlohmann::json& document) {
  if (!document.is_object()) throw JSONDecodingError("blocks");
  MinecraftJavaStateRegistry registry;
  registry.minecraftVersion = requireString(document, "minecraftVersion");
  registry.dataVersion = requireInt64(document, "dataVersion");
  registry.sourceSHA256 = requireString(document, "sourceSHA256");
  const json& blocks = requireMember(document, "blocks");
  if (!blocks.is_object()) throw JSONDecodingError("blocks");
  registry.blocks.reserve(blocks.size());
  for (const auto& [name, entry] : blocks.items()) {
    // One bad entry throws out of the loop, so a table is either complete or not produced at all.
    registry.blocks.insert_or_assign(name, entryFromJson(entry));
  }
  return registry;
}

MinecraftJavaStateRegistry MinecraftJavaStateRegistry::fromBytes(std::string_view bytes) {
  return BlockTableReading::decodeBytes(bytes, &fromJson);
}

namespace {

// The two shipped tables, named for the shared search.
struct Registry26_3 {
  using Table = MinecraftJavaStateRegistry;
  static constexpr std::string_view resourceName = MinecraftJavaStateRegistry::resourceName26_3;
  static Table fromBytes(std::string_view bytes) { return Table::fromBytes(bytes); }
};

struct Registry1_21_10 {
  using Table = MinecraftJavaStateRegistry;
  static constexpr std::string_view resourceName = MinecraftJavaStateRegistry::resourceName1_21_10;
  static Table fromBytes(std::string_view bytes) { return Table::fromBytes(bytes); }
};

}  // namespace

LoadedBlockTable<MinecraftJavaStateRegistry> MinecraftJavaStateRegistry::search(
    const BlockTableCandidates& candidates) {
  // The files come from the caller's candidates. Registry26_3 contributes the decoder, which is
  // the same for both tables, so a file of the other version decodes here as well.
  return BlockTableReading::search<Registry26_3>(candidates);
}

std::optional<MinecraftJavaStateRegistry> MinecraftJavaStateRegistry::loadFrom(
    const BlockTableCandidates& candidates) {
  return search(candidates).table;
}

const std::optional<MinecraftJavaStateRegistry>& MinecraftJavaStateRegistry::load26_3() {
  return BlockTableReading::shared<Registry26_3>().table;
}

const std::optional<MinecraftJavaStateRegistry>& MinecraftJavaStateRegistry::load1_21_10() {
  return BlockTableReading::shared<Registry1_21_10>().table;
}

const BlockTableStatus& MinecraftJavaStateRegistry::loadStatus26_3() {
  return BlockTableReading::shared<Registry26_3>().status;
}

const BlockTableStatus& MinecraftJavaStateRegistry::loadStatus1_21_10() {
  return BlockTableReading::shared<Registry1_21_10>().status;
}

const MinecraftJavaStateRegistry* MinecraftJavaStateRegistry::registry(std::int64_t dataVersion) {
  return lookup(dataVersion).registry;
}

// Returns the first table with the wanted data version, so the order of the list is the priority.
// The result borrows pointers into the given searches, which must outlive it, and the pointers in
// the list must not be null.
MinecraftJavaStateRegistry::Lookup MinecraftJavaStateRegistry::lookup(
    std::int64_t dataVersion,
    const std::vector<const LoadedBlockTable<MinecraftJavaStateRegistry>*>& tables) {
  Lookup result;
  for (const auto* loaded : tables) {
    if (loaded->table && loaded->table->dataVersion == dataVersion) {
      result.registry = &*loaded->table;
      // Refusals seen before the match no longer matter. Clearing them keeps the rule that refused
      // is filled only when registry is null.
      result.refused.clear();
      return result;
    }
    // A table that loaded with a different data version adds nothing here. With one table refused
    // and the other loaded but not matching, refused holds one status and isKnownAbsent is false.
    if (!loaded->table) result.refused.push_back(&loaded->status);
  }
  return result;
}

MinecraftJavaStateRegistry::Lookup MinecraftJavaStateRegistry::lookup(std::int64_t dataVersion) {
  // Building the list evaluates both shared searches, even when the first table will match. The
  // vector itself is temporary, but the result keeps only pointers to the shared objects.
  return lookup(dataVersion, {&BlockTableReading::shared<Registry26_3>(),
                              &BlockTableReading::shared<Registry1_21_10>()});
}

const MinecraftJavaStateRegistry* MinecraftJavaStateRegistry::current() {
  const auto& newest = load26_3();
  return newest ? &*newest : nullptr;
}

// ---------------------------------------------------------------------------------------------

std::string MinecraftJavaStateRegistry::normalizedState(std::string_view state) const {
  // Item frames are refused before the name lookup so that they get their own message and not the
  // one for an unknown block.
  if (isItemFrameState(state)) {
    throw ValidationError(minecraftVersion, keyDetail("worldError.state.frame"));
  }
  const std::string name = canonicalBlockName(state);
  const auto entry = blocks.find(name);
  if (!isValidBlockName(name) || entry == blocks.end()) {
    throw ValidationError(minecraftVersion, keyDetail("worldError.state.unknownBlock", {name}));
  }
  PropertyViews merged;
  merged.reserve(16);
  // The defaults go in first and the state's own pairs replace them below. With defaults
  // facing=north and lit=false, a state that gives only lit=true ends as facing=north,lit=true.
  // The views point into the table entry and into state, and both stay alive until the text is
  // formatted.
  appendPropertyViews(entry->second.defaultState, merged);
  // The name text covers the whole state, so there are no brackets. Such a state must already be
  // spelled exactly as its canonical name and then receives the defaults unchanged.
  if (blockStateNameText(state).size() == state.size()) {
    if (state != name) throw ValidationError(minecraftVersion, rawDetail(state));
    return formattedState(name, merged);
  }
  // The property text ends at the first "]" after the "[", as the grammar reads it; that "]" must
  // end the state, so that no text carries a meaning the grammar would drop.
  const std::optional<std::string_view> list = blockStatePropertyText(state);
  // Compares addresses, which works because the property text is a view into state. In "a:b[c=d]"
  // the list starts at offset 4 with length 3, and 4 + 3 + 1 is the full length 8; with an extra
  // character after "]" the sums differ and the state is refused.
  if (!list || list->data() + list->size() + 1 != state.data() + state.size() ||
      !isStrictPropertyList(*list)) {
    throw ValidationError(minecraftVersion, rawDetail(state));
  }
  // States carry a handful of keys, so a linear scan of the keys seen beats any set.
  std::vector<std::string_view> seen;
  forEachBlockStatePiece(state, [&](const BlockStatePiece& piece) {
    if (!piece.value) throw ValidationError(minecraftVersion, rawDetail(state));
    const std::string_view key = piece.key;
    const std::string_view value = *piece.value;
    for (const std::string_view earlier : seen) {
      if (earlier == key) {
        throw ValidationError(minecraftVersion,
                              keyDetail("worldError.state.duplicate", {std::string(key)}));
      }
    }
    // The key is recorded before the "preview_" test, so a repeated preview key is refused as a
    // duplicate although preview keys are otherwise dropped without a look at the table.
    seen.push_back(key);
    if (key.starts_with("preview_")) return;
    // An unknown key and a known key with a value that is not listed end in the same error. The
    // comparison is exact, so an empty key or value passes only if the table itself lists it.
    const auto allowed = entry->second.properties.find(key);
    bool isAllowed = false;
    if (allowed != entry->second.properties.end()) {
      for (const auto& candidate : allowed->second) {
        if (candidate == value) {
          isAllowed = true;
          break;
        }
      }
    }
    if (!isAllowed) {
      std::string detail = name;
      detail += ": ";
      detail += key;
      detail += '=';
      detail += value;
      throw ValidationError(minecraftVersion, rawDetail(detail));
    }
    setPropertyView(merged, key, value);
  });
  return formattedState(name, merged);
}

bool MinecraftJavaStateRegistry::isDefaultOnlyBlock(std::string_view state) const {
  const std::string name = canonicalBlockName(state);
  // Answers from the name alone, so the properties of an end portal are not checked here. The two
  // cases below normalise the state first, which fills in a missing property from the defaults and
  // can throw.
  if (name == "minecraft:end_portal") return true;
  if (name == "minecraft:sculk_catalyst") {
    // The normalised text is a temporary that lives until the end of this full expression, so the
    // value taken from it must be compared here and not kept in a variable.
    return blockStateValue("bloom", normalizedState(state)) ==
           std::optional<std::string_view>("false");
  }
  if (name == "minecraft:potent_sulfur") {
    return blockStateValue("potent_sulfur_state", normalizedState(state)) ==
           std::optional<std::string_view>("dry");
  }
  return false;
}

// Works in three stages: decide whether the block and its table permit block-entity data, take the
// source from existing or from the table's default, then relocate it and check the result.
// Default-only blocks pass one more comparison at the end.
std::optional<JavaNBTCompound> MinecraftJavaStateRegistry::blockEntityData(
    std::string_view state, const std::optional<MinecraftBlockEntityData>& existing, std::int64_t x,
    std::int64_t y, std::int64_t z) const {
  const std::string name = canonicalBlockName(state);
  const auto found = blocks.find(name);
  if (found == blocks.end()) throw ValidationError(minecraftVersion, rawDetail(name));
  const Entry& entry = found->second;
  if (!entry.blockEntity) {
    // Data on a block that has no block entity is an error and is not silently dropped.
    if (existing) {
      throw ValidationError(minecraftVersion, keyDetail("worldError.state.unexpectedEntity"));
    }
    return std::nullopt;
  }
  const std::string& type = *entry.blockEntity;
  // This tests the version of the table, whereas the test on existing further down covers the
  // version of the data. Both must equal safePlacementDataVersion.
  if (dataVersion != safePlacementDataVersion) {
    throw ValidationError(minecraftVersion,
                          keyDetail("worldError.state.unsupportedEntity", {type}));
  }
  const bool safe = safePlacementBlockEntityIDs().contains(type);
  // isDefaultOnlyBlock runs only for types outside the placement list, so for listed types the
  // state's properties are not validated in this method.
  if (!safe && !isDefaultOnlyBlock(state)) {
    throw ValidationError(minecraftVersion,
                          keyDetail("worldError.state.unsupportedEntity", {type}));
  }

  MinecraftBlockEntityData source;
  source.dataVersion = safePlacementDataVersion;
  if (existing) {
    if (existing->dataVersion != safePlacementDataVersion) {
      throw ValidationError(minecraftVersion, keyDetail("worldError.state.migration"));
    }
    source.nbt = existing->nbt;
    source.rotationQuarterTurns = existing->rotationQuarterTurns;
  } else {
    if (!entry.defaultBlockEntityNBT) {
      throw ValidationError(minecraftVersion, keyDetail("worldError.state.defaultsFor", {type}));
    }
    source.nbt = *entry.defaultBlockEntityNBT;
  }
  const V3i target{x, y, z};
  JavaNBTCompound compound = blockEntityRelocated(source, target);
  const auto id = compound.stringValue("id");
  // Checked after relocation and for both sources, so a default in the table whose id does not fit
  // the block is refused just like foreign existing data.
  if (id == nullptr || *id != type) {
    throw ValidationError(minecraftVersion, keyDetail("worldError.state.entityMismatch"));
  }
  // Types on the placement list may carry contents of their own. Without existing data the
  // compound already came from the defaults, so only supplied data on a default-only block is left
  // to compare.
  if (safe || !existing) return compound;

  // A default-only block keeps exactly its default data.
  if (!entry.defaultBlockEntityNBT) {
    throw ValidationError(minecraftVersion, keyDetail("worldError.state.defaults"));
  }
  const MinecraftBlockEntityData defaults{safePlacementDataVersion, *entry.defaultBlockEntityNBT,
                                          0};
  // The defaults are moved to the same target, so that the position alone cannot make the two
  // encodings differ.
  const JavaNBTCompound relocatedDefaults = blockEntityRelocated(defaults, target);
  if (NBTWriter::encodeRoot(compound, false) != NBTWriter::encodeRoot(relocatedDefaults, false)) {
    throw ValidationError(minecraftVersion, keyDetail("worldError.state.defaultOnly"));
  }
  return compound;
}

void MinecraftJavaStateRegistry::checkBlockEntityID(
    const MinecraftBlockEntityData& data, std::string_view state,
    const std::function<const MinecraftJavaStateRegistry*(std::int64_t)>& registryFor) {
  // Reading the root comes before the table lookup, so data that fails to parse throws even when
  // there is no table to compare it with.
  const JavaNBTCompound root = blockEntityRootCompound(data);
  const MinecraftJavaStateRegistry* table = registryFor(data.dataVersion);
  if (table == nullptr) return;
  const auto entry = table->blocks.find(canonicalBlockName(state));
  // A block that the table does not know is accepted, just like a data version without a table.
  if (entry == table->blocks.end()) return;
  const auto id = root.stringValue("id");
  const std::optional<std::string_view> stored =
      id != nullptr ? std::optional<std::string_view>(*id) : std::nullopt;
  const std::optional<std::string_view> expected =
      entry->second.blockEntity ? std::optional<std::string_view>(*entry->second.blockEntity)
                                : std::nullopt;
  // The id must match exactly, and absence counts: data without an id fits only a block without a
  // block entity.
  if (!sameValue(stored, expected)) throw MinecraftNBTError::malformed();
}

void MinecraftJavaStateRegistry::checkBlockEntityID(const MinecraftBlockEntityData& data,
                                                    std::string_view state) {
  checkBlockEntityID(data, state, &MinecraftJavaStateRegistry::registry);
}

namespace {

// The checks of one placed state against its partner cell among the placed states.
struct PairCheck {
  using ValidationError = MinecraftJavaStateRegistry::ValidationError;

  const std::string& minecraftVersion;
  std::string_view state;
  const BlockStateProperties& properties;
  const std::string& name;
  std::int64_t x, y, z;
  const CellMap<BlockID>& placed;

  // The placed state `sign` offsets away; a facing that gives no offset is refused.
  const BlockID* partnerAlong(const std::optional<V3i>& offset, int sign) const {
    if (!offset) throw ValidationError(minecraftVersion, rawDetail(state));
    // The sign reverses the offset for the second half. The result is null when nothing was placed
    // in that cell, and the callers treat that as a broken structure.
    return placed.find(V3i{x + sign * offset->x, y + sign * offset->y, z + sign * offset->z});
  }

  // Beds: the foot and the head face the same way and share the occupancy.
  void bed() const {
    const std::optional<std::string_view> part = propertyOf(properties, "part");
    if ((part != "head" && part != "foot") || !name.ends_with("_bed")) return;
    const std::optional<std::string_view> facing = propertyOf(properties, "facing");
    const BlockID* partner =
        partnerAlong(facing ? bedPartnerOffset(*facing) : std::nullopt, part == "foot" ? 1 : -1);
    const std::string_view otherPart = part == "foot" ? "head" : "foot";
    // The null test must come first, since the tests after it read the partner's text. An
    // "occupied" missing from both halves passes, while one missing from a single half fails.
    if (partner == nullptr || canonicalBlockName(partner->raw()) != name ||
        blockStateValue("part", partner->raw()) != otherPart ||
        !sameValue(blockStateValue("facing", partner->raw()), facing) ||
        !sameValue(blockStateValue("occupied", partner->raw()),
                   propertyOf(properties, "occupied"))) {
      throw ValidationError(minecraftVersion, keyDetail("worldError.state.bed"));
    }
  }

  // Double chests: a "left" half and a "right" half side by side, facing the same way.
  void doubleChest() const {
    if (!doubleChestBlocks().contains(name) || properties.empty()) return;
    const std::optional<std::string_view> type = propertyOf(properties, "type");
    // A chest without a type, or of type "single", has no partner to look for.
    if (!type || type == "single") return;
    const std::optional<std::string_view> facing = propertyOf(properties, "facing");
    const BlockID* partner = partnerAlong(
        facing ? doubleChestPartnerOffset(*facing) : std::nullopt, type == "left" ? 1 : -1);
    bool matches = false;
    if (partner != nullptr) {
      const std::string partnerName = canonicalBlockName(partner->raw());
      // Copper chests may join across the names in their set, for instance an exposed one with a
      // waxed one. A chest and a trapped chest join only with their own kind.
      const bool sameKind = partnerName == name || (copperChestBlocks().contains(name) &&
                                                    copperChestBlocks().contains(partnerName));
      const std::string_view otherType = type == "left" ? "right" : "left";
      matches = sameKind && blockStateValue("type", partner->raw()) == otherType &&
                sameValue(blockStateValue("facing", partner->raw()), facing);
    }
    if (!matches) throw ValidationError(minecraftVersion, keyDetail("worldError.state.chest"));
  }

  // Upper and lower halves: doors, tall plants, pitcher crops (a young pitcher crop is a lower
  // half alone).
  void halves() const {
    const std::optional<std::string_view> half = propertyOf(properties, "half");
    // Other values of "half", such as the "top" and "bottom" of stairs, do not describe a
    // two-block structure and are left alone.
    if (half != "upper" && half != "lower") return;
    if (name == "minecraft:pitcher_crop") {
      const std::optional<std::int64_t> age =
          readDecimalText(propertyOf(properties, "age").value_or("0"));
      // A missing age reads as 0, and an unreadable one is treated as young. Up to age 2 a lower
      // half stands alone and an upper half is refused; from age 3 on, both halves are needed and
      // the general check below applies.
      if (!age || *age <= 2) {
        if (half == "lower") return;
        throw ValidationError(minecraftVersion, keyDetail("worldError.state.pitcher"));
      }
    }
    const BlockID* partner = placed.find(V3i{x, half == "lower" ? y + 1 : y - 1, z});
    const std::string_view otherHalf = half == "lower" ? "upper" : "lower";
    const std::vector<FormatArgument> cell{x, y, z};
    if (partner == nullptr || canonicalBlockName(partner->raw()) != name ||
        blockStateValue("half", partner->raw()) != otherHalf) {
      throw ValidationError(minecraftVersion, keyDetail("worldError.state.incomplete", cell));
    }
    static constexpr std::string_view doorKeys[] = {"facing", "hinge", "open", "powered"};
    static constexpr std::string_view otherKeys[] = {"facing", "age"};
    // Generic because the two key arrays differ in length. A key missing from both halves passes,
    // so a tall plant with neither "facing" nor "age" needs no list of its own.
    const auto checkShared = [&](const auto& keys) {
      for (const std::string_view key : keys) {
        if (!sameValue(blockStateValue(key, partner->raw()), propertyOf(properties, key))) {
          throw ValidationError(minecraftVersion,
                                keyDetail("worldError.state.inconsistent", cell));
        }
      }
    };
    if (name.ends_with("_door")) {
      checkShared(doorKeys);
    } else {
      checkShared(otherKeys);
    }
  }
};

}  // namespace

void MinecraftJavaStateRegistry::validatePair(std::string_view state, std::int64_t x,
                                              std::int64_t y, std::int64_t z,
                                              const CellMap<BlockID>& placed) const {
  const BlockStateProperties properties = parseBlockStateProperties(state);
  const std::string name = canonicalBlockName(state);
  const PairCheck check{minecraftVersion, state, properties, name, x, y, z, placed};
  check.bed();
  check.doubleChest();
  check.halves();
}

void MinecraftJavaStateRegistry::validatePairs(const CellMap<BlockID>& placed) const {
  // A complete pair is checked twice, once from each half. That is intended: whichever half is
  // present alone is found through its own entry.
  for (const auto [cell, state] : placed) validatePair(state.raw(), cell.x, cell.y, cell.z, placed);
}

// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& safePlacementBlockEntityIDList() {
  static const std::vector<std::string> ids = [] {
    constexpr std::string_view names[] = {"chest",         "trapped_chest",
                                          "ender_chest",   "barrel",
                                          "shulker_box",   "furnace",
                                          "blast_furnace", "smoker",
                                          "hopper",        "dropper",
                                          "dispenser",     "brewing_stand",
                                          "crafter",       "sign",
                                          "hanging_sign",  "skull",
                                          "banner",        "decorated_pot",
                                          "lectern",       "chiseled_bookshelf",
                                          "shelf",         "jukebox",
                                          "campfire",      "beehive",
                                          "bell",          "daylight_detector",
                                          "comparator",    "enchanting_table",
                                          "beacon",        "copper_golem_statue"};
    std::vector<std::string> result;
    // The names above are written without a namespace, while the tables' type ids are compared
    // with it, so the prefix is added here.
    for (const std::string_view name : names) result.push_back("minecraft:" + std::string(name));
    return result;
  }();
  return ids;
}

const BlockTableSet& safePlacementBlockEntityIDs() {
  // Built from the list, so a type added there is also found by contains.
  static const BlockTableSet ids(safePlacementBlockEntityIDList().begin(),
                                 safePlacementBlockEntityIDList().end());
  return ids;
}

const BlockTableSet& copperChestBlocks() {
  static const BlockTableSet blocks{"minecraft:copper_chest",
                                    "minecraft:exposed_copper_chest",
                                    "minecraft:weathered_copper_chest",
                                    "minecraft:oxidized_copper_chest",
                                    "minecraft:waxed_copper_chest",
                                    "minecraft:waxed_exposed_copper_chest",
                                    "minecraft:waxed_weathered_copper_chest",
                                    "minecraft:waxed_oxidized_copper_chest"};
  return blocks;
}

const BlockTableSet& doubleChestBlocks() {
  static const BlockTableSet blocks = [] {
    // Starts from a copy of the copper set, so a new copper chest needs adding in one place to
    // count as a double chest here and as a chest in chestBlocks.
    BlockTableSet result = copperChestBlocks();
    result.insert("minecraft:chest");
    result.insert("minecraft:trapped_chest");
    return result;
  }();
  return blocks;
}

const BlockTableSet& chestBlocks() {
  static const BlockTableSet blocks = [] {
    BlockTableSet result = doubleChestBlocks();
    result.insert("minecraft:ender_chest");
    return result;
  }();
  return blocks;
}

std::optional<V3i> bedPartnerOffset(std::string_view facing) {
  if (facing == "north") return V3i{0, 0, -1};
  if (facing == "south") return V3i{0, 0, 1};
  if (facing == "east") return V3i{1, 0, 0};
  if (facing == "west") return V3i{-1, 0, 0};
  // Other texts, such as "up", give no offset, and partnerAlong turns that into a refusal of the
  // state.
  return std::nullopt;
}

// The offset is the bed's offset turned a quarter clockwise seen from above, (x, z) to (-z, x):
// north (0, -1) becomes (1, 0), which is east. A change to one direction must keep this relation,
// or the two halves would look in cells that do not match.
std::optional<V3i> doubleChestPartnerOffset(std::string_view facing) {
  if (facing == "north") return V3i{1, 0, 0};
  if (facing == "east") return V3i{0, 0, 1};
  if (facing == "south") return V3i{-1, 0, 0};
  if (facing == "west") return V3i{0, 0, -1};
  return std::nullopt;
}

}  // namespace Tessaria
