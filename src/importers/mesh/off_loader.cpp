#include "importers/mesh/off_loader.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/model_file.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/mesh_number_text.hpp"

namespace Tessaria::OFFLoader {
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
  // The next token as a decimal integer into `value`: a run of at most 18 digits is read as it
  // is scanned (nearly every index and count), any other token by the general reader. False, and
  // `value` unspecified, for a token that is no integer or no token. (A flag and an out value, not
  // an optional: the hot loops then keep the value in a register.)
  bool nextInteger(std::int64_t& value) noexcept {
    const char* p = rest_.data();
    const char* const end = p + rest_.size();
    while (p != end && isBlank(*p)) ++p;
    const char* const start = p;
    std::uint64_t digits = 0;
    p = addDecimalDigits(p, end, digits);
    if (p != start && p - start <= 18 && (p == end || isBlank(*p))) {
      value = static_cast<std::int64_t>(digits);
      rest_ = std::string_view(p, static_cast<std::size_t>(end - p));
      return true;
    }
    rest_ = std::string_view(start, static_cast<std::size_t>(end - start));
    const std::optional<std::string_view> token = next();
    const std::optional<std::int64_t> read = token ? parseDecimalInteger(*token) : std::nullopt;
    if (read) value = *read;
    return read.has_value();
  }
  // The next token into `value` when it is a plain decimal (readDecimalPrefix), read as it is
  // scanned; false, nothing taken, for any other token or none.
  bool nextDecimal(float& value) noexcept {
    const char* p = rest_.data();
    const char* const end = p + rest_.size();
    while (p != end && isBlank(*p)) ++p;
    if (p == end) return false;
    const char* const stop = readDecimalPrefix(p, end, value);
    if (stop == nullptr || (stop != end && !isBlank(*stop))) return false;
    rest_ = std::string_view(stop, static_cast<std::size_t>(end - stop));
    return true;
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
  // Where the next line begins, and the text's end, for a reader that takes a line itself
  // (plainFaceLine, plainVertexLine) and then moves on past it.
  const char* position() const noexcept { return text_.data() + at_; }
  const char* end() const noexcept { return text_.data() + text_.size(); }
  void moveTo(const char* next) noexcept { at_ = static_cast<std::size_t>(next - text_.data()); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

const char* skipBlanks(const char* p, const char* end) noexcept {
  while (p != end && isBlank(*p)) ++p;
  return p;
}

// Where the line after `p` begins when only blanks are left of the line at `p` and it ends in LF,
// CR LF or CR; null otherwise.
const char* plainLineEnd(const char* p, const char* end) noexcept {
  p = skipBlanks(p, end);
  if (p == end) return nullptr;
  if (*p == '\n') return p + 1;
  if (*p != '\r') return nullptr;
  return p + 1 != end && p[1] == '\n' ? p + 2 : p + 1;
}

inline constexpr std::uint64_t plainFaceCorners = 16;

// A run of at most 18 digits at `p` into `value`, followed by a blank or the line's end; null for
// anything else.
const char* plainInteger(const char* p, const char* end, std::uint64_t& value) noexcept {
  value = 0;
  const char* const stop = addDecimalDigits(p, end, value);
  if (stop == p || stop - p > 18 || stop == end) return nullptr;
  return isBlank(*stop) || *stop == '\n' || *stop == '\r' ? stop : nullptr;
}

// A face line as nearly every file writes it, read straight from the text: at most
// `plainFaceCorners` corners, their count and indices as plain digits between blanks, nothing
// after them before LF or CR LF, each index below `vertices`. The corners go to `corners` and
// their number to `count`; the result is where the next line begins.
// Null, with nothing taken, for any other line (a comment, a colour, another break, a fault): the
// general path reads that one the same way it would read this.
const char* plainFaceLine(const char* p, const char* end, std::int64_t vertices,
                          std::array<std::uint32_t, plainFaceCorners>& corners,
                          std::size_t& count) noexcept {
  std::uint64_t n = 0;
  p = plainInteger(skipBlanks(p, end), end, n);
  if (p == nullptr || n < 3 || n > plainFaceCorners) return nullptr;
  for (std::uint64_t k = 0; k < n; ++k) {
    const char* const start = skipBlanks(p, end);
    if (start == p) return nullptr;
    std::uint64_t index = 0;
    p = plainInteger(start, end, index);
    if (p == nullptr || index >= static_cast<std::uint64_t>(vertices)) return nullptr;
    corners[k] = static_cast<std::uint32_t>(index);
  }
  count = n;
  return plainLineEnd(p, end);
}

// A vertex line of three plain decimals (readDecimalPrefix) between blanks and nothing after them
// before LF or CR LF, read straight from the text into `position`; the result is where the next
// line begins. Null, `position` unspecified, for any other line, which the general path reads.
const char* plainVertexLine(const char* p, const char* end, Vec3f& position) noexcept {
  p = skipBlanks(p, end);
  for (float* coordinate : {&position.x, &position.y, &position.z}) {
    const char* const start = p;
    if (start == end) return nullptr;
    p = readDecimalPrefix(start, end, *coordinate);
    if (p == nullptr || p == end || !(isBlank(*p) || *p == '\n' || *p == '\r')) return nullptr;
    if (coordinate != &position.z) {
      const char* const after = p;
      p = skipBlanks(p, end);
      if (p == after) return nullptr;
    }
  }
  return plainLineEnd(p, end);
}

// The next token as a finite number into `value`; false for no token or another one. A plain
// decimal, nearly every coordinate, is read as it is scanned (parseFiniteFloat reads it the same
// way).
bool numberToken(Tokens& tokens, float& value) {
  if (tokens.nextDecimal(value)) return true;
  const std::optional<std::string_view> token = tokens.next();
  if (!token) return false;
  const std::optional<float> read = parseFiniteFloat(*token);
  if (read) value = *read;
  return read.has_value();
}

std::optional<float> numberToken(Tokens& tokens) {
  float value = 0;
  return numberToken(tokens, value) ? std::optional<float>(value) : std::nullopt;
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
    if (!counts.nextInteger(value) || value < 0) fail(Case::invalidCounts);
  }
  header.vertices = values[0];
  header.faces = values[1];
  return header;
}

// One vertex line's numbers: x, y and z, and with "COFF" the colour after them or none; false
// for a line without three numbers.
bool readVertexLine(std::string_view line, const Header& header, Vec3f& p,
                    std::optional<ColorRGBA>& color) {
  Tokens tokens(line);
  if (!numberToken(tokens, p.x) || !numberToken(tokens, p.y) || !numberToken(tokens, p.z)) {
    return false;
  }
  if (header.colored) color = colorTokens(tokens);
  return true;
}

// The vertex list's positions and, with "COFF", colours, read from its V lines, which must all
// be there (else invalidVertex at once). A line without three numbers fails the read only after
// the faces are checked (false here), so that a face fault is found first. (Read in parts on the
// conversion's workers, the lines would need a pass to find where the parts begin, which costs
// more than the face pass that follows leaves to gain.)
bool readVertices(Lines& lines, const Header& header, std::vector<Vec3f>& positions,
                  std::vector<std::optional<ColorRGBA>>& colors) {
  if (lines.remainingBytes() < static_cast<std::uint64_t>(header.vertices)) {
    fail(Case::invalidVertex);
  }
  const auto count = static_cast<std::size_t>(header.vertices);
  positions.resize(count);
  if (header.colored) colors.resize(count);
  std::optional<ColorRGBA> none;
  bool read = true;
  for (std::size_t v = 0; v < count; ++v) {
    if (!header.colored) {
      if (const char* next = plainVertexLine(lines.position(), lines.end(), positions[v])) {
        lines.moveTo(next);
        continue;
      }
    }
    const std::optional<std::string_view> line = lines.next();
    if (!line) fail(Case::invalidVertex);
    if (read && !readVertexLine(*line, header, positions[v], header.colored ? colors[v] : none)) {
      read = false;
    }
  }
  return read;
}

// What the face pass keeps: each face's triangles with its colour, the face's own colour tokens,
// else the mean of its corners' colours when the vertices have colours.
struct FaceOutput {
  FacetRecord& record;
  const std::vector<std::optional<ColorRGBA>>* vertexColors = nullptr;
};

// The bytes the one record takes a triangle: its three indices and, once faces differ in colour,
// its colour; on the geometry path also its indices in the joined soup.
std::int64_t triangleBytes(bool soupBudget) noexcept {
  return 12 + 16 + (soupBudget ? 12 : 0);
}

// Reads the face lines from `lines` on: checks every face against the vertex count and charges its
// triangles to the budget before anything of it is kept; `out`, when given, receives the faces.
// The record's lists are reserved for one triangle a face (charged before the pass), and grow
// only by doubling once a face needs more room, each growth charged before it is made, so that
// the budget bounds what the lists hold.
void readFaces(Lines lines, const Header& header, std::int64_t budget, bool soupBudget,
               FaceOutput* out) {
  if (lines.remainingBytes() < static_cast<std::uint64_t>(header.faces)) fail(Case::invalidFace);
  if (header.faces == 0) return;
  const std::int64_t perTriangle = triangleBytes(soupBudget);
  budget -= perTriangle * header.faces;
  auto room = static_cast<std::uint64_t>(header.faces);
  std::uint64_t triangles = 0;
  std::array<std::uint32_t, plainFaceCorners> plainCorners{};
  std::vector<std::uint32_t> corners;
  for (std::int64_t f = 0; f < header.faces; ++f) {
    // A plain face line is read whole at once; any other is read token by token, its size
    // charged before its corners are read.
    std::optional<Tokens> tokens;
    std::int64_t n = 0;
    std::span<const std::uint32_t> face;
    std::size_t plainCount = 0;
    if (const char* next =
            plainFaceLine(lines.position(), lines.end(), header.vertices, plainCorners, plainCount)) {
      lines.moveTo(next);
      n = static_cast<std::int64_t>(plainCount);
      face = std::span<const std::uint32_t>(plainCorners.data(), plainCount);
    } else {
      const std::optional<std::string_view> line = lines.next();
      if (!line) fail(Case::invalidFace);
      tokens.emplace(*line);
      if (!tokens->nextInteger(n) || n < 3) fail(Case::invalidFace);
      if (tokens->rest().size() < static_cast<std::uint64_t>(n)) fail(Case::invalidFace);
    }
    triangles += static_cast<std::uint64_t>(n - 2);
    if (triangles > room) {
      const std::uint64_t grown = std::max(triangles, 2 * room);
      if (grown - room > static_cast<std::uint64_t>(budget / perTriangle)) limit();
      budget -= static_cast<std::int64_t>(grown - room) * perTriangle;
      room = grown;
      if (out != nullptr) out->record.reserveTriangles(room);
    }
    if (tokens) {
      corners.clear();
      for (std::int64_t k = 0; k < n; ++k) {
        std::int64_t index = 0;
        if (!tokens->nextInteger(index) || index < 0 || index >= header.vertices) {
          fail(Case::invalidFace);
        }
        corners.push_back(static_cast<std::uint32_t>(index));
      }
      face = corners;
    }
    if (out == nullptr) continue;
    ColorRGBA color = defaultImportColor;
    if (const std::optional<ColorRGBA> own = tokens ? colorTokens(*tokens) : std::nullopt) {
      color = *own;
    } else if (out->vertexColors != nullptr) {
      ColorRGBA sum{0, 0, 0, 0};
      int colored = 0;
      for (const std::uint32_t at : face) {
        if (const std::optional<ColorRGBA>& vertex = (*out->vertexColors)[at]) {
          for (std::size_t c = 0; c < 4; ++c) sum[c] += (*vertex)[c];
          ++colored;
        }
      }
      if (colored > 0) {
        for (std::size_t c = 0; c < 4; ++c) color[c] = sum[c] / static_cast<float>(colored);
      }
    }
    for (std::size_t i = 2; i < face.size(); ++i) {
      out->record.addTriangle(face[0], face[i - 1], face[i], color);
    }
  }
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
  if (!isASCIIText(bytes) && !isValidUTF8(bytes)) fail(Case::invalidHeader);
  bytes = withoutByteOrderMark(bytes);

  Lines lines(bytes);
  const Header header = readHeader(lines);
  const auto textBytes = static_cast<std::int64_t>(bytes.size());
  if (textBytes > 2 * maxFileBytes) limit();
  std::int64_t budget = memoryBudget - 2 * textBytes;
  // A position takes 12 bytes in the record, and as many again in the joined soup.
  const std::int64_t perPosition = soupBudget ? 32 : 16;
  if (header.vertices > budget / perPosition) limit();
  budget -= perPosition * header.vertices;
  if (header.colored) {
    if (header.vertices > budget / 32) limit();
    budget -= 32 * header.vertices;
  }
  if (header.faces > budget / triangleBytes(soupBudget)) limit();
  // One record for all faces: the vertex list, each face's fan over its vertex indices, each
  // face's colour on its triangles. The faces are checked (and, without vertex colours, kept)
  // before a vertex line without numbers fails the read, so that a face fault or the budget is
  // found first.
  FacetRecord record;
  std::vector<std::optional<ColorRGBA>> colors;
  const bool verticesRead = readVertices(lines, header, record.positions(), colors);
  record.reserveTriangles(static_cast<std::size_t>(header.faces));
  FaceOutput faces{record};
  readFaces(lines, header, budget, soupBudget, header.colored ? nullptr : &faces);
  if (!verticesRead) fail(Case::invalidVertex);
  if (header.colored) {
    faces.vertexColors = &colors;
    readFaces(lines, header, budget, soupBudget, &faces);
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

}  // namespace Tessaria::OFFLoader
