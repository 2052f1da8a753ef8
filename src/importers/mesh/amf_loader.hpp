// AMF documents (XML) as coloured triangles for the conversion's colour path, or as one bare
// triangle soup for its geometry path. Read are objects, their meshes (vertices and volumes of
// triangles) and the colours of objects, volumes, triangles and materials; units, metadata,
// constellations, composite materials, textures, edges and vertex colours are ignored.
//
// The XML is parsed by expat without namespace processing: a prefixed name ("amf:object") is read
// by its local name. External entities are never loaded and a document that declares entities
// is refused; the file, the element count and the nesting depth have budgets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria::AMFLoader {

// The reader's budgets; exceeding one throws GLTFPackageResources::ResourceLimit.
inline constexpr std::size_t maxFileBytes = 524'288'000;
inline constexpr std::size_t maxElements = 8'388'608;
inline constexpr std::size_t maxDepth = 256;

// The colour of everything that names none: the readers' grey (0.82, 0.82, 0.82, 1).
inline constexpr ColorRGBA defaultColor = defaultImportColor;

class AMFLoaderError : public Error {
 public:
  enum class Case : std::uint8_t { invalidXML, noTrianglesFound };

  explicit AMFLoaderError(Case errorCase)
      : Error(errorCase == Case::invalidXML ? "amf.invalidXML" : "amf.noTriangles"),
        case_(errorCase) {}
  Case errorCase() const noexcept { return case_; }
  bool operator==(const AMFLoaderError& other) const noexcept { return case_ == other.case_; }

 private:
  Case case_;
};

// One soup per accepted triangle, in document order (objects, volumes, triangles): its three
// corners, indices (0, 1, 2), its resolved colour as baseColor, factor (1, 1, 1, 1), the legacy
// alpha mode. Throws AMFLoaderError, ResourceLimit, or Error for a file that cannot be read.
std::vector<GLBLoader::PrimitiveSoup> loadPrimitives(const std::filesystem::path& url);
// The same from the document's bytes.
std::vector<GLBLoader::PrimitiveSoup> parsePrimitives(std::string_view document);

// The soups joined: positions concatenated, indices shifted, no colours.
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url);
SurfaceVoxelizer::TriangleSoup joinedTriangleSoup(
    const std::vector<GLBLoader::PrimitiveSoup>& primitives);

// The part of a qualified name after its last colon ("amf:object" gives "object"); a name
// without a colon, or without a non-empty piece, stays as it is.
std::string_view localName(std::string_view name) noexcept;

}  // namespace Tessaria::AMFLoader
