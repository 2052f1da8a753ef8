// The reader of USD text layers ("#usda 1.0"): prims with their specifiers, types, metadata,
// attributes, relationships, references, variant sets and children, into a Layer.
//
// USD text layers: a hand-written scanner over the bytes (numbers through std::from_chars) and an
// explicit stack of open blocks, so nesting costs heap within maxDepth, never stack; prims and
// variants count towards the depth (root prims at 1), value brackets separately. Unknown metadata,
// dictionaries and values of types the layer model has no form for are checked for balance and
// dropped. List edits of references, payloads, targets and connections combine as prepended,
// explicit and added, appended, less deleted, with repeats dropped; references come before
// payloads. A prim defined twice in one block, an attribute declared again with another type and
// tuples of the wrong size are malformed, as are names, strings and paths that are not UTF-8. A
// variant's references and payloads are kept (Prim::Variant::references).
#pragma once

#include <string_view>

#include "importers/usd/usd_layer.hpp"

namespace Tessaria::USD {

// Throws MalformedLayer for text that is not a USD text layer of the supported grammar, and
// GLTFPackageResources::ResourceLimit when a budget of `limits` is passed; checks cancellation.
Layer readUSDA(std::string_view text, const LayerLimits& limits = {});

}  // namespace Tessaria::USD
