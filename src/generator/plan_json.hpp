// Typed reads and writes of JSON members shared by the generator's records: enumerations by
// their case names, required and tolerant keys, lists, and a hash of a written form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_coding.hpp"

namespace Tessaria::PlanJSON {

using nlohmann::json;

// The position of the text in `names` becomes the enumerator's value, so `names` has to follow the
// enum's order, from 0 and without gaps: with {"a", "b"}, "b" gives static_cast<E>(1). The match
// is exact, including case, and text that is not listed throws with the key.
template <class E, std::size_t N>
E enumValue(const json& value, std::string_view key, const std::array<const char*, N>& names) {
  // Checked first because get_ref on another type throws the library's own error, which `tolerant`
  // does not catch.
  if (!value.is_string()) throw JSONDecodingError(key);
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<E>(i);
  }
  throw JSONDecodingError(key);
}

// The key serves twice: to find the member and to name it in the error when its value is not a
// listed name.
template <class E, std::size_t N>
E requireEnum(const json& j, std::string_view key, const std::array<const char*, N>& names) {
  return enumValue<E>(requireMember(j, key), key, names);
}

inline bool boolValue(const json& value, std::string_view key) {
  if (!value.is_boolean()) throw JSONDecodingError(key);
  return value.get<bool>();
}

// Accepts integers as well as floats, so 3 reads as 3.0; text such as "3" throws.
inline double doubleValue(const json& value, std::string_view key) {
  if (!value.is_number()) throw JSONDecodingError(key);
  return value.get<double>();
}

inline bool requireBool(const json& j, std::string_view key) {
  return boolValue(requireMember(j, key), key);
}
inline double requireDouble(const json& j, std::string_view key) {
  return doubleValue(requireMember(j, key), key);
}
// The result refers into `j`, so `j` must outlive it.
inline const json& requireArray(const json& j, std::string_view key) {
  const json& value = requireMember(j, key);
  if (!value.is_array()) throw JSONDecodingError(key);
  return value;
}
inline const json& requireObject(const json& j, std::string_view key) {
  const json& value = requireMember(j, key);
  if (!value.is_object()) throw JSONDecodingError(key);
  return value;
}

// Keeps the order and any duplicates. One element that `read` rejects by throwing fails the whole
// list; no partial list is returned.
template <class T, class Read>
std::vector<T> requireList(const json& j, std::string_view key, Read read) {
  std::vector<T> result;
  for (const json& element : requireArray(j, key)) result.push_back(read(element));
  return result;
}

// An element that fails is reported under the list's key, without its position.
inline std::vector<std::string> requireStrings(const json& j, std::string_view key) {
  return requireList<std::string>(j, key, [&](const json& e) { return stringValue(e, key); });
}

// A key of a tolerant record: `read` of the member, or `fallback` when the key is missing or its
// value cannot be read.
template <class T, class Read>
T tolerant(const json& j, std::string_view key, T fallback, Read read) {
  // On a value that is not an object, find gives end(), so the fallback is returned there too.
  const auto found = j.find(key);
  if (found == j.end()) return fallback;
  // Only a decoding error turns into the fallback; any other exception from `read` passes on to
  // the caller.
  try {
    return read(*found);
  } catch (const JSONDecodingError&) {
    return fallback;
  }
}

inline std::int64_t tolerantInt(const json& j, std::string_view key, std::int64_t fallback) {
  return tolerant(j, key, fallback, [&](const json& v) { return int64Value(v, key); });
}

// A name that is not in `names` counts as unreadable and gives the fallback.
template <class E, std::size_t N>
E tolerantEnum(const json& j, std::string_view key, E fallback,
               const std::array<const char*, N>& names) {
  return tolerant(j, key, fallback, [&](const json& v) { return enumValue<E>(v, key, names); });
}

// Tolerant reads alone would turn a non-object into a record made of fallbacks; this check makes
// it an error, reported under the record's name.
inline void requireObjectValue(const json& j, std::string_view record) {
  if (!j.is_object()) throw JSONDecodingError(record);
}

// Starting from json::array() writes an empty vector as [], where a default json would be null.
inline json strings(const std::vector<std::string>& values) {
  json result = json::array();
  for (const auto& value : values) result.push_back(value);
  return result;
}

// Each element goes through the `toJson` overload for its type; order is kept.
template <class T>
inline json list(const std::vector<T>& values) {
  json result = json::array();
  for (const auto& value : values) result.push_back(toJson(value));
  return result;
}

// The written form's hash: every field stands in it, under its key, in a fixed order.
inline std::size_t hashJson(const json& value) {
  // The type starts the hash, so an empty array and an empty object start from different values
  // although neither mixes anything in.
  std::size_t hash = std::hash<int>{}(static_cast<int>(value.type()));
  // Each part is combined with the hash so far, which makes the order of the parts count.
  const auto mix = [&](std::size_t part) {
    hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  switch (value.type()) {
    case json::value_t::object:
      // The default json object iterates in sorted key order, so the order in which members were
      // inserted does not change the hash.
      for (const auto& [key, member] : value.items()) {
        mix(std::hash<std::string>{}(key));
        mix(hashJson(member));
      }
      break;
    case json::value_t::array:
      for (const json& element : value) mix(hashJson(element));
      break;
    case json::value_t::string:
      mix(std::hash<std::string>{}(value.get_ref<const std::string&>()));
      break;
    case json::value_t::boolean:
      mix(std::hash<bool>{}(value.get<bool>()));
      break;
    case json::value_t::number_integer:
      mix(std::hash<std::int64_t>{}(value.get<std::int64_t>()));
      break;
    case json::value_t::number_unsigned:
      mix(std::hash<std::uint64_t>{}(value.get<std::uint64_t>()));
      break;
    case json::value_t::number_float: {
      const double number = value.get<double>();
      // -0.0 equals 0.0 but has other bits; both are hashed as 0.0, so equal numbers hash alike.
      mix(std::hash<double>{}(number == 0 ? 0.0 : number));
      break;
    }
    // Null has no content to mix in; its type alone makes its hash.
    default:
      break;
  }
  return hash;
}

}  // namespace Tessaria::PlanJSON
