#include "importers/mesh/obj_parser.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <system_error>

#include "core/conversion_workers.hpp"
#include "core/model_source_dependencies.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "importers/mesh/obj_text.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

// Items a name search looks at before it gives up.
constexpr std::size_t maxSearchEntries = 16'384;

constexpr std::array<std::string_view, 14> freeformKeywords = {
    "curv", "curv2", "surf", "cstype", "deg", "bmat", "step",
    "parm", "trim",  "hole", "scrv",   "sp",  "end",  "con"};

// Grouping fields a piece of text sets itself; the others it takes from the pieces before it.
enum StateField : std::uint8_t {
  materialField = 1,
  objectField = 2,
  groupsField = 4,
  smoothingField = 8,
  mergingField = 16,
};

// A grouping state as a piece knows it: the fields it set, the rest still to come from before.
struct PieceState {
  OBJFaceState state;
  std::uint8_t setFields = 0;

  bool operator==(const PieceState&) const = default;

  // This state over the state in force where the piece begins.
  OBJFaceState over(const OBJFaceState& before) const {
    OBJFaceState result = before;
    if (setFields & materialField) result.materialName = state.materialName;
    if (setFields & objectField) result.objectName = state.objectName;
    if (setFields & groupsField) result.groupNames = state.groupNames;
    if (setFields & smoothingField) result.smoothingGroup = state.smoothingGroup;
    if (setFields & mergingField) result.mergingGroup = state.mergingGroup;
    return result;
  }
};

// A face as a piece reads it: its corners as written, and the elements the piece had read before
// it, so that the corners can be checked once the pieces before are counted.
struct PieceFace {
  std::uint64_t firstCorner = 0;
  std::uint32_t cornerCount = 0;
  std::uint32_t state = 0;
  std::int64_t line = 0;
  std::uint32_t vertices = 0;
  std::uint32_t texcoords = 0;
  std::uint32_t normals = 0;
};

struct PieceWarning {
  std::int64_t line = 0;
  std::string_view text;
};

// What one piece of the text states, with line numbers and element counts of its own. Libraries
// are read after all pieces, in order, on the calling thread (which records what they touch).
struct Piece {
  OBJRawModel model;
  // The corners' indices as written (those of an OBJCornerReference), resolved in place once the
  // elements before the piece are counted.
  std::vector<OBJFaceVertex> corners;
  std::vector<PieceFace> faces;
  std::vector<PieceState> states;
  PieceState finalState;
  std::vector<PieceWarning> warnings;
  std::vector<std::pair<std::string, std::int64_t>> libraryStatements;
  std::int64_t lines = 0;
};

// The unit normal the reader keeps for a written one; (0, 0, 1) for one of about no length.
Vec3f unitNormal(const float (&n)[3]) noexcept {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return length > 1e-8f ? Vec3f{n[0] / length, n[1] / length, n[2] / length} : Vec3f{0, 0, 1};
}

constexpr std::array<bool, 256> spaceBytes = [] {
  std::array<bool, 256> table{};
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

inline bool isSpaceByte(char c) noexcept { return spaceBytes[static_cast<unsigned char>(c)]; }

inline const char* skipSpaces(const char* p, const char* end) noexcept {
  while (p != end && isSpaceByte(*p)) ++p;
  return p;
}

// The number of the word at `p` (which is not white space) into `value`, read as the statement
// parser reads it: a plain decimal as readDecimal reads it (its digits and power of ten),
// read here while the word's end is looked for, else parseFloatWord. The end of the word, or null
// when it is no number or holds a "#" (whose statement the general parser cuts).
const char* readNumberWord(const char* p, const char* end, float& value) noexcept {
  const char* const start = p;
  float read = 0;
  const char* const stop = readDecimalPrefix(p, end, read);
  if (stop != nullptr && (stop == end || isSpaceByte(*stop))) {
    value = read;
    return stop;
  }
  bool comment = false;
  for (p = start; p != end && !isSpaceByte(*p); ++p) comment = comment || *p == '#';
  if (comment) return nullptr;
  const std::optional<float> general =
      parseFloatWord(std::string_view(start, static_cast<std::size_t>(p - start)));
  if (!general) return nullptr;
  value = *general;
  return p;
}

// A written index of at most nine digits after an optional "-" ("-" or nothing alone is 0, as
// parseCornerReference reads an empty or bare-sign piece); null for any other text.
inline const char* readIndex(const char* p, const char* end, std::int32_t& index) noexcept {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::int32_t value = 0;
  int digits = 0;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 9) return nullptr;
    value = value * 10 + (*p - '0');
  }
  index = negative ? -value : value;
  return p;
}

class PieceParser {
 public:
  explicit PieceParser(bool fastStatements = true) : fastStatements_(fastStatements) {}

  Piece run(std::string_view text) {
    LogicalLines lines(text);
    std::string_view line;
    std::int64_t number = 0;
    text_ = text;
    while (lines.next(line)) {
      ++number;
      // A joined line lies outside the text; the position stays where the last one was.
      if (line.data() >= text.data() && line.data() <= text.data() + text.size()) {
        position_ = static_cast<std::size_t>(line.data() - text.data());
      }
      if (fastStatements_ && fastStatement(line, number)) continue;
      const std::string_view statement = statementText(line);
      if (statement.empty()) continue;
      // The keyword, the corners a face may have, and one more to tell a face that has more.
      splitOBJWords(statement, words_, maxFaceCorners + 2);
      handle(statement, number);
    }
    piece_.lines = number;
    piece_.finalState = state_;
    return std::move(piece_);
  }

 private:
  void warn(std::string_view text, std::int64_t line) {
    if (piece_.warnings.size() < maxDiagnostics) piece_.warnings.push_back({line, text});
  }

  void unknown(std::string_view keyword) {
    if (model().unknownKeywords.size() < maxDiagnostics) model().unknownKeywords.emplace_back(keyword);
  }

  OBJRawModel& model() { return piece_.model; }

  bool floats(std::size_t first, std::size_t count, float* out) const {
    for (std::size_t i = 0; i < count; ++i) {
      // Plain decimals inline, as parseFloatWord reads them, without an optional in the loop.
      if (readDecimal(words_[first + i], out[i])) continue;
      const std::optional<float> value = parseFloatWord(words_[first + i]);
      if (!value) return false;
      out[i] = *value;
    }
    return true;
  }

  void set(StateField field) {
    state_.setFields |= field;
    stateChanged_ = true;
  }

  std::uint32_t faceState() {
    if (stateChanged_ || piece_.states.empty()) {
      // A statement that set the state to what it was adds no entry.
      if (piece_.states.empty() || !(piece_.states.back() == state_)) piece_.states.push_back(state_);
      stateChanged_ = false;
    }
    return static_cast<std::uint32_t>(piece_.states.size() - 1);
  }

  void handle(std::string_view statement, std::int64_t line) {
    const std::string_view keyword = words_.front();
    const std::string_view rest = trimmedOBJ(statement.substr(keyword.size()));
    OBJFaceState& state = state_.state;
    if (keyword == "v") {
      float xyz[3];
      if (words_.size() < 4 || !floats(1, 3, xyz)) return warn("Invalid vertex at line ", line);
      model().vertices.push_back({xyz[0], xyz[1], xyz[2]});
      model().vertexColors.push_back(
          words_.size() > 4 ? parseVertexColor(std::span(words_).subspan(4)) : std::nullopt);
    } else if (keyword == "f") {
      face(line);
    } else if (keyword == "vt") {
      float uv[2];
      if (words_.size() < 3 || !floats(1, 2, uv)) return warn("Invalid texcoord at line ", line);
      model().texcoords.push_back({uv[0], uv[1]});
    } else if (keyword == "vn") {
      float n[3];
      if (words_.size() < 4 || !floats(1, 3, n)) return warn("Invalid normal at line ", line);
      model().normals.push_back(unitNormal(n));
    } else if (keyword == "vp") {
      float uvw[3];
      if (words_.size() < 4 || !floats(1, 3, uvw)) {
        return warn("Invalid parameter-space vertex at line ", line);
      }
      model().parameterVertices.push_back({uvw[0], uvw[1], uvw[2]});
    } else if (keyword == "usemtl") {
      state.materialName = rest.empty() ? std::string(defaultMaterialName) : std::string(rest);
      set(materialField);
    } else if (keyword == "o") {
      state.objectName = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
      set(objectField);
    } else if (keyword == "g") {
      state.groupNames.assign(words_.begin() + 1, words_.end());
      set(groupsField);
    } else if (keyword == "s") {
      state.smoothingGroup = rest.empty() || rest == "off" || rest == "0"
                                 ? std::nullopt
                                 : std::optional<std::string>(rest);
      set(smoothingField);
    } else if (keyword == "mg") {
      state.mergingGroup = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
      set(mergingField);
    } else if (keyword == "mtllib") {
      piece_.libraryStatements.emplace_back(rest, line);
    } else if (keyword == "p") {
      model().hasPoints = true;
    } else if (keyword == "l") {
      model().hasLines = true;
    } else if (std::find(freeformKeywords.begin(), freeformKeywords.end(), keyword) !=
               freeformKeywords.end()) {
      model().hasFreeformGeometry = true;
      model().unsupportedFeatureFlags.emplace(keyword);
    } else {
      unknown(keyword);
    }
  }

  void face(std::int64_t line) {
    if (words_.size() > maxFaceCorners + 1) throw GLTFPackageResources::ResourceLimit();
    const std::size_t first = piece_.corners.size();
    for (std::size_t i = 1; i < words_.size(); ++i) {
      const OBJCornerReference corner = parseCornerReference(words_[i]);
      piece_.corners.push_back({corner.vertex, corner.texcoord, corner.normal});
    }
    piece_.faces.push_back(PieceFace{first, static_cast<std::uint32_t>(words_.size() - 1),
                                     faceState(), line,
                                     static_cast<std::uint32_t>(model().vertices.size()),
                                     static_cast<std::uint32_t>(model().texcoords.size()),
                                     static_cast<std::uint32_t>(model().normals.size())});
  }

  // The statements of nearly every line of a large model ("v x y z", "vt u v ...", "vn x y z ...",
  // "f" with corners "a", "a/b", "a//c", "a/b/c"), read in one pass over the line into the lists
  // with what the general parser would give them; false, with nothing added, for any line it does
  // not read exactly that way (the general parser then reads it).
  bool fastStatement(std::string_view line, std::int64_t number) {
    const char* p = line.data();
    const char* const end = p + line.size();
    p = skipSpaces(p, end);
    if (end - p < 2) return false;
    if (p[0] == 'f' && isSpaceByte(p[1])) return fastFace(p + 2, end, number);
    if (p[0] != 'v') return false;
    if (isSpaceByte(p[1])) {
      float xyz[3];
      p = readNumbers(p + 1, end, 3, xyz);
      // Anything after the position (a colour, a comment) is the general parser's.
      if (p == nullptr || skipSpaces(p, end) != end) return false;
      if (roomFor(model().vertices, verticesSince_)) {
        model().vertexColors.reserve(model().vertices.capacity());
        adviseRoom(model().vertexColors);
      }
      model().vertices.push_back({xyz[0], xyz[1], xyz[2]});
      model().vertexColors.emplace_back();
      return true;
    }
    if (end - p < 3 || !isSpaceByte(p[2])) return false;
    if (p[1] == 't') {
      // Words after the first two are not read.
      float uv[2];
      if (readNumbers(p + 2, end, 2, uv) == nullptr) return false;
      roomFor(model().texcoords, texcoordsSince_);
      model().texcoords.push_back({uv[0], uv[1]});
      return true;
    }
    if (p[1] == 'n') {
      float n[3];
      if (readNumbers(p + 2, end, 3, n) == nullptr) return false;
      roomFor(model().normals, normalsSince_);
      model().normals.push_back(unitNormal(n));
      return true;
    }
    return false;
  }

  // `count` numbers, each after white space (`p` is at the first white space); the end of the
  // last, or null.
  static const char* readNumbers(const char* p, const char* end, int count, float* out) noexcept {
    for (int i = 0; i < count; ++i) {
      if (p == end || !isSpaceByte(*p)) return nullptr;
      p = skipSpaces(p, end);
      if (p == end || (p = readNumberWord(p, end, out[i])) == nullptr) return nullptr;
    }
    return p;
  }

  bool fastFace(const char* p, const char* end, std::int64_t number) {
    std::vector<OBJFaceVertex>& corners = piece_.corners;
    // Room for the corners of common faces at once; a longer face grows the list as push_back
    // does, so that a hostile line is refused before it holds more than its corner limit.
    roomFor(corners, cornersSince_, 64);
    const std::size_t first = corners.size();
    const auto refuse = [&] {
      corners.resize(first);
      return false;
    };
    while ((p = skipSpaces(p, end)) != end) {
      OBJFaceVertex corner{0, 0, 0};
      p = readIndex(p, end, corner.vertexIndex);
      if (p != nullptr && p != end && *p == '/') {
        p = readIndex(p + 1, end, corner.texcoordIndex);
        if (p != nullptr && p != end && *p == '/') p = readIndex(p + 1, end, corner.normalIndex);
      }
      // A third "/", a "#" or any other byte in the corner is the general parser's.
      if (p == nullptr || (p != end && !isSpaceByte(*p))) return refuse();
      // A face over the corner limit refuses the file, as the general parser refuses it.
      if (corners.size() - first == maxFaceCorners) throw GLTFPackageResources::ResourceLimit();
      corners.push_back(corner);
    }
    roomFor(piece_.faces, facesSince_);
    piece_.faces.push_back(PieceFace{first, static_cast<std::uint32_t>(corners.size() - first),
                                     faceState(), number,
                                     static_cast<std::uint32_t>(model().vertices.size()),
                                     static_cast<std::uint32_t>(model().texcoords.size()),
                                     static_cast<std::uint32_t>(model().normals.size())});
    return true;
  }

  // Room for a full list: as many elements as the rest of the text holds at the density the list
  // has had since its first element (so a model's vertices and faces, each in a block of their
  // own, get about the room they need at once), but at least twice and at most eight times the
  // room it had; large blocks are backed by huge pages, whose faults are far fewer. True when the
  // room grew. Only room: the contents are what push_back alone would give.
  template <typename T>
  bool roomFor(std::vector<T>& list, std::size_t& since, std::size_t needed = 1) {
    if (list.capacity() - list.size() >= needed) return false;
    if (list.empty()) {
      since = position_;
      list.reserve(std::max<std::size_t>(needed, 4096 / sizeof(T)));
      return true;
    }
    const double read = static_cast<double>(std::max<std::size_t>(position_ - since, 1));
    const double rest = static_cast<double>(text_.size() - position_);
    const double wanted = static_cast<double>(list.size()) * (1.0 + rest / read) * 1.01 + 16;
    const double room = static_cast<double>(list.capacity());
    list.reserve(std::max(static_cast<std::size_t>(std::clamp(wanted, 2 * room, 8 * room)),
                          list.size() + needed));
    adviseRoom(list);
    return true;
  }

  template <typename T>
  static void adviseRoom(std::vector<T>& list) noexcept {
    adviseHugePages(list.data(), list.capacity() * sizeof(T));
  }

  Piece piece_;
  PieceState state_;
  bool fastStatements_ = true;
  std::string_view text_;
  // The piece's bytes before the line being read.
  std::size_t position_ = 0;
  std::size_t verticesSince_ = 0, texcoordsSince_ = 0, normalsSince_ = 0, cornersSince_ = 0,
              facesSince_ = 0;
  bool stateChanged_ = true;
  std::vector<std::string_view> words_;
};

// Where a piece that reaches at least to `from` ends: at a line feed whose line does not continue
// on the next, and that no byte-order mark follows (each piece is read as a text of its own); npos
// when the text has none. Looks back no further than `from`, so finding every end reads the text
// once.
std::size_t pieceEnd(std::string_view text, std::size_t from) {
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  for (std::size_t at = text.find('\n', from); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    std::size_t back = at;
    while (back > from && (text[back - 1] == ' ' || text[back - 1] == '\t')) --back;
    if (back == from || text[back - 1] == '\\') continue;
    if (text.substr(at + 1).starts_with(byteOrderMark)) continue;
    return at;
  }
  return std::string_view::npos;
}

// The text cut into pieces of about `pieceBytes`, each without the line feed that ends it.
std::vector<std::string_view> pieces(std::string_view text, std::size_t pieceBytes) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.size() - start > pieceBytes
                                ? pieceEnd(text, start + pieceBytes)
                                : std::string_view::npos;
    if (end == std::string_view::npos) {
      result.push_back(text.substr(start));
      return result;
    }
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

template <typename T>
void append(std::vector<T>& to, std::vector<T>& from) {
  // Into an empty list without room for it (one piece, or a list not reserved) the list itself
  // goes, not a copy.
  if (to.empty() && to.capacity() < from.size()) {
    to.swap(from);
    return;
  }
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Where a piece's elements and lines start in the whole text.
struct PieceOffsets {
  std::size_t vertices = 0;
  std::size_t texcoords = 0;
  std::size_t normals = 0;
  std::int64_t lines = 0;
};

// What resolving a piece's faces found: the faces kept and the warnings for those skipped.
struct ResolvedPiece {
  std::size_t faces = 0;
  std::vector<PieceWarning> warnings;
};

std::vector<PieceOffsets> countBefore(const std::vector<Piece>& pieces) {
  std::vector<PieceOffsets> offsets(pieces.size());
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const OBJRawModel& before = pieces[i - 1].model;
    offsets[i] = {offsets[i - 1].vertices + before.vertices.size(),
                  offsets[i - 1].texcoords + before.texcoords.size(),
                  offsets[i - 1].normals + before.normals.size(),
                  offsets[i - 1].lines + pieces[i - 1].lines};
  }
  return offsets;
}

// Checks a piece's faces against the counts of the whole text, in place, so that a resolve on any
// thread makes no list: the kept corners of each face move to the front of the piece's corners (a
// kept corner never lies after the one it came from) and the face takes their place and count; a
// face of fewer than three valid corners is left with none.
ResolvedPiece resolve(Piece& piece, const PieceOffsets& offsets) {
  ResolvedPiece result;
  std::vector<OBJFaceVertex>& corners = piece.corners;
  std::size_t kept = 0;
  for (PieceFace& face : piece.faces) {
    const std::size_t first = kept;
    for (std::size_t i = 0; i < face.cornerCount; ++i) {
      const OBJFaceVertex& written = corners[face.firstCorner + i];
      if (const std::optional<OBJFaceVertex> corner =
              resolveCorner({written.vertexIndex, written.texcoordIndex, written.normalIndex},
                            offsets.vertices + face.vertices, offsets.texcoords + face.texcoords,
                            offsets.normals + face.normals)) {
        corners[kept++] = *corner;
      }
    }
    const std::size_t count = kept - first;
    face.firstCorner = first;
    face.cornerCount = static_cast<std::uint32_t>(count);
    if (count < 3) {
      kept = first;
      face.cornerCount = 0;
      if (result.warnings.size() < maxDiagnostics) {
        result.warnings.push_back(
            {offsets.lines + face.line, "Skipped face with fewer than 3 valid corners at line "});
      }
      continue;
    }
    ++result.faces;
  }
  corners.resize(kept);
  return result;
}

// The pieces of a text parsed, and their faces resolved once every piece is parsed (the counts
// before each piece are known then). While the work beside the parse runs, the threads whose
// pieces are parsed take the resolves too, each as the next; none waits for another, so the
// section ends with the last parse or the work beside, whichever ends later, and the resolves
// still to be done run after it. With `checkUTF8` each piece is first checked to be UTF-8 (the
// text is UTF-8 when every piece is: the line feeds between them are whole characters); a piece
// that is not is left unparsed, and nothing is resolved.
class PieceTasks {
 public:
  PieceTasks(std::span<const std::string_view> texts, bool fastStatements, bool checkUTF8,
             bool besideRuns)
      : texts_(texts),
        fastStatements_(fastStatements),
        checkUTF8_(checkUTF8),
        pieces_(texts.size()),
        resolved_(texts.size()),
        unparsed_(texts.size()),
        besideRuns_(besideRuns) {}

  // Parses the next pieces until none is left, then resolves while the work beside runs.
  void parse() {
    for (std::size_t i = nextParse_.fetch_add(1); i < texts_.size(); i = nextParse_.fetch_add(1)) {
      parse(i);
    }
    while (besideRuns_.load(std::memory_order_acquire) &&
           resolvable_.load(std::memory_order_acquire) && resolveNext()) {
    }
  }

  void besideEnded() noexcept { besideRuns_.store(false, std::memory_order_release); }

  // The resolves not yet taken, once the pieces are parsed.
  std::size_t unresolved() const noexcept {
    return texts_.size() - std::min(nextResolve_.load(), texts_.size());
  }

  // Resolves the next piece; false when none is left.
  bool resolveNext() {
    const std::size_t i = nextResolve_.fetch_add(1);
    if (i >= texts_.size()) return false;
    resolved_[i] = resolve(pieces_[i], offsets_[i]);
    return true;
  }

  // Whether a piece was found not to be UTF-8; nothing is resolved then.
  bool notUTF8() const noexcept { return notUTF8_.load(); }
  std::vector<Piece>& pieces() { return pieces_; }
  std::vector<ResolvedPiece>& resolved() { return resolved_; }
  const std::vector<PieceOffsets>& offsets() const { return offsets_; }

 private:
  void parse(std::size_t i) {
    if (checkUTF8_ && !isValidUTF8(texts_[i])) {
      notUTF8_.store(true);
    } else {
      try {
        pieces_[i] = PieceParser(fastStatements_).run(texts_[i]);
      } catch (...) {
        failed_.store(true);
        countParsed();
        throw;
      }
    }
    countParsed();
  }

  // Counts a parse that ended; the last one counts the elements before each piece, unless a
  // parse failed (the section rethrows its error) or a piece is not UTF-8.
  void countParsed() {
    if (unparsed_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (failed_.load() || notUTF8_.load()) return;
    offsets_ = countBefore(pieces_);
    resolvable_.store(true, std::memory_order_release);
  }

  std::span<const std::string_view> texts_;
  bool fastStatements_;
  bool checkUTF8_;
  std::vector<Piece> pieces_;
  std::vector<ResolvedPiece> resolved_;
  std::vector<PieceOffsets> offsets_;
  std::atomic<std::size_t> nextParse_{0};
  std::atomic<std::size_t> nextResolve_{0};
  std::atomic<std::size_t> unparsed_;
  std::atomic<bool> besideRuns_;
  std::atomic<bool> resolvable_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> notUTF8_{false};
};

// Joins the resolved pieces into the model one pass over the whole text would give.
class PieceJoiner {
 public:
  PieceJoiner(const fs::path& baseFolder, const ModelRoot& root)
      : baseFolder_(baseFolder), root_(root) {}

  OBJRawModel join(std::vector<Piece>& pieces, std::vector<ResolvedPiece>& resolved,
                   const std::vector<PieceOffsets>& offsets) {
    std::vector<std::vector<std::uint32_t>> stateIndices = joinStates(pieces);
    readLibraries(pieces, offsets);
    // One piece hands its lists over whole (see append), but for its faces.
    if (pieces.size() > 1) {
      copySideBySide(pieces, resolved, offsets, stateIndices);
    } else if (!pieces.empty()) {
      model_.faces.reserve(resolved.front().faces);
      adviseHugePages(model_.faces.data(), model_.faces.capacity() * sizeof(OBJFace));
    }
    // What is left of each piece is joined in order, and the piece goes as soon as it is added, so
    // the text's corners are held about twice at most.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      add(pieces[i], resolved[i], offsets[i], stateIndices[i]);
      pieces[i] = {};
      resolved[i] = {};
    }
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const auto& a, const auto& b) { return a.line < b.line; });
    for (const PieceWarning& warning : warnings_) {
      if (model_.warnings.size() >= maxDiagnostics) break;
      model_.warnings.push_back(std::string(warning.text) + std::to_string(warning.line));
    }
    return std::move(model_);
  }

 private:
  // The model's grouping states in the order a single pass finds them, and for every piece where
  // each of its own states went.
  std::vector<std::vector<std::uint32_t>> joinStates(const std::vector<Piece>& pieces) {
    std::vector<std::vector<std::uint32_t>> indices(pieces.size());
    OBJFaceState before;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      for (const PieceState& state : pieces[i].states) {
        OBJFaceState full = state.over(before);
        if (model_.states.empty() || !(model_.states.back() == full)) {
          model_.states.push_back(std::move(full));
        }
        indices[i].push_back(static_cast<std::uint32_t>(model_.states.size() - 1));
      }
      before = pieces[i].finalState.over(before);
    }
    return indices;
  }

  void readLibraries(const std::vector<Piece>& pieces, const std::vector<PieceOffsets>& offsets) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      for (const auto& [rest, line] : pieces[i].libraryStatements) {
        materialLibraries(rest, offsets[i].lines + line);
      }
    }
  }

  void materialLibraries(std::string_view rest, std::int64_t line) {
    std::vector<std::string> names = libraries_.merge(rest, baseFolder_, root_, model_.materials);
    if (names.empty()) {
      warnings_.push_back({line, "Invalid mtllib at line "});
      return;
    }
    for (std::string& name : names) model_.materialLibraries.push_back(std::move(name));
  }

  // Where a piece's elements go in the joined lists.
  struct Place {
    std::size_t vertices = 0;
    std::size_t texcoords = 0;
    std::size_t normals = 0;
    std::size_t corners = 0;
    std::size_t faces = 0;
  };

  // The pieces' lists copied into the joined ones side by side, each piece at its place, and the
  // pieces' copies given back; add() joins the rest. The joined lists are sized at once and their
  // room mapped side by side first.
  void copySideBySide(std::vector<Piece>& pieces, const std::vector<ResolvedPiece>& resolved,
                      const std::vector<PieceOffsets>& offsets,
                      const std::vector<std::vector<std::uint32_t>>& stateIndices) {
    std::vector<Place> places(pieces.size() + 1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const OBJRawModel& from = pieces[i].model;
      const Place& at = places[i];
      places[i + 1] = {at.vertices + from.vertices.size(), at.texcoords + from.texcoords.size(),
                       at.normals + from.normals.size(), at.corners + pieces[i].corners.size(),
                       at.faces + resolved[i].faces};
    }
    const Place& total = places.back();
    model_.vertices.reserve(total.vertices);
    model_.vertexColors.reserve(total.vertices);
    model_.texcoords.reserve(total.texcoords);
    model_.normals.reserve(total.normals);
    model_.corners.reserve(total.corners);
    model_.faces.reserve(total.faces);
    const std::initializer_list<RoomToFill> rooms = {
        {model_.vertices.data(), total.vertices * sizeof(Vec3f)},
        {model_.vertexColors.data(), total.vertices * sizeof(std::optional<ColorRGBA>)},
        {model_.texcoords.data(), total.texcoords * sizeof(Vec2f)},
        {model_.normals.data(), total.normals * sizeof(Vec3f)},
        {model_.corners.data(), total.corners * sizeof(OBJFaceVertex)},
        {model_.faces.data(), total.faces * sizeof(OBJFace)}};
    for (const RoomToFill& room : rooms) adviseHugePages(room.data, room.bytes);
    prefaultSideBySide(rooms, &forEachConversionChunk);
    resizeSideBySide(
        std::pair{&model_.corners, total.corners}, std::pair{&model_.faces, total.faces},
        std::pair{&model_.vertexColors, total.vertices},
        std::pair{&model_.vertices, total.vertices}, std::pair{&model_.texcoords, total.texcoords},
        std::pair{&model_.normals, total.normals});
    forEachConversionChunk(pieces.size(), [&](std::size_t i) {
      Piece& piece = pieces[i];
      OBJRawModel& from = piece.model;
      const Place& at = places[i];
      std::copy(from.vertices.begin(), from.vertices.end(), model_.vertices.begin() + at.vertices);
      // One colour per vertex; never more than the vertices' places hold.
      std::copy_n(from.vertexColors.begin(),
                  std::min(from.vertexColors.size(), from.vertices.size()),
                  model_.vertexColors.begin() + at.vertices);
      std::copy(from.texcoords.begin(), from.texcoords.end(),
                model_.texcoords.begin() + at.texcoords);
      std::copy(from.normals.begin(), from.normals.end(), model_.normals.begin() + at.normals);
      std::copy(piece.corners.begin(), piece.corners.end(), model_.corners.begin() + at.corners);
      OBJFace* face = model_.faces.data() + at.faces;
      for (const PieceFace& written : piece.faces) {
        if (written.cornerCount == 0) continue;
        *face++ = OBJFace{at.corners + written.firstCorner, written.cornerCount,
                          stateIndices[i][written.state], offsets[i].lines + written.line};
      }
      from.vertices = {};
      from.vertexColors = {};
      from.texcoords = {};
      from.normals = {};
      piece.corners = {};
      piece.faces = {};
    });
  }

  void add(Piece& piece, ResolvedPiece& resolved, const PieceOffsets& offsets,
           const std::vector<std::uint32_t>& stateIndices) {
    OBJRawModel& from = piece.model;
    append(model_.vertices, from.vertices);
    append(model_.vertexColors, from.vertexColors);
    append(model_.texcoords, from.texcoords);
    append(model_.normals, from.normals);
    append(model_.parameterVertices, from.parameterVertices);
    const std::uint64_t cornersBefore = model_.corners.size();
    append(model_.corners, piece.corners);
    for (const PieceFace& face : piece.faces) {
      if (face.cornerCount == 0) continue;
      model_.faces.push_back(OBJFace{cornersBefore + face.firstCorner, face.cornerCount,
                                     stateIndices[face.state], offsets.lines + face.line});
    }
    for (PieceWarning warning : piece.warnings) {
      warning.line += offsets.lines;
      warnings_.push_back(warning);
    }
    append(warnings_, resolved.warnings);
    for (std::string& keyword : from.unknownKeywords) {
      if (model_.unknownKeywords.size() < maxDiagnostics) model_.unknownKeywords.push_back(std::move(keyword));
    }
    model_.unsupportedFeatureFlags.merge(from.unsupportedFeatureFlags);
    model_.hasPoints = model_.hasPoints || from.hasPoints;
    model_.hasLines = model_.hasLines || from.hasLines;
    model_.hasFreeformGeometry = model_.hasFreeformGeometry || from.hasFreeformGeometry;
  }

  const fs::path& baseFolder_;
  const ModelRoot& root_;
  OBJRawModel model_;
  std::vector<PieceWarning> warnings_;
  // Each library is read once however often it is named; naming it again merges it again.
  MaterialLibraryReads libraries_{maxMaterialLibraries};
};

void recordInside(const fs::path& path, const ModelRoot& root) {
  if (root.containsLexically(path)) recordDependency(path);
}

}  // namespace

namespace {

// On one thread the text is one piece, whose lists are handed over without a copy.
std::size_t pieceBytesOf(std::string_view text) {
  return conversionWorkerCount() <= 1
             ? SIZE_MAX
             : std::clamp(text.size() / piecesOfText, smallestPieceBytes, defaultPieceBytes);
}

}  // namespace

std::vector<std::string> MaterialLibraryReads::merge(std::string_view rest,
                                                     const fs::path& baseFolder,
                                                     const ModelRoot& root,
                                                     MaterialTable& materials) {
  std::vector<std::string> names = materialLibraryArguments(rest, baseFolder, root);
  for (const std::string& name : names) {
    const fs::path file = resolveFileReference(name, baseFolder, root);
    auto [table, inserted] = tables_.try_emplace(file.lexically_normal().string());
    if (inserted) {
      if (tables_.size() > limit_) throw GLTFPackageResources::ResourceLimit();
      table->second = parseMTL(file, root);
    }
    mergeMaterials(materials, table->second);
  }
  return names;
}

OBJRawModel parseStatements(std::string_view text, const fs::path& baseFolder,
                            const ModelRoot& root) {
  return Detail::parseStatements(text, baseFolder, root, pieceBytesOf(text));
}

namespace {

// The model of the text parsed in pieces of about `pieceBytes`, beside() called as the first
// index of the section; none when `checkUTF8` is set and the text is not UTF-8 throughout.
std::optional<OBJRawModel> parseInPieces(std::string_view text, const fs::path& baseFolder,
                                         const ModelRoot& root, std::size_t pieceBytes,
                                         bool fastStatements, const std::function<void()>* beside,
                                         bool checkUTF8) {
  const std::vector<std::string_view> texts = pieces(text, std::max<std::size_t>(pieceBytes, 1));
  PieceTasks tasks(texts, fastStatements, checkUTF8, beside != nullptr);
  // The work beside the pieces is the first index, which the caller takes first; every other index
  // takes the pieces.
  std::function<void()> besideThenEnd;
  if (beside != nullptr) {
    besideThenEnd = [&] {
      (*beside)();
      tasks.besideEnded();
    };
  }
  forEachConversionChunkBeside(besideThenEnd, texts.size(), [&](std::size_t) { tasks.parse(); });
  if (tasks.notUTF8()) return std::nullopt;
  forEachConversionChunk(tasks.unresolved(), [&](std::size_t) { tasks.resolveNext(); });
  return PieceJoiner(baseFolder, root).join(tasks.pieces(), tasks.resolved(), tasks.offsets());
}

}  // namespace

std::optional<OBJRawModel> parseUTF8Statements(std::string_view bytes, const fs::path& baseFolder,
                                               const ModelRoot& root,
                                               const std::function<void()>& beside) {
  return parseInPieces(bytes, baseFolder, root, pieceBytesOf(bytes), true, &beside, true);
}

namespace Detail {

OBJRawModel parseStatements(std::string_view text, const fs::path& baseFolder,
                            const ModelRoot& root, std::size_t pieceBytes, bool fastStatements) {
  return *parseInPieces(text, baseFolder, root, pieceBytes, fastStatements, nullptr, false);
}

}  // namespace Detail

fs::path resolveFileReference(std::string_view reference, const fs::path& baseFolder,
                              const ModelRoot& root) {
  const std::string normalized = normalizedReference(reference);
  const fs::path direct = referencePath(normalized, baseFolder).lexically_normal();
  recordInside(direct, root);
  if (trimmedOBJ(reference).starts_with(".missing/") || normalized.starts_with(".missing/")) {
    return direct;
  }
  if (root.exists(direct)) return direct;
  const std::string name = direct.filename().string();
  if (name.empty()) return direct;
  for (const fs::path& candidate : textureSearchCandidates(name, baseFolder)) {
    recordInside(candidate, root);
    if (root.exists(candidate)) return candidate;
  }
  for (const fs::path& folder : folderAndAncestors(baseFolder)) {
    if (std::optional<fs::path> found = findFileNamed(name, folder, 4, root)) return *found;
  }
  return direct;
}

std::optional<fs::path> findFileNamed(std::string_view name, const fs::path& folder,
                                      int maximumDepth, const ModelRoot& root) {
  recordInside(folder, root);
  if (!root.isFolder(folder)) return std::nullopt;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return std::nullopt;
  ModelSourceDependencies::Recorder* recorder = ModelSourceDependencies::currentRecorder();
  std::size_t visited = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error || ++visited > maxSearchEntries) return std::nullopt;
    const fs::path& item = it->path();
    const std::string itemName = item.filename().string();
    if (itemName.starts_with('.')) {
      it.disable_recursion_pending();
      continue;
    }
    const int depth = it.depth() + 1;
    if (depth > maximumDepth) {
      it.disable_recursion_pending();
      continue;
    }
    if (depth == maximumDepth) it.disable_recursion_pending();
    if (recorder != nullptr) {
      std::error_code kindError;
      const bool isFolder = it->is_directory(kindError);
      if (kindError) {
        recorder->markNotCacheable();
      } else if (isFolder) {
        recorder->record(item);
      }
    }
    if (itemName == name && root.exists(item)) return item;
  }
  return std::nullopt;
}

}  // namespace Tessaria::OBJLoader
