// The placement screen on Qt's offscreen platform over a small Java world on disk: the empty
// state, the world row, the movement keys and buttons, the safety question, the folder choice,
// an arrow click, and a model set into the world as a queued job.
#include "worlds/views/world_placement_screen.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "catalog/block_catalog.hpp"
#include "java/registry_test_support.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/views/preview_scene_host.hpp"
#include "support/fake_timers.hpp"
#include "support/fixture_files.hpp"
#include "support/region_records.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_store.hpp"
#include "worlds/placement/preview_markers.hpp"
#include "worlds/preview/direct_world_loader.hpp"
#include "worlds/views/placement_controls.hpp"
#include "worlds/views/placement_scene_pane.hpp"
#include "worlds/views/views_test_support.hpp"
#include "worlds/views/world_undo_history_card.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using D = PlacementMoveDirection;

const MinecraftJavaStateRegistry& registry() {
  static const MinecraftJavaStateRegistry table = testRegistry();
  return table;
}

const BlockCatalog& catalog() {
  static const BlockCatalog store{TestingSupport::testCatalog()};
  return store;
}

BlockGrid tower() {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {2, 4, 2}, BlockID("minecraft:stone"));
  grid.setBlock({1, 5, 1}, BlockID("minecraft:prismarine"));
  return grid;
}

class WorldPlacementScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WorldViewsApplication::ensure(); }
  void SetUp() override { QApplication::setPalette(UI::uiPalette(false)); }
  void TearDown() override { QApplication::setPalette(UI::uiPalette(false)); }

  // With a snapshot folder asked for: the screen as `name` once its meshes have settled.
  static void writeSettledSnapshot(QWidget& screen, const std::string& name) {
    if (!snapshotFile("probe")) return;
    spin(std::chrono::milliseconds(400));
    writeSnapshot(screen, name);
  }
  // "<prefix>dark_de.png" and the like.
  static std::string lookName(const std::string& prefix, bool dark, const std::string& code) {
    return prefix + (dark ? "dark_" : "light_") + code + ".png";
  }

  WorldPlacementScreenServices services(std::string code = "en") {
    WorldPlacementScreenServices s;
    s.uiThread = qtExecutor();
    s.viewModel.runner = WorldViewsApplication::runner;
    s.languageCode = std::move(code);
    s.viewModel.javaSearchedRoots = [] { return std::vector<std::string>{"/home/player/.minecraft/saves"}; };
    s.viewModel.discoverJavaWorlds = [this] {
      ++scans_;
      if (scanFailure_) throw std::runtime_error(*scanFailure_);
      return worlds_;
    };
    s.viewModel.scanBedrockWorlds = [] { return std::optional<std::vector<MinecraftWorldDescriptor>>{}; };
    s.chooseJavaFolder = [](const fs::path&) { return std::vector<MinecraftWorldDescriptor>{}; };
    s.scanBedrockFolder = [](const fs::path&) { return MinecraftBedrockWorldFolderProbe::Result{}; };
    s.chooseFolder = [this](QWidget*) {
      ++folderChoices_;
      return chosenFolder_;
    };
    s.close = [this] { ++closes_; };
    s.catalog = &catalog();
    s.viewModel.bedrockStore = &bedrockStore_;
    s.viewModel.convertModel = [](const BlockGrid& grid, const ModelTarget&) { return grid; };
    s.viewModel.javaApplyPlacement = [this](const MinecraftWorldDescriptor& target, const BlockGrid& grid,
                                            const MinecraftPlayerSnapshot& player, const WorldUndoModel& model,
                                            const CellSet& cells, bool copy) {
      return store_->applyOffsetEdit(target, grid, player, model, cells, copy);
    };
    return s;
  }

  // Whether the selection panel shows `line` now.
  static bool showsLine(const WorldPlacementScreen& screen, const QString& line) {
    const std::vector<QString> lines = screen.statusTexts();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The services whose folder choice finds `world` (a Java world), which the scan lists from then.
  WorldPlacementScreenServices servicesChoosingFolderOf(const MinecraftWorldDescriptor& world) {
    WorldPlacementScreenServices s = services();
    s.chooseJavaFolder = [this, world](const fs::path&) {
      worlds_.push_back(world);
      return std::vector<MinecraftWorldDescriptor>{world};
    };
    return s;
  }

  // The services with held movement on the fake clock `movement_` (its steps come only as the
  // test advances it, so that none depends on the machine's speed); every other delay runs on a
  // Qt timer.
  WorldPlacementScreenServices servicesHoldingMovement(QObject& context) {
    WorldPlacementScreenServices s = services();
    s.viewModel.schedule = [this, &context, fake = movement_.scheduler()](std::chrono::nanoseconds delay,
                                                                        std::function<void()> action) {
      if (delay == PlacementViewModel::movementInterval || delay == PlacementViewModel::buttonHoldDelay) {
        fake(delay, std::move(action));
        return;
      }
      QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), &context, std::move(action));
    };
    return s;
  }

  // Shows the screen over the world and waits until its terrain and the model are there.
  void showLoaded(WorldPlacementScreen& screen, QSize size = {1280, 860}) {
    screen.resize(size);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    ASSERT_TRUE(waitFor([&] {
      const PlacementViewModel& vm = screen.viewModel();
      return !screen.isScanningWorlds() && vm.session().snapshot() &&
             !vm.session().isRefiningPreview() && vm.session().directModelReady();
    }));
    screen.scenePane()->setFocus();
    QApplication::processEvents();
  }

  ScratchFolder scratch_{"world-placement-screen"};
  std::vector<MinecraftWorldDescriptor> worlds_{makeJavaWorld(scratch_.path() / "saves" / "Meadow", "Meadow")};
  std::shared_ptr<MinecraftJavaWorldStore> store_ = std::make_shared<MinecraftJavaWorldStore>(
      MinecraftJavaWorldStore::Environment{scratch_.path(), scratch_.path(), nullptr, scratch_.path() / "Undo",
                                           [](std::int64_t version) {
                                             return version == registry().dataVersion ? &registry() : nullptr;
                                           }});
  MinecraftBedrockWorldStore bedrockStore_;
  std::optional<std::string> scanFailure_;
  std::optional<fs::path> chosenFolder_;
  FakeTimers movement_;
  int scans_ = 0;
  int folderChoices_ = 0;
  int closes_ = 0;
};

TEST_F(WorldPlacementScreenTest, WithoutWorldsShowsTheEmptyStateOrTheScansError) {
  worlds_.clear();
  {
    WorldPlacementScreen screen(tower(), "Tower", services());
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return !screen.isScanningWorlds(); }));
    QApplication::processEvents();
    EXPECT_FALSE(screen.selectionPanel()->isVisible());
    EXPECT_EQ(screen.emptyStateText(),
              "No Minecraft worlds found on this computer\nChoose a Minecraft world, the Java saves folder, or the "
              "Bedrock minecraftWorlds folder.");
    writeSnapshot(screen, "placement_empty_en.png");
  }
  // A standard library failure of the scan (English, for logs) is shown as the general text of
  // the window's language.
  scanFailure_ = "The saves folder cannot be read.";
  {
    WorldPlacementScreen english(tower(), "Tower", services());
    english.resize(900, 600);
    english.show();
    ASSERT_TRUE(waitFor([&] { return !english.isScanningWorlds(); }));
    QApplication::processEvents();
    EXPECT_EQ(english.emptyStateText(),
              "No Minecraft worlds found on this computer\nSomething went wrong. Please try again.");
    writeSnapshot(english, "placement_scan_failed_en.png");
  }
  WorldPlacementScreen screen(tower(), "Tower", services("de"));
  screen.setPalette(UI::uiPalette(true));
  screen.resize(900, 600);
  screen.show();
  ASSERT_TRUE(waitFor([&] { return !screen.isScanningWorlds(); }));
  QApplication::processEvents();
  EXPECT_EQ(screen.emptyStateText(),
            "Keine Minecraft-Welten auf diesem Computer gefunden\nEtwas ist schiefgelaufen. Bitte versuche es erneut.");
  writeSnapshot(screen, "placement_scan_failed_dark_de.png");
  // Hiding and showing the screen again scans again.
  const int before = scans_;
  screen.hide();
  screen.show();
  ASSERT_TRUE(waitFor([&] { return !screen.isScanningWorlds(); }));
  EXPECT_EQ(scans_, before + 1);
}

TEST_F(WorldPlacementScreenTest, KeysMoveTheModelOnlyWhileThePaneHasTheFocus) {
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen);
  PlacementViewModel& vm = screen.viewModel();
  // The list names each world's edition.
  EXPECT_EQ(screen.worldPicker()->currentText(), QString::fromUtf8("Meadow \u00b7 Java"));
  EXPECT_EQ(screen.statusTexts().front(),
            "Click the colored arrows at the edge of the world preview to show more area in that direction.");
  const V3i start = vm.pose().offset();
  QWidget* pane = screen.scenePane();
  ASSERT_EQ(QApplication::focusWidget(), pane);

  // A press and a release move one step; the held key's repetition adds nothing.
  QTest::keyPress(pane, Qt::Key_W);
  EXPECT_EQ(vm.pose().held(), (std::set<D>{D::forward}));
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w", true);
  QApplication::sendEvent(pane, &repeat);
  QTest::keyRelease(pane, Qt::Key_W);
  EXPECT_TRUE(vm.pose().held().empty());
  EXPECT_EQ(vm.pose().offset(), (V3i{start.x, start.y, start.z - 1}));
  // Space lifts, C lowers, the arrows move across; Q and Return pass through.
  for (const auto& [key, step] : {std::pair{Qt::Key_Space, V3i{0, 1, 0}}, {Qt::Key_C, V3i{0, -1, 0}},
                                  {Qt::Key_Right, V3i{1, 0, 0}}, {Qt::Key_Q, V3i{}}, {Qt::Key_Return, V3i{}}}) {
    const V3i before = vm.pose().offset();
    QTest::keyClick(pane, key);
    EXPECT_EQ(vm.pose().offset(), (V3i{before.x + step.x, before.y + step.y, before.z + step.z})) << key;
  }

  // A text field of the screen, and one in another window, keep their letters.
  auto* field = new QLineEdit(screen.selectionPanel());
  field->show();
  field->setFocus();
  QApplication::processEvents();
  const V3i held = vm.pose().offset();
  QTest::keyClicks(field, "wasd c");
  EXPECT_EQ(field->text(), "wasd c");
  QLineEdit other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other.setFocus();
  QTest::keyClicks(&other, "w");
  EXPECT_EQ(other.text(), "w");
  EXPECT_EQ(vm.pose().offset(), held);
}

// A window that hides (a minimise: a spontaneous hide) or is deactivated, or a pane that loses the
// focus, hears no release of a held key: the held movement stops there and then.
TEST_F(WorldPlacementScreenTest, AHeldKeyStopsWhenTheWindowHidesOrDeactivatesOrThePaneLosesTheFocus) {
  QObject timers;
  WorldPlacementScreen screen(tower(), "Tower", servicesHoldingMovement(timers));
  showLoaded(screen);
  PlacementViewModel& vm = screen.viewModel();
  QWidget* pane = screen.scenePane();
  auto* field = new QLineEdit(screen.selectionPanel());
  field->show();
  QLineEdit other;
  const std::vector<std::pair<const char*, std::function<void()>>> leaves{
      {"minimised",
       [&] {
         QHideEvent hide;
         // As the window system sends it: notify keeps the event spontaneous, sendEvent would not.
         QSpontaneKeyEvent::setSpontaneous(&hide);
         qApp->notify(&screen, &hide);
       }},
      {"deactivated",
       [&] {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
       }},
      {"focus in a field", [&] { field->setFocus(); }},
  };
  for (const auto& [name, leave] : leaves) {
    SCOPED_TRACE(name);
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    pane->setFocus();
    QApplication::processEvents();
    const V3i start = vm.pose().offset();
    QTest::keyPress(pane, Qt::Key_W);
    ASSERT_EQ(vm.pose().held(), (std::set<D>{D::forward}));
    movement_.advance(PlacementViewModel::movementInterval);
    ASSERT_EQ(vm.pose().offset(), (V3i{start.x, start.y, start.z - 2}));
    leave();
    QApplication::processEvents();
    EXPECT_TRUE(vm.pose().held().empty());
    EXPECT_FALSE(vm.movementTimerRunning());
    movement_.advance(std::chrono::seconds(1));
    EXPECT_EQ(vm.pose().offset(), (V3i{start.x, start.y, start.z - 2}));
    // The release that comes after all changes nothing, and the next press moves again.
    QTest::keyRelease(pane, Qt::Key_W);
    EXPECT_TRUE(vm.pose().held().empty());
  }
  other.hide();
  screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  pane->setFocus();
  const V3i before = vm.pose().offset();
  QTest::keyClick(pane, Qt::Key_W);
  EXPECT_EQ(vm.pose().offset(), (V3i{before.x, before.y, before.z - 1}));
  // A screen that goes while a key is held lets go of nothing it no longer has.
  auto going = std::make_unique<WorldPlacementScreen>(tower(), "Tower", servicesHoldingMovement(timers));
  showLoaded(*going);
  QTest::keyPress(going->scenePane(), Qt::Key_W);
  ASSERT_FALSE(going->viewModel().pose().held().empty());
  going.reset();
  QApplication::processEvents();
}

// A theme change while the screen is open redraws its status lines in the new palette: the hint
// over the preview takes the dark palette's text colour instead of keeping the light one's.
TEST_F(WorldPlacementScreenTest, AThemeChangeRedrawsTheStatusLinesInTheNewPalette) {
  const auto expected = [](bool dark) {
    QColor colour = UI::uiColors(dark).text;
    colour.setAlphaF(0.72);
    return QString("color: %1").arg(colour.name(QColor::HexArgb));
  };
  const struct {
    const char* language;
    QString hint;
  } cases[] = {
      {"en", "Click the colored arrows at the edge of the world preview to show more area in that direction."},
      {"de", QString::fromUtf8("Klicke auf die farbigen Pfeile am Rand der Weltvorschau, um den Bereich in "
                               "diese Richtung zu vergr\u00f6\u00dfern.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    WorldPlacementScreen screen(tower(), "Tower", services(c.language));
    showLoaded(screen);
    QLabel* line = nullptr;
    for (QLabel* label : screen.findChildren<QLabel*>()) {
      if (label->text() == c.hint) line = label;
    }
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->styleSheet(), expected(false));
    screen.setPalette(UI::uiPalette(true));
    QApplication::processEvents();
    EXPECT_EQ(line->styleSheet(), expected(true));
    writeSnapshot(screen, std::string("placement_theme_switched_dark_") + c.language + ".png");
    screen.setPalette(UI::uiPalette(false));
    QApplication::processEvents();
    EXPECT_EQ(line->styleSheet(), expected(false));
    writeSnapshot(screen, std::string("placement_theme_switched_light_") + c.language + ".png");
  }
}

TEST_F(WorldPlacementScreenTest, PadButtonsPressAndReleaseAndClicksOnArrowsGrowTheArea) {
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen);
  PlacementViewModel& vm = screen.viewModel();
  const V3i start = vm.pose().offset();
  MoveButton* left = screen.controls()->moveButton(D::left);
  QTest::mousePress(left, Qt::LeftButton);
  EXPECT_EQ(vm.pose().held(), (std::set<D>{D::left}));
  QTest::mouseRelease(left, Qt::LeftButton);
  EXPECT_TRUE(vm.pose().held().empty());
  EXPECT_EQ(vm.pose().offset(), (V3i{start.x - 1, start.y, start.z}));
  QTest::mouseClick(screen.controls()->rotateButton(), Qt::LeftButton);
  EXPECT_EQ(vm.pose().quarterTurns(), 1);

  // The terrain holds chunks only from -32 to 31: the rest of the area shows grey.
  EXPECT_GT(vm.session().unavailableChunkCount(), 0);
  const std::vector<QString> lines = screen.statusTexts();
  EXPECT_NE(
      std::find(
          lines.begin(), lines.end(),
          QString("Terrain is missing from the preview for %1 chunks. These areas appear gray.")
              .arg(vm.session().unavailableChunkCount())),
      lines.end());

  // A click on the north arrow (through the terrain or not) grows the area northward.
  PreviewSceneHost* host = screen.scenePane()->host();
  RenderScene shown = host->shownScene();
  const std::int32_t camera = shown.firstCameraNode();
  ASSERT_GE(camera, 0);
  shown.node(camera).transform = host->camera().transform();
  const std::int32_t north = shown.find(areaExpansionMarkerName(PreviewAreaDirection::negativeZ));
  ASSERT_GE(north, 0);
  const RenderBox box = shown.worldBounds(north);
  const auto pixel = projectPoint(shown, camera, host->view()->width(), host->view()->height(),
                                  {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2});
  ASSERT_TRUE(pixel);
  screen.scenePane()->clickAt(QPointF(pixel->x, pixel->y));
  EXPECT_EQ(vm.session().previewAreaExpansion().negativeZ, 50);
  EXPECT_EQ(vm.session().previewAreaExpansion().positiveX, 0);
  ASSERT_TRUE(waitFor([&] { return !vm.session().isRefiningPreview(); }));
}

// Clicks on a pad button 0.45 to 0.6 s apart, as the window system stamps them (within the
// double-click interval of a system that sets it long, and past it), each held as a hand holds a
// click (up to 0.25 s, past the 0.11 s of held movement): each click is one step. A press held
// longer moves on, every 0.11 s.
TEST_F(WorldPlacementScreenTest, EveryPadClickIsOneStep) {
  QObject timers;
  WorldPlacementScreen screen(tower(), "Tower", servicesHoldingMovement(timers));
  showLoaded(screen);
  PlacementViewModel& vm = screen.viewModel();
  MoveButton* left = screen.controls()->moveButton(D::left);
  QWindow* window = screen.windowHandle();
  ASSERT_NE(window, nullptr);
  const QPointF local = left->mapTo(&screen, QPointF(left->rect().center()));
  const QPointF global = left->mapToGlobal(QPointF(left->rect().center()));
  // A click as the window system reports it, stamped at `stamp` ms and let go `held` ms later at
  // `releaseAt` from the button's centre; the movement clock runs on while it is held.
  const auto press = [&](int stamp) {
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, stamp);
    QApplication::processEvents();
  };
  const auto release = [&](int stamp, QPointF at) {
    qt_handleMouseEvent(window, local + at, global + at, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, stamp);
    QApplication::processEvents();
  };
  const auto click = [&](int stamp, int held, QPointF releaseAt) {
    press(stamp);
    movement_.advance(std::chrono::milliseconds(held));
    release(stamp + held, releaseAt);
  };
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  int stamp = QTest::lastMouseTimestamp + 10'000;
  for (const int doubleClick : {400, 700}) {
    SCOPED_TRACE(doubleClick);
    hints->setMouseDoubleClickInterval(doubleClick);
    const V3i start = vm.pose().offset();
    int n = 0;
    for (const int gap : {450, 600, 520, 470, 580, 450, 600, 500, 550, 460, 590, 480}) {
      stamp += gap;
      click(stamp, 60 + 17 * (n++ % 12), {});
      EXPECT_TRUE(vm.pose().held().empty());
      movement_.advance(std::chrono::milliseconds(gap));
    }
    EXPECT_EQ(vm.pose().offset(), (V3i{start.x - 12, start.y, start.z}));
    stamp += 10'000;
  }
  // A press let go beside the button ends the hold there, and the next clicks step again.
  V3i start = vm.pose().offset();
  click(stamp, 90, QPointF(left->width(), 0));
  EXPECT_TRUE(vm.pose().held().empty());
  click(stamp + 500, 90, {});
  click(stamp + 1000, 90, {});
  EXPECT_EQ(vm.pose().offset(), (V3i{start.x - 3, start.y, start.z}));
  // Held past the wait, the press moves on every 0.11 s until it is let go.
  start = vm.pose().offset();
  press(stamp + 2000);
  movement_.advance(PlacementViewModel::buttonHoldDelay + 2 * PlacementViewModel::movementInterval);
  release(stamp + 2600, {});
  movement_.advance(std::chrono::seconds(1));
  EXPECT_EQ(vm.pose().offset(), (V3i{start.x - 4, start.y, start.z}));
  QTest::lastMouseTimestamp = stamp + 20'000;
  hints->setMouseDoubleClickInterval(interval);
}

// Two launchers' folders each holding "saves/World Alpha": the world menu names each with what
// tells it apart (the parent folders), and the safety question names the folder of the world the
// placement would edit.
TEST_F(WorldPlacementScreenTest, WorldsOfOneNameInFoldersOfOneNameAreToldApart) {
  for (const auto& [code, dark] : {std::pair{"en", false}, std::pair{"de", true}}) {
    SCOPED_TRACE(code);
    QApplication::setPalette(UI::uiPalette(dark));
    const std::string a = std::string("Launcher A-") + code, b = std::string("Launcher B-") + code;
    worlds_ = {makeJavaWorld(scratch_.path() / a / "saves" / "World Alpha", "World Alpha", true),
               makeJavaWorld(scratch_.path() / b / "saves" / "World Alpha", "World Alpha", true)};
    WorldPlacementScreen screen(tower(), "Tower", services(code));
    screen.setPalette(UI::uiPalette(dark));
    showLoaded(screen, {1400, 900});
    PlacementViewModel& vm = screen.viewModel();
    const std::string folder = dark ? " · Ordner " : " · folder ";
    QComboBox* picker = screen.worldPicker();
    std::vector<std::string> entries;
    for (int i = 0; i < picker->count(); ++i) entries.push_back(picker->itemText(i).toStdString());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"World Alpha · Java" + folder + a + "/saves/World Alpha",
                                                 "World Alpha · Java" + folder + b + "/saves/World Alpha"}));
    picker->showPopup();
    ASSERT_TRUE(waitFor([&] { return picker->view()->isVisible(); }));
    spin(std::chrono::milliseconds(200));
    writeSnapshot(*picker->view()->window(), lookName("placement_world_menu_alike_", dark, code));
    picker->hidePopup();
    vm.chooseWorld(worlds_[1].id);
    ASSERT_TRUE(waitFor([&] { return vm.canSetInWorld(); })) << vm.placementValidationMessage().value_or("");
    EXPECT_EQ(picker->currentText().toStdString(), "World Alpha · Java" + folder + b + "/saves/World Alpha");
    writeSettledSnapshot(screen, lookName("placement_worlds_alike_", dark, code));
    QTest::mouseClick(screen.controls()->setInWorldButton(), Qt::LeftButton);
    QMessageBox* question = screen.confirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text().toStdString(),
              dark ? "„World Alpha“ (Ordner " + b + "/saves/World Alpha) vor der Bearbeitung sichern?"
                   : "Back up “World Alpha” (folder " + b + "/saves/World Alpha) before editing?");
    question->setPalette(UI::uiPalette(dark));
    writeSnapshot(*question, lookName("placement_confirmation_alike_", dark, code));
    question->reject();
    ASSERT_TRUE(waitFor([&] { return screen.confirmation() == nullptr; }));
  }
}

TEST_F(WorldPlacementScreenTest, TheSafetyQuestionOffersACopyAndSetsTheModelInTheWorld) {
  // A world of stone, whose blocks the small state table of the test store knows.
  worlds_ = {makeJavaWorld(scratch_.path() / "saves" / "Quarry", "Meadow", true)};
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen);
  PlacementViewModel& vm = screen.viewModel();
  ASSERT_TRUE(vm.canSetInWorld()) << vm.placementValidationMessage().value_or("");
  QTest::keyClick(screen.scenePane(), Qt::Key_D);
  ASSERT_TRUE(waitFor([&] { return vm.canSetInWorld(); }));

  QTest::mouseClick(screen.controls()->setInWorldButton(), Qt::LeftButton);
  QMessageBox* question = screen.confirmation();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text(), "Back up “Meadow” before editing?");
  EXPECT_TRUE(question->informativeText().startsWith("A playable copy preserves the current state."));
  std::vector<QString> buttons;
  for (QAbstractButton* button : question->buttons()) buttons.push_back(button->text());
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<QString>{"Cancel", "Continue without a new copy", "Create a copy and continue"}));
  writeSnapshot(*question, "placement_confirmation_en.png");
  // The keys stay with the question while it is open.
  const V3i offset = vm.pose().offset();
  QTest::keyClick(question, Qt::Key_W);
  EXPECT_EQ(vm.pose().offset(), offset);
  // Cancel writes nothing.
  for (QAbstractButton* button : question->buttons()) {
    if (button->text() == "Cancel") button->click();
  }
  ASSERT_TRUE(waitFor([&] { return screen.confirmation() == nullptr; }));
  EXPECT_FALSE(vm.isWritingWorld());

  // Without a new copy the job goes into the world's play copy, and the world loads again
  // without the model.
  QTest::mouseClick(screen.controls()->setInWorldButton(), Qt::LeftButton);
  ASSERT_NE(screen.confirmation(), nullptr);
  for (QAbstractButton* button : screen.confirmation()->buttons()) {
    if (button->text() == "Continue without a new copy") button->click();
  }
  ASSERT_TRUE(waitFor([&] { return !vm.isWritingWorld() && !vm.session().isRefiningPreview(); }));
  ASSERT_EQ(vm.errorMessage(), std::nullopt);
  EXPECT_FALSE(vm.session().showsPlacementModel());
  EXPECT_FALSE(screen.controls()->isVisible());
  const MinecraftWorldUndoSnapshot recorded = JavaUndoStore(scratch_.path() / "Undo").loadUndoSnapshots().at(0);
  EXPECT_EQ(recorded.modelInfo, (WorldUndoModel{"Tower", std::nullopt}));
  const MinecraftWorldDescriptor& copy = vm.worldList().worlds().back();
  EXPECT_TRUE(fs::exists(copy.folderURL / "datapacks" / "tessaria_world_undo"));
  const std::vector<QString> lines = screen.statusTexts();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      QString::fromStdString("Build ready. Open “" + copy.displayName + "” in Minecraft.")),
            lines.end());

  // The undo history lists the queued job and discards it: the pack leaves the world.
  const JavaUndoStore undo(scratch_.path() / "Undo");
  WorldUndoHistoryModel::Services history;
  history.javaEntries = [&undo] {
    std::vector<JavaUndoEntry> entries;
    for (MinecraftWorldUndoSnapshot& snapshot : undo.listUndoSnapshots()) {
      const JavaWorldUndoPack::Status status = undo.undoPackStatus(snapshot);
      entries.push_back({std::move(snapshot), status, true});
    }
    return entries;
  };
  history.bedrockWorlds = [] { return std::optional<std::vector<MinecraftWorldDescriptor>>{}; };
  history.stopJavaJob = [&undo](const MinecraftWorldUndoSnapshot& snapshot) { undo.prepareUndo(snapshot); };
  std::vector<std::pair<std::string, bool>> banners;
  history.showBanner = [&banners](const std::string& text, bool success) { banners.emplace_back(text, success); };
  history.post = qtExecutor();
  history.runner = WorldViewsApplication::runner;
  WorldUndoHistoryCard card(history);
  card.show();
  card.setExpanded(true);
  ASSERT_TRUE(waitFor([&] { return !card.model().isLoading(); }));
  ASSERT_EQ(card.rowTexts().size(), 1u);
  EXPECT_EQ(card.rowTexts()[0][0], "Tower");
  card.actionButtons().at(0)->click();
  ASSERT_NE(card.confirmation(), nullptr);
  for (QAbstractButton* button : card.confirmation()->buttons()) {
    if (button->text() == "Discard job") button->click();
  }
  ASSERT_TRUE(waitFor([&] { return !banners.empty() && !card.model().isLoading(); }));
  EXPECT_EQ(banners[0], (std::pair<std::string, bool>{"The pending job was cancelled.", true}));
  EXPECT_FALSE(fs::exists(copy.folderURL / "datapacks" / "tessaria_world_undo"));
}

TEST_F(WorldPlacementScreenTest, CarvingAsksAboutTheMarkedBlocksAndSupportsGoOff) {
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen);
  PlacementViewModel& vm = screen.viewModel();
  QTest::mouseClick(screen.controls()->supportsButton(), Qt::LeftButton);
  EXPECT_TRUE(vm.session().supportsEnabled());
  ASSERT_TRUE(waitFor([&] { return !vm.session().isPreparingDirectSupports(); }));
  QTest::mouseClick(screen.controls()->carveModeButton(), Qt::LeftButton);
  EXPECT_EQ(vm.worldEditMode(), WorldEditMode::remove);
  EXPECT_FALSE(vm.session().supportsEnabled());
  EXPECT_FALSE(screen.controls()->supportsButton()->isEnabled());
  // Sunk three blocks into the ground, the model marks what it would carve.
  for (int i = 0; i < 3; ++i) QTest::keyClick(screen.scenePane(), Qt::Key_C);
  ASSERT_TRUE(waitFor([&] { return vm.carveCount() > 0 && vm.canSetInWorld(); }));
  writeSnapshot(screen, "placement_carve_en.png");
  QTest::mouseClick(screen.controls()->setInWorldButton(), Qt::LeftButton);
  ASSERT_NE(screen.confirmation(), nullptr);
  const QString message = screen.confirmation()->informativeText();
  EXPECT_TRUE(message.startsWith(QString("Carve out the %1 blocks marked in red?\n\nA playable copy").arg(vm.carveCount())))
      << message.toStdString();
  screen.confirmation()->reject();
  ASSERT_TRUE(waitFor([&] { return screen.confirmation() == nullptr; }));
  // Back to placing: supports stay off.
  QTest::mouseClick(screen.controls()->placeModeButton(), Qt::LeftButton);
  EXPECT_EQ(vm.worldEditMode(), WorldEditMode::place);
  EXPECT_FALSE(vm.session().supportsEnabled());
}

TEST_F(WorldPlacementScreenTest, CancellingTheFolderChoiceChangesNothing) {
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen);
  const std::vector<QString> before = screen.statusTexts();
  const int scans = scans_;
  QTest::mouseClick(screen.folderButton(), Qt::LeftButton);
  EXPECT_EQ(folderChoices_, 1);
  EXPECT_FALSE(screen.isCheckingFolder());
  EXPECT_EQ(screen.statusTexts(), before);
  EXPECT_EQ(scans_, scans);
  EXPECT_EQ(screen.viewModel().worldList().worlds().size(), 1u);
  // Done and Escape both close.
  QTest::mouseClick(screen.doneButton(), Qt::LeftButton);
  QTest::keyClick(screen.scenePane(), Qt::Key_Escape);
  EXPECT_EQ(closes_, 2);
}

// A chosen folder that holds another Java world saves the access, rescans and shows that world,
// loaded once; choosing the same folder again keeps it shown.
TEST_F(WorldPlacementScreenTest, AChosenFolderOfJavaWorldsShowsItsWorldLoadedOnce) {
  const MinecraftWorldDescriptor other = makeJavaWorld(scratch_.path() / "chosen" / "Other", "Other");
  WorldPlacementScreenServices s = services();
  // The saved access lists the folder's world in the next scan.
  s.chooseJavaFolder = [this, other](const fs::path&) {
    if (std::none_of(worlds_.begin(), worlds_.end(), [&](const auto& w) { return w.id == other.id; })) {
      worlds_.push_back(other);
    }
    return std::vector<MinecraftWorldDescriptor>{other};
  };
  auto loads = std::make_shared<std::map<std::string, int>>();
  auto loader = std::make_shared<MinecraftDirectWorldLoader>();
  s.viewModel.loadTerrain = [loader, loads](const MinecraftDirectPreviewContext& context) {
    ++(*loads)[context.world.id];
    return loader->load(context);
  };
  WorldPlacementScreen screen(tower(), "Tower", s);
  showLoaded(screen);
  const PlacementViewModel& vm = screen.viewModel();
  ASSERT_EQ(vm.session().snapshot()->world.displayName, "Meadow");
  chosenFolder_ = scratch_.path() / "chosen";
  for (int choice = 0; choice < 2; ++choice) {
    SCOPED_TRACE(choice);
    QTest::mouseClick(screen.folderButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
      return !screen.isCheckingFolder() && !screen.isScanningWorlds() && vm.session().snapshot() &&
             !vm.session().isRefiningPreview() && vm.session().directModelReady();
    }));
    EXPECT_EQ(vm.worldList().worlds().size(), 2u);
    EXPECT_EQ(vm.worldList().selectedWorldID(), other.id);
    EXPECT_EQ(vm.session().snapshot()->world.id, other.id);
    EXPECT_EQ(screen.worldPicker()->currentText(), QString::fromUtf8("Other \u00b7 Java"));
    const std::vector<QString> lines = screen.statusTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Folder access saved"), lines.end());
    // Each check rescans as the reload button does: one load of the world each time.
    EXPECT_EQ((*loads)[other.id], choice + 1);
  }
}

// That a chosen folder's access was saved is news while its world comes up: a while after the
// world shows the line goes, where it stayed on for good.
TEST_F(WorldPlacementScreenTest, TheFolderAccessSavedLineGoesOnceItsWorldShows) {
  const MinecraftWorldDescriptor other = makeJavaWorld(scratch_.path() / "chosen" / "Other", "Other");
  WorldPlacementScreenServices s = servicesChoosingFolderOf(other);
  s.folderSavedNewsTime = std::chrono::milliseconds(200);
  WorldPlacementScreen screen(tower(), "Tower", s);
  showLoaded(screen);
  const PlacementViewModel& vm = screen.viewModel();
  chosenFolder_ = scratch_.path() / "chosen";
  const auto says = [&] { return showsLine(screen, "Folder access saved"); };
  QTest::mouseClick(screen.folderButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    return !screen.isCheckingFolder() && !screen.isScanningWorlds() && vm.session().snapshot() &&
           vm.session().snapshot()->world.id == other.id && vm.session().directModelReady();
  }));
  EXPECT_TRUE(says()) << "while it is news";
  writeSnapshot(screen, "placement_folder_saved_en.png");
  EXPECT_TRUE(waitFor([&] { return !says(); }));
  writeSnapshot(screen, "placement_folder_saved_later_en.png");
}

// The while counts from when the world shows with the model in it, not from when its
// surroundings have been refined, which in a large world takes seconds more.
TEST_F(WorldPlacementScreenTest, TheFolderAccessSavedLineGoesAWhileAfterTheWorldShowsWhileItRefines) {
  const MinecraftWorldDescriptor other = makeJavaWorld(scratch_.path() / "chosen" / "Other", "Other");
  WorldPlacementScreenServices s = servicesChoosingFolderOf(other);
  s.folderSavedNewsTime = std::chrono::milliseconds(200);
  // The view model's answers; once held, they wait (the refinement's among them) until let go.
  auto held = std::make_shared<std::vector<std::function<void()>>>();
  auto holding = std::make_shared<bool>(false);
  const DetachedExecutor ui = qtExecutor();
  s.viewModel.post = [held, holding, ui](std::function<void()> work) {
    if (*holding) {
      held->push_back(std::move(work));
    } else {
      ui(std::move(work));
    }
  };
  WorldPlacementScreen screen(tower(), "Tower", s);
  showLoaded(screen);
  const PlacementViewModel& vm = screen.viewModel();
  chosenFolder_ = scratch_.path() / "chosen";
  const auto says = [&] { return showsLine(screen, "Folder access saved"); };
  const auto shown = [&] {
    return !screen.isCheckingFolder() && !screen.isScanningWorlds() && vm.session().snapshot() &&
           vm.session().snapshot()->world.id == other.id && vm.session().directModelReady();
  };
  // The answers go one at a time until the world shows; the rest wait.
  *holding = true;
  QTest::mouseClick(screen.folderButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    if (!shown() && !held->empty()) {
      std::function<void()> next = std::move(held->front());
      held->erase(held->begin());
      next();
    }
    return shown();
  }));
  ASSERT_TRUE(vm.session().isRefiningPreview()) << "the world refined before the answers were held";
  EXPECT_TRUE(says()) << "while it is news";
  EXPECT_TRUE(waitFor([&] { return !says(); }, std::chrono::seconds(5)))
      << "the line waits for the refinement";
  *holding = false;
  for (auto& work : *held) ui(std::move(work));
  held->clear();
  EXPECT_TRUE(waitFor([&] { return !vm.session().isRefiningPreview(); }));
  EXPECT_FALSE(says());
}

// In a small window the Place and Supports panel reaches into the scene's middle, where the camera
// frames the model: the scene's middle moves into the part beside the panel. In either size the
// middle stays clear of it.
TEST_F(WorldPlacementScreenTest, ThePanelLeavesTheModelInSightInASmallWindow) {
  for (const QSize size : {QSize(1000, 700), QSize(1440, 900)}) {
    SCOPED_TRACE(size.width());
    WorldPlacementScreen screen(tower(), "Tower", services());
    showLoaded(screen, size);
    if (HasFatalFailure()) return;
    QApplication::processEvents();
    QWidget* area = screen.controls()->parentWidget();
    const QRect panel = screen.controls()->geometry();
    const QPoint middle = screen.scenePane()->mapTo(area, screen.scenePane()->rect().center());
    const QRect sceneMiddle(middle - QPoint(90, 90), QSize(180, 180));
    EXPECT_FALSE(sceneMiddle.intersects(panel)) << "the scene's middle under the panel";
    if (size.width() == 1000) {
      EXPECT_NEAR(middle.x(), panel.left() / 2, 2);
      for (const bool dark : {false, true}) {
        for (const std::string code : {"en", "de"}) {
          QApplication::setPalette(UI::uiPalette(dark));
          screen.setPalette(UI::uiPalette(dark));
          screen.setLanguage(code);
          writeSettledSnapshot(screen, lookName("placement_small_window_", dark, code));
        }
      }
    }
  }
}

// A live switch of language and scheme words the screen's titles, buttons and lines anew, the
// folder check's result among them, and keeps the chosen world and where the model stands.
TEST_F(WorldPlacementScreenTest, ASwitchOfLanguageAndSchemeRewordsTheScreenInPlace) {
  const MinecraftWorldDescriptor other = makeJavaWorld(scratch_.path() / "chosen" / "Other", "Other");
  WorldPlacementScreenServices s = services("en");
  s.chooseJavaFolder = [this, other](const fs::path&) {
    worlds_.push_back(other);
    return std::vector<MinecraftWorldDescriptor>{other};
  };
  WorldPlacementScreen screen(tower(), "Tower", s);
  showLoaded(screen);
  const PlacementViewModel& vm = screen.viewModel();
  chosenFolder_ = scratch_.path() / "chosen";
  QTest::mouseClick(screen.folderButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    return !screen.isCheckingFolder() && !screen.isScanningWorlds() && vm.session().snapshot() &&
           vm.session().snapshot()->world.id == other.id && vm.session().directModelReady();
  }));
  for (const Qt::Key key : {Qt::Key_D, Qt::Key_D, Qt::Key_W}) QTest::keyClick(screen.scenePane(), key);
  const V3i offset = vm.pose().offset();
  const auto has = [&](const QString& text) {
    const std::vector<QString> lines = screen.statusTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  ASSERT_TRUE(has("Folder access saved"));
  const struct {
    const char* code;
    bool dark;
    QString done, folder, saved, picked;
  } cases[] = {
      {"de", true, "Fertig", QString::fromUtf8("Weltenordner ausw\u00e4hlen"), "Freigabe gespeichert",
       QString::fromUtf8("Other \u00b7 Java")},
      {"en", false, "Done", "Choose Worlds Folder", "Folder access saved", QString::fromUtf8("Other \u00b7 Java")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    QApplication::setPalette(UI::uiPalette(c.dark));
    screen.setPalette(UI::uiPalette(c.dark));
    screen.setLanguage(c.code);
    QApplication::processEvents();
    EXPECT_EQ(screen.doneButton()->text(), c.done);
    EXPECT_EQ(screen.folderButton()->text(), c.folder);
    EXPECT_EQ(screen.reloadButton()->text(), UI::localized("worldPreview.reload", c.code));
    EXPECT_TRUE(has(c.saved));
    // The hint stands once the preview has refined the moved model's surroundings.
    EXPECT_TRUE(waitFor([&] { return has(UI::localized("worldPreview.expandInSceneHint", c.code)); }));
    EXPECT_EQ(screen.worldPicker()->currentText(), c.picked);
    // The chosen world, its load and the model's place stay.
    EXPECT_EQ(vm.worldList().selectedWorldID(), other.id);
    EXPECT_EQ(vm.session().snapshot()->world.id, other.id);
    EXPECT_EQ(vm.pose().offset(), offset);
    spin(std::chrono::milliseconds(300));
    writeSnapshot(screen, std::string("placement_language_switched_") + (c.dark ? "dark_" : "light_") + c.code + ".png");
  }
}

// Escape in the open world menu closes the menu and keeps the screen and the world; the next
// Escape closes the screen.
TEST_F(WorldPlacementScreenTest, EscapeInTheOpenWorldMenuClosesOnlyTheMenu) {
  worlds_.push_back(makeJavaWorld(scratch_.path() / "saves" / "Heath", "Heath"));
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen);
  const std::string shown = screen.viewModel().worldList().selectedWorldID();
  QComboBox* picker = screen.worldPicker();
  picker->showPopup();
  ASSERT_TRUE(waitFor([&] { return picker->view()->isVisible() && QApplication::activePopupWidget() != nullptr; }));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !picker->view()->isVisible(); }));
  EXPECT_EQ(closes_, 0);
  EXPECT_EQ(screen.viewModel().worldList().selectedWorldID(), shown);
  screen.scenePane()->setFocus();
  QTest::keyClick(screen.scenePane(), Qt::Key_Escape);
  EXPECT_EQ(closes_, 1);
}

// Worlds of one name (a world and its copy) are told apart in the menu by their folders' names;
// a name of its own is shown as it is.
TEST_F(WorldPlacementScreenTest, WorldsOfOneNameAreToldApartByTheirFolders) {
  struct Look {
    const char* code;
    bool dark;
    std::vector<QString> entries;
  };
  for (const Look& look :
       {Look{"en", false,
             {QString::fromUtf8("Meadow · Java · folder Meadow"), QString::fromUtf8("Meadow · Java · folder Meadow-2"),
              QString::fromUtf8("Heath · Java")}},
        Look{"de", true,
             {QString::fromUtf8("Meadow · Java · Ordner Meadow"), QString::fromUtf8("Meadow · Java · Ordner Meadow-2"),
              QString::fromUtf8("Heath · Java")}}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    worlds_ = {makeJavaWorld(scratch_.path() / "saves" / "Meadow", "Meadow"),
               makeJavaWorld(scratch_.path() / "saves" / "Meadow-2", "Meadow"),
               makeJavaWorld(scratch_.path() / "saves" / "Heath", "Heath")};
    WorldPlacementScreen screen(tower(), "Tower", services(look.code));
    screen.setPalette(UI::uiPalette(look.dark));
    showLoaded(screen, {1400, 900});
    std::vector<QString> entries;
    for (int i = 0; i < screen.worldPicker()->count(); ++i) entries.push_back(screen.worldPicker()->itemText(i));
    EXPECT_EQ(entries, look.entries);
    screen.worldPicker()->showPopup();
    ASSERT_TRUE(waitFor([&] { return screen.worldPicker()->view()->isVisible(); }));
    spin(std::chrono::milliseconds(200));
    writeSnapshot(*screen.worldPicker()->view()->window(),
                  lookName("placement_world_menu_copies_", look.dark, look.code));
    writeSettledSnapshot(screen, lookName("placement_world_copies_", look.dark, look.code));
    screen.worldPicker()->hidePopup();
  }
}

// A status line that comes while a world is shown (here the refusal of a place outside the
// loaded area) leaves the scene whole: the pane follows the area's new size and shows its
// rounded shape, in both themes.
TEST_F(WorldPlacementScreenTest, AStatusLineThatComesLeavesTheSceneWhole) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    QApplication::setPalette(UI::uiPalette(dark));
    WorldPlacementScreen screen(tower(), "Tower", services(dark ? "de" : "en"));
    screen.setPalette(UI::uiPalette(dark));
    showLoaded(screen, {1400, 900});
    const std::size_t before = screen.statusTexts().size();
    screen.viewModel().movePlacement({0, 0, -400});
    spin(std::chrono::milliseconds(400));
    ASSERT_EQ(screen.statusTexts().size(), before + 1);
    QWidget* pane = screen.scenePane();
    QWidget* area = pane->parentWidget();
    EXPECT_EQ(pane->geometry(), area->rect());
    // The scene reaches the area's edges, and its corner is the window's colour outside the
    // rounded shape.
    const QImage image = area->grab().toImage();
    const QImage scene = pane->grab().toImage();
    EXPECT_EQ(image.pixelColor(3, image.height() / 2), scene.pixelColor(3, image.height() / 2));
    EXPECT_EQ(image.pixelColor(image.width() / 2, 3), scene.pixelColor(image.width() / 2, 3));
    const QColor corner = image.pixelColor(1, 1);
    const QColor window = screen.palette().color(QPalette::Window);
    EXPECT_LE(std::abs(corner.red() - window.red()) + std::abs(corner.green() - window.green()) +
                  std::abs(corner.blue() - window.blue()),
              12)
        << corner.name().toStdString() << " " << window.name().toStdString();
    writeSnapshot(screen, lookName("placement_status_line_added_", dark, dark ? "de" : "en"));
  }
}

// After a placement the model is hidden; Reload brings it back at its first place, unturned,
// with the controls, so that a second placement needs no new screen.
TEST_F(WorldPlacementScreenTest, ReloadAfterAPlacementShowsTheModelAgain) {
  for (const char* code : {"en", "de"}) {
    SCOPED_TRACE(code);
    worlds_ = {makeJavaWorld(scratch_.path() / "saves" / (std::string("Quarry-") + code), "Meadow", true)};
    WorldPlacementScreen screen(tower(), "Tower", services(code));
    showLoaded(screen, {1400, 900});
    PlacementViewModel& vm = screen.viewModel();
    const V3i origin = vm.session().snapshot()->insertedModelOrigin;
    QTest::keyClick(screen.scenePane(), Qt::Key_D);
    QTest::mouseClick(screen.controls()->rotateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return vm.canSetInWorld(); }));
    vm.setInWorld(vm.session().snapshot()->world.id, false);
    ASSERT_TRUE(waitFor([&] { return !vm.isWritingWorld() && !vm.session().isRefiningPreview(); }));
    ASSERT_EQ(vm.errorMessage(), std::nullopt);
    ASSERT_FALSE(screen.controls()->isVisible());

    QTest::mouseClick(screen.reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
      return !screen.isScanningWorlds() && vm.session().snapshot() && !vm.session().isRefiningPreview() &&
             vm.session().directModelReady();
    }));
    EXPECT_TRUE(vm.session().showsPlacementModel());
    EXPECT_TRUE(screen.controls()->isVisible());
    EXPECT_EQ(vm.pose().offset(), V3i{});
    EXPECT_EQ(vm.pose().quarterTurns(), 0);
    EXPECT_EQ(vm.worldWriteMessage(), std::nullopt);
    // The first world of the scan is shown again (its play copy is listed after it).
    EXPECT_EQ(vm.session().snapshot()->insertedModelOrigin, origin);
    ASSERT_TRUE(waitFor([&] { return vm.canSetInWorld(); }));
    writeSettledSnapshot(screen, std::string("placement_after_reload_") + code + ".png");
  }
}

// A world of a version without state tables says so even where the model stands over chunks the
// world has not saved: a visit to the game would not make the edit possible.
TEST_F(WorldPlacementScreenTest, AWorldThatCannotBeWrittenSaysSoFirst) {
  struct Look {
    const char* code;
    bool dark;
    const char* refusal;
  };
  for (const Look& look : {Look{"en", false, "You can preview this world. Editing is unavailable for this world version."},
                           Look{"de", true, "Du kannst diese Welt ansehen. Für diese Weltversion ist die Bearbeitung nicht verfügbar."}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    worlds_ = {makeJavaWorld(scratch_.path() / "saves" / (std::string("Future-") + look.code), "Future", false, 9999)};
    WorldPlacementScreenServices s = services(look.code);
    s.viewModel.registryFor = [](std::int64_t version) { return version == registry().dataVersion ? &registry() : nullptr; };
    WorldPlacementScreen screen(tower(), "Tower", s);
    screen.setPalette(UI::uiPalette(look.dark));
    showLoaded(screen, {1400, 900});
    PlacementViewModel& vm = screen.viewModel();
    vm.movePlacement({40, 0, 0});  // over chunks east of the saved ones
    QApplication::processEvents();
    EXPECT_EQ(vm.placementValidationMessage(), look.refusal);
    const std::vector<QString> lines = screen.statusTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), QString::fromUtf8(look.refusal)), lines.end());
    EXPECT_FALSE(screen.controls()->setInWorldButton()->isEnabled());
    writeSettledSnapshot(screen, lookName("placement_refused_version_", look.dark, look.code));
  }
}

// A world the game has never opened here has no session lock: the write is refused with what the
// user can do about it.
TEST_F(WorldPlacementScreenTest, AWorldWithoutSessionLockSaysHowToGetOne) {
  struct Look {
    const char* code;
    bool dark;
    const char* advice;
  };
  for (const Look& look : {Look{"en", true, "Open the world once in Minecraft, close it, then place the model again."},
                           Look{"de", false, "Öffne die Welt einmal in Minecraft, schließe sie und platziere das Modell dann erneut."}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    const fs::path folder = scratch_.path() / "saves" / (std::string("Fresh-") + look.code);
    worlds_ = {makeJavaWorld(folder, "Fresh", true)};
    fs::remove(folder / "session.lock");
    WorldPlacementScreen screen(tower(), "Tower", services(look.code));
    screen.setPalette(UI::uiPalette(look.dark));
    showLoaded(screen, {1400, 900});
    PlacementViewModel& vm = screen.viewModel();
    ASSERT_TRUE(waitFor([&] { return vm.canSetInWorld(); })) << vm.placementValidationMessage().value_or("");
    vm.setInWorld(vm.session().snapshot()->world.id, false);
    ASSERT_TRUE(waitFor([&] { return !vm.isWritingWorld(); }));
    ASSERT_TRUE(vm.errorMessage());
    EXPECT_NE(vm.errorMessage()->find(look.advice), std::string::npos) << *vm.errorMessage();
    EXPECT_FALSE(fs::exists(folder / "session.lock"));
    QApplication::processEvents();
    writeSettledSnapshot(screen, lookName("placement_refused_lock_", look.dark, look.code));
  }
}

// A chunk the loader could not read shows grey, the notice names it, and a placement over it is
// refused naming it; in both languages.
TEST_F(WorldPlacementScreenTest, ADamagedChunkIsNamedAndAPlacementOverItRefused) {
  struct Look {
    const char* code;
    bool dark;
    QString notice;
    QString refusal;
    const char* snapshot;
  };
  for (const Look& look :
       {Look{"en", false, "Could not read chunk %1, %2. It appears gray.", "Could not read chunk %1, %2.",
             "placement_damaged_chunk_light_en.png"},
        Look{"de", true, "Chunk %1, %2 konnte nicht gelesen werden. Er erscheint grau.",
             "Chunk %1, %2 konnte nicht gelesen werden.", "placement_damaged_chunk_dark_de.png"}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    WorldPlacementScreenServices s = services(look.code);
    // The player's own chunk reads as damaged, as the loader leaves a chunk it cannot read.
    auto loader = std::make_shared<MinecraftDirectWorldLoader>();
    s.viewModel.loadTerrain = [loader](const MinecraftDirectPreviewContext& context) {
      MinecraftDirectWorldData data = loader->load(context);
      const MinecraftWorldChunkKey own =
          MinecraftWorldChunkKey::ofBlock(static_cast<std::int64_t>(std::floor(context.player.x)),
                                          static_cast<std::int64_t>(std::floor(context.player.z)));
      data.chunks.erase(own);
      data.damagedChunks.insert(own);
      return data;
    };
    WorldPlacementScreen screen(tower(), "Tower", s);
    screen.setPalette(UI::uiPalette(look.dark));
    showLoaded(screen, {1400, 900});
    const PlacementViewModel& vm = screen.viewModel();
    ASSERT_EQ(vm.session().damagedChunks().size(), 1u);
    const MinecraftWorldChunkKey damaged = vm.session().damagedChunks().front();
    const std::vector<QString> lines = screen.statusTexts();
    const auto shows = [&](const QString& text) {
      return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
    };
    EXPECT_TRUE(shows(look.notice.arg(damaged.x).arg(damaged.z))) << lines.size();
    EXPECT_TRUE(shows(look.refusal.arg(damaged.x).arg(damaged.z)));
    EXPECT_EQ(vm.placementValidationMessage(),
              look.refusal.arg(damaged.x).arg(damaged.z).toStdString());
    writeSettledSnapshot(screen, look.snapshot);
  }
}

// The loader's own reading of a damaged world: the player's chunk kept in an external file that is
// not there, and a region file cut by a crash to its location table. The chunk is named, grey and
// refused; the cut region's chunks are unsaved, and the notice names the file and what is wrong
// with it; the rest of the world shows.
TEST_F(WorldPlacementScreenTest, AChunkInAMissingExternalFileAndAnEmptyRegionShowTheRest) {
  struct Look {
    const char* code;
    bool dark;
    QString notice;
    QString refusal;
    QString region;
  };
  for (const Look& look : {Look{"en", true, "Could not read chunk 0, 0. It appears gray.", "Could not read chunk 0, 0.",
                                "The region file “region/r.-1.-1.mca” holds 4096 bytes, too few for its header of "
                                "8192 bytes"},
                           Look{"de", false, "Chunk 0, 0 konnte nicht gelesen werden. Er erscheint grau.",
                                "Chunk 0, 0 konnte nicht gelesen werden.",
                                "Die Regionsdatei „region/r.-1.-1.mca“ enthält 4096 Bytes, zu wenige für ihren Kopf "
                                "von 8192 Bytes"}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    const fs::path folder = scratch_.path() / "saves" / (std::string("Damaged-") + look.code);
    worlds_ = {makeJavaWorld(folder, "Damaged")};
    std::string region = readWholeFile(folder / "region" / "r.0.0.mca");
    const auto sector = static_cast<std::size_t>((static_cast<unsigned char>(region[0]) << 16) |
                                                 (static_cast<unsigned char>(region[1]) << 8) |
                                                 static_cast<unsigned char>(region[2]));
    region[sector * 4096 + 4] = '\x82';
    writeBytes(folder / "region" / "r.0.0.mca", region);
    writeBytes(folder / "region" / "r.-1.-1.mca", region.substr(0, 4096));
    WorldPlacementScreen screen(tower(), "Tower", services(look.code));
    screen.setPalette(UI::uiPalette(look.dark));
    showLoaded(screen, {1400, 900});
    const PlacementViewModel& vm = screen.viewModel();
    ASSERT_FALSE(vm.errorMessage()) << *vm.errorMessage();
    ASSERT_EQ(vm.session().damagedChunks().size(), 1u);
    EXPECT_EQ(vm.session().damagedChunks().front(), (MinecraftWorldChunkKey{0, 0}));
    const std::vector<QString> lines = screen.statusTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(look.notice); }))
        << lines.size();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(look.region); }))
        << lines.size();
    EXPECT_EQ(vm.placementValidationMessage(), look.refusal.toStdString());
    writeSettledSnapshot(screen, lookName("placement_missing_external_", look.dark, look.code));
  }
}

// The player's chunk kept in an external file, as the game keeps a chunk over 1 MiB: it shows, and
// a placement over it is refused before the safety question saying why.
TEST_F(WorldPlacementScreenTest, AChunkInAnExternalFileShowsAndIsRefusedSayingWhy) {
  for (const auto& [code, dark, refusal] :
       {std::tuple<const char*, bool, const char*>{"en", false,
                                                   "Chunk 0, 0 is stored outside its region file, which this program "
                                                   "cannot edit in place. Move the model elsewhere."},
        {"de", true,
         "Chunk 0, 0 ist außerhalb seiner Regionsdatei gespeichert, und solche Chunks kann dieses Programm nicht "
         "an Ort und Stelle bearbeiten. Setze das Modell an eine andere Stelle."}}) {
    SCOPED_TRACE(code);
    QApplication::setPalette(UI::uiPalette(dark));
    const fs::path folder = scratch_.path() / "saves" / (std::string("External-") + code);
    worlds_ = {makeJavaWorld(folder, "External")};
    std::string region = readWholeFile(folder / "region" / "r.0.0.mca");
    moveRecordToExternalFile(region, {0, 0}, folder / "region" / "c.0.0.mcc");
    writeBytes(folder / "region" / "r.0.0.mca", region);
    WorldPlacementScreen screen(tower(), "Tower", services(code));
    screen.setPalette(UI::uiPalette(dark));
    showLoaded(screen, {1400, 900});
    const PlacementViewModel& vm = screen.viewModel();
    EXPECT_TRUE(vm.session().damagedChunks().empty());
    ASSERT_NE(vm.session().directWorld()->chunk({0, 0}), nullptr);
    EXPECT_EQ(vm.placementValidationMessage(), std::string(refusal));
    const std::vector<QString> lines = screen.statusTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), QString::fromUtf8(refusal)), lines.end());
    EXPECT_FALSE(vm.canSetInWorld());
    writeSettledSnapshot(screen, lookName("placement_external_chunk_", dark, code));
  }
}

// The screen as a person sees it, wide and narrow, light and dark, English and German.
TEST_F(WorldPlacementScreenTest, Snapshots) {
  if (!snapshotFile("probe")) GTEST_SKIP() << "no snapshot folder asked for";
  struct Look {
    const char* name;
    QSize size;
    bool dark;
    const char* code;
  };
  for (const Look& look : {Look{"placement_wide_light_en.png", {1400, 900}, false, "en"},
                           Look{"placement_wide_dark_de.png", {1400, 900}, true, "de"},
                           Look{"placement_narrow_dark_en.png", {760, 900}, true, "en"},
                           Look{"placement_narrow_light_de.png", {760, 900}, false, "de"}}) {
    QApplication::setPalette(UI::uiPalette(look.dark));
    WorldPlacementScreen screen(tower(), "Tower", services(look.code));
    screen.setPalette(UI::uiPalette(look.dark));
    showLoaded(screen, look.size);
    spin(std::chrono::milliseconds(400));
    writeSnapshot(screen, look.name);
    // Moved three blocks east and one north, and turned, with supports off.
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_D, Qt::Key_D, Qt::Key_W}) QTest::keyClick(screen.scenePane(), key);
    QTest::mouseClick(screen.controls()->rotateButton(), Qt::LeftButton);
    spin(std::chrono::milliseconds(400));
    writeSnapshot(screen, std::string("moved_") + look.name);
  }
  // Zoomed out far enough to see the grey area without terrain and the four arrows, with the model
  // sunk into the ground for a carve.
  QApplication::setPalette(UI::uiPalette(false));
  WorldPlacementScreen screen(tower(), "Tower", services());
  showLoaded(screen, {1400, 900});
  QWidget* view = screen.scenePane()->host()->view();
  for (int i = 0; i < 14; ++i) {
    QWheelEvent wheel(QPointF(view->width() / 2.0, view->height() / 2.0), view->mapToGlobal(QPointF(10, 10)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
  }
  QTest::mouseClick(screen.controls()->carveModeButton(), Qt::LeftButton);
  for (int i = 0; i < 3; ++i) QTest::keyClick(screen.scenePane(), Qt::Key_C);
  ASSERT_TRUE(waitFor([&] { return screen.viewModel().carveCount() > 0; }));
  spin(std::chrono::milliseconds(300));
  writeSnapshot(screen, "placement_zoomed_carve_light_en.png");
}

}  // namespace
}  // namespace Tessaria
