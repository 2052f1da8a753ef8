// The mesh readers' fixtures read by Assimp through the bridge as well: the triangle counts agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "importers/bridge/scene_bridge.h"
#include "importers/bridge/scene_test_files.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/off_loader.hpp"
#include "importers/mesh/ply_loader.hpp"
#include "importers/mesh/ply_test_files.hpp"
#include "importers/mesh/three_mf_loader.hpp"
#include "importers/mesh/three_mf_test_files.hpp"

namespace Tessaria {
namespace {

// Returns 0 when the open fails: EXPECT_NE records the failure but lets the test run on, so a null
// handle has to be caught before it is counted and released.
std::size_t assimpTriangles(const std::string& bytes, const char* hint) {
  SceneBridgeHandle* handle = sceneBridgeOpen(bytes.data(), bytes.size(), hint);
  EXPECT_NE(handle, nullptr) << hint;
  if (handle == nullptr) return 0;
  const std::size_t triangles = TestingSupport::triangleCount(handle);
  sceneBridgeRelease(handle);
  return triangles;
}

// Sums the indices of all records before dividing, so the way a loader splits a mesh into records
// does not matter: records of 6 and 3 indices give 9 / 3 = 3.
template <class Records>
std::size_t ownTriangles(const Records& records) {
  std::size_t indices = 0;
  for (const auto& record : records) indices += record.indices.size();
  return indices / 3;
}

TEST(MeshReadersCrossCheckTest, TriangleCountsAgreeWithAssimp) {
  for (const std::string& ply :
       {TestingSupport::coloredSquareASCII, TestingSupport::binaryPLY(false),
        TestingSupport::binaryPLY(true), TestingSupport::gridPLY(20)}) {
    EXPECT_EQ(ownTriangles(PLYLoader::parsePrimitives(ply)), assimpTriangles(ply, "ply"));
  }
  // Two faces of three indices give 6 / 3 = 2 triangles. The first face line carries three more
  // numbers after its indices and the second none, so both forms are covered.
  const std::string off = "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2 255 0 0\n3 2 1 3\n";
  EXPECT_EQ(ownTriangles(OFFLoader::parsePrimitives(off)), assimpTriangles(off, "off"));

  TestingSupport::ScratchFolder folder;
  const std::string package = TestingSupport::assemblyPackage();
  // This loader works from the written package, while Assimp gets the same bytes from memory.
  const auto records = ThreeMFLoader::loadPrimitives(folder.write("a.3mf", package));
  EXPECT_EQ(ownTriangles(records), assimpTriangles(package, "3mf"));
}

}  // namespace
}  // namespace Tessaria
