/*
 * Checks the archive reader against archives that a test writer builds in memory. Each archive is
 * opened through a helper whose reader is then walked as an import would: top object, child,
 * properties, then samples by property index. A group can be read only once per reader, so tests
 * open an archive of their own and keep the objects and compounds they obtained instead of asking
 * again. Valid input is compared value by value. Damaged or contradictory input is reduced to its
 * error text, so a case passes only when the intended check refuses it.
 */
#include "importers/bridge/alembic_archive.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "importers/bridge/alembic_test_archives.hpp"

namespace Tessaria {
namespace {

namespace abc = TestingSupport::Ogawa;
using Alembic::Pod;
using Alembic::PropertyType;

// An empty result stands for two things here: "a=" stores an empty value, while "noValue" is
// dropped for lacking "=". Only the first "=" of a piece separates, so "a=x=y" gives "x=y", and an
// empty key is a key like others.
TEST(AlembicArchiveTest, ReadsMetadataPairs) {
  const struct {
    std::string text;
    std::string key;
    std::string expected;
  } cases[] = {
      {"schema=AbcGeom_PolyMesh_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom", "schemaObjTitle",
       "AbcGeom_PolyMesh_v1:.geom"},
      {"a=1;a=2", "a", "2"},
      {"a=x=y", "a", "x=y"},
      {"noValue;b=3", "b", "3"},
      {"noValue;b=3", "noValue", ""},
      {"a=", "a", ""},
      {";;c=4;", "c", "4"},
      {"", "a", ""},
      {"=5", "", "5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Alembic::MetaData::parse(c.text).get(c.key), c.expected) << c.text;
  }
}

using Opened = TestingSupport::OpenedArchive;

TEST(AlembicArchiveTest, HeadersNamingTheSameIndexedMetadataShareIt) {
  // A header takes five bytes of the file, the metadata it names up to 255 and many more once
  // parsed: a block of headers must not hold one copy per header.
  const std::string text = "kind=test;" + std::string(200, 'x') + "=y";
  // The text is 10 + 200 + 2 = 212 bytes, short enough for an indexed entry; longer metadata would
  // be written into each header and could not be shared.
  Opened opened(abc::ArchiveWriter().write(
      {"ABC", "", {}, {abc::Object{"a", text, {}, {}}, abc::Object{"b", text, {}, {}}}}));
  const Alembic::Object top = opened.reader.top();
  ASSERT_EQ(top.children.size(), 2u);
  const std::string_view kind = top.children[0].metaData.get("kind");
  EXPECT_EQ(kind, "test");
  EXPECT_EQ(top.children[1].metaData.get(std::string(200, 'x')), "y");
  // Compares addresses, since equal text would also pass with two separate copies.
  EXPECT_EQ(kind.data(), top.children[1].metaData.get("kind").data());
}

// Puts the properties on the only child of the top object, so tests reach them through child(top,
// 0).
abc::Object withProperties(std::vector<abc::Property> properties) {
  return {"ABC", "", {}, {abc::Object{"holder", "kind=test", std::move(properties), {}}}};
}

TEST(AlembicArchiveTest, ReadsPropertyHeadersOfEverySizeAndTheirFirstSamples) {
  abc::Property twoSamples =
      abc::array("two", abc::POD::int32, 1, abc::bytesOf(std::vector<int>{7}));
  // The second sample has two elements and the first one, so a count of 1 below proves that the
  // first was read.
  twoSamples.samples.push_back(abc::bytesOf(std::vector<int>{8, 9}));
  twoSamples.timeSamplingIndex = 1;
  abc::Property ranked =
      abc::array("ranked", abc::POD::float32, 1, abc::bytesOf(std::vector<float>(6, 0.5f)));
  // The count must be the product of the dimensions, 2 * 3 = 6, and agree with the six stored
  // values.
  ranked.dimensions = {{2, 3}};
  // With their keys the two texts take 302 and 70,002 bytes, past what one and two bytes can
  // count, so the headers need each width of size field.
  const std::string medium(300, 'm');
  const std::string large(70'000, 'l');
  abc::ArchiveWriter writer;
  // Makes time sampling index 1 valid; without it the header of "two" would be refused.
  writer.extraTimeSamplings = 1;
  // The order of this list fixes the indices 0 to 5 used below.
  Opened opened(writer.write(withProperties({
      abc::scalar("small", abc::POD::float64, 2, abc::bytesOf(std::vector<double>{1, 2})),
      abc::array("medium", abc::POD::uint8, 3, "abcdef", "m=" + medium),
      abc::scalar("large", abc::POD::int8, 1, "\x05", "l=" + large),
      abc::compound("group", {abc::scalar("inner", abc::POD::boolean, 1, "\x01")}, "c=1"),
      twoSamples,
      ranked,
  })));
  Alembic::ArchiveReader& reader = opened.reader;
  EXPECT_EQ(reader.libraryVersion(), abc::ArchiveWriter::libraryVersion);
  EXPECT_EQ(reader.timeSamplingCount(), 2u);
  EXPECT_EQ(reader.archiveMetaData().get("_ai_Application"), "Tessaria tests");
  const Alembic::Object top = reader.top();
  ASSERT_EQ(top.children.size(), 1u);
  EXPECT_EQ(top.children[0].name, "holder");
  EXPECT_EQ(top.children[0].metaData.get("kind"), "test");
  const Alembic::Object holder = reader.child(top, 0);
  const Alembic::Compound properties = reader.properties(holder);
  ASSERT_EQ(properties.headers.size(), 6u);

  const Alembic::PropertyHeader& small = properties.headers[0];
  EXPECT_EQ(small.type, PropertyType::scalar);
  EXPECT_EQ(small.pod, Pod::float64);
  EXPECT_EQ(small.extent, 2);
  EXPECT_EQ(small.sampleCount, 1u);
  const auto smallSample = reader.scalarSample(properties, 0);
  ASSERT_TRUE(smallSample);
  double values[2];
  // Copied because the sample is a view of raw bytes with no promised alignment for double.
  std::memcpy(values, smallSample->data(), sizeof values);
  EXPECT_EQ(values[1], 2);

  EXPECT_EQ(properties.headers[1].metaData.get("m"), medium);
  const auto medium3 = reader.arraySample(properties, 1);
  ASSERT_TRUE(medium3);
  // Six bytes at extent 3 make two elements; the count is not in single values.
  EXPECT_EQ(medium3->count, 2u);
  EXPECT_EQ(properties.headers[2].metaData.get("l"), large);
  EXPECT_EQ(properties.headers[2].pod, Pod::int8);

  EXPECT_EQ(properties.headers[3].type, PropertyType::compound);
  const Alembic::Compound group = reader.compound(properties, 3);
  // Index 0 is a match; a missing name gives an empty optional, which does not equal 0.
  EXPECT_EQ(group.find("inner"), 0u);
  EXPECT_FALSE(group.find("outer"));

  EXPECT_EQ(properties.headers[4].sampleCount, 2u);
  EXPECT_EQ(properties.headers[4].timeSamplingIndex, 1u);
  const auto first = reader.arraySample(properties, 4);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->count, 1u);
  EXPECT_EQ(properties.headers[5].extent, 1);
  EXPECT_EQ(reader.arraySample(properties, 5)->count, 6u);

  // The wrong reader for a property, and one read twice (its group was read).
  EXPECT_THROW(reader.scalarSample(properties, 1), AlembicError);
  EXPECT_THROW(reader.arraySample(properties, 5), AlembicError);
}

// Reads each array and scalar sample of the holder and gives "ok" or the detail of the first
// AlembicError. Opening happens inside the try because the reader already parses at construction.
// Nested compounds are not entered, and other exceptions escape and fail the test.
std::string outcome(const std::string& bytes) {
  try {
    Opened opened(bytes);
    const Alembic::Object holder = opened.reader.child(opened.reader.top(), 0);
    const Alembic::Compound properties = opened.reader.properties(holder);
    for (std::size_t i = 0; i < properties.headers.size(); ++i) {
      if (properties.headers[i].type == PropertyType::array)
        opened.reader.arraySample(properties, i);
      if (properties.headers[i].type == PropertyType::scalar) {
        opened.reader.scalarSample(properties, i);
      }
    }
    return "ok";
  } catch (const AlembicError& error) {
    return error.detail();
  }
}

TEST(AlembicArchiveTest, RefusesHeadersAndSamplesThatDisagreeWithTheArchive) {
  abc::Property lateSampling =
      abc::scalar("late", abc::POD::int32, 1, abc::bytesOf(std::vector<int>{1}));
  // No extra sampling is written in this test, so index 0 is the last valid one.
  lateSampling.timeSamplingIndex = 1;
  abc::Property wrongDimensions =
      abc::array("dims", abc::POD::float32, 1, abc::bytesOf(std::vector<float>(6, 0)));
  // 2 * 4 = 8 elements against six stored values.
  wrongDimensions.dimensions = {{2, 4}};
  // Four floats at extent 3 leave one value over after the first element.
  abc::Property partElement =
      abc::array("part", abc::POD::float32, 3, abc::bytesOf(std::vector<float>(4, 0)));
  // Extent 2 needs 16 bytes and the sample holds 8.
  abc::Property shortScalar =
      abc::scalar("short", abc::POD::float64, 2, abc::bytesOf(std::vector<double>{1}));
  abc::Property extentZero = abc::scalar("zero", abc::POD::int32, 0, "");
  // The known type codes end at 13.
  abc::Property unknownPod = abc::scalar("pod", 14, 1, "x");
  const struct {
    abc::Property property;
    std::string expected;
  } cases[] = {
      {lateSampling, "a property names a time sampling that does not exist"},
      {wrongDimensions, "dimensions that disagree with values"},
      {partElement, "values that are not whole elements"},
      {shortScalar, "a scalar sample of the wrong size"},
      {extentZero, "a property of extent 0"},
      {unknownPod, "an unknown data type"},
  };
  // One property per archive, as the first error ends the reading and would hide later ones.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(abc::ArchiveWriter().write(withProperties({c.property}))), c.expected)
        << c.property.name;
  }

  // Metadata indices past the indexed list: the list (root child 5) emptied.
  std::string bytes = abc::ArchiveWriter().write(
      withProperties({abc::scalar("indexed", abc::POD::int8, 1, "\x01", "interpretation=point")}));
  // The eight bytes at offset 8 hold the position of the root group.
  std::uint64_t root = 0;
  std::memcpy(&root, bytes.data() + 8, 8);
  const std::uint64_t empty = abc::dataFlag;
  // A group starts with its eight-byte child count, so child 5 lies at root + 8 + 40. The data
  // flag with position 0 is an empty block, which leaves only index 0, the empty metadata, and
  // keeps the file's length and other positions unchanged.
  std::memcpy(bytes.data() + root + 8 + 5 * 8, &empty, 8);
  EXPECT_EQ(outcome(bytes), "a header names metadata that is not indexed");
}

}  // namespace
}  // namespace Tessaria
