#include "core/ascii.hpp"

#include <gtest/gtest.h>

namespace tessaria {
namespace {

TEST(ASCIITest, MapsOnlyASCIILetters) {
  EXPECT_EQ(asciiLowercased("MiXeD_09 \xC3\x84"), "mixed_09 \xC3\x84");
  EXPECT_EQ(asciiUppercased("mixed_09 \xC3\xA4"), "MIXED_09 \xC3\xA4");
  EXPECT_EQ(asciiLower('@'), '@');
  EXPECT_EQ(asciiLower('['), '[');
}

TEST(ASCIITest, LowerExtensionOfTheLastPiece) {
  EXPECT_EQ(lowerExtension("models/Ship.OBJ"), "obj");
  EXPECT_EQ(lowerExtension("archive.tar.GZ"), "gz");
  EXPECT_EQ(lowerExtension("folder.d/README"), "");
  EXPECT_EQ(lowerExtension(".obj"), "");
  EXPECT_EQ(lowerExtension("name."), "");
}

}  // namespace
}  // namespace tessaria
