#include "worlds/java/java_world_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/user_defaults.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

constexpr auto errorCase = worldErrorCase;

class JavaWorldStoreTest : public ::testing::Test {
 protected:
  ScratchFolder scratch{"java-store"};
  fs::path home = scratch.path() / "home";
  fs::path dataHome = home / ".local/share";
  UserDefaults defaults{scratch.path() / "defaults.json"};
  MinecraftJavaWorldStore store{{home, dataHome, &defaults}};

  fs::path makeWorld(const fs::path& folder, std::string_view name) {
    writeBytes(folder / "level.dat", gzipNBT(levelData(name)));
    return folder;
  }
  static std::vector<std::string> names(const std::vector<MinecraftWorldDescriptor>& worlds) {
    std::vector<std::string> result;
    for (const auto& world : worlds) result.push_back(world.displayName);
    return result;
  }
};

TEST_F(JavaWorldStoreTest, LauncherFoldersInOrderWithoutDuplicates) {
  const fs::path prism = dataHome / "PrismLauncher/instances";
  const fs::path prismFlatpak = home / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances";
  const fs::path modrinth = dataHome / "com.modrinth.theseus/profiles";
  for (const fs::path& folder : {prism / "b/.minecraft/saves", prism / "a/.minecraft/saves",
                                 prismFlatpak / "x/.minecraft/saves", modrinth / "p/saves",
                                 dataHome / "multimc/instances/m/.minecraft/saves"}) {
    fs::create_directories(folder);
  }
  // An instance without ".minecraft/saves" and a hidden one contribute nothing.
  fs::create_directories(prism / "c/.minecraft");
  fs::create_directories(prism / ".hidden/.minecraft/saves");
  const std::vector<fs::path> expected{
      home / ".minecraft/saves",         prism / "a/.minecraft/saves",
      prism / "b/.minecraft/saves",      prismFlatpak / "x/.minecraft/saves",
      dataHome / "multimc/instances/m/.minecraft/saves", modrinth / "p/saves"};
  EXPECT_EQ(store.launcherSaveFolders(), expected);
  // A data home that is the Flatpak folder itself lists each folder once.
  MinecraftJavaWorldStore same{{home, home / ".var/app/org.prismlauncher.PrismLauncher/data", nullptr}};
  const std::vector<fs::path> folders = same.launcherSaveFolders();
  EXPECT_EQ(std::count(folders.begin(), folders.end(), prismFlatpak / "x/.minecraft/saves"), 1);
  EXPECT_EQ(store.searchedRootPaths().front(), (home / ".minecraft/saves").string());
}

TEST_F(JavaWorldStoreTest, DiscoveryListsEachWorldOnceWithTheChosenFoldersAccess) {
  const fs::path saves = home / ".minecraft/saves";
  makeWorld(saves / "Alpha", "Alpha");
  makeWorld(saves / "Bedrock", "Bedrock");
  fs::create_directories(saves / "Bedrock/db");
  writeBytes(saves / "Broken/level.dat", "not gzip");
  fs::create_directories(saves / "Empty");
  const fs::path prism = dataHome / "PrismLauncher/instances/i/.minecraft/saves";
  makeWorld(prism / "Gamma", "Gamma");
  writeBytes(saves / "Alpha/icon.png", "png");

  // Without a chosen folder: every launcher world, an unreadable level.dat named after its folder.
  std::vector<MinecraftWorldDescriptor> worlds = store.discoverWorlds();
  std::vector<std::string> found = names(worlds);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Alpha", "Broken", "Gamma"}));
  for (const auto& world : worlds) {
    EXPECT_EQ(world.javaFolderAccess, nullptr);
    EXPECT_EQ(world.iconURL.has_value(), world.displayName == "Alpha");
    EXPECT_TRUE(world.lastModified.has_value());
  }

  // The launcher folder chosen: its "saves" worlds come with the access, each listed once, and a
  // world whose level.dat cannot be read is left out of the chosen folder's list.
  const auto access = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(home / ".minecraft");
  EXPECT_EQ(names(store.worlds(access)), (std::vector<std::string>{"Alpha"}));
  access->saveJavaFolderBookmark(defaults);
  worlds = store.discoverWorlds();
  found = names(worlds);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Alpha", "Broken", "Gamma"}));
  for (const auto& world : worlds) {
    EXPECT_EQ(world.javaFolderAccess != nullptr, world.displayName == "Alpha") << world.displayName;
  }

  // A single world folder lists exactly that world.
  const auto single = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(prism / "Gamma");
  EXPECT_EQ(names(store.worlds(single)), (std::vector<std::string>{"Gamma"}));
}

TEST_F(JavaWorldStoreTest, AFolderWithoutWorldsKeepsTheEarlierChoice) {
  makeWorld(scratch.path() / "first/World", "Chosen");
  fs::create_directories(scratch.path() / "empty/nothing");
  EXPECT_EQ(names(store.chooseFolder(scratch.path() / "first")), (std::vector<std::string>{"Chosen"}));
  EXPECT_TRUE(store.chooseFolder(scratch.path() / "empty").empty());
  EXPECT_EQ(names(store.discoverWorlds()), (std::vector<std::string>{"Chosen"}));
}

TEST_F(JavaWorldStoreTest, FolderWorldsInNameOrder) {
  const fs::path folder = scratch.path() / "chosen";
  for (const char* name : {"World 10", "World 2", "world 1"}) makeWorld(folder / name, name);
  writeBytes(folder / "Unnamed/level.dat", gzipNBT(compoundOf({{"Data", JavaNBT()}})));
  const auto access = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(folder);
  EXPECT_EQ(names(store.worlds(access)),
            (std::vector<std::string>{"Unnamed", "world 1", "World 2", "World 10"}));
}

// A world of two chunks in both layouts, a player, and a chunk kept in an external file.
class JavaWorldAreaTest : public JavaWorldStoreTest {
 protected:
  fs::path world = scratch.path() / "World";

  void SetUp() override {
    writeBytes(world / "level.dat",
               gzipNBT(levelData("World", {{"Player", JavaNBT::ofCompound(playerCompound(
                                                          0.5, 64, 0.5, "minecraft:overworld"))}})));
    writeBytes(world / "session.lock", "x");
    // Chunk (0, 0), current layout: a column of stone under dirt at (1, z = 1), a chest at
    // (2, 64, 2) with its block entity, and a block entity over air at (5, 70, 5).
    std::vector<int> indices(4096, 0);
    const auto at = [](int x, int y, int z) { return static_cast<std::size_t>(y * 256 + z * 16 + x); };
    for (int y = 0; y < 3; ++y) indices[at(1, y, 1)] = 1;
    indices[at(1, 3, 1)] = 2;
    indices[at(2, 0, 2)] = 3;
    const auto entity = [](const char* id, int x, int y, int z) {
      return JavaNBT::ofCompound(compoundOf({{"id", nbtString(id)}, {"x", JavaNBT::ofInt(x)},
                                             {"y", JavaNBT::ofInt(y)}, {"z", JavaNBT::ofInt(z)}}));
    };
    RegionWriter region;
    region.addChunk(0, 0,
                    modernChunk(0, 0,
                                {modernSection(4, {"minecraft:air", "minecraft:stone", "minecraft:dirt",
                                                   "minecraft:chest[facing=north,type=single,waterlogged=false]"},
                                               indices)},
                                4440, {entity("minecraft:chest", 2, 64, 2), entity("minecraft:sign", 5, 70, 5)}),
                    1);
    // Chunk (1, 0), older layout with 17 palette entries, so its indices span words.
    std::vector<std::string> palette{"minecraft:air"};
    for (int i = 1; i < 17; ++i) palette.push_back("minecraft:block_" + std::to_string(i));
    std::vector<int> legacy(4096, 0);
    for (int i = 0; i < 16; ++i) legacy[at(i, 1, 0)] = 1 + i;
    region.addChunk(1, 0, legacyChunk(1, 0, {legacySection(4, palette, legacy)}), 2);
    // Chunk (0, 1) lives in an external file, which the reader refuses.
    region.addRecord(0, 1, 130, "");
    writeBytes(world / "region" / regionFileName(0, 0), region.bytes());
    writeBytes(world / "region/c.0.1.mcc", "external");
  }

  AABBInt box(std::int64_t x0, std::int64_t y0, std::int64_t z0, std::int64_t x1, std::int64_t y1,
              std::int64_t z1) {
    AABBInt b;
    b.include(x0, y0, z0);
    b.include(x1, y1, z1);
    return b;
  }
};

TEST_F(JavaWorldAreaTest, ReadsBothChunkLayouts) {
  const JavaAreaRead area = store.readArea(world, "minecraft:overworld", box(0, 60, 0, 31, 80, 15), 384);
  EXPECT_EQ(area.chunks.size(), 2u);
  const BlockGrid& grid = area.grid;
  EXPECT_EQ(grid.blocks.size(), 3u + 1u + 1u + 16u);
  EXPECT_EQ(grid.blocks.find({1, 64, 1})->raw(), "minecraft:stone");
  EXPECT_EQ(grid.blocks.find({1, 67, 1})->raw(), "minecraft:dirt");
  for (int i = 0; i < 16; ++i) {
    ASSERT_NE(grid.blocks.find({16 + i, 65, 0}), nullptr) << i;
    EXPECT_EQ(grid.blocks.find({16 + i, 65, 0})->raw(), "minecraft:block_" + std::to_string(1 + i));
  }
  // The chest keeps its block entity; the one over air is ignored.
  ASSERT_NE(grid.blockEntities.find({2, 64, 2}), nullptr);
  EXPECT_EQ(grid.blockEntities.find({2, 64, 2})->dataVersion, 4440);
  EXPECT_EQ(grid.blockEntities.size(), 1u);
  EXPECT_EQ(grid.bounds.min, (V3i{1, 64, 0}));
  EXPECT_EQ(grid.bounds.max, (V3i{31, 67, 2}));
  // A box that leaves out the column's top keeps it out.
  EXPECT_EQ(store.readArea(world, "minecraft:overworld", box(1, 64, 1, 1, 65, 1), 384).grid.blocks.size(), 2u);
}

TEST_F(JavaWorldAreaTest, RefusesExternalChunksAndHostileDimensions) {
  // The external chunk is refused by the chunk reader, as a chunk no edit changes in place, and
  // reads as damaged in the area.
  RegionFileCache cache;
  EXPECT_EQ(errorCase([&] { MinecraftJavaWorldStore::readChunk(0, 1, world / "region", cache); }),
            MinecraftWorldError::Case::worldWriteFailed);
  const JavaAreaRead external = store.readArea(world, "minecraft:overworld", box(0, 0, 16, 1, 1, 17), 4);
  EXPECT_TRUE(external.damaged.contains({0, 1}));
  EXPECT_TRUE(external.chunks.empty());
  EXPECT_EQ(TestingSupport::worldFault([&] { store.readArea(world, "../../x", box(0, 0, 0, 1, 1, 1), 4); }),
            WorldFault::dimensionID);
  EXPECT_EQ(errorCase([&] { store.readArea(world, "minecraft:the_end", box(0, 0, 0, 1, 1, 1), 4); }),
            MinecraftWorldError::Case::missingRegionDirectory);
  const auto huge = errorCase([&] { store.readArea(world, "minecraft:overworld", box(0, 0, 0, 1 << 20, 1, 1 << 20), 4); });
  EXPECT_EQ(huge, MinecraftWorldError::Case::malformedNBT);
}

TEST_F(JavaWorldAreaTest, ReadsWholeColumnsRelativeToThePlayer) {
  const std::optional<MinecraftWorldDescriptor> descriptor = MinecraftJavaWorldStore::worldDescriptor(world, true);
  ASSERT_TRUE(descriptor);
  const MinecraftPlayerSnapshot player = store.readPlayer(*descriptor);
  EXPECT_EQ(player.dimensionID, "minecraft:overworld");
  // The player stands at block (0, 64, 0); the cell (1, 0, 1) names the column of stone and dirt.
  const BlockGrid column = store.readBlocks(*descriptor, player, {{1, 0, 1}});
  EXPECT_EQ(column.blocks.size(), 4u);
  EXPECT_EQ(column.blocks.find({1, 3, 1})->raw(), "minecraft:dirt");
  EXPECT_TRUE(column.blockEntities.empty());
  EXPECT_TRUE(store.readBlocks(*descriptor, player, {{3, 0, 3}}).blocks.empty());
  EXPECT_TRUE(store.readBlocks(*descriptor, player, {}).blocks.empty());
}

TEST_F(JavaWorldAreaTest, ChunkReaderSharesOneReadPerRegion) {
  RegionFileCache cache;
  const fs::path folder = world / "region";
  EXPECT_TRUE(MinecraftJavaWorldStore::readChunk(0, 0, folder, cache));
  EXPECT_TRUE(MinecraftJavaWorldStore::readChunk(1, 0, folder, cache));
  EXPECT_FALSE(MinecraftJavaWorldStore::readChunk(5, 5, folder, cache));
  EXPECT_FALSE(MinecraftJavaWorldStore::readChunk(-1, 0, folder, cache));
  EXPECT_EQ(cache.size(), 1u);
  // A region file longer than any whose sectors all belong to chunks is refused before it is read.
  const fs::path sparse = scratch.path() / "sparse";
  writeBytes(sparse / regionFileName(0, 0), "");
  fs::resize_file(sparse / regionFileName(0, 0), regionFileLimit + regionSectorBytes);
  RegionFileCache other;
  try {
    MinecraftJavaWorldStore::readChunk(0, 0, sparse, other);
    ADD_FAILURE() << "the region was read";
  } catch (const MinecraftWorldError& error) {
    EXPECT_TRUE(error.exceededBudget());
  }
}

}  // namespace
}  // namespace Tessaria
