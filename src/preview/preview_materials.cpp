#include "preview/preview_materials.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "catalog/block_catalog_store.hpp"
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

namespace tessaria {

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

RenderColor colorOf(const materials::Tint& tint) {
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
                       const BlockStateProperties& properties,
                       const BlockCatalogEntry* entry) {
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
    color = {channel(entry->avgColor->r), channel(entry->avgColor->g),
             channel(entry->avgColor->b), 1};
  } else {
    return false;
  }
  setSolidColor(material, color, false);
  return true;
}

// A player head with a skin key shows the skin of the catalog's head store: the cached image, else
// the default head while the skin loads (a later build shows it), else no texture.
bool bindPlayerHeadSkin(RenderMaterial& material, const std::string& name,
                        const BlockStateProperties& properties, BlockCatalogStore& catalog) {
  if (!isPlayerHeadBlockName(name)) return false;
  const std::optional<std::string_view> skin = property(properties, "preview_skin");
  PlayerHeadTextureStore* heads = catalog.playerHeads();
  if (!skin || heads == nullptr || !PlayerHeadTextures::parseKey(*skin)) return false;
  TextureImage image = heads->cachedImage(*skin);
  if (!image) {
    heads->requestImage(*skin);
    image = heads->fallbackSkinImage(catalog);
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

}  // namespace

SolidWireLook solidWireLook(std::string_view key) {
  const BlockStateProperties properties = parseBlockStateProperties(key);
  const std::int64_t power =
      std::clamp<std::int64_t>(integer(property(properties, "power").value_or("0")).value_or(0), 0,
                               15);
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
  const std::optional<std::int64_t> pickles = integer(property(properties, "pickles").value_or("1"));
  if (!pickles) return 0.26f;
  return static_cast<float>(std::clamp<std::int64_t>(*pickles, 1, 4)) * 0.25f * 0.32f + 0.18f;
}

void configurePreviewMaterial(RenderMaterial& material, std::string_view key, int faceIndex,
                              const PreviewMaterialOptions& options) {
  if (options.catalog == nullptr) return;
  BlockCatalogStore& catalog = *options.catalog;
  BlockStateProperties properties = parseBlockStateProperties(key);
  const std::string name = canonicalBlockName(key);
  if (bindPlayerHeadSkin(material, name, properties, catalog)) return;
  const std::string shortName = bareBlockName(key);
  const std::optional<std::string_view> texture = property(properties, "preview_texture");
  const bool waterloggedWater =
      name == "minecraft:water" && property(properties, "preview_waterlogged") == "true";
  const bool opaqueWater = options.worldPreview && !waterloggedWater;

  // Redirects, resolved with the water look decided here.
  const auto redirect = [&](const std::string& to) {
    PreviewMaterialOptions next = options;
    next.worldPreview = opaqueWater;
    configurePreviewMaterial(material, to, faceIndex, next);
  };
  if (name == "minecraft:bubble_column") {
    properties.erase("drag");
    properties["level"] = "0";
    redirect(formatBlockState("minecraft:water", properties));
    return;
  }
  if ((name == "minecraft:water_cauldron" || name == "minecraft:lava_cauldron" ||
       name == "minecraft:powder_snow_cauldron") &&
      (texture == "water_still" || texture == "lava_still" || texture == "powder_snow")) {
    const std::string_view fluid = name == "minecraft:water_cauldron"  ? "water"
                                   : name == "minecraft:lava_cauldron" ? "lava"
                                                                       : "powder_snow";
    redirect("minecraft:" + std::string(fluid) + "[preview_texture=" + std::string(*texture) + "]");
    return;
  }

  if (name == "tessaria:frame_sprite") {
    material.diffuseTexture = catalog.resourceTexture("tessaria_frame_items", "Core/Blocks");
    material.diffuse = {1, 1, 1, 1};
    material.contentsTransform = identityMatrix4f;
    material.minification = material.magnification = RenderFilterMode::nearest;
    material.wrapS = material.wrapT = RenderWrapMode::clamp;
    material.lighting = property(properties, "glow") == "true" ? RenderLightingModel::constant
                                                               : RenderLightingModel::lambert;
    material.blend = RenderBlendMode::alpha;
    material.translucent = true;
    material.doubleSided = false;
    material.writesDepth = false;
    return;
  }

  if (name == "minecraft:end_portal" || name == "minecraft:end_gateway") {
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
    return;
  }

  const BlockCatalogEntry* entry = catalog.entry(name);
  const std::optional<BlockCatalogEntry::RGBA> average =
      entry != nullptr ? entry->avgColor : std::nullopt;
  const bool hasImage =
      property(properties, "preview_chest_texture").has_value() || catalog.meshTexture(name);
  const std::optional<VoxelFace> face =
      faceIndex >= 0 && faceIndex < 6
          ? std::optional(allVoxelFaces[static_cast<std::size_t>(faceIndex)])
          : std::nullopt;
  // Some faces count as opaque whatever the catalog says of the block.
  const bool opaqueFace = materials::isSpecialFaceTextureBlock(key, face);
  const bool cutout = entry != nullptr && !opaqueFace && isSet(entry->transparentOrCutout);
  const int kind = name == "minecraft:smooth_stone_slab" || name == "minecraft:snow"
                       ? previewRenderKind(key)
                       : previewRenderKind(name);
  const PreviewFamilyTraits traits = previewFamilyTraits(shortName, properties);

  // Stained glass is coloured from its catalog average: its neutral pattern scaled to the colour
  // when the key names no texture, else tinted (only with a texture or in the simplified look).
  const std::optional<materials::Tint> glassColor = materials::stainedGlassColor(key, entry);
  const std::optional<materials::Tint> colorScale = texture ? std::nullopt : glassColor;
  const std::optional<materials::Tint> tint = materials::faceTint(
      key, face, entry, {texture.has_value() || options.simplified, options.plantTints});

  if (applySolidPreview(material, key, properties, entry)) return;

  // The general path.
  material.effect = RenderShaderEffect::none;
  material.translucent = false;
  const bool candleOrCake = shortName == "candle" || shortName.ends_with("_candle") ||
                            (shortName != "cake" && materials::isCakeBlock(shortName));
  if (texture && candleOrCake) {
    material.lighting = property(properties, "preview_emissive") == "true"
                            ? RenderLightingModel::constant
                            : RenderLightingModel::blinn;
  }
  if (shortName == "fire" || shortName == "soul_fire") {
    material.lighting = RenderLightingModel::constant;
  }
  if (traits.glowingPlant) {
    if (texture == "firefly_bush_emissive" || texture == "open_eyeblossom_emissive") {
      material.lighting = RenderLightingModel::constant;
      material.effect = RenderShaderEffect::normalPush;
    } else {
      material.lighting = RenderLightingModel::blinn;
    }
  }
  material.doubleSided = isDoubleSidedPreviewFace(traits, shortName, properties, kind, cutout);
  // Crossed plants have no side that faces anywhere: the game lights them alike all round.
  material.faceShading = kind != renderKindNumber(RenderKind::crossedPlant);
  material.blend = cutout ? RenderBlendMode::alpha : RenderBlendMode::replace;
  material.transparencyMode = RenderTransparencyMode::aOne;
  material.readsDepth = material.writesDepth = true;
  const bool copperGrate = isCopperGrateBlockName(name);
  if (copperGrate) {
    material.doubleSided = false;
    material.effect = RenderShaderEffect::alphaCutout;
  }
  // Blended layers that must not hide what lies behind them.
  bool blended = false;
  if (waterloggedWater) {
    material.blend = RenderBlendMode::alpha;
    material.doubleSided = false;
    material.writesDepth = false;
    blended = true;
  }
  if (shortName == "honey_block" || shortName == "slime_block") {
    material.blend = RenderBlendMode::alpha;
    material.doubleSided = false;
    material.writesDepth = property(properties, "preview_layer") == "inner";
    blended = true;
  }
  if (shortName == "beacon") {
    const bool outer = property(properties, "preview_layer") == "outer";
    material.blend = outer ? RenderBlendMode::alpha : RenderBlendMode::replace;
    material.writesDepth = !outer;
    material.doubleSided = false;
    blended = outer;
  }
  material.emission = {0, 0, 0, 0};
  if (shortName == "glow_lichen") material.emission = scaled({0.18f, 0.42f, 0.30f, 1}, 0.45f);
  if (shortName == "sea_pickle") {
    if (const std::optional<float> intensity = seaPickleEmissionIntensity(key)) {
      material.emission = scaled({0.47f, 0.72f, 0.31f, 1}, *intensity);
    }
  }

  const auto flatColor = [&] {
    RenderColor color = colorOf(tint.value_or(*average));
    if (!opaqueFace && !(opaqueWater && materials::isWaterOrBubbleColumn(name)) &&
        entry != nullptr && isSet(entry->transparentOrCutout)) {
      color.a = channel(average->a);
    }
    material.diffuseTexture = nullptr;
    material.diffuse = color;
    material.wrapS = material.wrapT = RenderWrapMode::clamp;
    material.translucent = material.blend != RenderBlendMode::replace && color.a < 1;
  };

  if (!hasImage) {
    material.diffuseTexture = nullptr;
    material.diffuse = {1, 1, 1, 1};
    material.wrapS = material.wrapT = RenderWrapMode::clamp;
    return;
  }
  const bool keepTexture =
      !options.simplified || !average ||
      keepsTextureWhenSimplified(traits, name, shortName, properties, cutout);
  if (!keepTexture) {
    flatColor();
    return;
  }
  const TextureImage source = materials::resolveFaceTexture(key, face, catalog);
  if (!source || source->empty()) {
    if (average) flatColor();
    return;
  }
  // Tinted, masked and scaled once per distinct combination (the cache is the process's).
  const TextureImage image = materials::prepareFaceTexture(
      source, {name, average, opaqueWater, tint, materials::needsHardAlphaMask(key), colorScale,
               key});
  material.diffuseTexture = image;
  material.diffuse = {1, 1, 1, 1};
  material.wrapS = material.wrapT = kind == 0 ? RenderWrapMode::repeat : RenderWrapMode::clamp;
  if (material.blend == RenderBlendMode::alpha) {
    // Clear-or-opaque texels are cut out; partly clear ones are blended behind the opaque scene.
    if (blended || hasPartialAlpha(*image)) {
      material.translucent = true;
    } else if (material.effect == RenderShaderEffect::none) {
      material.effect = RenderShaderEffect::alphaCutout;
    }
  }
  if (traits.keepsTextureOrientation) {
    material.contentsTransform = identityMatrix4f;
  } else if (!texture && directionalCubeFace(key, voxelFaceName(VoxelFace::nz))) {
    material.contentsTransform = identityMatrix4f;
  } else {
    material.contentsTransform = verticalFlip;
  }
}

}  // namespace tessaria
