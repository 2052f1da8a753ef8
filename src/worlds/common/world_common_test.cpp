/*
 * Checks the code shared by the world readers and writers: error keys and texts, compression, file
 * guards, renaming of copies, and descriptors. Tests that touch files work in a ScratchFolder of
 * their own, except that the work folders of the last test are made by the code under test.
 * Expected refusals run through worldError, which turns a thrown MinecraftWorldError into a value,
 * so a test can go on to check its case, reason, key and budget flag. The small world builder
 * supplies descriptors for the equality and order tests without touching the disk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "localization/localizer.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "platform/sha256.hpp"
#include "platform/user_defaults.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::ScratchFolder;

// The world error a call throws (none when it returns).
std::optional<MinecraftWorldError> worldError(const std::function<void()>& call) {
  // Just MinecraftWorldError is caught. Another exception type leaves this helper and fails the
  // calling test, so a wrong kind of error can't pass for "no error".
  try {
    call();
  } catch (const MinecraftWorldError& error) {
    return error;
  }
  return std::nullopt;
}

// Every reason reads as its own text in both languages: no two share a key, no key is missing
// from a table, and the error carries the reason, its key and the detail for logs.
TEST(WorldErrorTest, EveryReasonHasItsOwnKeyAndTexts) {
  std::set<std::string> keys;
  // Walking the reasons by index needs the WorldFault values to run from 0 to worldFaultCount - 1
  // without gaps. A reason added inside that range is checked here without a change to the test.
  for (std::size_t i = 0; i < worldFaultCount; ++i) {
    const auto fault = static_cast<WorldFault>(i);
    const std::string key = worldFaultKey(fault);
    // insert reports false in second when the key is already in the set, which is how a key shared
    // by two reasons shows up.
    EXPECT_TRUE(keys.insert(key).second) << key << " serves two reasons";
    EXPECT_TRUE(key.starts_with("worldError.")) << key;
    const std::string english = localizedString(key, {}, "en");
    const std::string german = localizedString(key, {}, "de");
    // A text equal to its key is taken as a missing table entry, so the lookup has to hand back
    // the key when it finds nothing.
    EXPECT_NE(english, key) << key << " has no English text";
    EXPECT_NE(german, key) << key << " has no German text";
    EXPECT_NE(german, english) << key << " has no German text of its own";

    const MinecraftWorldError error = MinecraftWorldError::malformed(fault, "detail " + key);
    EXPECT_EQ(error.errorCase(), MinecraftWorldError::Case::malformedNBT);
    EXPECT_EQ(error.reason(), fault);
    EXPECT_EQ(error.key(), key);
    EXPECT_EQ(error.messageKey(), key);
    EXPECT_EQ(error.detail(), "detail " + key);
    EXPECT_EQ(error.errorDescription("de"), german);
    // The budget flag must follow from the reason itself: tooLarge sets it and every other reason
    // leaves it unset, although all of them share the malformedNBT case.
    EXPECT_EQ(error.exceededBudget(), fault == WorldFault::tooLarge);
  }
  // The reasons a test can tell apart that were one text before.
  for (const auto& [fault, key] : std::initializer_list<std::pair<WorldFault, const char*>>{
           {WorldFault::unreadableData, "worldError.java.readData"},
           {WorldFault::symbolicLink, "worldError.data.symbolicLink"},
           {WorldFault::regionHeader, "worldError.java.regionSmall"},
           {WorldFault::orphanedEntity, "worldError.java.orphanedEntity"},
           {WorldFault::targetOutsideChunk, "worldError.data.targetOutsideChunk"},
       }) {
    EXPECT_STREQ(worldFaultKey(fault), key);
  }
  // An unreadable chunk is reported by its coordinates and has no message key, so callers must be
  // ready for an empty one.
  EXPECT_EQ(MinecraftWorldError::unreadableChunk(1, 2).messageKey(), "");
}

// The refusals of the state checks are whole sentences in German as in English.
TEST(WorldErrorTest, StateRefusalsEndAsSentencesInBothLanguages) {
  // The negative middle value shows that the sign reaches the finished sentence.
  const std::vector<FormatArgument> position{std::int64_t{1}, std::int64_t{-2}, std::int64_t{3}};
  EXPECT_EQ(localizedString("worldError.state.incomplete", position, "de"),
            "Unvollständiger Mehrblock bei 1, -2, 3.");
  EXPECT_EQ(localizedString("worldError.state.incomplete", position, "en"),
            "Incomplete multiblock at 1, -2, 3.");
  EXPECT_EQ(localizedString("worldError.state.inconsistent", position, "de"),
            "Widersprüchliche Mehrblockzustände bei 1, -2, 3.");
  EXPECT_EQ(localizedString("worldError.state.defaultsFor", {std::string("minecraft:chest")}, "de"),
            "Keine geprüften Standarddaten für minecraft:chest.");
}

// One budget counts unpacked bytes and is inclusive: 5000 bytes pass with a limit of 5000 and are
// refused with 4999. Both framings are read with the same detectedWindowBits, so the caller
// needn't know which one a file uses.
TEST(WorldCompressionTest, DetectsEitherFramingAndKeepsItsBudgets) {
  const std::string text(5000, 'a');
  for (const CompressionFormat format : {CompressionFormat::gzip, CompressionFormat::zlib}) {
    const std::string packed = deflateData(text, format);
    EXPECT_EQ(inflateWorldData(packed, detectedWindowBits, text.size()), text);
    const auto error = worldError([&] { inflateWorldData(packed, detectedWindowBits, text.size() - 1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), MinecraftWorldError::Case::malformedNBT);
    EXPECT_EQ(error->key(), "worldError.data.tooLarge");
    EXPECT_TRUE(error->exceededBudget());
    // Losing three bytes damages the checksum trailer that ends both framings, so the stream never
    // finishes even if its text could be unpacked. The limit of 1 MiB is far above 5000 bytes,
    // which rules out the budget as the cause and must give the read error instead.
    const auto cut = worldError([&] { inflateWorldData(packed.substr(0, packed.size() - 3), 47, 1 << 20); });
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->exceededBudget());
    EXPECT_EQ(cut->key(), "worldError.java.readData");
  }
  // Empty input is no valid gzip stream, yet it unpacks to empty data without an error, even with
  // a budget of zero. Packing empty data gives empty data too, so the round trip still holds.
  EXPECT_EQ(inflateWorldData("", gzipWindowBits, 0), "");
  EXPECT_EQ(deflateWorldData(""), "");
  EXPECT_EQ(inflateWorldData(deflateWorldData(text), gzipWindowBits, text.size()), text);
}

// level.dat and player files are read as the game reads them: the first stream, whatever follows
// it (padding a writer left, a line end, a second gzip member, which is not joined on).
TEST(WorldCompressionTest, LevelDataReadsItsFirstStreamOnly) {
  const JavaNBTCompound level = TestingSupport::levelData("Padded");
  // The encoded bytes serve as the reference below: what is read back gets encoded again and
  // compared, which covers the whole compound and not just its name.
  const std::string nbt = NBTWriter::encodeRoot(level, false);
  const std::string gzip = deflateData(nbt, CompressionFormat::gzip);
  const std::string zlib = deflateData(nbt, CompressionFormat::zlib);
  // The second member holds a different world name, so reading it in place of the first, or
  // joining it on, would change the result.
  const std::string other = deflateData(NBTWriter::encodeRoot(TestingSupport::levelData("Other"), false),
                                        CompressionFormat::gzip);
  const std::pair<const char*, std::string> files[] = {
      {"gzip and four zero bytes", gzip + std::string(4, '\0')},
      {"gzip and a line end", gzip + "\n"},
      {"zlib and four zero bytes", zlib + std::string(4, '\0')},
      {"two gzip members", gzip + other},
  };
  ScratchFolder folder{"padded-level"};
  for (const auto& [label, bytes] : files) {
    const fs::path file = folder.write("level.dat", bytes);
    // Starts empty for each case, so a read that throws also fails the comparison after it.
    std::string read;
    EXPECT_NO_THROW(read = NBTWriter::encodeRoot(readCompressedNBTFile(file), false)) << label;
    EXPECT_EQ(read, nbt) << label;
  }

  // A level.dat of an outside writer (tools/world-fixtures), whole and padded.
  const std::string outside =
      TestingSupport::readWholeFile(fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/worlds/prismarine/level.dat");
  // The three endings have lengths 0, 4 and 1, so the size printed on a failure tells which one it
  // was.
  for (const std::string& after : {std::string(), std::string(4, '\0'), std::string("\n")}) {
    const fs::path file = folder.write("level.dat", outside + after);
    const JavaNBTCompound root = readCompressedNBTFile(file);
    const JavaNBT* data = root.find("Data");
    // These two assertions end the test before a null pointer is followed in the lines below them.
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->compoundValue(), nullptr);
    const auto name = data->compoundValue()->stringValue("LevelName");
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(*name), "Prismarine") << after.size();
  }
}

// Packing reports a general Error; worldCompressionError turns it into a world error by its key. A
// failure to start and a failure while running must keep separate messages through that step.
TEST(WorldCompressionTest, AStreamThatCannotStartIsWordedApartFromOneThatFails) {
  // deflateData refuses a level it cannot start with the start error; the world wording follows.
  try {
    // zlib takes levels up to 9, so level 10 makes the start itself fail before any data is
    // packed.
    deflateData("x", CompressionFormat::gzip, 10);
    // Reached only if nothing was thrown; without it a call that succeeds would pass unnoticed.
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(worldCompressionError(error).messageKey(), "worldError.java.zlibStart");
  }
  EXPECT_EQ(worldCompressionError(Error("error.compression.failed")).messageKey(),
            "worldError.java.compression");
}

// The budget has to be enforced on the bytes coming out while unpacking, since the size of the
// packed file gives no hint of what it expands to.
TEST(WorldCompressionTest, RefusesASmallBombPastTheLevelDataBudget) {
  // 32 MiB and one byte of zeros pack into some 32 KiB; the reader stops at its budget.
  const std::string bomb =
      deflateData(std::string(levelDataInflateLimit + 1, '\0'), CompressionFormat::gzip, 9);
  ScratchFolder folder{"world-bomb"};
  const fs::path file = folder.write("level.dat", bomb);
  const auto error = worldError([&] { readCompressedNBTFile(file); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->exceededBudget());
}

TEST(WorldFilesTest, DigestsFilesInPieces) {
  ScratchFolder folder{"world-digest"};
  EXPECT_EQ(sha256HexOfFile(folder.write("empty", "")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // 3 MiB, meant to be more than one piece: the digest of the file must equal the digest of the
  // same bytes hashed in one go, so no piece may be dropped, repeated or reordered.
  const std::string big(3 << 20, 'x');
  const std::string digest = sha256HexOfFile(folder.write("big", big));
  EXPECT_EQ(digest, sha256Hex(big));
  EXPECT_EQ(digest.size(), 64u);
  // Digests are lowercase hex; an uppercase digit would be found here and would break plain string
  // comparison of digests.
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(WorldFilesTest, GuardsRefuseLinksAndBackups) {
  ScratchFolder folder{"world-guards"};
  fs::create_directories(folder.path() / "saves" / "World");
  fs::create_directories(folder.path() / "Tessaria Backups" / "World");
  fs::create_directories(folder.path() / "Tessaria Backups 2" / "World");
  fs::create_directory_symlink(folder.path() / "saves" / "World", folder.path() / "saves" / "Link");
  fs::create_directory_symlink(folder.path() / "Tessaria Backups", folder.path() / "hidden");
  // An empty error marks a folder that must be accepted; its message is then never compared.
  struct Case {
    const char* folder;
    std::optional<MinecraftWorldError::Case> error;
    const char* message;
  };
  const Case cases[] = {
      {"saves/World", std::nullopt, ""},
      {"saves/Link", MinecraftWorldError::Case::malformedNBT, "worldError.data.symbolicLink"},
      {"Tessaria Backups/World", MinecraftWorldError::Case::worldWriteFailed, "worldSafety.baseline"},
      {"hidden/World", MinecraftWorldError::Case::worldWriteFailed, "worldSafety.baseline"},
      {"Tessaria Backups 2/World", std::nullopt, ""},
  };
  // The guard looks at the last path part for links but at the resolved path for backups.
  // "saves/Link" is itself a link and gets the link error, while "hidden/World" is a real folder
  // reached through a link and is refused as a backup. "Tessaria Backups 2" passes, so the folder
  // name must match whole and not as a prefix.
  for (const Case& c : cases) {
    const auto error = worldError([&] { ensureNotBackupOrPlayCopy(folder.path() / c.folder); });
    ASSERT_EQ(error.has_value(), c.error.has_value()) << c.folder;
    if (!error) continue;
    EXPECT_EQ(error->errorCase(), *c.error) << c.folder;
    EXPECT_EQ(error->messageKey(), c.message) << c.folder;
  }
  // A path that doesn't exist is not a link, so the check lets it through and leaves a missing
  // file to whoever opens it.
  EXPECT_NO_THROW(ensureNotSymbolicLink(folder.path() / "nothing"));
}

// The identity is stable across calls and differs between folders. Anything other than a real
// folder throws: a file, a missing path, and also a link, even one that points at a folder.
TEST(WorldFilesTest, IdentityNamesFoldersOnly) {
  ScratchFolder folder{"world-identity"};
  fs::create_directory(folder.path() / "World");
  const std::string identity = worldFolderIdentity(folder.path() / "World");
  EXPECT_EQ(identity, worldFolderIdentity(folder.path() / "World"));
  EXPECT_NE(identity, worldFolderIdentity(folder.path()));
  EXPECT_EQ(std::count(identity.begin(), identity.end(), '-') >= 3, true);
  fs::create_directory_symlink(folder.path() / "World", folder.path() / "Link");
  for (const fs::path& item : {folder.write("file", "x"), folder.path() / "Link", folder.path() / "none"}) {
    const auto error = worldError([&] { worldFolderIdentity(item); });
    ASSERT_TRUE(error) << item;
    EXPECT_EQ(error->reason(), WorldFault::folderIdentity) << item;
  }
  removeItemQuietly(folder.path() / "World");
  // The second call finds nothing left to remove and must stay quiet, so cleanup code may run
  // twice.
  removeItemQuietly(folder.path() / "World");
  EXPECT_FALSE(fs::exists(folder.path() / "World"));
}

JavaNBTCompound readJavaLevel(const fs::path& file) { return readCompressedNBTFile(file); }

TEST(WorldFilesTest, RenamesJavaCopies) {
  using namespace TestingSupport;
  ScratchFolder folder{"world-rename"};
  // A level.dat with "Data", one without, and one stored as zlib: each gets its name where the game
  // reads it and is written back as gzip.
  const JavaNBTCompound withData = levelData("Old", {{"SpawnX", JavaNBT::ofInt(3)}});
  const JavaNBTCompound bare = compoundOf({{"LevelName", nbtString("Old")}});
  const struct {
    const char* name;
    std::string bytes;
    bool inData;
  } cases[] = {
      {"data", gzipNBT(withData), true},
      {"bare", gzipNBT(bare), false},
      {"zlib", deflateData(NBTWriter::encodeRoot(withData, false), CompressionFormat::zlib), true},
  };
  for (const auto& c : cases) {
    const fs::path world = folder.path() / c.name;
    writeBytes(world / "level.dat", c.bytes);
    rewriteLevelName(world, MinecraftWorldDescriptor::Edition::java, "Neu – Kopie");
    const std::string file = TestingSupport::readWholeFile(world / "level.dat");
    ASSERT_GE(file.size(), 2u);
    // 0x1f is the first byte of a gzip stream. The case stored as zlib starts with another byte,
    // so this proves the file was packed anew and not patched in its old framing.
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x1f) << c.name;
    const JavaNBTCompound root = readJavaLevel(world / "level.dat");
    // The name must be changed where it already stood: inside "Data" when the file has it,
    // otherwise at the root. holder points into root and is valid only while root lives.
    const JavaNBTCompound* holder = c.inData ? root.find("Data")->compoundValue() : &root;
    EXPECT_EQ(holder->stringValue("LevelName"), std::string_view("Neu – Kopie")) << c.name;
    // The separate name file belongs to Bedrock worlds; renaming a Java copy must not create one.
    EXPECT_FALSE(fs::exists(world / "levelname.txt"));
  }
}

TEST(WorldFilesTest, RenamesBedrockCopies) {
  using namespace TestingSupport;
  ScratchFolder folder{"world-rename-bedrock"};
  const std::string body =
      NBTWriter::encodeRoot(compoundOf({{"LevelName", nbtString("Old")}, {"x", JavaNBT::ofInt(1)}}), true);
  // The length field is wrong on purpose: it is written anew, the version kept.
  const std::string header("\x0a\x00\x00\x00\xff\xff\x00\x00", 8);
  // The header is built with an explicit size of 8 because it contains zero bytes; without the
  // size the string would end after its first byte. Its length field reads 65535, far more than
  // the body holds, so a rewrite that kept it would be noticed.
  writeBytes(folder.path() / "level.dat", header + body);
  rewriteLevelName(folder.path(), MinecraftWorldDescriptor::Edition::bedrock, "Wüste");
  const std::string file = readWholeFile(folder.path() / "level.dat");
  EXPECT_EQ(file.substr(0, 4), header.substr(0, 4));
  // Puts the little-endian length together byte by byte: 2c 01 00 00 gives 44 + 256 = 300. The
  // casts to unsigned char keep bytes from 0x80 up from turning negative, and the wider cast on
  // the last byte keeps the shift by 24 out of the sign bit of an int.
  const std::uint32_t length = static_cast<unsigned char>(file[4]) |
                               (static_cast<unsigned char>(file[5]) << 8) |
                               (static_cast<unsigned char>(file[6]) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(file[7])) << 24);
  // The length counts the body alone, without the 8 header bytes.
  EXPECT_EQ(length, file.size() - 8);
  NBTReader reader(std::string_view(file).substr(8), true);
  const JavaNBTCompound root = reader.readRootCompound();
  EXPECT_EQ(root.stringValue("LevelName"), std::string_view("Wüste"));
  // Tags other than the name must survive the rewrite.
  EXPECT_EQ(root.intValue("x"), 1);
  EXPECT_EQ(readWholeFile(folder.path() / "levelname.txt"), "Wüste");

  // Seven bytes are one short of the header, so there is no length field to read in full; the
  // rename must refuse the file as bad level data.
  writeBytes(folder.path() / "short" / "level.dat", "1234567");
  const auto error = worldError(
      [&] { rewriteLevelName(folder.path() / "short", MinecraftWorldDescriptor::Edition::bedrock, "x"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->reason(), WorldFault::levelData);
}

// Builds a descriptor in memory from a name and an optional age in minutes; without minutes,
// lastModified keeps its default and the world counts as undated. The id is made from the name
// before the name is moved into displayName, and that order must stay.
MinecraftWorldDescriptor world(std::string name, std::optional<int> minutes) {
  MinecraftWorldDescriptor descriptor;
  descriptor.id = "/saves/" + name;
  descriptor.displayName = std::move(name);
  descriptor.folderURL = descriptor.id;
  descriptor.levelDataURL = descriptor.folderURL / "level.dat";
  if (minutes) descriptor.lastModified = WorldTime(std::chrono::minutes(*minutes));
  return descriptor;
}

// Two access objects made separately for one folder compare equal, so equality looks at the folder
// and not at the pointer. A different folder, or an access on one side only, makes the worlds
// differ, and so does the date.
TEST(WorldDescriptorTest, EqualityTakesTheFolderOfTheAccessOnly) {
  ScratchFolder folder{"world-descriptor"};
  MinecraftWorldDescriptor a = world("A", 5);
  MinecraftWorldDescriptor b = a;
  a.javaFolderAccess = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(folder.path());
  b.javaFolderAccess = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(folder.path());
  EXPECT_EQ(a, b);
  b.javaFolderAccess = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(folder.path() / "gone");
  // The folder was never created, so access to it can't be opened; the object still exists and
  // still takes part in the comparison.
  EXPECT_FALSE(b.javaFolderAccess->scoped());
  EXPECT_FALSE(a == b);
  b.javaFolderAccess = nullptr;
  EXPECT_FALSE(a == b);
  MinecraftWorldDescriptor later = world("A", 6);
  EXPECT_FALSE(world("A", 5) == later);
  EXPECT_EQ(editionFromRawValue("java"), MinecraftWorldDescriptor::Edition::java);
  EXPECT_EQ(editionFromRawValue("bedrock"), MinecraftWorldDescriptor::Edition::bedrock);
  // Raw values are matched by exact case, and an unknown one gives no edition instead of a
  // default.
  EXPECT_EQ(editionFromRawValue("Java"), std::nullopt);
  EXPECT_EQ(editionRawValue(MinecraftWorldDescriptor::Edition::bedrock), "bedrock");
}

TEST(WorldDescriptorTest, ListOrders) {
  // All worlds: newest first, equal dates by name ignoring case, undated last.
  std::vector<MinecraftWorldDescriptor> all{world("b", 5), world("Undated", std::nullopt),
                                            world("C", 9), world("a", 5), world("B2", 5)};
  // C leads with 9. The three worlds at 5 follow as a, b, B2, because ignoring case "b" is a
  // prefix of "B2"; a comparison by bytes would put B2 first.
  std::stable_sort(all.begin(), all.end(), worldDescriptorPrecedes);
  std::vector<std::string> names;
  for (const auto& w : all) names.push_back(w.displayName);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "a", "b", "B2", "Undated"}));
  // One folder: by name as a file manager orders names.
  std::vector<MinecraftWorldDescriptor> folder{world("World 10", 1), world("world 2", 9),
                                               world("World 1", 3)};
  // Digits compare as numbers, so 2 comes before 10, and case is ignored. Dates play no part:
  // "world 2" is the newest here and still stands second.
  std::stable_sort(folder.begin(), folder.end(), worldDescriptorPrecedesInFolder);
  names.clear();
  for (const auto& w : folder) names.push_back(w.displayName);
  EXPECT_EQ(names, (std::vector<std::string>{"World 1", "world 2", "World 10"}));
}

TEST(WorldDescriptorTest, TheChosenFolderBookmarkResolvesAndIsRefreshed) {
  ScratchFolder folder{"world-bookmark"};
  fs::create_directory(folder.path() / "Worlds");
  UserDefaults defaults(folder.path() / "defaults.json");
  EXPECT_EQ(restoreJavaFolderAccess(defaults), nullptr);
  // The access object is gone at the end of this statement, so the restore below can rely on
  // nothing but what was saved in defaults.
  MinecraftWorldDescriptor::FolderAccess(folder.path() / "Worlds").saveJavaFolderBookmark(defaults);
  const auto access = restoreJavaFolderAccess(defaults);
  ASSERT_NE(access, nullptr);
  // The restored path is compared with the canonical one, since the scratch folder itself may be
  // reached through a link.
  EXPECT_EQ(access->url(), fs::canonical(folder.path() / "Worlds"));
  EXPECT_TRUE(access->scoped());
  // A folder replaced by another under the same name is no longer the bookmarked one.
  fs::create_directory(folder.path() / "Other");
  // "Other" is made while "Worlds" still exists, so the two can't share an inode number. Removing
  // first would let the file system reuse the number, and the new folder could then pass for the
  // old one.
  fs::remove(folder.path() / "Worlds");
  fs::rename(folder.path() / "Other", folder.path() / "Worlds");
  EXPECT_EQ(restoreJavaFolderAccess(defaults), nullptr);
  // A stored value of the wrong form counts as no bookmark and must not throw.
  defaults.set(javaFolderBookmarkKey, nlohmann::json("not a bookmark"));
  EXPECT_EQ(restoreJavaFolderAccess(defaults), nullptr);
}

TEST(WorldDescriptorTest, PositionsAndWorkFolders) {
  // Positions round down, not toward zero: -0.5 lies in block -1, where a plain cast would give 0.
  // NaN becomes 0 and values beyond the integer range stop at its ends, because casting them
  // directly is undefined in C++.
  EXPECT_EQ(flooredBlockPosition(-0.5, 64.0, 3.99), (V3i{-1, 64, 3}));
  EXPECT_EQ(flooredBlockPosition(-0.0001, 0, 0), (V3i{-1, 0, 0}));
  EXPECT_EQ(flooredBlockPosition(std::nan(""), 1e300, -1e300),
            (V3i{0, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}));
  // The horizontal limit itself is still valid; half a block past it is not.
  EXPECT_TRUE(isValidWorldPosition(30'000'000, 0, -30'000'000));
  EXPECT_FALSE(isValidWorldPosition(30'000'000.5, 0, 0));
  // Chunks are 16 blocks wide and also round down: block -1 is in chunk -1, whereas integer
  // division would give 0, and block 16 opens chunk 1.
  EXPECT_EQ(MinecraftWorldChunkKey::ofBlock(-1, 16), (MinecraftWorldChunkKey{-1, 1}));

  auto first = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  auto second = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  EXPECT_NE(first->url(), second->url());
  // The path is copied out because the object that knows it is destroyed before the last check.
  const fs::path kept = second->url();
  // Each object owns its own folder: releasing the first must leave the second in place, and a
  // folder goes from the disk when its last owner does.
  first.reset();
  EXPECT_TRUE(fs::is_directory(kept));
  second.reset();
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace Tessaria
