// Helpers for the explicit toJson/fromJson functions of the value types: typed reads of required
// keys that fail with one decoding error naming the key.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace Tessaria {

// A stored record lacks a required key or holds a value of the wrong type there. The argument is
// the key.
class JSONDecodingError : public Error {
 public:
  explicit JSONDecodingError(std::string_view key)
      : Error("core.decoding.invalid", {std::string(key)}) {}
};

// The member `key` of an object; throws JSONDecodingError when `json` is no object or lacks it.
const nlohmann::json& requireMember(const nlohmann::json& json, std::string_view key);
// The member as a 64-bit signed integer (an integer JSON number that fits).
std::int64_t requireInt64(const nlohmann::json& json, std::string_view key);
// The member as a string.
std::string requireString(const nlohmann::json& json, std::string_view key);
// The member as an object of strings.
std::map<std::string, std::string> requireStringMap(const nlohmann::json& json, std::string_view key);
// A present, non-null member; none when the key is missing or null. Throws JSONDecodingError when
// `json` is no object.
const nlohmann::json* optionalMember(const nlohmann::json& json, std::string_view key);

// Typed reads of a value already found; `key` names it in the error.
std::int64_t int64Value(const nlohmann::json& value, std::string_view key);
std::string stringValue(const nlohmann::json& value, std::string_view key);

}  // namespace Tessaria
