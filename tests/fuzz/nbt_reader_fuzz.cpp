// Binary NBT in both byte orders: the first byte picks the order, the rest is one root. A root the
// reader accepts must write, read back and write again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  if (size == 0) return 0;
  const bool littleEndian = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string written;
  try {
    NBTReader reader(input, littleEndian);
    written = NBTWriter::encodeRoot(reader.readRootCompound(), littleEndian);
  } catch (const MinecraftNBTError&) {
    return 0;
  }
  NBTReader again(std::string_view(written), littleEndian);
  const std::string rewritten = NBTWriter::encodeRoot(again.readRootCompound(), littleEndian);
  Fuzz::require(rewritten == written, "a root that was read writes and reads back unchanged");
  return 0;
}
