// The reader of USD text layers ("#usda 1.0"): prims with their specifiers, types, metadata,
// attributes, relationships, references, variant sets and children, into a Layer.
#pragma once

#include <string_view>

#include "importers/usd/usd_layer.hpp"

namespace tessaria::USD {

// Throws MalformedLayer for text that is not a USD text layer of the supported grammar, and
// GLTFPackageResources::ResourceLimit when a budget of `limits` is passed; checks cancellation.
Layer readUSDA(std::string_view text, const LayerLimits& limits = {});

}  // namespace tessaria::USD
