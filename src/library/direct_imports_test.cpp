/*
 * Tests saving block files straight into a library, from the file on disk to the stored record,
 * archive and kept source bytes. The fixture's save helper starts RecordWriter::saveArchive and
 * runs the UI queue until the result has come back, so the tests read like synchronous code. A
 * small fake reader stands for the structure parser and makes grids of known size. One test calls
 * DirectImports::read directly, and the last uses a writer of its own without a catalog.
 */
#include "library/direct_imports.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>

#include "conversion/conversion_services.hpp"
#include "library/library_test_support.hpp"
#include "platform/files.hpp"
#include "support/fixture_files.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::errorKey;
using TestingSupport::PostQueue;
using TestingSupport::ScratchFolder;

// Reads "<edition>:<blocks>" as a row of stone blocks; anything else is malformed.
class RowReader : public StructureFileReader {
 public:
  // "S:5" gives x from 0 to 4 with z alternating between 0 and 1: five blocks, 5 wide, 1 high and
  // 2 long. "S:0" is well-formed but yields an empty grid. The letter before the colon is ignored;
  // the edition comes from the argument and is remembered for the test to compare.
  StructureRead read(std::string_view bytes, StructureEdition edition) override {
    lastEdition = edition;
    const auto colon = bytes.find(':');
    if (colon == std::string_view::npos) throw Error("worldError.nbt.invalid");
    BlockGrid grid;
    const int count = std::stoi(std::string(bytes.substr(colon + 1)));
    for (int x = 0; x < count; ++x) grid.setBlock({x, 0, x % 2}, BlockID("minecraft:stone"));
    return {std::move(grid), {{"renamed states", 2}}};
  }
  std::optional<StructureEdition> lastEdition;
};

class DirectImportTest : public ::testing::Test {
 protected:
  DirectImportTest() : library("42", TestingSupport::postedOptions(scratch.path(), ui.post())) {}
  // The saved record, or the error.
  SavedModelLibrary::RecordOutcome save(const fs::path& file) {
    std::optional<SavedModelLibrary::RecordOutcome> outcome;
    // The callback arrives through the UI queue, so outcome is still empty when this call returns.
    // Capturing locals by reference works because runUntil below waits for the callback before the
    // function goes on.
    writer.saveArchive(file, renderer, services, &structures, {}, [&](auto result) {
      if (auto* imported = std::get_if<RecordWriter::ArchiveImport>(&result)) {
        // Set only on success; after a failed save it still holds the changes of the previous one.
        lastChanges = imported->changes;
        outcome = imported->record;
      } else {
        outcome = std::get<std::exception_ptr>(result);
      }
    });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return std::move(*outcome);
  }
  fs::path downloads() const { return library.location().downloadsFolder; }

  // The order of these members matters: the library is built from the scratch path and the UI
  // queue, and the writer refers to the library. Destruction runs the other way, so the writer
  // goes first and the queue outlives the library.
  ScratchFolder scratch{"library-imports"};
  PostQueue ui;
  TestingSupport::MarkRenderer renderer;
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  RowReader structures;
  std::map<std::string, std::int64_t> lastChanges;
  SavedModelLibrary library;
  RecordWriter writer{library, {.catalog = &TestingSupport::testCatalog()}};
};

TEST_F(DirectImportTest, StructuresKeepTheirBytesAndNames) {
  // The upper-case extension shows that the kind is found regardless of case. In "house_v2" the
  // underscore becomes a space and the digit at the end is dropped, giving "house v", while
  // sourceFilename keeps the name as it was.
  const struct {
    const char* name;
    const char* title;
    const char* subtitle;
    ModelInputKind kind;
    StructureEdition edition;
  } cases[] = {
      {"Castle.MCSTRUCTURE", "Castle", "Minecraft Bedrock", ModelInputKind::bedrockStructure,
       StructureEdition::bedrock},
      {"house_v2.nbt", "house v", "Minecraft Java", ModelInputKind::javaStructure,
       StructureEdition::java},
  };
  for (const auto& c : cases) {
    const fs::path file = scratch.write(c.name, "S:5");
    const auto outcome = save(file);
    ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(outcome))
        << errorKey(std::get<std::exception_ptr>(outcome));
    const SavedModelRecord& record = std::get<SavedModelRecord>(outcome);
    EXPECT_EQ(record.title, c.title);
    EXPECT_EQ(record.subtitle, c.subtitle);
    EXPECT_EQ(record.sourceFilename, c.name);
    EXPECT_EQ(record.inputKind, c.kind);
    EXPECT_EQ(structures.lastEdition, c.edition);
    EXPECT_EQ(lastChanges.at("renamed states"), 2);
    // The source lies beside the archive under the archive's full name plus ".source", byte for
    // byte as it was read.
    EXPECT_EQ(readFileBytes(record.archivePath() + ".source", 16), "S:5");
    EXPECT_EQ(record.totalBlocks, 5);
    EXPECT_EQ(record.blockWidthCross, 5);
    EXPECT_EQ(record.blockHeight, 1);
    EXPECT_EQ(record.blockLength, 2);
    const auto archive =
        BlockArchiveCodec::decodeArchive(readFileBytes(record.archivePath(), 1 << 20));
    // The command total is held in both the record and the archive's metadata, and the two must
    // agree.
    EXPECT_EQ(record.totalCommands, archive.metadata.totalCommands);
    EXPECT_EQ(archive.metadata.inputKind,
              c.edition == StructureEdition::java ? "java" : "bedrock");
  }
}

TEST_F(DirectImportTest, StructuresWithoutAReaderAreRefusedAsUnavailable) {
  // The content is valid for RowReader, so the null reader is the only reason to refuse it.
  const fs::path file = scratch.write("house.nbt", "S:5");
  ExactPaletteColorSearch::Cache searches;
  try {
    DirectImports::read(file, *DirectImports::kindOf(file), {}, searches, nullptr);
    FAIL() << "read without a structure reader";
  } catch (const Error& error) {
    EXPECT_EQ(error.key(), "convert.formatUnavailable");
  }
}

TEST_F(DirectImportTest, VoxelModelsKeepNoSource) {
  const fs::path file = scratch.write(
      "cube.vox", TestingSupport::readWholeFile(fs::path(TESSARIA_SOURCE_DIR) /
                                                 "tests/fixtures/fuzz/vox/cube.vox"));
  const auto outcome = save(file);
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(outcome))
      << errorKey(std::get<std::exception_ptr>(outcome));
  const SavedModelRecord& record = std::get<SavedModelRecord>(outcome);
  EXPECT_EQ(record.subtitle, "MagicaVoxel");
  EXPECT_EQ(record.inputKind, ModelInputKind::vox);
  EXPECT_GT(record.totalBlocks, 0);
  // Voxel results carry no source bytes, so no file may appear beside the archive.
  EXPECT_FALSE(fs::exists(record.archivePath() + ".source"));
}

TEST_F(DirectImportTest, RefusedFilesLeaveNothing) {
  const fs::path huge = scratch.path() / "huge.nbt";
  std::ofstream(huge) << "S:1";
  // Growing the file to 200 MiB puts it above the 128 MiB limit without writing that much data.
  // Its start, "S:1", followed by zero bytes would still parse as one block, so the size check
  // must be what refuses it.
  fs::resize_file(huge, std::uintmax_t{200} << 20);
  const fs::path hugeVox = scratch.path() / "huge.vox";
  std::ofstream(hugeVox) << "VOX ";
  fs::resize_file(hugeVox, std::uintmax_t{200} << 20);
  const fs::path truncated = scratch.write(
      "cut.vox", TestingSupport::readWholeFile(fs::path(TESSARIA_SOURCE_DIR) /
                                                "tests/fixtures/fuzz/vox/cube.vox")
                     .substr(0, 40));
  fs::create_directory(scratch.path() / "folder.nbt");
  // The schematic has readable content but an extension without a kind. The empty structure gets
  // furthest: it is read without error and fails only when a cover is to be made from no blocks,
  // hence its different key.
  const struct {
    fs::path file;
    const char* key;
  } cases[] = {
      {scratch.write("model.schematic", "S:1"), "worldError.nbt.invalid"},
      {huge, "worldError.nbt.invalid"},
      {hugeVox, "vox.invalid"},
      {truncated, "vox.invalid"},
      {scratch.path() / "folder.nbt", "worldError.nbt.invalid"},
      {scratch.path() / "missing.mcstructure", "worldError.nbt.invalid"},
      {scratch.write("empty.nbt", "S:0"), "saved.previewFailed"},
  };
  for (const auto& c : cases) {
    const auto outcome = save(c.file);
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome)) << c.file;
    EXPECT_EQ(errorKey(std::get<std::exception_ptr>(outcome)), c.key) << c.file;
  }
  EXPECT_TRUE(library.downloads().empty());
  // Equality with the end iterator means the folder has no entries at all, hidden leftovers of a
  // save included.
  EXPECT_EQ(fs::directory_iterator(downloads()), fs::directory_iterator());
}

// A writer given no catalog has none to draw covers with: there is no process-wide one to fall
// back on, so the save fails and leaves nothing.
TEST_F(DirectImportTest, AWriterWithoutACatalogSavesNothingItMustDraw) {
  RecordWriter bare(library);
  const fs::path file = scratch.write("house.nbt", "S:3");
  std::optional<std::exception_ptr> failure;
  bare.saveArchive(file, renderer, services, &structures, {}, [&](auto result) {
    // Success is stored as a null pointer, so failure gets a value either way and the wait below
    // ends. The null check after it then tells an unexpected success from the expected error.
    failure = std::holds_alternative<std::exception_ptr>(result)
                  ? std::get<std::exception_ptr>(result)
                  : nullptr;
  });
  ASSERT_TRUE(ui.runUntil([&] { return failure.has_value(); }));
  ASSERT_NE(*failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(*failure), std::logic_error);
  EXPECT_TRUE(library.downloads().empty());
}

}  // namespace
}  // namespace Tessaria
