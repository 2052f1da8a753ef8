/*
 * Pins the ASCII helpers at their limits: bytes outside ASCII pass through unchanged, and the edge
 * cases yield an empty string.
 */
#include "core/ascii.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(ASCIITest, MapsOnlyASCIILetters) {
  EXPECT_EQ(asciiLowercased("MiXeD_09 \xC3\x84"), "mixed_09 \xC3\x84");
  EXPECT_EQ(asciiUppercased("mixed_09 \xC3\xA4"), "MIXED_09 \xC3\xA4");
  // '@' (0x40) and '[' (0x5B) sit directly beside 'A' and 'Z', so a letter range one too wide
  // fails here.
  EXPECT_EQ(asciiLower('@'), '@');
  EXPECT_EQ(asciiLower('['), '[');
}

TEST(ASCIITest, LowerExtensionOfTheLastPiece) {
  EXPECT_EQ(lowerExtension("models/Ship.OBJ"), "obj");
  EXPECT_EQ(lowerExtension("archive.tar.GZ"), "gz");
  EXPECT_EQ(lowerExtension("folder.d/README"), "");
  // The dot that starts a name opens no extension.
  EXPECT_EQ(lowerExtension(".obj"), "");
  EXPECT_EQ(lowerExtension("name."), "");
}

TEST(ASCIITest, TrimsOnlyASCIIWhiteSpaceAtTheEnds) {
  EXPECT_EQ(trimmedASCII(" \t\r\n\v\fname  of it\n"), "name  of it");
  EXPECT_EQ(trimmedASCII(" \t\n"), "");
  EXPECT_EQ(trimmedASCII(""), "");
  // No-break space (C2 A0) and the line separator are not ASCII white space.
  EXPECT_EQ(trimmedASCII("\xC2\xA0x\xE2\x80\xA8"), "\xC2\xA0x\xE2\x80\xA8");
}

}  // namespace
}  // namespace Tessaria
