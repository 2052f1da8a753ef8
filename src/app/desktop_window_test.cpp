// The window as a desktop runs it: on an X server (Xvfb, started here on a free display) through
// Qt's xcb platform with its default GLX integration, so the size step's preview is a real OpenGL
// widget. A model is dropped, set up and saved through the window's own library and cover
// renderer; once with pictures, once with the offscreen context made unavailable, when the
// record is kept with the placeholder cover. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the
// window and the covers there.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/app_test_support.hpp"
#include "app/main_window.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_save.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_test_support.hpp"
#include "convert/convert_view.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "core/task_runner.hpp"
#include "localization/language_store.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_view_model.hpp"
#include "support/drop_file.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"

namespace tessaria {
namespace {

namespace fs = std::filesystem;

// An X server of this test process on the first free display; stopped (by its process id) when
// the tests end.
class VirtualDisplay {
 public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 20000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  const std::string& display() const { return display_; }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class DesktopWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new testing_support::ScratchFolder("tessaria-desktop");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      ::setenv(name, home_->path().c_str(), 1);
    }
    display_ = new VirtualDisplay();
    if (!display_->start()) return;
    ::setenv("DISPLAY", display_->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Qt's default on X11: GLX for the windows' OpenGL.
    ::unsetenv("QT_XCB_GL_INTEGRATION");
    static int argc = 1;
    static std::string name = "tessaria_app_desktop_tests";
    static char* argv[] = {name.data(), nullptr};
    application_ = new QApplication(argc, argv);
  }
  // The application stays (with the platform plugin and the drivers it loaded) until the
  // process ends, so that the leak check can name their libraries below; the X server goes.
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(application_, nullptr) << "Xvfb (package xvfb) did not start"; }

  static void drop(QWidget& target, const std::filesystem::path& file) {
    testing_support::dropFile(target, file);
  }

  static void snapshot(QWidget& window, const std::string& name) {
    if (const auto file = testing_support::snapshotFile(name)) {
      window.grab().toImage().save(QString::fromStdString(file->string()));
    }
  }

  // The saved archives under the test's home.
  static std::vector<fs::path> savedArchives() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home_->path())) {
      if (entry.path().extension() == ".blockarchive" &&
          entry.path().parent_path().filename().string().rfind(".staging", 0) != 0) {
        found.push_back(entry.path());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Drops a small OBJ on the Convert tab, takes the setup's defaults, waits for the size step's
  // preview in its OpenGL widget and saves at 12 blocks; the saved record's cover bytes.
  std::optional<std::string> convertAndSave(const std::string& snapshotPrefix) {
    // The application's order: the runner first, its jobs ended before the services go. A fresh
    // runner has a fresh render thread, which makes its context anew.
    TaskRunner runner(0, [](std::function<void()> work) {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    });
    testing_support::ScratchFolder files("tessaria-desktop-files");
    UserDefaults defaults(files.path() / "defaults.json");
    AppThemeStore themeStore(defaults, [] { return ColorScheme::light; });
    AppLanguageStore languageStore(defaults);
    LocalSessionStore session(LocalSessionStore::localUser(false));
    ModelExportService::ConversionServices conversions(runner);
    testing_support::WindowServices services(defaults, runner);
    std::optional<std::string> cover;
    const std::vector<fs::path> before = savedArchives();
    {
      MainWindow window(themeStore, languageStore, session, conversions, services.services);
      // As the application ends: no job outlives the window and the services.
      struct ShutDown {
        TaskRunner& runner;
        ~ShutDown() { runner.shutdown(); }
      } const shutDown{runner};
      window.resize(1440, 920);
      window.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.router().setSelectedTab(AppTab::convert);
      QApplication::processEvents();
      auto* view = dynamic_cast<convert::ConvertView*>(window.findChild<QWidget*>("convert.tab"));
      EXPECT_NE(view, nullptr);
      if (view == nullptr) return std::nullopt;
      const fs::path bundle = files.path() / "lamp.zip";
      writeFileAtomically(bundle, convert::testing::zipOf(
                                      {{"lamp/quad.obj", std::string(convert::testing::quadOBJ)},
                                       {"lamp/quad.mtl", std::string(convert::testing::quadMTL)}}));
      drop(*view, bundle);
      const auto top = [view] { return view->navigation()->top(); };
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            auto* page = dynamic_cast<convert::ObjSetupView*>(top());
            return page != nullptr && page->preparation().prepared() &&
                   page->startButton()->isEnabled();
          },
          30000));
      auto* setup = dynamic_cast<convert::ObjSetupView*>(top());
      if (setup == nullptr) return std::nullopt;
      setup->startButton()->click();
      auto* sizeStep = dynamic_cast<convert::SizeStepView*>(top());
      EXPECT_NE(sizeStep, nullptr);
      if (sizeStep == nullptr) return std::nullopt;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return sizeStep->viewModel() && !sizeStep->viewModel()->isBuildingPreview(); },
          60000));
      // The preview is an OpenGL widget on the window's GLX context.
      const auto widgets = window.findChildren<QOpenGLWidget*>();
      EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(),
                              [](QOpenGLWidget* widget) { return widget->isVisible(); }));
      QTest::qWait(200);
      snapshot(window, snapshotPrefix + "-size-step.png");
      sizeStep->sizeField()->setText("12");
      sizeStep->finishButton()->click();
      // The save ends in the saved model's detail on My Models.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return window.router().selectedTab() == AppTab::MyModels &&
                   savedArchives().size() == before.size() + 1;
          },
          60000));
      QTest::qWait(300);
      snapshot(window, snapshotPrefix + "-saved.png");
      for (const fs::path& archive : savedArchives()) {
        if (std::binary_search(before.begin(), before.end(), archive)) continue;
        const fs::path jpeg = fs::path(archive).replace_extension("jpg");
        if (fs::exists(jpeg)) cover = readFileBytes(jpeg, 1 << 22);
      }
      if (cover) {
        if (const auto file = testing_support::snapshotFile(snapshotPrefix + "-cover.png")) {
          QImage::fromData(QByteArray::fromStdString(*cover))
              .save(QString::fromStdString(file->string()));
        }
      }
    }
    return cover;
  }

  static inline testing_support::ScratchFolder* home_ = nullptr;
  static inline VirtualDisplay* display_ = nullptr;
  static inline QApplication* application_ = nullptr;
};

TEST_F(DesktopWindowTest, SavesAConversionWithItsCoverBesideTheWindowsGLX) {
  const std::optional<std::string> cover = convertAndSave("desktop-glx");
  ASSERT_TRUE(cover) << "the conversion was not saved";
  EXPECT_NE(*cover, ModelExportService::placeholderCoverImage());
  EXPECT_EQ(decodeImage(*cover).width, 512);
}

TEST_F(DesktopWindowTest, WithoutAnOffscreenContextTheSaveKeepsTheRecordWithThePlaceholder) {
  ::setenv("TESSARIA_OFFSCREEN_GL", "off", 1);
  const std::optional<std::string> cover = convertAndSave("desktop-no-context");
  ::unsetenv("TESSARIA_OFFSCREEN_GL");
  ASSERT_TRUE(cover) << "the conversion was not saved";
  EXPECT_EQ(*cover, ModelExportService::placeholderCoverImage());
}

}  // namespace
}  // namespace tessaria

// What the X and D-Bus client libraries and Mesa's GLX keep for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libxcb\nleak:libX11\n"
         "leak:swrast_dri\nleak:libgallium\nleak:libQt6XcbQpa\nleak:libfontconfig\n";
}
