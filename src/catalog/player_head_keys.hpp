// Head keys: the short texts that name a player head's skin ("texture_" + hash, "uuid_" + id,
// "name_" + name), derived from a head's block-entity data in the current "profile" form or the
// legacy "SkullOwner" form. Free of state; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_grid.hpp"

namespace Tessaria {

class JavaNBT;

// The host of the game publisher's skin textures, the one host texture URLs may name; the skin
// downloader fetches from the same host.
inline constexpr std::string_view playerHeadSkinTextureHost = "textures.minecraft.net";

// True for exactly "minecraft:player_head" and "minecraft:player_wall_head".
bool isPlayerHeadBlockName(std::string_view name) noexcept;

struct PlayerHeadTextures {
  // The longest "textures" property value read, and the longest skin URL (exclusive).
  static constexpr std::size_t maxTexturesValueBytes = 32768;
  static constexpr std::size_t maxSkinURLBytes = 256;
  // Only the first entries of a properties list are looked at.
  static constexpr std::size_t maxPropertiesExamined = 32;

  // The key of a head's block entity, or none (no entity, unreadable data, a foreign or malformed
  // owner).
  static std::optional<std::string> headKey(const std::optional<MinecraftBlockEntityData>& data);
  // Every key of the grid's player heads, once each, ascending.
  static std::vector<std::string> headKeys(const BlockGrid& grid);
  // A well-formed key: "texture_" and 32 to 64 hex digits, "uuid_" and 32, or "name_" and a valid
  // player name (hex digits of either case pass).
  static bool parseKey(std::string_view key);
  // The "texture_" key of a Base64 "textures" property value, through its skin URL.
  static std::optional<std::string> textureKeyFromTexturesValue(std::string_view value);
  // The "texture_" key of an http(s) URL on the skin host with the path "/texture/" + hash and no
  // port, user, password, query, fragment or percent escapes.
  static std::optional<std::string> textureKeyFromURL(std::string_view url);
  // 32 lower-case hex digits of a player id: a string of 32 digits or a dashed 8-4-4-4-12 UUID,
  // or an int array of four values written "%08x" each.
  static std::optional<std::string> uuidHex(const JavaNBT& value);
  // The text lower-cased when its length lies in [minLength, maxLength] and it is all hex digits.
  static std::optional<std::string> normalizedHex(std::string_view text, std::size_t minLength,
                                                  std::size_t maxLength);
  // 1 to 16 bytes, each A–Z, a–z, 0–9 or "_".
  static bool isValidPlayerName(std::string_view name) noexcept;
};

}  // namespace Tessaria
