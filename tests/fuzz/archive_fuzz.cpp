// Saved-model archives: decoded or refused with the program's error; an archive that decodes
// encodes and decodes again to the same archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "export/block_archive.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  BlockArchiveCodec::Archive archive;
  try {
    archive = BlockArchiveCodec::decodeArchive(
        std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Error&) {
    return 0;
  }
  const std::string encoded = BlockArchiveCodec::encodeArchive(archive);
  Fuzz::require(BlockArchiveCodec::decodeArchive(encoded) == archive,
                "a decoded archive encodes and decodes to itself");
  return 0;
}
