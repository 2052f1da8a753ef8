/*
 * Runs cover regeneration end to end against a real library in a scratch folder, with a renderer
 * that counts its calls and a fixed text in place of a render cache packet. oldRecord() saves a
 * record and takes its done flags away, ensure() starts a run and pumps the UI queue until it
 * ends, and the tests then compare cover bytes, cache file, flags and render count. Background
 * results arrive through that queue, so nothing a run posts takes effect until a test pumps it.
 */
#include <gtest/gtest.h>

#include "library/artwork_regeneration.hpp"
#include "library/library_test_support.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::sampleContent;
using TestingSupport::ScratchFolder;

// Counts its renders; "jpeg:512" for a grid with blocks, none for an empty one.
class CountingRenderer : public TestingSupport::MarkRenderer {
 public:
  // Counts before delegating, so a call that yields no cover is counted as well.
  std::optional<std::string> render(const BlockGrid& grid, const MeshData* mesh,
                                    const BlockCatalog& catalog, std::int64_t size) override {
    ++renders;
    return MarkRenderer::render(grid, mesh, catalog, size);
  }
  int renders = 0;
};

// Lays the states side by side along x from 0, so repeated states keep cells of their own. An
// empty list gives an archive of a grid without blocks.
std::string archiveOf(const std::vector<std::string>& rawStates) {
  BlockGrid grid;
  std::int64_t x = 0;
  for (const std::string& state : rawStates) grid.setBlock({x++, 0, 0}, BlockID::fromRaw(state));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "m.stl";
  metadata.inputKind = "stl";
  return ModelExportService::encodeBlockArchive(grid, metadata).data;
}

// Filling all four bytes of a pixel with 255 turns the transparent image into an opaque white one.
std::string whiteCover() {
  Image image = Image::transparent(64, 64);
  std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{255});
  return encodePNG(image);
}

class ArtworkRegenerationTest : public ::testing::Test {
 protected:
  ArtworkRegenerationTest() {
    library = std::make_unique<SavedModelLibrary>(
        "42", TestingSupport::postedOptions(scratch.path(), ui.post()));
    ArtworkRegeneration::Options o;
    o.catalog = &TestingSupport::testCatalog();
    // The callback reads meshTooLarge when it is called, not when it is made, so a test can switch
    // it between two runs on the same object.
    o.renderCachePacket = [this](const MeshData&) {
      if (meshTooLarge) throw LimitError("export.packet.tooLarge");
      return std::string("packet");
    };
    artwork = std::make_unique<ArtworkRegeneration>(*library, o);
  }

  // A saved record whose migrations are all due again (as for a record of an older version).
  SavedModelRecord oldRecord(const std::string& archive, const std::string& source = "m.stl",
                             std::optional<std::string> cover = std::nullopt) {
    // Saving marks the migrations of a new record done. Deleting the flag file undoes that, and
    // since no user defaults are set in the options, no other place can still report them done.
    // The file belongs to the account, so flags of records saved earlier go with it.
    NewRecordContent content = sampleContent();
    content.archiveData = archive;
    content.sourceFilename = source;
    if (cover) content.coverData = *cover;
    const SavedModelRecord record = TestingSupport::saveNow(*library, content);
    fs::remove(library->location().accountFolder / "artwork-flags.sqlite");
    return record;
  }
  // The request is made here, just before the run, so it is current when the run starts.
  void ensure(const SavedModelRecord& record) {
    bool finished = false;
    artwork->ensureArtwork(record, library->covers().request(record), renderer, {},
                           [&] { finished = true; });
    ASSERT_TRUE(ui.runUntil([&] { return finished; }));
  }
  // A cache that does not exist reads as "none", which lets the tests compare both outcomes as
  // text.
  std::string cacheOf(const SavedModelRecord& record) {
    const fs::path cache = LibraryFolders::renderCachePath(record.archivePath());
    return fs::exists(cache) ? readFileBytes(cache, 1 << 20) : std::string("none");
  }

  // Members are destroyed from the last to the first: the regeneration goes before the library it
  // refers to, and both go before the queue and the folder.
  ScratchFolder scratch{"library-regeneration"};
  TestingSupport::PostQueue ui;
  CountingRenderer renderer;
  bool meshTooLarge = false;
  std::unique_ptr<SavedModelLibrary> library;
  std::unique_ptr<ArtworkRegeneration> artwork;
};

TEST_F(ArtworkRegenerationTest, CoversAreDrawnAgainOnlyWhereAMigrationNeedsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> states;
    std::string source;
    std::optional<std::string> cover;
    bool redrawn;
    std::string cache;
  };
  // An empty cover keeps the one from sampleContent(). The pale cover is redrawn while its cache
  // stays "none": that migration changes the picture, not the mesh.
  const Case cases[] = {
      {"no chest in the table",
       {"minecraft:stone", "minecraft:barrel"},
       "m.stl",
       {},
       false,
       "none"},
      {"a bare chest with properties",
       {"minecraft:stone", "chest[facing=north]"},
       "m.stl",
       {},
       true,
       "packet"},
      {"a pale and flat cover", {"minecraft:stone"}, "m.stl", whiteCover(), true, "none"},
      {"a polished-block record",
       {"minecraft:sand"},
       "block-debug-single/minecraft:sand",
       {},
       true,
       "packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SavedModelRecord record = oldRecord(archiveOf(c.states), c.source, c.cover);
    const std::string coverBefore = readFileBytes(record.previewImagePath, 1 << 20);
    // Taken before the run: a rewritten cover must make it stale, an untouched one must leave it
    // current.
    const CoverRequest before = library->covers().request(record);
    const int rendersBefore = renderer.renders;
    ensure(record);
    // The renderer is shared by all cases, so only the difference counts.
    EXPECT_EQ(renderer.renders - rendersBefore, c.redrawn ? 1 : 0);
    EXPECT_EQ(readFileBytes(record.previewImagePath, 1 << 20),
              c.redrawn ? std::string("jpeg:512") : coverBefore);
    EXPECT_EQ(library->covers().isCurrent(before), !c.redrawn);
    EXPECT_EQ(cacheOf(record), c.cache);
    // Done either way: the next showing costs nothing.
    EXPECT_EQ(artwork->artworkMigrations(record), ArtworkMigrationKeys{});
  }
}

TEST_F(ArtworkRegenerationTest, StaleRunsWriteNothingAndOneRunServesTwoViews) {
  const SavedModelRecord record = oldRecord(archiveOf({"minecraft:chest"}));
  const std::string coverBefore = readFileBytes(record.previewImagePath, 1 << 20);

  // The account changes while the archive is read: nothing is written, no flag set.
  bool finished = false;
  artwork->ensureArtwork(record, library->covers().request(record), renderer, {},
                         [&] { finished = true; });
  // The switch comes before the queue is pumped, so the run finds another owner when its first
  // result returns to the UI thread.
  library->setActiveOwner("43");
  ASSERT_TRUE(ui.runUntil([&] { return finished; }));
  library->setActiveOwner("42");
  library->finishPendingIndexRead();
  EXPECT_EQ(readFileBytes(record.previewImagePath, 1 << 20), coverBefore);
  EXPECT_EQ(cacheOf(record), "none");
  EXPECT_TRUE(artwork->artworkMigrations(record).chestKey);

  // Two views at once: one render.
  int ended = 0;
  for (int view = 0; view < 2; ++view) {
    artwork->ensureArtwork(record, library->covers().request(record), renderer, {},
                           [&] { ++ended; });
  }
  ASSERT_TRUE(ui.runUntil([&] { return ended == 2; }));
  // The count spans the whole test, so it also shows that the stale run above never reached the
  // renderer.
  EXPECT_EQ(renderer.renders, 1);
}

TEST_F(ArtworkRegenerationTest,
       AMeshTooLargeForAPacketDropsTheOldCacheAndEmptyGridsKeepTheirFlags) {
  const SavedModelRecord chest = oldRecord(archiveOf({"minecraft:chest"}));
  fs::path cache = LibraryFolders::renderCachePath(chest.archivePath());
  // An older packet is put in place so that its removal can be seen; the cover is still drawn
  // although no new packet can be made.
  writeFileAtomically(cache, "old");
  meshTooLarge = true;
  ensure(chest);
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_EQ(readFileBytes(chest.previewImagePath, 1 << 20), "jpeg:512");

  // A polished-block record without cells: the cache is renewed, but no cover comes of it.
  meshTooLarge = false;
  const SavedModelRecord empty = oldRecord(archiveOf({}), "block-debug-single/minecraft:sand");
  const std::string coverBefore = readFileBytes(empty.previewImagePath, 1 << 20);
  ensure(empty);
  // The packet callback ignores its mesh, so even an empty grid gets a cache. The renderer returns
  // no cover for it, which ends the run with the flag still due.
  EXPECT_EQ(cacheOf(empty), "packet");
  EXPECT_EQ(readFileBytes(empty.previewImagePath, 1 << 20), coverBefore);
  EXPECT_TRUE(artwork->artworkMigrations(empty).polishedBlockKey);
}

}  // namespace
}  // namespace Tessaria
