// The reader of USD binary crate files ("PXR-USDC"): bootstrap, table of contents, the token,
// string, field, field-set, path and SPECS sections, and the values they hold, into a Layer.
//
// USD crate files: versions 0.4.0 (compressed structural sections) to 0.14.x; older or newer files
// are MalformedLayer. Values of types the layer model has no form for (dictionaries, array edits,
// splines, list ops of numbers) become std::monostate; int2/int3/int4 values stay integers.
// Quaternions lie in the file imaginary part first and are handed on w, x, y, z. Every declared
// count is checked against the bytes left and the budgets before anything is allocated; inflated
// data counts against LayerLimits::maxDecompressedBytes (1 GiB), list and array entries against the
// array budgets. The path table is walked without recursion and each of its entries at most once
// (jumps that revisit an entry are malformed); prims and variant selections count towards the depth
// as in the text reader.
#pragma once

#include <cstdint>
#include <span>

#include "importers/usd/usd_layer.hpp"

namespace Tessaria::USD {

// Whether the bytes begin with the crate file magic "PXR-USDC".
bool isCrate(std::span<const std::uint8_t> bytes) noexcept;

// Throws MalformedLayer for bytes that are not a crate file of a supported version, and
// GLTFPackageResources::ResourceLimit when a budget of `limits` is passed; checks cancellation.
Layer readUSDC(std::span<const std::uint8_t> bytes, const LayerLimits& limits = {});

}  // namespace Tessaria::USD
