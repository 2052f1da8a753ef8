// Checks shared by edit planning and undo: the positions of a chunk column that hold block data
// or scheduled ticks, and the door halves an edit must take along.
#pragma once

#include <map>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/capture/capture_columns.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// The world positions of the column with key prefix `prefix` that carry a block entity (except
// those in `excused`) or a pending or random tick. Throws MinecraftWorldError::malformed for a bad
// block-entity or tick record, "worldError.bedrock.tickData" for a tick record without a
// "tickList" list, and the database's errors.
std::unordered_set<V3i> protectedPositions(BedrockLevelDB& db, std::string_view prefix,
                                           const std::unordered_set<V3i>& excused);

// The changing door cells of `doors`, followed by the unchanged halves they need. Throws
// MinecraftWorldError::malformed for two cells at one position, "worldError.bedrock.protectedTarget"
// for a door state the map cannot place and "worldError.state.incomplete" for a half without a
// matching partner.
std::vector<BedrockUndoCell> checkDoorCells(const std::vector<BedrockUndoCell>& doors,
                                            const BedrockStateMap& map);

// Throws MinecraftWorldError::unreadableChunk naming `column` when the area read found it damaged
// (`damaged`): its blocks are unknown, and what an edit recorded as there before would be wrong.
void refuseDamagedColumn(const std::set<BedrockColumnKey>& damaged, const BedrockColumnKey& column);

// The cells by the chunk column that holds them (x and z shifted right by 4), each column's cells
// in input order.
std::map<BedrockColumnKey, std::vector<BedrockUndoCell>> cellsByChunk(
    const std::vector<BedrockUndoCell>& cells);

}  // namespace Tessaria
