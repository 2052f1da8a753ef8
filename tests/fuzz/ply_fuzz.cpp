// PLY files: read into one record whose triangles index the mesh's positions, or refused with the
// reader's errors (no mesh, no positions, no faces, a budget).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/mesh/ply_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  try {
    const std::vector<PLYLoader::PrimitiveSoup> records =
        PLYLoader::parsePrimitives(std::string_view(reinterpret_cast<const char*>(data), size));
    Fuzz::require(records.size() == 1, "one record for the file's mesh");
    Fuzz::require(!records[0].positions.empty(), "a record has positions");
    Fuzz::require(records[0].indices.size() >= 3 && records[0].indices.size() % 3 == 0,
                  "whole triangles");
    Fuzz::require(
        !records[0].vertexColors || records[0].vertexColors->size() == records[0].positions.size(),
        "one colour per position");
  } catch (const Error&) {
  }
  return 0;
}
