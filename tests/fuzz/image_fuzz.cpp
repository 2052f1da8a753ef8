// PNG, JPEG and WebP files: decoded or refused with the program's error, within the pixel budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/error.hpp"
#include "platform/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  ImageLimits limits;
  limits.maxPixels = std::int64_t{1} << 22;
  try {
    const Image image =
        decodeImage(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    Fuzz::require(std::int64_t{image.width} * image.height <= limits.maxPixels,
                  "a decoded image stays within the pixel budget");
  } catch (const Error&) {
  }
  return 0;
}
