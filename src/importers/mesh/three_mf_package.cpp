// The package layer of the 3MF reader: ZIP entries, part paths, the root part, the part trees and
// the order of the whole import.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "core/utf8.hpp"
#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/three_mf_resolution.hpp"

namespace tessaria::ThreeMFLoader {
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
  std::size_t textBytes = 0;
  std::int64_t firstTriangleAt = -1;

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

// Expat refuses an element that repeats an attribute, so the attributes named below are found
// at most once each; only names without a namespace or prefix count, as in the tree's lookup.
void streamVertex(PartTree::VertexList& list, const XML_Char** attributes) {
  static constexpr std::string_view keys[] = {"x", "y", "z"};
  float xyz[3];
  int found = 0;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key(a[0]);
    for (int k = 0; k < 3; ++k) {
      if (key != keys[k]) continue;
      const std::optional<float> value = parseFiniteFloat(a[1]);
      if (!value) {
        list.complete = false;
        return;
      }
      xyz[k] = *value;
      found |= 1 << k;
      break;
    }
  }
  if (found != 7) {
    list.complete = false;
    return;
  }
  list.points.push_back({xyz[0], xyz[1], xyz[2]});
}

void streamTriangle(PartTree::TriangleList& list, const XML_Char** attributes) {
  static constexpr std::string_view keys[] = {"v1", "v2", "v3", "pid", "p1"};
  std::optional<std::int64_t> values[5];
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view key(a[0]);
    for (int k = 0; k < 5; ++k) {
      if (key != keys[k]) continue;
      values[k] = parseDecimalInteger(a[1]);
      break;
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (!values[k] || *values[k] < 0) {
      list.complete = false;
      return;
    }
  }
  list.triangles.push_back(
      {*values[0], *values[1], *values[2], values[3], values[4]});
}

// Room for as many triangles as the rest of the text holds at the length of the list's first
// `sample` (each takes at least 33 bytes), so that a large list grows once or never; at most the
// import's triangle cap, past which no mesh is placed.
constexpr std::size_t sample = 64;

void reserveTriangles(TreeBuilder& b, PartTree::TriangleList& list, std::int64_t first) {
  const std::int64_t at = XML_GetCurrentByteIndex(b.parser);
  if (first < 0 || at <= first || static_cast<std::size_t>(at) >= b.textBytes) return;
  const auto length = static_cast<std::size_t>(at - first);
  const std::size_t rest = b.textBytes - static_cast<std::size_t>(at);
  const std::size_t more = std::min(rest / 33, rest / std::max<std::size_t>(1, length / sample));
  list.triangles.reserve(list.triangles.size() + std::min(more, maxTriangles) + 1);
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
    if (list.triangles.empty()) b.firstTriangleAt = XML_GetCurrentByteIndex(b.parser);
    streamTriangle(list, attributes);
    if (list.triangles.size() == sample) reserveTriangles(b, list, b.firstTriangleAt);
  }
  return true;
}

void XMLCALL startElement(void* data, const XML_Char* qualified, const XML_Char** attributes) {
  TreeBuilder& b = *static_cast<TreeBuilder*>(data);
  // A vertex or triangle of the document's namespace, told by its whole name before the name is
  // split: the general path below streams it the same way.
  if (b.ignoredDepth == 0 && b.streamedDepth == 0 && !b.vertexName.empty()) {
    if (std::strcmp(qualified, b.vertexName.c_str()) == 0 && streamed(b, "vertex", attributes)) {
      return;
    }
    if (std::strcmp(qualified, b.triangleName.c_str()) == 0 &&
        streamed(b, "triangle", attributes)) {
      return;
    }
  }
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
    const std::string prefix =
        name.uri ? std::string(*name.uri) + fieldSeparator : std::string();
    b.vertexName = prefix + "vertex";
    b.triangleName = prefix + "triangle";
  }
  // Attribute keys: the local name, or prefix:local for a prefixed attribute.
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
  if (!b.hasRoot && name.local == "model") {
    for (const auto& [key, value] : b.attributes) {
      if (key != "requiredextensions") continue;
      std::string_view rest = value;
      while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t\n\r");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \t\n\r"), rest.size());
        if (!b.boundToProduction(rest.substr(0, end))) {
          b.unsupportedRequiredExtension = true;
          return b.stop();
        }
        rest.remove_prefix(end);
      }
    }
  }
  if (b.store.size() >= maxPartElements) {
    b.overLimit = true;
    return b.stop();
  }
  const std::uint32_t parent = b.stack.empty() ? XMLNodeStore::none : b.stack.back();
  const std::uint32_t node = b.store.add(parent, name.local, b.attributes);
  if (name.local == "item" || name.local == "component") {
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

XMLNodeStore parseTree(std::string_view bytes, PartTree* lists) {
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
  const XML_Status status =
      XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
  if (builder.unsupportedRequiredExtension) fail(Case::unsupportedRequiredExtension);
  if (builder.overLimit) throw BoundedImportZIP::ArchiveLimit();
  if (status != XML_STATUS_OK || builder.declaresEntities || !builder.hasRoot) {
    fail(Case::invalidModelXML);
  }
  return std::move(builder.store);
}

}  // namespace

XMLNodeStore parseXMLTree(std::string_view bytes) { return parseTree(bytes, nullptr); }

PartTree parsePartTree(std::string_view bytes) {
  PartTree part;
  part.tree = parseTree(bytes, &part);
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

}  // namespace tessaria::ThreeMFLoader
