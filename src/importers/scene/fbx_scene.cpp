// The FBX object graph (ids, links, model transforms, the 6.x upgrade) and the geometry stage:
// polygon triangulation and one soup per material slot of each geometry.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include "core/conversion_workers.hpp"
#include "importers/mesh/polygon_triangulation.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::FBXLoader {
namespace {

const std::string* stringAt(std::span<const Property> properties, std::size_t i) noexcept {
  return i < properties.size() ? std::get_if<std::string>(&properties[i]) : nullptr;
}

void collectInto(std::span<const Node> nodes, std::string_view name,
                 std::vector<const Node*>& out) {
  for (const Node& node : nodes) {
    if (node.name == name) out.push_back(&node);
    collectInto(node.children, name, out);
  }
}

std::unordered_set<std::int64_t> idsOf(std::span<const Node> nodes, std::string_view name) {
  std::unordered_set<std::int64_t> ids;
  for (const Node* node : collectNodes(nodes, name))
    if (auto id = nodeID(*node)) ids.insert(*id);
  return ids;
}

Property idProperty(std::int64_t id) { return std::vector<std::int64_t>{id}; }

Node makeLink(std::string kind, std::int64_t child, std::int64_t parent,
              std::span<const Property> further = {}) {
  Node link{"C", {std::move(kind), idProperty(child), idProperty(parent)}, {}};
  link.properties.insert(link.properties.end(), further.begin(), further.end());
  return link;
}

}  // namespace

std::optional<std::int64_t> propertyID(const Property& property) noexcept {
  if (const auto* v = std::get_if<std::vector<std::int32_t>>(&property); v && !v->empty())
    return v->front();
  if (const auto* v = std::get_if<std::vector<std::int64_t>>(&property); v && !v->empty())
    return v->front();
  return std::nullopt;
}

const Node* firstChild(const Node& node, std::string_view name) noexcept {
  for (const Node& child : node.children)
    if (child.name == name) return &child;
  return nullptr;
}

std::optional<std::int64_t> nodeID(const Node& node) noexcept {
  if (node.properties.empty()) return std::nullopt;
  return propertyID(node.properties.front());
}

std::vector<const Node*> collectNodes(std::span<const Node> nodes, std::string_view name) {
  std::vector<const Node*> out;
  collectInto(nodes, name, out);
  return out;
}

std::vector<double> leadingNumbers(std::span<const Property> properties, std::size_t start,
                                   std::size_t end) {
  std::vector<double> out;
  for (std::size_t i = start; i < end && i < properties.size() && out.size() < 3; ++i) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (!std::is_same_v<T, std::monostate> && !std::is_same_v<T, std::string>) {
            for (const auto element : value) {
              if (out.size() == 3) break;
              out.push_back(static_cast<double>(element));
            }
          }
        },
        properties[i]);
  }
  return out;
}

ObjectLinks objectLinks(std::span<const Node> nodes) {
  const auto geometries = idsOf(nodes, "Geometry");
  const auto models = idsOf(nodes, "Model");
  ObjectLinks links;
  for (const Node* link : collectNodes(nodes, "C")) {
    const auto& p = link->properties;
    if (p.size() < 3) continue;
    const std::string* kind = stringAt(p, 0);
    if (!kind || *kind != "OO") continue;
    const auto child = propertyID(p[1]);
    const auto parent = propertyID(p[2]);
    if (!child || !parent) continue;
    if (geometries.contains(*child) && models.contains(*parent)) {
      std::vector<std::int64_t>& placed = links.geometryModel[*child];
      if (std::find(placed.begin(), placed.end(), *parent) == placed.end())
        placed.push_back(*parent);
    } else if (models.contains(*child) && models.contains(*parent))
      links.modelParent[*child] = *parent;
  }
  return links;
}

Matrix4f eulerRotation(float x, float y, float z) noexcept {
  constexpr float radians = 0.017453292f;
  const float cx = std::cos(x * radians), sx = std::sin(x * radians);
  const float cy = std::cos(y * radians), sy = std::sin(y * radians);
  const float cz = std::cos(z * radians), sz = std::sin(z * radians);
  const Matrix4f rx{1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
  const Matrix4f ry{cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
  const Matrix4f rz{cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return multiply(rz, multiply(ry, rx));
}

namespace {

using Vector3 = std::array<float, 3>;

// The three-number entries of a model's "Properties70" list by name (the last one of a name wins).
std::unordered_map<std::string, Vector3> vectorProperties(const Node& model) {
  std::unordered_map<std::string, Vector3> values;
  const auto found = collectNodes(std::span<const Node>(&model, 1), "Properties70");
  if (found.empty()) return values;
  for (const Node& entry : found.front()->children) {
    if (entry.name != "P") continue;
    const std::string* name = stringAt(entry.properties, 0);
    if (!name) continue;
    const auto numbers = leadingNumbers(entry.properties, 0, entry.properties.size());
    if (numbers.size() < 3) continue;
    values[*name] = {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                     static_cast<float>(numbers[2])};
  }
  return values;
}

Vector3 valueOr(const std::unordered_map<std::string, Vector3>& values, const char* name,
                Vector3 fallback) {
  const auto found = values.find(name);
  return found == values.end() ? fallback : found->second;
}

Matrix4f translation(Vector3 t) noexcept { return translationMatrix(t[0], t[1], t[2]); }

Matrix4f scaling(Vector3 s) noexcept { return scalingMatrix(s[0], s[1], s[2]); }

Vector3 negated(Vector3 v) noexcept { return {-v[0], -v[1], -v[2]}; }

Matrix4f rotation(Vector3 degrees) noexcept {
  return eulerRotation(degrees[0], degrees[1], degrees[2]);
}

// A rotation's inverse: its transpose.
Matrix4f transposed(const Matrix4f& m) noexcept {
  Matrix4f out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = m[r * 4 + c];
  return out;
}

Matrix4f product(std::initializer_list<Matrix4f> factors) noexcept {
  Matrix4f out = identityMatrix4f;
  for (const Matrix4f& factor : factors) out = multiply(out, factor);
  return out;
}

}  // namespace

Matrix4f localTransform(const Node& model) {
  // T · Roff · Rp · Rpre · R · Rpost⁻¹ · Rp⁻¹ · Soff · Sp · S · Sp⁻¹, the pivots and offsets as
  // translations and every rotation in X, then Y, then Z order.
  const auto values = vectorProperties(model);
  const Vector3 zero{0, 0, 0};
  const Vector3 rotationPivot = valueOr(values, "RotationPivot", zero);
  const Vector3 scalingPivot = valueOr(values, "ScalingPivot", zero);
  return product({translation(valueOr(values, "Lcl Translation", zero)),
                  translation(valueOr(values, "RotationOffset", zero)), translation(rotationPivot),
                  rotation(valueOr(values, "PreRotation", zero)),
                  rotation(valueOr(values, "Lcl Rotation", zero)),
                  transposed(rotation(valueOr(values, "PostRotation", zero))),
                  translation(negated(rotationPivot)),
                  translation(valueOr(values, "ScalingOffset", zero)), translation(scalingPivot),
                  scaling(valueOr(values, "Lcl Scaling", {1, 1, 1})),
                  translation(negated(scalingPivot))});
}

Matrix4f geometricTransform(const Node& model) {
  const auto values = vectorProperties(model);
  return product({translation(valueOr(values, "GeometricTranslation", {0, 0, 0})),
                  rotation(valueOr(values, "GeometricRotation", {0, 0, 0})),
                  scaling(valueOr(values, "GeometricScaling", {1, 1, 1}))});
}

std::unordered_map<std::int64_t, Matrix4f> meshTransforms(
    std::span<const Node> nodes, const std::unordered_map<std::int64_t, Matrix4f>& world) {
  std::unordered_map<std::int64_t, Matrix4f> placed;
  for (const Node* model : collectNodes(nodes, "Model")) {
    const auto id = nodeID(*model);
    if (!id) continue;
    const auto own = world.find(*id);
    if (own != world.end()) placed[*id] = multiply(own->second, geometricTransform(*model));
  }
  return placed;
}

std::unordered_map<std::int64_t, Matrix4f> worldTransforms(
    std::span<const Node> nodes, const std::unordered_map<std::int64_t, std::int64_t>& modelParent,
    std::int64_t depthLimit) {
  std::unordered_map<std::int64_t, Matrix4f> local;
  for (const Node* model : collectNodes(nodes, "Model"))
    if (auto id = nodeID(*model)) local[*id] = localTransform(*model);
  std::unordered_map<std::int64_t, Matrix4f> world;
  std::unordered_map<std::int64_t, std::int64_t> depth;
  for (const auto& [start, unused] : local) {
    if (world.contains(start)) continue;
    std::vector<std::int64_t> path;
    std::unordered_set<std::int64_t> seen;
    Matrix4f base = identityMatrix4f;
    std::int64_t baseDepth = 0;
    for (std::int64_t current = start;;) {
      if (auto known = world.find(current); known != world.end()) {
        base = known->second;
        baseDepth = depth[current];
        break;
      }
      if (static_cast<std::int64_t>(path.size()) >= depthLimit) throwImportLimit();
      if (!seen.insert(current).second) throwCorrupt("Zyklische Modellhierarchie");
      path.push_back(current);
      const auto parent = modelParent.find(current);
      if (parent == modelParent.end()) break;
      current = parent->second;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (baseDepth >= depthLimit) throwImportLimit();
      const auto own = local.find(*it);
      base = own == local.end() ? base : multiply(base, own->second);
      world[*it] = base;
      depth[*it] = ++baseDepth;
    }
  }
  return world;
}

namespace {

constexpr std::string_view legacyMeshChildren[] = {"Vertices", "PolygonVertexIndex",
                                                   "LayerElementUV", "LayerElementMaterial"};

// The "Properties70" list of a made material: DiffuseColor and DiffuseFactor of the legacy one.
std::vector<Node> legacyMaterialProperties(const Node* material) {
  std::vector<Node> out;
  if (!material) return out;
  const Node* props = firstChild(*material, "Properties70");
  if (!props) return out;
  std::map<std::string, std::vector<double>> values;
  for (const Node& entry : props->children) {
    if (entry.name != "P") continue;
    const std::string* name = stringAt(entry.properties, 0);
    if (!name) continue;
    const auto numbers = leadingNumbers(entry.properties, 4, entry.properties.size());
    if ((*name == "DiffuseColor" && numbers.size() >= 3) ||
        (*name == "DiffuseFactor" && !numbers.empty()))
      values[*name] = numbers;
  }
  Node list{"Properties70", {}, {}};
  for (auto& [name, numbers] : values)
    list.children.push_back(Node{
        "P", {name, std::monostate{}, std::monostate{}, std::monostate{}, std::move(numbers)}, {}});
  out.push_back(std::move(list));
  return out;
}

// The rewrite of a 6.x scene. Objects are named there, not numbered: each gets an id in the order
// of the list; a model that holds its mesh gets a geometry of its own, and a model whose texture
// layer names one texture for the whole mesh gets a material per legacy material (or one) that
// shows that texture.
class LegacyUpgrade {
 public:
  explicit LegacyUpgrade(Budget& budget) : budget_(budget) {}

  std::vector<Node> run(std::vector<Node>& nodes, Node& objects);

 private:
  void numberObjects(Node& objects);
  void readConnections(const std::vector<Node>& nodes);
  void splitMeshModel(std::int64_t id, Node& model);
  std::int64_t addTextureMaterials(std::int64_t model, std::int64_t firstID,
                                   std::optional<std::int64_t> slot);
  void dropLegacyMaterialLinks();

  Budget& budget_;
  std::int64_t counter_ = 1;
  std::unordered_map<std::string, std::int64_t> idByName_;
  std::map<std::int64_t, Node> objects_;
  std::vector<Node> links_;
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> materialLinks_, textureLinks_;
  std::unordered_map<std::int64_t, std::vector<Node>> madeProperties_;
  std::unordered_set<std::int64_t> markedModels_;
  std::vector<Node> list_;
};

// "Properties60" becomes "Properties70", each "Property" a "P" with the empty label it lacks.
void renameLegacyProperties(Node& object) {
  for (Node& child : object.children) {
    if (child.name != "Properties60") continue;
    child.name = std::string_view("Properties70");
    for (Node& entry : child.children) {
      if (entry.name != "Property" || entry.properties.size() < 3) continue;
      entry.properties.insert(entry.properties.begin() + 2, std::string());
      entry.name = std::string_view("P");
    }
    break;
  }
}

void LegacyUpgrade::numberObjects(Node& objects) {
  for (Node& object : objects.children) {
    const std::string* legacyName = stringAt(object.properties, 0);
    if (!legacyName || idByName_.contains(*legacyName)) continue;
    const std::int64_t id = counter_++;
    idByName_.emplace(*legacyName, id);
    object.properties.insert(object.properties.begin(), idProperty(id));
    renameLegacyProperties(object);
    objects_.emplace(id, std::move(object));
  }
}

void LegacyUpgrade::readConnections(const std::vector<Node>& nodes) {
  const auto connections = std::find_if(nodes.begin(), nodes.end(),
                                        [](const Node& n) { return n.name == "Connections"; });
  if (connections == nodes.end()) return;
  for (const Node& connect : connections->children) {
    if (connect.name != "Connect" || connect.properties.size() < 3) continue;
    const std::string* kind = stringAt(connect.properties, 0);
    const std::string* childName = stringAt(connect.properties, 1);
    const std::string* parentName = stringAt(connect.properties, 2);
    if (!kind || !childName || !parentName) continue;
    const auto child = idByName_.find(*childName);
    const auto parent = idByName_.find(*parentName);
    if (child == idByName_.end() || parent == idByName_.end()) continue;
    budget_.chargeParser(1, 384);
    links_.push_back(makeLink(*kind, child->second, parent->second,
                              std::span<const Property>(connect.properties).subspan(3)));
    if (*kind == "OO" && objects_.at(parent->second).name == "Model") {
      const std::string& childKind = objects_.at(child->second).name;
      if (childKind == "Material")
        materialLinks_[parent->second].push_back(child->second);
      else if (childKind == "Texture")
        textureLinks_[parent->second].push_back(child->second);
    }
  }
}

// Moves the mesh lists of a model into a geometry of their own.
Node detachGeometry(Node& model) {
  Node geometry{"Geometry", {}, {}};
  std::vector<Node> kept;
  for (Node& child : model.children) {
    if (std::find(std::begin(legacyMeshChildren), std::end(legacyMeshChildren), child.name) !=
        std::end(legacyMeshChildren))
      geometry.children.push_back(std::move(child));
    else
      kept.push_back(std::move(child));
  }
  model.children = std::move(kept);
  return geometry;
}

// The texture a model's texture layer names for its whole mesh ("AllSame"), by its place among
// the model's textures.
std::optional<std::int64_t> wholeMeshTextureSlot(const Node& model) {
  const Node* layer = firstChild(model, "LayerElementTexture");
  if (!layer) return std::nullopt;
  const Node* mapping = firstChild(*layer, "MappingInformationType");
  const std::string* value = mapping ? stringAt(mapping->properties, 0) : nullptr;
  const Node* textureId = firstChild(*layer, "TextureId");
  if (value && *value == "AllSame" && textureId && !textureId->properties.empty())
    return propertyID(textureId->properties.front());
  return std::nullopt;
}

// Adds the materials that show the model's texture at `slot`, numbered from `firstID`; gives how
// many were made.
std::int64_t LegacyUpgrade::addTextureMaterials(std::int64_t model, std::int64_t firstID,
                                                std::optional<std::int64_t> slot) {
  const auto textures = textureLinks_.find(model);
  if (!slot || textures == textureLinks_.end() || *slot < 0 ||
      *slot >= static_cast<std::int64_t>(textures->second.size()))
    return 0;
  markedModels_.insert(model);
  const std::int64_t texture = textures->second[static_cast<std::size_t>(*slot)];
  std::vector<std::optional<std::int64_t>> sources;
  for (const std::int64_t m : materialLinks_[model]) sources.push_back(m);
  if (sources.empty()) sources.push_back(std::nullopt);
  std::int64_t made = 0;
  for (const auto& source : sources) {
    budget_.chargeParser(1, 1536);
    const std::int64_t materialID = firstID + made++;
    std::vector<Node> properties;
    if (source) {
      auto cached = madeProperties_.find(*source);
      if (cached == madeProperties_.end())
        cached =
            madeProperties_.emplace(*source, legacyMaterialProperties(&objects_.at(*source))).first;
      properties = cached->second;
    }
    list_.push_back(Node{"Material", {idProperty(materialID)}, std::move(properties)});
    links_.push_back(makeLink("OO", materialID, model));
    const Property slotName = std::string("DiffuseColor");
    links_.push_back(makeLink("OP", texture, materialID, std::span<const Property>(&slotName, 1)));
  }
  return made;
}

void LegacyUpgrade::splitMeshModel(std::int64_t id, Node& model) {
  Node geometry = detachGeometry(model);
  const std::int64_t geometryID = counter_;
  const std::int64_t made = addTextureMaterials(id, geometryID + 1, wholeMeshTextureSlot(model));
  budget_.chargeParser(1, 512);
  geometry.properties.push_back(idProperty(geometryID));
  list_.push_back(std::move(geometry));
  links_.push_back(makeLink("OO", geometryID, id));
  counter_ = geometryID + 1 + made;
  list_.push_back(std::move(model));
}

// A model given materials for its texture loses its links to the legacy materials.
void LegacyUpgrade::dropLegacyMaterialLinks() {
  std::unordered_set<std::int64_t> legacyMaterials;
  for (const Node& node : list_)
    if (node.name == "Material" && node.properties.size() > 1)
      if (auto id = nodeID(node)) legacyMaterials.insert(*id);
  std::erase_if(links_, [&](const Node& link) {
    const auto child = propertyID(link.properties[1]);
    const auto parent = propertyID(link.properties[2]);
    return *stringAt(link.properties, 0) == "OO" && markedModels_.contains(*parent) &&
           legacyMaterials.contains(*child);
  });
}

std::vector<Node> LegacyUpgrade::run(std::vector<Node>& nodes, Node& objects) {
  numberObjects(objects);
  readConnections(nodes);
  for (auto& [id, object] : objects_) {
    if (object.name == "Model" && firstChild(object, "Vertices"))
      splitMeshModel(id, object);
    else
      list_.push_back(std::move(object));
  }
  dropLegacyMaterialLinks();
  std::vector<Node> out;
  out.push_back(Node{"Objects", {}, std::move(list_)});
  out.push_back(Node{"Connections", {}, std::move(links_)});
  return out;
}

}  // namespace

std::vector<Node> upgradeLegacyScene(std::vector<Node> nodes, Budget& budget) {
  const auto objectsAt =
      std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.name == "Objects"; });
  if (objectsAt == nodes.end()) return nodes;
  return LegacyUpgrade(budget).run(nodes, *objectsAt);
}

// --- Geometry ---------------------------------------------------------------------------------

namespace {

// The values of an array property, viewed in place or converted into `storage`.
template <class T>
struct ArrayView {
  std::vector<T> storage;
  std::span<const T> values;
};

ArrayView<double> readDoubleArray(const Property& property, Budget& budget) {
  ArrayView<double> out;
  if (const auto* v = std::get_if<std::vector<double>>(&property)) {
    out.values = *v;
    return out;
  }
  // Other number arrays are converted: single precision, and the integers that an ASCII file
  // gives for whole coordinates.
  std::visit(
      [&](const auto& values) {
        using T = std::decay_t<decltype(values)>;
        if constexpr (std::is_same_v<T, std::vector<float>> ||
                      std::is_same_v<T, std::vector<std::int32_t>> ||
                      std::is_same_v<T, std::vector<std::int64_t>>) {
          budget.chargeMesh(static_cast<std::int64_t>(values.size()) * 8);
          out.storage.assign(values.begin(), values.end());
          out.values = out.storage;
        }
      },
      property);
  return out;
}

ArrayView<std::int32_t> readIndexArray(const Property& property, Budget& budget) {
  ArrayView<std::int32_t> out;
  if (const auto* v = std::get_if<std::vector<std::int32_t>>(&property)) {
    out.values = *v;
  } else if (const auto* wide = std::get_if<std::vector<std::int64_t>>(&property)) {
    budget.chargeMesh(static_cast<std::int64_t>(wide->size()) * 4);
    out.storage.reserve(wide->size());
    for (const std::int64_t value : *wide) {
      if (value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max())
        throwCorrupt("Index außerhalb des Zahlenbereichs");
      out.storage.push_back(static_cast<std::int32_t>(value));
    }
    out.values = out.storage;
  }
  return out;
}

void chargeUnits(Budget& budget, std::int64_t count, std::int64_t unit) {
  if (budget.meshBytes / unit < count) throwImportLimit();
  budget.meshBytes -= count * unit;
}

bool finite(Vec3f p) noexcept {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The control point of a polygon index entry; a negative entry (the polygon's last) is stored
// as its bitwise complement.
std::int64_t pointOf(std::int32_t entry) noexcept {
  return entry < 0 ? -static_cast<std::int64_t>(entry) - 1 : static_cast<std::int64_t>(entry);
}

// The soup index of the k-th corner written, as soupIndices() gives it.
std::uint32_t cornerIndex(std::size_t k) noexcept {
  return k < UINT32_MAX ? static_cast<std::uint32_t>(k) : UINT32_MAX;
}

// Calls work(first, last) for consecutive blocks of [0, count) over the conversion's workers.
template <class Work>
void forEachBlock(std::size_t count, std::size_t perBlock, const Work& work) {
  forEachConversionChunk((count + perBlock - 1) / perBlock, [&](std::size_t block) {
    const std::size_t first = block * perBlock;
    work(first, std::min(count, first + perBlock));
  });
}

constexpr std::size_t valuesPerBlock = std::size_t{1} << 16;

// Sizes a list that the workers then fill. A large new block is mapped untouched, and faulting
// its pages in one at a time on one thread costs about as much as filling it; so the workers
// first have the kernel map their parts side by side (a hint, ignored where it is refused), and
// the values are set after.
template <class T>
void sizeForFilling(std::vector<T>& list, std::size_t count) {
  constexpr std::size_t blockBytes = std::size_t{4} << 20;
  list.reserve(count);
  const std::size_t bytes = count * sizeof(T);
  if (bytes >= 2 * blockBytes) {
    auto* const start = reinterpret_cast<unsigned char*>(list.data());
    forEachBlock(bytes, blockBytes, [&](std::size_t from, std::size_t to) {
      prefaultPages(start + from, to - from);
    });
  }
  list.resize(count);
}

// Whether the fan from the first corner cuts the polygon exactly: every fan triangle turns the
// same way as the whole polygon (then no two overlap and together they cover it), as for every
// convex polygon. Others go to the polygon triangulator.
template <class Corner>
bool fanCovers(const std::vector<Corner>& polygon, const std::vector<Vec3f>& points) noexcept {
  if (polygon.size() < 3) return true;
  const auto point = [&](std::size_t i) {
    return points[static_cast<std::size_t>(polygon[i].point)];
  };
  const Vec3f a = point(0);
  const auto turn = [&](std::size_t i) {
    const Vec3f b = point(i - 1), c = point(i);
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return Vec3f{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
  };
  Vec3f whole{0, 0, 0};
  for (std::size_t i = 2; i < polygon.size(); ++i) {
    const Vec3f t = turn(i);
    whole = {whole.x + t.x, whole.y + t.y, whole.z + t.z};
  }
  if (polygon.size() == 3) return true;
  for (std::size_t i = 2; i < polygon.size(); ++i) {
    const Vec3f t = turn(i);
    if (!(t.x * whole.x + t.y * whole.y + t.z * whole.z > 0)) return false;
  }
  return true;
}

// A run of whole polygons of the index list. The list is cut into runs at polygon ends, by its
// content alone, and each run is counted and cut on its own, so runs go to several threads and
// the result does not depend on how many there are.
struct PolygonRun {
  std::size_t begin = 0;  // entries [begin, end) of the polygon index list
  std::size_t end = 0;
  std::int64_t polygons = 0;
  std::int64_t triangles = 0;  // at most this many: k − 2 for a polygon of k valid corners
  std::int64_t largest = 0;    // valid corners of the largest polygon
  std::int64_t open = 0;       // valid corners after the last polygon end
  std::int64_t firstPolygon = 0;
  std::int64_t firstTriangle = 0;  // where the run's triangles start in the output
  std::int64_t written = 0;        // triangles cut (the ear clipping may drop some)
  bool allUVs = true;              // every corner written had a texture coordinate
};

constexpr std::size_t entriesPerRun = std::size_t{1} << 16;

std::vector<PolygonRun> polygonRuns(std::span<const std::int32_t> indices) {
  std::vector<PolygonRun> runs;
  for (std::size_t begin = 0; begin < indices.size();) {
    std::size_t end = std::min(indices.size(), begin + entriesPerRun);
    while (end < indices.size() && indices[end - 1] >= 0) ++end;
    runs.push_back({.begin = begin, .end = end});
    begin = end;
  }
  return runs;
}

// The totals of the counted runs, each run placed after those before it.
struct PolygonTotals {
  std::int64_t triangles = 0;
  std::int64_t largest = 0;
};

PolygonTotals countPolygons(std::vector<PolygonRun>& runs, std::span<const std::int32_t> indices,
                            std::int64_t pointCount) {
  forEachConversionChunk(runs.size(), [&](std::size_t r) {
    PolygonRun& run = runs[r];
    std::int64_t valid = 0;
    for (std::size_t p = run.begin; p < run.end; ++p) {
      const std::int32_t entry = indices[p];
      if (pointOf(entry) < pointCount) ++valid;
      if (entry < 0) {
        if (valid >= 3) run.triangles += valid - 2;
        run.largest = std::max(run.largest, valid);
        ++run.polygons;
        valid = 0;
      }
    }
    run.open = valid;
  });
  PolygonTotals totals;
  std::int64_t polygons = 0;
  for (PolygonRun& run : runs) {
    run.firstPolygon = polygons;
    run.firstTriangle = totals.triangles;
    polygons += run.polygons;
    totals.triangles += run.triangles;
    totals.largest = std::max(totals.largest, run.largest);
  }
  if (!indices.empty() && indices.back() >= 0 && runs.back().open > 0)
    throwCorrupt("Unvollständiges Polygon");
  return totals;
}

// The control points in single precision, placed by the transform.
std::vector<Vec3f> placedPoints(std::span<const double> controlPoints, const Matrix4f& transform) {
  std::vector<Vec3f> points(controlPoints.size() / 3);
  forEachBlock(points.size(), valuesPerBlock, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const Vec3f p{static_cast<float>(controlPoints[i * 3]),
                    static_cast<float>(controlPoints[i * 3 + 1]),
                    static_cast<float>(controlPoints[i * 3 + 2])};
      points[i] = transformPoint(transform, p);
      if (!finite(points[i])) throwCorrupt("Nicht-endliche Position");
    }
  });
  return points;
}

std::vector<Vec2f> uvPairs(std::span<const double> uvs) {
  std::vector<Vec2f> pairs(uvs.size() / 2);
  forEachBlock(pairs.size(), valuesPerBlock, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      pairs[i] = {static_cast<float>(uvs[i * 2]), static_cast<float>(uvs[i * 2 + 1])};
      if (!std::isfinite(pairs[i].x) || !std::isfinite(pairs[i].y))
        throwCorrupt("Nicht-endliche UV-Koordinate");
    }
  });
  return pairs;
}

// Cuts the polygons of runs into the triangulation sized for them: a polygon the fan covers as
// that fan, any other by the polygon triangulator; every corner gets its own position, texture
// coordinate and index.
class RunCutter {
 public:
  RunCutter(std::span<const std::int32_t> indices, const std::vector<Vec3f>& points, bool hasUVs,
            const std::vector<Vec2f>& pairs, std::optional<std::span<const std::int32_t>> uvIndices,
            Triangulation& out)
      : indices_(indices),
        points_(points),
        hasUVs_(hasUVs),
        pairs_(pairs),
        uvIndices_(uvIndices),
        out_(out) {}

  void cut(PolygonRun& run, std::int64_t largest) const;

 private:
  // A corner kept for the polygon at hand: its control point and texture coordinate (a plain
  // pair and a flag, which the compiler keeps in registers where an optional is spilled).
  struct Corner {
    std::int64_t point = 0;
    Vec2f uv;
    bool hasUV = false;
  };
  // The state of one run being cut.
  struct Cursor {
    PolygonRun& run;
    std::size_t corner;  // the next corner's place in the output
    std::int64_t ordinal;
  };

  // Sets `uv` to the texture coordinate of the corner at `entry`; false when it has none.
  bool uvOf(std::size_t entry, std::int64_t point, Vec2f& uv) const noexcept;
  void emit(Cursor& at, const Corner& corner) const noexcept;
  void endTriangle(Cursor& at) const noexcept;

  std::span<const std::int32_t> indices_;
  const std::vector<Vec3f>& points_;
  bool hasUVs_;
  const std::vector<Vec2f>& pairs_;
  std::optional<std::span<const std::int32_t>> uvIndices_;
  Triangulation& out_;
};

bool RunCutter::uvOf(std::size_t entry, std::int64_t point, Vec2f& uv) const noexcept {
  const auto pairCount = static_cast<std::int64_t>(pairs_.size());
  std::int64_t pair = point;
  if (uvIndices_ && entry < uvIndices_->size()) pair = (*uvIndices_)[entry];
  if (pair < 0 || pair >= pairCount) return false;
  uv = pairs_[static_cast<std::size_t>(pair)];
  return true;
}

void RunCutter::emit(Cursor& at, const Corner& corner) const noexcept {
  out_.positions[at.corner] = points_[static_cast<std::size_t>(corner.point)];
  out_.indices[at.corner] = cornerIndex(at.corner);
  if (at.run.allUVs && hasUVs_) {
    if (corner.hasUV)
      (*out_.texcoords)[at.corner] = corner.uv;
    else
      at.run.allUVs = false;
  }
  ++at.corner;
}

void RunCutter::endTriangle(Cursor& at) const noexcept {
  if (!out_.trianglePolygons.empty())
    out_.trianglePolygons[static_cast<std::size_t>(at.run.firstTriangle + at.run.written)] =
        at.ordinal;
  ++at.run.written;
}

void RunCutter::cut(PolygonRun& run, std::int64_t largest) const {
  Cursor at{run, static_cast<std::size_t>(run.firstTriangle) * 3, run.firstPolygon};
  std::vector<Corner> polygon;
  polygon.reserve(static_cast<std::size_t>(std::min<std::int64_t>(largest, 1 << 16)));
  OBJLoader::Triangulator triangulator;
  std::vector<OBJLoader::OBJFaceVertex> corners;
  std::vector<OBJLoader::Triangle> cutTriangles;
  const auto pointCount = static_cast<std::int64_t>(points_.size());
  for (std::size_t p = run.begin; p < run.end; ++p) {
    const std::int32_t entry = indices_[p];
    if (const std::int64_t s = pointOf(entry); s < pointCount) {
      Corner& corner = polygon.emplace_back();
      corner.point = s;
      corner.hasUV = hasUVs_ && uvOf(p, s, corner.uv);
    }
    if (entry >= 0) continue;
    if (fanCovers(polygon, points_)) {
      for (std::size_t i = 2; i < polygon.size(); ++i) {
        emit(at, polygon[0]);
        emit(at, polygon[i - 1]);
        emit(at, polygon[i]);
        endTriangle(at);
      }
    } else {
      // Cut by the polygon triangulator (ear clipping, so a concave polygon keeps its notch);
      // each corner names its control point and, as its texture index, its place in the polygon.
      corners.clear();
      for (std::size_t i = 0; i < polygon.size(); ++i)
        corners.push_back(
            {static_cast<std::int32_t>(polygon[i].point), static_cast<std::int32_t>(i)});
      cutTriangles.clear();
      triangulator.triangulate(corners, points_, cutTriangles);
      for (const OBJLoader::Triangle& triangle : cutTriangles) {
        for (const OBJLoader::OBJFaceVertex& corner : triangle)
          emit(at, polygon[static_cast<std::size_t>(corner.texcoordIndex)]);
        endTriangle(at);
      }
    }
    polygon.clear();
    ++at.ordinal;
  }
}

// Moves the runs that follow one which cut fewer triangles than counted up to it, and trims the
// lists to the triangles cut. Nothing moves in the usual case, where every count holds.
void closeGaps(std::span<const PolygonRun> runs, Triangulation& out) {
  std::size_t at = 0;
  for (const PolygonRun& run : runs) {
    const auto first = static_cast<std::size_t>(run.firstTriangle);
    const auto count = static_cast<std::size_t>(run.written);
    if (first != at) {
      const auto moveDown = [&](auto& list, std::size_t per) {
        std::copy_n(list.begin() + first * per, count * per, list.begin() + at * per);
      };
      moveDown(out.positions, 3);
      if (out.texcoords) moveDown(*out.texcoords, 3);
      if (!out.trianglePolygons.empty()) moveDown(out.trianglePolygons, 1);
      for (std::size_t k = at * 3; k < (at + count) * 3; ++k) out.indices[k] = cornerIndex(k);
    }
    at += count;
  }
  out.positions.resize(at * 3);
  out.indices.resize(at * 3);
  if (out.texcoords) out.texcoords->resize(at * 3);
  if (!out.trianglePolygons.empty()) out.trianglePolygons.resize(at);
}

}  // namespace

Triangulation triangulatePolygons(Budget& budget, std::span<const double> controlPoints,
                                  std::span<const std::int32_t> polygonIndices,
                                  std::optional<std::span<const double>> uvs,
                                  std::optional<std::span<const std::int32_t>> uvIndices,
                                  const Matrix4f& transform, bool polygonOrdinals) {
  if (controlPoints.size() % 3 != 0 || (uvs && uvs->size() % 2 != 0))
    throwCorrupt("Unvollständige Koordinaten");
  const std::int64_t n = static_cast<std::int64_t>(controlPoints.size() / 3);
  chargeUnits(budget, n, 16);
  if (uvs) chargeUnits(budget, static_cast<std::int64_t>(uvs->size() / 2), 8);
  std::vector<PolygonRun> runs = polygonRuns(polygonIndices);
  const PolygonTotals totals = countPolygons(runs, polygonIndices, n);
  chargeUnits(budget, totals.triangles, 320);
  chargeUnits(budget, totals.largest, 32);

  const std::vector<Vec3f> points = placedPoints(controlPoints, transform);
  const std::vector<Vec2f> pairs = uvs ? uvPairs(*uvs) : std::vector<Vec2f>{};
  const auto corners = static_cast<std::size_t>(totals.triangles) * 3;
  Triangulation out;
  sizeForFilling(out.positions, corners);
  sizeForFilling(out.indices, corners);
  if (uvs) sizeForFilling(out.texcoords.emplace(), corners);
  if (polygonOrdinals)
    sizeForFilling(out.trianglePolygons, static_cast<std::size_t>(totals.triangles));
  const RunCutter cutter(polygonIndices, points, uvs.has_value(), pairs, uvIndices, out);
  forEachConversionChunk(runs.size(), [&](std::size_t r) { cutter.cut(runs[r], totals.largest); });
  closeGaps(runs, out);
  if (!std::all_of(runs.begin(), runs.end(), [](const PolygonRun& r) { return r.allUVs; }))
    out.texcoords.reset();
  return out;
}

namespace {

// The arrays of one geometry: control points, polygon index list and, when it has a UV layer,
// the texture coordinates with their index list.
struct GeometryArrays {
  ArrayView<double> points;
  ArrayView<std::int32_t> indices;
  std::optional<ArrayView<double>> uvs;
  std::optional<ArrayView<std::int32_t>> uvIndices;
};

std::optional<GeometryArrays> geometryArrays(const Node& geometry, Budget& budget) {
  const Node* vertices = firstChild(geometry, "Vertices");
  const Node* polygons = firstChild(geometry, "PolygonVertexIndex");
  if (!vertices || vertices->properties.empty() || !polygons || polygons->properties.empty())
    return std::nullopt;
  GeometryArrays arrays{readDoubleArray(vertices->properties.front(), budget),
                        readIndexArray(polygons->properties.front(), budget), std::nullopt,
                        std::nullopt};
  if (const Node* layer = firstChild(geometry, "LayerElementUV")) {
    if (const Node* uv = firstChild(*layer, "UV"); uv && !uv->properties.empty())
      arrays.uvs = readDoubleArray(uv->properties.front(), budget);
    if (const Node* uvIndex = firstChild(*layer, "UVIndex");
        uvIndex && !uvIndex->properties.empty())
      arrays.uvIndices = readIndexArray(uvIndex->properties.front(), budget);
  }
  return arrays;
}

// The models a geometry stands under: a geometry linked to several models (a modeller's linked
// duplicates) stands under each; one linked to none stands once, untransformed.
std::vector<std::optional<std::int64_t>> placementsOf(const Node& geometry,
                                                      const ObjectLinks& links) {
  std::vector<std::optional<std::int64_t>> placements;
  if (const auto id = nodeID(geometry))
    if (const auto link = links.geometryModel.find(*id); link != links.geometryModel.end())
      placements.assign(link->second.begin(), link->second.end());
  if (placements.empty()) placements.emplace_back();
  return placements;
}

// Whether the geometry's material numbers go by polygon ("ByPolygon"); any other mapping takes
// the first number for the whole geometry.
bool materialsByPolygon(const Node& geometry) {
  const Node* layer = firstChild(geometry, "LayerElementMaterial");
  if (!layer) return false;
  const Node* mapping = firstChild(*layer, "MappingInformationType");
  const std::string* value = mapping ? stringAt(mapping->properties, 0) : nullptr;
  return value && *value == "ByPolygon";
}

ArrayView<std::int32_t> materialNumbers(const Node& geometry, Budget& budget) {
  if (const Node* layer = firstChild(geometry, "LayerElementMaterial"))
    if (const Node* m = firstChild(*layer, "Materials"); m && !m->properties.empty())
      return readIndexArray(m->properties.front(), budget);
  return {};
}

// The material slots of a mesh's triangles: the slots in the order they first occur and, when
// there are several, the slot (its place in that order) of every triangle.
struct SlotAssignment {
  std::vector<std::int32_t> slots;
  std::vector<std::uint32_t> triangleSlot;
};

// Takes a new slot from the budget (512 bytes each) and gives its place.
std::uint32_t addSlot(SlotAssignment& out, std::int32_t slot, Budget& budget) {
  if (budget.meshBytes < 512) throwImportLimit();
  budget.meshBytes -= 512;
  out.slots.push_back(slot);
  return static_cast<std::uint32_t>(out.slots.size() - 1);
}

SlotAssignment assignSlots(const Triangulation& mesh, bool byPolygon,
                           std::span<const std::int32_t> numbers, Budget& budget) {
  SlotAssignment out;
  const std::size_t triangleCount = mesh.positions.size() / 3;
  if (triangleCount == 0) return out;
  if (!byPolygon) {
    addSlot(out, numbers.empty() ? 0 : numbers.front(), budget);
    return out;
  }
  std::unordered_map<std::int32_t, std::uint32_t> slotIndex;
  std::vector<std::uint32_t> triangleSlot(triangleCount);
  std::int32_t lastSlot = 0;
  std::uint32_t lastIndex = 0;
  for (std::size_t t = 0; t < triangleCount; ++t) {
    const std::int64_t polygon = mesh.trianglePolygons[t];
    const std::int32_t slot = polygon < static_cast<std::int64_t>(numbers.size())
                                  ? numbers[static_cast<std::size_t>(polygon)]
                                  : 0;
    if (out.slots.empty() || slot != lastSlot) {
      const auto found = slotIndex.find(slot);
      lastIndex = found != slotIndex.end()
                      ? found->second
                      : slotIndex.emplace(slot, addSlot(out, slot, budget)).first->second;
      lastSlot = slot;
    }
    triangleSlot[t] = lastIndex;
  }
  if (out.slots.size() > 1) out.triangleSlot = std::move(triangleSlot);
  return out;
}

// The soups of a mesh cut into several slots, one a slot, each with its triangles in their order.
std::vector<GLBLoader::PrimitiveSoup> slotSoups(const Triangulation& mesh,
                                                const SlotAssignment& assignment) {
  std::vector<std::size_t> counts(assignment.slots.size());
  for (const std::uint32_t slot : assignment.triangleSlot) ++counts[slot];
  std::vector<GLBLoader::PrimitiveSoup> soups(assignment.slots.size());
  std::vector<std::vector<Vec2f>> texcoords(soups.size());
  for (std::size_t k = 0; k < soups.size(); ++k) {
    soups[k].positions.reserve(counts[k] * 3);
    soups[k].indices.reserve(counts[k] * 3);
    if (mesh.texcoords) texcoords[k].reserve(counts[k] * 3);
  }
  for (std::size_t t = 0; t < assignment.triangleSlot.size(); ++t) {
    const std::uint32_t k = assignment.triangleSlot[t];
    GLBLoader::PrimitiveSoup& soup = soups[k];
    for (std::size_t source = t * 3; source < t * 3 + 3; ++source) {
      soup.indices.push_back(cornerIndex(soup.positions.size()));
      soup.positions.push_back(mesh.positions[source]);
      if (mesh.texcoords) texcoords[k].push_back((*mesh.texcoords)[source]);
    }
  }
  if (mesh.texcoords)
    for (std::size_t k = 0; k < soups.size(); ++k) soups[k].texcoords = std::move(texcoords[k]);
  return soups;
}

// The visual of a slot: the material the model lists at the slot's place, else the default.
const MaterialVisual& slotVisual(const Materials& materials, std::optional<std::int64_t> model,
                                 std::int32_t slot) {
  if (!model || slot < 0) return materials.defaultVisual;
  const auto list = materials.modelMaterials.find(*model);
  if (list == materials.modelMaterials.end() ||
      static_cast<std::size_t>(slot) >= list->second.size())
    return materials.defaultVisual;
  const auto visual =
      materials.visualsByMaterial.find(list->second[static_cast<std::size_t>(slot)]);
  return visual == materials.visualsByMaterial.end() ? materials.defaultVisual : visual->second;
}

void applyVisual(GLBLoader::PrimitiveSoup& soup, const MaterialVisual& visual) {
  soup.baseColor = visual.color;
  soup.baseColorFactor = visual.factor;
  soup.baseColorTexture = visual.texture;
  if (visual.texture) soup.baseColorTextureTransform = textureMatrix({{0, 1}, {1, -1}, 0});
  soup.alphaMode = GLBLoader::AlphaMode::legacy;
  soup.alphaCutoff = 0.5f;
}

// The soups of one placement of a geometry: its triangles in the model's world, one soup per
// material slot.
void appendPlacementSoups(const Node& geometry, const GeometryArrays& arrays,
                          std::optional<std::int64_t> model, const Materials& materials,
                          const std::unordered_map<std::int64_t, Matrix4f>& world, Budget& budget,
                          std::vector<GLBLoader::PrimitiveSoup>& soups) {
  Matrix4f transform = identityMatrix4f;
  if (model)
    if (const auto m = world.find(*model); m != world.end()) transform = m->second;
  const bool byPolygon = materialsByPolygon(geometry);
  Triangulation mesh = triangulatePolygons(
      budget, arrays.points.values, arrays.indices.values,
      arrays.uvs ? std::optional<std::span<const double>>(arrays.uvs->values) : std::nullopt,
      arrays.uvIndices ? std::optional<std::span<const std::int32_t>>(arrays.uvIndices->values)
                       : std::nullopt,
      transform, byPolygon);
  const ArrayView<std::int32_t> numbers = materialNumbers(geometry, budget);
  const SlotAssignment assignment = assignSlots(mesh, byPolygon, numbers.values, budget);
  std::vector<GLBLoader::PrimitiveSoup> made;
  if (assignment.slots.size() == 1) {
    GLBLoader::PrimitiveSoup& soup = made.emplace_back();
    soup.positions = std::move(mesh.positions);
    soup.indices = std::move(mesh.indices);
    soup.texcoords = std::move(mesh.texcoords);
  } else {
    made = slotSoups(mesh, assignment);
  }
  for (std::size_t k = 0; k < made.size(); ++k) {
    applyVisual(made[k], slotVisual(materials, model, assignment.slots[k]));
    soups.push_back(std::move(made[k]));
  }
}

}  // namespace

std::vector<GLBLoader::PrimitiveSoup> buildGeometrySoups(
    std::span<const Node> nodes, const Materials& materials, const ObjectLinks& links,
    const std::unordered_map<std::int64_t, Matrix4f>& world, Budget& budget) {
  std::vector<GLBLoader::PrimitiveSoup> soups;
  for (const Node* geometry : collectNodes(nodes, "Geometry")) {
    const std::optional<GeometryArrays> arrays = geometryArrays(*geometry, budget);
    if (!arrays) continue;
    for (const std::optional<std::int64_t>& model : placementsOf(*geometry, links))
      appendPlacementSoups(*geometry, *arrays, model, materials, world, budget, soups);
  }
  if (soups.empty()) throw FBXLoaderError(FBXLoaderError::Case::noMeshData);
  return soups;
}

}  // namespace Tessaria::FBXLoader
