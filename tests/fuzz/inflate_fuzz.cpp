// zlib, gzip and raw deflate streams inflated under a bound: the output never passes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/compression.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  constexpr std::size_t bound = 1 << 20;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // 47 detects zlib or gzip from the header; -15 reads bare deflate blocks.
  for (const int windowBits : {47, -15}) {
    try {
      const std::string output = inflateData(input, windowBits, bound);
      Fuzz::require(output.size() <= bound, "inflated output stays within its bound");
    } catch (const Error&) {
    }
  }
  return 0;
}
