// The Ogawa container of Alembic archives, read from a stream: a 16-byte header ("Ogawa", the
// frozen byte 0xff, the big-endian version 1, the little-endian position of the root group), and
// below it groups (a 64-bit child count, then one 64-bit position per child, the top bit set for
// data) and data blocks (a 64-bit size, then the bytes). Position 0 is the empty group and a lone
// top bit the empty data block.
//
// Every position and size is checked against the stream's length before anything is read or
// allocated. Within one archive each group is read at most once (a second visit means the
// positions form a cycle, and is refused), each data block once (later reads share the first;
// blocks that only one group may hold are refused the second time), the bytes read in all stay
// within the stream's length, and groups nest at most `maxGroupDepth` deep.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {

// An Alembic archive that cannot be read: not the layout read here, positions or sizes that do
// not fit the file, or content the scene import cannot take. Never shown to the user (the bridge
// turns every failure into no handle); shown, it would read as the scene file's own failure.
// Budgets passed throw GLTFPackageResources::ResourceLimit instead.
class AlembicError : public Error {
 public:
  explicit AlembicError(std::string detail)
      : Error("convert.sceneUnsupported", {std::string("Alembic (Ogawa)")}),
        detail_(std::move(detail)) {}
  // What was wrong, in English, for tests and logs.
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

namespace Ogawa {

inline constexpr std::uint64_t dataFlag = 0x8000'0000'0000'0000ULL;
inline constexpr std::uint32_t maxGroupDepth = 256;
inline constexpr std::size_t headerBytes = 16;

// One group: the entries of its children, and how deep it lies below the root (0).
class Group {
 public:
  std::size_t size() const noexcept { return children_.size(); }
  bool isGroup(std::size_t index) const noexcept {
    return index < children_.size() && (children_[index] & dataFlag) == 0;
  }
  bool isData(std::size_t index) const noexcept {
    return index < children_.size() && (children_[index] & dataFlag) != 0;
  }
  std::uint32_t depth() const noexcept { return depth_; }

 private:
  friend class Archive;
  std::vector<std::uint64_t> children_;
  std::uint32_t depth_ = 0;
};

class Archive {
 public:
  // Reads the header and the root group from the stream, which must outlive the archive. Throws
  // AlembicError for a stream that is not a finished version 1 Ogawa archive.
  explicit Archive(std::istream& stream);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const Group& root() const noexcept { return root_; }
  std::uint64_t length() const noexcept { return length_; }

  // The child group at the index; throws AlembicError when the child is no group, is a group
  // already read, or does not fit the file, and ResourceLimit past the nesting depth.
  Group group(const Group& parent, std::size_t index);
  // The bytes of the child data block at the index, kept until the archive ends; throws
  // AlembicError when the child is no data block or does not fit the file.
  std::span<const std::uint8_t> data(const Group& parent, std::size_t index);
  // The same for a block that only one group may hold (the headers of an object's children or of
  // a compound's properties, which writers never share): throws AlembicError when the block was
  // read before, so that no block is parsed twice.
  std::span<const std::uint8_t> ownData(const Group& parent, std::size_t index);

 private:
  void readAt(std::uint64_t position, void* into, std::size_t size);
  std::uint64_t readWord(std::uint64_t position);
  // Counts bytes copied out of the stream against its length; throws ResourceLimit past it.
  void charge(std::uint64_t bytes);
  Group readGroup(std::uint64_t position, std::uint32_t depth);

  std::istream& stream_;
  std::uint64_t length_ = 0;
  std::uint64_t bytesRead_ = 0;
  Group root_;
  std::unordered_set<std::uint64_t> groupsRead_;
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> dataRead_;
};

}  // namespace Ogawa
}  // namespace Tessaria
