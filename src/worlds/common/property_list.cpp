#include "worlds/common/property_list.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

#include "core/utf8.hpp"
#include "worlds/common/binary_property_list.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria::PropertyList {
namespace {

plist_t raw(Node node) { return static_cast<plist_t>(node); }

plist_type typeOf(Node node) {
  return node == nullptr ? PLIST_NONE : plist_get_node_type(raw(node));
}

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

// A string node's text up to its first NUL, as libplist keeps a string. Read in place: libplist's
// copying getter asserts that the text holds no NUL, which a raw NUL inside an XML list's string
// breaks, and that assertion would end the program.
std::string_view stringText(plist_t node) noexcept {
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  if (text == nullptr) return {};
  const std::string_view whole(text, static_cast<std::size_t>(length));
  return whole.substr(0, whole.find('\0'));
}

// Whether a binary list has a UTF-16 dictionary key with a zero unit. libplist keeps such a key's
// length with the NUL and its key getter then asserts, which would end the program, so such a list
// is refused before libplist reads it (an ASCII key is cut at its NUL, as a string is). What
// libplist refuses itself is passed over; the keys looked at are at most the list's bytes (more
// means dictionaries that share their entries, which is refused too).
bool binaryKeysHoldNul(std::string_view bytes) noexcept {
  BinaryObjects objects;
  if (!objects.open(bytes)) return false;
  std::uint64_t keysLeft = bytes.size();
  for (std::uint64_t index = 0; index < objects.count(); ++index) {
    const std::optional<BinaryObjects::Object> dictionary = objects.object(index);
    if (!dictionary || dictionary->type != 0xD) continue;
    for (std::uint64_t entry = 0; entry < dictionary->count; ++entry) {
      if (keysLeft-- == 0) return true;
      const std::optional<std::uint64_t> key = objects.ref(dictionary->payload, entry);
      if (!key) break;
      const std::optional<std::string_view> units = objects.utf16(*key);
      if (!units) continue;
      for (std::size_t unit = 0; unit < units->size(); unit += 2) {
        if ((*units)[unit] == '\0' && (*units)[unit + 1] == '\0') return true;
      }
    }
  }
  return false;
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
      forEachItem(node,
                  [&, depth = depth](plist_t item) { pending.emplace_back(item, depth + 1); });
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
Owned integer(std::int64_t value) {
  return Owned(plist_new_uint(static_cast<std::uint64_t>(value)));
}
Owned boolean(bool value) { return Owned(plist_new_bool(value ? 1 : 0)); }
Owned real(double value) { return Owned(plist_new_real(value)); }
Owned data(std::string_view bytes) { return Owned(plist_new_data(bytes.data(), bytes.size())); }
namespace {

// A date as libplist keeps it: whole seconds and microseconds since 2001. A date beyond what its
// 32-bit seconds hold is held at their ends, and a date that is no number is 2001's start.
std::pair<std::int32_t, std::int32_t> appleDate(double secondsSince1970) {
  if (std::isnan(secondsSince1970)) return {0, 0};
  const double sinceApple =
      std::clamp(secondsSince1970 - appleEpochOffset,
                 static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  double seconds = std::floor(sinceApple);
  long micros = std::lround((sinceApple - seconds) * 1e6);
  if (micros >= 1'000'000) {  // rounded up to the next second
    seconds += 1;
    micros = 0;
  }
  return {static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(micros)};
}

}  // namespace

Owned date(double secondsSince1970) {
  const auto [seconds, micros] = appleDate(secondsSince1970);
  return Owned(plist_new_date(seconds, micros));
}

void set(Node dictionary, const char* key, Owned value) {
  plist_dict_set_item(raw(dictionary), key, raw(value.release()));
}

void append(Node array, Owned value) { plist_array_append_item(raw(array), raw(value.release())); }

namespace {

// The width of an integer object: 1, 2, 4 or 8 bytes.
unsigned byteWidth(std::uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFu) return 4;
  return 8;
}

// The width of references and offsets: the fewest bytes that hold the value.
unsigned tableWidth(std::uint64_t value) {
  unsigned width = 1;
  while (width < 8 && (value >> (8 * width)) != 0) ++width;
  return width;
}

void appendBig(std::string& out, std::uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendInteger(std::string& out, std::int64_t value) {
  // Widths below 8 are read as unsigned; a negative value takes all 8 bytes.
  const unsigned width = value < 0 ? 8 : byteWidth(static_cast<std::uint64_t>(value));
  out.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
  appendBig(out, static_cast<std::uint64_t>(value), width);
}

void appendMarker(std::string& out, unsigned char type, std::uint64_t count) {
  if (count < 15) {
    out.push_back(static_cast<char>(type | count));
  } else {
    out.push_back(static_cast<char>(type | 0x0F));
    appendInteger(out, static_cast<std::int64_t>(count));
  }
}

void appendDouble(std::string& out, unsigned char marker, double value) {
  out.push_back(static_cast<char>(marker));
  appendBig(out, std::bit_cast<std::uint64_t>(value), 8);
}

// A string as libplist keeps it: up to its first NUL.
void appendString(std::string& out, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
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

// The walk of a libplist tree into the builder.
BinaryBuilder::Ref addNode(BinaryBuilder& builder, plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return builder.boolean(value != 0);
    }
    case PLIST_UINT: {
      std::uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return builder.integer(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return builder.real(value);
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t micros = 0;
      plist_get_date_val(node, &seconds, &micros);
      return builder.date(seconds, micros);
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      const std::unique_ptr<char, FreeText> owned(bytes);
      return builder.data(
          std::string_view(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : length));
    }
    case PLIST_STRING:
      return builder.string(stringText(node));
    case PLIST_ARRAY: {
      std::vector<BinaryBuilder::Ref> items;
      items.reserve(plist_array_get_size(node));
      forEachItem(node, [&](plist_t item) { items.push_back(addNode(builder, item)); });
      return builder.array(items);
    }
    case PLIST_DICT: {
      BinaryBuilder::Dictionary dictionary(builder);
      forEachEntry(node, [&](std::string_view key, plist_t value) {
        dictionary.entry(key, [&] { return addNode(builder, value); });
      });
      return dictionary.finish();
    }
    default:
      throwWorldFault(WorldFault::propertyList);
  }
}

}  // namespace

namespace {

// A hash of encoded scalars, eight bytes a step: a record's scalars are millions of short texts
// and numbers.
struct ScalarHash {
  std::size_t operator()(std::string_view bytes) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
    std::size_t at = 0;
    const auto mix = [&h](std::uint64_t word) {
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    };
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, 8);
      mix(word);
    }
    if (at < bytes.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, bytes.size() - at);
      mix(word);
    }
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xC4CEB9FE1A85EC53ull);
  }
};

// Data is looked up by its bytes: a journal's values are whole undo records of tens of megabytes,
// so a long one is hashed over its length and a sample of its bytes (equal values still compare
// whole).
struct DataHash {
  std::size_t operator()(std::string_view bytes) const noexcept {
    constexpr std::size_t whole = 4096;
    if (bytes.size() <= whole) return ScalarHash{}(bytes);
    std::array<char, 3 * 512> sample{};
    const std::size_t middle = bytes.size() / 2 - 256;
    std::memcpy(sample.data(), bytes.data(), 512);
    std::memcpy(sample.data() + 512, bytes.data() + middle, 512);
    std::memcpy(sample.data() + 1024, bytes.data() + bytes.size() - 512, 512);
    return ScalarHash{}(std::string_view(sample.data(), sample.size())) ^ bytes.size();
  }
};

}  // namespace

// The binary form ("bplist00") is written here rather than by libplist, whose writer takes time
// quadratic in the number of objects: an undo record of a large edit holds millions.
struct BinaryBuilder::State {
  struct Object {
    // A container's first reference, or a scalar's index in `texts` or `datas`.
    std::uint64_t start = 0;
    std::uint32_t count = 0;  // a container's items or entries
    // 0xA0 array, 0xD0 dictionary (keys, then values), 0x40 data; 0 another scalar.
    unsigned char marker = 0;
  };
  // A data object: its marker and the bytes, owned in `ownedData` or kept by the caller.
  struct Data {
    std::string marker;
    std::string_view bytes;
    bool kept = false;
  };
  std::vector<Object> objects;
  std::vector<std::uint32_t> references;
  std::deque<std::string> texts;  // the other scalars' encoded bytes, which do not move
  std::unordered_map<std::string_view, std::uint32_t, ScalarHash> scalars;
  std::deque<std::string> ownedData;
  std::vector<Data> datas;
  std::unordered_map<std::string_view, std::uint32_t, DataHash> dataObjects;  // by the bytes
  std::unordered_map<std::int64_t, std::uint32_t> integers;
  std::unordered_map<const void*, std::uint32_t> stableTexts;
  // The integers and stable texts met last, by a few bits of their value or address: a record
  // asks for the same few keys, states and coordinates millions of times.
  static constexpr std::size_t recentSize = 256;
  static constexpr std::uint32_t noObject = std::numeric_limits<std::uint32_t>::max();
  std::array<std::pair<std::int64_t, std::uint32_t>, recentSize> recentIntegers = [] {
    std::array<std::pair<std::int64_t, std::uint32_t>, recentSize> empty;
    empty.fill({0, noObject});
    return empty;
  }();
  std::array<std::pair<const void*, std::uint32_t>, recentSize> recentStable{};
  std::size_t scalarBytes = 0;  // encoded bytes of every scalar, kept data included
  std::size_t keptBytes = 0;

  std::uint32_t nextObject() const {
    if (objects.size() >= std::numeric_limits<std::uint32_t>::max())
      throwWorldFault(WorldFault::propertyList);
    return static_cast<std::uint32_t>(objects.size());
  }
  // A container of `count` items whose `refCount` references were appended to `references` last.
  Ref addContainer(unsigned char marker, std::size_t count, std::size_t refCount) {
    const std::uint32_t id = nextObject();
    objects.push_back({references.size() - refCount, static_cast<std::uint32_t>(count), marker});
    return id;
  }
  Ref addData(std::string_view bytes, bool kept) {
    if (const auto found = dataObjects.find(bytes); found != dataObjects.end()) {
      return found->second;
    }
    const std::uint32_t id = nextObject();
    if (!kept) bytes = ownedData.emplace_back(bytes);
    Data data{{}, bytes, kept};
    appendMarker(data.marker, 0x40, bytes.size());
    scalarBytes += data.marker.size() + bytes.size();
    if (kept) keptBytes += bytes.size();
    objects.push_back({datas.size(), 0, 0x40});
    datas.push_back(std::move(data));
    dataObjects.emplace(bytes, id);
    return id;
  }
};

BinaryBuilder::BinaryBuilder() : state_(std::make_unique<State>()) {}
BinaryBuilder::~BinaryBuilder() = default;

void BinaryBuilder::reserve(std::size_t objects, std::size_t references) {
  state_->objects.reserve(objects);
  state_->references.reserve(references);
}

BinaryBuilder::Ref BinaryBuilder::addScalar(std::string encoded) {
  State& s = *state_;
  if (const auto found = s.scalars.find(encoded); found != s.scalars.end()) return found->second;
  const std::uint32_t id = s.nextObject();
  s.objects.push_back({s.texts.size(), 0, 0});
  s.scalarBytes += encoded.size();
  s.scalars.emplace(s.texts.emplace_back(std::move(encoded)), id);
  return id;
}

BinaryBuilder::Dictionary::Dictionary(BinaryBuilder& builder)
    : builder_(builder), base_(builder.open_.size()) {}

BinaryBuilder::Ref BinaryBuilder::Dictionary::finish() {
  State& s = *builder_.state_;
  std::vector<std::uint32_t>& open = builder_.open_;
  const std::size_t count = (open.size() - base_) / 2;
  // The entries stand as key, value, key, value; the list holds the keys, then the values.
  const std::size_t at = s.references.size();
  s.references.resize(at + count * 2);
  std::uint32_t* refs = s.references.data() + at;
  const std::uint32_t* entries = open.data() + base_;
  for (std::size_t i = 0; i < count; ++i) {
    refs[i] = entries[2 * i];
    refs[count + i] = entries[2 * i + 1];
  }
  open.resize(base_);
  return s.addContainer(0xD0, count, count * 2);
}

BinaryBuilder::Ref BinaryBuilder::string(std::string_view text) {
  std::string out;
  appendString(out, text);
  return addScalar(std::move(out));
}

BinaryBuilder::Ref BinaryBuilder::stableText(const void* address, std::string_view text) {
  State& s = *state_;
  auto& recent =
      s.recentStable[(reinterpret_cast<std::uintptr_t>(address) >> 3) % State::recentSize];
  if (recent.first == address) return recent.second;
  const auto [found, added] = s.stableTexts.try_emplace(address, 0);
  if (added) found->second = static_cast<std::uint32_t>(string(text));
  recent = {address, found->second};
  return found->second;
}

BinaryBuilder::Ref BinaryBuilder::stable(const char* text) { return stableText(text, text); }

BinaryBuilder::Ref BinaryBuilder::stable(const std::string& text) {
  return stableText(&text, text);
}

BinaryBuilder::Ref BinaryBuilder::integer(std::int64_t value) {
  State& s = *state_;
  auto& recent = s.recentIntegers[static_cast<std::uint64_t>(value) % State::recentSize];
  if (recent.second != State::noObject && recent.first == value) return recent.second;
  // An integer's encoding is its value's alone, and no other scalar's.
  const auto [found, added] = s.integers.try_emplace(value, 0);
  if (added) {
    std::string out;
    appendInteger(out, value);
    found->second = static_cast<std::uint32_t>(addScalar(std::move(out)));
  }
  recent = {value, found->second};
  return found->second;
}

BinaryBuilder::Ref BinaryBuilder::boolean(bool value) { return addScalar(value ? "\x09" : "\x08"); }

BinaryBuilder::Ref BinaryBuilder::real(double value) {
  std::string out;
  appendDouble(out, 0x23, value);
  return addScalar(std::move(out));
}

BinaryBuilder::Ref BinaryBuilder::data(std::string_view bytes) {
  return state_->addData(bytes, false);
}

BinaryBuilder::Ref BinaryBuilder::keptData(std::string_view bytes) {
  return state_->addData(bytes, true);
}

BinaryBuilder::Ref BinaryBuilder::date(double secondsSince1970) {
  const auto [seconds, micros] = appleDate(secondsSince1970);
  return date(seconds, micros);
}

BinaryBuilder::Ref BinaryBuilder::date(std::int32_t seconds, std::int32_t micros) {
  std::string out;
  appendDouble(out, 0x33, static_cast<double>(seconds) + static_cast<double>(micros) / 1e6);
  return addScalar(std::move(out));
}

BinaryBuilder::Ref BinaryBuilder::array(const std::vector<Ref>& items) {
  State& s = *state_;
  const std::size_t at = s.references.size();
  s.references.resize(at + items.size());
  std::transform(items.begin(), items.end(), s.references.begin() + static_cast<std::ptrdiff_t>(at),
                 [](Ref ref) { return static_cast<std::uint32_t>(ref); });
  return s.addContainer(0xA0, items.size(), items.size());
}

namespace {

// Writes `value` big-endian in `width` bytes at `out`; returns the byte after them.
template <unsigned Width>
char* putBig(char* out, std::uint64_t value) {
  for (unsigned i = Width; i-- > 0;) *out++ = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

char* putBig(char* out, std::uint64_t value, unsigned width) {
  switch (width) {
    case 1:
      return putBig<1>(out, value);
    case 2:
      return putBig<2>(out, value);
    case 3:
      return putBig<3>(out, value);
    case 4:
      return putBig<4>(out, value);
    default:
      for (unsigned i = width; i-- > 0;) *out++ = static_cast<char>((value >> (8 * i)) & 0xFF);
      return out;
  }
}

template <unsigned Width>
char* putReferences(char* out, const std::uint32_t* refs, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) out = putBig<Width>(out, refs[i]);
  return out;
}

// References are at most four bytes wide: the builder numbers its objects in 32 bits.
char* putReferences(char* out, const std::uint32_t* refs, std::uint64_t count, unsigned width) {
  switch (width) {
    case 1:
      return putReferences<1>(out, refs, count);
    case 2:
      return putReferences<2>(out, refs, count);
    case 3:
      return putReferences<3>(out, refs, count);
    default:
      return putReferences<4>(out, refs, count);
  }
}

}  // namespace

void BinaryBuilder::write(Ref top, std::string& out, std::vector<std::string_view>* pieces) {
  const State& s = *state_;
  const unsigned refSize = tableWidth(s.objects.size() - 1);
  const auto referenceCount = [](const State::Object& object) -> std::uint64_t {
    return object.marker == 0xD0 ? std::uint64_t{object.count} * 2 : object.count;
  };
  const auto markerBytes = [](std::uint64_t count) -> std::size_t {
    return count < 15 ? 1 : 2 + byteWidth(count);
  };
  const auto isContainer = [](const State::Object& object) {
    return object.marker == 0xA0 || object.marker == 0xD0;
  };
  std::size_t objectBytes = 8 + s.scalarBytes;
  for (const State::Object& object : s.objects) {
    if (isContainer(object)) {
      objectBytes += markerBytes(object.count) + referenceCount(object) * refSize;
    }
  }
  const unsigned offsetSize = tableWidth(objectBytes);
  const std::size_t total = objectBytes + s.objects.size() * offsetSize + 32;
  // In pieces, kept data stays where the caller keeps it, between the pieces of `out`.
  const std::size_t leftOut = pieces != nullptr ? s.keptBytes : 0;
  out.resize(total - leftOut);
  char* const begin = out.data();
  char* at = begin;
  char* piece = begin;
  std::size_t skipped = 0;
  char* table = begin + (objectBytes - leftOut);
  at = std::copy_n("bplist00", 8, at);
  for (const State::Object& object : s.objects) {
    table = putBig(table, static_cast<std::uint64_t>(at - begin) + skipped, offsetSize);
    if (object.marker == 0) {
      const std::string& text = s.texts[object.start];
      at = std::copy(text.begin(), text.end(), at);
    } else if (object.marker == 0x40) {
      const State::Data& data = s.datas[object.start];
      at = std::copy(data.marker.begin(), data.marker.end(), at);
      if (pieces != nullptr && data.kept) {
        pieces->emplace_back(piece, static_cast<std::size_t>(at - piece));
        pieces->push_back(data.bytes);
        piece = at;
        skipped += data.bytes.size();
      } else {
        at = std::copy(data.bytes.begin(), data.bytes.end(), at);
      }
    } else {
      if (object.count < 15) {
        *at++ = static_cast<char>(object.marker | object.count);
      } else {
        std::string marker;
        appendMarker(marker, object.marker, object.count);
        at = std::copy(marker.begin(), marker.end(), at);
      }
      at = putReferences(at, s.references.data() + object.start, referenceCount(object), refSize);
    }
  }
  at = std::fill_n(table, 6, '\0');
  *at++ = static_cast<char>(offsetSize);
  *at++ = static_cast<char>(refSize);
  at = putBig(at, s.objects.size(), 8);
  at = putBig(at, top, 8);
  putBig(at, objectBytes, 8);
  if (pieces != nullptr) {
    pieces->emplace_back(piece, static_cast<std::size_t>(begin + out.size() - piece));
  }
  state_ = std::make_unique<State>();
  open_.clear();
}

std::string BinaryBuilder::finish(Ref top) {
  std::string out;
  write(top, out, nullptr);
  return out;
}

std::vector<std::string_view> BinaryBuilder::finishInPieces(Ref top, std::string& storage) {
  std::vector<std::string_view> pieces;
  write(top, storage, &pieces);
  return pieces;
}

std::string encodeBinary(Node root) {
  BinaryBuilder builder;
  const BinaryBuilder::Ref top = addNode(builder, raw(root));
  return builder.finish(top);
}

Owned decode(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > maxBytes || binaryKeysHoldNul(bytes)) {
    throwWorldFault(WorldFault::propertyList);
  }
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
  return std::string(stringText(raw(node)));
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
  forEachEntry(raw(node), [&](std::string_view key, plist_t value) {
    items.emplace_back(std::string(key), value);
  });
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

}  // namespace Tessaria::PropertyList
