/*
 * Checks the layout of one table block and walks its prefix-compressed entries. The constructor
 * tests the restart array once, so the iterator can use its offsets without further bounds checks;
 * entries are checked only when parseEntry reaches them. The iterator's moves set offset_ and then
 * call parseEntry, which builds each key on the one still held in key_. A jump must therefore
 * clear key_ first, while a step to the next entry must keep it.
 */
#include "worlds/leveldb/block.hpp"

#include "worlds/leveldb/coding.hpp"
#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria::LDB {

std::string blockOrigin(std::string_view file, std::uint64_t offset) {
  return "block at " + std::to_string(offset) + " of " + std::string(file);
}

std::string Block::origin() const { return blockOrigin(*file_, offset_); }

Block::Block(std::string contents, std::shared_ptr<const std::string> file, std::uint64_t offset)
    : contents_(std::move(contents)), file_(std::move(file)), offset_(offset) {
  if (contents_.size() < 4 || contents_.size() > maxBlockBytes) {
    throw LevelDBError::corruption("bad block size in " + origin());
  }
  restartCount_ = decodeFixed32(contents_.data() + contents_.size() - 4);
  // The count is compared by division before it is used: 16 bytes of contents have room for (16 -
  // 4) / 4 = 3 restart points, and a count of 4 would make the subtraction below wrap.
  const std::size_t room = (contents_.size() - 4) / 4;
  if (restartCount_ > room) throw LevelDBError::corruption("bad restart count in " + origin());
  restartsBegin_ = static_cast<std::uint32_t>(contents_.size() - 4 - 4 * std::size_t{restartCount_});
  for (std::uint32_t i = 0; i < restartCount_; ++i) {
    if (restartOffset(i) >= restartsBegin_) {
      throw LevelDBError::corruption("bad restart point in " + origin());
    }
  }
  // With no restart points the contents can only be the four count bytes, an empty block, which
  // seekToFirst and seek leave invalid without parsing.
  if (restartCount_ == 0 && restartsBegin_ != 0) {
    throw LevelDBError::corruption("block without restart points in " + origin());
  }
}

std::uint32_t Block::restartOffset(std::uint32_t index) const noexcept {
  return decodeFixed32(contents_.data() + restartsBegin_ + 4 * std::size_t{index});
}

void Block::Iterator::fail(const char* what) const {
  throw LevelDBError::corruption(std::string(what) + " in " + block_->origin());
}

bool Block::Iterator::parseEntry() {
  const char* base = block_->contents_.data();
  const char* p = base + offset_;
  const char* limit = base + block_->restartsBegin_;
  if (p >= limit) {
    valid_ = false;
    return false;
  }
  std::uint32_t shared;
  std::uint32_t unshared;
  std::uint32_t valueLength;
  // Most entries have three one-byte lengths.
  if (limit - p >= 3 && ((static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) |
                          static_cast<unsigned char>(p[2])) & 0x80) == 0) {
    shared = static_cast<unsigned char>(p[0]);
    unshared = static_cast<unsigned char>(p[1]);
    valueLength = static_cast<unsigned char>(p[2]);
    p += 3;
  } else {
    if ((p = decodeVarint32(p, limit, shared)) == nullptr ||
        (p = decodeVarint32(p, limit, unshared)) == nullptr ||
        (p = decodeVarint32(p, limit, valueLength)) == nullptr) {
      fail("bad entry lengths");
    }
  }
  // key_ still holds the previous entry's key here, or nothing after a jump.
  if (shared > key_.size()) fail("bad shared key length");
  // Added in 64 bits, as two large 32-bit lengths could wrap to a small sum.
  if (std::uint64_t{unshared} + valueLength > static_cast<std::uint64_t>(limit - p)) {
    fail("entry runs past its block");
  }
  key_.resize(shared);
  key_.append(p, unshared);
  if (key_.size() < 8) fail("internal key too short");
  value_ = std::string_view(p + unshared, valueLength);
  valid_ = true;
  return true;
}

void Block::Iterator::seekToRestart(std::uint32_t index) {
  key_.clear();
  offset_ = block_->restartOffset(index);
}

void Block::Iterator::seekToFirst() {
  key_.clear();
  offset_ = 0;
  valid_ = false;
  if (block_->restartCount_ == 0) return;
  parseEntry();
}

void Block::Iterator::next() {
  // Needs a valid entry: the next one starts where the current value ends, and value_ points into
  // the block's own contents.
  offset_ = static_cast<std::uint32_t>(value_.data() + value_.size() - block_->contents_.data());
  parseEntry();
}

void Block::Iterator::seek(std::string_view target) {
  valid_ = false;
  if (block_->restartCount_ == 0) return;
  // The last restart point whose key is before the target; the scan starts there.
  std::uint32_t low = 0;
  std::uint32_t high = block_->restartCount_ - 1;
  while (low < high) {
    // Rounds up so that the range always shrinks: with low 0 and high 1, mid is 1, whereas
    // rounding down would give 0 and `low = mid` would loop forever.
    const std::uint32_t mid = low + (high - low + 1) / 2;
    // A restart entry shares nothing with the one before: parseEntry refuses a shared length
    // here because the key was cleared.
    seekToRestart(mid);
    if (!parseEntry()) fail("bad restart point");
    if (compareInternalKeys(key_, target) < 0) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  seekToRestart(low);
  if (!parseEntry()) return;
  while (compareInternalKeys(key_, target) < 0) {
    next();
    if (!valid_) return;
  }
}

}  // namespace Tessaria::LDB
