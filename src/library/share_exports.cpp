/*
 * Builds a shareable package from a saved block archive and writes it below a private folder in
 * the temporary area, and removes it again. writeExport does the reading, decoding and writing,
 * while a PackageBuilder passed in decides the package's format and filename. The builders at the
 * end capture nothing, so one can be kept and called repeatedly. Removal accepts only a folder
 * below the root whose name is a record id.
 */
#include "library/share_exports.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "export/bedrock_build.hpp"
#include "export/export_names.hpp"
#include "export/placement_commands.hpp"
#include "library/library_index.hpp"
#include "library/saved_model_record.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace Tessaria::ShareExports {
namespace fs = std::filesystem;

namespace {

// Compares whole components of the normalised paths without touching the disk. So "/t/rootX/a" is
// not inside "/t/root", "/t/root/../a" is not either, and "/t/root" is not inside itself.
bool isInside(const fs::path& path, const fs::path& folder) {
  const fs::path p = path.lexically_normal();
  const fs::path f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;
    if (pi == p.end() || *pi != *fi) return false;
  }
  return pi != p.end();
}

// Creates one level at a time, because mkdir makes no parents. The root must exist already and
// folder must lie below it.
void makePrivateFolders(const fs::path& root, const fs::path& folder) {
  fs::path current = root;
  for (const fs::path& piece : folder.lexically_relative(root)) {
    current /= piece;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
      throw Error("error.file.write", {current.string()});
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link at this place is refused even when it leads
    // to a folder.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw Error("library.shareFolder", {current.string()});
    }
  }
}

std::string exportName(const BlockArchiveCodec::Archive& archive, const std::string& title) {
  return title.empty() ? archive.metadata.sourceFilename : title;
}

}  // namespace

// The user id in the name gives each user of a shared temporary folder a separate root.
fs::path standardShareRoot() {
  return temporaryFolder() / ("TessariaShareExports-" + std::to_string(::getuid()));
}

void ensurePrivateRoot(const fs::path& root) {
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    throw Error("library.shareFolder", {root.string()});
  }
  struct stat info {};
  // mkdir leaves an existing entry as it is, so its type, owner and mode are checked here. Any
  // group or other bit fails: 0750 & 077 is 050, while 0700 gives 0.
  if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    throw Error("library.shareFolder", {root.string()});
  }
}

bool isKnownKind(std::string_view kind) {
  return kind == "java" || kind == "bedrock" || kind == "mcpack" || kind == "server";
}

// Reading, decoding and building come before any folder is made, so a failure or cancellation up
// to then leaves nothing in the share root.
fs::path writeExport(const fs::path& archive, const PackageBuilder& builder,
                     const std::string& title, const fs::path& root, const fs::path& folder) {
  const std::string bytes = readFileBytes(archive, LibraryIndex::maxAdoptedArchiveBytes);
  const BlockArchiveCodec::Archive decoded = BlockArchiveCodec::decodeArchive(bytes);
  checkCancellation();
  const ModelExportService::NamedPackage package = builder(decoded, title);
  checkCancellation();
  // Keeps only the last component, so "a/b.zip" becomes "b.zip" and the file cannot land outside
  // folder; "a/" leaves an empty name and is refused.
  const fs::path name = fs::path(package.filename).filename();
  if (name.empty() || name == "." || name == "..") throw Error("error.file.write", {package.filename});
  ensurePrivateRoot(root);
  makePrivateFolders(root, folder);
  const fs::path file = folder / name;
  writeFileAtomically(file, package.bytes);
  return file;
}

// Deletes the file's whole parent folder with everything in it, so each export needs a folder of
// its own. A path that fails either check is ignored silently, and errors while deleting are
// dropped.
void removeExport(const fs::path& file, const fs::path& root) {
  const fs::path folder = file.lexically_normal().parent_path();
  if (!isInside(folder, root)) return;
  if (!RecordID::parse(folder.filename().string())) return;
  std::error_code error;
  fs::remove_all(folder, error);
}

PackageBuilder javaFunctionZip() {
  return [](const BlockArchiveCodec::Archive& archive, const std::string& title) {
    const BlockGrid grid = BlockArchiveCodec::expandForExport(archive);
    const std::string slug = ModelExportService::fileSlug(exportName(archive, title));
    ModelExportService::NamedPackage package = ModelExportService::makeJavaFunctionZip(
        grid, McFunctionExporter::placementCommands(grid), slug);
    // The function files keep the slug's namespace; the file is told apart from the Bedrock
    // function ZIP, which is named slug + ".zip", when both are saved into one folder.
    package.filename = slug;
    package.filename += javaFunctionZipSuffix;
    return package;
  };
}

// Passes the title on as it is, even when empty; the Java and server builders first replace an
// empty one with the archive's source filename.
PackageBuilder bedrockFunctionZip() {
  return [](const BlockArchiveCodec::Archive& archive, const std::string& title) {
    return ModelExportService::makeBedrockFunctionZip(archive, title);
  };
}

PackageBuilder mcPack() {
  return [](const BlockArchiveCodec::Archive& archive, const std::string& title) {
    return ModelExportService::makeMcPack(archive, title);
  };
}

PackageBuilder serverPack() {
  return [](const BlockArchiveCodec::Archive& archive, const std::string& title) {
    const std::string name = exportName(archive, title);
    const std::string slug = ModelExportService::fileSlug(name);
    const BlockGrid grid = BlockArchiveCodec::expandForExport(archive);
    const auto build = ModelExportService::makeBedrockFunctions(
        grid, slug, nullptr, BedrockFunctionExporter::PreparedStructures{});
    // Takes the same slug as the functions were built with, while the display name comes from the
    // name before slugging.
    return ModelExportService::makeBedrockServerPack(build, slug,
                                                     ModelExportService::packDisplayName(name));
  };
}

}  // namespace Tessaria::ShareExports
