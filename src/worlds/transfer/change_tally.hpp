// The tally of what a structure read did not carry over unchanged. Its keys are block and entity
// ids, never words: left + " → " + right, left + " → ∅" for something dropped, and
// left + " → " + "transfer.appearance" for a block or entity of which only the look is kept, whose
// right side is worded where the tally is shown (changeText).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Tessaria::MinecraftModelTransfer {

inline constexpr std::string_view changeArrow = " \u2192 ";
inline constexpr std::string_view droppedSuffix = " \u2192 \u2205";
inline constexpr std::string_view appearanceTextKey = "transfer.appearance";
using ChangeTally = std::map<std::string, std::int64_t, std::less<>>;

// The key of a block or entity `left` of which only the look is kept.
std::string appearanceChange(std::string_view left);

// A tally key as the user reads it: the look-only kind with its right side in the language of
// `languageCode`, every other key as it is.
std::string changeText(std::string_view key, std::string_view languageCode);

}  // namespace Tessaria::MinecraftModelTransfer
