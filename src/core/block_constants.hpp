// Block ids that several subsystems name directly, each made once on first use and then only read.
#pragma once

#include "core/block_id.hpp"

namespace Tessaria {

// "minecraft:air": the state of an empty cell in neighbour lookups.
const BlockID& airBlockID();
// "minecraft:grass_block[snowy=false]" and its snowy form, for the world preview's snow rule.
const BlockID& plainGrassBlockID();
const BlockID& snowyGrassBlockID();
// Building generator materials.
const BlockID& stoneBlockID();
const BlockID& stoneBricksBlockID();
const BlockID& polishedAndesiteBlockID();
const BlockID& smoothQuartzBlockID();
const BlockID& smoothStoneBlockID();
const BlockID& deepslateBricksBlockID();
const BlockID& deepslateTilesBlockID();
const BlockID& ironBlockID();
const BlockID& oakPlanksBlockID();
const BlockID& birchPlanksBlockID();
const BlockID& darkOakPlanksBlockID();
const BlockID& glassBlockID();
const BlockID& tintedGlassBlockID();
// The doors the generator's compiler places.
const BlockID& oakDoorBlockID();

// The five blocks a generated building is made of, one per role.
struct MaterialPalette {
  BlockID wall;
  // Trim bands, roof rims and partition walls.
  BlockID trim;
  BlockID floor;
  BlockID roof;
  BlockID glass;

  bool operator==(const MaterialPalette&) const = default;

  // The generator's three presets, built from the materials above on first use:
  // stone bricks, polished andesite, oak planks, dark oak planks and glass;
  static const MaterialPalette& standard();
  // smooth quartz, stone, birch planks, smooth stone and glass;
  static const MaterialPalette& modernBright();
  // deepslate bricks, iron block, stone, deepslate tiles and tinted glass.
  static const MaterialPalette& industrialDark();
};

}  // namespace Tessaria
