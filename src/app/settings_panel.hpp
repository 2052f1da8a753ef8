// The settings panel at the trailing edge of the window: a scrolling column of cards (the
// user's own publisher profile, the account screen, the design, the language, logging out) and
// the legal links, with the window's status banner. What the cards do is the SettingsModel's;
// the theme and language choices go to their stores through the callbacks.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_router.hpp"
#include "app/settings_model.hpp"
#include "app/theme_store.hpp"
#include "localization/language_store.hpp"

class QButtonGroup;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace Tessaria {
namespace AccountViews {
class AccountManagementView;
}
namespace UI {
class LegalLinks;
class SettingsActionCard;
class SettingsDisclosureCard;
class StatusBanner;
}  // namespace UI

class AccountLayout;
class WorldUndoHistoryCard;

class SettingsPanel : public QWidget {
 public:
  struct Actions {
    std::function<void(AppThemeStore::ThemeMode)> chooseTheme;
    std::function<void(AppLanguageStore::AppLanguage)> chooseLanguage;
    // Something the panel shows changed (a nested screen, a confirmation).
    std::function<void()> changed;
    // Makes a fresh account page each time it is opened; `dismiss` closes it.
    std::function<AccountViews::AccountManagementView*(QWidget* parent,
                                                       std::function<void()> dismiss)>
        makeAccountPage;
    // Makes the world undo history card in a language (none: the panel shows no such card).
    std::function<WorldUndoHistoryCard*(QWidget* parent, std::string_view languageCode)> makeWorldUndoCard;
  };

  // The legal links open the pages of the web site at `webBase`.
  SettingsPanel(SettingsModel& model, Actions actions, std::string webBase,
                QWidget* parent = nullptr);

  void refresh(AppThemeStore::ThemeMode theme, AppLanguageStore::AppLanguage language,
               std::string_view languageCode, const std::optional<std::string>& bannerMessage,
               AppRouter::BannerKind bannerKind);
  // The panel came on screen: both disclosure cards start closed.
  void opened();

 protected:
  // A new scheme restyles the segments: their style sheets name palette roles, which Qt resolves
  // once, when a sheet is set.
  void changeEvent(QEvent* event) override;

 public:

  // For the tests: the cards and the confirmation while it is shown.
  UI::SettingsActionCard* logOutCard() const { return logOutCard_; }
  UI::SettingsActionCard* profileCard() const { return profileCard_; }
  UI::SettingsActionCard* accountCard() const { return accountCard_; }
  AccountLayout* accountScreen() const { return account_; }
  // The account page while it is open.
  AccountViews::AccountManagementView* accountPage() const { return accountPage_; }
  UI::SettingsDisclosureCard* designCard() const { return designCard_; }
  QMessageBox* logOutConfirmation() const { return confirmation_; }
  // The window's banner, floating over the panel and the account page.
  UI::StatusBanner* banner() const { return banner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The constructor's parts of the main page: the title with the Done button (and Escape), and
  // the cards from the profile down to logging out.
  void addHeader(QWidget* page, QVBoxLayout* column);
  void addCards(QWidget* page, QVBoxLayout* column);
  void askLogOut();
  void showAccountScreen(bool shown);
  void dropAccountPage();

  SettingsModel& model_;
  Actions actions_;
  std::string languageCode_;
  QStackedWidget* pages_;
  QLabel* title_;
  QPushButton* doneButton_;
  UI::StatusBanner* banner_;
  UI::SettingsActionCard* profileCard_;
  UI::SettingsActionCard* accountCard_;
  UI::SettingsDisclosureCard* designCard_;
  UI::SettingsDisclosureCard* languageCard_;
  UI::SettingsActionCard* logOutCard_;
  // The world undo history card, made once and worded anew when the language changes.
  WorldUndoHistoryCard* worldUndoCard_ = nullptr;
  QVBoxLayout* worldUndoColumn_ = nullptr;
  QButtonGroup* themeChoices_;
  QButtonGroup* languageChoices_;
  UI::LegalLinks* links_;
  AccountLayout* account_;
  AccountViews::AccountManagementView* accountPage_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
};

}  // namespace Tessaria
