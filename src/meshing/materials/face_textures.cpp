/*
 * Turns a block state and an optional face into one texture image by trying groups of rules in a
 * fixed order. resolveFaceTexture parses the state once into a FaceState, then passes it with a
 * Loader through the cube and entity rules, the rules that follow state properties, named
 * textures, blocks with face rules of their own, and last the catalog's plain lookup. The first
 * group that gives an answer ends the search, so a rule may rely on what earlier groups already
 * took. Images come through a FaceImageSource, which CatalogFaceImages implements on top of the
 * block catalog.
 */
#include "meshing/materials/face_textures.hpp"

#include <algorithm>
#include <array>

#include "core/block_id.hpp"
#include "core/replace_text.hpp"
#include "java/block_appearance.hpp"
#include "core/material_key.hpp"
#include "meshing/materials/banner_composition.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Materials {

namespace {

using Shapes::plainBlockName;
using Shapes::readStateInteger;

constexpr std::string_view namespacePrefix = "minecraft:";
constexpr std::string_view texturePrefix = "minecraft:block/";

// The id's texture name (after "minecraft:block/" or "minecraft:"), as the catalog would take
// it for a file name.
bool isSafeId(std::string_view id) {
  // The longer prefix must be tested first. "minecraft:block/glass" also starts with "minecraft:",
  // and stripping only that would leave "block/glass" as the name to check.
  if (id.starts_with(texturePrefix)) return isSafeTextureName(id.substr(texturePrefix.size()));
  if (id.starts_with(namespacePrefix)) return isSafeTextureName(id.substr(namespacePrefix.size()));
  return isSafeTextureName(id);
}

// The names every rule reads, worked out once per call.
struct FaceState {
  // Not owned: the caller's text must outlive this struct.
  std::string_view state;
  std::string full;
  // A view into full, without "minecraft:". It has to be set once full is in its final place,
  // since copying or moving the struct would leave it pointing into the old string.
  std::string_view base;
  std::optional<std::string_view> previewTexture;

  std::optional<std::string_view> value(std::string_view key) const {
    return blockStateValue(key, state);
  }
  std::string_view valueOr(std::string_view key, std::string_view fallback) const {
    return value(key).value_or(fallback);
  }
  // A missing property counts as false, and so does any text other than exactly "true".
  bool flag(std::string_view key) const { return value(key) == "true"; }
  // base without "waxed_" for waxed copper blocks.
  std::string_view unwaxedBase() const {
    // Six is the length of "waxed_", so "waxed_exposed_copper_bulb" gives "exposed_copper_bulb".
    // Names without "copper" keep the prefix.
    if (base.starts_with("waxed_") && base.find("copper") != std::string_view::npos)
      return base.substr(6);
    return base;
  }
};

// Checks names on the way to the image source: texture, id and face answer null for a name that
// fails, which the rules treat like a missing image. Calls made through source() go round this
// check, so such callers must run isSafeTextureName themselves.
class Loader {
 public:
  explicit Loader(FaceImageSource& source) noexcept : source_(source) {}
  // "minecraft:block/" + name.
  TextureImage texture(std::string_view name) {
    // The buffer is reused by the next call, so the view handed to the source holds only for this
    // request, and name must not point into id_.
    id_.assign(texturePrefix);
    id_ += name;
    return id(id_);
  }
  TextureImage id(std::string_view id) { return isSafeId(id) ? source_.image(id) : nullptr; }
  TextureImage face(std::string_view id, VoxelFace face) {
    return isSafeId(id) ? source_.faceImage(id, face) : nullptr;
  }
  FaceImageSource& source() noexcept { return source_; }

 private:
  FaceImageSource& source_;
  std::string id_;
};

// An empty optional equals no face, so without a face both helpers answer false and the rules
// below end in their side or default texture.
bool isFace(std::optional<VoxelFace> face, VoxelFace wanted) { return face == wanted; }
bool isVertical(std::optional<VoxelFace> face) {
  return face == VoxelFace::py || face == VoxelFace::ny;
}

// The Bedrock-only blocks under the program's own names.
TextureImage bedrockTexture(const FaceState& s, std::optional<VoxelFace> face, Loader& load) {
  constexpr std::string_view prefix = "tessaria_bedrock_";
  // The caller has already matched the prefix; on a shorter base, substr would throw.
  const std::string_view rest = s.base.substr(prefix.size());
  std::string_view name = rest;
  if (rest == "camera") {
    name = isVertical(face)              ? "camera_top"
           : isFace(face, VoxelFace::pz) ? "camera_front"
           : isFace(face, VoxelFace::nz) ? "camera_back"
                                         : "camera_side";
  } else if (rest == "stonecutter") {
    name = isFace(face, VoxelFace::pz) || isFace(face, VoxelFace::nz) ? "stonecutter_side"
           : isFace(face, VoxelFace::py)                              ? "stonecutter_top"
           : isFace(face, VoxelFace::ny)                              ? "stonecutter_bottom"
                                                                      : "stonecutter_other_side";
  } else if (rest == "element_constructor" || rest == "compound_creator" || rest == "lab_table" ||
             rest == "material_reducer") {
    // Indexed by "direction": 0 is pz, 1 is nx, 2 is nz and 3 is px.
    constexpr std::array<VoxelFace, 4> fronts{VoxelFace::pz, VoxelFace::nx, VoxelFace::nz,
                                              VoxelFace::px};
    const long direction = readStateInteger(s.valueOr("direction", "0")).value_or(0);
    // The mask keeps the index within the four entries for any number: 5 becomes 1 and -1 becomes
    // 3. Text that is not a number was already read as 0.
    const VoxelFace front = fronts[static_cast<std::size_t>(direction & 3)];
    // The top and the front keep the block's own name; the other sides, the bottom and a missing
    // face get "lab_side". With direction=1, py and nx show "lab_table" while pz shows "lab_side".
    if (!isFace(face, VoxelFace::py) && face != front) name = "lab_side";
  }
  std::string file(prefix);
  file += name;
  // Needed here because resourceTexture is asked directly on the source, without the Loader's
  // check, and rest comes from the state's text.
  if (!isSafeTextureName(file)) return nullptr;
  return load.source().resourceTexture(file, BlockTextureCache::catalogTextureFolder);
}

// frosted ice by "age", the suspicious blocks by "dusted": stage 0 to 3.
TextureImage stageTexture(const FaceState& s, Loader& load) {
  const std::string_view property = s.base == "frosted_ice" ? "age" : "dusted";
  // Clamping comes before the digit is made, so '0' + stage is one character from '0' to '3'.
  // age=7 gives "frosted_ice_3"; a missing or non-numeric value gives stage 0.
  const long stage = std::clamp(readStateInteger(s.valueOr(property, "0")).value_or(0), 0L, 3L);
  std::string name(s.base);
  name += '_';
  name += static_cast<char>('0' + stage);
  return load.texture(name);
}

TextureImage doorTexture(const FaceState& s, std::optional<VoxelFace> face, Loader& load,
                         std::string_view half) {
  // Wax is dropped before the half is added: "waxed_exposed_copper_door" with half=upper becomes
  // "minecraft:exposed_copper_door_top".
  std::string unwaxed(namespacePrefix);
  unwaxed += s.unwaxedBase();
  const std::string id =
      replacedAll(unwaxed, "_door", half == "upper" ? "_door_top" : "_door_bottom");
  if (TextureImage image = load.face(id, face.value_or(VoxelFace::pz))) return image;
  return load.id(id);
}

}  // namespace

std::optional<std::string> FaceImageSource::directionalTexture(std::string_view state,
                                                               std::string_view face) {
  if (auto appearance = directionalCubeFace(state, face)) return std::move(appearance->texture);
  return std::nullopt;
}

TextureImage CatalogFaceImages::image(std::string_view id) {
  if (id.starts_with(texturePrefix)) {
    if (TextureImage texture = catalog_.catalogTexture(id.substr(texturePrefix.size()))) {
      return texture;
    }
    // The tinted wood of fences and gates is made from the oak texture, not read from a file.
  }
  // The id goes on with its "minecraft:block/" prefix still in place.
  return catalog_.image(id);
}

TextureImage CatalogFaceImages::faceImage(std::string_view id, VoxelFace face) {
  return catalog_.faceImage(id, face);
}

TextureImage CatalogFaceImages::faceTexture(std::string_view id, std::string_view textureName) {
  return catalog_.faceTexture(id, textureName);
}

TextureImage CatalogFaceImages::resourceTexture(std::string_view name, std::string_view folder) {
  return catalog_.resourceTexture(name, folder);
}

TextureImage CatalogFaceImages::cubeTexture(std::string_view fullName) {
  const BlockCatalogEntry* entry = catalog_.catalog().entry(fullName);
  // Null covers both an unknown block and an entry without a cube texture; either way the resolver
  // goes on to its later rules.
  if (entry == nullptr || !entry->tessariaCubeTexture) return nullptr;
  return catalog_.catalogTexture(*entry->tessariaCubeTexture);
}

bool isAxisTexturedBlock(std::string_view base) noexcept {
  // Suffixes also take in variants such as "stripped_oak_log". A matching block without an "axis"
  // property is unaffected, because axisAdjustedFace reads a missing axis as "y".
  if (base.ends_with("_log") || base.ends_with("_stem") || base.ends_with("_froglight"))
    return true;
  // Names the suffixes above don't catch. Keep the array size equal to the count of names: a
  // larger size adds empty entries, which an empty base would match.
  constexpr std::array<std::string_view, 10> names{
      "bamboo_block", "stripped_bamboo_block", "basalt",    "polished_basalt", "bone_block",
      "deepslate",    "infested_deepslate",    "hay_block", "purpur_pillar",   "quartz_pillar"};
  return std::find(names.begin(), names.end(), base) != names.end();
}

std::optional<VoxelFace> axisAdjustedFace(std::string_view state, std::optional<VoxelFace> face) {
  if (!face) return std::nullopt;
  if (!isAxisTexturedBlock(plainBlockName(state))) return face;
  const std::string_view axis = blockStateValue("axis", state).value_or("y");
  const bool onX = *face == VoxelFace::px || *face == VoxelFace::nx;
  const bool onY = isVertical(face);
  // Lying along x, the ends px and nx show the upright top (py) and the other four faces show a
  // side (pz).
  if (axis == "x") return onX ? VoxelFace::py : VoxelFace::pz;
  // Lying along z, only pz and nz are ends. The other four faces take px as their side, so
  // oak_log[axis=z] gives px for py and py for nz.
  if (axis == "z") return onX || onY ? VoxelFace::px : VoxelFace::py;
  return face;
}

std::optional<std::string> doublePlantHalfTexture(std::string_view state) {
  const std::string_view base = plainBlockName(state);
  // A plant without a "half" property counts as the lower half.
  const bool upper = blockStateValue("half", state) == "upper";
  constexpr std::array<std::string_view, 7> plain{
      "tall_grass", "large_fern", "lilac", "peony", "rose_bush", "tall_seagrass", "sunflower"};
  if (std::find(plain.begin(), plain.end(), base) != plain.end())
    return std::string(namespacePrefix) + std::string(base) + (upper ? "_top" : "_bottom");
  if (base == "small_dripleaf")
    return upper ? "minecraft:small_dripleaf_top" : "minecraft:small_dripleaf_stem_bottom";
  if (base == "pitcher_plant")
    return upper ? "minecraft:pitcher_crop_top_stage_4" : "minecraft:pitcher_crop_bottom_stage_4";
  if (base == "pitcher_crop") {
    // Only two stages are used: a number below 4 gives stage 3, while 4 and up, a missing age or
    // unreadable text give stage 4. So age=2 with half=upper gives "pitcher_crop_top_stage_3".
    const auto age = readStateInteger(blockStateValue("age", state).value_or("4"));
    const char stage = age && *age < 4 ? '3' : '4';
    return std::string(upper ? "minecraft:pitcher_crop_top_stage_"
                             : "minecraft:pitcher_crop_bottom_stage_") +
           stage;
  }
  return std::nullopt;
}

std::optional<std::string> railTextureName(std::string_view state) {
  const std::string_view base = plainBlockName(state);
  if (base == "rail") {
    // Only the four corner shapes are curved; slopes and unknown values use the straight texture.
    // The result is a bare name for Loader::texture, unlike the namespaced ids of
    // doublePlantHalfTexture.
    const std::string_view shape = blockStateValue("shape", state).value_or("north_south");
    const bool curved = shape == "north_east" || shape == "north_west" || shape == "south_east" ||
                        shape == "south_west";
    return curved ? "rail_corner" : "rail";
  }
  if (base == "powered_rail" || base == "detector_rail" || base == "activator_rail")
    return std::string(base) + (blockStateValue("powered", state) == "true" ? "_on" : "");
  return std::nullopt;
}

namespace {

// Steps 1 to 4: the catalog's cube texture (for states without a named texture), Bedrock-only
// blocks, chest entity textures, directional cubes. None: go on.
std::optional<TextureImage> cubeOrEntityTexture(const FaceState& s, std::optional<VoxelFace> face,
                                                FaceImageSource& source, Loader& load) {
  // A named texture skips the cube lookup, which is how sand[preview_texture=red_sand] gets past
  // its cube texture to the sand rule in namedTexture.
  if (!s.previewTexture) {
    if (TextureImage image = source.cubeTexture(s.full)) return image;
  }
  if (s.base.starts_with("tessaria_bedrock_")) return bedrockTexture(s, face, load);
  if (const auto chest = s.value("preview_chest_texture")) {
    const std::string name = "chest_" + std::string(*chest);
    // This null is an answer, not "go on": it fills the optional and ends the search without an
    // image. The same holds for the unsafe directional name below.
    if (!isSafeTextureName(name)) return nullptr;
    return source.resourceTexture(name, BlockTextureCache::chestTextureFolder);
  }
  // A missing face is looked up as "nz", since the table needs a face name.
  const std::string_view code = face ? voxelFaceName(*face) : "nz";
  if (const auto texture = source.directionalTexture(s.state, code)) {
    if (!isSafeTextureName(*texture)) return nullptr;
    return source.faceTexture(s.state, *texture);
  }
  return std::nullopt;
}

// Steps 5 to 13: blocks whose faces follow their state. None: go on.
std::optional<TextureImage> stateFollowingTexture(const FaceState& s,
                                                  std::optional<VoxelFace> face, Loader& load) {
  const std::string_view base = s.base;
  if (base == "jack_o_lantern" || base == "carved_pumpkin") {
    // A missing or unknown facing falls to north, so the carved side is then nz.
    const std::string_view facing = s.valueOr("facing", "north");
    const VoxelFace front = facing == "east"    ? VoxelFace::px
                            : facing == "south" ? VoxelFace::pz
                            : facing == "west"  ? VoxelFace::nx
                                                : VoxelFace::nz;
    if (isVertical(face)) return load.texture("pumpkin_top");
    return load.texture(face == front ? base : "pumpkin_side");
  }
  if (base == "target") return load.texture(isVertical(face) ? "target_top" : "target_side");
  if (base == "redstone_lamp")
    return load.texture(s.flag("lit") ? "redstone_lamp_on" : "redstone_lamp");
  // Unlike the lamp, a torch is on unless "lit" is exactly "false", so a state without the
  // property shows the lit texture.
  if (base == "redstone_torch" || base == "redstone_wall_torch")
    return load.texture(s.value("lit") == "false" ? "redstone_torch_off" : "redstone_torch");
  if (base.ends_with("copper_bulb")) {
    // The suffix order is part of the texture name: a lit and powered waxed_exposed_copper_bulb
    // gives "exposed_copper_bulb_lit_powered".
    std::string name(s.unwaxedBase());
    if (s.flag("lit")) name += "_lit";
    if (s.flag("powered")) name += "_powered";
    return load.texture(name);
  }
  if (base == "frosted_ice" || base == "suspicious_sand" || base == "suspicious_gravel")
    return stageTexture(s, load);
  if (base == "structure_block") {
    if (const auto name = structureBlockTextureName(withDefaultNamespace(s.state))) {
      std::string_view texture = *name;
      // Loader::texture adds "minecraft:block/" itself, so a namespace left here would appear
      // twice. When no name is found, the block goes on to the later rules.
      if (texture.starts_with(namespacePrefix)) texture.remove_prefix(namespacePrefix.size());
      return load.texture(texture);
    }
  }
  if (base == "test_block")
    return load.texture("test_block_" + std::string(s.valueOr("mode", "start")));
  if (base == "dried_kelp_block") {
    return load.texture(isFace(face, VoxelFace::py)   ? "dried_kelp_top"
                        : isFace(face, VoxelFace::ny) ? "dried_kelp_bottom"
                                                      : "dried_kelp_side");
  }
  return std::nullopt;
}

// Steps 14 and 15: sand always shows its generated texture here; a named texture, banners
// composed from their layers. None: go on.
std::optional<TextureImage> namedTexture(const FaceState& s, FaceImageSource& source,
                                         Loader& load) {
  // Stands before the named texture so that a preview_texture on sand has no effect.
  if (s.base == "sand") return load.id("minecraft:sand_generated");
  if (s.previewTexture) {
    // A name that is refused or has no image does not end the search; the block's own rules still
    // get their turn.
    if (TextureImage image = load.texture(*s.previewTexture)) {
      const auto layers = s.value("preview_banner");
      if (s.previewTexture->starts_with("tessaria_banner_") && layers)
        return composeBannerTexture(image, *layers, source);
      return image;
    }
  }
  return std::nullopt;
}

// Steps 16 to 22: blocks with their own face rules. None: go on.
std::optional<TextureImage> ownFaceRuleTexture(const FaceState& s, std::optional<VoxelFace> face,
                                               Loader& load) {
  const std::string_view state = s.state;
  const std::string_view base = s.base;
  if (base == "sniffer_egg" || base == "farmland" || base == "dirt_path") {
    // Without a face, the egg shows nz and the two ground blocks their top. The result is final
    // even when null.
    return load.face(state, face.value_or(base == "sniffer_egg" ? VoxelFace::nz : VoxelFace::py));
  }
  if (const auto rail = railTextureName(state)) return load.texture(*rail);
  // Reached only after namedTexture found no image for "minecraft:block/iron_bars", so this asks
  // by block id instead, first for the face and then for the whole image.
  if (s.previewTexture == "iron_bars") {
    if (face) {
      if (TextureImage image = load.face("minecraft:iron_bars", *face)) return image;
    }
    return load.id("minecraft:iron_bars");
  }
  if (base.ends_with("_stained_glass") && !s.previewTexture)
    return load.texture("tessaria_stained_glass_pattern");
  if (s.previewTexture == "glass") return load.texture("glass");
  if (base.ends_with("_door")) {
    const auto half = s.value("half");
    // A door without a valid half goes on to the catalog's rules.
    if (half == "upper" || half == "lower") return doorTexture(s, face, load, *half);
  }
  if (const auto half = doublePlantHalfTexture(state)) return load.id(*half);
  return std::nullopt;
}

// Steps 23 to 25: the catalog's own rules.
TextureImage catalogRuleTexture(const FaceState& s, std::optional<VoxelFace> face, Loader& load) {
  // The block is asked for by name without its properties, since the turned face already accounts
  // for "axis": oak_log[axis=x] on px asks for "minecraft:oak_log" on py. Without a face, only the
  // whole image is tried.
  if (const auto adjusted = axisAdjustedFace(s.state, face)) {
    if (TextureImage image = load.face(s.full, *adjusted)) return image;
  }
  if (TextureImage image = load.id(s.full)) return image;
  if (s.base.ends_with("_leaves")) return load.id("minecraft:oak_leaves");
  return nullptr;
}

}  // namespace

TextureImage resolveFaceTexture(std::string_view state, std::optional<VoxelFace> face,
                                BlockTextureCache& catalog) {
  CatalogFaceImages source(catalog);
  return resolveFaceTexture(state, face, source);
}

TextureImage resolveFaceTexture(std::string_view state, std::optional<VoxelFace> face,
                                FaceImageSource& source) {
  // base stays empty here and is set on the next line, because it must view the full string stored
  // inside s.
  FaceState s{state, canonicalBlockName(state), {}, blockStateValue("preview_texture", state)};
  s.base = s.full;
  if (s.base.starts_with(namespacePrefix)) s.base.remove_prefix(namespacePrefix.size());
  Loader load(source);
  // Each test asks whether the optional is filled, not whether the image is non-null. A group can
  // therefore stop the search with a null image, and reordering these calls changes which rule
  // wins.
  if (auto image = cubeOrEntityTexture(s, face, source, load)) return std::move(*image);
  if (auto image = stateFollowingTexture(s, face, load)) return std::move(*image);
  if (auto image = namedTexture(s, source, load)) return std::move(*image);
  if (auto image = ownFaceRuleTexture(s, face, load)) return std::move(*image);
  return catalogRuleTexture(s, face, load);
}

}  // namespace Tessaria::Materials
