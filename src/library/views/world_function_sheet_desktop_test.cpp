// The Save World Function sheet as a desktop shows it: on an X server of the test (Xvfb, a screen
// of 1440 × 900, no window manager) through Qt's xcb platform, over a window that fills the
// screen, with the program's alert look. The safety question stands on the screen where it leaves
// the world picker in sight. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the screen there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "library/views/sheet_test_support.hpp"
#include "library/views/world_function_install_sheet.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/desktop_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

class WorldFunctionSheetDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new TestingSupport::VirtualDisplay();
    if (!display_->start("1440x900x24")) return;
    application_ = TestingSupport::startXcbApplication(*display_, "tessaria_library_views_desktop_tests");
    UI::installKitLook(*application_);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start"; }

  MinecraftWorldDescriptor makeWorld(const std::string& folderName, const std::string& name) {
    return TestingSupport::functionWorld(scratch_, folderName, name);
  }

  WorldFunctionInstallModel::Services services(std::string code) {
    WorldFunctionInstallModel::Services s;
    s.searchedRootPaths = [] { return std::vector<std::string>{"/home/player/.minecraft/saves"}; };
    s.discoverWorlds = [this] { return worlds_; };
    s.chooseFolder = [](const fs::path&) { return std::vector<MinecraftWorldDescriptor>{}; };
    s.install = [](const BlockGrid&, const std::string&, const MinecraftWorldDescriptor&, bool, bool) {
      return MinecraftFunctionInstaller::InstallResult{};
    };
    s.uiThread = TestingSupport::qtExecutor();
    s.runner = &runner_;
    s.languageCode = std::move(code);
    return s;
  }

  // The sheet over `window` as the detail opens it (window-modal), once it shows.
  static WorldFunctionInstallSheet* openSheet(QWidget& window, WorldFunctionInstallModel::Services services) {
    auto grid = std::make_shared<BlockGrid>();
    grid->setBlock({0, 0, 0}, BlockID("minecraft:stone"));
    auto* sheet = new WorldFunctionInstallSheet("skull", grid, std::move(services), &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    return sheet;
  }
  // Save once the sheet has its worlds: the safety question once it shows, null without one.
  static QMessageBox* askSafety(WorldFunctionInstallSheet& sheet) {
    if (!QTest::qWaitFor([&] { return !sheet.model().isScanning() && sheet.saveButton()->isEnabled(); })) {
      return nullptr;
    }
    sheet.saveButton()->click();
    QMessageBox* question = sheet.safetyQuestion();
    if (question == nullptr || !QTest::qWaitForWindowExposed(question)) return nullptr;
    return question;
  }

  static QRect onScreen(const QWidget& widget) {
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
  }

  TaskRunner runner_{1, [](std::function<void()> work) {
                       QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
                     }};
  TestingSupport::ScratchFolder scratch_{"world-function-desktop"};
  std::vector<MinecraftWorldDescriptor> worlds_;

  static inline QApplication* application_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
};

// As the detail opens it: a window-modal sheet of the window, the question a window-modal box of
// the sheet. Below the picker when there is room, above it when not; inside the screen either way.
TEST_F(WorldFunctionSheetDesktopTest, TheSafetyQuestionLeavesTheWorldPickerInSight) {
  worlds_ = {makeWorld("alpha", "World Alpha"), makeWorld("beta", "World Beta")};
  for (const std::string code : {"en", "de"}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(code + (dark ? " dark" : " light"));
      QApplication::setPalette(UI::uiPalette(dark));
      QWidget window;
      window.setWindowTitle("Tessaria");
      window.setGeometry(QApplication::primaryScreen()->availableGeometry());
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      WorldFunctionInstallSheet* sheet = openSheet(window, services(code));
      QMessageBox* question = askSafety(*sheet);
      ASSERT_NE(question, nullptr);
      // Whatever the box does once it is mapped and laid out in the alert look.
      QTest::qWait(200);
      const QRect asked = question->frameGeometry();
      const QRect picker = onScreen(*sheet->worldPicker());
      const QRect screen = question->screen()->geometry();
      EXPECT_FALSE(asked.intersects(picker)) << "question " << asked.y() << "-" << asked.bottom()
                                             << ", picker " << picker.y() << "-" << picker.bottom();
      EXPECT_TRUE(asked.top() > picker.bottom() || asked.bottom() < picker.top());
      // The screen has room below the sheet: the command the game runs stays in sight too.
      EXPECT_FALSE(asked.intersects(onScreen(*sheet->commandLabel())));
      EXPECT_FALSE(asked.intersects(sheet->frameGeometry()));
      EXPECT_TRUE(screen.contains(asked)) << asked.x() << "," << asked.y() << " " << asked.width()
                                          << "x" << asked.height();
      if (const auto file = TestingSupport::snapshotFile("world-function-safety-desktop-" + code + "-" +
                                                         (dark ? "dark" : "light") + ".png")) {
        QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file->string()));
      }
      question->buttons().back()->click();
      QApplication::processEvents();
      sheet->close();
      QApplication::processEvents();
    }
  }
  QApplication::setPalette(UI::uiPalette(false));
}

// Under a window manager that draws a title bar (openbox): the sheet's frame is what stands on
// the screen, and the question keeps clear of the picker and of the command below it, the version
// line included, and of the sheet where the screen has room for it.
TEST_F(WorldFunctionSheetDesktopTest, UnderAWindowManagerTheQuestionLeavesThePickerAndTheCommandInSight) {
  ASSERT_TRUE(display_->startWindowManager()) << "openbox (package openbox) did not start";
  worlds_ = {makeWorld("alpha", "World Alpha"), makeWorld("beta", "World Beta")};
  // A window the window manager missed (as it started, or on a busy machine) is shown again, a
  // few times at the most.
  const auto framed = [](QWidget& widget) {
    const auto hasFrame = [&] { return widget.frameGeometry().top() < widget.geometry().top(); };
    for (int showing = 0; showing < 4; ++showing) {
      if (QTest::qWaitFor(hasFrame, 5000)) return true;
      widget.hide();
      widget.show();
    }
    return QTest::qWaitFor(hasFrame, 5000);
  };
  for (const std::string code : {"en", "de"}) {
    SCOPED_TRACE(code);
    QWidget window;
    window.setWindowTitle("Tessaria");
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(framed(window)) << "no frame around the window";
    WorldFunctionInstallSheet* sheet = openSheet(window, services(code));
    ASSERT_TRUE(framed(*sheet)) << "no frame around the sheet";
    QMessageBox* question = askSafety(*sheet);
    ASSERT_NE(question, nullptr);
    // Whatever the window manager does once it has mapped and framed the box.
    QTest::qWait(500);
    const QRect asked = question->frameGeometry();
    const QRect kept = onScreen(*sheet->worldPicker()).united(onScreen(*sheet->versionLabel()));
    const QRect screen = question->screen()->availableGeometry();
    EXPECT_FALSE(asked.intersects(kept)) << "question " << asked.x() << "," << asked.y() << " " << asked.width()
                                         << "x" << asked.height() << ", picker to version " << kept.y() << "-"
                                         << kept.bottom();
    EXPECT_FALSE(asked.intersects(onScreen(*sheet->commandLabel())));
    // The screen has room above the sheet: the question stands clear of all of it.
    EXPECT_FALSE(asked.intersects(sheet->frameGeometry()))
        << "sheet " << sheet->frameGeometry().y() << "-" << sheet->frameGeometry().bottom() << ", question "
        << asked.y() << "-" << asked.bottom() << " (contents from " << question->geometry().y() << ")";
    EXPECT_TRUE(screen.contains(asked));
    if (const auto file = TestingSupport::snapshotFile("world-function-safety-framed-" + code + ".png")) {
      QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file->string()));
    }
    question->buttons().back()->click();
    QApplication::processEvents();
    sheet->close();
    QApplication::processEvents();
  }
}

// The rule over frame rectangles: below the sheet, else above it, else below what stays in
// sight, else above it, else the screen's edge that hides less of it; inside the screen.
TEST(SafetyQuestionPlacement, StandsClearOfTheSheetOrElseOfWhatItMustLeaveInSight) {
  const QRect screen(0, 0, 1440, 900);
  const QSize box(613, 177);
  const struct {
    const char* what;
    QRect sheet, keep, available;
    QPoint expected;
  } cases[] = {
      {"room below", QRect(441, 100, 560, 520), QRect(465, 220, 512, 200), screen, QPoint(414, 632)},
      {"room above only", QRect(441, 210, 560, 520), QRect(465, 330, 512, 200), screen, QPoint(414, 21)},
      {"a tall sheet: below the command", QRect(441, 20, 560, 860), QRect(465, 200, 512, 200), screen,
       QPoint(414, 412)},
      {"a tall sheet, the command low: above the picker", QRect(441, 20, 560, 860), QRect(465, 600, 512, 200),
       screen, QPoint(414, 411)},
      {"no room anywhere: the edge that hides less", QRect(0, 0, 560, 300), QRect(20, 40, 500, 200),
       QRect(0, 0, 1440, 300), QPoint(0, 123)},
      {"a sheet at the screen's left", QRect(0, 100, 300, 520), QRect(20, 220, 260, 200), screen, QPoint(0, 632)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(questionPosition(c.sheet, c.keep, box, c.available), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
