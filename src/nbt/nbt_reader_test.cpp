/*
 * Feeds the reader hand-written hex and checks the values, the final offset or the malformed error
 * that comes back. Helpers turn a whole read into a bool, so tables of cases can state just
 * whether the input is accepted. Limits are tested from both sides, with an input that just fits
 * beside one that just fails: byte counts, nesting depth and trailing bytes. Further tests cover
 * both text encodings, NaN bits and the low-level reads.
 */
#include "nbt/nbt_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nbt/nbt_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::hexBytes;
using TestingSupport::toVector;

// Owns the bytes a reader borrows.
struct Reading {
  // The member bytes is declared before reader and so is built first, which the borrowing needs.
  // The reader's deleted copy constructor keeps a Reading from being copied, so the view cannot
  // end up on another object's string.
  Reading(const char* hex, bool littleEndian) : bytes(hexBytes(hex)), reader(bytes, littleEndian) {}
  std::string bytes;
  NBTReader reader;
};

// False means a malformed error. A MinecraftNBTError of another kind also returns false but fails
// the test through the expectation, and other exceptions are not caught.
bool rootReads(const std::string& bytes, bool littleEndian = false) {
  try {
    NBTReader reader(bytes, littleEndian);
    reader.readRootCompound();
    return true;
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isMalformed());
    return false;
  }
}

bool payloadReads(const std::string& bytes, std::uint8_t tag, bool littleEndian = false) {
  try {
    NBTReader reader(bytes, littleEndian);
    // Depth 1 is where a value directly inside a root compound sits. Unlike rootReads, this does
    // not ask that every byte be used.
    reader.readPayload(tag, 1);
    return true;
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isMalformed());
    return false;
  }
}

TEST(NBTReaderTest, ReadsTheSmallestRootWithOneEntry) {
  // Tag 0A, an empty name, then a byte entry (tag 01, name length 1, "a", value 5) and the end
  // byte: nine bytes, which is the offset expected below.
  const std::string bytes = hexBytes("0A 00 00 01 00 01 61 05 00");
  NBTReader reader(bytes, false);
  const JavaNBTCompound root = reader.readRootCompound();
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root.find("a")->byteValue(), 5);
  EXPECT_EQ(reader.offset, 9u);

  // Both a zero, which could pass for another end byte, and a nonzero byte must be refused by
  // readRootCompound, while readNextRootCompound stops before them.
  for (const char extra : {'\0', '\x7F'}) {
    const std::string longer = bytes + extra;
    EXPECT_FALSE(rootReads(longer));
    NBTReader next(longer, false);
    EXPECT_EQ(next.readNextRootCompound().find("a")->byteValue(), 5);
    EXPECT_EQ(next.offset, 9u);
  }
}

TEST(NBTReaderTest, ReadsRootsBackToBack) {
  // The second root is named "n", which shows that a name is skipped by its length and does not
  // disturb the entries after it.
  const std::string bytes =
      hexBytes("0A 00 00 01 00 01 61 05 00  0A 00 01 6E 03 00 01 62 00 00 00 07 00");
  NBTReader reader(bytes, false);
  EXPECT_EQ(reader.readNextRootCompound().find("a")->byteValue(), 5);
  EXPECT_EQ(reader.readNextRootCompound().find("b")->intValue(), 7);
  EXPECT_EQ(reader.offset, bytes.size());
}

TEST(NBTReaderTest, ReadsEveryTagInBothByteOrders) {
  // byte, short, int, long, float, double, byte array, string, list of ints, compound, int array,
  // long array; big-endian.
  const std::string big = hexBytes(
      "0A 00 00"
      "01 00 01 62 FF"
      "02 00 01 73 12 34"
      "03 00 01 69 80 00 00 00"
      "04 00 01 6C 00 00 00 00 00 00 00 2A"
      "05 00 01 66 3F C0 00 00"
      "06 00 01 64 3F F0 00 00 00 00 00 00"
      "07 00 02 62 61 00 00 00 02 01 FE"
      "08 00 01 74 00 02 68 69"
      "09 00 02 6C 69 03 00 00 00 02 00 00 00 01 00 00 00 02"
      "0A 00 01 63 00"
      "0B 00 02 69 61 00 00 00 01 FF FF FF FF"
      "0C 00 02 6C 61 00 00 00 01 80 00 00 00 00 00 00 00"
      "00");
  NBTReader reader(big, false);
  const JavaNBTCompound root = reader.readRootCompound();
  // The byte FF comes back signed.
  EXPECT_EQ(root.find("b")->byteValue(), -1);
  EXPECT_EQ(root.find("s")->shortValue(), 0x1234);
  EXPECT_EQ(root.find("i")->intValue(), INT32_MIN);
  EXPECT_EQ(root.find("l")->longValue(), 42);
  EXPECT_EQ(root.find("f")->floatValue(), 1.5f);
  EXPECT_EQ(root.find("d")->exactDoubleValue(), 1.0);
  EXPECT_EQ(toVector(root.find("ba")->byteArrayValue()), (std::vector<std::uint8_t>{1, 0xFE}));
  EXPECT_EQ(*root.find("t")->stringValue(), "hi");
  EXPECT_EQ(root.find("li")->listElementTag(), 3);
  EXPECT_EQ((*root.find("li")->listValue())[1].intValue(), 2);
  EXPECT_TRUE(root.find("c")->compoundValue()->empty());
  EXPECT_EQ(toVector(root.find("ia")->intArrayValue()), std::vector<std::int32_t>{-1});
  EXPECT_EQ(toVector(root.find("la")->longArrayValue()), std::vector<std::int64_t>{INT64_MIN});

  const std::string little = hexBytes("0A 00 00 02 01 00 73 34 12 03 01 00 69 01 00 00 00 00");
  // The reader is a temporary and gone after this statement; the lookups below work because the
  // tree keeps its arena alive.
  const JavaNBTCompound littleRoot = NBTReader(little, true).readRootCompound();
  EXPECT_EQ(littleRoot.find("s")->shortValue(), 0x1234);
  EXPECT_EQ(littleRoot.find("i")->intValue(), 1);
}

TEST(NBTReaderTest, RejectsBrokenStructure) {
  struct Case {
    const char* name;
    const char* hex;
  };
  // Most entry names are left empty (00 00) to keep the bytes short. In the huge string case the
  // length FF FF asks for 65535 bytes where one is left.
  const Case cases[] = {
      {"empty buffer", ""},
      {"root tag other than 10", "01 00 00 05"},
      {"trailing zero byte", "0A 00 00 00 00"},
      {"truncated name", "0A 00 05 61"},
      {"missing end byte", "0A 00 00 01 00 01 61 05"},
      {"truncated int", "0A 00 00 03 00 01 61 00 00 00"},
      {"unknown tag 13", "0A 00 00 0D 00 00 00"},
      {"tag 0 inside list with elements", "0A 00 00 09 00 00 00 00 00 00 01 00"},
      {"element tag 13 with count 0", "0A 00 00 09 00 00 0D 00 00 00 00 00"},
      {"negative list count", "0A 00 00 09 00 00 01 FF FF FF FF 00"},
      {"negative byte array count", "0A 00 00 07 00 00 FF FF FF FF 00"},
      {"duplicate key", "0A 00 00 01 00 01 61 05 01 00 01 61 06 00"},
      {"raw zero inside big-endian name", "0A 00 00 01 00 01 00 05 00"},
      {"huge string length", "0A 00 00 08 00 00 FF FF 00"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(rootReads(hexBytes(c.hex))) << c.name;
  }
  // The accepted counterpart of the tag 0 case above: element tag 0 is fine as long as the count
  // is 0.
  EXPECT_TRUE(rootReads(hexBytes("0A 00 00 09 00 01 6C 00 00 00 00 00 00")));
}

TEST(NBTReaderTest, ListsAndArraysMustFitTheRemainingBytes) {
  struct Case {
    const char* name;
    std::uint8_t tag;
    std::string bytes;
    bool reads;
  };
  // One byte short of two longs: 15 / 8 allows one element, and the added zero in the next case
  // makes it two.
  const std::string fifteen(15, '\0');
  // Elements are measured by their least size, so a compound counts as one byte, its end byte.
  // Four zero bytes therefore hold four empty compounds but not five.
  const Case cases[] = {
      {"longs: count 2, 15 bytes", 9, hexBytes("04 00 00 00 02") + fifteen, false},
      {"longs: count 2, 16 bytes", 9, hexBytes("04 00 00 00 02") + fifteen + '\0', true},
      {"compounds: count 5, 4 bytes", 9, hexBytes("0A 00 00 00 05 00 00 00 00"), false},
      {"compounds: count 4, 4 bytes", 9, hexBytes("0A 00 00 00 04 00 00 00 00"), true},
      {"untyped: count 0", 9, hexBytes("00 00 00 00 00"), true},
      {"untyped: count 1", 9, hexBytes("00 00 00 00 01"), false},
      {"byte array: count -1", 7, hexBytes("FF FF FF FF"), false},
      {"int array: count 3, 11 bytes", 11, hexBytes("00 00 00 03") + std::string(11, '\0'), false},
      {"int array: count 3, 12 bytes", 11, hexBytes("00 00 00 03") + std::string(12, '\0'), true},
      {"long array: count 1, 7 bytes", 12, hexBytes("00 00 00 01") + std::string(7, '\0'), false},
      // The outer list claims two inner lists; the first inner list's forged count would need the
      // bytes that the second one still needs.
      {"nested lists sharing bytes", 9,
       hexBytes("09 00 00 00 02  0A 00 00 00 06 00 00 00 00 00  00 00 00 00 00"), false},
      {"nested lists that fit", 9,
       hexBytes("09 00 00 00 02  0A 00 00 00 05 00 00 00 00 00  00 00 00 00 00"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(payloadReads(c.bytes, c.tag), c.reads) << c.name;
  }
}

// The argument counts the compounds below the root, so the deepest one is at depth `levels`. The
// closing loop runs once more than the opening one, because the root needs an end byte too.
std::string nestedCompounds(int levels, const std::string& innermost = "") {
  std::string bytes = hexBytes("0A 00 00");
  for (int i = 0; i < levels; ++i) bytes += hexBytes("0A 00 00");
  bytes += innermost;
  for (int i = 0; i <= levels; ++i) bytes.push_back('\0');
  return bytes;
}

std::string nestedLists(int levels) {
  // Root holding a list of lists of ... of one empty untyped list.
  std::string bytes = hexBytes("0A 00 00 09 00 00");
  // Starts at 1 because the innermost list is appended separately. For 3 levels this writes two
  // lists of one element each around it.
  for (int i = 1; i < levels; ++i) bytes += hexBytes("09 00 00 00 01");
  // Five zeros are the empty list's element tag and count; the sixth ends the root.
  bytes += hexBytes("00 00 00 00 00 00");
  return bytes;
}

TEST(NBTReaderTest, NestingStopsAtDepth64) {
  // With the root at depth 0, the 63rd nested compound is at depth 63, the last one allowed.
  EXPECT_TRUE(rootReads(nestedCompounds(63)));
  EXPECT_FALSE(rootReads(nestedCompounds(64)));
  // A plain number counts as a level as well: inside the compound at depth 63 it would be at depth
  // 64.
  EXPECT_FALSE(rootReads(nestedCompounds(63, hexBytes("01 00 00 05"))));
  EXPECT_TRUE(rootReads(nestedCompounds(62, hexBytes("01 00 00 05"))));
  EXPECT_TRUE(rootReads(nestedLists(63)));
  EXPECT_FALSE(rootReads(nestedLists(64)));
}

TEST(NBTReaderTest, DecodesModifiedUTF8) {
  struct Case {
    const char* name;
    const char* hex;
    const char* utf8;  // null: fails
    // Given explicitly because the text for C0 80 is itself a zero byte, which a search for the
    // terminator would take as empty.
    std::size_t length;
  };
  const Case cases[] = {
      {"U+0000 as C0 80", "C0 80", "\0", 1},
      {"raw zero", "00", nullptr, 0},
      {"supplementary pair", "ED A0 BD ED B8 80", "\xF0\x9F\x98\x80", 4},
      {"lone high surrogate", "ED A0 BD", nullptr, 0},
      {"high surrogate then letter", "ED A0 BD 41", nullptr, 0},
      {"lone low surrogate", "ED B8 80", nullptr, 0},
      {"four-byte form", "F0 9F 98 80", nullptr, 0},
      {"overlong two-byte", "C1 BF", nullptr, 0},
      {"overlong C0 other than 80", "C0 81", nullptr, 0},
      {"overlong three-byte", "E0 80 80", nullptr, 0},
      {"continuation as lead", "80", nullptr, 0},
      {"cut short", "C3", nullptr, 0},
      {"two-byte letter", "C3 A9", "\xC3\xA9", 2},
      {"three-byte letter", "E2 82 AC", "\xE2\x82\xAC", 3},
      {"empty", "", "", 0},
  };
  for (const Case& c : cases) {
    if (c.utf8 == nullptr) {
      EXPECT_THROW(decodeModifiedUTF8(hexBytes(c.hex)), MinecraftNBTError) << c.name;
    } else {
      EXPECT_EQ(decodeModifiedUTF8(hexBytes(c.hex)), std::string(c.utf8, c.length)) << c.name;
    }
  }
}

TEST(NBTReaderTest, StringEncodingFollowsTheByteOrder) {
  const std::string emojiUTF8 = hexBytes("04 00 F0 9F 98 80");
  // Little-endian text is standard UTF-8, so the four-byte form is valid here, while the same text
  // fails in the big-endian reader below.
  EXPECT_EQ(NBTReader(emojiUTF8, true).readString(), "\xF0\x9F\x98\x80");
  EXPECT_THROW(Reading("00 04 F0 9F 98 80", false).reader.readString(), MinecraftNBTError);
  // C0 80 is an overlong form in standard UTF-8, and the surrogate in the next line has no place
  // there either. The last check shows C0 80 accepted once the order is big-endian.
  EXPECT_THROW(Reading("02 00 C0 80", true).reader.readString(), MinecraftNBTError);
  EXPECT_THROW(Reading("03 00 ED A0 BD", true).reader.readString(), MinecraftNBTError);
  EXPECT_EQ(Reading("00 02 C0 80", false).reader.readString(), std::string(1, '\0'));
}

TEST(NBTReaderTest, FloatBitPatternsComeThroughUnchanged) {
  const JavaNBT nan = Reading("7F C0 00 01", false).reader.readPayload(5, 0);
  const float value = *nan.floatValue();
  std::uint32_t bits;
  // The bits are compared because a NaN is not equal to itself, so comparing the floats would fail
  // even for a correct read.
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, 0x7FC00001u);

  // Reversed, these bytes are 7FF0000000000001, a signalling NaN, whose quiet bit would change if
  // the value were converted on the way.
  const JavaNBT signalling = Reading("01 00 00 00 00 00 F0 7F", true).reader.readPayload(6, 0);
  const double real = *signalling.exactDoubleValue();
  std::uint64_t realBits;
  std::memcpy(&realBits, &real, sizeof realBits);
  EXPECT_EQ(realBits, 0x7FF0000000000001ull);
}

TEST(NBTReaderTest, LowLevelReadsCheckTheEnd) {
  Reading reading("01 02 03", false);
  NBTReader& reader = reading.reader;
  EXPECT_EQ(reader.readUInt16(), 0x0102);
  // One byte is left of the three, too few for a second 16-bit number.
  EXPECT_THROW(reader.readUInt16(), MinecraftNBTError);
  Reading bytesReading("01 02 03", false);
  NBTReader& bytes = bytesReading.reader;
  EXPECT_THROW(bytes.readBytes(-1), MinecraftNBTError);
  EXPECT_THROW(bytes.readBytes(4), MinecraftNBTError);
  // Succeeds after two failures because neither moved the offset: -1 is refused before any byte is
  // taken, and takeBytes stores the new offset only after a successful read.
  EXPECT_EQ(bytes.readBytes(3), hexBytes("01 02 03"));
  EXPECT_EQ(Reading("FF FF FF FE", false).reader.readInt32(), -2);
  EXPECT_EQ(Reading("FE FF FF FF FF FF FF FF", true).reader.readInt64(), -2);
}

}  // namespace
}  // namespace Tessaria
