// Alembic archives written for tests in the layout of the Ogawa back end, so that what the tests
// read is laid out as files from the field are:
// - the container: the header "Ogawa", the frozen byte (0xFF once finished), the version 0x00
//   0x01 and the root group's position; data blocks written where they are added (a 64-bit size,
//   then the bytes; nothing at all for empty data, whose entry is the top bit alone), groups
//   written when they are closed (a 64-bit count, then one 64-bit entry per child, the top bit
//   marking data; nothing for a group without children, whose entry is 0);
// - the archive: root children archive version (int32 0), library version (int32), top object,
//   archive metadata, time samplings, indexed metadata;
// - objects: properties compound, child objects, then the child headers (name size as uint32,
//   name, metadata index byte, for index 255 the metadata's size as uint32 and its text)
//   followed by 32 bytes of hashes;
// - compounds: one group per property, then the packed property headers; scalar samples are
//   data blocks of a 16-byte key and the values; array samples a key-and-values block followed
//   by a dimensions block (empty for one rank); array sample blocks with the same bytes are
//   written once and shared, as the writer of the field does;
// - metadata of up to 255 bytes goes into the indexed metadata (indices 1 to 254 in the order of
//   first use, 0 being the empty text), longer metadata inline.
// Keys and hashes are written as zeros: no reader of the scene import reads them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria::TestingSupport::Ogawa {

inline constexpr std::uint64_t dataFlag = 0x8000'0000'0000'0000ULL;

// The plain data type codes of the property headers.
namespace POD {
inline constexpr std::uint8_t boolean = 0;
inline constexpr std::uint8_t uint8 = 1;
inline constexpr std::uint8_t int8 = 2;
inline constexpr std::uint8_t uint32 = 5;
inline constexpr std::uint8_t int32 = 6;
inline constexpr std::uint8_t float32 = 10;
inline constexpr std::uint8_t float64 = 11;
inline constexpr std::uint8_t string = 12;
}  // namespace POD

// The bytes of the values as they lie in memory (the archives are little-endian, as is every
// machine these tests run on).
template <class T>
std::string bytesOf(const std::vector<T>& values) {
  std::string out(values.size() * sizeof(T), '\0');
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

inline void appendWord(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The byte-level container, written front to back.
class Container {
 public:
  Container() { bytes_.assign("Ogawa\x00\x00\x01", 8).append(8, '\0'); }

  // Where the next block will be written.
  std::uint64_t end() const { return bytes_.size(); }

  // The entry of a data child holding the bytes.
  std::uint64_t data(std::string_view bytes) {
    if (bytes.empty()) return dataFlag;
    const std::uint64_t position = end();
    appendWord(bytes_, bytes.size(), 8);
    bytes_.append(bytes);
    return position | dataFlag;
  }
  // The entry of a group child with these child entries.
  std::uint64_t group(const std::vector<std::uint64_t>& children) {
    if (children.empty()) return 0;
    const std::uint64_t position = end();
    appendWord(bytes_, children.size(), 8);
    for (const std::uint64_t child : children) appendWord(bytes_, child, 8);
    return position;
  }
  // The finished file: the root group's position and the frozen byte.
  std::string finish(std::uint64_t root) {
    std::string out = bytes_;
    for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<char>((root >> (8 * i)) & 0xFF);
    out[5] = static_cast<char>(0xFF);
    return out;
  }

 private:
  std::string bytes_;
};

struct Property {
  enum class Kind { compound, scalar, array };
  Kind kind = Kind::compound;
  std::string name;
  std::uint8_t pod = 0;
  std::uint8_t extent = 1;
  std::string metaData;
  std::uint32_t timeSamplingIndex = 0;
  // The values of each sample; for arrays with `dimensions` of each sample (none: one rank).
  std::vector<std::string> samples;
  std::vector<std::vector<std::uint64_t>> dimensions;
  std::vector<Property> properties;
};

struct Object {
  std::string name;
  std::string metaData;
  std::vector<Property> properties;
  std::vector<Object> children;
};

inline Property scalar(std::string name, std::uint8_t pod, std::uint8_t extent, std::string values,
                       std::string metaData = {}) {
  Property p;
  p.kind = Property::Kind::scalar;
  p.name = std::move(name);
  p.pod = pod;
  p.extent = extent;
  p.metaData = std::move(metaData);
  p.samples.push_back(std::move(values));
  return p;
}

inline Property array(std::string name, std::uint8_t pod, std::uint8_t extent, std::string values,
                      std::string metaData = {}) {
  Property p = scalar(std::move(name), pod, extent, std::move(values), std::move(metaData));
  p.kind = Property::Kind::array;
  return p;
}

inline Property compound(std::string name, std::vector<Property> properties,
                         std::string metaData = {}) {
  Property p;
  p.name = std::move(name);
  p.properties = std::move(properties);
  p.metaData = std::move(metaData);
  return p;
}

class ArchiveWriter {
 public:
  // The Alembic library version written: 1.8.5.
  static constexpr std::int32_t libraryVersion = 10805;
  std::uint32_t extraTimeSamplings = 0;

  // The archive whose top object has the object's properties and children.
  std::string write(const Object& top, const std::string& archiveMetaData =
                                           "_ai_AlembicVersion=Alembic 1.8.5;"
                                           "_ai_Application=Tessaria tests") {
    Container container;
    std::vector<std::uint64_t> root;
    root.push_back(container.data(bytesOf(std::vector<std::int32_t>{0})));
    root.push_back(container.data(bytesOf(std::vector<std::int32_t>{libraryVersion})));
    root.push_back(writeObject(container, top));
    root.push_back(container.data(archiveMetaData));
    // The time sampling every property uses unless told otherwise (uniform, one unit per sample,
    // starting at 0, with the largest sample count of its properties), then `extraTimeSamplings`
    // more of 24 frames a second.
    std::string samplings;
    for (std::uint32_t i = 0; i <= extraTimeSamplings; ++i) {
      appendWord(samplings, i == 0 ? maxSamples_ : 1, 4);
      samplings += bytesOf(std::vector<double>{i == 0 ? 1.0 : 1.0 / 24});
      appendWord(samplings, 1, 4);
      samplings += bytesOf(std::vector<double>{0.0});
    }
    root.push_back(container.data(samplings));
    std::string indexed;
    for (const std::string& text : indexedMetaData_) {
      indexed.push_back(static_cast<char>(text.size()));
      indexed += text;
    }
    root.push_back(container.data(indexed));
    return container.finish(container.group(root));
  }

 private:
  std::uint32_t metaDataIndex(const std::string& text) {
    if (text.empty()) return 0;
    if (text.size() < 256) {
      for (std::size_t i = 0; i < indexedMetaData_.size(); ++i) {
        if (indexedMetaData_[i] == text) return static_cast<std::uint32_t>(i + 1);
      }
      if (indexedMetaData_.size() < 254) {
        indexedMetaData_.push_back(text);
        return static_cast<std::uint32_t>(indexedMetaData_.size());
      }
    }
    return 255;
  }

  std::uint64_t sampleData(Container& container, const std::string& values, bool shared) {
    // Every empty array sample shares the one empty block.
    if (shared && values.empty()) return dataFlag;
    const std::string bytes = std::string(16, '\0') + values;
    if (!shared) return container.data(bytes);
    const auto found = writtenSamples_.find(bytes);
    if (found != writtenSamples_.end()) return found->second;
    const std::uint64_t entry = container.data(bytes);
    writtenSamples_.emplace(bytes, entry);
    return entry;
  }

  std::uint64_t writeProperty(Container& container, const Property& property) {
    if (property.kind == Property::Kind::compound) {
      return writeCompound(container, property.properties);
    }
    std::vector<std::uint64_t> children;
    for (std::size_t i = 0; i < property.samples.size(); ++i) {
      const bool isArray = property.kind == Property::Kind::array;
      children.push_back(sampleData(container, property.samples[i], isArray));
      if (!isArray) continue;
      const bool ranked = i < property.dimensions.size() && property.dimensions[i].size() > 1;
      children.push_back(ranked ? container.data(bytesOf(property.dimensions[i]))
                                : container.data({}));
    }
    if (property.timeSamplingIndex == 0 && property.samples.size() > maxSamples_) {
      maxSamples_ = static_cast<std::uint32_t>(property.samples.size());
    }
    return container.group(children);
  }

  std::string propertyHeader(const Property& property) {
    const std::uint32_t samples = static_cast<std::uint32_t>(property.samples.size());
    std::uint64_t largest = std::max<std::uint64_t>(property.metaData.size(), property.name.size());
    largest = std::max<std::uint64_t>(largest, samples);
    largest = std::max<std::uint64_t>(largest, property.timeSamplingIndex);
    const std::uint32_t hint = largest > 255 && largest < 65536 ? 1 : (largest >= 65536 ? 2 : 0);
    const int fieldBytes = hint == 0 ? 1 : (hint == 1 ? 2 : 4);
    const std::uint32_t index = metaDataIndex(property.metaData);
    std::uint32_t info = (hint << 2) | (index << 20);
    std::string fields;
    if (property.kind != Property::Kind::compound) {
      const bool isArray = property.kind == Property::Kind::array;
      // Scalars, and arrays whose every sample holds one element, are "scalar like"; every
      // sample of the same size makes a property homogenous.
      bool scalarLike = true;
      bool homogenous = true;
      if (isArray) {
        std::optional<std::uint64_t> previous;
        for (std::size_t i = 0; i < property.samples.size(); ++i) {
          std::uint64_t points = property.samples[i].size() / (elementBytes(property));
          if (i < property.dimensions.size() && !property.dimensions[i].empty()) {
            points = 1;
            for (const std::uint64_t d : property.dimensions[i]) points *= d;
          }
          if (points != 1) scalarLike = false;
          if (previous && *previous != points) homogenous = false;
          previous = points;
        }
      }
      info |= isArray ? 2u : 1u;
      info |= scalarLike ? 1u : 0u;
      info |= static_cast<std::uint32_t>(property.pod) << 4;
      if (property.timeSamplingIndex != 0) info |= 0x100;
      // One sample (or none): first and last change at 0. More: every sample differs, so the
      // first change is sample 1 and the last the final one, which needs no fields.
      if (samples <= 1) info |= 0x800;
      info |= static_cast<std::uint32_t>(property.extent) << 12;
      if (homogenous) info |= 0x400;
      appendWord(fields, samples, fieldBytes);
      if (property.timeSamplingIndex != 0) {
        appendWord(fields, property.timeSamplingIndex, fieldBytes);
      }
    }
    std::string out;
    appendWord(out, info, 4);
    out += fields;
    appendWord(out, property.name.size(), fieldBytes);
    out += property.name;
    if (index == 255) {
      appendWord(out, property.metaData.size(), fieldBytes);
      out += property.metaData;
    }
    return out;
  }

  static std::size_t elementBytes(const Property& property) {
    static constexpr std::size_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 1, 4};
    return sizes[property.pod < 14 ? property.pod : 0] * property.extent;
  }

  std::uint64_t writeCompound(Container& container, const std::vector<Property>& properties) {
    std::vector<std::uint64_t> children;
    for (const Property& property : properties)
      children.push_back(writeProperty(container, property));
    std::string headers;
    for (const Property& property : properties) headers += propertyHeader(property);
    if (!headers.empty()) children.push_back(container.data(headers));
    return container.group(children);
  }

  std::uint64_t writeObject(Container& container, const Object& object) {
    std::vector<std::uint64_t> children;
    const std::size_t propertiesAt = 0;
    children.push_back(0);
    for (const Object& child : object.children) children.push_back(writeObject(container, child));
    std::string headers;
    for (const Object& child : object.children) {
      appendWord(headers, child.name.size(), 4);
      headers += child.name;
      const std::uint32_t index = metaDataIndex(child.metaData);
      headers.push_back(static_cast<char>(index));
      if (index == 255) {
        appendWord(headers, child.metaData.size(), 4);
        headers += child.metaData;
      }
    }
    headers.append(32, '\0');
    children.push_back(container.data(headers));
    // The properties' headers are written when the object closes, after its children's.
    children[propertiesAt] = writeCompound(container, object.properties);
    return container.group(children);
  }

  std::vector<std::string> indexedMetaData_;
  std::map<std::string, std::uint64_t> writtenSamples_;
  std::uint32_t maxSamples_ = 0;
};

// The schemas the scene import reads, with the properties and metadata their writers give them.
namespace Schema {

inline constexpr std::uint8_t scaleOp = 0x00;
inline constexpr std::uint8_t translateOp = 0x10;
inline constexpr std::uint8_t rotateOp = 0x20;
inline constexpr std::uint8_t matrixOp = 0x30;
inline constexpr std::uint8_t rotateXOp = 0x40;
inline constexpr std::uint8_t rotateYOp = 0x50;
inline constexpr std::uint8_t rotateZOp = 0x60;

struct XformOp {
  std::uint8_t code = translateOp;
  std::vector<double> values;
};

// A transform object: its ops (none: the identity), whether it inherits its parent's transform.
inline Object xform(std::string name, const std::vector<XformOp>& ops, bool inherits,
                    std::vector<Object> children = {}) {
  std::vector<Property> properties;
  properties.push_back(scalar(".inherits", POD::boolean, 1, std::string(1, inherits ? 1 : 0)));
  std::vector<std::uint8_t> codes;
  std::vector<double> values;
  for (const XformOp& op : ops) {
    codes.push_back(op.code);
    values.insert(values.end(), op.values.begin(), op.values.end());
  }
  if (!codes.empty()) {
    properties.push_back(
        scalar(".ops", POD::uint8, static_cast<std::uint8_t>(codes.size()), bytesOf(codes)));
  }
  if (!values.empty()) {
    if (values.size() <= 255) {
      properties.push_back(
          scalar(".vals", POD::float64, static_cast<std::uint8_t>(values.size()), bytesOf(values)));
    } else {
      properties.push_back(array(".vals", POD::float64, 1, bytesOf(values)));
    }
    properties.push_back(scalar("isNotConstantIdentity", POD::boolean, 1, std::string(1, 1)));
  }
  return {std::move(name),
          "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform",
          {compound(".xform", std::move(properties), "schema=AbcGeom_Xform_v3")},
          std::move(children)};
}

// A colour parameter of ".arbGeomParams": four (rgba) or three (rgb) floats per value, of the
// scope ("con", "uni", "var", "vtx", "fvr"), indexed (a compound of ".vals" and ".indices") when
// indices are given.
inline Property colors(std::string name, const std::string& scope, int components,
                       const std::vector<float>& values,
                       const std::optional<std::vector<std::uint32_t>>& indices = std::nullopt) {
  const std::string interpretation = components == 4 ? "rgba" : "rgb";
  std::string metaData = "arrayExtent=1;";
  if (!scope.empty()) metaData += "geoScope=" + scope + ";";
  metaData += "interpretation=" + interpretation +
              ";isGeomParam=true;podExtent=" + std::to_string(components) + ";podName=float32_t";
  const auto extent = static_cast<std::uint8_t>(components);
  if (!indices) return array(std::move(name), POD::float32, extent, bytesOf(values), metaData);
  return compound(std::move(name),
                  {array(".vals", POD::float32, extent, bytesOf(values), metaData),
                   array(".indices", POD::uint32, 1, bytesOf(*indices))},
                  metaData);
}

// A polygon mesh (or, with schema "AbcGeom_SubD_v1", a subdivision mesh) with its bounds.
inline Object polyMesh(std::string name, const std::vector<float>& positions,
                       const std::vector<std::int32_t>& counts,
                       const std::vector<std::int32_t>& indices,
                       std::vector<Property> geomParams = {},
                       const std::string& schemaTitle = "AbcGeom_PolyMesh_v1") {
  std::vector<double> bounds{0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
    for (std::size_t a = 0; a < 3; ++a) {
      const double v = positions[i + a];
      if (i == 0 || v < bounds[a]) bounds[a] = v;
      if (i == 0 || v > bounds[3 + a]) bounds[3 + a] = v;
    }
  }
  std::vector<Property> geom;
  geom.push_back(scalar(".selfBnds", POD::float64, 6, bytesOf(bounds), "interpretation=box"));
  geom.push_back(
      array("P", POD::float32, 3, bytesOf(positions), "geoScope=vtx;interpretation=point"));
  geom.push_back(array(".faceIndices", POD::int32, 1, bytesOf(indices)));
  geom.push_back(array(".faceCounts", POD::int32, 1, bytesOf(counts)));
  if (!geomParams.empty()) geom.push_back(compound(".arbGeomParams", std::move(geomParams)));
  const std::string schema = "schema=" + schemaTitle + ";schemaBaseType=AbcGeom_GeomBase_v1";
  return {std::move(name),
          schema + ";schemaObjTitle=" + schemaTitle + ":.geom",
          {compound(".geom", std::move(geom), schema)},
          {}};
}

// The "visible" property: -1 deferred, 0 hidden, 1 visible.
inline Property visibility(std::int8_t value) {
  return scalar("visible", POD::int8, 1, std::string(1, static_cast<char>(value)));
}

}  // namespace Schema
}  // namespace Tessaria::TestingSupport::Ogawa
