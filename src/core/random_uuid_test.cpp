/*
 * Tests properties that hold whatever bytes are drawn, since the values themselves cannot be
 * predicted.
 */
#include "core/random_uuid.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

TEST(RandomUUID, VersionFourBitsAndFreshValues) {
  const std::array<std::uint8_t, 16> bytes = randomUUIDBytes();
  EXPECT_EQ(bytes[6] >> 4, 4);
  EXPECT_EQ(bytes[8] >> 6, 2);
  const std::string a = randomUUIDHex();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Byte 6 fills digits 12 and 13, so its high nibble, the version, is digit 12.
  EXPECT_EQ(a[12], '4');
  EXPECT_NE(a, randomUUIDHex());
}

TEST(RandomUUID, StandardUpperCaseText) {
  const std::string text = randomUUIDString();
  ASSERT_EQ(text.size(), 36u);
  for (const std::size_t hyphen : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[hyphen], '-');
  // Two hyphens come before byte 6 here, which moves the version digit from 12 to 14.
  EXPECT_EQ(text[14], '4');
  std::string digits = text;
  std::erase(digits, '-');
  EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace Tessaria
