/*
 * Turns AMF bytes into one coloured soup per accepted triangle. parseTree runs expat over the
 * whole buffer, and its callbacks build a flat Tree whose elements refer to one another by index;
 * text and attributes are stored just for the elements that need them. parsePrimitives then walks
 * the finished tree: material colours first, then per object the vertices of its first mesh, then
 * the volumes and triangles, with the colour handed down from level to level. A budget or entity
 * refusal inside a callback sets a flag and stops the parser; parseTree turns it into an exception
 * after XML_Parse has returned.
 */
#include "importers/mesh/amf_loader.hpp"

#include <expat.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/model_file.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"

namespace Tessaria::AMFLoader {
namespace {

// The element names the reader looks at; every other name is `other`. Names are compared
// exactly, so classifying them once is the same as comparing the texts.
enum class Name : std::uint8_t {
  other,
  object,
  material,
  mesh,
  vertices,
  vertex,
  coordinates,
  x,
  y,
  z,
  volume,
  triangle,
  v1,
  v2,
  v3,
  color,
  r,
  g,
  b,
  a,
};

// A new enumerator needs a row here, or its elements come out as `other`; it also needs a place in
// keepsText or keepsAttributes if its content is to be stored.
Name classify(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, Name> names[] = {{"object", Name::object},
                                                                {"material", Name::material},
                                                                {"mesh", Name::mesh},
                                                                {"vertices", Name::vertices},
                                                                {"vertex", Name::vertex},
                                                                {"coordinates", Name::coordinates},
                                                                {"x", Name::x},
                                                                {"y", Name::y},
                                                                {"z", Name::z},
                                                                {"volume", Name::volume},
                                                                {"triangle", Name::triangle},
                                                                {"v1", Name::v1},
                                                                {"v2", Name::v2},
                                                                {"v3", Name::v3},
                                                                {"color", Name::color},
                                                                {"r", Name::r},
                                                                {"g", Name::g},
                                                                {"b", Name::b},
                                                                {"a", Name::a}};
  for (const auto& [text, value] : names) {
    if (text == name) return value;
  }
  // Unknown elements still become nodes, so nesting is preserved: a triangle wrapped in an unknown
  // element is not a direct child of its volume and is not found there.
  return Name::other;
}

// Elements whose text is read as a number.
bool keepsText(Name name) noexcept {
  // startElement gives these a slot in Tree::texts. Text directly inside other elements, such as
  // the line breaks between tags, is dropped as it arrives.
  switch (name) {
    case Name::x:
    case Name::y:
    case Name::z:
    case Name::v1:
    case Name::v2:
    case Name::v3:
    case Name::r:
    case Name::g:
    case Name::b:
    case Name::a:
      return true;
    default:
      return false;
  }
}

// Elements whose "id", "materialid" or "material" attribute is read.
bool keepsAttributes(Name name) noexcept {
  // For elements outside these four, attributesOf returns null.
  return name == Name::object || name == Name::material || name == Name::volume ||
         name == Name::triangle;
}

// Marks "none" for node, text and attribute indices alike. maxElements keeps real indices far
// below it, and a node adds at most one text and one attribute entry.
constexpr std::uint32_t noNode = std::numeric_limits<std::uint32_t>::max();

// An absent attribute differs from an empty one: an empty materialid is present, so materialColor
// looks up the empty id and does not turn to material.
struct Attributes {
  std::optional<std::string> id;
  std::optional<std::string> materialID;
  std::optional<std::string> material;
};

// The element tree in flat arrays: what the reader needs of each element, nothing more.
struct Node {
  Name name = Name::other;
  // The children form a singly linked list through nextSibling. lastChild lets startElement append
  // without walking that list.
  std::uint32_t firstChild = noNode;
  std::uint32_t lastChild = noNode;
  std::uint32_t nextSibling = noNode;
  // Index into Tree::texts; noNode for elements whose text is not kept.
  std::uint32_t text = noNode;
  // Index into Tree::attributes; noNode for elements whose attributes are not kept.
  std::uint32_t attributes = noNode;
};

// Filled by the expat callbacks, which receive its address as user data, so it must stay in place
// while XML_Parse runs. The stack, the CDATA depth, the two flags and the parser pointer matter
// during parsing alone; the readers afterwards use the vectors above them.
struct Tree {
  std::vector<Node> nodes;
  std::vector<std::string> texts;
  std::vector<Attributes> attributes;
  // Objects and materials at any depth below the root, in document order. The root element itself
  // is never entered, whatever its name.
  std::vector<std::uint32_t> objects;
  std::vector<std::uint32_t> materials;
  // Indices of the elements now open, the root first and the innermost last.
  std::vector<std::uint32_t> stack;
  int cdataDepth = 0;
  bool overLimit = false;
  bool declaresEntities = false;
  // Borrowed from parseTree, which owns the parser and resets this pointer before the tree leaves
  // it.
  XML_Parser parser = nullptr;

  const Node& node(std::uint32_t index) const { return nodes[index]; }

  // Takes an optional parent so that lookups can be chained: when a vertex has no coordinates,
  // asking for its x simply gives none. Direct children alone are searched and the first match
  // wins, so of two x elements the second is ignored.
  std::optional<std::uint32_t> firstChild(std::optional<std::uint32_t> parent, Name name) const {
    if (!parent) return std::nullopt;
    for (std::uint32_t c = nodes[*parent].firstChild; c != noNode; c = nodes[c].nextSibling) {
      if (nodes[c].name == name) return c;
    }
    return std::nullopt;
  }

  // Visits matching direct children in document order, which parsePrimitives relies on to number
  // the vertices.
  template <class Visit>
  void forEachChild(std::uint32_t parent, Name name, Visit&& visit) const {
    for (std::uint32_t c = nodes[parent].firstChild; c != noNode; c = nodes[c].nextSibling) {
      if (nodes[c].name == name) visit(c);
    }
  }

  // The pointer leads into the attributes vector, so it holds only as long as that vector does not
  // grow, that is, once parsing is over.
  const Attributes* attributesOf(std::uint32_t index) const {
    const std::uint32_t a = nodes[index].attributes;
    return a == noNode ? nullptr : &attributes[a];
  }

  // The first piece of the trimmed text, cut at spaces.
  std::optional<std::string_view> firstWord(std::optional<std::uint32_t> index) const {
    if (!index) return std::nullopt;
    // The result is a view into texts and must not outlive the tree.
    const std::uint32_t t = nodes[*index].text;
    std::string_view text = t == noNode ? std::string_view() : std::string_view(texts[t]);
    text = trimmedASCII(text);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Without a space find returns npos and substr takes the whole rest: "10" stays "10", while "1
    // 0" gives "1".
    return text.substr(0, text.find(' '));
  }
};

// XML_FALSE makes the stop final: XML_Parse returns an error status and cannot be resumed.
void stop(Tree& tree) { XML_StopParser(tree.parser, XML_FALSE); }

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  Tree& tree = *static_cast<Tree*>(data);
  // Tested before the element is added, so exactly maxDepth open elements are accepted: with 256
  // open, the next start tag is refused.
  if (tree.nodes.size() >= maxElements || tree.stack.size() >= maxDepth) {
    tree.overLimit = true;
    stop(tree);
    return;
  }
  const auto index = static_cast<std::uint32_t>(tree.nodes.size());
  Node node;
  node.name = classify(localName(name));
  if (keepsText(node.name)) {
    node.text = static_cast<std::uint32_t>(tree.texts.size());
    tree.texts.emplace_back();
  }
  if (keepsAttributes(node.name)) {
    Attributes kept;
    // expat passes names and values alternately, ended by a null name. Keys are compared whole, so
    // unlike element names a prefixed attribute such as "amf:id" is not recognised.
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      const std::string_view key = a[0];
      if (key == "id") kept.id = a[1];
      if (key == "materialid") kept.materialID = a[1];
      if (key == "material") kept.material = a[1];
    }
    node.attributes = static_cast<std::uint32_t>(tree.attributes.size());
    tree.attributes.push_back(std::move(kept));
  }
  tree.nodes.push_back(node);
  if (!tree.stack.empty()) {
    // Taken after the push_back above, which may move the nodes and would leave an earlier
    // reference dangling.
    Node& parent = tree.nodes[tree.stack.back()];
    if (parent.lastChild == noNode) {
      parent.firstChild = index;
    } else {
      tree.nodes[parent.lastChild].nextSibling = index;
    }
    parent.lastChild = index;
    // Inside the check for an open parent, which is what keeps the root out of both lists.
    if (node.name == Name::object) tree.objects.push_back(index);
    if (node.name == Name::material) tree.materials.push_back(index);
  }
  tree.stack.push_back(index);
}

void XMLCALL endElement(void* data, const XML_Char*) {
  Tree& tree = *static_cast<Tree*>(data);
  // After a stop expat may still report the end of an empty element whose start was refused. The
  // stack then no longer matches the document, which does no harm because parseTree discards the
  // tree.
  if (!tree.stack.empty()) tree.stack.pop_back();
}

void XMLCALL characters(void* data, const XML_Char* text, int length) {
  Tree& tree = *static_cast<Tree*>(data);
  // CDATA sections contribute nothing.
  if (tree.cdataDepth > 0 || tree.stack.empty()) return;
  // Text goes to the innermost open element; text inside a child is not added to its parent's.
  const std::uint32_t t = tree.nodes[tree.stack.back()].text;
  // Appended because expat may deliver one run of text in several calls, "12.5" perhaps as "12"
  // and ".5". The bytes are not null-terminated, so length is needed.
  if (t != noNode) tree.texts[t].append(text, static_cast<std::size_t>(length));
}

void XMLCALL startCdata(void* data) { ++static_cast<Tree*>(data)->cdataDepth; }
void XMLCALL endCdata(void* data) { --static_cast<Tree*>(data)->cdataDepth; }

// Any entity declaration ends the parse: the document is refused before an entity is expanded.
void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  Tree& tree = *static_cast<Tree*>(data);
  tree.declaresEntities = true;
  stop(tree);
}

int XMLCALL refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
  // XML_STATUS_ERROR makes expat end the parse with an error where another value would let it go
  // on past the reference.
  return XML_STATUS_ERROR;
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

[[noreturn]] void fail(AMFLoaderError::Case errorCase) { throw AMFLoaderError(errorCase); }

Tree parseTree(std::string_view document) {
  // Checked here as well because parsePrimitives can be called with bytes from any source. The
  // limit also keeps the size within int for the cast below: 524,288,000 against 2,147,483,647.
  if (document.size() > maxFileBytes) throw GLTFPackageResources::ResourceLimit();
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) fail(AMFLoaderError::Case::invalidXML);
  Tree tree;
  tree.parser = parser.get();
  XML_SetUserData(parser.get(), &tree);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  XML_SetCharacterDataHandler(parser.get(), characters);
  XML_SetCdataSectionHandler(parser.get(), startCdata, endCdata);
  XML_SetEntityDeclHandler(parser.get(), entityDeclaration);
  XML_SetExternalEntityRefHandler(parser.get(), refuseExternalEntity);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // XML_TRUE marks the buffer as the whole document, so an element left open at its end is an
  // error.
  const XML_Status status =
      XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE);
  // Has to come first: a stop for the budget also yields an error status and would otherwise be
  // reported as invalidXML.
  if (tree.overLimit) throw GLTFPackageResources::ResourceLimit();
  if (status != XML_STATUS_OK || tree.declaresEntities || tree.nodes.empty()) {
    fail(AMFLoaderError::Case::invalidXML);
  }
  // The parser is freed when this function returns, so the copy in the tree must not survive it.
  tree.parser = nullptr;
  tree.stack.clear();
  return tree;
}

// A number as the platform's text-to-float conversion reads it: an optional sign, then a
// decimal or "0x" hexadecimal number, "inf", "infinity" or "nan".
std::optional<float> floatValue(const Tree& tree, std::optional<std::uint32_t> node) {
  const std::optional<std::string_view> word = tree.firstWord(node);
  return word ? parseCFloat(*word) : std::nullopt;
}

// Used for corner indices. A first word such as "2.0" is no decimal integer and gives none, which
// makes parsePrimitives skip the triangle.
std::optional<std::int64_t> intValue(const Tree& tree, std::optional<std::uint32_t> node) {
  const std::optional<std::string_view> word = tree.firstWord(node);
  return word ? parseDecimalInteger(*word) : std::nullopt;
}

float clampChannel(float value) noexcept {
  // NaN is tested by name because comparisons with it are false, and it would otherwise pass
  // through the next line unchanged. So NaN and 1.5 give 1, and -0.2 gives 0.
  if (std::isnan(value) || value >= 1) return 1;
  return value < 0 ? 0 : value;
}

// No colour element gives none, but an empty one gives a full colour: a channel that is missing or
// unreadable takes its default. With r 1.5, g -0.2 and nothing else the result is (1, 0, 0.82, 1).
std::optional<ColorRGBA> parseColor(const Tree& tree, std::optional<std::uint32_t> node) {
  if (!node) return std::nullopt;
  const auto channel = [&](Name name, float fallback) {
    return clampChannel(floatValue(tree, tree.firstChild(node, name)).value_or(fallback));
  };
  return ColorRGBA{channel(Name::r, defaultColor[0]), channel(Name::g, defaultColor[1]),
                   channel(Name::b, defaultColor[2]), channel(Name::a, defaultColor[3])};
}

using MaterialColors = std::map<std::string, ColorRGBA, std::less<>>;

// Collected before the first object is read, so a material may stand after the objects that use
// it. Of several coloured materials with the same id the last one counts; one without an id or a
// colour leaves the map as it is.
MaterialColors materialColors(const Tree& tree) {
  MaterialColors colors;
  for (const std::uint32_t material : tree.materials) {
    const Attributes* attributes = tree.attributesOf(material);
    if (attributes == nullptr || !attributes->id) continue;
    if (const std::optional<ColorRGBA> color =
            parseColor(tree, tree.firstChild(material, Name::color))) {
      colors.insert_or_assign(*attributes->id, *color);
    }
  }
  return colors;
}

std::optional<ColorRGBA> materialColor(const Tree& tree, std::uint32_t node,
                                       const MaterialColors& colors) {
  const Attributes* attributes = tree.attributesOf(node);
  if (attributes == nullptr) return std::nullopt;
  // materialid takes precedence by being present, not by being found: with materialid "9" unknown
  // and material "1" known, the result is none and the colour of the level above applies.
  const std::optional<std::string>& id =
      attributes->materialID ? attributes->materialID : attributes->material;
  if (!id) return std::nullopt;
  const auto found = colors.find(*id);
  return found == colors.end() ? std::nullopt : std::optional<ColorRGBA>(found->second);
}

// The node's own colour, else its material's, else the colour of the level above.
ColorRGBA resolvedColor(const Tree& tree, std::uint32_t node, const MaterialColors& colors,
                        const ColorRGBA& above) {
  if (const auto own = parseColor(tree, tree.firstChild(node, Name::color))) return *own;
  return materialColor(tree, node, colors).value_or(above);
}

}  // namespace

std::string_view localName(std::string_view name) noexcept {
  // Holds the last non-empty piece so far: "a::" splits into "a", "" and "", and gives "a". For
  // ":" it stays empty and the whole name is returned.
  std::string_view last;
  std::string_view rest = name;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view piece = rest.substr(0, colon);
    if (!piece.empty()) last = piece;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return last.empty() ? name : last;
}

std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document) {
  const Tree tree = parseTree(document);
  const MaterialColors colors = materialColors(tree);
  std::vector<GLBLoader::PrimitiveSoup> soups;
  for (const std::uint32_t object : tree.objects) {
    const ColorRGBA objectColor = resolvedColor(tree, object, colors, defaultColor);
    const std::optional<std::uint32_t> mesh = tree.firstChild(object, Name::mesh);
    if (!mesh) continue;
    // Positions stay aligned with the document's vertices: an incomplete vertex keeps its place
    // (as none), and the triangles that use it are skipped.
    std::vector<std::optional<Vec3f>> positions;
    // An empty positions vector would not tell the same thing, since incomplete vertices take up
    // places in it too.
    bool anyPosition = false;
    if (const std::optional<std::uint32_t> vertices = tree.firstChild(mesh, Name::vertices)) {
      tree.forEachChild(*vertices, Name::vertex, [&](std::uint32_t vertex) {
        // May be none; the three lookups below then give none as well, and the vertex counts as
        // incomplete.
        const std::optional<std::uint32_t> at = tree.firstChild(vertex, Name::coordinates);
        const std::optional<float> x = floatValue(tree, tree.firstChild(at, Name::x));
        const std::optional<float> y = floatValue(tree, tree.firstChild(at, Name::y));
        const std::optional<float> z = floatValue(tree, tree.firstChild(at, Name::z));
        if (x && y && z) {
          positions.push_back(Vec3f{*x, *y, *z});
          anyPosition = true;
        } else {
          positions.push_back(std::nullopt);
        }
      });
    }
    if (!anyPosition) continue;
    // The vertices have been read completely by now, so a mesh may list its volumes ahead of them.
    tree.forEachChild(*mesh, Name::volume, [&](std::uint32_t volume) {
      const ColorRGBA volumeColor = resolvedColor(tree, volume, colors, objectColor);
      tree.forEachChild(volume, Name::triangle, [&](std::uint32_t triangle) {
        std::array<Vec3f, 3> corners{};
        std::size_t k = 0;
        for (const Name corner : {Name::v1, Name::v2, Name::v3}) {
          const std::optional<std::int64_t> index =
              intValue(tree, tree.firstChild(triangle, corner));
          // The order of the tests matters: the index is known to exist and to lie in range before
          // it is converted and used. With three vertices, 0 to 2 pass and 3 is refused.
          if (!index || *index < 0 || *index >= static_cast<std::int64_t>(positions.size()) ||
              !positions[static_cast<std::size_t>(*index)]) {
            // Leaves the lambda, so this triangle alone is skipped. Nothing has been pushed for it
            // yet, as the soup is built after all three corners are found.
            return;
          }
          corners[k++] = *positions[static_cast<std::size_t>(*index)];
        }
        soups.push_back(polygonSoup({corners.begin(), corners.end()},
                                    resolvedColor(tree, triangle, colors, volumeColor)));
      });
    });
  }
  // Skipped parts raise no error by themselves; the document fails only if not one triangle is
  // left.
  if (soups.empty()) fail(AMFLoaderError::Case::noTrianglesFound);
  return soups;
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url) {
  return parsePrimitives(readModelFile(url, {"amf", maxFileBytes, modelResourceLimitKey}));
}

SurfaceVoxelizer::TriangleSoup joinedTriangleSoup(
    const std::vector<GLBLoader::PrimitiveSoup>& primitives) {
  SurfaceVoxelizer::TriangleSoup joined = joinSoups(primitives);
  // Callers may pass soups of their own, even an empty list, so the check in parsePrimitives does
  // not cover this. Two indices or fewer cannot form a triangle.
  if (joined.positions.empty() || joined.indices.size() <= 2) {
    fail(AMFLoaderError::Case::noTrianglesFound);
  }
  return joined;
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url) {
  return joinedTriangleSoup(loadPrimitives(url));
}

}  // namespace Tessaria::AMFLoader
