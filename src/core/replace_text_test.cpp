/*
 * Runs replacedAll over a table of cases; a failure prints the text and the pattern.
 */
#include "core/replace_text.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(ReplaceTextTest, ReplacesEveryOccurrenceWithoutOverlaps) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  };
  // In the first case the replacement contains the pattern and is not searched again; "aaaa" holds
  // two matches, while "aaa" holds one and keeps its last character.
  for (const Case& c : {Case{"oak_door", "_door", "_door_top", "oak_door_top"},
                        Case{"minecraft:a minecraft:b", "minecraft:", "", "a b"},
                        Case{"aaaa", "aa", "b", "bb"},
                        Case{"aaa", "aa", "aa", "aaa"},
                        Case{"none here", "x", "y", "none here"},
                        Case{"", "x", "y", ""},
                        Case{"left as it is", "", "y", "left as it is"}}) {
    EXPECT_EQ(replacedAll(c.text, c.from, c.to), c.expected) << c.text << " / " << c.from;
  }
}

}  // namespace
}  // namespace Tessaria
