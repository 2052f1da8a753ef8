// The FBX binary record reader, the bounded file read and the import entry's format decisions.
#include <gtest/gtest.h>

#include <numeric>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/fbx_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using namespace FBXLoader;
using namespace TestingSupport;
using TestingSupport::failure;

// The span borrows the string's memory, so the string has to outlive every use of it. A temporary
// passed through `read` lasts until that whole expression ends, and the reader copies values into
// the tree.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each call starts with a fresh budget, so what one read charges never counts against the next.
BinaryTree read(const std::string& file, const ImportLimits& limits = {}) {
  Budget budget(limits);
  return readBinaryTree(bytesOf(file), budget);
}

std::string corrupt(const std::string& detail) { return "fbx.error.corruptBinary " + detail; }
const std::string limitText = "convert.modelResourceLimit";

// `zlib` changes only how the number arrays are stored, so both settings must give equal trees.
// The value 1LL << 40 does not fit in 32 bits and would expose a narrowed 64-bit read.
Rec sampleTree(bool zlib) {
  return {"Objects",
          {i32(7), str("name"), f64(2.5)},
          {{"Vertices", {doubles({1, 2, 3}, zlib)}, {}},
           {"Ids", {longs({-1, 1LL << 40}, zlib), ints({4, -5}, zlib), floats({0.5f}, zlib)}, {}},
           {"Flags", {boolean(true), {"Y" + le<std::int16_t>(3)}, raw("xyz")}, {}}}};
}

TEST(FBXBinary, ThirteenAndTwentyFiveByteHeadersReadTheSameTree) {
  for (const bool zlib : {false, true}) {
    // Below version 7500 a header is three 32-bit fields plus the name length byte, 3 * 4 + 1 = 13
    // bytes. From 7500 on the fields are 64-bit, 3 * 8 + 1 = 25 bytes.
    const BinaryTree narrow = read(binary(7400, {sampleTree(zlib)}));
    const BinaryTree wide = read(binary(7500, {sampleTree(zlib)}));
    EXPECT_EQ(narrow.version, 7400u);
    EXPECT_EQ(wide.version, 7500u);
    ASSERT_EQ(narrow.nodes.size(), 1u);
    EXPECT_EQ(narrow.nodes, wide.nodes);
    const Node& objects = narrow.nodes[0];
    EXPECT_EQ(objects.properties[0], Property(std::vector<std::int32_t>{7}));
    EXPECT_EQ(objects.properties[1], Property(std::string("name")));
    EXPECT_EQ(objects.children[0].properties[0], Property(std::vector<double>{1, 2, 3}));
    EXPECT_EQ(objects.children[1].properties[0],
              Property(std::vector<std::int64_t>{-1, 1LL << 40}));
    // Booleans, 16-bit integers and raw bytes are passed over, yet each keeps an empty slot, so
    // the properties after them hold their index.
    EXPECT_EQ(objects.children[2].properties,
              (std::vector<Property>{std::monostate{}, std::monostate{}, std::monostate{}}));
  }
}

TEST(FBXBinary, EndsWithoutNullRecordsAndAcceptsEmptyRawArrays) {
  // Without a closing null record the top-level loop ends because the cursor reaches the end of
  // the file. The empty array must come back as an empty vector of doubles, not as an ignored
  // value.
  const BinaryTree tree = read(binary(7400, {{"A", {doubles({})}, {}}}, false));
  ASSERT_EQ(tree.nodes.size(), 1u);
  EXPECT_EQ(tree.nodes[0].properties[0], Property(std::vector<double>{}));
  // Children filling the record to its end without a null record.
  std::string file = binary(7400, {{"P", {}, {{"C", {}, {}}}}}, false);
  file.resize(file.size() - 13);  // drop the children's null record, then fix the end offset
  const auto end = static_cast<std::uint32_t>(file.size());
  // The first record starts at 27, after 23 magic bytes and the 4-byte version, and opens with its
  // end offset. Left unpatched, that offset would lie 13 bytes past the file and be refused as an
  // invalid node boundary.
  std::memcpy(file.data() + 27, &end, 4);
  EXPECT_EQ(read(file).nodes[0].children.size(), 1u);
}

TEST(FBXBinary, BooleanArraysAreReadAsIgnoredValues) {
  for (const bool zlib : {false, true}) {
    // The string is given its length because its second byte is zero and would otherwise end it.
    // The integer behind the array shows that the cursor lands right after the stored bytes,
    // whether they are raw or zlib.
    const BinaryTree tree = read(
        binary(7500, {{"Flags", {array('b', 3, std::string("\1\0\1", 3), zlib), i32(1)}, {}}}));
    EXPECT_EQ(tree.nodes[0].properties[0], Property(std::monostate{}));
    EXPECT_EQ(tree.nodes[0].properties[1], Property(std::vector<std::int32_t>{1}));
  }
}

TEST(FBXBinary, HostileRecordsFailWithTheirDetails) {
  // The declared count is independent of the payload, so the two can disagree. The tail is counted
  // in the stored length, which places it inside the array but behind the end of the zlib stream.
  const auto zlibArray = [](std::uint32_t count, const std::string& payload, std::string tail) {
    const std::string stored = deflateData(payload, CompressionFormat::zlib) + tail;
    return Prop{"d" + le(count) + le<std::uint32_t>(1) +
                le(static_cast<std::uint32_t>(stored.size())) + stored};
  };
  const std::string eight(8, '\1'), sixteen(16, '\1');
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  };
  std::string badEnd = binary(7400, {{"A", {i32(1)}, {}}});
  // Overwrites the end offset with 0xFFFF, 65535, far beyond this small file.
  std::memcpy(badEnd.data() + 27, "\xFF\xFF\x00\x00", 4);
  std::string badCount = binary(7400, {{"A", {i32(1)}, {}}});
  // Byte 31 is the low byte of the property count, which follows the 4-byte end offset at 27. One
  // integer property takes 5 bytes, and 9 properties cannot fit in 5.
  badCount[31] = 9;  // numProperties beyond the list
  std::string shortList = binary(7400, {{"A", {i32(1), i32(2)}, {}}});
  // Reading stops after the first 5 of the 10 bytes in the list, so the cursor misses the list's
  // declared end.
  shortList[31] = 1;  // one property declared, two stored
  // Each file must fail at one particular check, so the order of the checks matters. The truncated
  // record leaves 33 - 27 = 6 bytes where a header needs 13. Two doubles need 16 bytes, so a
  // payload of 15 ends early; one double needs 8, so a payload of 9 shows up in the spare byte.
  // The huge array declares 0x10000000 * 8 bytes, 2 GiB, with nothing stored: the limit must stop
  // it before the length mismatch is noticed and before memory is reserved.
  const std::vector<Case> cases = {
      {"short header", std::string("Kaydara FBX Binary  \0\x1A\0", 23), corrupt("Header zu kurz")},
      {"truncated record", binary(7400, {{"A", {}, {}}}).substr(0, 33), corrupt("Node-Header")},
      {"end beyond file", badEnd, corrupt("Node-Grenzen ungültig")},
      {"property count", badCount, corrupt("Property-Grenzen")},
      {"properties left over", shortList, corrupt("Property-Listengröße")},
      {"zlib one byte short", binary(7400, {{"A", {zlibArray(2, eight + "1234567", "")}, {}}}),
       "fbx.error.compressedArrayFailed"},
      {"zlib one byte long", binary(7400, {{"A", {zlibArray(1, eight + "1", "")}, {}}}),
       "fbx.error.compressedArrayFailed"},
      {"zlib trailing bytes", binary(7400, {{"A", {zlibArray(2, sixteen, "x")}, {}}}),
       "fbx.error.compressedArrayFailed"},
      {"zlib stored length 0",
       binary(7400, {{"A",
                      {{"d" + le<std::uint32_t>(1) + le<std::uint32_t>(1) + le<std::uint32_t>(0)}},
                      {}}}),
       "fbx.error.compressedArrayFailed"},
      {"raw length mismatch",
       binary(7400, {{"A",
                      {{"d" + le<std::uint32_t>(2) + le<std::uint32_t>(0) + le<std::uint32_t>(8) +
                        eight}},
                      {}}}),
       corrupt("Array-Länge ungültig")},
      {"unknown encoding",
       binary(7400, {{"A",
                      {{"d" + le<std::uint32_t>(1) + le<std::uint32_t>(2) + le<std::uint32_t>(8) +
                        eight}},
                      {}}}),
       corrupt("Unbekannte Array-Kompression 2")},
      {"unknown type", binary(7400, {{"A", {{"X1234"}}, {}}}),
       corrupt("Unbekannter Property-Typ X")},
      // A lower-case code is an array of a kind not read: its header still has to be there.
      {"unknown array header", binary(7400, {{"A", {{"x1234"}}, {}}}), corrupt("Array-Header")},
      {"string past list", binary(7400, {{"A", {{"S" + le<std::uint32_t>(99) + "ab"}}, {}}}),
       corrupt("String-Länge ungültig")},
      {"array header", binary(7400, {{"A", {{"d1234"}}, {}}}), corrupt("Array-Header")},
      {"huge array",
       binary(7400, {{"A",
                      {{"d" + le<std::uint32_t>(0x10000000) + le<std::uint32_t>(0) +
                        le<std::uint32_t>(0)}},
                      {}}}),
       limitText},
  };
  for (const Case& c : cases) EXPECT_EQ(failure([&] { read(c.file); }), c.expected) << c.what;
}

// Records of zlib arrays of every kind and of several sizes; `damaged` names the record whose
// first array's checksum is broken.
std::vector<Rec> arrayRecords(bool zlib, int damaged = -1) {
  std::vector<Rec> records;
  for (int i = 0; i < 40; ++i) {
    // Sizes run from 1 to 39 * 97 + 1 = 3784 doubles, so the streams differ in length and the
    // largest-first order differs from the file order.
    std::vector<double> d(static_cast<std::size_t>(i * 97 + 1));
    std::iota(d.begin(), d.end(), i * 0.5);
    // Record 0 gets no integers, which covers a zlib stream that is present but inflates to zero
    // bytes.
    std::vector<std::int32_t> n(static_cast<std::size_t>(i * 31));
    std::iota(n.begin(), n.end(), -i);
    Prop first = doubles(d, zlib);
    // A zlib stream ends with its checksum, so flipping one bit of the last byte leaves all
    // lengths intact. The record still reads normally and the fault appears only on inflation.
    // This needs `zlib` set; in a raw array the flip would merely change a value.
    if (i == damaged) first.bytes.back() ^= 1;
    records.push_back({"Arrays",
                       {first, ints(n, zlib), longs({i, 1LL << 40}, zlib), floats({0.25f}, zlib),
                        array('b', 2, std::string("\1\0", 2), zlib)},
                       {}});
  }
  return records;
}

TEST(FBXBinary, ZlibArraysInflatedSideBySideGiveTheTreeOfOneThread) {
  TaskRunner runner(4);
  const auto readOn = [&](std::size_t threads, const std::string& file) {
    // The scope is a named local so that it stays in force for the whole read, including the
    // inflation at its end.
    const ConversionWorkerScope workers(threads, &runner);
    return read(file);
  };
  const std::string file = binary(7500, {{"Objects", {}, arrayRecords(true)}});
  const BinaryTree one = readOn(1, file);
  EXPECT_EQ(readOn(4, file).nodes, one.nodes);
  // The raw form never goes through inflation, so it checks the values themselves and not just
  // that the thread counts agree.
  EXPECT_EQ(readOn(1, binary(7500, {{"Objects", {}, arrayRecords(false)}})).nodes, one.nodes);

  // One damaged array among many is the file's fault on any number of threads, also when a
  // damaged record follows it; a damaged record before it is the first fault.
  const auto damagedFile = [](int unknownPropertyAt) {
    std::vector<Rec> records = arrayRecords(true, 30);
    // A negative index adds no unknown property. Otherwise it goes behind the record's own arrays,
    // which are therefore already pending when the reader throws.
    if (unknownPropertyAt >= 0) records[unknownPropertyAt].props.push_back({"X1234"});
    return binary(7500, {{"Objects", {}, records}});
  };
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  };
  // Record 30 holds the damaged array. An unknown property in record 35 stops the reading later,
  // and the check of the pending arrays then replaces that error with the earlier fault. In record
  // 1 it stops the reading before record 30 is reached; the arrays pending by then are intact, so
  // the property error stands.
  const std::vector<Case> cases = {
      {"damaged array", damagedFile(-1), "fbx.error.compressedArrayFailed"},
      {"damaged array, then an unknown property", damagedFile(35),
       "fbx.error.compressedArrayFailed"},
      {"unknown property, then a damaged array", damagedFile(1),
       corrupt("Unbekannter Property-Typ X")},
  };
  for (const Case& c : cases)
    for (const std::size_t threads : {1, 4})
      EXPECT_EQ(failure([&] { readOn(threads, c.file); }), c.expected) << c.what << threads;
}

Rec nested(int depth) {
  Rec rec{"N", {}, {}};
  // Wraps the chain from the inside out, one level per turn. A depth of 3 gives three records, the
  // outermost being read at depth 1.
  for (int d = 1; d < depth; ++d) rec = Rec{"N", {}, {std::move(rec)}};
  return rec;
}

TEST(FBXBinary, DepthAndNodeLimits) {
  EXPECT_NO_THROW(read(binary(7500, {nested(64)})));
  // The limit is inclusive: depth 64 is accepted and 65 is the first to fail.
  EXPECT_EQ(failure([&] { read(binary(7500, {nested(65)})); }), limitText);
  ImportLimits few;
  // Every real record costs one node. Null records return before the budget is charged, so three
  // nested records fit into 3 nodes despite their terminators, and a fourth does not.
  few.nodes = 3;
  EXPECT_NO_THROW(read(binary(7400, {nested(3)}), few));
  EXPECT_EQ(failure([&] { read(binary(7400, {nested(4)}), few); }), limitText);
  Budget budget(ImportLimits{});
  EXPECT_NO_THROW(budget.enterNode(64));
  EXPECT_EQ(failure([&] { budget.enterNode(65); }), limitText);
}

TEST(FBXBinary, ErrorTextsInBothLanguages) {
  // Only corruptBinary carries its detail into the message as an argument; the other cases drop
  // it.
  const FBXLoaderError corruptCase(FBXLoaderError::Case::corruptBinary, "ASCII-Klammern");
  EXPECT_EQ(localizedText(corruptCase, "de"),
            "FBX-Binary konnte nicht gelesen werden: ASCII-Klammern");
  EXPECT_EQ(localizedText(FBXLoaderError(FBXLoaderError::Case::notFBX), "de"),
            "Die Datei ist keine FBX-Datei.");
  EXPECT_EQ(localizedText(GLTFPackageResources::ResourceLimit(), "en"),
            "The model and its resources exceed the import limit. Try a smaller model.");
  // The code byte 0xE9 is reported as the Latin-1 character U+00E9, which is C3 A9 in UTF-8. The
  // dot behind it is needed: the reader demands two bytes per declared property and would
  // otherwise fail on the count before looking at the code.
  EXPECT_EQ(failure([] {
              read(binary(7400, {{"A", {{"\xE9."}}, {}}}));
            }),
            corrupt("Unbekannter Property-Typ \xC3\xA9"));
}

TEST(FBXBinary, InvalidNamesBecomeEmptyAndStayInTheTree) {
  // An empty name does not make this a null record, because that requires the end offset, count,
  // list length and name length all to be zero. Here the stored name length is still 2.
  const BinaryTree tree = read(binary(7400, {{"\xFF\xFE", {i32(1)}, {{"C", {}, {}}}}}));
  EXPECT_EQ(tree.nodes[0].name, "");
  EXPECT_EQ(tree.nodes[0].children.size(), 1u);
}

TEST(FBXBinary, LegacyScalarRunsBecomeOneArray) {
  std::vector<Prop> run;
  for (int i = 0; i < 24; ++i) run.push_back(f64(i));
  // Version 6100 is within the legacy range, up to 6999, where these node names get special
  // treatment. The 24 doubles of 9 bytes each, code included, are packed into one array, while the
  // properties of "Content" are skipped whole.
  const BinaryTree tree =
      read(binary(6100, {{"Vertices", run, {}}, {"Content", {raw("bytes"), i32(3)}, {}}}));
  ASSERT_EQ(tree.nodes[0].properties.size(), 1u);
  EXPECT_EQ(std::get<std::vector<double>>(tree.nodes[0].properties[0]).size(), 24u);
  EXPECT_TRUE(tree.nodes[1].properties.empty());
  // The float takes 5 bytes instead of 9, so the list is 23 * 9 + 5 = 212 bytes where 24 doubles
  // need 216. The size check fails and names the node.
  run[5] = f32(1);  // one "F" among the "D" values
  EXPECT_EQ(failure([&] { read(binary(6100, {{"Vertices", run, {}}})); }), corrupt("Vertices"));
}

TEST(FBXBinary, BoundedFileReadAndFormatDecisions) {
  TestingSupport::TestFolder folder("fbx-read");
  const auto path = folder.path() / "a.fbx";
  ImportLimits small;
  small.asciiBytes = 40;
  // The prefix has 11 characters, so with 29 more the text is exactly 40 bytes, the most allowed.
  // One further byte must fail.
  std::string text = "; FBX text " + std::string(29, 'x');
  TestingSupport::writeFile(path, text);
  EXPECT_EQ(readBoundedFile(path, small.fileBytes, small.asciiBytes, false).size(), 40u);
  TestingSupport::writeFile(path, text + "x");
  EXPECT_EQ(failure([&] { readBoundedFile(path, small.fileBytes, small.asciiBytes, false); }),
            limitText);
  // This file is longer than 40 bytes too, but its magic selects the larger file limit over the
  // text limit.
  TestingSupport::writeFile(path, quadScene(7400, false) + std::string(100, '\0'));
  EXPECT_NO_THROW(readBoundedFile(path, small.fileBytes, small.asciiBytes, false));
  // A folder exists but is not a regular file, so it is reported as not being FBX rather than as a
  // system error.
  EXPECT_EQ(failure([&] { readBoundedFile(folder.path(), 100, 100, false); }), "fbx.error.notFBX");

  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::string database =
      std::string("\x00\x01FileMaker Pro database", 24) + std::string(4096, 'z');
  // Content decides before the extension does: real FBX data loads under an FMX name in either
  // case, and the extension only selects which error a foreign file gets. The last file carries
  // the text marker, so it is accepted as FBX and fails only for want of a mesh.
  const std::vector<Case> cases = {
      {"model.FMX", quadScene(7400, false), "ok"},
      {"model.fmx", database, "fbx.error.unsupportedFMX"},
      {"model.fbx", database, "fbx.error.notFBX"},
      {"short.fbx", "Kaydara FB", "fbx.error.notFBX"},
      {"empty.fbx", "; FBX 7.4.0 project file\n{ }\n", "fbx.error.noMeshData"},
  };
  for (const Case& c : cases) {
    TestingSupport::writeFile(folder.path() / c.name, c.bytes);
    const std::string got = failure([&] { loadPrimitives(folder.path() / c.name); });
    EXPECT_EQ(got, c.expected == "ok" ? "no error" : c.expected) << c.name;
  }
}

TEST(FBXBinary, TriangleSoupKeepsOneSoupAndJoinsSeveral) {
  TestingSupport::TestFolder folder("fbx-soup");
  const auto path = folder.path() / "quad.fbx";
  TestingSupport::writeFile(path, quadScene(7500, true));
  const SurfaceVoxelizer::TriangleSoup one = loadTriangleSoup(path);
  // Two triangles with three corners each; corners are not shared between triangles.
  EXPECT_EQ(one.positions.size(), 6u);
  EXPECT_FALSE(one.triangleColors);
  // Two materials by polygon give two soups, joined with shifted indices.
  const Rec layer{
      "LayerElementMaterial",
      {i32(0)},
      {{"MappingInformationType", {str("ByPolygon")}, {}}, {"Materials", {ints({0, 1})}, {}}}};
  // A negative index closes a polygon and stands for its bitwise complement, so -3 is vertex 2 and
  // -2 is vertex 1. That makes the triangles 0, 1, 2 and 0, 2, 1, the first with material 0 and
  // the second with material 1.
  TestingSupport::writeFile(
      path,
      binary(7400,
             {{"Objects",
               {},
               {model(1), material(2, {}), material(3, {}),
                geometry(4, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3, 0, 2, -2}, false, {layer})}},
              {"Connections", {}, {link("OO", 4, 1), link("OO", 2, 1), link("OO", 3, 1)}}}));
  const SurfaceVoxelizer::TriangleSoup joined = loadTriangleSoup(path);
  EXPECT_EQ(joined.positions.size(), 6u);
  // Each soup numbers its own vertices from 0, so the second one's indices are raised by the 3
  // positions before it. Unshifted, they would point back at the first triangle.
  EXPECT_EQ(joined.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace Tessaria
