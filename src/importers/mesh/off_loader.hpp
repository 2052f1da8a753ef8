// Object File Format meshes ("OFF", and "COFF" with vertex colours) as one coloured polygon record
// per face for the conversion's colour path, or as one bare triangle soup for its geometry path.
// The whole file (at most 32 MiB of UTF-8 text) is validated in a first pass and built in a
// second; the declared counts are charged to a fixed memory budget before anything is allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria::OFFLoader {

inline constexpr std::int64_t maxFileBytes = 33'554'432;
// The bytes the result may take: 128 MiB less twice the text.
inline constexpr std::int64_t memoryBudget = 134'217'728;

// The reader's errors; an exceeded budget is GLTFPackageResources::ResourceLimit.
class OFFLoaderError : public Error {
 public:
  enum class Case : std::uint8_t {
    invalidHeader,
    invalidCounts,
    invalidVertex,
    invalidFace,
    noTrianglesFound
  };

  explicit OFFLoaderError(Case errorCase) : Error(keyOf(errorCase)), case_(errorCase) {}
  Case errorCase() const noexcept { return case_; }
  bool operator==(const OFFLoaderError& other) const noexcept { return case_ == other.case_; }

  static const char* keyOf(Case errorCase) noexcept;

 private:
  Case case_;
};

// One record per face, in face order: the face's corners, the fan 0, i − 1, i, its colour (the
// face line's, else with "COFF" the mean of its coloured corners, else defaultImportColor).
// `soupBudget` charges the larger per-face costs of the geometry path. Throws OFFLoaderError,
// ResourceLimit, or Error for a file that cannot be read.
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url,
                                                     bool soupBudget = false);
// The same from the file's bytes.
std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view bytes,
                                                      bool soupBudget = false);

// The records joined: positions concatenated, indices shifted, no colours.
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url);

}  // namespace Tessaria::OFFLoader
