/*
 * Turns a block state text into the list of textured faces that draws it, from geometry tables
 * loaded elsewhere. The name selects an entry, brick-like stairs, slabs and walls borrowing the
 * entry of a template block, and the state's properties select a list of face indices in it. Those
 * faces are copied and refined with a fill height or other textures, and the table keeps the
 * result under a key, so the returned spans do not own their faces. Shelves take the same path
 * without refinement. A missing table, entry or property combination gives nullopt.
 */
#include "java/partial_blocks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "core/block_id.hpp"
#include "java/decimal_text.hpp"

namespace Tessaria {
namespace {

using Face = MinecraftShelfAppearance::Face;

// Collects the rows that map a block to its template shape and textures. The map serves lookups
// and the list remembers the order of adding; both are filled together, and a name should be added
// once, since the list takes a repeat without a check.
struct BrickShapeTable {
  BlockTableMap<TessariaBrickShapes::MaterialVariant> variants;
  std::vector<std::string> order;

  // Adds one row for each suffix. For base "purpur", suffix "stairs" and texture "purpur_block",
  // the key is "minecraft:purpur_stairs" and the template "minecraft:brick_stairs". A top or
  // bottom left as nullopt means that those faces use the plain texture.
  void add(std::string_view base, std::initializer_list<std::string_view> suffixes,
           std::string_view texture, std::optional<std::string> top,
           std::optional<std::string> bottom, std::int64_t revision) {
    for (const std::string_view suffix : suffixes) {
      std::string key = "minecraft:" + std::string(base) + "_" + std::string(suffix);
      TessariaBrickShapes::MaterialVariant row{"minecraft:brick_" + std::string(suffix),
                                               std::string(texture), top, bottom, revision};
      // The key is copied here before the next line moves it into the map; in the other order the
      // list would receive a moved-from string.
      order.push_back(key);
      variants.emplace(std::move(key), std::move(row));
    }
  }
  // Each base in order, and within it each suffix.
  void addGroup(std::initializer_list<std::string_view> bases,
                std::initializer_list<std::string_view> suffixes, std::string_view textureSuffix,
                std::int64_t revision) {
    for (const std::string_view base : bases) {
      // The texture is the base plus the suffix: "stone_brick" with "s" gives "stone_bricks",
      // while "granite" with an empty suffix stays as it is.
      add(base, suffixes, std::string(base) + std::string(textureSuffix), std::nullopt,
          std::nullopt, revision);
    }
  }
};

// Built on first use and constant afterwards. That matters beyond speed: the addresses of the rows
// become part of the key for refined faces, so rows must not move or change.
const BrickShapeTable& brickShapeTable() {
  static const BrickShapeTable table = [] {
    const std::initializer_list<std::string_view> all = {"stairs", "slab", "wall"};
    const std::initializer_list<std::string_view> noWall = {"stairs", "slab"};
    BrickShapeTable t;
    // The sequence of these calls is the sequence that variantOrder() reports, so moving a line
    // changes that list.
    t.addGroup({"stone_brick", "mossy_stone_brick", "deepslate_brick", "deepslate_tile",
                "nether_brick", "red_nether_brick"},
               all, "s", 237);
    t.addGroup({"end_stone_brick", "polished_blackstone_brick", "tuff_brick"}, all, "s", 238);
    t.addGroup({"prismarine_brick"}, noWall, "s", 238);
    t.addGroup({"granite", "diorite", "andesite"}, all, "", 239);
    t.addGroup({"polished_granite", "polished_diorite", "polished_andesite"}, noWall, "", 239);
    t.addGroup({"cobblestone", "mossy_cobblestone", "cobbled_deepslate", "polished_deepslate",
                "tuff", "polished_tuff"},
               all, "", 240);
    t.addGroup({"polished_blackstone", "prismarine"}, all, "", 241);
    t.addGroup({"stone", "dark_prismarine"}, noWall, "", 241);
    t.add("purpur", noWall, "purpur_block", std::nullopt, std::nullopt, 241);
    t.add("blackstone", noWall, "blackstone", "blackstone_top", "blackstone_top", 242);
    // The wall has its own call because it takes no separate top texture, unlike the stairs and
    // slab above; the sandstones below are split in the same way.
    t.add("blackstone", {"wall"}, "blackstone", std::nullopt, std::nullopt, 242);
    for (const std::string sandstone : {"sandstone", "red_sandstone"}) {
      t.add(sandstone, noWall, sandstone, sandstone + "_top", sandstone + "_bottom", 243);
      t.add(sandstone, {"wall"}, sandstone, std::nullopt, std::nullopt, 243);
      // The smooth blocks show the top texture of the raw sandstone on all faces, so
      // "smooth_red_sandstone_slab" uses "red_sandstone_top" throughout.
      t.add("smooth_" + sandstone, noWall, sandstone + "_top", std::nullopt, std::nullopt, 244);
      t.add("cut_" + sandstone, {"slab"}, "cut_" + sandstone, sandstone + "_top",
            sandstone + "_top", 244);
    }
    for (const std::string copper :
         {"cut_copper", "exposed_cut_copper", "weathered_cut_copper", "oxidized_cut_copper"}) {
      t.add(copper, noWall, copper, std::nullopt, std::nullopt, 245);
      // A waxed block looks like its unwaxed one, so the texture name goes without the prefix.
      t.add("waxed_" + copper, noWall, copper, std::nullopt, std::nullopt, 245);
    }
    t.add("quartz", noWall, "quartz_block_side", "quartz_block_top", "quartz_block_top", 246);
    t.add("smooth_quartz", noWall, "quartz_block_bottom", std::nullopt, std::nullopt, 246);
    t.addGroup({"sulfur", "cinnabar"}, all, "", 247);
    t.addGroup({"polished_sulfur", "polished_cinnabar"}, all, "", 248);
    // Spelled out instead of using noWall, which puts the slab before the stairs in the order
    // list.
    t.add("poplar", {"slab", "stairs"}, "poplar_planks", std::nullopt, std::nullopt, 254);
    t.addGroup({"sulfur_brick", "cinnabar_brick"}, all, "s", 249);
    return t;
  }();
  return table;
}

// The face indices that an entry lists for the state's combination; null when there is none. The
// key is built from single-key lookups in the state text, which needs no property map, in a buffer
// on the stack for the usual short keys.
template <typename Entry>
const std::vector<std::int64_t>* selectedIndices(const Entry& entry, std::string_view state) {
  constexpr std::size_t inlineKeys = 8;
  std::array<std::string_view, inlineKeys> inlineValues;
  std::vector<std::string_view> moreValues;
  // Entries with more than eight keys move to the heap; the array on the stack covers the others.
  if (entry.keys.size() > inlineKeys) moreValues.resize(entry.keys.size());
  const std::span<std::string_view> values =
      entry.keys.size() > inlineKeys
          ? std::span<std::string_view>(moreValues)
          : std::span<std::string_view>(inlineValues).first(entry.keys.size());
  // Starts with the number of commas, one less than the number of keys. The test for an empty list
  // is needed because 0 - 1 would wrap around in an unsigned type.
  std::size_t length = entry.keys.empty() ? 0 : entry.keys.size() - 1;
  for (std::size_t i = 0; i < entry.keys.size(); ++i) {
    // The state's own value wins over the entry's default. With neither, the value stays empty and
    // the key text holds just "name=".
    if (const auto own = blockStateValue(entry.keys[i], state)) {
      values[i] = *own;
    } else if (const auto fallback = entry.defaults.find(entry.keys[i]);
               fallback != entry.defaults.end()) {
      values[i] = fallback->second;
    } else {
      values[i] = {};
    }
    // Must count exactly what the second loop writes. For facing=north and half=bottom that is 1
    // comma + 12 + 11 = 24 characters.
    length += entry.keys[i].size() + 1 + values[i].size();
  }
  std::array<char, 256> inlineKey;
  std::string moreKey;
  char* out = inlineKey.data();
  // Up to 256 characters fit on the stack. A longer key gets a string sized in advance, since the
  // loop below writes through a raw pointer and checks no bounds.
  if (length > inlineKey.size()) {
    moreKey.resize(length);
    out = moreKey.data();
  }
  const char* const begin = out;
  for (std::size_t i = 0; i < entry.keys.size(); ++i) {
    if (i > 0) *out++ = ',';
    out = std::copy(entry.keys[i].begin(), entry.keys[i].end(), out);
    *out++ = '=';
    out = std::copy(values[i].begin(), values[i].end(), out);
  }
  // The key text follows the order of entry.keys, so the combinations in the table must be written
  // in that order to be found. The pointer returned leads into the entry and later identifies the
  // selection in the cache.
  const auto found = entry.states.find(std::string_view(begin, length));
  return found != entry.states.end() ? &found->second : nullptr;
}

// Face positions of a loaded table are checked on load, so they index without further checks.
std::vector<Face> facesAt(const std::vector<Face>& faces,
                          const std::vector<std::int64_t>& indices) {
  // Copies the faces, so that a refinement can change textures and heights without touching the
  // shared table.
  std::vector<Face> result;
  result.reserve(indices.size());
  for (const std::int64_t index : indices) result.push_back(faces[static_cast<std::size_t>(index)]);
  return result;
}

// The Bedrock cauldron fill level 1 to 6 of a filled cauldron's state; 0 for anything else.
std::uint32_t cauldronFillLevel(std::string_view name, std::string_view state) {
  if (name != "minecraft:water_cauldron" && name != "minecraft:lava_cauldron" &&
      name != "minecraft:powder_snow_cauldron") {
    return 0;
  }
  const auto fill = blockStateValue("preview_bedrock_cauldron_fill", state);
  // A missing property, text that is no number and a level outside 1 to 6 all give 0, which
  // callers read as no fill. The range is tested before the cast, as a negative number would
  // become a huge unsigned one.
  if (!fill) return 0;
  const std::optional<std::int64_t> level = readDecimalText(*fill);
  if (!level || *level < 1 || *level > 6) return 0;
  return static_cast<std::uint32_t>(*level);
}

// Fill heights by fill level 1 to 6, in sixteenths of a block.
float cauldronFillHeight(std::uint32_t level) {
  // The level must be 1 to 6, because level - 1 indexes the array and 0 would wrap around; the
  // caller tests for 0 first. Level 4 gives 12 / 16 = 0.75.
  constexpr std::array<float, 6> sixteenths{6.0f, 7.5f, 9.0f, 12.0f, 13.5f, 15.0f};
  return sixteenths[level - 1] / 16.0f;
}

// How a partial block's selected faces are refined, beyond the entry they come from; part of the
// key under which the table keeps the refined list.
struct Refinement {
  // Points to the row of a brick-like block, or is null for blocks that use their own entry and
  // textures.
  const TessariaBrickShapes::MaterialVariant* brickRow = nullptr;
  bool stairFlip = false;
  std::uint32_t fillLevel = 0;

  // Packs both values without overlap: a level of at most 6 fits in the lowest three bits, and the
  // flip uses the next one. Level 3 gives 3, and a flipped stair without fill gives 8.
  std::uint32_t code() const noexcept { return fillLevel | (stairFlip ? 8U : 0U); }
};

// Applies one refinement at most: a fill level comes first, then a brick row, then the entry's
// texture prefix. The first two return early, so a prefix is not put in front of a texture taken
// from a row.
std::vector<Face> refinedFaces(const MinecraftPartialBlockAppearance::Table& table,
                               const MinecraftPartialBlockAppearance::Entry& entry,
                               const std::vector<std::int64_t>& indices,
                               const Refinement& refinement) {
  std::vector<Face> faces = facesAt(table.faces, indices);
  if (refinement.fillLevel != 0) {
    const float height = cauldronFillHeight(refinement.fillLevel);
    for (Face& face : faces) {
      if (face.texture == "water_still" || face.texture == "lava_still" ||
          face.texture == "powder_snow") {
        // Sets the height of each corner, which lays the whole surface flat at the fill level.
        // Faces with other textures, such as the cauldron itself, keep their shape.
        for (auto& vertex : face.vertices) vertex[1] = height;
      }
    }
    return faces;
  }
  if (const TessariaBrickShapes::MaterialVariant* variant = refinement.brickRow) {
    for (Face& face : faces) {
      // Stays null for side faces. For the up face "py" and the down face "ny" it points to the
      // row's special texture, which may itself be unset; in both cases the plain texture is used.
      const std::optional<std::string>* special = nullptr;
      if (face.direction == "py") {
        // A flipped stair swaps the two: for sandstone stairs with half=top, the "py" face gets
        // "sandstone_bottom" and the "ny" face "sandstone_top".
        special = refinement.stairFlip ? &variant->bottomTexture : &variant->topTexture;
      }
      if (face.direction == "ny") {
        special = refinement.stairFlip ? &variant->topTexture : &variant->bottomTexture;
      }
      face.texture = special != nullptr && special->has_value() ? **special : variant->texture;
    }
    return faces;
  }
  if (const auto& prefix = entry.texturePrefix) {
    for (Face& face : faces) face.texture = *prefix + face.texture;
  }
  return faces;
}

}  // namespace

const BlockTableMap<TessariaBrickShapes::MaterialVariant>& TessariaBrickShapes::variants() {
  return brickShapeTable().variants;
}

const std::vector<std::string>& TessariaBrickShapes::variantOrder() {
  return brickShapeTable().order;
}

const BlockTableSet& TessariaBrickShapes::blockNames() {
  static const BlockTableSet names = [] {
    // These nine names have no row in the variant table, so they are listed by hand.
    BlockTableSet result{"brick_slab",       "brick_stairs",       "brick_wall",
                         "mud_brick_slab",   "mud_brick_stairs",   "mud_brick_wall",
                         "resin_brick_slab", "resin_brick_stairs", "resin_brick_wall"};
    // Cuts off "minecraft:", which is ten characters long, so "minecraft:purpur_slab" is stored as
    // "purpur_slab".
    for (const auto& key : variantOrder()) result.insert(key.substr(10));
    return result;
  }();
  return names;
}

std::optional<std::span<const Face>> partialBlockGeometry(
    std::string_view state, const std::optional<MinecraftPartialBlockAppearance::Table>& table) {
  if (!table) return std::nullopt;
  // The name may be a view into this string, so it must live as long as the name is used.
  std::string storage;
  const std::string_view name = canonicalBlockNameView(state, storage);
  const auto& variants = TessariaBrickShapes::variants();
  const auto row = variants.find(name);
  const std::string_view lookupName =
      row != variants.end() ? std::string_view(row->second.templateBlock) : name;
  const auto entry = table->blocks.find(lookupName);
  if (entry == table->blocks.end()) return std::nullopt;
  // The state as given serves the lookups: an implied namespace changes no property.
  const std::vector<std::int64_t>* indices = selectedIndices(entry->second, state);
  if (indices == nullptr) return std::nullopt;
  Refinement refinement;
  refinement.fillLevel = cauldronFillLevel(name, state);
  // A filled cauldron takes no brick row, so a refinement carries either a fill level or a row. A
  // stair without a half property does not count as flipped, because an empty optional differs
  // from "top".
  if (refinement.fillLevel == 0 && row != variants.end()) {
    refinement.brickRow = &row->second;
    refinement.stairFlip = name.ends_with("_stairs") &&
                           blockStateValue("half", state) == std::optional<std::string_view>("top");
  }
  // Stone brick stairs and granite stairs borrow the same template and can share one index list,
  // so the row address is needed to tell their textures apart. The code separates fill levels and
  // flipped stairs in the same way.
  return table->picked.find({indices, refinement.brickRow, refinement.code()}, [&] {
    return refinedFaces(*table, entry->second, *indices, refinement);
  });
}

std::optional<std::span<const Face>> partialBlockGeometry(std::string_view state) {
  return partialBlockGeometry(state, BlockTable<MinecraftPartialBlockAppearance>::shared());
}

// Looks at the name alone. It can answer true for a state whose property combination is not
// listed, for which partialBlockGeometry still gives nullopt.
bool hasPartialBlockAppearance(std::string_view state,
                               const std::optional<MinecraftPartialBlockAppearance::Table>& table) {
  if (!table) return false;
  std::string storage;
  const std::string_view name = canonicalBlockNameView(state, storage);
  const auto& variants = TessariaBrickShapes::variants();
  const auto row = variants.find(name);
  return table->blocks.contains(row != variants.end() ? std::string_view(row->second.templateBlock)
                                                      : name);
}

bool hasPartialBlockAppearance(std::string_view state) {
  return hasPartialBlockAppearance(state, BlockTable<MinecraftPartialBlockAppearance>::shared());
}

std::optional<std::span<const Face>> MinecraftShelfAppearance::faces(
    std::string_view state, const std::optional<Table>& table) {
  if (!table) return std::nullopt;
  std::string storage;
  const auto entry = table->blocks.find(canonicalBlockNameView(state, storage));
  if (entry == table->blocks.end()) return std::nullopt;
  const std::vector<std::int64_t>* indices = selectedIndices(entry->second, state);
  if (indices == nullptr) return std::nullopt;
  // Shelves have neither a row nor a fill or flip, so the index list alone identifies the result
  // in this table's own cache.
  return table->picked.find({indices, nullptr, 0}, [&] { return facesAt(table->faces, *indices); });
}

std::optional<std::span<const Face>> MinecraftShelfAppearance::faces(std::string_view state) {
  return faces(state, BlockTable<MinecraftShelfAppearance>::shared());
}

}  // namespace Tessaria
