/*
 * Runs the SQLite layer against real database files in scratch folders. The first test writes
 * through a script and bindings, then reads the same row back and provokes a constraint error. The
 * second compares an abandoned transaction with a committed one and checks which key the errors
 * carry.
 */
#include "platform/sqlite_database.hpp"

#include <gtest/gtest.h>

#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using TestingSupport::ScratchFolder;

TEST(SQLiteDatabase, RunsEveryStatementOfAScriptAndBindsEachKindOfValue) {
  ScratchFolder scratch("sqlite-script");
  SQLiteDatabase db(scratch.path() / "a.sqlite", SQLiteDatabase::Mode::readWrite);
  // The second statement must run too, and a trailing comment is no statement.
  db.executeScript(
      "CREATE TABLE t (name TEXT, size REAL, count INTEGER, note TEXT, data BLOB);\n"
      "CREATE UNIQUE INDEX t_name ON t(name); -- done\n");
  std::optional<std::string> none;
  // The quote and the DROP stay plain text because the name is bound, and 1 << 40 would be lost if
  // the value were narrowed to 32 bits.
  db.prepare("INSERT INTO t(name, size, count, note) VALUES (?1, ?2, ?3, ?4)")
      .bind("a'); DROP TABLE t; --", 1.5, std::int64_t{1} << 40, none)
      .run();
  EXPECT_EQ(db.changes(), 1);
  SQLiteStatement blob = db.prepare("UPDATE t SET data = ?1");
  // The length is explicit because the first byte is NUL: without it the view would end there and
  // be empty.
  blob.bindBlob(1, std::string_view("\0x", 2));
  blob.run();

  SQLiteStatement row = db.prepare("SELECT name, size, count, note, data FROM t");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text(0), "a'); DROP TABLE t; --");
  EXPECT_EQ(row.optionalReal(1), 1.5);
  EXPECT_EQ(row.integer(2), std::int64_t{1} << 40);
  EXPECT_EQ(row.optionalText(3), std::nullopt);
  EXPECT_EQ(row.blob(4), std::string_view("\0x", 2));
  EXPECT_FALSE(row.step());

  // The index of the script's second statement holds.
  try {
    db.prepare("INSERT INTO t(name) VALUES (?1)").bind("a'); DROP TABLE t; --").run();
    FAIL() << "the unique index was not made";
  } catch (const SQLiteError& error) {
    // The low byte is the primary code, so an extended one matches too: 2067 & 0xff is 19.
    EXPECT_EQ(error.code() & 0xff, 19);  // SQLITE_CONSTRAINT
    EXPECT_EQ(error.key(), "platform.sqlite");
    EXPECT_NE(std::string(error.what()).find("UNIQUE"), std::string::npos) << error.what();
  }
}

TEST(SQLiteDatabase, ATransactionRollsBackUnlessCommittedAndErrorsCarryTheOwnersKey) {
  ScratchFolder scratch("sqlite-transaction");
  SQLiteDatabase::Options options;
  options.errorKey = "owner.failed";
  SQLiteDatabase db(scratch.path() / "b.sqlite", SQLiteDatabase::Mode::readWrite, options);
  db.execute("CREATE TABLE t (x INTEGER)");
  {
    SQLiteTransaction open(db);
    db.execute("INSERT INTO t VALUES (1)");
  }
  {
    SQLiteTransaction committed(db);
    db.execute("INSERT INTO t VALUES (2)");
    committed.commit();
  }
  // One joined row checks both transactions: a failed rollback would give both numbers, a lost
  // commit NULL.
  SQLiteStatement rows = db.prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.text(0), "2");
  try {
    db.execute("SELECT * FROM missing");
    FAIL() << "a missing table prepared";
  } catch (const SQLiteError& error) {
    EXPECT_EQ(error.key(), "owner.failed");
  }
  EXPECT_THROW(SQLiteDatabase(scratch.path() / "none.sqlite", SQLiteDatabase::Mode::existing),
               SQLiteError);
  // The failed open must not leave an empty file behind either.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "none.sqlite"));
}

}  // namespace
}  // namespace Tessaria
