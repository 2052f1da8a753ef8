/*
 * Turns the JSON block tables into typed maps, refuses files that do not fit and answers questions
 * about block states from them. searchFiles hands a file's bytes to a loader, whose fromJson tests
 * the types field by field; where a loader has a check, that then tests what types cannot express,
 * such as the version and face positions. A failure travels as an exception that searchFiles
 * records as a refusal before it tries the next candidate, so a table is either whole or absent.
 * The shared tables are loaded on first use, and the yes-or-no queries near the end answer false
 * when their table is absent.
 */
#include "java/block_tables.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "core/json_coding.hpp"
#include "java/block_table_search.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

using BlockTableReading::arrayValue;
using BlockTableReading::floatValue;
using BlockTableReading::stringArray;
using BlockTableReading::stringSet;

// Returns the same reference after the type test, so callers can iterate in one expression.
// Without the test, items() on an array would run and use the positions as names.
const json& objectValue(const json& value, std::string_view key) {
  if (!value.is_object()) throw JSONDecodingError(key);
  return value;
}

std::vector<std::int64_t> integerArray(const json& value, std::string_view key) {
  std::vector<std::int64_t> result;
  // Asking arrayValue for the size is also the type check. It has to come before the loop, because
  // iterating a JSON object would walk its values without complaint.
  result.reserve(arrayValue(value, key).size());
  for (const auto& element : value) result.push_back(int64Value(element, key));
  return result;
}

using BlockTableReading::floatArray;

BlockStateProperties stringMap(const json& value, std::string_view key) {
  BlockStateProperties result;
  for (const auto& [name, element] : objectValue(value, key).items()) {
    // A bad element is reported under the key of the whole map, not under its own name.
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

// Value has to be named by the caller, while Decode is deduced. An exception from decode passes
// straight through, so one bad element rejects the whole map.
template <typename Value, typename Decode>
BlockTableMap<Value> objectMap(const json& value, std::string_view key, Decode decode) {
  BlockTableMap<Value> result;
  for (const auto& [name, element] : objectValue(value, key).items()) {
    result.insert_or_assign(name, decode(element));
  }
  return result;
}

// tintIndex and emissive may be absent and then keep the values a new Face starts with. The
// direction is accepted here as any string; checkFaces compares it with the six face names later,
// for the tables whose check calls it.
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
  // The count is tested before the loop, since indexing a const JSON array past its end is
  // undefined behaviour.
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

// The numbers are positions in the table's common face list, so several states can reuse a face.
// Their range is tested later by checkIndices, when the length of that list is known.
BlockTableMap<std::vector<std::int64_t>> faceIndexStates(const json& value) {
  return objectMap<std::vector<std::int64_t>>(
      requireMember(value, "states"), "states",
      [](const json& indices) { return integerArray(indices, "states"); });
}

// Serves both the fence and the bars table, whose entries are read from the same four fields.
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
void checkFaces(const std::vector<MinecraftShelfAppearance::Face>& faces) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (!isFaceName(faces[i].direction)) {
      // The message gives the position in the face list, the same number by which the states refer
      // to the face.
      throw BlockTableError("face " + std::to_string(i) + " has the direction \"" +
                            faces[i].direction + "\"");
    }
  }
}

// A position is valid from 0 to faceCount - 1: with 3 faces, 2 passes and 3 is refused. The sign
// is tested first so that the cast to unsigned sees no negative number. An empty list passes;
// whether a state may have no faces is for the caller to decide.
void checkIndices(std::string_view block, std::string_view stateKey,
                  const std::vector<std::int64_t>& indices, std::size_t faceCount) {
  for (const std::int64_t index : indices) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= faceCount) {
      throw BlockTableError(std::string(block) + " \"" + std::string(stateKey) +
                            "\": face position " + std::to_string(index) + " outside the " +
                            std::to_string(faceCount) + " faces");
    }
  }
}

// The version has to match exactly, as text. It is tested after decoding, so a file with another
// layout may be refused for a field before its version is looked at.
void checkVersion(std::string_view version) {
  if (version != blockTableVersion) {
    throw BlockTableError("version \"" + std::string(version) + "\" instead of " +
                          std::string(blockTableVersion));
  }
}

BlockTableError noFaces(std::string_view block, std::string_view stateKey) {
  return BlockTableError(std::string(block) + " \"" + std::string(stateKey) + "\" lists no faces");
}

// The combinations that the partial-state table may map to no faces at all.
bool mayHaveNoFaces(std::string_view block, std::string_view stateKey) {
  // State keys are compared as whole strings, so the match depends on the entry listing age before
  // half. For other ages an empty upper half is refused.
  if (block == "minecraft:pitcher_crop") {
    return stateKey == "age=0,half=upper" || stateKey == "age=1,half=upper" ||
           stateKey == "age=2,half=upper";
  }
  // The order of the sides and up must be exactly this one, with no further key. It describes a
  // wall with neither post nor connections, which leaves nothing to draw.
  return block.ends_with("_wall") &&
         stateKey == "east=none,north=none,south=none,up=false,west=none";
}

bool containsKey(const std::vector<std::string>& keys, std::string_view key) {
  for (const auto& candidate : keys) {
    if (candidate == key) return true;
  }
  return false;
}

}  // namespace

// The base class is built before reason_, so {reason} copies the text first and the move then
// takes the original. Moving it into the base instead would take the text away from reason_.
BlockTableError::BlockTableError(std::string reason)
    : Error("error.blockTable.unusable", {reason}), reason_(std::move(reason)) {}

// Empty when a table is available, even if earlier candidates were refused. searchFiles records a
// refusal for each candidate that fails, so after a search "no file found" means an empty
// candidate list. Otherwise the refusals are joined in search order, as in "a.json: cannot be
// read; b.json: malformed JSON: ...".
std::string BlockTableStatus::reason() const {
  if (isAvailable()) return {};
  if (refusals.empty()) return "no file found";
  std::string text;
  for (const BlockTableRefusal& refusal : refusals) {
    if (!text.empty()) text += "; ";
    text += refusal.file.string();
    text += ": ";
    text += refusal.reason;
  }
  return text;
}

void logBlockTableStatus(std::string_view resourceName, const BlockTableStatus& status) {
  if (status.isAvailable()) return;
  const std::string name(resourceName);
  // The resource name is part of the key given to logOnce, so a warning about one table does not
  // silence the one about another.
  logOnce(LogLevel::warning, "block table " + name,
          "block table " + name + " is absent: " + status.reason());
}

nlohmann::json parseBlockTableJSON(std::string_view bytes) {
  // The limit is tested here as well as when reading, because fromBytes can be given bytes that
  // did not come through searchFiles.
  if (bytes.size() > maxBlockTableBytes) {
    throw BlockTableError("larger than " + std::to_string(maxBlockTableBytes) + " bytes");
  }
  // A type of its own, outside the JSON exceptions, lets the handlers tell a depth refusal from a
  // syntax error. Throwing it from the callback ends the parse at once, before the rest of a
  // deeply nested document is built.
  struct TooDeep {};
  try {
    return json::parse(
        bytes,
        [](int depth, json::parse_event_t, json&) {
          if (depth > maxBlockTableDepth) throw TooDeep{};
          // Returning true keeps the parsed value; false would drop it from the result.
          return true;
        },
        /*allow_exceptions=*/true);
  } catch (const TooDeep&) {
    throw BlockTableError("JSON nested deeper than " + std::to_string(maxBlockTableDepth) +
                          " levels");
  } catch (const json::exception& error) {
    throw BlockTableError(std::string("malformed JSON: ") + error.what());
  }
}

namespace BlockTableReading {

// A boolean or a quoted number fails is_number. The range is tested while the value is still a
// double, since converting one beyond the float range is undefined behaviour: 1e39 is refused, as
// the largest float is about 3.4e38. A value too small for a float is accepted and rounded,
// possibly to 0.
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

std::vector<std::string> stringArray(const json& value, std::string_view key) {
  std::vector<std::string> result;
  result.reserve(arrayValue(value, key).size());
  for (const auto& element : value) result.push_back(stringValue(element, key));
  return result;
}

// Repeated strings collapse into one entry without an error.
BlockTableSet stringSet(const json& value, std::string_view key) {
  BlockTableSet result;
  for (const auto& element : arrayValue(value, key)) result.insert(stringValue(element, key));
  return result;
}

// Stops at the first file that take accepts and keeps the refusals gathered up to then. With no
// candidates, the status comes back with neither a source nor refusals.
BlockTableStatus searchFiles(const BlockTableCandidates& candidates,
                             const std::function<void(std::string_view bytes)>& take) {
  BlockTableStatus status;
  for (const auto& path : candidates) {
    std::string reason;
    try {
      // The bytes are a temporary that lives until take returns, so take must decode what it needs
      // and not keep the view. source is set afterwards, so a refused file is not recorded as the
      // source.
      take(readFileBytes(path, maxBlockTableBytes));
      status.source = path;
      return status;
    } catch (const BlockTableError& error) {
      // The handlers run from specific to general. BlockTableError derives from Error, so in the
      // other order its detailed reason would be replaced by "cannot be read".
      reason = error.reason();
    } catch (const LimitError&) {
      reason = "larger than " + std::to_string(maxBlockTableBytes) + " bytes";
    } catch (const Error&) {
      reason = "cannot be read";
    } catch (const std::exception& error) {
      reason = error.what();
    }
    status.refusals.push_back({path, std::move(reason)});
  }
  return status;
}

// The field name is the first argument of the decoding error if that holds a string; otherwise the
// message is formed with an empty name.
BlockTableError decodingFailure(const JSONDecodingError& error) {
  const auto* key =
      error.arguments().empty() ? nullptr : std::get_if<std::string>(&error.arguments().front());
  return BlockTableError("field \"" + (key != nullptr ? *key : std::string()) +
                         "\" missing or of the wrong type");
}

}  // namespace BlockTableReading

// ---------------------------------------------------------------------------------------------

VineCeiling::Table VineCeiling::fromJson(const nlohmann::json& document) {
  // keys and defaults are parallel lists. allowed holds values joined by commas in the order of
  // keys, the form that isVineCeiling builds for its lookup.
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

template struct BlockTable<VineCeiling>;

MinecraftFenceConnections::Table MinecraftFenceConnections::fromJson(
    const nlohmann::json& document) {
  Table table;
  // The version is only read here; check judges it when decodeChecked passes on the finished
  // table.
  table.version = requireString(document, "version");
  table.sourceKinds = integerMap(requireMember(document, "sourceKinds"), "sourceKinds");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", connectionEntryFromJson);
  return table;
}

void MinecraftFenceConnections::check(const Table& table) { checkVersion(table.version); }

template struct BlockTable<MinecraftFenceConnections>;

MinecraftBarsConnections::Table MinecraftBarsConnections::fromJson(const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", connectionEntryFromJson);
  return table;
}

void MinecraftBarsConnections::check(const Table& table) { checkVersion(table.version); }

template struct BlockTable<MinecraftBarsConnections>;

TessariaWallConnections::Table TessariaWallConnections::fromJson(const nlohmann::json& document) {
  // The document itself is the map from name to entry, with no version or wrapper around it.
  // "walls" is not a member of the JSON but the name that decoding errors report.
  return objectMap<Entry>(document, "walls", [](const auto& value) {
    Entry entry;
    entry.keys = stringArray(requireMember(value, "keys"), "keys");
    entry.defaults = stringArray(requireMember(value, "defaults"), "defaults");
    entry.masks = integerMap(requireMember(value, "masks"), "masks");
    return entry;
  });
}

template struct BlockTable<TessariaWallConnections>;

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
        // Two maps are nested: state key to faces, then face name to Face. A wrong type of either
        // map is reported under "states", a u or v of the wrong length under its own name.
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

// Faces are keyed by name, so a size of 6 means six different names. One faulty state refuses the
// whole file, and the search goes on to the next candidate.
void MinecraftDirectionalCubeAppearance::check(const Table& table) {
  checkVersion(table.version);
  for (const auto& [name, entry] : table.blocks) {
    for (const auto& [key, faces] : entry.states) {
      if (faces.size() != 6) {
        throw BlockTableError(name + " \"" + key + "\" has " + std::to_string(faces.size()) +
                              " faces instead of 6");
      }
    }
  }
}

template struct BlockTable<MinecraftDirectionalCubeAppearance>;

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

// An entry without states passes, but a state without faces does not; the partial-block table is
// more lenient there. The face list itself is checked first, then the positions that point into
// it.
void MinecraftShelfAppearance::check(const Table& table) {
  checkVersion(table.version);
  checkFaces(table.faces);
  for (const auto& [name, entry] : table.blocks) {
    for (const auto& [key, indices] : entry.states) {
      if (indices.empty()) throw noFaces(name, key);
      checkIndices(name, key, indices, table.faces.size());
    }
  }
}

template struct BlockTable<MinecraftShelfAppearance>;

MinecraftPartialBlockAppearance::Table MinecraftPartialBlockAppearance::fromJson(
    const nlohmann::json& document) {
  Table table;
  table.version = requireString(document, "version");
  table.faces = faceArray(requireMember(document, "faces"), "faces");
  table.blocks =
      objectMap<Entry>(requireMember(document, "blocks"), "blocks", [](const auto& value) {
        Entry entry;
        // Without a texturePrefix the entry keeps the value it starts with.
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

void MinecraftPartialBlockAppearance::check(const Table& table) {
  checkVersion(table.version);
  checkFaces(table.faces);
  for (const auto& [name, entry] : table.blocks) {
    for (const auto& [key, indices] : entry.states) {
      checkIndices(name, key, indices, table.faces.size());
      // checkIndices lets an empty list through, so emptiness is judged here against the few
      // states that may draw nothing.
      if (indices.empty() && !mayHaveNoFaces(name, key)) throw noFaces(name, key);
    }
  }
}

template struct BlockTable<MinecraftPartialBlockAppearance>;

ConduitModels ConduitModelTable::fromJson(const nlohmann::json& document) {
  return objectMap<std::vector<MinecraftShelfAppearance::Face>>(
      document, "models", [](const auto& faces) { return faceArray(faces, "models"); });
}

template struct BlockTable<ConduitModelTable>;

// Gives an empty map when the table is absent, so callers can look names up without testing for
// the table first.
const ConduitModels& conduitModels() { return BlockTable<ConduitModelTable>::sharedOrEmpty(); }

// ---------------------------------------------------------------------------------------------

TessariaFrameItemCatalog TessariaFrameItemCatalog::fromJson(const nlohmann::json& document) {
  // The catalog is loader and table in one: fromJson returns an object of the type it belongs to.
  TessariaFrameItemCatalog catalog;
  catalog.columns = int64Value(requireMember(document, "columns"), "columns");
  catalog.rows = int64Value(requireMember(document, "rows"), "rows");
  catalog.sprites = integerMap(requireMember(document, "sprites"), "sprites");
  catalog.models = stringSet(requireMember(document, "models"), "models");
  return catalog;
}

template struct BlockTable<TessariaFrameItemCatalog>;

BlockTableSet FrameSupportTable::fromJson(const nlohmann::json& document) {
  return stringSet(document, "supports");
}

template struct BlockTable<FrameSupportTable>;

// Returns the optional itself, so a caller can tell an absent table from one that lists no blocks,
// a difference that conduitModels does not show.
const std::optional<BlockTableSet>& frameSupportBlocks() {
  return BlockTable<FrameSupportTable>::shared();
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> stateValuesForKeys(const std::vector<std::string>& keys,
                                            const std::vector<std::string>& defaults,
                                            const BlockStateProperties& properties) {
  // Keys and defaults belong together by position, and the shorter list sets the count so that
  // neither is read past its end. With keys axis, half, defaults y, bottom and the single property
  // half=top the result is y, top. Properties that are not among the keys are left out.
  const std::size_t count = std::min(keys.size(), defaults.size());
  std::vector<std::string> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = properties.find(keys[i]);
    values.push_back(found != properties.end() ? found->second : defaults[i]);
  }
  return values;
}

// With keys age, half, defaults age=0, half=lower and the property half=upper the result is
// "age=0,half=upper". The order comes from keys, not from the state's text, so states written in
// different orders get the same key. A key found in neither map still appears, as "half=" with
// nothing after it.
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

// Blocks in full qualify whatever their properties; those in conditional qualify when their
// values, with defaults filled in, are in allowed. A block in neither is no ceiling.
bool isVineCeiling(std::string_view state, const std::optional<VineCeiling::Table>& table) {
  if (isAirBlockName(state) || !table) return false;
  const std::string name = canonicalBlockName(state);
  if (table->full.contains(name)) return true;
  const auto conditional = table->conditional.find(name);
  if (conditional == table->conditional.end()) return false;
  const std::vector<std::string> values = stateValuesForKeys(
      conditional->second.keys, conditional->second.defaults, parseBlockStateProperties(state));
  // Joins the bare values, without the "key=" that pairFormKey writes, as allowed is searched in
  // that form: y and top become "y,top".
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += ',';
    joined += values[i];
  }
  return conditional->second.allowed.contains(joined);
}

bool isVineCeiling(std::string_view state) {
  return isVineCeiling(state, BlockTable<VineCeiling>::shared());
}

// Goes by the keys of the block's table entry, not by the properties in the text: a block whose
// entry distinguishes axis qualifies even when the given state names none.
bool hasDirectionalAxis(std::string_view block,
                        const std::optional<MinecraftDirectionalCubeAppearance::Table>& table) {
  if (!table) return false;
  // Passed along as memory that the returned view may point into, so it has to outlive the lookup.
  std::string storage;
  const auto entry = table->blocks.find(canonicalBlockNameView(block, storage));
  return entry != table->blocks.end() && containsKey(entry->second.keys, "axis");
}

bool hasDirectionalAxis(std::string_view block) {
  return hasDirectionalAxis(block, BlockTable<MinecraftDirectionalCubeAppearance>::shared());
}

// One of snowy, bloom or dusted among the entry's keys is enough. Otherwise both north and up are
// needed, so up alone or axis alone gives false.
bool hasStateDependentCubeFaces(
    std::string_view block, const std::optional<MinecraftDirectionalCubeAppearance::Table>& table) {
  if (!table) return false;
  std::string storage;
  const auto entry = table->blocks.find(canonicalBlockNameView(block, storage));
  if (entry == table->blocks.end()) return false;
  const auto& keys = entry->second.keys;
  if (containsKey(keys, "snowy") || containsKey(keys, "bloom") || containsKey(keys, "dusted")) {
    return true;
  }
  return containsKey(keys, "north") && containsKey(keys, "up");
}

bool hasStateDependentCubeFaces(std::string_view block) {
  return hasStateDependentCubeFaces(block,
                                    BlockTable<MinecraftDirectionalCubeAppearance>::shared());
}

bool hasShelfAppearance(std::string_view block,
                        const std::optional<MinecraftShelfAppearance::Table>& table) {
  if (!table) return false;
  std::string storage;
  return table->blocks.contains(canonicalBlockNameView(block, storage));
}

bool hasShelfAppearance(std::string_view block) {
  return hasShelfAppearance(block, BlockTable<MinecraftShelfAppearance>::shared());
}

// A plane holds a, b, c and d for the value a*x + b*y + c*z + d at a point of the block. The
// coefficients turn in quarter steps about x, or about z when aboutX is false, and d is then
// adjusted so that the turn goes around the block's centre and not the origin.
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
      // One step takes (y, z) to (-z, y). The new y waits in turnedY because z still needs the old
      // y.
      const float turnedY = -z;
      z = y;
      y = turnedY;
    } else {
      // The same step for (x, y), which become (-y, x): {1, 0, 0, 0} turns into {0, 1, 0, 0}.
      const float turnedX = -y;
      y = x;
      x = turnedX;
    }
  }
  // The centre (0.5, 0.5, 0.5) must keep its value, so 0.5 * (a + b + c) + plane[3] has to equal
  // 0.5 * (x + y + z) + d, solved here for d. For {0, 0, 1, 0} turned once about x that is (1 -
  // (-1)) * 0.5 + 0 = 1, giving {0, -1, 0, 1}.
  const float d = (a + b + c - x - y - z) * 0.5f + plane[3];
  return {x, y, z, d};
}

std::array<float, 4> rotateFacePlane(const std::vector<float>& plane, std::int64_t quarterTurns,
                                     bool aboutX) {
  // at() throws std::out_of_range when the vector has fewer than four numbers; further ones are
  // ignored.
  return rotateFacePlane(std::array<float, 4>{plane.at(0), plane.at(1), plane.at(2), plane.at(3)},
                         quarterTurns, aboutX);
}

}  // namespace Tessaria
