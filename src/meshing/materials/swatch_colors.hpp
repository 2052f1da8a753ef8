// The display colour of a submesh for viewers without the block textures: a fixed colour for
// keys that name a well-known material, else a stable hue derived from the key, as CSS text.
#pragma once

#include <string>
#include <string_view>

namespace tessaria::materials {

// "#rrggbb" of the first keyword ("redstone", "glass", "water", "stone", ...) that the key's
// state (the text before its first "|", lower-cased) contains, else "hsl(<hue> 38% 58%)" with the
// hue from a hash of the text's scalars.
std::string materialSwatchColor(std::string_view materialKey);

}  // namespace tessaria::materials
