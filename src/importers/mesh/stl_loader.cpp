#include "importers/mesh/stl_loader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "core/ascii.hpp"
#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "platform/heap_memory.hpp"

namespace tessaria {
namespace {

float parseNumber(std::string_view token) noexcept {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  float value = 0;
  if (readShortDecimal(token, value)) return value;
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

// The number token at `p` (not empty), with `p` moved past it; parseNumber's value. A short
// decimal after an optional "+" is read as it is scanned, with readShortDecimal's arithmetic;
// any other token goes to parseNumber whole.
float numberAt(const char*& p, const char* end) noexcept {
  const char* const start = p;
  float value = 0;
  const char* q = readShortDecimalPrefix(*p == '+' ? p + 1 : p, end, value);
  if (q != nullptr && (q == end || isBlank(*q))) {
    p = q;
    return value;
  }
  // The token's end, looked for from where the short decimal stopped when there is one.
  if (q == nullptr) q = start;
  while (q != end && !isBlank(*q)) ++q;
  p = q;
  return parseNumber(std::string_view(start, static_cast<std::size_t>(q - start)));
}

// Handles one line of an ASCII file: a vertex line's position goes to `pending`. A vertex line's
// first token is "vertex" in any case, and three tokens follow it.
void readVertexLine(std::string_view line, TriangleSoup& soup, Vec3f* pending, int& pendingCount) {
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
  pending[pendingCount++] = STLLoader::stlPosition(xyz[0], xyz[1], xyz[2]);
  if (pendingCount < 3) return;
  for (int i = 0; i < 3; ++i) {
    soup.indices.push_back(static_cast<std::uint32_t>(soup.positions.size()));
    soup.positions.push_back(pending[i]);
  }
  pendingCount = 0;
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
  TriangleSoup soup;
  soup.positions.reserve(32768);
  soup.indices.reserve(32768);
  Vec3f pending[3];
  int pendingCount = 0;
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
      readVertexLine(text.substr(start, at - start), soup, pending, pendingCount);
      // Room for as many triangles as the text holds at the first one's length, so that the
      // lists of a large file grow once or never. Three vertex lines take at least 38 bytes, so
      // the room (48 bytes a triangle) stays below 1.3 times the text's size.
      if (!estimated && soup.positions.size() == 3) {
        estimated = true;
        const std::size_t triangles = text.size() / at + 1;
        soup.positions.reserve(3 * triangles);
        soup.indices.reserve(3 * triangles);
        adviseListPages(soup);
      }
    }
    at += separator;
    start = at;
  }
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
}  // namespace tessaria
