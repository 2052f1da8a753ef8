// The records of the catalog resource files: one BlockCatalogEntry per block of
// "block_catalog.json", the tag lists of "block_tags.json", and their strict JSON decoding (a file
// is all or nothing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tessaria {

// One block of the catalog. Every field is optional: an absent key and a JSON null both leave it
// unset; unknown keys are ignored.
struct BlockCatalogEntry {
  // An average colour, channels meant as 0 to 255 but not range-checked; "a" is carried, unused.
  struct RGBA {
    std::int64_t r = 0;
    std::int64_t g = 0;
    std::int64_t b = 0;
    std::int64_t a = 0;
    bool operator==(const RGBA&) const = default;
  };

  std::optional<RGBA> avgColor;
  // The texture has transparent or cut-out pixels.
  std::optional<bool> transparentOrCutout;
  // The texture is drawn with a tint colour.
  std::optional<bool> tinted;
  // A full cube with one texture on all six faces.
  std::optional<bool> cubeAll;
  // A full cube whose faces may differ.
  std::optional<bool> cubeish;
  // One texture for all faces.
  std::optional<std::string> tessariaCubeTexture;
  // Texture name per face or texture name, redirecting lookups.
  std::optional<std::map<std::string, std::string, std::less<>>> tessariaFaceTextures;
  // Texture names that stand for the block's colour.
  std::optional<std::vector<std::string>> texturesForColor;
  // Texture paths; only the last path component is used, as a texture name.
  std::optional<std::vector<std::string>> texturePathsForColor;
  // The game's block-state file of the block; carried, not interpreted.
  std::optional<std::string> blockstateFile;

  bool operator==(const BlockCatalogEntry&) const = default;
};

// A flag counts as set only when it is true (absent, null and false are all "not set").
inline bool isSet(const std::optional<bool>& flag) noexcept { return flag.value_or(false); }

// A selectable block: its id and display name. Lists identify options by id.
struct BlockOption {
  std::string id;
  std::string name;
  bool operator==(const BlockOption&) const = default;
};

// The catalog: block id, as written in the file, to its entry; iterated in ascending byte order.
using BlockCatalogEntries = std::map<std::string, BlockCatalogEntry, std::less<>>;

// The tags file: "tags" (required), tag name to block ids, and "blockTags" (optional), block id to
// extra tag names. Names and ids are kept as written; the store trims them.
struct BlockTagsFile {
  std::map<std::string, std::vector<std::string>> tags;
  std::optional<std::map<std::string, std::vector<std::string>>> blockTags;
  bool operator==(const BlockTagsFile&) const = default;
};

// Strict decoders: a value of the wrong type anywhere, a missing "r", "g", "b" or "a" inside a
// present "avgColor", or a missing "tags" throws JSONDecodingError.
BlockCatalogEntry blockCatalogEntryFromJson(const nlohmann::json& json);
BlockCatalogEntries blockCatalogFromJson(const nlohmann::json& json);
BlockTagsFile blockTagsFileFromJson(const nlohmann::json& json);

// The candidate files in their lookup order ("Core/Blocks/block_catalog", "Blocks/block_catalog",
// "Core/Blocks", then the resource root for the catalog; "Core/Blocks", "Blocks", the root for the
// tags; the root only for the German names), existing files only.
std::vector<std::filesystem::path> blockCatalogCandidates();
std::vector<std::filesystem::path> blockTagsCandidates();
std::vector<std::filesystem::path> germanBlockNamesCandidates();

// Reads and decodes the first candidate only: none when there is none, or when it cannot be read
// or decoded (no other candidate is tried then).
std::optional<BlockCatalogEntries> loadBlockCatalog(
    const std::vector<std::filesystem::path>& candidates);
std::optional<BlockTagsFile> loadBlockTags(const std::vector<std::filesystem::path>& candidates);
std::optional<std::map<std::string, std::string, std::less<>>> loadGermanBlockNames(
    const std::vector<std::filesystem::path>& candidates);

}  // namespace Tessaria
