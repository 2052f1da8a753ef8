// RAR and RAR5 archives unpacked into a fresh folder (see unpack_check.hpp).
#include <cstddef>
#include <cstdint>

#include "importers/mesh/import_archive.hpp"
#include "unpack_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessaria::fuzz::checkUnpacking(data, size, "input.rar", tessaria::unpackRARArchive);
  return 0;
}
