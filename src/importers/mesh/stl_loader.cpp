#include "importers/mesh/stl_loader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <numeric>

#include "core/ascii.hpp"
#include "core/byte_cursor.hpp"
#include "core/conversion_workers.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria {
namespace {

float parseNumber(std::string_view token) noexcept {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  float value = 0;
  if (readDecimal(token, value)) return value;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return 0;
  return value;
}

// The line separators of the ASCII reader: LF, CR, VT, FF, U+0085, U+2028, U+2029 (as UTF-8);
// returns the separator's length at `at`, or 0.
std::size_t separatorAt(std::string_view text, std::size_t at) noexcept {
  // The bytes that can begin a separator, looked up before the cases are told apart.
  static constexpr auto mayStart = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'\n', '\r', '\v', '\f', '\xC2', '\xE2'}) table[c] = true;
    return table;
  }();
  const char c = text[at];
  if (!mayStart[static_cast<unsigned char>(c)]) return 0;
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == '\xC2' && at + 1 < text.size() && text[at + 1] == '\x85') return 2;
  if (c == '\xE2' && at + 2 < text.size() && text[at + 1] == '\x80' &&
      (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// The number token at `p` (not empty), with `p` moved past it; parseNumber's value. A plain
// decimal after an optional "+" is read as it is scanned, with readDecimal's arithmetic;
// any other token goes to parseNumber whole.
float numberAt(const char*& p, const char* end) noexcept {
  const char* const start = p;
  float value = 0;
  const char* q = readDecimalPrefix(*p == '+' ? p + 1 : p, end, value);
  if (q != nullptr && (q == end || isBlank(*q))) {
    p = q;
    return value;
  }
  // The token's end, looked for from where the plain decimal stopped when there is one.
  if (q == nullptr) q = start;
  while (q != end && !isBlank(*q)) ++q;
  p = q;
  return parseNumber(std::string_view(start, static_cast<std::size_t>(q - start)));
}

// Handles one line of an ASCII file: a vertex line's position goes to `positions`. A vertex
// line's first token is "vertex" in any case, and three tokens follow it.
void readVertexLine(std::string_view line, std::vector<Vec3f>& positions) {
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p != end && isBlank(*p)) ++p;
  // The keyword first: most lines are not vertex lines and end here.
  if (end - p < 6) return;
  for (std::size_t i = 0; i < 6; ++i) {
    if (asciiLower(p[i]) != "vertex"[i]) return;
  }
  p += 6;
  if (p != end && !isBlank(*p)) return;
  float xyz[3];
  for (float& value : xyz) {
    while (p != end && isBlank(*p)) ++p;
    if (p == end) return;
    value = numberAt(p, end);
  }
  positions.push_back(STLLoader::stlPosition(xyz[0], xyz[1], xyz[2]));
}

// The positions of the vertex lines of `text`, in order. The list is reserved, once the first
// line has been read, for as many positions as the text holds at that line's length, so that it
// grows once or never: a vertex line takes at least 13 bytes, so the room stays below the text's
// size.
std::vector<Vec3f> vertexLinePositions(std::string_view text) {
  std::vector<Vec3f> positions;
  positions.reserve(std::min<std::size_t>(text.size() / 13 + 1, 32768));
  bool estimated = false;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    at = nextBreakCandidate(text, at);
    const std::size_t separator = at < text.size() ? separatorAt(text, at) : 1;
    if (separator == 0) {
      ++at;
      continue;
    }
    if (at > start) {
      readVertexLine(text.substr(start, at - start), positions);
      if (!estimated && positions.size() == 3) {
        estimated = true;
        positions.reserve(3 * (text.size() / at + 1));
        adviseHugePages(positions.data(), positions.capacity() * sizeof(Vec3f));
      }
    }
    at += separator;
    start = at;
  }
  return positions;
}

// Text of this size and more is read in parts of about `partBytes` on the conversion's workers
// (when there are several: on one the parts would only cost their joining); the parts are cut
// after a line feed (which always ends a line), at places that depend only on the text.
constexpr std::size_t parallelTextBytes = 4u << 20;
constexpr std::size_t partBytes = 1u << 20;

// Where the parts of a text begin, and its size last.
std::vector<std::size_t> lineFeedParts(std::string_view text) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t at = partBytes; at < text.size();) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos || feed + 1 == text.size()) break;
    cuts.push_back(feed + 1);
    at = feed + 1 + partBytes;
  }
  cuts.push_back(text.size());
  return cuts;
}

// Asks for huge pages under the reserved lists: most of a large file's read is the first touch
// of their pages.
void adviseListPages(TriangleSoup& soup) noexcept {
  adviseHugePages(soup.positions.data(), soup.positions.capacity() * sizeof(Vec3f));
  adviseHugePages(soup.indices.data(), soup.indices.capacity() * sizeof(std::uint32_t));
}

}  // namespace

namespace STLLoader {

Vec3f stlPosition(float x, float y, float z) noexcept { return {x, z, -y}; }

bool isASCIISTL(std::string_view data) {
  if (data.empty()) return false;
  std::string text = repairedUTF8(data.substr(0, std::min<std::size_t>(data.size(), 2048)));
  std::transform(text.begin(), text.end(), text.begin(), asciiLower);
  return text.starts_with("solid") && text.find("facet") != std::string::npos;
}

bool isBinarySTLSize(std::string_view data) {
  if (data.size() < 84) return false;
  const std::uint32_t count = loadLittleEndian<std::uint32_t>(data.data() + 80);
  return count != 0 && (data.size() - 84) / 50 >= count;
}

bool isExactBinarySTLSize(std::string_view data) {
  if (data.size() < 84) return false;
  const std::uint32_t count = loadLittleEndian<std::uint32_t>(data.data() + 80);
  return count != 0 && data.size() - 84 == 50 * static_cast<std::uint64_t>(count);
}

TriangleSoup readASCIISTL(std::string_view data) {
  // Valid text, nearly every file, is read where it lies; only damaged text is repaired first.
  std::string repaired;
  std::string_view text = data;
  if (!isASCIIText(data) && !isValidUTF8(data)) {
    repaired = repairedUTF8(data);
    text = repaired;
  }
  // Every three vertex lines in a row make a triangle, wherever the facet lines around them are:
  // the positions of all of them, a line's part after another's, and the last one or two dropped.
  TriangleSoup soup;
  if (text.size() < parallelTextBytes || conversionWorkerCount() < 2) {
    soup.positions = vertexLinePositions(text);
  } else {
    const std::vector<std::size_t> cuts = lineFeedParts(text);
    std::vector<std::vector<Vec3f>> parts(cuts.size() - 1);
    forEachConversionChunk(parts.size(), [&](std::size_t part) {
      parts[part] = vertexLinePositions(text.substr(cuts[part], cuts[part + 1] - cuts[part]));
    });
    std::vector<std::size_t> offsets{0};
    for (const std::vector<Vec3f>& part : parts) offsets.push_back(offsets.back() + part.size());
    const std::size_t count = offsets.back() - offsets.back() % 3;
    soup.positions.reserve(count);
    adviseHugePages(soup.positions.data(), soup.positions.capacity() * sizeof(Vec3f));
    soup.positions.resize(count);
    forEachConversionChunk(parts.size(), [&](std::size_t part) {
      const std::size_t begin = std::min(offsets[part], soup.positions.size());
      const std::size_t count = std::min(offsets[part + 1], soup.positions.size()) - begin;
      std::copy_n(parts[part].begin(), count, soup.positions.begin() + static_cast<std::ptrdiff_t>(begin));
      parts[part] = {};
    });
  }
  soup.positions.resize(soup.positions.size() - soup.positions.size() % 3);
  soup.indices.reserve(soup.positions.size());
  adviseHugePages(soup.indices.data(), soup.indices.capacity() * sizeof(std::uint32_t));
  soup.indices.resize(soup.positions.size());
  std::iota(soup.indices.begin(), soup.indices.end(), std::uint32_t{0});
  return soup;
}

std::optional<ColorRGBA> facetColor(std::uint16_t attribute, bool headerHasColorMarker) noexcept {
  if (attribute == 0) return std::nullopt;
  const auto field = [&](int shift) { return static_cast<float>((attribute >> shift) & 31) / 31; };
  if (headerHasColorMarker) return ColorRGBA{field(0), field(5), field(10), 1};
  if ((attribute & 0x8000) == 0) return std::nullopt;
  return ColorRGBA{field(10), field(5), field(0), 1};
}

TriangleSoup readBinarySTL(std::string_view data) {
  TriangleSoup soup;
  if (data.size() < 84) return soup;
  const std::uint64_t count = loadLittleEndian<std::uint32_t>(data.data() + 80);
  if ((data.size() - 84) / 50 < count) return soup;
  std::string header = repairedUTF8(data.substr(0, 80));
  std::transform(header.begin(), header.end(), header.begin(), asciiUpper);
  const bool marker = header.find("COLOR=") != std::string::npos;
  soup.positions.reserve(3 * count);
  soup.indices.reserve(3 * count);
  adviseListPages(soup);
  // The facets' colours, made only once a facet has one: before it every facet is white.
  std::vector<ColorRGBA> colors;
  bool anyColor = false;
  for (std::uint64_t facet = 0; facet < count; ++facet) {
    const std::size_t at = 84 + 50 * facet + 12;
    for (std::size_t corner = 0; corner < 3; ++corner) {
      const std::size_t vertex = at + 12 * corner;
      soup.indices.push_back(static_cast<std::int64_t>(soup.positions.size()));
      soup.positions.push_back(stlPosition(loadLittleEndian<float>(data.data() + vertex),
                                           loadLittleEndian<float>(data.data() + vertex + 4),
                                           loadLittleEndian<float>(data.data() + vertex + 8)));
    }
    const auto attribute = static_cast<std::uint16_t>(
        static_cast<unsigned char>(data[at + 36]) | static_cast<unsigned char>(data[at + 37]) << 8);
    const std::optional<ColorRGBA> color = facetColor(attribute, marker);
    if (color && !anyColor) {
      anyColor = true;
      colors.reserve(count);
      colors.assign(facet, ColorRGBA{1, 1, 1, 1});
    }
    if (anyColor) colors.push_back(color.value_or(ColorRGBA{1, 1, 1, 1}));
  }
  if (anyColor) {
    soup.coloring = SoupColoring::facet;
    soup.triangleColors = std::move(colors);
  }
  return soup;
}

TriangleSoup readSTL(std::string_view data) {
  if (isExactBinarySTLSize(data)) return readBinarySTL(data);
  if (isASCIISTL(data) || !isBinarySTLSize(data)) return readASCIISTL(data);
  return readBinarySTL(data);
}

}  // namespace STLLoader
}  // namespace Tessaria
