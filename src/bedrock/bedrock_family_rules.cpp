/*
 * Holds the translation rules for block families whose Java and Bedrock states do not pair up one
 * to one: huge mushrooms, kelp-like columns, cave vines, leaves and doors. Most rules build a
 * candidate Bedrock text from the Java properties and give an entry only if a table passed by the
 * caller contains it, so an impossible age or bit value ends as no result. Mushrooms run both
 * ways: a preview state may carry a marker with the source block and bits, and the export rule
 * takes that marker apart again. The remaining functions sort block names into groups.
 */
#include "bedrock/bedrock_family_rules.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>

namespace Tessaria {
namespace {

std::string finish(std::string_view name, const BlockStateProperties& properties) {
  std::string text = formatBlockState(name, properties);
  addDefaultNamespace(text);
  return text;
}

// The array size must match the list. A spare slot would hold an empty view, and an empty block
// name would then count as a button. A name added here also becomes a redstone component, because
// that set is seeded from this array.
constexpr std::array<std::string_view, 16> buttonNames{"minecraft:acacia_button",
                                                       "minecraft:bamboo_button",
                                                       "minecraft:birch_button",
                                                       "minecraft:cherry_button",
                                                       "minecraft:crimson_button",
                                                       "minecraft:dark_oak_button",
                                                       "minecraft:jungle_button",
                                                       "minecraft:mangrove_button",
                                                       "minecraft:oak_button",
                                                       "minecraft:pale_oak_button",
                                                       "minecraft:polished_blackstone_button",
                                                       "minecraft:poplar_button",
                                                       "minecraft:spruce_button",
                                                       "minecraft:stone_button",
                                                       "minecraft:warped_button",
                                                       "minecraft:wooden_button"};

const std::unordered_set<std::string_view>& redstoneComponentNames() {
  static const std::unordered_set<std::string_view> names = [] {
    std::unordered_set<std::string_view> set(buttonNames.begin(), buttonNames.end());
    set.insert({"minecraft:lever", "minecraft:powered_repeater", "minecraft:unpowered_repeater",
                "minecraft:powered_comparator", "minecraft:unpowered_comparator",
                "minecraft:daylight_detector", "minecraft:daylight_detector_inverted"});
    return set;
  }();
  return names;
}

}  // namespace

const std::unordered_set<std::string_view>& hugeMushroomBlockNames() {
  static const std::unordered_set<std::string_view> names{
      "minecraft:brown_mushroom_block", "minecraft:red_mushroom_block", "minecraft:mushroom_stem"};
  return names;
}

std::optional<std::size_t> lastIndexOfCharacter(char character, std::string_view text) noexcept {
  const std::size_t position = text.rfind(character);
  if (position == std::string_view::npos) return std::nullopt;
  return position;
}

// Turns the bit value of a huge mushroom block into six face flags. Where the flags and the output
// name alone would not tell which bits they came from, a marker property records the source, such
// as "brown_mushroom_block_12".
std::optional<std::string> previewMushroomState(std::string_view bedrockState) {
  const std::optional<std::string_view> bitsText =
      blockStateValue("huge_mushroom_bits", bedrockState);
  if (!bitsText || bitsText->empty() || bitsText->size() > 2) return std::nullopt;
  int bits = 0;
  const auto [end, error] =
      std::from_chars(bitsText->data(), bitsText->data() + bitsText->size(), bits);
  // Requires the plain decimal spelling of 0 to 15. "07" parses as 7 but is refused because 7 is
  // written "7", and "1x" is refused because the parse stops early.
  if (error != std::errc() || end != bitsText->data() + bitsText->size() || bits < 0 || bits > 15 ||
      std::to_string(bits) != *bitsText) {
    return std::nullopt;
  }

  const std::string name = canonicalBlockName(bedrockState);
  bool up = false, down = false, north = false, east = false, south = false, west = false;
  bool marker = false;
  std::string outputName = name;
  const auto sides = [&] { north = east = south = west = true; };
  const auto all = [&] { up = down = north = east = south = west = true; };
  if (name == "minecraft:brown_mushroom_block" || name == "minecraft:red_mushroom_block") {
    // Values 1 to 9 form a 3 × 3 grid seen from above, rows from north to south and columns from
    // west to east. 1 shows up, north and west, 5 shows up alone, and 9 shows up, south and east.
    if (bits >= 1 && bits <= 9) {
      up = true;
      north = bits <= 3;
      south = bits >= 7;
      east = bits % 3 == 0;
      west = bits % 3 == 1;
    } else if (bits == 10) {
      // A cap block with value 10 looks the same as a stem with value 10, name included. The
      // marker tells them apart, and the stem itself goes without one.
      sides();
      outputName = "minecraft:mushroom_stem";
      marker = true;
    } else if (bits >= 11 && bits <= 13) {
      // No face is set, exactly as for value 0. The marker keeps 11, 12 and 13 distinct from it
      // and from each other.
      marker = true;
    } else if (bits == 14) {
      all();
    } else if (bits == 15) {
      // Same look as a stem with value 15, which is the unmarked one of the two.
      all();
      outputName = "minecraft:mushroom_stem";
      marker = true;
    }
  } else if (name == "minecraft:mushroom_stem") {
    if (bits == 10) {
      sides();
    } else {
      all();
      // Stem values other than 10 show all six faces, so all of them but 15 need the marker to be
      // told apart.
      marker = bits != 15;
    }
  } else {
    return std::nullopt;
  }

  const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  BlockStateProperties faces{{"up", flag(up)},     {"down", flag(down)},   {"north", flag(north)},
                             {"east", flag(east)}, {"south", flag(south)}, {"west", flag(west)}};
  if (marker) {
    std::string_view bare = name;
    // 10 is the length of "minecraft:".
    if (bare.starts_with("minecraft:")) bare.remove_prefix(10);
    faces[std::string(bedrockMushroomMarker)] = std::string(bare) + "_" + std::string(*bitsText);
  }
  return formatBlockState(outputName, faces);
}

bool isBedrockButton(std::string_view blockName) noexcept {
  return std::find(buttonNames.begin(), buttonNames.end(), blockName) != buttonNames.end();
}

bool isBedrockRedstoneComponent(std::string_view blockName) {
  return redstoneComponentNames().contains(blockName);
}

bool isTrapdoor(std::string_view blockName) noexcept {
  // "minecraft:trapdoor" needs its own test because a colon, not an underscore, stands before its
  // last word. Names from other namespaces are refused.
  return blockName == "minecraft:trapdoor" ||
         (blockName.starts_with("minecraft:") && blockName.ends_with("_trapdoor"));
}

bool isLeaves(std::string_view blockName) noexcept {
  return blockName.starts_with("minecraft:") &&
         (blockName.ends_with("_leaves") || blockName == "minecraft:azalea_leaves_flowered");
}

// Kelp shows both paths. "minecraft:kelp[age=25]" becomes "minecraft:kelp[kelp_age=25]" and is
// reversible. "minecraft:kelp_plant" has no age of its own, so it takes `previewAge` or else 0,
// and is not reversible because it ends up as the same block as the head.
std::optional<BedrockStateMap::Entry> bedrockColumnPlantState(
    std::string_view javaState, std::string_view plantHeadName,
    std::optional<std::string_view> previewAge, const BedrockTextSet& nativeStates) {
  const std::string name = canonicalBlockName(javaState);
  const std::string head(plantHeadName);
  std::string age;
  bool reversible = false;
  if (name == head + "_plant") {
    age = previewAge ? std::string(*previewAge) : "0";
  } else {
    // A preview age belongs to the body alone, so a head that comes with one is refused.
    if (name != head || previewAge) return std::nullopt;
    const std::optional<std::string_view> javaAge = blockStateValue("age", javaState);
    if (!javaAge) return std::nullopt;
    age = *javaAge;
    reversible = true;
  }
  std::string_view bare = plantHeadName;
  if (bare.starts_with("minecraft:")) bare.remove_prefix(10);
  const std::string bedrock =
      withDefaultNamespace(head + "[" + std::string(bare) + "_age=" + age + "]");
  // Refuses ages the Bedrock block does not have, as the age text is copied without a check of its
  // range.
  if (!nativeStates.contains(bedrock)) return std::nullopt;
  // Kelp is the one plant here that is entered as holding water.
  return BedrockStateMap::Entry{BlockID(bedrock), plantHeadName == "minecraft:kelp", reversible,
                                true};
}

// Berries decide the Bedrock name. With berries, body and head have separate names; without them,
// both become "minecraft:cave_vines".
std::optional<BedrockStateMap::Entry> bedrockCaveVinesState(
    std::string_view javaState, std::optional<std::string_view> previewAge,
    const BedrockTextSet& nativeStates) {
  const std::string name = canonicalBlockName(javaState);
  const bool isBody = name == "minecraft:cave_vines_plant";
  if (!isBody && name != "minecraft:cave_vines") return std::nullopt;
  const std::optional<std::string_view> berries = blockStateValue("berries", javaState);
  if (!berries || (*berries != "true" && *berries != "false")) return std::nullopt;
  const bool hasBerries = *berries == "true";
  std::string bedrockName;
  std::string age;
  if (isBody) {
    bedrockName = hasBerries ? "minecraft:cave_vines_body_with_berries" : "minecraft:cave_vines";
    age = previewAge ? std::string(*previewAge) : "0";
  } else {
    if (previewAge) return std::nullopt;
    bedrockName = hasBerries ? "minecraft:cave_vines_head_with_berries" : "minecraft:cave_vines";
    const std::optional<std::string_view> javaAge = blockStateValue("age", javaState);
    if (!javaAge) return std::nullopt;
    age = *javaAge;
  }
  const std::string bedrock = bedrockName + "[growing_plant_age=" + age + "]";
  if (!nativeStates.contains(bedrock)) return std::nullopt;
  // A body without berries shares its Bedrock block with the head, so the way back is left to the
  // head and this entry is marked as not reversible.
  return BedrockStateMap::Entry{BlockID(bedrock), false, !(isBody && !hasBerries), true};
}

std::optional<BedrockStateMap::Entry> bedrockMushroomState(
    std::string_view javaState, std::optional<std::string_view> marker,
    const BedrockTextMap<BedrockStateMap::Entry>& forward, const BedrockTextMap<BlockID>& dry) {
  if (marker) {
    // Block names contain underscores themselves, so the split is at the last one:
    // "red_mushroom_block_12" gives "red_mushroom_block" and "12".
    const std::optional<std::size_t> split = lastIndexOfCharacter('_', *marker);
    if (!split) return std::nullopt;
    const std::string block = "minecraft:" + std::string(marker->substr(0, *split));
    if (!hugeMushroomBlockNames().contains(block)) return std::nullopt;
    const std::string bedrock =
        finish(block, {{"huge_mushroom_bits", std::string(marker->substr(*split + 1))}});
    BlockStateProperties properties = parseBlockStateProperties(javaState);
    // Puts the marker back among the properties to rebuild the full preview text. The marker is
    // accepted only if `dry` maps its Bedrock state to exactly this text, so a marker on a block
    // with other faces gives no result.
    properties[std::string(bedrockMushroomMarker)] = std::string(*marker);
    const std::string java = finish(canonicalBlockName(javaState), properties);
    const auto found = dry.find(bedrock);
    if (found == dry.end() || found->second.raw() != java) return std::nullopt;
    return BedrockStateMap::Entry{BlockID(bedrock), false, true, true};
  }
  // Without a marker the Java text must itself be a key of `forward`, and its entry must be
  // exportable.
  const auto found = forward.find(javaState);
  if (found == forward.end() || !found->second.exportable) return std::nullopt;
  return found->second;
}

std::optional<BedrockStateMap::Entry> bedrockLeavesState(std::string_view bedrockState, bool water,
                                                         const BedrockTextSet& nativeStates) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!isLeaves(name)) return std::nullopt;
  BlockStateProperties properties = parseBlockStateProperties(bedrockState);
  // Sets the bit whether it was false, true or absent; the other properties stay. The lookup that
  // follows refuses a text that is not a complete native state.
  properties["update_bit"] = "true";
  const std::string updated = finish(name, properties);
  if (!nativeStates.contains(updated)) return std::nullopt;
  return BedrockStateMap::Entry{BlockID(updated), water, true, true};
}

// Gives the state of `half` with the properties the other half decides. A lower half takes its
// hinge from the upper one; an upper half takes facing and open from the lower one. Everything
// else, "half" included, stays as `half` had it.
std::optional<std::string> mergeDoorHalves(std::string_view half, std::string_view otherHalf) {
  const std::string name = canonicalBlockName(half);
  // The underscore keeps trapdoors out: "minecraft:oak_trapdoor" does not end in "_door".
  if (!name.ends_with("_door") || canonicalBlockName(otherHalf) != name) return std::nullopt;
  BlockStateProperties properties = parseBlockStateProperties(half);
  const BlockStateProperties other = parseBlockStateProperties(otherHalf);
  const auto own = properties.find("half");
  const auto theirs = other.find("half");
  if (own == properties.end() || theirs == other.end()) return std::nullopt;
  if (own->second == "lower" && theirs->second == "upper") {
    const auto hinge = other.find("hinge");
    if (hinge == other.end()) return std::nullopt;
    properties["hinge"] = hinge->second;
  } else if (own->second == "upper" && theirs->second == "lower") {
    const auto facing = other.find("facing");
    const auto open = other.find("open");
    if (facing == other.end() || open == other.end()) return std::nullopt;
    properties["facing"] = facing->second;
    properties["open"] = open->second;
  } else {
    // Two lower or two upper halves do not make a door.
    return std::nullopt;
  }
  return finish(name, properties);
}

}  // namespace Tessaria
