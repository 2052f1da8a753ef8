// The display colour of a submesh for viewers without the block textures: a fixed colour for
// keys that name a well-known material, else a stable hue derived from the key, as CSS text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Tessaria::Materials {

// "#rrggbb" of the first keyword ("redstone", "glass", "water", "stone", ...) that the key's
// state (the text before its first "|", lower-cased) contains, else "hsl(<hue> 38% 58%)" with the
// hue from a hash of the text's scalars.
std::string materialSwatchColor(std::string_view materialKey);

// The keywords and their "#rrggbb" colours, in the order they are tested.
std::span<const std::pair<std::string_view, std::string_view>> materialKeywordColors();

}  // namespace Tessaria::Materials
