// One ZIP level unpacked to disk, as a chosen archive is, into a fresh folder (see
// unpack_check.hpp).
#include <cstddef>
#include <cstdint>

#include "importers/mesh/import_archive.hpp"
#include "unpack_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Tessaria::Fuzz::checkUnpacking(data, size, "input.zip", Tessaria::unpackArchiveLevel);
  return 0;
}
