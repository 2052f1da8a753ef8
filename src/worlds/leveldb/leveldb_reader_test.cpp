// The reader against databases made by Debian's LevelDB (plain and snappy tables, levels, logs)
// and by the test writer (zlib and raw-deflate tables), and against damaged files.
#include "worlds/leveldb/leveldb_reader.hpp"

#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/named_pipes.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/leveldb/leveldb_error.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::ScratchFolder;
using Model = std::map<std::string, std::string>;
namespace writer = LDB::Testing;

// Texts joined by appending: GCC 12 at -O3 takes a literal + a temporary string for an
// overlapping copy.
template <class... Parts>
std::string joined(const Parts&... parts) {
  std::string out;
  ((out += parts), ...);
  return out;
}

// Six digits with leading zeros make byte order equal number order, so key000009 sorts before
// key000010. The tests rely on this when they build tables from rising numbers.
std::string keyOf(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "key%06d", i);
  return text;
}

// Compressible, but not all alike.
std::string valueOf(std::mt19937& random, int i) {
  // Lengths run from 10 to 309 bytes. A value is therefore never empty, which lets the deflate
  // test below use an empty string to mark a deletion.
  const std::size_t length = 10 + random() % 300;
  std::string value;
  while (value.size() < length) value += joined("v", std::to_string(i), "-", std::to_string(random() % 7));
  value.resize(length);
  return value;
}

// contents is what a reader must return. levelsWithFiles and logBytes let the test prove that the
// database has the intended shape. deletedKeys may hold keys that were written again later.
struct RealDatabase {
  Model contents;
  int levelsWithFiles = 0;
  std::uintmax_t logBytes = 0;
  std::vector<std::string> deletedKeys;
};

// ASSERT_TRUE can only be used in a function returning void, so code that returns a value goes
// through this helper.
void check(const ::leveldb::Status& status) { ASSERT_TRUE(status.ok()) << status.ToString(); }

// Puts, overwrites and deletes through the library: tables on several levels after compactions,
// and a last round of puts and deletes left in the write-ahead log when the database closes.
RealDatabase makeRealDatabase(const std::filesystem::path& folder,
                              ::leveldb::CompressionType compression) {
  RealDatabase result;
  ::leveldb::Options options;
  options.create_if_missing = true;
  options.compression = compression;
  // The first round alone writes about 640 KB of values (4000 at some 160 bytes), ten times this
  // buffer, so the library has to flush tables while the puts are running. Small blocks give a
  // table many index entries.
  options.write_buffer_size = 64 << 10;
  options.block_size = 1024;
  ::leveldb::DB* raw = nullptr;
  check(::leveldb::DB::Open(options, folder.string(), &raw));
  std::unique_ptr<::leveldb::DB> db(raw);
  // The fixed seed gives the same values on each run.
  std::mt19937 random(7);
  const ::leveldb::WriteOptions write;
  Model& model = result.contents;
  // put and erase change the library and the model together, so the model stays the expected view
  // through overwrites and deletes.
  const auto put = [&](const std::string& key, const std::string& value) {
    check(db->Put(write, key, value));
    model[key] = value;
  };
  const auto erase = [&](const std::string& key) {
    check(db->Delete(write, key));
    model.erase(key);
    result.deletedKeys.push_back(key);
  };
  for (int i = 0; i < 4000; ++i) put(keyOf(i), valueOf(random, i));
  db->CompactRange(nullptr, nullptr);
  for (int i = 0; i < 4000; i += 3) put(keyOf(i), valueOf(random, i + 1));
  // Keys whose number divides by both 3 and 7, such as 21, were overwritten just before and are
  // now deleted, so the deletion has to hide two older versions.
  for (int i = 0; i < 4000; i += 7) erase(keyOf(i));
  // A Slice does not own its bytes, so the two keys need named strings that live through the
  // CompactRange call.
  const std::string from = keyOf(1000);
  const std::string to = keyOf(2000);
  const ::leveldb::Slice begin(from);
  const ::leveldb::Slice end(to);
  db->CompactRange(&begin, &end);
  // Over keys of the deeper levels: flushed to level 0.
  for (int i = 0; i < 4000; i += 5) put(keyOf(i), valueOf(random, i + 2));
  for (int i = 4000; i < 4200; ++i) put(keyOf(i), valueOf(random, i));
  // The log's round: puts over table keys, new keys, and deletes of table keys.
  ::leveldb::WriteBatch batch;
  // The batch goes to the log as one record with many operations, unlike the single puts around
  // it. It bypasses the put helper, so the model is updated by hand.
  for (int i = 5; i < 4200; i += 97) {
    const std::string value = joined("from the log ", std::to_string(i));
    batch.Put(keyOf(i), value);
    model[keyOf(i)] = value;
  }
  check(db->Write(write, &batch));
  // Sorts after the numbered keys, so the merged iteration has to end on an entry that comes from
  // the log alone.
  put("zzz-only-in-the-log", "last");
  for (int i = 2; i < 4200; i += 401) erase(keyOf(i));
  // A deletion with no older value beneath it must read as an absent key, not as an error.
  erase("never-written");
  for (int level = 0; level < 7; ++level) {
    std::string files;
    db->GetProperty(joined("leveldb.num-files-at-level", std::to_string(level)), &files);
    if (files != "0") ++result.levelsWithFiles;
  }
  // The library's own view is the model.
  {
    // This block makes sure that the iterator is gone before db.reset(), because LevelDB requires
    // iterators to be deleted before their database.
    std::unique_ptr<::leveldb::Iterator> it(db->NewIterator(::leveldb::ReadOptions()));
    Model seen;
    for (it->SeekToFirst(); it->Valid(); it->Next()) seen[it->key().ToString()] = it->value().ToString();
    EXPECT_EQ(seen, model);
  }
  // Closed before the logs are measured and before another reader opens the folder, so the files
  // no longer change.
  db.reset();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".log") result.logBytes += entry.file_size();
  }
  return result;
}

Model readAll(LevelDBReader& reader) {
  Model seen;
  LevelDBReader::Iterator it = reader.newIterator();
  // The views last until the next move, so the map copies both into strings.
  for (it.seekToFirst(); it.valid(); it.next()) seen.emplace(it.key(), it.value());
  return seen;
}

// Every key through get and the iterator, deleted and absent keys, and seeks between keys.
void expectReadsLike(LevelDBReader& reader, const Model& model,
                     const std::vector<std::string>& deleted) {
  EXPECT_EQ(readAll(reader), model);
  for (const auto& [key, value] : model) {
    const auto got = reader.get(key);
    ASSERT_TRUE(got.has_value()) << key;
    EXPECT_EQ(*got, value) << key;
  }
  for (const std::string& key : deleted) {
    // A deleted key may have been put again. Key 35 is erased in the round of sevens and written
    // anew in the round of fives, so it is in the model and was checked above.
    if (!model.contains(key)) {
      EXPECT_FALSE(reader.get(key).has_value()) << key;
    }
  }
  // Both sort before key000000, and the second is a prefix of the numbered keys, so a lookup that
  // compared only the shared bytes would wrongly find it.
  EXPECT_FALSE(reader.get("").has_value());
  EXPECT_FALSE(reader.get("key").has_value());
  LevelDBReader::Iterator it = reader.newIterator();
  // In the library-made database key001500x falls between two numbers, key003999 is an exact hit,
  // zz finds the key that lives in the log, and zzzz lies past the end. In the deflate databases
  // the keys stop below 600, so the last four targets end invalid, and later seeks start from an
  // invalid iterator.
  for (const std::string target : {"", "key", "key001500x", "key003999", "zz", "zzzz"}) {
    it.seek(target);
    // lower_bound gives the first key not before the target, the same rule as seek, and
    // std::string compares bytes as unsigned values, as the bytewise comparator does.
    const auto expected = model.lower_bound(target);
    ASSERT_EQ(it.valid(), expected != model.end()) << target;
    if (it.valid()) {
      EXPECT_EQ(it.key(), expected->first) << target;
    }
  }
}

TEST(LevelDBReader, ReadsEveryKeyAsTheLibraryWroteIt) {
  for (const auto compression : {::leveldb::kNoCompression, ::leveldb::kSnappyCompression}) {
    SCOPED_TRACE(compression == ::leveldb::kNoCompression ? "plain" : "snappy");
    ScratchFolder scratch("leveldb-real");
    const RealDatabase database = makeRealDatabase(scratch.path() / "db", compression);
    // Without these two checks the test could pass on a database that has one level or an empty
    // log, and would then say nothing about merging.
    ASSERT_GE(database.levelsWithFiles, 2);
    ASSERT_GT(database.logBytes, 0u);
    const auto reader = LevelDBReader::open(scratch.path() / "db");
    expectReadsLike(*reader, database.contents, database.deletedKeys);
  }
}

// The same operations through the library and into deflated tables of the test writer.
TEST(LevelDBReader, ReadsZlibAndRawDeflateTablesAsTheLibraryReadsTheSameData) {
  using LDB::ValueType;
  ScratchFolder scratch("leveldb-deflate");
  std::mt19937 random(11);
  // Level 2 (raw deflate): every key; level 1 (zlib): newer values and deletions; the log: the
  // newest puts and deletes.
  writer::TableSpec oldest{2, 7, {}};
  writer::TableSpec newer{1, 8, {}};
  // Kept in the order of age, so that replaying the list through the library, where a later write
  // wins, gives the result that the sequence numbers give in the handmade files.
  std::vector<std::pair<std::string, std::string>> operations;  // key, value ("" deletes)
  std::vector<std::string> deleted;
  for (int i = 0; i < 600; ++i) {
    const std::string value = valueOf(random, i);
    // Sequence numbers show the age of a version: 1 to 600 here, 1000 to 1596 in the newer table,
    // and from 5000 on in the log.
    oldest.entries.emplace_back(writer::internalKey(keyOf(i), 1 + i), value);
    operations.emplace_back(keyOf(i), value);
  }
  for (int i = 0; i < 600; i += 4) {
    // Keys 0, 8 and 16 get a deletion, while 4, 12 and 20 get a new value. Both must win over the
    // older entry at level 2.
    const bool erase = i % 8 == 0;
    const std::string value = erase ? "" : valueOf(random, i);
    newer.entries.emplace_back(
        writer::internalKey(keyOf(i), 1000 + i, erase ? ValueType::deletion : ValueType::value),
        value);
    operations.emplace_back(keyOf(i), value);
    if (erase) deleted.push_back(keyOf(i));
  }
  std::vector<writer::BatchOperation> batch;
  // These numbers (1, 51, 101 and so on) are odd, so they never meet a key of the newer table. The
  // log has to win directly over level 2.
  for (int i = 1; i < 600; i += 50) {
    batch.push_back({ValueType::value, keyOf(i), joined("logged ", std::to_string(i))});
    operations.emplace_back(keyOf(i), joined("logged ", std::to_string(i)));
  }
  // Key 3 has a value at level 2 and none at level 1, so the log's deletion alone hides it. With
  // the 75 keys deleted at level 1, 524 of the 600 remain.
  batch.push_back({ValueType::deletion, keyOf(3), ""});
  operations.emplace_back(keyOf(3), "");
  deleted.push_back(keyOf(3));

  // The library, from the same operations.
  Model libraryView;
  {
    ::leveldb::Options options;
    options.create_if_missing = true;
    ::leveldb::DB* raw = nullptr;
    check(::leveldb::DB::Open(options, (scratch.path() / "library").string(), &raw));
    std::unique_ptr<::leveldb::DB> db(raw);
    for (const auto& [key, value] : operations) {
      check(value.empty() ? db->Delete({}, key) : db->Put({}, key, value));
    }
    std::unique_ptr<::leveldb::Iterator> it(db->NewIterator({}));
    for (it->SeekToFirst(); it->Valid(); it->Next()) libraryView[it->key().ToString()] = it->value().ToString();
  }
  // Checks the reader on the library's own folder first. The data is far below the library's
  // default write buffer, so this read comes from the replayed log rather than from tables.
  ASSERT_EQ(readAll(*LevelDBReader::open(scratch.path() / "library")), libraryView);

  // The same tables and batch are written once per compression number into a folder of their own,
  // and must give the same view as the library.
  for (const std::uint8_t compression : {2, 4}) {
    SCOPED_TRACE(static_cast<int>(compression));
    const auto folder = scratch.path() / joined("ours", std::to_string(compression));
    writer::writeDatabase(folder, {oldest, newer}, compression,
                          {writer::buildWriteBatch(5000, batch)});
    const auto reader = LevelDBReader::open(folder);
    expectReadsLike(*reader, libraryView, deleted);
  }
}

// The default number 5 gives the file 000005.ldb, which the damage tests open by name. Another
// number serves for an edit that names a table the folder lacks.
writer::TableSpec smallTable(int level = 1, std::uint64_t number = 5) {
  writer::TableSpec table{level, number, {}};
  for (int i = 0; i < 100; ++i) {
    table.entries.emplace_back(writer::internalKey(keyOf(i), 1 + i), joined("value ", std::to_string(i)));
  }
  return table;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Catches LevelDBError alone, so an exception of another type leaves this helper and fails the
// test. The fragment is searched within the message, so a caller can give just the part that
// matters.
void expectError(const std::function<void()>& action, LevelDBError::Code code,
                 const std::string& fragment) {
  try {
    action();
    ADD_FAILURE() << "no error; expected " << fragment;
  } catch (const LevelDBError& error) {
    EXPECT_EQ(error.code(), code) << error.message();
    EXPECT_NE(error.message().find(fragment), std::string::npos) << error.message();
    // What a screen shows of it is the kind's text key, never the technical message.
    EXPECT_EQ(error.key(), LevelDBError::reasonKey(code)) << error.message();
  }
}

// The reader's reasons are text keys with an English and a German text, so that wherever a reader
// error is shown it is worded in the user's language; the technical message stays for logs.
TEST(LevelDBReader, ReasonsAreTextKeysInBothLanguages) {
  std::map<std::string, std::pair<std::string, std::string>> texts;
  std::ifstream table(std::filesystem::path(TESSARIA_SOURCE_DIR) / "src/localization/texts/base.tsv");
  for (std::string line; std::getline(table, line);) {
    // A row has a key and two texts divided by tabs: in "abc", tab, "X", tab, "Y" the tabs are at
    // 3 and 5, which gives "X" and "Y". Rows with fewer than two tabs are skipped. If the table
    // cannot be read, the map stays empty and the contains check below fails.
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    texts[line.substr(0, first)] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
  }
  for (const LevelDBError::Code code : {LevelDBError::Code::ioError, LevelDBError::Code::corruption,
                                        LevelDBError::Code::notSupported, LevelDBError::Code::limit}) {
    const LevelDBError error(code, "Corruption: bad block size in 000005.ldb");
    SCOPED_TRACE(error.key());
    EXPECT_TRUE(error.key().starts_with("worldError.leveldb."));
    EXPECT_TRUE(error.arguments().empty());
    ASSERT_TRUE(texts.contains(error.key()));
    EXPECT_FALSE(texts.at(error.key()).first.empty());
    EXPECT_FALSE(texts.at(error.key()).second.empty());
    // Equal texts would mean that one language was filled with a copy of the other.
    EXPECT_NE(texts.at(error.key()).first, texts.at(error.key()).second);
    EXPECT_EQ(error.message(), "Corruption: bad block size in 000005.ldb");
    EXPECT_STREQ(error.what(), "Corruption: bad block size in 000005.ldb");
  }
  // The factories add the kind's prefix to the message; the constructor used above takes the
  // message unchanged.
  EXPECT_EQ(LevelDBError::corruption("x").key(), "worldError.leveldb.corruption");
  EXPECT_EQ(LevelDBError::corruption("x").message(), "Corruption: x");
}

TEST(LevelDBReader, AFlippedByteInABlockFailsItsChecksum) {
  for (const std::uint8_t compression : {0, 2}) {
    ScratchFolder scratch("leveldb-flip");
    const auto folder = scratch.path() / "db";
    writer::writeDatabase(folder, {smallTable()}, compression);
    std::string table = readBytes(folder / "000005.ldb");
    table[3] = static_cast<char>(table[3] ^ 0x20);  // inside the first data block
    writer::writeFile(folder / "000005.ldb", table);
    // Opening succeeds despite the damage, because it checks that the table exists but does not
    // read it.
    const auto reader = LevelDBReader::open(folder);
    expectError([&] { reader->get(keyOf(0)); }, LevelDBError::Code::corruption,
                "Corruption: block checksum mismatch in block at 0 of 000005.ldb");
    // The same block is read a second time, through iteration, and must fail again: a block that
    // failed its checksum must not be served from the cache.
    expectError([&] { reader->newIterator().seekToFirst(); }, LevelDBError::Code::corruption,
                "block checksum mismatch");
    EXPECT_EQ(reader->get(keyOf(99)), "value 99");  // the other blocks still read
  }
}

TEST(LevelDBReader, AFolderWithoutADatabaseFailsAndNothingIsCreated) {
  ScratchFolder scratch("leveldb-none");
  const auto missing = scratch.path() / "missing";
  expectError([&] { LevelDBReader::open(missing); }, LevelDBError::Code::ioError,
              joined("IO error: ", (missing / "CURRENT").string(), ": No such file or directory"));
  // LevelDB's own open creates files in the folder it is given, so these checks hold this reader
  // to creating nothing.
  EXPECT_FALSE(std::filesystem::exists(missing));
  expectError([&] { LevelDBReader::open(scratch.path()); }, LevelDBError::Code::ioError, "CURRENT");
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

// A named pipe where the reader expects a file is refused at once; opening it plainly would wait
// for a writer that never comes.
TEST(LevelDBReader, NamedPipesAreRefusedWithoutWaitingForAWriter) {
  // One name for each kind of file that the reader opens. The table is reached by the lookup, the
  // others while the database is opened.
  for (const char* name : {"CURRENT", "MANIFEST-000001", "000005.ldb", "000003.log"}) {
    SCOPED_TRACE(name);
    ScratchFolder scratch("leveldb-pipe");
    const auto folder = scratch.path() / "db";
    writer::writeDatabase(folder, {smallTable()}, 0);
    const auto pipe = folder / name;
    // remove() returns false for a name that is not there, so a pipe can also be placed where the
    // database had no file. The reader picks logs by name and number, not by file type.
    std::filesystem::remove(pipe);
    ASSERT_TRUE(TestingSupport::makeNamedPipe(pipe));
    bool refused = false;
    EXPECT_TRUE(TestingSupport::finishesPromptly(
        [&] {
          try {
            LevelDBReader::open(folder)->get(keyOf(0));
          } catch (const LevelDBError& error) {
            refused = error.code() == LevelDBError::Code::ioError &&
                      error.message().find("not a file") != std::string::npos;
          }
        },
        {pipe}));
    // Finishing promptly is not enough: a quick success or a different error would pass the check
    // above.
    EXPECT_TRUE(refused);
  }
}

// Damaged folders: each case spoils one file of a good database.
TEST(LevelDBReader, DamagedFilesGiveClearErrors) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
    LevelDBError::Code code;
    std::string fragment;
  };
  using Code = LevelDBError::Code;
  const auto truncateTable = [](std::size_t size) {
    // size is captured by value, because the returned function runs after truncateTable and its
    // parameter are gone.
    return [size](const std::filesystem::path& folder) {
      writer::writeFile(folder / "000005.ldb", readBytes(folder / "000005.ldb").substr(0, size));
    };
  };
  const auto manifestWith = [](std::string edit) {
    return [edit](const std::filesystem::path& folder) {
      // Replaces the whole manifest with a single valid record, the base edit followed by the
      // given fields, so the failure comes from those fields and not from the log format.
      writer::writeFile(folder / "MANIFEST-000001",
                        writer::buildLog({writer::baseEdit(2, 10, 10) + edit}));
    };
  };
  const auto oversizedIndex = [](const std::filesystem::path& folder) {
    std::string table = readBytes(folder / "000005.ldb");
    // A footer has 48 bytes: two block handles of offset and size as varints (1 + 1 + 1 + 5 bytes
    // here), zeros up to 40, and the 8-byte magic number. The magic stays right so that the index
    // size of 2^30, or 1073741824, is what the reader rejects.
    std::string footer;
    LDB::appendVarint64(footer, 0);
    LDB::appendVarint64(footer, 0);
    LDB::appendVarint64(footer, 0);
    LDB::appendVarint64(footer, std::uint64_t{1} << 30);
    footer.resize(40, '\0');
    LDB::appendFixed64(footer, 0xdb4775248b80fb57ull);
    table.replace(table.size() - 48, 48, footer);
    writer::writeFile(folder / "000005.ldb", table);
  };
  std::string badLevel;
  LDB::appendVarint64(badLevel, 6);  // deleted file
  // LevelDB has levels 0 to 6. The file number that follows completes the entry, so the level is
  // its one wrong field.
  LDB::appendVarint64(badLevel, 9);  // at level 9
  LDB::appendVarint64(badLevel, 5);
  const std::vector<Case> cases = {
      {"table shorter than a footer", truncateTable(30), Code::corruption, "too short"},
      {"table cut in half", truncateTable(700), Code::corruption, "bad magic number"},
      {"index block of a gigabyte", oversizedIndex, Code::limit, "block of 1073741824 bytes"},
      {"CURRENT without newline",
       [](const auto& folder) { writer::writeFile(folder / "CURRENT", "MANIFEST-000001"); },
       Code::corruption, "newline"},
      {"CURRENT naming a missing manifest",
       [](const auto& folder) { writer::writeFile(folder / "CURRENT", "MANIFEST-000009\n"); },
       Code::ioError, "MANIFEST-000009"},
      {"manifest with level 9", manifestWith(badLevel), Code::corruption, "level out of range"},
      {"manifest naming a missing table",
       manifestWith(writer::newFileEdit(smallTable(1, 77), 100)), Code::corruption,
       "missing table file 77"},
      {"manifest record cut in the middle",
       [](const auto& folder) {
         std::string edit = writer::baseEdit(2, 10, 10);
         // buildLog frames the shortened edit as a whole record, so the log layer accepts it and
         // the edit decoder has to notice the missing level.
         edit.push_back(7);  // a new file without its fields
         writer::writeFile(folder / "MANIFEST-000001", writer::buildLog({edit}));
       },
       Code::corruption, "level cut off"},
      {"log with a flipped byte",
       [](const auto& folder) {
         std::string log = readBytes(folder / "000002.log");
         // A log record starts with a 7-byte header (checksum, length, type), so byte 12 lies in
         // the payload. The length stays right and the checksum is what fails.
         log[12] = static_cast<char>(log[12] ^ 1);
         writer::writeFile(folder / "000002.log", log);
       },
       Code::corruption, "checksum mismatch in a record of 000002.log"},
      {"log batch with a wrong count",
       [](const auto& folder) {
         std::string batch = writer::buildWriteBatch(500, {{LDB::ValueType::value, "a", "b"}});
         // A batch starts with an 8-byte sequence number and a 4-byte little-endian count, so this
         // makes the count 2 for one operation. The log is built afterwards, so its checksum
         // matches and the count check is reached.
         batch[8] = 2;
         writer::writeFile(folder / "000002.log", writer::buildLog({batch}));
       },
       Code::corruption, "wrong count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("leveldb-damaged");
    const auto folder = scratch.path() / "db";
    writer::writeDatabase(folder, {smallTable()}, 0,
                          {writer::buildWriteBatch(500, {{LDB::ValueType::value, "a", "b"}})});
    c.spoil(folder);
    expectError(
        [&] {
          // Opening belongs inside the checked action, since a bad CURRENT, manifest or log fails
          // there, while a damaged table fails in the lookups.
          const auto reader = LevelDBReader::open(folder);
          for (int i = 0; i < 100; ++i) reader->get(keyOf(i));
        },
        c.code, c.fragment);
  }
}

// A writer that stopped in the middle of a record leaves a log whose whole records still count.
TEST(LevelDBReader, ALogCutOffInARecordKeepsTheRecordsBeforeIt) {
  ScratchFolder scratch("leveldb-torn");
  const auto folder = scratch.path() / "db";
  const std::string first = writer::buildWriteBatch(500, {{LDB::ValueType::value, "a", "kept"}});
  const std::string second = writer::buildWriteBatch(
      501, {{LDB::ValueType::value, "b", std::string(40000, 'x')}});  // spans two log blocks
  writer::writeDatabase(folder, {smallTable()}, 0, {first, second});
  const std::string log = readBytes(folder / "000002.log");
  // The cuts remove the last byte of the second record, end 232 bytes into the second 32768-byte
  // block, and leave 3 bytes of the second record's 7-byte header (the first record takes 7 bytes
  // more than its batch).
  for (const std::size_t cut : {log.size() - 1, std::size_t{33000}, first.size() + 10}) {
    SCOPED_TRACE(cut);
    writer::writeFile(folder / "000002.log", log.substr(0, cut));
    const auto reader = LevelDBReader::open(folder);
    EXPECT_EQ(reader->get("a"), "kept");
    // The unfinished record counts as never written: no error, and no partial value.
    EXPECT_FALSE(reader->get("b").has_value());
  }
}

// Tables of the database's folder mapped into this process right now.
int mappedTables(const std::filesystem::path& folder) {
  // Linux lists one mapping per line with the path at the end. The set counts a table once even if
  // it has several mappings.
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(folder.string()) != std::string::npos && line.ends_with(".ldb")) files.insert(line.substr(line.rfind(' ')));
  }
  return static_cast<int>(files.size());
}

// A deep level of 150 tables is read with at most 54 of them open at a time (the 64 files less
// ten for the logs and the manifest).
TEST(LevelDBReader, KeepsAtMostItsOpenFileLimitOfTables) {
  ScratchFolder scratch("leveldb-files");
  std::vector<writer::TableSpec> tables;
  // Table t holds keys 4t to 4t + 3, so table 2 is file number 12 with keys 8 to 11. The ranges
  // must not overlap, because a lookup below level 0 tries a single file.
  for (int t = 0; t < 150; ++t) {
    writer::TableSpec table{3, static_cast<std::uint64_t>(10 + t), {}};
    for (int i = 0; i < 4; ++i) {
      table.entries.emplace_back(writer::internalKey(keyOf(t * 4 + i), 1), joined("v", std::to_string(t)));
    }
    tables.push_back(std::move(table));
  }
  writer::writeDatabase(scratch.path() / "db", tables, 0);
  const auto reader = LevelDBReader::open(scratch.path() / "db");
  int most = 0;
  // Reading 150 tables in a circle through 54 places means that a table has been evicted by the
  // time its turn comes again, so the second round tests reopening.
  for (int round = 0; round < 2; ++round) {
    for (int t = 0; t < 150; ++t) {
      // 4t + 3 is the largest key of its table, the edge at which the search by upper bounds must
      // still choose this file and not the next.
      EXPECT_EQ(reader->get(keyOf(t * 4 + 3)), joined("v", std::to_string(t)));
      most = std::max(most, mappedTables(scratch.path()));
    }
  }
  // 150 tables with 4 keys each, read through one level iterator that crosses all the file
  // borders.
  EXPECT_EQ(readAll(*reader).size(), 600u);
  EXPECT_LE(most, 54);
  // The lower bound shows that tables really stay open between reads, and that mappedTables finds
  // them; a count of 0 would satisfy the upper bound alone.
  EXPECT_GE(most, 50);
}

}  // namespace
}  // namespace Tessaria
