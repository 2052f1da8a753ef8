/*
 * Reads the block tables into one shared data object and answers queries from it without changing
 * it afterwards. Loading runs in a fixed order: entries, then the options made from them, the
 * colour order, the German names laid over that order, then the tags and the palettes that are
 * checked against the entries. Queries by block use either the canonical name or the id as
 * written, and the two are not interchangeable when a block state is passed. The curated sets sit
 * on top: they combine tag queries, the plain-cube test and fixed id lists, and are worked out on
 * request.
 */
#include "catalog/block_catalog.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_set>

#include "catalog/block_names.hpp"
#include "catalog/palette_lists.hpp"
#include "core/ascii.hpp"
#include "core/block_id.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {

// Filled in by load() and held as const from then on, which is why copies can share it without a
// lock. The two colour-sorted lists hold the same ids in the same order and differ only in names,
// and a conversion palette is either complete or empty, never partial.
struct BlockCatalog::Data {
  std::vector<BlockOption> options;
  std::vector<BlockOption> colorSortedOptions;
  std::vector<BlockOption> germanColorSortedOptions;
  GermanBlockNames germanNames;
  // Keyed by block id. The options, the colour order, the palettes and the curated sets are
  // derived from or checked against this map, so it has to be filled before them.
  BlockCatalogEntries entries;
  std::vector<std::string> standardConversionPalette;
  std::vector<std::string> completeConversionPalette;
  // A tag whose ids were blank in the file stays here with an empty list. Ids are kept as the tags
  // file writes them, so one that the catalog lacks can appear too.
  std::map<std::string, std::vector<std::string>, std::less<>> tagToBlockIDs;
  // The reverse of tagToBlockIDs plus the tags from "blockTags". It can therefore name a tag that
  // has no entry in tagToBlockIDs.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> blockIDToTags;
};

namespace {

// Searching resumes where the last piece was cut, so "minecraft:minecraft:stone" becomes "stone".
// The part must not be empty: an empty one is found at the same place again and again, and the
// loop would not end.
void removeAll(std::string& text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

// The plain-cube test's name rules.
constexpr std::array<std::string_view, 18> plainCubeExcludedSuffixes{
    "_slab",           "_stairs",   "_wall", "_fence",  "_fence_gate", "_button",
    "_pressure_plate", "_trapdoor", "_door", "_carpet", "_pane",       "_sign",
    "_hanging_sign",   "_banner",   "_bed",  "_candle", "_skull",      "_head"};

// These match anywhere in a name, so "snow" also rules out "snow_block" and "furnace" covers
// "blast_furnace". Keep the array size equal to the number of strings, here and in the suffix
// list: a size too large leaves empty views at the end, and an empty view matches any name, so no
// block would pass as a plain cube.
constexpr std::array<std::string_view, 60> plainCubeExcludedSubstrings{"potted_",
                                                                       "bulb",
                                                                       "coral",
                                                                       "torch",
                                                                       "rail",
                                                                       "lever",
                                                                       "chain",
                                                                       "ladder",
                                                                       "sculk_sensor",
                                                                       "jukebox",
                                                                       "barrel",
                                                                       "crafting_table",
                                                                       "smithing_table",
                                                                       "fletching_table",
                                                                       "cartography_table",
                                                                       "loom",
                                                                       "smoker",
                                                                       "blast_furnace",
                                                                       "furnace",
                                                                       "cauldron",
                                                                       "note_block",
                                                                       "target",
                                                                       "hopper",
                                                                       "daylight_detector",
                                                                       "decorated_pot",
                                                                       "dirt_path",
                                                                       "dispenser",
                                                                       "dragon_egg",
                                                                       "dried_ghast",
                                                                       "dropper",
                                                                       "glow_item_frame",
                                                                       "infested_stone",
                                                                       "item_frame",
                                                                       "lava",
                                                                       "lectern",
                                                                       "lily_pad",
                                                                       "moving_piston",
                                                                       "observer",
                                                                       "piston",
                                                                       "repeating_command_block",
                                                                       "respawn_anchor",
                                                                       "sculk_catalyst",
                                                                       "sticky_piston",
                                                                       "structure_block",
                                                                       "test_block",
                                                                       "test_instance_block",
                                                                       "trapped_chest",
                                                                       "void_air",
                                                                       "shulker_box",
                                                                       "cave_air",
                                                                       "chorus_flower",
                                                                       "command_block",
                                                                       "copper_golem_statue",
                                                                       "copper_chest",
                                                                       "crafter",
                                                                       "end_gateway",
                                                                       "end_portal",
                                                                       "ender_chest",
                                                                       "jigsaw",
                                                                       "snow"};

// Works for any range of ids that canonicalBlockName accepts, so the palettes and both public
// overloads share it. It stops at the first id that is missing or has no colour.
template <typename IDs>
bool allCatalogedWithColor(const BlockCatalogEntries& entries, const IDs& ids) {
  // Without this an empty list would pass, since the loop would find nothing to object to.
  if (std::empty(ids)) return false;
  for (const auto& id : ids) {
    const auto found = entries.find(canonicalBlockName(id));
    if (found == entries.end() || !found->second.avgColor) return false;
  }
  return true;
}

using TagMembers = std::map<std::string, std::vector<std::string>, std::less<>>;
using BlockTags = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// The cleaned tag maps of a tags file: names and ids trimmed, empty ones dropped, repeated ids of a
// tag dropped (the first kept); "blockTags" adds to a block's tags, never to a tag's members.
void loadTags(TagMembers& tagToBlockIDs, BlockTags& blockIDToTags,
              const std::optional<BlockTagsFile>& file) {
  // With no tags file both maps stay empty, and tag queries then find nothing.
  if (!file) return;
  for (const auto& [rawTag, rawIDs] : file->tags) {
    const std::string_view tag = trimmedASCII(rawTag);
    // Two names that trim to the same tag: the first in key order is kept.
    if (tag.empty() || tagToBlockIDs.contains(tag)) continue;
    std::vector<std::string> ids;
    // Holds views into the strings of the file, which outlives this loop, so the check for repeats
    // copies no text. The ids that are kept are copied into the list on insertion.
    std::unordered_set<std::string_view> seen;
    for (const std::string& rawID : rawIDs) {
      const std::string_view id = trimmedASCII(rawID);
      if (!id.empty() && seen.insert(id).second) ids.emplace_back(id);
    }
    // Added even when no id is left, so the tag is known but has no members. With " wood" and
    // "wood" in the file, the space sorts first, so the list of " wood" is stored under "wood" and
    // the second one is skipped.
    tagToBlockIDs.emplace(std::string(tag), std::move(ids));
  }
  // Built from the cleaned lists rather than the raw file, so ids dropped above do not come back
  // here.
  for (const auto& [tag, ids] : tagToBlockIDs) {
    for (const std::string& id : ids) blockIDToTags[id].insert(tag);
  }
  if (!file->blockTags) return;
  for (const auto& [rawID, rawTags] : *file->blockTags) {
    const std::string_view id = trimmedASCII(rawID);
    if (id.empty()) continue;
    for (const std::string& rawTag : rawTags) {
      const std::string_view tag = trimmedASCII(rawTag);
      // Only the block's side is written. A tag given this way can exclude the block in
      // blockIDs(withTags, ...), but asking for the members of that tag does not return the block.
      if (!tag.empty()) blockIDToTags[std::string(id)].emplace(tag);
    }
  }
}

// The 16 concrete and 16 terracotta colours and the white stones of the art set.
std::vector<std::string> artSetBlockIDs() {
  // Gives 2 x 16 + 4 = 36 ids, the concretes first, then the terracottas, then the stones. The
  // order matters because curatedSetMembers appends listed ids in the order they stand.
  std::vector<std::string> art;
  for (std::string_view kind : {"_concrete", "_terracotta"}) {
    for (std::string_view color :
         {"white", "light_gray", "gray", "black", "red", "orange", "yellow", "lime", "green",
          "cyan", "light_blue", "blue", "purple", "magenta", "pink", "brown"}) {
      art.push_back("minecraft:" + std::string(color) + std::string(kind));
    }
  }
  for (std::string_view id : {"minecraft:quartz_block", "minecraft:smooth_quartz",
                              "minecraft:quartz_bricks", "minecraft:calcite"}) {
    art.emplace_back(id);
  }
  return art;
}

// The keys are views of string literals, so they stay valid for the whole run. Tags contribute
// only plain cubes, while the listed ids need nothing more than a catalog entry.
struct CuratedSetDefinition {
  std::string_view key;
  std::string_view titleKey;
  std::string_view subtitleKey;
  std::vector<std::string> tags;
  std::vector<std::string> listed;
};

// The curated sets in their fixed order.
const std::vector<CuratedSetDefinition>& curatedSetDefinitions() {
  // Built once, on the first call, and that first call may come from several threads at once. The
  // returned reference stays valid until the program ends.
  static const std::vector<CuratedSetDefinition> definitions{
      {"basis", "picker.set.basic.title", "picker.set.basic.subtitle", {}, {}},
      {"haeuserbau",
       "picker.set.houses.title",
       "picker.set.houses.subtitle",
       {"bauen", "modern", "romantisch", "hoelzern"},
       {"minecraft:oak_planks", "minecraft:spruce_planks", "minecraft:stone_bricks",
        "minecraft:bricks", "minecraft:smooth_quartz", "minecraft:quartz_bricks",
        "minecraft:deepslate_tiles", "minecraft:mud_bricks"}},
      {"gartenbau",
       "picker.set.garden.title",
       "picker.set.garden.subtitle",
       {"garten"},
       {"minecraft:grass_block", "minecraft:dirt", "minecraft:coarse_dirt", "minecraft:podzol",
        "minecraft:moss_block", "minecraft:rooted_dirt", "minecraft:gravel", "minecraft:sand",
        "minecraft:clay", "minecraft:mud", "minecraft:mud_bricks", "minecraft:oak_log",
        "minecraft:spruce_log", "minecraft:oak_planks", "minecraft:spruce_planks"}},
      {"kunst",
       "picker.set.art.title",
       "picker.set.art.subtitle",
       {"glb_farben"},
       artSetBlockIDs()},
      {"mittelalterlich",
       "picker.set.medieval.title",
       "picker.set.medieval.subtitle",
       {"mittelalter"},
       {"minecraft:cobblestone", "minecraft:mossy_cobblestone", "minecraft:stone_bricks",
        "minecraft:mossy_stone_bricks", "minecraft:cracked_stone_bricks", "minecraft:oak_planks",
        "minecraft:spruce_planks", "minecraft:dark_oak_planks", "minecraft:oak_log",
        "minecraft:spruce_log", "minecraft:dark_oak_log", "minecraft:gravel", "minecraft:dirt"}},
      {"holzoptik",
       "picker.set.wood.title",
       "picker.set.wood.subtitle",
       {"hoelzern"},
       {"minecraft:oak_planks", "minecraft:spruce_planks", "minecraft:birch_planks",
        "minecraft:jungle_planks", "minecraft:acacia_planks", "minecraft:dark_oak_planks",
        "minecraft:mangrove_planks", "minecraft:cherry_planks", "minecraft:bamboo_planks",
        "minecraft:oak_log", "minecraft:spruce_log", "minecraft:birch_log", "minecraft:jungle_log",
        "minecraft:acacia_log", "minecraft:dark_oak_log", "minecraft:mangrove_log"}},
  };
  return definitions;
}

// The ids of a curated set: every plain cube for the basic set; else the plain cubes among its
// tags' members, then its listed ids that the catalog has, each once.
std::vector<std::string> curatedSetMembers(const BlockCatalog& catalog,
                                           const CuratedSetDefinition& definition) {
  const BlockCatalogEntries& entries = catalog.entries();
  std::vector<std::string> members;
  // The basic set has neither tags nor listed ids. Its members come from the entries themselves,
  // so changing this key in the definitions without changing it here would leave the set empty,
  // and curatedSets would drop it.
  if (definition.key == "basis") {
    for (const auto& [id, entry] : entries) {
      if (BlockCatalog::isPlainCubeBlock(id, entry)) members.push_back(id);
    }
    return members;
  }
  std::unordered_set<std::string> seen;
  // The ids arrive in ascending order as a fresh list that belongs to this loop, so they can be
  // moved out of it.
  for (std::string& id : catalog.blockIDs(definition.tags, false, {})) {
    const auto found = entries.find(id);
    // The order of the tests matters: an id enters seen only after it passes the plain-cube test.
    // A tag member that fails here, such as a tinted block, can therefore still be added by the
    // listed ids below.
    if (found != entries.end() && BlockCatalog::isPlainCubeBlock(id, found->second) &&
        seen.insert(id).second) {
      // Moving is fine at this point because seen has stored its own copy of the id.
      members.push_back(std::move(id));
    }
  }
  for (const std::string& id : definition.listed) {
    // There is no plain-cube test here, so a block named by hand is accepted even if its flags or
    // name would fail it. These ids follow the tag members in the order of the definition.
    if (entries.contains(id) && seen.insert(id).second) members.push_back(id);
  }
  return members;
}

}  // namespace

BlockCatalog::BlockCatalog(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

// Takes candidates for the catalog and the tags only; load() finds the German names on its own, so
// both ways of loading use the same names file.
BlockCatalog BlockCatalog::loadFromResources() {
  return load(blockCatalogCandidates(), blockTagsCandidates());
}

// A catalog that cannot be read does not make this fail. The result then has no entries, options,
// German names or palettes, but the tags are still loaded, as they do not depend on the catalog.
BlockCatalog BlockCatalog::load(const std::vector<std::filesystem::path>& catalogCandidates,
                                const std::vector<std::filesystem::path>& tagCandidates) {
  auto data = std::make_shared<Data>();
  if (std::optional<BlockCatalogEntries> entries = loadBlockCatalog(catalogCandidates)) {
    data->entries = std::move(*entries);
    data->options.reserve(data->entries.size());
    for (const auto& [id, entry] : data->entries) {
      // A block without an English name shows its id, so an option has a name in either case.
      data->options.push_back({id, englishBlockName(id).value_or(id)});
    }
    // Needs both the options and the entries filled, since the colours come from the entries. The
    // namespace is written out because the member function of the same name would hide the free
    // function here.
    data->colorSortedOptions = Tessaria::colorSorted(data->options, data->entries);
    // Read with the catalog, so that the names come from the same resources.
    data->germanNames =
        loadGermanBlockNames(germanBlockNamesCandidates()).value_or(GermanBlockNames{});
    // Copied after sorting and only renamed, so translating cannot change the order. Blocks the
    // German table lacks keep the name copied from the English list.
    data->germanColorSortedOptions = data->colorSortedOptions;
    for (BlockOption& option : data->germanColorSortedOptions) {
      if (const auto found = data->germanNames.find(option.id); found != data->germanNames.end()) {
        option.name = found->second;
      }
    }
  }
  loadTags(data->tagToBlockIDs, data->blockIDToTags, loadBlockTags(tagCandidates));
  // All or nothing: a single id without an entry or a colour leaves the palette empty, so users of
  // it can rely on a colour for each id.
  if (allCatalogedWithColor(data->entries, standardPaletteBlockIDs)) {
    data->standardConversionPalette.assign(standardPaletteBlockIDs.begin(),
                                           standardPaletteBlockIDs.end());
  }
  if (allCatalogedWithColor(data->entries, completePaletteBlockIDs())) {
    data->completeConversionPalette = completePaletteBlockIDs();
  }
  // From here on the data can be reached only as const. Anything that has to be computed at load
  // time must be stored before this line.
  return BlockCatalog(std::shared_ptr<const Data>(std::move(data)));
}

// The copy points to the same loaded data and differs only in its heads pointer, so this catalog
// keeps its own. The store is not owned.
BlockCatalog BlockCatalog::withPlayerHeads(PlayerHeadTextureStore* heads) const {
  BlockCatalog copy(*this);
  copy.playerHeads_ = heads;
  return copy;
}

// This and the accessors below return references into the shared data. They stay valid as long as
// some copy of the catalog still holds it, not just this one.
const std::vector<BlockOption>& BlockCatalog::options() const noexcept { return data_->options; }
const std::vector<BlockOption>& BlockCatalog::colorSortedOptions() const noexcept {
  return data_->colorSortedOptions;
}
const std::vector<BlockOption>& BlockCatalog::colorSortedOptions(
    std::string_view languageCode) const noexcept {
  // Only the exact code "de" selects the German list; a code such as "de-DE" gets the English one.
  return languageCode == "de" ? data_->germanColorSortedOptions : data_->colorSortedOptions;
}
const BlockCatalogEntries& BlockCatalog::entries() const noexcept { return data_->entries; }
const GermanBlockNames& BlockCatalog::germanNames() const noexcept { return data_->germanNames; }
const std::vector<std::string>& BlockCatalog::standardConversionPalette() const noexcept {
  return data_->standardConversionPalette;
}
const std::vector<std::string>& BlockCatalog::completeConversionPalette() const noexcept {
  return data_->completeConversionPalette;
}
const std::map<std::string, std::vector<std::string>, std::less<>>& BlockCatalog::tagToBlockIDs()
    const noexcept {
  return data_->tagToBlockIDs;
}
const std::map<std::string, std::set<std::string, std::less<>>, std::less<>>&
BlockCatalog::blockIDToTags() const noexcept {
  return data_->blockIDToTags;
}

// A block state finds the entry of its block because the name is made canonical first. The pointer
// leads into the shared data and must not be kept beyond the last catalog that shares it.
const BlockCatalogEntry* BlockCatalog::entry(std::string_view blockID) const {
  const auto found = data_->entries.find(canonicalBlockName(blockID));
  return found == data_->entries.end() ? nullptr : &found->second;
}

std::optional<std::array<float, 4>> BlockCatalog::averageColor(std::string_view blockID) const {
  const BlockCatalogEntry* found = entry(blockID);
  if (found == nullptr || !found->avgColor) return std::nullopt;
  const auto unit = [](std::int64_t v) {
    // The table's numbers are not range-checked when read, so they are clamped before scaling: 300
    // gives 1.0, -5 gives 0.0 and 51 gives 0.2.
    return static_cast<float>(std::clamp<std::int64_t>(v, 0, 255)) / 255.0f;
  };
  const BlockCatalogEntry::RGBA& c = *found->avgColor;
  return std::array<float, 4>{unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}

bool BlockCatalog::allHaveAverageColor(std::span<const std::string> blockIDs) const {
  return allCatalogedWithColor(data_->entries, blockIDs);
}

// A separate overload because a span of strings does not convert to a span of string views.
bool BlockCatalog::allHaveAverageColor(std::span<const std::string_view> blockIDs) const {
  return allCatalogedWithColor(data_->entries, blockIDs);
}

// The map keeps its keys in ascending order, so no sort is needed.
std::vector<std::string> BlockCatalog::sortedBlockIDs() const {
  std::vector<std::string> ids;
  ids.reserve(data_->entries.size());
  for (const auto& [id, entry] : data_->entries) ids.push_back(id);
  return ids;
}

// Both the lookup and the name rules get the canonical name. With a raw block state, the suffix
// rules would look at the end of the state text instead of the end of the name.
bool BlockCatalog::isPlainCube(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  const auto found = data_->entries.find(canonical);
  return found != data_->entries.end() && isPlainCubeBlock(canonical, found->second);
}

bool BlockCatalog::isSpecialBlock(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  const auto found = data_->entries.find(canonical);
  // An unknown block is neither special nor a plain cube, so this function is not simply the
  // opposite of isPlainCube.
  if (found == data_->entries.end()) return false;
  const BlockCatalogEntry& entry = found->second;
  // With transparent and tinted ruled out first, failing the plain-cube test means the entry has
  // no cube flag or the name is excluded. An opaque, untinted furnace is special by its name even
  // if its entry says cubeAll.
  return !isSet(entry.transparentOrCutout) && !isSet(entry.tinted) &&
         !isPlainCubeBlock(canonical, entry);
}

bool BlockCatalog::isTransparent(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  // Tested before the lookup, so doors count as transparent whatever their entry says, or with no
  // entry at all. Both endings are needed, as "oak_trapdoor" does not end in "_door".
  if (canonical.ends_with("_door") || canonical.ends_with("_trapdoor")) return true;
  const auto found = data_->entries.find(canonical);
  return found != data_->entries.end() && isSet(found->second.transparentOrCutout);
}

// The flags are checked before the names because they are cheap and spare the string copy. Either
// cube flag is enough, but the name can still reject the block: a stone slab marked cubeish fails
// on "_slab". Callers pass an id without state, paired with its own entry.
bool BlockCatalog::isPlainCubeBlock(std::string_view blockID, const BlockCatalogEntry& entry) {
  if (!isSet(entry.cubeAll) && !isSet(entry.cubeish)) return false;
  if (isSet(entry.transparentOrCutout) || isSet(entry.tinted)) return false;
  std::string name(blockID);
  removeAll(name, "minecraft:");
  for (std::string_view suffix : plainCubeExcludedSuffixes) {
    if (name.ends_with(suffix)) return false;
  }
  for (std::string_view fragment : plainCubeExcludedSubstrings) {
    if (name.find(fragment) != std::string::npos) return false;
  }
  // The underscores keep the test to whole words: "coal_ore" is rejected, while "spore_blossom"
  // contains "ore_" but not "_ore_" and is left alone by this rule.
  return !name.ends_with("_ore") && name.find("_ore_") == std::string::npos;
}

const std::vector<std::string>& BlockCatalog::blockIDs(std::string_view tag) const {
  // A lasting empty list, because the function returns a reference and a local one would be gone
  // after the return.
  static const std::vector<std::string> none;
  const auto found = data_->tagToBlockIDs.find(tag);
  return found == data_->tagToBlockIDs.end() ? none : found->second;
}

// Returns a copy in the set's order. The id is not made canonical, so a block state finds no tags
// unless the file lists it in exactly that form.
std::vector<std::string> BlockCatalog::tags(std::string_view blockID) const {
  const auto found = data_->blockIDToTags.find(blockID);
  if (found == data_->blockIDToTags.end()) return {};
  return {found->second.begin(), found->second.end()};
}

std::vector<std::string> BlockCatalog::blockIDs(
    const std::vector<std::string>& withTags, bool requireAll,
    const std::vector<std::string>& excludingTags) const {
  // Having no value means that no usable tag has been seen yet, which differs from an empty set.
  // With requireAll an unknown tag empties the set, and it must stay empty instead of being
  // refilled by the next tag.
  std::optional<std::set<std::string, std::less<>>> result;
  for (const std::string& rawTag : withTags) {
    const std::string_view tag = trimmedASCII(rawTag);
    if (tag.empty()) continue;
    const std::vector<std::string>& members = blockIDs(tag);
    // Members are stored in file order, but the intersection below needs sorted input, which the
    // set provides. For {a, b} and {b, c} the result is {b} with requireAll and {a, b, c} without.
    std::set<std::string, std::less<>> ids(members.begin(), members.end());
    if (!result) {
      result = std::move(ids);
    } else if (requireAll) {
      // Collected in a separate set, since the inputs must not change while they are being read.
      std::set<std::string, std::less<>> both;
      std::set_intersection(result->begin(), result->end(), ids.begin(), ids.end(),
                            std::inserter(both, both.end()));
      *result = std::move(both);
    } else {
      // Takes over the ids that are new to the result. Repeated ones stay behind in ids, which is
      // discarded anyway.
      result->merge(ids);
    }
  }
  if (!result) return {};
  std::vector<std::string> list;
  list.reserve(result->size());
  for (const std::string& id : *result) {
    if (!excludingTags.empty()) {
      // Exclusion looks at the block's own tags, so tags given only under "blockTags" count here
      // as well.
      const auto found = data_->blockIDToTags.find(id);
      if (found != data_->blockIDToTags.end() &&
          std::any_of(excludingTags.begin(), excludingTags.end(),
                      [&](const std::string& tag) { return found->second.contains(tag); })) {
        continue;
      }
    }
    list.push_back(id);
  }
  return list;
}

std::vector<BlockCatalog::CuratedBlockSet> BlockCatalog::curatedSets(
    std::string_view languageCode) const {
  std::vector<CuratedBlockSet> sets;
  for (const CuratedSetDefinition& definition : curatedSetDefinitions()) {
    CuratedBlockSet set{std::string(definition.key),
                        localizedString(definition.titleKey, {}, languageCode),
                        localizedString(definition.subtitleKey, {}, languageCode),
                        curatedSetMembers(*this, definition)};
    // Sets without members are left out, so with an empty catalog the list is empty. Callers
    // should find a set by its key, not by its position, which shifts when an earlier set is
    // missing.
    if (!set.blockIDs.empty()) sets.push_back(std::move(set));
  }
  return sets;
}

AverageColorSortKey BlockCatalog::colorSortKey(const BlockOption& option) const {
  const auto found = data_->entries.find(option.id);
  // An option that has no entry is treated like one without an average colour, so it still gets a
  // key.
  return averageColorSortKey(found == data_->entries.end() ? std::nullopt : found->second.avgColor);
}

std::vector<BlockOption> BlockCatalog::colorSorted(const std::vector<BlockOption>& options) const {
  // Uses the same free function as load(), so a filtered list is ordered by the same rule as the
  // full one. The qualified name is needed here too, to reach past this member.
  return Tessaria::colorSorted(options, data_->entries);
}

}  // namespace Tessaria
