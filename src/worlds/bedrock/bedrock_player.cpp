/*
 * Finds where the local player stands and guards lodestones that the game tracks. The player comes
 * from the database record when there is one, otherwise from the spawn in the level data, and both
 * end in the same snapshot. The lodestone check reduces an edit's cells to the positions that
 * become lodestones, then walks the tracking records of the database and throws at the first match
 * in the edit's dimension. It therefore has to run before the edit is written.
 */
#include "worlds/bedrock/bedrock_player.hpp"

#include <cmath>

#include "nbt/java_nbt.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "worlds/bedrock/bedrock_database_error.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria {
namespace {

// The index of a name is its dimension number, and both lookups below rely on it, so the order
// must stay.
constexpr std::string_view dimensionNames[] = {"minecraft:overworld", "minecraft:the_nether",
                                               "minecraft:the_end"};
constexpr std::string_view posTrackPrefix = "PosTrackDB-";
constexpr double maxCoordinate = 30'000'000;

// The local player's "Pos" is at eye height, this far above the feet (Java's "Pos" is at the feet).
// The game keeps it as a 32-bit float, so a player standing on a block stores 66.62000275 over a
// floor at 65: the feet's height is snapped to the whole block within the float's error, so that
// flooring it gives the block the player stands on.
constexpr double eyeHeight = 1.62;
// A 32-bit float near 320 moves in steps of 1/32768, so this margin covers its rounding error and
// still leaves real offsets from a block alone.
constexpr double feetSnap = 1.0 / 1024;

// Eyes at 66.0 give 64.38, too far from 64 to snap, and stay so. Eyes at -62.38 are stored as
// about -62.380001, which gives feet at -64.000001; without the snap, flooring would land on -65
// instead of -64.
double feetHeight(double eyeY) {
  const double feet = eyeY - eyeHeight;
  const double whole = std::round(feet);
  return std::fabs(feet - whole) < feetSnap ? whole : feet;
}
constexpr std::size_t maxLevelDataBytes = 64u << 20;

// Elements that are no numbers are dropped, so a list of another type comes back short and fails
// the caller's count. `present` is false for a tag that is not a list, just as for a missing one.
std::vector<double> numbers(const JavaNBTCompound& root, std::string_view name, bool& present) {
  std::vector<double> values;
  const JavaNBT* tag = root.find(name);
  present = tag != nullptr && tag->tag() == NBTTag::list;
  if (!present) return values;
  for (const JavaNBT& element : *tag->listValue()) {
    if (const auto value = element.doubleValue()) values.push_back(*value);
  }
  return values;
}

}  // namespace

std::optional<int> bedrockDimensionNumber(std::string_view dimension) noexcept {
  for (int i = 0; i < 3; ++i) {
    if (dimensionNames[i] == dimension) return i;
  }
  return std::nullopt;
}

std::optional<std::string_view> bedrockDimensionName(std::int64_t number) noexcept {
  // The range is checked on the full 64-bit number before it serves as an array index.
  if (number < 0 || number > 2) return std::nullopt;
  return dimensionNames[number];
}

// Both ends are inclusive. With 16 blocks to a sub-chunk, -4 to 19 spans y -64 to 319, and 0 to 7
// spans 0 to 127.
std::pair<int, int> bedrockSubchunkRange(std::string_view dimension) noexcept {
  if (dimension == "minecraft:overworld") return {-4, 19};
  if (dimension == "minecraft:the_nether") return {0, 7};
  return {0, 15};
}

MinecraftPlayerSnapshot readLocalPlayer(BedrockLevelDB& db, const std::filesystem::path& levelDataCopy) {
  // A record that exists but breaks the rules throws; the spawn is used only when there is no
  // record.
  if (const std::optional<std::string> record = db.get("~local_player")) {
    const JavaNBTCompound root = NBTReader(*record, true).readRootCompound();
    bool hasPosition = false;
    bool hasRotation = false;
    const std::vector<double> position = numbers(root, "Pos", hasPosition);
    std::vector<double> rotation = numbers(root, "Rotation", hasRotation);
    if (!hasRotation) rotation = {0, 0};
    // A missing "Pos" leaves the vector empty, so this count refuses it as well.
    if (position.size() != 3 || rotation.size() != 2) throwWorldFault(WorldFault::bedrockPlayer);
    for (const double value : position) {
      // The finite test is needed beside the limit, because a NaN compares false with any bound.
      if (!std::isfinite(value) || std::fabs(value) > maxCoordinate) throwWorldFault(WorldFault::bedrockPlayer);
    }
    for (const double value : rotation) {
      if (!std::isfinite(value)) throwWorldFault(WorldFault::bedrockPlayer);
    }
    const JavaNBT* dimensionTag = root.find("DimensionId");
    // A missing or non-integer dimension tag counts as 0, the overworld.
    const std::int64_t number = dimensionTag ? dimensionTag->integerValue().value_or(0) : 0;
    const auto name = bedrockDimensionName(number);
    if (!name) throwWorldFault(WorldFault::bedrockDimension);
    return {std::string(*name), position[0], feetHeight(position[1]), position[2], rotation[0], rotation[1]};
  }
  const std::string level = readFileBytes(levelDataCopy, maxLevelDataBytes);
  // Eight header bytes and at least one byte of NBT are required; this also keeps the substr below
  // within the string.
  if (level.size() < 9) throwWorldFault(WorldFault::levelData);
  // The view points into `level`, which must live until the compound is read.
  const std::string_view body = std::string_view(level).substr(8);
  const JavaNBTCompound root = NBTReader(body, true).readRootCompound();
  std::array<double, 3> spawn{};
  const char* names[] = {"SpawnX", "SpawnY", "SpawnZ"};
  for (int i = 0; i < 3; ++i) {
    const JavaNBT* tag = root.find(names[i]);
    const auto value = tag ? tag->integerValue() : std::nullopt;
    if (!value) throwWorldFault(WorldFault::bedrockPlayer);
    spawn[static_cast<std::size_t>(i)] = static_cast<double>(*value);
  }
  // The spawn's y is taken as it stands: only the player's record is measured at eye height.
  return {"minecraft:overworld", spawn[0], spawn[1], spawn[2], 0, 0};
}

std::optional<V3i> parsePosTrackRecord(std::string_view value, std::int64_t dimensionNumber) {
  const JavaNBTCompound root = NBTReader(value, true).readRootCompound();
  const JavaNBT* dim = root.find("dim");
  if (dim == nullptr || !dim->intValue()) throwWorldFault(WorldFault::trackingRecord);
  // The dimension is compared before "pos" is looked at, so a record of another dimension passes
  // whatever its position holds.
  if (*dim->intValue() != dimensionNumber) return std::nullopt;
  const JavaNBT* pos = root.find("pos");
  // The list's element type is checked too, so a list of longs is refused even when its numbers
  // would fit.
  if (pos == nullptr || pos->tag() != NBTTag::list ||
      pos->listElementTag() != static_cast<std::uint8_t>(NBTTag::int_)) {
    throwWorldFault(WorldFault::trackingRecord);
  }
  const auto elements = *pos->listValue();
  if (elements.size() != 3) throwWorldFault(WorldFault::trackingRecord);
  V3i position;
  std::int64_t* fields[] = {&position.x, &position.y, &position.z};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto number = elements[i].intValue();
    if (!number) throwWorldFault(WorldFault::trackingRecord);
    *fields[i] = *number;
  }
  return position;
}

void scanPosTrack(BedrockLevelDB& db, const std::unordered_set<V3i>& positions,
                  std::string_view dimension) {
  // Comes before the dimension check, so an edit without lodestones costs no scan and passes under
  // any dimension name.
  if (positions.empty()) return;
  const auto number = bedrockDimensionNumber(dimension);
  if (!number) throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.dimension");
  std::optional<LevelDBReader::Iterator> it = db.newIterator();
  if (!it) return;
  try {
    // Keys are sorted, so the records with this prefix lie together: seek lands on the first and
    // the first foreign key ends the scan.
    for (it->seek(posTrackPrefix); it->valid(); it->next()) {
      checkCancellation();
      if (!it->key().starts_with(posTrackPrefix)) break;
      const std::optional<V3i> position = parsePosTrackRecord(it->value(), *number);
      if (position && positions.contains(*position)) {
        throw MinecraftNBTError::unsupportedLocalized(
            "worldError.bedrock.lodestoneTracked", {position->x, position->y, position->z});
      }
    }
  } catch (const LevelDBError& error) {
    // Only reader errors are translated; the lodestone refusal thrown inside the try leaves
    // unchanged.
    throw BedrockDatabaseError(BedrockDatabaseError::readKey, error);
  }
}

namespace {

template <class Cell>
std::unordered_set<V3i> lodestonePositions(const std::vector<Cell>& cells) {
  std::unordered_set<V3i> positions;
  const std::string* last =
      nullptr;  // the state looked at last (states are interned), and its answer
  bool lodestone = false;
  for (const Cell& cell : cells) {
    // Compares addresses, not text. A run of cells sharing one state resolves its name once; an
    // equal state at another address would only cost one more lookup.
    if (&cell.after.raw() != last) {
      last = &cell.after.raw();
      // The canonical name drops the state and adds the namespace: "lodestone[x=1]" matches here.
      lodestone = canonicalBlockName(*last) == "minecraft:lodestone";
    }
    if (lodestone) positions.insert(cell.p);
  }
  return positions;
}

}  // namespace

void checkPlacedLodestones(BedrockLevelDB& db, const std::vector<PlacedCell>& cells,
                           std::string_view dimension) {
  scanPosTrack(db, lodestonePositions(cells), dimension);
}

void checkPlacedLodestones(BedrockLevelDB& db, const std::vector<BedrockUndoCell>& cells,
                           std::string_view dimension) {
  scanPosTrack(db, lodestonePositions(cells), dimension);
}

}  // namespace Tessaria
