/*
 * Maps the edition to the transfer layer's own enum, has that layer parse the bytes, and repacks
 * its grid and change counts as a StructureRead.
 */
#include "convert/structure_files.hpp"

#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria::Convert {

StructureRead TransferStructureReader::read(std::string_view bytes, StructureEdition edition) {
  MinecraftModelTransfer::Source source = MinecraftModelTransfer::readStructure(
      bytes, edition == StructureEdition::bedrock ? MinecraftModelTransfer::StructureEdition::bedrock
                                                  : MinecraftModelTransfer::StructureEdition::java);
  StructureRead read;
  read.grid = std::move(source.grid);
  for (auto& [key, count] : source.changes) read.changes.emplace(key, count);
  return read;
}

// Created on the first call and kept until exit, so callers may hold the reference.
TransferStructureReader& transferStructureReader() {
  static TransferStructureReader reader;
  return reader;
}

}  // namespace Tessaria::Convert
