// The user's choice of appearance (follow the system, always dark, always light), kept in the
// user defaults, and the colour scheme every window applies. Plain C++ on the UI thread; the
// window tells the store when the system's appearance may have changed.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/change_notifier.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {

enum class ColorScheme { light, dark };

class AppThemeStore {
 public:
  enum class ThemeMode { system, dark, light };

  // The cases in the order the settings show them.
  static constexpr std::array<ThemeMode, 3> allModes{ThemeMode::system, ThemeMode::dark,
                                                      ThemeMode::light};
  static constexpr std::string_view defaultsKey = "tessaria.theme.mode";

  static std::string_view rawValue(ThemeMode mode);
  // Exactly "dark" or "light" give their case; anything else, none included, gives system.
  static ThemeMode modeFromRawValue(const std::optional<std::string>& rawValue);

  // Reads the stored choice (without writing it back) and the system's appearance through
  // `systemColorScheme`; `defaults` must outlive the store.
  AppThemeStore(UserDefaults& defaults, std::function<ColorScheme()> systemColorScheme);

  ThemeMode themeMode() const { return themeMode_; }
  // Every assignment, equal or not, is written to the defaults and refreshes the system scheme.
  void setThemeMode(ThemeMode mode);

  ColorScheme systemColorScheme() const { return systemColorScheme_; }
  // Reads the system's appearance again; observers hear of it only when it changed.
  void refreshSystemColorScheme();

  // Dark or light as chosen; the system's scheme when following the system.
  ColorScheme preferredColorScheme() const;

  ChangeNotifier& changes() { return changes_; }

 private:
  UserDefaults* defaults_;
  std::function<ColorScheme()> readSystemColorScheme_;
  ThemeMode themeMode_;
  ColorScheme systemColorScheme_;
  ChangeNotifier changes_;
};

}  // namespace Tessaria
