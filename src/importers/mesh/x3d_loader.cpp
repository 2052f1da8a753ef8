#include "importers/mesh/x3d_loader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "core/ascii.hpp"
#include "core/conversion_workers.hpp"
#include "core/matrix4.hpp"
#include "core/model_file.hpp"
#include "importers/mesh/amf_loader.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/polygon_triangulation.hpp"
#include "importers/mesh/x3d_attribute_scan.hpp"
#include "importers/mesh/xml_node_store.hpp"

namespace Tessaria::X3DLoader {
namespace {

using Case = X3DLoaderError::Case;

[[noreturn]] void limit() { throw GLTFPackageResources::ResourceLimit(); }

struct TreeBuilder : XMLParseState {
  XMLNodeStore store;
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  // The values taken out of what expat is given, with the offset of each one's start tag in what
  // it is given, and how many of them are back in their places.
  std::string_view document;
  std::span<const LiftedValue> lifted;
  std::vector<XML_Index> liftedTags;
  std::size_t restored = 0;
};

// Puts the bytes of the lifted values of the start tag expat reports back into its attributes.
// Each is where the scan found it only if expat reports an empty value of its name in a tag that
// begins where the scan's did; a value not put back leaves `restored` short.
void restoreLifted(TreeBuilder& builder) {
  const XML_Index tag = XML_GetCurrentByteIndex(builder.parser);
  while (builder.restored < builder.lifted.size() && builder.liftedTags[builder.restored] == tag) {
    const LiftedValue& value = builder.lifted[builder.restored];
    const auto found = std::find_if(builder.attributes.begin(), builder.attributes.end(),
                                    [&](const auto& a) { return a.first == value.key; });
    if (found == builder.attributes.end() || !found->second.empty()) return;
    found->second = builder.document.substr(value.begin, value.end - value.begin);
    ++builder.restored;
  }
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  TreeBuilder& builder = *static_cast<TreeBuilder*>(data);
  if (builder.store.size() >= maxElements || builder.stack.size() >= maxDepth) {
    builder.overLimit = true;
    return builder.stop();
  }
  builder.attributes.clear();
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    builder.attributes.emplace_back(a[0], a[1]);
  }
  if (builder.restored < builder.lifted.size()) restoreLifted(builder);
  const std::uint32_t parent = builder.stack.empty() ? XMLNodeStore::none : builder.stack.back();
  builder.stack.push_back(
      builder.store.add(parent, AMFLoader::localName(name), builder.attributes));
}

void XMLCALL endElement(void* data, const XML_Char*) {
  TreeBuilder& builder = *static_cast<TreeBuilder*>(data);
  if (!builder.stack.empty()) builder.stack.pop_back();
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

// The tree of the document given to expat whole, or without the bytes of `lifted` (expat sees
// each as an empty value), which the tree then holds where expat reports them. None when expat
// refuses it, a budget stops it (`overLimit`) or a value was not where the scan found it.
std::optional<XMLNodeStore> readTree(std::string_view document, std::span<const LiftedValue> lifted,
                                     bool& overLimit) {
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw X3DLoaderError(Case::invalidXML);
  TreeBuilder builder;
  installXMLRefusals(parser.get(), builder);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  builder.document = document;
  builder.lifted = lifted;
  // A tag's offset in what expat is given leaves out the values lifted before the tag (those of
  // one tag follow one another).
  std::size_t removed = 0;
  std::size_t removedBeforeTag = 0;
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    if (i == 0 || lifted[i].tag != lifted[i - 1].tag) removedBeforeTag = removed;
    builder.liftedTags.push_back(static_cast<XML_Index>(lifted[i].tag - removedBeforeTag));
    removed += lifted[i].end - lifted[i].begin;
  }
  std::size_t given = 0;
  XML_Status status = XML_STATUS_OK;
  for (const LiftedValue& value : lifted) {
    status = XML_Parse(parser.get(), document.data() + given, static_cast<int>(value.begin - given),
                       XML_FALSE);
    given = value.end;
    if (status != XML_STATUS_OK) break;
  }
  if (status == XML_STATUS_OK) {
    status = XML_Parse(parser.get(), document.data() + given,
                       static_cast<int>(document.size() - given), XML_TRUE);
  }
  overLimit = builder.overLimit;
  if (status != XML_STATUS_OK || builder.declaresEntities || builder.store.empty() ||
      builder.restored != lifted.size()) {
    return std::nullopt;
  }
  return std::move(builder.store);
}

XMLNodeStore parseTree(std::string_view document, XMLFeed feed) {
  std::vector<LiftedValue> lifted;
  if (feed != XMLFeed::whole) lifted = liftedListValues(document);
  bool overLimit = false;
  std::optional<XMLNodeStore> tree = readTree(document, lifted, overLimit);
  // A document that fails so is read again whole, so that its error is expat's on the text as
  // written (and a value the scan would have misplaced costs time, not a wrong tree).
  if (!tree && !lifted.empty() && feed == XMLFeed::liftingLongLists) {
    tree = readTree(document, {}, overLimit);
  }
  if (overLimit) limit();
  if (!tree) throw X3DLoaderError(Case::invalidXML);
  return std::move(*tree);
}

// The budgets of one import: the bytes of the records, charged polygon by polygon before each is
// built, and the numbers read from lists (a text holds at most half its bytes in numbers, but one
// list may be read once for every Shape around it).
struct Budget {
  std::int64_t remaining = 0;
  std::int64_t numbers = maxNumbers;

  void charge(std::int64_t corners) {
    const std::int64_t cost = 12 * corners + 28 * (corners - 2);
    if (cost > remaining) limit();
    remaining -= cost;
  }
  void countNumber() { countNumbers(1); }
  void countNumbers(std::int64_t count) {
    numbers -= count;
    if (numbers < 0) limit();
  }
};

bool isListSeparator(char c) noexcept {
  // A table: the lists hold a separator every few bytes, and a chain of comparisons mispredicts.
  static constexpr auto separators = [] {
    std::array<bool, 256> table{};
    for (const unsigned char s : {' ', '\t', '\n', '\r', ','}) table[s] = true;
    return table;
  }();
  return separators[static_cast<unsigned char>(c)];
}

template <class Visit>
void forEachToken(std::string_view text, Budget& budget, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isListSeparator(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !isListSeparator(text[at])) ++at;
    if (at > start) {
      budget.countNumber();
      visit(text.substr(start, at - start));
    }
  }
}

// The numbers of a float list in groups of N; a group cut short at the end is dropped.
template <std::size_t N>
std::vector<std::array<float, N>> floatGroups(std::optional<std::string_view> text,
                                              Budget& budget) {
  std::vector<float> values;
  if (text) {
    forEachToken(*text, budget, [&](std::string_view token) {
      if (const std::optional<float> value = parseCFloat(token)) values.push_back(*value);
    });
  }
  std::vector<std::array<float, N>> groups(values.size() / N);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(i * N), N, groups[i].begin());
  }
  return groups;
}

// The index of the first separator from `at` on, or the text's size.
std::size_t tokenEnd(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && !isListSeparator(text[at])) ++at;
  return at;
}

// Lists of this size and more are read in parts of about `listPartBytes` on the conversion's
// workers (when there are several), each into a list of its own, joined in order; the parts are
// cut at separators, at places that depend only on the list.
constexpr std::size_t parallelListBytes = 4u << 20;
constexpr std::size_t listPartBytes = 1u << 20;

// What `read(part, values)` appends for the whole list, charged to the number budget by the
// tokens it reports.
template <class T, class Read>
std::vector<T> listValues(std::string_view list, Budget& budget, Read&& read) {
  std::vector<T> values;
  if (list.size() < parallelListBytes || conversionWorkerCount() < 2) {
    budget.countNumbers(read(list, values));
    return values;
  }
  std::vector<std::size_t> cuts{0};
  for (std::size_t at = listPartBytes; at < list.size(); at = cuts.back() + listPartBytes) {
    const std::size_t end = tokenEnd(list, at);
    if (end == list.size()) break;
    cuts.push_back(end);
  }
  cuts.push_back(list.size());
  std::vector<std::vector<T>> parts(cuts.size() - 1);
  std::vector<std::int64_t> tokens(parts.size());
  forEachConversionChunk(parts.size(), [&](std::size_t part) {
    tokens[part] = read(list.substr(cuts[part], cuts[part + 1] - cuts[part]), parts[part]);
  });
  std::int64_t total = 0;
  std::size_t count = 0;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    total += tokens[part];
    count += parts[part].size();
  }
  budget.countNumbers(total);
  values.reserve(count);
  for (std::vector<T>& part : parts) {
    values.insert(values.end(), part.begin(), part.end());
    part = {};
  }
  return values;
}

// The floats of a list's text appended to `values` (tokens that are no number skipped); the
// number of tokens. A plain decimal is read where it stands, and only other tokens are cut out
// for the general reading.
std::int64_t appendFloats(std::string_view list, std::vector<float>& values) {
  // A number takes at least two bytes ("0 ").
  values.reserve(values.size() + list.size() / 2);
  std::int64_t tokens = 0;
  std::size_t at = 0;
  while (true) {
    while (at < list.size() && isListSeparator(list[at])) ++at;
    if (at == list.size()) break;
    ++tokens;
    float value = 0;
    const char* const stop =
        readDecimalPrefix(list.data() + at, list.data() + list.size(), value);
    const auto stopAt = static_cast<std::size_t>(stop - list.data());
    if (stop != nullptr && (stopAt == list.size() || isListSeparator(list[stopAt]))) {
      values.push_back(value);
      at = stopAt;
    } else {
      const std::size_t end = tokenEnd(list, at);
      if (const std::optional<float> read = parseCFloat(list.substr(at, end - at))) {
        values.push_back(*read);
      }
      at = end;
    }
  }
  return tokens;
}

// The numbers of a float list in groups of three (as floatGroups<3>); a group cut short at the
// end is dropped.
std::vector<Vec3f> floatTriples(std::optional<std::string_view> text, Budget& budget) {
  std::vector<Vec3f> triples;
  if (!text) return triples;
  const std::vector<float> values = listValues<float>(*text, budget, appendFloats);
  triples.resize(values.size() / 3);
  for (std::size_t i = 0; i < triples.size(); ++i) {
    triples[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
  }
  return triples;
}

// The integers of a list's text appended to `values`; the number of tokens. Tokens that are not
// integers are skipped. Digits with an optional "-" (at most nine digits) are read as they are
// scanned, other tokens the general way. A value beyond the 32-bit range is kept as the nearest
// 32-bit one: no list holds that many points or colours, so either names none, and neither is
// the polygon end -1.
std::int64_t appendIntegers(std::string_view list, std::vector<std::int32_t>& values) {
  // Face lists hold a number every few bytes ("12 13 25 24 -1 ").
  values.reserve(values.size() + list.size() / 4);
  const char* const data = list.data();
  const std::size_t size = list.size();
  std::int64_t tokens = 0;
  std::size_t at = 0;
  while (true) {
    while (at < size && isListSeparator(data[at])) ++at;
    if (at == size) break;
    ++tokens;
    const bool negative = data[at] == '-';
    const std::size_t first = at + (negative ? 1 : 0);
    std::uint64_t digits = 0;
    const auto p = static_cast<std::size_t>(addDecimalDigits(data + first, data + size, digits) - data);
    if (p > first && p - first <= 9 && (p == size || isListSeparator(data[p]))) {
      const auto magnitude = static_cast<std::int32_t>(digits);
      values.push_back(negative ? -magnitude : magnitude);
      at = p;
      continue;
    }
    const std::size_t end = tokenEnd(list, at);
    if (const std::optional<std::int64_t> value = parseDecimalInteger(list.substr(at, end - at))) {
      values.push_back(static_cast<std::int32_t>(
          std::clamp<std::int64_t>(*value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max())));
    }
    at = end;
  }
  return tokens;
}

std::vector<std::int32_t> integers(std::optional<std::string_view> text, Budget& budget) {
  if (!text) return {};
  return listValues<std::int32_t>(*text, budget, appendIntegers);
}

float unitClamped(float value) noexcept {
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0f, 1.0f);
}

// -- Transforms -----------------------------------------------------------------------------------

// The rotation by `angle` radians about an axis (Rodrigues); none for an axis of no length.
Matrix4d rotation(double x, double y, double z, double angle) noexcept {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0) || !std::isfinite(length)) return identityMatrix4d;
  x /= length;
  y /= length;
  z /= length;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  Matrix4d m = identityMatrix4d;
  const double axis[3] = {x, y, z};
  // Column j is the image of the j-th unit vector: t a aᵀ + c I + s [a]×.
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      m[column * 4 + row] = t * axis[row] * axis[column] + (row == column ? c : 0);
    }
  }
  m[1] += s * z;
  m[2] -= s * y;
  m[4] -= s * z;
  m[6] += s * x;
  m[8] += s * y;
  m[9] -= s * x;
  return m;
}

// The point mapped in double precision, narrowed to float without leaving the float range
// undefined.
Vec3f transformed(const Matrix4d& m, const Vec3f& p) noexcept {
  return {narrowedFloat(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
          narrowedFloat(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
          narrowedFloat(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14])};
}

// -- Scene walk -----------------------------------------------------------------------------------

// Node visits of one walk, and how deep it may go: reused nodes are reached once for every use
// of what holds them, and what a used node holds is walked below the place of its use.
constexpr std::int64_t maxVisits = 4 * static_cast<std::int64_t>(maxElements);
constexpr std::size_t maxWalkDepth = 4 * maxDepth;

class SceneWalk {
 public:
  SceneWalk(const XMLNodeStore& tree, Budget& budget) : tree_(tree), budget_(budget) {
    for (std::uint32_t node = 0; node < tree.size(); ++node) {
      if (const std::optional<std::string_view> name = tree.attribute(node, "DEF")) {
        definitions_.try_emplace(*name, node);
      }
    }
  }

  std::vector<GLBLoader::PrimitiveSoup> run() {
    walk(tree_.root(), identityMatrix4d, 0);
    return std::move(records_);
  }

 private:
  void visit(std::size_t depth) {
    if (--visitsLeft_ < 0 || depth > maxWalkDepth) limit();
  }

  // The node a USE names (a node of the same name whose DEF comes, with all it holds, before
  // the use), the node itself without USE; none for a USE that names nothing it may stand for.
  std::optional<std::uint32_t> resolved(std::uint32_t node) const {
    const std::optional<std::string_view> use = tree_.attribute(node, "USE");
    if (!use) return node;
    const auto found = definitions_.find(*use);
    if (found == definitions_.end()) return std::nullopt;
    const std::uint32_t definition = found->second;
    if (tree_.subtreeEnd(definition) >= node || tree_.name(definition) != tree_.name(node)) {
      return std::nullopt;
    }
    return definition;
  }

  template <class Visit>
  void forEachChild(std::uint32_t node, Visit&& each) {
    for (std::uint32_t c = tree_.firstChildOf(node); c != XMLNodeStore::none;
         c = tree_.nextSiblingOf(c)) {
      each(c);
    }
  }

  // The first child named `name`, with its use resolved.
  std::optional<std::uint32_t> child(std::uint32_t node, std::string_view name) const {
    const std::optional<std::uint32_t> found = tree_.firstChild(node, name);
    return found ? resolved(*found) : std::nullopt;
  }

  // Every node below `node` in document order, uses resolved (what a used node holds is walked
  // where it is used); `each` returns whether to go on.
  template <class Visit>
  bool forEachBelow(std::uint32_t node, std::size_t depth, Visit&& each) {
    for (std::uint32_t c = tree_.firstChildOf(node); c != XMLNodeStore::none;
         c = tree_.nextSiblingOf(c)) {
      visit(depth);
      const std::optional<std::uint32_t> target = resolved(c);
      if (!target) continue;
      if (!each(*target) || !forEachBelow(*target, depth + 1, each)) return false;
    }
    return true;
  }

  void walk(std::uint32_t node, const Matrix4d& transform, std::size_t depth) {
    visit(depth);
    const std::optional<std::uint32_t> target = resolved(node);
    if (!target) return;
    const std::string_view name = tree_.name(*target);
    if (name == "Shape") return shape(*target, transform, depth);
    const Matrix4d inner = name == "Transform" ? multiply(transform, local(*target)) : transform;
    forEachChild(*target, [&](std::uint32_t c) { walk(c, inner, depth + 1); });
  }

  // translation · center · rotation · scaleOrientation · scale · scaleOrientation⁻¹ · center⁻¹.
  Matrix4d local(std::uint32_t node) {
    const auto vector = [&](std::string_view key, std::array<float, 3> fallback) {
      const auto values = floatGroups<3>(tree_.attribute(node, key), budget_);
      return values.empty() ? fallback : values.front();
    };
    const auto turn = [&](std::string_view key) {
      const auto values = floatGroups<4>(tree_.attribute(node, key), budget_);
      return values.empty() ? std::array<float, 4>{0, 0, 1, 0} : values.front();
    };
    const std::array<float, 3> t = vector("translation", {0, 0, 0});
    const std::array<float, 3> c = vector("center", {0, 0, 0});
    const std::array<float, 3> s = vector("scale", {1, 1, 1});
    const std::array<float, 4> r = turn("rotation");
    const std::array<float, 4> o = turn("scaleOrientation");
    Matrix4d m = translationMatrix<double>(t[0], t[1], t[2]);
    m = multiply(m, translationMatrix<double>(c[0], c[1], c[2]));
    m = multiply(m, rotation(r[0], r[1], r[2], r[3]));
    m = multiply(m, rotation(o[0], o[1], o[2], o[3]));
    m = multiply(m, scalingMatrix<double>(s[0], s[1], s[2]));
    m = multiply(m, rotation(o[0], o[1], o[2], -static_cast<double>(o[3])));
    return multiply(m, translationMatrix<double>(-c[0], -c[1], -c[2]));
  }

  void shape(std::uint32_t node, const Matrix4d& transform, std::size_t depth) {
    ColorRGBA material = defaultImportColor;
    forEachBelow(node, depth + 1, [&](std::uint32_t below) {
      if (tree_.name(below) != "Material") return true;
      const std::vector<Vec3f> diffuse =
          floatTriples(tree_.attribute(below, "diffuseColor"), budget_);
      if (!diffuse.empty()) {
        material = {unitClamped(diffuse[0].x), unitClamped(diffuse[0].y), unitClamped(diffuse[0].z),
                    1};
      }
      return false;
    });
    forEachBelow(node, depth + 1, [&](std::uint32_t below) {
      if (tree_.name(below) == "IndexedFaceSet") faceSet(below, material, transform);
      return true;
    });
  }

  // The colours of a face set's first Color or ColorRGBA child (alpha 1 for Color); none without
  // one or with an empty list.
  std::optional<std::vector<ColorRGBA>> colorsOf(std::uint32_t faceSet) {
    std::optional<std::uint32_t> first;
    forEachChild(faceSet, [&](std::uint32_t c) {
      if (!first && (tree_.name(c) == "Color" || tree_.name(c) == "ColorRGBA")) first = c;
    });
    if (!first) return std::nullopt;
    const std::optional<std::uint32_t> color = resolved(*first);
    if (!color) return std::nullopt;
    const std::optional<std::string_view> text = tree_.attribute(*color, "color");
    if (!text) return std::nullopt;
    std::vector<ColorRGBA> colors;
    if (tree_.name(*color) == "ColorRGBA") {
      for (const std::array<float, 4>& c : floatGroups<4>(text, budget_)) {
        colors.push_back({c[0], c[1], c[2], c[3]});
      }
    } else {
      for (const Vec3f& c : floatTriples(text, budget_)) colors.push_back({c.x, c.y, c.z, 1});
    }
    if (colors.empty()) return std::nullopt;
    return colors;
  }

  void faceSet(std::uint32_t faceSet, const ColorRGBA& material, const Matrix4d& transform) {
    const std::optional<std::uint32_t> coordinate = child(faceSet, "Coordinate");
    if (!coordinate) return;
    // Shapes that use one Coordinate node (a mesh of several materials) share its points.
    auto [cached, inserted] = points_.try_emplace(*coordinate);
    if (inserted) cached->second = floatTriples(tree_.attribute(*coordinate, "point"), budget_);
    const std::vector<Vec3f>& positions = cached->second;
    if (positions.empty()) return;
    const std::optional<std::vector<ColorRGBA>> colors = colorsOf(faceSet);
    bool perVertex = true;
    if (const std::optional<std::string_view> mode = tree_.attribute(faceSet, "colorPerVertex")) {
      perVertex = asciiLowercased(*mode) != "false";
    }
    const std::vector<std::int32_t> colorIndex =
        integers(tree_.attribute(faceSet, "colorIndex"), budget_);
    const std::vector<std::int32_t> coordIndex =
        integers(tree_.attribute(faceSet, "coordIndex"), budget_);
    const auto positionCount = static_cast<std::int64_t>(positions.size());
    const bool identity = transform == identityMatrix4d;
    // One record for the face set: each polygon's corners after those before it, its cut offset
    // by them, its colour on its triangles.
    const auto ends = std::count(coordIndex.begin(), coordIndex.end(), -1);
    // The room is what the corners may take, within a part of the budget left (each corner and
    // triangle is charged more than it takes when its polygon is built).
    FacetRecord record;
    std::vector<Vec3f>& points = record.positions();
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(budget_.remaining, 0));
    const auto cornerCount = coordIndex.size() - static_cast<std::size_t>(ends);
    const auto ends3 = 3 * static_cast<std::size_t>(ends);
    points.reserve(std::min(cornerCount, room / 32));
    // Points that several corners name are mapped once when the corners are at least as many as
    // the points (the same products, so the same floats).
    const bool mapEach = !identity && cornerCount < positions.size();
    const std::span<const Vec3f> source =
        identity || mapEach ? std::span<const Vec3f>(positions) : mappedOnce(positions, transform);
    record.reserveTriangles(
        std::min(coordIndex.size() > ends3 ? coordIndex.size() - ends3 : 0, room / 48));

    std::size_t polygon = 0;
    std::size_t start = 0;
    while (start < coordIndex.size()) {
      std::size_t end = start;
      while (end < coordIndex.size() && coordIndex[end] != -1) ++end;
      if (end > start) {
        const std::size_t j = polygon++;
        const std::span<const std::int32_t> corners(coordIndex.data() + start, end - start);
        const bool usable =
            corners.size() >= 3 && std::all_of(corners.begin(), corners.end(), [&](std::int32_t k) {
              return k >= 0 && k < positionCount;
            });
        if (usable) {
          budget_.charge(static_cast<std::int64_t>(corners.size()));
          const ColorRGBA color = polygonColor(corners, j, colors, perVertex, colorIndex, material);
          const std::size_t base = points.size();
          for (const std::int32_t k : corners) {
            const Vec3f& point = source[static_cast<std::size_t>(k)];
            points.push_back(mapEach ? transformed(transform, point) : point);
          }
          // Cut by ear clipping, not as a fan: faces may be concave (the "convex" field is a
          // hint that exporters leave at its default even then).
          corners_.clear();
          for (std::size_t i = 0; i < corners.size(); ++i) {
            corners_.push_back({static_cast<std::int32_t>(i), -1, -1});
          }
          cut_.clear();
          triangulator_.triangulate(corners_, std::span<const Vec3f>(points).subspan(base), cut_);
          const auto offset = static_cast<std::uint32_t>(base);
          for (const OBJLoader::Triangle& t : cut_) {
            record.addTriangle(offset + static_cast<std::uint32_t>(t[0].vertexIndex),
                               offset + static_cast<std::uint32_t>(t[1].vertexIndex),
                               offset + static_cast<std::uint32_t>(t[2].vertexIndex), color);
          }
        }
      }
      start = end + 1;
    }
    if (record.triangleCount() > 0) records_.push_back(record.take());
  }

  // Every point mapped by the transform, into mapped_.
  std::span<const Vec3f> mappedOnce(const std::vector<Vec3f>& positions,
                                    const Matrix4d& transform) {
    mapped_.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      mapped_[i] = transformed(transform, positions[i]);
    }
    return mapped_;
  }

  static ColorRGBA polygonColor(std::span<const std::int32_t> corners, std::size_t j,
                                const std::optional<std::vector<ColorRGBA>>& colors, bool perVertex,
                                const std::vector<std::int32_t>& colorIndex,
                                const ColorRGBA& material) {
    ColorRGBA color = material;
    if (colors && perVertex) {
      ColorRGBA sum{0, 0, 0, 0};
      int counted = 0;
      for (const std::int32_t k : corners) {
        if (k >= static_cast<std::int64_t>(colors->size())) continue;
        for (std::size_t c = 0; c < 4; ++c) sum[c] += (*colors)[static_cast<std::size_t>(k)][c];
        ++counted;
      }
      if (counted > 0) {
        for (std::size_t c = 0; c < 4; ++c) color[c] = sum[c] / static_cast<float>(counted);
      }
    } else if (colors) {
      const std::int64_t c = j < colorIndex.size() ? colorIndex[j] : static_cast<std::int64_t>(j);
      if (c >= 0 && c < static_cast<std::int64_t>(colors->size())) {
        color = (*colors)[static_cast<std::size_t>(c)];
      }
    }
    return color;
  }

  const XMLNodeStore& tree_;
  Budget& budget_;
  std::unordered_map<std::string_view, std::uint32_t> definitions_;
  // The points of each Coordinate node read so far, by node.
  std::unordered_map<std::uint32_t, std::vector<Vec3f>> points_;
  std::int64_t visitsLeft_ = maxVisits;
  std::vector<GLBLoader::PrimitiveSoup> records_;
  OBJLoader::Triangulator triangulator_;
  std::vector<OBJLoader::OBJFaceVertex> corners_;
  std::vector<OBJLoader::Triangle> cut_;
  // The points of the face set at hand, mapped by its transform.
  std::vector<Vec3f> mapped_;
};

}  // namespace

std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document, XMLFeed feed) {
  if (static_cast<std::int64_t>(document.size()) > maxFileBytes) limit();
  const XMLNodeStore tree = parseTree(document, feed);
  Budget budget{memoryBudget,
                std::max(maxNumbers, static_cast<std::int64_t>(document.size()))};
  std::vector<GLBLoader::PrimitiveSoup> records = SceneWalk(tree, budget).run();
  if (records.empty()) throw X3DLoaderError(Case::noTrianglesFound);
  return records;
}

std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document) {
  return parsePrimitives(document, XMLFeed::liftingLongLists);
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url) {
  return parsePrimitives(
      readModelFile(url, {"x3d", static_cast<std::size_t>(maxFileBytes), modelResourceLimitKey}));
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url) {
  return joinSoups(loadPrimitives(url));
}

}  // namespace Tessaria::X3DLoader
