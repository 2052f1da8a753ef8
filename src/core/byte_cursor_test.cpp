/*
 * Checks that the cursor decodes values in either byte order, advances by exactly the bytes it
 * reads, and calls the supplied failure function when too few are left. The cursor is instantiated
 * with a function that throws a local error type, so the tests can tell its failure from other
 * exceptions.
 */
#include "core/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <stdexcept>

namespace Tessaria {
namespace {

struct ShortData : std::runtime_error {
  ShortData() : std::runtime_error("short") {}
};

[[noreturn]] void shortData() { throw ShortData(); }

using Cursor = ByteCursor<shortData>;

TEST(ByteCursorTest, ReadsLittleEndianValuesInOrder) {
  // One byte, then 34 12 read as 0x1234, then four bytes read as 0x12345678: 1 + 2 + 4 leaves the
  // offset at 7, with four letters to go.
  const std::array<std::uint8_t, 11> bytes{0x01, 0x34, 0x12, 0x78, 0x56, 0x34,
                                           0x12, 'a',  'b',  'c',  'd'};
  Cursor cursor{std::span<const std::uint8_t>(bytes)};
  EXPECT_EQ(cursor.byte(), 1);
  EXPECT_EQ(cursor.little<std::uint16_t>(), 0x1234);
  EXPECT_EQ(cursor.little<std::uint32_t>(), 0x12345678u);
  EXPECT_EQ(cursor.offset(), 7u);
  EXPECT_EQ(cursor.text(2), "ab");
  EXPECT_EQ(cursor.left(), 2u);
  cursor.skip(2);
  EXPECT_TRUE(cursor.atEnd());
}

TEST(ByteCursorTest, ReadsBothByteOrders) {
  const std::array<std::uint8_t, 8> bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0x01};
  const auto* p = reinterpret_cast<const char*>(bytes.data());
  EXPECT_EQ(Cursor::load<double>(p, std::endian::big),
            std::bit_cast<double>(0x3FF0000000000001ull));
  EXPECT_EQ(Cursor::load<std::uint64_t>(p, std::endian::little), 0x010000000000F03Full);
  EXPECT_EQ(Cursor::load<std::int16_t>(p, std::endian::big), 0x3FF0);
  EXPECT_EQ(Cursor::load<std::int8_t>(p + 7, std::endian::big), 1);
  Cursor cursor{std::span<const std::uint8_t>(bytes)};
  EXPECT_EQ(cursor.big<std::uint32_t>(), 0x3FF00000u);
  // The second four bytes are 00 00 00 01, which is 1 in big-endian order. The cursor is then at
  // the end, so the next read fails.
  EXPECT_EQ(cursor.big<std::int32_t>(), 1);
  EXPECT_THROW(cursor.big<std::uint16_t>(), ShortData);
}

TEST(ByteCursorTest, LoadsLittleEndianValuesAtAnyAlignment) {
  const std::array<std::uint8_t, 9> bytes{0xAA, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F};
  // Starting one byte into the array gives an address that need not be aligned for the type; the
  // loader copies bytes, so that is allowed.
  EXPECT_EQ(loadLittleEndian<std::uint32_t>(bytes.data() + 1), 0x12345678u);
  EXPECT_EQ(loadLittleEndian<float>(bytes.data() + 5), 1.0f);
  EXPECT_EQ(loadBytes<std::uint16_t>(bytes.data() + 1, std::endian::big), 0x7856);
}

TEST(ByteCursorTest, RefusesEveryReadPastTheEnd) {
  Cursor cursor(std::string_view("abc"), 1);
  EXPECT_THROW(cursor.little<std::uint32_t>(), ShortData);
  EXPECT_EQ(cursor.offset(), 1u);  // nothing consumed
  EXPECT_THROW(cursor.take(3), ShortData);
  // The request is compared with the bytes left, here 2. Adding it to the offset would wrap around
  // to 0 and look valid.
  EXPECT_THROW(cursor.skip(std::numeric_limits<std::size_t>::max()), ShortData);
  EXPECT_THROW(cursor.setOffset(4), ShortData);
  // The end itself is a valid position: one byte fails there, but taking zero bytes succeeds.
  cursor.setOffset(3);
  EXPECT_THROW(cursor.byte(), ShortData);
  EXPECT_EQ(cursor.take(0), std::string_view("abc").data() + 3);
}

}  // namespace
}  // namespace Tessaria
