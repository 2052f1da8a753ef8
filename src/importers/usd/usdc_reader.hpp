// The reader of USD binary crate files ("PXR-USDC"): bootstrap, table of contents, the token,
// string, field, field-set, path and SPECS sections, and the values they hold, into a Layer.
#pragma once

#include <cstdint>
#include <span>

#include "importers/usd/usd_layer.hpp"

namespace tessaria::USD {

// Whether the bytes begin with the crate file magic "PXR-USDC".
bool isCrate(std::span<const std::uint8_t> bytes) noexcept;

// Throws MalformedLayer for bytes that are not a crate file of a supported version, and
// GLTFPackageResources::ResourceLimit when a budget of `limits` is passed; checks cancellation.
Layer readUSDC(std::span<const std::uint8_t> bytes, const LayerLimits& limits = {});

}  // namespace tessaria::USD
