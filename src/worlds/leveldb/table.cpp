/*
 * Reads sorted table files: it maps or takes over the bytes, loads the index block through the
 * footer, and then finds entries by going from the index to a data block. Lookups and iteration
 * both fetch blocks through readBlock, which tries the shared cache first, then checks bounds,
 * verifies and decompresses. The cache drops the least recently used blocks when full, while
 * shared pointers keep a dropped block alive for whoever still reads it. Tables are created only
 * through the two factories, which load the index before handing the table out.
 */
#include "worlds/leveldb/table.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <snappy.h>

#include "platform/compression.hpp"
#include "worlds/leveldb/coding.hpp"
#include "worlds/leveldb/crc32c.hpp"
#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria::LDB {

// A handle is two varints, offset then size. The returned pointer is just past them, so a second
// handle can be read from there; on null, `handle` may be half filled.
const char* decodeBlockHandle(const char* p, const char* limit, BlockHandle& handle) noexcept {
  p = decodeVarint64(p, limit, handle.offset);
  return p == nullptr ? nullptr : decodeVarint64(p, limit, handle.size);
}

// `stored` is the contents, one type byte and a 4-byte masked checksum. The result is an own copy
// even for uncompressed blocks.
std::string decodeStoredBlock(std::string_view stored, bool verify, std::string_view file,
                              std::uint64_t offset) {
  // A lambda, so the text is built only when an error needs it.
  const auto origin = [&] { return blockOrigin(file, offset); };
  if (stored.size() < blockTrailerBytes) {
    throw LevelDBError::corruption("truncated block in " + origin());
  }
  const std::size_t size = stored.size() - blockTrailerBytes;
  const char* data = stored.data();
  const auto type = static_cast<unsigned char>(data[size]);
  if (verify) {
    const std::uint32_t expected = unmaskCRC(decodeFixed32(data + size + 1));
    // size + 1 takes in the type byte, so a changed compression type is caught as well.
    if (crc32c(data, size + 1) != expected) {
      throw LevelDBError::corruption("block checksum mismatch in " + origin());
    }
  }
  const std::string_view contents(data, size);
  switch (type) {
    case 0:
      return std::string(contents);
    case 1: {
      std::size_t length = 0;
      // The length comes from the block itself, so it is read and limited before any memory is
      // allocated for it.
      if (!snappy::GetUncompressedLength(contents.data(), contents.size(), &length)) {
        throw LevelDBError::corruption("damaged snappy block in " + origin());
      }
      if (length > maxBlockBytes) {
        throw LevelDBError::limit("snappy block of " + std::to_string(length) + " bytes in " +
                                  origin());
      }
      std::string out;
      out.resize(length);
      if (!snappy::RawUncompress(contents.data(), contents.size(), out.data())) {
        throw LevelDBError::corruption("damaged snappy block in " + origin());
      }
      return out;
    }
    case 2:
    case 4:
      try {
        // A block holds its stream and nothing else.
        return inflateWholeInput(contents,
                                 type == 2 ? CompressionFormat::zlib : CompressionFormat::raw,
                                 maxBlockBytes);
      } catch (const LimitError&) {
        // LimitError is caught ahead of Error so that too much output is reported as a limit, not
        // as damage.
        throw LevelDBError::limit("deflated block larger than " +
                                  std::to_string(maxBlockBytes) + " bytes in " + origin());
      } catch (const Error&) {
        throw LevelDBError::corruption(std::string(type == 2 ? "damaged zlib block" :
                                                               "damaged deflate block") +
                                       " in " + origin());
      }
    default:
      throw LevelDBError::notSupported("block compression " + std::to_string(type) + " in " +
                                       origin());
  }
}

std::shared_ptr<const Block> BlockCache::find(std::uint64_t file, std::uint64_t offset) {
  const auto it = slots_.find(Key{file, offset});
  if (it == slots_.end()) return nullptr;
  // Moves the entry to the front as the most recently used. splice relinks the node without
  // invalidating iterators, so the slot's `age` stays good.
  ages_.splice(ages_.begin(), ages_, it->second.age);
  return it->second.block;
}

void BlockCache::insert(std::uint64_t file, std::uint64_t offset,
                        std::shared_ptr<const Block> block) {
  const std::size_t charge = block->size();
  // A block larger than the whole cache would push everything out and still not fit.
  if (charge > capacity_) return;
  const Key key{file, offset};
  if (slots_.contains(key)) return;
  // Drops the oldest blocks until the new one fits. With capacity 100, 90 used and a charge of 30,
  // evicting a block of 15 leaves 75, which is still too much, so another goes.
  while (used_ + charge > capacity_ && !ages_.empty()) {
    const auto victim = slots_.find(ages_.back());
    used_ -= victim->second.block->size();
    slots_.erase(victim);
    ages_.pop_back();
  }
  // The key goes in first so that ages_.begin() is its own node when the slot stores it.
  ages_.push_front(key);
  slots_.emplace(key, Slot{std::move(block), ages_.begin()});
  used_ += charge;
}

Table::Table(const char* map, std::size_t mapBytes, std::string bytes, std::uint64_t number,
             std::string origin, BlockCache* cache, bool verify)
    : map_(map),
      mapBytes_(mapBytes),
      bytes_(std::move(bytes)),
      fileSize_(map == nullptr ? bytes_.size() : mapBytes),
      number_(number),
      origin_(std::make_shared<const std::string>(std::move(origin))),
      cache_(cache),
      verify_(verify) {
  // Taken from the member, since the parameter's text has been moved away. From here on map_ is
  // the start of the table whichever way it was made.
  if (map_ == nullptr) map_ = bytes_.data();
}

Table::~Table() {
  // mapBytes_ is 0 for a table made from bytes, whose memory belongs to bytes_.
  if (mapBytes_ > 0) ::munmap(const_cast<char*>(map_), mapBytes_);
}

std::shared_ptr<Table> Table::openFile(const std::filesystem::path& path, std::uint64_t fileNumber,
                                       BlockCache* cache, bool verifyChecksums) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a symbolic link as
  // the last path component. Other kinds of file are turned away after fstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw LevelDBError::ioError(path.string() + ": " + std::strerror(errno));
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  // Saved at once because close may change errno.
  const int statError = errno;
  if (!statted || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw LevelDBError::ioError(path.string() + ": " +
                                (statted ? "not a file" : std::strerror(statError)));
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* map = nullptr;
  // mmap fails for a length of zero, so an empty file skips it and gets its own error below.
  if (size > 0) {
    map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    if (map == MAP_FAILED) {
      ::close(fd);
      throw LevelDBError::ioError(path.string() + ": " + std::strerror(mapError));
    }
  }
  ::close(fd);  // the mapping keeps the file
  const std::string name = path.filename().string();
  if (size == 0) {
    throw LevelDBError::corruption("file is too short to be a table: " + name);
  }
  // The table owns the mapping before the footer is read, so an exception there still unmaps it.
  std::shared_ptr<Table> table(new Table(static_cast<const char*>(map), size, {}, fileNumber,
                                         name, cache, verifyChecksums));
  table->readFooterAndIndex();
  return table;
}

// File number 0 does no harm here because there is no cache to share it with.
std::shared_ptr<Table> Table::fromBytes(std::string bytes, std::string origin,
                                        bool verifyChecksums) {
  std::shared_ptr<Table> table(
      new Table(nullptr, 0, std::move(bytes), 0, std::move(origin), nullptr, verifyChecksums));
  table->readFooterAndIndex();
  return table;
}

void Table::readFooterAndIndex() {
  if (fileSize_ < footerBytes) {
    throw LevelDBError::corruption("file is too short to be a table: " + *origin_);
  }
  const char* footer = map_ + fileSize_ - footerBytes;
  // The magic number is the last 8 bytes of the footer.
  if (decodeFixed64(footer + footerBytes - 8) != tableMagic) {
    throw LevelDBError::corruption("not a table (bad magic number): " + *origin_);
  }
  BlockHandle metaindex;
  BlockHandle index;
  // The metaindex handle is decoded only to find where the index handle begins.
  const char* p = decodeBlockHandle(footer, footer + footerBytes - 8, metaindex);
  if (p == nullptr || decodeBlockHandle(p, footer + footerBytes - 8, index) == nullptr) {
    throw LevelDBError::corruption("bad block handle in footer of " + *origin_);
  }
  index_ = readBlock(index);
}

std::shared_ptr<const Block> Table::readBlock(const BlockHandle& handle) const {
  if (cache_ != nullptr) {
    // A hit skips the checks below, which the block passed when it was first read. The key is file
    // number and offset, so tables sharing a cache need distinct numbers.
    if (auto cached = cache_->find(number_, handle.offset)) return cached;
  }
  // Besides limiting memory, this keeps the addition of the trailer size below from overflowing.
  if (handle.size > maxStoredBlockBytes) {
    throw LevelDBError::limit("block of " + std::to_string(handle.size) + " bytes in " + *origin_);
  }
  const std::uint64_t end = fileSize_ - footerBytes;
  // Written as a subtraction so that a huge offset cannot wrap. In a 1000-byte file with a 48-byte
  // footer, `end` is 952; offset 900 leaves 52 bytes, so size 50 plus the 5-byte trailer is
  // refused.
  if (handle.offset > end || handle.size + blockTrailerBytes > end - handle.offset) {
    throw LevelDBError::corruption("block handle past the end of " + *origin_);
  }
  const std::string_view stored(map_ + handle.offset, handle.size + blockTrailerBytes);
  auto block = std::make_shared<const Block>(
      decodeStoredBlock(stored, verify_, *origin_, handle.offset), origin_, handle.offset);
  if (cache_ != nullptr) cache_->insert(number_, handle.offset, block);
  return block;
}

namespace {

// Index block, then the data block its current entry points at.
class TableIterator final : public InternalIterator {
 public:
  // table_ is declared before index_ and so is ready when index_ is built from it.
  explicit TableIterator(std::shared_ptr<const Table> table)
      : table_(std::move(table)), index_(table_->index()) {}

  bool valid() const override { return data_ && data_->valid(); }
  void seekToFirst() override {
    index_.seekToFirst();
    loadData();
    if (data_) data_->seekToFirst();
    skipEmptyBlocks();
  }
  void seek(std::string_view target) override {
    index_.seek(target);
    loadData();
    if (data_) data_->seek(target);
    // The target can lie after the last entry of its block, in which case the first entry of the
    // next block is the right one.
    skipEmptyBlocks();
  }
  void next() override {
    data_->next();
    skipEmptyBlocks();
  }
  std::string_view key() const override { return data_->key(); }
  std::string_view value() const override { return data_->value(); }

 private:
  void loadData() {
    if (!index_.valid()) {
      data_.reset();
      block_.reset();
      return;
    }
    BlockHandle handle;
    const std::string_view v = index_.value();
    if (decodeBlockHandle(v.data(), v.data() + v.size(), handle) == nullptr) {
      throw LevelDBError::corruption("bad block handle in the index of " + table_->origin());
    }
    // A seek within the current block keeps it and only starts a new iterator.
    if (block_ && handle == handle_) {
      data_.emplace(*block_);
      return;
    }
    block_ = table_->readBlock(handle);
    // Set only after readBlock has returned, so a throw leaves block_ and handle_ matching.
    handle_ = handle;
    data_.emplace(*block_);
  }
  void skipEmptyBlocks() {
    // Ends either at a valid entry or, once the index runs out, with data_ empty, which valid()
    // reports as the end.
    while (!data_ || !data_->valid()) {
      if (!index_.valid()) {
        data_.reset();
        return;
      }
      index_.next();
      loadData();
      if (data_) data_->seekToFirst();
    }
  }

  std::shared_ptr<const Table> table_;
  Block::Iterator index_;
  // Holds the block that data_ walks, even if the cache drops it.
  std::shared_ptr<const Block> block_;
  BlockHandle handle_;
  std::optional<Block::Iterator> data_;
};

}  // namespace

std::unique_ptr<InternalIterator> Table::newIterator() const {
  // The iterator shares ownership, so the mapping lasts as long as it does. This needs a table
  // already held by a shared_ptr, as both factories return.
  return std::make_unique<TableIterator>(shared_from_this());
}

// `lookup` must be the lookup key of `userKey`: the search goes by the first and the match is
// checked against the second.
Table::Lookup Table::get(std::string_view userKey, std::string_view lookup,
                         std::string* value) const {
  Block::Iterator index(*index_);
  for (index.seek(lookup); index.valid(); index.next()) {
    BlockHandle handle;
    const std::string_view v = index.value();
    if (decodeBlockHandle(v.data(), v.data() + v.size(), handle) == nullptr) {
      throw LevelDBError::corruption("bad block handle in the index of " + *origin_);
    }
    const std::shared_ptr<const Block> block = readBlock(handle);
    Block::Iterator entry(*block);
    entry.seek(lookup);
    if (!entry.valid()) continue;  // every entry of this block sorts before the key
    // The first entry not before the lookup key belongs to another user key, so this table has
    // none for it.
    if (userKeyOf(entry.key()) != userKey) return Lookup::notFound;
    // Only the newest entry in this table counts, so a deletion ends the search without looking at
    // older values.
    switch (trailerOf(entry.key()) & 0xff) {
      case static_cast<std::uint8_t>(ValueType::value):
        if (value != nullptr) value->assign(entry.value());
        return Lookup::found;
      case static_cast<std::uint8_t>(ValueType::deletion):
        return Lookup::deleted;
      default:
        throw LevelDBError::corruption("unknown value type in " + block->origin());
    }
  }
  return Lookup::notFound;
}

}  // namespace Tessaria::LDB
