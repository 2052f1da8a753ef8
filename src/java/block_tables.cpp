#include "java/block_tables.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/resources.hpp"

namespace tessaria {
namespace {

using nlohmann::json;

// Typed reads in the strict sense of the table formats: integers must be integer JSON numbers that
// fit 64 bits, numbers must fit a 32-bit float, and no value converts into another JSON type.

float floatValue(const json& value, std::string_view key) {
  if (!value.is_number()) throw JSONDecodingError(key);
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
    throw JSONDecodingError(key);
  }
  return static_cast<float>(number);
}

const json& arrayValue(const json& value, std::string_view key) {
  if (!value.is_array()) throw JSONDecodingError(key);
  return value;
}

const json& objectValue(const json& value, std::string_view key) {
  if (!value.is_object()) throw JSONDecodingError(key);
  return value;
}

std::vector<std::string> stringArray(const json& value, std::string_view key) {
  std::vector<std::string> result;
  result.reserve(arrayValue(value, key).size());
  for (const auto& element : value) result.push_back(stringValue(element, key));
  return result;
}

BlockTableSet stringSet(const json& value, std::string_view key) {
  BlockTableSet result;
  for (const auto& element : arrayValue(value, key)) result.insert(stringValue(element, key));
  return result;
}

std::vector<std::int64_t> integerArray(const json& value, std::string_view key) {
  std::vector<std::int64_t> result;
  result.reserve(arrayValue(value, key).size());
  for (const auto& element : value) result.push_back(int64Value(element, key));
  return result;
}

template <std::size_t N>
std::array<float, N> floatArray(const json& value, std::string_view key) {
  if (arrayValue(value, key).size() != N) throw JSONDecodingError(key);
  std::array<float, N> result{};
  for (std::size_t i = 0; i < N; ++i) result[i] = floatValue(value[i], key);
  return result;
}

BlockStateProperties stringMap(const json& value, std::string_view key) {
  BlockStateProperties result;
  for (const auto& [name, element] : objectValue(value, key).items()) {
    result.insert_or_assign(name, stringValue(element, key));
  }
  return result;
}

BlockTableMap<std::int64_t> integerMap(const json& value, std::string_view key) {
  BlockTableMap<std::int64_t> result;
  for (const auto& [name, element] : objectValue(value, key).items()) {
    result.insert_or_assign(name, int64Value(element, key));
  }
  return result;
}

template <typename Value, typename Decode>
BlockTableMap<Value> objectMap(const json& value, std::string_view key, Decode decode) {
  BlockTableMap<Value> result;
  for (const auto& [name, element] : objectValue(value, key).items()) {
    result.insert_or_assign(name, decode(element));
  }
  return result;
}

MinecraftShelfAppearance::Face faceFromJson(const json& value) {
  MinecraftShelfAppearance::Face face;
  face.direction = requireString(value, "direction");
  face.texture = requireString(value, "texture");
  if (const json* tint = optionalMember(value, "tintIndex")) {
    face.tintIndex = int64Value(*tint, "tintIndex");
  }
  if (const json* emissive = optionalMember(value, "emissive")) {
    if (!emissive->is_boolean()) throw JSONDecodingError("emissive");
    face.emissive = emissive->get<bool>();
  }
  const json& vertices = arrayValue(requireMember(value, "vertices"), "vertices");
  if (vertices.size() != 4) throw JSONDecodingError("vertices");
  for (std::size_t i = 0; i < 4; ++i) face.vertices[i] = floatArray<5>(vertices[i], "vertices");
  return face;
}

std::vector<MinecraftShelfAppearance::Face> faceArray(const json& value, std::string_view key) {
  std::vector<MinecraftShelfAppearance::Face> result;
  result.reserve(arrayValue(value, key).size());
  for (const auto& element : value) result.push_back(faceFromJson(element));
  return result;
}

BlockTableMap<std::vector<std::int64_t>> faceIndexStates(const json& value) {
  return objectMap<std::vector<std::int64_t>>(
      requireMember(value, "states"), "states",
      [](const json& indices) { return integerArray(indices, "states"); });
}

MinecraftFenceConnections::Entry connectionEntryFromJson(const json& value) {
  MinecraftFenceConnections::Entry entry;
  entry.defaults = stringMap(requireMember(value, "defaults"), "defaults");
  entry.properties = objectMap<std::vector<std::string>>(
      requireMember(value, "properties"), "properties",
      [](const json& values) { return stringArray(values, "properties"); });
  entry.keys = stringArray(requireMember(value, "keys"), "keys");
  entry.masks = integerMap(requireMember(value, "masks"), "masks");
  return entry;
}

bool isFaceName(std::string_view direction) {
  return direction == "nx" || direction == "px" || direction == "ny" || direction == "py" ||
         direction == "nz" || direction == "pz";
}

// The face checks shared by the shelf and partial-state tables. Corner counts and finite numbers
// are already guaranteed by the decoded type.
bool facesPassChecks(const std::vector<MinecraftShelfAppearance::Face>& faces) {
  for (const auto& face : faces) {
    if (!isFaceName(face.direction)) return false;
  }
  return true;
}

bool indicesInRange(const std::vector<std::int64_t>& indices, std::size_t faceCount) {
  for (const std::int64_t index : indices) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= faceCount) return false;
  }
  return true;
}

// The combinations that the partial-state table may map to no faces at all.
bool mayHaveNoFaces(std::string_view block, std::string_view stateKey) {
  if (block == "minecraft:pitcher_crop") {
    return stateKey == "age=0,half=upper" || stateKey == "age=1,half=upper" ||
           stateKey == "age=2,half=upper";
  }
  return block.ends_with("_wall") &&
         stateKey == "east=none,north=none,south=none,up=false,west=none";
}

// The search shared by every loader: the first candidate that reads, decodes and passes the
// checks wins; any failure only moves on to the next one.
template <typename Table, typename Decode, typename Check>
std::optional<Table> loadFirstUsable(const BlockTableCandidates& candidates, Decode decode,
                                     Check check) {
  for (const auto& path : candidates) {
    const std::optional<json> document = readBlockTableJSON(path);
    if (!document) continue;
    try {
      Table table = decode(*document);
      if (!check(table)) continue;
      return table;
    } catch (const std::exception&) {
      continue;
    }
  }
  return std::nullopt;
}

template <typename Table, typename Decode>
std::optional<Table> loadFirstDecodable(const BlockTableCandidates& candidates, Decode decode) {
  return loadFirstUsable<Table>(candidates, decode, [](const Table&) { return true; });
}

BlockTableCandidates candidatesFor(std::string_view resourceName) {
  return blockResourceCandidates(resourceName, "json");
}

std::string blockNameOf(std::string_view block) {
  if (block.find(':') == std::string_view::npos) {
    return canonicalBlockName("minecraft:" + std::string(block));
  }
  return canonicalBlockName(block);
}

bool containsKey(const std::vector<std::string>& keys, std::string_view key) {
  for (const auto& candidate : keys) {
    if (candidate == key) return true;
  }
  return false;
}

}  // namespace

std::optional<nlohmann::json> readBlockTableJSON(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = readFileBytes(path, kMaxBlockTableBytes);
  } catch (const Error&) {
    return std::nullopt;
  }
  struct TooDeep {};
  try {
    json document = json::parse(
        bytes,
        [](int depth, json::parse_event_t, json&) {
          if (depth > kMaxBlockTableDepth) throw TooDeep{};
          return true;
        },
        /*allow_exceptions=*/true);
    return document;
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------

VineCeiling::Table VineCeiling::fromJson(const nlohmann::json& document) {
  Table table;
  table.full = stringSet(requireMember(document, "full"), "full");
  table.conditional = objectMap<Conditional>(
      requireMember(document, "conditional"), "conditional", [](const auto& value) {
        Conditional conditional;
        conditional.keys = stringArray(requireMember(value, "keys"), "keys");
        conditional.defaults = stringArray(requireMember(value, "defaults"), "defaults");
        conditional.allowed = stringSet(requireMember(value, "allowed"), "allowed");
        return conditional;
      });
  return table;
}

std::optional<VineCeiling::Table> VineCeiling::loadFrom(const BlockTableCandidates& candidates) {
  return loadFirstDecodable<Table>(candidates, &VineCeiling::fromJson);
}

const std::optional<VineCeiling::Table>& VineCeiling::loadTable() {
  static const std::optional<Table> table = loadFrom(candidatesFor(resourceName));
  return table;
}

MinecraftFenceConnections::Table MinecraftFenceConnections::fromJson(
    const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.sourceKinds = integerMap(requireMember(document, "sourceKinds"), "sourceKinds");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", connectionEntryFromJson);
  return table;
}

std::optional<MinecraftFenceConnections::Table> MinecraftFenceConnections::loadFrom(
    const BlockTableCandidates& candidates) {
  return loadFirstUsable<Table>(
      candidates, &MinecraftFenceConnections::fromJson,
      [](const Table& table) { return table.version == kBlockTableVersion; });
}

const std::optional<MinecraftFenceConnections::Table>& MinecraftFenceConnections::loadTable() {
  static const std::optional<Table> table = loadFrom(candidatesFor(resourceName));
  return table;
}

MinecraftBarsConnections::Table MinecraftBarsConnections::fromJson(const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", connectionEntryFromJson);
  return table;
}

std::optional<MinecraftBarsConnections::Table> MinecraftBarsConnections::loadFrom(
    const BlockTableCandidates& candidates) {
  return loadFirstUsable<Table>(
      candidates, &MinecraftBarsConnections::fromJson,
      [](const Table& table) { return table.version == kBlockTableVersion; });
}

const std::optional<MinecraftBarsConnections::Table>& MinecraftBarsConnections::loadTable() {
  static const std::optional<Table> table = loadFrom(candidatesFor(resourceName));
  return table;
}

TessariaWallConnections::Table TessariaWallConnections::fromJson(const nlohmann::json& document) {
  return objectMap<Entry>(document, "walls", [](const auto& value) {
    Entry entry;
    entry.keys = stringArray(requireMember(value, "keys"), "keys");
    entry.defaults = stringArray(requireMember(value, "defaults"), "defaults");
    entry.masks = integerMap(requireMember(value, "masks"), "masks");
    return entry;
  });
}

std::optional<TessariaWallConnections::Table> TessariaWallConnections::loadFrom(
    const BlockTableCandidates& candidates) {
  return loadFirstDecodable<Table>(candidates, &TessariaWallConnections::fromJson);
}

const TessariaWallConnections::Table& TessariaWallConnections::loadTable() {
  static const Table table = loadFrom(candidatesFor(resourceName)).value_or(Table{});
  return table;
}

// ---------------------------------------------------------------------------------------------

MinecraftDirectionalCubeAppearance::Table MinecraftDirectionalCubeAppearance::fromJson(
    const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", [](const auto& value) {
        Entry entry;
        entry.defaults = stringMap(requireMember(value, "defaults"), "defaults");
        entry.keys = stringArray(requireMember(value, "keys"), "keys");
        entry.states = objectMap<BlockTableMap<Face>>(
            requireMember(value, "states"), "states", [](const auto& faces) {
              return objectMap<Face>(faces, "states", [](const auto& faceValue) {
                Face face;
                face.texture = requireString(faceValue, "texture");
                face.u = floatArray<4>(requireMember(faceValue, "u"), "u");
                face.v = floatArray<4>(requireMember(faceValue, "v"), "v");
                return face;
              });
            });
        return entry;
      });
  return table;
}

bool MinecraftDirectionalCubeAppearance::passesChecks(const Table& table) {
  if (table.version != kBlockTableVersion) return false;
  for (const auto& [name, entry] : table.blocks) {
    for (const auto& [key, faces] : entry.states) {
      if (faces.size() != 6) return false;
    }
  }
  return true;
}

std::optional<MinecraftDirectionalCubeAppearance::Table>
MinecraftDirectionalCubeAppearance::loadFrom(const BlockTableCandidates& candidates) {
  return loadFirstUsable<Table>(candidates, &MinecraftDirectionalCubeAppearance::fromJson,
                                &MinecraftDirectionalCubeAppearance::passesChecks);
}

const std::optional<MinecraftDirectionalCubeAppearance::Table>&
MinecraftDirectionalCubeAppearance::loadTable() {
  static const std::optional<Table> table = loadFrom(candidatesFor(resourceName));
  return table;
}

MinecraftShelfAppearance::Table MinecraftShelfAppearance::fromJson(const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.faces = faceArray(requireMember(document, "faces"), "faces");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", [](const auto& value) {
        Entry entry;
        entry.keys = stringArray(requireMember(value, "keys"), "keys");
        entry.defaults = stringMap(requireMember(value, "defaults"), "defaults");
        entry.states = faceIndexStates(value);
        return entry;
      });
  return table;
}

bool MinecraftShelfAppearance::passesChecks(const Table& table) {
  if (table.version != kBlockTableVersion || !facesPassChecks(table.faces)) return false;
  for (const auto& [name, entry] : table.blocks) {
    for (const auto& [key, indices] : entry.states) {
      if (indices.empty() || !indicesInRange(indices, table.faces.size())) return false;
    }
  }
  return true;
}

std::optional<MinecraftShelfAppearance::Table> MinecraftShelfAppearance::loadFrom(
    const BlockTableCandidates& candidates) {
  return loadFirstUsable<Table>(candidates, &MinecraftShelfAppearance::fromJson,
                                &MinecraftShelfAppearance::passesChecks);
}

const std::optional<MinecraftShelfAppearance::Table>& MinecraftShelfAppearance::loadTable() {
  static const std::optional<Table> table = loadFrom(candidatesFor(resourceName));
  return table;
}

MinecraftPartialBlockAppearance::Table MinecraftPartialBlockAppearance::fromJson(
    const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.faces = faceArray(requireMember(document, "faces"), "faces");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", [](const auto& value) {
        Entry entry;
        if (const json* prefix = optionalMember(value, "texturePrefix")) {
          entry.texturePrefix = stringValue(*prefix, "texturePrefix");
        }
        entry.keys = stringArray(requireMember(value, "keys"), "keys");
        entry.defaults = stringMap(requireMember(value, "defaults"), "defaults");
        entry.states = faceIndexStates(value);
        return entry;
      });
  return table;
}

bool MinecraftPartialBlockAppearance::passesChecks(const Table& table) {
  if (table.version != kBlockTableVersion || !facesPassChecks(table.faces)) return false;
  for (const auto& [name, entry] : table.blocks) {
    for (const auto& [key, indices] : entry.states) {
      if (!indicesInRange(indices, table.faces.size())) return false;
      if (indices.empty() && !mayHaveNoFaces(name, key)) return false;
    }
  }
  return true;
}

std::optional<MinecraftPartialBlockAppearance::Table> MinecraftPartialBlockAppearance::loadFrom(
    const BlockTableCandidates& candidates) {
  return loadFirstUsable<Table>(candidates, &MinecraftPartialBlockAppearance::fromJson,
                                &MinecraftPartialBlockAppearance::passesChecks);
}

const std::optional<MinecraftPartialBlockAppearance::Table>&
MinecraftPartialBlockAppearance::loadTable() {
  static const std::optional<Table> table = loadFrom(candidatesFor(resourceName));
  return table;
}

ConduitModels conduitModelsFromJson(const nlohmann::json& document) {
  return objectMap<std::vector<MinecraftShelfAppearance::Face>>(
      document, "models", [](const auto& faces) { return faceArray(faces, "models"); });
}

std::optional<ConduitModels> loadConduitModelsFrom(const BlockTableCandidates& candidates) {
  return loadFirstDecodable<ConduitModels>(candidates, &conduitModelsFromJson);
}

const ConduitModels& conduitModels() {
  static const ConduitModels models =
      loadConduitModelsFrom(candidatesFor(kConduitModelsResourceName)).value_or(ConduitModels{});
  return models;
}

// ---------------------------------------------------------------------------------------------

TessariaFrameItemCatalog TessariaFrameItemCatalog::fromJson(const nlohmann::json& document) {
  TessariaFrameItemCatalog catalog;
  catalog.columns = int64Value(requireMember(document, "columns"), "columns");
  catalog.rows = int64Value(requireMember(document, "rows"), "rows");
  catalog.sprites = integerMap(requireMember(document, "sprites"), "sprites");
  catalog.models = stringSet(requireMember(document, "models"), "models");
  return catalog;
}

std::optional<TessariaFrameItemCatalog> TessariaFrameItemCatalog::loadFrom(
    const BlockTableCandidates& candidates) {
  return loadFirstDecodable<TessariaFrameItemCatalog>(candidates,
                                                      &TessariaFrameItemCatalog::fromJson);
}

const std::optional<TessariaFrameItemCatalog>& TessariaFrameItemCatalog::load() {
  static const std::optional<TessariaFrameItemCatalog> catalog =
      loadFrom(candidatesFor(resourceName));
  return catalog;
}

BlockTableSet frameSupportBlocksFromJson(const nlohmann::json& document) {
  return stringSet(document, "supports");
}

std::optional<BlockTableSet> loadFrameSupportBlocksFrom(const BlockTableCandidates& candidates) {
  return loadFirstDecodable<BlockTableSet>(candidates, &frameSupportBlocksFromJson);
}

const std::optional<BlockTableSet>& frameSupportBlocks() {
  static const std::optional<BlockTableSet> blocks =
      loadFrameSupportBlocksFrom(candidatesFor(kFrameSupportsResourceName));
  return blocks;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> stateValuesForKeys(const std::vector<std::string>& keys,
                                            const std::vector<std::string>& defaults,
                                            const BlockStateProperties& properties) {
  const std::size_t count = std::min(keys.size(), defaults.size());
  std::vector<std::string> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = properties.find(keys[i]);
    values.push_back(found != properties.end() ? found->second : defaults[i]);
  }
  return values;
}

std::string pairFormKey(const std::vector<std::string>& keys, const BlockStateProperties& defaults,
                        const BlockStateProperties& properties) {
  std::string key;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) key += ',';
    key += keys[i];
    key += '=';
    if (const auto own = properties.find(keys[i]); own != properties.end()) {
      key += own->second;
    } else if (const auto fallback = defaults.find(keys[i]); fallback != defaults.end()) {
      key += fallback->second;
    }
  }
  return key;
}

bool isVineCeiling(std::string_view state, const std::optional<VineCeiling::Table>& table) {
  if (isAirBlockName(state) || !table) return false;
  const std::string name = canonicalBlockName(state);
  if (table->full.contains(name)) return true;
  const auto conditional = table->conditional.find(name);
  if (conditional == table->conditional.end()) return false;
  const std::vector<std::string> values = stateValuesForKeys(
      conditional->second.keys, conditional->second.defaults, parseBlockStateProperties(state));
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += ',';
    joined += values[i];
  }
  return conditional->second.allowed.contains(joined);
}

bool isVineCeiling(std::string_view state) {
  return isVineCeiling(state, VineCeiling::loadTable());
}

bool hasDirectionalAxis(std::string_view block,
                        const std::optional<MinecraftDirectionalCubeAppearance::Table>& table) {
  if (!table) return false;
  const auto entry = table->blocks.find(blockNameOf(block));
  return entry != table->blocks.end() && containsKey(entry->second.keys, "axis");
}

bool hasDirectionalAxis(std::string_view block) {
  return hasDirectionalAxis(block, MinecraftDirectionalCubeAppearance::loadTable());
}

bool hasStateDependentCubeFaces(
    std::string_view block, const std::optional<MinecraftDirectionalCubeAppearance::Table>& table) {
  if (!table) return false;
  const auto entry = table->blocks.find(blockNameOf(block));
  if (entry == table->blocks.end()) return false;
  const auto& keys = entry->second.keys;
  if (containsKey(keys, "snowy") || containsKey(keys, "bloom") || containsKey(keys, "dusted")) {
    return true;
  }
  return containsKey(keys, "north") && containsKey(keys, "up");
}

bool hasStateDependentCubeFaces(std::string_view block) {
  return hasStateDependentCubeFaces(block, MinecraftDirectionalCubeAppearance::loadTable());
}

bool hasShelfAppearance(std::string_view block,
                        const std::optional<MinecraftShelfAppearance::Table>& table) {
  return table && table->blocks.contains(blockNameOf(block));
}

bool hasShelfAppearance(std::string_view block) {
  return hasShelfAppearance(block, MinecraftShelfAppearance::loadTable());
}

std::array<float, 4> rotateFacePlane(const std::array<float, 4>& plane, std::int64_t quarterTurns,
                                     bool aboutX) {
  const float a = plane[0];
  const float b = plane[1];
  const float c = plane[2];
  float x = a;
  float y = b;
  float z = c;
  // Four turns give back the same coefficients exactly (they only swap and negate), so only the
  // count modulo 4 is walked.
  const std::int64_t turns = quarterTurns > 0 ? quarterTurns % 4 : 0;
  for (std::int64_t turn = 0; turn < turns; ++turn) {
    if (aboutX) {
      const float turnedY = -z;
      z = y;
      y = turnedY;
    } else {
      const float turnedX = -y;
      y = x;
      x = turnedX;
    }
  }
  const float d = (a + b + c - x - y - z) * 0.5f + plane[3];
  return {x, y, z, d};
}

std::array<float, 4> rotateFacePlane(const std::vector<float>& plane, std::int64_t quarterTurns,
                                     bool aboutX) {
  return rotateFacePlane(std::array<float, 4>{plane.at(0), plane.at(1), plane.at(2), plane.at(3)},
                         quarterTurns, aboutX);
}

}  // namespace tessaria
