// The application-wide stores of theme and language: their rules and what survives a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/theme_store.hpp"
#include "localization/language_store.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using Mode = AppThemeStore::ThemeMode;

// Gives each test a settings file in a scratch folder of its own and a system colour scheme it can
// change at will. Stores made by `themeStore` read that scheme through the fixture, so they must
// not outlive it.
class AppStores : public ::testing::Test {
 protected:
  std::filesystem::path settingsFile() const { return folder_.path() / "defaults.json"; }
  AppThemeStore themeStore(UserDefaults& defaults) {
    return AppThemeStore(defaults, [this] {
      ++systemReads_;
      return systemScheme_;
    });
  }

  TestingSupport::ScratchFolder folder_{"tessaria-app-stores"};
  ColorScheme systemScheme_ = ColorScheme::light;
  // Counts how often a store asked for the system scheme, which tells a read without effect from
  // no read.
  int systemReads_ = 0;
};

TEST_F(AppStores, AStoredThemeOtherThanDarkOrLightFollowsTheSystem) {
  UserDefaults defaults(settingsFile());
  // Starting the store writes nothing.
  { const AppThemeStore store = themeStore(defaults); }
  EXPECT_FALSE(defaults.string(AppThemeStore::defaultsKey));
  // The missing value has to come first: later rounds overwrite the key and never remove it.
  // "Dark" and "LIGHT" show that the match is case-sensitive.
  const std::optional<std::string> stored[] = {std::nullopt, "system", "Dark", "LIGHT", "blue", ""};
  for (const auto& value : stored) {
    if (value) defaults.set(AppThemeStore::defaultsKey, *value);
    AppThemeStore store = themeStore(defaults);
    EXPECT_EQ(store.themeMode(), Mode::system) << value.value_or("(none)");
    EXPECT_EQ(store.preferredColorScheme(), ColorScheme::light);
  }
}

TEST_F(AppStores, TheChosenSchemeWinsOverTheSystemWhichIsStillFollowed) {
  UserDefaults defaults(settingsFile());
  AppThemeStore store = themeStore(defaults);
  int changes = 0;
  store.changes().observe([&changes] { ++changes; });

  store.setThemeMode(Mode::dark);
  EXPECT_EQ(store.preferredColorScheme(), ColorScheme::dark);
  EXPECT_EQ(defaults.string(AppThemeStore::defaultsKey), "dark");
  systemScheme_ = ColorScheme::dark;
  store.refreshSystemColorScheme();
  systemScheme_ = ColorScheme::light;
  store.refreshSystemColorScheme();
  EXPECT_EQ(store.systemColorScheme(), ColorScheme::light);
  EXPECT_EQ(store.preferredColorScheme(), ColorScheme::dark);
  // One for the mode, one for the system turning dark and one for it turning light again. The last
  // two are published although the preferred scheme stays dark.
  EXPECT_EQ(changes, 3);

  store.setThemeMode(Mode::system);
  systemScheme_ = ColorScheme::dark;
  store.refreshSystemColorScheme();
  // Back in system mode, the preferred scheme follows the system's again.
  EXPECT_EQ(store.preferredColorScheme(), ColorScheme::dark);
  // An unchanged appearance is read but not published.
  const int readsBefore = systemReads_;
  const int changesBefore = changes;
  store.refreshSystemColorScheme();
  EXPECT_EQ(systemReads_, readsBefore + 1);
  EXPECT_EQ(changes, changesBefore);
  // Assigning the same mode still writes it and reads the system again.
  defaults.remove(AppThemeStore::defaultsKey);
  // The key was removed first, so finding it again proves the write even though the mode did not
  // change.
  store.setThemeMode(Mode::system);
  EXPECT_EQ(defaults.string(AppThemeStore::defaultsKey), "system");
  // One read for the refresh above and one for this assignment.
  EXPECT_EQ(systemReads_, readsBefore + 2);
}

TEST_F(AppStores, ThemeAndLanguageSurviveARestart) {
  {
    // The inner scope is the first run: its stores and settings are gone before the second run
    // opens the same file.
    UserDefaults defaults(settingsFile());
    AppThemeStore theme = themeStore(defaults);
    AppLanguageStore language(defaults);
    EXPECT_EQ(theme.themeMode(), Mode::system);
    EXPECT_EQ(language.language(), AppLanguageStore::AppLanguage::system);
    theme.setThemeMode(Mode::light);
    language.setLanguage(AppLanguageStore::AppLanguage::german);
  }
  // The second start of the program reads the same settings folder.
  systemScheme_ = ColorScheme::dark;
  // A new settings object on the same path, so the values below can only come from the file.
  UserDefaults defaults(settingsFile());
  AppThemeStore theme = themeStore(defaults);
  AppLanguageStore language(defaults);
  EXPECT_EQ(theme.themeMode(), Mode::light);
  // The system is dark by now, so light can only come from the stored mode.
  EXPECT_EQ(theme.preferredColorScheme(), ColorScheme::light);
  EXPECT_EQ(language.language(), AppLanguageStore::AppLanguage::german);
  EXPECT_EQ(language.effectiveLanguageCode(), "de");
}

}  // namespace
}  // namespace Tessaria
