/*
 * Confines file access to one folder by resolving each path and comparing the result with the
 * resolved root. Nearly all of ModelRoot builds on resolve: the tests, list and open call it
 * first, and read and readBytes reach it through open. The constructor must fix both the root path
 * and its descriptor, since resolve compares against the one and open starts from the other.
 * Queries report failure as false or none, open throws PosixError, and a file over the byte limit
 * raises ResourceLimit through the read calls.
 */
#include "importers/mesh/obj_files.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/conversion_workers.hpp"
#include "core/import_types.hpp"

namespace Tessaria::OBJLoader {
namespace fs = std::filesystem;
namespace {

// Handed to the read functions as the action to take when a file exceeds its limit.
[[noreturn]] void throwResourceLimit() { throw GLTFPackageResources::ResourceLimit(); }

// Whether `path` equals `root` or lies below it, comparing whole components.
bool atOrBelow(const fs::path& path, const fs::path& root) {
  const std::string& p = path.native();
  const std::string& r = root.native();
  if (p.size() < r.size() || p.compare(0, r.size(), r) != 0) return false;
  // A shared prefix is not enough: for the root "/a/model", the path "/a/model2/x" has "2" where a
  // separator must follow. A root of "/" already ends in the separator. The comparison is purely
  // textual, so both paths must be normalized and the root must not be empty.
  return p.size() == r.size() || r.back() == '/' || p[r.size()] == '/';
}

}  // namespace

ModelRoot::ModelRoot(const fs::path& folder) {
  std::error_code error;
  path_ = fs::canonical(folder, error);
  if (error) throw PosixError(error.value() != 0 ? error.value() : EINVAL);
  directory_ = ConfinedFiles::openDirectory(path_);
}

bool ModelRoot::containsLexically(const fs::path& path) const {
  // Links are not followed, so this also answers for files that don't exist. As path_ is already
  // resolved, a path spelled through a link to the root counts as outside.
  return atOrBelow(fs::absolute(path).lexically_normal(), path_);
}

std::optional<fs::path> ModelRoot::resolve(const fs::path& path) const {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  // The check comes after links and ".." are resolved, so a path is judged by where it ends up. A
  // missing file fails in canonical and gives none.
  if (error || !atOrBelow(resolved, path_)) return std::nullopt;
  return resolved;
}

bool ModelRoot::isRegularFile(const fs::path& path) const {
  const std::optional<fs::path> resolved = resolve(path);
  if (!resolved || *resolved == path_) return false;
  std::error_code error;
  return fs::is_regular_file(*resolved, error) && !error;
}

bool ModelRoot::isFolder(const fs::path& path) const {
  const std::optional<fs::path> resolved = resolve(path);
  if (!resolved) return false;
  std::error_code error;
  return fs::is_directory(*resolved, error) && !error;
}

// Reads the resolved folder but does not check the entries themselves. One may be a link that
// leaves the root, so pass each through resolve, isRegularFile or open before use.
std::optional<std::vector<fs::path>> ModelRoot::list(const fs::path& folder) const {
  const std::optional<fs::path> resolved = resolve(folder);
  if (!resolved) return std::nullopt;
  std::error_code error;
  fs::directory_iterator it(*resolved, error);
  if (error) return std::nullopt;
  std::vector<fs::path> entries;
  // Entries are named under the folder as the caller wrote it, not under its resolved path.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    entries.push_back(folder / it->path().filename());
  }
  return entries;
}

FileHandle ModelRoot::open(const fs::path& path) const {
  const std::optional<fs::path> resolved = resolve(path);
  if (!resolved || *resolved == path_) throw PosixError(EINVAL);
  std::vector<std::string> components;
  // For the root "/r" and the file "/r/tex/a.png" the components are "tex" and "a.png". They come
  // from the resolved path, so none of them is "..", and the open starts at the root's descriptor.
  for (const fs::path& piece : resolved->lexically_relative(path_)) components.push_back(piece);
  return ConfinedFiles::openBeneath(directory_, components);
}

namespace {

// What read() or readBytes() reads with `read`, none when the file cannot be opened or read.
template <class Read>
auto readOpened(const ModelRoot& root, const fs::path& path, Read&& read)
    -> std::optional<decltype(read(std::declval<const FileHandle&>()))> {
  FileHandle file;
  try {
    file = root.open(path);
  } catch (const PosixError&) {
    return std::nullopt;
  }
  // Only PosixError turns into none. ResourceLimit passes through to the caller, who can thus tell
  // a file that is too large from one that cannot be read.
  try {
    return read(file);
  } catch (const PosixError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ModelRoot::read(const fs::path& path,
                                                         std::int64_t limit) const {
  // A large model's text is read by the conversion's workers side by side.
  return readOpened(*this, path, [&](const FileHandle& file) {
    return ConfinedFiles::readAll(file, limit, throwResourceLimit, &forEachConversionChunk);
  });
}

std::optional<ConfinedFiles::FileBytes> ModelRoot::readBytes(const fs::path& path,
                                                             std::int64_t limit) const {
  return readOpened(*this, path, [&](const FileHandle& file) {
    return ConfinedFiles::readAllBytes(file, limit, throwResourceLimit, &forEachConversionChunk);
  });
}

fs::path defaultReadRoot(const fs::path& objFile) {
  const fs::path absolute = fs::absolute(objFile).lexically_normal();
  const fs::path folder = absolute.parent_path();
  // Climbs from the file's folder, so the innermost matching folder wins:
  // "/tmp/TessariaOBJ-a1B2c3/source/Chair.obj" gives "/tmp/TessariaOBJ-a1B2c3", which keeps
  // folders beside "source" within reach. The parent of "/" is "/" again, so the loop has to stop
  // once no relative part is left.
  for (fs::path current = folder; current.has_relative_path(); current = current.parent_path()) {
    const std::string name = current.filename().string();
    // "TessariaOBJ-" and the six characters mkdtemp chose.
    if (name.size() == 18 && name.starts_with("TessariaOBJ-")) return current;
  }
  return folder;
}

bool isImageExtension(std::string_view extension) noexcept {
  static constexpr std::array<std::string_view, 9> images = {"png", "jpg", "jpeg", "tga", "bmp",
                                                             "gif", "tif", "tiff", "webp"};
  // The comparison is exact: the extension must be lower-case and without its dot, as "PNG" and
  // ".png" both give false.
  return std::find(images.begin(), images.end(), extension) != images.end();
}

}  // namespace Tessaria::OBJLoader
