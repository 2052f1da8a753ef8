/*
 * Checks the naming rules by calling them with literal inputs. Input kinds and titles run through
 * tables of cases, and a failing case prints its file name; statistics, gallery files and
 * de-duplication get small hand-built grids, paths and records. No test here creates a file: the
 * paths under /lib are plain values, and the gallery rule is handed the set of paths that count as
 * existing.
 */
#include "library/library_naming.hpp"

#include <gtest/gtest.h>

#include "library/library_test_support.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::sampleRecord;

TEST(LibraryNaming, InputKindsSubtitlesAndTitles) {
  ConversionConfig config;
  // A scene file's kind comes from its extension in any case, so "Ship.DAE" gives dae; an
  // extension without a kind of its own, or none at all, gives unknown.
  const struct {
    InputSource::Kind kind;
    const char* file;
    ModelInputKind expected;
  } kinds[] = {
      {InputSource::Kind::gltf, "a.gltf", ModelInputKind::glb},
      {InputSource::Kind::threeMF, "a.3mf", ModelInputKind::threeMF},
      {InputSource::Kind::sceneFile, "Ship.DAE", ModelInputKind::dae},
      {InputSource::Kind::sceneFile, "Ship.3ds", ModelInputKind::threeDS},
      {InputSource::Kind::sceneFile, "Ship.scn", ModelInputKind::unknown},
      {InputSource::Kind::sceneFile, "Ship", ModelInputKind::unknown},
  };
  for (const auto& c : kinds) {
    config.input = {c.kind, c.file};
    EXPECT_EQ(LibraryNaming::inputKind(config), c.expected) << c.file;
  }

  config.targetMaxEdgeBlocks = 128;
  EXPECT_EQ(LibraryNaming::conversionSubtitle(config, 5120, "de"), "128 Blöcke · 5120 Befehle");
  EXPECT_EQ(LibraryNaming::conversionSubtitle(config, 512, "en"), "128 blocks · 512 commands");
  // An unset edge length is worded as "no size", not as 0 blocks, while a command count of 0 is
  // still written out.
  config.targetMaxEdgeBlocks.reset();
  EXPECT_EQ(LibraryNaming::conversionSubtitle(config, 0, "de"), "ohne Größe · 0 Befehle");

  // Folder and extension go first, then whatever is no letter acts as a gap: "house_final-02.stl"
  // becomes "house final". "ü" has to count as a letter, and "2024" leaves none, so the language
  // picks the fallback.
  const struct {
    const char* file;
    const char* language;
    const char* title;
  } titles[] = {
      {"house_final-02.stl", "en", "house final"},
      {"/some/where/Dragon_02.stl", "en", "Dragon"},
      {"über_Brücke.obj", "de", "über Brücke"},
      {"2024.obj", "de", "Modell"},
      {"2024.obj", "en", "Model"},
      {"", "en", "Model"},
      {"  My Castle.glb", "en", "My Castle"},
  };
  for (const auto& c : titles) {
    EXPECT_EQ(LibraryNaming::defaultTitle(c.file, c.language), c.title) << c.file;
  }
}

TEST(LibraryNaming, DerivedStats) {
  using McFunctionExporter::PlacementCommand;
  // The first command covers a single cell, the second the cells x 0 to 2, so just one of the two
  // counts as a fill.
  const std::vector<PlacementCommand> commands{{{0, 0, 0}, {0, 0, 0}, BlockID("minecraft:stone"), {}},
                                               {{0, 0, 0}, {2, 0, 0}, BlockID("minecraft:stone"), {}}};
  const auto empty = LibraryNaming::deriveStats(BlockGrid{}, commands);
  EXPECT_EQ(empty, (LibraryNaming::DerivedStats{{0, 0, 0, 0}, 2, 1}));
  // Sizes count both end cells: x from -1 to 1 is 3, y is 1, z from 3 to 5 is 3, although only 2
  // blocks are set.
  BlockGrid grid;
  grid.setBlock({-1, 2, 3}, BlockID("minecraft:stone"));
  grid.setBlock({1, 2, 5}, BlockID("minecraft:dirt"));
  EXPECT_EQ(LibraryNaming::deriveStats(grid, {}), (LibraryNaming::DerivedStats{{2, 1, 3, 3}, 0, 0}));
}

TEST(LibraryNaming, GalleryFiles) {
  const fs::path downloads = "/lib/Downloads";
  // The table under sub is listed too, so the nested archive below can be refused only for its
  // folder.
  const std::set<std::string> existing{"/lib/Downloads/block-shape-gallery-all-blocks-12-index.csv",
                                       "/lib/Downloads/block-shape-gallery-all-blocks-index.csv",
                                       "/lib/Downloads/sub/block-shape-gallery-all-blocks-index.csv"};
  EXPECT_TRUE(LibraryNaming::isDebugGalleryFile(
      downloads / "block-shape-gallery-all-blocks-12.blockarchive", downloads, existing));
  EXPECT_TRUE(LibraryNaming::isDebugGalleryFile(
      downloads / "block-shape-gallery-all-blocks.blockarchive", downloads, existing));
  EXPECT_FALSE(LibraryNaming::isDebugGalleryFile(
      downloads / "block-shape-gallery-all-blocks-x.blockarchive", downloads, existing));
  // The name is well formed, but the set holds no table for 7.
  EXPECT_FALSE(LibraryNaming::isDebugGalleryFile(
      downloads / "block-shape-gallery-all-blocks-7.blockarchive", downloads, existing));
  EXPECT_FALSE(LibraryNaming::isDebugGalleryFile(
      downloads / "sub/block-shape-gallery-all-blocks.blockarchive", downloads, existing));
}

TEST(LibraryNaming, DeduplicationKeepsTheNewestOfEachIdAndFile) {
  const fs::path d = "/lib/Downloads";
  // The id depends on the tag alone, so two records with one tag are duplicates by id whatever
  // their file and date.
  auto named = [&](std::uint8_t tag, const char* file, std::int64_t when) {
    SavedModelRecord r = sampleRecord(tag, d, when);
    r.filePath = (d / file).string();
    r.blockArchivePath = r.filePath;
    return r;
  };
  // File names compare as the file system does: Tower and tower are two files.
  const auto cased = LibraryNaming::deduplicatedRecords(
      {named(1, "Tower.blockarchive", 1), named(2, "tower.blockarchive", 2)});
  ASSERT_EQ(cased.size(), 2u);
  // The newer record, tag 2, comes first; the extra record is built just for its id.
  EXPECT_EQ(cased[0].id, named(2, "x", 0).id);

  // Two marketplace records of one archive name but different models both stay.
  SavedModelRecord m1 = named(3, "m.blockarchive", 5);
  SavedModelRecord m2 = named(4, "m.blockarchive", 5);
  // Dates and archive names are equal, so only the remote model ids can keep the second record
  // from being dropped.
  m1.source = m2.source = SavedModelSource::marketplace;
  m1.remoteModelID = "one";
  m2.remoteModelID = "two";
  EXPECT_EQ(LibraryNaming::deduplicatedRecords({m1, m2}).size(), 2u);

  // A (id 1, key k) stays; B (id 2, key k) goes; C (id 2 again) goes: its id was seen with B.
  const SavedModelRecord a = named(1, "k.blockarchive", 9);
  const SavedModelRecord b = named(2, "k.blockarchive", 8);
  const SavedModelRecord c = named(2, "other.blockarchive", 7);
  // Passed oldest first: a survives only if the records are sorted before duplicates are dropped.
  const auto kept = LibraryNaming::deduplicatedRecords({c, b, a});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], a);

  // Equal dates keep their order.
  const auto same = LibraryNaming::deduplicatedRecords(
      {named(5, "e.blockarchive", 1), named(6, "f.blockarchive", 1), named(7, "g.blockarchive", 1)});
  // Byte 15 of the id holds the tag, which shows the input order 5, 6, 7 survived the sort.
  EXPECT_EQ(same[0].id.bytes[15], 5);
  EXPECT_EQ(same[2].id.bytes[15], 7);
}

}  // namespace
}  // namespace Tessaria
