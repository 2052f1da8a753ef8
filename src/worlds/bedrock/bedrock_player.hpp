// Where the local player stands in a Bedrock world (with the world spawn as fallback), the three
// dimensions with their sub-chunk ranges, and the scan of the game's lodestone tracking records
// that stops an edit replacing a lodestone a compass is bound to.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

// 0 overworld, 1 the nether, 2 the end; none for another name.
std::optional<int> bedrockDimensionNumber(std::string_view dimension) noexcept;
// The name of a dimension number, none outside 0..2.
std::optional<std::string_view> bedrockDimensionName(std::int64_t number) noexcept;

// (-4, 19) for the overworld, (0, 7) for the nether, (0, 15) for every other name.
std::pair<int, int> bedrockSubchunkRange(std::string_view dimension) noexcept;

// "~local_player" (through the journal overlay) or, without it, the spawn of `levelDataCopy`. The
// position is the player's feet: the record's "Pos" is at eye height, 1.62 above them.
// Throws MinecraftWorldError::malformed for records that break the rules (a position of three
// finite numbers within 30,000,000, two finite angles, a known dimension; three integer spawn
// coordinates) and the database's read errors.
MinecraftPlayerSnapshot readLocalPlayer(BedrockLevelDB& db, const std::filesystem::path& levelDataCopy);

// The position of a tracking record in dimension `dimensionNumber`, none for another dimension.
// Throws MinecraftWorldError::malformed unless "dim" is an int tag and "pos" a list of three ints.
std::optional<V3i> parsePosTrackRecord(std::string_view value, std::int64_t dimensionNumber);

// Throws MinecraftNBTError::unsupported ("worldError.bedrock.lodestoneTracked" with x, y, z) when
// a tracking record of `dimension` points at one of `positions`; an empty set passes at once.
// Unknown dimensions: "worldError.bedrock.dimension"; read failures: BedrockDatabaseError.
void scanPosTrack(BedrockLevelDB& db, const std::unordered_set<V3i>& positions,
                  std::string_view dimension);

// One cell an edit writes: where, and the block it puts there.
struct PlacedCell {
  V3i p;
  BlockID after;
};

// scanPosTrack over the cells whose `after` is a lodestone.
void checkPlacedLodestones(BedrockLevelDB& db, const std::vector<PlacedCell>& cells,
                           std::string_view dimension);
// The same over an edit's undo cells.
void checkPlacedLodestones(BedrockLevelDB& db, const std::vector<BedrockUndoCell>& cells,
                           std::string_view dimension);

}  // namespace Tessaria
