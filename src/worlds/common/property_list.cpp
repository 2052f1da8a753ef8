#include "worlds/common/property_list.hpp"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>

#include "nbt/java_nbt.hpp"

namespace tessaria::plist {
namespace {

// Seconds between 1970 and 2001, the epoch of property-list dates.
constexpr double appleEpochOffset = 978307200.0;

plist_t raw(Node node) { return static_cast<plist_t>(node); }

[[noreturn]] void malformed() { throw MinecraftNBTError::malformed(); }

plist_type typeOf(Node node) { return node == nullptr ? PLIST_NONE : plist_get_node_type(raw(node)); }

void requireType(Node node, plist_type type) {
  if (typeOf(node) != type) malformed();
}

struct FreeText {
  void operator()(char* text) const noexcept { std::free(text); }
};

// Nesting measured without recursion, so that a hostile file cannot exhaust the stack here.
bool withinDepth(plist_t root) {
  std::vector<std::pair<plist_t, int>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > maxDepth) return false;
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
      const std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < n; ++i) pending.emplace_back(plist_array_get_item(node, i), depth + 1);
    } else if (type == PLIST_DICT) {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        std::free(key);
        if (value == nullptr) break;
        pending.emplace_back(value, depth + 1);
      }
      std::free(it);
    }
  }
  return true;
}

}  // namespace

void NodeDeleter::operator()(Node node) const noexcept { plist_free(raw(node)); }

Owned dictionary() { return Owned(plist_new_dict()); }
Owned array() { return Owned(plist_new_array()); }
Owned string(std::string_view text) { return Owned(plist_new_string(std::string(text).c_str())); }
Owned integer(std::int64_t value) { return Owned(plist_new_uint(static_cast<std::uint64_t>(value))); }
Owned boolean(bool value) { return Owned(plist_new_bool(value ? 1 : 0)); }
Owned real(double value) { return Owned(plist_new_real(value)); }
Owned data(std::string_view bytes) { return Owned(plist_new_data(bytes.data(), bytes.size())); }
Owned date(double secondsSince1970) {
  const double sinceApple = secondsSince1970 - appleEpochOffset;
  double seconds = std::floor(sinceApple);
  long micros = std::lround((sinceApple - seconds) * 1e6);
  if (micros >= 1'000'000) {  // rounded up to the next second
    seconds += 1;
    micros = 0;
  }
  return Owned(plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(micros)));
}

void set(Node dictionary, const char* key, Owned value) {
  plist_dict_set_item(raw(dictionary), key, raw(value.release()));
}

void append(Node array, Owned value) { plist_array_append_item(raw(array), raw(value.release())); }

std::string encodeBinary(Node root) {
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(raw(root), &bytes, &length);
  if (bytes == nullptr) malformed();
  std::string out(bytes, length);
  plist_to_bin_free(bytes);
  return out;
}

Owned decode(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > maxBytes) malformed();
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  Owned owned(root);
  if (root == nullptr || !withinDepth(root)) malformed();
  return owned;
}

Node find(Node dictionary, const char* key) {
  requireType(dictionary, PLIST_DICT);
  return plist_dict_get_item(raw(dictionary), key);
}

Node required(Node dictionary, const char* key) {
  Node node = find(dictionary, key);
  if (node == nullptr) malformed();
  return node;
}

bool isDictionary(Node node) { return typeOf(node) == PLIST_DICT; }

std::string stringValue(Node node) {
  requireType(node, PLIST_STRING);
  char* text = nullptr;
  plist_get_string_val(raw(node), &text);
  std::unique_ptr<char, FreeText> owned(text);
  return text == nullptr ? std::string() : std::string(text);
}

std::int64_t integerValue(Node node) {
  requireType(node, PLIST_UINT);
  std::uint64_t value = 0;
  plist_get_uint_val(raw(node), &value);
  return static_cast<std::int64_t>(value);
}

bool booleanValue(Node node) {
  requireType(node, PLIST_BOOLEAN);
  std::uint8_t value = 0;
  plist_get_bool_val(raw(node), &value);
  return value != 0;
}

double realValue(Node node) {
  if (typeOf(node) == PLIST_UINT) return static_cast<double>(integerValue(node));
  requireType(node, PLIST_REAL);
  double value = 0;
  plist_get_real_val(raw(node), &value);
  return value;
}

std::string dataValue(Node node) {
  requireType(node, PLIST_DATA);
  char* bytes = nullptr;
  std::uint64_t length = 0;
  plist_get_data_val(raw(node), &bytes, &length);
  std::unique_ptr<char, FreeText> owned(bytes);
  return bytes == nullptr ? std::string() : std::string(bytes, length);
}

double dateValue(Node node) {
  requireType(node, PLIST_DATE);
  std::int32_t seconds = 0;
  std::int32_t micros = 0;
  plist_get_date_val(raw(node), &seconds, &micros);
  return static_cast<double>(seconds) + static_cast<double>(micros) / 1e6 + appleEpochOffset;
}

std::vector<Node> arrayItems(Node node) {
  requireType(node, PLIST_ARRAY);
  std::vector<Node> items;
  const std::uint32_t n = plist_array_get_size(raw(node));
  items.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) items.push_back(plist_array_get_item(raw(node), i));
  return items;
}

std::vector<std::pair<std::string, Node>> dictionaryItems(Node node) {
  requireType(node, PLIST_DICT);
  std::vector<std::pair<std::string, Node>> items;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(raw(node), &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(raw(node), it, &key, &value);
    std::unique_ptr<char, FreeText> owned(key);
    if (value == nullptr) break;
    items.emplace_back(key == nullptr ? std::string() : std::string(key), value);
  }
  std::free(it);
  return items;
}

std::optional<std::string> optionalString(Node dictionary, const char* key) {
  Node node = find(dictionary, key);
  return node == nullptr ? std::nullopt : std::optional(stringValue(node));
}

std::optional<std::int64_t> optionalInteger(Node dictionary, const char* key) {
  Node node = find(dictionary, key);
  return node == nullptr ? std::nullopt : std::optional(integerValue(node));
}

std::optional<bool> optionalBoolean(Node dictionary, const char* key) {
  Node node = find(dictionary, key);
  return node == nullptr ? std::nullopt : std::optional(booleanValue(node));
}

}  // namespace tessaria::plist
