// The placement screen on Qt's offscreen platform over Bedrock worlds on disk: a job that waits
// for the game is said once after a reload, and a world whose database cannot be read says so in
// one line that tells the user what to do, with nothing of the world shown before beside it.
// The Bedrock headers come before Qt's, whose `slots` macro would take a field of that name.
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <map>

#include "support/scratch_folder.hpp"
#include "worlds/views/placement_controls.hpp"
#include "worlds/views/views_test_application.hpp"
#include "worlds/views/world_placement_screen.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

BlockGrid bench() {
  BlockGrid model;
  model.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  model.setBlock({1, 0, 0}, BlockID("minecraft:glass"));
  return model;
}

class WorldPlacementBedrockScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WorldViewsApplication::ensure(); }
  void TearDown() override { QApplication::setPalette(UI::uiPalette(false)); }

  // A Bedrock world of the store's test terrain in the saves folder.
  MinecraftWorldDescriptor makeWorld(const std::string& folder, const std::string& name) {
    MinecraftWorldDescriptor world = bedrockWorld(folder, name, scratch_.path() / "saves" / folder);
    world.id = world.folderURL.string();
    fs::create_directories(world.folderURL);
    writeLevelDat(world.levelDataURL, 50);
    writeGameDatabase(world.folderURL, {0, 0, 0}, {}, "minecraft:stone");
    return world;
  }

  WorldPlacementScreenServices services(std::string code) {
    WorldPlacementScreenServices s;
    s.uiThread = qtExecutor();
    s.viewModel.runner = WorldViewsApplication::runner;
    s.languageCode = std::move(code);
    s.viewModel.javaSearchedRoots = [] { return std::vector<std::string>{}; };
    s.viewModel.discoverJavaWorlds = [] { return std::vector<MinecraftWorldDescriptor>{}; };
    s.viewModel.scanBedrockWorlds = [this] { return std::optional(worlds_); };
    s.viewModel.bedrockStore = &store_;
    s.viewModel.convertModel = [](const BlockGrid& grid, const ModelTarget&) { return grid; };
    s.chooseJavaFolder = [](const fs::path&) { return std::vector<MinecraftWorldDescriptor>{}; };
    s.scanBedrockFolder = [this](const fs::path&) {
      MinecraftBedrockWorldFolderProbe::Result result;
      result.worlds = worlds_;
      result.message = {LocalizedArgument{"worldAccess.scan.saved", {}}};
      return result;
    };
    s.chooseFolder = [this](QWidget*) { return std::optional(scratch_.path() / "saves"); };
    return s;
  }

  // Waits until the shown world's load, supports and check have ended.
  static bool settled(WorldPlacementScreen& screen) {
    const PlacementViewModel& vm = screen.viewModel();
    return waitFor([&] {
      return !screen.isScanningWorlds() && !screen.isCheckingFolder() && !vm.session().isRefiningPreview() &&
             !vm.session().isPreparingDirectSupports() && !vm.isCheckingPlacement() && !vm.isWritingWorld();
    });
  }

  static int count(const std::vector<QString>& lines, const QString& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }

  ScratchFolder scratch_{"placement-bedrock-screen"};
  MinecraftBedrockWorldStore store_;
  std::vector<MinecraftWorldDescriptor> worlds_;
};

// After a placement the play copy's job waits for the game; Reload shows the model again, and
// the job's state is said once, as the reason the placement cannot start, not also as a second
// information line.
TEST_F(WorldPlacementBedrockScreenTest, AWaitingJobIsSaidOnceAfterAReload) {
  struct Look {
    const char* code;
    bool dark;
    const char* ready;
  };
  for (const Look& look : {Look{"en", false, "Build ready. Open “World (Tessaria)” in Minecraft."},
                           Look{"de", true, "Bauauftrag bereit. Öffne „World (Tessaria)“ in Minecraft."}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    worlds_ = {makeWorld(std::string("World-") + look.code, "World")};
    WorldPlacementScreen screen(bench(), "Bench", services(look.code));
    screen.setPalette(UI::uiPalette(look.dark));
    screen.resize(1400, 900);
    screen.show();
    ASSERT_TRUE(settled(screen));
    PlacementViewModel& vm = screen.viewModel();
    ASSERT_TRUE(vm.canSetInWorld()) << vm.placementValidationMessage().value_or(vm.errorMessage().value_or(""));
    vm.setInWorld(vm.session().snapshot()->world.id, false);
    ASSERT_TRUE(settled(screen));
    ASSERT_EQ(vm.errorMessage(), std::nullopt);
    // The play copy is listed from now on, as the game's folder shows it.
    worlds_ = vm.worldList().worlds();
    ASSERT_EQ(worlds_.size(), 2u);

    QTest::mouseClick(screen.reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(settled(screen));
    ASSERT_TRUE(vm.session().snapshot());
    ASSERT_TRUE(vm.session().showsPlacementModel());
    const std::vector<QString> lines = screen.statusTexts();
    const QString ready = QString::fromUtf8(look.ready);
    EXPECT_EQ(vm.placementValidationMessage(), ready.toStdString());
    EXPECT_EQ(count(lines, ready), 1) << lines.size();
    EXPECT_FALSE(screen.controls()->setInWorldButton()->isEnabled());
    spin(std::chrono::milliseconds(300));
    writeSnapshot(screen, std::string("placement_bedrock_job_waits_") + (look.dark ? "dark_" : "light_") + look.code +
                              ".png");
  }
}

// A world whose database table fails its check: one line says that the world cannot be shown or
// edited, why, and what the user can do; the last world's refusal, the folder check's result and
// the hint to choose a world are gone.
TEST_F(WorldPlacementBedrockScreenTest, AnUnreadableDatabaseIsOneLineThatSaysWhatToDo) {
  struct Look {
    const char* code;
    bool dark;
    const char* says;
  };
  for (const Look& look :
       {Look{"en", true,
             "This world cannot be shown or edited: Tessaria could not read its database. The world's database is "
             "damaged. If Minecraft still opens the world, play it once and close it, then choose Reload Worlds; "
             "otherwise restore a backup of the world."},
        Look{"de", false,
             "Diese Welt kann nicht angezeigt oder bearbeitet werden: Tessaria konnte ihre Datenbank nicht lesen. Die "
             "Datenbank der Welt ist beschädigt. Wenn Minecraft die Welt noch öffnet, spiele sie einmal und schließe "
             "sie, und wähle dann „Welten neu laden“; sonst stelle eine Sicherung der Welt wieder her."}}) {
    SCOPED_TRACE(look.code);
    QApplication::setPalette(UI::uiPalette(look.dark));
    const MinecraftWorldDescriptor sound = makeWorld(std::string("Sound-") + look.code, "Sound");
    const MinecraftWorldDescriptor damaged = makeWorld(std::string("Damaged-") + look.code, "Damaged");
    // Every table of the damaged world's database fails its check: its footer is gone.
    for (const fs::directory_entry& entry : fs::directory_iterator(damaged.folderURL / "db")) {
      if (entry.path().extension() != ".ldb") continue;
      std::fstream table(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
      table.seekp(-8, std::ios::end);
      table.write("\0\0\0\0\0\0\0\0", 8);
    }
    worlds_ = {};
    WorldPlacementScreen screen(bench(), "Bench", services(look.code));
    screen.setPalette(UI::uiPalette(look.dark));
    screen.resize(1400, 900);
    screen.show();
    ASSERT_TRUE(settled(screen));
    // The folder holds both worlds; the sound one is shown, its model moved far off the area.
    worlds_ = {sound, damaged};
    QTest::mouseClick(screen.folderButton(), Qt::LeftButton);
    ASSERT_TRUE(settled(screen));
    PlacementViewModel& vm = screen.viewModel();
    ASSERT_EQ(vm.worldList().selectedWorldID(), sound.id);
    ASSERT_TRUE(vm.session().snapshot());
    vm.movePlacement({400, 0, 0});
    ASSERT_TRUE(vm.placementValidationMessage());

    QComboBox* picker = screen.worldPicker();
    picker->setCurrentIndex(picker->findData(QString::fromStdString(damaged.id)));
    ASSERT_TRUE(settled(screen));
    ASSERT_EQ(vm.worldList().selectedWorldID(), damaged.id);
    EXPECT_FALSE(vm.session().snapshot());
    EXPECT_EQ(screen.statusTexts(), (std::vector<QString>{QString::fromUtf8(look.says)}));
    spin(std::chrono::milliseconds(200));
    writeSnapshot(screen, std::string("placement_bedrock_unreadable_") + (look.dark ? "dark_" : "light_") + look.code +
                              ".png");
  }
}

// The play copy of a world whose copy's name another listed world has already: the line that
// sends the user to the game names the play copy's folder, as the world menu names both.
TEST_F(WorldPlacementBedrockScreenTest, TheReadyLineOfWorldsOfOneNameNamesTheFolder) {
  for (const auto& [code, dark] : {std::pair{"en", false}, std::pair{"de", true}}) {
    SCOPED_TRACE(code);
    QApplication::setPalette(UI::uiPalette(dark));
    worlds_ = {makeWorld(std::string("Alpha-") + code, "World Alpha"),
               makeWorld(std::string("Other-") + code, "World Alpha (Tessaria)")};
    WorldPlacementScreen screen(bench(), "Bench", services(code));
    screen.setPalette(UI::uiPalette(dark));
    screen.resize(1400, 900);
    screen.show();
    ASSERT_TRUE(settled(screen));
    PlacementViewModel& vm = screen.viewModel();
    vm.chooseWorld(worlds_[0].id);
    ASSERT_TRUE(settled(screen));
    ASSERT_TRUE(vm.canSetInWorld()) << vm.placementValidationMessage().value_or(vm.errorMessage().value_or(""));
    vm.setInWorld(worlds_[0].id, false);
    ASSERT_TRUE(settled(screen));
    ASSERT_EQ(vm.errorMessage(), std::nullopt);
    const MinecraftWorldDescriptor& copy = vm.worldList().worlds().back();
    ASSERT_EQ(copy.displayName, "World Alpha (Tessaria)");
    const std::string folder = copy.folderURL.filename().string();
    const std::string ready = dark ? "Bauauftrag bereit. Öffne „World Alpha (Tessaria)“ (Ordner " + folder + ") in Minecraft."
                                   : "Build ready. Open “World Alpha (Tessaria)” (folder " + folder + ") in Minecraft.";
    EXPECT_EQ(vm.worldWriteMessage(), ready);
    EXPECT_EQ(count(screen.statusTexts(), QString::fromStdString(ready)), 1);
    QComboBox* picker = screen.worldPicker();
    EXPECT_EQ(picker->currentText().toStdString(),
              "World Alpha (Tessaria) · Bedrock · " + std::string(dark ? "Ordner " : "folder ") + folder);
    spin(std::chrono::milliseconds(300));
    writeSnapshot(screen, std::string("placement_bedrock_alike_") + (dark ? "dark_" : "light_") + code + ".png");
  }
}

// A column whose sub-chunk is of a version this program does not read: grey, named as of a newer
// format rather than unreadable, and a placement over it is refused saying so.
TEST_F(WorldPlacementBedrockScreenTest, AColumnOfANewerFormatSaysSo) {
  for (const auto& [code, dark] : {std::pair{"en", true}, std::pair{"de", false}}) {
    SCOPED_TRACE(code);
    QApplication::setPalette(UI::uiPalette(dark));
    MinecraftWorldDescriptor world = makeWorld(std::string("Newer-") + code, "Newer");
    std::map<std::string, std::string> entries = testWorld();
    entries[bedrockSubChunkKey(0, 0, overworld, 4)][0] = 10;
    fs::remove_all(world.folderURL / "db");
    writeDatabase(world.folderURL / "db", entries);
    std::ofstream(world.folderURL / "db" / "LOCK") << "";
    worlds_ = {world};
    WorldPlacementScreen screen(bench(), "Bench", services(code));
    screen.setPalette(UI::uiPalette(dark));
    screen.resize(1400, 900);
    screen.show();
    ASSERT_TRUE(settled(screen));
    const PlacementViewModel& vm = screen.viewModel();
    ASSERT_TRUE(vm.session().snapshot());
    EXPECT_TRUE(vm.session().damagedChunks().empty());
    EXPECT_EQ(vm.session().newerFormatChunks(), (std::vector<MinecraftWorldChunkKey>{{0, 0}}));
    const std::string notice = dark ? "Chunk 0, 0 is of a newer format than this version of Tessaria reads. It appears gray."
                                    : "Chunk 0, 0 hat ein neueres Format, als diese Tessaria-Version lesen kann. Er "
                                      "erscheint grau.";
    const std::vector<QString> lines = screen.statusTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const QString& line) { return line.contains(QString::fromStdString(notice)); }))
        << lines.size();
    EXPECT_EQ(vm.placementValidationMessage(),
              dark ? "Chunk 0, 0 was saved in a newer format than this version of Tessaria reads. It appears gray in "
                     "the preview and cannot be edited; move the model elsewhere."
                   : "Chunk 0, 0 wurde in einem neueren Format gespeichert, als diese Tessaria-Version lesen kann. Er "
                     "erscheint in der Vorschau grau und kann nicht bearbeitet werden; verschiebe das Modell an eine "
                     "andere Stelle.");
    spin(std::chrono::milliseconds(300));
    writeSnapshot(screen, std::string("placement_bedrock_newer_") + (dark ? "dark_" : "light_") + code + ".png");
  }
}

}  // namespace
}  // namespace Tessaria
