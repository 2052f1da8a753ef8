// Where the dialogs start: the last folder used while it still is one, else the home folder; the
// save dialog on Qt's offscreen platform opens there and remembers where it saved.
#include "platform/ui/file_chooser.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "support/offscreen_application.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria::UI {
namespace {

namespace fs = std::filesystem;

// Checks the choice of folder alone, without a dialog or an application.
TEST(FileChooser, StartsInTheLastFolderUsedElseAtHome) {
  const TestingSupport::ScratchFolder scratch("file-chooser");
  const fs::path home = scratch.path() / "home";
  const fs::path models = scratch.path() / "models";
  fs::create_directories(home);
  fs::create_directories(models);
  // This path exists but is no directory, so its case shows that existing is not enough.
  scratch.write("file.txt", "x");
  const struct {
    const char* name;
    std::optional<fs::path> lastUsed;
    fs::path expected;
  } cases[] = {
      {"nothing chosen yet", std::nullopt, home},
      {"the last folder", models, models},
      {"a folder that is gone", scratch.path() / "gone", home},
      {"a file, not a folder", scratch.path() / "file.txt", home},
      {"an empty path", fs::path(), home},
  };
  // One line checks all the cases, so the name tells which of them failed.
  for (const auto& c : cases) EXPECT_EQ(chooserStartFolder(c.lastUsed, home), c.expected) << c.name;
}

// One QApplication serves the suite: Qt allows a single instance at a time, and it must exist
// before the first widget is made.
class SaveChooser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_file_chooser_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }
  static inline QApplication* application_ = nullptr;
};

TEST_F(SaveChooser, OpensWhereTheLastChooserWasLeftAndRemembersWhereItSaved) {
  const TestingSupport::ScratchFolder scratch("save-chooser");
  const fs::path models = scratch.path() / "models";
  const fs::path exports = scratch.path() / "exports";
  fs::create_directories(models);
  fs::create_directories(exports);
  // The remembered folder is shared by the whole run, so it is set here instead of relying on what
  // an earlier test left.
  rememberChooserFolder(models);
  QWidget parent;
  parent.show();
  std::vector<std::optional<fs::path>> answers;
  // Opens a save dialog and returns the visible one, or null. A closed dialog may stay a child of
  // the parent until its deferred deletion runs, so being visible, not merely being there, picks
  // the new one.
  const auto open = [&] {
    chooseSaveFile(&parent,
                   {.name = "tower.zip", .acceptTitle = "Save", .filter = "ZIP (*.zip)", .defaultSuffix = "zip"},
                   [&](std::optional<fs::path> file) { answers.push_back(std::move(file)); });
    QApplication::processEvents();
    QFileDialog* dialog = nullptr;
    for (QFileDialog* candidate : parent.findChildren<QFileDialog*>()) {
      if (candidate->isVisible()) dialog = candidate;
    }
    return dialog;
  };
  QFileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), models);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  dialog->selectFile(QString::fromStdString((exports / "tower.zip").string()));
  // accept() is protected in QFileDialog and public in QDialog; the call through the base still
  // reaches the file dialog's override.
  static_cast<QDialog*>(dialog)->accept();
  // The answer is already there, because finished is emitted inside accept() and its handler runs
  // directly.
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0], exports / "tower.zip");
  EXPECT_EQ(nextChooserFolder(), exports);

  // The next one opens where that one saved; a cancelled one answers none and changes nothing.
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), exports);
  // A rejected dialog leaves its handler before the folder is written, so the exports folder stays
  // remembered.
  dialog->reject();
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[1], std::nullopt);
  EXPECT_EQ(nextChooserFolder(), exports);
}

// The widget behind a chooser, counting the Return presses and releases that reach it.
class Behind : public QWidget {
 public:
  int presses = 0;
  int releases = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Repeats count as well, so a held key that got through would show.
    if (event->key() == Qt::Key_Return) ++presses;
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return) ++releases;
  }
};

// The Return that chooses the file closes the chooser; its repeats while it is held and its
// release reach nothing behind it, and the next press does.
TEST_F(SaveChooser, TheReturnThatClosesAChooserReachesNothingBehindIt) {
  const TestingSupport::ScratchFolder scratch("return-chooser");
  scratch.write("model.obj", "v 0 0 0\n");
  Behind behind;
  behind.setFocusPolicy(Qt::StrongFocus);
  behind.show();
  behind.setFocus();
  // chooseOpenFile blocks in the dialog's own event loop. The steps are queued before the call and
  // run from inside that loop.
  QTimer::singleShot(0, [&] {
    QFileDialog* dialog = nullptr;
    for (QFileDialog* candidate : behind.findChildren<QFileDialog*>()) {
      if (candidate->isVisible()) dialog = candidate;
    }
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString((scratch.path() / "model.obj").string()));
    // The object name of the name field in Qt's own file dialog.
    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // Only the press is sent, so the key still counts as held when the chooser closes.
    QTest::keyPress(name, Qt::Key_Return);
  });
  const auto chosen = chooseOpenFile(&behind, "Open", "Models (*.obj)");
  ASSERT_EQ(chosen, scratch.path() / "model.obj");
  const auto send = [&](QEvent::Type type, bool repeat) {
    QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, "\r", repeat);
    // Sent straight to the widget, yet a filter installed on the application sees it first.
    QApplication::sendEvent(&behind, &event);
  };
  // The key is still held: the two repeated presses and the repeated release are taken, then the
  // real release is taken too and ends the watch.
  send(QEvent::KeyPress, true);
  send(QEvent::KeyRelease, true);
  send(QEvent::KeyPress, true);
  send(QEvent::KeyRelease, false);
  EXPECT_EQ(behind.presses, 0);
  EXPECT_EQ(behind.releases, 0);
  // Now no key is held, so a fresh press and its release both pass.
  send(QEvent::KeyPress, false);
  send(QEvent::KeyRelease, false);
  EXPECT_EQ(behind.presses, 1);
  EXPECT_EQ(behind.releases, 1);
}

}  // namespace
}  // namespace Tessaria::UI
