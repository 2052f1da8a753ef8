// Polygon File Format meshes (ASCII, binary little- and big-endian) read by our own parser: the
// "vertex" element's x, y, z and colour properties (in any order, of any scalar type, beside
// properties it skips) and the "face" element's index lists, polygons of more than three corners
// cut by the polygon triangulator (importers/mesh/polygon_triangulation.hpp), into one part.
// Header lines of no known keyword are read as comments (with one warning in the log). The file,
// its declared counts and the triangles they make have budgets that are checked against the
// bytes left before anything is allocated for them (a record of no properties counts as one
// byte); long reads check cancellation.
//
// In detail: ASCII and both binary byte orders; x, y, z and red/green/blue/
// alpha (also r/g/b/a and diffuse_*) of the first "vertex" element in any order and type (integer
// colours scaled by their type's largest value), the "vertex_indices"/"vertex_index" lists of
// "face" into one record, polygons of four or more corners cut by the OBJ polygon triangulator
// (faces met before the vertices are cut once the positions are read); other elements and
// properties are skipped, and header lines of no known keyword (old writers' remarks without
// "comment") are read as comments with one warning in the log. A file that does not parse (header,
// truncated data, counts beyond the bytes left) holds no mesh: "ply.noTriangles"; a mesh without
// positions or triangles is "ply.unsupportedGeometry" with the reason as a LocalizedArgument.
// Budgets: 256 MiB file, 64 KiB header, 64 elements of 256 properties, 16,777,216 vertices and
// triangles, 65,535 corners a face; a record of no properties counts as one byte against the bytes
// left, as in the text form, and the record loops poll cancellation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/import_types.hpp"
#include "platform/error.hpp"

namespace Tessaria::PLYLoader {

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

}  // namespace Tessaria::PLYLoader
