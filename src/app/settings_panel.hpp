// The settings panel at the side of the window: the appearance and the language, and the status
// banner of the window. Changes go to the theme and language stores through the callbacks.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_router.hpp"
#include "app/theme_store.hpp"
#include "localization/language_store.hpp"

class QButtonGroup;
class QLabel;

namespace tessaria {
namespace ui {
class IconButton;
class StatusBanner;
}  // namespace ui

class SettingsPanel : public QWidget {
 public:
  struct Actions {
    std::function<void()> close;
    std::function<void(AppThemeStore::ThemeMode)> chooseTheme;
    std::function<void(AppLanguageStore::AppLanguage)> chooseLanguage;
  };

  explicit SettingsPanel(Actions actions, QWidget* parent = nullptr);

  void refresh(AppThemeStore::ThemeMode theme, AppLanguageStore::AppLanguage language,
               std::string_view languageCode, const std::optional<std::string>& bannerMessage,
               AppRouter::BannerKind bannerKind);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Actions actions_;
  QLabel* title_;
  ui::IconButton* closeButton_;
  ui::StatusBanner* banner_;
  QLabel* appearanceTitle_;
  QLabel* languageTitle_;
  QButtonGroup* themeChoices_;
  QButtonGroup* languageChoices_;
};

}  // namespace tessaria
