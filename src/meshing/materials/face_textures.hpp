// Which texture image a preview face shows: the rules from a face material key's state and face
// to an image of the block catalog, for the blocks whose faces differ by state (pumpkins, lamps,
// bulbs, stage blocks, doors, two-block plants, turned logs), the program's own names of
// Bedrock-only blocks, chest textures, banners and stained glass.
//
// The rules ask an image source for images; the catalog is the real source. Every texture name
// the rules make from a state is checked as the catalog checks names (isSafeTextureName) before
// it is asked for, so a property value never becomes a path outside the texture folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog/block_texture_cache.hpp"
#include "core/geometry.hpp"

namespace Tessaria::Materials {

// Where the rules get images. Ids are block ids, ids made of "minecraft:" and a texture name, or
// "minecraft:block/" and a texture name, which names a catalog texture directly.
class FaceImageSource {
 public:
  virtual ~FaceImageSource() = default;
  virtual TextureImage image(std::string_view id) = 0;
  virtual TextureImage faceImage(std::string_view id, VoxelFace face) = 0;
  // A named face texture of a block, redirected by its catalog entry.
  virtual TextureImage faceTexture(std::string_view id, std::string_view textureName) = 0;
  virtual TextureImage resourceTexture(std::string_view name, std::string_view folder) = 0;
  // The cube texture the catalog entry of a namespaced block name gives; null without one.
  virtual TextureImage cubeTexture(std::string_view fullName) = 0;
  // The texture name the directional-cube table gives a state's face ("px" ... "nz"); by
  // default the block tables' answer.
  virtual std::optional<std::string> directionalTexture(std::string_view state,
                                                        std::string_view face);
};

// The block catalog as an image source.
class CatalogFaceImages final : public FaceImageSource {
 public:
  explicit CatalogFaceImages(BlockTextureCache& catalog) noexcept : catalog_(catalog) {}
  TextureImage image(std::string_view id) override;
  TextureImage faceImage(std::string_view id, VoxelFace face) override;
  TextureImage faceTexture(std::string_view id, std::string_view textureName) override;
  TextureImage resourceTexture(std::string_view name, std::string_view folder) override;
  TextureImage cubeTexture(std::string_view fullName) override;

 private:
  BlockTextureCache& catalog_;
};

// The image of a state's face (none: the key has no face suffix); null when no rule finds one.
TextureImage resolveFaceTexture(std::string_view state, std::optional<VoxelFace> face,
                                FaceImageSource& source);
TextureImage resolveFaceTexture(std::string_view state, std::optional<VoxelFace> face,
                                BlockTextureCache& catalog);

// Logs, stems, froglights and the pillar-like blocks that turn their textures with "axis".
bool isAxisTexturedBlock(std::string_view base) noexcept;
// The face of the upright block whose texture `face` of an axis-turned block shows.
std::optional<VoxelFace> axisAdjustedFace(std::string_view state, std::optional<VoxelFace> face);
// The texture id of one half of a two-block plant; none for other blocks.
std::optional<std::string> doublePlantHalfTexture(std::string_view state);
// The texture of a rail by its kind, shape and power; none for other blocks.
std::optional<std::string> railTextureName(std::string_view state);

}  // namespace Tessaria::Materials
