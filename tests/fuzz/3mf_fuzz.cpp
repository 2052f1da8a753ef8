// 3MF packages: read into records of finite corners, three a triangle, within the triangle cap,
// or refused with the program's errors (package, model, ZIP and limit errors).
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "importers/mesh/three_mf_loader.hpp"

// Puts the input into an anonymous in-memory file, because the loader takes a path, then checks
// the records that come back. An Error counts as a refusal; other exceptions leave the function.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const int fd = ::memfd_create("3mf", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  // A write may take fewer bytes than asked; a failed one leaves the loader a shortened package.
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  try {
    // Opening this path starts at offset 0, so the writes need no rewind, but fd must still be
    // open.
    const auto records = ThreeMFLoader::loadPrimitives("/proc/self/fd/" + std::to_string(fd));
    std::size_t triangles = 0;
    // Whole triangles only: 7 indices count as 2.
    for (const GLBLoader::PrimitiveSoup& record : records) triangles += record.indices.size() / 3;
    Fuzz::require(!records.empty() && triangles <= ThreeMFLoader::maxTriangles,
                  "between one triangle and the cap");
    for (const GLBLoader::PrimitiveSoup& record : records) {
      // Corners are unshared: two triangles give 6 positions and 6 indices.
      Fuzz::require(!record.indices.empty() && record.positions.size() == record.indices.size(),
                    "three corners a triangle");
      for (const Vec3f& p : record.positions) {
        Fuzz::require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
                      "finite corners");
      }
    }
  } catch (const Error&) {
  }
  ::close(fd);
  return 0;
}
