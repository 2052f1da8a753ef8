// The block catalog every subsystem asks about blocks: which blocks exist, their colours, flags,
// names and tags, the built-in conversion palettes, the curated sets of the pickers and the texture
// name rules.
//
// A `BlockCatalog` is an immutable value. The composition root reads it once from the resources and
// hands it down; copies share the loaded collections (a `shared_ptr` to const data), so copying is
// cheap and any number of threads may query one catalog, or copies of it, at once. The pictures of
// the blocks come from a `BlockTextureCache` (block_texture_cache.hpp) made from a catalog by
// whoever draws.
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
#include <vector>

#include "catalog/block_catalog_entry.hpp"
#include "catalog/block_names.hpp"
#include "catalog/color_order.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

class PlayerHeadTextureStore;

class BlockCatalog {
 public:
  // A named, localised set of block ids for the pickers; lists identify sets by key.
  struct CuratedBlockSet {
    std::string key;
    std::string title;
    std::string subtitle;
    std::vector<std::string> blockIDs;
    bool operator==(const CuratedBlockSet&) const = default;
  };

  // A catalog is always loaded: there is no empty or process-wide default. Copying shares the
  // loaded collections; a moved-from catalog is a copy too, never empty.
  BlockCatalog(const BlockCatalog&) = default;
  BlockCatalog& operator=(const BlockCatalog&) = default;

  // A catalog read from the resources now (the catalog and tags at their first existing
  // locations).
  static BlockCatalog loadFromResources();
  // A catalog read from the first of each candidate list (tests).
  static BlockCatalog load(const std::vector<std::filesystem::path>& catalogCandidates,
                           const std::vector<std::filesystem::path>& tagCandidates);

  // The skins the player heads drawn with this catalog show; none leaves heads with their default
  // look. Copies keep it; the skin store must outlive the catalog and its copies.
  PlayerHeadTextureStore* playerHeads() const noexcept { return playerHeads_; }
  // A copy of this catalog whose heads show the skins of `heads`.
  BlockCatalog withPlayerHeads(PlayerHeadTextureStore* heads) const;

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

  // The texture rules' name lists (block_texture_names.cpp), for the texture cache, the face
  // materials and tests. Texture names are bare file names without extension.
  std::vector<std::string> textureNameCandidates(std::string_view blockID) const;
  std::vector<std::string> colorTextureCandidates(std::string_view blockID) const;
  std::vector<std::string> faceTextureCandidates(std::string_view blockID, VoxelFace face) const;

 private:
  struct Data;

  explicit BlockCatalog(std::shared_ptr<const Data> data);

  std::shared_ptr<const Data> data_;
  PlayerHeadTextureStore* playerHeads_ = nullptr;
};

}  // namespace Tessaria
