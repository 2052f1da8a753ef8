// The tags of the block catalog, curated by hand: plain lists of the blocks that suit each theme
// of the pickers' curated sets. Every member must be a catalogued block.
#include "catalog_tables.hpp"

namespace Tessaria::Resources {
namespace {

// Turns the short names the tables are written in into full ids, one for one and in the same
// order: {"stone", "clay"} becomes {"minecraft:stone", "minecraft:clay"}. The prefix is added
// without looking at the name, so each name must pass through here exactly once. A second pass
// would give "minecraft:minecraft:stone", which the check at the end of catalogTags rejects unless
// the catalog holds such an id. An empty list gives an empty list.
std::vector<std::string> withNamespace(const std::vector<std::string>& names) {
  std::vector<std::string> ids;
  // The spelling of the prefix matters because members are later compared with the catalog's ids
  // as whole strings.
  for (const std::string& name : names) ids.push_back("minecraft:" + name);
  return ids;
}

// Builds the sixteen colour variants of one block family by putting each colour before the suffix.
// The suffix has to bring its own underscore, since nothing is inserted: "_wool" gives
// "white_wool" to "brown_wool", while "wool" would give "whitewool". The results are short names
// without a namespace, so they still have to go through withNamespace.
std::vector<std::string> dyed(const std::string& suffix) {
  std::vector<std::string> names;
  // The order here is the order of the variants within a tag. All uses share this list, so a
  // colour added here would appear in the concrete, wool and terracotta families at once, and the
  // catalog would have to hold a block of that colour for all three.
  for (const char* colour :
       {"white", "light_gray", "gray", "black", "red", "orange", "yellow", "lime", "green", "cyan",
        "light_blue", "blue", "purple", "magenta", "pink", "brown"}) {
    // Two-word colours already hold their inner underscore: "light_gray" and "_concrete" make
    // "light_gray_concrete".
    names.push_back(std::string(colour) + suffix);
  }
  return names;
}

// Strings several lists together into one, in the order the parts are given. It neither sorts nor
// drops duplicates, so a name present in two parts appears twice in the result. It works on
// finished ids ("modern") as well as on short names that are prefixed afterwards ("glb_farben"),
// but the parts of one call must all be of the same kind, or some members end up with no prefix or
// with two.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  // The elements of an initializer_list are const, so the strings are copied and the result does
  // not depend on the temporary parts. An empty part adds nothing.
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

// Builds the whole table, then checks it against ids before handing it out, so the caller gets
// either a table whose members are all in ids or an exception. The set has to hold full ids with
// the "minecraft:" prefix. The check goes one way only: a catalogued block that no tag lists
// passes without notice. With an empty set the call throws at once, for "minecraft:stone" in
// "bauen".
std::map<std::string, std::vector<std::string>> catalogTags(const std::set<std::string>& ids) {
  // The map orders the tags by key, while the members of a tag keep the order written here. A key
  // must appear once: a second entry with the same key would be dropped silently, members and all.
  // A block may belong to several tags; "calcite" is in "bauen", "modern", "romantisch" and
  // "glb_farben". The last of these is the one list that is partly computed: three dyed families
  // of sixteen plus six plain names make 54 members, prefixed after joining.
  std::map<std::string, std::vector<std::string>> tags{
      // Building: the everyday wall, floor and roof blocks of houses.
      {"bauen", withNamespace({"stone",
                               "smooth_stone",
                               "stone_bricks",
                               "cobblestone",
                               "bricks",
                               "andesite",
                               "polished_andesite",
                               "diorite",
                               "polished_diorite",
                               "granite",
                               "polished_granite",
                               "sandstone",
                               "smooth_sandstone",
                               "cut_sandstone",
                               "deepslate_bricks",
                               "deepslate_tiles",
                               "polished_deepslate",
                               "mud_bricks",
                               "packed_mud",
                               "tuff_bricks",
                               "polished_tuff",
                               "quartz_block",
                               "quartz_bricks",
                               "smooth_quartz",
                               "terracotta",
                               "white_terracotta",
                               "light_gray_terracotta",
                               "oak_planks",
                               "spruce_planks",
                               "birch_planks",
                               "dark_oak_planks",
                               "calcite",
                               "polished_blackstone_bricks"})},
      // Modern: smooth, even surfaces in calm colours.
      {"modern", joined({withNamespace({"smooth_quartz",
                                        "quartz_block",
                                        "quartz_bricks",
                                        "smooth_stone",
                                        "polished_andesite",
                                        "polished_diorite",
                                        "polished_deepslate",
                                        "polished_tuff",
                                        "polished_blackstone",
                                        "calcite",
                                        "glass",
                                        "tinted_glass",
                                        "iron_block",
                                        "cut_copper",
                                        "waxed_cut_copper",
                                        "birch_planks",
                                        "pale_oak_planks",
                                        "bamboo_mosaic",
                                        "white_concrete",
                                        "light_gray_concrete",
                                        "gray_concrete",
                                        "black_concrete",
                                        "white_glazed_terracotta"})})},
      // Romantic: warm, light and flowery looks for cottages.
      {"romantisch", withNamespace({"cherry_planks",
                                    "cherry_log",
                                    "pink_terracotta",
                                    "white_terracotta",
                                    "pink_wool",
                                    "white_wool",
                                    "pink_concrete",
                                    "rose_bush",
                                    "peony",
                                    "lilac",
                                    "flowering_azalea_leaves",
                                    "azalea_leaves",
                                    "moss_block",
                                    "mossy_stone_bricks",
                                    "mossy_cobblestone",
                                    "birch_planks",
                                    "smooth_sandstone",
                                    "calcite",
                                    "quartz_bricks",
                                    "pink_petals",
                                    "pale_oak_planks",
                                    "stripped_cherry_log",
                                    "brick_stairs"})},
      // Wooden: planks, logs and wood of every tree.
      {"hoelzern", withNamespace({"oak_planks",
                                  "spruce_planks",
                                  "birch_planks",
                                  "jungle_planks",
                                  "acacia_planks",
                                  "dark_oak_planks",
                                  "mangrove_planks",
                                  "cherry_planks",
                                  "pale_oak_planks",
                                  "bamboo_planks",
                                  "poplar_planks",
                                  "oak_log",
                                  "spruce_log",
                                  "birch_log",
                                  "jungle_log",
                                  "acacia_log",
                                  "dark_oak_log",
                                  "mangrove_log",
                                  "cherry_log",
                                  "pale_oak_log",
                                  "poplar_log",
                                  "oak_wood",
                                  "spruce_wood",
                                  "birch_wood",
                                  "stripped_oak_log",
                                  "stripped_spruce_log",
                                  "stripped_birch_log",
                                  "stripped_dark_oak_log",
                                  "bamboo_block",
                                  "bookshelf",
                                  "barrel"})},
      // Garden: ground, paths, plants and natural materials.
      {"garten", withNamespace({"grass_block",
                                "dirt",
                                "coarse_dirt",
                                "rooted_dirt",
                                "podzol",
                                "moss_block",
                                "moss_carpet",
                                "mud",
                                "packed_mud",
                                "clay",
                                "gravel",
                                "sand",
                                "dirt_path",
                                "farmland",
                                "hay_block",
                                "oak_leaves",
                                "birch_leaves",
                                "azalea_leaves",
                                "flowering_azalea_leaves",
                                "short_grass",
                                "fern",
                                "poppy",
                                "dandelion",
                                "cornflower",
                                "oxeye_daisy",
                                "rose_bush",
                                "melon",
                                "pumpkin",
                                "mossy_cobblestone",
                                "cobblestone",
                                "oak_log",
                                "spruce_log"})},
      // Model colours: clean, evenly coloured surfaces for textured and coloured models.
      {"glb_farben", withNamespace(joined({dyed("_concrete"),
                                           dyed("_wool"),
                                           dyed("_terracotta"),
                                           {"terracotta", "quartz_block", "smooth_quartz",
                                            "calcite", "snow_block", "clay"}}))},
      // Medieval: rough stone, dark wood and old walls for castles and villages.
      {"mittelalter", withNamespace({"cobblestone",
                                     "mossy_cobblestone",
                                     "stone_bricks",
                                     "mossy_stone_bricks",
                                     "cracked_stone_bricks",
                                     "chiseled_stone_bricks",
                                     "stone",
                                     "andesite",
                                     "gravel",
                                     "deepslate_bricks",
                                     "cobbled_deepslate",
                                     "tuff",
                                     "polished_blackstone_bricks",
                                     "blackstone",
                                     "oak_planks",
                                     "spruce_planks",
                                     "dark_oak_planks",
                                     "oak_log",
                                     "spruce_log",
                                     "dark_oak_log",
                                     "stripped_spruce_log",
                                     "hay_block",
                                     "bricks",
                                     "mud_bricks",
                                     "packed_mud",
                                     "dirt",
                                     "coarse_dirt",
                                     "iron_bars"})},
  };
  // The loop sees the expanded ids, not the names as written, so it also covers the names that
  // dyed puts together. Tags come in key order, "bauen" first and "romantisch" last, and the first
  // unknown member ends the run, so further ones are not reported with it.
  for (const auto& [tag, members] : tags) {
    for (const std::string& id : members) {
      // The message carries both the tag and the full id because the same block can stand in
      // several lists. A catalog lacking only "minecraft:poplar_log" gives "tag hoelzern lists an
      // unknown block minecraft:poplar_log".
      if (!ids.contains(id)) throw GeneratorError("tag " + tag + " lists an unknown block " + id);
    }
  }
  return tags;
}

}  // namespace Tessaria::Resources
