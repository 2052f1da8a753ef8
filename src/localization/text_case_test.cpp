#include "localization/text_case.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

TEST(UnicodeLowercased, LowersEveryScriptTheSameInEveryLocale) {
  const struct {
    std::string text;
    std::string lowered;
  } cases[] = {
      {"Light Blue WOOL", "light blue wool"},
      {"ÄPFEL Öl Über", "äpfel öl über"},
      // Root rules: the dotted capital I of Turkish keeps its dot as a combining mark, a plain I
      // lowers to i whatever the user's locale.
      {"IĞDIR", "iğdir"},
      {"", ""},
      // A lone continuation byte is no character: it becomes the replacement character.
      {"A\x80", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicodeLowercased(c.text), c.lowered) << c.text;
}

TEST(UnicodeUppercased, UpperCasesAnyScript) {
  struct Case {
    std::string_view text, uppered;
  };
  for (const Case& c : {Case{"step", "STEP"}, Case{"äpfel straße", "ÄPFEL STRASSE"},
                        Case{"3mf", "3MF"}, Case{"", ""}}) {
    EXPECT_EQ(unicodeUppercased(c.text), c.uppered) << c.text;
  }
}

TEST(SortsBeforeIgnoringCase, OrdersNamesWithoutRegardToCase) {
  EXPECT_TRUE(sortsBeforeIgnoringCase("andesite", "Stone"));
  EXPECT_FALSE(sortsBeforeIgnoringCase("Stone", "andesite"));
  EXPECT_FALSE(sortsBeforeIgnoringCase("Stone", "stone"));
  EXPECT_FALSE(sortsBeforeIgnoringCase("stone", "Stone"));
}

}  // namespace
}  // namespace Tessaria
