// Which preview cells hold water besides their block: the name sets derived once from the 26.3
// Java state registry (waterloggable bars, copper grates, signs, statues, ...) and the
// water-filled test the dispatcher and the shape builders ask before drawing water in a block's
// cell.
#pragma once

#include <string_view>

#include "java/block_tables.hpp"

namespace Tessaria {

struct MinecraftJavaStateRegistry;

// The registry's block names that end with `suffix` and have a "waterlogged" property; empty
// without a registry. The process-wide form builds each suffix's set once and keeps it.
const BlockTableSet& waterloggableBlocks(std::string_view suffix);
BlockTableSet waterloggableBlocks(std::string_view suffix,
                                  const MinecraftJavaStateRegistry* registry);

// Process-wide sets, each built on first use from the shared registry (empty without it):
// waterloggable "_bars" blocks (the preview tables' waterloggable bars);
const BlockTableSet& waterloggableBarsBlocks();
// waterloggable blocks ending "copper_grate" (the preview tables' waterloggable copper grates);
const BlockTableSet& copperGrateBlocks();
// waterloggable "_hanging_sign" blocks;
const BlockTableSet& waterloggableHangingSignBlocks();
// blocks with both "copper_golem_pose" and "waterlogged";
const BlockTableSet& waterloggableStatueBlocks();
// blocks whose default state holds "waterlogged=true";
const BlockTableSet& defaultWaterloggedBlocks();
// standing signs: "_sign" blocks with "rotation" and "waterlogged" but without "attached" (the
// preview tables' waterloggable standing signs).
const BlockTableSet& standingSignBlocks();
// "minecraft:ladder", "minecraft:scaffolding"; "minecraft:campfire", "minecraft:soul_campfire".
const BlockTableSet& ladderAndScaffoldingBlocks();
const BlockTableSet& campfireBlocks();

// The registry forms of the derived sets above (tests, and a registry other than the shared one).
BlockTableSet waterloggableStatueBlocks(const MinecraftJavaStateRegistry* registry);
BlockTableSet defaultWaterloggedBlocks(const MinecraftJavaStateRegistry* registry);
BlockTableSet standingSignBlocks(const MinecraftJavaStateRegistry* registry);

// Whether the cell of the state holds water in the preview: kelp and kelp plants always; states
// with the Bedrock water preview or Bedrock's underwater torch; otherwise only blocks of the
// waterlogged-shape table or of the sets above (and decorated pots), by their "waterlogged"
// property ("true" exactly; the default-waterlogged blocks when it is missing), and never a
// double slab.
bool isWaterFilled(std::string_view state);

}  // namespace Tessaria
