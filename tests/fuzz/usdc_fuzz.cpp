// USD crate files: read into a layer or refused with the layer errors, within the budgets.
#include <cstddef>
#include <cstdint>

#include "importers/usd/usdc_reader.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  USD::LayerLimits limits;
  // Small budgets keep each input fast; the reader checks them before it allocates.
  limits.maxArrayElements = 1 << 20;
  limits.maxTotalArrayElements = 1 << 22;
  limits.maxDecompressedBytes = 64 << 20;
  limits.maxRecords = 1 << 16;
  try {
    USD::readUSDC({data, size}, limits);
  } catch (const Error&) {
  }
  return 0;
}
