// SNBT text: a tree the parser accepts prints to text that parses to the same tree, and the binary
// writer and reader take it too (one depth rule for all three).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "nbt/snbt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string printed;
  try {
    printed = snbtText(parseSNBT(input));
  } catch (const Error&) {
    return 0;
  }
  const JavaNBTCompound reparsed = parseSNBT(printed);
  Fuzz::require(snbtText(reparsed) == printed, "printed SNBT parses back to the same tree");
  for (const bool littleEndian : {false, true}) {
    const std::string bytes = NBTWriter::encodeRoot(reparsed, littleEndian);
    NBTReader reader(std::string_view(bytes), littleEndian);
    Fuzz::require(snbtText(reader.readRootCompound()) == printed,
                  "a parsed tree survives the binary writer and reader");
  }
  return 0;
}
