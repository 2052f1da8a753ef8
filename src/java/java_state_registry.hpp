// The valid Java block states of one game version, read from a resource table: normalisation of
// state strings, the block-entity data a placed block may carry, and the checks of two-block
// structures that every path writing blocks into the game runs first.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/error.hpp"

namespace Tessaria {

// The only data version with which block-entity data is produced or accepted for placement.
inline constexpr std::int64_t safePlacementDataVersion = 5023;

struct MinecraftJavaStateRegistry {
  struct Entry {
    // Every property key of the block with its allowed values.
    BlockTableMap<std::vector<std::string>> properties;
    // A state whose bracketed properties are the defaults; its name is not used.
    std::string defaultState;
    // The block-entity type id, for blocks that carry block-entity data.
    std::optional<std::string> blockEntity;
    // One big-endian binary NBT root compound: the block entity's default data.
    std::optional<std::string> defaultBlockEntityNBT;
    bool operator==(const Entry&) const = default;
  };

  // Why a state cannot be written for the game. The base carries "worldError.state.invalid" with
  // the version and the detail as put into words when thrown; reason(languageCode) words both
  // afresh in another language.
  class ValidationError : public Error {
   public:
    // A detail: a localisation key with its arguments, or a text shown as it is (raw input).
    struct Detail {
      std::string text;
      std::vector<FormatArgument> arguments;
      bool isKey = true;
    };

    // Carries the version and the detail as they are; nothing is worded until the error is shown.
    ValidationError(std::string minecraftVersion, Detail detail);

    // The message in the language of `languageCode` ("de" or "en"), worded now.
    std::string reason(std::string_view languageCode) const;
    const std::string& minecraftVersion() const noexcept { return minecraftVersion_; }
    const Detail& detail() const noexcept { return detail_; }

   private:
    std::string minecraftVersion_;
    Detail detail_;
  };

  std::string minecraftVersion;
  std::int64_t dataVersion = 0;
  // Carried with the table; nothing here reads it.
  std::string sourceSHA256;
  // Keyed by canonical block name ("minecraft:chest").
  BlockTableMap<Entry> blocks;

  bool operator==(const MinecraftJavaStateRegistry&) const = default;

  static constexpr std::string_view resourceName26_3 = "java_world_safety_26_3";
  static constexpr std::string_view resourceName1_21_10 = "java_world_safety_1_21_10";

  // The process-wide tables, each searched and decoded once; none when no usable file was found
  // (logged once; the status says why).
  static const std::optional<MinecraftJavaStateRegistry>& load26_3();
  static const std::optional<MinecraftJavaStateRegistry>& load1_21_10();
  // How the searches for the two tables went; each forces its search.
  static const BlockTableStatus& loadStatus26_3();
  static const BlockTableStatus& loadStatus1_21_10();
  // The first candidate file that reads and decodes, with the reasons for every file refused.
  static LoadedBlockTable<MinecraftJavaStateRegistry> search(
      const BlockTableCandidates& candidates);
  // search(candidates).table.
  static std::optional<MinecraftJavaStateRegistry> loadFrom(const BlockTableCandidates& candidates);
  // One table file in memory, parsed and decoded as the search does it for each candidate. Throws
  // BlockTableError.
  static MinecraftJavaStateRegistry fromBytes(std::string_view bytes);
  // Throws JSONDecodingError for a missing key, a wrong type or a default NBT that is not Base64.
  static MinecraftJavaStateRegistry fromJson(const nlohmann::json& json);

  // The loaded table whose dataVersion equals the argument, the 26.3 table asked first; null when
  // neither matches. Forces both tables.
  static const MinecraftJavaStateRegistry* registry(std::int64_t dataVersion);
  // The 26.3 table alone.
  static const MinecraftJavaStateRegistry* current();

  // registry(dataVersion) for callers that must tell "no table has this data version" from "a
  // table that might have had it could not be loaded".
  struct Lookup {
    const MinecraftJavaStateRegistry* registry = nullptr;
    // When no loaded table matched: the statuses of the tables that were refused.
    std::vector<const BlockTableStatus*> refused;
    // No table matched and none was refused: the answer is a real "no".
    bool isKnownAbsent() const noexcept { return registry == nullptr && refused.empty(); }
  };
  static Lookup lookup(std::int64_t dataVersion);
  // The same over the given searches, in order (tests).
  static Lookup lookup(
      std::int64_t dataVersion,
      const std::vector<const LoadedBlockTable<MinecraftJavaStateRegistry>*>& tables);

  // The canonical full form of a state: namespaced name, every property of the block with the
  // defaults filled in, keys sorted, "preview_" keys removed. Throws ValidationError.
  std::string normalizedState(std::string_view state) const;

  // True for blocks whose block entity may only be placed with its unchanged default data (end
  // portals, dormant sculk catalysts, dry potent sulfur). Throws what normalizedState throws.
  bool isDefaultOnlyBlock(std::string_view state) const;

  // The block entity to write at (x, y, z) for the state, from `existing` or from the table's
  // default, under the rules of safe placement; none when the block has no block entity. Throws
  // ValidationError or MinecraftNBTError.
  std::optional<JavaNBTCompound> blockEntityData(
      std::string_view state, const std::optional<MinecraftBlockEntityData>& existing,
      std::int64_t x, std::int64_t y, std::int64_t z) const;

  // Checks that stored block-entity data belongs to the block it sits on, by the table of its data
  // version (accepted when there is none). Throws MinecraftNBTError.
  static void checkBlockEntityID(const MinecraftBlockEntityData& data, std::string_view state);
  // The same with the table found by `registryFor` (tests).
  static void checkBlockEntityID(
      const MinecraftBlockEntityData& data, std::string_view state,
      const std::function<const MinecraftJavaStateRegistry*(std::int64_t)>& registryFor);

  // Checks the two-block structure that the state at (x, y, z) belongs to (bed, double chest,
  // upper/lower pair) against the other placed states. Throws ValidationError.
  void validatePair(std::string_view state, std::int64_t x, std::int64_t y, std::int64_t z,
                    const CellMap<BlockID>& placed) const;
  // validatePair for every entry, in the map's order; stops at the first failure.
  void validatePairs(const CellMap<BlockID>& placed) const;
};

// The 30 block-entity types whose data may be placed, "minecraft:chest" first.
const std::vector<std::string>& safePlacementBlockEntityIDList();
const BlockTableSet& safePlacementBlockEntityIDs();
// The eight copper chests, waxed or not.
const BlockTableSet& copperChestBlocks();
// The blocks that join into double chests: the copper chests, chest and trapped chest.
const BlockTableSet& doubleChestBlocks();
// Every chest-shaped block: the double chests and the ender chest.
const BlockTableSet& chestBlocks();

// Foot to head of a bed by its facing ("north", "south", "east", "west").
std::optional<V3i> bedPartnerOffset(std::string_view facing);
// A "left" chest half to its partner by its facing.
std::optional<V3i> doubleChestPartnerOffset(std::string_view facing);

}  // namespace Tessaria
