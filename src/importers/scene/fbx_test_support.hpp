// A small FBX writer for the tests: binary records with 13- or 25-byte headers, typed properties
// with raw or zlib arrays, and helpers for the objects of a 7.x scene and of a 6.x file.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compression.hpp"

namespace Tessaria::TestingSupport {

// One encoded property: its type code and data.
struct Prop {
  std::string bytes;
};

struct Rec {
  std::string name;
  std::vector<Prop> props;
  std::vector<Rec> children;
};

template <class T>
std::string le(T value) {
  std::string out(sizeof(T), '\0');
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// The code byte followed by the pieces (appended one by one, which keeps GCC's overlap warning
// about concatenated temporaries quiet).
inline Prop tagged(char code, std::initializer_list<std::string_view> pieces) {
  Prop p;
  p.bytes.push_back(code);
  for (const std::string_view piece : pieces) p.bytes.append(piece);
  return p;
}
inline Prop i32(std::int32_t v) { return tagged('I', {le(v)}); }
inline Prop i64(std::int64_t v) { return tagged('L', {le(v)}); }
inline Prop f64(double v) { return tagged('D', {le(v)}); }
inline Prop f32(float v) { return tagged('F', {le(v)}); }
inline Prop str(const std::string& s) {
  return tagged('S', {le(static_cast<std::uint32_t>(s.size())), s});
}
inline Prop raw(const std::string& s) {
  return tagged('R', {le(static_cast<std::uint32_t>(s.size())), s});
}
inline Prop boolean(bool v) { return {std::string("C") + (v ? 'T' : 'F')}; }

// An array of `code` ("d", "f", "i", "l", "b") from its little-endian element bytes.
inline Prop array(char code, std::uint32_t count, const std::string& elements, bool zlib) {
  const std::string stored = zlib ? deflateData(elements, CompressionFormat::zlib) : elements;
  return tagged(code, {le(count), le<std::uint32_t>(zlib ? 1 : 0),
                       le(static_cast<std::uint32_t>(stored.size())), stored});
}
template <class T>
std::string elementBytes(const std::vector<T>& values) {
  std::string out(values.size() * sizeof(T), '\0');
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}
inline Prop doubles(const std::vector<double>& v, bool zlib = false) {
  return array('d', static_cast<std::uint32_t>(v.size()), elementBytes(v), zlib);
}
inline Prop floats(const std::vector<float>& v, bool zlib = false) {
  return array('f', static_cast<std::uint32_t>(v.size()), elementBytes(v), zlib);
}
inline Prop ints(const std::vector<std::int32_t>& v, bool zlib = false) {
  return array('i', static_cast<std::uint32_t>(v.size()), elementBytes(v), zlib);
}
inline Prop longs(const std::vector<std::int64_t>& v, bool zlib = false) {
  return array('l', static_cast<std::uint32_t>(v.size()), elementBytes(v), zlib);
}

inline void writeRecord(std::string& out, const Rec& rec, std::uint32_t version) {
  const bool wide = version >= 7500;
  const std::size_t header = wide ? 25 : 13;
  const std::size_t start = out.size();
  out.append(header, '\0');
  out += rec.name;
  std::size_t propsLength = 0;
  for (const Prop& p : rec.props) {
    out += p.bytes;
    propsLength += p.bytes.size();
  }
  for (const Rec& child : rec.children) writeRecord(out, child, version);
  if (!rec.children.empty()) out.append(header, '\0');
  const auto put = [&](std::size_t at, std::uint64_t value) {
    if (wide)
      std::memcpy(out.data() + start + at * 8, &value, 8);
    else {
      const auto narrow = static_cast<std::uint32_t>(value);
      std::memcpy(out.data() + start + at * 4, &narrow, 4);
    }
  };
  put(0, out.size());
  put(1, rec.props.size());
  put(2, propsLength);
  out[start + header - 1] = static_cast<char>(rec.name.size());
}

// A whole binary file: magic, version, the records, a null record and a short footer.
inline std::string binary(std::uint32_t version, const std::vector<Rec>& records,
                          bool nullRecord = true) {
  std::string out("Kaydara FBX Binary  ");
  out += std::string("\0\x1A\0", 3);
  out += le(version);
  for (const Rec& rec : records) writeRecord(out, rec, version);
  if (nullRecord) out.append(version >= 7500 ? 25 : 13, '\0');
  return out;
}

// A "P" entry of a Properties70 block with number values.
inline Rec property(const std::string& name, const std::vector<double>& values) {
  Rec p{"P", {str(name), str("Vector"), str(""), str("A")}, {}};
  for (const double v : values) p.props.push_back(f64(v));
  return p;
}

inline Rec model(std::int64_t id, std::vector<Rec> properties = {}) {
  return {"Model", {i64(id), str("Model::m"), str("Mesh")}, {{"Properties70", {}, properties}}};
}

inline Rec geometry(std::int64_t id, const std::vector<double>& vertices,
                    const std::vector<std::int32_t>& indices, bool zlib = false,
                    std::vector<Rec> extra = {}) {
  Rec g{"Geometry",
        {i64(id), str("Geometry::g"), str("Mesh")},
        {{"Vertices", {doubles(vertices, zlib)}, {}},
         {"PolygonVertexIndex", {ints(indices, zlib)}, {}}}};
  for (Rec& r : extra) g.children.push_back(std::move(r));
  return g;
}

inline Rec link(const std::string& kind, std::int64_t child, std::int64_t parent,
                const std::string& property = {}) {
  Rec c{"C", {str(kind), i64(child), i64(parent)}, {}};
  if (!property.empty()) c.props.push_back(str(property));
  return c;
}

inline Rec material(std::int64_t id, std::vector<Rec> properties) {
  return {"Material",
          {i64(id), str("Material::mat"), str("")},
          {{"Properties70", {}, std::move(properties)}}};
}

inline Rec texture(std::int64_t id, const std::string& relativeName) {
  return {"Texture",
          {i64(id), str("Texture::t"), str("")},
          {{"RelativeFilename", {str(relativeName)}, {}}}};
}

// A 7.x scene: one model holding a unit quad (as one polygon 0, 1, 2, −4).
inline std::string quadScene(std::uint32_t version, bool zlib) {
  return binary(
      version,
      {{"Objects",
        {},
        {model(10), geometry(20, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -4}, zlib)}},
       {"Connections", {}, {link("OO", 20, 10), link("OO", 10, 0)}}});
}

}  // namespace Tessaria::TestingSupport
