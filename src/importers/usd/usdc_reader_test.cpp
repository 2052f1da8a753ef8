// The crate reader against files of the test writer: every value form at every array layout
// version, a whole layer, the integer coding, and hostile files (cut, forged offsets, counts and
// jumps, deep nesting, budgets) that must fail with the layer errors and never crash.
#include "importers/usd/usdc_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/usd/usdc_coding.hpp"
#include "support/fixture_files.hpp"
#include "support/usdc_writer.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using TestingSupport::crateBytes;
using TestingSupport::CrateOptions;
using TestingSupport::writeCrate;

// Wraps one value in the smallest layer that can carry it, a root prim "P" with a single attribute
// "a". The callers look the attribute up by that name again after reading, so the two names must
// stay as they are.
Layer oneAttribute(const std::string& typeName, const Value& value) {
  Prim prim;
  prim.name = "P";
  prim.attributes.push_back({"a", typeName, false, value, {}, "", 1});
  Layer layer;
  layer.rootPrims.push_back(prim);
  return layer;
}

// Counts from `start` in equal steps: ramp(40, 3, 7) gives 7, 10, 13 up to 124. A step of 0
// repeats `start` n times, and n of 0 gives an empty list.
std::vector<std::int64_t> ramp(std::int64_t n, std::int64_t step, std::int64_t start = 0) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = 0; i < n; ++i) out.push_back(start + i * step);
  return out;
}

// Turns whole numbers into doubles as i * scale + add. With scale 0 only `add` is left, so
// doubles(ramp(24, 0), 0.0, 0.25) is 24 times 0.25, while doubles(ramp(20, 1), 0.5, 0.125) runs
// 0.125, 0.625 up to 9.625.
std::vector<double> doubles(std::vector<std::int64_t> v, double scale = 1.0, double add = 0.0) {
  std::vector<double> out;
  for (const auto i : v) out.push_back(static_cast<double>(i) * scale + add);
  return out;
}

// readUSDC, with the detail of a MalformedLayer in the failure message.
Layer read(const std::vector<std::uint8_t>& bytes) {
  try {
    return readUSDC(bytes);
  } catch (const MalformedLayer& e) {
    // The detail is recorded before the exception goes on. Rethrowing is needed because there is
    // no layer to hand back, and it ends the calling test at this point.
    ADD_FAILURE() << "malformed: " << e.detail();
    throw;
  }
}

// `value` is both what is written and what must come back, so it has to be given in the form the
// reader returns: integers as std::int64_t whatever their width in the file, quaternions with w
// first, and bool arrays as integers.
struct ValueCase {
  const char* typeName;
  Value value;
};

// The arrays come short and long because crate files leave number arrays below 16 entries
// uncompressed, so the ramps of 17 and more entries are what can reach the compressed forms. The
// float arrays cover whole numbers, one repeated fraction and 20 different fractions, which the
// format stores in different ways. A new case must be exact in its type: 0.1 stands under double
// and not under float, since a float would read back as another number.
const std::vector<ValueCase>& valueCases() {
  static const std::vector<ValueCase> cases = {
      {"bool", true},
      {"uchar", std::int64_t{200}},
      {"int", std::int64_t{-5}},
      {"int", std::int64_t{2'000'000'000}},
      {"uint", std::int64_t{4'000'000'000}},
      {"int64", std::int64_t{7}},
      {"int64", std::int64_t{-9'000'000'000'000'000}},
      {"uint64", std::int64_t{1} << 40},
      {"half", 1.5},
      {"float", 0.25},
      {"double", 0.5},
      {"double", 0.1},
      {"timecode", 24.0},
      {"string", std::string("hello")},
      {"token", Token{"Y"}},
      {"asset", AssetPath{"tex/a.png"}},
      {"float3", std::vector<double>{1, 2, 3}},
      {"float3", std::vector<double>{0.5, 1.5, 2.5}},
      {"double3", std::vector<double>{1000, 0, -1}},
      {"int3", std::vector<std::int64_t>{1, -2, 3}},
      {"half2", std::vector<double>{0.5, 1}},
      {"color4f", std::vector<double>{0.25, 0.5, 0.75, 1}},
      {"matrix4d", std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"matrix4d", std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
      {"matrix2d", std::vector<double>{2, 0, 0, -3}},
      {"matrix3d", std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9.5}},
      {"quatf", std::vector<double>{1, 0, 0, 0}},
      {"quatd", std::vector<double>{0.5, 0.25, -0.5, 0.75}},
      {"quath", std::vector<double>{0.5, 1, 0, -1}},
      {"int[]", std::vector<std::int64_t>{3, 3, 4}},
      {"int[]", ramp(40, 3, 7)},
      {"int[]", std::vector<std::int64_t>{0, 100000, -100000, 2147483647, -2147483648, 5, 5, 5, 5,
                                          5, 5, 5, 5, 5, 5, 5, 5, -7}},
      {"uint[]", ramp(20, 200'000'000)},
      {"int64[]", ramp(20, -(std::int64_t{1} << 40), 1)},
      {"uint64[]", ramp(17, 1 << 20)},
      {"float[]", doubles(ramp(20, -3))},
      {"float[]", doubles(ramp(24, 0), 0.0, 0.25)},
      {"float[]", doubles(ramp(20, 1), 0.5, 0.125)},
      {"double[]", doubles(ramp(32, 1), 0.1)},
      {"half[]", doubles(ramp(20, 1), 0.5)},
      {"point3f[]", doubles(ramp(30, 1), 0.5)},
      {"texCoord2f[]", std::vector<double>{0, 0, 1, 0, 1, 1}},
      {"quatf[]", std::vector<double>{1, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}},
      {"matrix4d[]", std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"bool[]", std::vector<std::int64_t>{1, 0, 1}},
      {"token[]", std::vector<Token>{{"a"}, {"b"}, {"a"}}},
      {"string[]", std::vector<std::string>{"x", "", "y"}},
      {"asset[]", std::vector<AssetPath>{{"a.png"}, {"b.png"}}},
      {"int[]", std::vector<std::int64_t>{}},
      {"float3[]", std::vector<double>{}},
  };
  return cases;
}

TEST(USDCReader, EveryValueFormReadsBackAtEveryArrayLayout) {
  struct Layout {
    std::array<std::uint8_t, 3> version;
    bool compress;
    std::size_t chunk;
  };
  // The array layout changes between these versions: integer arrays may be compressed from 0.5,
  // floating-point arrays from 0.6, and counts take 64 bits from 0.7. Version 0.8 is run with and
  // without compression, and 0.10 with a chunk size of 7 bytes.
  const Layout layouts[] = {{{0, 4, 0}, false, 0}, {{0, 5, 0}, true, 0}, {{0, 6, 0}, true, 0},
                            {{0, 7, 0}, true, 0},  {{0, 8, 0}, true, 0}, {{0, 8, 0}, false, 0},
                            {{0, 10, 0}, true, 7}, {{0, 14, 0}, true, 0}};
  for (const Layout& layout : layouts) {
    CrateOptions options;
    options.version = layout.version;
    options.compressArrays = layout.compress;
    options.lz4ChunkBytes = layout.chunk;
    for (const ValueCase& c : valueCases()) {
      SCOPED_TRACE(std::string(c.typeName) + " at 0." + std::to_string(layout.version[1]));
      const Layer layer = read(crateBytes(oneAttribute(c.typeName, c.value), options));
      // This and the next two ASSERT lines guard the accesses after them: without them a missing
      // prim, attribute or value would be dereferenced instead of reported.
      ASSERT_EQ(layer.rootPrims.size(), 1u);
      const Attribute* a = layer.rootPrims[0].attribute("a");
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->typeName, c.typeName);
      ASSERT_TRUE(a->value.has_value());
      // The comparison is exact, with no tolerance, and the value must also be of the same kind:
      // an integer read back as a double fails even if the numbers agree.
      EXPECT_EQ(*a->value, c.value);
    }
  }
}

TEST(USDCReader, ReadsTheLayerModel) {
  Layer in = TestingSupport::gridMeshLayer(2);
  in.subLayers = {"base.usda", "more.usdc"};
  Prim& model = in.rootPrims[0];
  model.references = {{"parts.usda", "/Part"}, {"", "/Other"}};
  // `active` is optional, so an explicit false must come back as false and not as unset.
  model.active = false;
  model.variantSelections = {{"look", "red"}};
  Prim red;
  red.name = "Extra";
  red.specifier = Specifier::over;
  Prim::Variant variantRed{"look", "red", {red}, {{"size", "double", false, 2.0, {}, "", 1}}, {}};
  Prim::Variant variantBlue{"look", "blue", {}, {}, {}, {{"blue.usda", ""}}};
  Prim::Variant variantSmall{"scale", "small", {}, {}, {}};
  // The three variants differ in what they hold: "red" has a child and an attribute, "blue" has
  // just a reference, and "small" belongs to a second set and is empty. The empty one must still
  // come back, which is why three are expected below.
  model.variants = {variantRed, variantBlue, variantSmall};
  Prim& mesh = model.children[0];
  mesh.attributes.push_back({"primvars:st",
                             "texCoord2f[]",
                             false,
                             std::vector<double>{0, 0, 1, 0, 0, 1},
                             {},
                             "faceVarying",
                             2});
  mesh.attributes.push_back({"subdivisionScheme", "token", true, Token{"none"}, {}, "", 1});
  // A connection without a value: the reader has to keep the attribute although it has no default.
  mesh.attributes.push_back(
      {"inputs:file", "asset", false, std::nullopt, {"/Model/Mat.outputs:rgb"}, "", 1});
  // Must stay the last attribute of the mesh. It is written without a value and gets one from the
  // time samples below, so the comparison loop leaves the last entry out and it is checked on its
  // own.
  mesh.attributes.push_back({"extent", "float3[]", false, std::nullopt, {}, "", 1});
  Prim shaderClass;
  shaderClass.name = "Template";
  shaderClass.specifier = Specifier::classSpec;
  // Adding a root prim may move the vector's storage, after which `model` and `mesh` no longer
  // refer to valid prims. The checks below therefore go through in.rootPrims[0] again.
  in.rootPrims.push_back(shaderClass);

  CrateOptions options;
  options.referenceCustomData = true;
  // The earliest time, -2, is listed between the others, so a reader that took the first sample
  // (9, 9, 9) or the last one (4, 4, 4) would fail the check on "extent".
  options.timeSamples["/Model/Grid.extent"] = {{10.0, std::vector<double>{9, 9, 9}},
                                               {-2.0, std::vector<double>{1, 2, 3}},
                                               {5.0, std::vector<double>{4, 4, 4}}};
  const Layer out = read(crateBytes(in, options));

  EXPECT_EQ(out.subLayers, in.subLayers);
  EXPECT_EQ(out.defaultPrim, "Model");
  EXPECT_EQ(out.upAxis, "Y");
  EXPECT_EQ(out.metersPerUnit, 0.01);
  ASSERT_EQ(out.rootPrims.size(), 2u);
  EXPECT_EQ(out.rootPrims[1].specifier, Specifier::classSpec);
  const Prim& m = out.rootPrims[0];
  EXPECT_EQ(m.typeName, "Xform");
  EXPECT_EQ(m.references, in.rootPrims[0].references);
  EXPECT_EQ(m.active, std::optional<bool>(false));
  EXPECT_EQ(m.variantSelections, in.rootPrims[0].variantSelections);
  ASSERT_EQ(m.variants.size(), 3u);
  EXPECT_EQ(m.variants[0].name, "red");
  EXPECT_EQ(m.variants[1].name, "blue");
  EXPECT_EQ(m.variants[1].references, variantBlue.references);
  EXPECT_EQ(m.variants[2].set, "scale");
  ASSERT_EQ(m.variants[0].children.size(), 1u);
  EXPECT_EQ(m.variants[0].children[0].name, "Extra");
  EXPECT_EQ(m.variants[0].children[0].specifier, Specifier::over);
  ASSERT_EQ(m.variants[0].attributes.size(), 1u);
  EXPECT_EQ(m.variants[0].attributes[0].value, Value(2.0));
  ASSERT_EQ(m.children.size(), 2u);
  const Prim& grid = m.children[0];
  EXPECT_EQ(grid.name, "Grid");
  EXPECT_EQ(m.children[1].typeName, "Material");
  ASSERT_EQ(grid.attributes.size(), in.rootPrims[0].children[0].attributes.size());
  // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would wrap to
  // a huge unsigned number. The equal sizes asserted above make the index valid for both lists.
  for (std::size_t i = 0; i + 1 < grid.attributes.size(); ++i) {
    const Attribute& want = in.rootPrims[0].children[0].attributes[i];
    const Attribute& got = grid.attributes[i];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.value, want.value) << want.name;
    EXPECT_EQ(got.interpolation, want.interpolation);
    EXPECT_EQ(got.elementSize, want.elementSize);
    EXPECT_EQ(got.uniform, want.uniform);
    EXPECT_EQ(got.connections, want.connections);
  }
  // Only time samples: the value of the earliest time, whatever the order written.
  EXPECT_EQ(grid.attribute("extent")->value, Value(std::vector<double>{1, 2, 3}));
  ASSERT_NE(grid.relationship("material:binding"), nullptr);
  EXPECT_EQ(grid.relationship("material:binding")->targets, std::vector<std::string>{"/Model/Mat"});

  // The same arcs as payloads, before and after payloads carry layer offsets.
  for (const std::uint8_t minor : {7, 8}) {
    // The arcs are expected in `references` here as well, so a layer does not tell payloads from
    // references once it is read.
    CrateOptions payloads;
    payloads.payloads = true;
    payloads.version = {0, minor, 0};
    EXPECT_EQ(read(crateBytes(in, payloads)).rootPrims[0].references, in.rootPrims[0].references);
  }
}

TEST(USDCCoding, IntegerCodingEdgeCases) {
  // The coding works on the differences between neighbours, starting from 0. Nine sevens give 7
  // and then eight zeros; -1 to -5 gives -1 throughout; 0, 127, -128, 128 gives 0, 127, -255, 256
  // and so crosses the byte width. Between the largest and the smallest int32 the difference does
  // not fit 32 bits and has to wrap: min - max becomes 1.
  const std::vector<std::vector<std::int32_t>> cases = {
      {42},
      {7, 7, 7, 7, 7, 7, 7, 7, 7},
      {-1, -2, -3, -4, -5},
      {0, 127, -128, 128, -129, 32767, -32768, 32768, -32769},
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::max(), 0, -1},
  };
  for (const auto& values : cases) {
    const auto encoded =
        TestingSupport::Crate::encodeIntegers(values.data(), values.size());
    // The template argument names the width of the coded numbers, while the output is 64 bits wide
    // in either case. The count is passed in by the caller, so `out` needs room for that many
    // entries.
    std::vector<std::int64_t> out(values.size());
    Crate::decodeIntegers<std::int32_t>(encoded, values.size(), out.data());
    EXPECT_EQ(out, std::vector<std::int64_t>(values.begin(), values.end()));
    // One byte less must be noticed for each of the lists, even the single 42. The call gets the
    // same buffer, so it comes after the comparison of `out`.
    EXPECT_THROW(Crate::decodeIntegers<std::int32_t>(std::span(encoded).first(encoded.size() - 1),
                                                     values.size(), out.data()),
                 MalformedLayer);
  }
  // The same wrapping at 64 bits: from the smallest value to 0 the difference is 2^63, one more
  // than an int64 holds.
  const std::vector<std::int64_t> wide = {std::numeric_limits<std::int64_t>::min(),
                                          0,
                                          std::numeric_limits<std::int64_t>::max(),
                                          -40000,
                                          1,
                                          2};
  const auto encoded = TestingSupport::Crate::encodeIntegers(wide.data(), wide.size());
  std::vector<std::int64_t> out(wide.size());
  Crate::decodeIntegers<std::int64_t>(encoded, wide.size(), out.data());
  EXPECT_EQ(out, wide);
}

// Takes the bytes by value, so the caller's file stays intact and each damage starts from a good
// one. The lowest `width` bytes of `value` are copied in little-endian order, as the host lays
// them out: 0x000801 with width 3 becomes 1, 8, 0. `width` may be 8 at most, and at + width must
// lie within the bytes, as nothing here checks it.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint64_t value, std::size_t width = 8) {
  std::memcpy(bytes.data() + at, &value, width);
  return bytes;
}

// Accepts either of the two layer errors, because which one comes first depends on whether a
// budget or a structural check meets the damage. Another exception passes through and fails the
// test. A file that reads is recorded as a failure without stopping the caller's loop.
void expectRefused(const std::vector<std::uint8_t>& bytes, const LayerLimits& limits = {}) {
  try {
    readUSDC(bytes, limits);
    ADD_FAILURE() << "read a damaged file";
  } catch (const MalformedLayer&) {
  } catch (const GLTFPackageResources::ResourceLimit&) {
  }
}

TEST(USDCReader, RefusesHostileFiles) {
  const TestingSupport::CrateFile crate = writeCrate(TestingSupport::gridMeshLayer(3));
  const std::vector<std::uint8_t>& good = crate.bytes;
  // The undamaged file has to read first; otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_NO_THROW(readUSDC(good));
  // The header holds 8 bytes of magic, 8 bytes for the version, and then at byte 16 the offset of
  // the table of contents.
  const auto tocOffset = [&] {
    std::uint64_t at;
    std::memcpy(&at, good.data() + 16, 8);
    return static_cast<std::size_t>(at);
  }();
  // Every cut of the file.
  for (std::size_t cut = 0; cut < good.size(); cut += 1 + cut / 64) {
    // The cuts begin with the empty file and grow by one byte up to 64, then in wider steps: at
    // 6400 bytes the step is 101. This keeps the header dense with cuts and the number of reads
    // small.
    SCOPED_TRACE(cut);
    expectRefused(std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
  }
  const std::size_t tokens = crate.sections.at("TOKENS").start;
  // The offsets follow the file layout. The table of contents is an 8-byte count followed by
  // entries of a 16-byte name, an 8-byte start and an 8-byte size, so the first start lies at 8 +
  // 16 and its size at 8 + 24. The tokens section opens with three 8-byte numbers: token count,
  // inflated size and compressed size.
  const std::vector<std::vector<std::uint8_t>> damaged = {
      patched(good, 0, 0x5844535553555850),  // another magic
      patched(good, 8, 0x000300, 3),         // version 0.3.0
      patched(good, 8, 0x000F00, 3),         // version 0.15.0
      patched(good, 8, 0x000801, 3) /* 1.8.0 */,
      patched(good, 16, good.size() + 100),                 // table of contents outside
      patched(good, 16, 40),                                // inside the header
      patched(good, tocOffset, std::uint64_t{1} << 60),     // section count
      patched(good, tocOffset + 8 + 16, good.size() - 10),  // first section starts near the end
      patched(good, tocOffset + 8 + 24, good.size()),       // and is larger than the file
      patched(good, tokens, std::uint64_t{1} << 40),        // token count for gigabytes
      patched(good, tokens + 8, std::uint64_t{1} << 40),    // token bytes for a terabyte
      patched(good, tokens + 16, std::uint64_t{1} << 40),   // compressed bytes past the end
      patched(good, crate.sections.at("SPECS").start, std::uint64_t{1} << 33),
      patched(good, crate.sections.at("PATHS").start + 8, std::uint64_t{1} << 32),
      patched(good, crate.sections.at("FIELDS").start, 1u << 30),
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    expectRefused(damaged[i]);
  }
  // An array of 1000 points claiming 2^50: over the budget, and without one more than the file
  // holds.
  const auto points = crateBytes(oneAttribute("point3f[]", std::vector<double>(3000, 0.5)));
  // Searches for the stored point count, from the end of the 88-byte header in steps of 8. 3000
  // numbers make 1000 points, and 1000 is 0x3E8, so its lowest byte, the first in the file, is
  // 0xE8.
  std::size_t count = 88;
  while (count + 8 < points.size() && points[count] != 0xE8) count += 8;
  // Writing 1000 over the found place must change nothing. This proves that the full 8-byte count
  // was found and not some other byte 0xE8.
  ASSERT_EQ(patched(points, count, 1000), points);
  expectRefused(patched(points, count, std::uint64_t{1} << 50));
  LayerLimits unlimited;
  // Both limits are raised together, since each of them counts array entries and either could end
  // the read before the count is held against the bytes left.
  unlimited.maxArrayElements = unlimited.maxTotalArrayElements =
      std::numeric_limits<std::int64_t>::max();
  expectRefused(patched(points, count, std::uint64_t{1} << 50), unlimited);
  // An element size below 1, refused as the text reader refuses it.
  for (const std::int64_t elementSize : {0, -3}) {
    Layer layer = oneAttribute("float[]", std::vector<double>{1, 2});
    layer.rootPrims[0].attributes[0].elementSize = elementSize;
    EXPECT_THROW(readUSDC(crateBytes(layer)), MalformedLayer) << elementSize;
  }
  // A record naming one field twice: its second "typeName" instead of its "default".
  CrateOptions twice;
  twice.editFieldSets = [](std::vector<std::uint32_t>& sets) {
    for (std::size_t i = 1; i < sets.size(); ++i) {
      // The list holds the field indexes of all sets in a row, each set closed by 0xFFFFFFFF, and
      // the closing marks must stay where they are. The copy runs on through a set: 4, 5, 6
      // becomes 4, 4, 4. A set of one field is unchanged.
      if (sets[i] != 0xFFFFFFFF && sets[i - 1] != 0xFFFFFFFF) sets[i] = sets[i - 1];
    }
  };
  const Layer plain = oneAttribute("float", 1.0);
  // Shows that the layer is readable without the edit, so the failure in the next line comes from
  // the repeated field.
  ASSERT_NO_THROW(readUSDC(crateBytes(plain)));
  EXPECT_THROW(readUSDC(crateBytes(plain, twice)), MalformedLayer);
}

TEST(USDCReader, RefusesDamagedPathTables) {
  using Edit = std::function<void(std::vector<std::uint32_t>&, std::vector<std::int32_t>&,
                                  std::vector<std::int32_t>&)>;
  // Each edit gets the three parallel columns of the path table: path indexes, element tokens and
  // jumps. An element is a token index, negative for a property, so the smallest int32 is a
  // special case: it has no positive counterpart in 32 bits. 1 << 30 points far outside the
  // tokens.
  const std::vector<Edit> edits = {
      // A sibling jump onto the first child: the subtree would be read twice.
      [](auto&, auto&, auto& jumps) {
        // A positive jump says that the first child is the next entry and the sibling lies that
        // many entries ahead. With a jump of 1 both are the same entry. Zero and negative jumps
        // have other meanings and are left alone.
        for (auto& j : jumps) {
          if (j > 1) j = 1;
        }
      },
      [](auto&, auto&, auto& jumps) { jumps[1] = 1'000'000; },       // outside the table
      [](auto&, auto&, auto& jumps) { jumps[0] = 0; },               // a sibling of the root
      [](auto& indexes, auto&, auto&) { indexes[2] = indexes[1]; },  // one path twice
      [](auto& indexes, auto&, auto&) { indexes[2] = 1u << 30; },
      [](auto&, auto& elements, auto&) { elements[1] = std::numeric_limits<std::int32_t>::min(); },
      [](auto&, auto& elements, auto&) { elements[1] = 1 << 30; },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE(i);
    CrateOptions options;
    options.editPaths = edits[i];
    expectRefused(crateBytes(TestingSupport::gridMeshLayer(1), options));
  }
}

TEST(USDCReader, KeepsItsBudgets) {
  const auto nested = [](int depth) {
    // Builds the chain from the innermost prim outwards: nested(3) starts with P3, puts it into P2
    // and that into P1. `prim` is moved from in each round and then assigned anew, so it is valid
    // again before its next use.
    Prim prim;
    prim.name = "P" + std::to_string(depth);
    for (int d = depth - 1; d >= 1; --d) {
      Prim up;
      up.name = "P" + std::to_string(d);
      up.children.push_back(std::move(prim));
      prim = std::move(up);
    }
    Layer layer;
    layer.rootPrims.push_back(std::move(prim));
    return crateBytes(layer);
  };
  // With the default limits 128 levels are the last depth allowed, and 129 must fail: the two
  // calls pin the limit from both sides.
  const Layer deep = readUSDC(nested(128));
  const Prim* p = &deep.rootPrims.at(0);
  int depth = 1;
  for (; !p->children.empty(); p = &p->children[0]) ++depth;
  EXPECT_EQ(depth, 128);
  EXPECT_THROW(readUSDC(nested(129)), GLTFPackageResources::ResourceLimit);

  const std::vector<std::uint8_t> mesh = crateBytes(TestingSupport::gridMeshLayer(4));
  // Starts from the default limits and lets the caller change one, so that a refusal can be traced
  // to that budget alone.
  const auto limited = [](auto set) {
    LayerLimits limits;
    set(limits);
    return limits;
  };
  const LayerLimits budgets[] = {
      limited([](LayerLimits& l) { l.maxLayerBytes = 100; }),
      limited([](LayerLimits& l) { l.maxArrayElements = 24; }),  // 25 points
      limited([](LayerLimits& l) { l.maxTotalArrayElements = 100; }),
      limited([](LayerLimits& l) { l.maxRecords = 5; }),
      limited([](LayerLimits& l) { l.maxDecompressedBytes = 200; }),
      limited([](LayerLimits& l) { l.maxDepth = 1; }),
  };
  for (const LayerLimits& limits : budgets) {
    // Stricter than expectRefused: the file itself is good, so running out of a budget must not be
    // reported as a malformed layer.
    EXPECT_THROW(readUSDC(mesh, limits), GLTFPackageResources::ResourceLimit);
  }

  // Four bytes a name of one long token: the copies count against the inflated bytes.
  const auto names =
      crateBytes(oneAttribute("token[]", std::vector<Token>(2000, Token{std::string(1000, 'n')})));
  // The array names 2000 * 1000 = 2,000,000 bytes of text, but the file stays below 20,000. The
  // limit of 1,000,000 can thus be passed by counting the copies, not by the size of the file.
  ASSERT_LT(names.size(), 20'000u);
  ASSERT_NO_THROW(readUSDC(names));
  EXPECT_THROW(readUSDC(names, limited([](LayerLimits& l) { l.maxDecompressedBytes = 1'000'000; })),
               GLTFPackageResources::ResourceLimit);
}

TEST(USDCReader, DamagedFilesReadOrFailWithTheLayerErrors) {
  std::vector<std::string> seeds;
  for (const auto& bytes : {crateBytes(TestingSupport::gridMeshLayer(5)),
                            crateBytes(oneAttribute("float[]", doubles(ramp(20, 1), 0.5)))}) {
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  for (auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/usdc", ".usdc")) {
    seeds.push_back(std::move(bytes));
  }
  // The seeds as they are (some are inputs that once broke the reader).
  for (const std::string& seed : seeds) {
    try {
      // Calls readUSDC directly, because the helper read() would record each malformed seed as a
      // failure. Reading and failing with an Error are both accepted here; another exception ends
      // the test.
      readUSDC({reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()});
    } catch (const Error&) {
    }
  }
  // A fixed seed gives the same sequence of random numbers on each run, so a failing round can be
  // repeated.
  TestingSupport::Random random{20260117};
  std::size_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string& seed = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const auto below = [&](std::size_t n) { return random.below(n); };
    const std::string bytes = TestingSupport::mutatedWith(
        seed, below,
        [&](const std::string& out) {
          // Numbers at the edges of counts and offsets: zero, one, the largest unsigned and signed
          // 32-bit values, about a million, and the current length of the file, which is the first
          // offset past its end. The bound in below(6) has to follow the length of this list.
          const std::uint32_t values[] = {
              0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 1u << 20, static_cast<std::uint32_t>(out.size())};
          return values[below(6)];
        },
        [&](std::string& out, std::size_t at, std::size_t kind) {
          // Kind 3 replaces one byte and keeps the length. The other kinds handed to this function
          // remove 1 to 16 bytes, which shifts all later data away from the stored offsets; near
          // the end, erase stops at the last byte.
          if (kind == 3) {
            out[at] = static_cast<char>(below(256));
          } else {
            out.erase(at, 1 + below(16));
          }
        });
    try {
      readUSDC({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      ++read;
    } catch (const Error&) {
    }
  }
  // At least one damaged file must still read. If none did, the damage might be stopping each read
  // at the first checks, and the later sections would go untested.
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace Tessaria
