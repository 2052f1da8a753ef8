/*
 * Reads a Java world's name and player out of NBT and finds the folder with a dimension's region
 * files. readPlayer takes the first source the level data offers; playerSnapshot or one of its own
 * spawn branches turns that into a snapshot, and each route ends in validated. A snapshot carries
 * its dimension id as plain text, so regionFolder checks an id with isSafeDimensionID before it
 * builds a path from it. No state is kept between calls.
 */
#include "worlds/java/level_data.hpp"

#include <cstdio>
#include <system_error>
#include <vector>

#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// Callers rely on [[noreturn]]: readPlayer ends with this call instead of a return value.
[[noreturn]] void noPlayer() { throw MinecraftWorldError::missingPlayerData(); }

// Elements that are not numbers are dropped, so later ones move up: 1.5, "x", 64 gives {1.5, 64}.
// A null pointer or a value that is no list gives an empty vector, so callers only have to test
// the size.
std::vector<double> numericElements(const JavaNBT* list) {
  std::vector<double> values;
  if (list == nullptr || !list->listValue()) return values;
  for (const JavaNBT& element : *list->listValue()) {
    if (const std::optional<double> value = element.doubleValue()) values.push_back(*value);
  }
  return values;
}

// The error_code overload turns a failed lookup into false instead of an exception, which lets
// regionFolder go on to its next candidate.
bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Needs four words, which readPlayer checks before the call. {1, 2, 3, 4} becomes
// 00000001-0000-0002-0000-000300000004: the second and third words are each split into two 16-bit
// halves.
std::string uuidText(std::span<const std::int32_t> words) {
  char text[37];
  // Unsigned, so that the shifts bring in zeros: a word of -1 must give ffff and ffff, not a
  // sign-extended ffffffff.
  const auto w = [&](std::size_t i) { return static_cast<std::uint32_t>(words[i]); };
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", w(0), w(1) >> 16, w(1) & 0xFFFF,
                w(2) >> 16, w(2) & 0xFFFF, w(3));
  return text;
}

// Yaw and pitch must be finite but have no range check; only the position is held to a limit.
MinecraftPlayerSnapshot validated(MinecraftPlayerSnapshot player) {
  if (!isValidWorldPosition(player.x, player.y, player.z) || !std::isfinite(player.yaw) ||
      !std::isfinite(player.pitch)) {
    noPlayer();
  }
  return player;
}

}  // namespace

std::string readLevelName(const fs::path& levelDataURL) {
  const JavaNBTCompound root = readCompressedNBTFile(levelDataURL);
  const JavaNBTCompound* data = &root;
  if (const JavaNBT* value = root.find("Data"); value != nullptr && value->compoundValue()) {
    data = value->compoundValue();
  }
  // A name stored under another tag type yields nothing here and ends at the folder name.
  if (const auto name = data->stringValue("LevelName")) return std::string(*name);
  return levelDataURL.parent_path().filename().string();
}

std::string javaDimensionID(const JavaNBT* value) {
  if (value == nullptr) return "minecraft:overworld";
  if (const auto text = value->stringValue()) return std::string(*text);
  // Stays empty for tags other than int and long, and an empty optional equals neither 1 nor -1,
  // so a short 1 is the overworld.
  std::optional<std::int64_t> number;
  if (const auto i = value->intValue()) number = *i;
  if (const auto l = value->longValue()) number = *l;
  if (number == 1) return "minecraft:the_end";
  if (number == -1) return "minecraft:the_nether";
  return "minecraft:overworld";
}

MinecraftPlayerSnapshot playerSnapshot(const JavaNBTCompound& player) {
  const JavaNBT* pos = player.find("Pos");
  if (pos == nullptr || !pos->listValue()) noPlayer();
  const std::vector<double> position = numericElements(pos);
  // Counted after non-numbers were dropped, so this also guards the three index reads below.
  if (position.size() < 3) noPlayer();
  const std::vector<double> rotation = numericElements(player.find("Rotation"));
  MinecraftPlayerSnapshot snapshot;
  snapshot.x = position[0];
  snapshot.y = position[1];
  snapshot.z = position[2];
  snapshot.yaw = rotation.size() > 0 ? rotation[0] : 0;
  snapshot.pitch = rotation.size() > 1 ? rotation[1] : 0;
  snapshot.dimensionID = javaDimensionID(player.find("Dimension"));
  return validated(std::move(snapshot));
}

MinecraftPlayerSnapshot readPlayer(const fs::path& worldFolder, const JavaNBTCompound& levelData) {
  // Once this key exists there is no fallback: a wrong type, a wrong length or an absent file ends
  // the search even when a "Player" compound is present.
  if (const JavaNBT* uuid = levelData.find("singleplayer_uuid")) {
    const auto words = uuid->intArrayValue();
    if (!words || words->size() != 4) noPlayer();
    const fs::path file = worldFolder / "players" / "data" / (uuidText(*words) + ".dat");
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing, and the read below decides its fate.
    if (!fs::exists(fs::symlink_status(file, error))) noPlayer();
    return playerSnapshot(readCompressedNBTFile(file));
  }
  if (const JavaNBT* player = levelData.find("Player"); player && player->compoundValue()) {
    return playerSnapshot(*player->compoundValue());
  }
  if (const JavaNBT* spawn = levelData.find("spawn"); spawn && spawn->compoundValue()) {
    const JavaNBTCompound& compound = *spawn->compoundValue();
    const JavaNBT* pos = compound.find("pos");
    const auto values = pos != nullptr ? pos->intArrayValue() : nullptr;
    // A "pos" that is absent or not exactly three ints does not fail here; control falls through
    // to the SpawnX fields.
    if (!compound.empty() && values && values->size() == 3) {
      MinecraftPlayerSnapshot snapshot;
      snapshot.dimensionID = javaDimensionID(compound.find("dimension"));
      snapshot.x = (*values)[0];
      snapshot.y = (*values)[1];
      snapshot.z = (*values)[2];
      const auto angle = [&](const char* key) {
        const JavaNBT* value = compound.find(key);
        return value != nullptr ? value->doubleValue().value_or(0) : 0.0;
      };
      snapshot.yaw = angle("yaw");
      snapshot.pitch = angle("pitch");
      return validated(std::move(snapshot));
    }
  }
  const JavaNBT* x = levelData.find("SpawnX");
  const JavaNBT* y = levelData.find("SpawnY");
  const JavaNBT* z = levelData.find("SpawnZ");
  // All three are required, but their integer widths may differ, such as an int, a short and a
  // long.
  if (x && y && z && x->integerValue() && y->integerValue() && z->integerValue()) {
    MinecraftPlayerSnapshot snapshot;
    snapshot.dimensionID = "minecraft:overworld";
    snapshot.x = static_cast<double>(*x->integerValue());
    snapshot.y = static_cast<double>(*y->integerValue());
    snapshot.z = static_cast<double>(*z->integerValue());
    return validated(std::move(snapshot));
  }
  noPlayer();
}

bool isSafeDimensionID(std::string_view dimensionID) noexcept {
  if (!isNamespacedID(dimensionID)) return false;
  std::string_view rest = dimensionID;
  while (true) {
    // Without a further separator cut is npos, and substr then takes the whole remainder as the
    // last part. "pack:" leaves an empty last part and is refused, as is "pack:a//b".
    const std::size_t cut = rest.find_first_of(":/");
    const std::string_view part = rest.substr(0, cut);
    if (part == "." || part == ".." || part.empty()) return false;
    if (cut == std::string_view::npos) return true;
    rest.remove_prefix(cut + 1);
  }
}

std::optional<fs::path> regionFolder(const fs::path& worldFolder, std::string_view dimensionID) {
  if (!isSafeDimensionID(dimensionID)) throwWorldFault(WorldFault::dimensionID);
  const std::size_t colon = dimensionID.find(':');
  const fs::path modern = worldFolder / "dimensions" / std::string(dimensionID.substr(0, colon)) /
                          std::string(dimensionID.substr(colon + 1)) / "region";
  // Order decides: the "dimensions" folder wins over the older one when both exist.
  std::vector<fs::path> candidates{modern};
  if (dimensionID == "minecraft:overworld") candidates.push_back(worldFolder / "region");
  if (dimensionID == "minecraft:the_nether") candidates.push_back(worldFolder / "DIM-1" / "region");
  if (dimensionID == "minecraft:the_end") candidates.push_back(worldFolder / "DIM1" / "region");
  for (const fs::path& candidate : candidates) {
    if (isDirectory(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace Tessaria
