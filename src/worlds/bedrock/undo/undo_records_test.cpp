// Undo records as property lists, edit states and the effective head, and template layer lookups.
#include "worlds/bedrock/undo/undo_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/undo/undo_header_reader.hpp"
#include "worlds/common/property_list.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::ScratchFolder;

BedrockUndoCell plainCell(V3i p, const char* before = "minecraft:stone",
                          const char* after = "minecraft:air") {
  return TestingSupport::undoCell(p, before, after);
}

std::vector<std::string> keysOf(PropertyList::Node dictionary) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : PropertyList::dictionaryItems(dictionary)) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(BedrockUndoRecord, RoundTripsEveryFieldThroughABinaryPropertyList) {
  BedrockUndoRecord record;
  record.parent = "11111111-2222-4333-8444-555555555555";
  record.createdAt = 1'800'000'000.5;
  record.blockCount = 3;
  record.dimension = "minecraft:the_end";
  record.templateCount = 2;
  record.modelInfo = WorldUndoModel{"Tower", std::string("\x89PNG", 4)};
  record.outsideCount = 1;
  record.hasLiveCells = true;
  BedrockUndoCell comparator =
      plainCell({-1, -64, 7}, "minecraft:dirt", "minecraft:unpowered_comparator");
  comparator.signal = BedrockSignalActor::comparator(7);
  comparator.liveTerrainPart = 1;
  comparator.outsideModel = true;
  BedrockUndoCell rich = plainCell({1, 2, 3});
  rich.note = -3;
  rich.sign = BedrockSign{{"Hi\nthere", "red", true}, {"", "black", false}, true};
  rich.banner = BedrockBanner{"white", {{"stripe_top", "blue"}}};
  rich.frame =
      BedrockFrame{BedrockFrame::Item{"minecraft:apple", 2}, BlockID("minecraft:stone"), 5};
  rich.skull = BedrockSkull{12, true, 40};
  rich.bedColor = 14;
  rich.pot = BedrockFlowerPot{BlockID("minecraft:poppy")};
  rich.portal = BedrockEndPortal::gateway(9, V3i{100, 64, -100});
  rich.statuePose = BedrockStatuePose::running;
  rich.enchanting = BedrockEnchantingActor::table(1.25F);
  rich.campfireSignal = false;
  rich.shulkerFacing = 5;
  rich.pistonExtended = true;
  rich.chestHalf = BedrockChestHalf::left;
  rich.crafterMask = 511;
  rich.potSherds = BedrockPotSherds{{"minecraft:arms_up_pottery_sherd", "", "", ""}};
  rich.shelfSlot = 4;
  rich.expectedSign = BedrockSign{};
  BedrockUndoCell daylight = plainCell({0, 0, 0});
  daylight.signal = BedrockSignalActor::daylight();
  daylight.pot = BedrockFlowerPot{};
  daylight.portal = BedrockEndPortal::portal();
  daylight.enchanting = BedrockEnchantingActor{BedrockEnchantingActor::Chest{}};
  record.cells = {comparator, rich, daylight, plainCell({5, 5, 5})};
  record.inverseID = "66666666-7777-4888-8999-aaaaaaaaaaaa";
  record.inverseParts = 4;
  record.allowPartialRecovery = false;

  const std::string bytes = record.encode();
  ASSERT_TRUE(bytes.starts_with("bplist00"));
  EXPECT_EQ(BedrockUndoRecord::decode(bytes), record);
  // The head, read without the cells.
  const BedrockUndoHeader head{record.parent,       record.inverseID,           record.createdAt,
                               record.blockCount,   record.modelInfo,           record.outsideCount,
                               record.hasLiveCells, record.allowPartialRecovery};
  EXPECT_EQ(readBinaryUndoHeader(bytes), head);

  const PropertyList::Owned root = PropertyList::decode(bytes);
  // Written as it is built, the list is the one a tree of the same values gives.
  EXPECT_EQ(PropertyList::encodeBinary(root.get()), bytes);
  const auto cells = PropertyList::arrayItems(PropertyList::required(root.get(), "cells"));
  const PropertyList::Node signal = PropertyList::required(cells[0], "signal");
  EXPECT_EQ(keysOf(signal), std::vector<std::string>{"comparator"});
  EXPECT_EQ(keysOf(PropertyList::required(signal, "comparator")), std::vector<std::string>{"_0"});
  EXPECT_EQ(PropertyList::integerValue(
                PropertyList::required(PropertyList::required(signal, "comparator"), "_0")),
            7);
  const PropertyList::Node daylightSignal = PropertyList::required(cells[2], "signal");
  EXPECT_EQ(keysOf(daylightSignal), std::vector<std::string>{"daylight"});
  EXPECT_TRUE(
      PropertyList::dictionaryItems(PropertyList::required(daylightSignal, "daylight")).empty());
  // A cell without block data holds the five fixed keys only.
  EXPECT_EQ(keysOf(cells[3]),
            (std::vector<std::string>{"after", "before", "fluidAfter", "fluidBefore", "p"}));
}

// The program writes the binary form itself: text beyond ASCII (as UTF-16, with a surrogate
// pair), counts past the marker's nibble, references and offsets wider than a byte, repeated
// values stored once, and a model without thumbnail.
TEST(BedrockUndoRecord, WritesTheBinaryFormThatBothReadersRead) {
  BedrockUndoRecord record;
  record.dimension = "minecraft:overworld";
  record.modelInfo = WorldUndoModel{"Burg \u00fcber dem Tal \U0001F3F0", std::nullopt};
  record.createdAt = 1'900'000'000.75;
  record.blockCount = -1;
  for (std::int64_t i = 0; i < 300; ++i) record.cells.push_back(plainCell({i, -i, 70'000 * i}));
  record.cells[7].sign = BedrockSign{{"Gr\u00fc\u00dfe", "red", false}, {}, false};
  const std::string bytes = record.encode();
  EXPECT_EQ(BedrockUndoRecord::decode(bytes), record);
  EXPECT_EQ(PropertyList::encodeBinary(PropertyList::decode(bytes).get()), bytes);
  EXPECT_EQ(BedrockUndoHeader::decode(bytes).modelInfo, record.modelInfo);
  EXPECT_EQ(BedrockUndoHeader::decode(bytes).blockCount, -1);
  // 300 cells of five keys each, but "minecraft:stone" and the key names once.
  EXPECT_EQ(bytes.find("fluidBefore"), bytes.rfind("fluidBefore"));
  EXPECT_EQ(bytes.find("minecraft:stone"), bytes.rfind("minecraft:stone"));
}

// A creation time the format's 32-bit seconds since 2001 cannot hold is written at their ends, and
// one that is no number as 2001's start, rather than cast out of range.
TEST(BedrockUndoRecord, CreationTimesBeyondTheDateRangeAreHeldAtItsEnds) {
  constexpr double since2001 = 978'307'200.0;
  constexpr double last = since2001 + 2'147'483'647.0, first = since2001 - 2'147'483'648.0;
  const struct {
    double written, read;
  } cases[] = {{1e300, last},
               {std::numeric_limits<double>::infinity(), last},
               {-1e300, first},
               {-std::numeric_limits<double>::infinity(), first},
               {std::numeric_limits<double>::quiet_NaN(), since2001},
               {last + 0.25, last}};
  for (const auto& c : cases) {
    BedrockUndoRecord record;
    record.dimension = "minecraft:overworld";
    record.createdAt = c.written;
    record.cells.push_back(plainCell({1, 2, 3}));
    EXPECT_EQ(BedrockUndoRecord::decode(record.encode()).createdAt, c.read) << c.written;
  }
}

// Heads the direct reader leaves to the full decoder decode all the same.
TEST(BedrockUndoRecord, HeadsOfUnusualFormsAreDecodedInFull) {
  BedrockUndoRecord record;
  record.dimension = "minecraft:overworld";
  record.modelInfo = WorldUndoModel{"Türme", std::nullopt};  // UTF-16 in the list
  record.blockCount = -2;                                    // a negative integer
  record.cells = {plainCell({1, 2, 3})};
  const std::string bytes = record.encode();
  EXPECT_EQ(BedrockUndoHeader::decode(bytes).modelInfo, record.modelInfo);
  EXPECT_EQ(BedrockUndoHeader::decode(bytes).blockCount, -2);
  EXPECT_FALSE(readBinaryUndoHeader("<?xml version=\"1.0\"?><plist><dict/></plist>"));
  for (std::size_t cut : {std::size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(readBinaryUndoHeader(bytes.substr(0, cut))) << cut;
    EXPECT_EQ(errorText([&] { BedrockUndoHeader::decode(bytes.substr(0, cut)); }),
              faultText(WorldFault::propertyList));
  }
}

// A string with a NUL in the list's bytes (which the program never writes) ends there for the
// direct reader as it does for the full decode, in a value and in a key.
TEST(BedrockUndoRecord, TheDirectHeadReaderEndsStringsAtANulAsTheFullDecodeDoes) {
  BedrockUndoRecord record;
  record.dimension = "minecraft:overworld";
  record.parent = "11111111-2222-4333-8444-555555555555";
  record.modelInfo = WorldUndoModel{"Tower", std::nullopt};
  record.blockCount = 3;
  record.cells = {plainCell({1, 2, 3})};
  const std::string written = record.encode();
  const struct {
    std::string_view text;
    std::size_t at;
  } cuts[] = {{"11111111-2222-4333", 4}, {"Tower", 2}, {"blockCount", 5}};
  for (const auto& cut : cuts) {
    std::string bytes = written;
    const std::size_t found = bytes.find(cut.text);
    ASSERT_NE(found, std::string::npos) << cut.text;
    bytes[found + cut.at] = '\0';
    const std::optional<BedrockUndoHeader> quick = readBinaryUndoHeader(bytes);
    ASSERT_TRUE(quick) << cut.text;
    const BedrockUndoRecord full = BedrockUndoRecord::decode(bytes);
    EXPECT_EQ(quick->parent, full.parent) << cut.text;
    EXPECT_EQ(quick->modelInfo, full.modelInfo) << cut.text;
    EXPECT_EQ(quick->blockCount, full.blockCount) << cut.text;
  }
}

// A creation time with more than microseconds in the list (the program writes whole ones): the
// direct reader gives what the full decode gives, or leaves a time beyond 32-bit seconds to it.
TEST(BedrockUndoRecord, TheDirectHeadReaderReadsTimesAsTheFullDecodeDoes) {
  BedrockUndoRecord record;
  record.dimension = "minecraft:overworld";
  record.createdAt = 978'307'200.0 + 1000.5;
  record.cells = {plainCell({1, 2, 3})};
  const std::string written = record.encode();
  const auto dateBytes = [](double since2001) {
    std::string bytes(1, '\x33');
    const auto bits = std::bit_cast<std::uint64_t>(since2001);
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(bits >> shift));
    return bytes;
  };
  const std::size_t at = written.find(dateBytes(1000.5));
  ASSERT_NE(at, std::string::npos);
  for (const double since2001 : {1000.5000004, 738257921.99707, -1000.2500004, -0.25, 5e9}) {
    std::string bytes = written;
    bytes.replace(at, 9, dateBytes(since2001));
    const std::optional<BedrockUndoHeader> quick = readBinaryUndoHeader(bytes);
    if (since2001 > 3e9) {
      EXPECT_FALSE(quick) << since2001;
      continue;
    }
    ASSERT_TRUE(quick) << since2001;
    EXPECT_EQ(quick->createdAt, BedrockUndoRecord::decode(bytes).createdAt) << since2001;
  }
}

// A raw NUL inside a string of an XML list (which libplist's copying getter would stop the program
// on) reads up to the NUL, alone and written back as a binary list.
TEST(BedrockUndoRecord, AnXMLStringWithARawNulReadsUpToIt) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>blockCount</key><integer>0</integer><key>cells</key><array/>"
      "<key>dimension</key><string>nether";
  xml.push_back('\0');
  xml += "end</string></dict></plist>";
  const PropertyList::Owned root = PropertyList::decode(xml);
  EXPECT_EQ(PropertyList::stringValue(PropertyList::required(root.get(), "dimension")), "nether");
  const PropertyList::Owned again = PropertyList::decode(PropertyList::encodeBinary(root.get()));
  EXPECT_EQ(PropertyList::stringValue(PropertyList::required(again.get(), "dimension")), "nether");
  EXPECT_EQ(BedrockUndoRecord::decode(xml).dimension, "nether");
}

// A binary list whose dictionary has a UTF-16 key with a zero unit (on which libplist's key getter
// would stop the program) is refused as a damaged list; the same key without it reads.
TEST(BedrockUndoRecord, ABinaryListWithANulInAWideKeyIsRefused) {
  const auto list = [](char second) {
    std::string bytes = "bplist00";
    bytes += std::string("\xd1\x01\x02", 3);      // {key: value} at 8
    bytes += std::string("\x62\x00\x61\x00", 4);  // UTF-16 "a?" at 11
    bytes += second;
    bytes += std::string("\x10\x01", 2);  // 1 at 16
    bytes += std::string("\x08\x0b\x10", 3);
    std::string trailer(32, '\0');
    trailer[6] = trailer[7] = 1;
    trailer[15] = 3;   // objects
    trailer[31] = 18;  // the offset table
    return bytes + trailer;
  };
  EXPECT_EQ(errorText([&] { (void)PropertyList::decode(list('\0')); }),
            faultText(WorldFault::propertyList));
  const PropertyList::Owned root = PropertyList::decode(list('b'));
  EXPECT_EQ(PropertyList::integerValue(PropertyList::required(root.get(), "ab")), 1);
}

// Every single-bit change of a record: the direct reader reads within the bytes or declines.
TEST(BedrockUndoRecord, TheDirectHeadReaderStaysWithinDamagedBytes) {
  BedrockUndoRecord record;
  record.dimension = "minecraft:overworld";
  record.parent = "11111111-2222-4333-8444-555555555555";
  record.modelInfo = WorldUndoModel{"Tower", std::string(40, 'p')};
  record.blockCount = 70000;
  record.cells = {plainCell({1, 2, 3}), plainCell({4, 5, 6})};
  const std::string bytes = record.encode();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
      (void)readBinaryUndoHeader(damaged);
    }
  }
}

TEST(BedrockUndoRecord, HeadersDecodeWithoutCellsAndRecordsDoNot) {
  PropertyList::Owned root = PropertyList::dictionary();
  PropertyList::set(root.get(), "dimension", PropertyList::string("minecraft:overworld"));
  PropertyList::set(root.get(), "parent", PropertyList::string("p"));
  const std::string withoutCells = PropertyList::encodeBinary(root.get());
  EXPECT_EQ(errorText([&] { BedrockUndoRecord::decode(withoutCells); }),
            faultText(WorldFault::propertyList));
  EXPECT_EQ(BedrockUndoHeader::decode(withoutCells).parent, "p");

  BedrockUndoRecord minimal;
  minimal.dimension = "minecraft:overworld";
  const BedrockUndoRecord decoded = BedrockUndoRecord::decode(minimal.encode());
  EXPECT_FALSE(decoded.templateCount);
  EXPECT_FALSE(decoded.inverseParts);

  BedrockUndoRecord wide = minimal;
  wide.cells = {plainCell({0, 0, 0})};
  PropertyList::Owned widened = PropertyList::decode(wide.encode());
  PropertyList::Node cell =
      PropertyList::arrayItems(PropertyList::required(widened.get(), "cells"))[0];
  PropertyList::set(cell, "bedColor", PropertyList::integer(300));  // beyond Int8
  EXPECT_EQ(
      errorText([&] { BedrockUndoRecord::decode(PropertyList::encodeBinary(widened.get())); }),
      faultText(WorldFault::undoRecord));
}

const std::string edit = "0f8e2a44-5c1b-4d7e-9a36-b2c4e6f80a13";
const std::string parentEdit = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
const std::string undoJob = "7a1c9e3b-2d4f-4b6a-8c0e-1f3a5b7d9e2c";

// A database whose DynamicProperties hold `words` (job id to state word), each with a pack record.
struct World {
  ScratchFolder scratch{"bedrock-undo"};
  std::unique_ptr<BedrockLevelDB> db;

  explicit World(const std::map<std::string, std::string>& words) {
    db = TestingSupport::openDatabase(scratch.path() / "db",
                                      {{"DynamicProperties", TestingSupport::jobReceipts(words)}});
    for (const auto& [id, word] : words) db->journal.values[packRecordKey(id)] = "\x01";
  }
  void record(const std::string& id, const BedrockUndoRecord& record) {
    db->journal.values[undoRecordKey(id)] = record.encode();
  }
};

TEST(BedrockUndo, EditStatesFollowTheUndoJob) {
  struct Case {
    std::string undoWord;
    std::string expected;  // the text of the error when it starts with "!"
  };
  const std::vector<Case> cases = {
      {"done", "undoDone"},
      {"pending", "undoPending"},
      {"checking", "undoPending"},
      {"started", "undoInterrupted"},
      {"conflict", "undoFailed"},
      {"protectedTerrain", "undoFailed"},
      {"teleported",
       "!Minecraft reported the job state \"teleported\", which this version of "
       "Tessaria does not know. Update Tessaria to read it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undoWord);
    World world({{edit, "done"}, {undoJob, c.undoWord}});
    BedrockUndoHeader header;
    header.inverseID = undoJob;
    if (c.expected.starts_with("!")) {
      EXPECT_EQ(errorText([&] { BedrockUndo::editState(edit, header, *world.db); }),
                c.expected.substr(1));
    } else {
      EXPECT_EQ(BedrockUndo::editState(edit, header, *world.db), c.expected);
    }
  }
  World world({{edit, "done"}});
  BedrockUndoHeader header;
  EXPECT_EQ(BedrockUndo::editState(edit, header, *world.db), "done");
  header.allowPartialRecovery = true;
  EXPECT_EQ(BedrockUndo::editState(edit, header, *world.db), "undoInterrupted");
  header.inverseID = undoJob;  // an undo job without a pack record
  EXPECT_EQ(errorText([&] { BedrockUndo::editState(edit, header, *world.db); }),
            faultText(WorldFault::jobHistory));
}

TEST(BedrockUndo, TheLatestEffectiveEditSkipsOneUndoneHead) {
  World world({{edit, "done"}, {undoJob, "done"}, {parentEdit, "conflict"}});
  EXPECT_EQ(BedrockUndo::latestEffectiveEdit(*world.db), BedrockLatestEdit{});
  BedrockUndoRecord head;
  head.dimension = "minecraft:overworld";
  head.parent = parentEdit;
  head.inverseID = undoJob;
  BedrockUndoRecord parent;
  parent.dimension = "minecraft:overworld";
  world.record(edit, head);
  world.record(parentEdit, parent);
  world.db->journal.values["tessaria:world_edit_head_v1"] = edit;
  EXPECT_EQ(BedrockUndo::latestEffectiveEdit(*world.db),
            (BedrockLatestEdit{parentEdit, std::nullopt, "conflict", "undoDone"}));
  head.parent.reset();
  world.record(edit, head);
  EXPECT_EQ(BedrockUndo::latestEffectiveEdit(*world.db),
            (BedrockLatestEdit{std::nullopt, std::nullopt, std::nullopt, "undoDone"}));
  head.inverseID.reset();
  world.record(edit, head);
  EXPECT_EQ(BedrockUndo::latestEffectiveEdit(*world.db),
            (BedrockLatestEdit{edit, std::nullopt, "done", "done"}));
}

TEST(BedrockUndo, LoadsRecordsByTheIdAsGiven) {
  World world({});
  std::string upper = edit;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  BedrockUndoRecord record;
  record.dimension = "minecraft:the_nether";
  world.record(upper, record);
  EXPECT_EQ(BedrockUndo::loadRecord(upper, *world.db).dimension, "minecraft:the_nether");
  EXPECT_EQ(errorText([&] { BedrockUndo::loadRecord(edit, *world.db); }),
            faultText(WorldFault::undoRecord));  // no record
  world.db->close();
  EXPECT_EQ(errorText([&] { BedrockUndo::loadHeader("abc", *world.db); }),
            faultText(WorldFault::recordID));
}

TEST(BedrockUndo, ReadsTemplateLayers) {
  JavaNBTCompound stone;
  stone.set("name", JavaNBT::ofString("minecraft:stone"));
  stone.set("states", JavaNBT::ofCompound({}));
  const JavaNBT palette = JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(stone)});
  const JavaNBT list =
      JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(-1), JavaNBT::ofInt(0), JavaNBT::ofInt(1)});
  const JavaNBT array = JavaNBT::ofIntArray({0, -1, 0});
  EXPECT_EQ(BedrockUndo::structureLayerBlock(0, list, 3, palette), BlockID("minecraft:air"));
  EXPECT_EQ(BedrockUndo::structureLayerBlock(1, list, 3, palette).name(), "minecraft:stone");
  EXPECT_EQ(BedrockUndo::structureLayerBlock(1, array, 3, palette), BlockID("minecraft:air"));
  for (const auto& [index, layer, length] :
       std::vector<std::tuple<std::size_t, JavaNBT, std::size_t>>{
           {2, list, 3},                    // the palette's size
           {0, array, 4},                   // one element short
           {0, JavaNBT::ofString("0"), 1},  // no layer at all
           {0, JavaNBT::ofList(NBTTag::short_, {JavaNBT::ofShort(0)}), 1},
       }) {
    EXPECT_EQ(errorText([&, index = index, length = length, &layer = layer] {
                BedrockUndo::structureLayerBlock(index, layer, length, palette);
              }),
              faultText(WorldFault::captureTemplate));
  }
}

}  // namespace
}  // namespace Tessaria
