#include "bedrock/bedrock_state_map.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "bedrock/bedrock_family_rules.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/compression.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/resources.hpp"

namespace tessaria {
namespace {

// The tables of one release are a few megabytes; these bounds only keep a damaged or foreign
// file from taking the process down.
constexpr std::size_t kMaxCompressedTableBytes = 64u << 20;
constexpr std::size_t kMaxTableBytes = 256u << 20;
constexpr std::size_t kMaxCountsFileBytes = 64u << 10;

constexpr std::string_view kUnknownState = "minecraft:unknown";
constexpr std::string_view kBambooSaplingShoot = "minecraft:bamboo_sapling[age_bit=true]";
constexpr std::string_view kBambooSaplingPreview =
    "minecraft:bamboo_sapling[preview_bedrock_bamboo_shoot_age=true]";

// Any failed step ends the build; parse() turns it into an absent map.
struct BuildFailure {};

[[noreturn]] void fail() { throw BuildFailure{}; }

std::string namespaced(std::string_view text) {
  std::string result;
  if (text.find(':') == std::string_view::npos) result = "minecraft:";
  result += text;
  return result;
}

std::string_view beforeBracket(std::string_view text) { return text.substr(0, text.find('[')); }

// Splits at line feeds alone, dropping empty lines; nothing is trimmed.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) visit(text.substr(start, end - start));
    start = end + 1;
  }
}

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

std::string propertyOf(std::string_view state, std::string_view key) {
  const std::optional<std::string_view> value = blockStateValue(key, state);
  if (!value) fail();
  return std::string(*value);
}

const BlockID& lookUp(const BedrockTextMap<BlockID>& map, std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end()) fail();
  return found->second;
}

void put(BedrockTextMap<BlockID>& map, std::string_view key, BlockID value) {
  map.insert_or_assign(std::string(key), value);
}

void put(BedrockTextMap<BedrockStateMap::Entry>& map, std::string_view key,
         BedrockStateMap::Entry entry) {
  map.insert_or_assign(std::string(key), entry);
}

const std::vector<BlockID>& variantsOf(const BedrockStateMap& map, std::string_view block) {
  static const std::vector<BlockID> none;
  const auto found = map.variants.find(block);
  return found == map.variants.end() ? none : found->second;
}

void readStates(BedrockStateMap& map, std::string_view statesText,
                const BedrockStateMap::TableCounts& expected) {
  forEachLine(statesText, [&](std::string_view line) { map.nativeStates.emplace(line); });
  if (map.nativeStates.size() != expected.states) fail();

  std::vector<std::string_view> sorted(map.nativeStates.begin(), map.nativeStates.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::string_view state : sorted) {
    const std::string text = namespaced(state);
    map.variants[std::string(beforeBracket(text))].push_back(BlockID(text));
  }
}

void readPalette(BedrockStateMap& map, std::string_view paletteText,
                 const BedrockStateMap::TableCounts& expected) {
  const auto& mushrooms = hugeMushroomBlockNames();
  std::size_t lines = 0;
  forEachLine(paletteText, [&](std::string_view line) {
    ++lines;
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t end = line.find('\t', start);
      if (end == std::string_view::npos) end = line.size();
      if (end > start) {
        if (count == 4) fail();
        fields[count++] = line.substr(start, end - start);
      }
      start = end + 1;
    }
    if (count != 4) fail();
    std::string java(fields[0]);
    const std::string_view bedrock = fields[1];
    const std::string_view kind = fields[3];
    // Only the three kind letters exist; anything else (a carriage return left by CRLF line ends
    // among them) is a damaged table, not a fourth kind.
    if (kind != "U" && kind != "D" && kind != "A") fail();

    // The hopper's "enabled" is the inverse of the Bedrock toggle bit, whatever the line says.
    if (java.starts_with("minecraft:hopper[")) {
      const std::string bedrockText = namespaced(bedrock);
      const std::optional<std::string_view> toggle = blockStateValue("toggle_bit", bedrockText);
      if (!toggle || (*toggle != "true" && *toggle != "false")) fail();
      const std::string javaText = namespaced(java);
      BlockStateProperties properties = parseBlockStateProperties(javaText);
      properties["enabled"] = *toggle == "false" ? "true" : "false";
      java = formatBlockState(canonicalBlockName(javaText), properties);
    }
    if (map.nativeStates.find(bedrock) == map.nativeStates.end()) fail();
    const bool water = fields[2] == "W";

    // Hanging signs on a chain pair only at the four rotations Bedrock can show attached.
    bool hangingOdd = false;
    if (java.find("_hanging_sign[attached=false,") != std::string::npos) {
      const std::string javaText = namespaced(java);
      const std::optional<std::string_view> rotation = blockStateValue("rotation", javaText);
      if (rotation) {
        const std::optional<long long> value = parseDecimal(*rotation);
        hangingOdd = value && *value % 4 != 0;
      }
    }
    const bool isUnknown = bedrock == kUnknownState;
    const bool eligible = !isUnknown && !hangingOdd && (kind == "U" || kind == "D") &&
                          !mushrooms.contains(canonicalBlockName(java));
    put(map.forward, java,
        BedrockStateMap::Entry{BlockID(namespaced(bedrock)), water, eligible && kind == "U",
                               eligible});
    if (!isUnknown && kind != "A" && !hangingOdd) {
      put(water ? map.wet : map.dry, bedrock, BlockID(namespaced(java)));
    }
  });
  if (lines != expected.paletteLines) fail();
  if (map.forward.size() != expected.paletteForwardKeys) fail();
}

bool isWallSign(std::string_view name) {
  return name == "minecraft:wall_sign" || name.ends_with("_wall_sign");
}

// Bedrock wall signs also face up and down (0 and 1); they read back as the sign facing north
// with the Bedrock facing recorded.
void addWallSigns(BedrockStateMap& map) {
  std::vector<std::string> names;
  for (const auto& [name, states] : map.variants) {
    if (isWallSign(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string north = formatBlockState(name, {{"facing_direction", "2"}});
    for (const BlockID& state : map.variants.at(name)) {
      const std::optional<std::string_view> facing =
          blockStateValue("facing_direction", state.raw());
      if (!facing || (*facing != "0" && *facing != "1")) continue;
      for (bool water : {false, true}) {
        BedrockTextMap<BlockID>& readBack = water ? map.wet : map.dry;
        const std::string java = lookUp(readBack, north).raw();
        BlockStateProperties properties = parseBlockStateProperties(java);
        properties["preview_bedrock_wall_sign_facing"] = std::string(*facing);
        const std::string marked =
            namespaced(formatBlockState(beforeBracket(namespaced(java)), properties));
        put(map.forward, marked, BedrockStateMap::Entry{state, water, false, true});
        put(readBack, state.raw(), BlockID(marked));
      }
    }
  }
}

// Bedrock levers have eight directions and an open bit where Java has face, facing and powered:
// every Bedrock lever reads back as its own Java state, and only those states export.
void addLevers(BedrockStateMap& map) {
  const std::vector<BlockID> levers = variantsOf(map, "minecraft:lever");
  for (const BlockID& state : levers) {
    const BlockID& java = lookUp(map.dry, state.raw());
    const auto found = map.forward.find(java.raw());
    if (found != map.forward.end()) found->second.exportable = false;
  }
  for (const BlockID& state : levers) {
    const std::string direction = propertyOf(state.raw(), "lever_direction");
    const std::string open = propertyOf(state.raw(), "open_bit");
    std::string face;
    std::string facing;
    if (direction.find('_') != std::string::npos) {
      face = direction.starts_with("up_") ? "floor" : "ceiling";
      facing = direction.ends_with("east_west") ? "west" : "north";
    } else {
      face = "wall";
      facing = direction;
    }
    const std::string java = namespaced(formatBlockState(
        canonicalBlockName(state.raw()), {{"face", face}, {"facing", facing}, {"powered", open}}));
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
  const BlockID& java = lookUp(map.dry, formatBlockState(name, sibling));
  BlockStateProperties properties = parseBlockStateProperties(java.raw());
  properties[key] = value;
  const std::string marked = namespaced(formatBlockState(name, properties));
  put(map.dry, state.raw(), BlockID(marked));
  put(map.forward, marked, BedrockStateMap::Entry{state, false, true, true});
}

void addPitcherCrops(BedrockStateMap& map) {
  const std::vector<BlockID> crops = variantsOf(map, "minecraft:pitcher_crop");
  for (const BlockID& state : crops) {
    if (map.dry.contains(state.raw())) continue;
    const std::string growth = propertyOf(state.raw(), "growth");
    const std::optional<long long> stage = parseDecimal(growth);
    if (!stage || (*stage != 2 && *stage != 4 && *stage != 6)) fail();
    BlockStateProperties below = parseBlockStateProperties(state.raw());
    below["growth"] = std::to_string(*stage - 1);
    putMarkedSibling(map, state, below, "preview_bedrock_pitcher_growth", growth);
  }
}

void addScaffolding(BedrockStateMap& map) {
  const std::vector<BlockID> states = variantsOf(map, "minecraft:scaffolding");
  for (const BlockID& state : states) {
    const std::optional<std::string_view> check = blockStateValue("stability_check", state.raw());
    if (!check || *check != "false") continue;
    const std::string stability = propertyOf(state.raw(), "stability");
    for (bool water : {false, true}) {
      const std::string java = namespaced(formatBlockState(
          beforeBracket(state.raw()), {{"bottom", "false"},
                                       {"distance", stability},
                                       {"waterlogged", water ? "true" : "false"},
                                       {"preview_bedrock_stability_check", "false"}}));
      put(water ? map.wet : map.dry, state.raw(), BlockID(java));
      put(map.forward, java, BedrockStateMap::Entry{state, water, true, true});
    }
  }
}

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
  if (!map.nativeStates.contains(kBambooSaplingShoot)) fail();
  put(map.dry, kBambooSaplingShoot, BlockID(kBambooSaplingPreview));
  put(map.forward, kBambooSaplingPreview,
      BedrockStateMap::Entry{BlockID(kBambooSaplingShoot), false, true, true});
}

void addHugeMushrooms(BedrockStateMap& map) {
  for (std::string_view name : hugeMushroomBlockNames()) {
    const auto found = map.variants.find(name);
    if (found == map.variants.end() || found->second.size() != 16) fail();
    for (const BlockID& state : found->second) {
      const std::optional<std::string> java = previewMushroomState(state.raw());
      if (!java) fail();
      put(map.dry, state.raw(), BlockID(*java));
      if (!blockStateValue(kBedrockMushroomMarker, *java)) {
        put(map.forward, *java, BedrockStateMap::Entry{state, false, true, true});
      }
    }
  }
}

// The inflated text of the first candidate file that reads and inflates; none when no candidate
// does. Text that is not UTF-8 ends the search: a table that inflates but is not text is wrong,
// not missing.
std::optional<std::string> readTable(std::string_view resource) {
  for (const std::filesystem::path& path : blockResourceCandidates(resource, "gz")) {
    std::string text;
    try {
      text = inflateData(readFileBytes(path, kMaxCompressedTableBytes), CompressionFormat::gzip,
                         kMaxTableBytes);
    } catch (const Error&) {
      continue;
    }
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BedrockStateMap> BedrockStateMap::parse(std::string_view statesText,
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
    return map;
  } catch (const BuildFailure&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<BedrockStateMap::TableCounts> BedrockStateMap::loadTableCounts() {
  for (const std::filesystem::path& path :
       blockResourceCandidates(kBedrockTableCountsResource, "json")) {
    try {
      const nlohmann::json json = nlohmann::json::parse(readFileBytes(path, kMaxCountsFileBytes));
      const auto count = [&](const char* key) {
        const nlohmann::json& value = json.at(key);
        if (!value.is_number_unsigned()) throw std::invalid_argument(key);
        return value.get<std::size_t>();
      };
      return TableCounts{count("states"), count("paletteLines"), count("paletteForwardKeys")};
    } catch (const std::exception&) {
      continue;
    }
  }
  return std::nullopt;
}

std::optional<BedrockStateMap> BedrockStateMap::load(const TableCounts& expected) {
  try {
    const std::optional<std::string> states = readTable(kBedrockStatesResource);
    if (!states) return std::nullopt;
    const std::optional<std::string> palette = readTable(kBedrockPaletteResource);
    if (!palette) return std::nullopt;
    return parse(*states, *palette, expected);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<BedrockStateMap> BedrockStateMap::load() {
  const std::optional<TableCounts> counts = loadTableCounts();
  if (!counts) return std::nullopt;
  return load(*counts);
}

const BedrockStateMap* BedrockStateMap::shared() {
  static const std::optional<BedrockStateMap> map = load();
  return map ? &*map : nullptr;
}

}  // namespace tessaria
