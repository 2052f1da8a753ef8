// The embedded texture that a material's texture path names inside an imported scene.
#pragma once

#include <string_view>

struct aiScene;
struct aiTexture;

namespace Tessaria {

// "*N" names embedded texture N (white space and one sign may come before the digits; reading
// stops at the first other character; no digits read as 0), when N is below the scene's texture
// count. Any other path names the first embedded texture whose own file name (the part after the
// last "/" or "\") equals the path's file name. Null when nothing matches.
const aiTexture* findEmbeddedTexture(const aiScene& scene, std::string_view path) noexcept;

}  // namespace Tessaria
