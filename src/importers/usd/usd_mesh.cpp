#include "importers/usd/usd_mesh.hpp"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/import_types.hpp"
#include "importers/usd/usd_stage_transform.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::USD {
namespace {

using PlatformScene::GeometryElement;
using PlatformScene::GeometrySource;
using PlatformScene::PrimitiveType;
using PlatformScene::Semantic;

constexpr std::size_t cancellationStride = 65'536;

enum class Interpolation : std::uint8_t { constant, uniform, vertex, faceVarying };

std::optional<Interpolation> interpolationOf(std::string_view text) {
  if (text.empty() || text == "constant") return Interpolation::constant;
  if (text == "uniform") return Interpolation::uniform;
  if (text == "vertex" || text == "varying") return Interpolation::vertex;
  if (text == "faceVarying") return Interpolation::faceVarying;
  return std::nullopt;
}

// The components of one element that a type name declares ("color3f[]" 3, "float[]" 1,
// "texCoord2f[]" 2); none when it does not say.
std::optional<std::size_t> tupleSize(std::string_view typeName) {
  if (typeName.ends_with("[]")) typeName.remove_suffix(2);
  if (typeName == "float" || typeName == "double" || typeName == "half") return 1;
  if (typeName.size() >= 2 &&
      (typeName.back() == 'f' || typeName.back() == 'd' || typeName.back() == 'h')) {
    const char digit = typeName[typeName.size() - 2];
    if (digit >= '2' && digit <= '4') return static_cast<std::size_t>(digit - '0');
  }
  return std::nullopt;
}

std::span<const double> doublesOf(const Value* value) {
  if (value == nullptr) return {};
  if (const auto* list = std::get_if<std::vector<double>>(value)) return *list;
  if (const auto* number = std::get_if<double>(value)) return std::span<const double>(number, 1);
  return {};
}

std::span<const std::int64_t> integersOf(const Value* value) {
  if (value == nullptr) return {};
  if (const auto* list = std::get_if<std::vector<std::int64_t>>(value)) return *list;
  return {};
}

struct Topology {
  std::int64_t points = 0;
  std::int64_t faces = 0;
  std::int64_t corners = 0;
};

// A primvar whose values cover its interpolation.
struct Primvar {
  std::span<const double> values;
  std::size_t width = 0;
  Interpolation interpolation = Interpolation::constant;
  std::span<const std::int64_t> indices;
  bool indexed = false;

  // The first component of the value for item k (a face, point or corner by interpolation).
  const double* at(std::int64_t item) const {
    if (interpolation == Interpolation::constant) item = 0;
    const std::int64_t element = indexed ? indices[static_cast<std::size_t>(item)] : item;
    return values.data() + static_cast<std::size_t>(element) * width;
  }
  bool perCorner() const {
    return interpolation == Interpolation::uniform || interpolation == Interpolation::faceVarying;
  }
};

std::optional<Primvar> primvar(const StagePrim& mesh, std::string_view name, std::size_t width,
                               const Topology& topology) {
  const std::string attributeName = "primvars:" + std::string(name);
  const StageAttribute* attribute = mesh.attribute(attributeName);
  if (attribute == nullptr || attribute->elementSize != 1) return std::nullopt;
  if (const std::optional<std::size_t> declared = tupleSize(attribute->record->typeName);
      declared && *declared != width) {
    return std::nullopt;
  }
  Primvar result;
  result.width = width;
  result.values = doublesOf(attribute->value);
  if (result.values.empty() || result.values.size() % width != 0) return std::nullopt;
  const std::optional<Interpolation> interpolation = interpolationOf(attribute->interpolation);
  if (!interpolation) return std::nullopt;
  result.interpolation = *interpolation;
  const auto elements = static_cast<std::int64_t>(result.values.size() / width);
  std::int64_t items = elements;
  if (const StageAttribute* indices = mesh.attribute(attributeName + ":indices");
      indices != nullptr && indices->value != nullptr) {
    result.indices = integersOf(indices->value);
    result.indexed = true;
    for (const std::int64_t index : result.indices) {
      if (index < 0 || index >= elements) return std::nullopt;
    }
    items = static_cast<std::int64_t>(result.indices.size());
  }
  std::int64_t needed = 1;
  switch (result.interpolation) {
    case Interpolation::constant:
      break;
    case Interpolation::uniform:
      needed = topology.faces;
      break;
    case Interpolation::vertex:
      needed = topology.points;
      break;
    case Interpolation::faceVarying:
      needed = topology.corners;
      break;
  }
  if (items < std::max<std::int64_t>(needed, 1)) return std::nullopt;
  return result;
}

// A buffer of 32-bit floats, sized once and then filled in order.
struct FloatBuffer {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;

  void put(double value) {
    const float narrowed = narrowedFloat(value);
    std::memcpy(bytes.data() + at, &narrowed, 4);
    at += 4;
  }
};

// The corners of one element's faces as little-endian 32-bit indices, sized once and filled in
// order.
struct IndexBucket {
  std::int64_t faces = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;

  void put(std::int64_t vertex) {
    const auto index = static_cast<std::uint32_t>(vertex);
    std::uint8_t* out = bytes.data() + at;
    out[0] = static_cast<std::uint8_t>(index);
    out[1] = static_cast<std::uint8_t>(index >> 8);
    out[2] = static_cast<std::uint8_t>(index >> 16);
    out[3] = static_cast<std::uint8_t>(index >> 24);
    at += 4;
  }
};

GeometrySource floatSource(Semantic semantic, std::int64_t vectors, std::int64_t components,
                           std::vector<std::uint8_t> data) {
  GeometrySource source;
  source.semantic = semantic;
  source.vectorCount = vectors;
  source.componentsPerVector = components;
  source.bytesPerComponent = 4;
  source.floatComponents = true;
  source.dataOffset = 0;
  source.dataStride = components * 4;
  source.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  return source;
}

void charge(std::int64_t& left, std::int64_t amount) {
  if (amount > left) throw GLTFPackageResources::ResourceLimit();
  left -= amount;
}

// The vertex data of one mesh, written vertex by vertex into buffers sized for `vertices`.
struct VertexWriter {
  std::span<const double> points;
  std::optional<Primvar> color;
  std::optional<Primvar> opacity;
  std::vector<std::optional<Primvar>> texcoords;
  FloatBuffer positions;
  FloatBuffer colors;
  std::vector<FloatBuffer> texcoordBuffers;
  std::int64_t vertices = 0;

  void size(std::int64_t count) {
    const auto n = static_cast<std::size_t>(count);
    positions.bytes.resize(n * 12);
    if (color) colors.bytes.resize(n * (opacity ? 16 : 12));
    texcoordBuffers.resize(texcoords.size());
    for (std::size_t t = 0; t < texcoords.size(); ++t) {
      if (texcoords[t]) texcoordBuffers[t].bytes.resize(n * 8);
    }
  }

  // A vertex at `point`, the item numbers of its face, point and corner choosing the primvar
  // values by their interpolation.
  void add(std::int64_t point, std::int64_t face, std::int64_t corner) {
    const auto itemOf = [&](const Primvar& p) {
      switch (p.interpolation) {
        case Interpolation::uniform:
          return face;
        case Interpolation::faceVarying:
          return corner;
        default:
          return point;
      }
    };
    const double* position = points.data() + static_cast<std::size_t>(point) * 3;
    for (int k = 0; k < 3; ++k) positions.put(position[k]);
    if (color) {
      const double* rgb = color->at(itemOf(*color));
      for (int k = 0; k < 3; ++k) colors.put(rgb[k]);
      if (opacity) colors.put(*opacity->at(itemOf(*opacity)));
    }
    for (std::size_t t = 0; t < texcoords.size(); ++t) {
      if (!texcoords[t]) continue;
      const double* st = texcoords[t]->at(itemOf(*texcoords[t]));
      texcoordBuffers[t].put(st[0]);
      texcoordBuffers[t].put(1.0 - st[1]);
    }
    ++vertices;
  }
};

}  // namespace

bool isMaterialSubset(const StagePrim& prim) {
  if (prim.typeName != "GeomSubset") return false;
  const StageAttribute* family = prim.attribute("familyName");
  const std::string* familyName = family != nullptr ? textOf(family->value) : nullptr;
  if (familyName == nullptr || *familyName != "materialBind") return false;
  const StageAttribute* type = prim.attribute("elementType");
  const std::string* elementType = type != nullptr ? textOf(type->value) : nullptr;
  return elementType == nullptr || *elementType == "face";
}

namespace {

std::span<const std::int64_t> integerAttribute(const StagePrim& prim, std::string_view name) {
  const StageAttribute* attribute = prim.attribute(name);
  return integersOf(attribute != nullptr ? attribute->value : nullptr);
}

// The lists of a mesh that give its faces.
struct MeshLists {
  std::span<const double> points;
  std::span<const std::int64_t> counts;
  std::span<const std::int64_t> indices;
  Topology topology;
};

MeshLists meshLists(const StagePrim& mesh) {
  MeshLists lists;
  const StageAttribute* pointsAttribute = mesh.attribute("points");
  lists.points = doublesOf(pointsAttribute != nullptr ? pointsAttribute->value : nullptr);
  lists.counts = integerAttribute(mesh, "faceVertexCounts");
  lists.indices = integerAttribute(mesh, "faceVertexIndices");
  lists.topology.points = static_cast<std::int64_t>(lists.points.size() / 3);
  lists.topology.faces = static_cast<std::int64_t>(lists.counts.size());
  lists.topology.corners = static_cast<std::int64_t>(lists.indices.size());
  return lists;
}

// Charges the points, and the corners the mesh walks. Every face is walked and kept track of,
// so a face of no corners costs one index too; and every index list of a primvar or face subset
// the mesh reads is scanned whole, whatever its length.
void chargeMeshWalk(const StagePrim& mesh, const MeshMaterials& materials,
                    std::span<const std::string> texcoordNames, const Topology& topology,
                    MeshBudget& budget) {
  charge(budget.points, topology.points);
  const auto listLength = [&](const std::string& attributeName) {
    return static_cast<std::int64_t>(integerAttribute(mesh, attributeName).size());
  };
  std::int64_t scanned =
      listLength("primvars:displayColor:indices") + listLength("primvars:displayOpacity:indices");
  for (const std::string& name : texcoordNames)
    scanned += listLength("primvars:" + name + ":indices");
  for (const auto& subset : materials.subsets)
    scanned += static_cast<std::int64_t>(integerAttribute(*subset.first, "indices").size());
  charge(budget.faceVertexIndices, std::max(topology.corners, topology.faces) + scanned);
}

VertexWriter vertexWriter(const StagePrim& mesh, std::span<const double> points,
                          std::span<const std::string> texcoordNames, const Topology& topology) {
  VertexWriter writer;
  writer.points = points;
  writer.color = primvar(mesh, "displayColor", 3, topology);
  if (writer.color) writer.opacity = primvar(mesh, "displayOpacity", 1, topology);
  for (const std::string& name : texcoordNames)
    writer.texcoords.push_back(primvar(mesh, name, 2, topology));
  return writer;
}

// Whether a primvar varies by face or corner, so that every corner needs a vertex of its own.
bool writesPerCorner(const VertexWriter& writer) {
  bool perCorner = (writer.color && writer.color->perCorner()) ||
                   (writer.opacity && writer.opacity->perCorner());
  for (const std::optional<Primvar>& texcoord : writer.texcoords)
    perCorner = perCorner || (texcoord && texcoord->perCorner());
  return perCorner;
}

// The group of each face: the first material subset that holds it, else the rest group (the
// number of subsets); empty without subsets.
std::vector<std::uint32_t> faceGroupsOf(const MeshMaterials& materials, const Topology& topology) {
  const std::size_t restGroup = materials.subsets.size();
  std::vector<std::uint32_t> faceGroups;
  if (materials.subsets.empty()) return faceGroups;
  faceGroups.assign(static_cast<std::size_t>(topology.faces),
                    static_cast<std::uint32_t>(restGroup));
  for (std::size_t g = 0; g < materials.subsets.size(); ++g) {
    for (const std::int64_t face : integerAttribute(*materials.subsets[g].first, "indices")) {
      if (face >= 0 && face < topology.faces &&
          faceGroups[static_cast<std::size_t>(face)] == restGroup) {
        faceGroups[static_cast<std::size_t>(face)] = static_cast<std::uint32_t>(g);
      }
    }
  }
  return faceGroups;
}

bool isLeftHanded(const StagePrim& mesh) {
  const StageAttribute* orientation = mesh.attribute("orientation");
  const std::string* orientationText =
      orientation != nullptr ? textOf(orientation->value) : nullptr;
  return orientationText != nullptr && *orientationText == "leftHanded";
}

// The faces of a mesh sorted into elements: per group (each material subset, then the faces none
// of them holds), the faces of each corner count. The first pass keeps the faces and counts them,
// so that every buffer is sized once; the second writes.
class FaceBuckets {
 public:
  FaceBuckets(const MeshLists& lists, std::vector<std::uint32_t> faceGroups, std::size_t restGroup)
      : lists_(lists),
        faceGroups_(std::move(faceGroups)),
        restGroup_(restGroup),
        groups_(restGroup + 1),
        kept_(lists.counts.size(), 0),
        lastGroup_(restGroup + 1) {}

  // Keeps the faces of at least three corners inside the points, counts them and sizes the
  // buckets; gives the corners kept.
  std::int64_t count();
  // Writes the kept faces' corners (reversed for a left-handed mesh), as the points they name or,
  // per corner, as new vertices of the writer.
  void write(bool leftHanded, bool perCorner, VertexWriter& writer);

  std::vector<std::map<std::int64_t, IndexBucket>>& groups() noexcept { return groups_; }

 private:
  IndexBucket& bucketOf(std::size_t face, std::int64_t count) {
    const std::size_t group = faceGroups_.empty() ? restGroup_ : faceGroups_[face];
    if (group != lastGroup_ || count != lastCount_) {
      lastGroup_ = group;
      lastCount_ = count;
      last_ = &groups_[group][count];
    }
    return *last_;
  }

  const MeshLists& lists_;
  std::vector<std::uint32_t> faceGroups_;
  std::size_t restGroup_;
  std::vector<std::map<std::int64_t, IndexBucket>> groups_;
  std::vector<std::uint8_t> kept_;
  std::size_t lastGroup_;
  std::int64_t lastCount_ = 0;
  IndexBucket* last_ = nullptr;
};

std::int64_t FaceBuckets::count() {
  const std::span<const std::int64_t> counts = lists_.counts, indices = lists_.indices;
  const Topology& topology = lists_.topology;
  std::int64_t keptCorners = 0;
  for (std::size_t face = 0, start = 0; face < counts.size(); ++face) {
    if (face % cancellationStride == 0) checkCancellation();
    const std::int64_t count = counts[face];
    if (count < 0 || count > topology.corners - static_cast<std::int64_t>(start)) break;
    const std::size_t faceStart = start;
    start += static_cast<std::size_t>(count);
    if (count < 3) continue;
    bool inside = true;
    for (std::size_t k = faceStart; k < start && inside; ++k) {
      inside = indices[k] >= 0 && indices[k] < topology.points;
    }
    if (!inside) continue;
    kept_[face] = 1;
    keptCorners += count;
    ++bucketOf(face, count).faces;
  }
  for (auto& group : groups_) {
    for (auto& [corners, bucket] : group) {
      bucket.bytes.resize(static_cast<std::size_t>(bucket.faces * corners) * 4);
    }
  }
  return keptCorners;
}

void FaceBuckets::write(bool leftHanded, bool perCorner, VertexWriter& writer) {
  const std::span<const std::int64_t> counts = lists_.counts, indices = lists_.indices;
  for (std::size_t face = 0, start = 0; face < counts.size(); ++face) {
    if (face % cancellationStride == 0) checkCancellation();
    if (!kept_[face]) {
      // Dropped faces still take their corners; faces after a bad count were not kept.
      if (counts[face] > 0) start += static_cast<std::size_t>(counts[face]);
      continue;
    }
    const std::int64_t count = counts[face];
    IndexBucket& bucket = bucketOf(face, count);
    for (std::int64_t k = 0; k < count; ++k) {
      // Reversed, a face keeps its first corner: q0, q(n-1), ..., q1.
      const std::size_t corner =
          start + static_cast<std::size_t>(leftHanded && k > 0 ? count - k : k);
      const std::int64_t point = indices[corner];
      if (perCorner) {
        bucket.put(writer.vertices);
        writer.add(point, static_cast<std::int64_t>(face), static_cast<std::int64_t>(corner));
      } else {
        bucket.put(point);
      }
    }
    start += static_cast<std::size_t>(count);
  }
}

// The vertex sources: positions, colours when the mesh has them, and the texture coordinate sets
// up to the last one present (an absent one before it as an empty source).
void addSources(PlatformScene::Geometry& geometry, VertexWriter& writer) {
  geometry.sources.push_back(
      floatSource(Semantic::vertex, writer.vertices, 3, std::move(writer.positions.bytes)));
  if (writer.color) {
    const std::int64_t components = writer.opacity ? 4 : 3;
    geometry.sources.push_back(
        floatSource(Semantic::color, writer.vertices, components, std::move(writer.colors.bytes)));
  }
  std::size_t lastTexcoord = writer.texcoords.size();
  while (lastTexcoord > 0 && !writer.texcoords[lastTexcoord - 1]) --lastTexcoord;
  for (std::size_t t = 0; t < lastTexcoord; ++t) {
    geometry.sources.push_back(floatSource(Semantic::texcoord,
                                           writer.texcoords[t] ? writer.vertices : 0, 2,
                                           std::move(writer.texcoordBuffers[t].bytes)));
  }
}

// One element per bucket, with its group's material when any face of the mesh has one.
void addElements(PlatformScene::Geometry& geometry,
                 std::vector<std::map<std::int64_t, IndexBucket>>& groups,
                 const MeshMaterials& materials) {
  const std::size_t restGroup = materials.subsets.size();
  bool anyMaterial = materials.mesh != nullptr;
  for (const auto& [subset, material] : materials.subsets) anyMaterial = anyMaterial || material;
  for (std::size_t group = 0; group < groups.size(); ++group) {
    const std::shared_ptr<const PlatformScene::Material>& bound =
        group == restGroup ? materials.mesh : materials.subsets[group].second;
    for (auto& [cornerCount, bucket] : groups[group]) {
      GeometryElement element;
      element.primitiveType = cornerCount == 3 ? PrimitiveType::triangles : PrimitiveType::polygon;
      element.primitiveCount = bucket.faces;
      element.bytesPerIndex = 4;
      element.data = std::move(bucket.bytes);
      geometry.elements.push_back(std::move(element));
      if (anyMaterial) geometry.materials.push_back(bound ? bound : materials.unbound);
    }
  }
}

}  // namespace

std::shared_ptr<const PlatformScene::Geometry> meshGeometry(
    const StagePrim& mesh, const MeshMaterials& materials,
    std::span<const std::string> texcoordNames, MeshBudget& budget) {
  auto geometry = std::make_shared<PlatformScene::Geometry>();
  const MeshLists lists = meshLists(mesh);
  const Topology& topology = lists.topology;
  if (topology.points == 0) return geometry;
  chargeMeshWalk(mesh, materials, texcoordNames, topology, budget);
  VertexWriter writer = vertexWriter(mesh, lists.points, texcoordNames, topology);
  const bool perCorner = writesPerCorner(writer);
  FaceBuckets buckets(lists, faceGroupsOf(materials, topology), materials.subsets.size());
  const bool leftHanded = isLeftHanded(mesh);
  const std::int64_t keptCorners = buckets.count();
  writer.size(perCorner ? keptCorners : topology.points);
  if (!perCorner) {
    for (std::int64_t point = 0; point < topology.points; ++point) {
      if (point % static_cast<std::int64_t>(cancellationStride) == 0) checkCancellation();
      writer.add(point, 0, 0);
    }
  }
  buckets.write(leftHanded, perCorner, writer);
  addSources(*geometry, writer);
  addElements(*geometry, buckets.groups(), materials);
  return geometry;
}

}  // namespace Tessaria::USD
