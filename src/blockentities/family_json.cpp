/*
 * Reads typed members and one-key records from JSON, throwing a decoding error instead of
 * converting or defaulting a value.
 */
#include "blockentities/family_json.hpp"

#include <nlohmann/json.hpp>

namespace Tessaria {

bool requireBool(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_boolean()) throw JSONDecodingError(key);
  return value.get<bool>();
}

std::int64_t requireIntInRange(const nlohmann::json& json, std::string_view key, std::int64_t low,
                               std::int64_t high) {
  const std::int64_t value = requireInt64(json, key);
  if (value < low || value > high) throw JSONDecodingError(key);
  return value;
}

std::string requireSingleCase(const nlohmann::json& json,
                              std::initializer_list<std::string_view> cases) {
  // A value that is no object has no key to report, so the first case stands in; the list must not
  // be empty.
  if (!json.is_object()) throw JSONDecodingError(*cases.begin());
  std::string found;
  int count = 0;
  for (const std::string_view name : cases) {
    if (json.contains(name)) {
      found = std::string(name);
      ++count;
    }
  }
  // No case gives 0 and two give 2; both are refused.
  if (count != 1) throw CaseCountDecodingError();
  return found;
}

}  // namespace Tessaria
