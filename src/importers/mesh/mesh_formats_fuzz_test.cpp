// Hostile inputs for the PLY reader and the 3MF package reader: mutated seeds must read into
// records that keep the readers' promises, or fail with the readers' own errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/three_mf_test_files.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

// Only the contents, without their paths. When no fixture is found the list is empty, which the
// tests refuse before they draw from it.
std::vector<std::string> seeds(std::string_view folder, std::string_view extension) {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : TestingSupport::fixtureFiles(folder, extension)) {
    out.push_back(bytes);
  }
  return out;
}

// Each round changes one seed and parses it. The two caught error types are accepted outcomes; an
// exception of another type escapes the loop and fails the test.
TEST(MeshFormatsFuzzTest, PLYFilesReadOrFailWithPLYErrors) {
  const std::vector<std::string> inputs = seeds("fuzz/ply", ".ply");
  ASSERT_GE(inputs.size(), 3u);
  TestingSupport::Random random{4711};
  std::size_t read = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string input = TestingSupport::mutated(inputs[random.below(inputs.size())], random);
    try {
      const std::vector<PLYLoader::PrimitiveSoup> records = PLYLoader::parsePrimitives(input);
      // Reached only when parsing did not throw, so refused inputs are not counted.
      ++read;
      // Ends the test when it fails, because the lines below use records[0].
      ASSERT_EQ(records.size(), 1u);
      EXPECT_FALSE(records[0].positions.empty());
      EXPECT_EQ(records[0].indices.size() % 3, 0u);
      EXPECT_GE(records[0].indices.size(), 3u);
      // Each triangle comes from a face of the input: three corners take at least three bytes.
      EXPECT_LE(records[0].indices.size(), 3 * input.size());
      if (records[0].vertexColors) {
        EXPECT_EQ(records[0].vertexColors->size(), records[0].positions.size());
      }
    } catch (const PLYLoader::PLYLoaderError&) {
    } catch (const GLTFPackageResources::ResourceLimit&) {
    }
  }
  // Refusals pass without a check, so a reader that refused everything would go unnoticed; more
  // than 100 of the 4,000 rounds must get as far as the checks.
  EXPECT_GT(read, 100u);
}

// Reads one package; counts it when it reads.
void readPackage(const std::filesystem::path& file, std::size_t& read) {
  // An error from the package reader or the ZIP layer is an accepted end and leaves `read` as it
  // was.
  try {
    const std::vector<GLBLoader::PrimitiveSoup> records = ThreeMFLoader::loadPrimitives(file);
    ++read;
    EXPECT_FALSE(records.empty());
    std::size_t triangles = 0;
    for (const GLBLoader::PrimitiveSoup& record : records) triangles += record.indices.size() / 3;
    EXPECT_LE(triangles, ThreeMFLoader::maxTriangles);
    for (const GLBLoader::PrimitiveSoup& record : records) {
      // Each corner has a position of its own here, so the two counts are equal. A failure leaves
      // this function only; the calling loop goes on.
      ASSERT_EQ(record.positions.size(), record.indices.size());
      for (const Vec3f& p : record.positions) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      }
    }
  } catch (const ThreeMFLoader::ThreeMFLoaderError&) {
  } catch (const BoundedImportZIP::InvalidArchive&) {
  } catch (const BoundedImportZIP::ArchiveLimit&) {
  }
}

TEST(MeshFormatsFuzzTest, ThreeMFPackagesReadOrFailWithTheirErrors) {
  const std::vector<std::string> inputs = seeds("fuzz/3mf", ".3mf");
  ASSERT_GE(inputs.size(), 2u);
  TestingSupport::ScratchFolder folder;
  const auto file = folder.path() / "fuzz.3mf";
  TestingSupport::Random random{1812};
  // The archives themselves: most changes break a checksum or a record of the ZIP layer.
  std::size_t read = 0;
  for (int round = 0; round < 600; ++round) {
    folder.write("fuzz.3mf", TestingSupport::mutated(inputs[random.below(inputs.size())], random));
    readPackage(file, read);
  }
  EXPECT_GT(read, 5u);
  // The model parts, mutated before they are packed.
  const std::vector<std::string> parts{
      TestingSupport::modelPart(TestingSupport::triangleObject(1, " pid=\"5\" pindex=\"0\"") +
                                     "<basematerials id=\"5\"><base displaycolor=\"#FF000080\"/>"
                                     "</basematerials><object id=\"2\"><components><component "
                                     "objectid=\"1\" transform=\"2 0 0 0 2 0 0 0 2 1 2 3\"/>"
                                     "</components></object>",
                                 "<item objectid=\"2\"/><item objectid=\"1\"/>"),
      TestingSupport::modelPart("", "<item objectid=\"7\" p:path=\"/3D/other.model\"/>")};
  // Holds the object 7 that the second part's item names by path. It is packed unchanged and lists
  // no item itself, so its triangle comes in only through that reference.
  const std::string other = TestingSupport::modelPart(TestingSupport::triangleObject(7), "");
  // Starts again, so that the last bound counts the packages of this loop alone.
  read = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string part = TestingSupport::mutated(parts[random.below(parts.size())], random);
    // Packing after the mutation gives the archive checksums that fit the changed text, so the
    // change reaches the model reader instead of stopping at the ZIP layer.
    folder.write("fuzz.3mf", TestingSupport::package(
                                 part, {TestingSupport::ZipEntry("3D/other.model", other)}));
    readPackage(file, read);
  }
  EXPECT_GT(read, 30u);
}

}  // namespace
}  // namespace Tessaria
