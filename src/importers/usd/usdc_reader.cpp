#include "importers/usd/usdc_reader.hpp"

#include <cstring>

namespace tessaria::USD {

bool isCrate(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "PXR-USDC", 8) == 0;
}

Layer readUSDC(std::span<const std::uint8_t>, const LayerLimits&) {
  throw MalformedLayer("crate files");
}

}  // namespace tessaria::USD
