/*
 * Holds the lookup tables for banner textures and turns one NBT pattern entry into a key such as
 * "stripe_top.red". The tables are function-local statics: each is built on its first call, once
 * even if threads race there, and is then shared by const reference. bannerPatternLayers tests an
 * entry against these tables and gives up at the first mismatch, so a key it returns always names
 * a listed pattern and a listed dye. The image check and the shared cache at the end serve the
 * composing of textures and do not touch the tables.
 */
#include "meshing/core/banner_patterns.hpp"

#include <algorithm>
#include <sstream>

#include "java/frames_and_banners.hpp"

namespace Tessaria {
namespace {

// Stream extraction skips runs of whitespace, so the trailing space that joins the adjacent string
// literals below yields no empty word.
std::vector<std::string> splitAtSpaces(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream stream{std::string(text)};
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

}  // namespace

const std::vector<std::string>& dyeColorNames() {
  // The order of the words is data here: a legacy "Color" number indexes this list directly, so
  // moving a name would recolour old banners.
  static const std::vector<std::string> names = splitAtSpaces(
      "white orange magenta light_blue yellow lime pink gray light_gray cyan purple blue brown "
      "green red black");
  return names;
}

const BlockTableSet& bannerPatternNames() {
  static const BlockTableSet names = [] {
    const auto words = splitAtSpaces(
        "base border bricks circle creeper cross curly_border diagonal_left diagonal_right "
        "diagonal_up_left diagonal_up_right flow flower globe gradient gradient_up guster "
        "half_horizontal half_horizontal_bottom half_vertical half_vertical_right mojang piglin "
        "rhombus skull small_stripes square_bottom_left square_bottom_right square_top_left "
        "square_top_right straight_cross stripe_bottom stripe_center stripe_downleft "
        "stripe_downright stripe_left stripe_middle stripe_right stripe_top triangle_bottom "
        "triangle_top triangles_bottom triangles_top");
    return BlockTableSet(words.begin(), words.end());
  }();
  return names;
}

const std::unordered_map<std::string, std::string>& bannerPatternCodesWithBase() {
  static const std::unordered_map<std::string, std::string> codes = [] {
    // Plain auto takes a copy, so adding "b" leaves the table behind bannerPatternCodes unchanged.
    auto result = bannerPatternCodes();
    result.emplace("b", "base");
    return result;
  }();
  return codes;
}

// Rows are eleven characters wide in each mask, but the row count varies from 9 (creeper) to 11
// (flower), so a reader must take the height from the vector.
const std::unordered_map<std::string, std::vector<std::string>>& bannerEmblemMasks() {
  static const std::unordered_map<std::string, std::vector<std::string>> masks{
      {"creeper",
       {"..##...##..", ".###...###.", "##.......##", "##.##.##.##", ".#.......#.", "..###.###..",
        "...#...#...", "..##.#.##..", ".##.....##."}},
      {"skull",
       {"...#####...", "..#######..", ".##.....##.", "##.##.##.##", "##.##.##.##", ".##..#..##.",
        "..#######..", "..#.#.#.#..", "...#.#.#..."}},
      {"flower",
       {".....#.....", "..#..#..#..", "...##.##...", ".###...###.", "...#.#.#...", "###.###.###",
        "...#.#.#...", ".###...###.", "...##.##...", "..#..#..#..", ".....#....."}},
      {"flow",
       {"...#####...", "..##...##..", ".##.....##.", "##..###..##", "##.##.##.##", "##.#..##.##",
        ".#...###.#.", "..#####..#.", ".......###.", "..######..."}},
      {"guster",
       {"...#####...", "..##...##..", "..#.###.#..", "...#...#...", "###########", ".##.....##.",
        "..#######..", "...##.##...", "....###....", ".....#....."}},
      {"piglin",
       {"..#.....#..", ".###...###.", "##.#####.##", ".##.....##.", "..#.##.##..", "..#.....#..",
        "..#######..", ".##.....##.", ".#.......#."}},
      {"mojang",
       {".....#.....", "....###....", "...##.##...", "..##...##..", ".##..#..##.", "##..###..##",
        ".##..#..##.", "..##...##..", "...##.##...", "....###....", ".....#....."}},
  };
  return masks;
}

std::optional<std::string> bannerPatternLayers(const JavaNBT& layer, bool modern) {
  const JavaNBTCompound* compound = layer.compoundValue();
  if (compound == nullptr) return std::nullopt;
  std::string name;
  std::string colour;
  if (modern) {
    const JavaNBT* pattern = compound->find("pattern");
    if (pattern == nullptr) return std::nullopt;
    std::string id;
    if (const auto text = pattern->stringValue()) {
      id = std::string(*text);
    } else if (const JavaNBTCompound* asset = pattern->compoundValue()) {
      // The compound form counts only through its "asset_id"; without one the layer is rejected.
      const auto assetID = asset->stringValue("asset_id");
      if (!assetID) return std::nullopt;
      id = std::string(*assetID);
    } else {
      return std::nullopt;
    }
    const auto colourText = compound->stringValue("color");
    if (!colourText) return std::nullopt;
    colour = std::string(*colourText);
    const auto& colours = dyeColorNames();
    if (std::find(colours.begin(), colours.end(), colour) == colours.end()) return std::nullopt;
    // The namespace must be filled in before the prefix test. A bare "stripe_top" becomes
    // "minecraft:stripe_top" and passes, while "othermod:stripe_top" keeps its own prefix and is
    // refused.
    addDefaultNamespace(id);
    if (!id.starts_with("minecraft:")) return std::nullopt;
    // 10 is the length of "minecraft:".
    name = id.substr(10);
  } else {
    const auto code = compound->stringValue("Pattern");
    if (!code) return std::nullopt;
    const auto& codes = bannerPatternCodesWithBase();
    const auto found = codes.find(std::string(*code));
    if (found == codes.end()) return std::nullopt;
    name = found->second;
    const JavaNBT* colourTag = compound->find("Color");
    if (colourTag == nullptr) return std::nullopt;
    const auto number = colourTag->integerValue();
    // The range is checked before the cast, since -1 as std::size_t would index far past the
    // sixteen names. 14 gives "red".
    if (!number || *number < 0 || *number > 15) return std::nullopt;
    colour = dyeColorNames()[static_cast<std::size_t>(*number)];
  }
  // Both formats meet here. For a modern entry this is the first look at the name itself, so
  // "minecraft:wave" gets this far and stops.
  if (!bannerPatternNames().contains(name)) return std::nullopt;
  return name + "." + colour;
}

std::optional<std::vector<std::uint8_t>> bannerCompositionHelper(const Image& image) {
  // The buffer length is compared as well as the dimensions, so a caller can rely on exactly
  // 16,384 bytes.
  if (image.width != 64 || image.height != 64 || image.pixels.size() != 64 * 64 * 4) {
    return std::nullopt;
  }
  return image.pixels;
}

namespace Meshing {

BannerTextureCache& bannerTextureCache() {
  // At bannerTextureCost apiece the cost limit would allow 256 textures, so the entry count of 128
  // is reached first.
  static BannerTextureCache cache(128, 4 * 1024 * 1024);
  return cache;
}

}  // namespace Meshing
}  // namespace Tessaria
