/*
 * Checks the archive codec from both sides: the exact JSON text and zlib bytes it writes, and
 * which documents it reads or refuses. The refusal tests build a JSON document, compress it and
 * compare the outcome as a string. That string is empty when the archive decodes; otherwise it is
 * a short class such as "decoding", "syntax", "nbt" or "cancelled", a message key, or the full
 * German message. The cell and size limits are tested at the last accepted value and just past it,
 * so moving a limit or reordering the checks shows up here.
 */
#include "export/block_archive.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "core/json_coding.hpp"
#include "export/export_test_support.hpp"
#include "localization/localizer.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace BlockArchiveCodec;

using nlohmann::json;

// Both corners belong to the box: equal corners make one cell, and {0, 0, 0} to {1023, 0, 1023}
// makes 1024 * 1 * 1024 = 1,048,576 cells.
json box(V3i min, V3i max, std::int64_t index) {
  return {{"min", {{"x", min.x}, {"y", min.y}, {"z", min.z}}},
          {"max", {{"x", max.x}, {"y", max.y}, {"z", max.z}}},
          {"blockIndex", index}};
}

// The position stands beside the payload, so a case can put the same data at a cell that no box
// covers, or name one cell twice.
json recordAt(V3i position, const MinecraftBlockEntityData& data) {
  return {{"position", {{"x", position.x}, {"y", position.y}, {"z", position.z}}},
          {"data", toJson(data)}};
}

// A valid archive of one stone cell, as another writer might have written it.
json stoneArchive() {
  // Version 1 and no "blockEntities"; tests that need records raise the version to 2 themselves.
  // Each call builds a new document, so callers may change theirs freely.
  return {{"version", 1},
          {"origin", {{"x", 0}, {"y", 0}, {"z", 0}}},
          {"size", {{"x", 1}, {"y", 1}, {"z", 1}}},
          {"blockTable", {"minecraft:stone"}},
          {"boxes", {box({0, 0, 0}, {0, 0, 0}, 0)}},
          {"metadata",
           {{"createdAt", "2024-05-01T10:20:30Z"},
            {"sourceFilename", "cube.stl"},
            {"inputKind", "stl"},
            {"totalBlocks", 1},
            {"totalCommands", 1},
            {"fillCommands", 0},
            {"setblockCommands", 1}}}};
}

// Compresses the document as it stands, without going through Archive, so that missing, unknown or
// wrongly typed members reach the reader.
std::string packed(const json& document) { return deflateArchive(document.dump()); }

using TestingSupport::archiveFailure;

std::string decodeFailure(const json& document) {
  return archiveFailure([&] { decodeArchive(packed(document)); });
}

TEST(BlockArchiveTest, WritesAndReadsAModelWithoutBlocks) {
  Archive empty;
  empty.metadata.createdAt = *parseISO8601("2024-05-01T10:20:30Z");
  const std::string data = encodeArchive(empty);
  const std::string text = inflateArchive(data, maxJSONBytes);
  // The comparison is byte for byte: keys sorted, no white space, and no member at all for the
  // optional values that are not set.
  EXPECT_EQ(text, R"({"blockTable":[],"boxes":[],"metadata":{"createdAt":"2024-05-01T10:20:30Z",)"
                  R"("fillCommands":0,"inputKind":"","setblockCommands":0,"sourceFilename":"",)"
                  R"("totalBlocks":0,"totalCommands":0},"origin":{"x":0,"y":0,"z":0},)"
                  R"("size":{"x":0,"y":0,"z":0},"version":1})");
  EXPECT_EQ(decodeArchive(data), empty);
  // zlib framing, default level (6).
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x78);
  // The second byte holds the level class in its top two bits (binary 10 for the default) and
  // makes the header 0x789C = 30876 = 31 * 996, a multiple of 31 as zlib demands.
  EXPECT_EQ(static_cast<unsigned char>(data[1]), 0x9C);
}

TEST(BlockArchiveTest, ChecksVersionsIndicesAndCoordinates) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::string failure;
  };
  const std::vector<Case> cases{
      {"version 0", [](json& a) { a["version"] = 0; }, "Nicht unterstützte Archivversion: 0"},
      {"version 3 before a bad box",
       [](json& a) {
         // Version and index are both wrong here, and the version must be the one reported: it is
         // checked before the boxes are judged.
         a["version"] = 3;
         a["boxes"][0]["blockIndex"] = 9;
       },
       "Nicht unterstützte Archivversion: 3"},
      {"index = table size", [](json& a) { a["boxes"][0]["blockIndex"] = 1; },
       "Ungültiger Blockindex im Modellarchiv."},
      {"index -1", [](json& a) { a["boxes"][0]["blockIndex"] = -1; },
       "Ungültiger Blockindex im Modellarchiv."},
      {"coordinate -30,000,001", [](json& a) { a["boxes"][0]["min"]["z"] = -30000001; },
       "Ungültige Boxkoordinaten im Modellarchiv."},
      {"coordinates +-30,000,000",
       [](json& a) {
         // Both ends of the coordinate range are accepted. The boxes lie far outside the
         // document's size of 1 x 1 x 1 and still decode, so boxes are not held against "size" or
         // the totals. The space between them does not count towards the cell limit either.
         a["boxes"] = {box({-30000000, 0, 0}, {-30000000, 0, 0}, 0),
                       box({30000000, 0, 0}, {30000000, 0, 0}, 0)};
       },
       ""},
      {"min.y above max.y", [](json& a) { a["boxes"][0]["min"]["y"] = 1; },
       "Ungültige Boxkoordinaten im Modellarchiv."},
      {"exactly the cell limit",
       [](json& a) {
         // 1024 * 1 * 1024 = 1,048,576 cells, the last accepted sum.
         a["boxes"] = {box({0, 0, 0}, {1023, 0, 1023}, 0)};
       },
       ""},
      {"one cell beyond",
       [](json& a) {
         // The second box adds a single cell, for 1,048,577 in all; the limit holds for the sum
         // over the boxes, not for each box.
         a["boxes"] = {box({0, 0, 0}, {1023, 0, 1023}, 0), box({0, 1, 0}, {0, 1, 0}, 0)};
       },
       "Das Modellarchiv überschreitet das Limit von 1.048.576 zu verarbeitenden Zellen."},
      {"overlapping boxes count in full",
       [](json& a) {
         // Each box has 600 * 1 * 1000 = 600,000 cells. Together they cover only 600,000 different
         // cells, but the work of going through them is 1,200,000, which is over the limit.
         a["boxes"] = {box({0, 0, 0}, {599, 0, 999}, 0), box({0, 0, 0}, {599, 0, 999}, 0)};
       },
       "Das Modellarchiv überschreitet das Limit von 1.048.576 zu verarbeitenden Zellen."},
      {"fractional seconds", [](json& a) { a["metadata"]["createdAt"] = "2024-05-01T10:20:30.5Z"; },
       "decoding"},
      {"offset date", [](json& a) { a["metadata"]["createdAt"] = "2024-05-01T12:20:30+02:00"; },
       ""},
      {"missing metadata", [](json& a) { a.erase("metadata"); }, "decoding"},
      {"string index", [](json& a) { a["boxes"][0]["blockIndex"] = "0"; }, "decoding"},
      {"unknown keys",
       [](json& a) {
         a["extra"] = {{"x", 1}};
       },
       ""},
      {"optional counts as null", [](json& a) { a["metadata"]["targetMaxEdgeBlocks"] = nullptr; },
       ""},
      {"deep nesting",
       [](json& a) {
         // Twenty arrays inside the root object make 21 levels. They hang under an unknown key,
         // which is ignored otherwise, so the depth rule also covers members that the reader has
         // no use for.
         json deep = 1;
         for (int i = 0; i < 20; ++i) deep = json::array({deep});
         a["extra"] = deep;
       },
       "export.archive.depth"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeFailure([&] {
                // A new document for each case, so that one case's change cannot leak into the
                // next.
                json a = stoneArchive();
                c.change(a);
                return a;
              }()),
              c.failure)
        << c.what;
  const Archive read = decodeArchive(packed(stoneArchive()));
  EXPECT_EQ(read.metadata.createdAt, *parseISO8601("2024-05-01T10:20:30Z"));
  EXPECT_EQ(iso8601Text(read.metadata.createdAt), "2024-05-01T10:20:30Z");
}

TEST(BlockArchiveTest, ReadsBoxesWithTheRulesOfEveryOtherField) {
  // The boxes are read without building a tree; these are the tree's rules all the same.
  const std::string head =
      R"({"version":1,"origin":{"x":0,"y":0,"z":0},"size":{"x":0,"y":0,"z":0},)"
      R"("blockTable":["minecraft:stone","minecraft:dirt"],"metadata":{"createdAt":)"
      R"("2024-05-01T10:20:30Z","sourceFilename":"","inputKind":"","totalBlocks":0,)"
      R"("totalCommands":0,"fillCommands":0,"setblockCommands":0},)";
  // Six different coordinates, so that a swapped axis or corner shows in the result. Index 1 is
  // valid because the table in `head` has two entries.
  const std::string one = R"({"min":{"x":1,"y":2,"z":3},"max":{"x":4,"y":5,"z":6},"blockIndex":1})";
  struct Case {
    std::string boxes;
    std::string failure;
    std::vector<Box> expected;
  };
  // Written as raw text because a json object could not hold the repeated keys. The accepted cases
  // show that member order is free, unknown members are skipped at each level, and the last of two
  // equal keys wins: a second "min" replaces the first, and a second "boxes" replaces the whole
  // list instead of adding to it. The refused ones show that 0.0 is no integer, that null is no
  // index, and that 18446744073709551615 (2^64 - 1) fails as a type error instead of wrapping to
  // -1, which would report a bad block index.
  const std::vector<Case> cases{
      {R"("boxes":[)" + one + "]", "", {{{1, 2, 3}, {4, 5, 6}, 1}}},
      {R"("boxes":[{"blockIndex":0,"extra":{"a":[1,{"b":[]}]},"max":{"z":0,"y":0,"x":0,"w":[]},)"
       R"("min":{"x":0,"y":0,"z":0}}])",
       "",
       {{{0, 0, 0}, {0, 0, 0}, 0}}},
      {R"("boxes":[{"min":{"x":9,"y":9,"z":9},"min":{"x":0,"y":0,"z":0},"max":{"x":0,"y":0,"z":0},)"
       R"("blockIndex":0}])",
       "",
       {{{0, 0, 0}, {0, 0, 0}, 0}}},
      {R"("boxes":[{"min":{"x":7,"y":7,"z":7},"max":{"x":7,"y":7,"z":7},"blockIndex":0}],"boxes":[)" +
           one + "]",
       "",
       {{{1, 2, 3}, {4, 5, 6}, 1}}},
      {R"("boxes":[],"boxes":"many")", "decoding", {}},
      {R"("boxes":{"0":)" + one + "}", "decoding", {}},
      {R"("boxes":[1])", "decoding", {}},
      {R"("boxes":[[]])", "decoding", {}},
      {R"("boxes":[{"min":{"x":0,"y":0,"z":0},"max":{"x":0,"y":0,"z":0}}])", "decoding", {}},
      {R"("boxes":[{"min":{"x":0,"y":0},"max":{"x":0,"y":0,"z":0},"blockIndex":0}])",
       "decoding",
       {}},
      {R"("boxes":[{"min":[0,0,0],"max":{"x":0,"y":0,"z":0},"blockIndex":0}])", "decoding", {}},
      {R"("boxes":[{"min":{"x":0.0,"y":0,"z":0},"max":{"x":0,"y":0,"z":0},"blockIndex":0}])",
       "decoding",
       {}},
      {R"("boxes":[{"min":{"x":0,"y":0,"z":0},"max":{"x":0,"y":0,"z":0},"blockIndex":null}])",
       "decoding",
       {}},
      {R"("boxes":[{"min":{"x":0,"y":0,"z":0},"max":{"x":0,"y":0,"z":0},)"
       R"("blockIndex":18446744073709551615}])",
       "decoding",
       {}},
      {R"("boxes":[{"min":{"x":0,"y":0,"z":0},"max":{"x":0,"y":0,"z":0},"blockIndex":0})",
       "syntax",
       {}},
  };
  for (const Case& c : cases) {
    // `head` opens the root object and ends in a comma, so the case's text follows directly and
    // the brace closes the root. The last case leaves its array open, which makes this brace a
    // syntax error.
    const std::string text = head + c.boxes + "}";
    EXPECT_EQ(archiveFailure([&] { decodeArchive(deflateArchive(text)); }), c.failure) << c.boxes;
    if (c.failure.empty()) {
      // Decodes a second time, since archiveFailure hands back only the failure text and not the
      // archive.
      EXPECT_EQ(decodeArchive(deflateArchive(text)).boxes, c.expected) << c.boxes;
    }
  }
}

TEST(BlockArchiveTest, HoldsTheWidestGridTheCellBudgetAdmits) {
  // One single-cell box per cell of the budget, each at coordinates as wide as the reader takes
  // and with the widest index a table of one state per cell needs: the longest text of boxes a
  // grid can be written with, written within the limit (which the reader's unpacking takes, see
  // BoundsWhatIsUnpacked). The table's entries are left empty, as the writer does not read them.
  Archive archive;
  archive.blockTable.resize(static_cast<std::size_t>(maxCells));
  archive.boxes.reserve(static_cast<std::size_t>(maxCells));
  for (std::int64_t i = 0; i < maxCells; ++i) {
    // The low ten bits of i give the x offset and the rest the z offset, so i = 1025 lands at
    // offsets 1 and 1, and no cell occurs twice. Offsets end at 1023, so x and z stay between
    // -30000000 and -29998977 and each takes nine characters.
    const V3i cell{-maxCoordinate + (i & 1023), -maxCoordinate, -maxCoordinate + (i >> 10)};
    archive.boxes.push_back(Box{cell, cell, maxCells - 1});
  }
  archive.metadata.totalBlocks = archive.metadata.totalCommands = maxCells;
  archive.metadata.setblockCommands = maxCells;
  const std::string text = archiveText(archive);
  // Nine is the length of the searched text, so `from` is the first byte of the first box and `to`
  // below is the closing bracket.
  const std::size_t from = text.find("\"boxes\":[") + 9;
  const std::size_t to = text.find("],\"metadata\":");
  // The last box has no comma after it. Adding 1 counts one for it too, so that each box takes
  // widestBoxBytes, comma included.
  EXPECT_EQ(to - from + 1, static_cast<std::size_t>(maxCells) * widestBoxBytes);
  EXPECT_EQ(text.substr(from, widestBoxBytes),
            R"({"blockIndex":1048575,"max":{"x":-30000000,"y":-30000000,"z":-30000000},)"
            R"("min":{"x":-30000000,"y":-30000000,"z":-30000000}},)");
  EXPECT_LE(text.size() - (to - from), otherJSONBytes);

  // The writer accepts exactly maxJSONBytes of JSON, and refuses one byte more.
  archive.metadata.sourceFilename.append(maxJSONBytes - text.size(), 'n');
  // The letter n needs no JSON escape, so each one appended lengthens the text by exactly one
  // byte.
  EXPECT_EQ(archiveText(archive).size(), maxJSONBytes);
  archive.metadata.sourceFilename.push_back('n');
  EXPECT_EQ(archiveFailure([&] { encodeArchive(archive); }),
            "Das Modellarchiv überschreitet entpackt das Limit von 155 MiB.");
}

TEST(BlockArchiveTest, BoundsWhatIsUnpacked) {
  // Exactly maxJSONBytes unpack (here white space after a valid text); one byte more does not.
  const std::string text = stoneArchive().dump();
  const std::string atLimit = text + std::string(maxJSONBytes - text.size(), ' ');
  // Calls the unpacking alone, so only the size decides and the 155 MiB are not parsed.
  EXPECT_EQ(inflateArchive(deflateArchive(atLimit), maxJSONBytes).size(), maxJSONBytes);
  EXPECT_EQ(archiveFailure([&] { decodeArchive(deflateArchive(atLimit + " ")); }),
            "Das Modellarchiv überschreitet entpackt das Limit von 155 MiB.");
  EXPECT_NO_THROW(decodeArchive(deflateArchive(text + std::string(1000, ' '))));

  const std::string data = packed(stoneArchive());
  // The first half keeps the zlib header, so decompression starts well and then runs out of input,
  // which zlib reports as Z_BUF_ERROR (-5).
  const std::string cut = data.substr(0, data.size() / 2);
  EXPECT_EQ(archiveFailure([&] { decodeArchive(cut); }),
            "Archivdekomprimierung fehlgeschlagen: -5");
  // Caught by hand because the members of the error are examined, which archiveFailure reduces to
  // a string.
  try {
    inflateArchive(cut, maxJSONBytes);
    // Without this line the test would pass when nothing is thrown.
    ADD_FAILURE() << "a stream cut short unpacks";
  } catch (const ArchiveError& error) {
    EXPECT_EQ(error.errorCase(), ArchiveError::Case::decompressionFailed);
    EXPECT_EQ(error.status(), -5);
    // The error carries its key and raw status; each language words it where it is shown.
    EXPECT_EQ(error.key(), "export.archive.decompressionFailed");
    EXPECT_EQ(localizedText(error, "en"), "Decompressing the archive failed: -5");
  }
  std::string damaged = data;
  // Byte 4 lies behind the two header bytes, so the damage hits the compressed data. Only the
  // start of the message is compared, which leaves the status open.
  damaged[4] = static_cast<char>(damaged[4] ^ 0x55);
  EXPECT_TRUE(archiveFailure([&] { decodeArchive(damaged); }).starts_with("Archivdekomprimierung"));
  // Empty input unpacks to empty text without an error, so it is the JSON parser that refuses it.
  EXPECT_EQ(archiveFailure([] { decodeArchive(""); }), "syntax");
  EXPECT_EQ(archiveFailure([] { decodeArchive(deflateArchive("{\"version\":")); }), "syntax");
  // Reading stops at the end of the zlib stream; bytes behind it are ignored.
  EXPECT_EQ(decodeArchive(data + "trailing bytes"), decodeArchive(data));
  EXPECT_EQ(deflateArchive(""), "");
  EXPECT_EQ(inflateArchive("", 10), "");
}

TEST(BlockArchiveTest, ChecksBlockEntityRecords) {
  const MinecraftBlockEntityData chest = TestingSupport::chestData({0, 0, 0});
  // Sets version 2, since records are refused in version 1; a case that wants version 1 sets it
  // back afterwards.
  const auto withRecords = [&](std::vector<std::string> table, std::vector<json> boxes,
                               std::vector<json> records) {
    json a = stoneArchive();
    a["version"] = 2;
    a["blockTable"] = table;
    a["boxes"] = boxes;
    a["blockEntities"] = records;
    return a;
  };
  struct Case {
    const char* what;
    json archive;
    std::string failure;
  };
  // The block that counts at a record's cell is the one from the last box covering it. Stone, then
  // chest leaves a chest and passes; chest, then stone leaves stone and fails. Names are compared
  // without regard to a missing "minecraft:" and to properties: "air" is refused like cave air,
  // "chest" passes, and "[facing=up]" does not hide the item frame. The order matters, as two
  // cases are read again by index below.
  const std::vector<Case> cases{
      {"stone box then chest box",
       withRecords({"minecraft:stone", "minecraft:chest"},
                   {box({0, 0, 0}, {3, 0, 0}, 0), box({0, 0, 0}, {0, 0, 0}, 1)},
                   {recordAt({0, 0, 0}, chest)}),
       ""},
      {"chest box then stone box",
       withRecords({"minecraft:chest", "minecraft:stone"},
                   {box({0, 0, 0}, {0, 0, 0}, 0), box({0, 0, 0}, {3, 0, 0}, 1)},
                   {recordAt({0, 0, 0}, chest)}),
       "nbt"},
      {"chest then cave air",
       withRecords({"minecraft:chest", "minecraft:cave_air"},
                   {box({0, 0, 0}, {0, 0, 0}, 0), box({0, 0, 0}, {0, 0, 0}, 1)},
                   {recordAt({0, 0, 0}, chest)}),
       "Luft kann keine Blockentity enthalten."},
      {"bare air",
       withRecords({"air"}, {box({0, 0, 0}, {0, 0, 0}, 0)}, {recordAt({0, 0, 0}, chest)}),
       "Luft kann keine Blockentity enthalten."},
      {"chest without namespace",
       withRecords({"chest"}, {box({0, 0, 0}, {0, 0, 0}, 0)}, {recordAt({0, 0, 0}, chest)}), ""},
      {"glow frame with properties",
       withRecords({"minecraft:glow_item_frame[facing=up]"}, {box({0, 0, 0}, {0, 0, 0}, 0)},
                   {recordAt({0, 0, 0}, chest)}),
       "Bilderrahmen erlauben keine Blockentity-Nutzdaten."},
      {"no covering box",
       withRecords({"minecraft:chest"}, {box({0, 0, 0}, {0, 0, 0}, 0)},
                   {recordAt({1, 0, 0}, chest)}),
       "Blockentity ohne Block."},
      {"duplicate",
       withRecords({"minecraft:chest"}, {box({0, 0, 0}, {0, 0, 0}, 0)},
                   {recordAt({0, 0, 0}, chest), recordAt({0, 0, 0}, chest)}),
       "Doppelte Blockentity."},
      {"version 1 with a record",
       [&] {
         json a = withRecords({"minecraft:chest"}, {box({0, 0, 0}, {0, 0, 0}, 0)},
                              {recordAt({0, 0, 0}, chest)});
         a["version"] = 1;
         return a;
       }(),
       "Blockentities benötigen Archivversion 2."},
      {"version 1 with no records",
       [&] {
         // Version 1 refuses records, not the member itself: an empty list passes.
         json a = withRecords({"minecraft:stone"}, {box({0, 0, 0}, {0, 0, 0}, 0)}, {});
         a["version"] = 1;
         return a;
       }(),
       ""},
      {"damaged record data",
       [&] {
         json a = withRecords({"minecraft:chest"}, {box({0, 0, 0}, {0, 0, 0}, 0)},
                              {recordAt({0, 0, 0}, chest)});
         // Position and block are valid here, so the failure can only come from the payload.
         a["blockEntities"][0]["data"]["nbt"] = "AAAA";
         return a;
       }(),
       "nbt"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeFailure(c.archive), c.failure) << c.what;

  // Indices 4 and 9 are "chest without namespace" and "version 1 with no records". A case inserted
  // before them shifts both.
  const Archive unprefixed = decodeArchive(packed(cases[4].archive));
  // The reader keeps the name as written and does not add the namespace to the table.
  EXPECT_EQ(unprefixed.blockTable, std::vector<std::string>{"chest"});
  const Archive emptyList = decodeArchive(packed(cases[9].archive));
  // An empty list stays distinct from an absent one. ASSERT stops the test here because the next
  // line dereferences the optional.
  ASSERT_TRUE(emptyList.blockEntities.has_value());
  EXPECT_TRUE(emptyList.blockEntities->empty());
}

TEST(BlockArchiveTest, CancellationStopsOnlyTheRecordCheck) {
  json withChest = stoneArchive();
  withChest["version"] = 2;
  withChest["blockTable"] = {"minecraft:chest", "minecraft:stone"};
  // 512 * 1 * 512 + 1 = 262,145 cells, well within the limit, so cancellation is the only thing
  // that can fail. The chest box comes last and so owns the cell of the record.
  withChest["boxes"] = {box({0, 0, 0}, {511, 0, 511}, 1), box({0, 0, 0}, {0, 0, 0}, 0)};
  withChest["blockEntities"] = {recordAt({0, 0, 0}, TestingSupport::chestData({0, 0, 0}))};
  json plain = withChest;
  plain["version"] = 1;
  plain.erase("blockEntities");
  std::stop_source stop;
  stop.request_stop();
  // The stop is requested before the scope begins and the scope lasts to the end of the test, so
  // both decodes run with cancellation already pending.
  const CancellationScope scope(stop.get_token());
  EXPECT_EQ(decodeFailure(withChest), "cancelled");
  // The same boxes without records decode in spite of the stop.
  EXPECT_EQ(decodeFailure(plain), "");
}

TEST(BlockArchiveTest, ReadsAndWritesInternetDates) {
  struct Case {
    std::string text;
    bool valid;
  };
  // 2024 is a leap year and 2023 is not. Hour 24, second 60, fractions, a blank for the T, a
  // missing zone and a one-digit month are all refused; a numeric offset is accepted.
  const std::vector<Case> cases{
      {"2024-05-01T10:20:30Z", true},      {"2024-02-29T00:00:00Z", true},
      {"2023-02-29T00:00:00Z", false},     {"2024-05-01T24:00:00Z", false},
      {"2024-05-01T10:20:60Z", false},     {"2024-05-01 10:20:30Z", false},
      {"2024-05-01T10:20:30", false},      {"2024-05-01T10:20:30.000Z", false},
      {"2024-05-01T10:20:30+01:30", true}, {"2024-5-01T10:20:30Z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parseISO8601(c.text).has_value(), c.valid) << c.text;
  // The offset is subtracted on reading (10:20:30 - 01:30 = 08:50:30) and is not kept, so the text
  // written back is in UTC.
  EXPECT_EQ(iso8601Text(*parseISO8601("2024-05-01T10:20:30+01:30")), "2024-05-01T08:50:30Z");
  EXPECT_EQ(iso8601Text(DateSeconds{}), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace Tessaria
