// The model layer of the 3MF reader: a part's document, and the resolution of objects into
// triangles.
#include <algorithm>
#include <cmath>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/three_mf_resolution.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::ThreeMFLoader {
namespace {

using Case = ThreeMFLoaderError::Case;

// Turns the XML of a 3MF part into a ModelDocument, then follows its references until the placed
// meshes are records of coloured triangles. parseModelPart gathers materials, objects and, for the
// root part, build items, but leaves references unresolved, so a component may name an object that
// comes later. Resolution starts in resolveRoot, fetches parts through a cache and descends in
// resolve, which hands the combined transform down and shares one path set, one reference budget
// and one triangle count across the whole walk. Failures leave as exceptions, so a caller gets no
// partial output.
[[noreturn]] void fail(Case errorCase) { throw ThreeMFLoaderError(errorCase); }

// Gives nullopt both for an absent attribute and for text that is not an integer. A malformed pid
// or pindex therefore counts as absent, and a malformed object id is refused just as a missing one
// is.
std::optional<std::int64_t> intAttribute(const XMLNodeStore& tree, std::uint32_t node,
                                         std::string_view name) {
  const std::optional<std::string_view> text = tree.attribute(node, name);
  return text ? parseDecimalInteger(*text) : std::nullopt;
}

// Returns the value of the hex digits, or -1 for text it refuses: "1F" gives 1 * 16 + 15 = 31. A
// leading sign is accepted and uses up one of the characters, so "+f" gives 15, "-0" gives 0 and
// "-1" is refused.
int hexPair(std::string_view pair) noexcept {
  std::string_view digits = pair;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return -1;
  int value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  if (negative) return value == 0 ? 0 : -1;
  return value;
}

// The point mapped by the build and component transforms, which must stay finite.
Vec3f placedPoint(const Vec3f& p, const Matrix4f& m) {
  const Vec3f out = transformPoint(m, p);
  // Finite coordinates and a finite matrix can still overflow float when multiplied and summed, so
  // the result is tested and not only the inputs.
  if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z)) {
    fail(Case::invalidModelXML);
  }
  return out;
}

// Takes the point and triangle lists out of `part` by moving them, so a mesh node can be parsed
// only once.
MeshResource parseMesh(PartTree& part, std::uint32_t mesh) {
  const XMLNodeStore& tree = part.tree;
  const std::optional<std::uint32_t> vertices = tree.firstChild(mesh, "vertices");
  const std::optional<std::uint32_t> triangles = tree.firstChild(mesh, "triangles");
  if (!vertices || !triangles) fail(Case::invalidModelXML);
  MeshResource out;
  // The parser creates a list only when it meets an element for it, so an absent entry means an
  // empty `<vertices>` or `<triangles>`, not an error. A list marked incomplete had an element
  // with missing or unreadable values, and the whole mesh is refused.
  if (const auto list = part.vertices.find(*vertices); list != part.vertices.end()) {
    if (!list->second.complete) fail(Case::invalidModelXML);
    out.vertices = std::move(list->second.points);
  }
  if (const auto list = part.triangles.find(*triangles); list != part.triangles.end()) {
    if (!list->second.complete) fail(Case::invalidModelXML);
    out.triangles = std::move(list->second.triangles);
  }
  const auto count = static_cast<std::int64_t>(out.vertices.size());
  for (const Triangle& triangle : out.triangles) {
    // Only the upper bound needs a test, because keepTriangle marks a list with a negative index
    // as incomplete. Past this loop resolve may index the vertices unchecked.
    if (triangle.v1 >= count || triangle.v2 >= count || triangle.v3 >= count) {
      fail(Case::invalidModelXML);
    }
  }
  if (out.triangles.empty()) fail(Case::noTrianglesFound);
  return out;
}

// A build item's or a component's reference; `allowPath` is false for components of a part that
// is not the root part.
ObjectReference parseReference(const XMLNodeStore& tree, std::uint32_t node, bool allowPath) {
  ObjectReference reference;
  const std::optional<std::int64_t> id = intAttribute(tree, node, "objectid");
  if (!id) fail(Case::invalidModelXML);
  reference.objectID = *id;
  if (const std::optional<std::string_view> text = tree.attribute(node, "transform")) {
    const std::optional<Matrix4f> transform = parseTransform(*text);
    if (!transform) fail(Case::invalidModelXML);
    reference.transform = *transform;
  }
  // The extra text is the production extension's path. Since components outside the root part may
  // not have one, a reference can leave a part only from the root.
  if (const std::optional<std::string_view> path = tree.extra(node)) {
    if (!allowPath || !path->starts_with('/')) fail(Case::missingReference);
    reference.partPath = normalizePartPath(*path);
  }
  return reference;
}

// Triangle values override the object's one by one, so a triangle with a pid but no p1 uses the
// object's index in its own group. With object pid 5 and pindex 1, a triangle with only pid 7
// tries entry 1 of group 7, then entry 1 of group 5, then the default colour.
ColorRGBA triangleColor(const Triangle& t, const ObjectResource& object,
                        const std::map<std::int64_t, std::vector<ColorRGBA>>& groups) {
  const auto lookup = [&](std::optional<std::int64_t> pid,
                          std::optional<std::int64_t> index) -> const ColorRGBA* {
    if (!pid || !index) return nullptr;
    const auto group = groups.find(*pid);
    if (group == groups.end() || *index < 0 ||
        *index >= static_cast<std::int64_t>(group->second.size())) {
      return nullptr;
    }
    return &group->second[static_cast<std::size_t>(*index)];
  };
  const std::optional<std::int64_t> pid = t.propertyID ? t.propertyID : object.propertyID;
  const std::optional<std::int64_t> index = t.p1 ? t.p1 : object.propertyIndex;
  if (const ColorRGBA* color = lookup(pid, index)) return *color;
  if (const ColorRGBA* color = lookup(object.propertyID, object.propertyIndex)) return *color;
  return defaultImportColor;
}

}  // namespace

// Millimetres per unit. Names must match exactly, including case.
std::optional<float> unitScale(std::string_view unit) noexcept {
  static constexpr std::pair<std::string_view, float> units[] = {
      {"micron", 0.001f}, {"millimeter", 1}, {"centimeter", 10},
      {"inch", 25.4f},    {"foot", 304.8f},  {"meter", 1000}};
  for (const auto& [name, scale] : units) {
    if (name == unit) return scale;
  }
  return std::nullopt;
}

// Reads exactly twelve numbers, four rows of three, and adds the fixed fourth column 0, 0, 0, 1.
// The last three are the translation: "1 0 0 0 1 0 0 0 1 5 0 0" puts 5 at element 12 of the
// matrix.
std::optional<Matrix4f> parseTransform(std::string_view text) {
  float m[12];
  std::size_t n = 0;
  while (true) {
    const std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find_first_of(" \t\n\r\v\f"), text.size());
    // Tested before the store, so a thirteenth number is refused and not written past the end of
    // `m`.
    if (n == 12) return std::nullopt;
    const std::optional<float> value = parseFiniteFloat(text.substr(0, end));
    if (!value) return std::nullopt;
    m[n++] = *value;
    text.remove_prefix(end);
  }
  if (n != 12) return std::nullopt;
  return Matrix4f{m[0], m[1], m[2], 0, m[3], m[4],  m[5],  0,
                  m[6], m[7], m[8], 0, m[9], m[10], m[11], 1};
}

// Accepts # with six or eight hex digits, the last two of eight being alpha; other text gives the
// default colour. "#FF8000" becomes 1, 128 / 255 (about 0.502), 0, with alpha left at 1.
ColorRGBA displayColor(std::optional<std::string_view> text) {
  if (!text) return defaultImportColor;
  const std::string_view trimmed = trimmedASCII(*text);
  if (!trimmed.starts_with('#')) return defaultImportColor;
  const std::string_view digits = trimmed.substr(1);
  if (digits.size() != 6 && digits.size() != 8) return defaultImportColor;
  ColorRGBA color{0, 0, 0, 1};
  for (std::size_t i = 0; i < digits.size() / 2; ++i) {
    const int value = hexPair(digits.substr(2 * i, 2));
    if (value < 0 || value > 255) return defaultImportColor;
    color[i] = static_cast<float>(value) / 255.0f;
  }
  return color;
}

ModelDocument parseModelPart(std::string_view bytes, bool root) {
  PartTree part = parsePartTree(bytes);
  const XMLNodeStore& tree = part.tree;
  if (tree.name(tree.root()) != "model") fail(Case::invalidModelXML);
  ModelDocument document;
  const std::optional<std::uint32_t> resources = tree.firstChild(tree.root(), "resources");
  if (resources) {
    for (const std::uint32_t group : tree.children(*resources, "basematerials")) {
      const std::optional<std::int64_t> id = intAttribute(tree, group, "id");
      if (!id) continue;
      std::vector<ColorRGBA> colors;
      for (const std::uint32_t base : tree.children(group, "base")) {
        // A base without a usable colour still takes a slot, since triangles refer to colours by
        // position.
        colors.push_back(displayColor(tree.attribute(base, "displaycolor")));
      }
      // A repeated material id replaces the earlier group and a group without an id is skipped,
      // whereas an object with a missing or repeated id fails the part.
      document.resources.baseMaterials.insert_or_assign(*id, std::move(colors));
    }
    for (const std::uint32_t node : tree.children(*resources, "object")) {
      ObjectResource object;
      const std::optional<std::int64_t> id = intAttribute(tree, node, "id");
      if (!id || document.resources.objects.contains(*id)) fail(Case::invalidModelXML);
      object.id = *id;
      if (const auto type = tree.attribute(node, "type")) object.type = *type;
      object.propertyID = intAttribute(tree, node, "pid");
      object.propertyIndex = intAttribute(tree, node, "pindex");
      if (const auto mesh = tree.firstChild(node, "mesh")) object.mesh = parseMesh(part, *mesh);
      if (const auto components = tree.firstChild(node, "components")) {
        for (const std::uint32_t component : tree.children(*components, "component")) {
          object.components.push_back(parseReference(tree, component, root));
        }
      }
      if (const auto name = tree.attribute(node, "name")) object.name = std::string(*name);
      document.resources.objects.emplace(*id, std::move(object));
    }
  }
  if (root) {
    if (const std::optional<std::uint32_t> build = tree.firstChild(tree.root(), "build")) {
      for (const std::uint32_t item : tree.children(*build, "item")) {
        document.buildItems.push_back(parseReference(tree, item, true));
      }
    }
  }
  // The unit is stored as written; resolve looks up its scale only when a reference crosses into
  // another part.
  if (const auto unit = tree.attribute(tree.root(), "unit")) document.unit = *unit;
  return document;
}

// Each part is read once and kept. Callers hold the returned reference while deeper calls add more
// parts, so parts_ must not move its elements when it grows.
const ModelDocument& Resolution::part(const std::string& path) {
  if (const auto found = parts_.find(path); found != parts_.end()) return found->second;
  ModelDocument document = readPart_(path, path == rootPath_);
  return parts_.emplace(path, std::move(document)).first->second;
}

void Resolution::resolve(const ObjectReference& reference, const std::string& current,
                         const Matrix4f& parent) {
  const std::string& partPath = reference.partPath ? *reference.partPath : current;
  Matrix4f m = multiply(parent, reference.transform);
  if (partPath != current) {
    const std::string unit = part(partPath).unit;
    const std::optional<float> from = unitScale(unit);
    const std::optional<float> to = unitScale(part(rootPath_).unit);
    if (!from || !to) fail(Case::invalidModelXML);
    // Converts the part's unit to the root's: an inch part in a millimetre root gets 25.4 / 1.
    // Only elements 0 to 11 are scaled, because the translation in 12 to 14 is already in the
    // referring part's units. Components inside the part inherit the scale through `m` and stay in
    // the same part, so it is not applied twice.
    const float scale = *from / *to;
    for (int i = 0; i < 12; ++i) m[i] *= scale;
  }
  checkCancellation();
  // The path size limits nesting. The budget falls with every reference resolved, repeats
  // included, so ten levels of objects that each use the next one twice are charged for every one
  // of the doubled visits.
  if (onPath_.size() >= maxObjectDepth || budget_ < 1) throw BoundedImportZIP::ArchiveLimit();
  --budget_;
  const auto key = std::make_pair(partPath, reference.objectID);
  // A key already on the path means that the object contains itself, directly or through others.
  if (!onPath_.insert(key).second) fail(Case::invalidModelXML);
  const ModelDocument& document = part(partPath);
  const auto found = document.resources.objects.find(reference.objectID);
  if (found == document.resources.objects.end() || found->second.type == "other") {
    fail(Case::missingReference);
  }
  const ObjectResource& object = found->second;
  if (object.mesh) {
    const MeshResource& mesh = *object.mesh;
    // Subtracting from the limit keeps the test from overflowing, as triangles_ never exceeds
    // maxTriangles.
    if (maxTriangles - triangles_ < mesh.triangles.size()) throw BoundedImportZIP::ArchiveLimit();
    triangles_ += mesh.triangles.size();
    // One record for the mesh: three placed corners a triangle, each triangle's colour.
    FacetRecord record;
    std::vector<Vec3f>& corners = record.positions();
    corners.reserve(3 * mesh.triangles.size());
    record.reserveTriangles(mesh.triangles.size());
    // Each vertex is placed once, when a triangle first uses it (in a grid most are shared by
    // six), unless the mesh has more vertices than corners: a placement then stays within what it
    // writes, however often a large mesh is used for a few triangles.
    const bool once = mesh.vertices.size() <= 3 * mesh.triangles.size();
    std::vector<Vec3f> placed(once ? mesh.vertices.size() : 0);
    std::vector<bool> isPlaced(placed.size());
    const auto corner = [&](std::int64_t v) {
      const auto index = static_cast<std::size_t>(v);
      if (!once) {
        corners.push_back(placedPoint(mesh.vertices[index], m));
        return;
      }
      if (!isPlaced[index]) {
        placed[index] = placedPoint(mesh.vertices[index], m);
        isPlaced[index] = true;
      }
      corners.push_back(placed[index]);
    };
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
      if (i % 4096 == 0) checkCancellation();
      const Triangle& t = mesh.triangles[i];
      // Corners are not shared between triangles, so the third triangle has indices 6, 7 and 8.
      const auto first = static_cast<std::uint32_t>(corners.size());
      corner(t.v1);
      corner(t.v2);
      corner(t.v3);
      // Property ids are looked up in the part that holds the object, which need not be the root
      // part.
      record.addTriangle(first, first + 1, first + 2,
                         triangleColor(t, object, document.resources.baseMaterials));
    }
    output_.push_back(record.take());
  }
  if (!object.mesh && object.components.empty()) fail(Case::missingReference);
  for (const ObjectReference& component : object.components) resolve(component, partPath, m);
  // Taken off the path once its components are done, so that siblings may use the same object
  // again; only nesting within itself is refused.
  onPath_.erase(key);
}

// Without build items, the root part's objects are placed untransformed. Those of type "other" are
// skipped here, since resolve would refuse them. The output is moved out and the counters are not
// reset, so a Resolution serves one import.
std::vector<GLBLoader::PrimitiveSoup> Resolution::resolveRoot() {
  const ModelDocument& root = part(rootPath_);
  if (!root.buildItems.empty()) {
    for (const ObjectReference& item : root.buildItems) resolve(item, rootPath_, identityMatrix4f);
  } else {
    for (const auto& [id, object] : root.resources.objects) {
      if (object.type == "other") continue;
      resolve(ObjectReference{id, std::nullopt, identityMatrix4f}, rootPath_, identityMatrix4f);
    }
  }
  return std::move(output_);
}

}  // namespace Tessaria::ThreeMFLoader
