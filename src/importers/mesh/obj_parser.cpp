#include "importers/mesh/obj_parser.hpp"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <system_error>

#include "core/model_source_dependencies.hpp"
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

class Parser {
 public:
  Parser(const fs::path& baseFolder, const ModelRoot& root)
      : baseFolder_(baseFolder), root_(root) {}

  OBJRawModel run(std::string_view text) {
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
    return std::move(model_);
  }

 private:
  void warn(std::string_view text, std::int64_t line) {
    if (model_.warnings.size() >= maxDiagnostics) return;
    model_.warnings.push_back(std::string(text) + std::to_string(line));
  }

  void unknown(std::string_view keyword) {
    if (model_.unknownKeywords.size() < maxDiagnostics)
      model_.unknownKeywords.emplace_back(keyword);
  }

  bool floats(std::size_t first, std::size_t count, float* out) const {
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<float> value = parseFloatWord(words_[first + i]);
      if (!value) return false;
      out[i] = *value;
    }
    return true;
  }

  void changeState() { stateChanged_ = true; }

  std::uint32_t faceState() {
    if (stateChanged_ || model_.states.empty()) {
      // A statement that set the state to what it was adds no entry.
      if (model_.states.empty() || !(model_.states.back() == state_))
        model_.states.push_back(state_);
      stateChanged_ = false;
    }
    return static_cast<std::uint32_t>(model_.states.size() - 1);
  }

  void handle(std::string_view statement, std::int64_t line) {
    const std::string_view keyword = words_.front();
    const std::string_view rest = trimmedOBJ(statement.substr(keyword.size()));
    if (keyword == "v") {
      float xyz[3];
      if (words_.size() < 4 || !floats(1, 3, xyz)) return warn("Invalid vertex at line ", line);
      model_.vertices.push_back({xyz[0], xyz[1], xyz[2]});
      model_.vertexColors.push_back(
          words_.size() > 4 ? parseVertexColor(std::span(words_).subspan(4)) : std::nullopt);
    } else if (keyword == "f") {
      face(line);
    } else if (keyword == "vt") {
      float uv[2];
      if (words_.size() < 3 || !floats(1, 2, uv)) return warn("Invalid texcoord at line ", line);
      model_.texcoords.push_back({uv[0], uv[1]});
    } else if (keyword == "vn") {
      float n[3];
      if (words_.size() < 4 || !floats(1, 3, n)) return warn("Invalid normal at line ", line);
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      model_.normals.push_back(length > 1e-8f ? Vec3f{n[0] / length, n[1] / length, n[2] / length}
                                              : Vec3f{0, 0, 1});
    } else if (keyword == "vp") {
      float uvw[3];
      if (words_.size() < 4 || !floats(1, 3, uvw)) {
        return warn("Invalid parameter-space vertex at line ", line);
      }
      model_.parameterVertices.push_back({uvw[0], uvw[1], uvw[2]});
    } else if (keyword == "usemtl") {
      state_.materialName = rest.empty() ? std::string(defaultMaterialName) : std::string(rest);
      changeState();
    } else if (keyword == "o") {
      state_.objectName = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
      changeState();
    } else if (keyword == "g") {
      state_.groupNames.assign(words_.begin() + 1, words_.end());
      changeState();
    } else if (keyword == "s") {
      state_.smoothingGroup = rest.empty() || rest == "off" || rest == "0"
                                  ? std::nullopt
                                  : std::optional<std::string>(rest);
      changeState();
    } else if (keyword == "mg") {
      state_.mergingGroup = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
      changeState();
    } else if (keyword == "mtllib") {
      materialLibraries(rest, line);
    } else if (keyword == "p") {
      model_.hasPoints = true;
    } else if (keyword == "l") {
      model_.hasLines = true;
    } else if (std::find(freeformKeywords.begin(), freeformKeywords.end(), keyword) !=
               freeformKeywords.end()) {
      model_.hasFreeformGeometry = true;
      model_.unsupportedFeatureFlags.emplace(keyword);
    } else {
      unknown(keyword);
    }
  }

  void face(std::int64_t line) {
    if (words_.size() > maxFaceCorners + 1) throw GLTFPackageResources::ResourceLimit();
    const std::size_t first = model_.corners.size();
    for (std::size_t i = 1; i < words_.size(); ++i) {
      if (const std::optional<OBJFaceVertex> corner = parseFaceVertex(
              words_[i], model_.vertices.size(), model_.texcoords.size(), model_.normals.size())) {
        model_.corners.push_back(*corner);
      }
    }
    const std::size_t count = model_.corners.size() - first;
    if (count < 3) {
      model_.corners.resize(first);
      return warn("Skipped face with fewer than 3 valid corners at line ", line);
    }
    model_.faces.push_back(OBJFace{first, static_cast<std::uint32_t>(count), faceState(), line});
  }

  void materialLibraries(std::string_view rest, std::int64_t line) {
    const std::vector<std::string> names = materialLibraryArguments(rest, baseFolder_, root_);
    if (names.empty()) return warn("Invalid mtllib at line ", line);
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

  const fs::path& baseFolder_;
  const ModelRoot& root_;
  OBJRawModel model_;
  OBJFaceState state_;
  bool stateChanged_ = true;
  std::vector<std::string_view> words_;
  // Each library is read once however often it is named; naming it again merges it again.
  std::map<std::string, MaterialTable> libraries_;
};

void recordInside(const fs::path& path, const ModelRoot& root) {
  if (root.containsLexically(path)) recordDependency(path);
}

}  // namespace

OBJRawModel parseStatements(std::string_view text, const fs::path& baseFolder,
                            const ModelRoot& root) {
  return Parser(baseFolder, root).run(text);
}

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
