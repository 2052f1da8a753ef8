// Staging of a chosen glTF or GLB model: the model and the buffers and images its document names
// are copied, through the package's confined opens and within their limits, into a new private
// folder, from which the import then reads. The folder goes away with the StagedModel.
#pragma once

#include <filesystem>

#include "importers/mesh/import_work_folder.hpp"

namespace Tessaria::GLTFPackageResources {

class StagedModel {
 public:
  StagedModel(ImportWorkFolder folder, std::filesystem::path model)
      : folder_(std::move(folder)), model_(std::move(model)) {}

  // The staged copy of the model, valid while this value lives.
  const std::filesystem::path& model() const noexcept { return model_; }
  const std::filesystem::path& folder() const noexcept { return folder_.path(); }

 private:
  ImportWorkFolder folder_;
  std::filesystem::path model_;
};

// Copies `model` (".gltf" up to 32 MiB, ".glb" up to 500 MiB) and its external buffers (128 MiB
// in all) and images (32 MiB each) into a new folder "TessariaGLTF-XXXXXX" (mode 0700, files
// 0600) in `parent`, 500 MiB in all. A missing image is left out; a missing buffer fails
// (PosixError 2), a refused URI or a document that is no object too (22), a name met twice in
// the folder (17). On failure nothing is left behind. Throws ResourceLimit,
// ImportTextureDecoder::Limit, the reader errors of the document and PosixError.
StagedModel stage(const std::filesystem::path& model, const std::filesystem::path& parent);

}  // namespace Tessaria::GLTFPackageResources
