/*
 * Drives the install sheet and its model from world scan through safety question to install, on a
 * running Qt application. The fixture supplies the services: the scan and the folder choice hand
 * back lists held by the fixture, while the install is by default the real one, writing into
 * worlds under a scratch folder. A test fills the world list, shows the sheet, waits for the scan
 * to end, then acts on the widgets or straight on the model and waits again before it looks at
 * messages, selection or files. Light and dark schemes and both languages are covered by switching
 * an open sheet and by building new ones.
 */
#include "library/views/world_function_install_sheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <thread>

#include "library/views/sheet_test_support.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::ScratchFolder;

using TestingSupport::qtExecutor;
using TestingSupport::waitFor;

// The services capture `this`, so a sheet or model must not outlive the fixture; as locals of the
// test bodies they are gone before it. GoogleTest builds a new fixture for each test, so the scan
// count starts at 0 and the world lists start empty.
class WorldFunctionSheetTest : public ::testing::Test {
 protected:
  // Widgets and palettes need the application object first, so it is made sure of once, before the
  // first test of the suite.
  static void SetUpTestSuite() {
    TestingSupport::SheetApplication::ensure();
  }
  // The palette belongs to the whole application and outlasts a test: the snapshot test ends on
  // the dark one. Setting light here keeps the tests independent of their order.
  void SetUp() override { QApplication::setPalette(UI::uiPalette(false)); }

  // A Java world of the required version, named "My World" in the list.
  MinecraftWorldDescriptor makeWorld(const std::string& folderName, const std::string& name) {
    return TestingSupport::functionWorld(scratch_, folderName, name);
  }

  WorldFunctionInstallModel::Services services(std::string code = "en") {
    WorldFunctionInstallModel::Services s;
    s.searchedRootPaths = [] {
      return std::vector<std::string>{"/home/player/.minecraft/saves",
                                      "/home/player/.local/share/PrismLauncher/instances/x/.minecraft/saves"};
    };
    // The list is read when the scan runs, not when the services are built, so `found_` must be
    // filled before the sheet is shown.
    s.discoverWorlds = [this] {
      ++scans_;
      return found_;
    };
    // The path is ignored and `chosen_` is filled by no test, so choosing a folder here comes back
    // without worlds.
    s.chooseFolder = [this](const fs::path&) { return chosen_; };
    s.install = [](const BlockGrid& grid, const std::string& title,
                   const MinecraftWorldDescriptor& world, bool deleteExisting, bool createCopy) {
      return MinecraftFunctionInstaller::install(grid, title, world, deleteExisting, createCopy,
                                                 MinecraftFunctionInstaller::WorldEditSafety::direct());
    };
    s.uiThread = qtExecutor();
    s.runner = TestingSupport::SheetApplication::runner;
    s.languageCode = std::move(code);
    return s;
  }

  // One block is enough for a valid model and keeps the real install down to a single function
  // file, which the "1 file(s)" in the success line relies on.
  static std::shared_ptr<const BlockGrid> house() {
    auto grid = std::make_shared<BlockGrid>();
    grid->setBlock({0, 0, 0}, BlockID("minecraft:stone"));
    return grid;
  }

  static void snapshot(QWidget& widget, const std::string& name) {
    TestingSupport::writeSnapshot(widget, name);
  }

  ScratchFolder scratch_{"world-function-sheet"};
  std::vector<MinecraftWorldDescriptor> found_;
  std::vector<MinecraftWorldDescriptor> chosen_;
  int scans_ = 0;
};

TEST_F(WorldFunctionSheetTest, ScansOnceAndInstallsAfterTheSafetyQuestion) {
  found_ = {makeWorld("house world", "My World"), makeWorld("other", "Other World")};
  WorldFunctionInstallSheet sheet("House", house(), services());
  sheet.show();
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isScanning(); }));
  // Hiding and showing sends a second show event to the same sheet. The count must stay 1, so
  // reopening does not scan again.
  sheet.hide();
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(scans_, 1);
  EXPECT_EQ(sheet.worldPicker()->count(), 2);
  // The title "House" gives the function name "house", in lower case, under the namespace
  // "tessaria".
  EXPECT_EQ(sheet.commandLabel()->text(), "/function tessaria:house");
  ASSERT_TRUE(sheet.saveButton()->isEnabled());

  // Cancel leaves everything as it was.
  sheet.saveButton()->click();
  ASSERT_NE(sheet.safetyQuestion(), nullptr);
  // The buttons are found by their English text, which holds because services() defaults to "en".
  for (QAbstractButton* button : sheet.safetyQuestion()->buttons()) {
    if (button->text() == "Cancel") button->click();
  }
  QApplication::processEvents();
  EXPECT_EQ(sheet.safetyQuestion(), nullptr);
  EXPECT_FALSE(sheet.model().isInstalling());
  EXPECT_FALSE(fs::exists(found_[0].folderURL / "datapacks"));

  sheet.saveButton()->click();
  ASSERT_NE(sheet.safetyQuestion(), nullptr);
  for (QAbstractButton* button : sheet.safetyQuestion()->buttons()) {
    if (button->text() == "Continue without a new copy") button->click();
  }
  // The condition is also true before an install begins, so this wait relies on the click having
  // marked the install as running by the time it returns. If that were put off, the wait would end
  // at once and the message would be checked too early.
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isInstalling(); }));
  EXPECT_EQ(sheet.model().successMessage().value_or(""),
            "My World · Saved: /function tessaria:house (1 file(s), 0 deleted)");
  // The command's two halves return in the path: "tessaria" is the folder under data, "house" the
  // file name.
  EXPECT_TRUE(fs::exists(found_[0].folderURL /
                         "datapacks/Tessaria Functions/data/tessaria/function/house.mcfunction"));
  snapshot(sheet, "world-function-saved-light-en.png");
}

TEST_F(WorldFunctionSheetTest, AnInstallIntoAnotherWorldAddsAndSelectsIt) {
  found_ = {makeWorld("a", "My World")};
  const MinecraftWorldDescriptor copy = makeWorld("copy", "My World (Backup)");
  WorldFunctionInstallModel::Services s = services();
  // Stands in for the installer and reports a world other than the one it was given, as an install
  // into a fresh copy would. The copy is captured by value, and the 3 and 2 are the file and
  // deletion counts expected in the message below.
  s.install = [copy](const BlockGrid&, const std::string&, const MinecraftWorldDescriptor&, bool,
                     bool) {
    return MinecraftFunctionInstaller::InstallResult{copy, "tessaria:house", 3, 2, {}};
  };
  WorldFunctionInstallModel model("House", house(), std::move(s));
  // There is no sheet here to start the scan, so the test does so itself. beginSave() then has to
  // come before answerSafety(), which answers the question it raises.
  model.appeared();
  ASSERT_TRUE(waitFor([&] { return !model.isScanning(); }));
  model.setDeleteExistingFunctions(true);
  model.beginSave();
  model.answerSafety(true);
  ASSERT_TRUE(waitFor([&] { return !model.isInstalling(); }));
  // One world from the scan plus the one the install returned makes two.
  ASSERT_EQ(model.worlds().size(), 2u);
  EXPECT_EQ(model.selectedWorldID(), copy.id);
  EXPECT_EQ(model.successMessage().value_or(""),
            "My World (Backup) · Saved: /function tessaria:house (3 file(s), 2 deleted)");
}

TEST_F(WorldFunctionSheetTest, FailuresShowAsOneRedLine) {
  found_ = {makeWorld("a", "My World")};
  WorldFunctionInstallSheet sheet("House", house(), services());
  sheet.show();
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isScanning(); }));
  // A folder without worlds keeps the list.
  sheet.chooseFolder = [](auto done) { done(fs::path("/nowhere")); };
  // The replaced picker answers at once with a path, the service returns no worlds for it, and the
  // model reports that as an error without dropping the world already listed.
  sheet.chooseFolderButton()->click();
  ASSERT_TRUE(waitFor([&] { return sheet.model().errorMessage().has_value(); }));
  EXPECT_EQ(*sheet.model().errorMessage(), "No Minecraft worlds found");
  EXPECT_EQ(sheet.model().worlds().size(), 1u);

  // A world of another version refuses the install and is left unchanged.
  scratch_.write(fs::relative(found_[0].levelDataURL, scratch_.path()),
                 TestingSupport::gzipNBT(TestingSupport::compoundOf(
                     {{"DataVersion", JavaNBT::ofInt(4000)}})));
  // Calling the model directly skips the safety question. The descriptor was made before the level
  // data was overwritten, so the refusal shows that the version is read from disk at install time.
  sheet.model().install(found_[0], false);
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isInstalling(); }));
  EXPECT_EQ(sheet.model().errorMessage().value_or(""),
            "This function requires Java 26.3. The selected world has a different or unknown data "
            "version. Its functions are unchanged.");
  EXPECT_EQ(sheet.model().selectedWorldID(), found_[0].id);
}

// A live switch of language and scheme words and colours the open sheet anew and keeps the world
// chosen and the option.
TEST_F(WorldFunctionSheetTest, ASwitchOfLanguageAndSchemeRewordsTheOpenSheetAndKeepsTheChoice) {
  found_ = {makeWorld("a", "My World"), makeWorld("b", "Other World")};
  WorldFunctionInstallSheet sheet("House", house(), services("en"));
  sheet.show();
  ASSERT_TRUE(waitFor([&] { return !sheet.model().isScanning(); }));
  sheet.worldPicker()->setCurrentIndex(1);
  sheet.deleteCheck()->click();
  ASSERT_EQ(sheet.model().selectedWorldID(), found_[1].id);
  ASSERT_TRUE(sheet.model().deleteExistingFunctions());
  const auto labelTexts = [&] {
    QStringList texts;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) texts << label->text();
    return texts;
  };
  // The sheet opens in English and light, so the first row changes both language and scheme and
  // the second changes both back. Neither pass can succeed on texts left from the one before.
  const struct {
    const char* code;
    bool dark;
    QString title, choose, save, cancel, deleteExisting;
  } cases[] = {
      {"de", true, "Als Weltfunktion speichern", QString::fromUtf8("Welt w\u00e4hlen"), "Speichern", "Abbrechen",
       QString::fromUtf8("Alle bestehenden Tessaria-Funktionen l\u00f6schen")},
      {"en", false, "Save as World Function", "Choose world", "Save", "Cancel", "Delete all existing Tessaria functions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TestingSupport::switchLanguageAndScheme(sheet, c.code, c.dark);
    EXPECT_EQ(sheet.windowTitle(), c.title);
    EXPECT_TRUE(labelTexts().contains(c.title));
    EXPECT_TRUE(labelTexts().contains(c.choose));
    EXPECT_EQ(sheet.saveButton()->text(), c.save);
    EXPECT_EQ(sheet.deleteCheck()->text(), c.deleteExisting);
    EXPECT_EQ(sheet.chooseFolderButton()->text(), UI::localized("worldAccess.chooseFolder", c.code));
    bool cancelled = false;
    // The sheet offers no accessor for Cancel, so every push button is searched for its text.
    for (const QPushButton* button : sheet.findChildren<QPushButton*>()) cancelled |= button->text() == c.cancel;
    EXPECT_TRUE(cancelled);
    // The choice stays.
    EXPECT_EQ(sheet.model().selectedWorldID(), found_[1].id);
    EXPECT_EQ(sheet.worldPicker()->currentText(), "Other World");
    EXPECT_TRUE(sheet.deleteCheck()->isChecked());
    EXPECT_EQ(sheet.commandLabel()->text(), "/function tessaria:house");
    // The plates behind the picker and the command in the new scheme.
    const QString plate = c.dark ? "rgba(255,255,255,13)" : "rgba(0,0,0,13)";
    EXPECT_TRUE(sheet.commandLabel()->styleSheet().contains(plate));
    EXPECT_TRUE(sheet.worldPicker()->styleSheet().contains(plate));
    TestingSupport::spin(std::chrono::milliseconds(100));
    snapshot(sheet, std::string("world-function-switched-") + (c.dark ? "dark-" : "light-") + c.code + ".png");
  }
}

TEST_F(WorldFunctionSheetTest, SnapshotsInBothThemesAndLanguages) {
  for (const bool dark : {false, true}) {
    for (const std::string code : {"en", "de"}) {
      // Set before the sheets are built, so this covers colours chosen at construction, where the
      // switch test covers recolouring.
      QApplication::setPalette(UI::uiPalette(dark));
      const std::string suffix = std::string(dark ? "dark" : "light") + "-" + code + ".png";
      {
        // Earlier passes leave two worlds behind, and this block needs the empty state.
        found_.clear();
        WorldFunctionInstallSheet sheet("Château 2", house(), services(code));
        sheet.show();
        ASSERT_TRUE(waitFor([&] { return !sheet.model().isScanning(); }));
        EXPECT_FALSE(sheet.saveButton()->isEnabled());
        snapshot(sheet, "world-function-empty-" + suffix);
      }
      {
        found_ = {makeWorld("a", "My World"), makeWorld("b", "Creative Flat")};
        WorldFunctionInstallSheet sheet("Château 2", house(), services(code));
        sheet.show();
        ASSERT_TRUE(waitFor([&] { return !sheet.model().isScanning(); }));
        sheet.deleteCheck()->click();
        EXPECT_TRUE(sheet.model().deleteExistingFunctions());
        // The sheet says how the game runs the pack.
        const QLabel* runs = sheet.findChild<QLabel*>("howItRuns");
        ASSERT_NE(runs, nullptr);
        EXPECT_TRUE(runs->isVisibleTo(&sheet));
        EXPECT_TRUE(runs->text().startsWith(code == "en" ? "A large model is built one part each game tick:"
                                                         : QString::fromUtf8("Ein großes Modell wird")))
            << runs->text().toStdString();
        snapshot(sheet, "world-function-worlds-" + suffix);
        // A sheet below its ideal height (a small screen), where the question centred over it
        // would stand on the picker.
        sheet.resize(sheet.width(), 420);
        // Lets the smaller size reach the layout, so the picker stands at its final place before
        // the question is positioned around it.
        QApplication::processEvents();
        sheet.saveButton()->click();
        ASSERT_NE(sheet.safetyQuestion(), nullptr);
        QApplication::processEvents();
        snapshot(*sheet.safetyQuestion(), "world-function-safety-" + suffix);
        // The question leaves the world picker and the world it asks about in sight.
        QMessageBox* question = sheet.safetyQuestion();
        // Both rectangles are taken in screen coordinates, as the question and the sheet are
        // separate windows and their own coordinates cannot be compared.
        const QRect asked(question->mapToGlobal(QPoint(0, 0)), question->size());
        const QRect picker(sheet.worldPicker()->mapToGlobal(QPoint(0, 0)), sheet.worldPicker()->size());
        EXPECT_FALSE(asked.intersects(picker)) << code;
        // Both windows as they stand on the screen.
        const QRect shown(sheet.mapToGlobal(QPoint(0, 0)), sheet.size());
        // The smallest rectangle holding both windows; subtracting its corner moves screen
        // positions into the image. With the sheet at (100, 100) and the question at (80, 530),
        // the corner is (80, 100), so they are drawn at (20, 0) and (0, 430).
        const QRect both = shown.united(asked);
        QImage desk(both.size(), QImage::Format_ARGB32);
        desk.fill(Qt::darkGray);
        {
          // The inner scope ends the painter before the image is saved.
          QPainter painter(&desk);
          painter.drawPixmap(shown.topLeft() - both.topLeft(), sheet.grab());
          painter.drawPixmap(asked.topLeft() - both.topLeft(), question->grab());
        }
        if (const auto file = TestingSupport::snapshotFile("world-function-safety-over-sheet-" + suffix)) {
          desk.save(QString::fromStdString(file->string()));
        }
        // Picked by position because the button texts differ between the two languages. The
        // question is answered while its sheet still exists.
        sheet.safetyQuestion()->buttons().back()->click();
        QApplication::processEvents();
      }
    }
  }
}

}  // namespace
}  // namespace Tessaria
