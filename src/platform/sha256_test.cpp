/*
 * Compares digests with the published values for the empty text and "abc", and checks that feeding
 * data in pieces changes nothing.
 */
#include "platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Tessaria {
namespace {

TEST(SHA256Test, DigestsInOnePieceAndInMany) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  SHA256Hasher hasher;
  hasher.update("a");
  // An empty piece between two others must not disturb the digest.
  hasher.update("");
  hasher.update("bc");
  EXPECT_EQ(sha256HexString(hasher.finish()), sha256Hex("abc"));
  EXPECT_EQ(sha256Digest("abc")[0], 0xba);
}

}  // namespace
}  // namespace Tessaria
