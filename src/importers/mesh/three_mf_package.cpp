// The package layer of the 3MF reader: ZIP entries, part paths, the root part, the part trees and
// the order of the whole import.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

#include "core/utf8.hpp"
#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/three_mf_resolution.hpp"
#include "platform/cancellation.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::ThreeMFLoader {
namespace {

using Case = ThreeMFLoaderError::Case;

[[noreturn]] void fail(Case errorCase) { throw ThreeMFLoaderError(errorCase); }

// The separator expat puts between namespace, local name and prefix.
constexpr char fieldSeparator = '\x01';

struct NamespacedName {
  std::optional<std::string_view> uri;
  std::string_view local;
  std::string_view prefix;
};

NamespacedName splitName(std::string_view name) noexcept {
  const std::size_t first = name.find(fieldSeparator);
  if (first == std::string_view::npos) return {std::nullopt, name, {}};
  const std::string_view rest = name.substr(first + 1);
  const std::size_t second = rest.find(fieldSeparator);
  if (second == std::string_view::npos) return {name.substr(0, first), rest, {}};
  return {name.substr(0, first), rest.substr(0, second), rest.substr(second + 1)};
}

struct TreeBuilder : XMLParseState {
  // Set for model parts: mesh vertices and triangles go to `lists` instead of the tree.
  PartTree* lists = nullptr;
  std::size_t streamedElements = 0;
  // Inside a streamed element: its descendants are counted, not kept.
  std::int64_t streamedDepth = 0;
  // The list the last streamed element went to, with the node of its parent.
  std::uint32_t listParent = XMLNodeStore::none;
  void* list = nullptr;
  XMLNodeStore store;
  bool hasRoot = false;
  std::optional<std::string> documentNamespace;
  std::vector<std::uint32_t> stack;
  std::map<std::string, std::vector<std::string>, std::less<>> namespaceBindings;
  std::int64_t ignoredDepth = 0;
  bool unsupportedRequiredExtension = false;
  std::vector<std::string> keys;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  // The names expat gives the document namespace's "vertex" and "triangle" elements, set with the
  // root: nearly every element of a model part is one of them.
  std::string vertexName;
  std::string triangleName;
  // The size of the text and where the current triangle list's first triangle began, for the
  // room the list is given.
  std::string_view text;
  std::size_t textBytes = 0;
  std::int64_t firstTriangleAt = -1;
  // The bytes of the text that the scanner read in expat's place, before what expat is given now.
  std::size_t skipped = 0;
  // The last "vertices" or "triangles" node opened by an unprefixed start tag in the document's
  // default namespace, with the text offset just past that tag: a run the scanner may read.
  std::uint32_t runNode = XMLNodeStore::none;
  std::size_t runStart = 0;
  bool runOfVertices = false;

  bool boundToProduction(std::string_view prefix) const {
    const auto found = namespaceBindings.find(prefix);
    return found != namespaceBindings.end() && !found->second.empty() &&
           found->second.back() == productionNamespace;
  }
};

void XMLCALL startNamespace(void* data, const XML_Char* prefix, const XML_Char* uri) {
  TreeBuilder& b = *static_cast<TreeBuilder*>(data);
  b.namespaceBindings[prefix == nullptr ? "" : prefix].push_back(uri == nullptr ? "" : uri);
}

void XMLCALL endNamespace(void* data, const XML_Char* prefix) {
  TreeBuilder& b = *static_cast<TreeBuilder*>(data);
  const auto found = b.namespaceBindings.find(prefix == nullptr ? "" : prefix);
  if (found == b.namespaceBindings.end()) return;
  if (!found->second.empty()) found->second.pop_back();
  if (found->second.empty()) b.namespaceBindings.erase(found);
}

// The texts of an element's attributes of interest, by key index, and which of them it has. Plain
// fields and a mask: optional texts, written a field at a time and read back whole, stall on the
// stores.
// The texts are left unset until present (no clearing of every field for each element).
template <std::size_t N>
struct AttributeTexts {
  const char* data[N];
  std::size_t size[N];
  unsigned present = 0;
  // The values of texts that are plain digits, at most 18 of them, when the scanner read them.
  std::int64_t digits[N];
  unsigned plainDigits = 0;

  void set(std::size_t k, const char* begin, std::size_t length) noexcept {
    data[k] = begin;
    size[k] = length;
    present |= 1u << k;
  }
  std::string_view text(std::size_t k) const noexcept { return {data[k], size[k]}; }
};

// A vertex from the texts of its x, y and z; a vertex that lacks one or has one that is not a
// finite number makes the list incomplete and adds nothing.
void keepVertex(PartTree::VertexList& list, const AttributeTexts<3>& xyz) {
  float values[3];
  for (int k = 0; k < 3; ++k) {
    if (((xyz.present >> k) & 1u) == 0) {
      list.complete = false;
      return;
    }
    // Plain decimals inline, as parseFiniteFloat reads them first; the rest through it.
    if (readDecimal(xyz.text(k), values[k])) continue;
    const std::optional<float> value = parseFiniteFloat(xyz.text(k));
    if (!value) {
      list.complete = false;
      return;
    }
    values[k] = *value;
  }
  list.points.push_back({values[0], values[1], values[2]});
}

// parseDecimalInteger into `value`, with plain digits that cannot overflow (at most 18) read
// without its range check on every digit; false for what it refuses.
bool indexValue(std::string_view text, std::int64_t& value) noexcept {
  if (!text.empty() && text.size() <= 18) {
    std::int64_t digits = 0;
    bool plain = true;
    for (const char c : text) {
      const auto digit = static_cast<unsigned>(c) - unsigned{'0'};
      if (digit > 9) {
        plain = false;
        break;
      }
      digits = digits * 10 + static_cast<std::int64_t>(digit);
    }
    if (plain) {
      value = digits;
      return true;
    }
  }
  const std::optional<std::int64_t> parsed = parseDecimalInteger(text);
  if (parsed) value = *parsed;
  return parsed.has_value();
}

// A triangle from the texts of its v1, v2, v3, pid and p1.
void keepTriangle(PartTree::TriangleList& list, const AttributeTexts<5>& texts) {
  std::int64_t values[5] = {};
  unsigned read = 0;
  for (int k = 0; k < 5; ++k) {
    if (((texts.plainDigits >> k) & 1u) != 0) {
      values[k] = texts.digits[k];
      read |= 1u << k;
    } else if (((texts.present >> k) & 1u) != 0 && indexValue(texts.text(k), values[k])) {
      read |= 1u << k;
    }
  }
  if ((read & 7u) != 7u || values[0] < 0 || values[1] < 0 || values[2] < 0) {
    list.complete = false;
    return;
  }
  Triangle& t = list.triangles.emplace_back();
  t.v1 = values[0];
  t.v2 = values[1];
  t.v3 = values[2];
  if ((read & 8u) != 0) t.propertyID = values[3];
  if ((read & 16u) != 0) t.p1 = values[4];
}

// Expat refuses an element that repeats an attribute, so the attributes named below are found
// at most once each; only names without a namespace or prefix count, as in the tree's lookup.
template <std::size_t N>
void attributeTexts(const XML_Char** attributes, const std::string_view (&keys)[N],
                    AttributeTexts<N>& texts) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key(a[0]);
    for (std::size_t k = 0; k < N; ++k) {
      if (key != keys[k]) continue;
      texts.set(k, a[1], std::strlen(a[1]));
      break;
    }
  }
}

constexpr std::string_view vertexKeys[] = {"x", "y", "z"};
constexpr std::string_view triangleKeys[] = {"v1", "v2", "v3", "pid", "p1"};

void streamVertex(PartTree::VertexList& list, const XML_Char** attributes) {
  AttributeTexts<3> texts;
  attributeTexts(attributes, vertexKeys, texts);
  keepVertex(list, texts);
}

void streamTriangle(PartTree::TriangleList& list, const XML_Char** attributes) {
  AttributeTexts<5> texts;
  attributeTexts(attributes, triangleKeys, texts);
  keepTriangle(list, texts);
}

constexpr std::size_t sample = 64;
// The shortest vertex and triangle elements, `<vertex x="0" y="0" z="0"/>` and its like.
constexpr std::size_t leastVertex = 27;
constexpr std::size_t leastTriangle = 33;

// Room for as many elements as the rest of the text holds at the length of the list's first
// `sample` (each takes at least `least` bytes), so that a large list grows once or never; at most
// `cap` more.
template <typename T>
void reserveRoom(std::vector<T>& list, std::size_t textBytes, std::int64_t first, std::int64_t at,
                 std::size_t least, std::size_t cap) {
  if (first < 0 || at <= first || static_cast<std::size_t>(at) >= textBytes) return;
  const auto length = static_cast<std::size_t>(at - first);
  const std::size_t rest = textBytes - static_cast<std::size_t>(at);
  const std::size_t more = std::min(rest / least, rest / std::max<std::size_t>(1, length / sample));
  list.reserve(list.size() + std::min(more, cap) + 1);
  prefaultPages(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(T));
}

// The byte offset in the part's text of the event expat reports.
std::int64_t textOffset(const TreeBuilder& b) {
  return static_cast<std::int64_t>(b.skipped) + XML_GetCurrentByteIndex(b.parser);
}

void reserveTriangles(TreeBuilder& b, PartTree::TriangleList& list, std::int64_t first) {
  reserveRoom(list.triangles, b.textBytes, first, textOffset(b), leastTriangle, maxTriangles);
}

// Whether the element is streamed into a list (and then streams it).
bool streamed(TreeBuilder& b, std::string_view local, const XML_Char** attributes) {
  if (b.lists == nullptr || b.stack.empty()) return false;
  const bool vertex = local == "vertex";
  if (!vertex && local != "triangle") return false;
  const std::uint32_t parent = b.stack.back();
  if (b.store.name(parent) != (vertex ? "vertices" : "triangles")) return false;
  if (b.store.size() + b.streamedElements >= maxPartElements) {
    b.overLimit = true;
    b.stop();
    return true;
  }
  ++b.streamedElements;
  ++b.streamedDepth;
  if (parent != b.listParent) {
    b.listParent = parent;
    b.list = vertex ? static_cast<void*>(&b.lists->vertices[parent])
                    : static_cast<void*>(&b.lists->triangles[parent]);
  }
  if (vertex) {
    streamVertex(*static_cast<PartTree::VertexList*>(b.list), attributes);
  } else {
    auto& list = *static_cast<PartTree::TriangleList*>(b.list);
    if (list.triangles.empty()) b.firstTriangleAt = textOffset(b);
    streamTriangle(list, attributes);
    if (list.triangles.size() == sample) reserveTriangles(b, list, b.firstTriangleAt);
  }
  return true;
}

// Whether an unprefixed element here is in the document's namespace.
bool defaultIsDocumentNamespace(const TreeBuilder& b) {
  const auto found = b.namespaceBindings.find(std::string_view());
  if (found == b.namespaceBindings.end() || found->second.empty() || found->second.back().empty()) {
    return !b.documentNamespace;
  }
  return b.documentNamespace && found->second.back() == *b.documentNamespace;
}

// Notes a list node just opened when its start tag, as written, is `<vertices ...>` or
// `<triangles ...>` (no prefix, not empty) in the document's default namespace: its run of
// elements may then be read by scanRun.
void noteRun(TreeBuilder& b, std::uint32_t node) {
  const auto at = static_cast<std::size_t>(textOffset(b));
  const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(b.parser));
  if (at > b.text.size() || count > b.text.size() - at || count < 2) return;
  const std::string_view tag = b.text.substr(at, count);
  const bool vertices = b.store.name(node) == "vertices";
  const std::string_view name = vertices ? "<vertices" : "<triangles";
  if (!tag.starts_with(name) || tag.size() <= name.size() || tag[count - 2] == '/' ||
      (tag[name.size()] != '>' && !isXMLSpace(tag[name.size()])) ||
      !defaultIsDocumentNamespace(b)) {
    return;
  }
  b.runNode = node;
  b.runStart = at + count;
  b.runOfVertices = vertices;
}

// The index of a key the scanner knows, or -1: the vertex's x, y and z; the triangle's v1, v2, v3,
// pid and p1, then p2 and p3, which it reads past as the tree path does.
int runKey(bool vertices, std::string_view key) noexcept {
  if (vertices) return key.size() == 1 && key[0] >= 'x' && key[0] <= 'z' ? key[0] - 'x' : -1;
  if (key.size() == 2 && key[1] >= '1' && key[1] <= '3') {
    if (key[0] == 'v') return key[1] - '1';
    if (key[0] == 'p') return 4 + (key[1] - '1');
  }
  return key == "pid" ? 3 : -1;
}

void skipXMLSpace(const char*& p, const char* end) noexcept {
  while (p != end && isXMLSpace(*p)) ++p;
}

// Reads one quoted attribute value of a run element from `p` (at its quote) to just past its
// closing quote, into key `k` of `texts`; false at a byte the scanner does not take (a value of
// printable ASCII other than `<` and `&`) or at the end of the text.
template <bool vertices, std::size_t keyCount>
bool scanRunValue(const char*& p, const char* end, int k, AttributeTexts<keyCount>& texts) {
  const char quote = *p++;
  const char* const valueStart = p;
  // Digits first (nearly every value is only those), then the general check.
  // Unsigned, so that a longer run of digits (read the general way) wraps harmlessly.
  std::uint64_t digits = 0;
  for (unsigned digit = 0; p != end && (digit = static_cast<unsigned>(*p) - unsigned{'0'}) <= 9;
       ++p) {
    digits = digits * 10 + digit;
  }
  const char* const digitsEnd = p;
  while (p != end && *p != quote) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c > 0x7E || c == '<' || c == '&') return false;
    ++p;
  }
  if (p == end) return false;
  if (static_cast<std::size_t>(k) < keyCount) {
    texts.set(static_cast<std::size_t>(k), valueStart, static_cast<std::size_t>(p - valueStart));
    if (!vertices && digitsEnd == p && p != valueStart && p - valueStart <= 18) {
      texts.digits[k] = static_cast<std::int64_t>(digits);
      texts.plainDigits |= 1u << k;
    }
  }
  ++p;
  return true;
}

// Reads the attributes of one run element from just past its name to just past its `/>`: keys
// the scanner knows, each once, `=` and a quoted value; false at anything else.
template <bool vertices, std::size_t keyCount>
bool scanRunAttributes(const char*& p, const char* end, AttributeTexts<keyCount>& texts) {
  unsigned seen = 0;
  while (true) {
    const char* const before = p;
    skipXMLSpace(p, end);
    if (p == end) return false;
    if (*p == '/') {
      if (end - p < 2 || p[1] != '>') return false;
      p += 2;
      return true;
    }
    if (p == before) return false;
    const char* const keyStart = p;
    while (p != end && ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))) ++p;
    const int k =
        runKey(vertices, std::string_view(keyStart, static_cast<std::size_t>(p - keyStart)));
    if (k < 0 || ((seen >> k) & 1u) != 0) return false;
    seen |= 1u << k;
    skipXMLSpace(p, end);
    if (p == end || *p != '=') return false;
    ++p;
    skipXMLSpace(p, end);
    if (p == end || (*p != '"' && *p != '\'')) return false;
    if (!scanRunValue<vertices>(p, end, k, texts)) return false;
  }
}

// Reads the elements of the run opened by b.runNode from b.runStart, in expat's place: white space
// and empty `vertex` (or `triangle`) elements whose attributes are keys the scanner knows, each
// once, with values in single or double quotes of printable ASCII other than `<` and `&`. Returns
// the offset of the `</` that follows them, with the elements in the node's list and counted
// against the part's element budget; none, and nothing kept, at anything else (a reference, a
// comment, CDATA, a processing instruction, another element, a prefix, other bytes, the end of the
// text, the element budget), so that expat reads the same bytes the usual way.
template <typename List>
std::optional<std::size_t> scanRun(TreeBuilder& b, List& list) {
  constexpr bool vertices = std::is_same_v<List, PartTree::VertexList>;
  constexpr std::string_view element = vertices ? "vertex" : "triangle";
  constexpr std::size_t keyCount = vertices ? 3 : 5;
  const char* const begin = b.text.data();
  const char* const end = begin + b.text.size();
  const char* p = begin + b.runStart;
  const char* first = nullptr;
  std::size_t count = 0;
  while (true) {
    skipXMLSpace(p, end);
    if (end - p < 2 || *p != '<') return std::nullopt;
    if (p[1] == '/') break;
    if (count == 0) first = p;
    ++p;
    if (static_cast<std::size_t>(end - p) < element.size() ||
        std::memcmp(p, element.data(), element.size()) != 0) {
      return std::nullopt;
    }
    p += element.size();
    AttributeTexts<keyCount> texts;
    if (!scanRunAttributes<vertices>(p, end, texts)) return std::nullopt;
    if (b.store.size() + b.streamedElements + count >= maxPartElements) return std::nullopt;
    ++count;
    if constexpr (vertices) {
      keepVertex(list, texts);
      if (list.points.size() == sample) {
        reserveRoom(list.points, b.text.size(), first - begin, p - begin, leastVertex,
                    maxPartElements);
      }
    } else {
      keepTriangle(list, texts);
      if (list.triangles.size() == sample) {
        reserveRoom(list.triangles, b.text.size(), first - begin, p - begin, leastTriangle,
                    maxTriangles);
      }
    }
    if (count % 65536 == 0) checkCancellation();
  }
  b.streamedElements += count;
  return static_cast<std::size_t>(p - begin);
}

// Has the scanner read the run that b.runNode opened, when its start tag ended the piece expat was
// just given (at `pieceEnd`); the offset of the rest of the text expat is to be given, or none.
std::optional<std::size_t> readNotedRun(TreeBuilder& b, std::size_t pieceEnd) {
  const std::uint32_t node = b.runNode;
  b.runNode = XMLNodeStore::none;
  if (node == XMLNodeStore::none || b.runStart != pieceEnd || b.stack.empty() ||
      b.stack.back() != node) {
    return std::nullopt;
  }
  // The list exists only while it holds elements, as when expat streams them.
  const std::size_t before = b.streamedElements;
  const auto read = [&](auto& lists) {
    const std::optional<std::size_t> end = scanRun(b, lists[node]);
    if (!end || b.streamedElements == before) lists.erase(node);
    return end;
  };
  return b.runOfVertices ? read(b.lists->vertices) : read(b.lists->triangles);
}

// The offset just past the `>` after the next `<vertices` or `<triangles` from `from` (where a
// piece given to expat ends, so that a run's start tag may end it), or npos.
std::size_t nextPieceEnd(std::string_view text, std::size_t from) {
  while (true) {
    const std::size_t at = text.find('<', from);
    if (at == std::string_view::npos) return at;
    const std::string_view rest = text.substr(at + 1);
    if (rest.starts_with("vertices") || rest.starts_with("triangles")) {
      const std::size_t close = text.find('>', at);
      return close == std::string_view::npos ? close : close + 1;
    }
    from = at + 1;
  }
}

// A vertex or triangle of the document's namespace, told by its whole name before the name is
// split, is streamed as the general path would stream it; whether it was.
bool streamedByWholeName(TreeBuilder& b, const XML_Char* qualified, const XML_Char** attributes) {
  if (b.ignoredDepth != 0 || b.streamedDepth != 0 || b.vertexName.empty()) return false;
  if (std::strcmp(qualified, b.vertexName.c_str()) == 0 && streamed(b, "vertex", attributes)) {
    return true;
  }
  return std::strcmp(qualified, b.triangleName.c_str()) == 0 &&
         streamed(b, "triangle", attributes);
}

// The element's attributes as b.attributes, keyed by the local name, or prefix:local for a
// prefixed attribute.
void collectAttributes(TreeBuilder& b, const XML_Char** attributes) {
  b.keys.clear();
  b.attributes.clear();
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const NamespacedName key = splitName(a[0]);
    b.keys.push_back(key.prefix.empty() ? std::string(key.local)
                                        : std::string(key.prefix) + ":" + std::string(key.local));
  }
  std::size_t k = 0;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    b.attributes.emplace_back(b.keys[k++], a[1]);
  }
}

// Whether every extension the root `model` element requires is one the reader knows.
bool requiredExtensionsKnown(TreeBuilder& b) {
  for (const auto& [key, value] : b.attributes) {
    if (key != "requiredextensions") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t start = rest.find_first_not_of(" \t\n\r");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::size_t end = std::min(rest.find_first_of(" \t\n\r"), rest.size());
      if (!b.boundToProduction(rest.substr(0, end))) return false;
      rest.remove_prefix(end);
    }
  }
  return true;
}

// Keeps the production extension's path attribute of an `item` or `component` with its node.
void keepProductionPath(TreeBuilder& b, std::uint32_t node) {
  for (const auto& [prefix, uris] : b.namespaceBindings) {
    if (prefix.empty() || uris.empty() || uris.back() != productionNamespace) continue;
    const std::string key = prefix + ":path";
    const auto found = std::find_if(b.attributes.begin(), b.attributes.end(),
                                    [&](const auto& pair) { return pair.first == key; });
    if (found != b.attributes.end()) {
      b.store.setExtra(node, found->second);
      break;
    }
  }
}

void XMLCALL startElement(void* data, const XML_Char* qualified, const XML_Char** attributes) {
  TreeBuilder& b = *static_cast<TreeBuilder*>(data);
  if (streamedByWholeName(b, qualified, attributes)) return;
  const NamespacedName name = splitName(qualified);
  if (b.hasRoot) {
    const bool sameNamespace = name.uri.has_value() == b.documentNamespace.has_value() &&
                               (!name.uri || *name.uri == *b.documentNamespace);
    if (b.ignoredDepth > 0 || !sameNamespace) {
      ++b.ignoredDepth;
      return;
    }
    if (b.streamedDepth > 0) {
      if (b.store.size() + b.streamedElements >= maxPartElements) {
        b.overLimit = true;
        return b.stop();
      }
      ++b.streamedElements;
      ++b.streamedDepth;
      return;
    }
    if (streamed(b, name.local, attributes)) return;
  } else {
    if (name.uri) b.documentNamespace.emplace(*name.uri);
    const std::string prefix = name.uri ? std::string(*name.uri) + fieldSeparator : std::string();
    b.vertexName = prefix + "vertex";
    b.triangleName = prefix + "triangle";
  }
  collectAttributes(b, attributes);
  if (!b.hasRoot && name.local == "model" && !requiredExtensionsKnown(b)) {
    b.unsupportedRequiredExtension = true;
    return b.stop();
  }
  if (b.store.size() >= maxPartElements) {
    b.overLimit = true;
    return b.stop();
  }
  const std::uint32_t parent = b.stack.empty() ? XMLNodeStore::none : b.stack.back();
  const std::uint32_t node = b.store.add(parent, name.local, b.attributes);
  if (b.lists != nullptr && (name.local == "vertices" || name.local == "triangles"))
    noteRun(b, node);
  if (name.local == "item" || name.local == "component") keepProductionPath(b, node);
  b.hasRoot = true;
  b.stack.push_back(node);
}

void XMLCALL endElement(void* data, const XML_Char*) {
  TreeBuilder& b = *static_cast<TreeBuilder*>(data);
  if (b.ignoredDepth > 0) {
    --b.ignoredDepth;
  } else if (b.streamedDepth > 0) {
    --b.streamedDepth;
  } else if (!b.stack.empty()) {
    b.stack.pop_back();
  }
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

// The whole entry, in the pieces the ZIP reader hands over.
std::string readEntry(const BoundedImportZIP& zip, const BoundedImportZIP::Entry& entry) {
  std::string bytes;
  // The stated size was charged to the import's budget when the directory was read, and the
  // reader hands over no more than it.
  bytes.reserve(static_cast<std::size_t>(entry.expanded));
  prefaultPages(bytes.data(), bytes.capacity());
  zip.readEntry(entry, [&](std::string_view chunk) { bytes.append(chunk); });
  return bytes;
}

using EntryTable = std::map<std::string, const BoundedImportZIP::Entry*, std::less<>>;

std::string findModelPart(const EntryTable& entries, const BoundedImportZIP& zip) {
  if (const auto rels = entries.find("/_rels/.rels"); rels != entries.end()) {
    const std::optional<std::string> target =
        modelTargetFromRelationships(readEntry(zip, *rels->second));
    if (!target) fail(Case::missingModelPart);
    std::string path = normalizePartPath(*target);
    if (!entries.contains(path)) fail(Case::missingModelPart);
    return path;
  }
  std::optional<std::string> found;
  for (const auto& [path, entry] : entries) {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!lower.ends_with(".model")) continue;
    if (found) fail(Case::missingModelPart);
    found = path;
  }
  if (!found) fail(Case::missingModelPart);
  return *found;
}

}  // namespace

const char* ThreeMFLoaderError::keyOf(Case errorCase) noexcept {
  switch (errorCase) {
    case Case::invalidPackage:
      return "3mf.invalidPackage";
    case Case::missingReference:
      return "convert.3mfMissingReference";
    case Case::missingModelPart:
      return "3mf.missingModelPart";
    case Case::invalidModelXML:
      return "3mf.invalidModelXML";
    case Case::unsupportedRequiredExtension:
      return "convert.3mfRequiredExtension";
    case Case::noTrianglesFound:
      break;
  }
  return "3mf.noTriangles";
}

std::string normalizePartPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out;
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    // A piece whose escapes are broken or decode to bytes that are not UTF-8 stays as written.
    std::optional<std::string> escaped = percentDecoded(piece);
    std::string decoded =
        escaped && isValidUTF8(*escaped) ? std::move(*escaped) : std::string(piece);
    if (decoded.empty() || decoded == "." || decoded == ".." ||
        decoded.find_first_of("/\\") != std::string::npos) {
      fail(Case::invalidPackage);
    }
    out += '/';
    out += decoded;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

namespace {

XMLNodeStore parseTree(std::string_view bytes, PartTree* lists, bool scanRuns) {
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreateNS(nullptr, fieldSeparator));
  if (!parser) fail(Case::invalidModelXML);
  TreeBuilder builder;
  builder.lists = lists;
  builder.textBytes = bytes.size();
  installXMLRefusals(parser.get(), builder);
  XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  XML_SetNamespaceDeclHandler(parser.get(), startNamespace, endNamespace);
  builder.text = bytes;
  // A model part goes to expat in pieces that end after the start tags of its lists, so that the
  // scanner can read a run of vertices or triangles in expat's place; expat then goes on from the
  // run's closing tag (or from the piece's end, when the scanner gave up on the run).
  std::size_t given = 0;
  XML_Status status = XML_STATUS_OK;
  if (lists != nullptr && scanRuns) {
    for (std::size_t end = nextPieceEnd(bytes, 0); end != std::string_view::npos;
         end = nextPieceEnd(bytes, given)) {
      status =
          XML_Parse(parser.get(), bytes.data() + given, static_cast<int>(end - given), XML_FALSE);
      given = end;
      if (status != XML_STATUS_OK) break;
      if (const std::optional<std::size_t> rest = readNotedRun(builder, end)) {
        builder.skipped += *rest - end;
        given = *rest;
      }
    }
  }
  if (status == XML_STATUS_OK) {
    status = XML_Parse(parser.get(), bytes.data() + given, static_cast<int>(bytes.size() - given),
                       XML_TRUE);
  }
  if (builder.unsupportedRequiredExtension) fail(Case::unsupportedRequiredExtension);
  if (builder.overLimit) throw BoundedImportZIP::ArchiveLimit();
  if (status != XML_STATUS_OK || builder.declaresEntities || !builder.hasRoot) {
    fail(Case::invalidModelXML);
  }
  return std::move(builder.store);
}

}  // namespace

XMLNodeStore parseXMLTree(std::string_view bytes) { return parseTree(bytes, nullptr, false); }

PartTree parsePartTree(std::string_view bytes, bool scanRuns) {
  PartTree part;
  part.tree = parseTree(bytes, &part, scanRuns);
  return part;
}

std::optional<std::string> modelTargetFromRelationships(std::string_view bytes) {
  try {
    const XMLNodeStore tree = parseXMLTree(bytes);
    if (tree.name(tree.root()) != "Relationships") return std::nullopt;
    for (const std::uint32_t relationship : tree.children(tree.root(), "Relationship")) {
      const std::optional<std::string_view> type = tree.attribute(relationship, "Type");
      const std::optional<std::string_view> target = tree.attribute(relationship, "Target");
      if (type && target && type->find("/3dmodel") != std::string_view::npos) {
        return std::string(*target);
      }
    }
  } catch (const Error&) {
  }
  return std::nullopt;
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url) {
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  const BoundedImportZIP zip = BoundedImportZIP::open(url, budget);
  EntryTable entries;
  for (const BoundedImportZIP::Entry& entry : zip.entries()) {
    if (entry.isFolder()) continue;
    if (!entries.emplace(normalizePartPath(entry.path), &entry).second) {
      fail(Case::invalidPackage);
    }
  }
  const std::string rootPath = findModelPart(entries, zip);
  Resolution resolution(rootPath, [&](const std::string& path, bool root) {
    const auto entry = entries.find(path);
    if (entry == entries.end()) fail(Case::missingReference);
    return parseModelPart(readEntry(zip, *entry->second), root);
  });
  std::vector<GLBLoader::PrimitiveSoup> output = resolution.resolveRoot();
  if (output.empty()) fail(Case::noTrianglesFound);
  return output;
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url) {
  SurfaceVoxelizer::TriangleSoup soup = joinSoups(loadPrimitives(url));
  if (soup.positions.empty() || soup.indices.size() <= 2) fail(Case::noTrianglesFound);
  return soup;
}

}  // namespace Tessaria::ThreeMFLoader
