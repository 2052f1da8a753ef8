#include "importers/mesh/off_loader.hpp"

#include <algorithm>
#include <optional>

#include "core/model_file.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"

namespace tessaria::OFFLoader {
namespace {

using Case = OFFLoaderError::Case;

[[noreturn]] void fail(Case errorCase) { throw OFFLoaderError(errorCase); }
[[noreturn]] void limit() { throw GLTFPackageResources::ResourceLimit(); }

// The length of the line break at `at` (0 when there is none): LF, VT, FF, CR, CR LF, and in
// UTF-8 U+0085, U+2028, U+2029.
std::size_t breakLength(std::string_view text, std::size_t at) noexcept {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
    return 2;
  }
  if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto d = static_cast<unsigned char>(text[at + 2]);
    if (d == 0xA8 || d == 0xA9) return 3;
  }
  return 0;
}

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// The tokens of one content line, one after another.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : rest_(line) {}

  std::optional<std::string_view> next() noexcept {
    while (!rest_.empty() && isBlank(rest_.front())) rest_.remove_prefix(1);
    if (rest_.empty()) return std::nullopt;
    std::size_t end = 0;
    while (end < rest_.size() && !isBlank(rest_[end])) ++end;
    const std::string_view token = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return token;
  }
  // What follows the last token taken.
  std::string_view rest() const noexcept { return rest_; }

 private:
  std::string_view rest_;
};

// A position in the text that moves from content line to content line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // The next content line: cut at "#", leading blanks dropped, not empty.
  std::optional<std::string_view> next() noexcept {
    while (at_ < text_.size()) {
      std::size_t end = at_;
      std::size_t length = 0;
      while ((end = nextBreakCandidate(text_, end)) < text_.size() &&
             (length = breakLength(text_, end)) == 0) {
        ++end;
      }
      std::string_view line = text_.substr(at_, end - at_);
      at_ = end + length;
      line = line.substr(0, line.find('#'));
      while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
      if (!line.empty()) return line;
    }
    return std::nullopt;
  }
  std::size_t remainingBytes() const noexcept { return text_.size() - at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<std::int64_t> integerToken(Tokens& tokens) {
  const std::optional<std::string_view> token = tokens.next();
  if (!token) return std::nullopt;
  // Short runs of digits, nearly every index and count, without the general reader's checks.
  if (token->size() <= 18) {
    std::int64_t value = 0;
    std::size_t k = 0;
    for (; k < token->size() && (*token)[k] >= '0' && (*token)[k] <= '9'; ++k) {
      value = value * 10 + ((*token)[k] - '0');
    }
    if (k == token->size()) return value;
  }
  return parseDecimalInteger(*token);
}

std::optional<float> numberToken(Tokens& tokens) {
  const std::optional<std::string_view> token = tokens.next();
  return token ? parseFiniteFloat(*token) : std::nullopt;
}

// r, g, b and an optional a from the tokens left on a line; none unless r, g and b are numbers.
std::optional<ColorRGBA> colorTokens(Tokens& tokens) {
  const std::optional<float> r = numberToken(tokens);
  const std::optional<float> g = r ? numberToken(tokens) : std::nullopt;
  const std::optional<float> b = g ? numberToken(tokens) : std::nullopt;
  if (!b) return std::nullopt;
  const float largest = std::max({*r, *g, *b});
  const float a = numberToken(tokens).value_or(largest > 1 ? 255.0f : 1.0f);
  ColorRGBA color{*r, *g, *b, a};
  if (std::max(largest, a) > 1) {
    for (float& channel : color) channel /= 255.0f;
  }
  for (float& channel : color) channel = std::clamp(channel, 0.0f, 1.0f);
  return color;
}

struct Header {
  bool colored = false;
  std::int64_t vertices = 0;
  std::int64_t faces = 0;
};

Header readHeader(Lines& lines) {
  const std::optional<std::string_view> first = lines.next();
  if (!first) fail(Case::invalidHeader);
  Tokens headerTokens(*first);
  const std::optional<std::string_view> magic = headerTokens.next();
  if (!magic || (*magic != "OFF" && *magic != "COFF")) fail(Case::invalidHeader);
  Header header;
  header.colored = *magic == "COFF";
  // The counts stand on the header line when three more tokens follow, else on the next line.
  Tokens lookAhead = headerTokens;
  const bool onHeaderLine = lookAhead.next() && lookAhead.next() && lookAhead.next();
  std::string_view countsLine = headerTokens.rest();
  if (!onHeaderLine) {
    const std::optional<std::string_view> next = lines.next();
    if (!next) fail(Case::invalidCounts);
    countsLine = *next;
  }
  Tokens counts(countsLine);
  std::int64_t values[3] = {};
  for (std::int64_t& value : values) {
    const std::optional<std::int64_t> count = integerToken(counts);
    if (!count || *count < 0) fail(Case::invalidCounts);
    value = *count;
  }
  header.vertices = values[0];
  header.faces = values[1];
  return header;
}

// Checks every face line against the vertex count and charges its corners to the budget, without
// allocating anything; returns the number of triangles the faces make.
std::int64_t validate(Lines lines, const Header& header, std::int64_t budget, bool soupBudget) {
  if (lines.remainingBytes() < static_cast<std::uint64_t>(header.vertices)) {
    fail(Case::invalidVertex);
  }
  for (std::int64_t v = 0; v < header.vertices; ++v) {
    if (!lines.next()) fail(Case::invalidVertex);
  }
  if (lines.remainingBytes() < static_cast<std::uint64_t>(header.faces)) fail(Case::invalidFace);
  if (header.faces == 0) return 0;
  std::int64_t triangles = 0;
  budget -= 656 * header.faces;
  const std::int64_t c1 = soupBudget ? 32 : 16;
  const std::int64_t c2 = soupBudget ? 48 : 24;
  for (std::int64_t f = 0; f < header.faces; ++f) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) fail(Case::invalidFace);
    Tokens tokens(*line);
    const std::optional<std::int64_t> n = integerToken(tokens);
    if (!n || *n < 3) fail(Case::invalidFace);
    if (tokens.rest().size() < static_cast<std::uint64_t>(*n)) fail(Case::invalidFace);
    if (*n > budget / c1 || *n - 2 > (budget - *n * c1) / c2) limit();
    budget -= *n * c1 + (*n - 2) * c2;
    triangles += *n - 2;
    for (std::int64_t k = 0; k < *n; ++k) {
      const std::optional<std::int64_t> index = integerToken(tokens);
      if (!index || *index < 0 || *index >= header.vertices) fail(Case::invalidFace);
    }
  }
  return triangles;
}

}  // namespace

const char* OFFLoaderError::keyOf(Case errorCase) noexcept {
  switch (errorCase) {
    case Case::invalidHeader:
      return "off.invalidHeader";
    case Case::invalidCounts:
      return "off.invalidCounts";
    case Case::invalidVertex:
      return "off.invalidVertex";
    case Case::invalidFace:
      return "off.invalidFace";
    case Case::noTrianglesFound:
      break;
  }
  return "off.noTriangles";
}

std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view bytes, bool soupBudget) {
  if (static_cast<std::int64_t>(bytes.size()) > maxFileBytes) limit();
  if (!isValidUTF8(bytes)) fail(Case::invalidHeader);
  bytes = withoutByteOrderMark(bytes);

  Lines lines(bytes);
  const Header header = readHeader(lines);
  const auto textBytes = static_cast<std::int64_t>(bytes.size());
  if (textBytes > 2 * maxFileBytes) limit();
  std::int64_t budget = memoryBudget - 2 * textBytes;
  if (header.vertices > budget / 16) limit();
  budget -= 16 * header.vertices;
  if (header.colored) {
    if (header.vertices > budget / 32) limit();
    budget -= 32 * header.vertices;
  }
  if (header.faces > budget / 656) limit();
  const std::int64_t triangles = validate(lines, header, budget, soupBudget);

  // One record for all faces: the vertex list, each face's fan over its vertex indices, each
  // face's colour on its triangles.
  const auto vertexCount = static_cast<std::size_t>(header.vertices);
  FacetRecord record;
  std::vector<Vec3f>& positions = record.positions();
  positions.reserve(vertexCount);
  std::vector<std::optional<ColorRGBA>> colors;
  if (header.colored) colors.reserve(vertexCount);
  for (std::size_t v = 0; v < vertexCount; ++v) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) fail(Case::invalidVertex);
    Tokens tokens(*line);
    const std::optional<float> x = numberToken(tokens);
    const std::optional<float> y = x ? numberToken(tokens) : std::nullopt;
    const std::optional<float> z = y ? numberToken(tokens) : std::nullopt;
    if (!z) fail(Case::invalidVertex);
    positions.push_back({*x, *y, *z});
    if (header.colored) colors.push_back(colorTokens(tokens));
  }

  record.reserveTriangles(static_cast<std::size_t>(triangles));
  std::vector<std::uint32_t> corners;
  for (std::int64_t f = 0; f < header.faces; ++f) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) fail(Case::invalidFace);
    Tokens tokens(*line);
    const std::optional<std::int64_t> n = integerToken(tokens);
    if (!n || *n < 3) fail(Case::invalidFace);
    corners.clear();
    ColorRGBA sum{0, 0, 0, 0};
    int colored = 0;
    for (std::int64_t k = 0; k < *n; ++k) {
      const std::optional<std::int64_t> index = integerToken(tokens);
      if (!index || *index < 0 || *index >= header.vertices) fail(Case::invalidFace);
      const auto at = static_cast<std::size_t>(*index);
      corners.push_back(static_cast<std::uint32_t>(at));
      if (header.colored && colors[at]) {
        for (std::size_t c = 0; c < 4; ++c) sum[c] += (*colors[at])[c];
        ++colored;
      }
    }
    ColorRGBA color = defaultImportColor;
    if (const std::optional<ColorRGBA> own = colorTokens(tokens)) {
      color = *own;
    } else if (colored > 0) {
      for (std::size_t c = 0; c < 4; ++c) color[c] = sum[c] / static_cast<float>(colored);
    }
    for (std::size_t i = 2; i < corners.size(); ++i) {
      record.addTriangle(corners[0], corners[i - 1], corners[i], color);
    }
  }
  std::vector<GLBLoader::PrimitiveSoup> records;
  if (record.triangleCount() > 0) records.push_back(record.take());
  if (records.empty()) fail(Case::noTrianglesFound);
  return records;
}

std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url,
                                                     bool soupBudget) {
  return parsePrimitives(
      readModelFile(url, {"off", static_cast<std::size_t>(maxFileBytes), modelResourceLimitKey}),
      soupBudget);
}

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url) {
  return joinSoups(loadPrimitives(url, true));
}

}  // namespace tessaria::OFFLoader
