// The window's place from run to run under a window manager that draws a title bar (openbox on
// an X server of the test, Xvfb, with a screen of 1440x900): the window's frame, title bar and
// all, stands on the screen at the first start and after a restart, and a window that stood
// inside the screen comes back exactly where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <functional>
#include <string>
#include <utility>

#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "support/desktop_application.hpp"
#include "support/scratch_folder.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria {
namespace {

std::string described(const QRect& rect) {
  return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
         std::to_string(rect.height());
}

class DesktopFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TestingSupport::ScratchFolder("tessaria-desktop-frame");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      ::setenv(name, home_->path().c_str(), 1);
    }
    display_ = new TestingSupport::VirtualDisplay();
    if (!display_->start("1440x900x24") || !display_->startWindowManager()) return;
    application_ = TestingSupport::startXcbApplication(*display_, "tessaria_app_desktop_frame_tests");
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) or openbox (package openbox) did not start";
  }

  // Shows the window and waits until the window manager has framed it and the window stands
  // still (the window manager and the window itself may move it once it is framed).
  static bool showFramed(MainWindow& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    const auto framed = [&] { return window.frameGeometry().top() < window.geometry().top(); };
    if (!QTest::qWaitFor(framed, 5000)) {
      // A window the window manager missed as it started is shown again once.
      window.hide();
      window.show();
      if (!QTest::qWaitFor(framed, 10000)) return false;
    }
    QRect last = window.frameGeometry();
    return QTest::qWaitFor([&] {
      const QRect now = window.frameGeometry();
      return std::exchange(last, now) == now && QTest::qWaitForWindowExposed(&window);
    }, 5000);
  }

  // One run of the program's window: made, placed by `place`, shown framed; its saved geometry.
  QByteArray run(const std::function<void(MainWindow&)>& place, QRect* frame = nullptr, QRect* inner = nullptr) {
    MainWindow window(run_.themeStore, run_.languageStore, run_.session, run_.conversions, run_.services.services);
    place(window);
    EXPECT_TRUE(showFramed(window)) << "no frame around the window";
    QApplication::processEvents();
    if (frame != nullptr) *frame = window.frameGeometry();
    if (inner != nullptr) *inner = window.geometry();
    const QByteArray saved = window.saveGeometry();
    window.close();
    QApplication::processEvents();
    return saved;
  }

  TestingSupport::WindowRun run_;

  static inline QApplication* application_ = nullptr;
  static inline TestingSupport::ScratchFolder* home_ = nullptr;
  static inline TestingSupport::VirtualDisplay* display_ = nullptr;
};

// The first start's window fills the 1440x900 screen frame and all; after Ctrl+Q and a new start
// its title bar is still on the screen (it was fitted by its inner rectangle, so its frame's top
// stood at -20), and it comes back where it was. A 1000x700 window at 200,150 comes back exactly
// there.
TEST_F(DesktopFrameTest, TheWindowsFrameStaysOnTheScreenFromRunToRun) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(1440, 900)) << described(screen);
  QRect firstFrame;
  QRect firstInner;
  const QByteArray first = run([](MainWindow&) {}, &firstFrame, &firstInner);
  EXPECT_TRUE(screen.contains(firstFrame)) << "the first window's frame " << described(firstFrame);

  for (int restart = 0; restart < 2; ++restart) {
    SCOPED_TRACE(restart);
    QRect frame;
    QRect inner;
    run([&](MainWindow& window) { window.restoreSavedGeometry(first); }, &frame, &inner);
    EXPECT_GE(frame.top(), screen.top()) << "the title bar above the screen: " << described(frame);
    EXPECT_TRUE(screen.contains(frame)) << described(frame);
    EXPECT_EQ(inner, firstInner) << described(inner);
  }

  QRect placedFrame;
  QRect placed;
  const QByteArray saved =
      run([](MainWindow& window) { window.setGeometry(200, 150, 1000, 700); }, &placedFrame, &placed);
  ASSERT_EQ(placed, QRect(200, 150, 1000, 700)) << described(placed);
  QRect frame;
  QRect inner;
  run([&](MainWindow& window) { window.restoreSavedGeometry(saved); }, &frame, &inner);
  EXPECT_EQ(inner, placed) << described(inner);
  EXPECT_EQ(frame, placedFrame) << described(frame);
}

}  // namespace
}  // namespace Tessaria

extern "C" const char* __lsan_default_suppressions() {
  return Tessaria::TestingSupport::xClientLeakSuppressions;
}
