#include "app/main_window.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/marketplace_links.hpp"
#include "app/settings_panel.hpp"
#include "app/sidebar_view.hpp"
#include "app/tab_host.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria {

namespace {

// Banner timers run on this window's event loop and end with it, so they never outlive the
// router they clear. Qt timers count milliseconds in an int.
AppRouter::Scheduler windowScheduler(QObject* window) {
  return [window](std::chrono::nanoseconds delay, std::function<void()> action) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    const int interval = static_cast<int>(
        std::min<std::int64_t>(milliseconds, std::numeric_limits<int>::max()));
    QTimer::singleShot(interval, window, std::move(action));
  };
}

}  // namespace

MainWindow::MainWindow(AppThemeStore& themeStore, AppLanguageStore& languageStore,
                       QWidget* parent)
    : QMainWindow(parent),
      themeStore_(themeStore),
      languageStore_(languageStore),
      router_(std::make_unique<AppRouter>(windowScheduler(this))) {
  setWindowTitle("Tessaria");
  setWindowIcon(QIcon::fromTheme("tessaria", ui::productIcon()));
  resize(defaultWidth, defaultHeight);

  auto* root = new QWidget(this);
  auto* columns = new QHBoxLayout(root);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  sidebar_ = new SidebarView([this](AppTab tab) { router_->setSelectedTab(tab); }, root);
  columns->addWidget(sidebar_);

  auto* content = new QWidget(root);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 14, 18, 0);
  rows->setSpacing(0);
  auto* topBar = new QHBoxLayout;
  topBar->addStretch(1);
  accountButton_ = new ui::IconButton("person.crop.circle", content);
  connect(accountButton_, &QAbstractButton::clicked, this,
          [this] { router_->setShowSettings(true); });
  topBar->addWidget(accountButton_);
  rows->addLayout(topBar);
  tabHost_ = new TabHost(content);
  rows->addWidget(tabHost_, 1);
  columns->addWidget(content, 1);

  settingsPanel_ = new SettingsPanel(
      {.close = [this] { router_->setShowSettings(false); },
       .chooseTheme = [this](AppThemeStore::ThemeMode mode) { themeStore_.setThemeMode(mode); },
       .chooseLanguage =
           [this](AppLanguageStore::AppLanguage language) {
             languageStore_.setLanguage(language);
             languageChanged();
           }},
      root);
  columns->addWidget(settingsPanel_);
  setCentralWidget(root);

  settingsAction_ = new QAction(this);
  settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  settingsAction_->setShortcutContext(Qt::WindowShortcut);
  connect(settingsAction_, &QAction::triggered, this,
          [this] { router_->setShowSettings(!router_->showSettings()); });
  addAction(settingsAction_);

  router_->changes().observe([this] { refresh(); });
  themeToken_ = themeStore_.changes().observe([this] { refresh(); });
  refresh();
}

MainWindow::~MainWindow() { themeStore_.changes().remove(themeToken_); }

void MainWindow::openURL(std::string_view url) {
  if (const std::optional<std::string> id = marketplaceModelIDFromURL(url)) {
    router_->openMarketplaceModel(*id);
  }
}

void MainWindow::languageChanged() { refresh(); }

void MainWindow::refresh() {
  const std::string_view code = languageStore_.effectiveLanguageCode();
  const bool dark = themeStore_.preferredColorScheme() == ColorScheme::dark;
  if (ui::isDarkPalette(palette()) != dark || !testAttribute(Qt::WA_SetPalette)) {
    setPalette(ui::uiPalette(dark));
  }
  const QLocale locale(code == "de" ? "de_DE" : "en_US");
  if (QLocale() != locale) QLocale::setDefault(locale);
  setLocale(locale);

  const AppRouter& router = *router_;
  // No accounts in this build yet: nobody is an administrator.
  sidebar_->refresh(router.selectedTab(), code, false);
  tabHost_->refresh(router.selectedTab(), router.convertFlowResetToken(), code);
  settingsPanel_->setVisible(router.showSettings());
  settingsPanel_->refresh(themeStore_.themeMode(), languageStore_.language(), code,
                          router.bannerMessage(), router.bannerKind());
  accountButton_->setTitle(ui::localized("settings", code));
  // The command's title says what Ctrl+, does now; the ellipsis is one character.
  settingsAction_->setText(router.showSettings()
                               ? ui::localized("settings.closePanel", code)
                               : ui::localized("settings", code) + QChar(0x2026));
}

}  // namespace tessaria
