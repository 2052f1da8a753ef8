#include "preview/preview_materials.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "catalog/block_texture_cache.hpp"
#include "catalog/player_head_keys.hpp"
#include "catalog/player_head_textures.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "java/block_appearance.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/materials/face_textures.hpp"
#include "meshing/materials/face_tints.hpp"
#include "meshing/materials/prepared_textures.hpp"
#include "preview/preview_block_families.hpp"

namespace Tessaria {

namespace {

// v -> 1 - v: mesh texture coordinates put v = 0 at the bottom of a block's texture.
constexpr Matrix4f verticalFlip{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

std::optional<std::string_view> property(const BlockStateProperties& properties,
                                         std::string_view key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  return std::string_view(found->second);
}

std::optional<std::int64_t> integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

float channel(std::int64_t value) {
  return static_cast<float>(std::clamp<std::int64_t>(value, 0, 255)) / 255.0f;
}

RenderColor scaled(const RenderColor& color, float intensity) {
  return {color.r * intensity, color.g * intensity, color.b * intensity, 1};
}

RenderColor colorOf(const Materials::Tint& tint) {
  return {channel(tint.r), channel(tint.g), channel(tint.b), 1};
}

// Whether an image has texels that are neither clear nor opaque (glass, water, ice), which must be
// blended; images with only clear and opaque texels are cut out instead.
bool hasPartialAlpha(const Image& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 0 && image.pixels[i] != 255) return true;
  }
  return false;
}

void setSolidColor(RenderMaterial& material, const RenderColor& color, bool doubleSided) {
  material.diffuseTexture = nullptr;
  material.diffuse = color;
  material.blend = RenderBlendMode::replace;
  material.transparencyMode = RenderTransparencyMode::aOne;
  material.readsDepth = material.writesDepth = true;
  material.doubleSided = doubleSided;
  material.wrapS = material.wrapT = RenderWrapMode::clamp;
}

// The plain colours of the "preview" property; false when the key has none (or a candle body
// without an average colour), so that the general path goes on.
bool applySolidPreview(RenderMaterial& material, std::string_view key,
                       const BlockStateProperties& properties, const BlockCatalogEntry* entry) {
  const std::optional<std::string_view> preview = property(properties, "preview");
  if (!preview) return false;
  if (*preview == "solid_wire") {
    const SolidWireLook look = solidWireLook(key);
    setSolidColor(material, look.color, true);
    material.emission = look.emission;
    return true;
  }
  RenderColor color;
  if (*preview == "solid_lectern_book_cover") {
    color = {0.28f, 0.10f, 0.065f, 1};
  } else if (*preview == "solid_lectern_book_page") {
    color = {0.88f, 0.81f, 0.60f, 1};
  } else if (*preview == "solid_grindstone_stone") {
    color = {0.48f, 0.48f, 0.48f, 1};
  } else if (*preview == "solid_candle_body" && entry != nullptr && entry->avgColor) {
    color = {channel(entry->avgColor->r), channel(entry->avgColor->g), channel(entry->avgColor->b),
             1};
  } else {
    return false;
  }
  setSolidColor(material, color, false);
  return true;
}

// A player head with a skin key shows the skin of the catalog's head store: the cached image, else
// the default head while the skin loads, else no texture. A shared material (`shown`) is bound to
// the key, so that a skin arriving later replaces the default head on it.
bool bindPlayerHeadSkin(RenderMaterial& material, const std::shared_ptr<RenderMaterial>* shown,
                        const std::string& name, const BlockStateProperties& properties,
                        BlockTextureCache& catalog) {
  if (!isPlayerHeadBlockName(name)) return false;
  const std::optional<std::string_view> skin = property(properties, "preview_skin");
  PlayerHeadTextureStore* heads = catalog.playerHeads();
  if (!skin || heads == nullptr || !PlayerHeadTextures::parseKey(*skin)) return false;
  TextureImage image = heads->cachedImage(*skin);
  if (!image) {
    image = heads->fallbackSkinImage(catalog);
    if (shown != nullptr) {
      heads->bindMaterial(*shown, *skin, [bound = std::weak_ptr<RenderMaterial>(*shown)](const TextureImage& arrived) {
        if (const std::shared_ptr<RenderMaterial> living = bound.lock()) living->diffuseTexture = arrived;
      });
    } else {
      heads->requestImage(*skin);
    }
  }
  material.diffuseTexture = image;
  material.diffuse = RenderColor{1, 1, 1, 1};
  material.wrapS = RenderWrapMode::clamp;
  material.wrapT = RenderWrapMode::clamp;
  material.minification = RenderFilterMode::nearest;
  material.magnification = RenderFilterMode::nearest;
  material.contentsTransform = verticalFlip;
  material.transparencyMode = RenderTransparencyMode::aOne;
  material.blend = RenderBlendMode::alpha;
  material.doubleSided = false;
  material.readsDepth = true;
  material.writesDepth = true;
  // The hat layer is mostly clear.
  material.translucent = property(properties, "preview_skin_layer") == "hat";
  return true;
}

// What a key says of its block, read once for the steps below. Holds views into its own
// properties, so it stays where it is made.
struct PreviewKey {
  explicit PreviewKey(std::string_view text, const PreviewMaterialOptions& options)
      : key(text),
        properties(parseBlockStateProperties(text)),
        name(canonicalBlockName(text)),
        shortName(bareBlockName(text)),
        texture(property(properties, "preview_texture")),
        waterloggedWater(name == "minecraft:water" &&
                         property(properties, "preview_waterlogged") == "true"),
        opaqueWater(options.worldPreview && !waterloggedWater) {}
  PreviewKey(const PreviewKey&) = delete;
  PreviewKey& operator=(const PreviewKey&) = delete;

  std::string_view key;
  BlockStateProperties properties;
  std::string name;
  std::string shortName;
  std::optional<std::string_view> texture;
  bool waterloggedWater;
  bool opaqueWater;
};

// Bubble columns draw as water, filled cauldrons as their fluid: configured as those keys, with
// the water look decided here. False when the key is neither.
bool redirectFluid(RenderMaterial& material, PreviewKey& k, int faceIndex,
                   const PreviewMaterialOptions& options) {
  const auto redirect = [&](const std::string& to) {
    PreviewMaterialOptions next = options;
    next.worldPreview = k.opaqueWater;
    configurePreviewMaterial(material, to, faceIndex, next);
  };
  if (k.name == "minecraft:bubble_column") {
    k.properties.erase("drag");
    // A string made first: GCC 12 warns falsely (-Wrestrict) on assigning the literal here.
    k.properties.insert_or_assign("level", std::string("0"));
    redirect(formatBlockState("minecraft:water", k.properties));
    return true;
  }
  const std::optional<std::string_view>& texture = k.texture;
  if ((k.name == "minecraft:water_cauldron" || k.name == "minecraft:lava_cauldron" ||
       k.name == "minecraft:powder_snow_cauldron") &&
      (texture == "water_still" || texture == "lava_still" || texture == "powder_snow")) {
    const std::string_view fluid = k.name == "minecraft:water_cauldron"  ? "water"
                                   : k.name == "minecraft:lava_cauldron" ? "lava"
                                                                         : "powder_snow";
    redirect("minecraft:" + std::string(fluid) + "[preview_texture=" + std::string(*texture) + "]");
    return true;
  }
  return false;
}

// The looks that owe nothing to the catalog's entry: the item frames' sprite sheet and the end
// portal's own effect. False for any other block.
bool applyFixedLook(RenderMaterial& material, const PreviewKey& k,
                    const PreviewMaterialOptions& options) {
  if (k.name == "tessaria:frame_sprite") {
    // A framed item with a picture of its own shows it, its item texture or a plant's block
    // texture (the first frame of an animated strip); the others show their icon of the
    // frame-item sheet.
    TextureImage texture;
    const auto item = property(k.properties, "item");
    const auto block = property(k.properties, "block");
    if (item || block) {
      texture = options.catalog->resourceTexture(
          item ? *item : *block,
          item ? "Core/Blocks/frame_item_textures" : "Core/Blocks/block_ai_comic");
      if (texture && texture->height > texture->width && texture->width > 0) {
        std::optional<Image> first = texture->cropped(0, 0, texture->width, texture->width);
        texture = first ? std::make_shared<const Image>(std::move(*first)) : nullptr;
      }
    }
    material.diffuseTexture =
        texture ? texture : options.catalog->resourceTexture("tessaria_frame_items", "Core/Blocks");
    material.diffuse = {1, 1, 1, 1};
    material.contentsTransform = identityMatrix4f;
    material.minification = material.magnification = RenderFilterMode::nearest;
    material.wrapS = material.wrapT = RenderWrapMode::clamp;
    material.lighting = property(k.properties, "glow") == "true" ? RenderLightingModel::constant
                                                                 : RenderLightingModel::lambert;
    material.blend = RenderBlendMode::alpha;
    material.translucent = true;
    material.doubleSided = false;
    material.writesDepth = false;
    return true;
  }
  if (k.name == "minecraft:end_portal" || k.name == "minecraft:end_gateway") {
    material.lighting = RenderLightingModel::constant;
    material.diffuseTexture = nullptr;
    material.emission = {0, 0, 0, 0};
    material.transparency = 1;
    material.blend = RenderBlendMode::replace;
    material.transparencyMode = RenderTransparencyMode::aOne;
    material.readsDepth = material.writesDepth = true;
    material.doubleSided = false;
    material.contentsTransform = identityMatrix4f;
    material.effect = RenderShaderEffect::endPortal;
    return true;
  }
  return false;
}

// What the catalog and the block's family say of one face.
struct PreviewFace {
  const BlockCatalogEntry* entry = nullptr;
  std::optional<BlockCatalogEntry::RGBA> average;
  bool hasImage = false;
  std::optional<VoxelFace> face;
  // Some faces count as opaque whatever the catalog says of the block.
  bool opaqueFace = false;
  bool cutout = false;
  int kind = 0;
  PreviewFamilyTraits traits;
  // Stained glass is coloured from its catalog average: its neutral pattern scaled to the colour
  // when the key names no texture, else tinted (only with a texture or in the simplified look).
  std::optional<Materials::Tint> colorScale;
  std::optional<Materials::Tint> tint;
};

PreviewFace previewFace(const PreviewKey& k, int faceIndex, const PreviewMaterialOptions& options) {
  auto& catalog = *options.catalog;
  PreviewFace f;
  f.entry = catalog.catalog().entry(k.name);
  f.average = f.entry != nullptr ? f.entry->avgColor : std::nullopt;
  f.hasImage =
      property(k.properties, "preview_chest_texture").has_value() || catalog.meshTexture(k.name);
  f.face = faceIndex >= 0 && faceIndex < 6
               ? std::optional(allVoxelFaces[static_cast<std::size_t>(faceIndex)])
               : std::nullopt;
  f.opaqueFace = Materials::isSpecialFaceTextureBlock(k.key, f.face);
  // The bamboo's stalk is solid, its leaves are cut out of their texture.
  const bool bambooLeaves = k.shortName == "bamboo" && (k.texture == "bamboo_small_leaves" ||
                                                        k.texture == "bamboo_large_leaves");
  f.cutout =
      bambooLeaves || (f.entry != nullptr && !f.opaqueFace && isSet(f.entry->transparentOrCutout));
  // A state that its properties make a whole cube (a double slab, eight layers of snow) is drawn
  // as one, its merged faces repeating their texture; other blocks go by their name.
  const std::uint8_t stateKind = previewRenderKind(k.key);
  f.kind = stateKind == renderKindNumber(RenderKind::cube) ||
                   k.name == "minecraft:smooth_stone_slab" || k.name == "minecraft:snow"
               ? stateKind
               : previewRenderKind(k.name);
  f.traits = previewFamilyTraits(k.shortName, k.properties);
  const std::optional<Materials::Tint> glassColor = Materials::stainedGlassColor(k.key, f.entry);
  f.colorScale = k.texture ? std::nullopt : glassColor;
  f.tint = Materials::faceTint(k.key, f.face, f.entry,
                               {k.texture.has_value() || options.simplified, options.plantTints});
  return f;
}

// The lighting model and shader effect of the general path.
void setPreviewLighting(RenderMaterial& material, const PreviewKey& k, const PreviewFace& f) {
  material.effect = RenderShaderEffect::none;
  material.translucent = false;
  const std::string& shortName = k.shortName;
  const bool candleOrCake = shortName == "candle" || shortName.ends_with("_candle") ||
                            (shortName != "cake" && Materials::isCakeBlock(shortName));
  if (k.texture && candleOrCake) {
    material.lighting = property(k.properties, "preview_emissive") == "true"
                            ? RenderLightingModel::constant
                            : RenderLightingModel::blinn;
  }
  if (shortName == "fire" || shortName == "soul_fire") {
    material.lighting = RenderLightingModel::constant;
  }
  if (f.traits.glowingPlant) {
    if (k.texture == "firefly_bush_emissive" || k.texture == "open_eyeblossom_emissive") {
      material.lighting = RenderLightingModel::constant;
      material.effect = RenderShaderEffect::normalPush;
    } else {
      material.lighting = RenderLightingModel::blinn;
    }
  }
}

// Sides, shading, blending and depth of the general path; true for the blended layers that must
// not hide what lies behind them.
bool setPreviewBlending(RenderMaterial& material, const PreviewKey& k, const PreviewFace& f) {
  const std::string& shortName = k.shortName;
  material.doubleSided =
      isDoubleSidedPreviewFace(f.traits, shortName, k.properties, f.kind, f.cutout);
  // Crossed plants have no side that faces anywhere: the game lights them alike all round.
  material.faceShading = f.kind != renderKindNumber(RenderKind::crossedPlant);
  material.blend = f.cutout ? RenderBlendMode::alpha : RenderBlendMode::replace;
  material.transparencyMode = RenderTransparencyMode::aOne;
  material.readsDepth = material.writesDepth = true;
  if (isCopperGrateBlockName(k.name)) {
    material.doubleSided = false;
    material.effect = RenderShaderEffect::alphaCutout;
  }
  bool blended = false;
  if (k.waterloggedWater) {
    material.blend = RenderBlendMode::alpha;
    material.doubleSided = false;
    material.writesDepth = false;
    blended = true;
  }
  if (shortName == "honey_block" || shortName == "slime_block") {
    material.blend = RenderBlendMode::alpha;
    material.doubleSided = false;
    material.writesDepth = property(k.properties, "preview_layer") == "inner";
    blended = true;
  }
  if (shortName == "beacon") {
    const bool outer = property(k.properties, "preview_layer") == "outer";
    material.blend = outer ? RenderBlendMode::alpha : RenderBlendMode::replace;
    material.writesDepth = !outer;
    material.doubleSided = false;
    blended = outer;
  }
  return blended;
}

void setPreviewEmission(RenderMaterial& material, const PreviewKey& k) {
  material.emission = {0, 0, 0, 0};
  if (k.shortName == "glow_lichen") material.emission = scaled({0.18f, 0.42f, 0.30f, 1}, 0.45f);
  if (k.shortName == "sea_pickle") {
    if (const std::optional<float> intensity = seaPickleEmissionIntensity(k.key)) {
      material.emission = scaled({0.47f, 0.72f, 0.31f, 1}, *intensity);
    }
  }
}

// The face's tint, else the catalog average, as one colour in place of the texture.
void setFlatColor(RenderMaterial& material, const PreviewKey& k, const PreviewFace& f) {
  RenderColor color = colorOf(f.tint.value_or(*f.average));
  if (!f.opaqueFace && !(k.opaqueWater && Materials::isWaterOrBubbleColumn(k.name)) &&
      f.entry != nullptr && isSet(f.entry->transparentOrCutout)) {
    color.a = channel(f.average->a);
  }
  material.diffuseTexture = nullptr;
  material.diffuse = color;
  material.wrapS = material.wrapT = RenderWrapMode::clamp;
  material.translucent = material.blend != RenderBlendMode::replace && color.a < 1;
}

// The face's texture, prepared, with the blending its texels ask for and its orientation; the
// flat colour when the face resolves to no image.
void bindFaceTexture(RenderMaterial& material, const PreviewKey& k, const PreviewFace& f,
                     bool blended, const PreviewMaterialOptions& options) {
  const TextureImage source = Materials::resolveFaceTexture(k.key, f.face, *options.catalog);
  if (!source || source->empty()) {
    if (f.average) setFlatColor(material, k, f);
    return;
  }
  // Tinted, masked and scaled once per distinct combination (the cache is the process's).
  const TextureImage image = Materials::prepareFaceTexture(
      source, {k.name, f.average, k.opaqueWater, f.tint, Materials::needsHardAlphaMask(k.key),
               f.colorScale, k.key});
  material.diffuseTexture = image;
  material.diffuse = {1, 1, 1, 1};
  material.wrapS = material.wrapT = f.kind == 0 ? RenderWrapMode::repeat : RenderWrapMode::clamp;
  if (material.blend == RenderBlendMode::alpha) {
    // Clear-or-opaque texels are cut out; partly clear ones are blended behind the opaque scene.
    if (blended || hasPartialAlpha(*image)) {
      material.translucent = true;
    } else if (material.effect == RenderShaderEffect::none) {
      material.effect = RenderShaderEffect::alphaCutout;
    }
  }
  // The oak door's own art shows as its quads give it, but for the tops of its halves, whose v
  // grows toward north as on every top.
  if (f.traits.keepsTextureOrientation &&
      !(k.shortName == "oak_door" && f.face == VoxelFace::py)) {
    material.contentsTransform = identityMatrix4f;
  } else if (!k.texture && directionalCubeFace(k.key, voxelFaceName(VoxelFace::nz))) {
    material.contentsTransform = identityMatrix4f;
  } else {
    material.contentsTransform = verticalFlip;
  }
}

}  // namespace

SolidWireLook solidWireLook(std::string_view key) {
  const BlockStateProperties properties = parseBlockStateProperties(key);
  const std::int64_t power = std::clamp<std::int64_t>(
      integer(property(properties, "power").value_or("0")).value_or(0), 0, 15);
  const float p = static_cast<float>(power) / 15;
  if (property(properties, "preview_wire_kind") == "tripwire") {
    return {{0.62f, 0.64f, 0.66f, 1}, {0, 0, 0, 0}};
  }
  SolidWireLook look{{0.44f + 0.48f * p, 0.025f + 0.12f * p, 0.015f, 1}, {0, 0, 0, 0}};
  if (power > 0) look.emission = scaled(look.color, 0.15f + 0.35f * p);
  return look;
}

std::optional<float> seaPickleEmissionIntensity(std::string_view key) {
  const BlockStateProperties properties = parseBlockStateProperties(key);
  if (property(properties, "waterlogged") == "false") return std::nullopt;
  const std::optional<std::int64_t> pickles =
      integer(property(properties, "pickles").value_or("1"));
  if (!pickles) return 0.26f;
  return static_cast<float>(std::clamp<std::int64_t>(*pickles, 1, 4)) * 0.25f * 0.32f + 0.18f;
}

namespace {

void configure(RenderMaterial& material, const std::shared_ptr<RenderMaterial>* shown, std::string_view key,
               int faceIndex, const PreviewMaterialOptions& options) {
  if (options.catalog == nullptr) return;
  PreviewKey k(key, options);
  if (bindPlayerHeadSkin(material, shown, k.name, k.properties, *options.catalog)) return;
  if (redirectFluid(material, k, faceIndex, options)) return;
  if (applyFixedLook(material, k, options)) return;

  const PreviewFace f = previewFace(k, faceIndex, options);
  if (applySolidPreview(material, key, k.properties, f.entry)) return;

  // The general path.
  setPreviewLighting(material, k, f);
  const bool blended = setPreviewBlending(material, k, f);
  setPreviewEmission(material, k);
  if (!f.hasImage) {
    material.diffuseTexture = nullptr;
    material.diffuse = {1, 1, 1, 1};
    material.wrapS = material.wrapT = RenderWrapMode::clamp;
    return;
  }
  const bool keepTexture =
      !options.simplified || !f.average ||
      keepsTextureWhenSimplified(f.traits, k.name, k.shortName, k.properties, f.cutout);
  if (!keepTexture) {
    setFlatColor(material, k, f);
    return;
  }
  bindFaceTexture(material, k, f, blended, options);
}

}  // namespace

void configurePreviewMaterial(RenderMaterial& material, std::string_view key, int faceIndex,
                              const PreviewMaterialOptions& options) {
  configure(material, nullptr, key, faceIndex, options);
}

void configurePreviewMaterial(const std::shared_ptr<RenderMaterial>& material, std::string_view key,
                              int faceIndex, const PreviewMaterialOptions& options) {
  // A skin still on its way for an earlier key leaves the material alone.
  if (options.catalog != nullptr) {
    if (PlayerHeadTextureStore* heads = options.catalog->playerHeads()) heads->unbindMaterial(material.get());
  }
  configure(*material, &material, key, faceIndex, options);
}

}  // namespace Tessaria
