/*
 * Turns the block-entity data of a head into the short key under which its skin is looked up.
 * headKey decodes the entity, picks its owner and tries the sources in turn: a bare name, then a
 * textures property, then an id or a name. A textures value runs through Base64 and JSON to a URL,
 * of which textureKeyFromURL keeps the hash alone, so no host or path from the data gets into a
 * key. headKeys does this for a whole grid. Hashes, ids and names are lower-cased on the way, so
 * spelling alone doesn't make two keys.
 */
#include "catalog/player_head_keys.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "core/ascii.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {
namespace {

// Knows lower-case digits only, so the callers lower the text first.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The dashed UUID form: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either case
// elsewhere.
bool isDashedUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // At the four dash positions anything but a dash fails; elsewhere a dash fails as a non-digit.
    if (dash ? text[i] != '-' : !isHexDigit(asciiLower(text[i]))) return false;
  }
  return true;
}

// Drops dashes wherever they stand, so a caller that cares about the UUID layout must check it
// beforehand.
std::string withoutDashes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '-') result.push_back(c);
  }
  return result;
}

}  // namespace

bool isPlayerHeadBlockName(std::string_view name) noexcept {
  return name == "minecraft:player_head" || name == "minecraft:player_wall_head";
}

bool PlayerHeadTextures::isValidPlayerName(std::string_view name) noexcept {
  if (name.empty() || name.size() > 16) return false;
  // Tests bytes, not characters: a letter outside ASCII fails on its first byte.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::optional<std::string> PlayerHeadTextures::normalizedHex(std::string_view text,
                                                             std::size_t minLength,
                                                             std::size_t maxLength) {
  std::string result = asciiLowercased(text);
  if (result.size() < minLength || result.size() > maxLength) return std::nullopt;
  if (!std::all_of(result.begin(), result.end(), isHexDigit)) return std::nullopt;
  return result;
}

bool PlayerHeadTextures::parseKey(std::string_view key) {
  // The prefixes are case-sensitive, and the substr offsets are their lengths. The lowered digits
  // are thrown away here, so a key with upper-case digits passes although headKey would spell it
  // in lower case.
  if (key.starts_with("texture_")) return normalizedHex(key.substr(8), 32, 64).has_value();
  if (key.starts_with("uuid_")) return normalizedHex(key.substr(5), 32, 32).has_value();
  if (key.starts_with("name_")) return isValidPlayerName(key.substr(5));
  return false;
}

std::optional<std::string> PlayerHeadTextures::uuidHex(const JavaNBT& value) {
  if (const auto text = value.stringValue()) {
    // Without this layout check, 32 digits followed by four dashes would pass, since the dashes
    // are stripped below.
    if (text->size() == 36 && !isDashedUUID(*text)) return std::nullopt;
    if (text->size() != 32 && text->size() != 36) return std::nullopt;
    // A 32-character string that holds dashes gets shorter here and then fails the length test.
    return normalizedHex(withoutDashes(*text), 32, 32);
  }
  if (const auto values = value.intArrayValue(); values && values->size() == 4) {
    std::string hex;
    for (std::int32_t element : *values) {
      // Room for eight digits and the terminating zero. The cast to unsigned below keeps the bits
      // of a negative element: -4 becomes "fffffffc".
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", static_cast<std::uint32_t>(element));
      hex += digits;
    }
    return hex;
  }
  return std::nullopt;
}

std::optional<std::string> PlayerHeadTextures::textureKeyFromURL(std::string_view url) {
  // The limit is exclusive: 255 bytes is the longest URL taken.
  if (url.size() >= maxSkinURLBytes) return std::nullopt;
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string scheme = asciiLowercased(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(schemeEnd + 3);
  // A query or a fragment, even an empty one, refuses the URL.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const std::size_t pathStart = rest.find('/');
  if (pathStart == std::string_view::npos) return std::nullopt;
  const std::string_view authority = rest.substr(0, pathStart);
  const std::string_view path = rest.substr(pathStart);
  // A user, a password or a port (even an empty one) refuses it too.
  if (authority.find_first_of("@:") != std::string_view::npos) return std::nullopt;
  // Scheme and host are compared without regard to case; the path below must match as written.
  if (asciiLowercased(authority) != playerHeadSkinTextureHost) return std::nullopt;
  if (path.find('%') != std::string_view::npos) return std::nullopt;
  constexpr std::string_view prefix = "/texture/";
  if (!path.starts_with(prefix)) return std::nullopt;
  // Everything after the prefix must be the hash: a trailing slash or a further path segment isn't
  // a hex digit and gives none.
  const std::optional<std::string> hash = normalizedHex(path.substr(prefix.size()), 32, 64);
  if (!hash) return std::nullopt;
  return "texture_" + *hash;
}

std::optional<std::string> PlayerHeadTextures::textureKeyFromTexturesValue(std::string_view value) {
  if (value.size() > maxTexturesValueBytes) return std::nullopt;
  const std::optional<std::string> decoded = decodeBase64(value);
  if (!decoded) return std::nullopt;
  // The false turns exceptions off: malformed text gives a discarded value, which isn't an object
  // and so ends at the next test.
  const nlohmann::json document = nlohmann::json::parse(*decoded, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto textures = document.find("textures");
  if (textures == document.end() || !textures->is_object()) return std::nullopt;
  const auto skin = textures->find("SKIN");
  if (skin == textures->end() || !skin->is_object()) return std::nullopt;
  const auto url = skin->find("url");
  if (url == skin->end() || !url->is_string()) return std::nullopt;
  return textureKeyFromURL(url->get_ref<const std::string&>());
}

std::optional<std::string> PlayerHeadTextures::headKey(
    const std::optional<MinecraftBlockEntityData>& data) {
  if (!data) return std::nullopt;
  JavaNBTCompound root;
  // Undecodable data counts as a head without a key, so one bad entity doesn't stop headKeys from
  // reading the others.
  try {
    root = blockEntityRootCompound(*data);
  } catch (const Error&) {
    return std::nullopt;
  }
  const JavaNBT* profile = root.find("profile");
  // A profile entry of whatever kind wins, even an unusable one: SkullOwner is then not looked at.
  // The flag also selects the spelling of the entry names and the stricter rules further down.
  const bool profileForm = profile != nullptr;
  const JavaNBT* owner = profileForm ? profile : root.find("SkullOwner");
  if (owner == nullptr) return std::nullopt;
  if (const auto name = owner->stringValue()) {
    if (!isValidPlayerName(*name)) return std::nullopt;
    return "name_" + asciiLowercased(*name);
  }
  const JavaNBTCompound* compound = owner->compoundValue();
  if (compound == nullptr || compound->contains("texture")) return std::nullopt;

  const JavaNBT* properties = compound->find(profileForm ? "properties" : "Properties");
  const JavaNBT* idValue = compound->find(profileForm ? "id" : "Id");
  const JavaNBT* nameValue = compound->find(profileForm ? "name" : "Name");
  // The legacy form is more lenient: Properties of the wrong kind are passed over there, and the
  // id or name can still serve.
  if (profileForm && properties != nullptr && properties->listValue() == nullptr) {
    return std::nullopt;
  }
  // Id and name are checked before the textures are read, so a malformed one refuses the head even
  // if its textures value is good.
  std::optional<std::string> id;
  if (idValue != nullptr) {
    id = uuidHex(*idValue);
    if (!id) return std::nullopt;
  }
  std::optional<std::string> name;
  if (nameValue != nullptr) {
    const auto text = nameValue->stringValue();
    if (text == nullptr || !isValidPlayerName(*text)) return std::nullopt;
    name = asciiLowercased(*text);
  }

  NBTView<std::span<const JavaNBT>> elements;
  if (profileForm) {
    elements = properties != nullptr ? properties->listValue() : nullptr;
  } else if (properties != nullptr) {
    // Legacy textures sit one level deeper, in a list that is itself called "textures", so its
    // elements need no name check below.
    if (const JavaNBTCompound* legacy = properties->compoundValue()) {
      if (const JavaNBT* textures = legacy->find("textures")) elements = textures->listValue();
    }
  }
  std::vector<std::string> values;
  if (elements != nullptr) {
    const std::size_t examined = std::min(elements->size(), maxPropertiesExamined);
    for (std::size_t i = 0; i < examined; ++i) {
      const JavaNBTCompound* element = (*elements)[i].compoundValue();
      if (element == nullptr || element->empty()) continue;
      if (profileForm) {
        const auto propertyName = element->stringValue("name");
        const auto value = element->stringValue("value");
        if (propertyName != nullptr && *propertyName == "textures" && value != nullptr) {
          values.emplace_back(*value);
        }
      } else if (const auto value = element->stringValue("Value")) {
        values.emplace_back(*value);
      }
    }
  }
  // The first value decides. If it gives no key the result is none, with no try of a second value,
  // the id or the name.
  if (!values.empty()) return textureKeyFromTexturesValue(values.front());

  if (!profileForm) {
    if (id) return "uuid_" + *id;
    if (name) return "name_" + *name;
    return std::nullopt;
  }
  // In the profile form a list with entries but no textures value gives none. An empty or absent
  // list lets the id or the name through, provided just one of them is given.
  if (elements != nullptr && !elements->empty()) return std::nullopt;
  if (id && name) return std::nullopt;
  if (id) return "uuid_" + *id;
  if (name) return "name_" + *name;
  return std::nullopt;
}

std::vector<std::string> PlayerHeadTextures::headKeys(const BlockGrid& grid) {
  // The set drops duplicates and sorts, so the result doesn't depend on the order in which the
  // grid yields its entities.
  std::set<std::string> keys;
  for (const auto& [position, data] : grid.blockEntities) {
    const BlockID* block = grid.blocks.find(position);
    // The raw name may carry block states or lack its namespace, and isPlayerHeadBlockName matches
    // exact names, so it is made canonical first. An entity at a position without a block is
    // passed over.
    if (block == nullptr || !isPlayerHeadBlockName(canonicalBlockName(block->raw()))) continue;
    if (std::optional<std::string> key = headKey(data)) keys.insert(std::move(*key));
  }
  return {keys.begin(), keys.end()};
}

}  // namespace Tessaria
