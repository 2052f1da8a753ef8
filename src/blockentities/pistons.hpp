// Extended pistons on the Bedrock side: the base and its arm as one pair, the Java partner of
// either part, and the blocks caught in a piston movement, which are never placed.
#pragma once

#include <optional>
#include <string_view>

#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// The Java state of the other part of an extended piston and the step from the given part to it.
struct BedrockPistonPartner {
  V3i offset;
  BlockID state;

  bool operator==(const BedrockPistonPartner&) const = default;
};

// One extended piston in Bedrock terms.
struct BedrockPistonPair {
  // "minecraft:piston" or "minecraft:sticky_piston" with the one property facing_direction.
  BlockID base;
  // "minecraft:piston_arm_collision" or "minecraft:sticky_piston_arm_collision", same facing.
  BlockID head;
  // From the base to the head: one step along the facing (0 down, 1 up, 2 +z, 3 -z, 4 +x, 5 -x).
  V3i offset;

  bool operator==(const BedrockPistonPair&) const = default;

  // The pair of a Bedrock base or arm state whose only property is facing_direction, written
  // "0" to "5" exactly ("+3", "03" and "-0" give none); none for any other state.
  static std::optional<BedrockPistonPair> fromBlock(std::string_view bedrockState);

  // For the Java state of one part: the other part and where it stands. A Java head
  // ("minecraft:piston_head", short=false) gives the extended base of this pair behind it; a Java
  // base of this pair's kind with extended=true gives the full-length head in front of it. Both
  // need "facing"; anything else gives none.
  std::optional<BedrockPistonPartner> javaPartner(std::string_view javaState) const;
};

// "minecraft:piston" or "minecraft:sticky_piston".
bool isPistonBlock(std::string_view name) noexcept;

// Blocks in motion: "minecraft:moving_piston", "minecraft:moving_block", and any state whose text
// holds "preview_bedrock_moving_block=" (the preview's marker for blocks read in motion).
bool isMovingBlock(std::string_view state);

}  // namespace Tessaria
