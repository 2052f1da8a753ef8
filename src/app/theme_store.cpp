/*
 * Holds two values, the chosen mode and the last reading of the system's scheme, and derives the
 * effective scheme from them on request. The reading is cached: it changes only when a mode is set
 * or a refresh is asked for.
 */
#include "app/theme_store.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace Tessaria {

std::string_view AppThemeStore::rawValue(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::dark:
      return "dark";
    case ThemeMode::light:
      return "light";
    case ThemeMode::system:
      break;
  }
  return "system";
}

AppThemeStore::ThemeMode AppThemeStore::modeFromRawValue(
    const std::optional<std::string>& rawValue) {
  if (rawValue == "dark") return ThemeMode::dark;
  if (rawValue == "light") return ThemeMode::light;
  return ThemeMode::system;
}

// The last initializer calls readSystemColorScheme_, so that member must stay declared before
// systemColorScheme_, and the function passed in must not be empty.
AppThemeStore::AppThemeStore(UserDefaults& defaults, std::function<ColorScheme()> systemColorScheme)
    : defaults_(&defaults),
      readSystemColorScheme_(std::move(systemColorScheme)),
      themeMode_(modeFromRawValue(defaults.string(defaultsKey))),
      systemColorScheme_(readSystemColorScheme_()) {}

void AppThemeStore::setThemeMode(ThemeMode mode) {
  themeMode_ = mode;
  defaults_->set(defaultsKey, std::string(rawValue(mode)));
  systemColorScheme_ = readSystemColorScheme_();
  // Notified last, so observers find the mode, the stored value and the system scheme already up
  // to date.
  changes_.notify();
}

void AppThemeStore::refreshSystemColorScheme() {
  const ColorScheme current = readSystemColorScheme_();
  if (current == systemColorScheme_) return;
  systemColorScheme_ = current;
  changes_.notify();
}

ColorScheme AppThemeStore::preferredColorScheme() const {
  switch (themeMode_) {
    case ThemeMode::dark:
      return ColorScheme::dark;
    case ThemeMode::light:
      return ColorScheme::light;
    case ThemeMode::system:
      break;
  }
  return systemColorScheme_;
}

}  // namespace Tessaria
