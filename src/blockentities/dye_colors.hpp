// The 16 dye colours in the two orders the Bedrock block entities index them by: banners
// ("Base", "Color") count from black, beds ("color") from white.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace Tessaria {

// Bedrock banner colour index order; the list of valid dye names.
inline constexpr std::array<std::string_view, 16> bannerColorNames{
    "black", "red",  "green", "brown",  "blue",       "purple",  "cyan",   "light_gray",
    "gray",  "pink", "lime",  "yellow", "light_blue", "magenta", "orange", "white"};

// Bed colour index order, white (0) to black (15): bannerColorNames reversed.
inline constexpr std::array<std::string_view, 16> dyeColorNames = [] {
  std::array<std::string_view, 16> reversed{};
  for (std::size_t i = 0; i < reversed.size(); ++i) {
    reversed[i] = bannerColorNames[bannerColorNames.size() - 1 - i];
  }
  return reversed;
}();

// The index of a dye name in bannerColorNames, or none for any other text.
constexpr std::optional<std::size_t> bannerColorIndex(std::string_view dye) noexcept {
  for (std::size_t i = 0; i < bannerColorNames.size(); ++i) {
    if (bannerColorNames[i] == dye) return i;
  }
  return std::nullopt;
}

}  // namespace Tessaria
