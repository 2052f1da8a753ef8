// The texture rules of BlockTextureCache: the shaped-block, tinted-fence, own-art and sign rules,
// the two texture loaders and the whole-block and face lookups.
#include "catalog/block_texture_cache.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "catalog/block_names.hpp"
#include "core/ascii.hpp"
#include "core/block_id.hpp"
#include "core/replace_text.hpp"
#include "java/block_appearance.hpp"
#include "java/partial_blocks.hpp"
#include "platform/error.hpp"
#include "platform/resources.hpp"

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

// Finds the picture for a block, a block face or a named texture by trying a fixed series of rules
// until one gives an image. image() and faceImage() first put the id in its full form, then run
// the rules that can depend on block state, and only after that consult caches keyed by canonical
// name. The rules get their pixels from two loaders: catalogTexture() squares the image for
// display, while resourceTexture() leaves it as stored, so that fixed rectangles can be cut from
// it. A null from a rule covers both "does not apply" and "file not usable", and in most places
// the caller then moves on to the next rule.
constexpr std::string_view namespacePrefix = "minecraft:";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Compares the whole name, not a prefix: "waxed_copper_chest" matches "copper_chest", but
// "waxed_exposed_copper_chest" does not. At most one "waxed_" is dropped.
bool startsWithWaxedRemoved(std::string_view rest, std::string_view name) {
  if (rest.starts_with("waxed_")) rest.remove_prefix(6);
  return rest == name;
}

constexpr std::array<std::string_view, 16> dyeColors{
    "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
    "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};

bool isDyeColor(std::string_view word) {
  return std::find(dyeColors.begin(), dyeColors.end(), word) != dyeColors.end();
}

// "oxidized", "weathered" or "exposed" when the name holds it (in this order), else "fresh".
std::string_view copperStage(std::string_view rest) {
  // The stage may stand anywhere in the name, so "waxed_exposed_copper_bars" gives "exposed" and
  // plain "copper_bars" gives "fresh".
  for (std::string_view stage : {"oxidized", "weathered", "exposed"}) {
    if (contains(rest, stage)) return stage;
  }
  return "fresh";
}

// A decimal integer with an optional sign, in full; none for anything else or on overflow.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading '+'.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches both an empty text and a lone sign.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, so "12a" gives none rather than 12. Because the
  // magnitude is parsed without its sign, the lowest 64-bit value is refused too: its magnitude
  // does not fit.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string_view faceCode(VoxelFace face) { return voxelFaceName(face); }

// Looser than the rule for names: inner slashes are allowed, as "Core/Blocks/entity_chest" needs
// them. A leading slash is refused because joining an absolute path to the resource root would
// replace the root.
bool isSafeSubdirectory(std::string_view subdirectory) {
  if (subdirectory.empty()) return true;
  // The NUL is given with an explicit length of 1. A plain literal would stop at the NUL and
  // become an empty view, which is found in every text, so every subdirectory would be refused.
  if (subdirectory.front() == '/' || contains(subdirectory, "..") || contains(subdirectory, "\\") ||
      contains(subdirectory, std::string_view("\0", 1))) {
    return false;
  }
  return true;
}

// Builds the path without checking its parts. Callers must run isSafeTextureName() on the name,
// and isSafeSubdirectory() on any subdirectory that is not a constant, before calling.
fs::path resourceFile(std::string_view subdirectory, std::string_view name) {
  const std::string file = std::string(name) + ".png";
  const fs::path root = resourceRoot();
  return subdirectory.empty() ? root / file : root / fs::path(subdirectory) / file;
}

bool isRegularFile(const fs::path& path) {
  // The error_code overload reports a file system failure as false instead of throwing, so a
  // failed query counts as "no such file".
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Turns a decoding Error into an empty result, so that one bad file costs one texture and not the
// whole lookup. Exceptions of other types still reach the caller.
std::optional<Image> readTexture(const fs::path& path) {
  try {
    return decodeImageFile(path, {.maxPixels = BlockTextureCache::maxTexturePixels,
                                  .maxFileBytes = BlockTextureCache::maxTextureFileBytes});
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The image becomes const here because several caches and callers hold the same object. Code that
// wants to change pixels must copy the image first, as tintedFenceTexture() does.
TextureImage shared(Image image) { return std::make_shared<const Image>(std::move(image)); }

}  // namespace

bool isSafeTextureName(std::string_view name) noexcept {
  return !name.empty() && !contains(name, "/") && !contains(name, "\\") && !contains(name, "..") &&
         !contains(name, std::string_view("\0", 1));
}

Image normalizeCatalogImage(Image image) {
  // The width test comes first and also keeps the remainder from dividing by zero. A 16 × 48 strip
  // is cut to 16 × 16, while a 16 × 40 image is no strip and goes on whole to a 40 × 40 canvas.
  if (image.width > 0 && image.width < image.height && image.height % image.width == 0) {
    image = *image.cropped(0, 0, image.width, image.width);
  }
  // An image without area has no pixels to copy and is returned as it is.
  if (image.width <= 0 || image.height <= 0) return image;
  // After the strip rule, 8 × 8 gets side 16, and 20 × 12 gets side 20 with its lower 8 rows left
  // transparent.
  const std::int32_t side =
      image.width < 16 && image.height < 16 ? 16 : std::max(image.width, image.height);
  if (image.width == side && image.height == side) return image;
  Image canvas = Image::transparent(side, side);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  for (std::int32_t y = 0; y < image.height; ++y) {
    // Rows are copied one by one because a canvas row can be longer than an image row. Each pixel
    // takes 4 bytes.
    std::copy_n(image.pixel(0, y), rowBytes, canvas.pixel(0, y));
  }
  return canvas;
}

// ---- Loaders.

TextureImage BlockTextureCache::catalogTexture(std::string_view name) {
  const std::string key(name);
  if (const auto hit = catalogTextureCache_.find(key); hit != catalogTextureCache_.end()) {
    return hit->second;
  }
  // A miss is final for the life of this cache: a file added later under that name is not noticed.
  if (missingCatalogTextures_.contains(key)) return nullptr;
  // Names reach here from catalog data and block-state properties: one that could leave the
  // texture folder is never turned into a path.
  if (!isSafeTextureName(name)) return nullptr;
  // The catalog folder wins over the resource root. A file that exists but cannot be decoded does
  // not end the search, so the root's file of the same name still gets its turn.
  for (std::string_view folder : {catalogTextureFolder, std::string_view()}) {
    const fs::path path = resourceFile(folder, name);
    if (!isRegularFile(path)) continue;
    if (std::optional<Image> image = readTexture(path)) {
      // The normalised image is what gets cached, so the original size and any later animation
      // frames cannot be had from here. Use resourceTexture() for those.
      TextureImage texture = shared(normalizeCatalogImage(std::move(*image)));
      catalogTextureCache_.emplace(key, texture);
      return texture;
    }
  }
  missingCatalogTextures_.insert(key);
  return nullptr;
}

TextureImage BlockTextureCache::resourceTexture(std::string_view name,
                                                std::string_view subdirectory) {
  if (!isSafeTextureName(name) || !isSafeSubdirectory(subdirectory)) return nullptr;
  // A checked name holds no "/", so the last slash of the key always divides folder from name and
  // two different pairs cannot share a key.
  const std::string key = std::string(subdirectory) + "/" + std::string(name);
  if (const auto hit = bundledTextureCache_.find(key); hit != bundledTextureCache_.end()) {
    return hit->second;
  }
  // The key names the folder that was asked for, even when the file is then found in the root.
  for (const fs::path& path : {resourceFile(subdirectory, name), resourceFile({}, name)}) {
    if (!isRegularFile(path)) continue;
    std::optional<Image> image = readTexture(path);
    // Unlike in catalogTexture(), an existing file that cannot be decoded ends the search, and the
    // root is not tried after it.
    if (!image) return nullptr;
    TextureImage texture = shared(std::move(*image));
    bundledTextureCache_.emplace(key, texture);
    return texture;
  }
  return nullptr;
}

// Only the full source image is cached; each call cuts a new crop. The result is null when the
// source is missing or cropped() yields nothing for the rectangle.
TextureImage BlockTextureCache::croppedResourceTexture(std::string_view name,
                                                       std::string_view subdirectory,
                                                       std::int32_t x, std::int32_t y,
                                                       std::int32_t w, std::int32_t h) {
  const TextureImage source = resourceTexture(name, subdirectory);
  if (!source) return nullptr;
  std::optional<Image> crop = source->cropped(x, y, w, h);
  return crop ? shared(std::move(*crop)) : nullptr;
}

// ---- Rules.

TextureImage BlockTextureCache::shapedBlockFaceTexture(std::string_view blockID,
                                                       std::string_view canonicalName,
                                                       std::optional<VoxelFace> face) {
  // Takes the texture of the first geometry entry that points in the asked direction. With no
  // geometry, or no entry for that direction, it gives null and the caller's later rules take
  // over.
  const auto faceRule = [&](VoxelFace asked) -> TextureImage {
    const auto geometry = partialBlockGeometry(blockID);
    if (!geometry) return nullptr;
    for (const auto& candidate : *geometry) {
      if (candidate.direction == faceCode(asked)) return catalogTexture(candidate.texture);
    }
    return nullptr;
  };
  if (canonicalName == "minecraft:poplar_door") {
    const std::string state = withDefaultNamespace(blockID);
    // A missing "half" property compares unequal to "upper", so a door without state shows its
    // bottom half. The asked face plays no part.
    const std::optional<std::string_view> half = blockStateValue("half", state);
    return catalogTexture(half == "upper" ? "poplar_door_top" : "poplar_door_bottom");
  }
  if (canonicalName == "minecraft:straw_bed") {
    // Without a face, the whole-block picture is the particle texture; all faces share one
    // texture.
    return catalogTexture(face ? "straw_bed" : "straw_bed_particle");
  }
  if (canonicalName == "minecraft:shelf_mushroom") {
    return face ? faceRule(*face) : catalogTexture("shelf_mushroom_particle");
  }
  if (canonicalName == "minecraft:sulfur_spike") {
    const auto geometry = partialBlockGeometry(blockID);
    if (!geometry || geometry->empty()) return nullptr;
    // Uses the first geometry entry whatever its direction, so each face and the whole block get
    // the same picture. The emptiness test above makes front() valid.
    return catalogTexture(geometry->front().texture);
  }
  // Blocks without a picture of their own borrow one face for the whole-block view: nz here, and
  // py for the two ground blocks below.
  if (canonicalName == "minecraft:sniffer_egg") return faceRule(face.value_or(VoxelFace::nz));
  if (canonicalName == "minecraft:farmland" || canonicalName == "minecraft:dirt_path") {
    return faceRule(face.value_or(VoxelFace::py));
  }
  return nullptr;
}

// Paints the oak fence texture in another wood's colour. It accepts block names such as
// "spruce_fence" and texture names such as "block/tessaria_fence_spruce_end". Each call builds a
// new image; image() is what keeps it.
TextureImage BlockTextureCache::tintedFenceTexture(std::string_view canonicalName) {
  if (!canonicalName.starts_with(namespacePrefix)) return nullptr;
  const std::string_view rest = canonicalName.substr(namespacePrefix.size());
  std::string_view wood;
  std::string_view part;
  constexpr std::string_view ownFence = "block/tessaria_fence_";
  if (rest.starts_with(ownFence) && (rest.ends_with("_grain") || rest.ends_with("_end"))) {
    const std::string_view suffix = rest.ends_with("_grain") ? "_grain" : "_end";
    // Prefix and suffix may share an underscore. "block/tessaria_fence_end" has 24 characters, but
    // prefix and suffix need 21 + 4 = 25; without this test the length below would wrap around.
    if (rest.size() < ownFence.size() + suffix.size()) return nullptr;
    wood = rest.substr(ownFence.size(), rest.size() - ownFence.size() - suffix.size());
    part = suffix.substr(1);
  } else if (rest.ends_with("_fence_gate")) {
    wood = rest.substr(0, rest.size() - 11);
    part = "grain";
  } else if (rest.ends_with("_fence")) {
    wood = rest.substr(0, rest.size() - 6);
    part = "grain";
  } else {
    return nullptr;
  }
  const std::optional<std::array<float, 3>> tint = woodTintMultipliers(wood);
  // A wood without multipliers is left to the later rules, so ownArtNamedTexture() can still
  // supply a texture for it.
  if (!tint) return nullptr;
  const TextureImage source =
      resourceTexture("tessaria_fence_oak_" + std::string(part), catalogTextureFolder);
  if (!source) return nullptr;
  // Works on a copy, since the source is shared with bundledTextureCache_ and must stay untinted
  // for the next wood.
  Image tinted = *source;
  for (std::size_t i = 0; i + 3 < tinted.pixels.size(); i += 4) {
    // Only the first three bytes of each pixel are scaled; the fourth, alpha, stays, so the
    // outline is unchanged.
    for (std::size_t c = 0; c < 3; ++c) {
      const double value =
          std::round(static_cast<double>(tinted.pixels[i + c]) * static_cast<double>((*tint)[c]));
      // Clamping must come before the cast, because converting a floating value outside the byte
      // range is undefined. A channel of 200 times 1.5 gives 300 and is stored as 255; 101 times
      // 0.5 rounds to 51.
      tinted.pixels[i + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
  }
  return shared(std::move(tinted));
}

TextureImage BlockTextureCache::ownArtIconTexture(std::string_view canonicalName) {
  if (!canonicalName.starts_with(namespacePrefix)) return nullptr;
  const std::string_view rest = canonicalName.substr(namespacePrefix.size());
  // Keeps texture names out of the suffix rules below; "block/x_head" would otherwise get the
  // player's face.
  if (rest.starts_with("block/")) return nullptr;
  if (rest.starts_with("element_")) {
    const std::optional<std::int64_t> n = parseDecimal(rest.substr(8));
    // The sheet has 16 cells of 32 pixels per row. Number 118 lies in column 6, row 7, so its crop
    // starts at (192, 224). A name with another number, or none, falls through to the rules below.
    if (n && *n >= 0 && *n <= 118) {
      return croppedResourceTexture("tessaria_bedrock_elements", catalogTextureFolder,
                                    static_cast<std::int32_t>(32 * (*n % 16)),
                                    static_cast<std::int32_t>(32 * (*n / 16)), 32, 32);
    }
  }
  // "_wall_banner" must come before "_banner": otherwise "white_wall_banner" would leave
  // "white_wall", which is no dye colour.
  for (std::string_view suffix : {"_wall_banner", "_banner", "_bed"}) {
    if (!rest.ends_with(suffix)) continue;
    const std::string_view color = rest.substr(0, rest.size() - suffix.size());
    // Leaves only the loop, so a name such as "straw_bed" can still match a later rule.
    if (!isDyeColor(color)) break;
    if (suffix == "_bed") {
      return resourceTexture("tessaria_bed_" + std::string(color) + "_head", catalogTextureFolder);
    }
    return croppedResourceTexture("tessaria_banner_" + std::string(color), catalogTextureFolder, 0,
                                  0, 20, 40);
  }
  // "piston_head" ends like a mob head but is a block part, and without the exception it would get
  // the player's face.
  if ((rest.ends_with("_head") || rest.ends_with("_skull")) && rest != "piston_head") {
    return ownArtHeadTexture(rest);
  }
  if (TextureImage named = ownArtNamedTexture(rest)) return named;
  return chestIconTexture(rest);
}

// The face of the mob a head or skull is named after, the dragon's eye, or the player's face.
TextureImage BlockTextureCache::ownArtHeadTexture(std::string_view name) {
  std::string_view mob;
  // Must be tested before the list, because "wither_skeleton" also contains "skeleton".
  if (contains(name, "wither_skeleton")) {
    mob = "wither";
  } else {
    for (std::string_view word : {"skeleton", "zombie", "creeper", "piglin"}) {
      if (contains(name, word)) {
        mob = word;
        break;
      }
    }
  }
  if (mob.empty()) {
    if (contains(name, "dragon"))
      return resourceTexture("tessaria_head_dragon_eye", catalogTextureFolder);
    mob = "player";
  }
  return resourceTexture("tessaria_head_" + std::string(mob) + "_face", catalogTextureFolder);
}

// The own art of bars, copper golems, pots and the blocks drawn with one own texture.
TextureImage BlockTextureCache::ownArtNamedTexture(std::string_view name) {
  const auto own = [this](std::string_view texture) {
    return resourceTexture(texture, catalogTextureFolder);
  };
  if (name == "iron_bars") return own("tessaria_bars_iron_preview");
  for (std::string_view bars :
       {"copper_bars", "exposed_copper_bars", "weathered_copper_bars", "oxidized_copper_bars"}) {
    // Only the match ignores "waxed_"; copperStage() can take the full name because it searches
    // for the stage anywhere in it.
    if (startsWithWaxedRemoved(name, bars)) {
      return own("tessaria_bars_" + std::string(copperStage(name)) + "_preview");
    }
  }
  if (name == "copper_golem_statue" || name.ends_with("_copper_golem_statue")) {
    return own("tessaria_golem_" + std::string(copperStage(name)) + "_face");
  }
  if (name == "flower_pot" || name == "decorated_pot" || name.starts_with("potted_")) {
    return own("tessaria_pot_band");
  }
  if (name == "poplar_shelf") {
    return croppedResourceTexture("poplar_shelf", catalogTextureFolder, 0, 0, 16, 16);
  }
  struct Pair {
    std::string_view block;
    std::string_view texture;
  };
  // image() tries tintedFenceTexture() first, so the fence entries here serve as the fallback when
  // that rule gives null.
  static constexpr std::array<Pair, 11> ownArtBlocks{{
      {"enchanting_table", "tessaria_enchant_top"},
      {"oak_fence", "tessaria_fence_oak_grain"},
      {"oak_fence_gate", "tessaria_fence_oak_grain"},
      {"bamboo_fence", "tessaria_scaffold_pole"},
      {"bamboo_fence_gate", "tessaria_scaffold_pole"},
      {"grindstone", "tessaria_grindstone_face"},
      {"scaffolding", "tessaria_scaffold_slat"},
      {"campfire", "tessaria_campfire_bark"},
      {"soul_campfire", "tessaria_campfire_bark"},
      {"bell", "tessaria_bell_bronze"},
      {"lectern", "tessaria_lectern_wood"},
  }};
  for (const Pair& pair : ownArtBlocks) {
    if (name == pair.block) return own(pair.texture);
  }
  return nullptr;
}

// The front of a chest's texture, waxed copper chests as their unwaxed stage.
TextureImage BlockTextureCache::chestIconTexture(std::string_view name) {
  struct Pair {
    std::string_view block;
    std::string_view variant;
  };
  static constexpr std::array<Pair, 7> chestVariants{{
      {"chest", "normal"},
      {"trapped_chest", "trapped"},
      {"ender_chest", "ender"},
      {"copper_chest", "copper"},
      {"exposed_copper_chest", "copper_exposed"},
      {"weathered_copper_chest", "copper_weathered"},
      {"oxidized_copper_chest", "copper_oxidized"},
  }};
  for (const Pair& pair : chestVariants) {
    // The variant completes the file name: "waxed_exposed_copper_chest" matches
    // "exposed_copper_chest" and reads "chest_copper_exposed".
    if (startsWithWaxedRemoved(name, pair.block)) {
      return croppedResourceTexture("chest_" + std::string(pair.variant), chestTextureFolder, 14,
                                    33, 14, 10);
    }
  }
  return nullptr;
}

TextureImage BlockTextureCache::signIconTexture(std::string_view canonicalName) {
  if (!canonicalName.starts_with(namespacePrefix)) return nullptr;
  const std::string_view rest = canonicalName.substr(namespacePrefix.size());
  // Longer suffixes come first because each hanging or wall form also ends in "_sign". For
  // "oak_wall_hanging_sign" the wood is then "oak"; with "_sign" first it would be
  // "oak_wall_hanging".
  for (std::string_view suffix : {"_wall_hanging_sign", "_hanging_sign", "_wall_sign", "_sign"}) {
    if (!rest.ends_with(suffix)) continue;
    const std::string_view wood = rest.substr(0, rest.size() - suffix.size());
    const bool hanging = contains(suffix, "hanging");
    const bool poplar = wood == "poplar";
    const std::string texture = poplar ? (hanging ? "poplar_hanging_sign" : "poplar_sign")
                                       : "tessaria_sign_" + std::string(wood);
    // The poplar textures have their own names and a different layout, so their crops start 2
    // pixels further right when hanging and 2 pixels lower otherwise.
    if (hanging)
      return croppedResourceTexture(texture, catalogTextureFolder, poplar ? 2 : 0, 16, 14, 10);
    return croppedResourceTexture(texture, catalogTextureFolder, 0, poplar ? 2 : 0, 24, 12);
  }
  return nullptr;
}

// ---- Lookups.

TextureImage BlockTextureCache::faceTexture(std::string_view blockID,
                                            std::string_view textureName) {
  if (const BlockCatalogEntry* found = catalog_.entry(blockID);
      found && found->tessariaFaceTextures) {
    if (const auto mapped = found->tessariaFaceTextures->find(textureName);
        mapped != found->tessariaFaceTextures->end()) {
      // Once a redirection exists its result is final, even null: the name that was asked for is
      // not tried as well.
      return catalogTexture(mapped->second);
    }
  }
  return catalogTexture(textureName);
}

TextureImage BlockTextureCache::image(std::string_view blockID) {
  const std::string id = withDefaultNamespace(blockID);
  const std::string key = canonicalBlockName(id);
  // Tested on the full id and ahead of the cache. A match returns at once, even when its texture
  // is missing.
  if (const std::optional<std::string> structure = structureBlockTextureName(id)) {
    return catalogTexture(*structure);
  }
  // Must stay ahead of imageCache_ and must not be remembered there. Both halves of a poplar door
  // have the same canonical name, so a cached picture would show whichever half was asked for
  // first.
  if (TextureImage shaped = shapedBlockFaceTexture(id, key, std::nullopt)) return shaped;
  if (const auto hit = imageCache_.find(key); hit != imageCache_.end()) {
    return hit->second;
  }
  const BlockCatalogEntry* found = catalog_.entry(key);
  const auto remember = [this, &key](TextureImage texture) {
    imageCache_.emplace(key, texture);
    return texture;
  };
  if (found && found->tessariaCubeTexture) {
    if (TextureImage texture = catalogTexture(*found->tessariaCubeTexture))
      return remember(texture);
  }
  if (TextureImage texture = tintedFenceTexture(key)) return remember(texture);
  if (TextureImage texture = ownArtIconTexture(key)) return remember(texture);
  if (TextureImage texture = signIconTexture(key)) return remember(texture);
  for (const std::string& candidate : catalog_.textureNameCandidates(key)) {
    std::string_view name = candidate;
    if (found && found->tessariaFaceTextures) {
      // The redirection is applied once; the mapped name is not looked up in the map again.
      if (const auto mapped = found->tessariaFaceTextures->find(candidate);
          mapped != found->tessariaFaceTextures->end()) {
        name = mapped->second;
      }
    }
    if (TextureImage texture = catalogTexture(name)) return remember(texture);
  }
  // A block without a picture is not remembered, so the rules run again on the next call, though
  // catalogTexture() answers its known misses without touching files.
  return nullptr;
}

TextureImage BlockTextureCache::faceImage(std::string_view blockID, VoxelFace face) {
  const std::string id = withDefaultNamespace(blockID);
  const std::string canonical = canonicalBlockName(id);
  if (const std::optional<std::string> structure = structureBlockTextureName(id)) {
    return catalogTexture(*structure);
  }
  const BlockCatalogEntry* found = catalog_.entry(canonical);
  if (found && found->tessariaCubeTexture) {
    // A cube texture that cannot be loaded does not end the lookup; the directional and shaped
    // rules still follow.
    if (TextureImage texture = catalogTexture(*found->tessariaCubeTexture)) return texture;
  }
  // Gets the full id because the face may depend on block state. For the same reason neither this
  // result nor the shaped one goes into faceImageCache_, whose key holds only canonical name and
  // face.
  if (const auto appearance = directionalCubeFace(id, faceCode(face))) {
    if (TextureImage texture = faceTexture(id, appearance->texture)) return texture;
  }
  if (TextureImage shaped = shapedBlockFaceTexture(id, canonical, face)) return shaped;
  const std::string key = canonical + "|" + std::string(faceCode(face));
  if (const auto hit = faceImageCache_.find(key); hit != faceImageCache_.end()) {
    return hit->second;
  }
  for (const std::string& candidate : catalog_.faceTextureCandidates(canonical, face)) {
    if (TextureImage texture = catalogTexture(candidate)) {
      faceImageCache_.emplace(key, texture);
      return texture;
    }
  }
  // The last resort is the whole-block picture. It is stored under this face's key, so the next
  // call skips the candidate list.
  if (TextureImage texture = image(canonical)) {
    faceImageCache_.emplace(key, texture);
    return texture;
  }
  return nullptr;
}

bool BlockTextureCache::meshTexture(std::string_view blockID) {
  const std::string id = withDefaultNamespace(blockID);
  const std::string key = canonicalBlockName(id);
  if (const auto hit = catalogImageAvailability_.find(key);
      hit != catalogImageAvailability_.end()) {
    return hit->second;
  }
  // The lambda runs at once, and its early returns stop at the first rule that finds a texture.
  // The pictures are dropped here, but files loaded on the way stay in the loaders' caches, which
  // makes a later image() call cheaper.
  const auto found = [&]() -> bool {
    const BlockCatalogEntry* catalogued = catalog_.entry(key);
    if (catalogued && catalogued->tessariaCubeTexture &&
        catalogTexture(*catalogued->tessariaCubeTexture)) {
      return true;
    }
    if (shapedBlockFaceTexture(id, key, std::nullopt) || tintedFenceTexture(key) ||
        ownArtIconTexture(key) || signIconTexture(key)) {
      return true;
    }
    const std::vector<std::string> candidates = catalog_.textureNameCandidates(key);
    return std::any_of(candidates.begin(), candidates.end(),
                       [this](const std::string& name) { return catalogTexture(name) != nullptr; });
  }();
  catalogImageAvailability_.emplace(key, found);
  return found;
}

}  // namespace Tessaria
