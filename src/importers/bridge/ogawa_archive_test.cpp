/*
 * Checks how an Ogawa archive is opened and read, using files built in memory. A Container takes
 * data blocks and groups and returns the word a parent lists each of them by, finish yields the
 * whole file for a chosen root, and the archive reads those bytes through an OgawaBuffer and a
 * stream. The first test examines one well-formed file in detail. The others hand bytes and a
 * small reading function to outcome, which turns the two expected exceptions into a word to
 * compare.
 */
#include "importers/bridge/ogawa_archive.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "importers/bridge/ogawa_buffer.hpp"
#include "support/ogawa_writer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::Ogawa::appendWord;
using TestingSupport::Ogawa::Container;
using TestingSupport::Ogawa::dataFlag;

std::string text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "ok", "malformed" or "limit" for what `use` does with the archive of these bytes.
std::string outcome(
    const std::string& bytes,
    const std::function<void(Ogawa::Archive&)>& use = [](Ogawa::Archive&) {}) {
  // Buffer, stream and archive are built on one another in this order, so each outlives the one
  // that reads through it.
  OgawaBuffer buffer(bytes.data(), bytes.size());
  std::istream stream(&buffer);
  try {
    // Construction and use share one try, so the word does not tell which of them refused. Any
    // other exception type escapes and fails the test.
    Ogawa::Archive archive(stream);
    use(archive);
    return "ok";
  } catch (const AlembicError&) {
    return "malformed";
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

TEST(OgawaArchiveTest, ReadsGroupsAndDataBlocksAsTheyAreLaidOut) {
  Container container;
  const std::uint64_t hello = container.data("hello");
  const std::uint64_t inner = container.group({container.data(""), container.group({})});
  const std::string bytes = container.finish(container.group({hello, inner, hello}));
  // The layout itself: the header, then "hello" with its size, the inner group of two entries.
  EXPECT_EQ(bytes.substr(0, 8), std::string("Ogawa\xFF\x00\x01", 8));
  // The block starts at 16, after the 8 header bytes and the 8-byte root word. Its 13 bytes are a
  // little-endian size of 5 and the text; the explicit length keeps the zero bytes in the string.
  EXPECT_EQ(bytes.substr(16, 13), std::string("\x05\0\0\0\0\0\0\0hello", 13));

  OgawaBuffer buffer(bytes.data(), bytes.size());
  std::istream stream(&buffer);
  Ogawa::Archive archive(stream);
  const Ogawa::Group& root = archive.root();
  ASSERT_EQ(root.size(), 3u);
  EXPECT_TRUE(root.isData(0));
  EXPECT_TRUE(root.isGroup(1));
  // Index 3 is one past the last entry, and the answer is false, not an exception. The walks in
  // the later tests end on this when a group is empty.
  EXPECT_FALSE(root.isGroup(3));
  EXPECT_EQ(text(archive.data(root, 0)), "hello");
  // Blocks may be shared: the second read gives the same bytes.
  EXPECT_EQ(archive.data(root, 2).data(), archive.data(root, 0).data());
  // Except blocks that only one group may hold.
  EXPECT_THROW(archive.ownData(root, 2), AlembicError);
  const Ogawa::Group group = archive.group(root, 1);
  EXPECT_EQ(group.depth(), 1u);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_TRUE(archive.data(group, 0).empty());
  EXPECT_EQ(archive.group(group, 1).size(), 0u);
  // The kind of an entry is enforced in both directions: entry 0 is data and entry 1 is a group.
  EXPECT_THROW(archive.group(root, 0), AlembicError);
  EXPECT_THROW(archive.data(root, 1), AlembicError);
}

TEST(OgawaArchiveTest, RefusesHeadersAndPositionsThatDoNotFitTheFile) {
  const auto withRoot = [](std::uint64_t root, const std::string& body = {}) {
    std::string bytes("Ogawa\xFF\x00\x01", 8);
    // Eight header bytes and this word make 16, so a body starts at position 16, the root most
    // cases below use.
    appendWord(bytes, root, 8);
    return bytes + body;
  };
  std::string notFrozen = withRoot(0);
  notFrozen[5] = 0;
  std::string version2 = withRoot(0);
  version2[7] = 2;
  std::string hugeCount;
  // 2^60 children of 8 bytes each would take 2^63 bytes, one more than a signed 64-bit offset can
  // hold.
  appendWord(hugeCount, 1ULL << 60, 8);
  std::string oneTooMany;
  // Announces two children but supplies one word: the file ends at 32, while the list would need
  // to reach 40.
  appendWord(oneTooMany, 2, 8);
  appendWord(oneTooMany, dataFlag, 8);
  std::string pastEnd;
  appendWord(pastEnd, 1, 8);
  // The file is 32 bytes long, so position 40 lies beyond its end.
  appendWord(pastEnd, 40 | dataFlag, 8);
  std::string hugeSize;
  appendWord(hugeSize, 1, 8);
  // Position 32 is where the next word lands (16 + 8 + 8). That word is a size of 2^63 - 1, so
  // adding it to any later position overflows a signed 64-bit offset.
  appendWord(hugeSize, 32 | dataFlag, 8);
  appendWord(hugeSize, ~0ULL >> 1, 8);
  // The size check lets the empty root pass as "ok", since it has no entry 0 to read.
  const auto readFirst = [](Ogawa::Archive& archive) {
    if (archive.root().size() > 0) archive.data(archive.root(), 0);
  };
  const struct {
    const char* what;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"empty", "", "malformed"},
      {"short", "Ogawa\xFF", "malformed"},
      {"magic", "Ogawq" + withRoot(0).substr(5), "malformed"},
      {"not frozen", notFrozen, "malformed"},
      {"version 2", version2, "malformed"},
      {"empty root", withRoot(0), "ok"},
      {"root is data", withRoot(dataFlag | 16), "malformed"},
      {"root past the end", withRoot(17), "malformed"},
      {"root far past the end", withRoot(~0ULL >> 1), "malformed"},
      {"enormous child count", withRoot(16, hugeCount), "malformed"},
      {"one child too many", withRoot(16, oneTooMany), "malformed"},
      {"data past the end", withRoot(16, pastEnd), "malformed"},
      {"enormous data size", withRoot(16, hugeSize), "malformed"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes, readFirst), c.expected) << c.what;
}

TEST(OgawaArchiveTest, RefusesGroupsReachedTwiceSoCyclesEnd) {
  // A group whose only child is itself, two groups naming each other, and one group listed
  // twice by its parent.
  const auto selfContaining = [] {
    Container container;
    // The end is where the next group will be written, so the group can name its own position
    // before it exists.
    const std::uint64_t self = container.end();
    return container.finish(container.group({self}));
  }();
  const auto mutual = [] {
    Container container;
    const std::uint64_t first = container.end();
    // The first group takes 16 bytes, a count word and one child word, so the second begins right
    // after it.
    const std::uint64_t second = first + 16;
    container.group({second});
    container.group({first});
    return container.finish(first);
  }();
  const auto twice = [] {
    Container container;
    const std::uint64_t child = container.group({container.data("x")});
    return container.finish(container.group({child, child}));
  }();
  const auto walk = [](Ogawa::Archive& archive) {
    // Follows the first child group down until there is none.
    Ogawa::Group group = archive.root();
    // The bound keeps the test finite: were a cycle accepted, the loop would stop after 1000 steps
    // and the outcome would be "ok", a failure instead of a hang.
    for (int i = 0; i < 1000 && group.isGroup(0); ++i) group = archive.group(group, 0);
    // Matters for the parent that lists one child twice: the loop reached the child through entry
    // 0, and this reaches it again through entry 1.
    if (archive.root().isGroup(1)) archive.group(archive.root(), 1);
  };
  EXPECT_EQ(outcome(selfContaining, walk), "malformed");
  EXPECT_EQ(outcome(mutual, walk), "malformed");
  EXPECT_EQ(outcome(twice, walk), "malformed");
}

TEST(OgawaArchiveTest, BoundsNestingAndTheBytesReadOfOverlappingBlocks) {
  const auto chain = [](int depth) {
    Container container;
    std::uint64_t group = container.group({container.data("leaf")});
    // Each pass wraps the group in one more parent, so the innermost group ends up `depth` levels
    // below the root.
    for (int i = 0; i < depth; ++i) group = container.group({group});
    return container.finish(group);
  };
  const auto toLeaf = [](Ogawa::Archive& archive) {
    Ogawa::Group group = archive.root();
    while (group.isGroup(0)) group = archive.group(group, 0);
  };
  EXPECT_EQ(outcome(chain(Ogawa::maxGroupDepth), toLeaf), "ok");
  EXPECT_EQ(outcome(chain(Ogawa::maxGroupDepth + 1), toLeaf), "limit");

  // A hundred entries into one run of size words: each reads as an 800-byte block, together far
  // more than the file holds.
  Container container;
  std::string words;
  for (int i = 0; i < 100; ++i) appendWord(words, 800, 8);
  // Without the flag the word is a plain position, which the sums below need.
  const std::uint64_t run = container.data(words + std::string(800, 'x')) & ~dataFlag;
  std::vector<std::uint64_t> entries;
  // Entry i takes the i-th 800 as its size word. The last block starts at run + 800 and ends at
  // run + 1608, exactly where the real block ends, so each one fits the file and only their sum of
  // 80,000 bytes is excessive.
  for (std::uint64_t i = 0; i < 100; ++i) entries.push_back((run + 8 + 8 * i) | dataFlag);
  const std::string overlapping = container.finish(container.group(entries));
  const auto readAll = [](Ogawa::Archive& archive) {
    for (std::size_t i = 0; i < archive.root().size(); ++i) archive.data(archive.root(), i);
  };
  EXPECT_EQ(outcome(overlapping, readAll), "limit");
}

}  // namespace
}  // namespace Tessaria
