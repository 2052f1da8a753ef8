// The edit path's refusal of a region file whose header fails the check: the refusal names the
// file and what is wrong with it (and, for a bad entry, that entry's chunk), in both languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "java/registry_test_support.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

const MinecraftJavaStateRegistry& registry() {
  static const MinecraftJavaStateRegistry table = testRegistry();
  return table;
}

class RegionHeaderRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JavaNBTCompound data = levelData("World", {{"DataVersion", JavaNBT::ofInt(5023)}});
    data.set("Player", JavaNBT::ofCompound(playerCompound(8.5, 64, 8.5, "minecraft:overworld")));
    writeBytes(world / "level.dat", gzipNBT(data));
    writeBytes(world / "session.lock", "");
    // A stone floor at y 48 to 63 in the layout of data version 5023.
    JavaNBTCompound states = compoundOf(
        {{"palette", listOf(NBTTag::compound, {JavaNBT::ofCompound(compoundOf({{"", nbtString("minecraft:stone")}}))})}});
    JavaNBTCompound chunk = modernChunk(
        0, 0, {JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofByte(3)}, {"block_states", JavaNBT::ofCompound(states)}}))},
        5023);
    chunk.set("Status", nbtString("minecraft:full"));
    RegionWriter writer;
    writer.addChunk(0, 0, chunk);
    region = writer.bytes();
    descriptor.id = world.string();
    descriptor.displayName = "World";
    descriptor.folderURL = world;
    descriptor.levelDataURL = world / "level.dat";
  }

  // The refusal of one stone block in chunk (0, 0), in the language; "queued" when none.
  std::string refusal(const char* language) {
    JavaEditChanges changes;
    changes[{0, 0}].insertOrAssign(V3i{1, 64, 1}, BlockID("minecraft:stone"));
    try {
      store.applyEdit({.changes = changes, .world = descriptor, .dimensionID = "minecraft:overworld"});
    } catch (const MinecraftWorldError& error) {
      return error.errorDescription(language);
    }
    return "queued";
  }

  static void setEntry(std::string& bytes, std::size_t entry, std::uint32_t offset, std::uint8_t count) {
    bytes[4 * entry] = static_cast<char>(offset >> 16);
    bytes[4 * entry + 1] = static_cast<char>(offset >> 8);
    bytes[4 * entry + 2] = static_cast<char>(offset);
    bytes[4 * entry + 3] = static_cast<char>(count);
  }

  ScratchFolder scratch{"region-refusal"};
  fs::path world = scratch.path() / "saves" / "World";
  fs::path file = world / "region" / "r.0.0.mca";
  MinecraftJavaWorldStore store{
      {scratch.path(), scratch.path(), nullptr, scratch.path() / "Undo", [](std::int64_t version) {
         return version == registry().dataVersion ? &registry() : nullptr;
       }}};
  MinecraftWorldDescriptor descriptor;
  std::string region;
};

TEST_F(RegionHeaderRefusalTest, NamesTheRegionFileAndWhatIsWrong) {
  // The file is named relative to the world, as the refusals of the world's other files name them.
  const std::string named = "Could not change the world: The region file “region/r.0.0.mca” ";
  struct Row {
    const char* label;
    std::function<void(std::string&)> spoil;
    std::string english;
  };
  const std::vector<Row> rows = {
      // Chunk (1, 1)'s entry, which every reader reads as absent, while the edit is in (0, 0).
      {"entry past the end", [](std::string& bytes) { setEntry(bytes, 33, 9, 1); },
       named + "is damaged: the entry of chunk 1, 1 points past the end of the file. Chunks of this "
               "region cannot be edited."},
      {"entry in the timestamp table", [](std::string& bytes) { setEntry(bytes, 33, 1, 1); },
       named + "is damaged: the entry of chunk 1, 1 points into the file’s header. Chunks of this "
               "region cannot be edited."},
      {"entry without sectors", [](std::string& bytes) { setEntry(bytes, 33, 2, 0); },
       named + "is damaged: the entry of chunk 1, 1 holds no sectors. Chunks of this region cannot be "
               "edited."},
      {"length not a multiple of 4,096", [](std::string& bytes) { bytes += std::string(100, '\0'); },
       named + "is 12388 bytes long, not a whole number of 4,096-byte sectors: it was cut short or "
               "damaged. Chunks of this region cannot be edited."},
      {"shorter than its header", [](std::string& bytes) { bytes.resize(4096); },
       named + "holds 4096 bytes, too few for its header of 8192 bytes: it was cut short or damaged. "
               "Chunks of this region cannot be edited."},
      {"sectors overlapping", [](std::string& bytes) { setEntry(bytes, 33, 2, 1); },
       "Could not change the world: In the region file “region/r.0.0.mca”, chunks 0, 0 and 1, 1 claim the same sectors. Writing would damage neighboring chunks, "
           "so chunks of this region cannot be edited."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string bytes = region;
    row.spoil(bytes);
    writeBytes(file, bytes);
    EXPECT_EQ(refusal("en"), row.english);
  }

  writeBytes(file, region);
  std::string bytes = region;
  setEntry(bytes, 33, 9, 1);
  writeBytes(file, bytes);
  EXPECT_EQ(refusal("de"), "Die Welt konnte nicht geändert werden: Die Regionsdatei „region/r.0.0.mca“ ist beschädigt: Der Eintrag von Chunk 1, 1 zeigt hinter das Ende der "
                               "Datei. Chunks dieser Region können nicht bearbeitet werden.");

  // A link where the region file belongs is named too, and nothing of its target is read.
  fs::remove(file);
  fs::create_symlink("/etc/passwd", file);
  EXPECT_EQ(refusal("en"), "Could not change the world: “region/r.0.0.mca"
                               "” is no regular region file (a symbolic link stands there). "
                               "Chunks of this region cannot be edited.");
}

}  // namespace
}  // namespace Tessaria
