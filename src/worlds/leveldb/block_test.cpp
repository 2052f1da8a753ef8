// Stored blocks (trailer, checksum, compression) and block contents that do not fit their format.
#include "worlds/leveldb/block.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/compression.hpp"
#include "worlds/leveldb/leveldb_error.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"
#include "worlds/leveldb/table.hpp"

namespace Tessaria {
namespace {

using namespace LDB;

// A stored block as a table holds it: contents, compression id, masked CRC.
std::string stored(std::string contents, std::uint8_t compression) {
  // The compression id is appended before the checksum is taken, so the CRC covers it too. The
  // trailer comes to five bytes: the id and four CRC bytes.
  contents.push_back(static_cast<char>(compression));
  appendFixed32(contents, maskCRC(crc32c(contents.data(), contents.size())));
  return contents;
}

// Ids 0, 2 and 4 must give back the same contents; each damaged block must then throw with its own
// code and a telling piece of the message.
TEST(StoredBlock, DecodesEveryCompressionAndRefusesWhatDoesNotFit) {
  const std::string contents = Testing::buildBlock({{Testing::internalKey("k", 1), "v"}}, 0, 1, 1);
  EXPECT_EQ(decodeStoredBlock(stored(contents, 0), true, "b", 0), contents);
  EXPECT_EQ(decodeStoredBlock(stored(deflateData(contents, CompressionFormat::zlib), 2), true, "b", 0),
            contents);
  EXPECT_EQ(decodeStoredBlock(stored(deflateData(contents, CompressionFormat::raw), 4), true, "b", 0),
            contents);

  std::string flipped = stored(contents, 0);
  // Changed after the checksum was computed, so the stored CRC no longer matches. The other cases
  // built by stored() carry a matching CRC, which lets them get past the checksum to the check
  // they are meant for.
  flipped[0] = static_cast<char>(flipped[0] ^ 4);
  std::string hugeSnappy;
  appendVarint64(hugeSnappy, std::uint64_t{1} << 30);  // claims a gigabyte
  // Only four bytes follow the claimed length of 2^30, which is far above the 64 MiB of
  // maxBlockBytes, so the limit error has to come from the claim itself.
  hugeSnappy += "xxxx";
  struct Case {
    const char* name;
    std::string block;
    LevelDBError::Code code;
    const char* fragment;
  };
  using Code = LevelDBError::Code;
  // The literal "\x05" "ab" is split because a hex escape takes in every hex digit after it, and a
  // and b are hex digits. The deflate case expands to one byte more than maxBlockBytes.
  const std::vector<Case> cases = {
      {"flipped byte", flipped, Code::corruption, "block checksum mismatch in block at 0 of b"},
      {"shorter than its trailer", "abc", Code::corruption, "truncated block"},
      {"unknown compression", stored(contents, 3), Code::notSupported, "block compression 3"},
      {"snappy claiming a gigabyte", stored(hugeSnappy, 1), Code::limit, "snappy block of"},
      {"damaged snappy", stored("\x05" "ab", 1), Code::corruption, "damaged snappy block"},
      {"damaged zlib", stored("not zlib at all", 2), Code::corruption, "damaged zlib block"},
      {"deflate bomb past the block budget",
       stored(deflateData(std::string(maxBlockBytes + 1, '\0'), CompressionFormat::raw), 4),
       Code::limit, "deflated block larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decodeStoredBlock(c.block, true, "b", 0);
      ADD_FAILURE() << "no error";
    } catch (const LevelDBError& error) {
      EXPECT_EQ(error.code(), c.code) << error.message();
      EXPECT_NE(error.message().find(c.fragment), std::string::npos) << error.message();
    }
  }
}

TEST(Block, RefusesContentsThatDoNotFitTheFormat) {
  std::string good = Testing::buildBlock({{Testing::internalKey("a", 1), "1"},
                                          {Testing::internalKey("ab", 1), "2"}},
                                         0, 2, 2);
  // Runs the constructor, a full walk and a seek in that order, so damage to the restart array
  // throws before an iterator exists and damage to an entry throws during the walk.
  const auto scan = [](std::string contents) {
    Block block(std::move(contents), std::make_shared<const std::string>("b"), 0);
    Block::Iterator it(block);
    for (it.seekToFirst(); it.valid(); it.next()) {
    }
    it.seek(Testing::internalKey("ab", 9));
  };
  // The undamaged block has to pass first, which shows that the edited copies below fail because
  // of their edits.
  scan(good);
  std::string hugeRestarts = good;
  // The last four bytes are the restart count; these read as 0x7fffffff, since the lowest byte
  // comes first.
  hugeRestarts.replace(hugeRestarts.size() - 4, 4, "\xff\xff\xff\x7f");
  std::string restartPastEnd = good;
  restartPastEnd.replace(restartPastEnd.size() - 8, 4, "\xf0\x00\x00\x00");
  std::string sharedTooLong = good;
  // Byte 0 is the first entry's shared length. key_ is empty there, so 5 is more than the 0 bytes
  // it could share.
  sharedTooLong[0] = 5;  // the first entry claims to share bytes with nothing
  std::string valuePastEnd = good;
  // Byte 2 is the first entry's value length; 100 bytes is more than this small block has left.
  valuePastEnd[2] = 100;
  std::string shortKey = Testing::buildBlock({{"short", "v"}}, 0, 1, 1);
  for (const auto& [name, contents, fragment] :
       std::vector<std::tuple<const char*, std::string, const char*>>{
           {"three bytes", "abc", "bad block size"},
           {"restart count beyond the block", hugeRestarts, "bad restart count"},
           {"restart point past the entries", restartPastEnd, "bad restart point"},
           {"shared bytes at a restart", sharedTooLong, "bad shared key length"},
           {"value past the block", valuePastEnd, "entry runs past its block"},
           {"key without trailer", shortKey, "internal key too short"},
       }) {
    SCOPED_TRACE(name);
    try {
      scan(contents);
      ADD_FAILURE() << "no error";
    } catch (const LevelDBError& error) {
      // All these cases share one code, so only the message fragment tells which check refused the
      // contents.
      EXPECT_EQ(error.code(), LevelDBError::Code::corruption);
      EXPECT_NE(error.message().find(fragment), std::string::npos) << error.message();
    }
  }
}

}  // namespace
}  // namespace Tessaria
