// The colour a viewer of the preview-mesh packet paints a material with when it has no
// textures: a fixed colour per keyword of the material key, else a hue hashed from the key.
#pragma once

#include <string>
#include <string_view>

namespace Tessaria {

// "#9dd8ff" for a key naming glass, "hsl(217 38% 58%)" for a key no keyword matches; never fails.
std::string materialPreviewColor(std::string_view materialKey);

}  // namespace Tessaria
