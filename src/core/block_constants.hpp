// Block ids that several subsystems name directly, each made once on first use and then only read.
#pragma once

#include "core/block_id.hpp"

namespace tessaria {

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

}  // namespace tessaria
