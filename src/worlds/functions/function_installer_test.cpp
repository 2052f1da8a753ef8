#include "worlds/functions/function_installer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "localization/localizer.hpp"
#include "nbt/java_nbt.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_error.hpp"

namespace tessaria {
namespace {

namespace fs = std::filesystem;
namespace installer = MinecraftFunctionInstaller;
using McFunctionExporter::ExportedFile;
using testing_support::compoundOf;
using testing_support::gzipNBT;
using testing_support::ScratchFolder;

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The message key an NBT refusal carries, or the world error's key; empty when nothing threw.
std::string refusalKey(const std::function<void()>& action) {
  try {
    action();
  } catch (const MinecraftNBTError& error) {
    return error.isUnsupported() ? error.message() : "malformed";
  } catch (const MinecraftWorldError& error) {
    return error.messageKey();
  }
  return {};
}

TEST(FunctionNameTest, FoldsKeepsAndDropsCharacters) {
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"Château 2", "chateau-2"},
      {"!!!", "modell"},
      {"My  House", "my--house"},
      {"Mein  Haus!", "mein--haus"},
      {"_-Tower-_", "tower"},
      {"Ｆｕｌｌ１", "full1"},
      {"Tab\there", "tabhere"},
      {"日本", "modell"},
      {"", "modell"},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::functionName(c.title), c.name) << c.title;

  // A long title stays within the byte limit, so every file name it makes fits 255 bytes.
  const std::string name = installer::functionName(std::string(300, 'a'));
  EXPECT_EQ(name, std::string(installer::maxFunctionNameBytes, 'a'));
  EXPECT_LE(("." + name + ".part.1000.mcfunction.tmp-0123456789abcdef").size(), 255u);
  EXPECT_EQ(installer::functionName(std::string(199, 'a') + " b"), std::string(199, 'a'));
}

TEST(MakeFunctionFilesTest, ThreeExportFilesBecomeAnEntryAndThreeParts) {
  const std::vector<ExportedFile> exported = {{"house.mcfunction", "a\n", 10, 8},
                                              {"house_2.mcfunction", "b\n", 11, 9},
                                              {"house_3.mcfunction", "c\n", 12, 10}};
  const auto files = installer::makeFunctionFiles(exported, "house");
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], (ExportedFile{"house.mcfunction",
                                    "# Tessaria\n# Run with: /function tessaria:house\n"
                                    "function tessaria:house.part.001\n"
                                    "function tessaria:house.part.002\n"
                                    "function tessaria:house.part.003\n",
                                    5, 3}));
  EXPECT_EQ(files[2], (ExportedFile{"house.part.002.mcfunction", "b\n", 11, 9}));
  EXPECT_EQ(installer::makeFunctionFiles({exported[0]}, "house"),
            std::vector<ExportedFile>{exported[0]});
}

class FunctionInstallerTest : public ::testing::Test {
 protected:
  ScratchFolder folder{"function-installer"};

  MinecraftWorldDescriptor world(const JavaNBTCompound& levelData, std::string name = "w") const {
    const fs::path worldFolder = folder.path() / name;
    folder.write(name + "/level.dat", gzipNBT(levelData));
    folder.write(name + "/session.lock", "x");
    MinecraftWorldDescriptor descriptor;
    descriptor.id = worldFolder.string();
    descriptor.displayName = "My World";
    descriptor.folderURL = worldFolder;
    descriptor.levelDataURL = worldFolder / "level.dat";
    return descriptor;
  }
  MinecraftWorldDescriptor currentWorld(std::string name = "w") const {
    return world(compoundOf({{"Data", JavaNBT::ofCompound(compoundOf(
                                          {{"DataVersion", JavaNBT::ofInt(5023)}}))}}),
                 std::move(name));
  }
  static BlockGrid house() {
    BlockGrid grid;
    grid.setBlock({10, 64, -3}, BlockID("minecraft:stone"));
    grid.setBlock({11, 65, -3}, BlockID("minecraft:oak_planks"));
    return grid;
  }
};

TEST_F(FunctionInstallerTest, ChecksTheWorldsEditionAndDataVersion) {
  const auto at = [](std::int32_t version) {
    return compoundOf({{"DataVersion", JavaNBT::ofInt(version)}});
  };
  EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(world(at(5023))); }), "");
  EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(currentWorld()); }), "");
  const JavaNBTCompound refused[] = {
      at(5022),
      compoundOf({{"DataVersion", JavaNBT::ofLong(5023)}}),
      compoundOf({{"DataVersion", JavaNBT::ofShort(5023)}}),
      compoundOf({{"Data", JavaNBT::ofCompound(at(4000))}, {"DataVersion", JavaNBT::ofInt(5023)}}),
      compoundOf({}),
  };
  for (const auto& levelData : refused) {
    EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(world(levelData)); }),
              "minecraftFunction.wrongVersion");
  }
  MinecraftWorldDescriptor bedrock = currentWorld();
  bedrock.edition = MinecraftWorldDescriptor::Edition::bedrock;
  EXPECT_EQ(refusalKey([&] { installer::checkWorldVersion(bedrock); }),
            "minecraftFunction.javaRequired");

  // A damaged level.dat is an error of its own, never a pass.
  const MinecraftWorldDescriptor damaged = currentWorld("damaged");
  const std::string bytes = readText(damaged.levelDataURL);
  folder.write("damaged/level.dat", bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(installer::checkWorldVersion(damaged), Error);
}

TEST_F(FunctionInstallerTest, InstallsAOneFileFunctionAtTheModelsCorner) {
  const MinecraftWorldDescriptor target = currentWorld();
  const auto result = installer::install(house(), "House", target, false, false,
                                         installer::WorldEditSafety::direct());
  EXPECT_EQ(result.target, target);
  EXPECT_EQ(result.functionName, "tessaria:house");
  EXPECT_EQ(result.writtenFileCount, 1);
  EXPECT_EQ(result.deletedFileCount, 0);
  const fs::path pack = target.folderURL / "datapacks" / "Tessaria Functions";
  EXPECT_EQ(result.functionDirectory, pack / "data/tessaria/function");
  const std::string function = readText(result.functionDirectory / "house.mcfunction");
  EXPECT_NE(function.find("setblock ~0 ~0 ~0 minecraft:stone"), std::string::npos) << function;
  EXPECT_NE(function.find("setblock ~1 ~1 ~0 minecraft:oak_planks"), std::string::npos) << function;
  EXPECT_NE(readText(pack / "pack.mcmeta").find("\"description\": \"Tessaria Functions\""),
            std::string::npos);
  EXPECT_FALSE(fs::exists(pack / "data/tessaria/tags"));
  // The lock is given back.
  EXPECT_NO_THROW(JavaWorldSessionLock(target.folderURL / "session.lock"));

  // The line the sheet shows for it.
  EXPECT_EQ(result.target.displayName + " · " +
                localizedString("minecraftFunction.success",
                                {result.functionName, std::int64_t{3}, std::int64_t{0}}, "en"),
            "My World · Saved: /function tessaria:house (3 file(s), 0 deleted)");
}

TEST_F(FunctionInstallerTest, ItemFramesBringTheirSupportTags) {
  BlockGrid grid = house();
  grid.setBlock({10, 65, -3}, BlockID("minecraft:glow_item_frame[facing=up]"));
  const auto result = installer::install(grid, "Frames", currentWorld(), false, false,
                                         installer::WorldEditSafety::direct());
  const fs::path tags = result.functionDirectory.parent_path() / "tags" / "block";
  EXPECT_TRUE(fs::is_regular_file(tags / "frame_support.json"));
  EXPECT_TRUE(fs::is_regular_file(tags / "frame_support_wall.json"));
}

TEST_F(FunctionInstallerTest, AWorldOpenInTheGameIsRefusedAndLeftAlone) {
  const MinecraftWorldDescriptor target = currentWorld();
  const fs::path lockFile = target.folderURL / "session.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t game = ::fork();
  if (game == 0) {
    const int fd = ::open(lockFile.c_str(), O_RDWR);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &record) == 0) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_EQ(refusalKey([&] {
              installer::install(house(), "House", target, false, false,
                                 installer::WorldEditSafety::direct());
            }),
            "worldError.java.worldOpen");
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(fs::exists(target.folderURL / "datapacks"));
}

TEST_F(FunctionInstallerTest, ACopyGoesThroughTheSafetyLayerFirst) {
  const MinecraftWorldDescriptor chosen = currentWorld();
  const MinecraftWorldDescriptor playCopy = currentWorld("play copy");
  installer::WorldEditSafety safety;
  safety.prepareJavaTarget = [&](const MinecraftWorldDescriptor&) {
    return installer::PreparedTarget{playCopy, playCopy.folderURL / "first-use"};
  };
  bool pending = true;
  std::vector<std::string> copies;
  safety.ensureNoPendingJavaUndo = [&](const fs::path&) {
    if (pending) throw MinecraftWorldError::worldWriteFailed("settings.worldUndo.javaPending");
  };
  safety.createJavaCopy = [&](const fs::path& worldFolder, const std::string& name,
                              const JavaWorldSessionLock& lock) {
    EXPECT_TRUE(lock.isHeld());
    copies.push_back(worldFolder.filename().string() + ":" + name);
  };

  EXPECT_EQ(refusalKey([&] { installer::install(house(), "House", chosen, false, true, safety); }),
            "settings.worldUndo.javaPending");
  EXPECT_TRUE(copies.empty());
  EXPECT_FALSE(fs::exists(playCopy.folderURL / "datapacks"));

  pending = false;
  const auto result = installer::install(house(), "House", chosen, false, true, safety);
  EXPECT_EQ(copies, std::vector<std::string>{"play copy:My World"});
  EXPECT_EQ(result.target, playCopy);
  EXPECT_TRUE(fs::exists(playCopy.folderURL / "first-use"));
  EXPECT_TRUE(fs::exists(playCopy.folderURL / "datapacks/Tessaria Functions/pack.mcmeta"));
  EXPECT_FALSE(fs::exists(chosen.folderURL / "datapacks"));

  // Without a way to make copies, asking for one changes nothing.
  EXPECT_EQ(refusalKey([&] {
              installer::install(house(), "House", chosen, false, true,
                                 installer::WorldEditSafety::direct());
            }),
            "minecraftFunction.copyUnavailable");
  EXPECT_FALSE(fs::exists(chosen.folderURL / "datapacks"));
}

// Through the Java safety copies, a world's first install makes its backup and goes into its
// play copy; the next install of the play copy goes into it directly.
TEST_F(FunctionInstallerTest, TheFirstInstallGoesIntoAPlayCopy) {
  const MinecraftWorldDescriptor chosen = currentWorld("saves/w");
  const auto safety = installer::WorldEditSafety::javaWorlds("en");
  const auto first = installer::install(house(), "House", chosen, false, false, safety);
  EXPECT_NE(first.target.folderURL, chosen.folderURL);
  EXPECT_TRUE(fs::exists(first.functionDirectory / "house.mcfunction"));
  EXPECT_FALSE(fs::exists(chosen.folderURL / "datapacks"));
  const auto again = installer::install(house(), "Tower", first.target, false, false, safety);
  EXPECT_EQ(again.target.folderURL, first.target.folderURL);
  EXPECT_TRUE(fs::exists(again.functionDirectory / "tower.mcfunction"));
}

}  // namespace
}  // namespace tessaria
