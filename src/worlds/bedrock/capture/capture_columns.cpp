/*
 * Finds the chunk columns of a dimension that exist as captured structure templates, and works out
 * each column's template names and block ranges from the world's dynamic properties. Two sources
 * feed one map: the capture index, then, for the overworld, the probe manifest. Each is checked in
 * full before it adds anything, so a source that does not decode adds nothing and leaves the
 * other's columns alone. The templates themselves are not opened here, so a listed column may
 * still turn out to be unreadable.
 */
#include "worlds/bedrock/capture/capture_columns.hpp"

#include <exception>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "nbt/nbt_reader.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {
namespace {

// The deepest document read here, the manifest, nests four levels: root, tile list, tile, corner
// point.
constexpr int maxJSONDepth = 8;
// In chunks: × 16 this is 30,000,000 blocks. The bound also keeps the later casts to 32 bits
// lossless.
constexpr std::int64_t columnLimit = 1'875'000;

// A list that does not decode: that list alone is dropped, the other one is still read.
struct DecodeError {};

// Takes whole numbers only, so 2.0 is refused. An unsigned value above INT64_MAX is refused too,
// as the conversion would turn it negative.
std::int64_t integer(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) throw DecodeError{};
  if (found->is_number_unsigned() &&
      found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    throw DecodeError{};
  }
  return found->get<std::int64_t>();
}

std::string text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) throw DecodeError{};
  return found->get<std::string>();
}

// The reference points into `object`, so the parsed document must outlive its use.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) throw DecodeError{};
  const auto found = object.find(key);
  if (found == object.end()) throw DecodeError{};
  return *found;
}

// Every parse failure becomes a DecodeError, the one type the callers catch; a root that is not an
// object counts as one.
nlohmann::json parsed(std::string_view source) {
  nlohmann::json json;
  try {
    json = parseJSONWithinDepth(source, maxJSONDepth);
  } catch (const JSONTooDeep&) {
    throw DecodeError{};
  } catch (const std::exception&) {
    throw DecodeError{};
  }
  if (!json.is_object()) throw DecodeError{};
  return json;
}

// The string property `property` of the pack entry `pack`, when it is there (and, with
// `maxBytes`, fits that bound).
std::optional<std::string_view> packProperty(const JavaNBTCompound& root, std::string_view pack,
                                             std::string_view property,
                                             std::optional<std::size_t> maxBytes) {
  const JavaNBT* entry = root.find(pack);
  const JavaNBTCompound* properties = entry ? entry->compoundValue() : nullptr;
  // An entry that is not a compound, or is empty, is treated like a missing one.
  if (properties == nullptr || properties->size() == 0) return std::nullopt;
  const JavaNBT* value = properties->find(property);
  if (value == nullptr) return std::nullopt;
  const auto string = value->stringValue();
  if (!string || (maxBytes && string->size() > *maxBytes)) return std::nullopt;
  return std::string_view(*string);
}

// Rounds down where C++ division rounds towards zero: -1 / 16 gives 0 with remainder -1, and the
// correction makes it -1. Chunk positions west and north of the origin depend on this.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

void readIndex(const JavaNBTCompound& root, std::string_view dimension,
               BedrockCapturedColumns& result) {
  const auto source =
      packProperty(root, bedrockCapturePackUUID, captureIndexProperty, maxCaptureTextBytes);
  if (!source) return;
  struct Column {
    std::int64_t x, z;
    std::string dimension;
  };
  // Filled completely before `result` is touched, so one malformed entry drops the whole index
  // instead of leaving half of it.
  std::vector<Column> columns;
  try {
    const nlohmann::json json = parsed(*source);
    if (integer(json, "schema") != 2) return;
    const nlohmann::json& list = member(json, "columns");
    if (!list.is_array()) return;
    // 64 is also the number of different stems that two positions modulo 8 can form.
    if (list.size() > 64) return;
    for (const nlohmann::json& column : list) {
      if (!column.is_object()) return;
      columns.push_back({integer(column, "x"), integer(column, "z"), text(column, "dimension")});
    }
  } catch (const DecodeError&) {
    return;
  }
  // Both ends are included. The 0 to 255 set here stays in force for any dimension not named
  // below.
  std::int64_t lowY = 0;
  std::int64_t highY = 255;
  if (dimension == "minecraft:overworld") {
    lowY = -64;
    highY = 319;
  } else if (dimension == "minecraft:the_nether") {
    highY = 127;
  }
  // The index writes the Nether without "the_", unlike the dimension name passed in.
  const std::string expected =
      dimension == "minecraft:the_nether" ? "minecraft:nether" : std::string(dimension);
  for (const Column& column : columns) {
    // An entry of another dimension or out of range is skipped alone; the rest of the index still
    // counts.
    if (column.dimension != expected) continue;
    if (column.x < -columnLimit || column.x > columnLimit || column.z < -columnLimit ||
        column.z > columnLimit) {
      continue;
    }
    std::vector<BedrockCaptureTile> tiles;
    // Columns eight chunks apart share a stem: (-1, 9) and (7, 1) both give c7_1. The name
    // therefore does not prove whose template it is, and the tile's corners are needed to compare
    // with the template's origin.
    const std::string stem = "tessaria_capture:c" + std::to_string(floorMod(column.x, 8)) + "_" +
                             std::to_string(floorMod(column.z, 8)) + "_";
    // Tiles are at most 192 high. The overworld gives -64 to 127 and 128 to 319, the Nether a
    // single tile cut at 127, and a height of 256 gives 0 to 191 and 192 to 255.
    for (std::int64_t y0 = lowY; y0 <= highY; y0 += 192) {
      tiles.push_back({stem + (y0 == lowY ? "0" : "1"),
                       {16 * column.x, y0, 16 * column.z},
                       {16 * column.x + 15, std::min(y0 + 191, highY), 16 * column.z + 15}});
    }
    result[{static_cast<std::int32_t>(column.x), static_cast<std::int32_t>(column.z)}] =
        std::move(tiles);
  }
}

V3i point(const nlohmann::json& json) {
  if (!json.is_object()) throw DecodeError{};
  return {integer(json, "x"), integer(json, "y"), integer(json, "z")};
}

void readProbe(const JavaNBTCompound& root, std::string_view dimension,
               BedrockCapturedColumns& result) {
  // The manifest has no byte bound of its own: the record's read budget holds it.
  const auto source = packProperty(root, bedrockProbePackUUID, probeManifestProperty, std::nullopt);
  if (!source) return;
  std::vector<BedrockCaptureTile> tiles;
  try {
    const nlohmann::json json = parsed(*source);
    const std::int64_t schema = integer(json, "schema");
    const std::string status = text(json, "status");
    const std::string manifestDimension = text(json, "dimension");
    const std::string probe = text(json, "probe");
    const nlohmann::json& list = member(json, "tiles");
    if (!list.is_array()) return;
    for (const nlohmann::json& tile : list) {
      if (!tile.is_object()) return;
      tiles.push_back({text(tile, "id"), point(member(tile, "from")), point(member(tile, "to"))});
    }
    // 32 tiles are 4 × 4 columns with two tiles each; a manifest that is not complete is ignored
    // whole.
    if (schema != 1 || probe != "snapshot-v1" || status != "complete" ||
        manifestDimension != dimension || tiles.size() != 32) {
      return;
    }
  } catch (const DecodeError&) {
    return;
  }
  BedrockCapturedColumns probeColumns;
  for (const BedrockCaptureTile& tile : tiles) {
    const V3i& f = tile.from;
    // Lets through x -32, -16, 0 and 16, and the next line z -48, -32, -16 and 0: chunks -2 to 1
    // and -3 to 0.
    if (f.x < -32 || f.x > 31 || floorMod(f.x, 16) != 0) return;
    if (f.z < -48 || f.z > 15 || floorMod(f.z, 16) != 0) return;
    if (f.y != 128 && f.y != -64) return;
    if (tile.to != V3i{f.x + 15, f.y + 191, f.z + 15}) return;
    // The id must follow from the position: a tile from (16, 128, 0) has to be named v1_x3_z3_y1,
    // since 1 + 2 = 3 and 0 + 3 = 3.
    const std::string id = "tessaria_probe:v1_x" + std::to_string(floorDiv(f.x, 16) + 2) + "_z" +
                           std::to_string(floorDiv(f.z, 16) + 3) + "_y" + (f.y == 128 ? "1" : "0");
    if (tile.id != id) return;
    probeColumns[{static_cast<std::int32_t>(floorDiv(f.x, 16)),
                  static_cast<std::int32_t>(floorDiv(f.z, 16))}]
        .push_back(tile);
  }
  // With 32 tiles, a repeated one leaves another place empty; this count and the check for two
  // different heights per column catch that.
  if (probeColumns.size() != 16) return;
  for (const auto& [key, columnTiles] : probeColumns) {
    if (columnTiles.size() != 2 || columnTiles[0].from.y == columnTiles[1].from.y) return;
  }
  // emplace keeps an existing entry, so a column already listed by the index wins over the probe.
  for (auto& [key, columnTiles] : probeColumns) result.emplace(key, std::move(columnTiles));
}

}  // namespace

BedrockCapturedColumns readCaptures(BedrockLevelDB& db, std::string_view dimension) {
  const std::optional<std::string> value = db.get("DynamicProperties");
  BedrockCapturedColumns result;
  if (!value) return result;
  JavaNBTCompound root;
  try {
    NBTReader reader(std::string_view(*value), true);
    root = reader.readRootCompound();
  } catch (const std::exception&) {
    // Properties that do not read hold no captures; the world's own records still show.
    return result;
  }
  // The index has to be read first, because the probe only fills in columns that are not yet in
  // `result`.
  readIndex(root, dimension, result);
  if (dimension == "minecraft:overworld") readProbe(root, dimension, result);
  return result;
}

}  // namespace Tessaria
