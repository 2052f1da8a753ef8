/*
 * Checks search folding, caseless ordering and composition against fixed strings, with accents
 * written as bytes so that composed and decomposed spellings stay distinct.
 */
#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(UnicodeTextTest, FoldsSearchTextAndComparesWithoutCase) {
  const std::pair<const char*, const char*> folded[] = {
      {"\xC3\x84pfel ", "apfel"},            // Äpfel
      {"  Caf\xC3\xA9\n", "cafe"},            // Café
      {"Cafe\xCC\x81", "cafe"},               // decomposed accent
      {"STRASSE", "strasse"},
      {"", ""},
  };
  for (const auto& [text, expected] : folded) EXPECT_EQ(foldedSearchText(text), expected) << text;
  EXPECT_TRUE(lessIgnoringCase("apple", "Banana"));
  EXPECT_TRUE(lessIgnoringCase("Apple", "banana"));
  // Texts differing only in case compare false both ways, as a sort's strict weak ordering needs.
  EXPECT_FALSE(lessIgnoringCase("Castle", "castle"));
  EXPECT_FALSE(lessIgnoringCase("castle", "Castle"));
  EXPECT_EQ(canonicallyComposed("e\xCC\x81"), "\xC3\xA9");
}

}  // namespace
}  // namespace Tessaria
