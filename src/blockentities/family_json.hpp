// Reading helpers of the stored forms of the block-entity family values: typed required keys
// beyond those of core/json_coding.hpp, and the one-key records of enumerations with payloads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/json_coding.hpp"

namespace Tessaria {

// The stored record of an enumeration does not hold exactly one of its case keys. Its
// description is the decoding message "Invalid number of keys found, expected one.".
class CaseCountDecodingError : public Error {
 public:
  CaseCountDecodingError() : Error("core.decoding.caseCount", {}) {}
};

// The member as a boolean; JSONDecodingError naming the key otherwise.
bool requireBool(const nlohmann::json& json, std::string_view key);
// The member as an integer from `low` to `high`.
std::int64_t requireIntInRange(const nlohmann::json& json, std::string_view key, std::int64_t low,
                               std::int64_t high);
// The one case key of `json` among `cases` (other keys are ignored); CaseCountDecodingError when
// none or more than one is present, JSONDecodingError when `json` is no object.
std::string requireSingleCase(const nlohmann::json& json,
                              std::initializer_list<std::string_view> cases);

}  // namespace Tessaria
