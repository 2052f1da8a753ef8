// The pictures of a block catalog's blocks: whole-block and face images, named face textures and
// the bundled resource textures, decoded from the resource files on first use and kept.
//
// A texture cache is made from a `BlockCatalog` by whoever draws (a screen, a job, a render
// thread) and belongs to it alone: it fills as it is asked, so it is not safe to use from several
// threads at once. Two caches made from copies of one catalog find the same textures and share no
// state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalog/block_catalog.hpp"
#include "core/geometry.hpp"
#include "platform/image.hpp"

namespace Tessaria {

// A decoded texture shared between the caches that hold it; null means "no image".
using TextureImage = std::shared_ptr<const Image>;

class BlockTextureCache {
 public:
  // The texture resource folders.
  static constexpr std::string_view catalogTextureFolder = "Core/Blocks/block_ai_comic";
  static constexpr std::string_view chestTextureFolder = "Core/Blocks/entity_chest";
  // Budgets of one texture file.
  static constexpr std::size_t maxTextureFileBytes = 16 * 1024 * 1024;
  static constexpr std::int64_t maxTexturePixels = 4096 * 4096;

  // An empty cache over `catalog` (a copy, which shares the catalog's data).
  explicit BlockTextureCache(BlockCatalog catalog) : catalog_(std::move(catalog)) {}
  // One owner: a second drawer makes a cache of its own from catalog().
  BlockTextureCache(const BlockTextureCache&) = delete;
  BlockTextureCache& operator=(const BlockTextureCache&) = delete;
  BlockTextureCache(BlockTextureCache&&) = default;
  BlockTextureCache& operator=(BlockTextureCache&&) = default;

  // The catalog the textures are looked up in.
  const BlockCatalog& catalog() const noexcept { return catalog_; }
  // The catalog's player-head skins (see BlockCatalog::playerHeads).
  PlayerHeadTextureStore* playerHeads() const noexcept { return catalog_.playerHeads(); }

  // Texture names are bare file names without extension; a name that is empty or holds "/", "\",
  // ".." or NUL is refused before any file is touched.

  // The picture of a whole block.
  TextureImage image(std::string_view blockID);
  // The picture of one cube face.
  TextureImage faceImage(std::string_view blockID, VoxelFace face);
  // A named face texture, redirected through the entry's tessariaFaceTextures.
  TextureImage faceTexture(std::string_view blockID, std::string_view textureName);
  // A catalog texture from "Core/Blocks/block_ai_comic" or the resource root, normalised (first
  // animation frame, square canvas of at least 16 pixels) and cached; misses are remembered.
  TextureImage catalogTexture(std::string_view name);
  // A texture file from the subfolder or the resource root, as it is, cached; misses are not
  // remembered.
  TextureImage resourceTexture(std::string_view name, std::string_view subdirectory);
  // Whether the whole-block rules find any texture (no structure-block rule, no redirection);
  // cached per block, false answers included.
  bool meshTexture(std::string_view blockID);

 private:
  TextureImage shapedBlockFaceTexture(std::string_view blockID, std::string_view canonicalName,
                                      std::optional<VoxelFace> face);
  TextureImage tintedFenceTexture(std::string_view canonicalName);
  TextureImage ownArtIconTexture(std::string_view canonicalName);
  TextureImage ownArtHeadTexture(std::string_view name);
  TextureImage ownArtNamedTexture(std::string_view name);
  TextureImage chestIconTexture(std::string_view name);
  TextureImage signIconTexture(std::string_view canonicalName);
  TextureImage croppedResourceTexture(std::string_view name, std::string_view subdirectory,
                                      std::int32_t x, std::int32_t y, std::int32_t w,
                                      std::int32_t h);

  BlockCatalog catalog_;
  // Nothing is ever evicted: a cache keeps what it loaded for its whole life.
  // By canonical block name: whole-block pictures from the cube texture, own art or names.
  std::unordered_map<std::string, TextureImage> imageCache_;
  // By canonical block name + "|" + face code.
  std::unordered_map<std::string, TextureImage> faceImageCache_;
  // By subdirectory + "/" + texture name.
  std::unordered_map<std::string, TextureImage> bundledTextureCache_;
  // By texture name, normalised.
  std::unordered_map<std::string, TextureImage> catalogTextureCache_;
  std::unordered_set<std::string> missingCatalogTextures_;
  // By canonical block name.
  std::unordered_map<std::string, bool> catalogImageAvailability_;
};

// Whether a texture name may become a file name: not empty, no "/", "\", ".." or NUL.
bool isSafeTextureName(std::string_view name) noexcept;

// The catalog's square canvas rule: an animation strip (0 < w < h, h a multiple of w) keeps its
// top w × w frame; the result is placed unscaled at the top-left of a transparent square canvas
// whose side is 16 when both sides are below 16, else the larger side.
Image normalizeCatalogImage(Image image);

}  // namespace Tessaria
