/*
 * Opens an Ogawa archive from a stream and hands out its groups and data blocks on demand. The
 * constructor validates the header and loads the root; callers then descend from a group by child
 * index, and each descent goes through the same bounds check, read budget and record of visited
 * positions. That shared state makes a damaged archive end in an exception instead of endless or
 * oversized reads.
 */
#include "importers/bridge/ogawa_archive.hpp"

#include <bit>
#include <cstring>

#include "core/import_types.hpp"

namespace Tessaria::Ogawa {
namespace {

// Words and child tables are copied straight into 64-bit integers without swapping bytes.
static_assert(std::endian::native == std::endian::little,
              "Ogawa archives are little-endian and read in place");

}  // namespace

Archive::Archive(std::istream& stream) : stream_(stream) {
  // A failure bit left by earlier use would make the seek fail.
  stream_.clear();
  stream_.seekg(0, std::ios_base::end);
  const std::streamoff end = stream_.tellg();
  if (!stream_ || end < 0) throw AlembicError("the stream has no length");
  length_ = static_cast<std::uint64_t>(end);
  if (length_ < headerBytes) throw AlembicError("shorter than the Ogawa header");
  unsigned char header[headerBytes];
  readAt(0, header, headerBytes);
  if (std::memcmp(header, "Ogawa", 5) != 0) throw AlembicError("no Ogawa magic");
  // The writer sets this byte last, when the archive is complete.
  if (header[5] != 0xFF) throw AlembicError("the archive was not finished");
  if (((header[6] << 8) | header[7]) != 1) throw AlembicError("Ogawa version other than 1");
  std::uint64_t rootPosition = 0;
  std::memcpy(&rootPosition, header + 8, 8);
  if ((rootPosition & dataFlag) != 0) throw AlembicError("the root is a data block");
  root_ = readGroup(rootPosition, 0);
}

void Archive::readAt(std::uint64_t position, void* into, std::size_t size) {
  // Position is tested first so that the subtraction cannot wrap. With length 100 and position 90,
  // a size of 16 exceeds the 10 bytes left and is refused.
  if (position > length_ || size > length_ - position) {
    throw AlembicError("a position or size past the end of the file");
  }
  if (size == 0) return;
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(position));
  stream_.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  if (!stream_ || stream_.gcount() != static_cast<std::streamsize>(size)) {
    throw AlembicError("the stream gave fewer bytes than asked for");
  }
}

std::uint64_t Archive::readWord(std::uint64_t position) {
  std::uint64_t word = 0;
  readAt(position, &word, 8);
  return word;
}

void Archive::charge(std::uint64_t bytes) {
  // Blocks of a well-formed archive do not overlap, so reading each once never reads more than
  // the file holds; more means blocks that overlap to be read again and again.
  if (bytes > length_ - bytesRead_) throw GLTFPackageResources::ResourceLimit();
  bytesRead_ += bytes;
}

Group Archive::readGroup(std::uint64_t position, std::uint32_t depth) {
  if (depth > maxGroupDepth) throw GLTFPackageResources::ResourceLimit();
  Group group;
  group.depth_ = depth;
  // Returns before the position is recorded, so any number of children may be the empty group
  // without counting as a second visit.
  if (position == 0) return group;
  if (!groupsRead_.insert(position).second) throw AlembicError("a group is reached twice");
  const std::uint64_t count = readWord(position);
  charge(8);
  // Groups without children are written as position 0; a count of 0 reads as the same.
  if (count == 0) return group;
  // The count was just read, so position + 8 lies within the file. Dividing avoids overflow in
  // count * 8: with length 100 and position 60, (100 - 60 - 8) / 8 allows 4 children. This
  // precedes the resize, so a false count cannot cause a huge allocation.
  if (count > (length_ - position - 8) / 8) throw AlembicError("more children than the file holds");
  charge(count * 8);
  group.children_.resize(static_cast<std::size_t>(count));
  readAt(position + 8, group.children_.data(), static_cast<std::size_t>(count * 8));
  return group;
}

Group Archive::group(const Group& parent, std::size_t index) {
  if (!parent.isGroup(index)) throw AlembicError("a group was expected");
  return readGroup(parent.children_[index], parent.depth_ + 1);
}

std::span<const std::uint8_t> Archive::data(const Group& parent, std::size_t index) {
  if (!parent.isData(index)) throw AlembicError("a data block was expected");
  const std::uint64_t position = parent.children_[index] & ~dataFlag;
  if (position == 0) return {};
  // A repeated read is served from the map and not charged again.
  if (const auto found = dataRead_.find(position); found != dataRead_.end()) return found->second;
  const std::uint64_t size = readWord(position);
  if (size > length_ - position - 8) throw AlembicError("a data block past the end of the file");
  charge(8 + size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  readAt(position + 8, bytes.data(), bytes.size());
  // Spans returned earlier stay valid as the map grows, because rehashing an unordered_map does
  // not move its elements and no entry is erased or changed here.
  return dataRead_.emplace(position, std::move(bytes)).first->second;
}

std::span<const std::uint8_t> Archive::ownData(const Group& parent, std::size_t index) {
  // An earlier read through data() counts as well. The empty block is never stored, so it may
  // recur.
  if (parent.isData(index) && dataRead_.contains(parent.children_[index] & ~dataFlag)) {
    throw AlembicError("a block of headers is held twice");
  }
  return data(parent, index);
}

}  // namespace Tessaria::Ogawa
