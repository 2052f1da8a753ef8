// The depth-bounded JSON parse: the bound at its edge, texts that are no JSON, and wide documents.
#include "platform/json_depth.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace Tessaria {
namespace {

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JSONWithinDepth, RefusesOnlyContainersPastTheBound) {
  EXPECT_EQ(parseJSONWithinDepth(nestedArrays(8), 8).dump(), "[[[[[[[[]]]]]]]]");
  EXPECT_THROW(parseJSONWithinDepth(nestedArrays(9), 8), JSONTooDeep);
  EXPECT_THROW(parseJSONWithinDepth("{\"a\":{\"b\":[{}]}}", 3), JSONTooDeep);
  EXPECT_EQ(parseJSONWithinDepth("{\"a\":{\"b\":[1]}}", 3)["a"]["b"][0], 1);
  // A deep text that is also cut short is refused for its depth, before the cut is seen.
  EXPECT_THROW(parseJSONWithinDepth(std::string(100, '['), 8), JSONTooDeep);
  EXPECT_EQ(parseJSONWithinDepth("7", 0), 7);
}

TEST(JSONWithinDepth, TextThatIsNoJSONThrowsTheParserError) {
  for (const char* text : {"", "[1,", "{\"a\" 1}", "[1] x", "[\"\xff\"]"}) {
    EXPECT_THROW(parseJSONWithinDepth(text, 8), nlohmann::json::exception) << text;
  }
}

TEST(JSONWithinDepth, ReadsWideArraysOfObjectsWhole) {
  std::string text = "[";
  for (int i = 0; i < 20'000; ++i)
    text += i == 0 ? "{\"i\":0}" : ",{\"i\":" + std::to_string(i) + "}";
  text += "]";
  const nlohmann::json parsed = parseJSONWithinDepth(text, 2);
  ASSERT_EQ(parsed.size(), 20'000u);
  EXPECT_EQ(parsed[19'999]["i"], 19'999);
}

}  // namespace
}  // namespace Tessaria
