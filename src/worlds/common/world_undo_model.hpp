// The model an undo entry names (title and optional thumbnail), carried unchanged from an edit's
// undo record of either edition into the settings' undo history.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace Tessaria {

struct WorldUndoModel {
  std::string title;
  // Image bytes.
  std::optional<std::string> thumbnail;

  bool operator==(const WorldUndoModel&) const = default;

  // {"title", "thumbnail" (Base64, left out when absent)}. fromJson needs "title"; a missing or null
  // "thumbnail" gives none; other keys are ignored. Throws JSONDecodingError.
  static WorldUndoModel fromJson(const nlohmann::json& json);
};

nlohmann::json toJson(const WorldUndoModel& model);

// Base64 bytes of an optional data member: none when missing or null; JSONDecodingError for
// anything but Base64 text.
std::optional<std::string> optionalDataMember(const nlohmann::json& json, const char* key);

}  // namespace Tessaria
