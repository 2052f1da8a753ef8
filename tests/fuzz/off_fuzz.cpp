// OFF files: read into records whose triangles index their own corners, or refused with the
// reader's errors (a damaged header, a bad face, no triangles, a budget).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/mesh/off_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool soupBudget : {false, true}) {
    try {
      for (const GLBLoader::PrimitiveSoup& record : OFFLoader::parsePrimitives(bytes, soupBudget)) {
        Fuzz::require(record.indices.size() % 3 == 0, "whole triangles");
        for (const std::int64_t index : record.indices) {
          Fuzz::require(index >= 0 && index < static_cast<std::int64_t>(record.positions.size()),
                        "a corner indexes its record's positions");
        }
      }
    } catch (const Error&) {
    }
  }
  return 0;
}
