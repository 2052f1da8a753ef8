// FBX materials and their texture files: colours from "DiffuseColor" and "DiffuseFactor",
// textures named by file name and found beside the model (or among the image files of the
// model's folder and, in some layouts, its parent), every file opened beneath those folders.
#include <algorithm>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_set>

#include "core/ascii.hpp"
#include "core/model_source_dependencies.hpp"
#include "importers/mesh/import_text.hpp"
#include "importers/mesh/obj_text.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/gltf_package_resources.hpp"
#include "importers/scene/import_texture_decoder.hpp"
#include "platform/log.hpp"

namespace Tessaria::FBXLoader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view textureExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp"};
// These are compared with the whole last word of a lower-cased stem, so "n" rules a file out only
// when it stands as a word of its own at the end.
constexpr std::string_view nonColorMapWords[] = {"n",         "nm",       "normal", "normalmap",
                                                 "roughness", "metallic", "spec",   "ao"};
// The slot name of an "OP" link must match one of these exactly, case included; textures in other
// slots are ignored.
constexpr std::string_view diffuseSlotNames[] = {"DiffuseColor", "Diffuse", "BaseColor"};
// The walk and candidate limits are shared by all searched folders, not granted to each one.
constexpr std::int64_t maxWalkEntries = 16'384;
constexpr std::int64_t maxCandidateFiles = 4'096;
// This counts attempts, so files that cannot be opened or decoded use it up too.
constexpr std::int64_t maxTextureReads = 256;
constexpr std::int64_t maxTextureFileBytes = 33'554'432;

template <std::size_t N>
bool isOneOf(std::string_view value, const std::string_view (&set)[N]) noexcept {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// Does nothing unless a recorder is active. Callers record a path before they test or open it, so
// paths that turn out to be absent are recorded as well.
void recordPath(const fs::path& path) {
  if (auto* recorder = ModelSourceDependencies::currentRecorder()) recorder->record(path);
}

// One folder whose files may be read: its confined package and its standardized path.
struct Root {
  fs::path folder;
  std::unique_ptr<GLTFPackageResources::Package> package;
};

// A file beneath one of the roots.
struct Located {
  // An index into the list of roots the file was found with; reading it with another or reordered
  // list would open it beneath the wrong folder.
  std::size_t root = 0;
  PathComponents components;
  fs::path path;
};

// The components of `path` when it lies beneath `folder` (both standardized), else none.
std::optional<PathComponents> beneath(const fs::path& folder, const fs::path& path) {
  // The test is on the text of the paths alone: for "/a/b", "/a/b/tex/x.png" gives "tex", "x.png",
  // while "/a/c" becomes "../c" and is refused. Links are not followed here; the reader deals with
  // them when it opens the file.
  const fs::path relative = path.lexically_relative(folder);
  if (relative.empty() || relative == ".") return std::nullopt;
  PathComponents components;
  for (const fs::path& piece : relative) {
    const std::string text = piece.string();
    if (text == ".." || text.empty()) return std::nullopt;
    if (text == ".") continue;
    components.push_back(text);
  }
  if (components.empty()) return std::nullopt;
  return components;
}

bool hasTextureFolders(const fs::path& folder) {
  // Both paths are recorded up front because the test below stops at the first folder that exists.
  recordPath(folder / "textures");
  recordPath(folder / "source");
  std::error_code error;
  return fs::exists(fs::symlink_status(folder / "textures", error)) ||
         fs::exists(fs::symlink_status(folder / "source", error));
}

// The folders searched: the model's folder, then its parent for a "source" folder or a parent
// that holds "textures" or "source".
std::vector<Root> textureSearchRoots(const fs::path& model) {
  std::vector<Root> roots;
  // The path is made absolute first, since a bare file name would otherwise have an empty parent.
  // The model's folder must stay the first root: relative texture names are joined to it.
  const fs::path folder = fs::absolute(model).lexically_normal().parent_path();
  roots.push_back({folder, std::make_unique<GLTFPackageResources::Package>(folder / "_")});
  const fs::path parent = folder.parent_path();
  // At the top of the file system a folder is its own parent, and this keeps it from being added
  // twice.
  if (parent != folder &&
      (OBJLoader::lowercased(folder.filename().string()) == "source" || hasTextureFolders(parent)))
    roots.push_back({parent, std::make_unique<GLTFPackageResources::Package>(parent / "_")});
  return roots;
}

// Walks the roots in order and keeps the image files as the pool for searches by name. A root that
// cannot be opened is skipped; exceeding a limit in any root discards what all of them gave.
std::vector<Located> candidateTextureFiles(const std::vector<Root>& roots) {
  std::vector<Located> kept;
  std::int64_t entries = 0;
  // A folder too big to search gives no candidates: textures named by a path still resolve.
  const auto overflow = [](const fs::path& root) {
    logMessage(LogLevel::info, "FBX texture search stopped in a large folder: " + root.string());
    return std::vector<Located>();
  };
  // The model's folder is walked before its parent, and the parent's walk then skips it. Without
  // this its files would be listed twice, and every name in it would look ambiguous to
  // resolveTextureFile.
  std::set<fs::path> walked;
  for (std::size_t r = 0; r < roots.size(); ++r) {
    const fs::path& root = roots[r].folder;
    if (walked.contains(root)) continue;
    walked.insert(root);
    recordPath(root);
    auto* recorder = ModelSourceDependencies::currentRecorder();
    std::error_code error;
    // Without the option to follow directory links, the walk does not descend into linked folders.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error) continue;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      const fs::path path = it->path().lexically_normal();
      if (walked.contains(path)) {
        it.disable_recursion_pending();
        continue;
      }
      // Every entry counts, whatever its type, so a folder full of unrelated files also ends the
      // search: entry 16,385 is one too many.
      if (++entries > maxWalkEntries) return overflow(root);
      // Subfolders are recorded as well as the root. When the kind of an entry cannot be read the
      // record would be incomplete, so the result is marked as not cacheable.
      if (recorder) {
        std::error_code kindError;
        const bool directory = it->is_directory(kindError);
        if (kindError)
          recorder->markNotCacheable();
        else if (directory)
          recorder->record(path);
      }
      const std::string name = path.filename().string();
      // Names starting with "._" are macOS metadata companions that carry an image's extension but
      // hold no image.
      if (!isOneOf(lowerExtension(path), textureExtensions) || name.starts_with("._")) continue;
      auto components = beneath(root, path);
      if (!components) continue;
      if (static_cast<std::int64_t>(kept.size()) >= maxCandidateFiles) return overflow(root);
      kept.push_back({r, std::move(*components), path});
    }
  }
  // Directory order is unspecified; sorting by path gives the candidates, and the indices that
  // refer to them, the same order on every run.
  std::sort(kept.begin(), kept.end(),
            [](const Located& a, const Located& b) { return a.path.native() < b.path.native(); });
  return kept;
}

// Lower-cased file name (or stem) to the candidates that carry it, in path order.
using Grouping = std::unordered_map<std::string, std::vector<std::size_t>>;

// Reads texture files for one extraction under its own budgets.
class TextureReader {
 public:
  // The decoder charges its allocations to the mesh budget through a reference, so the budget must
  // outlive this reader.
  explicit TextureReader(Budget& budget)
      : decoder_([&budget](std::int64_t bytes) { budget.chargeMesh(bytes); }, 67'108'864,
                 268'435'456, 1024) {}

  // Opens the file beneath its root, reads it within the limits and decodes it. A file that cannot
  // be opened gives none, but running out of attempts or bytes throws and ends the import.
  std::optional<GLBLoader::TextureImage> read(const std::vector<Root>& roots, const Located& file) {
    recordPath(file.path);
    if (attempts_ >= maxTextureReads) throwImportLimit();
    ++attempts_;
    const GLTFPackageResources::Package& package = *roots[file.root].package;
    FileHandle handle;
    try {
      handle = package.openRecordedFile(file.components, true);
    } catch (const PosixError&) {
      return std::nullopt;  // not a regular file, or a link that leaves the folder
    }
    if (!handle) return std::nullopt;
    // The cap is the smaller of what is left in total and the limit per file. With 120 of the 128
    // MiB used, a 10 MiB file exceeds the remaining 8 although it is below the limit of 32 for one
    // file.
    const std::vector<std::uint8_t> bytes = ConfinedFiles::readAll(
        handle, std::min(remainingSourceBytes_, maxTextureFileBytes), throwImportLimit);
    // The bytes are deducted before decoding, so a file that fails to decode still counts.
    remainingSourceBytes_ -= static_cast<std::int64_t>(bytes.size());
    return decoder_.decode(bytes, ImportTextureDecoder::ColorMode::premultiplied);
  }

 private:
  ImportTextureDecoder decoder_;
  std::int64_t remainingSourceBytes_ = 134'217'728;
  std::int64_t attempts_ = 0;
};

// Tries the name as a path from the model's folder, then its file name among the candidates, then
// its stem. The result may still fail to open or decode; the caller handles that.
std::optional<Located> resolveTextureFile(std::string_view name, const std::vector<Root>& roots,
                                          const std::vector<Located>& candidates,
                                          const Grouping& byName, const Grouping& byStem) {
  if (name.size() > 1024) return std::nullopt;
  std::string relative(name);
  // Files written on Windows separate folders with backslashes, which other platforms would take
  // as part of the file name.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (relative.empty()) return std::nullopt;
  // Joining an absolute path would replace the folder, so leading slashes go: "/tex/a.png" is
  // looked up as "tex/a.png" beneath the model. For a name of slashes only the search returns
  // npos, which `min` turns into an empty rest instead of an out-of-range error.
  const std::string_view trimmed =
      std::string_view(relative).substr(std::min(relative.find_first_not_of('/'), relative.size()));
  // Normalizing resolves "..", so "../textures/a.png" can land in the parent folder; it is then
  // accepted only if the parent is a root too.
  const fs::path candidate = (roots.front().folder / trimmed).lexically_normal();
  recordPath(candidate);
  // Only a candidate inside one of the searched folders is looked at directly.
  for (std::size_t r = 0; r < roots.size(); ++r) {
    auto components = beneath(roots[r].folder, candidate);
    if (!components) continue;
    std::error_code error;
    if (fs::exists(fs::symlink_status(candidate, error)))
      return Located{r, std::move(*components), candidate};
    // The candidate is the same path for every root, so once one contains it and the file is
    // absent, another root could not find it either.
    break;
  }
  const fs::path last = fs::path(relative).filename();
  // The outer optional tells whether the key is known, the inner one whether it names a single
  // file. An unknown key lets the search go on; a key with several files ends it with no result.
  const auto unique = [&](const Grouping& grouping,
                          const std::string& key) -> std::optional<std::optional<Located>> {
    const auto found = grouping.find(key);
    if (found == grouping.end()) return std::nullopt;
    if (found->second.size() == 1) return std::optional<Located>(candidates[found->second[0]]);
    return std::optional<Located>();
  };
  // With two files called "wood.png" in different folders neither is chosen, and the stem is not
  // tried.
  if (auto byFileName = unique(byName, OBJLoader::lowercased(last.string()))) return *byFileName;
  // The stem finds a converted texture: "wood.tga" in the file matches a lone "wood.png" on disk.
  if (auto byFileStem = unique(byStem, OBJLoader::lowercased(last.stem().string())))
    return *byFileStem;
  return std::nullopt;
}

std::vector<std::string> textureFileNames(const Node& node) {
  std::vector<std::string> names;
  // The order is the order of preference, as the first name that leads to a decoded image wins.
  // Missing or non-text entries are skipped.
  for (const std::string_view child : {"RelativeFilename", "FileName", "Filename"}) {
    const Node* found = firstChild(node, child);
    if (!found || found->properties.empty()) continue;
    if (const auto* text = std::get_if<std::string>(&found->properties.front()))
      names.push_back(*text);
  }
  return names;
}

// Candidates scoring 0 or more, best first.
std::vector<std::size_t> preferredCandidates(const std::vector<Located>& candidates) {
  std::vector<std::pair<int, std::size_t>> scored;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const int score = textureNameScore(candidates[i].path);
    if (score >= 0) scored.emplace_back(score, i);
  }
  // Equal scores are ordered by file name without regard to case; names that still tie keep their
  // path order because the sort is stable.
  std::stable_sort(scored.begin(), scored.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return sortsBeforeIgnoringCase(candidates[a.second].path.filename().string(),
                                   candidates[b.second].path.filename().string());
  });
  std::vector<std::size_t> out;
  for (const auto& entry : scored) out.push_back(entry.second);
  return out;
}

}  // namespace

// The exclusions come before the colour words, so "wall_basecolor_normal" scores -100 although it
// contains "base" and "color". Otherwise "wall_basecolor" gives 100, "wood_diffuse" 90 and "wood"
// 10.
int textureNameScore(const fs::path& file) {
  const std::string stem = OBJLoader::lowercased(file.stem().string());
  const std::vector<std::string> words = OBJLoader::splitAlphanumericWords(stem);
  // A stem without words has no last word to read; the empty view used instead matches no entry.
  if (isOneOf(words.empty() ? std::string_view() : std::string_view(words.back()),
              nonColorMapWords))
    return -100;
  const auto has = [&](std::string_view part) { return stem.find(part) != std::string::npos; };
  if (has("normal") || has("rough") || has("metal") || has("specular") || has("ao")) return -100;
  if (has("base") && has("color")) return 100;
  if (has("diffuse") || has("albedo") || has("color")) return 90;
  return 10;
}

namespace {

// The materials, textures, videos and models of a scene by id.
struct SceneObjects {
  // These pointers, like those in the maps below, refer into the caller's node tree, which must
  // stay unchanged while they are used.
  std::vector<const Node*> materialNodes;
  std::unordered_set<std::int64_t> materialIDs, textureIDs, modelIDs;
  std::unordered_map<std::int64_t, const Node*> textureNodes, videoNodes;
};

// Nodes without an id cannot be linked and are left out of the sets and maps, though such a
// material stays in `materialNodes`. When an id repeats among textures or videos, the last node
// takes it.
SceneObjects sceneObjects(std::span<const Node> nodes) {
  SceneObjects objects;
  objects.materialNodes = collectNodes(nodes, "Material");
  for (const Node* node : objects.materialNodes)
    if (auto id = nodeID(*node)) objects.materialIDs.insert(*id);
  for (const Node* node : collectNodes(nodes, "Texture"))
    if (auto id = nodeID(*node)) objects.textureIDs.insert(*id), objects.textureNodes[*id] = node;
  for (const Node* node : collectNodes(nodes, "Video"))
    if (auto id = nodeID(*node)) objects.videoNodes[*id] = node;
  for (const Node* node : collectNodes(nodes, "Model"))
    if (auto id = nodeID(*node)) objects.modelIDs.insert(*id);
  return objects;
}

// The links between them: the diffuse textures of each material and the video of each texture
// (the materials of each model go straight into the result).
struct TextureLinks {
  // The textures stay in link order, which decides which is tried first.
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> materialTextures;
  // One video per texture: a later link replaces an earlier one.
  std::unordered_map<std::int64_t, std::int64_t> textureVideo;
};

// A link does not say what it joins, so its meaning follows from the sets that hold its two ids.
// That is why `objects` must be complete before this runs.
TextureLinks readLinks(std::span<const Node> nodes, const SceneObjects& objects,
                       Materials& result) {
  TextureLinks links;
  for (const Node* link : collectNodes(nodes, "C")) {
    const auto& p = link->properties;
    // An "OO" link holds its kind, the child and the parent; an "OP" link adds the slot name as a
    // fourth property, checked separately below.
    if (p.size() < 3) continue;
    const auto* kind = std::get_if<std::string>(&p[0]);
    if (!kind) continue;
    const auto child = propertyID(p[1]);
    const auto parent = propertyID(p[2]);
    if (!child || !parent) continue;
    if (*kind == "OO" && objects.materialIDs.contains(*child) &&
        objects.modelIDs.contains(*parent)) {
      // Link order is kept because the material slots of a geometry refer to it: with links 7 and
      // then 8, slot 0 is material 7.
      result.modelMaterials[*parent].push_back(*child);
    } else if (*kind == "OO" && objects.videoNodes.contains(*child) &&
               objects.textureIDs.contains(*parent)) {
      links.textureVideo[*parent] = *child;
    } else if (*kind == "OP" && p.size() >= 4 && objects.textureIDs.contains(*child) &&
               objects.materialIDs.contains(*parent)) {
      if (const auto* slot = std::get_if<std::string>(&p[3]);
          slot && isOneOf(*slot, diffuseSlotNames))
        links.materialTextures[*parent].push_back(*child);
    }
  }
  return links;
}

// The texture files beside the model, found by the names a file gives and read once each.
class TextureFiles {
 public:
  TextureFiles(const fs::path& model, Budget& budget)
      : roots_(textureSearchRoots(model)),
        candidates_(candidateTextureFiles(roots_)),
        reader_(budget) {
    // The candidates are already sorted, so each index list is in path order too. Several entries
    // under one key mark an ambiguous name.
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      byName_[OBJLoader::lowercased(candidates_[i].path.filename().string())].push_back(i);
      byStem_[OBJLoader::lowercased(candidates_[i].path.stem().string())].push_back(i);
    }
  }

  // The image of the first of the names that resolves to a file that decodes.
  const GLBLoader::TextureImage* firstImage(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const auto file = resolveTextureFile(name, roots_, candidates_, byName_, byStem_);
      if (!file) continue;
      if (const GLBLoader::TextureImage* image = imageAt(*file)) return image;
    }
    return nullptr;
  }

  // The image of the best-named file that decodes, for a scene without materials.
  const GLBLoader::TextureImage* preferredImage() {
    for (const std::size_t i : preferredCandidates(candidates_))
      if (const GLBLoader::TextureImage* image = imageAt(candidates_[i])) return image;
    return nullptr;
  }

 private:
  // The path is marked as tried before the read, so a file that fails is not opened again and
  // costs one attempt only. Materials sharing a texture get the same decoded image.
  const GLBLoader::TextureImage* imageAt(const Located& file) {
    const std::string key = file.path.string();
    if (tried_.insert(key).second) {
      if (auto image = reader_.read(roots_, file))
        images_[key] = std::make_shared<const GLBLoader::TextureImage>(std::move(*image));
    }
    const auto found = images_.find(key);
    return found == images_.end() ? nullptr : found->second.get();
  }

  // Members are initialized in this order, and the candidates are built from the roots, so
  // `roots_` has to come first.
  std::vector<Root> roots_;
  std::vector<Located> candidates_;
  Grouping byName_, byStem_;
  TextureReader reader_;
  std::unordered_set<std::string> tried_;
  std::unordered_map<std::string, std::shared_ptr<const GLBLoader::TextureImage>> images_;
};

// A material's own colour: DiffuseColor times DiffuseFactor, the factor as the visual's factor.
MaterialVisual plainVisual(const Node& material) {
  ColorRGBA color = defaultImportColor;
  // The factor is applied only after the loop, since the two properties may come in either order.
  float f = 1;
  if (const Node* props = firstChild(material, "Properties70")) {
    for (const Node& entry : props->children) {
      if (entry.name != "P" || entry.properties.empty()) continue;
      const auto* name = std::get_if<std::string>(&entry.properties.front());
      if (!name) continue;
      // In a "P" entry the values follow the name, two type texts and the flags, so they start at
      // index 4.
      const auto numbers = leadingNumbers(entry.properties, 4, entry.properties.size());
      if (*name == "DiffuseColor" && numbers.size() >= 3)
        color = {static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                 static_cast<float>(numbers[2]), 1};
      else if (*name == "DiffuseFactor" && !numbers.empty())
        f = static_cast<float>(numbers[0]);
    }
  }
  MaterialVisual visual;
  visual.factor = {f, f, f, 1};
  // The alpha is not scaled: colour (1, 0.5, 0) with factor 0.5 gives (0.5, 0.25, 0) and alpha 1.
  visual.color = {f * color[0], f * color[1], f * color[2], color[3]};
  return visual;
}

// The file names of a texture: its own, then its video's.
std::vector<std::string> textureNames(const SceneObjects& objects, const TextureLinks& links,
                                      const Node& texture, std::int64_t id) {
  std::vector<std::string> names = textureFileNames(texture);
  // `at` finds its node because readLinks stores only videos that are in `videoNodes`.
  if (const auto video = links.textureVideo.find(id); video != links.textureVideo.end())
    for (std::string& name : textureFileNames(*objects.videoNodes.at(video->second)))
      names.push_back(std::move(name));
  return names;
}

// The material's visual with the first of its diffuse textures that is found, the texture's
// average colour times the factor as its colour.
MaterialVisual materialVisual(const Node& material, std::int64_t id, const SceneObjects& objects,
                              TextureLinks& links, TextureFiles& files) {
  // This stays the result when no texture can be read.
  MaterialVisual visual = plainVisual(material);
  const float f = visual.factor[0];
  // The lookup adds an empty list for a material without textures, which is why `links` is not
  // const.
  for (const std::int64_t texture : links.materialTextures[id]) {
    const auto node = objects.textureNodes.find(texture);
    if (node == objects.textureNodes.end()) continue;
    if (const GLBLoader::TextureImage* image =
            files.firstImage(textureNames(objects, links, *node->second, texture))) {
      const ColorRGBA average = image->averageColor;
      // The visual stores its own image object, as the pointer is gone once extractMaterials
      // returns and `files` is destroyed.
      visual.texture = *image;
      // The average replaces DiffuseColor, but the factor still applies: 0.5 with an average of
      // (0.8, 0.4, 0.2, 1) gives (0.4, 0.2, 0.1, 1).
      visual.color = {f * average[0], f * average[1], f * average[2], average[3]};
      break;
    }
  }
  return visual;
}

}  // namespace

// Collects the objects, sorts the links by what they join, then builds one visual per material id;
// a repeated id keeps the last. Limit errors from the texture files pass through to the caller.
Materials extractMaterials(std::span<const Node> nodes, const fs::path& model, Budget& budget) {
  const SceneObjects objects = sceneObjects(nodes);
  Materials result;
  TextureLinks links = readLinks(nodes, objects, result);
  TextureFiles files(model, budget);
  for (const Node* material : objects.materialNodes)
    if (const auto id = nodeID(*material))
      result.visualsByMaterial[*id] = materialVisual(*material, *id, objects, links, files);
  // An image is picked by its file name only when the scene has no material nodes at all. A
  // material whose texture is not found keeps its plain colour instead.
  if (objects.materialNodes.empty())
    if (const GLBLoader::TextureImage* image = files.preferredImage())
      result.defaultVisual = {image->averageColor, {1, 1, 1, 1}, *image};
  return result;
}

}  // namespace Tessaria::FBXLoader
