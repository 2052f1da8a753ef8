/*
 * Copies an OBJ model with the libraries and images it uses into a temporary work folder,
 * rewritten so that its references point at the copies. StagedBundle::stage drives the work: it
 * settles the source root, scans the OBJ for used materials and libraries, cuts each library to
 * those materials, writes a fallback library when none defines them, and writes the OBJ last. One
 * StagingRun carries the shared state: the root, one byte budget for what is read and copied, and
 * the tables of references already resolved and files already copied. The root must be final
 * before the first reference is resolved or the first staged path computed, since those tables
 * keep paths that depend on it.
 */
#include "importers/mesh/obj_staging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>

#include "core/import_types.hpp"
#include "core/random_uuid.hpp"
#include "importers/mesh/obj_materials.hpp"
#include "importers/mesh/obj_text.hpp"
#include "importers/mesh/obj_textures.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

using Limit = GLTFPackageResources::ResourceLimit;

// A plain function, so that readAll and copyAll can take it as their handler for exceeding a
// limit.
[[noreturn]] void throwLimit() { throw Limit(); }

std::string newUUID() { return randomUUIDString(); }

// A statement as staging reads it: cut at "#", trimmed; the keyword runs to the first white space
// and the rest is everything after that one character.
struct Statement {
  // The three fields are views, so the line they were cut from has to outlive the statement. In
  // "map_Kd wood.png # oak" the text is "map_Kd wood.png", the keyword "map_Kd" and the rest
  // "wood.png".
  std::string_view text;
  std::string_view keyword;
  std::string_view rest;
};

// Gives nothing for a blank line or one that holds just a comment. The text is already trimmed, so
// the keyword of a returned statement has at least one character.
std::optional<Statement> stagingStatement(std::string_view line) {
  const std::string_view text = statementText(line);
  if (text.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < text.size() && !isOBJSpace(text[end])) ++end;
  // One separator is skipped, so further spaces stay in the rest: "usemtl" followed by two spaces
  // and "red" gives " red". Library and OBJ names are both cut this way before they are compared.
  const std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view();
  return Statement{text, text.substr(0, end), rest};
}

// Decides which library lines may have an image copied and their path rewritten; other lines of a
// kept material pass through unchanged. The match is case-sensitive, so "Map_Kd" is not a texture
// keyword here.
bool isTextureKeyword(std::string_view keyword) {
  return keyword.starts_with("map_") || keyword == "bump" || keyword == "disp" ||
         keyword == "decal" || keyword == "refl" || keyword == "norm";
}

bool isModelFolderName(const fs::path& folder) {
  const std::string name = lowercased(folder.filename().string());
  return name == "source" || name == "models" || name == "meshes" || name == "geometry";
}

enum class ReferenceKind { materialLibrary, image };

// Splits a relative path into the pieces that createFile takes beside the handle of the staging
// folder.
std::vector<std::string> pathComponents(const fs::path& relative) {
  std::vector<std::string> components;
  for (const fs::path& piece : relative) components.push_back(piece.string());
  return components;
}

// The state of one staging run and the file operations that use it.
class StagingRun {
 public:
  StagingRun(fs::path root, fs::path stagingFolder)
      : root_(std::move(root)),
        access_(std::make_unique<ModelRoot>(root_)),
        stagingFolder_(std::move(stagingFolder)),
        staging_(ConfinedFiles::openDirectory(stagingFolder_)) {}

  const fs::path& root() const { return root_; }
  const ModelRoot& access() const { return *access_; }
  // Replaces the object behind access(), so a reference obtained from access() earlier dangles
  // afterwards. The file-name index is dropped because it lists the old root; resolved_, missing_
  // and pathMap_ are kept, so this has to run before they receive entries.
  void setRoot(fs::path root) {
    root_ = std::move(root);
    access_ = std::make_unique<ModelRoot>(root_);
    index_.reset();
  }

  // Reads a whole file through the current root. Anything but a regular file fails with EINVAL,
  // and cancellation is checked on both sides of the read.
  std::vector<std::uint8_t> readBoundedData(const fs::path& file, std::int64_t limit) {
    if (!access_->isRegularFile(file)) throw PosixError(EINVAL);
    const FileHandle handle = access_->open(file);
    checkCancellation();
    std::vector<std::uint8_t> bytes = ConfinedFiles::readAll(handle, limit, throwLimit);
    checkCancellation();
    return bytes;
  }

  // The limit is the smaller of the per-file limit and what is left of the shared budget: with 10
  // MiB left and a 32 MiB limit, the file may take 10 MiB. The budget falls by the bytes read, not
  // by the length of the decoded text.
  std::string readBoundedText(const fs::path& file, std::int64_t perFileLimit) {
    const std::vector<std::uint8_t> bytes = readBoundedData(file, std::min(budget_, perFileLimit));
    budget_ -= static_cast<std::int64_t>(bytes.size());
    return decodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Finds the file a reference means: first the path as written against base, then its bare file
  // name in five likely folders, then the file-name index of the root. A reference ending in
  // "tex/wood.png" can thus be found as "wood.png" beside the OBJ. Each candidate must have an
  // extension that suits the kind and be a regular file under the current root. Both hits and
  // misses are remembered.
  std::optional<fs::path> resolveReference(std::string_view reference, const fs::path& base,
                                           ReferenceKind kind, const fs::path& objFile) {
    const fs::path direct = referencePath(normalizedReference(reference), base).lexically_normal();
    // The prefix keeps the kinds apart, since the same path can fail as a library and succeed as
    // an image.
    const std::string key =
        (kind == ReferenceKind::materialLibrary ? "mtl:" : "image:") + direct.string();
    if (const auto cached = resolved_.find(key); cached != resolved_.end()) return cached->second;
    if (missing_.contains(key)) return std::nullopt;
    // Counts distinct searches: a repeated reference was answered from the tables above and costs
    // nothing here.
    if (lookups_ >= StagedBundle::maxLookups) throw Limit();
    ++lookups_;
    const auto fits = [&](const fs::path& candidate) {
      const std::string extension = lowerExtension(candidate);
      const bool kindFits =
          kind == ReferenceKind::materialLibrary ? extension == "mtl" : isImageExtension(extension);
      return kindFits && access_->isRegularFile(candidate);
    };
    std::optional<fs::path> found;
    if (fits(direct)) found = direct;
    const fs::path name = direct.filename();
    if (!found && !name.empty()) {
      // The order is the precedence: the folder of the referring file wins over the OBJ's folder,
      // and that over the root and its "textures" and "source" folders.
      for (const fs::path& folder :
           {base, objFile.parent_path(), root_, root_ / "textures", root_ / "source"}) {
        checkCancellation();
        if (fits(folder / name)) {
          found = (folder / name).lexically_normal();
          break;
        }
      }
      if (!found) {
        const std::map<std::string, fs::path>& index = fileNameIndex();
        if (const auto entry = index.find(name.string());
            entry != index.end() && fits(entry->second)) {
          found = entry->second;
        }
      }
    }
    if (!found) {
      missing_.insert(key);
      return std::nullopt;
    }
    resolved_.emplace(key, *found);
    return found;
  }

  // Maps a source file to its place in the staging folder, keeping its position below the root:
  // with root /m, /m/textures/a.png goes to textures/a.png. The key is the canonical path, so a
  // link and its target share one staged path; the root is canonical too, which makes the relative
  // step line up.
  fs::path stagedLocation(const fs::path& source) {
    std::error_code error;
    const fs::path key = fs::canonical(source, error);
    const std::string keyText = error ? source.lexically_normal().string() : key.string();
    if (const auto found = pathMap_.find(keyText); found != pathMap_.end()) return found->second;
    const fs::path staged = stagingFolder_ / fs::path(keyText).lexically_relative(root_);
    pathMap_.emplace(keyText, staged);
    return staged;
  }

  // Copies an image on its first request and returns the staged path at once on later ones. The
  // copy is bounded by both the per-image limit and the remaining budget, and its size is taken
  // off that budget.
  fs::path copyTexture(const fs::path& source) {
    const fs::path staged = stagedLocation(source);
    if (!copied_.insert(source.lexically_normal().string()).second) return staged;
    // The path has already been inserted, so the count includes this image: with a limit of N, the
    // distinct path N + 1 throws. A source that is not an image or not a regular file ends the run
    // with the same exception.
    if (copied_.size() > StagedBundle::maxCopiedImages ||
        !isImageExtension(lowerExtension(source)) || !access_->isRegularFile(source)) {
      throw Limit();
    }
    const FileHandle input = access_->open(source);
    FileHandle output;
    try {
      output = ConfinedFiles::createFile(staging_,
                                         pathComponents(staged.lexically_relative(stagingFolder_)));
    } catch (const PosixError& error) {
      // Two paths to one file (a link inside the root): the first copy serves both.
      if (error.code() == EEXIST) return staged;
      throw;
    }
    checkCancellation();
    const std::int64_t copied = ConfinedFiles::copyAll(
        input, output, std::min(budget_, StagedBundle::maxImageBytes), throwLimit);
    budget_ -= copied;
    output.close();
    checkCancellation();
    return staged;
  }

  // Writes to a uniquely named file beside the target and renames it into place, so the target
  // name does not appear with half its content. Being in the same folder keeps the rename within
  // one file system.
  void writeText(const std::string& text, const fs::path& file) {
    checkCancellation();
    const fs::path partial = file.string() + ".partial-" + newUUID();
    {
      FileHandle out = ConfinedFiles::createFile(
          staging_, pathComponents(partial.lexically_relative(stagingFolder_)));
      const char* data = text.data();
      std::size_t size = text.size();
      while (size > 0) {
        // write may accept fewer bytes than asked, so the loop moves on by what was taken; a call
        // interrupted by a signal is repeated.
        const ssize_t written = ::write(out.get(), data, size);
        if (written < 0) {
          if (errno == EINTR) continue;
          throw PosixError(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
      }
      // The data is flushed before the rename, so that the final name is not given to content
      // still waiting to reach the disk.
      if (::fsync(out.get()) != 0) throw PosixError(errno);
      out.close();
    }
    if (::rename(partial.c_str(), file.c_str()) != 0) throw PosixError(errno);
  }

 private:
  // Builds the index on first use and keeps it until the root changes. It is a last resort for
  // references whose folders do not match, and maps a bare file name, case included, to a path. If
  // names repeat, the first one met stays, and directory iteration has no defined order.
  const std::map<std::string, fs::path>& fileNameIndex() {
    if (index_) return *index_;
    index_.emplace();
    std::error_code error;
    fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied,
                                        error);
    std::size_t seen = 0;
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      checkCancellation();
      // Too large a tree ends the scan without an error, and the entries gathered so far still
      // serve. Skipped entries count as well.
      if (++seen > StagedBundle::maxIndexEntries) break;
      const fs::path entry = it->path();
      std::error_code linkError;
      // Links, names starting with a dot and anything deeper than four levels are left out, and
      // such folders are not entered. Depth starts at 0, so a/b/c/d.png below the root is indexed
      // and a/b/c/d/e.png is not.
      if (it->is_symlink(linkError) || entry.filename().string().starts_with('.') ||
          it.depth() + 1 > 4) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string extension = lowerExtension(entry);
      if ((extension == "mtl" || isImageExtension(extension)) && access_->isRegularFile(entry)) {
        index_->try_emplace(entry.filename().string(), entry);
      }
    }
    return *index_;
  }

  // Declaration order matters: access_ is built from root_ and staging_ from stagingFolder_, and
  // members are initialised in the order they are declared.
  fs::path root_;
  std::unique_ptr<ModelRoot> access_;
  fs::path stagingFolder_;
  FileHandle staging_;
  // Bytes still allowed for the whole run, shared by the OBJ text, the libraries and the copied
  // images.
  std::int64_t budget_ = StagedBundle::budgetBytes;
  // Canonical source path to staged path.
  std::map<std::string, fs::path> pathMap_;
  // Found references under their kind-prefixed key; missing_ holds the keys that failed.
  std::map<std::string, fs::path> resolved_;
  std::unordered_set<std::string> missing_;
  std::size_t lookups_ = 0;
  // Empty until the first search needs it, which tells an index not yet built from one that found
  // no files.
  std::optional<std::map<std::string, fs::path>> index_;
  // Normalised, not canonical, source paths: a link and its target are two entries here, and the
  // EEXIST case in copyTexture brings them together.
  std::unordered_set<std::string> copied_;
};

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

// Climbs at most four folders, starting with the OBJ's own, to one named "source" in any case that
// has a sibling "textures": /m/source/a/x.obj gives /m when /m/textures exists. Otherwise the root
// is the OBJ's folder.
fs::path StagedBundle::sourceRoot(const fs::path& objFile) {
  const fs::path objFolder = objFile.parent_path();
  fs::path folder = objFolder;
  for (int level = 0; level < 4 && folder.has_relative_path(); ++level) {
    std::error_code error;
    if (lowercased(folder.filename().string()) == "source" &&
        fs::is_directory(folder.parent_path() / "textures", error)) {
      return folder.parent_path();
    }
    folder = folder.parent_path();
  }
  return objFolder;
}

std::vector<std::string> StagedBundle::materialLibraryNames(std::string_view line,
                                                            const fs::path& objFile,
                                                            const ModelRoot& root) {
  const std::optional<Statement> statement = stagingStatement(line);
  if (!statement || statement->keyword != "mtllib" || statement->rest.empty()) return {};
  return materialLibraryArguments(statement->rest, objFile.parent_path(), root);
}

// Blank and comment lines are kept. An "mtllib" line has to go because it names the original
// libraries, while the staged OBJ names the copies.
bool StagedBundle::keepsOBJLine(std::string_view line) {
  std::vector<std::string_view> words;
  splitOBJWords(statementText(line), words);
  return words.empty() || words.front() != "mtllib";
}

// Works on the path text alone, without touching the disk. Target /t/textures/a.png seen from
// /t/mats shares "/" and "t", so one ".." for "mats" and then the rest gives "../textures/a.png".
// Equal paths give an empty string.
std::string StagedBundle::relativePath(const fs::path& target, const fs::path& folder) {
  const fs::path t = target.lexically_normal();
  const fs::path f = folder.lexically_normal();
  std::vector<std::string> targetParts = pathComponents(t);
  std::vector<std::string> folderParts = pathComponents(f);
  // A trailing slash leaves an empty last component, which would otherwise count as a folder of
  // its own and add a "..".
  std::erase(targetParts, "");
  std::erase(folderParts, "");
  std::size_t common = 0;
  while (common < targetParts.size() && common < folderParts.size() &&
         targetParts[common] == folderParts[common]) {
    ++common;
  }
  std::string out;
  for (std::size_t i = common; i < folderParts.size(); ++i) out += out.empty() ? ".." : "/..";
  for (std::size_t i = common; i < targetParts.size(); ++i) {
    if (!out.empty()) out += '/';
    out += targetParts[i];
  }
  return out;
}

namespace {

// A model in a model folder ("source", "models", ...) stages from that folder's parent when one
// of its libraries lies in a sibling material folder.
void moveRootAboveModelFolder(StagingRun& run, const std::vector<std::string>& lines,
                              const fs::path& objPath) {
  // The names are gathered first, through the access object that setRoot replaces.
  std::vector<std::string> libraryNames;
  for (const std::string& line : lines) {
    for (std::string& name : StagedBundle::materialLibraryNames(line, objPath, run.access())) {
      libraryNames.push_back(std::move(name));
    }
  }
  fs::path walk = objPath.parent_path();
  // Starts at the OBJ's folder and takes the first fitting one going up: for /m/models/a/x.obj,
  // "a" is passed over and "models" proposes /m as the root. If no library name fits, the root
  // stays as it was.
  for (int level = 0; level < 4 && walk.has_relative_path(); ++level, walk = walk.parent_path()) {
    checkCancellation();
    if (!isModelFolderName(walk)) continue;
    std::error_code parentError;
    const fs::path proposed = fs::canonical(walk.parent_path(), parentError);
    if (parentError) continue;
    if (std::any_of(libraryNames.begin(), libraryNames.end(), [&](const std::string& name) {
          return materialLibraryInsideModelFolder(name, objPath, proposed);
        })) {
      run.setRoot(proposed);
      return;
    }
  }
}

// What the OBJ uses: its materials and its libraries, in order of first appearance.
struct OBJReferences {
  // Order of first use, which the fallback library follows; usedSet holds the same names for quick
  // lookup, so both must be extended together.
  std::vector<std::string> used;
  std::unordered_set<std::string> usedSet;
  std::vector<fs::path> libraries;
};

// Walks the statements with the current material in hand. A material counts as used when a face,
// surface or curve appears under it, not when "usemtl" names it: "usemtl a", "usemtl b", "f 1 2 3"
// yields just b. Geometry before any "usemtl" uses the default name.
OBJReferences scanReferences(StagingRun& run, const std::vector<std::string>& lines,
                             const fs::path& objPath) {
  const fs::path objFolder = objPath.parent_path();
  OBJReferences refs;
  std::string current(defaultMaterialName);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % 4096 == 0) checkCancellation();
    const std::optional<Statement> statement = stagingStatement(lines[i]);
    if (!statement) continue;
    if (statement->keyword == "usemtl") {
      current =
          statement->rest.empty() ? std::string(defaultMaterialName) : std::string(statement->rest);
    } else if (statement->keyword == "f" || statement->keyword == "surf" ||
               statement->keyword == "curv") {
      if (!refs.usedSet.contains(current)) {
        if (refs.used.size() >= StagedBundle::maxUsedMaterials) throw Limit();
        refs.used.push_back(current);
        refs.usedSet.insert(current);
      }
    } else if (statement->keyword == "mtllib") {
      for (const std::string& name :
           materialLibraryArguments(statement->rest, objFolder, run.access())) {
        const std::optional<fs::path> library =
            run.resolveReference(name, objFolder, ReferenceKind::materialLibrary, objPath);
        // Libraries that cannot be found are passed over without an error. Comparing resolved
        // paths makes two spellings of one file a single library.
        if (!library || std::find(refs.libraries.begin(), refs.libraries.end(), *library) !=
                            refs.libraries.end()) {
          continue;
        }
        if (refs.libraries.size() >= StagedBundle::maxLibraries) throw Limit();
        refs.libraries.push_back(*library);
      }
    }
  }
  return refs;
}

// The copies of the libraries, and what they told about the used materials.
struct StagedLibraries {
  std::vector<fs::path> files;
  // A library defines a used material.
  bool definedUsed = false;
  // A library has a "newmtl" statement at all.
  bool anyNewmtl = false;
};

// The texture line of a kept material with its image copied and its path rewritten to the copy;
// an image that cannot be found becomes a name under ".missing/". A "map_Kd" of the model's only
// material that is not found takes the one image named like the model, when there is one.
std::string stagedTextureLine(StagingRun& run, const Statement& statement,
                              const std::string& reference, const fs::path& library,
                              const fs::path& stagedLibrary, const fs::path& objPath,
                              const OBJReferences& refs, const std::vector<fs::path>& candidates) {
  std::optional<fs::path> image =
      run.resolveReference(reference, library.parent_path(), ReferenceKind::image, objPath);
  if (!image && statement.keyword == "map_Kd" && refs.used.size() == 1) {
    const std::string modelKey = compactName(objPath.stem().string());
    std::vector<fs::path> own;
    for (const fs::path& candidate : candidates) {
      if (compactName(candidate.stem().string()) == modelKey) own.push_back(candidate);
    }
    if (own.size() == 1) image = own.front();
  }
  // The line keeps its keyword but loses its options, and the fresh UUID gives each absent image a
  // name of its own.
  if (!image) return std::string(statement.keyword) + " .missing/" + newUUID();
  const fs::path stagedImage = run.copyTexture(*image);
  const std::string replacement =
      quoted(StagedBundle::relativePath(stagedImage, stagedLibrary.parent_path()));
  // The last occurrence is replaced, because the file reference follows the options and the same
  // text could appear earlier. For "map_Kd -s 2 2 1 wood.png" everything up to "wood.png" stays
  // and the quoted new path follows. If the parsed reference is not literally in the line, the
  // line is rebuilt without options.
  const std::size_t at = statement.text.rfind(reference);
  return at == std::string_view::npos ? std::string(statement.keyword) + " " + replacement
                                      : std::string(statement.text.substr(0, at)) + replacement;
}

// Each library cut to the used materials, with their textures copied; libraries left empty are
// not written.
StagedLibraries stageLibraries(StagingRun& run, const OBJReferences& refs, const fs::path& objPath,
                               const std::vector<fs::path>& candidates) {
  StagedLibraries staged;
  for (const fs::path& library : refs.libraries) {
    const std::string text = run.readBoundedText(library, StagedBundle::maxLibraryBytes);
    const fs::path stagedLibrary = run.stagedLocation(library);
    const std::vector<std::string> libraryLines = logicalLines(text);
    std::vector<std::string> output;
    // True while inside the block of a used material. Lines ahead of the first "newmtl" are
    // therefore dropped.
    bool keeping = false;
    for (std::size_t i = 0; i < libraryLines.size(); ++i) {
      if (i % 4096 == 0) checkCancellation();
      const std::string& line = libraryLines[i];
      const std::optional<Statement> statement = stagingStatement(line);
      if (!statement) {
        if (keeping) output.push_back(line);
        continue;
      }
      if (statement->keyword == "newmtl") {
        staged.anyNewmtl = true;
        // Each "newmtl" decides anew for the lines that follow it. One without a name is not kept,
        // even when the default material is in use.
        keeping = !statement->rest.empty() && refs.usedSet.contains(std::string(statement->rest));
        if (keeping) {
          staged.definedUsed = true;
          output.push_back(line);
        }
        continue;
      }
      if (!keeping) continue;
      const std::optional<std::string> reference =
          isTextureKeyword(statement->keyword) ? textureMapPath(statement->text, statement->keyword)
                                               : std::nullopt;
      // A texture statement without a usable reference has nothing to copy and stays as written.
      if (!reference || reference->empty()) {
        output.push_back(line);
        continue;
      }
      output.push_back(stagedTextureLine(run, *statement, *reference, library, stagedLibrary,
                                         objPath, refs, candidates));
    }
    if (output.empty()) continue;
    run.writeText(joinedLines(output), stagedLibrary);
    staged.files.push_back(stagedLibrary);
  }
  return staged;
}

// A library of the used materials for a model whose libraries define none of them: each material
// gets the image that assignTextures gives it when no library has a "newmtl" at all and there are
// as many images as materials, else no texture.
fs::path writeFallbackLibrary(StagingRun& run, const ImportWorkFolder& folder,
                              const OBJReferences& refs, bool anyNewmtl,
                              const std::vector<fs::path>& candidates) {
  std::map<std::string, fs::path> images;
  // The counts must match so that each material can have an image: three materials and two
  // candidates leave the table empty, and the library then lists names without textures.
  if (!anyNewmtl && refs.used.size() == candidates.size()) {
    ImageCache cache(run.access());
    images = assignTextures(refs.used, candidates, cache);
  }
  // This library has no source file to take a staged path from. The random folder name keeps it
  // from colliding with a copied file.
  const fs::path fallback = folder.path() / (".dependencies-" + newUUID()) / "fallback.mtl";
  std::vector<std::string> output;
  for (const std::string& name : refs.used) {
    checkCancellation();
    output.push_back("newmtl " + name);
    if (const auto image = images.find(name); image != images.end()) {
      const fs::path stagedImage = run.copyTexture(image->second);
      output.push_back("map_Kd " +
                       quoted(StagedBundle::relativePath(stagedImage, fallback.parent_path())));
    }
  }
  run.writeText(joinedLines(output), fallback);
  return fallback;
}

// The OBJ's lines without its "mtllib" statements, after one "mtllib" per staged library.
std::string stagedOBJText(const std::vector<std::string>& lines,
                          const std::vector<fs::path>& libraries, const fs::path& stagedOBJ) {
  std::vector<std::string> output;
  for (const fs::path& library : libraries) {
    output.push_back("mtllib " +
                     quoted(StagedBundle::relativePath(library, stagedOBJ.parent_path())));
  }
  for (const std::string& line : lines) {
    if (StagedBundle::keepsOBJLine(line)) output.push_back(line);
  }
  return joinedLines(output);
}

}  // namespace

// The order of the steps carries the result: the root may move after the OBJ is read but before
// references are resolved, the used materials steer both the texture candidates and the cutting of
// libraries, and the OBJ is written once the final list of libraries is known.
StagedBundle StagedBundle::stage(const fs::path& objFile, const fs::path& temporaryRoot) {
  checkCancellation();
  std::error_code error;
  const fs::path objPath = fs::canonical(objFile, error);
  if (error) throw PosixError(error.value());
  const fs::path firstRoot = fs::canonical(sourceRoot(objPath), error);
  if (error) throw PosixError(error.value());

  // From here on the folder goes away with `folder` unless the run commits.
  ImportWorkFolder folder = ImportWorkFolder::create(temporaryRoot, "TessariaOBJ");
  StagingRun run(firstRoot, folder.path());
  // The first root is the OBJ's folder or one above it, so the OBJ can be read before the root is
  // settled.
  const std::string objText = run.readBoundedText(objPath, maxOBJBytes);
  const std::vector<std::string> lines = logicalLines(objText);
  moveRootAboveModelFolder(run, lines, objPath);
  const OBJReferences refs = scanReferences(run, lines, objPath);

  const fs::path stagedOBJ = run.stagedLocation(objPath);
  const std::vector<fs::path> candidates = textureCandidates(objPath, refs.used, run.root());
  StagedLibraries libraries = stageLibraries(run, refs, objPath, candidates);
  // One used material defined in one library is enough to skip the fallback; other used materials
  // then stay undefined. A model with no faces, surfaces or curves uses no material, so it gets
  // neither cut libraries nor a fallback.
  if (!refs.used.empty() && !libraries.definedUsed) {
    libraries.files.push_back(
        writeFallbackLibrary(run, folder, refs, libraries.anyNewmtl, candidates));
  }
  const std::string staged = stagedOBJText(lines, libraries.files, stagedOBJ);
  run.writeText(staged, stagedOBJ);
  checkCancellation();
  // Hands the work folder to the result, together with the size in bytes of the rewritten OBJ
  // text, not of the source file.
  return StagedBundle(std::move(folder), stagedOBJ, static_cast<std::int64_t>(staged.size()));
}

}  // namespace Tessaria::OBJLoader
