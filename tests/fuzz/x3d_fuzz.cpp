// X3D documents: read into a record per face set (its polygons' corners, cut into at most two
// triangles fewer than a polygon has corners, every index one of the corners), or refused with
// the reader's errors (not XML, no face sets, a budget, including the walk's over reused nodes).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/mesh/x3d_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  try {
    const std::vector<GLBLoader::PrimitiveSoup> records =
        X3DLoader::parsePrimitives(std::string_view(reinterpret_cast<const char*>(data), size));
    Fuzz::require(!records.empty(), "a scene that reads has a polygon");
    for (const GLBLoader::PrimitiveSoup& record : records) {
      Fuzz::require(record.positions.size() >= 3, "a polygon has three corners");
      Fuzz::require(record.coloring != SoupColoring::facet ||
                        record.triangleColors->size() == record.indices.size() / 3,
                    "a colour a triangle");
      Fuzz::require(record.indices.size() % 3 == 0 &&
                        record.indices.size() <= 3 * (record.positions.size() - 2),
                    "a polygon is cut into fewer triangles than it has corners");
      for (const auto index : record.indices) {
        Fuzz::require(index < record.positions.size(), "a triangle's corners are the polygon's");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
