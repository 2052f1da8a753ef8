// STL files, binary or ASCII as the reader chooses: a soup whose corners index its positions,
// three a triangle, with one colour per triangle when it has colours. Nothing is refused here:
// bytes that hold no triangle give an empty soup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/mesh/stl_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const TriangleSoup soup =
      STLLoader::readSTL(std::string_view(reinterpret_cast<const char*>(data), size));
  Fuzz::require(soup.indices.size() % 3 == 0, "whole triangles");
  for (const std::int64_t index : soup.indices) {
    Fuzz::require(index >= 0 && index < static_cast<std::int64_t>(soup.positions.size()),
                  "a corner indexes the positions");
  }
  Fuzz::require(!soup.triangleColors || soup.triangleColors->size() == soup.indices.size() / 3,
                "one colour per triangle");
  // Binary facets take 50 bytes each, ASCII ones far more.
  Fuzz::require(soup.indices.size() / 3 <= size / 50 + 1, "no triangle the bytes do not hold");
  return 0;
}
