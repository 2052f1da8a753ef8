/*
 * Builds the two-way table between Java and Bedrock block states from a states list and a palette,
 * both checked against expected counts. The states list fills the known Bedrock states and their
 * variants by block; the palette then fills `forward` (Java to Bedrock) and the `dry` and `wet`
 * readings back. Family rules run after that, since they look up palette readings and overwrite
 * some of them. A failed step throws up to parse(), which returns a refusal with its reason
 * instead of a partial map. The loaders find and inflate the files, and shared() keeps one result
 * for the whole process.
 */
#include "bedrock/bedrock_state_map.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>

#include "bedrock/bedrock_family_rules.hpp"
#include "core/utf8.hpp"
#include "platform/compression.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"

namespace Tessaria {
namespace {

// The tables of one release are a few megabytes; these bounds only keep a damaged or foreign
// file from taking the process down.
constexpr std::size_t maxCompressedTableBytes = 64u << 20;
// Limits the text after inflating, as a small gzip file can expand far beyond its own size.
constexpr std::size_t maxTableBytes = 256u << 20;
constexpr std::size_t maxCountsFileBytes = 64u << 10;

// Rows paired with this state stay in `forward` but are neither exported nor read back.
constexpr std::string_view unknownState = "minecraft:unknown";
// Looked up in the states table as exact text, so the spelling here must match the table's line.
constexpr std::string_view bambooSaplingShoot = "minecraft:bamboo_sapling[age_bit=true]";
constexpr std::string_view bambooSaplingPreview =
    "minecraft:bamboo_sapling[preview_bedrock_bamboo_shoot_age=true]";

// Any failed step ends the build with its reason; parse() turns it into the refusal.
struct BuildFailure {
  // Becomes the refusal text as it stands, so it has to make sense without further context.
  std::string reason;
};

// Callers count on this not returning: propertyOf(), for one, dereferences its optional right
// after the check.
[[noreturn]] void fail(std::string reason) { throw BuildFailure{std::move(reason)}; }

[[noreturn]] void failLine(std::size_t number, std::string_view reason) {
  fail("palette line " + std::to_string(number) + ": " + std::string(reason));
}

std::string inQuotes(std::string_view text) {
  std::string result = "\"";
  result += text;
  result += '"';
  return result;
}

// Splits at line feeds alone, dropping empty lines; nothing is trimmed. `visit` takes the line
// and its number (from 1, empty lines counted).
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  std::size_t number = 0;
  while (start <= text.size()) {
    ++number;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) visit(text.substr(start, end - start), number);
    start = end + 1;
  }
}

// Accepts a number only when it fills the whole text: "12" and "+12" give 12, while "", "+", "12x"
// and a value too large for long long give none. The plus is stepped over by hand because
// std::from_chars does not take one.
std::optional<long long> parseDecimal(std::string_view text) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return std::nullopt;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// For properties a rule cannot do without: a missing one ends the build. The value is returned as
// a copy, so it does not depend on the state's text.
std::string propertyOf(std::string_view state, std::string_view key) {
  const std::optional<std::string_view> value = blockStateValue(key, state);
  if (!value) fail(inQuotes(state) + " has no " + inQuotes(key));
  return std::string(*value);
}

// The Java state that `bedrock` reads back as in `map` ("dry" or "wet" in `mapName`), which a
// rule needs.
const BlockID& lookUp(const BedrockTextMap<BlockID>& map, std::string_view mapName,
                      std::string_view bedrock) {
  const auto found = map.find(bedrock);
  if (found == map.end()) {
    fail("no " + std::string(mapName) + " reading of " + inQuotes(bedrock) +
         ", which a rule needs");
  }
  // The reference leads into the map, so a later put() under the same key changes what the caller
  // sees through it.
  return found->second;
}

// The last write wins. The family rules depend on this to replace readings and rows that came from
// the palette.
void put(BedrockTextMap<BlockID>& map, std::string_view key, BlockID value) {
  map.insert_or_assign(std::string(key), value);
}

void put(BedrockTextMap<BedrockStateMap::Entry>& map, std::string_view key,
         BedrockStateMap::Entry entry) {
  map.insert_or_assign(std::string(key), entry);
}

// The shared empty list gives a block without states a valid reference, so a rule looping over the
// result simply does nothing.
const std::vector<BlockID>& variantsOf(const BedrockStateMap& map, std::string_view block) {
  static const std::vector<BlockID> none;
  const auto found = map.variants.find(block);
  return found == map.variants.end() ? none : found->second;
}

std::string countMismatch(std::string_view what, std::size_t found, std::size_t expected) {
  return std::string(what) + ": " + std::to_string(found) + ", expected " +
         std::to_string(expected);
}

// Counts distinct lines, so a repeated line does no harm but a cut-off or foreign table is
// refused. This has to run before readPalette(), which checks each Bedrock state against the set
// filled here.
void readStates(BedrockStateMap& map, std::string_view statesText,
                const BedrockStateMap::TableCounts& expected) {
  if (!isValidUTF8(statesText)) fail("the states table is not UTF-8");
  forEachLine(statesText,
              [&](std::string_view line, std::size_t) { map.nativeStates.emplace(line); });
  if (map.nativeStates.size() != expected.states) {
    fail(countMismatch("distinct lines of the states table", map.nativeStates.size(),
                       expected.states));
  }

  // Sorting first gives the variants of each block one fixed order, whatever order the set yields.
  // The views point into the set's own strings, which stay unchanged meanwhile.
  std::vector<std::string_view> sorted(map.nativeStates.begin(), map.nativeStates.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::string_view state : sorted) {
    const std::string text = withDefaultNamespace(state);
    map.variants[std::string(blockStateNameText(text))].push_back(BlockID(text));
  }
}

// Takes four tab-separated fields a line: Java state, Bedrock state, water flag and kind. Each row
// goes into `forward` under its Java state, and rows of kind U or D normally also into `dry` or
// `wet` under their Bedrock state. Kind U may be exported and reversed, D exported but not
// reversed, and A neither. When two rows share a key, the later one stands.
void readPalette(BedrockStateMap& map, std::string_view paletteText,
                 const BedrockStateMap::TableCounts& expected) {
  if (!isValidUTF8(paletteText)) fail("the palette table is not UTF-8");
  const auto& mushrooms = hugeMushroomBlockNames();
  // A repeated line counts once, as a repeated states line does.
  std::unordered_set<std::string_view> lines;
  forEachLine(paletteText, [&](std::string_view line, std::size_t number) {
    lines.insert(line);
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    // Empty fields are skipped, so two tabs in a row part fields just as one does.
    while (start <= line.size()) {
      std::size_t end = line.find('\t', start);
      if (end == std::string_view::npos) end = line.size();
      if (end > start) {
        // Must come before the write below, or a fifth field would land past the end of the array.
        if (count == 4) failLine(number, "more than four fields");
        fields[count++] = line.substr(start, end - start);
      }
      start = end + 1;
    }
    if (count != 4) failLine(number, std::to_string(count) + " fields where four are expected");
    std::string java(fields[0]);
    const std::string_view bedrock = fields[1];
    const std::string_view kind = fields[3];
    // Only the three kind letters exist; anything else (a carriage return left by CRLF line ends
    // among them) is a damaged table, not a fourth kind.
    if (kind != "U" && kind != "D" && kind != "A")
      failLine(number, "kind " + inQuotes(kind) + " is not U, D or A");

    // The hopper's "enabled" is the inverse of the Bedrock toggle bit, whatever the line says.
    if (java.starts_with("minecraft:hopper[")) {
      const std::string bedrockText = withDefaultNamespace(bedrock);
      const std::optional<std::string_view> toggle = blockStateValue("toggle_bit", bedrockText);
      if (!toggle || (*toggle != "true" && *toggle != "false")) {
        failLine(number, "a hopper whose Bedrock state has no toggle_bit of true or false");
      }
      const std::string javaText = withDefaultNamespace(java);
      BlockStateProperties properties = parseBlockStateProperties(javaText);
      // toggle_bit=false gives enabled=true and the reverse. The rebuilt text becomes the key in
      // `forward`, so it also decides what the later count of distinct Java states sees.
      properties["enabled"] = *toggle == "false" ? "true" : "false";
      java = formatBlockState(canonicalBlockName(javaText), properties);
    }
    // Compares the field as written, before a namespace is added, because the set holds the lines
    // of the states table just as they were read.
    if (map.nativeStates.find(bedrock) == map.nativeStates.end()) {
      failLine(number, inQuotes(bedrock) + " is not in the states table");
    }
    // Any other text in this field counts as dry.
    const bool water = fields[2] == "W";

    // Hanging signs on a chain pair only at the four rotations Bedrock can show attached.
    bool hangingOdd = false;
    // Matches only when attached=false is the first property after the bracket; a state written in
    // another order passes as an ordinary row.
    if (java.find("_hanging_sign[attached=false,") != std::string::npos) {
      const std::string javaText = withDefaultNamespace(java);
      const std::optional<std::string_view> rotation = blockStateValue("rotation", javaText);
      if (rotation) {
        const std::optional<long long> value = parseDecimal(*rotation);
        // Rotation 4 leaves no remainder and stays usable; rotation 5 leaves 1, which bars the row
        // from both export and reading back. A missing or unreadable rotation does not bar it.
        hangingOdd = value && *value % 4 != 0;
      }
    }
    const bool isUnknown = bedrock == unknownState;
    // Huge mushroom rows are held back here because addHugeMushrooms() later writes the exportable
    // ones itself.
    const bool eligible = !isUnknown && !hangingOdd && (kind == "U" || kind == "D") &&
                          !mushrooms.contains(canonicalBlockName(java));
    // Rows that may not be exported are stored as well, with both flags false, so the Java state
    // is still known and counted.
    put(map.forward, java,
        BedrockStateMap::Entry{BlockID(withDefaultNamespace(bedrock)), water,
                               eligible && kind == "U", eligible});
    // Huge mushrooms are not excluded here, but their dry readings are replaced later by
    // addHugeMushrooms().
    if (!isUnknown && kind != "A" && !hangingOdd) {
      put(water ? map.wet : map.dry, bedrock, BlockID(withDefaultNamespace(java)));
    }
  });
  if (lines.size() != expected.paletteLines) {
    fail(countMismatch("distinct lines of the palette table", lines.size(), expected.paletteLines));
  }
  // Has to be checked before the family rules run, since they add Java states that the palette
  // does not have.
  if (map.forward.size() != expected.paletteForwardKeys) {
    fail(countMismatch("distinct Java states of the palette table", map.forward.size(),
                       expected.paletteForwardKeys));
  }
}

// Hanging signs on walls are not meant: "minecraft:oak_wall_hanging_sign" does not end in
// "_wall_sign".
bool isWallSign(std::string_view name) {
  return name == "minecraft:wall_sign" || name.ends_with("_wall_sign");
}

// Bedrock wall signs also face up and down (0 and 1); they read back as the sign facing north
// with the Bedrock facing recorded.
//
// Two Bedrock wall signs can read back as one Java sign (the table pairs a wood Java lacks with
// oak), and then both build the same marked Java state. That state exports as the Bedrock sign
// that the Java sign facing north is itself written as; when neither is, the first by name wins.
// The names are taken in ascending order, so the result never depends on hashing.
void addWallSigns(BedrockStateMap& map) {
  std::vector<std::string_view> names;
  for (const auto& [name, states] : map.variants) {
    if (isWallSign(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) {
    // Direction 2 is the sign facing north. Its reading serves as the base for directions 0 and 1,
    // and it must exist both dry and wet, or the build ends in lookUp().
    const std::string north = formatBlockState(name, {{"facing_direction", "2"}});
    for (const BlockID& state : map.variants.find(name)->second) {
      const std::optional<std::string_view> facing =
          blockStateValue("facing_direction", state.raw());
      if (!facing || (*facing != "0" && *facing != "1")) continue;
      for (bool water : {false, true}) {
        BedrockTextMap<BlockID>& readBack = water ? map.wet : map.dry;
        const std::string java = lookUp(readBack, water ? "wet" : "dry", north).raw();
        BlockStateProperties properties = parseBlockStateProperties(java);
        properties["preview_bedrock_wall_sign_facing"] = std::string(*facing);
        const std::string marked = withDefaultNamespace(
            formatBlockState(blockStateNameText(withDefaultNamespace(java)), properties));
        // Not reversible, because two Bedrock signs may lead to the same marked Java state and
        // only one of them can be its export.
        const BedrockStateMap::Entry entry{state, water, false, true};
        const auto own = map.forward.find(java);
        // The sign that owns the Java state overwrites whatever an earlier name stored, while the
        // others insert only into an empty place. The owner therefore wins whether its name comes
        // first or last.
        if (own != map.forward.end() && blockStateNameText(own->second.native.raw()) == name) {
          put(map.forward, marked, entry);
        } else {
          map.forward.try_emplace(marked, entry);
        }
        // Recorded for each sign, including one that lost the export: it still reads back as the
        // marked state, though that state exports as the other sign.
        put(readBack, state.raw(), BlockID(marked));
      }
    }
  }
}

// Bedrock levers have eight directions and an open bit where Java has face, facing and powered:
// every Bedrock lever reads back as its own Java state, and only those states export.
void addLevers(BedrockStateMap& map) {
  const std::vector<BlockID> levers = variantsOf(map, "minecraft:lever");
  // Withdraws the palette's exports in a full pass of its own. In a single loop, a later lever
  // whose palette reading equals a row just written for an earlier one would switch that new row
  // off again.
  for (const BlockID& state : levers) {
    const BlockID& java = lookUp(map.dry, "dry", state.raw());
    const auto found = map.forward.find(java.raw());
    if (found != map.forward.end()) found->second.exportable = false;
  }
  for (const BlockID& state : levers) {
    const std::string direction = propertyOf(state.raw(), "lever_direction");
    const std::string open = propertyOf(state.raw(), "open_bit");
    std::string face;
    std::string facing;
    // An underscore marks a lever on the floor or ceiling: "up_east_west" gives floor and west,
    // "down_north_south" gives ceiling and north. A plain direction such as "east" is a wall lever
    // with that facing.
    if (direction.find('_') != std::string::npos) {
      face = direction.starts_with("up_") ? "floor" : "ceiling";
      facing = direction.ends_with("east_west") ? "west" : "north";
    } else {
      face = "wall";
      facing = direction;
    }
    const std::string java = withDefaultNamespace(formatBlockState(
        canonicalBlockName(state.raw()), {{"face", face}, {"facing", facing}, {"powered", open}}));
    // Replaces the palette's reading, which the first loop has already used to find the row to
    // withdraw.
    put(map.dry, state.raw(), BlockID(java));
    put(map.forward, java, BedrockStateMap::Entry{state, false, true, true});
  }
}

// Bedrock pitcher crops have growth stages Java lacks; they read as the stage below, marked.
// Maps the dry `state` to the Java state of its sibling (the same block with the properties
// `sibling`, already mapped) with `key` set to `value`, and records the way back.
void putMarkedSibling(BedrockStateMap& map, const BlockID& state,
                      const BlockStateProperties& sibling, const std::string& key,
                      const std::string& value) {
  const std::string name = canonicalBlockName(state.raw());
  // Found by exact text, so the sibling needs a reading by now, either from the palette or from an
  // earlier call.
  const BlockID& java = lookUp(map.dry, "dry", formatBlockState(name, sibling));
  BlockStateProperties properties = parseBlockStateProperties(java.raw());
  // Adds the key or replaces its value, so a sibling that already carries the key can still serve
  // as the base.
  properties[key] = value;
  const std::string marked = withDefaultNamespace(formatBlockState(name, properties));
  put(map.dry, state.raw(), BlockID(marked));
  put(map.forward, marked, BedrockStateMap::Entry{state, false, true, true});
}

// Fills in the crops the palette left without a reading. Growth 4 borrows the Java state of growth
// 3 and keeps 4 in the marker, so the exact Bedrock stage survives the trip back. The other
// properties are copied unchanged into the sibling.
void addPitcherCrops(BedrockStateMap& map) {
  const std::vector<BlockID> crops = variantsOf(map, "minecraft:pitcher_crop");
  for (const BlockID& state : crops) {
    if (map.dry.contains(state.raw())) continue;
    const std::string growth = propertyOf(state.raw(), "growth");
    const std::optional<long long> stage = parseDecimal(growth);
    // Just 2, 4 and 6 have a stage below to borrow from; any other unpaired growth means that the
    // table does not fit this rule.
    if (!stage || (*stage != 2 && *stage != 4 && *stage != 6)) {
      fail(inQuotes(state.raw()) + " has no pairing and no growth the rule can place");
    }
    BlockStateProperties below = parseBlockStateProperties(state.raw());
    below["growth"] = std::to_string(*stage - 1);
    putMarkedSibling(map, state, below, "preview_bedrock_pitcher_growth", growth);
  }
}

// Gives scaffolding with stability_check=false a Java state of its own, marked so that it stays
// apart from the ordinary one. Stability becomes distance with the same number, so stability=3
// reads as distance=3.
void addScaffolding(BedrockStateMap& map) {
  const std::vector<BlockID> states = variantsOf(map, "minecraft:scaffolding");
  for (const BlockID& state : states) {
    const std::optional<std::string_view> check = blockStateValue("stability_check", state.raw());
    if (!check || *check != "false") continue;
    const std::string stability = propertyOf(state.raw(), "stability");
    // The Bedrock state says nothing of water, so it gets two Java states, waterlogged and not,
    // and each leads back with its own water flag.
    for (bool water : {false, true}) {
      const std::string java = withDefaultNamespace(formatBlockState(
          blockStateNameText(state.raw()), {{"bottom", "false"},
                                            {"distance", stability},
                                            {"waterlogged", water ? "true" : "false"},
                                            {"preview_bedrock_stability_check", "false"}}));
      put(water ? map.wet : map.dry, state.raw(), BlockID(java));
      put(map.forward, java, BedrockStateMap::Entry{state, water, true, true});
    }
  }
}

// Turns age_bit into the Java stage, true to 1 and false to 0, on top of the reading of the same
// bamboo with age_bit=false. That state is rewritten here too, but the order does not matter:
// whatever stage the base already has is replaced.
void addBamboo(BedrockStateMap& map) {
  const std::vector<BlockID> states = variantsOf(map, "minecraft:bamboo");
  for (const BlockID& state : states) {
    const std::optional<std::string_view> age = blockStateValue("age_bit", state.raw());
    const std::string stage = age && *age == "true" ? "1" : "0";
    BlockStateProperties young = parseBlockStateProperties(state.raw());
    young["age_bit"] = "false";
    putMarkedSibling(map, state, young, "stage", stage);
  }
}

void addBambooSapling(BedrockStateMap& map) {
  // Unlike the rules that loop over variants, this one insists on its state: a table without it is
  // refused.
  if (!map.nativeStates.contains(bambooSaplingShoot)) {
    fail("the states table lacks " + inQuotes(bambooSaplingShoot));
  }
  put(map.dry, bambooSaplingShoot, BlockID(bambooSaplingPreview));
  put(map.forward, bambooSaplingPreview,
      BedrockStateMap::Entry{BlockID(bambooSaplingShoot), false, true, true});
}

void addHugeMushrooms(BedrockStateMap& map) {
  for (std::string_view name : hugeMushroomBlockNames()) {
    const auto found = map.variants.find(name);
    const std::size_t count = found == map.variants.end() ? 0 : found->second.size();
    // Exactly 16 states are needed, one for each value of huge_mushroom_bits from 0 to 15.
    if (count != 16) fail(countMismatch("states of " + inQuotes(name), count, 16));
    for (const BlockID& state : found->second) {
      const std::optional<std::string> java = previewMushroomState(state.raw());
      if (!java) fail(inQuotes(state.raw()) + " has no huge mushroom reading");
      put(map.dry, state.raw(), BlockID(*java));
      // Marked readings get no row in `forward`, since bedrockMushroomState() resolves a marker
      // through `dry`. Stem 15 reads as a plain state and gets an exportable row, while red 12
      // carries the marker and gets its dry reading alone.
      if (!blockStateValue(bedrockMushroomMarker, *java)) {
        put(map.forward, *java, BedrockStateMap::Entry{state, false, true, true});
      }
    }
  }
}

// The inflated text of the first candidate file that reads and inflates, or why there is none.
// Text that is not UTF-8 ends the search: a table that inflates but is not text is wrong, not
// missing.
BedrockTableResult<std::string> readTable(std::string_view resource) {
  // Gathers the reason for each file passed over, so that a final refusal tells what was tried.
  std::string passedOver;
  for (const std::filesystem::path& path : blockResourceCandidates(resource, "gz")) {
    std::string text;
    try {
      text = inflateData(readFileBytes(path, maxCompressedTableBytes), CompressionFormat::gzip,
                         maxTableBytes);
    } catch (const Error& error) {
      passedOver += "; passed over " + path.string() + " (" + error.what() + ")";
      continue;
    }
    if (!isValidUTF8(text)) return {std::nullopt, path.string() + " is not UTF-8" + passedOver};
    return {std::move(text), {}};
  }
  return {std::nullopt, "no readable " + std::string(resource) +
                            ".gz in Core/Blocks, Blocks or the resource folder" + passedOver};
}

// More lenient than readTable(): a file that reads but holds unusable counts is passed over too,
// and the next candidate gets its turn.
BedrockTableResult<BedrockStateMap::TableCounts> readTableCounts() {
  std::string passedOver;
  for (const std::filesystem::path& path :
       blockResourceCandidates(bedrockTableCountsResource, "json")) {
    std::string bytes;
    try {
      bytes = readFileBytes(path, maxCountsFileBytes);
    } catch (const Error& error) {
      passedOver += "; passed over " + path.string() + " (" + error.what() + ")";
      continue;
    }
    BedrockTableResult<BedrockStateMap::TableCounts> counts =
        BedrockStateMap::parseTableCounts(bytes);
    if (counts.table) return counts;
    passedOver += "; passed over " + path.string() + " (" + counts.refusal + ")";
  }
  return {std::nullopt, "no readable " + std::string(bedrockTableCountsResource) +
                            ".json in Core/Blocks, Blocks or the resource folder" + passedOver};
}

BedrockTableResult<BedrockStateMap> readMap(const BedrockStateMap::TableCounts& expected) {
  try {
    BedrockTableResult<std::string> states = readTable(bedrockStatesResource);
    if (!states.table) return {std::nullopt, std::move(states.refusal)};
    BedrockTableResult<std::string> palette = readTable(bedrockPaletteResource);
    if (!palette.table) return {std::nullopt, std::move(palette.refusal)};
    // The expected counts are checked inside parse(), after the files have been chosen; a mismatch
    // is a refusal and does not lead to another candidate.
    return BedrockStateMap::parse(*states.table, *palette.table, expected);
  } catch (const std::exception& error) {
    return {std::nullopt, std::string("reading the tables failed: ") + error.what()};
  }
}

// The counts come first because the build cannot check the tables without them; if they are
// refused, the large files are not opened.
BedrockTableResult<BedrockStateMap> readMap() {
  BedrockTableResult<BedrockStateMap::TableCounts> counts = readTableCounts();
  if (!counts.table) return {std::nullopt, std::move(counts.refusal)};
  return readMap(*counts.table);
}

// Each distinct reason is logged once per process: a loader asked again with the same fault
// stays quiet.
template <typename Table>
BedrockTableResult<Table> logged(BedrockTableResult<Table> result, std::string_view what) {
  if (!result.table) {
    const std::string message = std::string(what) + " refused: " + result.refusal;
    logOnce(LogLevel::warning, message, message);
  }
  return result;
}

}  // namespace

// The order of the steps is part of the result: the states table must be read before the palette
// that is checked against it, and both before the rules that build on their maps. The map is local
// until the last step succeeds, so a failure drops it whole.
BedrockTableResult<BedrockStateMap> BedrockStateMap::parse(std::string_view statesText,
                                                           std::string_view paletteText,
                                                           const TableCounts& expected) {
  try {
    BedrockStateMap map;
    readStates(map, statesText, expected);
    readPalette(map, paletteText, expected);
    addWallSigns(map);
    addLevers(map);
    addPitcherCrops(map);
    addScaffolding(map);
    addBamboo(map);
    addBambooSapling(map);
    addHugeMushrooms(map);
    return {std::move(map), {}};
  } catch (const BuildFailure& failure) {
    // BuildFailure does not derive from std::exception, so the handler below would not catch it.
    return {std::nullopt, failure.reason};
  } catch (const std::exception& error) {
    return {std::nullopt, std::string("the build failed: ") + error.what()};
  }
}

// The three counts are all required, and other keys are ignored. A refusal names the first key
// that is missing or unusable.
BedrockTableResult<BedrockStateMap::TableCounts> BedrockStateMap::parseTableCounts(
    std::string_view json) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& error) {
    return {std::nullopt, std::string("the counts are not JSON (") + error.what() + ")"};
  }
  if (!value.is_object()) return {std::nullopt, "the counts are not a JSON object"};
  TableCounts counts;
  for (const auto& [key, field] :
       {std::pair{"states", &TableCounts::states},
        std::pair{"paletteLines", &TableCounts::paletteLines},
        std::pair{"paletteForwardKeys", &TableCounts::paletteForwardKeys}}) {
    const auto found = value.find(key);
    if (found == value.end()) return {std::nullopt, "the counts lack " + inQuotes(key)};
    // Lets 0 and 12 through but refuses -1, 1.5 and the string "12", so the conversion to
    // std::size_t below cannot meet a negative or fractional value.
    if (!found->is_number_unsigned()) {
      return {std::nullopt, "the count " + inQuotes(key) + " is not a whole number of 0 or more"};
    }
    counts.*field = found->get<std::size_t>();
  }
  return {counts, {}};
}

BedrockTableResult<BedrockStateMap::TableCounts> BedrockStateMap::loadTableCounts() {
  return logged(readTableCounts(), "Bedrock table counts");
}

// Uses the caller's counts and does not open the counts file. The tables are read afresh on each
// call; only shared() keeps a result.
BedrockTableResult<BedrockStateMap> BedrockStateMap::load(const TableCounts& expected) {
  return logged(readMap(expected), "Bedrock state map");
}

BedrockTableResult<BedrockStateMap> BedrockStateMap::load() {
  return logged(readMap(), "Bedrock state map");
}

namespace {

const BedrockTableResult<BedrockStateMap>& sharedResult() {
  // Built on the first call, and C++ makes other threads wait for that one build. A refusal is
  // kept just like a map, so files put right later are not noticed until the process restarts.
  static const BedrockTableResult<BedrockStateMap> result = BedrockStateMap::load();
  return result;
}

}  // namespace

// The pointer leads into the kept result, so callers do not own it and must not delete it. It is
// null when loading was refused, and sharedRefusal() then gives the reason.
const BedrockStateMap* BedrockStateMap::shared() {
  const BedrockTableResult<BedrockStateMap>& result = sharedResult();
  return result.table ? &*result.table : nullptr;
}

// Empty when the map was built. Calling this first also triggers the load.
const std::string& BedrockStateMap::sharedRefusal() { return sharedResult().refusal; }

}  // namespace Tessaria
