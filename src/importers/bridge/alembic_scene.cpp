#include "importers/bridge/alembic_scene.hpp"

#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <numbers>
#include <optional>
#include <string_view>

#include "core/import_types.hpp"
#include "importers/bridge/ogawa_buffer.hpp"
#include "importers/mesh/polygon_triangulation.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using Alembic::ArchiveReader;
using Alembic::Compound;
using Alembic::Pod;
using Alembic::PropertyHeader;
using Alembic::PropertyType;

constexpr std::size_t cornersPerCancellationCheck = 65'536;

[[noreturn]] void unsupportedMesh() { throw AlembicError("Unsupported Alembic mesh"); }

// Whether the object's metadata names the schema: its object title ("<schema>:<compound>") or
// the schema itself.
bool hasSchema(const Alembic::MetaData& metaData, std::string_view schema,
               std::string_view compound) {
  const std::string_view title = metaData.get("schemaObjTitle");
  if (title.size() == schema.size() + 1 + compound.size() && title.starts_with(schema) &&
      title[schema.size()] == ':' && title.ends_with(compound)) {
    return true;
  }
  return metaData.get("schema") == schema;
}

bool isValueProperty(const PropertyHeader& header, PropertyType type, Pod pod, int extent,
                     std::string_view interpretation) {
  return header.type == type && header.pod == pod && header.extent == extent &&
         header.metaData.get("interpretation") == interpretation;
}

// The property of that name, which must be of that type when it exists.
std::optional<std::size_t> findProperty(const Compound& compound, std::string_view name,
                                        PropertyType type) {
  const std::optional<std::size_t> index = compound.find(name);
  if (index && compound.headers[*index].type != type) unsupportedMesh();
  return index;
}

template <class T>
T valueAt(std::span<const std::uint8_t> bytes, std::size_t index) noexcept {
  T value;
  std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
  return value;
}

// The first sample of an array property that must have the data type of its readers, or none
// without samples.
std::optional<Alembic::ArraySample> typedArray(ArchiveReader& reader, const Compound& compound,
                                               std::size_t index, Pod pod, int extent,
                                               std::string_view interpretation) {
  if (!isValueProperty(compound.headers[index], PropertyType::array, pod, extent, interpretation)) {
    unsupportedMesh();
  }
  return reader.arraySample(compound, index);
}

// "hidden" when the object's "visible" property (int8: -1 deferred, 0 hidden, 1 visible) says so.
bool isHidden(ArchiveReader& reader, const Compound& properties) {
  const std::optional<std::size_t> index =
      findProperty(properties, "visible", PropertyType::scalar);
  if (!index) return false;
  const PropertyHeader& header = properties.headers[*index];
  if (header.pod != Pod::int8 || header.extent != 1) unsupportedMesh();
  const auto sample = reader.scalarSample(properties, *index);
  return sample && static_cast<std::int8_t>((*sample)[0]) == 0;
}

std::size_t channelCount(std::uint8_t op) {
  switch (op >> 4) {
    case 0:  // scale
    case 1:  // translate
      return 3;
    case 2:  // rotate about an axis
      return 4;
    case 3:  // matrix
      return 16;
    case 4:  // rotate about x, y or z
    case 5:
    case 6:
      return 1;
    default:
      throw AlembicError("an unknown transform op");
  }
}

// Rotation by the angle (radians) about the axis, which is normalised (a zero axis stays zero).
AlembicMatrix axisAngle(double x, double y, double z, double angle) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length > 0) {
    x /= length;
    y /= length;
    z /= length;
  }
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  const double t = 1 - c;
  return {{{x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0},
           {x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0},
           {x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0},
           {0, 0, 0, 1}}};
}

double radians(double degrees) noexcept { return degrees * std::numbers::pi / 180.0; }

// The first sample's matrix of the object's transform, and whether it inherits its parent's.
AlembicMatrix xformSample(ArchiveReader& reader, const Compound& properties, bool& inherits) {
  const std::optional<std::size_t> schema =
      findProperty(properties, ".xform", PropertyType::compound);
  if (!schema) unsupportedMesh();
  const Compound xform = reader.compound(properties, *schema);

  inherits = true;
  if (const auto index = findProperty(xform, ".inherits", PropertyType::scalar)) {
    if (xform.headers[*index].pod != Pod::boolean) unsupportedMesh();
    if (const auto sample = reader.scalarSample(xform, *index)) inherits = (*sample)[0] != 0;
  }

  std::span<const std::uint8_t> ops;
  if (const auto index = findProperty(xform, ".ops", PropertyType::scalar)) {
    if (xform.headers[*index].pod != Pod::uint8) unsupportedMesh();
    if (const auto sample = reader.scalarSample(xform, *index)) ops = *sample;
  }
  std::size_t channels = 0;
  for (const std::uint8_t op : ops) channels += channelCount(op);

  // Channels without a stored value are 0.
  std::vector<double> values(channels, 0.0);
  if (const auto index = xform.find(".vals")) {
    const PropertyHeader& header = xform.headers[*index];
    if (header.pod != Pod::float64) unsupportedMesh();
    std::optional<std::span<const std::uint8_t>> stored;
    if (header.type == PropertyType::scalar) {
      stored = reader.scalarSample(xform, *index);
    } else if (header.type == PropertyType::array && header.extent == 1) {
      if (const auto sample = reader.arraySample(xform, *index)) stored = sample->bytes;
    } else {
      unsupportedMesh();
    }
    if (stored) {
      if (stored->size() / sizeof(double) < channels)
        throw AlembicError("too few transform values");
      for (std::size_t i = 0; i < channels; ++i) values[i] = valueAt<double>(*stored, i);
    }
  }
  return composeXformOps(ops, values);
}

enum class Scope { constant, uniform, varying, vertex, faceVarying };

// The colours of a mesh's first colour parameter: values (three or four floats each), their
// index list (none: the values in order) and the scope that picks an index for each corner.
struct ColorReader {
  std::span<const std::uint8_t> values;
  std::uint64_t valueCount = 0;
  int components = 4;
  std::optional<std::span<const std::uint8_t>> indices;
  std::uint64_t indexCount = 0;
  Scope scope = Scope::constant;

  aiColor4D color(std::uint64_t face, std::uint64_t corner, std::uint64_t point) const {
    std::uint64_t at = 0;
    switch (scope) {
      case Scope::constant:
        break;
      case Scope::uniform:
        at = face;
        break;
      case Scope::varying:
      case Scope::vertex:
        at = point;
        break;
      case Scope::faceVarying:
        at = corner;
        break;
    }
    if (at >= indexCount) unsupportedMesh();
    const std::uint64_t value =
        indices ? valueAt<std::uint32_t>(*indices, static_cast<std::size_t>(at)) : at;
    if (value >= valueCount) unsupportedMesh();
    const std::size_t first =
        static_cast<std::size_t>(value) * static_cast<std::size_t>(components);
    return {valueAt<float>(values, first), valueAt<float>(values, first + 1),
            valueAt<float>(values, first + 2),
            components == 4 ? valueAt<float>(values, first + 3) : 1.0f};
  }
};

Scope scopeOf(const Alembic::MetaData& metaData) {
  const std::string_view scope = metaData.get("geoScope");
  if (scope.empty() || scope == "con") return Scope::constant;
  if (scope == "uni") return Scope::uniform;
  if (scope == "var") return Scope::varying;
  if (scope == "vtx") return Scope::vertex;
  if (scope == "fvr") return Scope::faceVarying;
  throw AlembicError("Unknown Alembic color scope");
}

// The number at the start of the text, as C's atoi reads it; 0 without digits.
long long leadingInteger(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
    text.remove_prefix(1);
  }
  if (text.starts_with('+')) text.remove_prefix(1);
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The components (4 or 3) of the colour parameter the header describes, or 0 for any other
// property: an array of four or three floats read as "rgba" or "rgb", or an indexed parameter's
// compound saying the same in its metadata.
int colorComponents(const PropertyHeader& header) {
  for (const auto& [components, interpretation] :
       {std::pair<int, std::string_view>{4, "rgba"}, std::pair<int, std::string_view>{3, "rgb"}}) {
    if (isValueProperty(header, PropertyType::array, Pod::float32, components, interpretation)) {
      return components;
    }
    if (header.type == PropertyType::compound && header.metaData.get("podName") == "float32_t" &&
        leadingInteger(header.metaData.get("podExtent")) == components &&
        header.metaData.get("interpretation") == interpretation) {
      return components;
    }
  }
  return 0;
}

std::optional<ColorReader> findColorReader(ArchiveReader& reader, const Compound& geom) {
  const std::optional<std::size_t> paramsIndex =
      findProperty(geom, ".arbGeomParams", PropertyType::compound);
  if (!paramsIndex) return std::nullopt;
  const Compound params = reader.compound(geom, *paramsIndex);
  for (std::size_t i = 0; i < params.headers.size(); ++i) {
    const PropertyHeader& header = params.headers[i];
    const int components = colorComponents(header);
    if (components == 0) continue;
    const std::string_view interpretation = components == 4 ? "rgba" : "rgb";
    ColorReader colors;
    colors.components = components;
    std::optional<Alembic::ArraySample> values;
    if (header.type == PropertyType::array) {
      colors.scope = scopeOf(header.metaData);
      values = reader.arraySample(params, i);
    } else {
      const Compound indexed = reader.compound(params, i);
      const auto valuesIndex = indexed.find(".vals");
      const auto indicesIndex = indexed.find(".indices");
      if (!valuesIndex || !indicesIndex) unsupportedMesh();
      colors.scope = scopeOf(indexed.headers[*valuesIndex].metaData);
      values = typedArray(reader, indexed, *valuesIndex, Pod::float32, components, interpretation);
      const auto indices = typedArray(reader, indexed, *indicesIndex, Pod::uint32, 1, "");
      if (!indices) unsupportedMesh();
      colors.indices = indices->bytes;
      colors.indexCount = indices->count;
    }
    if (!values) unsupportedMesh();
    colors.values = values->bytes;
    colors.valueCount = values->count;
    if (!colors.indices) colors.indexCount = colors.valueCount;
    return colors;
  }
  return std::nullopt;
}

// The point transformed and divided by its fourth component in double precision, or none when a
// result is not a finite 32-bit float.
std::optional<aiVector3D> transformed(const AlembicMatrix& m, float x, float y, float z) noexcept {
  const double px = x, py = y, pz = z;
  const double w = px * m[0][3] + py * m[1][3] + pz * m[2][3] + m[3][3];
  const double out[3] = {(px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0]) / w,
                         (px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1]) / w,
                         (px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2]) / w};
  constexpr double largest = std::numeric_limits<float>::max();
  for (const double v : out) {
    // Also refuses what a float cannot hold, which the conversion would not define.
    if (!(std::fabs(v) <= largest)) return std::nullopt;
  }
  return aiVector3D(static_cast<float>(out[0]), static_cast<float>(out[1]),
                    static_cast<float>(out[2]));
}

// The mesh of a polygon or subdivision schema's first sample, or none when its positions, face
// counts or face indices are missing or it has no faces.
// Moves a face's corners into the unit box (its smallest corner at the origin, its longest extent
// 1): the triangulator's area tolerances are absolute, and a face must be cut alike whatever the
// scale of the scene.
void normalizeFace(std::span<Vec3f> points) noexcept {
  Vec3f low = points.front();
  Vec3f high = points.front();
  for (const Vec3f& p : points) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  const double extent =
      std::max({double{high.x} - low.x, double{high.y} - low.y, double{high.z} - low.z});
  if (!(extent > 0)) return;
  for (Vec3f& p : points) {
    p = {static_cast<float>((p.x - double{low.x}) / extent),
         static_cast<float>((p.y - double{low.y}) / extent),
         static_cast<float>((p.z - double{low.z}) / extent)};
  }
}

// The face counts, face corners and positions of a mesh schema.
struct MeshArrays {
  Alembic::ArraySample counts;
  Alembic::ArraySample indices;
  Alembic::ArraySample positions;
};

// The arrays, or none when the schema lacks one, has no samples or no faces.
std::optional<MeshArrays> meshArrays(ArchiveReader& reader, const Compound& geom) {
  const auto countsIndex = findProperty(geom, ".faceCounts", PropertyType::array);
  const auto indicesIndex = findProperty(geom, ".faceIndices", PropertyType::array);
  const auto positionsIndex = findProperty(geom, "P", PropertyType::array);
  if (!countsIndex || !indicesIndex || !positionsIndex) return std::nullopt;
  // A schema without samples: its positions have none.
  if (geom.headers[*positionsIndex].sampleCount == 0) return std::nullopt;
  auto counts = typedArray(reader, geom, *countsIndex, Pod::int32, 1, "");
  if (!counts || counts->count == 0) return std::nullopt;
  auto indices = typedArray(reader, geom, *indicesIndex, Pod::int32, 1, "");
  if (!indices) return std::nullopt;
  auto positions = typedArray(reader, geom, *positionsIndex, Pod::float32, 3, "point");
  if (!positions) return std::nullopt;
  return MeshArrays{std::move(*counts), std::move(*indices), std::move(*positions)};
}

// The faces must use every corner exactly: checked before anything is allocated. Gives the most
// triangles they can make (each face two fewer than its corners).
std::uint64_t triangleLimitOf(const MeshArrays& arrays) {
  const std::uint64_t cornerCount = arrays.indices.count;
  std::uint64_t cornersUsed = 0;
  std::uint64_t triangleLimit = 0;
  for (std::uint64_t f = 0; f < arrays.counts.count; ++f) {
    const std::int32_t n = valueAt<std::int32_t>(arrays.counts.bytes, static_cast<std::size_t>(f));
    if (n < 3 || n > AlembicLimits::maxFaceCorners) unsupportedMesh();
    cornersUsed += static_cast<std::uint64_t>(n);
    if (cornersUsed > cornerCount) unsupportedMesh();
    triangleLimit += static_cast<std::uint64_t>(n - 2);
  }
  if (cornersUsed != cornerCount) unsupportedMesh();
  return triangleLimit;
}

// A triangle mesh with room for every corner as a vertex of its own and for `triangleLimit`
// faces.
std::unique_ptr<aiMesh> emptyMesh(std::uint64_t cornerCount, std::uint64_t triangleLimit,
                                  bool colors) {
  auto mesh = std::make_unique<aiMesh>();
  mesh->mMaterialIndex = 0;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = static_cast<unsigned>(cornerCount);
  mesh->mVertices = new aiVector3D[cornerCount];
  if (colors) mesh->mColors[0] = new aiColor4D[cornerCount];
  mesh->mFaces = new aiFace[triangleLimit];
  return mesh;
}

// Writes the faces' corners as vertices (placed by the transform, coloured) and their triangles
// into the mesh.
class FaceWriter {
 public:
  FaceWriter(const MeshArrays& arrays, const AlembicMatrix& transform,
             const std::optional<ColorReader>& colors, aiMesh& mesh)
      : arrays_(arrays), transform_(transform), colors_(colors), mesh_(mesh) {}

  void writeAll() {
    for (std::uint64_t f = 0; f < arrays_.counts.count; ++f) {
      const auto n = static_cast<std::uint64_t>(
          valueAt<std::int32_t>(arrays_.counts.bytes, static_cast<std::size_t>(f)));
      const std::uint64_t first = corner_;
      writeCorners(f, n);
      cutFace(first, n);
    }
  }

 private:
  void writeCorners(std::uint64_t face, std::uint64_t n) {
    faceCorners_.clear();
    facePoints_.clear();
    for (std::uint64_t k = 0; k < n; ++k, ++corner_) {
      if (corner_ % cornersPerCancellationCheck == 0) checkCancellation();
      const std::int32_t point =
          valueAt<std::int32_t>(arrays_.indices.bytes, static_cast<std::size_t>(corner_));
      if (point < 0 || static_cast<std::uint64_t>(point) >= arrays_.positions.count)
        unsupportedMesh();
      const std::size_t at = static_cast<std::size_t>(point) * 3;
      const std::span<const std::uint8_t> bytes = arrays_.positions.bytes;
      const std::optional<aiVector3D> p =
          transformed(transform_, valueAt<float>(bytes, at), valueAt<float>(bytes, at + 1),
                      valueAt<float>(bytes, at + 2));
      if (!p) unsupportedMesh();
      mesh_.mVertices[corner_] = *p;
      if (colors_) {
        mesh_.mColors[0][corner_] =
            colors_->color(face, corner_, static_cast<std::uint64_t>(point));
      }
      faceCorners_.push_back({static_cast<std::int32_t>(k), -1, -1});
      facePoints_.push_back({p->x, p->y, p->z});
    }
  }

  // Corner k of the face is vertex first + k: the mesh shares no vertices between faces.
  void cutFace(std::uint64_t first, std::uint64_t n) {
    triangles_.clear();
    if (n == 3) {
      triangles_.push_back({faceCorners_[0], faceCorners_[1], faceCorners_[2]});
    } else {
      normalizeFace(facePoints_);
      triangulator_.triangulate(faceCorners_, facePoints_, triangles_);
    }
    for (const OBJLoader::Triangle& triangle : triangles_) {
      aiFace& face = mesh_.mFaces[mesh_.mNumFaces++];
      face.mNumIndices = 3;
      face.mIndices = new unsigned[3];
      for (int i = 0; i < 3; ++i) {
        face.mIndices[i] = static_cast<unsigned>(first) +
                           static_cast<unsigned>(triangle[static_cast<std::size_t>(i)].vertexIndex);
      }
    }
  }

  const MeshArrays& arrays_;
  const AlembicMatrix& transform_;
  const std::optional<ColorReader>& colors_;
  aiMesh& mesh_;
  OBJLoader::Triangulator triangulator_;
  std::vector<OBJLoader::OBJFaceVertex> faceCorners_;
  std::vector<Vec3f> facePoints_;
  std::vector<OBJLoader::Triangle> triangles_;
  std::uint64_t corner_ = 0;
};

std::unique_ptr<aiMesh> readMesh(ArchiveReader& reader, const Compound& properties,
                                 const AlembicMatrix& transform, std::size_t& indexBudget) {
  const std::optional<std::size_t> schema =
      findProperty(properties, ".geom", PropertyType::compound);
  if (!schema) unsupportedMesh();
  const Compound geom = reader.compound(properties, *schema);
  const std::optional<MeshArrays> arrays = meshArrays(reader, geom);
  if (!arrays) return nullptr;
  const std::uint64_t cornerCount = arrays->indices.count;
  if (cornerCount > indexBudget) throw GLTFPackageResources::ResourceLimit();
  if (arrays->counts.count > cornerCount / 3) unsupportedMesh();
  indexBudget -= static_cast<std::size_t>(cornerCount);
  const std::optional<ColorReader> colors = findColorReader(reader, geom);
  std::unique_ptr<aiMesh> mesh =
      emptyMesh(cornerCount, triangleLimitOf(*arrays), colors.has_value());
  FaceWriter(*arrays, transform, colors, *mesh).writeAll();
  return mesh;
}

}  // namespace

AlembicMatrix operator*(const AlembicMatrix& a, const AlembicMatrix& b) noexcept {
  AlembicMatrix out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      double sum = 0;
      for (std::size_t k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
      out[i][j] = sum;
    }
  }
  return out;
}

AlembicMatrix composeXformOps(std::span<const std::uint8_t> ops, std::span<const double> values) {
  AlembicMatrix result = alembicIdentity;
  std::size_t next = 0;
  for (const std::uint8_t op : ops) {
    const std::size_t channels = channelCount(op);
    if (channels > values.size() - next) throw AlembicError("too few transform values");
    const std::span<const double> v = values.subspan(next, channels);
    next += channels;
    AlembicMatrix m = alembicIdentity;
    switch (op >> 4) {
      case 0:
        m[0][0] = v[0];
        m[1][1] = v[1];
        m[2][2] = v[2];
        break;
      case 1:
        m[3][0] = v[0];
        m[3][1] = v[1];
        m[3][2] = v[2];
        break;
      case 2:
        m = axisAngle(v[0], v[1], v[2], radians(v[3]));
        break;
      case 3:
        for (std::size_t i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
        break;
      case 4:
        m = axisAngle(1, 0, 0, radians(v[0]));
        break;
      case 5:
        m = axisAngle(0, 1, 0, radians(v[0]));
        break;
      default:
        m = axisAngle(0, 0, 1, radians(v[0]));
        break;
    }
    result = m * result;
  }
  return result;
}

void walkAlembicObject(Alembic::ArchiveReader& reader, const Alembic::Object& object,
                       const AlembicMatrix& parent, int depth, std::size_t& objectCount,
                       std::size_t& indexBudget, std::vector<std::unique_ptr<aiMesh>>& meshes) {
  if (depth > AlembicLimits::maxDepth || objectCount >= AlembicLimits::maxObjects) {
    throw GLTFPackageResources::ResourceLimit();
  }
  ++objectCount;
  checkCancellation();
  const Compound properties = reader.properties(object);
  if (isHidden(reader, properties)) return;

  AlembicMatrix transform = parent;
  const Alembic::MetaData& metaData = object.header.metaData;
  if (hasSchema(metaData, "AbcGeom_Xform_v3", ".xform")) {
    bool inherits = true;
    const AlembicMatrix local = xformSample(reader, properties, inherits);
    transform = inherits ? local * parent : local;
  } else if (hasSchema(metaData, "AbcGeom_PolyMesh_v1", ".geom") ||
             hasSchema(metaData, "AbcGeom_SubD_v1", ".geom")) {
    if (std::unique_ptr<aiMesh> mesh = readMesh(reader, properties, transform, indexBudget)) {
      meshes.push_back(std::move(mesh));
    }
  }
  for (std::size_t i = 0; i < object.children.size(); ++i) {
    walkAlembicObject(reader, reader.child(object, i), transform, depth + 1, objectCount,
                      indexBudget, meshes);
  }
}

std::vector<std::unique_ptr<aiMesh>> readAlembicArchive(const void* bytes, std::size_t length) {
  OgawaBuffer buffer(static_cast<const char*>(bytes), length);
  std::istream stream(&buffer);
  Ogawa::Archive archive(stream);
  ArchiveReader reader(archive);
  std::size_t objectCount = 0;
  std::size_t indexBudget = AlembicLimits::maxFaceIndices;
  std::vector<std::unique_ptr<aiMesh>> meshes;
  walkAlembicObject(reader, reader.top(), alembicIdentity, 0, objectCount, indexBudget, meshes);
  return meshes;
}

}  // namespace Tessaria
