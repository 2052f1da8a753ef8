/*
 * Pins the binary writer down in three ways: exact hex for small inputs, the kind of
 * MinecraftNBTError for refused ones, and a round trip through NBTReader for a larger tree.
 * Expected bytes are spelled out for big-endian and little-endian output, because the two differ
 * in text encoding as well as in number layout. Payload cases go through payloadHex, while roots
 * are encoded whole so that key order and the closing tag show.
 */
#include "nbt/nbt_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::hexBytes;
using TestingSupport::toHex;

// Yields the payload alone, without tag or name, so the text for a list starts with its element
// tag. A refusal by the writer passes through as an exception.
std::string payloadHex(const JavaNBT& value, bool littleEndian) {
  std::string out;
  NBTWriter::writePayload(value, out, littleEndian);
  return toHex(out);
}

TEST(NBTWriterTest, EncodesRootsWithSortedKeys) {
  // Tag 0A, a two-byte name length of zero, then the end tag 00. A zero length reads the same in
  // both byte orders.
  EXPECT_EQ(toHex(NBTWriter::encodeRoot({}, false)), "0A 00 00 00");
  EXPECT_EQ(toHex(NBTWriter::encodeRoot({}, true)), "0A 00 00 00");

  // Inserted as b, a, B but expected as B, a, b, since keys sort by byte value: 42, 61, 62. Each
  // entry is tag 01, a two-byte key length, the key and the value; only the length changes with
  // the byte order.
  JavaNBTCompound compound;
  compound.set("b", JavaNBT::ofByte(5));
  compound.set("a", JavaNBT::ofByte(6));
  compound.set("B", JavaNBT::ofByte(7));
  EXPECT_EQ(toHex(NBTWriter::encodeRoot(compound, false)),
            "0A 00 00 01 00 01 42 07 01 00 01 61 06 01 00 01 62 05 00");
  EXPECT_EQ(toHex(NBTWriter::encodeRoot(compound, true)),
            "0A 00 00 01 01 00 42 07 01 01 00 61 06 01 01 00 62 05 00");
}

TEST(NBTWriterTest, WritesPayloadsInBothByteOrders) {
  struct Case {
    const char* name;
    JavaNBT value;
    const char* big;
    const char* little;
  };
  // Strings differ by more than their length prefix. U+1F600 becomes the surrogates D83D and DE00
  // in big-endian output, three bytes each, so the prefix is 6; little-endian output keeps the
  // four UTF-8 bytes and a prefix of 4.
  const Case cases[] = {
      {"short", JavaNBT::ofShort(0x1234), "12 34", "34 12"},
      {"int", JavaNBT::ofInt(-2), "FF FF FF FE", "FE FF FF FF"},
      {"long", JavaNBT::ofLong(1), "00 00 00 00 00 00 00 01", "01 00 00 00 00 00 00 00"},
      {"float", JavaNBT::ofFloat(1.5f), "3F C0 00 00", "00 00 C0 3F"},
      {"double", JavaNBT::ofDouble(1.0), "3F F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 3F"},
      {"NaN float keeps its bits", JavaNBT::ofFloat(std::numeric_limits<float>::quiet_NaN()),
       "7F C0 00 00", "00 00 C0 7F"},
      {"byte array", JavaNBT::ofByteArray({1, 0xFF}), "00 00 00 02 01 FF", "02 00 00 00 01 FF"},
      {"empty list of strings", JavaNBT::ofList(NBTTag::string, {}), "08 00 00 00 00",
       "08 00 00 00 00"},
      {"empty untyped list", JavaNBT::ofList(NBTTag::end, {}), "00 00 00 00 00", "00 00 00 00 00"},
      {"empty list of ints", JavaNBT::ofList(NBTTag::int_, {}), "03 00 00 00 00", "03 00 00 00 00"},
      {"list of ints", JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1)}),
       "03 00 00 00 01 00 00 00 01", "03 01 00 00 00 01 00 00 00"},
      {"int array", JavaNBT::ofIntArray({1}), "00 00 00 01 00 00 00 01", "01 00 00 00 01 00 00 00"},
      {"long array", JavaNBT::ofLongArray({-1}), "00 00 00 01 FF FF FF FF FF FF FF FF",
       "01 00 00 00 FF FF FF FF FF FF FF FF"},
      {"string with U+1F600", JavaNBT::ofString("\xF0\x9F\x98\x80"), "00 06 ED A0 BD ED B8 80",
       "04 00 F0 9F 98 80"},
      {"string with U+0000", JavaNBT::ofString(std::string(1, '\0')), "00 02 C0 80", "01 00 00"},
  };
  for (const Case& c : cases) {
    // Comparing hex rather than values lets the NaN row work, as NaN is unequal to itself. The
    // name tells which row failed, and the loop goes on after a failure.
    EXPECT_EQ(payloadHex(c.value, false), c.big) << c.name;
    EXPECT_EQ(payloadHex(c.value, true), c.little) << c.name;
  }
}

TEST(NBTWriterTest, ModifiedUTF8) {
  EXPECT_EQ(encodeModifiedUTF8(""), "");
  // The explicit length 4 keeps the bytes after the embedded zero, where a plain literal would
  // end.
  EXPECT_EQ(toHex(encodeModifiedUTF8(std::string("a\0\xC3\xA9", 4))), "61 C0 80 C3 A9");
  EXPECT_EQ(toHex(encodeModifiedUTF8("\xE2\x82\xAC")), "E2 82 AC");
  EXPECT_THROW(encodeModifiedUTF8("\xFF"), MinecraftNBTError);
}

// False means the text was written or was refused with another kind of MinecraftNBTError.
bool throwsStringTooLong(const std::string& text, bool littleEndian) {
  try {
    std::string out;
    NBTWriter::writeString(text, out, littleEndian);
    return false;
  } catch (const MinecraftNBTError& error) {
    return error.isStringTooLong();
  }
}

TEST(NBTWriterTest, StringLimitCountsEncodedBytes) {
  // 65,535 is the largest value the two-byte length prefix can hold.
  EXPECT_FALSE(throwsStringTooLong(std::string(65535, 'a'), false));
  EXPECT_TRUE(throwsStringTooLong(std::string(65536, 'a'), false));
  EXPECT_TRUE(throwsStringTooLong(std::string(65536, 'a'), true));
  const std::string zeros(32768, '\0');
  EXPECT_TRUE(throwsStringTooLong(zeros, false));  // 65,536 bytes as C0 80 pairs
  EXPECT_FALSE(throwsStringTooLong(zeros, true));  // 32,768 bytes of UTF-8

  JavaNBTCompound compound;
  // Keys carry the same length prefix as string values, so the limit is checked for them too.
  compound.set(std::string(65536, 'k'), JavaNBT::ofByte(1));
  try {
    NBTWriter::encodeRoot(compound, false);
    ADD_FAILURE() << "an over-long key was written";
  } catch (const MinecraftNBTError& error) {
    EXPECT_TRUE(error.isStringTooLong());
  }
}

TEST(NBTWriterTest, RefusesListsItCannotWrite) {
  // The rows cover a wrong first element, a wrong element after a good one, an element under the
  // end tag, and unknown tags that are refused even for an empty list. C0 80 is valid only as
  // encoded output, not as input text.
  const JavaNBT refused[] = {
      JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofLong(1)}),
      JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofString("x")}),
      JavaNBT::ofList(NBTTag::end, {JavaNBT::ofInt(1)}),
      JavaNBT::ofList(std::uint8_t{13}, {}),
      JavaNBT::ofList(std::uint8_t{255}, {}),
      JavaNBT::ofString("\xC0\x80"),  // not UTF-8
  };
  for (const JavaNBT& value : refused) {
    for (const bool littleEndian : {false, true}) {
      // A fresh buffer for each attempt, since a failed write may leave bytes behind.
      std::string out;
      try {
        NBTWriter::writePayload(value, out, littleEndian);
        ADD_FAILURE() << "written: " << toHex(out);
      } catch (const MinecraftNBTError& error) {
        EXPECT_TRUE(error.isMalformed());
      }
    }
  }
}

// Holds all twelve value tags, mostly at extremes. The empty key and the infinity are legal here
// although the SNBT printer refuses both.
JavaNBTCompound sampleTree() {
  JavaNBTCompound inner;
  inner.set("caf\xC3\xA9", JavaNBT::ofString("\xF0\x9F\x98\x80 and \xE2\x82\xAC"));
  inner.set("zero", JavaNBT::ofString(std::string("a\0b", 3)));
  JavaNBTCompound root;
  root.set("byte", JavaNBT::ofByte(-128));
  root.set("short", JavaNBT::ofShort(-32768));
  root.set("int", JavaNBT::ofInt(INT32_MAX));
  root.set("long", JavaNBT::ofLong(INT64_MIN));
  // Negative zero compares equal to zero, so only the encoded sign bit can show its loss.
  root.set("float", JavaNBT::ofFloat(-0.0f));
  root.set("double", JavaNBT::ofDouble(std::numeric_limits<double>::infinity()));
  root.set("bytes", JavaNBT::ofByteArray({0, 0x80, 0xFF}));
  root.set("", JavaNBT::ofString(""));
  root.set("list", JavaNBT::ofList(NBTTag::compound,
                                   {JavaNBT::ofCompound(inner), JavaNBT::ofCompound({})}));
  root.set("nested",
           JavaNBT::ofList(NBTTag::list, {JavaNBT::ofList(NBTTag::end, {}),
                                          JavaNBT::ofList(NBTTag::byte, {JavaNBT::ofByte(1)})}));
  root.set("ints", JavaNBT::ofIntArray({INT32_MIN, 0}));
  root.set("longs", JavaNBT::ofLongArray({INT64_MAX}));
  return root;
}

TEST(NBTWriterTest, RoundTripsThroughTheReaderInBothByteOrders) {
  for (const bool littleEndian : {false, true}) {
    const std::string bytes = NBTWriter::encodeRoot(sampleTree(), littleEndian);
    const JavaNBTCompound read = NBTReader(bytes, littleEndian).readRootCompound();
    // The tree has no equality; the sorted encoding of both is the same bytes.
    EXPECT_EQ(NBTWriter::encodeRoot(read, littleEndian), bytes);
    // Equal bytes cannot reveal something already lost in the first encoding, so two delicate
    // values are read directly: text with an embedded zero and the element tag of an empty list.
    EXPECT_EQ(*(*read.find("list")->listValue())[0].compoundValue()->stringValue("zero"),
              std::string("a\0b", 3));
    EXPECT_EQ((*read.find("nested")->listValue())[0].listElementTag(), 0);
  }
}

}  // namespace
}  // namespace Tessaria
