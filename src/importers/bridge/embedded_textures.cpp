/*
 * Resolves a material's texture path in one of two ways: a leading "*" selects by index, and any
 * other path is compared by file name alone, so the directories on either side are ignored.
 */
#include "importers/bridge/embedded_textures.hpp"

#include <assimp/scene.h>

#include <cstdint>

namespace Tessaria {
namespace {

std::string_view fileNamePart(std::string_view path) noexcept {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Compares character codes directly, so the locale has no influence and a negative char is simply
// not a space.
bool isCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

const aiTexture* findEmbeddedTexture(const aiScene& scene, std::string_view path) noexcept {
  if (scene.mTextures == nullptr) return nullptr;
  if (!path.empty() && path.front() == '*') {
    std::string_view rest = path.substr(1);
    while (!rest.empty() && isCSpace(rest.front())) rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
      negative = rest.front() == '-';
      rest.remove_prefix(1);
    }
    // With 3 textures, "*12" goes from 1 to 12 and gives null. The number stops growing once it
    // exceeds the count, so a long run of digits cannot wrap round to a valid index.
    std::uint64_t number = 0;
    for (const char c : rest) {
      if (c < '0' || c > '9') break;
      // Past the texture count the exact value no longer matters.
      if (number <= scene.mNumTextures) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // "*-0" still names texture 0.
    if (negative && number != 0) return nullptr;
    return number < scene.mNumTextures ? scene.mTextures[number] : nullptr;
  }
  const std::string_view name = fileNamePart(path);
  for (unsigned i = 0; i < scene.mNumTextures; ++i) {
    const aiTexture* texture = scene.mTextures[i];
    if (texture == nullptr) continue;
    const std::string_view own(texture->mFilename.C_Str(), texture->mFilename.length);
    if (fileNamePart(own) == name) return texture;
  }
  return nullptr;
}

}  // namespace Tessaria
