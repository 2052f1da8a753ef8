/*
 * Defines the accessors for the shared block ids and the three material presets built from them.
 * Each accessor keeps its id in a function-local static, so the first caller creates it and later
 * callers get a reference to the same object. The presets call the accessors instead of reading
 * globals, so an id exists before a palette copies it, whatever the order of static
 * initialization.
 */
#include "core/block_constants.hpp"

namespace Tessaria {

// Function-local statics: made on the first read from any thread, under the language's guard.
#define TESSARIA_BLOCK_CONSTANT(function, text) \
  const BlockID& function() {                   \
    static const BlockID id(text);              \
    return id;                                  \
  }

// The texts already carry their namespace, so BlockID interns them as written, property list
// included; the two grass forms are therefore separate ids.
TESSARIA_BLOCK_CONSTANT(airBlockID, "minecraft:air")
TESSARIA_BLOCK_CONSTANT(plainGrassBlockID, "minecraft:grass_block[snowy=false]")
TESSARIA_BLOCK_CONSTANT(snowyGrassBlockID, "minecraft:grass_block[snowy=true]")
TESSARIA_BLOCK_CONSTANT(stoneBlockID, "minecraft:stone")
TESSARIA_BLOCK_CONSTANT(stoneBricksBlockID, "minecraft:stone_bricks")
TESSARIA_BLOCK_CONSTANT(polishedAndesiteBlockID, "minecraft:polished_andesite")
TESSARIA_BLOCK_CONSTANT(smoothQuartzBlockID, "minecraft:smooth_quartz")
TESSARIA_BLOCK_CONSTANT(smoothStoneBlockID, "minecraft:smooth_stone")
TESSARIA_BLOCK_CONSTANT(deepslateBricksBlockID, "minecraft:deepslate_bricks")
TESSARIA_BLOCK_CONSTANT(deepslateTilesBlockID, "minecraft:deepslate_tiles")
TESSARIA_BLOCK_CONSTANT(ironBlockID, "minecraft:iron_block")
TESSARIA_BLOCK_CONSTANT(oakPlanksBlockID, "minecraft:oak_planks")
TESSARIA_BLOCK_CONSTANT(birchPlanksBlockID, "minecraft:birch_planks")
TESSARIA_BLOCK_CONSTANT(darkOakPlanksBlockID, "minecraft:dark_oak_planks")
TESSARIA_BLOCK_CONSTANT(glassBlockID, "minecraft:glass")
TESSARIA_BLOCK_CONSTANT(tintedGlassBlockID, "minecraft:tinted_glass")
TESSARIA_BLOCK_CONSTANT(oakDoorBlockID, "minecraft:oak_door")

#undef TESSARIA_BLOCK_CONSTANT

const MaterialPalette& MaterialPalette::standard() {
  // The values fill the fields by position: wall, trim, floor, roof, glass. Reordering the fields
  // in the struct would shift the presets without a type error, since all five are BlockID.
  static const MaterialPalette palette{stoneBricksBlockID(), polishedAndesiteBlockID(),
                                       oakPlanksBlockID(), darkOakPlanksBlockID(), glassBlockID()};
  return palette;
}

const MaterialPalette& MaterialPalette::modernBright() {
  static const MaterialPalette palette{smoothQuartzBlockID(), stoneBlockID(), birchPlanksBlockID(),
                                       smoothStoneBlockID(), glassBlockID()};
  return palette;
}

const MaterialPalette& MaterialPalette::industrialDark() {
  // Stone is the floor here but the trim in modernBright.
  static const MaterialPalette palette{deepslateBricksBlockID(), ironBlockID(), stoneBlockID(),
                                       deepslateTilesBlockID(), tintedGlassBlockID()};
  return palette;
}

}  // namespace Tessaria
