// The structure reader the Convert tab's imports use: Java and Bedrock structure files read by the
// model-transfer layer into Java-state grids with their change tallies.
#pragma once

#include "library/direct_imports.hpp"

namespace Tessaria::Convert {

class TransferStructureReader : public StructureFileReader {
 public:
  // Throws what MinecraftModelTransfer::readStructure throws.
  StructureRead read(std::string_view bytes, StructureEdition edition) override;
};

// One reader for the process; it holds no state.
TransferStructureReader& transferStructureReader();

}  // namespace Tessaria::Convert
