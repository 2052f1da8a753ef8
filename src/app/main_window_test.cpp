// The window on Qt's offscreen platform (set here for the test process): it paints, follows the theme and language stores, and
// runs the settings command. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed images there.
#include "app/main_window.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "support/scratch_folder.hpp"

namespace tessaria {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Widgets are tested without a display, whatever the environment that runs the tests.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tessaria_app_window_tests";
    static char* argv[] = {name, nullptr};
    application_ = new QApplication(argc, argv);
  }
  // Before Qt's own statics go at exit.
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  QImage grab(MainWindow& window, const char* snapshotName) {
    window.show();
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    if (const char* folder = std::getenv("TESSARIA_WRITE_SNAPSHOTS"); folder && *folder) {
      std::filesystem::create_directories(folder);
      image.save(QString::fromStdString((std::filesystem::path(folder) / snapshotName).string()));
    }
    return image;
  }

  static inline QApplication* application_ = nullptr;
  testing_support::ScratchFolder folder_{"tessaria-window"};
  UserDefaults defaults_{folder_.path() / "defaults.json"};
  AppThemeStore themeStore_{defaults_, [] { return ColorScheme::light; }};
  AppLanguageStore languageStore_{defaults_};
};

// Distinct colours in a coarse sample: a blank or single-colour image has one.
std::size_t sampledColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

TEST_F(MainWindowTest, PaintsTheShellAtItsDefaultSize) {
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark);
  MainWindow window(themeStore_, languageStore_);
  const QImage image = grab(window, "window-dark.png");
  EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(1440, 920));
  EXPECT_GT(sampledColours(image), 20U);
  // The dark scheme: the content's background is dark.
  EXPECT_LT(QColor(image.pixel(image.width() / 2, image.height() - 4)).lightness(), 80);

  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
  const QImage light = grab(window, "window-light.png");
  EXPECT_GT(QColor(light.pixel(light.width() / 2, light.height() - 4)).lightness(), 200);
}

TEST_F(MainWindowTest, TheSettingsCommandOpensAndClosesThePanelInTheLanguage) {
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  MainWindow window(themeStore_, languageStore_);
  QAction* command = window.settingsAction();
  EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(command->text(), QString::fromUtf8("Einstellungen\u2026"));
  command->trigger();
  EXPECT_TRUE(window.router().showSettings());
  EXPECT_EQ(command->text(), QString::fromUtf8("Einstellungen schließen"));
  grab(window, "window-settings-de.png");
  command->trigger();
  EXPECT_FALSE(window.router().showSettings());
  EXPECT_EQ(QLocale().name(), "de_DE");
}

TEST_F(MainWindowTest, AMarketplaceLinkOpensItsModelOnTheHomeTab) {
  MainWindow window(themeStore_, languageStore_);
  window.router().setSelectedTab(AppTab::convert);
  window.openURL("https://example.com/3d-models/castle-7");
  EXPECT_EQ(window.router().selectedTab(), AppTab::convert);
  window.openURL("https://www.tessaria.app/3d-models/castle-7");
  EXPECT_EQ(window.router().selectedTab(), AppTab::home);
  EXPECT_EQ(window.router().marketplaceDetailModelID(), "7");
}

}  // namespace
}  // namespace tessaria
