// AMF documents: read into one three-corner soup per triangle, or refused with the program's
// error (invalid XML, no triangles, a budget).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "importers/mesh/amf_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  try {
    const std::vector<GLBLoader::PrimitiveSoup> soups =
        AMFLoader::parsePrimitives(std::string_view(reinterpret_cast<const char*>(data), size));
    Fuzz::require(!soups.empty(), "a document that reads has triangles");
    for (const GLBLoader::PrimitiveSoup& soup : soups) {
      Fuzz::require(soup.positions.size() == 3 && soup.indices.size() == 3,
                    "one triangle per soup");
    }
  } catch (const Error&) {
  }
  return 0;
}
