// One chunk record of a region file as the preview's loader fetches it: the record at a sector
// offset, its compression, and the external chunk file a record may point to. Every fault is the
// reader's own world error or a read error; a payload never exceeds the 64 MiB of output it
// allows.
//
// The input: byte 0 the sector offset, byte 1 the sector count the header allots, byte 2 bit 0
// whether the external chunk file exists, bytes 3 and 4 (little-endian) how many of the bytes
// that follow form the region file; the rest is the external file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>

#include "fuzz_check.hpp"
#include "platform/confined_files.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/preview/direct_region.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  if (size < 5) return 0;
  static const fs::path scratch = Fuzz::scratchFolder("region-payload");
  const std::int64_t sectorOffset = data[0];
  const std::int64_t sectorCount = data[1];
  const bool external = (data[2] & 1) != 0;
  const std::string_view rest = Fuzz::text(data + 5, size - 5);
  const std::size_t split = std::min<std::size_t>(rest.size(), data[3] | (data[4] << 8));
  const fs::path regionFile = scratch / "r.0.0.mca";
  const fs::path externalFile = scratch / externalChunkFileName(3, 4);
  Fuzz::writeFile(regionFile, rest.substr(0, split));
  std::error_code ignored;
  fs::remove(externalFile, ignored);
  if (external) Fuzz::writeFile(externalFile, rest.substr(split));

  const FileHandle region(::open(regionFile.c_str(), O_RDONLY | O_CLOEXEC));
  Fuzz::require(static_cast<bool>(region), "the region file opens");
  try {
    const DirectChunkPayload read =
        readChunkPayload(region, sectorOffset, sectorCount, externalFile, 3, 4);
    Fuzz::require(read.payload.size() <= std::size_t{64} << 20, "a payload stays within 64 MiB");
    Fuzz::require(!read.externalVersion || external, "an external stamp needs an external file");
  } catch (const MinecraftWorldError&) {
  } catch (const PosixError&) {
  }
  return 0;
}
