// Typed reads of the marketplace's JSON records beside core/json_coding's: flags, optional
// values (missing or null is none) and arrays, each failing with JSONDecodingError naming the key.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria::MarketplaceJSON {

inline bool requireBool(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_boolean()) throw JSONDecodingError(key);
  return value.get<bool>();
}

inline std::optional<bool> optionalBool(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) throw JSONDecodingError(key);
  return value->get<bool>();
}

inline std::optional<std::string> optionalString(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (!value) return std::nullopt;
  return stringValue(*value, key);
}

inline std::optional<std::int64_t> optionalInt64(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (!value) return std::nullopt;
  return int64Value(*value, key);
}

inline std::vector<std::string> stringArray(const nlohmann::json& value, std::string_view key) {
  if (!value.is_array()) throw JSONDecodingError(key);
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const nlohmann::json& element : value) out.push_back(stringValue(element, key));
  return out;
}

inline std::optional<std::vector<std::string>> optionalStringArray(const nlohmann::json& json,
                                                                   std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (!value) return std::nullopt;
  return stringArray(*value, key);
}

// Each element through Element::fromJson (or `read`); one bad element refuses the array.
template <class Element, class Read>
std::vector<Element> recordArray(const nlohmann::json& value, std::string_view key, Read read) {
  if (!value.is_array()) throw JSONDecodingError(key);
  std::vector<Element> out;
  out.reserve(value.size());
  for (const nlohmann::json& element : value) out.push_back(read(element));
  return out;
}

template <class Element>
std::vector<Element> recordArray(const nlohmann::json& value, std::string_view key) {
  return recordArray<Element>(value, key, [](const nlohmann::json& e) { return Element::fromJson(e); });
}

template <class Element>
std::optional<std::vector<Element>> optionalRecordArray(const nlohmann::json& json,
                                                        std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (!value) return std::nullopt;
  return recordArray<Element>(*value, key);
}

// A page of a cursor list: "items" read by `read`, "total", "nextCursor" when sent, "hasMore"
// (false when not sent).
template <class Page, class Read>
Page cursorPage(const nlohmann::json& json, Read read) {
  Page page;
  page.items = recordArray<typename decltype(page.items)::value_type>(requireMember(json, "items"),
                                                                     "items", read);
  page.total = requireInt64(json, "total");
  page.nextCursor = optionalString(json, "nextCursor");
  page.hasMore = optionalBool(json, "hasMore").value_or(false);
  return page;
}

// Writes an optional value only when it is set.
template <class Value>
void putOptional(nlohmann::json& json, const char* key, const Value& value) {
  if (value) json[key] = *value;
}

// A checked reply read by `read`; a reply that does not decode is invalidResponse.
template <class Read>
auto decodedReply(const nlohmann::json& json, Read read) {
  try {
    return read(json);
  } catch (const Error&) {
    throw MarketplaceHTTPClient::ClientError(MarketplaceHTTPClient::ClientError::Kind::invalidResponse);
  } catch (const nlohmann::json::exception&) {
    throw MarketplaceHTTPClient::ClientError(MarketplaceHTTPClient::ClientError::Kind::invalidResponse);
  }
}

// A reply's "ok" as the record read it: false refuses the reply with the not-accepted text.
inline void requireAccepted(const std::optional<bool>& ok) {
  if (ok == false) {
    throw MarketplaceHTTPClient::notAccepted();
  }
}

}  // namespace Tessaria::MarketplaceJSON
