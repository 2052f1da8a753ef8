#include "importers/mesh/import_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

// The block-at-a-time search finds each byte that can begin a break at every place in and across
// the blocks, and passes over the bytes next to them.
TEST(ImportText, FindsEveryLineBreakCandidate) {
  for (const char candidate : {'\n', '\v', '\f', '\r', '\xC2', '\xE2'}) {
    for (std::size_t place = 0; place < 40; ++place) {
      std::string text(40, 'a');
      text[place] = candidate;
      EXPECT_EQ(nextBreakCandidate(text, 0), place) << int(candidate) << " at " << place;
      EXPECT_EQ(nextBreakCandidate(text, place + 1), text.size());
    }
  }
  const std::string others = "\t\x0E\x09 \xC3\xE3\xC0\xA2\x82\x8A\x2A\x1A\x0Fz";
  EXPECT_EQ(nextBreakCandidate(others, 0), others.size());
  EXPECT_EQ(nextBreakCandidate("", 0), 0u);
}

// One byte of 0x80 or above anywhere, in and across the blocks and in the tail, is found.
TEST(ImportText, TellsASCIITextApart) {
  EXPECT_TRUE(isASCIIText(""));
  for (const std::size_t size : {1u, 7u, 8u, 63u, 64u, 65u, 150u}) {
    const std::string plain(size, '\x7F');
    EXPECT_TRUE(isASCIIText(plain)) << size;
    for (std::size_t place = 0; place < size; ++place) {
      std::string text = plain;
      text[place] = '\x80';
      EXPECT_FALSE(isASCIIText(text)) << size << " at " << place;
    }
  }
}

}  // namespace
}  // namespace Tessaria
