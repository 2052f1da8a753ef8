// The window of the program: the sidebar, the content of the selected tab, the settings panel
// while it is open, and the settings command (Ctrl+,). Each window owns its router; the theme
// and language stores are the application's and outlive every window.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string_view>

#include "app/app_router.hpp"
#include "app/theme_store.hpp"
#include "localization/language_store.hpp"

class QAction;

namespace tessaria {

class SettingsPanel;
class SidebarView;
class TabHost;
namespace ui {
class IconButton;
}

class MainWindow : public QMainWindow {
 public:
  // The default content size of a new window.
  static constexpr int defaultWidth = 1440;
  static constexpr int defaultHeight = 920;

  MainWindow(AppThemeStore& themeStore, AppLanguageStore& languageStore,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  AppRouter& router() { return *router_; }
  // Opens the marketplace model a web link names on the home tab; other links are ignored.
  void openURL(std::string_view url);
  // Opens the settings panel, or closes it while it is open; its title says which.
  QAction* settingsAction() const { return settingsAction_; }
  // Builds the texts again after the language changed elsewhere (another window).
  void languageChanged();

 private:
  void refresh();

  AppThemeStore& themeStore_;
  AppLanguageStore& languageStore_;
  std::unique_ptr<AppRouter> router_;
  ChangeNotifier::Token themeToken_ = 0;
  SidebarView* sidebar_;
  TabHost* tabHost_;
  SettingsPanel* settingsPanel_;
  ui::IconButton* accountButton_;
  QAction* settingsAction_;
};

}  // namespace tessaria
