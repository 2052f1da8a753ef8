#include "importers/mesh/obj_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <system_error>

#include "core/conversion_workers.hpp"
#include "core/model_source_dependencies.hpp"
#include "importers/mesh/mesh_number_text.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "importers/mesh/obj_text.hpp"

namespace tessaria::OBJLoader {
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
  std::vector<OBJCornerReference> corners;
  std::vector<PieceFace> faces;
  std::vector<PieceState> states;
  PieceState finalState;
  std::vector<PieceWarning> warnings;
  std::vector<std::pair<std::string, std::int64_t>> libraryStatements;
  std::int64_t lines = 0;
};

class PieceParser {
 public:
  Piece run(std::string_view text) {
    LogicalLines lines(text);
    std::string_view line;
    std::int64_t number = 0;
    while (lines.next(line)) {
      ++number;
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
      // Short decimals inline, as parseFloatWord reads them, without an optional in the loop.
      if (readShortDecimal(words_[first + i], out[i])) continue;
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
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      model().normals.push_back(length > 1e-8f ? Vec3f{n[0] / length, n[1] / length, n[2] / length}
                                               : Vec3f{0, 0, 1});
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
      piece_.corners.push_back(parseCornerReference(words_[i]));
    }
    piece_.faces.push_back(PieceFace{first, static_cast<std::uint32_t>(words_.size() - 1),
                                     faceState(), line,
                                     static_cast<std::uint32_t>(model().vertices.size()),
                                     static_cast<std::uint32_t>(model().texcoords.size()),
                                     static_cast<std::uint32_t>(model().normals.size())});
  }

  Piece piece_;
  PieceState state_;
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

// Joins the pieces into the model one pass over the whole text would give.
class PieceJoiner {
 public:
  PieceJoiner(const fs::path& baseFolder, const ModelRoot& root)
      : baseFolder_(baseFolder), root_(root) {}

  OBJRawModel join(std::vector<Piece>& pieces) {
    std::vector<Offsets> offsets = countBefore(pieces);
    std::vector<std::vector<std::uint32_t>> stateIndices = joinStates(pieces);
    readLibraries(pieces, offsets);
    std::vector<Resolved> resolved(pieces.size());
    forEachConversionChunk(pieces.size(), [&](std::size_t i) {
      resolved[i] = resolve(pieces[i], offsets[i], stateIndices[i]);
      pieces[i].corners = {};
    });
    // One piece hands its lists over whole (see append).
    if (pieces.size() > 1) reserve(pieces, resolved);
    // Each piece goes as soon as it is added, so the text's corners are held about twice at most.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      add(pieces[i], resolved[i], offsets[i]);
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
  struct Offsets {
    std::size_t vertices = 0;
    std::size_t texcoords = 0;
    std::size_t normals = 0;
    std::int64_t lines = 0;
  };

  struct Resolved {
    std::vector<OBJFaceVertex> corners;
    std::vector<OBJFace> faces;
    std::vector<PieceWarning> warnings;
  };

  static std::vector<Offsets> countBefore(const std::vector<Piece>& pieces) {
    std::vector<Offsets> offsets(pieces.size());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const OBJRawModel& before = pieces[i - 1].model;
      offsets[i] = {offsets[i - 1].vertices + before.vertices.size(),
                    offsets[i - 1].texcoords + before.texcoords.size(),
                    offsets[i - 1].normals + before.normals.size(),
                    offsets[i - 1].lines + pieces[i - 1].lines};
    }
    return offsets;
  }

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

  void readLibraries(const std::vector<Piece>& pieces, const std::vector<Offsets>& offsets) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      for (const auto& [rest, line] : pieces[i].libraryStatements) {
        materialLibraries(rest, offsets[i].lines + line);
      }
    }
  }

  void materialLibraries(std::string_view rest, std::int64_t line) {
    const std::vector<std::string> names = materialLibraryArguments(rest, baseFolder_, root_);
    if (names.empty()) {
      warnings_.push_back({line, "Invalid mtllib at line "});
      return;
    }
    for (const std::string& name : names) {
      model_.materialLibraries.push_back(name);
      const fs::path file = resolveFileReference(name, baseFolder_, root_);
      auto [cached, inserted] = libraries_.try_emplace(file.lexically_normal().string());
      if (inserted) {
        if (libraries_.size() > maxMaterialLibraries) throw GLTFPackageResources::ResourceLimit();
        cached->second = parseMTL(file, root_);
      }
      mergeMaterials(model_.materials, cached->second);
    }
  }

  // A piece's faces with their corners checked against the counts of the whole text.
  static Resolved resolve(const Piece& piece, const Offsets& offsets,
                          const std::vector<std::uint32_t>& stateIndices) {
    Resolved result;
    result.corners.reserve(piece.corners.size());
    result.faces.reserve(piece.faces.size());
    for (const PieceFace& face : piece.faces) {
      const std::size_t first = result.corners.size();
      for (std::size_t i = 0; i < face.cornerCount; ++i) {
        if (const std::optional<OBJFaceVertex> corner = resolveCorner(
                piece.corners[face.firstCorner + i], offsets.vertices + face.vertices,
                offsets.texcoords + face.texcoords, offsets.normals + face.normals)) {
          result.corners.push_back(*corner);
        }
      }
      const std::size_t count = result.corners.size() - first;
      const std::int64_t line = offsets.lines + face.line;
      if (count < 3) {
        result.corners.resize(first);
        if (result.warnings.size() < maxDiagnostics) {
          result.warnings.push_back({line, "Skipped face with fewer than 3 valid corners at line "});
        }
        continue;
      }
      result.faces.push_back(
          OBJFace{first, static_cast<std::uint32_t>(count), stateIndices[face.state], line});
    }
    return result;
  }

  // Room for every piece at once, so that the joined lists are not moved as they grow.
  void reserve(const std::vector<Piece>& pieces, const std::vector<Resolved>& resolved) {
    std::size_t vertices = 0, texcoords = 0, normals = 0, corners = 0, faces = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      vertices += pieces[i].model.vertices.size();
      texcoords += pieces[i].model.texcoords.size();
      normals += pieces[i].model.normals.size();
      corners += resolved[i].corners.size();
      faces += resolved[i].faces.size();
    }
    model_.vertices.reserve(vertices);
    model_.vertexColors.reserve(vertices);
    model_.texcoords.reserve(texcoords);
    model_.normals.reserve(normals);
    model_.corners.reserve(corners);
    model_.faces.reserve(faces);
  }

  void add(Piece& piece, Resolved& resolved, const Offsets& offsets) {
    OBJRawModel& from = piece.model;
    append(model_.vertices, from.vertices);
    append(model_.vertexColors, from.vertexColors);
    append(model_.texcoords, from.texcoords);
    append(model_.normals, from.normals);
    append(model_.parameterVertices, from.parameterVertices);
    const std::uint64_t cornersBefore = model_.corners.size();
    append(model_.corners, resolved.corners);
    for (OBJFace& face : resolved.faces) face.firstCorner += cornersBefore;
    append(model_.faces, resolved.faces);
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
  std::map<std::string, MaterialTable> libraries_;
};

void recordInside(const fs::path& path, const ModelRoot& root) {
  if (root.containsLexically(path)) recordDependency(path);
}

}  // namespace

OBJRawModel parseStatements(std::string_view text, const fs::path& baseFolder,
                            const ModelRoot& root) {
  return detail::parseStatements(text, baseFolder, root, defaultPieceBytes);
}

namespace detail {

OBJRawModel parseStatements(std::string_view text, const fs::path& baseFolder,
                            const ModelRoot& root, std::size_t pieceBytes) {
  const std::vector<std::string_view> texts = pieces(text, std::max<std::size_t>(pieceBytes, 1));
  std::vector<Piece> parsed(texts.size());
  forEachConversionChunk(texts.size(), [&](std::size_t i) { parsed[i] = PieceParser().run(texts[i]); });
  return PieceJoiner(baseFolder, root).join(parsed);
}

}  // namespace detail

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

}  // namespace tessaria::OBJLoader
