/*
 * Builds the look-only tally key and words it for display; both functions join the same arrow and
 * text key, so stored keys stay free of language.
 */
#include "worlds/transfer/change_tally.hpp"

#include "localization/localizer.hpp"

namespace Tessaria::MinecraftModelTransfer {

std::string appearanceChange(std::string_view left) {
  std::string key(left);
  key.append(changeArrow).append(appearanceTextKey);
  return key;
}

std::string changeText(std::string_view key, std::string_view languageCode) {
  const std::string suffix = std::string(changeArrow) + std::string(appearanceTextKey);
  if (!key.ends_with(suffix)) return std::string(key);
  // Cuts off the text key but leaves the arrow, so "minecraft:chest → " is what the localized
  // words follow.
  std::string text(key.substr(0, key.size() - appearanceTextKey.size()));
  text.append(localizedString(appearanceTextKey, {}, languageCode));
  return text;
}

}  // namespace Tessaria::MinecraftModelTransfer
