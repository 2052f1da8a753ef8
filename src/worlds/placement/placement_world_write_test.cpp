// The placement screen end to end on a Java world on disk: the area around the player is read and
// meshed, a small model is placed, moved and turned, and the job the Java store queues holds it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "java/registry_test_support.hpp"
#include "library/cover_store.hpp"
#include "platform/image.hpp"
#include "support/fake_timers.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_store.hpp"
#include "worlds/placement/placement_view_model.hpp"
#include "support/test_runner.hpp"
#include "support/world_errors.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

const MinecraftJavaStateRegistry& registry() {
  static const MinecraftJavaStateRegistry table = testRegistry();
  return table;
}

// One generated chunk (0, 0): air over a stone floor at y 63; the player at 8 64 8.
MinecraftWorldDescriptor makeWorld(const fs::path& folder) {
  writeBytes(folder / "level.dat",
             gzipNBT(levelData("World", {{"DataVersion", JavaNBT::ofInt(5023)},
                                         {"Player", JavaNBT::ofCompound(playerCompound(8.5, 64, 8.5,
                                                                                       "minecraft:overworld"))}})));
  writeBytes(folder / "session.lock", "");
  std::vector<int> indices(4096, 1);
  for (int i = 0; i < 256; ++i) indices[15 * 256 + i] = 0;
  std::vector<JavaNBT> palette{JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:stone")}})),
                               JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:air")}}))};
  JavaNBTCompound states = compoundOf({{"palette", listOf(NBTTag::compound, std::move(palette))},
                                       {"data", JavaNBT::ofLongArray(packIndices(indices, 4, false))}});
  JavaNBTCompound chunk = modernChunk(
      0, 0,
      {JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofByte(3)}, {"block_states", JavaNBT::ofCompound(states)}}))},
      5023);
  chunk.set("Status", nbtString("minecraft:full"));
  RegionWriter region;
  region.addChunk(0, 0, chunk);
  writeBytes(folder / "region" / "r.0.0.mca", region.bytes());
  MinecraftWorldDescriptor world;
  world.id = folder.string();
  world.displayName = "World";
  world.folderURL = folder;
  world.levelDataURL = folder / "level.dat";
  return world;
}

const MinecraftJavaStateRegistry* registryFor(std::int64_t version) {
  return version == registry().dataVersion ? &registry() : nullptr;
}

// A Java store with its undo store in `scratch`, and the view model's services that reach it, on
// a post queue and fake timers.
struct JavaPlacement {
  explicit JavaPlacement(const fs::path& scratch)
      : store(std::make_shared<MinecraftJavaWorldStore>(
            MinecraftJavaWorldStore::Environment{scratch, scratch, nullptr, scratch / "Undo", registryFor})) {
    services.post = [queue = queue](std::function<void()> work) { queue->post()(std::move(work)); };
    services.runner = &TestingSupport::testTaskRunner();
    services.schedule = timers.scheduler();
    services.convertModel = [](const BlockGrid& grid, const ModelTarget&) { return grid; };
    services.registryFor = registryFor;
    services.javaApplyPlacement = [store = store](const MinecraftWorldDescriptor& target, const BlockGrid& grid,
                                                  const MinecraftPlayerSnapshot& player, const WorldUndoModel& model,
                                                  const CellSet& cells, bool copy) {
      return store->applyOffsetEdit(target, grid, player, model, cells, copy);
    };
  }

  // Chooses the world and waits until its load and the check have ended.
  void show(PlacementViewModel& placement, const MinecraftWorldDescriptor& world) {
    placement.chooseWorld(world.id);
    ASSERT_TRUE(queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
    timers.advance(PlacementViewModel::refreshDelay);
    ASSERT_TRUE(queue->runUntil([&] { return !placement.isCheckingPlacement(); }));
  }

  std::shared_ptr<MinecraftJavaWorldStore> store;
  std::shared_ptr<PostQueue> queue = std::make_shared<PostQueue>();
  FakeTimers timers;
  PlacementViewModel::Services services;
};

TEST(PlacementWorldWriteTest, JavaWorldFromLoadToQueuedJob) {
  ScratchFolder scratch{"placement-write"};
  const MinecraftWorldDescriptor world = makeWorld(scratch.path() / "saves" / "World");
  const fs::path undo = scratch.path() / "Undo";
  JavaPlacement java(scratch.path());
  PlacementViewModel::Services& services = java.services;
  const std::shared_ptr<PostQueue>& queue = java.queue;
  // The saved model's cover, which the undo entry shows as a thumbnail.
  writeBytes(scratch.path() / "Library" / "covers" / "bench.png", encodePNG(Image::transparent(432, 108)));
  services.undoThumbnail = [cover = (scratch.path() / "Library" / "covers" / "bench.png").string(), folder = scratch.path() / "Library"] {
    const std::optional<Image> image = CoverStore::readThumbnail(cover, folder, PlacementWorldWrite::undoThumbnailSide);
    return image ? std::optional(encodePNG(*image)) : std::nullopt;
  };
  BlockGrid model;
  model.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  model.setBlock({1, 0, 0}, BlockID("minecraft:prismarine"));
  PlacementViewModel placement(model, "Bench", services);
  placement.setWorlds({world});
  placement.chooseWorld(world.id);
  ASSERT_TRUE(queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
  ASSERT_TRUE(placement.session().snapshot());
  EXPECT_EQ(placement.errorMessage(), std::nullopt);
  EXPECT_EQ(placement.placementValidationMessage(), std::nullopt);
  EXPECT_FALSE(placement.session().scene().directChunkNodeTable().empty());

  // Centred on the player (x from -1) on the floor, moved one block east so that the stone is at
  // the player, and turned once: the prismarine stands south of the stone.
  placement.movePlacement({1, 0, 0});
  placement.rotateModel();
  ASSERT_TRUE(placement.canSetInWorld());
  placement.setInWorld(world.id, false);
  ASSERT_TRUE(queue->runUntil([&] { return !placement.isWritingWorld(); }));
  ASSERT_EQ(placement.errorMessage(), std::nullopt);
  // The first job of a world plays in its checked play copy, which joins the list and is chosen.
  ASSERT_EQ(placement.worldList().worlds().size(), 2u);
  const MinecraftWorldDescriptor& copy = placement.worldList().worlds().back();
  EXPECT_EQ(placement.worldList().selectedWorldID(), copy.id);
  EXPECT_EQ(placement.worldWriteMessage(), "Build ready. Open “" + copy.displayName + "” in Minecraft.");

  const MinecraftWorldUndoSnapshot recorded = JavaUndoStore(undo).loadUndoSnapshots().at(0);
  ASSERT_TRUE(recorded.modelInfo);
  EXPECT_EQ(recorded.modelInfo->title, "Bench");
  ASSERT_TRUE(recorded.modelInfo->thumbnail);
  const Image thumbnail = decodeImage(*recorded.modelInfo->thumbnail);
  EXPECT_EQ(thumbnail.width, 216);
  EXPECT_EQ(thumbnail.height, 54);
  const fs::path pages = copy.folderURL / "datapacks" / "tessaria_world_undo" / "data" /
                         JavaWorldUndoPack::namespaceName({recorded.id, recorded.id, true}) / "function";
  const std::string page = readWholeFile(pages / "write_0.mcfunction");
  EXPECT_NE(page.find("setblock 8 64 8 minecraft:stone strict"), std::string::npos) << page;
  EXPECT_NE(page.find("setblock 8 64 9 minecraft:prismarine strict"), std::string::npos) << page;
  // The world loads again without the model.
  ASSERT_TRUE(queue->runUntil([&] { return !placement.session().isRefiningPreview(); }));
  EXPECT_FALSE(placement.session().showsPlacementModel());
}

// Two worlds of one name, each given its first job: their play copies share a name too, and the
// line that sends the user to the game names the folder that tells the second apart, in both
// languages, as the world menu does.
TEST(PlacementWorldWriteTest, TheReadyLineOfWorldsOfOneNameNamesTheFolder) {
  for (const char* code : {"en", "de"}) {
    SCOPED_TRACE(code);
    ScratchFolder scratch{"placement-alike"};
    const MinecraftWorldDescriptor first = makeWorld(scratch.path() / "saves" / "World");
    const MinecraftWorldDescriptor second = makeWorld(scratch.path() / "saves" / "World 2");
    JavaPlacement java(scratch.path());
    PlacementViewModel::Services& services = java.services;
    services.languageCode = code;
    BlockGrid model;
    model.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
    PlacementViewModel placement(model, "Bench", services);
    placement.setWorlds({first, second});
    const auto place = [&](const MinecraftWorldDescriptor& world) {
      java.show(placement, world);
      ASSERT_TRUE(placement.canSetInWorld()) << placement.placementValidationMessage().value_or("");
      placement.setInWorld(world.id, false);
      ASSERT_TRUE(java.queue->runUntil([&] { return !placement.isWritingWorld(); }));
      ASSERT_EQ(placement.errorMessage(), std::nullopt);
    };
    const bool german = std::string_view(code) == "de";
    place(first);
    // The first play copy's name is the only one of its kind yet.
    EXPECT_EQ(placement.worldWriteMessage(), german ? "Bauauftrag bereit. Öffne „World (Tessaria)“ in Minecraft."
                                                    : "Build ready. Open “World (Tessaria)” in Minecraft.");
    place(second);
    const MinecraftWorldDescriptor& copy = placement.worldList().worlds().back();
    ASSERT_EQ(copy.displayName, "World (Tessaria)");
    const std::string folder = copy.folderURL.filename().string();
    EXPECT_TRUE(folder.starts_with("Tessaria-")) << folder;
    EXPECT_EQ(placement.worldWriteMessage(),
              german ? "Bauauftrag bereit. Öffne „World (Tessaria)“ (Ordner " + folder + ") in Minecraft."
                     : "Build ready. Open “World (Tessaria)” (folder " + folder + ") in Minecraft.");
  }
}

// A region file whose header is at fault: the preview shows its sound chunks, but the edit would
// refuse every chunk of it, so the check refuses a placement over one in the edit's words, before
// the question. (Chunk 5, 5 is not stored; its entry is spoiled.)
TEST(PlacementWorldWriteTest, ARegionWhoseHeaderIsAtFaultIsRefusedInTheCheck) {
  ScratchFolder scratch{"placement-region-header"};
  const MinecraftWorldDescriptor world = makeWorld(scratch.path() / "saves" / "World");
  const fs::path file = world.folderURL / "region" / "r.0.0.mca";
  const std::string sound = readWholeFile(file);
  const auto setEntry = [](std::string& bytes, std::size_t entry, std::uint32_t offset, std::uint8_t count) {
    bytes[4 * entry] = static_cast<char>(offset >> 16);
    bytes[4 * entry + 1] = static_cast<char>(offset >> 8);
    bytes[4 * entry + 2] = static_cast<char>(offset);
    bytes[4 * entry + 3] = static_cast<char>(count);
  };
  constexpr std::size_t spoiled = 5 + 32 * 5;
  // Named relative to the world, as the refusals of its other files are.
  const std::string named = "The region file “region/r.0.0.mca” ";
  const struct {
    const char* label;
    std::function<void(std::string&)> spoil;
    std::string refusal;
  } rows[] = {
      {"entry past the end", [&](std::string& b) { setEntry(b, spoiled, 9, 1); },
       named + "is damaged: the entry of chunk 5, 5 points past the end of the file. Chunks of this region cannot "
               "be edited."},
      {"entry in the timestamp table", [&](std::string& b) { setEntry(b, spoiled, 1, 1); },
       named + "is damaged: the entry of chunk 5, 5 points into the file’s header. Chunks of this region cannot be "
               "edited."},
      {"entry without sectors", [&](std::string& b) { setEntry(b, spoiled, 2, 0); },
       named + "is damaged: the entry of chunk 5, 5 holds no sectors. Chunks of this region cannot be edited."},
      {"length not a multiple of 4,096", [](std::string& b) { b += std::string(100, '\0'); },
       named + "is " + std::to_string(sound.size() + 100) +
           " bytes long, not a whole number of 4,096-byte sectors: it was cut short or damaged. Chunks of this "
           "region cannot be edited."},
      {"cut to its location table", [](std::string& b) { b.resize(4096); },
       named + "holds 4096 bytes, too few for its header of 8192 bytes: it was cut short or damaged. Chunks of this "
               "region cannot be edited."},
      {"sectors overlapping", [&](std::string& b) { b.replace(4 * spoiled, 4, b.substr(0, 4)); },
       "In the region file “region/r.0.0.mca”, chunks 0, 0 and 5, 5 claim the same sectors. Writing would damage neighboring chunks, so chunks of "
           "this region cannot be edited."},
  };
  JavaPlacement java(scratch.path());
  BlockGrid model;
  model.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    std::string bytes = sound;
    row.spoil(bytes);
    writeBytes(file, bytes);
    PlacementViewModel placement(model, "Bench", java.services);
    placement.setWorlds({world});
    java.show(placement, world);
    EXPECT_EQ(placement.placementValidationMessage(), row.refusal);
    EXPECT_FALSE(placement.canSetInWorld());
    // The edit refuses the same, in the same words.
    JavaEditChanges changes;
    changes[{0, 0}].insertOrAssign(V3i{8, 64, 8}, BlockID("minecraft:stone"));
    try {
      java.store->applyEdit({.changes = changes, .world = world, .dimensionID = "minecraft:overworld"});
      ADD_FAILURE() << "the edit was queued";
    } catch (const MinecraftWorldError& error) {
      EXPECT_EQ(error.errorDescription("en"), "Could not change the world: " + row.refusal);
    }
  }

  // A folder where the region file belongs: the check says what stands there, as the edit does.
  fs::remove(file);
  fs::create_directory(file);
  PlacementViewModel placement(model, "Bench", java.services);
  placement.setWorlds({world});
  java.show(placement, world);
  const std::string folder =
      "“region/r.0.0.mca” is no regular region file (a folder stands there). Chunks of this region cannot be edited.";
  EXPECT_EQ(placement.placementValidationMessage(), folder);
  JavaEditChanges changes;
  changes[{0, 0}].insertOrAssign(V3i{8, 64, 8}, BlockID("minecraft:stone"));
  EXPECT_EQ(worldFailure([&] {
              java.store->applyEdit({.changes = changes, .world = world, .dimensionID = "minecraft:overworld"});
            }),
            (WorldFailure{MinecraftWorldError::Case::worldWriteFailed, "worldError.java.regionNotFile"}));
}

}  // namespace
}  // namespace Tessaria
