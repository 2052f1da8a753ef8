// X3D scenes in the XML encoding as one coloured polygon record per face of their IndexedFaceSet
// nodes, or as one bare triangle soup. Read are Shape nodes, the first Material below each (its
// diffuse colour), the IndexedFaceSets below each with their Coordinate and Color or ColorRGBA
// children, and the Transform nodes around them (translation, rotation, scale, center and
// scaleOrientation, composed as X3D does). A node with USE stands for the earlier node of its
// kind whose DEF names it (one that holds the use, comes later or is of another kind stands for
// nothing), with everything below it. Other geometry and textures are not read. The text (at most
// 256 MiB), its element count and depth, the nodes the walk visits and how deep it goes, the
// numbers it reads and the records it makes have budgets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria::X3DLoader {

// Budgets; exceeding one throws GLTFPackageResources::ResourceLimit. The text is held to the
// bytes a model file may have in the conversion's model cache (the PLY reader's cap), not to a
// cap of its own; what the document makes of it has budgets that hold whatever the text's size.
inline constexpr std::int64_t maxFileBytes = 268'435'456;
inline constexpr std::size_t maxElements = 1'048'576;
inline constexpr std::size_t maxDepth = 256;
// The bytes the records may take: 12 a corner and 28 a triangle (its indices and colour).
inline constexpr std::int64_t memoryBudget = 536'870'912;
// Numbers read from the lists of one import: this many, or as many as the text has bytes, when
// that is more (a list is read again for every use of what holds it).
inline constexpr std::int64_t maxNumbers = 16'777'216;

class X3DLoaderError : public Error {
 public:
  enum class Case : std::uint8_t { invalidXML, noTrianglesFound };

  explicit X3DLoaderError(Case errorCase)
      : Error(errorCase == Case::invalidXML ? "x3d.invalidXML" : "x3d.noTriangles"),
        case_(errorCase) {}
  Case errorCase() const noexcept { return case_; }

 private:
  Case case_;
};

// One record per accepted polygon, in document order. Throws X3DLoaderError, ResourceLimit, or
// Error for a file that cannot be read.
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url);
std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document);

SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url);

}  // namespace Tessaria::X3DLoader
