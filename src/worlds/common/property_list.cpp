#include "worlds/common/property_list.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "core/utf8.hpp"
#include "worlds/common/world_error.hpp"

namespace tessaria::plist {
namespace {

// Seconds between 1970 and 2001, the epoch of property-list dates.
constexpr double appleEpochOffset = 978307200.0;

plist_t raw(Node node) { return static_cast<plist_t>(node); }

plist_type typeOf(Node node) { return node == nullptr ? PLIST_NONE : plist_get_node_type(raw(node)); }

void requireType(Node node, plist_type type) {
  if (typeOf(node) != type) throwWorldFault(WorldFault::propertyList);
}

struct FreeText {
  void operator()(char* text) const noexcept { std::free(text); }
};

// The items of an array in order, walked with an iterator: an index lookup walks the list from
// its start, which would make reading a long array quadratic.
template <class F>
void forEachItem(plist_t array, F&& visit) {
  plist_array_iter it = nullptr;
  plist_array_new_iter(array, &it);
  const std::unique_ptr<void, void (*)(void*)> iterator(it, std::free);
  for (;;) {
    plist_t item = nullptr;
    plist_array_next_item(array, it, &item);
    if (item == nullptr) break;
    visit(item);
  }
}

// The entries of a dictionary in the file's order.
template <class F>
void forEachEntry(plist_t dictionary, F&& visit) {
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dictionary, &it);
  const std::unique_ptr<void, void (*)(void*)> iterator(it, std::free);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dictionary, it, &key, &value);
    const std::unique_ptr<char, FreeText> owned(key);
    if (value == nullptr) break;
    visit(std::string_view(key == nullptr ? "" : key), value);
  }
}

// Nesting measured without recursion, so that a hostile file cannot exhaust the stack here.
bool withinDepth(plist_t root) {
  std::vector<std::pair<plist_t, int>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > maxDepth) return false;
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
      forEachItem(node, [&, depth = depth](plist_t item) { pending.emplace_back(item, depth + 1); });
    } else if (type == PLIST_DICT) {
      forEachEntry(node, [&, depth = depth](std::string_view, plist_t value) {
        pending.emplace_back(value, depth + 1);
      });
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

namespace {

// The binary form ("bplist00") written here rather than by libplist, whose writer takes time
// quadratic in the number of objects: an undo record of a large edit holds millions. Scalars
// that encode alike are stored once; containers are not shared.
class BinaryWriter {
 public:
  std::string write(plist_t root) {
    const std::uint64_t top = add(root);
    refSize_ = tableWidth(objects_.size() - 1);
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const Object& object : objects_) {
      offsets.push_back(out.size());
      if (object.children.empty() && object.marker == 0) {
        out += scalars_[object.scalar];
        continue;
      }
      appendMarker(out, object.marker, object.marker == 0xD0 ? object.children.size() / 2 : object.children.size());
      for (const std::uint64_t child : object.children) appendBig(out, child, refSize_);
    }
    const std::uint64_t table = out.size();
    const unsigned offsetSize = tableWidth(table);
    for (const std::uint64_t offset : offsets) appendBig(out, offset, offsetSize);
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetSize));
    out.push_back(static_cast<char>(refSize_));
    appendBig(out, objects_.size(), 8);
    appendBig(out, top, 8);
    appendBig(out, table, 8);
    return out;
  }

 private:
  struct Object {
    unsigned char marker = 0;  // 0xA0 array, 0xD0 dictionary (keys, then values); 0 scalar
    std::size_t scalar = 0;    // index into scalars_
    std::vector<std::uint64_t> children;
  };

  // The width of an integer object: 1, 2, 4 or 8 bytes.
  static unsigned byteWidth(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
  }
  // The width of references and offsets: the fewest bytes that hold the value.
  static unsigned tableWidth(std::uint64_t value) {
    unsigned width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    return width;
  }
  static void appendBig(std::string& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  static void appendInteger(std::string& out, std::int64_t value) {
    // Widths below 8 are read as unsigned; a negative value takes all 8 bytes.
    const unsigned width = value < 0 ? 8 : byteWidth(static_cast<std::uint64_t>(value));
    out.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBig(out, static_cast<std::uint64_t>(value), width);
  }
  static void appendMarker(std::string& out, unsigned char type, std::uint64_t count) {
    if (count < 15) {
      out.push_back(static_cast<char>(type | count));
    } else {
      out.push_back(static_cast<char>(type | 0x0F));
      appendInteger(out, static_cast<std::int64_t>(count));
    }
  }
  static void appendDouble(std::string& out, unsigned char marker, double value) {
    out.push_back(static_cast<char>(marker));
    appendBig(out, std::bit_cast<std::uint64_t>(value), 8);
  }
  static void appendString(std::string& out, std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      appendMarker(out, 0x50, text.size());
      out += text;
      return;
    }
    std::vector<char16_t> units;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::optional<char32_t> scalar = nextUTF8Scalar(text, at);
      if (!scalar) throwWorldFault(WorldFault::propertyList);
      if (*scalar >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((*scalar - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((*scalar - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(*scalar));
      }
    }
    appendMarker(out, 0x60, units.size());
    for (const char16_t unit : units) appendBig(out, unit, 2);
  }

  std::uint64_t addScalar(std::string encoded) {
    auto [found, added] = scalarIndex_.emplace(encoded, objects_.size());
    if (added) {
      scalars_.push_back(std::move(encoded));
      objects_.push_back({0, scalars_.size() - 1, {}});
    }
    return found->second;
  }

  std::string encodedString(std::string_view text) {
    std::string out;
    appendString(out, text);
    return out;
  }

  std::uint64_t add(plist_t node) {
    std::string out;
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return addScalar(value ? "\x09" : "\x08");
      }
      case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        appendInteger(out, static_cast<std::int64_t>(value));
        return addScalar(std::move(out));
      }
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        appendDouble(out, 0x23, value);
        return addScalar(std::move(out));
      }
      case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        appendDouble(out, 0x33, static_cast<double>(seconds) + static_cast<double>(micros) / 1e6);
        return addScalar(std::move(out));
      }
      case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        appendMarker(out, 0x40, length);
        out.append(bytes == nullptr ? "" : bytes, length);
        std::free(bytes);
        return addScalar(std::move(out));
      }
      case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string value = text == nullptr ? std::string() : std::string(text);
        std::free(text);
        return addScalar(encodedString(value));
      }
      case PLIST_ARRAY: {
        std::vector<std::uint64_t> children;
        children.reserve(plist_array_get_size(node));
        forEachItem(node, [&](plist_t item) { children.push_back(add(item)); });
        objects_.push_back({0xA0, 0, std::move(children)});
        return objects_.size() - 1;
      }
      case PLIST_DICT: {
        std::vector<std::uint64_t> keys;
        std::vector<std::uint64_t> values;
        forEachEntry(node, [&](std::string_view key, plist_t value) {
          keys.push_back(addScalar(encodedString(key)));
          values.push_back(add(value));
        });
        keys.insert(keys.end(), values.begin(), values.end());
        objects_.push_back({0xD0, 0, std::move(keys)});
        return objects_.size() - 1;
      }
      default:
        throwWorldFault(WorldFault::propertyList);
    }
  }

  std::vector<Object> objects_;
  std::vector<std::string> scalars_;
  std::unordered_map<std::string, std::uint64_t> scalarIndex_;
  unsigned refSize_ = 1;
};

}  // namespace

std::string encodeBinary(Node root) { return BinaryWriter().write(raw(root)); }

Owned decode(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > maxBytes) throwWorldFault(WorldFault::propertyList);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  Owned owned(root);
  if (root == nullptr || !withinDepth(root)) throwWorldFault(WorldFault::propertyList);
  return owned;
}

Node find(Node dictionary, const char* key) {
  requireType(dictionary, PLIST_DICT);
  return plist_dict_get_item(raw(dictionary), key);
}

Node required(Node dictionary, const char* key) {
  Node node = find(dictionary, key);
  if (node == nullptr) throwWorldFault(WorldFault::propertyList);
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
  items.reserve(plist_array_get_size(raw(node)));
  forEachItem(raw(node), [&](plist_t item) { items.push_back(item); });
  return items;
}

std::vector<std::pair<std::string, Node>> dictionaryItems(Node node) {
  requireType(node, PLIST_DICT);
  std::vector<std::pair<std::string, Node>> items;
  forEachEntry(raw(node), [&](std::string_view key, plist_t value) { items.emplace_back(std::string(key), value); });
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
