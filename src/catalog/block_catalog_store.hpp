// The block catalog every subsystem asks about blocks: which blocks exist, their colours, flags,
// names and tags, the built-in conversion palettes, the curated sets of the pickers, and the block
// textures with their caches.
//
// The resource files are read once per process into one shared template; every other store is a
// copy of it. Copies share the loaded collections (immutable once built, so sharing them is free
// and safe) and never share texture caches: each store starts with empty caches and fills its own.
// A store is not safe to use from several threads at once (its texture caches fill as it is used);
// the catalog's owner, a screen or a job, uses it from one thread.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/block_catalog_entry.hpp"
#include "catalog/block_names.hpp"
#include "catalog/color_order.hpp"
#include "core/geometry.hpp"
#include "platform/image.hpp"

namespace tessaria {

// A decoded texture shared between the caches that hold it; null means "no image".
using TextureImage = std::shared_ptr<const Image>;

class PlayerHeadTextureStore;

class BlockCatalogStore {
 public:
  // A named, localised set of block ids for the pickers; lists identify sets by key.
  struct CuratedBlockSet {
    std::string key;
    std::string title;
    std::string subtitle;
    std::vector<std::string> blockIDs;
    bool operator==(const CuratedBlockSet&) const = default;
  };

  // The texture resource folders.
  static constexpr std::string_view catalogTextureFolder = "Core/Blocks/block_ai_comic";
  static constexpr std::string_view chestTextureFolder = "Core/Blocks/entity_chest";
  // Budgets of one texture file.
  static constexpr std::size_t maxTextureFileBytes = 16 * 1024 * 1024;
  static constexpr std::int64_t maxTexturePixels = 4096 * 4096;

  // A copy of the shared template (the way screens and jobs make their catalog).
  BlockCatalogStore();
  // A copy shares the loaded collections of `other` and starts with empty texture caches.
  BlockCatalogStore(const BlockCatalogStore& other);
  BlockCatalogStore& operator=(const BlockCatalogStore& other);
  // A moved-from store may only be assigned to or destroyed.
  BlockCatalogStore(BlockCatalogStore&&) noexcept = default;
  BlockCatalogStore& operator=(BlockCatalogStore&&) noexcept = default;

  // A store read from the resources now (the catalog and tags at their first existing
  // locations), without the template.
  static BlockCatalogStore loadFromResources();
  // A store read from the first of each candidate list (tests).
  static BlockCatalogStore load(const std::vector<std::filesystem::path>& catalogCandidates,
                                const std::vector<std::filesystem::path>& tagCandidates);

  // The process-wide template, read on first use.
  static const BlockCatalogStore& sharedTemplate();

  // The skins the player heads drawn with this catalog show; none leaves heads with their default
  // look. Copies keep it; the store must outlive the catalog and its copies.
  PlayerHeadTextureStore* playerHeads() const noexcept { return playerHeads_; }
  void setPlayerHeads(PlayerHeadTextureStore* heads) noexcept { playerHeads_ = heads; }

  // Every catalogued id in ascending order with its English display name.
  const std::vector<BlockOption>& options() const noexcept;
  // The same options in colour order.
  const std::vector<BlockOption>& colorSortedOptions() const noexcept;
  // The colour-sorted options named in a language: for "de" the German names where the German
  // table has one (looked up by id as written), else the English ones; same ids and order.
  const std::vector<BlockOption>& colorSortedOptions(std::string_view languageCode) const noexcept;
  const BlockCatalogEntries& entries() const noexcept;
  // The German names table (block id to name) read with the catalog; empty when the file is
  // missing or broken, or the catalog was not read.
  const GermanBlockNames& germanNames() const noexcept;
  // The 55 standard and 371 complete palette ids, each empty unless every id has a colour.
  const std::vector<std::string>& standardConversionPalette() const noexcept;
  const std::vector<std::string>& completeConversionPalette() const noexcept;
  // Trimmed, de-duplicated member lists of the tags file.
  const std::map<std::string, std::vector<std::string>, std::less<>>& tagToBlockIDs()
      const noexcept;
  // Every tag of each block, "blockTags" included.
  const std::map<std::string, std::set<std::string, std::less<>>, std::less<>>& blockIDToTags()
      const noexcept;

  // The entry of the canonical name of a block id or state, or null.
  const BlockCatalogEntry* entry(std::string_view blockID) const;
  // The average colour of the entry of a block id or state, each component 0...255 scaled to
  // 0...1; none without an entry or colour.
  std::optional<std::array<float, 4>> averageColor(std::string_view blockID) const;
  // True when every id (canonicalised) has an entry with an average colour; false for no ids.
  bool allHaveAverageColor(std::span<const std::string> blockIDs) const;
  bool allHaveAverageColor(std::span<const std::string_view> blockIDs) const;
  // Every key of entries() in ascending order.
  std::vector<std::string> sortedBlockIDs() const;
  // Catalogued (canonically) and a plain cube.
  bool isPlainCube(std::string_view blockID) const;
  // Catalogued, neither transparent nor tinted, and not a plain cube.
  bool isSpecialBlock(std::string_view blockID) const;
  // Doors and trapdoors by name, else the entry's transparentOrCutout; unknown ids are opaque.
  bool isTransparent(std::string_view blockID) const;
  // The plain-cube test on an entry: a full cube, neither transparent nor tinted, and a name
  // (every "minecraft:" removed) without the shape suffixes, the excluded fragments and ores.
  static bool isPlainCubeBlock(std::string_view blockID, const BlockCatalogEntry& entry);

  // The members of a tag (exact name) or an empty list.
  const std::vector<std::string>& blockIDs(std::string_view tag) const;
  // The tags of a block (exact id) in ascending order.
  std::vector<std::string> tags(std::string_view blockID) const;
  // The union (or, with requireAll, the intersection) of the trimmed tags' members, less every id
  // carrying an excluded tag, ascending; no usable tag gives an empty list.
  std::vector<std::string> blockIDs(const std::vector<std::string>& withTags, bool requireAll,
                                    const std::vector<std::string>& excludingTags) const;

  // The non-empty curated sets in their fixed order, titled in the language; computed afresh on
  // every call.
  std::vector<CuratedBlockSet> curatedSets(std::string_view languageCode) const;

  // The colour order's key of an option (its entry looked up by id as written) and a list sorted
  // by it.
  AverageColorSortKey colorSortKey(const BlockOption& option) const;
  std::vector<BlockOption> colorSorted(const std::vector<BlockOption>& options) const;

  // ---- Textures (block_textures.cpp). Texture names are bare file names without extension; a
  // name that is empty or holds "/", "\", ".." or NUL is refused before any file is touched.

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

  // The rules' name lists, for the face materials and tests.
  std::vector<std::string> textureNameCandidates(std::string_view blockID) const;
  std::vector<std::string> colorTextureCandidates(std::string_view blockID) const;
  std::vector<std::string> faceTextureCandidates(std::string_view blockID, VoxelFace face) const;

 private:
  struct Data;
  // Nothing is ever evicted: a store keeps what it loaded for its whole life.
  struct TextureCaches {
    // By canonical block name: whole-block pictures from the cube texture, own art or names.
    std::unordered_map<std::string, TextureImage> imageCache;
    // By canonical block name + "|" + face code.
    std::unordered_map<std::string, TextureImage> faceImageCache;
    // By subdirectory + "/" + texture name.
    std::unordered_map<std::string, TextureImage> bundledTextureCache;
    // By texture name, normalised.
    std::unordered_map<std::string, TextureImage> catalogTextureCache;
    std::unordered_set<std::string> missingCatalogTextures;
    // By canonical block name.
    std::unordered_map<std::string, bool> catalogImageAvailability;
  };

  explicit BlockCatalogStore(std::shared_ptr<const Data> data);

  TextureImage shapedBlockFaceTexture(std::string_view blockID, std::string_view canonicalName,
                                      std::optional<VoxelFace> face);
  TextureImage tintedFenceTexture(std::string_view canonicalName);
  TextureImage ownArtIconTexture(std::string_view canonicalName);
  TextureImage signIconTexture(std::string_view canonicalName);
  TextureImage croppedResourceTexture(std::string_view name, std::string_view subdirectory,
                                      std::int32_t x, std::int32_t y, std::int32_t w,
                                      std::int32_t h);

  std::shared_ptr<const Data> data_;
  PlayerHeadTextureStore* playerHeads_ = nullptr;
  TextureCaches textures_;
};

// Whether a texture name may become a file name: not empty, no "/", "\", ".." or NUL.
bool isSafeTextureName(std::string_view name) noexcept;

// The catalog's square canvas rule: an animation strip (0 < w < h, h a multiple of w) keeps its
// top w × w frame; the result is placed unscaled at the top-left of a transparent square canvas
// whose side is 16 when both sides are below 16, else the larger side.
Image normalizeCatalogImage(Image image);

}  // namespace tessaria
