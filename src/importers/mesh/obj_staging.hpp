// Staging of a chosen OBJ bundle: the OBJ, the material libraries it uses (cut down to the
// materials it uses) and the images they name are copied into a new private folder, and every
// reference is rewritten as a quoted relative path inside it; image references that lead nowhere
// become ".missing/" paths, and materials defined nowhere get a fallback library with images
// guessed from the files beside the model. Only files below one root (the OBJ's folder, or a
// parent chosen by the model-folder rules) are read, under a byte budget and count limits. Every
// later step reads only the staged copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "importers/mesh/import_work_folder.hpp"
#include "importers/mesh/obj_files.hpp"

namespace Tessaria::OBJLoader {

class StagedBundle {
 public:
  static constexpr std::int64_t budgetBytes = 524'288'000;
  static constexpr std::int64_t maxOBJBytes = 134'217'728;
  static constexpr std::int64_t maxLibraryBytes = 33'554'432;
  static constexpr std::int64_t maxImageBytes = 33'554'432;
  static constexpr std::size_t maxUsedMaterials = 4096;
  static constexpr std::size_t maxLibraries = 256;
  static constexpr std::size_t maxLookups = 4096;
  static constexpr std::size_t maxCopiedImages = 4096;
  static constexpr std::size_t maxIndexEntries = 4096;

  // Stages `objFile` into a new folder "TessariaOBJ-XXXXXX" (mode 0700, files 0600) in
  // `temporaryRoot`. Throws GLTFPackageResources::ResourceLimit for every limit, CancellationError,
  // PosixError (22) for an OBJ that is not a regular file, and the file errors of reading and
  // writing. On any failure the folder is removed before the error leaves.
  static StagedBundle stage(const std::filesystem::path& objFile,
                            const std::filesystem::path& temporaryRoot);

  // The first choice of the root: the parent of the first of the OBJ's folder and its next three
  // ancestors that is named "source" (any case) and has a "textures" folder beside it; else the
  // OBJ's folder.
  static std::filesystem::path sourceRoot(const std::filesystem::path& objFile);

  // The library names of an OBJ line when it is an "mtllib" statement with names (looked for below
  // `root`); else none.
  static std::vector<std::string> materialLibraryNames(std::string_view line,
                                                       const std::filesystem::path& objFile,
                                                       const ModelRoot& root);

  // False for a line whose first word (after cutting at "#") is "mtllib"; true for every other
  // line.
  static bool keepsOBJLine(std::string_view line);

  // The path of `target` relative to `folder`, ".." for every folder component not shared.
  static std::string relativePath(const std::filesystem::path& target,
                                  const std::filesystem::path& folder);

  StagedBundle(StagedBundle&&) noexcept = default;
  StagedBundle& operator=(StagedBundle&&) noexcept = default;

  // The staged OBJ file.
  const std::filesystem::path& url() const noexcept { return url_; }
  // The staging folder; removed with this value.
  const std::filesystem::path& directory() const noexcept { return folder_.path(); }
  // Bytes of the staged OBJ text.
  std::int64_t fileSize() const noexcept { return fileSize_; }

 private:
  StagedBundle(ImportWorkFolder folder, std::filesystem::path url, std::int64_t fileSize)
      : folder_(std::move(folder)), url_(std::move(url)), fileSize_(fileSize) {}

  ImportWorkFolder folder_;
  std::filesystem::path url_;
  std::int64_t fileSize_ = 0;
};

}  // namespace Tessaria::OBJLoader
