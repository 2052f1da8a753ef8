// Display names of blocks (English formed from the id, German from the "block_names_de" table, in
// the language the caller names), and the wood families' colour factors that turn the oak fence
// textures into the other woods.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria {

using GermanBlockNames = std::map<std::string, std::string, std::less<>>;

// Every "minecraft:" removed, "_" read as a blank, the words capitalised (first character upper
// case, the rest kept) and joined by single blanks: "minecraft:light_blue_wool" gives
// "Light Blue Wool", "minecraft:__a__b" gives "A B", "example:red_stone" gives "Example:red Stone".
// None when nothing is left ("minecraft:" alone).
std::optional<std::string> englishBlockName(std::string_view id);

// The name of a block id or state in a language: the German name of the canonical id when the
// language is "de" and the table has one, else the English name. Callers show the id itself when
// none comes back.
std::optional<std::string> blockDisplayName(std::string_view id, std::string_view languageCode,
                                            const GermanBlockNames& germanNames);

// The red, green and blue factors of a wood type ("spruce", "poplar", "birch", "jungle",
// "acacia", "dark_oak", "mangrove", "cherry", "pale_oak", "crimson", "warped"), matched exactly;
// none for oak and every other text.
std::optional<std::array<float, 3>> woodTintMultipliers(std::string_view woodType);

// The texts in order with repeats removed, the first occurrence kept.
std::vector<std::string> orderedUnique(const std::vector<std::string>& texts);

}  // namespace Tessaria
