// The texture methods of BlockCatalogStore: name candidates, the shaped-block, tinted-fence,
// own-art and sign rules, and the two texture loaders with their caches.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "catalog/block_catalog_store.hpp"
#include "catalog/block_names.hpp"
#include "core/ascii.hpp"
#include "core/replace_text.hpp"
#include "core/block_id.hpp"
#include "java/block_appearance.hpp"
#include "java/partial_blocks.hpp"
#include "platform/error.hpp"
#include "platform/resources.hpp"

namespace tessaria {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view namespacePrefix = "minecraft:";

// The block name: the canonical name without its "minecraft:" prefix.
std::string_view blockNameOf(std::string_view canonicalName) {
  if (canonicalName.starts_with(namespacePrefix))
    canonicalName.remove_prefix(namespacePrefix.size());
  return canonicalName;
}

// A texture name as the rules take it: every "minecraft:" removed, the last "/"-separated piece
// of a path, a ".png" ending (any case) dropped; an empty result is not added.
void appendTextureCandidate(std::vector<std::string>& list, std::string_view text) {
  // The namespace is removed wherever it occurs, and before the path is split. A name of just
  // ".png" ends up empty and is dropped by the last check.
  std::string name = replacedAll(text, namespacePrefix, "");
  if (name.find('/') != std::string::npos) {
    std::string_view last;
    std::string_view rest = name;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view piece = rest.substr(0, slash);
      if (!piece.empty()) last = piece;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    // Only a path with at least one non-empty piece is shortened; the view is copied first because
    // it points into the string being replaced.
    if (!last.empty()) name = std::string(last);
  }
  if (name.size() >= 4) {
    if (asciiLowercased(std::string_view(name).substr(name.size() - 4)) == ".png")
      name.resize(name.size() - 4);
  }
  if (!name.empty()) list.push_back(std::move(name));
}

void appendEntryTextures(std::vector<std::string>& list, const BlockCatalogEntry* entry) {
  if (entry == nullptr) return;
  if (entry->texturesForColor) {
    for (const std::string& name : *entry->texturesForColor) appendTextureCandidate(list, name);
  }
  if (entry->texturePathsForColor) {
    for (const std::string& path : *entry->texturePathsForColor) {
      appendTextureCandidate(list, path);
    }
  }
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Takes off at most one leading "waxed_" and then compares the whole rest: "waxed_copper_chest"
// matches "copper_chest", but "exposed_copper_chest" does not.
bool startsWithWaxedRemoved(std::string_view rest, std::string_view name) {
  if (rest.starts_with("waxed_")) rest.remove_prefix(6);
  return rest == name;
}

constexpr std::array<std::string_view, 14> shapeSuffixes{
    "_slab",     "_stairs", "_wall",   "_fence", "_fence_gate", "_button",       "_pressure_plate",
    "_trapdoor", "_door",   "_carpet", "_pane",  "_sign",       "_hanging_sign", "_banner"};

constexpr std::array<std::string_view, 16> dyeColors{
    "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
    "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};

bool isDyeColor(std::string_view word) {
  return std::find(dyeColors.begin(), dyeColors.end(), word) != dyeColors.end();
}

// "oxidized", "weathered" or "exposed" when the name holds it (in this order), else "fresh".
std::string_view copperStage(std::string_view rest) {
  for (std::string_view stage : {"oxidized", "weathered", "exposed"}) {
    if (contains(rest, stage)) return stage;
  }
  return "fresh";
}

// A decimal integer with an optional sign, in full; none for anything else or on overflow.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading plus: "+17" gives
  // 17.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses text with anything after the digits, such as "17x", which from_chars
  // alone would read as 17.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string_view faceCode(VoxelFace face) { return voxelFaceName(face); }

bool isSafeSubdirectory(std::string_view subdirectory) {
  // An empty subdirectory stands for the resource root itself.
  if (subdirectory.empty()) return true;
  // An absolute path must be refused because joining it to the root with "/" would discard the
  // root. The view of the zero byte needs its explicit length, as it would otherwise be empty and
  // be found in every string.
  if (subdirectory.front() == '/' || contains(subdirectory, "..") || contains(subdirectory, "\\") ||
      contains(subdirectory, std::string_view("\0", 1))) {
    return false;
  }
  return true;
}

// Only joins the parts and checks nothing. Callers have to pass the name and the subdirectory
// through the checks first.
fs::path resourceFile(std::string_view subdirectory, std::string_view name) {
  const std::string file = std::string(name) + ".png";
  const fs::path root = resourceRoot();
  return subdirectory.empty() ? root / file : root / fs::path(subdirectory) / file;
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  // The overload with an error code returns false where the other would throw, so an unreadable
  // path counts as a missing file.
  return fs::is_regular_file(path, error);
}

// Turns a decoding Error into "no image", so that a damaged file does not stop the whole lookup.
// The limits on pixels and file size are passed along to bound what one texture may take.
std::optional<Image> readTexture(const fs::path& path) {
  try {
    return decodeImageFile(path, {.maxPixels = BlockCatalogStore::maxTexturePixels,
                                  .maxFileBytes = BlockCatalogStore::maxTextureFileBytes});
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The image is const because one object is shared by the cache and everybody who asked for it. A
// changed version, such as a tinted fence, has to start from a copy.
TextureImage shared(Image image) { return std::make_shared<const Image>(std::move(image)); }

}  // namespace

// Refuses empty names, both kinds of slash, zero bytes and ".." in any position, even inside a
// word as in "x..y". Names that pass are a single path piece.
bool isSafeTextureName(std::string_view name) noexcept {
  return !name.empty() && !contains(name, "/") && !contains(name, "\\") && !contains(name, "..") &&
         !contains(name, std::string_view("\0", 1));
}

// Gives catalog pictures a square canvas: an animation strip keeps its first frame, and the rest
// is filled with transparent pixels to the right and below.
Image normalizeCatalogImage(Image image) {
  // The width test comes first to keep the modulo from dividing by zero. 16x48 is a strip and
  // keeps 16x16; 16x40 is not, since 40 % 16 = 8.
  if (image.width > 0 && image.width < image.height && image.height % image.width == 0) {
    image = *image.cropped(0, 0, image.width, image.width);
  }
  if (image.width <= 0 || image.height <= 0) return image;
  // Only a picture below 16 both ways grows to 16: 8x8 gives 16, 20x10 gives 20 and 16x40 gives
  // 40.
  const std::int32_t side =
      image.width < 16 && image.height < 16 ? 16 : std::max(image.width, image.height);
  if (image.width == side && image.height == side) return image;
  Image canvas = Image::transparent(side, side);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  // Copies row by row because source and canvas have different row lengths. Each pixel takes four
  // bytes.
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::copy_n(image.pixel(0, y), rowBytes, canvas.pixel(0, y));
  }
  return canvas;
}

// ---- Name candidates.

std::vector<std::string> BlockCatalogStore::textureNameCandidates(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  const std::string_view name = blockNameOf(canonical);
  std::vector<std::string> list;
  // These two blocks try a particular side first, ahead of even the catalog entry.
  if (name == "tessaria_bedrock_camera") appendTextureCandidate(list, std::string(name) + "_front");
  if (name == "tessaria_bedrock_stonecutter") {
    appendTextureCandidate(list, std::string(name) + "_top");
  }
  // A bed tries the wool of its colour before its own name: "white_bed" gives "white_wool".
  if (name.ends_with("_bed")) appendTextureCandidate(list, replacedAll(name, "_bed", "_wool"));
  // Looks the entry up by the canonical name, without block state, and puts its textures ahead of
  // the name-based guesses that follow.
  appendEntryTextures(list, entry(canonical));
  appendTextureCandidate(list, name);
  if (name.starts_with("infested_")) appendTextureCandidate(list, name.substr(9));
  if (name.ends_with("_path")) {
    appendTextureCandidate(list, std::string(name) + "_top");
    appendTextureCandidate(list, std::string(name) + "_side");
  }
  // Wood blocks borrow the pictures of their log: "stripped_oak_wood" also tries
  // "stripped_oak_log" and "stripped_oak_log_top".
  if (name.ends_with("_wood")) {
    appendTextureCandidate(list, replacedAll(name, "_wood", "_log"));
    appendTextureCandidate(list, replacedAll(name, "_wood", "_log_top"));
  }
  if (name.ends_with("_hyphae")) {
    appendTextureCandidate(list, replacedAll(name, "_hyphae", "_stem"));
    appendTextureCandidate(list, replacedAll(name, "_hyphae", "_stem_top"));
  }
  if (name.ends_with("_stem") || name.ends_with("_log")) {
    appendTextureCandidate(list, std::string(name) + "_top");
  }
  // The last resort is the material without its shape, as "spruce" for "spruce_stairs". All
  // suffixes are tried, and one name may match several.
  for (std::string_view suffix : shapeSuffixes) {
    if (name.ends_with(suffix)) {
      appendTextureCandidate(list, name.substr(0, name.size() - suffix.size()));
    }
  }
  // Keeps the order while dropping repeated names, so that no file is looked for twice in one
  // search.
  return orderedUnique(list);
}

// Lists only what the entry and the bed and path rules give. An empty result means that the block
// has no colour textures of its own.
std::vector<std::string> BlockCatalogStore::colorTextureCandidates(std::string_view blockID) const {
  const std::string canonical = canonicalBlockName(blockID);
  const std::string_view name = blockNameOf(canonical);
  std::vector<std::string> list;
  if (name.ends_with("_bed")) appendTextureCandidate(list, replacedAll(name, "_bed", "_wool"));
  appendEntryTextures(list, entry(canonical));
  if (name.ends_with("_path")) {
    appendTextureCandidate(list, std::string(name) + "_side");
    appendTextureCandidate(list, std::string(name) + "_top");
  }
  return orderedUnique(list);
}

// Orders the colour textures for one face and appends the general names as fallback. Traced for
// {side, top, bottom}: py gives top, side; ny gives bottom, top, side; the other faces give side,
// top, bottom.
std::vector<std::string> BlockCatalogStore::faceTextureCandidates(std::string_view blockID,
                                                                  VoxelFace face) const {
  const std::vector<std::string> base = colorTextureCandidates(blockID);
  // Has to come before the first use of base.front() and base[0] below.
  if (base.empty()) return textureNameCandidates(blockID);
  const std::string canonical = canonicalBlockName(blockID);
  const std::string name = asciiLowercased(blockNameOf(canonical));
  const auto held = [&base](std::string_view texture) {
    return std::find(base.begin(), base.end(), texture) != base.end();
  };
  const auto heldOr = [&](std::string_view texture, const std::string& fallback) {
    // Picks the named texture only when it is among the block's colour textures, so the special
    // cases keep to what the catalog lists.
    return held(texture) ? std::string(texture) : fallback;
  };
  std::vector<std::string> list;
  // The lectern's top does not depend on the colour list; its other faces follow the general rule.
  if (name == "lectern" && face == VoxelFace::py) {
    list = {"lectern_top"};
  } else if (name == "crafting_table") {
    const std::string side = heldOr("crafting_table_side", base.front());
    const std::string front = heldOr("crafting_table_front", side);
    const std::string top = heldOr("crafting_table_top", side);
    const std::string planks = heldOr("oak_planks", side);
    switch (face) {
      case VoxelFace::py:
        list = {top, side, front, planks};
        break;
      case VoxelFace::ny:
        list = {planks, side, front, top};
        break;
      case VoxelFace::pz:
        list = {front, side, top, planks};
        break;
      default:
        list = {side, front, top, planks};
        break;
    }
  } else if (name == "daylight_detector") {
    const std::string top = heldOr("daylight_detector_top", base.front());
    const std::string side = heldOr("daylight_detector_side", base.front());
    list = face == VoxelFace::py ? std::vector<std::string>{top, side}
                                 : std::vector<std::string>{side, top};
  } else {
    const std::string& first = base[0];
    // A missing second or third texture repeats the one before it, so one texture covers all faces
    // and two give the underside the top picture.
    const std::string& second = base.size() > 1 ? base[1] : first;
    const std::string& third = base.size() > 2 ? base[2] : second;
    if (name.ends_with("_wood") || name.ends_with("_hyphae")) {
      list = {first, second, third};
    } else if (face == VoxelFace::py) {
      list = {second, first};
    } else if (face == VoxelFace::ny) {
      list = {third, second, first};
    } else {
      list = {first, second, third};
    }
  }
  for (std::string& candidate : textureNameCandidates(blockID))
    list.push_back(std::move(candidate));
  return orderedUnique(list);
}

// ---- Loaders.

TextureImage BlockCatalogStore::catalogTexture(std::string_view name) {
  // A name ends in one of three ways: a cached picture, a remembered miss, or a search on disk
  // whose outcome is then stored. image, faceImage and meshTexture all load through here and so
  // share both records.
  const std::string key(name);
  if (const auto hit = textures_.catalogTextureCache.find(key);
      hit != textures_.catalogTextureCache.end()) {
    return hit->second;
  }
  // Saves the file checks for names that failed before. The candidate lists try many names without
  // a file, so this is met often.
  if (textures_.missingCatalogTextures.contains(key)) return nullptr;
  // Names reach here from catalog data and block-state properties: one that could leave the
  // texture folder is never turned into a path.
  if (!isSafeTextureName(name)) return nullptr;
  // The block texture folder has precedence, and the empty folder stands for the resource root. A
  // file that exists but does not decode leads on to the root copy.
  for (std::string_view folder : {catalogTextureFolder, std::string_view()}) {
    const fs::path path = resourceFile(folder, name);
    if (!isRegularFile(path)) continue;
    if (std::optional<Image> image = readTexture(path)) {
      // Normalised before caching, so every holder of this name sees the square, single-frame
      // picture.
      TextureImage texture = shared(normalizeCatalogImage(std::move(*image)));
      textures_.catalogTextureCache.emplace(key, texture);
      return texture;
    }
  }
  // Reached only after both places failed. A file added later is not noticed by this store.
  textures_.missingCatalogTextures.insert(key);
  return nullptr;
}

// Loads a picture at its original size, which the crop rules need for their fixed pixel positions.
// Successes are cached but misses are not, so a file that appears later is found.
TextureImage BlockCatalogStore::resourceTexture(std::string_view name,
                                                std::string_view subdirectory) {
  if (!isSafeTextureName(name) || !isSafeSubdirectory(subdirectory)) return nullptr;
  // A checked name holds no slash, so the last slash of the key separates the two parts and
  // different requests cannot share a key.
  const std::string key = std::string(subdirectory) + "/" + std::string(name);
  if (const auto hit = textures_.bundledTextureCache.find(key);
      hit != textures_.bundledTextureCache.end()) {
    return hit->second;
  }
  // The asked folder goes first and the root second. A root copy is cached under the folder that
  // was asked for, so the next request hits directly.
  for (const fs::path& path : {resourceFile(subdirectory, name), resourceFile({}, name)}) {
    if (!isRegularFile(path)) continue;
    std::optional<Image> image = readTexture(path);
    // Unlike in catalogTexture, a file that is present but does not decode ends the search here.
    if (!image) return nullptr;
    TextureImage texture = shared(std::move(*image));
    textures_.bundledTextureCache.emplace(key, texture);
    return texture;
  }
  return nullptr;
}

// Cuts from the cached sheet and makes a new image on each call. The crop itself is not cached
// here; image keeps it under the block name.
TextureImage BlockCatalogStore::croppedResourceTexture(std::string_view name,
                                                       std::string_view subdirectory,
                                                       std::int32_t x, std::int32_t y,
                                                       std::int32_t w, std::int32_t h) {
  const TextureImage source = resourceTexture(name, subdirectory);
  if (!source) return nullptr;
  std::optional<Image> crop = source->cropped(x, y, w, h);
  // If the rectangle yields no crop, the result is null and the caller goes on as if the block had
  // no such art.
  return crop ? shared(std::move(*crop)) : nullptr;
}

// ---- Rules.

TextureImage BlockCatalogStore::shapedBlockFaceTexture(std::string_view blockID,
                                                       std::string_view canonicalName,
                                                       std::optional<VoxelFace> face) {
  // Uses the full block id, with its state, because the geometry is asked for by state. The first
  // entry facing the asked direction decides, even if its texture then cannot be loaded.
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
    // The returned view is used while state is still in scope; state must stay a named variable.
    const std::optional<std::string_view> half = blockStateValue("half", state);
    // Anything but "upper", a missing property included, gives the bottom half.
    return catalogTexture(half == "upper" ? "poplar_door_top" : "poplar_door_bottom");
  }
  if (canonicalName == "minecraft:straw_bed") {
    // A face gets the block texture, while the whole-block picture, asked for without a face, uses
    // the particle texture.
    return catalogTexture(face ? "straw_bed" : "straw_bed_particle");
  }
  if (canonicalName == "minecraft:shelf_mushroom") {
    return face ? faceRule(*face) : catalogTexture("shelf_mushroom_particle");
  }
  if (canonicalName == "minecraft:sulfur_spike") {
    const auto geometry = partialBlockGeometry(blockID);
    if (!geometry || geometry->empty()) return nullptr;
    // The first piece stands for the whole block here, whichever face is asked for.
    return catalogTexture(geometry->front().texture);
  }
  if (canonicalName == "minecraft:sniffer_egg") return faceRule(face.value_or(VoxelFace::nz));
  if (canonicalName == "minecraft:farmland" || canonicalName == "minecraft:dirt_path") {
    // Without a face these show their top, so the whole-block picture of a path is dirt_path_top
    // and not its side.
    return faceRule(face.value_or(VoxelFace::py));
  }
  // Null means "no shaped rule for this block", and callers go on to their next rule.
  return nullptr;
}

// Recolours the oak fence art for other woods. Two forms of name are taken: block names such as
// "minecraft:spruce_fence_gate", and part names such as
// "minecraft:block/tessaria_fence_cherry_end", which give wood "cherry" and part "end".
TextureImage BlockCatalogStore::tintedFenceTexture(std::string_view canonicalName) {
  if (!canonicalName.starts_with(namespacePrefix)) return nullptr;
  const std::string_view rest = canonicalName.substr(namespacePrefix.size());
  std::string_view wood;
  std::string_view part;
  constexpr std::string_view ownFence = "block/tessaria_fence_";
  if (rest.starts_with(ownFence) && (rest.ends_with("_grain") || rest.ends_with("_end"))) {
    const std::string_view suffix = rest.ends_with("_grain") ? "_grain" : "_end";
    // Prefix and suffix can overlap on one underscore: "block/tessaria_fence_end" has 24
    // characters, but the two need 21 + 4. Without this check the unsigned length below would wrap
    // around.
    if (rest.size() < ownFence.size() + suffix.size()) return nullptr;
    wood = rest.substr(ownFence.size(), rest.size() - ownFence.size() - suffix.size());
    part = suffix.substr(1);
  } else if (rest.ends_with("_fence_gate")) {
    // 11 is the length of "_fence_gate", and 6 below that of "_fence".
    wood = rest.substr(0, rest.size() - 11);
    part = "grain";
  } else if (rest.ends_with("_fence")) {
    wood = rest.substr(0, rest.size() - 6);
    part = "grain";
  } else {
    return nullptr;
  }
  const std::optional<std::array<float, 3>> tint = woodTintMultipliers(wood);
  // A wood without a tint is left to the later rules, which is how the plain oak fence reaches its
  // own art.
  if (!tint) return nullptr;
  const TextureImage source =
      resourceTexture("tessaria_fence_oak_" + std::string(part), catalogTextureFolder);
  if (!source) return nullptr;
  // A copy, because the source is the shared cached oak picture and must keep its colours for the
  // next wood.
  Image tinted = *source;
  // Steps over whole four-byte pixels and changes the first three channels only, so alpha stays as
  // it was.
  for (std::size_t i = 0; i + 3 < tinted.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Multipliers can exceed 1: 100 x 1.7707 rounds to 177, while 200 x 1.7707 is about 354 and
      // is cut to 255. The clamp has to come before the cast, as converting an out-of-range double
      // to a byte is undefined.
      const double value =
          std::round(static_cast<double>(tinted.pixels[i + c]) * static_cast<double>((*tint)[c]));
      tinted.pixels[i + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
  }
  return shared(std::move(tinted));
}

// Goes through the blocks that are shown by their own art or by a cut from a larger sheet. The
// first matching rule returns, even when its file is missing; null then sends image on to the sign
// rule and the name search.
TextureImage BlockCatalogStore::ownArtIconTexture(std::string_view canonicalName) {
  if (!canonicalName.starts_with(namespacePrefix)) return nullptr;
  const std::string_view rest = canonicalName.substr(namespacePrefix.size());
  // A "block/" name asks for a texture directly, so the rules for whole blocks must not claim it.
  if (rest.starts_with("block/")) return nullptr;
  const auto own = [this](std::string_view name) {
    return resourceTexture(name, catalogTextureFolder);
  };

  if (rest.starts_with("element_")) {
    const std::optional<std::int64_t> n = parseDecimal(rest.substr(8));
    // Only 0 to 118 are on the sheet. Other numbers and text that is not a number fall through, so
    // "element_119" can still be found as a file of its own.
    if (n && *n >= 0 && *n <= 118) {
      // The sheet has 16 cells of 32 pixels in each row: number 118 is in column 6 and row 7, so
      // its cell starts at (192, 224).
      return croppedResourceTexture("tessaria_bedrock_elements", catalogTextureFolder,
                                    static_cast<std::int32_t>(32 * (*n % 16)),
                                    static_cast<std::int32_t>(32 * (*n / 16)), 32, 32);
    }
  }
  // "_wall_banner" has to precede "_banner"; otherwise "red_wall_banner" would leave "red_wall",
  // which is no dye colour.
  for (std::string_view suffix : {"_wall_banner", "_banner", "_bed"}) {
    if (!rest.ends_with(suffix)) continue;
    const std::string_view color = rest.substr(0, rest.size() - suffix.size());
    // A bed without a dye colour, such as "straw_bed", leaves the loop and goes on to the
    // remaining rules.
    if (!isDyeColor(color)) break;
    if (suffix == "_bed") return own("tessaria_bed_" + std::string(color) + "_head");
    return croppedResourceTexture("tessaria_banner_" + std::string(color), catalogTextureFolder, 0,
                                  0, 20, 40);
  }
  // "piston_head" has the ending but is not a mob's head, so it is left to the search by name.
  if ((rest.ends_with("_head") || rest.ends_with("_skull")) && rest != "piston_head") {
    std::string_view mob;
    // Tested first because "wither_skeleton" also contains "skeleton", which would otherwise match
    // in the list below.
    if (contains(rest, "wither_skeleton")) {
      mob = "wither";
    } else {
      for (std::string_view word : {"skeleton", "zombie", "creeper", "piglin"}) {
        if (contains(rest, word)) {
          mob = word;
          break;
        }
      }
    }
    // Names without a known mob word end here: the dragon has its own eye texture, and all others
    // show the player face.
    if (mob.empty()) {
      if (contains(rest, "dragon")) return own("tessaria_head_dragon_eye");
      mob = "player";
    }
    return own("tessaria_head_" + std::string(mob) + "_face");
  }
  if (rest == "iron_bars") return own("tessaria_bars_iron_preview");
  // The four names are compared in full, after an optional "waxed_". The stage is then read from
  // the name itself: "waxed_weathered_copper_bars" gives "weathered" and "copper_bars" gives
  // "fresh".
  for (std::string_view bars :
       {"copper_bars", "exposed_copper_bars", "weathered_copper_bars", "oxidized_copper_bars"}) {
    if (startsWithWaxedRemoved(rest, bars)) {
      return own("tessaria_bars_" + std::string(copperStage(rest)) + "_preview");
    }
  }
  // The underscore in the ending keeps names that merely run into "copper_golem_statue" without a
  // separator from matching.
  if (rest == "copper_golem_statue" || rest.ends_with("_copper_golem_statue")) {
    return own("tessaria_golem_" + std::string(copperStage(rest)) + "_face");
  }
  if (rest == "flower_pot" || rest == "decorated_pot" || rest.starts_with("potted_")) {
    return own("tessaria_pot_band");
  }
  if (rest == "enchanting_table") return own("tessaria_enchant_top");
  if (rest == "poplar_shelf") {
    // Only the top left 16x16 of the shelf sheet is used as the picture.
    return croppedResourceTexture("poplar_shelf", catalogTextureFolder, 0, 0, 16, 16);
  }
  // Oak is the colour in which the grain is drawn, so it is used as it is, without tint.
  if (rest == "oak_fence" || rest == "oak_fence_gate") return own("tessaria_fence_oak_grain");
  if (rest == "bamboo_fence" || rest == "bamboo_fence_gate") return own("tessaria_scaffold_pole");
  struct Pair {
    std::string_view block;
    std::string_view texture;
  };
  // Exact block names only. Two blocks may share a texture, as the two campfires do.
  static constexpr std::array<Pair, 6> ownArtBlocks{{
      {"grindstone", "tessaria_grindstone_face"},
      {"scaffolding", "tessaria_scaffold_slat"},
      {"campfire", "tessaria_campfire_bark"},
      {"soul_campfire", "tessaria_campfire_bark"},
      {"bell", "tessaria_bell_bronze"},
      {"lectern", "tessaria_lectern_wood"},
  }};
  for (const Pair& pair : ownArtBlocks) {
    if (rest == pair.block) return own(pair.texture);
  }
  // The texture names put the stage last: "weathered_copper_chest" uses "chest_copper_weathered".
  // A waxed chest matches the same row as the unwaxed one.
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
    if (startsWithWaxedRemoved(rest, pair.block)) {
      // The same 14x10 rectangle at (14, 33) is used for all variants, so the chest sheets must
      // share one layout.
      return croppedResourceTexture("chest_" + std::string(pair.texture), chestTextureFolder, 14,
                                    33, 14, 10);
    }
  }
  return nullptr;
}

// Cuts a sign's picture from its wood's sheet. The wood is not checked against a list: an unknown
// one simply names a file that does not exist and gives null.
TextureImage BlockCatalogStore::signIconTexture(std::string_view canonicalName) {
  if (!canonicalName.starts_with(namespacePrefix)) return nullptr;
  const std::string_view rest = canonicalName.substr(namespacePrefix.size());
  // All four endings finish in "_sign", so the longer ones must come first. With "_sign" in front,
  // "oak_wall_hanging_sign" would give the wood "oak_wall_hanging".
  for (std::string_view suffix : {"_wall_hanging_sign", "_hanging_sign", "_wall_sign", "_sign"}) {
    if (!rest.ends_with(suffix)) continue;
    const std::string_view wood = rest.substr(0, rest.size() - suffix.size());
    const bool hanging = contains(suffix, "hanging");
    // Poplar has separate sheets for the two kinds of sign, while other woods use one sheet for
    // both. The crop also starts 2 pixels further: to the right for hanging signs, down for the
    // others.
    const bool poplar = wood == "poplar";
    const std::string texture = poplar ? (hanging ? "poplar_hanging_sign" : "poplar_sign")
                                       : "tessaria_sign_" + std::string(wood);
    if (hanging)
      return croppedResourceTexture(texture, catalogTextureFolder, poplar ? 2 : 0, 16, 14, 10);
    return croppedResourceTexture(texture, catalogTextureFolder, 0, poplar ? 2 : 0, 24, 12);
  }
  return nullptr;
}

// ---- Lookups.

TextureImage BlockCatalogStore::faceTexture(std::string_view blockID,
                                            std::string_view textureName) {
  // The block's entry may replace a texture name by another, as "stone" by "stone_alt". If the
  // replacement cannot be loaded, the original name is not tried.
  if (const BlockCatalogEntry* found = entry(blockID); found && found->tessariaFaceTextures) {
    if (const auto mapped = found->tessariaFaceTextures->find(textureName);
        mapped != found->tessariaFaceTextures->end()) {
      return catalogTexture(mapped->second);
    }
  }
  return catalogTexture(textureName);
}

// Finds the picture for a whole block by trying the rules in a fixed order, from special cases to
// plain names, and caches the first success. Null is returned when no rule gives a picture.
TextureImage BlockCatalogStore::image(std::string_view blockID) {
  const std::string id = withDefaultNamespace(blockID);
  const std::string key = canonicalBlockName(id);
  // Structure and shaped blocks are handled before the cache and never stored in it: their picture
  // can depend on the block state, which the key no longer holds. Cached, an upper door half would
  // also be returned for the lower one.
  if (const std::optional<std::string> structure = structureBlockTextureName(id)) {
    return catalogTexture(*structure);
  }
  if (TextureImage shaped = shapedBlockFaceTexture(id, key, std::nullopt)) return shaped;
  if (const auto hit = textures_.imageCache.find(key); hit != textures_.imageCache.end()) {
    return hit->second;
  }
  const BlockCatalogEntry* found = entry(key);
  // Stores successes only. A block without a picture runs through the rules again next time,
  // though catalogTexture answers its known misses without touching the disk.
  const auto remember = [this, &key](TextureImage texture) {
    textures_.imageCache.emplace(key, texture);
    return texture;
  };
  // A cube texture that cannot be loaded does not end the search; the later rules get their turn.
  if (found && found->tessariaCubeTexture) {
    if (TextureImage texture = catalogTexture(*found->tessariaCubeTexture))
      return remember(texture);
  }
  // These three rules depend only on the canonical name, so their results can be kept under it.
  // That also saves repeating the tint and the crops.
  if (TextureImage texture = tintedFenceTexture(key)) return remember(texture);
  if (TextureImage texture = ownArtIconTexture(key)) return remember(texture);
  if (TextureImage texture = signIconTexture(key)) return remember(texture);
  for (const std::string& candidate : textureNameCandidates(key)) {
    std::string_view name = candidate;
    if (found && found->tessariaFaceTextures) {
      // The map is applied to each candidate, so a block can redirect a name that came from the
      // general rules and not only one it lists itself.
      if (const auto mapped = found->tessariaFaceTextures->find(candidate);
          mapped != found->tessariaFaceTextures->end()) {
        name = mapped->second;
      }
    }
    if (TextureImage texture = catalogTexture(name)) return remember(texture);
  }
  return nullptr;
}

// Finds the picture for one face. Rules that look at the block state run first and uncached; what
// follows depends on name and face alone and is cached under both.
TextureImage BlockCatalogStore::faceImage(std::string_view blockID, VoxelFace face) {
  const std::string id = withDefaultNamespace(blockID);
  const std::string canonical = canonicalBlockName(id);
  if (const std::optional<std::string> structure = structureBlockTextureName(id)) {
    return catalogTexture(*structure);
  }
  const BlockCatalogEntry* found = entry(canonical);
  // The cube texture serves every face, so it is tried before anything that tells faces apart.
  if (found && found->tessariaCubeTexture) {
    if (TextureImage texture = catalogTexture(*found->tessariaCubeTexture)) return texture;
  }
  // The id keeps its state here, because the facing decides which texture a side shows. If that
  // texture is missing, the search goes on.
  if (const auto appearance = directionalCubeFace(id, faceCode(face))) {
    if (TextureImage texture = faceTexture(id, appearance->texture)) return texture;
  }
  if (TextureImage shaped = shapedBlockFaceTexture(id, canonical, face)) return shaped;
  // The face has to be part of the key, as otherwise the top of a log would be returned for its
  // sides.
  const std::string key = canonical + "|" + std::string(faceCode(face));
  if (const auto hit = textures_.faceImageCache.find(key); hit != textures_.faceImageCache.end()) {
    return hit->second;
  }
  for (const std::string& candidate : faceTextureCandidates(canonical, face)) {
    if (TextureImage texture = catalogTexture(candidate)) {
      textures_.faceImageCache.emplace(key, texture);
      return texture;
    }
  }
  // The whole-block picture is the last resort, asked for without state. It is kept under this
  // face too, so the candidate search is not repeated.
  if (TextureImage texture = image(canonical)) {
    textures_.faceImageCache.emplace(key, texture);
    return texture;
  }
  return nullptr;
}

// Tells whether a block has a picture by running much the same rules as image. The answer is kept
// under the name without state, so the first state asked about answers for all of them.
bool BlockCatalogStore::meshTexture(std::string_view blockID) {
  const std::string id = withDefaultNamespace(blockID);
  const std::string key = canonicalBlockName(id);
  if (const auto hit = textures_.catalogImageAvailability.find(key);
      hit != textures_.catalogImageAvailability.end()) {
    return hit->second;
  }
  // Written as a lambda called on the spot, so that each early return still passes through the one
  // place below that stores the answer.
  const auto found = [&]() -> bool {
    const BlockCatalogEntry* catalogued = entry(key);
    if (catalogued && catalogued->tessariaCubeTexture &&
        catalogTexture(*catalogued->tessariaCubeTexture)) {
      return true;
    }
    // Stops at the first rule that gives a picture. The shaped rule gets the id with its state,
    // the others the canonical name.
    if (shapedBlockFaceTexture(id, key, std::nullopt) || tintedFenceTexture(key) ||
        ownArtIconTexture(key) || signIconTexture(key)) {
      return true;
    }
    const std::vector<std::string> candidates = textureNameCandidates(key);
    // Ends at the first name that loads. The loaded picture stays in the texture cache, so a later
    // image call does not decode it again.
    return std::any_of(candidates.begin(), candidates.end(),
                       [this](const std::string& name) { return catalogTexture(name) != nullptr; });
  }();
  // False is stored as well, so a texture file added afterwards does not change the answer of this
  // store.
  textures_.catalogImageAvailability.emplace(key, found);
  return found;
}

}  // namespace tessaria
