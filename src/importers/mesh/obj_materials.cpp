/*
 * Reads the material side of an OBJ model: it turns MTL text into a table of materials, extracts
 * the file a texture statement names, lists the materials the faces use, and decides whether a
 * library path is acceptable. The MTL reader keeps one current material, opened by a name
 * statement and filled by the statements after it, and calls the texture helper for diffuse maps.
 * The other two functions stand apart: one walks the faces of a parsed model, the other asks the
 * file system. Unreadable input yields an empty or false result here.
 */
#include "importers/mesh/obj_materials.hpp"

#include <array>
#include <system_error>
#include <unordered_set>

#include "importers/mesh/import_text.hpp"
#include "importers/mesh/obj_text.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

constexpr bool isBlankOrTab(char c) noexcept { return c == ' ' || c == '\t'; }

// Pieces taken by a texture option, the option included.
std::size_t optionWidth(std::string_view option) noexcept {
  static constexpr std::array<std::string_view, 8> oneValue = {
      "-blendu", "-blendv", "-bm", "-cc", "-clamp", "-imfchan", "-texres", "-type"};
  for (const std::string_view name : oneValue) {
    if (option == name) return 2;
  }
  if (option == "-mm") return 3;
  if (option == "-o" || option == "-s" || option == "-t") return 4;
  // An unlisted dash word counts as an option without values.
  return 1;
}

}  // namespace

std::optional<std::string> textureMapPath(std::string_view statement, std::string_view keyword) {
  std::string_view rest = statement.substr(std::min(keyword.size(), statement.size()));
  while (!rest.empty() && isBlankOrTab(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && isBlankOrTab(rest.back())) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    // The end is tested first, so rest[i] is not read past the text and the last piece is still
    // stored.
    if (i == rest.size() || isOBJSpace(rest[i])) {
      // Two separators in a row give an empty piece, so inside a name "a  b" is rebuilt with both
      // blanks.
      pieces.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  std::size_t at = 0;
  while (at < pieces.size() && !pieces[at].empty() && pieces[at].front() == '-') {
    at += optionWidth(pieces[at]);
  }
  // An option's width can carry `at` past the end. A lone "-wood.png" is also taken as an option,
  // and this returns it as the name.
  if (at >= pieces.size()) return std::string(rest);
  std::string reference(pieces[at]);
  for (std::size_t i = at + 1; i < pieces.size(); ++i) {
    reference += ' ';
    reference += pieces[i];
  }
  return reference;
}

MaterialTable parseMTL(const fs::path& file, const ModelRoot& root) {
  MaterialTable table;
  const std::optional<std::string> text = readTextFile(file, root, maxMaterialLibraryBytes);
  if (!text) return table;
  const fs::path folder = file.parent_path();
  OBJMaterial* current = nullptr;
  std::vector<std::string_view> words;
  LogicalLines lines(*text);
  std::string_view line;
  while (lines.next(line)) {
    const std::string_view statement = statementText(line);
    if (statement.empty()) continue;
    if (statement.starts_with("newmtl ")) {
      const std::string_view name = trimmedOBJ(statement.substr(7));
      // A repeated name reopens the earlier material with its values kept.
      current = &table.try_emplace(std::string(name)).first->second;
      continue;
    }
    if (current == nullptr) continue;
    splitOBJWords(statement, words);
    const std::string_view keyword = words.front();
    const auto number = [&]() -> std::optional<float> {
      return words.size() >= 2 ? parseFloatWord(words[1]) : std::nullopt;
    };
    if (keyword == "Ka") {
      // A malformed triple clears an earlier colour here, whereas a malformed Kd leaves it.
      current->ambientColor = parseThreeFloats(words);
    } else if (keyword == "Kd") {
      if (const std::optional<Vec3f> rgb = parseThreeFloats(words)) {
        // Opacity lives in two places, so "d 0.5" and "Kd 1 0 0" give (1, 0, 0, 0.5) in either
        // order.
        current->diffuseColor = ColorRGBA{rgb->x, rgb->y, rgb->z, current->opacity.value_or(1.0f)};
      }
    } else if (keyword == "Ks") {
      current->specularColor = parseThreeFloats(words);
    } else if (keyword == "Ns") {
      current->specularExponent = number();
    } else if (keyword == "Ni") {
      current->opticalDensity = number();
    } else if (keyword == "d") {
      if (const std::optional<float> value = number()) {
        current->opacity = *value;
        if (current->diffuseColor) (*current->diffuseColor)[3] = *value;
      }
    } else if (keyword == "illum") {
      current->illumModel =
          words.size() >= 2 ? parseDecimalInteger(words[1]) : std::optional<std::int64_t>();
    } else if (keyword == "map_Kd") {
      // Works on the whole statement, not on `words`, so that names with blanks survive.
      if (std::optional<std::string> path = textureMapPath(statement, "map_Kd")) {
        current->diffuseTexturePath = std::move(path);
        current->textureBaseDirectory = folder;
      }
    } else {
      current->unknownKeywords.emplace_back(keyword);
    }
  }
  return table;
}

std::vector<std::string> usedMaterialNames(const OBJRawModel& model) {
  std::vector<std::string> names;
  // Most models name one material, which spares a pass over their faces.
  if (const std::string* sole = model.soleMaterialName()) {
    if (!model.faces.empty()) names.push_back(*sole);
    return names;
  }
  std::vector<bool> seenState(model.states.size(), false);
  std::unordered_set<std::string_view> seenName;
  for (const OBJFace& face : model.faces) {
    // Faces sharing a state cost one index test instead of a string hash.
    if (seenState[face.state]) continue;
    seenState[face.state] = true;
    const std::string& name = model.materialName(face);
    // States that differ only in group or smoothing can share a material, so names need a set of
    // their own.
    if (seenName.insert(name).second) names.push_back(name);
  }
  return names;
}

bool materialLibraryInsideModelFolder(std::string_view reference, const fs::path& objFile,
                                      const fs::path& candidateRoot) {
  const fs::path direct = referencePath(normalizedReference(reference), objFile.parent_path());
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(direct, error);
  if (error) return false;
  const std::string& p = resolved.native();
  // The closing slash keeps "/a/model" from matching "/a/model2/x.mtl". The root is compared as
  // given, so it must come with links resolved and without a trailing slash.
  const std::string prefix = candidateRoot.native() + "/";
  if (!p.starts_with(prefix) || lowerExtension(resolved) != "mtl") return false;
  if (!fs::is_regular_file(resolved, error) || error) return false;
  std::string_view below = std::string_view(p).substr(prefix.size());
  while (below.starts_with('/')) below.remove_prefix(1);
  // For a library directly in the root this is its file name, such as "wood.mtl", which is refused
  // below.
  const std::string_view first = below.substr(0, below.find('/'));
  return first == "materials" || first == "material" || first == "source" || first == "models" ||
         first == "meshes";
}

}  // namespace Tessaria::OBJLoader
