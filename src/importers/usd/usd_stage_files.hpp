// The files of a stage that lies in a model's folder: layers and textures opened beneath the
// folder of the root layer (never above it, regular files only), each reported to the
// dependency recorder of the current thread with a way to open it again.
#pragma once

#include <filesystem>
#include <string>

#include "importers/usd/usd_stage.hpp"
#include "platform/confined_files.hpp"

namespace Tessaria::USD {

// Throws GLTFPackageResources::ResourceLimit; the thrower of the stage's bounded reads.
[[noreturn]] void throwStageLimit();

// Opens a model file itself (a regular file; a final symbolic link refused) through a handle of
// its folder, and records it. Throws PosixError.
FileHandle openRecordedModelFile(const std::filesystem::path& file);

class FolderStageFiles final : public StageFiles {
 public:
  // Opens the root layer's folder and the root layer file itself (which is recorded). Throws
  // PosixError when either cannot be opened.
  explicit FolderStageFiles(const std::filesystem::path& rootLayer);

  std::string rootLayer() const override { return rootName_; }
  // A name that does not resolve to a regular file beneath the folder counts as missing.
  std::optional<Layer> readLayer(const std::string& name, const LayerLimits& limits) override;
  // A "file://" URL of the file when it exists beneath the folder.
  PlatformScene::Contents texture(const std::string& name) override;

 private:
  // The file at `name` beneath the folder, recorded; empty when it is missing or refused.
  FileHandle openRecorded(const std::string& name) const;

  std::filesystem::path folder_;
  std::string rootName_;
  FileHandle directory_;
  FileHandle root_;
};

}  // namespace Tessaria::USD
