/*
 * Maps a block state string, with the face and catalog entry where they matter, to at most one
 * multiply colour, using fixed colours and name tests and keeping no state between calls. Control
 * enters through faceTint, which tries redstone wire, stems, stained glass and plants in that
 * order and stops at the first colour found. The plant step is itself an ordered chain of
 * exclusions, exact names and broad word matches, so moving one test can recolour names that later
 * tests catch. An empty optional means the face gets no tint. The yes-or-no checks compare names,
 * one of them with the face as well, and the water check also serves the plant step.
 */
#include "meshing/materials/face_tints.hpp"

#include <algorithm>
#include <array>

#include "core/block_id.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Materials {

namespace {

using Shapes::plainBlockName;
using Shapes::readStateInteger;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Matches whole names, unlike contains: a list with "azalea" in it does not cover
// "flowering_azalea", which needs its own element.
template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr Tint grassColor{106, 166, 73, 255};
constexpr Tint fernColor{124, 189, 107, 255};
constexpr Tint waterColor{72, 116, 255, 255};

// The namespaced name is water, a bubble column or ends in "_water".
bool isWaterName(std::string_view full) {
  return full == "minecraft:water" || full == "minecraft:bubble_column" || full.ends_with("_water");
}

// Dropped by whole name before the word matching in plantTint. Without this, "rose_bush" with a
// tinted catalog entry would match the word "bush" and turn green.
constexpr std::array<std::string_view, 15> untintedPlants{"lilac",
                                                          "rose_bush",
                                                          "peony",
                                                          "sunflower",
                                                          "red_shrub",
                                                          "cactus_flower",
                                                          "azalea",
                                                          "flowering_azalea",
                                                          "hanging_roots",
                                                          "pale_hanging_moss",
                                                          "fire",
                                                          "soul_fire",
                                                          "firefly_bush",
                                                          "open_eyeblossom",
                                                          "closed_eyeblossom"};

// Names holding "leaves" or "vine" are eligible in plantTint even without a catalog entry, so
// "cherry_leaves" or "cave_vines" would come out in grassColor if they were not listed here.
constexpr std::array<std::string_view, 15> untintedVinesAndLeaves{"potted_open_eyeblossom",
                                                                  "potted_closed_eyeblossom",
                                                                  "twisting_vines",
                                                                  "twisting_vines_plant",
                                                                  "cave_vines",
                                                                  "cave_vines_plant",
                                                                  "weeping_vines",
                                                                  "weeping_vines_plant",
                                                                  "cherry_leaves",
                                                                  "pale_oak_leaves",
                                                                  "orange_poplar_leaves",
                                                                  "red_poplar_leaves",
                                                                  "yellow_poplar_leaves",
                                                                  "azalea_leaves",
                                                                  "flowering_azalea_leaves"};

}  // namespace

std::optional<Tint> redstoneWireTint(std::string_view state) {
  if (plainBlockName(state) != "redstone_wire") return std::nullopt;
  // A state without the property compares unequal to "0" too, so plain wire gets no tint here.
  if (blockStateValue("preview_tint", state) != "0") return std::nullopt;
  const auto power = readStateInteger(blockStateValue("power", state).value_or("0"));
  // These starting values stand for power 0 and also for a power that is negative or not a number:
  // red is then 0.3 × 255 = 76.5, cut to 76.
  float f = 0;
  float c = 0.3F;
  if (power && *power >= 0) {
    // Powers above 15 count as 15, which keeps f within 0 to 1 and red at no more than 255.
    f = static_cast<float>(std::min(*power, 15L)) / 15.0F;
    c = *power > 0 ? 0.4F : 0.3F;
  }
  // Clamps before scaling, because the green and blue polynomials go below zero for weak power.
  const auto unit = [](float value) {
    if (value < 0) return 0.0F;
    if (value >= 1) return 255.0F;
    return value * 255.0F;
  };
  const float red = (0.6F * f + c) * 255.0F;
  // At power 14, f is about 0.933, so green is (0.7 × 0.871 - 0.5) × 255, just under 28, and
  // becomes 27. Blue stays 0 at every power, since 0.6 × f × f never reaches 0.7.
  const float green = unit(0.7F * f * f - 0.5F);
  const float blue = unit(0.6F * f * f - 0.7F);
  // The casts cut fractions off and do not round; the expected colours in the tests depend on
  // that.
  return Tint{static_cast<std::int64_t>(red), static_cast<std::int64_t>(green),
              static_cast<std::int64_t>(blue), 255};
}

std::optional<Tint> stemTint(std::string_view state) {
  const std::string_view base = plainBlockName(state);
  if (base == "melon_stem" || base == "pumpkin_stem") {
    const auto age = readStateInteger(blockStateValue("age", state).value_or("0"));
    // A missing, unreadable or negative age counts as 0 and anything above 7 as 7, so the channels
    // below stay within a byte. Age 3 gives 96, 231, 12; age 7 gives 224, 199, 28, the same colour
    // as the attached stems.
    const std::int64_t a = age && *age > 0 ? std::min(*age, 7L) : 0;
    return Tint{32 * a, 255 - 8 * a, 4 * a, 255};
  }
  if (base == "attached_melon_stem" || base == "attached_pumpkin_stem")
    return Tint{224, 199, 28, 255};
  return std::nullopt;
}

std::optional<Tint> plantTint(std::string_view state, std::optional<VoxelFace> face,
                              const BlockCatalogEntry* entry) {
  // faceTint has already tried stems, but this function is also callable directly and must give
  // them the same colour.
  if (auto stem = stemTint(state)) return stem;
  const std::string_view base = plainBlockName(state);
  if (isCrossPlantFlower(base)) return std::nullopt;
  // Has to come before the word matching, which would give "fern" and "tall_grass" the grassColor.
  if (base == "fern" || base == "large_fern" || base == "tall_grass" || base == "bush")
    return fernColor;
  // These get a colour only when the state itself asks for it with "preview_tint" "1"; a missing
  // property means none.
  if (base == "pink_petals" || base == "wildflowers") {
    if (blockStateValue("preview_tint", state) == "1") return fernColor;
    return std::nullopt;
  }
  if (isOneOf(base, untintedPlants)) return std::nullopt;
  if (base == "leaf_litter") return Tint{92, 60, 50, 255};
  if (isOneOf(base, untintedVinesAndLeaves)) return std::nullopt;
  // "seagrass" contains "grass", so a tinted catalog entry would otherwise lead it to grassColor
  // below.
  if (contains(base, "moss") || contains(base, "kelp") || contains(base, "seagrass"))
    return std::nullopt;
  if (isWaterOrBubbleColumn(state)) return waterColor;
  if (base == "spruce_leaves") return Tint{97, 153, 97, 255};
  // Decides only whether a colour is possible. A tinted entry opens the way for any name, but the
  // name must still hold one of the words further down, so a tinted "stone" ends with none.
  const bool eligible = (entry != nullptr && isSet(entry->tinted)) || base == "grass_block" ||
                        base == "short_grass" || base == "tall_grass" || contains(base, "fern") ||
                        contains(base, "leaves") || contains(base, "vine") || base == "lily_pad" ||
                        base == "sugar_cane";
  // "short_dry_grass" with a tinted entry is eligible and contains "grass", so it has to be
  // stopped here.
  if (!eligible || contains(base, "dry_grass")) return std::nullopt;
  if (base == "grass_block") {
    // Only the top is coloured. An absent face differs from py and gives none, while a missing
    // "snowy" counts as not snowy.
    if (face == VoxelFace::py && blockStateValue("snowy", state) != "true")
      return Tint{123, 173, 73, 255};
    return std::nullopt;
  }
  for (const std::string_view word :
       {"grass", "fern", "leaves", "vine", "lily_pad", "bush", "sugar_cane"}) {
    if (contains(base, word)) return grassColor;
  }
  return std::nullopt;
}

std::optional<Tint> stainedGlassColor(std::string_view state, const BlockCatalogEntry* entry) {
  // Tests the end of the name, so a name ending in "_stained_glass_pane" is not matched.
  if (!plainBlockName(state).ends_with("_stained_glass")) return std::nullopt;
  if (entry == nullptr || !entry->avgColor) return std::nullopt;
  const Tint& average = *entry->avgColor;
  // With the plain glass texture, alpha 255 makes the division below return each channel
  // unchanged. Otherwise the average's own alpha is used, raised to at least 1 so that it can
  // divide.
  const int alpha = blockStateValue("preview_texture", state) == "glass"
                        ? 255
                        : static_cast<int>(std::clamp<std::int64_t>(average.a, 1, 255));
  const auto channel = [alpha](std::int64_t value) {
    return static_cast<std::int64_t>(
        unpremultiplyChannel(static_cast<int>(std::clamp<std::int64_t>(value, 0, 255)), alpha));
  };
  return Tint{channel(average.r), channel(average.g), channel(average.b), 255};
}

std::optional<Tint> faceTint(std::string_view state, std::optional<VoxelFace> face,
                             const BlockCatalogEntry* entry, TintSwitches switches) {
  // Wire and stems come before the switches and therefore keep their colours even when both
  // switches are off.
  if (auto wire = redstoneWireTint(state)) return wire;
  if (auto stem = stemTint(state)) return stem;
  if (switches.stainedGlassTint) {
    if (auto glass = stainedGlassColor(state, entry)) return glass;
  }
  if (switches.biomeTint) return plantTint(state, face, entry);
  return std::nullopt;
}

bool needsHardAlphaMask(std::string_view state) {
  // The namespace and properties must be gone first, because isCakeBlock compares bare names.
  const std::string_view base = plainBlockName(state);
  return base == "cactus_flower" || base == "sculk_sensor" || base == "calibrated_sculk_sensor" ||
         isCakeBlock(base);
}

bool isSpecialFaceTextureBlock(std::string_view state, std::optional<VoxelFace> face) {
  const std::string_view base = plainBlockName(state);
  // The eggs count on every face and also when no face is given; the blocks below count only on
  // py.
  if (base == "turtle_egg" || base == "sniffer_egg") return true;
  if (face != VoxelFace::py) return false;
  return base == "sculk_sensor" || base == "calibrated_sculk_sensor" ||
         base == "enchanting_table" || base == "end_portal_frame" || base == "ender_chest";
}

bool isCakeBlock(std::string_view base) noexcept {
  return base == "cake" || base == "candle_cake" || base.ends_with("_candle_cake");
}

bool isWaterOrBubbleColumn(std::string_view state) {
  // The lookup needs the namespaced form, since isWaterName compares against "minecraft:water" in
  // full.
  return isWaterName(canonicalBlockName(state));
}

int unpremultiplyChannel(int value, int alpha) noexcept {
  if (alpha < 1) alpha = 1;
  // Adding half the alpha rounds to nearest: 100 at alpha 128 is (25500 + 64) / 128 = 199. The cap
  // handles a value larger than its alpha: 200 at alpha 100 would give 510.
  return std::min((value * 255 + alpha / 2) / alpha, 255);
}

}  // namespace Tessaria::Materials
