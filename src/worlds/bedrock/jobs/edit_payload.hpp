// What the game receives for a planned edit: one structure (little-endian NBT) per part with the
// new blocks, and one JSON request saying where each structure goes, what the world must hold
// before anything is replaced, and which neighbouring blocks the script has to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

struct BedrockCapturedEdit {
  std::string id;  // lower-case UUID, also the request's "id"
  std::string worldID;
  std::int32_t engine = 0;
  std::optional<std::filesystem::path> previewDirectory;
  std::vector<std::string> structures;  // one encoded structure per part
  std::string request;                  // the request JSON
  std::size_t count = 0;                // cells that change
  std::vector<BedrockUndoCell> undoCells;
  std::optional<WorldUndoModel> modelInfo;
};

// Builds the payload of `cells` (distinct positions) tiled from `origin`. Throws
// MinecraftWorldError::malformed for no cells and bad chest or state data,
// "worldError.bedrock.stateChanged" for a connection state the world's version (1.26.`engine`)
// does not accept, the partition's and block data's errors, and CancellationError.
BedrockCapturedEdit buildEditPayload(std::vector<BedrockUndoCell> cells, const V3i& origin,
                                     const std::string& worldID,
                                     const std::optional<std::filesystem::path>& previewDirectory,
                                     const std::string& dimension, std::int32_t engine);

// One part (indices into `cells`): its structure and its object of the request.
struct BedrockEncodedPart {
  std::string structure;
  nlohmann::json object;
};
BedrockEncodedPart encodeEditPart(const std::vector<BedrockUndoCell>& cells,
                                  const std::vector<std::size_t>& part);

// The JSON text of `value` as it is embedded in the job script: only ASCII, with "<" and every
// character beyond ASCII written as \u escapes, so that no text from a model can end the literal.
std::string scriptSafeJSON(const nlohmann::json& value);

// The typed states of a Bedrock state (strings, integers, booleans for bytes); empty when the
// state has none. Throws malformed for a value of another tag.
nlohmann::json stateJSONSample(const BlockID& state);

}  // namespace Tessaria
