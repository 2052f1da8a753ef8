/*
 * Reads typed values out of parsed JSON and turns each mismatch into one error that names the key.
 * The require functions first find the member, then pass it to the value readers, which check the
 * type before converting.
 */
#include "core/json_coding.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace Tessaria {

// The result refers into `json` and is valid only while that object lives and is not changed.
const nlohmann::json& requireMember(const nlohmann::json& json, std::string_view key) {
  if (!json.is_object()) throw JSONDecodingError(key);
  const auto found = json.find(std::string(key));
  if (found == json.end()) throw JSONDecodingError(key);
  return *found;
}

const nlohmann::json* optionalMember(const nlohmann::json& json, std::string_view key) {
  if (!json.is_object()) throw JSONDecodingError(key);
  const auto found = json.find(key);
  // An explicit null counts as missing here, whereas requireMember returns it and leaves the type
  // check to its caller.
  if (found == json.end() || found->is_null()) return nullptr;
  return &*found;
}

std::int64_t int64Value(const nlohmann::json& value, std::string_view key) {
  // Unsigned numbers are tested first because is_number_integer accepts them too, and a plain
  // conversion would wrap: 18446744073709551615 would be read as -1.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw JSONDecodingError(key);
    }
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (!value.is_number_integer()) throw JSONDecodingError(key);
  return value.get<std::int64_t>();
}

std::string stringValue(const nlohmann::json& value, std::string_view key) {
  if (!value.is_string()) throw JSONDecodingError(key);
  return value.get<std::string>();
}

std::int64_t requireInt64(const nlohmann::json& json, std::string_view key) {
  return int64Value(requireMember(json, key), key);
}

std::string requireString(const nlohmann::json& json, std::string_view key) {
  return stringValue(requireMember(json, key), key);
}

std::map<std::string, std::string> requireStringMap(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_object()) throw JSONDecodingError(key);
  std::map<std::string, std::string> map;
  // An entry that is not a string is reported under the map's key, not under its own name.
  for (const auto& [name, text] : value.items()) map.emplace(name, stringValue(text, key));
  return map;
}

}  // namespace Tessaria
