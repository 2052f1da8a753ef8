// A writer of USD crate files ("PXR-USDC") for the tests and benchmarks: it writes a USD::Layer
// in the forms the crate reader reads (LZ4 sections, the integer coding, inline and out-of-line
// values, compressed arrays), so that crate fixtures are made in memory instead of checked in.
// The value type of an attribute comes from its typeName ("point3f[]", "int[]", "matrix4d", ...).
#pragma once

#include <lz4.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "importers/usd/usd_layer.hpp"
#include "importers/usd/usdc_coding.hpp"

namespace Tessaria::TestingSupport {

// Turns a USD layer held in memory into the bytes of a crate file. Walking the layer interns
// tokens, strings and paths into tables, appends each value too big for its 64-bit representation
// straight to the output buffer, and collects one record per prim, property, variant set and
// variant. Only when the walk is over are the tables coded into named sections, followed by a
// table of contents and the header that points to it. The options bend this path: the format
// version picks the layouts, and the edit hooks change lists just before they are coded. A helper
// makes a grid mesh layer of any size as input.
struct CrateOptions {
  // Major, minor, patch: 0.4.0 writes no compressed arrays and a rank before array sizes, before
  // 0.7.0 sizes are 32-bit, 0.6.0 adds compressed float arrays.
  std::array<std::uint8_t, 3> version{0, 8, 0};
  // Integer and float arrays of 16 or more elements compressed where the version allows it.
  bool compressArrays = true;
  // When not 0, every LZ4 wrapper is split into chunks of this many input bytes.
  std::size_t lz4ChunkBytes = 0;
  // Prims' arcs written as a payload list op instead of a reference list op.
  bool payloads = false;
  // Every reference carries a one-entry customData dictionary (which readers must skip).
  bool referenceCustomData = false;
  // Time samples by attribute path ("/Mesh.points"), (time, value) in the order written.
  std::map<std::string, std::vector<std::pair<double, USD::Value>>> timeSamples;
  // Changes the path table's three lists before they are encoded (for hostile tables).
  std::function<void(std::vector<std::uint32_t>& pathIndexes, std::vector<std::int32_t>& elements,
                     std::vector<std::int32_t>& jumps)>
      editPaths;
  // Changes the field-set list (field indexes, 0xFFFFFFFF ending each set) before it is encoded.
  std::function<void(std::vector<std::uint32_t>& fieldSets)> editFieldSets;
};

// Where a section's bytes lie in the finished file: `start` counts from the first byte of the
// file, so a test can change bytes in place.
struct CrateSection {
  std::size_t start = 0;
  std::size_t size = 0;
};

// The finished file and its sections by name ("TOKENS", "PATHS", ...), with the same offsets and
// sizes that its own table of contents holds.
struct CrateFile {
  std::vector<std::uint8_t> bytes;
  std::map<std::string, CrateSection> sections;
};

namespace Crate {

using USD::Crate::RecordKind;
using USD::Crate::Type;

// Appends the bytes as they lie in memory, so numbers get the byte order of the machine that runs
// the test.
inline void put(std::vector<std::uint8_t>& out, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}
// The width written is that of the argument's type, which is why callers cast first: `put(data,
// 0.0)` adds eight bytes, `put(data, std::uint32_t{1})` four. A wrong type shifts everything
// behind it.
template <class T>
void put(std::vector<std::uint8_t>& out, T value) {
  put(out, &value, sizeof(value));
}

// The LZ4 wrapper: byte 0 and one block, or a chunk count and chunks behind their sizes.
inline std::vector<std::uint8_t> lz4(const std::uint8_t* data, std::size_t n, std::size_t chunk) {
  std::vector<std::uint8_t> out;
  // `sized` puts the compressed size before the block. A single block goes without it, since its
  // length follows from the size of the whole wrapper.
  const auto block = [&](const std::uint8_t* from, std::size_t size, bool sized) {
    // A buffer of LZ4's own worst-case bound, so that data which does not shrink still fits.
    std::vector<char> buffer(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(size))));
    const int written =
        LZ4_compress_default(reinterpret_cast<const char*>(from), buffer.data(),
                             static_cast<int>(size), static_cast<int>(buffer.size()));
    if (sized) put(out, static_cast<std::int32_t>(written));
    put(out, buffer.data(), static_cast<std::size_t>(written));
  };
  // A leading 0 tells a reader that one unsized block follows. The chunked form below has n >
  // chunk and so at least two chunks; its count byte can't be mistaken for this 0.
  if (chunk == 0 || n <= chunk) {
    out.push_back(0);
    block(data, n, false);
    return out;
  }
  // Rounded up: 100 bytes in chunks of 40 make 3 chunks, of 40, 40 and 20 bytes. The count has one
  // byte in the file, hence the limit of 255.
  const std::size_t chunks = (n + chunk - 1) / chunk;
  if (chunks > 255) throw std::invalid_argument("too many LZ4 chunks");
  out.push_back(static_cast<std::uint8_t>(chunks));
  for (std::size_t at = 0; at < n; at += chunk) block(data + at, std::min(chunk, n - at), true);
  return out;
}

// The integer coding: deltas, the most common one (the larger on a tie), 2-bit codes, then the
// deltas that are not the common one in the smallest width that holds them.
template <class Int>
std::vector<std::uint8_t> encodeIntegers(const Int* values, std::size_t n) {
  using Signed = std::make_signed_t<Int>;
  using Small = std::conditional_t<sizeof(Int) == 4, std::int8_t, std::int16_t>;
  using Medium = std::conditional_t<sizeof(Int) == 4, std::int16_t, std::int32_t>;
  // Example: 10, 11, 12, 14 have the deltas 10, 1, 1, 2, and 1 is the common one. Written are 1 in
  // four bytes, the code byte 0x41 (codes 1, 0, 0, 1 from the low bits up), then 10 and 2 in a
  // byte each: 7 bytes instead of 16.
  std::vector<std::uint8_t> out;
  // No values give no bytes at all, not even a common delta.
  if (n == 0) return out;
  std::vector<Signed> deltas(n);
  std::unordered_map<Signed, std::size_t> counts;
  Signed common = 0;
  std::size_t best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Subtracted as unsigned numbers, where wrapping is defined, then read as signed. The set
    // terminator 0xFFFFFFFF after a 5 becomes the delta -6 and still fits the smallest width.
    deltas[i] =
        static_cast<Signed>(static_cast<std::make_unsigned_t<Int>>(values[i]) -
                            (i == 0 ? 0 : static_cast<std::make_unsigned_t<Int>>(values[i - 1])));
    const std::size_t c = ++counts[deltas[i]];
    // Counts only grow, so comparing at each step ends with the most frequent delta, and with the
    // larger one when two are equally frequent.
    if (c > best || (c == best && deltas[i] > common)) {
      best = c;
      common = deltas[i];
    }
  }
  put(out, common);
  // Room for all codes is made before the first delta is appended. The place is kept as an index
  // because the appends below can move the vector's memory.
  const std::size_t codesAt = out.size();
  out.resize(out.size() + (n * 2 + 7) / 8, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Signed d = deltas[i];
    // Code 3 is the full width. Codes 1 and 2 stand for one and two bytes with 32-bit values, but
    // for two and four bytes with 64-bit values.
    int code = 3;
    if (d == common) {
      code = 0;
    } else if (d >= std::numeric_limits<Small>::min() && d <= std::numeric_limits<Small>::max()) {
      code = 1;
      put(out, static_cast<Small>(d));
    } else if (d >= std::numeric_limits<Medium>::min() && d <= std::numeric_limits<Medium>::max()) {
      code = 2;
      put(out, static_cast<Medium>(d));
    } else {
      put(out, d);
    }
    // Four codes share a byte, the first in its lowest bits: the code of value 5 goes to bits 2
    // and 3 of the second code byte.
    out[codesAt + i / 4] = static_cast<std::uint8_t>(out[codesAt + i / 4] | code << (2 * (i % 4)));
  }
  return out;
}

// Moves the exponent from the float's bias of 127 to the half's 15 and cuts the mantissa to its
// top 10 bits without rounding. 1.0 gives exponent 15 and so 0x3C00.
inline std::uint16_t floatToHalf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const auto sign = static_cast<std::uint16_t>(bits >> 16 & 0x8000);
  const int exponent = static_cast<int>(bits >> 23 & 0xFF) - 127 + 15;
  // Zero has to leave before the range check, as its exponent field would fail it; its sign is
  // kept. Values too small for a normal half, 65536 and above, infinities and NaN throw.
  if ((bits & 0x7FFFFFFF) == 0) return sign;
  if (exponent <= 0 || exponent >= 31) throw std::invalid_argument("half out of range");
  return static_cast<std::uint16_t>(sign | exponent << 10 | (bits >> 13 & 0x3FF));
}

// What an attribute type name is written as.
struct TypeInfo {
  // The type of one element. An array has the same type here, and is told apart by `array` and by
  // a flag in its value representation.
  Type type = Type::invalid;
  // 0 marks the text types (string, token, asset), whose values are written as table indexes and
  // not as numbers.
  char scalar = 0;  // 'b' bool, 'c' uchar, 'i' int, 'u' uint, 'l' int64, 'L' uint64, 'h', 'f', 'd'
  int components = 1;
  bool quaternion = false;
  bool matrix = false;
  bool array = false;
};

// Accepts role names it does not list, such as "point3f" or "color3f", by reading the component
// count and the scalar letter out of the name. A name that fits no form throws.
inline TypeInfo typeInfo(std::string_view name) {
  TypeInfo info;
  if (name.size() > 2 && name.substr(name.size() - 2) == "[]") {
    info.array = true;
    name.remove_suffix(2);
  }
  static const std::map<std::string_view, std::pair<Type, char>> scalars = {
      {"bool", {Type::boolean, 'b'}},   {"uchar", {Type::uchar, 'c'}},
      {"int", {Type::int32, 'i'}},      {"uint", {Type::uint32, 'u'}},
      {"int64", {Type::int64, 'l'}},    {"uint64", {Type::uint64, 'L'}},
      {"half", {Type::half, 'h'}},      {"float", {Type::float32, 'f'}},
      {"double", {Type::float64, 'd'}}, {"timecode", {Type::timeCode, 'd'}},
      {"string", {Type::string, 0}},    {"token", {Type::token, 0}},
      {"asset", {Type::assetPath, 0}},
  };
  // Whole names are looked up first, because "int64" has a 4 in it that the digit search further
  // down would take for a component count.
  if (const auto it = scalars.find(name); it != scalars.end()) {
    info.type = it->second.first;
    info.scalar = it->second.second;
    return info;
  }
  // Must come before the digit search, which would read "matrix4d" as a vector of four doubles.
  // The type is counted up from `matrix2d`, so the enum has to keep the 2, 3 and 4 sizes next to
  // each other.
  if (name.starts_with("matrix") || name == "frame4d") {
    const int n = name == "frame4d" ? 4 : name[6] - '0';
    info.type = static_cast<Type>(static_cast<int>(Type::matrix2d) + n - 2);
    info.scalar = 'd';
    info.components = n * n;
    info.matrix = true;
    return info;
  }
  if (name.starts_with("quat")) {
    const char s = name.back();
    info.type = s == 'd' ? Type::quatd : s == 'f' ? Type::quatf : Type::quath;
    info.scalar = s;
    info.components = 4;
    info.quaternion = true;
    return info;
  }
  // "point3f" splits into "point", 3 and "f". In "double3" nothing follows the digit, so the base
  // name has to give the scalar.
  const std::size_t digit = name.find_first_of("234");
  if (digit == std::string_view::npos) throw std::invalid_argument("unknown USD type name");
  const std::string_view base = name.substr(0, digit);
  const std::string_view suffix = name.substr(digit + 1);
  char s = 0;
  if (suffix.empty()) {
    s = base == "double"  ? 'd'
        : base == "float" ? 'f'
        : base == "half"  ? 'h'
        : base == "int"   ? 'i'
                          : 0;
  } else if (suffix.size() == 1) {
    s = suffix[0];
  }
  const int order = s == 'd' ? 0 : s == 'f' ? 1 : s == 'h' ? 2 : s == 'i' ? 3 : -1;
  if (order < 0) throw std::invalid_argument("unknown USD type name");
  info.components = name[digit] - '0';
  // Relies on the enum listing the vector types by size and, within a size, as d, f, h, i:
  // "point3f" has 3 components and order 1, which is `vec2d` + 4 + 1.
  info.type = static_cast<Type>(static_cast<int>(Type::vec2d) + 4 * (info.components - 2) + order);
  info.scalar = s;
  return info;
}

// Gathers the tables while it walks the layer and writes them out at the end. An instance is good
// for one `write`: the tables are not reset and the buffer is moved into the result. It keeps a
// reference to the options, which have to outlive it.
class Writer {
 public:
  explicit Writer(const CrateOptions& options) : options_(options) {
    // Room for the header, which `finish` fills in once the place of the table of contents is
    // known. Value data therefore starts at offset 88.
    out_.resize(88, 0);
    token(";-)");  // token 0 is never a property name, whose index is stored negated
    // Two fixed path indexes: 0 is the root, which `write` records as the pseudo-root, and 1 is
    // the empty path, which `arcs` uses for a reference that names no prim.
    nodes_.push_back({-1, 0, false, "/", {}});
    nodes_.push_back({-1, 0, false, "", {}});  // the empty path: a slot outside the tree
  }

  // Values are appended to the buffer while the specs are gathered, so in the file all value data
  // lies before the sections. `finish` has to come last, when no table grows any more.
  CrateFile write(const USD::Layer& layer) {
    std::vector<Field> fields;
    if (!layer.subLayers.empty()) {
      std::vector<std::uint32_t> indices;
      for (const std::string& s : layer.subLayers) indices.push_back(string(s));
      fields.push_back({"subLayers", outOfLine(Type::stringVector, indexList(indices))});
    }
    if (!layer.defaultPrim.empty()) fields.push_back({"defaultPrim", tokenRep(layer.defaultPrim)});
    if (!layer.upAxis.empty()) fields.push_back({"upAxis", tokenRep(layer.upAxis)});
    if (layer.metersPerUnit) fields.push_back({"metersPerUnit", doubleRep(*layer.metersPerUnit)});
    addChildren(fields, layer.rootPrims);
    record(0, RecordKind::pseudoRoot, fields);
    for (const USD::Prim& prim : layer.rootPrims) writePrim(prim, 0);
    return finish();
  }

 private:
  // A field whose value is already settled: data that lies out of line is in the buffer before the
  // field exists.
  struct Field {
    std::string name;
    std::uint64_t rep;
  };
  // A node's index in `nodes_` is its path index in the file. `text` is the full path, by which
  // time samples are looked up.
  struct PathNode {
    std::int32_t parent;
    std::uint32_t token;
    bool property;
    std::string text;
    std::vector<std::uint32_t> children;
  };

  // Minor and patch as one number that can be compared, so 0.7.0 is 0x0700; the major number takes
  // no part.
  std::uint32_t version() const {
    return static_cast<std::uint32_t>(options_.version[1] << 8 | options_.version[2]);
  }
  // Gives equal texts one index. The size is read before the insertion, so a new token gets the
  // position at which it is then appended.
  std::uint32_t token(const std::string& text) {
    const auto [it, added] = tokenIndex_.emplace(text, static_cast<std::uint32_t>(tokens_.size()));
    if (added) tokens_.push_back(text);
    return it->second;
  }
  // A string is stored as the index of its token, so the result is a position in the string list
  // and must not be used where a token index is due.
  std::uint32_t string(const std::string& text) {
    const std::uint32_t t = token(text);
    const auto [it, added] = stringIndex_.emplace(t, static_cast<std::uint32_t>(strings_.size()));
    if (added) strings_.push_back(t);
    return it->second;
  }
  // Finds or adds the path, so one that was first named as a target gets no second index when its
  // own spec is written. The property flag is part of the match: "/A/b" and "/A.b" are two paths.
  std::uint32_t path(std::uint32_t parent, const std::string& element, bool property) {
    for (const std::uint32_t child : nodes_[parent].children) {
      if (tokens_[nodes_[child].token] == element && nodes_[child].property == property)
        return child;
    }
    // This reference points into `nodes_` and is dead after the `push_back` below. The text is
    // finished before that, and the parent is looked up again by index afterwards.
    const std::string& up = nodes_[parent].text;
    std::string text = property                                ? up + "." + element
                       : element[0] == '{' || up.back() == '}' ? up + element
                       : up == "/"                             ? "/" + element
                                                               : up + "/" + element;
    // Variant parts join without a slash on either side: "/Chair" and "{color=red}" make
    // "/Chair{color=red}", and a prim "Seat" in it is "/Chair{color=red}Seat".
    nodes_.push_back(
        {static_cast<std::int32_t>(parent), token(element), property, std::move(text), {}});
    const auto index = static_cast<std::uint32_t>(nodes_.size() - 1);
    nodes_[parent].children.push_back(index);
    return index;
  }
  // A path given as text ("/A/B.c"), made of prim names and at most one property.
  std::uint32_t pathOf(const std::string& text) {
    // Starts behind the leading slash. "/A/B.c" gives A, then B, then c, which is a property
    // because a dot stands before it. Parts that do not exist yet are added on the way.
    std::uint32_t at = 0;
    std::size_t i = 1;
    while (i < text.size()) {
      const std::size_t end = text.find_first_of("/.", i);
      const std::string name =
          text.substr(i, end == std::string::npos ? std::string::npos : end - i);
      const bool property = i > 0 && text[i - 1] == '.';
      at = path(at, name, property);
      if (end == std::string::npos) break;
      i = end + 1;
    }
    return at;
  }

  // The 64-bit form of a value: the type number from bit 48 up, below it the payload, which is
  // either the value's own bits or the file offset of its data, and the flags on top.
  static std::uint64_t rep(Type type, std::uint64_t payload, std::uint64_t flags = 0) {
    return flags | std::uint64_t{static_cast<std::uint8_t>(type)} << 48 | payload;
  }
  std::uint64_t inlined(Type type, std::uint32_t bits) {
    return rep(type, bits, USD::Crate::kInlinedBit);
  }
  // The offset is taken from the end of the buffer, so padding or nested data has to be appended
  // before this call.
  std::uint64_t outOfLine(Type type, const std::vector<std::uint8_t>& data) {
    const std::uint64_t at = out_.size();
    put(out_, data.data(), data.size());
    return rep(type, at);
  }
  std::uint64_t tokenRep(const std::string& text) { return inlined(Type::token, token(text)); }
  std::uint64_t doubleRep(double d) {
    const auto f = static_cast<float>(d);
    // A double that survives the trip through float is stored inline as that float. 1.0 does; 0.01
    // does not and takes eight bytes out of line.
    if (static_cast<double>(f) == d) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return inlined(Type::float64, bits);
    }
    std::vector<std::uint8_t> data;
    put(data, d);
    return outOfLine(Type::float64, data);
  }
  // A 64-bit count and then the 32-bit indexes, not compressed: two indexes take 16 bytes.
  static std::vector<std::uint8_t> indexList(const std::vector<std::uint32_t>& indices) {
    std::vector<std::uint8_t> data;
    put(data, static_cast<std::uint64_t>(indices.size()));
    for (const std::uint32_t i : indices) put(data, i);
    return data;
  }
  std::uint64_t tokenVector(const std::vector<std::string>& names) {
    std::vector<std::uint32_t> indices;
    for (const std::string& n : names) indices.push_back(token(n));
    return outOfLine(Type::tokenVector, indexList(indices));
  }
  // Writes the packed size and the packed bytes but not the number of values, so whoever calls
  // this has to write that count first.
  std::vector<std::uint8_t> compressedInts(const std::vector<std::uint8_t>& encoded) {
    std::vector<std::uint8_t> data;
    const auto packed = lz4(encoded.data(), encoded.size(), options_.lz4ChunkBytes);
    put(data, static_cast<std::uint64_t>(packed.size()));
    put(data, packed.data(), packed.size());
    return data;
  }
  // A byte vector goes to the overload above and counts as already coded; vectors of wider
  // integers are coded here first.
  template <class Int>
  std::vector<std::uint8_t> compressedInts(const std::vector<Int>& values) {
    return compressedInts(encodeIntegers(values.data(), values.size()));
  }

  // Numbers of every kind travel as doubles from here on, so integers are exact up to 2^53. A
  // value that holds text throws.
  static std::vector<double> doubles(const USD::Value& v) {
    if (const auto* d = std::get_if<double>(&v)) return {*d};
    if (const auto* i = std::get_if<std::int64_t>(&v)) return {static_cast<double>(*i)};
    if (const auto* b = std::get_if<bool>(&v)) return {*b ? 1.0 : 0.0};
    if (const auto* ds = std::get_if<std::vector<double>>(&v)) return *ds;
    if (const auto* is = std::get_if<std::vector<std::int64_t>>(&v)) {
      return std::vector<double>(is->begin(), is->end());
    }
    throw std::invalid_argument("value is not numeric");
  }

  static void putNumber(std::vector<std::uint8_t>& data, char scalar, double v) {
    switch (scalar) {
      case 'b':
      case 'c':
        put(data, static_cast<std::uint8_t>(v));
        break;
      case 'i':
        put(data, static_cast<std::int32_t>(v));
        break;
      case 'u':
        put(data, static_cast<std::uint32_t>(v));
        break;
      case 'l':
        put(data, static_cast<std::int64_t>(v));
        break;
      case 'L':
        put(data, static_cast<std::uint64_t>(v));
        break;
      case 'h':
        put(data, floatToHalf(static_cast<float>(v)));
        break;
      case 'f':
        put(data, static_cast<float>(v));
        break;
      default:
        put(data, v);
        break;
    }
  }

  // File order of a quaternion: imaginary part first; the layer gives the real part first.
  static std::vector<double> fileOrder(std::vector<double> v, const TypeInfo& info) {
    if (info.quaternion) {
      for (std::size_t i = 0; i + 4 <= v.size(); i += 4) {
        // Turns (w, x, y, z) into (x, y, z, w) for each group of four: the identity 1, 0, 0, 0 is
        // written as 0, 0, 0, 1.
        std::rotate(v.begin() + static_cast<std::ptrdiff_t>(i),
                    v.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    v.begin() + static_cast<std::ptrdiff_t>(i + 4));
      }
    }
    return v;
  }

  std::uint64_t scalarValue(const TypeInfo& info, const USD::Value& value) {
    // For text, what the value holds decides the type written; the declared type matters only for
    // a plain string, which may be meant as a token. Tokens and asset paths store a token index,
    // strings an index into the string list.
    if (info.scalar == 0) {
      if (const auto* t = std::get_if<USD::Token>(&value))
        return inlined(Type::token, token(t->text));
      if (const auto* a = std::get_if<USD::AssetPath>(&value))
        return inlined(Type::assetPath, token(a->path));
      if (const auto* s = std::get_if<std::string>(&value)) {
        if (info.type == Type::token) return inlined(Type::token, token(*s));
        return inlined(Type::string, string(*s));
      }
      throw std::invalid_argument("value does not fit its type");
    }
    const std::vector<double> v = fileOrder(doubles(value), info);
    // Keeps a value of the wrong length, such as two numbers for a "point3f", from being written
    // under a type that promises three.
    if (static_cast<int>(v.size()) != info.components)
      throw std::invalid_argument("component count");
    std::vector<std::uint8_t> data;
    for (const double d : v) putNumber(data, info.scalar, d);
    if (info.components == 1) {
      std::uint32_t bits = 0;
      const double d = v[0];
      switch (info.scalar) {
        case 'd':
          // A time code goes out of line even when a float could hold it; the short form in
          // `doubleRep` is for plain doubles.
          if (info.type == Type::timeCode) return outOfLine(info.type, data);
          return doubleRep(d);
        case 'l':
        case 'L':
          // A 64-bit integer is stored inline when 32 bits hold it. The bounds depend on the sign:
          // 3000000000 is inline as uint64 but out of line as int64.
          if (d < -2147483648.0 || d > (info.scalar == 'L' ? 4294967295.0 : 2147483647.0)) {
            return outOfLine(info.type, data);
          }
          bits = info.scalar == 'l' ? static_cast<std::uint32_t>(static_cast<std::int32_t>(d))
                                    : static_cast<std::uint32_t>(d);
          return inlined(info.type, bits);
        default:
          // The scalars left here take one, two or four bytes, so they always fit. `bits` starts
          // at 0, which leaves the unused bytes clear.
          std::memcpy(&bits, data.data(), data.size());
          return inlined(info.type, bits);
      }
    }
    // Vectors of small integers and diagonal matrices of them go inline, as signed bytes.
    const auto small = [](double d) { return d == std::trunc(d) && d >= -128 && d <= 127; };
    if (!info.quaternion) {
      // A matrix is walked as a flat list, in which an element is on the diagonal when its row and
      // column agree: 0, 5, 10 and 15 of a 4 by 4.
      const int rows = info.matrix ? static_cast<int>(std::lround(std::sqrt(info.components))) : 0;
      bool fits = true;
      std::array<std::int8_t, 4> bytes{};
      for (int i = 0; i < info.components && fits; ++i) {
        const bool diagonal = !info.matrix || i / rows == i % rows;
        // A matrix fits inline only when everything off the diagonal is 0. The identity of 4 by 4
        // then becomes the four bytes 1, 1, 1, 1, and the vector (0, 0, 1) the bytes 0, 0, 1, 0.
        if (!diagonal) {
          fits = v[static_cast<std::size_t>(i)] == 0;
        } else {
          fits = small(v[static_cast<std::size_t>(i)]);
          if (fits)
            bytes[static_cast<std::size_t>(info.matrix ? i / rows : i)] =
                static_cast<std::int8_t>(v[static_cast<std::size_t>(i)]);
        }
      }
      if (fits) {
        std::uint32_t bits;
        std::memcpy(&bits, bytes.data(), 4);
        return inlined(info.type, bits);
      }
    }
    return outOfLine(info.type, data);
  }

  // `n` counts elements, not components. The header takes 8 bytes for 0.4.0 (rank and size), 4 for
  // 0.5.0 and 0.6.0, and 8 again from 0.7.0 on.
  void arrayHeader(std::vector<std::uint8_t>& data, std::size_t n) {
    if (version() < 0x0500) put(data, std::uint32_t{1});
    if (version() < 0x0700) {
      put(data, static_cast<std::uint32_t>(n));
    } else {
      put(data, static_cast<std::uint64_t>(n));
    }
  }

  std::uint64_t arrayValue(const TypeInfo& info, const USD::Value& value) {
    std::vector<std::uint8_t> data;
    std::uint64_t flags = USD::Crate::kArrayBit;
    std::size_t n = 0;
    if (info.scalar == 0) {
      std::vector<std::uint32_t> indices;
      if (const auto* ts = std::get_if<std::vector<USD::Token>>(&value)) {
        for (const auto& t : *ts) indices.push_back(token(t.text));
      } else if (const auto* as = std::get_if<std::vector<USD::AssetPath>>(&value)) {
        // Asset paths in an array are indexes into the string list, unlike a single asset path,
        // which stores its token index.
        for (const auto& a : *as) indices.push_back(string(a.path));
      } else {
        for (const auto& s : std::get<std::vector<std::string>>(value)) {
          indices.push_back(info.type == Type::token ? token(s) : string(s));
        }
      }
      n = indices.size();
      arrayHeader(data, n);
      for (const std::uint32_t i : indices) put(data, i);
    } else {
      const std::vector<double> v = fileOrder(doubles(value), info);
      // Twelve numbers of a "point3f[]" are four elements.
      n = v.size() / static_cast<std::size_t>(info.components);
      arrayHeader(data, n);
      // The search would also find a scalar of 0, as the end of the text; the text types have been
      // dealt with in the branch above.
      const bool integer = std::strchr("iulL", info.scalar) != nullptr;
      const bool floating = std::strchr("hfd", info.scalar) != nullptr;
      // Only arrays with one component are compressed: 16 values of an "int[]" are, the points of
      // a "point3f[]" are not, however many there are.
      const bool compress = options_.compressArrays && info.components == 1 && n >= 16 &&
                            ((integer && version() >= 0x0500) || (floating && version() >= 0x0600));
      if (compress && integer) {
        flags |= USD::Crate::kCompressedBit;
        if (info.scalar == 'l' || info.scalar == 'L') {
          std::vector<std::int64_t> ints(v.begin(), v.end());
          const auto packed = compressedInts(ints);
          put(data, packed.data(), packed.size());
        } else {
          std::vector<std::int32_t> ints;
          for (const double d : v) {
            // An unsigned value passes through uint32 because one above 2147483647 has no int32
            // value as a double: 4000000000 keeps its bits and becomes -294967296.
            ints.push_back(info.scalar == 'u'
                               ? static_cast<std::int32_t>(static_cast<std::uint32_t>(d))
                               : static_cast<std::int32_t>(d));
          }
          const auto packed = compressedInts(ints);
          put(data, packed.data(), packed.size());
        }
      } else if (compress && floating && std::all_of(v.begin(), v.end(), [](double d) {
                   return d == std::trunc(d) && std::abs(d) < 2147483647.0;
                 })) {
        flags |= USD::Crate::kCompressedBit;
        data.push_back('i');
        std::vector<std::int32_t> ints(v.begin(), v.end());
        const auto packed = compressedInts(ints);
        put(data, packed.data(), packed.size());
      } else {
        std::vector<double> table;
        std::vector<std::uint32_t> indices;
        if (compress) {
          for (const double d : v) {
            auto it = std::find(table.begin(), table.end(), d);
            if (it == table.end()) {
              // The table holds at most a quarter as many values as the array, and no more than
              // 1024. With 16 elements a fifth distinct value empties it, and an empty table below
              // means that the values are written plainly.
              if (table.size() == std::min<std::size_t>(n / 4, 1024)) {
                table.clear();
                break;
              }
              it = table.insert(table.end(), d);
            }
            indices.push_back(static_cast<std::uint32_t>(it - table.begin()));
          }
        }
        if (!table.empty()) {
          flags |= USD::Crate::kCompressedBit;
          // Layout behind the mark 't': the number of table entries, the entries in the array's
          // own type, then the coded index of each element. 0.5, 1.5, 0.5, ... has the table 0.5,
          // 1.5 and the indexes 0, 1, 0, ...
          data.push_back('t');
          put(data, static_cast<std::uint32_t>(table.size()));
          for (const double d : table) putNumber(data, info.scalar, d);
          const auto packed = compressedInts(indices);
          put(data, packed.data(), packed.size());
        } else {
          for (const double d : v) putNumber(data, info.scalar, d);
        }
      }
    }
    // An empty array has no data in the file: the payload is 0 and the header built above is
    // dropped.
    if (n == 0) return rep(info.type, 0, USD::Crate::kArrayBit);
    // Uncompressed arrays start at a multiple of 8, so from offset 90 the buffer is padded to 96.
    // This has to happen before `outOfLine` takes the offset.
    if ((flags & USD::Crate::kCompressedBit) == 0) out_.resize((out_.size() + 7) / 8 * 8, 0);
    return outOfLine(info.type, data) | flags;
  }

  std::uint64_t valueRep(const TypeInfo& info, const USD::Value& value) {
    // A value that holds nothing is written as a block, for arrays and scalars alike. It has to be
    // caught here, since the functions below expect a value of the declared type.
    if (std::holds_alternative<std::monostate>(value)) return rep(Type::valueBlock, 0);
    return info.array ? arrayValue(info, value) : scalarValue(info, value);
  }

  std::uint64_t timeSamples(const TypeInfo& info,
                            const std::vector<std::pair<double, USD::Value>>& samples) {
    // Layout: a jump to the representation of the times, that representation, a second jump, then
    // the count and one representation per sample. Each jump counts from its own first byte. With
    // two samples the times take 24 bytes, so the first jump is 32.
    const std::uint64_t at = out_.size();
    // Fills in a jump once its target is the current end of the buffer, so it is called right
    // before the target is written. It keeps an index, not a pointer, as the buffer may have moved
    // since.
    const auto jumpFrom = [this](std::size_t from) {
      const auto by = static_cast<std::int64_t>(out_.size() - from);
      std::memcpy(out_.data() + from, &by, 8);
    };
    put(out_, std::int64_t{0});
    std::vector<std::uint8_t> times;
    put(times, static_cast<std::uint64_t>(samples.size()));
    for (const auto& s : samples) put(times, s.first);
    const std::uint64_t timesRep = outOfLine(Type::doubleVector, times);
    jumpFrom(at);
    put(out_, timesRep);
    const std::size_t second = out_.size();
    put(out_, std::int64_t{0});
    std::vector<std::uint64_t> reps;
    // The values come first because they may append data of their own; their representations then
    // follow the count without gaps.
    for (const auto& s : samples) reps.push_back(valueRep(info, s.second));
    jumpFrom(second);
    put(out_, static_cast<std::uint64_t>(reps.size()));
    for (const std::uint64_t r : reps) put(out_, r);
    return rep(Type::timeSamples, at);
  }

  std::uint64_t pathListOp(const std::vector<std::string>& paths) {
    std::vector<std::uint8_t> data;
    // An empty list is still written as explicit, so it says that there are no targets instead of
    // saying nothing.
    data.push_back(paths.empty() ? 1 : 3);  // explicit, with explicit items
    if (!paths.empty()) {
      std::vector<std::uint32_t> indices;
      // Targets enter the path table even when no spec exists for them. In the grid layer the
      // binding adds /Model/Mat before that prim is written, and the prim then finds the same
      // index.
      for (const std::string& p : paths) indices.push_back(pathOf(p));
      const auto list = indexList(indices);
      put(data, list.data(), list.size());
    }
    return outOfLine(Type::pathListOp, data);
  }

  std::uint64_t arcs(const std::vector<USD::Reference>& refs) {
    std::vector<std::uint8_t> data;
    data.push_back(1 << 5);  // prepended items
    put(data, static_cast<std::uint64_t>(refs.size()));
    for (const USD::Reference& r : refs) {
      put(data, string(r.assetPath));
      put(data, r.primPath.empty() ? std::uint32_t{1} : pathOf(r.primPath));
      // A layer offset of 0 with scale 1, which changes no times. References always carry it,
      // payloads only from 0.8.0 on, so the size of an item depends on the version.
      if (!options_.payloads || version() >= 0x0800) {
        put(data, 0.0);
        put(data, 1.0);
      }
      if (!options_.payloads) {
        // References end with a dictionary, whose count is written even when it is 0. Payload
        // items have no such part.
        put(data, static_cast<std::uint64_t>(options_.referenceCustomData ? 1 : 0));
        if (options_.referenceCustomData) {
          put(data, string("note"));
          put(data, std::int64_t{8});  // the rep follows its offset directly
          put(data, inlined(Type::string, string("kept")));
        }
      }
    }
    return outOfLine(options_.payloads ? Type::payloadListOp : Type::referenceListOp, data);
  }

  // Names the children in their order. Without children the field is left out instead of written
  // as an empty list.
  template <class Children>
  void addChildren(std::vector<Field>& fields, const Children& children) {
    std::vector<std::string> names;
    for (const USD::Prim& c : children) names.push_back(c.name);
    if (!names.empty()) fields.push_back({"primChildren", tokenVector(names)});
  }

  void record(std::uint32_t pathIndex, RecordKind type, const std::vector<Field>& fields) {
    // A spec points to the start of its set in one long list. Two fields in the first record give
    // 0, 1, 0xFFFFFFFF, so the second set starts at 3. A record without fields still gets a
    // terminator and with it a valid start.
    const auto fieldSet = static_cast<std::uint32_t>(fieldSets_.size());
    for (const Field& f : fields) {
      fieldSets_.push_back(static_cast<std::uint32_t>(fieldTokens_.size()));
      fieldTokens_.push_back(token(f.name));
      fieldReps_.push_back(f.rep);
    }
    fieldSets_.push_back(0xFFFFFFFF);
    specs_.push_back({pathIndex, fieldSet, static_cast<std::uint32_t>(type)});
  }

  // The part that prims and variants share. The caller passes the fields it has begun; they are
  // completed with the child and property names before the record is made, and the contents follow
  // as records of their own.
  void writeContents(std::uint32_t at, std::vector<Field>& fields,
                     const std::vector<USD::Prim>& children,
                     const std::vector<USD::Attribute>& attributes,
                     const std::vector<USD::Relationship>& relationships, RecordKind type) {
    addChildren(fields, children);
    std::vector<std::string> names;
    for (const auto& a : attributes) names.push_back(a.name);
    for (const auto& r : relationships) names.push_back(r.name);
    if (!names.empty()) fields.push_back({"properties", tokenVector(names)});
    record(at, type, fields);
    for (const USD::Attribute& a : attributes) writeAttribute(a, at);
    for (const USD::Relationship& r : relationships) {
      record(path(at, r.name, true), RecordKind::relationship,
             {{"targetPaths", pathListOp(r.targets)}});
    }
    for (const USD::Prim& c : children) writePrim(c, at);
  }

  void writeAttribute(const USD::Attribute& a, std::uint32_t owner) {
    const std::uint32_t at = path(owner, a.name, true);
    const TypeInfo info = typeInfo(a.typeName);
    std::vector<Field> fields{{"typeName", tokenRep(a.typeName)}};
    if (a.uniform) fields.push_back({"variability", inlined(Type::variability, 1)});
    if (a.value) fields.push_back({"default", valueRep(info, *a.value)});
    // The key is the full path, which inside a variant has the selection in it:
    // "/Chair{color=red}Seat.points". A key that matches no attribute has no effect.
    if (const auto it = options_.timeSamples.find(nodes_[at].text);
        it != options_.timeSamples.end()) {
      fields.push_back({"timeSamples", timeSamples(info, it->second)});
    }
    if (!a.connections.empty()) fields.push_back({"connectionPaths", pathListOp(a.connections)});
    if (!a.interpolation.empty()) fields.push_back({"interpolation", tokenRep(a.interpolation)});
    // 1 is left out of the file, so a reader has to take 1 for a missing field.
    if (a.elementSize != 1) {
      fields.push_back(
          {"elementSize", inlined(Type::int32, static_cast<std::uint32_t>(a.elementSize))});
    }
    record(at, RecordKind::attribute, fields);
  }

  // Writes the prim, its contents and then its variants. Fields that are empty or not set in the
  // layer get no entry; the specifier is always there.
  void writePrim(const USD::Prim& prim, std::uint32_t parent) {
    const std::uint32_t at = path(parent, prim.name, false);
    std::vector<Field> fields{
        {"specifier", inlined(Type::specifier, static_cast<std::uint32_t>(prim.specifier))}};
    if (!prim.typeName.empty()) fields.push_back({"typeName", tokenRep(prim.typeName)});
    if (prim.active) fields.push_back({"active", inlined(Type::boolean, *prim.active ? 1 : 0)});
    if (!prim.references.empty()) {
      fields.push_back({options_.payloads ? "payload" : "references", arcs(prim.references)});
    }
    if (!prim.variantSelections.empty()) {
      std::vector<std::uint8_t> data;
      put(data, static_cast<std::uint64_t>(prim.variantSelections.size()));
      for (const auto& [set, name] : prim.variantSelections) {
        put(data, string(set));
        put(data, string(name));
      }
      fields.push_back({"variantSelection", outOfLine(Type::variantSelectionMap, data)});
    }
    std::vector<std::string> sets;
    // The names of the sets, once each and in the order of first use, as the variants of one set
    // need not stand together in the layer.
    for (const auto& v : prim.variants) {
      if (std::find(sets.begin(), sets.end(), v.set) == sets.end()) sets.push_back(v.set);
    }
    if (!sets.empty()) fields.push_back({"variantSetChildren", tokenVector(sets)});
    writeContents(at, fields, prim.children, prim.attributes, prim.relationships, RecordKind::prim);
    for (const std::string& set : sets) {
      std::vector<std::string> names;
      for (const auto& v : prim.variants) {
        if (v.set == set) names.push_back(v.name);
      }
      // The set's record is at "{color=}" and each variant's at "{color=red}". Both hang directly
      // below the prim; the variant's path is not a child of the set's.
      record(path(at, "{" + set + "=}", false), RecordKind::variantSet,
             {{"variantChildren", tokenVector(names)}});
      for (const auto& v : prim.variants) {
        if (v.set != set) continue;
        std::vector<Field> variantFields;
        if (!v.references.empty()) {
          variantFields.push_back(
              {options_.payloads ? "payload" : "references", arcs(v.references)});
        }
        writeContents(path(at, "{" + set + "=" + v.name + "}", false), variantFields, v.children,
                      v.attributes, v.relationships, RecordKind::variant);
      }
    }
  }

  // Measures what `fill` appends, so `fill` may write to the buffer only. The order of the calls
  // is the order in the table of contents.
  template <class Fn>
  void section(const char* name, Fn&& fill) {
    CrateSection s{out_.size(), 0};
    fill();
    s.size = out_.size() - s.start;
    sections_.emplace_back(name, s);
  }
  void putBytes(const std::vector<std::uint8_t>& data) { put(out_, data.data(), data.size()); }

  CrateFile finish() {
    // The tokens are written first, so nothing from here on may intern a new one: it would get an
    // index that the file does not hold.
    section("TOKENS", [&] {
      std::vector<std::uint8_t> chars;
      // One more byte than the text: the zero behind each token is what separates it from the
      // next.
      for (const std::string& t : tokens_) put(chars, t.c_str(), t.size() + 1);
      const auto packed = lz4(chars.data(), chars.size(), options_.lz4ChunkBytes);
      put(out_, static_cast<std::uint64_t>(tokens_.size()));
      put(out_, static_cast<std::uint64_t>(chars.size()));
      put(out_, static_cast<std::uint64_t>(packed.size()));
      putBytes(packed);
    });
    section("STRINGS", [&] { putBytes(indexList(strings_)); });
    section("FIELDS", [&] {
      put(out_, static_cast<std::uint64_t>(fieldTokens_.size()));
      putBytes(compressedInts(fieldTokens_));
      // The representations go through LZ4 alone, eight bytes each, while the token indexes before
      // them are integer coded first.
      const auto packed = lz4(reinterpret_cast<const std::uint8_t*>(fieldReps_.data()),
                              fieldReps_.size() * 8, options_.lz4ChunkBytes);
      put(out_, static_cast<std::uint64_t>(packed.size()));
      putBytes(packed);
    });
    section("FIELDSETS", [&] {
      // Runs before the count is written, so the count matches the edited list.
      if (options_.editFieldSets) options_.editFieldSets(fieldSets_);
      put(out_, static_cast<std::uint64_t>(fieldSets_.size()));
      putBytes(compressedInts(fieldSets_));
    });
    section("PATHS", [&] {
      // Depth first: a node's first child follows it; a node with both a child and a later
      // sibling jumps to the sibling past its subtree.
      std::vector<std::uint32_t> pathIndexes;
      std::vector<std::int32_t> elements, jumps;
      std::vector<std::size_t> subtree(nodes_.size(), 1);
      // A child is added after its parent and has the larger index, so going backwards each size
      // is complete before it is added to the parent's. Nodes 0 and 1 have no parent and are left
      // out.
      for (std::size_t i = nodes_.size(); i-- > 2;) {
        subtree[static_cast<std::size_t>(nodes_[i].parent)] += subtree[i];
      }
      std::vector<std::pair<std::uint32_t, bool>> stack{{0, false}};
      while (!stack.empty()) {
        const auto [node, hasSibling] = stack.back();
        stack.pop_back();
        const PathNode& n = nodes_[node];
        pathIndexes.push_back(node);
        // A negative token index marks a property. That works only because index 0, which has no
        // negative, is taken by the constructor's own token.
        elements.push_back(n.property ? -static_cast<std::int32_t>(n.token)
                                      : static_cast<std::int32_t>(node == 0 ? 0 : n.token));
        const bool hasChild = !n.children.empty();
        // For A with a child B, and C beside A, the order is root, A, B, C and the jumps are -1,
        // 2, -2, -2. The 2 leads from A over its subtree of two entries to C.
        jumps.push_back(hasChild && hasSibling ? static_cast<std::int32_t>(subtree[node])
                        : hasSibling           ? 0
                        : hasChild             ? -1
                                               : -2);
        // Pushed last to first, so that the first child is taken off the stack next and directly
        // follows its parent.
        for (std::size_t c = n.children.size(); c-- > 0;) {
          stack.push_back({n.children[c], c + 1 < n.children.size()});
        }
      }
      if (options_.editPaths) options_.editPaths(pathIndexes, elements, jumps);
      // Two counts: all path indexes, with the empty path among them, and the entries coded below,
      // where the empty path is missing. Without an edit the second is one less.
      put(out_, static_cast<std::uint64_t>(nodes_.size()));
      put(out_, static_cast<std::uint64_t>(pathIndexes.size()));
      putBytes(compressedInts(pathIndexes));
      putBytes(compressedInts(elements));
      putBytes(compressedInts(jumps));
    });
    section("SPECS", [&] {
      // The records are turned into three columns, as each is coded on its own and neighbouring
      // numbers in a column differ little.
      std::vector<std::uint32_t> paths, sets, types;
      for (const auto& s : specs_) {
        paths.push_back(s[0]);
        sets.push_back(s[1]);
        types.push_back(s[2]);
      }
      put(out_, static_cast<std::uint64_t>(specs_.size()));
      putBytes(compressedInts(paths));
      putBytes(compressedInts(sets));
      putBytes(compressedInts(types));
    });
    const std::uint64_t toc = out_.size();
    put(out_, static_cast<std::uint64_t>(sections_.size()));
    CrateFile file;
    for (const auto& [name, s] : sections_) {
      // Names are padded with zeros to 16 bytes and must not be longer; with the two 64-bit
      // numbers an entry takes 32 bytes.
      std::array<char, 16> text{};
      std::memcpy(text.data(), name.data(), name.size());
      put(out_, text.data(), 16);
      put(out_, static_cast<std::int64_t>(s.start));
      put(out_, static_cast<std::int64_t>(s.size));
      file.sections[name] = s;
    }
    // The header goes into the bytes kept free by the constructor: the mark at 0, the version at 8
    // and the offset of the table of contents at 16. The rest stays zero.
    std::memcpy(out_.data(), "PXR-USDC", 8);
    std::memcpy(out_.data() + 8, options_.version.data(), 3);
    std::memcpy(out_.data() + 16, &toc, 8);
    file.bytes = std::move(out_);
    return file;
  }

  const CrateOptions& options_;
  std::vector<std::uint8_t> out_;
  std::vector<std::string> tokens_;
  std::unordered_map<std::string, std::uint32_t> tokenIndex_;
  std::vector<std::uint32_t> strings_;
  std::unordered_map<std::uint32_t, std::uint32_t> stringIndex_;
  std::vector<PathNode> nodes_;
  std::vector<std::uint32_t> fieldTokens_;
  std::vector<std::uint64_t> fieldReps_;
  std::vector<std::uint32_t> fieldSets_;
  // Path index, start in `fieldSets_` and record kind.
  std::vector<std::array<std::uint32_t, 3>> specs_;
  std::vector<std::pair<std::string, CrateSection>> sections_;
};

}  // namespace Crate

// The crate file of `layer`, with where each structural section lies (for tests that damage one).
inline CrateFile writeCrate(const USD::Layer& layer, const CrateOptions& options = {}) {
  return Crate::Writer(options).write(layer);
}

// A layer with one grid mesh of quadsPerSide² quads (two triangles each) under /Model: points,
// faceVertexCounts (3 each), faceVertexIndices, a vertex displayColor and a material binding to
// /Model/Mat (a Material prim with no shader), Y up, centimetres.
inline USD::Layer gridMeshLayer(int quadsPerSide) {
  // One more vertex than quads on a side: 2 quads a side make 9 points, 8 triangles and 24
  // indexes. That index array is long enough to be compressed, while the 8 counts are not.
  const int side = quadsPerSide + 1;
  std::vector<double> points, colors;
  points.reserve(static_cast<std::size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      points.insert(points.end(), {static_cast<double>(x), 0.0, static_cast<double>(y)});
      colors.insert(colors.end(), {x % 2 * 1.0, y % 2 * 1.0, 0.5});
    }
  }
  std::vector<std::int64_t> counts, indices;
  counts.reserve(static_cast<std::size_t>(quadsPerSide) * quadsPerSide * 2);
  indices.reserve(counts.capacity() * 3);
  for (int y = 0; y < quadsPerSide; ++y) {
    for (int x = 0; x < quadsPerSide; ++x) {
      // The corners of a quad, `c` and `d` in the next row. Its triangles share the diagonal from
      // `a` to `d`: with one quad they are 0, 1, 3 and 0, 3, 2.
      const std::int64_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
      counts.insert(counts.end(), {3, 3});
    }
  }
  USD::Prim mesh;
  mesh.name = "Grid";
  mesh.typeName = "Mesh";
  mesh.attributes = {
      {"points", "point3f[]", false, std::move(points), {}, "", 1},
      {"faceVertexCounts", "int[]", false, std::move(counts), {}, "", 1},
      {"faceVertexIndices", "int[]", false, std::move(indices), {}, "", 1},
      {"primvars:displayColor", "color3f[]", false, std::move(colors), {}, "vertex", 1},
  };
  mesh.relationships = {{"material:binding", {"/Model/Mat"}}};
  USD::Prim material;
  material.name = "Mat";
  material.typeName = "Material";
  USD::Prim model;
  model.name = "Model";
  model.typeName = "Xform";
  model.children = {std::move(mesh), std::move(material)};
  USD::Layer layer;
  layer.defaultPrim = "Model";
  layer.upAxis = "Y";
  layer.metersPerUnit = 0.01;
  layer.rootPrims.push_back(std::move(model));
  return layer;
}

// For callers that only read the file and need no section offsets.
inline std::vector<std::uint8_t> crateBytes(const USD::Layer& layer,
                                            const CrateOptions& options = {}) {
  return writeCrate(layer, options).bytes;
}

}  // namespace Tessaria::TestingSupport
