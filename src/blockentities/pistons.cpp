/*
 * Recognises either half of an extended piston from its block state text and works out the other
 * half. A Bedrock base or arm state is reduced to its kind and facing digit, and from these two
 * the pair is rebuilt, so both halves yield the same pair. The pair then takes the Java state of
 * one part and answers with the opposite part, adding the step between them, which is reversed
 * when the start is the head. Two name tests beside it tell pistons and moving blocks apart.
 */
#include "blockentities/pistons.hpp"

#include <array>
#include <string>

#include "blockentities/block_entity_kinds.hpp"
#include "core/direction.hpp"

namespace Tessaria {

namespace {

// Where the arm stands from a piston, by its "facing_direction" 0 to 5: the horizontal ones are
// the opposites of the usual order.
constexpr std::array<Direction, 6> armDirections{Direction::down,  Direction::up,
                                                 Direction::south, Direction::north,
                                                 Direction::east,  Direction::west};

constexpr std::string_view stickyArm = "minecraft:sticky_piston_arm_collision";
constexpr std::string_view arm = "minecraft:piston_arm_collision";

}  // namespace

std::optional<BedrockPistonPair> BedrockPistonPair::fromBlock(std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  // The kind is settled here once and later picks both names of the pair, so a base and an arm of
  // different kinds cannot be mixed.
  const bool sticky = name == "minecraft:sticky_piston" || name == stickyArm;
  if (!sticky && name != "minecraft:piston" && name != arm) return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(bedrockState);
  // A state with a second property, such as "extended", is refused even when its facing is valid.
  if (properties.size() != 1) return std::nullopt;
  const auto facing = properties.find("facing_direction");
  if (facing == properties.end()) return std::nullopt;
  // Only the printed form of a number 0 to 5 is that number: one digit.
  const std::string& value = facing->second;
  if (value.size() != 1 || value[0] < '0' || value[0] > '5') return std::nullopt;

  // BlockID puts "minecraft:" in front of a text without ":", as every partner state needs.
  const std::string suffix = "[facing_direction=" + value + "]";
  const std::string_view baseName =
      rawValue(sticky ? BedrockEntityBlockKind::stickyPiston : BedrockEntityBlockKind::piston);
  // The digit is an index: '2' minus '0' is 2, which gives south and the offset {0, 0, 1}.
  return BedrockPistonPair{
      BlockID(std::string(baseName) + suffix),
      BlockID(std::string(sticky ? stickyArm : arm) + suffix),
      directionOffset(armDirections[static_cast<std::size_t>(value[0] - '0')])};
}

std::optional<BedrockPistonPartner> BedrockPistonPair::javaPartner(
    std::string_view javaState) const {
  const std::optional<std::string_view> facing = blockStateValue("facing", javaState);
  if (!facing) return std::nullopt;
  const std::string name = canonicalBlockName(javaState);
  if (name == "minecraft:piston_head") {
    // An absent "short" also compares unequal to "false", so such a head gives none.
    if (blockStateValue("short", javaState) != "false") return std::nullopt;
    const std::string base = canonicalBlockName(this->base.raw()) +
                             "[extended=true,facing=" + std::string(*facing) + "]";
    // From the head the way back is the reversed step: a pair with offset {1, 0, 0} answers {-1,
    // 0, 0}.
    return BedrockPistonPartner{{-offset.x, -offset.y, -offset.z}, BlockID(base)};
  }
  if (name != canonicalBlockName(this->base.raw())) return std::nullopt;
  if (blockStateValue("extended", javaState) != "true") return std::nullopt;
  // Here `head` is still the member; the local text of the same name begins only on the next line.
  const std::string_view type = canonicalBlockName(head.raw()) == stickyArm ? "sticky" : "normal";
  const std::string head = "minecraft:piston_head[facing=" + std::string(*facing) +
                           ",short=false,type=" + std::string(type) + "]";
  return BedrockPistonPartner{offset, BlockID(head)};
}

bool isPistonBlock(std::string_view name) noexcept {
  return name == "minecraft:piston" || name == "minecraft:sticky_piston";
}

bool isMovingBlock(std::string_view state) {
  const std::string name = canonicalBlockName(state);
  return name == "minecraft:moving_piston" || name == "minecraft:moving_block" ||
         state.find("preview_bedrock_moving_block=") != std::string_view::npos;
}

}  // namespace Tessaria
