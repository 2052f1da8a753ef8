#include "importers/mesh/x3d_loader.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "importers/mesh/amf_loader.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/xml_node_store.hpp"
#include "platform/files.hpp"

namespace tessaria::X3DLoader {
namespace {

using Case = X3DLoaderError::Case;

[[noreturn]] void limit() { throw GLTFPackageResources::ResourceLimit(); }

struct TreeBuilder : XMLParseState {
  XMLNodeStore store;
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
};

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

XMLNodeStore parseTree(std::string_view document) {
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw X3DLoaderError(Case::invalidXML);
  TreeBuilder builder;
  installXMLRefusals(parser.get(), builder);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  const XML_Status status =
      XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE);
  if (builder.overLimit) limit();
  if (status != XML_STATUS_OK || builder.declaresEntities || builder.store.empty()) {
    throw X3DLoaderError(Case::invalidXML);
  }
  return std::move(builder.store);
}

// The budgets of one import: the bytes of the records, charged polygon by polygon before each is
// built, and the numbers read from lists (a text holds at most half its bytes in numbers, but one
// list may be read once for every Shape around it).
struct Budget {
  std::int64_t remaining = 0;
  std::int64_t numbers = maxNumbers;

  void charge(std::int64_t corners) {
    const std::int64_t cost = 656 + 16 * corners + 24 * (corners - 2);
    if (cost > remaining) limit();
    remaining -= cost;
  }
  void countNumber() {
    if (--numbers < 0) limit();
  }
};

bool isListSeparator(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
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

// The numbers of a float list in triples; one or two left over are dropped.
std::vector<Vec3f> floatTriples(std::optional<std::string_view> text, Budget& budget) {
  std::vector<float> values;
  if (text) {
    forEachToken(*text, budget, [&](std::string_view token) {
      if (const std::optional<float> value = parseCFloat(token)) values.push_back(*value);
    });
  }
  std::vector<Vec3f> triples;
  triples.reserve(values.size() / 3);
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    triples.push_back({values[i], values[i + 1], values[i + 2]});
  }
  return triples;
}

std::vector<std::int64_t> integers(std::optional<std::string_view> text, Budget& budget) {
  std::vector<std::int64_t> values;
  if (text) {
    forEachToken(*text, budget, [&](std::string_view token) {
      if (const std::optional<std::int64_t> value = parseDecimalInteger(token)) {
        values.push_back(*value);
      }
    });
  }
  return values;
}

float unitClamped(float value) noexcept {
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0f, 1.0f);
}

ColorRGBA materialColor(const XMLNodeStore& tree, std::uint32_t shape, Budget& budget) {
  const std::optional<std::uint32_t> material = tree.firstDescendant(shape, "Material");
  if (!material) return defaultImportColor;
  const std::vector<Vec3f> diffuse =
      floatTriples(tree.attribute(*material, "diffuseColor"), budget);
  if (diffuse.empty()) return defaultImportColor;
  return {unitClamped(diffuse[0].x), unitClamped(diffuse[0].y), unitClamped(diffuse[0].z), 1};
}

void appendFaceSet(const XMLNodeStore& tree, std::uint32_t faceSet, const ColorRGBA& material,
                   Budget& budget, std::vector<GLBLoader::PrimitiveSoup>& records) {
  const std::optional<std::uint32_t> coordinate = tree.firstChild(faceSet, "Coordinate");
  if (!coordinate) return;
  const std::vector<Vec3f> positions = floatTriples(tree.attribute(*coordinate, "point"), budget);
  if (positions.empty()) return;
  std::optional<std::vector<ColorRGBA>> colors;
  if (const std::optional<std::uint32_t> color = tree.firstChild(faceSet, "Color")) {
    if (const std::optional<std::string_view> text = tree.attribute(*color, "color")) {
      colors.emplace();
      for (const Vec3f& c : floatTriples(text, budget)) colors->push_back({c.x, c.y, c.z, 1});
    }
  }
  if (colors && colors->empty()) colors.reset();
  bool perVertex = true;
  if (const std::optional<std::string_view> mode = tree.attribute(faceSet, "colorPerVertex")) {
    std::string lower(*mode);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    perVertex = lower != "false";
  }
  const std::vector<std::int64_t> colorIndex =
      integers(tree.attribute(faceSet, "colorIndex"), budget);
  const std::vector<std::int64_t> coordIndex =
      integers(tree.attribute(faceSet, "coordIndex"), budget);
  const auto positionCount = static_cast<std::int64_t>(positions.size());

  std::size_t polygon = 0;
  std::size_t start = 0;
  while (start < coordIndex.size()) {
    std::size_t end = start;
    while (end < coordIndex.size() && coordIndex[end] != -1) ++end;
    if (end > start) {
      const std::size_t j = polygon++;
      const std::span<const std::int64_t> corners(coordIndex.data() + start, end - start);
      const bool usable = corners.size() >= 3 &&
                          std::all_of(corners.begin(), corners.end(),
                                      [&](std::int64_t k) { return k >= 0 && k < positionCount; });
      if (usable) {
        budget.charge(static_cast<std::int64_t>(corners.size()));
        ColorRGBA color = material;
        if (colors && perVertex) {
          ColorRGBA sum{0, 0, 0, 0};
          int counted = 0;
          for (const std::int64_t k : corners) {
            if (k >= static_cast<std::int64_t>(colors->size())) continue;
            for (std::size_t c = 0; c < 4; ++c) sum[c] += (*colors)[static_cast<std::size_t>(k)][c];
            ++counted;
          }
          if (counted > 0) {
            for (std::size_t c = 0; c < 4; ++c) color[c] = sum[c] / static_cast<float>(counted);
          }
        } else if (colors) {
          const std::int64_t c =
              j < colorIndex.size() ? colorIndex[j] : static_cast<std::int64_t>(j);
          if (c >= 0 && c < static_cast<std::int64_t>(colors->size())) {
            color = (*colors)[static_cast<std::size_t>(c)];
          }
        }
        std::vector<Vec3f> points;
        points.reserve(corners.size());
        for (const std::int64_t k : corners)
          points.push_back(positions[static_cast<std::size_t>(k)]);
        records.push_back(polygonSoup(std::move(points), color));
      }
    }
    start = end + 1;
  }
}

}  // namespace

std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document) {
  if (static_cast<std::int64_t>(document.size()) > maxFileBytes) limit();
  const XMLNodeStore tree = parseTree(document);
  Budget budget{memoryBudget - 2 * static_cast<std::int64_t>(document.size()), maxNumbers};
  std::vector<GLBLoader::PrimitiveSoup> records;
  for (const std::uint32_t shape : tree.descendants(tree.root(), "Shape")) {
    const ColorRGBA material = materialColor(tree, shape, budget);
    for (const std::uint32_t faceSet : tree.descendants(shape, "IndexedFaceSet")) {
      appendFaceSet(tree, faceSet, material, budget, records);
    }
  }
  if (records.empty()) throw X3DLoaderError(Case::noTrianglesFound);
  return records;
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url) {
  std::string bytes;
  try {
    bytes = readFileBytes(url, static_cast<std::size_t>(maxFileBytes));
  } catch (const LimitError&) {
    limit();
  }
  return parsePrimitives(bytes);
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url) {
  return joinSoups(loadPrimitives(url));
}

}  // namespace tessaria::X3DLoader
