/*
 * Converts an undo entry's model to and from JSON, carrying the image bytes as Base64 text because
 * JSON strings cannot hold arbitrary bytes.
 */
#include "worlds/common/world_undo_model.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

std::optional<std::string> optionalDataMember(const nlohmann::json& json, const char* key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> bytes = decodeBase64(stringValue(*value, key));
  if (!bytes) throw JSONDecodingError(key);
  return bytes;
}

WorldUndoModel WorldUndoModel::fromJson(const nlohmann::json& json) {
  WorldUndoModel model;
  model.title = requireString(json, "title");
  model.thumbnail = optionalDataMember(json, "thumbnail");
  return model;
}

nlohmann::json toJson(const WorldUndoModel& model) {
  nlohmann::json json{{"title", model.title}};
  // Tests presence, not size: an empty but present thumbnail still gets its key.
  if (model.thumbnail) json["thumbnail"] = encodeBase64(*model.thumbnail);
  return json;
}

}  // namespace Tessaria
