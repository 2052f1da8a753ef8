// The Alembic layer over the Ogawa container, as far as the scene import reads it.
//
// The root group holds: the archive version (int32 0), the library version (int32, at least
// 9999), the top object's group, the archive metadata, the time samplings and the indexed
// metadata. An object's group holds its properties compound, one group per child object, and
// last the child headers (name, metadata) followed by 32 bytes of hashes. A compound's group
// holds one group per property and last the packed property headers. A scalar property's group
// holds one data block per stored sample, an array property's two (the values, then the
// dimensions); every stored sample starts with a 16-byte key, which is skipped.
//
// Alembic archives: our own reader of the Ogawa container and of the Alembic layout as the
// library's Ogawa back end writes it, read from the caller's bytes through OgawaBuffer. Each group
// is read once (a second visit is a cycle and fails the import), each data block once (later
// references share it), and the bytes read in all stay within the file's length, so overlapping
// blocks cannot multiply the work; groups nest at most 256 deep. What the library would read out of
// bounds fails instead: a metadata index past the indexed list, extent 0, dimensions that disagree
// with the values, fewer transform values than the ops' channels, unknown op types, a transformed
// point beyond the float range. Colour parameters match as the library's strict matching does
// (float arrays of four or three values read as "rgba" or "rgb"); a missing "geoScope" is constant.
// Polygons are cut into triangles with OBJLoader::Triangulator (triangles are kept as they are):
// Assimp's triangulation step runs only on scenes Assimp imported itself, and a registered loader
// would get Assimp's default grey material. The depth, object and face-index budgets throw
// ResourceLimit; everything else AlembicError; the bridge turns both into no handle. Instances
// (objects with "isInstance=1" and ".instanceSource") are not resolved. The tests write their
// archives with tests/support/ogawa_writer.hpp in the same layout, keys and hashes as zeros.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importers/bridge/ogawa_archive.hpp"

namespace Tessaria::Alembic {

enum class PropertyType : std::uint8_t { compound, scalar, array };

// The plain data types in the order of their codes (0 to 13).
enum class Pod : std::uint8_t {
  boolean,
  uint8,
  int8,
  uint16,
  int16,
  uint32,
  int32,
  uint64,
  int64,
  float16,
  float32,
  float64,
  string,
  wstring,
};

// Bytes of one value; 0 for the text types, whose values have no fixed size.
std::size_t podBytes(Pod pod) noexcept;

// "key=value" pairs separated by ";", kept sorted by key; a later key replaces an earlier one,
// pieces without "=" are ignored.
class MetaData {
 public:
  static MetaData parse(std::string_view text);
  // The value of the key, empty when there is none.
  std::string_view get(std::string_view key) const noexcept;

 private:
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Shared by the copies: every header that names an indexed metadata entry holds that entry, and
  // headers take only a few bytes of the file each.
  std::shared_ptr<const Entries> entries_;
};

struct PropertyHeader {
  std::string name;
  PropertyType type = PropertyType::compound;
  // Only for scalar and array properties.
  Pod pod = Pod::boolean;
  std::uint8_t extent = 0;
  std::uint32_t sampleCount = 0;
  std::uint32_t timeSamplingIndex = 0;
  MetaData metaData;
};

struct ObjectHeader {
  std::string name;
  MetaData metaData;
};

// A compound property (or an object's properties): its group and the headers of its properties,
// in their order.
struct Compound {
  Ogawa::Group group;
  std::vector<PropertyHeader> headers;

  // The index of the property of that name.
  std::optional<std::size_t> find(std::string_view name) const noexcept;
};

struct Object {
  ObjectHeader header;
  Ogawa::Group group;
  // The headers of the child objects, in order.
  std::vector<ObjectHeader> children;
};

// The first sample of an array property: its element count (one element being `extent` values)
// and its bytes without the key; the bytes stay valid as long as the archive.
struct ArraySample {
  std::uint64_t count = 0;
  std::span<const std::uint8_t> bytes;
};

// Reads the archive layout at construction; every read throws AlembicError for what does not fit
// the layout above, and GLTFPackageResources::ResourceLimit from the container's budgets.
class ArchiveReader {
 public:
  explicit ArchiveReader(Ogawa::Archive& archive);

  std::int32_t libraryVersion() const noexcept { return libraryVersion_; }
  const MetaData& archiveMetaData() const noexcept { return archiveMetaData_; }
  std::size_t timeSamplingCount() const noexcept { return timeSamplingCount_; }

  // The top object ("ABC", the archive's metadata) and its child headers; read once.
  Object top();
  Object child(const Object& parent, std::size_t index);
  Compound properties(const Object& object);
  Compound compound(const Compound& parent, std::size_t index);
  // The first stored sample of a scalar property (its bytes without the key, exactly extent
  // values of a fixed-size type), or none without samples.
  std::optional<std::span<const std::uint8_t>> scalarSample(const Compound& parent,
                                                            std::size_t index);
  // The first stored sample of an array property of a fixed-size type, or none without samples.
  std::optional<ArraySample> arraySample(const Compound& parent, std::size_t index);

 private:
  Object readObject(Ogawa::Group group, ObjectHeader header);
  Compound readCompound(Ogawa::Group group);
  std::vector<PropertyHeader> readPropertyHeaders(std::span<const std::uint8_t> bytes) const;
  std::vector<ObjectHeader> readObjectHeaders(std::span<const std::uint8_t> bytes) const;
  const PropertyHeader& header(const Compound& parent, std::size_t index, PropertyType type) const;

  Ogawa::Archive& archive_;
  std::int32_t libraryVersion_ = 0;
  MetaData archiveMetaData_;
  std::size_t timeSamplingCount_ = 0;
  // Index 0 is the empty metadata.
  std::vector<MetaData> indexedMetaData_;
};

}  // namespace Tessaria::Alembic
