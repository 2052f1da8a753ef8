// Opening and reading database copies, the journal's virtual keys, chunk keys and block-entity
// positions.
#include "worlds/bedrock/bedrock_level_db.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

#include "localization/localizer.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_database_error.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::ScratchFolder;

TEST(BedrockChunkKey, LaysOutCoordinatesDimensionAndTags) {
  // The length is passed because the literal holds zero bytes, at which a plain C string would
  // end. -1 fills the first four bytes with ff, and 2 is stored low byte first.
  const std::string overworld("\xff\xff\xff\xff\x02\x00\x00\x00", 8);
  EXPECT_EQ(bedrockChunkKey(-1, 2, "minecraft:overworld"), overworld);
  EXPECT_EQ(bedrockChunkKey(-1, 2, "minecraft:the_nether"), overworld + std::string("\x01\0\0\0", 4));
  EXPECT_EQ(bedrockChunkKey(-1, 2, "minecraft:the_end"), overworld + std::string("\x02\0\0\0", 4));
  // Tag 0x2f, then -4 as the byte 0xfc; with no zero byte in it, this literal can be appended as
  // it is.
  EXPECT_EQ(bedrockSubChunkKey(-1, 2, "minecraft:overworld", -4), overworld + "\x2f\xfc");
  EXPECT_EQ(bedrockChunkRecordKey(0, 0, "minecraft:overworld", BedrockChunkTag::blockEntities),
            std::string("\0\0\0\0\0\0\0\0\x31", 9));
  // An unknown name must throw rather than yield the bare 8-byte prefix, which would address the
  // overworld chunk.
  EXPECT_EQ(errorText([] { bedrockChunkKey(0, 0, "minecraft:moon"); }), "Unknown Bedrock dimension.");
}

// Covers the order of lookup: removed, then set, then the database, with the overlay left out for
// keys without the prefix.
TEST(BedrockLevelDB, AnswersVirtualKeysFromTheJournalAndOthersFromTheDatabase) {
  ScratchFolder scratch("bedrock-db");
  const auto db = TestingSupport::openDatabase(
      scratch.path() / "db", {{"tessaria:removed", "stored"}, {"tessaria:stored", "stored"},
                              {"plain", "stored"}});
  // "plain" is put in the overlay on purpose, with a value that differs from the stored one, so
  // the result shows which source answered.
  db->journal.values = {{"tessaria:set", "overlay"}, {"plain", "overlay"}};
  db->journal.removed = {"tessaria:removed"};
  EXPECT_FALSE(db->get("tessaria:removed"));         // removed wins over the database
  EXPECT_EQ(db->get("tessaria:set"), "overlay");
  EXPECT_EQ(db->get("tessaria:stored"), "stored");   // not mentioned: from the database
  EXPECT_EQ(db->get("plain"), "stored");             // never from the overlay
  EXPECT_FALSE(db->get("missing"));
  db->close();
  // The second close checks that closing again does no harm.
  db->close();
  EXPECT_FALSE(db->get("plain"));
  // The overlay belongs to the object and not to the reader, so it outlives the close.
  EXPECT_EQ(db->get("tessaria:set"), "overlay");
}

// A database that cannot be read is a read failure, not a change of the world, with its reason in
// the user's language; the reader's own words stay with the error.
TEST(BedrockLevelDB, FailuresReadAsReadsWithAReasonInTheUsersLanguage) {
  ScratchFolder scratch("bedrock-db-fail");
  const auto missing = scratch.path() / "nothing";
  // Runs the action and returns the English text, the German text and the reader's own detail of
  // the error it throws. The empty strings at the end keep the return type the same when nothing
  // was thrown.
  const auto described = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const BedrockDatabaseError& error) {
      return std::tuple{localizedString(error.key(), error.arguments(), "en"),
                        localizedString(error.key(), error.arguments(), "de"), error.detail()};
    }
    ADD_FAILURE() << "no database error";
    return std::tuple{std::string(), std::string(), std::string()};
  };
  EXPECT_EQ(described([&] { BedrockLevelDB::open(missing); }),
            std::tuple(std::string("Could not open LevelDB: A file of the world's database could not be opened or read."),
                       std::string("LevelDB konnte nicht geöffnet werden: Eine Datei der Datenbank der Welt konnte "
                                   "nicht geöffnet oder gelesen werden."),
                       "IO error: " + (missing / "CURRENT").string() + ": No such file or directory"));
  // A failed open must not leave a folder behind at the missing path.
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto folder = scratch.path() / "db";
  TestingSupport::writeDatabase(folder, {{"a", std::string(100, 'x')}});
  // Opening for both reading and writing keeps the file's content; output mode alone would
  // truncate it. One changed byte at offset 2 is enough to break the checksum of the block at 0.
  std::fstream table(folder / "000005.ldb", std::ios::in | std::ios::out | std::ios::binary);
  table.seekp(2);
  table.put('\x7f');
  // Closed before the database opens, so that the changed byte has reached the file.
  table.close();
  // Opening still succeeds: the damage shows only when the block is read.
  const auto db = BedrockLevelDB::open(folder);
  EXPECT_EQ(described([&] { db->get("a"); }),
            std::tuple(std::string("Could not read LevelDB: The world's database is damaged."),
                       std::string("LevelDB-Lesen fehlgeschlagen: Die Datenbank der Welt ist beschädigt."),
                       std::string("Corruption: block checksum mismatch in block at 0 of 000005.ldb")));
  // A repeated read reports the same failure, so the first one has not changed what the object
  // answers.
  EXPECT_EQ(errorText([&] { db->get("a"); }), "Could not read LevelDB: The world's database is damaged.");
  // The overlay is empty here, so this lookup goes on to the database and finds nothing there
  // without throwing.
  EXPECT_EQ(db->get("tessaria:x"), std::nullopt);  // still usable
}

TEST(BedrockLevelDB, RefusesValuesOverItsCap) {
  ScratchFolder scratch("bedrock-db-cap");
  const auto folder = scratch.path() / "db";
  TestingSupport::writeDatabase(folder, {});
  // The value is one byte over the cap, the smallest size that is refused. Both records share one
  // batch, so reading "small" afterwards shows that the refusal concerns a single value and not
  // the database.
  LDB::Testing::writeFile(
      folder / "000002.log",
      LDB::Testing::buildLog({LDB::Testing::buildWriteBatch(
          100, {{LDB::ValueType::value, "big", std::string(BedrockLevelDB::maxValueBytes + 1, 'b')},
                {LDB::ValueType::value, "small", "s"}})}));
  const auto db = BedrockLevelDB::open(folder);
  EXPECT_EQ(errorText([&] { db->get("big"); }),
            "Could not read LevelDB: A part of the world's database is larger than this program reads.");
  EXPECT_EQ(db->get("small"), "s");
}

TEST(BlockEntityPositions, ReadsEveryCompoundAndRefusesMissingCoordinates) {
  // Builds one encoded entity; x takes any tag so that the cases can vary its type, and z can be
  // left out.
  const auto entity = [](JavaNBT x, bool withZ) {
    JavaNBTCompound c;
    c.set("id", JavaNBT::ofString("Chest"));
    c.set("x", std::move(x));
    c.set("y", JavaNBT::ofShort(-60));
    // This z does not fit in 32 bits, so the test also catches a coordinate that is narrowed on
    // the way.
    if (withZ) c.set("z", JavaNBT::ofLong(1'000'000'000'000));
    return TestingSupport::littleEndianNBT(c);
  };
  // The compounds follow each other with no count or separator, as the parser expects them; x is
  // an int in one and a byte in the other.
  const std::string value = entity(JavaNBT::ofInt(5), true) + entity(JavaNBT::ofByte(-1), true);
  EXPECT_EQ(blockEntityPositions(value),
            (std::unordered_set<V3i>{{5, -60, 1'000'000'000'000}, {-1, -60, 1'000'000'000'000}}));
  EXPECT_TRUE(blockEntityPositions("").empty());
  // A coordinate missing or of another type is a damaged list; cut bytes are damaged NBT.
  for (const std::string& bad : {entity(JavaNBT::ofInt(1), false), entity(JavaNBT::ofString("1"), true)}) {
    EXPECT_EQ(errorText([&] { blockEntityPositions(bad); }), TestingSupport::faultText(WorldFault::blockEntities));
  }
  // The cut falls in the second compound. The first one is whole, yet the call throws instead of
  // returning its position.
  EXPECT_EQ(errorText([&] { blockEntityPositions(value.substr(0, value.size() - 3)); }),
            TestingSupport::invalidText);
}

}  // namespace
}  // namespace Tessaria
