/*
 * Rewrites a pack by working on a private copy and swapping it in with one rename, so control runs
 * strictly forward through copying, writing and exchanging. installPack drives the sequence; each
 * file it writes or moves first gets its path from fileURL, which walks the folders through
 * ensureDirectories and tests kinds with fileKind. Old functions are cleared, or one name is
 * freed, before the new function files are written. Failures travel as exceptions to a single
 * handler that drops the copy and rethrows.
 */
#include "worlds/functions/function_pack_transaction.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/random_uuid.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace Tessaria::JavaFunctionPackTransaction {
namespace {

// The largest file of a pack that is read back (an entry file that calls earlier parts).
constexpr std::size_t maxEntryFileBytes = std::size_t{64} << 20;

// Removes the staging folder; its own failure is ignored.
void removeQuietly(const fs::path& path) noexcept {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Turns a file-system failure into the platform's POSIX error.
[[noreturn]] void throwSystemError(const std::error_code& error) {
  // An error code of 0 would read as success, so EIO stands in for it.
  throw PosixError(error.value() != 0 ? error.value() : EIO);
}

// Exchanges two folders (RENAME_EXCHANGE) or moves `from` to a free `to` (RENAME_NOREPLACE), in
// one atomic step.
void exchangeOrMove(const fs::path& from, const fs::path& to, bool exchange) {
  // Exchanging needs both paths to exist; with RENAME_NOREPLACE the kernel itself fails with
  // EEXIST when `to` is taken, which leaves no gap between a check and the move.
  const unsigned flags = exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0) {
    throw PosixError(errno);
  }
}

// True for empty text, so the caller has to test the length itself.
bool isASCIIDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> splitLines(std::string_view text) {
  // Text ending in a newline yields a last empty line: "a\nb\n" gives "a", "b" and "". Joining the
  // lines with '\n' therefore restores the exact bytes.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string joinedPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path.push_back('/');
  path.append(name);
  return path;
}

}  // namespace

std::vector<std::string> pathComponents(std::string_view relativePath) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = relativePath.find('/', start);
    const std::string_view piece =
        relativePath.substr(start, end == std::string_view::npos ? end : end - start);
    // NUL is refused because c_str() would end the path there, and the system calls would then act
    // on another name than the one checked.
    if (piece.empty() || piece == "." || piece == ".." ||
        piece.find('\0') != std::string_view::npos) {
      throw InvalidNameError(fs::path(std::string(relativePath)));
    }
    pieces.emplace_back(piece);
    if (end == std::string_view::npos) break;
    // After a trailing "/", `start` equals the length; the next round then finds an empty piece
    // and throws. A returned list thus holds at least one piece, which fileURL needs for its
    // back().
    start = end + 1;
  }
  return pieces;
}

mode_t fileKind(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return status.st_mode & S_IFMT;
  // Only ENOENT counts as absent. ENOTDIR or EACCES throws, so a caller never creates something on
  // the strength of an unreadable path.
  if (errno == ENOENT) return 0;
  throw PosixError(errno);
}

// Works from the root downwards, so when a piece is examined, the ones above it are already known
// to be real folders and lstat cannot pass through a link among them. The root itself is not
// checked.
fs::path ensureDirectories(const std::vector<std::string>& pieces, const fs::path& root) {
  fs::path folder = root;
  for (const std::string& piece : pieces) {
    folder /= piece;
    const mode_t kind = fileKind(folder);
    if (kind == 0) {
      if (::mkdir(folder.c_str(), 0755) != 0) throw PosixError(errno);
    } else if (kind != S_IFDIR) {
      throw InvalidNameError(folder);
    }
  }
  return folder;
}

fs::path fileURL(std::string_view relativePath, const StagingPack& pack) {
  std::vector<std::string> pieces = pathComponents(relativePath);
  // The file name must be taken out before pop_back destroys it; what remains in `pieces` is just
  // the folders, possibly none.
  const std::string last = std::move(pieces.back());
  pieces.pop_back();
  const fs::path url = ensureDirectories(pieces, pack.root) / last;
  const mode_t kind = fileKind(url);
  if (kind != 0 && kind != S_IFREG) throw InvalidNameError(url);
  return url;
}

std::int64_t removeFunctionFiles(std::string_view directory, const StagingPack& pack) {
  const fs::path folder = ensureDirectories(pathComponents(directory), pack.root);
  // Files are collected first and unlinked afterwards, because it is unspecified whether a running
  // directory iteration still reports entries removed meanwhile. A listing error also surfaces
  // before the first file is gone.
  std::vector<fs::path> doomed;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& entry = it->path();
    const std::string name = entry.filename().string();
    if (name.starts_with('.')) continue;
    std::string extension = entry.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mcfunction" && fileKind(entry) == S_IFREG) doomed.push_back(entry);
  }
  if (error) throwSystemError(error);
  for (const fs::path& file : doomed) {
    if (::unlink(file.c_str()) != 0) throw PosixError(errno);
  }
  return static_cast<std::int64_t>(doomed.size());
}

void moveFile(std::string_view from, std::string_view to, const StagingPack& pack) {
  const fs::path source = fileURL(from, pack);
  const fs::path target = fileURL(to, pack);
  // fileURL accepts an absent file, since it also serves new ones, so the source needs its own
  // test.
  if (fileKind(source) == 0) throw PosixError(ENOENT);
  exchangeOrMove(source, target, false);
}

void freeLegacyPartName(std::string_view functionName, std::string_view directory,
                        const StagingPack& pack) {
  constexpr std::string_view marker = "_part_";
  // The last marker counts: "a_part_b_part_001" splits into base "a_part_b" and suffix "001".
  const std::size_t at = functionName.rfind(marker);
  if (at == std::string_view::npos) return;
  const std::string_view suffix = functionName.substr(at + marker.size());
  if (suffix.size() < 3 || !isASCIIDigits(suffix)) return;
  const std::string base(functionName.substr(0, at));
  const std::string entryPath = joinedPath(directory, base + ".mcfunction");
  const fs::path entry = fileURL(entryPath, pack);
  if (fileKind(entry) == 0) return;

  std::vector<std::string> lines =
      splitLines(readFileBytes(entry, maxEntryFileBytes, FinalLink::refuse));
  const std::string oldCall = "function tessaria:" + std::string(functionName);
  // Whole lines are compared, so a call to "house_part_0012" does not match "house_part_001".
  // Without such a call the name needs no freeing.
  if (std::find(lines.begin(), lines.end(), oldCall) == lines.end()) return;
  // Both header lines must match, the second including the base name.
  const bool ours = lines.size() >= 2 && lines[0] == "# Tessaria" &&
                    lines[1] == "# Run with: /function tessaria:" + base;
  if (!ours) {
    throw MinecraftNBTError::unsupportedLocalized("minecraftFunction.nameTaken",
                                                  {base, std::string(functionName)});
  }
  const std::string newName = base + ".part." + std::string(suffix);
  // The part file must exist and its new name must be free; otherwise moveFile throws ENOENT or
  // EEXIST and the install stops with the live pack untouched.
  moveFile(joinedPath(directory, std::string(functionName) + ".mcfunction"),
           joinedPath(directory, newName + ".mcfunction"), pack);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i] == oldCall ? "function tessaria:" + newName : lines[i];
  }
  writeFileAtomically(fileURL(entryPath, pack), text);
}

std::int64_t installPack(const fs::path& packFolder, std::string_view packMetadata,
                         const std::vector<McFunctionExporter::PackFile>& tagFiles,
                         bool deleteExistingFunctions, std::string_view functionDirectory,
                         std::string_view functionName,
                         const std::vector<McFunctionExporter::ExportedFile>& files) {
  const fs::path datapacks = packFolder.parent_path();
  std::error_code error;
  // The single-level mkdir calls below need this parent. Folders created here remain even if the
  // install fails later.
  fs::create_directories(datapacks, error);
  if (error) throwSystemError(error);

  const mode_t existing = fileKind(packFolder);
  if (existing != 0 && existing != S_IFDIR) throw InvalidNameError(packFolder);

  // Placed beside the pack because a rename cannot cross file systems. The mkdir precedes the try
  // block, so the handler only removes a folder that this call made.
  const fs::path staging = datapacks / (std::string(stagingPrefix) + randomUUIDString());
  if (::mkdir(staging.c_str(), 0755) != 0) throw PosixError(errno);
  // The pack sits one level below the staging folder, so after an exchange the old pack lies there
  // and goes away with it.
  const StagingPack pack{staging / "package"};
  try {
    if (existing == 0) {
      if (::mkdir(pack.root.c_str(), 0755) != 0) throw PosixError(errno);
    } else {
      // Links inside the pack are copied as links, never followed: the checks of every later
      // write then refuse them.
      fs::copy(packFolder, pack.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
               error);
      if (error) throwSystemError(error);
    }
    writeFileAtomically(fileURL("pack.mcmeta", pack), packMetadata);
    for (const auto& [relativePath, data] : tagFiles) {
      writeFileAtomically(fileURL(relativePath, pack), data);
    }
    std::int64_t removed = 0;
    // Either step must precede the writing of `files`: the removal would delete the new functions
    // too, and the freeing would move the new "house_part_001.mcfunction" away as if it were the
    // old part.
    if (deleteExistingFunctions) {
      removed = removeFunctionFiles(functionDirectory, pack);
    } else {
      freeLegacyPartName(functionName, functionDirectory, pack);
    }
    for (const McFunctionExporter::ExportedFile& file : files) {
      writeFileAtomically(fileURL(joinedPath(functionDirectory, file.filename), pack),
                          file.contents);
    }
    // For a new pack this fails if something has taken the pack's name since the check above.
    exchangeOrMove(pack.root, packFolder, existing == S_IFDIR);
    // The new pack is already live, so leftovers here do not turn the install into a failure.
    removeQuietly(staging);
    return removed;
  } catch (...) {
    removeQuietly(staging);
    throw;
  }
}

}  // namespace Tessaria::JavaFunctionPackTransaction
