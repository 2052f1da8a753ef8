// The glTF documents' JSON reader against texts of every kind: what it reads matches the
// program's other JSON reader value for value, what that reader refuses it refuses too, and its
// budgets of bytes, nesting and values hold.
#include "importers/scene/gltf_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Tessaria::GLTFJSON {
namespace {

using Reason = ParseError::Reason;

// The nesting limit of 128 is exactly the depth of the deepest text that
// ReadsWhatTheOtherReaderReads expects to be read, so a lower value makes that test fail. The
// other two limits, 1048576 bytes and as many values, lie far above the texts used with them, so a
// refusal under these limits points at the syntax.
constexpr Limits roomy{1 << 20, 128, 1 << 20};

// The reason the text is refused for, or none.
std::optional<Reason> refusal(std::string_view text, const Limits& limits = roomy) {
  // Only ParseError is turned into a reason; any other exception leaves the function and fails the
  // calling test.
  try {
    Document::parse(text, limits);
    return std::nullopt;
  } catch (const ParseError& error) {
    return error.reason;
  }
}

TEST(GLTFJSON, ReadsWhatTheOtherReaderReads) {
  // 128 arrays inside each other stand right at the limit of `roomy`, which shows that the limit
  // itself is still allowed.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  const char* const texts[] = {
      R"({"a":1})",
      " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } , \"c\" : [ ] } \n",
      "\xEF\xBB\xBF{\"bom\":true}",
      R"({"a":1,"b":2,"a":3})",
      R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20ac", "\ud83d\ude00", "\u0000x", "\u001f"])",
      "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"]",
      R"({"\u0050OSITION":0,"":1})",
      "[0,-0,7,-12,9223372036854775807,-9223372036854775808,9223372036854775808]",
      "[18446744073709551615,18446744073709551616,-9223372036854775809]",
      "[0.5,-1.5E+3,1e2,1E-2,100.0,1e15,1e14,123456789012345.5,1e-5,0.0001,2.5e-310]",
      "[1e-400,-1e-400,0e999,0.0000e-99999999999999999999]",
      "[true,false,null,[null],{\"x\":[{}]}]",
      R"("just a string")",
      "42",
      "null",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Document document = Document::parse(text, roomy);
    // Comparing the dumps covers kinds, values and structure at once. Both writers put members in
    // name order and keep the last of a repeated name, so {"a":1,"b":2,"a":3} comes out as
    // {"a":3,"b":2} on both sides.
    EXPECT_EQ(document.root().dump(), nlohmann::json::parse(text).dump());
  }
  EXPECT_EQ(Document::parse(deep, roomy).root().dump(), nlohmann::json::parse(deep).dump());
  // A NUL byte after the value ends the text (GLB writers pad with NULs); before it, it is none.
  const std::string padded[] = {std::string("{\"a\":1}\0\0\0", 10),
                                std::string("4103\0e[]", 8)};
  // Explicit lengths keep the NUL bytes in these strings. The second text reads as the number
  // 4103, though the e[] behind the NUL would be malformed on its own.
  for (const std::string& text : padded) {
    EXPECT_EQ(Document::parse(text, roomy).root().dump(), nlohmann::json::parse(text).dump());
  }
  EXPECT_EQ(refusal(std::string("\0{}", 3)), Reason::syntax);
  // The array is still open when the NUL is reached, so the bracket behind it doesn't count.
  EXPECT_EQ(refusal(std::string("[1\0]", 4)), Reason::syntax);
}

TEST(GLTFJSON, RefusesMalformedTextsAsTheOtherReaderDoes) {
  // E2 opens a three-byte sequence, but the closing quote stands where its third byte belongs.
  const std::string truncatedUTF8 = "[\"\xE2\x82\"]";
  // The NUL is appended as a single char because a literal holding it would be cut off there on
  // conversion to std::string.
  const std::string nul = std::string("[\"a") + '\0' + "\"]";
  const std::string texts[] = {
      "",
      "   ",
      "{",
      R"({"a":1)",
      R"({"a":)",
      R"(["abc)",
      R"(["abc\)",
      R"({"a":1,})",
      "[1,]",
      "[,1]",
      "[1 2]",
      R"({"a" 1})",
      R"({"a":1 "b":2})",
      "{a:1}",
      "{1:1}",
      "['a']",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[1e]",
      "[1e+]",
      "[-]",
      "[0x10]",
      "[NaN]",
      "[Infinity]",
      "[-Infinity]",
      "[1e400]",
      "[-1e400]",
      "[123456789e999999999999999]",
      "[tru]",
      "[nul]",
      "[True]",
      R"(["\x"])",
      R"(["\u12"])",
      R"(["\u12G4"])",
      R"(["\U0041"])",
      R"(["\ud800"])",
      R"(["\udc00"])",
      R"(["\ud800\u0041"])",
      R"(["\ud800\ud800"])",
      R"(["\ud800x"])",
      "[\"a\tb\"]",
      nul,
      "[\"\xC0\x80\"]",
      "[\"\xC1\xBF\"]",
      "[\"\xE0\x80\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xF5\x80\x80\x80\"]",
      "[\"\x80\"]",
      "[\"\xFF\"]",
      truncatedUTF8,
      "{} x",
      "{} {}",
      "[]]",
      "[}",
      "{]",
      "\xEF\xBB{}",
      "/* comment */ {}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The reason must be syntax, not just any refusal. Numbers beyond the range of a double count
    // as syntax too: 1e400 is refused here, while 1e-400 is read in the test above.
    EXPECT_EQ(refusal(text), Reason::syntax);
    EXPECT_FALSE(Document::accepts(text));
    EXPECT_FALSE(nlohmann::json::accept(text));
  }
}

TEST(GLTFJSON, BudgetsOfBytesNestingAndValuesHold) {
  struct Case {
    std::string text;
    Limits limits;
    std::optional<Reason> reason;
  };
  // Gives `depth` empty arrays inside each other: nested(2) is [[]]. Cutting the text short leaves
  // arrays open, so the first 5 characters of nested(3) are [[[]], one closing bracket short.
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  // 1000 empty strings and the array around them make 1001 values in 3001 bytes, so of the budgets
  // below only the one for values can be passed.
  std::string strings = "[";
  for (int i = 0; i < 1000; ++i) strings += i == 0 ? "\"\"" : ",\"\"";
  strings += "]";
  // Limits are listed as bytes, depth, values, and most come in pairs just at and just over a
  // limit. [1,2,3] takes 7 bytes and 4 values, the array included, so one trailing space is
  // already too large.
  const Case cases[] = {
      {"[1,2,3]", {7, 4, 4}, std::nullopt},
      {"[1,2,3] ", {7, 4, 4}, Reason::tooLarge},
      {nested(4), {100, 4, 100}, std::nullopt},
      {nested(5), {100, 4, 100}, Reason::tooDeep},
      {R"({"a":{"b":{"c":{"d":{}}}}})", {100, 4, 100}, Reason::tooDeep},
      {R"({"a":{"b":{"c":{"d":1}}}})", {100, 4, 100}, std::nullopt},
      // Keys count as values: 1 object, 2 keys, 2 values.
      {R"({"a":1,"b":2})", {100, 4, 5}, std::nullopt},
      {R"({"a":1,"b":2})", {100, 4, 4}, Reason::tooManyValues},
      {strings, {1 << 20, 4, 1001}, std::nullopt},
      {strings, {1 << 20, 4, 1000}, Reason::tooManyValues},
      // A budget passed before the text turns out malformed is what is reported.
      {nested(6).substr(0, 8), {100, 4, 100}, Reason::tooDeep},
      {nested(3).substr(0, 5), {100, 4, 100}, Reason::syntax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // An empty optional equals only another empty one, so the same check covers texts that must be
    // read and texts that must be refused.
    EXPECT_EQ(refusal(c.text, c.limits), c.reason);
  }
  // Without budgets, any depth is JSON.
  EXPECT_TRUE(Document::accepts(nested(100'000)));
  // Without its first bracket the text opens 99999 arrays and closes 100000, so the fault shows
  // only at the very last byte.
  EXPECT_FALSE(Document::accepts(nested(100'000).substr(1)));
}

TEST(GLTFJSON, AnswersLookUpsAndNamesWhereReadingStopped) {
  const Document document = Document::parse(
      R"({"list":[10,{"k":"v"},2.5,-3,18446744073709551615],"k\u00e9y":"a\nb","dup":1,"dup":"x"})",
      roomy);
  // The reference points into the values owned by `document`, which must stay alive for all the
  // checks below.
  const Value& root = document.root();
  ASSERT_TRUE(root.isObject());
  // A repeated name is counted each time: list, the accented key, and dup twice.
  EXPECT_EQ(root.size(), 4u);
  const Value* list = root.find("list");
  ASSERT_NE(list, nullptr);
  // Indexing does no range check, so the test has to stop here if the size is wrong.
  ASSERT_EQ(list->size(), 5u);
  EXPECT_EQ((*list)[0].integer(), 10);
  EXPECT_EQ((*list)[1].find("k")->string(), "v");
  EXPECT_EQ((*list)[1].find("missing"), nullptr);
  EXPECT_EQ((*list)[0].find("k"), nullptr);
  EXPECT_EQ((*list)[2].number(), 2.5);
  EXPECT_EQ((*list)[3].kind(), Kind::integer);
  EXPECT_EQ((*list)[4].kind(), Kind::unsignedInteger);
  EXPECT_EQ((*list)[4].unsignedInteger(), 18446744073709551615u);
  EXPECT_EQ(root.find("k\xC3\xA9y")->string(), "a\nb");
  EXPECT_EQ(root.find("dup")->string(), "x");
  EXPECT_EQ(root.find("list")->find("x"), nullptr);
  EXPECT_TRUE(Value::emptyArray().isArray());
  EXPECT_EQ(Value::emptyArray().begin(), Value::emptyArray().end());

  // Offsets count bytes from 0. In [1,] the bracket at 3 stands where a value is due; the lone
  // surrogate is noticed at the quote after it, at 8; 1e400 is refused only once the whole number
  // is read, at 6.
  const struct {
    const char* text;
    std::size_t offset;
  } stops[] = {{"[1,]", 3}, {R"({"a":1 x})", 7}, {R"(["\ud800"])", 8}, {"[1e400]", 6}};
  for (const auto& stop : stops) {
    try {
      Document::parse(stop.text, roomy);
      // Without this, a text that parses after all would pass unnoticed.
      ADD_FAILURE() << stop.text;
    } catch (const ParseError& error) {
      EXPECT_EQ(error.offset, stop.offset) << stop.text;
    }
  }
}

}  // namespace
}  // namespace Tessaria::GLTFJSON
