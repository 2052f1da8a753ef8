// Block-entity compounds from Bedrock worlds and structure files: any little-endian root the NBT
// reader accepts is put to every reader of the storage, actor and family compounds, each of which
// answers yes or no and never throws.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "blockentities/world_compound_readers_test_support.hpp"
#include "nbt/nbt_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  JavaNBTCompound compound;
  try {
    NBTReader reader(std::string_view(reinterpret_cast<const char*>(data), size), true);
    compound = reader.readRootCompound();
  } catch (const MinecraftNBTError&) {
    return 0;
  }
  TestingSupport::storageReadersThatAccept(compound);
  TestingSupport::familyReadersThatAccept(compound);
  return 0;
}
