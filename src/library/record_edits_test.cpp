/*
 * Tests the edits table against real database files in scratch folders. They cover the round trip
 * from storing through reading, applying and clearing, the skipping of damaged rows, and the
 * errors for paths that hold no usable database.
 */
#include "library/record_edits.hpp"

#include <gtest/gtest.h>

#include "library/library_test_support.hpp"
#include "platform/log.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::sampleRecord;
using TestingSupport::ScratchFolder;

// Walks one path through its states in order: no file, a database without the table, a stored row,
// an emptied table. Each step relies on what the one before left on disk.
TEST(RecordEdits, ReadersNeverCreateTheFileAndTheFirstWriteDoes) {
  ScratchFolder scratch("library-edits");
  const fs::path file = scratch.path() / "record-edits.sqlite";
  EXPECT_EQ(RecordEdits::openIfPresent(file), nullptr);
  EXPECT_FALSE(fs::exists(file));
  RecordEdits::clearEditsIfPresent(file);
  EXPECT_FALSE(fs::exists(file));

  // A database without the table reads as no edits.
  { SQLiteDatabase empty(file, SQLiteDatabase::Mode::readWrite); empty.execute("CREATE TABLE other (x)"); }
  EXPECT_EQ(RecordEdits::openIfPresent(file), nullptr);

  SavedModelRecord first = sampleRecord(1, "/d");
  SavedModelRecord second = first;
  second.title = "Renamed";
  {
    auto writable = RecordEdits::openWritable(file);
    RecordEdits::storeEdits(*writable, {first});
    // Both records have the same id, so the second store replaces the first row; that is why one
    // row titled "Renamed" is expected below.
    RecordEdits::storeEdits(*writable, {second});
  }
  auto store = RecordEdits::openIfPresent(file);
  ASSERT_NE(store, nullptr);
  const auto rows = RecordEdits::readEdits(*store);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(first.id).title, "Renamed");

  // The second record has no row and must come through unchanged.
  std::vector<SavedModelRecord> records{first, sampleRecord(2, "/d")};
  RecordEdits::applyEdits(records, rows);
  EXPECT_EQ(records[0].title, "Renamed");
  EXPECT_EQ(records[1], sampleRecord(2, "/d"));

  RecordEdits::clearEditsIfPresent(file);
  // Clearing removes the rows but keeps the table, so openIfPresent still returns a connection to
  // dereference.
  EXPECT_TRUE(RecordEdits::readEdits(*RecordEdits::openIfPresent(file)).empty());
}

TEST(RecordEdits, ABadRowIsSkippedWithALogLine) {
  ScratchFolder scratch("library-edits-bad");
  const fs::path file = scratch.path() / "record-edits.sqlite";
  const SavedModelRecord good = sampleRecord(3, "/d");
  {
    auto db = RecordEdits::openWritable(file);
    RecordEdits::storeEdits(*db, {good});
    // Inserted directly, because storeEdits encodes whole records and could not produce these
    // rows.
    SQLiteStatement insert = db->prepare("INSERT INTO edits(id, record) VALUES (?, ?)");
    // The first and last rows fail the size check, the last by a single byte; the three between
    // are within the limit and must fail in decoding.
    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},
        {"truncated", encodeRecord(good).substr(0, 40)},
        {"missing key", R"({"id":"00000000-0000-4000-0000-000000000009"})"},
        {"deep", std::string(5000, '[') + std::string(5000, ']')},
        {"oversized", std::string(maxEditRowBytes + 1, ' ')},
    };
    for (const auto& [id, bytes] : bad) {
      insert.bindText(1, id);
      insert.bindBlob(2, bytes);
      insert.step();
      insert.reset();
    }
  }
  std::vector<std::string> lines;
  setLogSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
  const auto rows = RecordEdits::readEdits(*RecordEdits::openIfPresent(file));
  // The sink refers to the local lines, so it is taken out before an assertion can end the test
  // early.
  setLogSink({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(good.id), good);
  // One line for each of the five bad rows, and none for the good one.
  EXPECT_EQ(lines.size(), 5u);
}

TEST(RecordEdits, AnUnopenableFileFailsWithTheSQLiteError) {
  ScratchFolder scratch("library-edits-dir");
  const fs::path file = scratch.path() / "record-edits.sqlite";
  // A folder exists but is no regular file, so the refusal comes before SQLite is asked to open
  // it.
  fs::create_directory(file);
  try {
    RecordEdits::openIfPresent(file);
    FAIL() << "a folder opened as a database";
  } catch (const SQLiteError& error) {
    EXPECT_NE(error.code(), 0);
    EXPECT_EQ(error.key(), "library.sqlite");
  }
  // This one is a regular file and passes that check, so the error has to come from SQLite, which
  // finds no database header in it.
  scratch.write("garbage.sqlite", std::string(4096, 'x'));
  EXPECT_THROW(RecordEdits::openIfPresent(scratch.path() / "garbage.sqlite"), SQLiteError);
}

}  // namespace
}  // namespace Tessaria
