// The binary glTF reader: a ".glb" container (header, JSON and BIN chunks) read within its limits,
// then its meshes, materials, textures and node hierarchy as coloured triangle sets in world space.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "platform/confined_files.hpp"
#include "platform/error.hpp"

namespace Tessaria::GLTFPackageResources {
class Package;
}

namespace Tessaria::GLBLoader {

// A fault of a ".glb" file or of the accessor data that both glTF readers share; the key is
// "glb.error.<case>", with the version or the English detail as its argument where there is one.
class GLBLoaderError : public Error {
 public:
  enum class Case {
    unsupportedVersion,
    invalidLayout,
    unsupportedAccessor,
    notGLB,
    truncated,
    missingJSON,
    missingBIN,
    invalidJSON,
    noTrianglesFound,
    // The meshes are compressed with Draco, which is not read.
    dracoCompressed,
  };
  explicit GLBLoaderError(Case which, std::string detail = {});
  static GLBLoaderError unsupportedVersion(std::uint32_t version);

  Case which() const noexcept { return which_; }

 private:
  Case which_;
};

// A primitive mode the reader does not take, or indices that do not fit it; keys "gltf.mode.*".
class GeometryError : public Error {
 public:
  using Error::Error;
};

// The records of a ".glb", one per primitive of each mesh instance, mesh instances in ascending
// node index. Throws GLBLoaderError, GLTFImportValidation::Failure, GeometryError,
// GLTFPackageResources::ResourceLimit, ImportTextureDecoder::Limit and PosixError.
std::vector<PrimitiveSoup> load(const std::filesystem::path& file);

// The JSON and (when `withBIN`) BIN chunk data of the model file of `package`.
struct ContainerData {
  std::vector<std::uint8_t> json;
  std::vector<std::uint8_t> bin;
};
ContainerData readContainerFile(bool withBIN, const GLTFPackageResources::Package& package);

// The byte ranges [first, second) of the JSON and BIN chunks of an open file of `size` bytes.
struct ContainerRanges {
  std::int64_t jsonStart = 0, jsonEnd = 0, binStart = 0, binEnd = 0;
};
ContainerRanges parseContainer(std::int64_t size, const FileHandle& file);

}  // namespace Tessaria::GLBLoader
