// The block families the preview's material resolver treats alike (plants, crops, lanterns,
// chains, eggs, corals, signs and other blocks drawn as thin quads or small shapes), sorted by
// block name and material-key properties, and the two decisions drawn from them: whether a
// textured face is drawn from both sides, and whether a block keeps its texture when the preview
// is simplified to flat colours.
#pragma once

#include <string_view>

#include "core/block_id.hpp"

namespace Tessaria {

struct PreviewFamilyTraits {
  // Families; a block may be in several.
  bool crossPlant = false;
  bool glowingPlant = false;
  bool petals = false;
  bool leafLitter = false;
  bool stem = false;
  bool propagule = false;
  bool pitcher = false;
  bool mangroveRoots = false;
  bool vineLike = false;
  bool cauldron = false;
  bool chorus = false;
  bool driedGhast = false;
  bool coral = false;
  bool egg = false;
  bool aquaticPlant = false;
  bool spike = false;
  bool dripleaf = false;
  bool lantern = false;
  bool rodOrChain = false;
  bool fixture = false;
  bool crop = false;
  bool cocoaOrCaveVines = false;
  bool ownBed = false;

  // Facts about the key's texture.
  bool composterFill = false;
  bool campfireFlame = false;
  bool oakDoorTop = false;
  bool smallDripleafTexture = false;
  bool poplarUpper = false;
  bool keepsTextureOrientation = false;

  // Whether any family flag is set; the cauldron family optionally left out.
  bool anyFamily(bool countCauldron = true) const noexcept;
};

// `shortName` is the block name with every "minecraft:" removed; `properties` are the material
// key's, the preview-only ones ("preview_texture", ...) included.
PreviewFamilyTraits previewFamilyTraits(std::string_view shortName,
                                        const BlockStateProperties& properties);

// A face of the general path is double-sided for vines, glow lichen, resin clumps, sculk veins
// and chains; never for the crossed sheets of plants, cobwebs, cactus flowers and fire, or for
// bamboo, whose meshes hold both sides; and otherwise when no family, brick shape, potted bush,
// snow, untextured powder snow, end portal frame, wire, torch or rail claims it, and the block has
// a shape of its own (render kind not 0) or a cut-out texture.
bool isDoubleSidedPreviewFace(const PreviewFamilyTraits& traits, std::string_view shortName,
                              const BlockStateProperties& properties, int kind, bool cutout);

// In the simplified preview: whether the block keeps its texture rather than becoming a flat
// colour (statues, chests, shelves, grates, signs, rails, cut-out trapdoors, leaves, every family
// but cauldrons, wires, torches, banners and a few texture facts).
bool keepsTextureWhenSimplified(const PreviewFamilyTraits& traits, std::string_view name,
                                std::string_view shortName, const BlockStateProperties& properties,
                                bool cutout);

// Name sets from the Java state registry (namespaced names), each built once per process; empty
// without a registry.
bool isCopperGrateBlockName(std::string_view name);
bool isCopperGolemStatueBlockName(std::string_view name);
bool isStandingSignBlockName(std::string_view name);
bool isHangingSignBlockName(std::string_view name);

// The four poplar signs (standing, wall, hanging, wall hanging), by name without namespace.
bool isPoplarSignName(std::string_view shortName) noexcept;

}  // namespace Tessaria
