/*
 * Checks the seeking, reading and refusal to write of OgawaBuffer, both directly through the
 * public streambuf calls and through a std::istream on top. A table covers seeks around both ends
 * of a ten-byte range, with the position checked after each one. The other tests cover a range
 * inside a larger string and an empty range.
 */
#include "importers/bridge/ogawa_buffer.hpp"

#include <gtest/gtest.h>

#include <istream>
#include <limits>
#include <string>

namespace Tessaria {
namespace {

using Pos = std::streambuf::pos_type;
using Off = std::streambuf::off_type;

// A seek by 0 from the current position reports where the buffer stands without moving it.
Off positionOf(std::streambuf& buffer) {
  return Off(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

TEST(OgawaBufferTest, SeeksOnlyWithinTheRangeAndKeepsThePositionOtherwise) {
  // The extreme offsets would overflow if they were added to the base, or negated, before being
  // checked. From position 4 of 10, only offsets from -4 to 6 are accepted.
  constexpr Off maxOff = std::numeric_limits<Off>::max();
  constexpr Off minOff = std::numeric_limits<Off>::min();
  const std::string bytes = "0123456789";
  const struct {
    Off start;
    // A seek from the start, the current position or the end; absolute when `absolute`.
    std::ios_base::seekdir direction;
    // Chooses pubseekpos over pubseekoff; `direction` is then ignored.
    bool absolute;
    Off offset;
    std::ios_base::openmode which;
    Off expected;  // -1: refused, the position stays at `start`
  } cases[] = {
      {4, std::ios_base::beg, false, 0, std::ios_base::in, 0},
      {4, std::ios_base::beg, false, 10, std::ios_base::in, 10},
      {4, std::ios_base::beg, false, 11, std::ios_base::in, -1},
      {4, std::ios_base::beg, false, -1, std::ios_base::in, -1},
      {4, std::ios_base::cur, false, 3, std::ios_base::in, 7},
      {4, std::ios_base::cur, false, -4, std::ios_base::in, 0},
      {4, std::ios_base::cur, false, -5, std::ios_base::in, -1},
      {4, std::ios_base::cur, false, 6, std::ios_base::in, 10},
      {4, std::ios_base::cur, false, 7, std::ios_base::in, -1},
      {4, std::ios_base::cur, false, maxOff, std::ios_base::in, -1},
      {4, std::ios_base::cur, false, minOff, std::ios_base::in, -1},
      {4, std::ios_base::end, false, 0, std::ios_base::in, 10},
      {4, std::ios_base::end, false, -10, std::ios_base::in, 0},
      {4, std::ios_base::end, false, -11, std::ios_base::in, -1},
      {4, std::ios_base::end, false, 1, std::ios_base::in, -1},
      {4, std::ios_base::end, false, minOff, std::ios_base::in, -1},
      {4, std::ios_base::beg, true, 5, std::ios_base::in, 5},
      {4, std::ios_base::beg, true, 10, std::ios_base::in, 10},
      {4, std::ios_base::beg, true, 11, std::ios_base::in, -1},
      {4, std::ios_base::beg, true, -1, std::ios_base::in, -1},
      {4, std::ios_base::beg, true, maxOff, std::ios_base::in, -1},
      // Only the read position exists.
      {4, std::ios_base::beg, false, 2, std::ios_base::out, -1},
      {4, std::ios_base::beg, false, 2, std::ios_base::in | std::ios_base::out, 2},
  };
  for (const auto& c : cases) {
    OgawaBuffer buffer(bytes.data(), bytes.size());
    // Places a fresh buffer at the start position. If this fails, the expectations below mean
    // nothing, so the test stops here.
    ASSERT_EQ(Off(buffer.pubseekpos(Pos(c.start), std::ios_base::in)), c.start);
    const Pos result = c.absolute ? buffer.pubseekpos(Pos(c.offset), c.which)
                                  : buffer.pubseekoff(c.offset, c.direction, c.which);
    EXPECT_EQ(Off(result), c.expected) << c.direction << " " << c.offset;
    // A refused seek must leave the buffer at `start`, not at an end of the range.
    EXPECT_EQ(positionOf(buffer), c.expected == -1 ? c.start : c.expected)
        << c.direction << " " << c.offset;
  }
}

TEST(OgawaBufferTest, ReadsTheRangeAndNeverWritesIntoIt) {
  const std::string bytes = "abcdef";
  // Views only "bcde", so a read that strayed outside the range would show 'a' or 'f'.
  OgawaBuffer buffer(bytes.data() + 1, 4);
  std::istream stream(&buffer);
  std::string read(4, '\0');
  stream.read(read.data(), 4);
  EXPECT_EQ(read, "bcde");
  EXPECT_EQ(stream.get(), std::char_traits<char>::eof());

  // There is no put area, and the inherited overflow refuses the character.
  EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());
  buffer.pubseekpos(2, std::ios_base::in);
  // At position 2 the preceding character is 'c'. Putting back a different one would mean writing
  // it, so the call fails and the position stays, which leaves the two characters counted below.
  EXPECT_EQ(buffer.sputbackc('z'), std::char_traits<char>::eof());
  EXPECT_EQ(bytes, "abcdef");
  EXPECT_EQ(buffer.in_avail(), 2);

  // The stream's view: a refused seek fails the stream and leaves the position.
  stream.clear();
  stream.seekg(3);
  stream.seekg(9);
  EXPECT_TRUE(stream.fail());
  // tellg reports -1 on a failed stream, so the state is cleared before the position kept from the
  // first seek can be seen.
  stream.clear();
  EXPECT_EQ(stream.tellg(), 3);
  EXPECT_EQ(stream.get(), 'e');
}

TEST(OgawaBufferTest, AnEmptyRangeHasOnlyPositionZero) {
  // With length 0 the pointer is never read, so null will do; start and end are the same position.
  OgawaBuffer buffer(nullptr, 0);
  EXPECT_EQ(Off(buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in)), 0);
  EXPECT_EQ(Off(buffer.pubseekpos(1, std::ios_base::in)), -1);
  EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

}  // namespace
}  // namespace Tessaria
