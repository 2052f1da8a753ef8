/*
 * Names each account's library folder, fills a new account from earlier layouts, and decides which
 * stored paths may be touched. An account id goes through ownerKey, whose result becomes one path
 * component in locationOf; libraryLocation then creates the folders and runs migrate, which copies
 * and leaves the old files in place. Paths from records go through confinedPath or isConfinedFile,
 * which resolve links first, while readConfinedFile compares the text and then walks down from a
 * folder descriptor. Nothing is remembered in memory between calls: the index file and a marker
 * file on disk decide whether a migration runs.
 */
#include "library/library_folders.hpp"

#include <unicode/uchar.h>

#include <iterator>
#include <system_error>
#include <vector>

#include "core/utf8_scalars.hpp"
#include "platform/confined_files.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "preview/material_fingerprint.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

LibraryRoots LibraryRoots::standard() {
  return LibraryRoots{applicationSupportFolder(), documentsFolder()}.absolute();
}

LibraryRoots LibraryRoots::absolute() const {
  const auto made = [](const fs::path& folder) {
    std::error_code error;
    fs::path path = fs::absolute(folder, error);
    if (error) throw Error("library.folder", {folder.string()});
    return path;
  };
  return {made(applicationSupport), made(documents)};
}

namespace LibraryFolders {
namespace {

// Counts bytes, not characters. It bounds both the ids used as they are and the readable part of a
// hashed key.
constexpr std::size_t maxPlainKeyBytes = 64;

// Marks are kept so that a letter written with a separate combining accent stays whole.
bool keepsScalar(UChar32 c) {
  if (c == '-' || c == '_') return true;
  const auto mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Looks at the item itself, so a link whose target is gone still counts as present and its name as
// taken. A status that cannot be read counts as absent.
bool itemExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A folder created here is private to the user; an existing one is left as it is.
void ensureFolder(const fs::path& folder) {
  if (itemExists(folder)) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) throw Error("library.folder", {folder.string()});
}

// Copies the regular files of `from` that `to` lacks; links and folders are not followed.
void copyMissingItems(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::directory_iterator it(from, error);
  // A legacy folder that is missing or cannot be opened simply means there is nothing to copy.
  if (error) return;
  for (const auto& entry : it) {
    std::error_code itemError;
    // is_regular_file follows links, so a link to a file passes it; the second test is what keeps
    // links out.
    if (!entry.is_regular_file(itemError) || entry.is_symlink(itemError)) continue;
    const fs::path destination = to / entry.path().filename();
    if (itemExists(destination)) continue;
    // The error is dropped per file, so one that cannot be copied does not stop the others.
    fs::copy_file(entry.path(), destination, fs::copy_options::none, itemError);
  }
}

void copyIndexAndDownloads(const fs::path& legacyIndex, const fs::path& legacyDownloads,
                           const LibraryLocation& location) {
  std::error_code error;
  if (fs::is_regular_file(fs::symlink_status(legacyIndex, error))) {
    fs::copy_file(legacyIndex, location.indexFile, fs::copy_options::none, error);
  }
  copyMissingItems(legacyDownloads, location.downloadsFolder);
}

// Each step asks again whether the index exists. A step that brings one ends the chain, while a
// step that brings only model files lets the next step add its own.
void migrate(const LibraryRoots& roots, std::string_view ownerKey, bool hasOwner,
             const LibraryLocation& location) {
  const fs::path legacyRoot = roots.documents / "TessariaLibrary";
  // A: the earlier per-account layout in the documents folder.
  if (!itemExists(location.indexFile)) {
    const fs::path legacyAccount = legacyRoot / "Accounts" / std::string(ownerKey);
    if (itemExists(legacyAccount / "downloads.json") || itemExists(legacyAccount / "Downloads")) {
      copyIndexAndDownloads(legacyAccount / "downloads.json", legacyAccount / "Downloads",
                            location);
    }
  }
  // The unscoped layouts do not say whose they are, so they go to the signed-out library alone.
  if (hasOwner) return;
  // B: the oldest, unscoped layout, claimed once by the signed-out library.
  if (!itemExists(location.indexFile)) {
    const fs::path marker = legacyRoot / "unscoped-library-claimed.txt";
    const bool present =
        itemExists(legacyRoot / "downloads.json") || itemExists(legacyRoot / "Downloads");
    if (present && !itemExists(marker)) {
      copyIndexAndDownloads(legacyRoot / "downloads.json", legacyRoot / "Downloads", location);
      try {
        writeFileAtomically(marker, "claimed");
      } catch (const Error&) {
        // The copy stands; without the marker a later start only copies what is missing.
      }
    }
  }
  // C: an unscoped library directly in the current root.
  if (!itemExists(location.indexFile)) {
    // This step has no marker: it repeats on each start until an index exists, skipping files
    // already copied.
    const fs::path root = roots.applicationSupport / "TessariaLibrary";
    copyIndexAndDownloads(root / "downloads.json", root / "Downloads", location);
  }
}

// Compares whole components, so "/a/Downloads-evil/x" is not inside "/a/Downloads" although the
// text begins alike. Both paths must be resolved beforehand, since ".." would count as an ordinary
// name here. The folder itself is not inside itself.
bool isInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

}  // namespace

std::string ownerKey(const std::optional<std::string>& ownerUserID) {
  if (!ownerUserID) return "signed-out";
  const std::string& id = *ownerUserID;
  std::string sanitised;
  forEachScalar(id, [&](UChar32 c, std::string_view piece) {
    // A negative value stands for bytes that are not valid UTF-8; they become "_" like a refused
    // character.
    if (c >= 0 && keepsScalar(c)) {
      sanitised.append(piece);
    } else {
      sanitised.push_back('_');
    }
  });
  // "__x__" gives first = 2 and last = 2, hence "x". With nothing but "_" there is no first
  // position, and substr would throw, so that case yields an empty string.
  const auto first = sanitised.find_first_not_of('_');
  sanitised = first == std::string::npos
                  ? std::string()
                  : sanitised.substr(first, sanitised.find_last_not_of('_') - first + 1);
  // An empty id equals its sanitised form, so it needs its own test to get a hash instead of the
  // bare "user-". "+" is not a kept character, so a plain key cannot look like a hashed one.
  if (sanitised == id && !id.empty() && id.size() <= maxPlainKeyBytes) return "user-" + id;
  // Cut at a character boundary so that the folder name stays valid UTF-8.
  std::size_t cut = std::min(sanitised.size(), maxPlainKeyBytes);
  // With 63 letters "a" followed by "é" (two bytes), byte 64 is the second half of "é", so the cut
  // moves back to 63 and drops the whole character.
  while (cut > 0 && cut < sanitised.size() &&
         (static_cast<unsigned char>(sanitised[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  std::string key = "user-" + sanitised.substr(0, cut);
  key.push_back('+');
  // Hashes the original id, because "a.b" and "a b" both sanitise to "a_b" and would otherwise
  // share a folder.
  key.append(sha256Hex(id).substr(0, 16));
  return key;
}

LibraryLocation locationOf(const LibraryRoots& roots, std::string_view ownerKey) {
  LibraryLocation location;
  location.accountFolder =
      roots.applicationSupport / "TessariaLibrary" / "Accounts" / std::string(ownerKey);
  location.downloadsFolder = location.accountFolder / "Downloads";
  location.indexFile = location.accountFolder / "downloads.json";
  return location;
}

LibraryLocation libraryLocation(const LibraryRoots& roots, std::string_view ownerKey,
                                bool hasOwner) {
  const LibraryLocation location = locationOf(roots, ownerKey);
  // Made by itself first to get the private mode: created as a mere parent of the account folder
  // it would keep the default mode, and later calls leave existing folders alone. The migration
  // comes last because its copies need the destination folders.
  ensureFolder(roots.applicationSupport / "TessariaLibrary");
  ensureFolder(location.accountFolder);
  ensureFolder(location.downloadsFolder);
  migrate(roots, ownerKey, hasOwner, location);
  return location;
}

std::optional<fs::path> confinedPath(std::string_view stored, const fs::path& folder) {
  const fs::path path(stored);
  if (!path.is_absolute()) return std::nullopt;
  std::error_code error;
  // Resolving both sides lets a Downloads folder that is itself a link match its own items.
  // weakly_canonical below accepts a missing file, whereas canonical here fails on a missing
  // folder.
  const fs::path realFolder = fs::canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path real = fs::weakly_canonical(path, error);
  if (error || !isInside(real, realFolder)) return std::nullopt;
  return real;
}

std::string readConfinedFile(const fs::path& path, const fs::path& folder, std::size_t maxBytes) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  PathComponents components;
  for (const fs::path& piece : relative) {
    if (piece.empty() || piece == "." || piece == "..") break;
    components.push_back(piece.string());
  }
  // Fewer components than pieces means the loop stopped early. For "Downloads/../x.jpg" the
  // relative path is "../x.jpg", which leaves no components at all; a trailing slash leaves an
  // empty last piece and is refused too.
  if (components.empty() ||
      components.size() != static_cast<std::size_t>(std::distance(relative.begin(), relative.end()))) {
    throw Error("error.file.read", {path.string()});
  }
  FileHandle file;
  try {
    // The folder itself is opened as it stands (a Downloads folder the user made a link to
    // another disk stays usable); everything below it is walked without following links.
    file = ConfinedFiles::openBeneath(ConfinedFiles::openDirectory(folder), components,
                                      ConfinedFiles::Resolution::walk);
  } catch (const PosixError&) {
    throw Error("error.file.read", {path.string()});
  }
  return readOpenFile(file, path, maxBytes);
}

bool isConfinedFile(std::string_view stored, const fs::path& folder) {
  const fs::path path(stored);
  std::error_code error;
  // Checked before resolving, so a link as the last component is refused even when its target lies
  // inside.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  return confinedPath(stored, folder).has_value();
}

SavedModelRecord rerootRecord(const SavedModelRecord& record, const fs::path& downloadsFolder) {
  const fs::path name = fs::path(record.archivePath()).filename();
  // Joined to the folder, ".." would name its parent, which exists and would be taken for the
  // archive.
  if (name.empty() || name == "." || name == "..") return record;
  const fs::path candidate = downloadsFolder / name;
  if (!itemExists(candidate)) return record;
  SavedModelRecord moved = record;
  moved.filePath = candidate.string();
  moved.blockArchivePath = candidate.string();
  moved.previewImagePath = resolveCoverPath(record, downloadsFolder);
  return moved;
}

std::string resolveCoverPath(const SavedModelRecord& record, const fs::path& downloadsFolder) {
  const fs::path name = fs::path(record.previewImagePath).filename();
  const bool plainName = !name.empty() && name != "." && name != "..";
  const fs::path candidate = plainName ? downloadsFolder / name : downloadsFolder / "missing.jpg";
  if (plainName && isConfinedFile(candidate.string(), downloadsFolder)) return candidate.string();
  if (isConfinedFile(record.previewImagePath, downloadsFolder)) return record.previewImagePath;
  fs::path sibling(record.archivePath());
  sibling.replace_extension("jpg");
  if (isConfinedFile(sibling.string(), downloadsFolder)) return sibling.string();
  return candidate.string();
}

fs::path renderCachePath(const fs::path& archive) {
  fs::path path = archive;
  return path.replace_extension("render-v263.tsf");
}

// Built on the render cache name, so both change together: "Castle.render-v263.tsf" loses only
// ".tsf" and becomes "Castle.render-v263.tsmesh.json".
fs::path oldMeshCachePath(const fs::path& archive) {
  fs::path path = renderCachePath(archive);
  return path.replace_extension("tsmesh.json");
}

void removeQuietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

fs::path sourceCopyPath(const fs::path& archive) {
  fs::path path = archive;
  // Appends to the full name, giving "Castle.blockarchive.source", where replace_extension would
  // drop ".blockarchive".
  path += ".source";
  return path;
}

// Every path is derived from the archive's name and tested on its own. Protection compares text
// exactly, so the set must spell paths as they are derived here.
void removeRecordFileSet(const fs::path& archive, const std::set<std::string>& protectedPaths,
                         const fs::path& downloadsFolder) {
  fs::path base = archive;
  base.replace_extension();
  fs::path cover = archive;
  cover.replace_extension("jpg");
  fs::path table = archive;
  table.replace_extension("csv");
  const fs::path tableIndex = archive.parent_path() / (base.filename().string() + "-index.csv");
  for (const fs::path& path : {archive, renderCachePath(archive), oldMeshCachePath(archive), cover,
                               table, tableIndex}) {
    if (protectedPaths.contains(path.string())) continue;
    if (!confinedPath(path.string(), downloadsFolder)) continue;
    std::error_code error;
    // A missing file is no error, and a failed removal does not keep the rest of the set from
    // going.
    fs::remove(path, error);
  }
}

}  // namespace LibraryFolders
}  // namespace Tessaria
