// The JSON glTF reader: a ".gltf" with its buffers (files beside it or base64 data: URIs) and
// images, read into the same coloured triangle sets as the binary reader.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria::GLTFLoader {

// A fault of a ".gltf" document; the key is "gltf.error.<case>", with the detail as its argument
// where there is one.
class GLTFLoaderError : public Error {
 public:
  enum class Case {
    invalidLayout,
    unsupportedAccessor,
    missingBuffer,
    truncated,
    invalidJSON,
    noTrianglesFound,
    // A glTF 1.0 document (the argument is its version): only 2.0 is read.
    unsupportedVersion,
    // The meshes are compressed with Draco, which is not read.
    dracoCompressed,
  };
  explicit GLTFLoaderError(Case which, std::string detail = {});

  Case which() const noexcept { return which_; }

 private:
  Case which_;
};

// The records of a ".gltf", as GLBLoader::load gives them. Throws GLTFLoaderError, the shared
// attribute readers' GLBLoader::GLBLoaderError, GLTFImportValidation::Failure,
// GLBLoader::GeometryError, GLTFPackageResources::ResourceLimit, ImportTextureDecoder::Limit and
// PosixError.
std::vector<GLBLoader::PrimitiveSoup> load(const std::filesystem::path& file);

}  // namespace Tessaria::GLTFLoader
