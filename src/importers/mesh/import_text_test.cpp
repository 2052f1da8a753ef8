#include "importers/mesh/import_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaria {
namespace {

// The word-at-a-time search finds each byte that can begin a break at every place in and across
// the words, and passes over the bytes next to them.
TEST(ImportText, FindsEveryLineBreakCandidate) {
  for (const char candidate : {'\n', '\v', '\f', '\r', '\xC2', '\xE2'}) {
    for (std::size_t place = 0; place < 20; ++place) {
      std::string text(20, 'a');
      text[place] = candidate;
      EXPECT_EQ(nextBreakCandidate(text, 0), place) << int(candidate) << " at " << place;
      EXPECT_EQ(nextBreakCandidate(text, place + 1), text.size());
    }
  }
  const std::string others = "\t\x0E\x09 \xC3\xE3\xC0\xA2\x82\x8A\x2A\x1A\x0Fz";
  EXPECT_EQ(nextBreakCandidate(others, 0), others.size());
  EXPECT_EQ(nextBreakCandidate("", 0), 0u);
}

}  // namespace
}  // namespace tessaria
