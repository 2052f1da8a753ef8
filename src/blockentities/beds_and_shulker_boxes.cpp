/*
 * Turns bed and shulker box states into Bedrock block entity compounds, and reads colour and
 * facing back out of such compounds. The structure builder ties the bed helpers together: from a
 * foot state it derives the step to the partner and the state of the other half, then packs both
 * states and two bed compounds into one structure. Builders throw MinecraftNBTError::malformed on
 * values they can't write, while readers answer with an empty optional, so a caller can treat
 * foreign data as simply not matching.
 */
#include "blockentities/beds_and_shulker_boxes.hpp"

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "blockentities/block_state_compound.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/dye_colors.hpp"
#include "blockentities/structure_writer.hpp"
#include "core/block_id.hpp"
#include "core/direction.hpp"
#include "java/decimal_text.hpp"

namespace Tessaria {

namespace {

// Where the head lies from the foot, by "direction" 0 to 3.
constexpr std::array<Direction, 4> headDirections{Direction::south, Direction::west,
                                                  Direction::north, Direction::east};

// The range is tested on the int, before narrowing: 256 cast to a byte first would become 0 and
// pass as a valid colour. The result can therefore index dyeColorNames directly.
std::int8_t checkedColor(int colorIndex) {
  if (colorIndex < 0 || colorIndex >= static_cast<int>(dyeColorNames.size())) {
    throw MinecraftNBTError::malformed();
  }
  return static_cast<std::int8_t>(colorIndex);
}

}  // namespace

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// The position in dyeColorNames is the stored value, which makes the order of that array part of
// the data format.
const BlockTableMap<std::int8_t>& bedBlockColors() {
  static const BlockTableMap<std::int8_t> colors = [] {
    BlockTableMap<std::int8_t> map;
    for (std::size_t i = 0; i < dyeColorNames.size(); ++i) {
      map.emplace("minecraft:" + std::string(dyeColorNames[i]) + "_bed",
                  static_cast<std::int8_t>(i));
    }
    return map;
  }();
  return colors;
}

// Only the properties of `state` survive. Its block name is dropped and rebuilt from the colour
// index, so a white bed state with colour 14 comes out as "minecraft:red_bed".
std::string previewBedBlock(std::string_view state, int colorIndex, bool reproducible) {
  const std::int8_t color = checkedColor(colorIndex);
  BlockStateProperties properties = parseBlockStateProperties(state);
  setUnknownMarker(properties, "preview_bedrock_bed_unknown", reproducible);
  return formatPreviewState(
      "minecraft:" + std::string(dyeColorNames[static_cast<std::size_t>(color)]) + "_bed",
      properties);
}

std::optional<V3i> bedrockBedPartnerOffset(std::string_view bedrockState) {
  if (canonicalBlockName(bedrockState) != "minecraft:bed") return std::nullopt;
  const std::optional<std::string_view> directionText = blockStateValue("direction", bedrockState);
  // A missing "direction" and one that isn't a decimal integer both end as an empty optional, so
  // the single test below refuses either, and it also keeps the array index within 0 to 3.
  const std::optional<std::int64_t> direction =
      directionText ? readDecimalText(*directionText) : std::nullopt;
  if (!direction || *direction < 0 || *direction > 3) return std::nullopt;
  const std::optional<std::string_view> head = blockStateValue("head_piece_bit", bedrockState);
  // An empty optional differs from both literals, so a state without the bit is refused here too.
  if (head != "true" && head != "false") return std::nullopt;
  const V3i offset = directionOffset(headDirections[static_cast<std::size_t>(*direction)]);
  // The table steps from foot to head, so the head walks it backwards: direction 3 is east, {1, 0,
  // 0}, and its head answers {-1, 0, 0}.
  if (head == "true") return V3i{-offset.x, -offset.y, -offset.z};
  return offset;
}

std::string bedrockBedOtherHalf(std::string_view bedrockState) {
  BlockStateProperties properties = parseBlockStateProperties(bedrockState);
  const auto head = properties.find("head_piece_bit");
  const bool isHead = head != properties.end() && head->second == "true";
  properties.insert_or_assign("head_piece_bit", isHead ? "false" : "true");
  return formatBlockState("minecraft:bed", properties);
}

// The keys written here and those accepted by bedColorFromCompound belong together. An entry added
// here without extending the list there would make that reader refuse these compounds.
JavaNBTCompound bedrockBedCompound(int colorIndex, const V3i& position) {
  const std::int8_t color = checkedColor(colorIndex);
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("id", JavaNBT::ofString("Bed"));
  compound.set("color", JavaNBT::ofByte(color));
  compound.set("isMovable", JavaNBT::ofByte(1));
  return compound;
}

std::string bedrockBedStructure(std::string_view footState, int colorIndex) {
  // Both bits must be present and "false", since an absent value also compares unequal.
  if (blockStateValue("head_piece_bit", footState) != "false" ||
      blockStateValue("occupied_bit", footState) != "false") {
    throw MinecraftNBTError::malformed();
  }
  const std::int8_t color = checkedColor(colorIndex);
  const std::optional<V3i> offset = bedrockBedPartnerOffset(footState);
  if (!offset) throw MinecraftNBTError::malformed();

  // The offset has one horizontal component of 1 or -1 and the other 0, so the sizes are 2 and 1.
  // Direction 1 gives {-1, 0, 0}, hence sizeX 2 and sizeZ 1.
  const std::int64_t sizeX = std::abs(offset->x) + 1;
  const std::int64_t sizeZ = std::abs(offset->z) + 1;
  const std::string head = bedrockBedOtherHalf(footState);
  // The sum is the nonzero component. When it is positive, the head has the greater coordinate and
  // the foot sits at the origin; for direction 1 it is -1, so the head comes first.
  const bool footFirst = offset->x + offset->z > 0;
  std::vector<JavaNBTCompound> palette;
  palette.push_back(bedrockBlockStateCompound(footFirst ? footState : std::string_view(head)));
  palette.push_back(bedrockBlockStateCompound(footFirst ? std::string_view(head) : footState));
  palette.push_back(bedrockBlockStateCompound("minecraft:air"));

  // With only one axis longer than 1, index 0 is the origin cell and index 1 the far cell for each
  // direction. Layer 1 points both cells at the air entry, palette index 2.
  const std::array<std::int32_t, 2> layer0{0, 1};
  const std::array<std::int32_t, 2> layer1{2, 2};
  JavaNBTCompound positionData;
  // The keys are cell indices matching layer0. Both halves get the same colour, and the second
  // one's position is the far corner, for example {0, 0, 1} for direction 0.
  positionData.set("0", structureBlockEntityEntry(bedrockBedCompound(color, {0, 0, 0})));
  positionData.set("1",
                   structureBlockEntityEntry(bedrockBedCompound(color, {sizeX - 1, 0, sizeZ - 1})));
  return bedrockStructureNBT(sizeX, 1, sizeZ, std::move(palette), layer0, layer1,
                             std::move(positionData));
}

std::optional<int> bedColorFromCompound(const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "Bed") return std::nullopt;
  const std::optional<std::int8_t> color = byteInRange(compound, "color", 0, 15);
  if (!color) return std::nullopt;
  if (!hasIntPosition(compound)) return std::nullopt;
  // An extra key means refusal, because a bed rebuilt from the colour and position alone would
  // lose it.
  if (!hasOnlyKeys(compound, {"id", "color", "isMovable", "x", "y", "z", "BlockEntityVersion"})) {
    return std::nullopt;
  }
  if (!isAbsentOrByte(compound, "isMovable", 1) ||
      !isAbsentOrInt(compound, "BlockEntityVersion", 0)) {
    return std::nullopt;
  }
  return *color;
}

std::optional<int> shulkerFacing(std::string_view javaState) {
  // Only an absent "facing" falls back to "up"; a present but unknown text still goes through
  // directionNamed and yields none.
  const std::string_view facing = blockStateValue("facing", javaState).value_or("up");
  if (const std::optional<Direction> direction = directionNamed(facing)) {
    // The enumerator value is used as the facing number, so the order of Direction must stay down,
    // up, north, south, west, east.
    return static_cast<int>(*direction);
  }
  return std::nullopt;
}

JavaNBTCompound bedrockShulkerBoxCompound(const V3i& position, std::optional<int> facing) {
  if (!facing || *facing < 0 || *facing > 5) throw MinecraftNBTError::malformed();
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("id", JavaNBT::ofString("ShulkerBox"));
  compound.set("facing", JavaNBT::ofByte(static_cast<std::int8_t>(*facing)));
  compound.set("Findable", JavaNBT::ofByte(0));
  compound.set("Items", JavaNBT::ofList(NBTTag::compound, {}));
  compound.set("isMovable", JavaNBT::ofByte(1));
  return compound;
}

// Tolerant where the bed reader is strict, so a box that holds items or has further keys still
// gives its facing.
std::optional<int> shulkerFacingFromCompound(const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "ShulkerBox") return std::nullopt;
  return byteInRange(compound, "facing", 0, 5);
}

}  // namespace Tessaria
