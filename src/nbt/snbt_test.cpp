/*
 * Pins down both directions of the SNBT code: exact printed text, the refusals of the printer, and
 * how the parser reads or rejects literal input. Printer cases compare strings directly, while
 * round trips run a tree through snbtText and parseSNBT and compare the encoded bytes of both
 * trees. Parser cases mostly go through two helpers, one that wraps a bare word in a root compound
 * and hands back its value, and one that folds a parse into an outcome. The cases sit in tables,
 * and each check prints its input on failure. The tests share no state, so they can run in any
 * order.
 */
#include "nbt/snbt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "nbt/nbt_test_support.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

using namespace std::string_literals;

// Builds the form in which a mixed list keeps an element: a compound whose single entry has the
// empty key. A list of tag 10 made of these prints the bare values, so wrappers of 1b and "a" come
// out as [1b,"a"].
JavaNBT wrapper(JavaNBT value) {
  JavaNBTCompound compound;
  compound.set("", std::move(value));
  return JavaNBT::ofCompound(std::move(compound));
}

// Comparing encoded bytes is stricter than comparing numbers: 0.0 and -0.0 are equal as values but
// differ in their bits, and list element tags count too. The anonymous namespace keeps this
// function apart from the one of the same name in snbt_round_trip_test.cpp.
std::string sortedBytes(const JavaNBTCompound& compound) {
  return NBTWriter::encodeRoot(compound, false);
}

// The word is pasted in unquoted, so the parser has to classify it itself. The result is returned
// by value because the root it was found in ends with this call.
JavaNBT valueOf(const std::string& word) {
  JavaNBTCompound root = parseSNBT("{v:" + word + "}");
  return *root.find("v");
}

// Keeps the two kinds of parser error apart: a fault in the text, and a number-like word in a form
// that is not accepted.
enum class Outcome { reads, malformed, unsupported };

// Only the outcome matters here, so the parsed tree is dropped. An exception of another type is
// not caught and fails the calling test.
Outcome parseOutcome(const std::string& text) {
  try {
    parseSNBT(text);
    return Outcome::reads;
  } catch (const MinecraftNBTError& error) {
    return error.isUnsupported() ? Outcome::unsupported : Outcome::malformed;
  }
}

TEST(SNBTPrinterTest, PrintsEveryCase) {
  // Keys go in as d, c, b, a, so the expected a, b, c, d order can only come from sorting in the
  // printer.
  JavaNBTCompound compound;
  compound.set("d", JavaNBT::ofString("x\"y"));
  // A list of longs and an int array look alike but print differently: the list puts a suffix on
  // each element, the array has its type letter up front.
  compound.set("c", JavaNBT::ofList(NBTTag::long_, {JavaNBT::ofLong(1), JavaNBT::ofLong(2)}));
  compound.set("b", JavaNBT::ofIntArray({1, 2}));
  compound.set("a", JavaNBT::ofByte(1));
  EXPECT_EQ(snbtText(compound), R"({"a":1b,"b":[I;1,2],"c":[1L,2L],"d":"x\"y"})");

  struct Case {
    const char* name;
    JavaNBT value;
    const char* text;
  };
  const Case cases[] = {
      {"byte -1", JavaNBT::ofByte(-1), "-1b"},
      {"short", JavaNBT::ofShort(-300), "-300s"},
      {"int", JavaNBT::ofInt(7), "7"},
      {"long", JavaNBT::ofLong(INT64_MIN), "-9223372036854775808L"},
      {"double 1.0", JavaNBT::ofDouble(1.0), "1.0d"},
      {"float 0.1", JavaNBT::ofFloat(0.1f), "0.1f"},
      {"float 2.5", JavaNBT::ofFloat(2.5f), "2.5f"},
      {"double 1e20", JavaNBT::ofDouble(1e20), "1e+20d"},
      {"double -0", JavaNBT::ofDouble(-0.0), "-0.0d"},
      {"byte array", JavaNBT::ofByteArray({1, 0xFF}), "[B;1b,-1b]"},
      {"long array", JavaNBT::ofLongArray({1, -2}), "[L;1L,-2L]"},
      {"empty int array", JavaNBT::ofIntArray({}), "[I;]"},
      {"empty list of strings", JavaNBT::ofList(NBTTag::string, {}), "[]"},
      {"mixed list",
       JavaNBT::ofList(NBTTag::compound,
                       {wrapper(JavaNBT::ofByte(1)), wrapper(JavaNBT::ofString("a"))}),
       R"([1b,"a"])"},
      {"line feed", JavaNBT::ofString("\n"), R"("\u000a")"},
      {"escapes", JavaNBT::ofString("\\'\x1F\x7F\xC3\xA9"), "\"\\\\'\\u001f\x7F\xC3\xA9\""},
      {"nested compound",
       JavaNBT::ofCompound(*JavaNBTCompound::fromEntries({{"k", JavaNBT::ofCompound({})}})),
       R"({"k":{}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(snbtText(c.value), c.text) << c.name;

  // Bytes are read as signed: 0x80 is 128, and 128 - 256 gives -128b.
  EXPECT_EQ(snbtByteArrayElements(std::vector<std::uint8_t>{0x80, 0}),
            (std::vector<std::string>{"-128b", "0b"}));
  EXPECT_EQ(snbtQuotedString("a\"b"), R"("a\"b")");
}

TEST(SNBTPrinterTest, RefusesWhatTextCannotCarry) {
  JavaNBTCompound emptyKey;
  emptyKey.set("", JavaNBT::ofInt(1));
  // The list holding a NaN shows that the refusal also reaches values below the top level.
  const JavaNBT refused[] = {
      JavaNBT::ofFloat(std::numeric_limits<float>::quiet_NaN()),
      JavaNBT::ofDouble(std::numeric_limits<double>::infinity()),
      JavaNBT::ofDouble(-std::numeric_limits<double>::infinity()),
      JavaNBT::ofCompound(emptyKey),
      JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofFloat(NAN)}),
      JavaNBT::ofString("\xC0\x80"),  // not UTF-8, which no parse would read back
  };
  for (const JavaNBT& value : refused) {
    try {
      snbtText(value);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining values
      // are still tried.
      ADD_FAILURE() << "printed";
    } catch (const MinecraftNBTError& error) {
      EXPECT_TRUE(error.isMalformed());
    }
  }
}

TEST(SNBTRoundTripTest, PrintedTextParsesBack) {
  JavaNBTCompound root;
  root.set("mixed", JavaNBT::ofList(NBTTag::compound, {wrapper(JavaNBT::ofByte(1)),
                                                       wrapper(JavaNBT::ofString("a"))}));
  // The edges of binary32: the largest finite value, the smallest subnormal and negative zero.
  // Each must print with enough digits to read back to the same bits.
  root.set("floats",
           JavaNBT::ofList(NBTTag::float_, {JavaNBT::ofFloat(0.1f), JavaNBT::ofFloat(3.4028235e38f),
                                            JavaNBT::ofFloat(1e-45f), JavaNBT::ofFloat(-0.0f)}));
  root.set("doubles",
           JavaNBT::ofList(NBTTag::double_, {JavaNBT::ofDouble(0.1), JavaNBT::ofDouble(1e-320),
                                             JavaNBT::ofDouble(1.7976931348623157e308)}));
  // The s suffix makes this a std::string of full length. As a plain C string the text would end
  // at the \0 after "tab".
  root.set("text", JavaNBT::ofString("line\nquote\"back\\slash\ttab\0end \xF0\x9F\x98\x80"s));
  root.set("caf\xC3\xA9", JavaNBT::ofByteArray({0x80, 0x7F}));
  root.set("longs", JavaNBT::ofLongArray({INT64_MIN, INT64_MAX}));
  // The argument is built before set runs, so the nested compound holds the six earlier entries
  // and not itself.
  root.set("compounds", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(root)}));
  const JavaNBTCompound parsed = parseSNBT(snbtText(root));
  EXPECT_EQ(sortedBytes(parsed), sortedBytes(root));

  // Wrappers that all hold one tag print as a plain list and come back as that list.
  JavaNBTCompound wrapped;
  // No byte comparison here, since the tree does change: element tag 10 goes in and tag 1 comes
  // back. Wrappers survive a round trip only when their values differ in tag.
  wrapped.set("l", JavaNBT::ofList(NBTTag::compound,
                                   {wrapper(JavaNBT::ofByte(1)), wrapper(JavaNBT::ofByte(2))}));
  EXPECT_EQ(snbtText(wrapped), R"({"l":[1b,2b]})");
  EXPECT_EQ(parseSNBT(snbtText(wrapped)).find("l")->listElementTag(), 1);

  JavaNBTCompound emptyList;
  emptyList.set("l", JavaNBT::ofList(NBTTag::string, {}));
  // The printed [] carries no type, so tag 8 comes back as 0, the tag of an untyped empty list.
  EXPECT_EQ(parseSNBT(snbtText(emptyList)).find("l")->listElementTag(), 0);
}

TEST(SNBTParserTest, ClassifiesWords) {
  struct Case {
    const char* word;
    NBTTag tag;
    double value;
  };
  // Leading zeros are fine before a suffix (007b), though the next test refuses a bare 05. A value
  // too small for its type reads as zero, as 1e-400d does. A point or an exponent without a suffix
  // makes a double.
  const Case cases[] = {
      {"1b", NBTTag::byte, 1},
      {"1B", NBTTag::byte, 1},
      {"TRUE", NBTTag::byte, 1},
      {"false", NBTTag::byte, 0},
      {"2s", NBTTag::short_, 2},
      {"3l", NBTTag::long_, 3},
      {"3L", NBTTag::long_, 3},
      {"4.5f", NBTTag::float_, 4.5},
      {"4.5F", NBTTag::float_, 4.5},
      {"6d", NBTTag::double_, 6},
      {"7", NBTTag::int_, 7},
      {"7.0", NBTTag::double_, 7},
      {"1e5", NBTTag::double_, 1e5},
      {".5", NBTTag::double_, 0.5},
      {"007b", NBTTag::byte, 7},
      {"-128b", NBTTag::byte, -128},
      {"+5s", NBTTag::short_, 5},
      {"-0", NBTTag::int_, 0},
      {"-2147483648", NBTTag::int_, -2147483648.0},
      {"5.", NBTTag::double_, 5},
      {"1e-400d", NBTTag::double_, 0},
      {"1e-50f", NBTTag::float_, 0},
      {"-.5e1f", NBTTag::float_, -5},
      {"9223372036854775807l", NBTTag::long_, 9223372036854775807.0},
  };
  for (const Case& c : cases) {
    const JavaNBT value = valueOf(c.word);
    EXPECT_EQ(value.tag(), c.tag) << c.word;
    // Everything is compared as double, so 9223372036854775807 is rounded to 2^63 on both sides.
    // Negative zero equals zero here, which is why its sign gets a check of its own below.
    EXPECT_EQ(value.doubleValue(), c.value) << c.word;
  }
  EXPECT_EQ(*valueOf("abc").stringValue(), "abc");
  // A suffix letter without digits is an ordinary string, as is a point that no digit follows.
  EXPECT_EQ(*valueOf("b").stringValue(), "b");
  EXPECT_EQ(*valueOf("inf").stringValue(), "inf");
  EXPECT_EQ(*valueOf(".x").stringValue(), ".x");
  EXPECT_EQ(valueOf("0.1f").floatValue(), 0.1f);  // rounded once, to binary32
  EXPECT_TRUE(std::signbit(*valueOf("-0.0d").exactDoubleValue()));
}

TEST(SNBTParserTest, RejectsBadNumbers) {
  struct Case {
    const char* word;
    Outcome outcome;
  };
  // A readable number that does not fit its type is malformed: 128b is one past 127, and
  // 2147483648 is not widened to a long. 1e39f would fit a double but is held to the float range.
  // A leading sign is enough to make a word look numeric, so -abc is unsupported and not a string.
  const Case cases[] = {
      {"128b", Outcome::malformed},    {"2147483648", Outcome::malformed},
      {"1.5b", Outcome::malformed},    {"1e2s", Outcome::malformed},
      {"300b", Outcome::malformed},    {"1e999d", Outcome::malformed},
      {"1e39f", Outcome::malformed},   {"9223372036854775808L", Outcome::malformed},
      {"1e5e5", Outcome::malformed},   {"05", Outcome::unsupported},
      {"00", Outcome::unsupported},    {"0x10", Outcome::unsupported},
      {"1_000", Outcome::unsupported}, {"-abc", Outcome::unsupported},
      {"1e", Outcome::unsupported},    {"+", Outcome::unsupported},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOutcome(std::string("{v:") + c.word + "}"), c.outcome) << c.word;
  }
  // The loop has already shown that 05 is refused as unsupported; this looks at the message key
  // and the German text that the error carries.
  try {
    parseSNBT("{v:05}");
  } catch (const MinecraftNBTError& error) {
    EXPECT_EQ(error.key(), "worldError.nbt.number");
    EXPECT_EQ(error.errorDescription("de"),
              "Dieses SNBT-Zahlenformat wird nicht unterst\xC3\xBCtzt. Bitte Dezimalzahlen mit "
              "Suffix b/s/L/f/d oder ein Blockarchiv verwenden.");
  }
}

TEST(SNBTParserTest, Syntax) {
  struct Case {
    const char* text;
    Outcome outcome;
  };
  const Case cases[] = {
      {"{a:1,}", Outcome::reads},
      {"{a:1 b:2}", Outcome::malformed},
      {"{'k':\"v\"}", Outcome::reads},
      {"{\"\":1}", Outcome::malformed},
      {"{:1}", Outcome::malformed},
      {"{a:1,a:2}", Outcome::malformed},
      {"{a 1}", Outcome::malformed},
      {"{a:}", Outcome::malformed},
      {"{a:1,,}", Outcome::malformed},
      {"[1,2]", Outcome::malformed},
      {"\"x\"", Outcome::malformed},
      {"{a:1}  \n", Outcome::reads},
      {"{a:1} x", Outcome::malformed},
      {"", Outcome::malformed},
      {"{", Outcome::malformed},
      {"{a:[1,2,]}", Outcome::reads},
      {"{a:[1 2]}", Outcome::malformed},
      {"{a:[B;1b,true]}", Outcome::reads},
      {"{a:[B;1,2]}", Outcome::malformed},
      {"{a:[L;1,2]}", Outcome::malformed},
      {"{a:[L;1L,2L]}", Outcome::reads},
      {"{a:[I;]}", Outcome::reads},
      {"{a:[ B;1b]}", Outcome::reads},
      {"{a:[B ;1b]}", Outcome::malformed},
      {"{a:minecraft:stone}", Outcome::malformed},
      {"{a:\"minecraft:stone\"}", Outcome::reads},
      {"{a:caf\xC3\xA9}", Outcome::malformed},
      {"{a:\"unclosed}", Outcome::malformed},
      {"{a:\"bad \\q escape\"}", Outcome::malformed},
      {"{a:\"\\u12\"}", Outcome::malformed},
      {"{a:\"\\u12g4\"}", Outcome::malformed},
      {"{a:\"\\udc00\"}", Outcome::malformed},
      {"{a:\"\\ud83d\"}", Outcome::malformed},
      {"{a:\"\\ud83dx\"}", Outcome::malformed},
      {"{a:\"end\\", Outcome::malformed},
      {"{a:\"\xFF\"}", Outcome::malformed},           // not UTF-8
      {"\xC2\xA0{a:1}\xE2\x80\x83", Outcome::reads},  // no-break space and em space
  };
  for (const Case& c : cases) EXPECT_EQ(parseOutcome(c.text), c.outcome) << c.text;
}

// In c only the 2 is wrapped; the compound {a:1} stays as it is. In s the B has no semicolon after
// it, so it is a string in a list and not an array header.
TEST(SNBTParserTest, ListsAndArrays) {
  const JavaNBTCompound root = parseSNBT(
      "{b:[B;1b,true],i:[I;],e:[],m:[1,\"s\"],c:[{a:1},2],same:[1s,2s],l:[ B;1b], s:[B]}");
  EXPECT_EQ(TestingSupport::toVector(root.find("b")->byteArrayValue()),
            (std::vector<std::uint8_t>{1, 1}));
  EXPECT_TRUE(root.find("i")->intArrayValue()->empty());
  EXPECT_EQ(root.find("e")->listElementTag(), 0);

  const JavaNBT& mixed = *root.find("m");
  EXPECT_EQ(mixed.listElementTag(), 10);
  EXPECT_EQ((*mixed.listValue())[0].compoundValue()->find("")->intValue(), 1);
  EXPECT_EQ(*(*mixed.listValue())[1].compoundValue()->find("")->stringValue(), "s");

  const JavaNBT& withCompound = *root.find("c");
  EXPECT_EQ((*withCompound.listValue())[0].compoundValue()->intValue("a"), 1);
  EXPECT_EQ((*withCompound.listValue())[1].compoundValue()->intValue(""), 2);

  EXPECT_EQ(root.find("same")->listElementTag(), 2);
  EXPECT_EQ(root.find("l")->byteArrayValue()->size(), 1u);
  EXPECT_EQ(*(*root.find("s")->listValue())[0].stringValue(), "B");
}

// The pair in d joins to one scalar: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in
// UTF-8. Hexadecimal digits may be upper case, although the printer writes lower case.
TEST(SNBTParserTest, StringsAndEscapes) {
  const JavaNBTCompound root = parseSNBT(
      "{a:\"\\n\",b:\"\\u000A\",c:'it\"s',d:\"\\ud83d\\ude00\",e:\"\\u0000\",f:"
      "\"\\b\\f\\r\\t\\\\\\'\"}");
  EXPECT_EQ(*root.stringValue("a"), "\n");
  EXPECT_EQ(*root.stringValue("b"), "\n");
  EXPECT_EQ(*root.stringValue("c"), "it\"s");
  EXPECT_EQ(*root.stringValue("d"), "\xF0\x9F\x98\x80");
  // Built by count, because a literal "\0" compared as a C string would be empty.
  EXPECT_EQ(*root.stringValue("e"), std::string(1, '\0'));
  EXPECT_EQ(*root.stringValue("f"), "\b\f\r\t\\'");
}

// The literal with the marked comma is split in two because a hexadecimal escape takes every hex
// digit that follows: \x81b would be read as one escape.
TEST(SNBTParserTest, WalksGraphemeClusters) {
  // A closing quote that carries a combining acute is no quote: the string runs on.
  const JavaNBTCompound quoted = parseSNBT("{a:\"x\"\xCC\x81\"}");
  EXPECT_EQ(*quoted.stringValue("a"), "x\"\xCC\x81");
  // A comma with a combining mark is no separator, and no word character either.
  EXPECT_EQ(parseOutcome("{a:1,\xCC\x81"
                         "b:2}"),
            Outcome::malformed);
  // CR LF is one white-space character.
  EXPECT_EQ(parseOutcome("{a:1,\r\nb:2}\r\n"), Outcome::reads);
  // A backslash that carries a mark is taken as it is.
  EXPECT_EQ(*parseSNBT("{a:\"\\\xCC\x81\"}").stringValue("a"), "\\\xCC\x81");
  // Keys under canonical equivalence are the same key.
  EXPECT_EQ(parseOutcome("{\"caf\xC3\xA9\":1,\"cafe\xCC\x81\":2}"), Outcome::malformed);
}

// nestedLists(2, "1") gives {a:[[1]]}.
std::string nestedLists(int levels, const std::string& innermost = "") {
  return "{a:" + std::string(static_cast<std::size_t>(levels), '[') + innermost +
         std::string(static_cast<std::size_t>(levels), ']') + "}";
}

// The root compound is depth 0, so list number n sits at depth n and the 63rd is the last one
// allowed. A scalar takes a level too: inside 63 lists it would be at depth 64 and is refused,
// inside 62 it is at 63 and reads.
TEST(SNBTParserTest, NestingStopsAtDepth64) {
  EXPECT_EQ(parseOutcome(nestedLists(63)), Outcome::reads);
  EXPECT_EQ(parseOutcome(nestedLists(64)), Outcome::malformed);
  EXPECT_EQ(parseOutcome(nestedLists(63, "1")), Outcome::malformed);
  EXPECT_EQ(parseOutcome(nestedLists(62, "1")), Outcome::reads);
  EXPECT_EQ(parseOutcome(std::string(100000, '[')), Outcome::malformed);
}

// {a:"xx...x"} with `length` x's.
std::string compoundWithText(std::size_t length) {
  std::string text = "{a:\"";
  text.append(length, 'x');
  text.append("\"}");
  return text;
}

// The frame {a:""} adds 6 bytes to the x's, so the two texts are maxSNBTBytes - 1 and maxSNBTBytes
// + 1 bytes long. Both are well formed, which leaves the size as the only ground for refusing the
// second.
TEST(SNBTParserTest, RefusesTextOver16MiB) {
  std::string text = compoundWithText(maxSNBTBytes - 7);
  EXPECT_EQ(text.size(), maxSNBTBytes - 1);
  EXPECT_EQ(parseOutcome(text), Outcome::reads);
  text = compoundWithText(maxSNBTBytes - 5);
  EXPECT_EQ(parseOutcome(text), Outcome::malformed);
}

}  // namespace
}  // namespace Tessaria
