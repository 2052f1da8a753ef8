// Packaged exports of saved models: a package built from the record's archive and written into a
// fresh folder of its own under the share root, a folder private to the user (mode 0700, owned by
// them, no link) in the temporary directory. The caller removes the export when done with it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "export/block_archive.hpp"
#include "export/model_packages.hpp"

namespace Tessaria::ShareExports {

// Builds one package from the decoded archive and the record's title; runs off the UI thread.
using PackageBuilder = std::function<ModelExportService::NamedPackage(
    const BlockArchiveCodec::Archive& archive, const std::string& title)>;

// "TessariaShareExports-<uid>" in the temporary folder.
std::filesystem::path standardShareRoot();

// The root, created private when missing; throws Error ("library.shareFolder") when it exists
// but is not a folder of this user that only they may enter.
void ensurePrivateRoot(const std::filesystem::path& root);

// The kinds of export, which name a folder: "java", "bedrock", "mcpack", "server".
bool isKnownKind(std::string_view kind);

// Reads and decodes the archive, builds the package and writes it atomically into `folder`
// (created private, with the folders above it up to the root). Returns the file.
std::filesystem::path writeExport(const std::filesystem::path& archive,
                                  const PackageBuilder& builder, const std::string& title,
                                  const std::filesystem::path& root,
                                  const std::filesystem::path& folder);

// Removes the export folder of a file written by writeExport: only when that folder lies inside
// the root (compared component by component) and is named by a UUID. Never fails.
void removeExport(const std::filesystem::path& file, const std::filesystem::path& root);

// The package builders of the four kinds. An empty title names the file after the archive's
// source file name. Each kind proposes a name of its own: slug + "-java-function.zip" (Java
// function files), slug + ".zip" (Bedrock function pack), slug + ".mcpack", and
// slug + "-bedrock-server.zip".
inline constexpr std::string_view javaFunctionZipSuffix = "-java-function.zip";
PackageBuilder javaFunctionZip();
PackageBuilder bedrockFunctionZip();
PackageBuilder mcPack();
PackageBuilder serverPack();

}  // namespace Tessaria::ShareExports
