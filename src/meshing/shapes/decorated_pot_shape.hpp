// The decorated pot's sherd patterns: which pattern a sherd value shows, and the 9 × 9 glyph of
// each pattern.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "nbt/java_nbt.hpp"

namespace Tessaria::Shapes {

// Nine rows of nine characters, top to bottom; '#' marks a drawn square.
using PotteryGlyph = std::array<std::string_view, 9>;

// The glyph of a pottery pattern ("angler", "blade" ...); none for a name without one.
const PotteryGlyph* potteryPatternGlyph(std::string_view name) noexcept;

// The pattern a sherd value shows: an item id ending "_pottery_sherd" (with "minecraft:" or no
// namespace), or an item stack compound whose components name the pattern or whose "id" is such
// an item id. None when a component removes the pattern, for another namespace, for any other
// value, or for a name without a glyph. The result views the glyph table.
std::optional<std::string_view> potSherdPatternName(const JavaNBT* value);

}  // namespace Tessaria::Shapes
