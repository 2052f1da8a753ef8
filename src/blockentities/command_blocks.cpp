/*
 * Builds the blank compounds of command blocks and structure blocks, and tells whether a compound
 * read from a world is still blank. The block state is parsed strictly into a kind or type, which
 * a builder turns into a compound at a given position. The isDefault functions call the same
 * builder at the world compound's own position and compare the encoded results. So a change to any
 * entry in a builder also changes which world blocks count as default. Structure block types are
 * also mapped to a Java preview state.
 */
#include "blockentities/command_blocks.hpp"

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/compound_rules.hpp"
#include "core/block_id.hpp"

namespace Tessaria {

namespace {

// The order must follow the enum, whose number serves as the index here and is also stored as
// "data" by structureBlockTypeIndex.
constexpr std::array<std::string_view, 6> structureBlockTypeNames{"data",   "save",    "load",
                                                                  "corner", "invalid", "export"};

bool isFacingDirection(std::string_view value) {
  // Exactly one digit from 0 to 5, so "6", "05" and an empty value all fail.
  return value.size() == 1 && value[0] >= '0' && value[0] <= '5';
}

// A copy of a world compound at its own position, for comparison with a blank compound: "x", "y"
// and "z" must be ints, and "BlockEntityVersion", which the game adds, is dropped when it is the
// int 0. None when the compound cannot be blank.
std::optional<JavaNBTCompound> comparableWorldCompound(const JavaNBTCompound& compound,
                                                       V3i& position) {
  const auto x = compound.intValue("x");
  const auto y = compound.intValue("y");
  const auto z = compound.intValue("z");
  if (!x || !y || !z) return std::nullopt;
  // Filled before the version check, so it can be set even when the result is none; callers must
  // test the result first.
  position = {*x, *y, *z};
  if (!isAbsentOrInt(compound, "BlockEntityVersion", 0)) return std::nullopt;
  // Editing a copy leaves the caller's compound as it was.
  JavaNBTCompound copy = compound;
  copy.erase("BlockEntityVersion");
  return copy;
}

}  // namespace

std::optional<BedrockCommandBlockKind> bedrockCommandBlockKind(std::string_view bedrockState) {
  const auto mode = commandBlockKinds().find(canonicalBlockName(bedrockState));
  if (mode == commandBlockKinds().end()) return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(bedrockState);
  // Exactly two properties, both looked up by name below, leave no room for an unknown third one.
  if (properties.size() != 2) return std::nullopt;
  const auto facing = properties.find("facing_direction");
  const auto conditional = properties.find("conditional_bit");
  // The facing is checked but not returned, as the compound does not store it.
  if (facing == properties.end() || !isFacingDirection(facing->second)) return std::nullopt;
  if (conditional == properties.end() ||
      (conditional->second != "true" && conditional->second != "false")) {
    return std::nullopt;
  }
  return BedrockCommandBlockKind{mode->second, conditional->second == "true"};
}

JavaNBTCompound bedrockCommandBlockCompound(const V3i& position,
                                            const BedrockCommandBlockKind& kind) {
  JavaNBTCompound c;
  setBlockEntityPosition(c, position);
  c.set("id", JavaNBT::ofString("CommandBlock"));
  c.set("isMovable", JavaNBT::ofByte(1));
  c.set("Command", JavaNBT::ofString(""));
  c.set("CustomName", JavaNBT::ofString(""));
  c.set("Version", JavaNBT::ofInt(52));
  // The mode comes from the block's name through commandBlockKinds, not from a property.
  c.set("LPCommandMode", JavaNBT::ofInt(kind.mode));
  // The comparison covers key names as well as values, so this key must keep its exact spelling.
  c.set("LPCondionalMode", JavaNBT::ofByte(kind.conditional ? 1 : 0));
  c.set("LPRedstoneMode", JavaNBT::ofByte(1));
  c.set("powered", JavaNBT::ofByte(0));
  c.set("auto", JavaNBT::ofByte(0));
  c.set("conditionMet", JavaNBT::ofByte(0));
  c.set("TickDelay", JavaNBT::ofInt(0));
  c.set("ExecuteOnFirstTick", JavaNBT::ofByte(0));
  c.set("TrackOutput", JavaNBT::ofByte(1));
  c.set("SuccessCount", JavaNBT::ofInt(0));
  c.set("LastExecution", JavaNBT::ofLong(0));
  c.set("LastOutput", JavaNBT::ofString(""));
  // An empty list still carries an element type, which is part of its encoding.
  c.set("LastOutputParams", JavaNBT::ofList(NBTTag::string, {}));
  return c;
}

bool isDefaultCommandBlockCompound(const JavaNBTCompound& compound,
                                   const BedrockCommandBlockKind& kind) {
  V3i position;
  std::optional<JavaNBTCompound> copy = comparableWorldCompound(compound, position);
  if (!copy) return false;
  // An empty list may be stored with element tag 0 instead of the string tag. Both hold nothing
  // but encode differently, so the copy gets the builder's form before comparing. A list with
  // elements is left alone and makes the comparison fail.
  if (JavaNBT* params = copy->find("LastOutputParams"); params != nullptr && params->listValue() &&
                                                        params->listValue()->empty() &&
                                                        params->listElementTag() == 0) {
    *params = JavaNBT::ofList(NBTTag::string, {});
  }
  // The expected compound uses the position just read, so coordinates cannot cause a mismatch; a
  // stored mode that differs from the kind does.
  return sameEncodedCompound(*copy, bedrockCommandBlockCompound(position, kind));
}

std::string_view rawValue(BedrockStructureBlockType type) noexcept {
  return structureBlockTypeNames[static_cast<std::size_t>(type)];
}

std::optional<BedrockStructureBlockType> bedrockStructureBlockTypeFromRawValue(
    std::string_view text) noexcept {
  return caseWithRawValue(allBedrockStructureBlockTypes, text);
}

std::int32_t structureBlockTypeIndex(BedrockStructureBlockType type) noexcept {
  return static_cast<std::int32_t>(type);
}

std::optional<BedrockStructureBlockType> bedrockStructureBlockType(std::string_view bedrockState) {
  if (canonicalBlockName(bedrockState) != "minecraft:structure_block") return std::nullopt;
  const BlockStateProperties properties = parseBlockStateProperties(bedrockState);
  // The type must be the only property; any second one makes the result none.
  if (properties.size() != 1) return std::nullopt;
  const auto type = properties.find("structure_block_type");
  if (type == properties.end()) return std::nullopt;
  // The text "invalid" is a known type and is returned as such, while an unknown text gives none.
  return bedrockStructureBlockTypeFromRawValue(type->second);
}

JavaNBTCompound bedrockStructureBlockCompound(const V3i& position, BedrockStructureBlockType type) {
  // The invalid type has no blank compound, so callers must rule it out before building.
  if (type == BedrockStructureBlockType::invalid) throw MinecraftNBTError::malformed();
  JavaNBTCompound c;
  setBlockEntityPosition(c, position);
  c.set("id", JavaNBT::ofString("StructureBlock"));
  // Stored as the enum's number, so "load" becomes 2.
  c.set("data", JavaNBT::ofInt(structureBlockTypeIndex(type)));
  c.set("structureName", JavaNBT::ofString(""));
  c.set("dataField", JavaNBT::ofString(""));
  c.set("isMovable", JavaNBT::ofByte(1));
  c.set("xStructureOffset", JavaNBT::ofInt(0));
  c.set("yStructureOffset", JavaNBT::ofInt(1));
  c.set("zStructureOffset", JavaNBT::ofInt(0));
  c.set("xStructureSize", JavaNBT::ofInt(0));
  c.set("yStructureSize", JavaNBT::ofInt(0));
  c.set("zStructureSize", JavaNBT::ofInt(0));
  // The number types matter as much as the values: 100 stored as an int would not encode the same
  // and would no longer match.
  c.set("integrity", JavaNBT::ofFloat(100.0F));
  c.set("seed", JavaNBT::ofLong(0));
  c.set("rotation", JavaNBT::ofByte(0));
  c.set("mirror", JavaNBT::ofByte(0));
  c.set("includePlayers", JavaNBT::ofByte(0));
  c.set("ignoreEntities", JavaNBT::ofByte(1));
  c.set("showBoundingBox", JavaNBT::ofByte(1));
  c.set("isPowered", JavaNBT::ofByte(0));
  c.set("redstoneSaveMode", JavaNBT::ofInt(0));
  c.set("removeBlocks", JavaNBT::ofByte(0));
  c.set("animationMode", JavaNBT::ofByte(0));
  c.set("animationSeconds", JavaNBT::ofFloat(0.0F));
  return c;
}

bool isDefaultStructureBlockCompound(const JavaNBTCompound& compound,
                                     BedrockStructureBlockType type) {
  // Tested first because the builder throws for this type, whereas this question should simply be
  // answered with false.
  if (type == BedrockStructureBlockType::invalid) return false;
  V3i position;
  const std::optional<JavaNBTCompound> copy = comparableWorldCompound(compound, position);
  // The builder runs only if a copy exists, so it never sees an unfilled position.
  return copy && sameEncodedCompound(*copy, bedrockStructureBlockCompound(position, type));
}

std::string javaStructureBlockState(std::optional<BedrockStructureBlockType> type) {
  // The inventory marker is set whatever the type, even when there is none.
  BlockStateProperties properties{{"preview_bedrock_inventory_unknown", "true"}};
  // Data, save, load and corner pass through under their own names; "corner" gives mode=corner and
  // no structure mode marker.
  if (type && *type != BedrockStructureBlockType::invalid &&
      *type != BedrockStructureBlockType::export_) {
    properties["mode"] = std::string(rawValue(*type));
  } else if (type == BedrockStructureBlockType::export_) {
    // Export is shown as "save", with the extra property keeping it distinct from a real save
    // block.
    properties["mode"] = "save";
    properties["preview_bedrock_structure_mode"] = "export";
  } else {
    properties["mode"] = "data";
    properties["preview_bedrock_structure_mode"] = "invalid";
  }
  return formatPreviewState("minecraft:structure_block", properties);
}

}  // namespace Tessaria
