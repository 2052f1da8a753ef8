// Bedrock structure files, read whole (see structure_fuzz_check.hpp).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "structure_fuzz_check.hpp"

// Runs the shared check with the edition fixed to Bedrock; input refused with an Error returns 0
// too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The explicit size keeps zero bytes inside the view.
  Tessaria::Fuzz::checkStructure(std::string_view(reinterpret_cast<const char*>(data), size),
                                 Tessaria::MinecraftModelTransfer::StructureEdition::bedrock);
  return 0;
}
