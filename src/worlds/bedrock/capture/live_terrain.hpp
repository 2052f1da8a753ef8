// Live terrain: the plain Bedrock blocks (no block entity, every state read back exactly) that an
// edit may find in a cell whose earlier block it did not know exactly, and the undo-backup check
// that puts the block the game captured there into the edit's undo record.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// Built once on first use; empty when the state map or the 26.3 registry is missing. Sorted, as
// the request sends it.
const std::set<std::string>& bedrockLiveTerrainTypes();

// The set's rule for one block name and its Bedrock states, given the tables (for tests).
bool qualifiesAsLiveTerrain(std::string_view name, const std::vector<BlockID>& states);

namespace BedrockUndo {

// Replaces `before` of every cell with a liveTerrainPart by the block the game saved in that
// part's undo capture template, and clears the part. Throws MinecraftNBTError::unsupported
// ("worldError.bedrock.undoBackup") for a missing template, a block that is not live terrain or a
// fluid in the second layer; MinecraftWorldError::malformed for a part beyond templateCount, a
// template of the wrong form or a cell outside it. Cells of parts handled before a failure stay
// changed: callers drop the record then.
void applyUndoBackup(BedrockUndoRecord& record, std::string_view editID, BedrockLevelDB& db);

}  // namespace BedrockUndo

}  // namespace Tessaria
