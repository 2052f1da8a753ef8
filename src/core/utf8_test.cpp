/*
 * Checks the strict UTF-8 helpers at the edges of each sequence length: validation, decoding and
 * encoding, repair, and the control-character checks. Inputs are spelled as byte escapes, so
 * malformed sequences reach the functions unchanged.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

TEST(UTF8Test, ValidatesStrictly) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  // The last long case passes isValidUTF8's eight-byte step on "abcdefgh"; the two bytes left are
  // fewer than the three that lead E2 asks for, so validUTF8Length returns 0.
  const Case cases[] = {
      {"", true},
      {"plain ascii, longer than eight bytes", true},
      {"gr\xC3\xBC\xC3\x9F", true},                  // two-byte forms
      {"\xE2\x82\xAC", true},                        // U+20AC
      {"\xF0\x9F\x98\x80 after eight bytes", true},  // U+1F600
      {"\xF4\x8F\xBF\xBF", true},                    // U+10FFFF
      {"\x80", false},                               // stray continuation
      {"\xC0\xAF", false},                           // overlong "/"
      {"\xC1\xBF", false},                           // overlong
      {"\xE0\x9F\xBF", false},                       // overlong three-byte form
      {"\xED\xA0\x80", false},                       // U+D800
      {"\xF0\x8F\xBF\xBF", false},                   // overlong four-byte form
      {"\xF4\x90\x80\x80", false},                   // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"abcdefgh\xE2\x82", false},  // cut by the end after a fast ASCII word
      {"\xC3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(UTF8Test, DecodesAndEncodesScalars) {
  // One scalar of each length, 1 to 4 bytes, takes every branch of the decoder and the encoder.
  const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::size_t at = 0;
  std::u32string scalars;
  while (at < text.size()) {
    const std::optional<char32_t> scalar = nextUTF8Scalar(text, at);
    // A failed decode leaves `at` unmoved, so the loop must stop here or it would never end.
    ASSERT_TRUE(scalar);
    scalars.push_back(*scalar);
  }
  EXPECT_EQ(scalars, (std::u32string{U'a', 0xFC, 0x20AC, 0x1F600}));
  std::string written;
  for (const char32_t scalar : scalars) appendUTF8(written, scalar);
  EXPECT_EQ(written, text);
  // Values at the edges of the length steps: 1 + 2 + 3 + 4 = 10.
  EXPECT_EQ(utf8Length(0x7F) + utf8Length(0x80) + utf8Length(0xFFFF) + utf8Length(0x10000), 10u);

  std::size_t stuck = 1;
  EXPECT_FALSE(nextUTF8Scalar("a\xFF", stuck));
  EXPECT_EQ(stuck, 1u);
}

TEST(UTF8Test, RepairsEachBadByte) {
  // FF gives one replacement, and the cut E2 80 gives one for each of its two bytes.
  EXPECT_EQ(repairedUTF8("a\xffz\xe2\x80"), "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(repairedUTF8("ok \xC3\xBC"), "ok \xC3\xBC");
}

TEST(UTF8Test, FindsControlCharacters) {
  // The explicit length keeps the NUL and the "b"; a plain literal would end after "a".
  EXPECT_TRUE(containsASCIIControl(std::string_view("a\0b", 3)));
  EXPECT_TRUE(containsASCIIControl("del\x7F"));
  // C2 85 is NEL, a C1 control: both bytes are above 7F, so the ASCII check passes over it and
  // startsC1Control finds it.
  EXPECT_FALSE(containsASCIIControl("tab-free text \xC2\x85"));
  EXPECT_TRUE(startsC1Control("\xC2\x85", 0));
  EXPECT_FALSE(startsC1Control("\xC2\xA0", 0));  // no-break space
  // The size check comes before the second byte is read, so a lone C2 is simply no match.
  EXPECT_FALSE(startsC1Control("\xC2", 0));
  EXPECT_TRUE(startsLineSeparator("x\xE2\x80\xA9", 1));
  EXPECT_FALSE(startsLineSeparator("\xE2\x80", 0));

  EXPECT_TRUE(isPlainText("Grüße, 世界"));
  EXPECT_FALSE(isPlainText("line\nfeed"));
  EXPECT_TRUE(isPlainText("line\nfeed", true));
  // The flag exempts U+000A alone; a tab is still a control character.
  EXPECT_FALSE(isPlainText("tab\there", true));
  EXPECT_FALSE(
      isPlainText("soft\xC2\xAD"
                  "hyphen"));                 // U+00AD is a format character
  EXPECT_FALSE(isPlainText("\xE2\x80\x8B"));  // zero width space (Cf)
  EXPECT_FALSE(isPlainText("bad \xFF"));
}

}  // namespace
}  // namespace Tessaria
