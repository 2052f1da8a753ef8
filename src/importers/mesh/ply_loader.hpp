// Polygon File Format meshes (ASCII, binary little- and big-endian) read by our own parser: the
// "vertex" element's x, y, z and colour properties (in any order, of any scalar type, beside
// properties it skips) and the "face" element's index lists, polygons of more than three corners
// cut by the polygon triangulator (importers/mesh/polygon_triangulation.hpp), into one part.
// Header lines of no known keyword are read as comments (with one warning in the log). The file,
// its declared counts and the triangles they make have budgets that are checked against the
// bytes left before anything is allocated for them (a record of no properties counts as one
// byte); long reads check cancellation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace tessaria::PLYLoader {

// Budgets; exceeding one throws GLTFPackageResources::ResourceLimit.
inline constexpr std::int64_t maxFileBytes = 268'435'456;
inline constexpr std::int64_t maxHeaderBytes = 65'536;
inline constexpr std::int64_t maxVertices = 16'777'216;
inline constexpr std::int64_t maxTriangles = 16'777'216;
// Corners of one face.
inline constexpr std::int64_t maxFaceCorners = 65'535;

class PLYLoaderError : public Error {
 public:
  enum class Case : std::uint8_t { unsupportedGeometry, missingVertexSource, noTrianglesFound };

  explicit PLYLoaderError(Case errorCase);
  // unsupportedGeometry carrying the reason the mesh failed for ("PLY-Geometrie wird nicht
  // unterstützt: " followed by the reason's text).
  static PLYLoaderError unsupportedGeometry(Case reason);

  // The case of the reason an unsupportedGeometry error carries.
  std::optional<Case> reason() const noexcept { return reason_; }

  Case errorCase() const noexcept { return case_; }

 private:
  PLYLoaderError(Case errorCase, std::optional<Case> reason);

  Case case_;
  std::optional<Case> reason_;
};

// The file's one mesh: its positions, the mean of its vertex colours (or defaultImportColor) and
// the colours themselves, and one record with every face's triangles. A file that holds no
// readable mesh (a damaged header, truncated data, no vertex element) fails with
// noTrianglesFound; a mesh without positions or without triangles fails with
// unsupportedGeometry and that reason. Throws ResourceLimit and Error for an unreadable file.
std::vector<PrimitiveSoup> loadPrimitives(const std::filesystem::path& url);
// The same from the file's bytes.
std::vector<PrimitiveSoup> parsePrimitives(std::string_view bytes);

// The records joined: positions concatenated, indices shifted, no colours.
SurfaceVoxelizer::TriangleSoup loadTriangleSoup(const std::filesystem::path& url);

}  // namespace tessaria::PLYLoader
