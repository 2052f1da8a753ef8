// Writes crate files of the test writer into a folder for the outside reader's check (README),
// with expected.json beside them: what check.mjs must find in each file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/usdc_writer.hpp"

int main(int argc, char** argv) {
  using namespace Tessaria::TestingSupport;
  if (argc != 2) {
    std::cerr << "usage: write_crates FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::ostringstream expected;
  expected << "[\n";
  const auto save = [&](const char* name, int quads, CrateOptions options) {
    const auto bytes = crateBytes(gridMeshLayer(quads), options);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const int points = (quads + 1) * (quads + 1), triangles = 2 * quads * quads;
    std::cout << name << " " << points << " points " << triangles << " triangles\n";
    // The grid is one mesh with a vertex colour per point, bound to /Model/Mat.
    expected << (expected.tellp() > 2 ? ",\n" : "") << R"(  {"files": [")" << name
             << R"("], "defaultPrim": "Model", "upAxis": "Y", "metersPerUnit": 0.01, )"
             << R"("bindings": ["/Model/Mat"], "meshes": [{"path": "/Model/Grid", )"
             << R"("layerPoints": )" << points << R"(, "displayColors": )" << points
             << R"(, "faces": )" << triangles << R"(, "points": )" << points << R"(, "triangles": )"
             << triangles << R"(, "translate": [0, 0, 0]}]})";
  };
  save("grid_small.usdc", 2, {});
  save("grid_large.usdc", 64, {});
  CrateOptions plain;
  plain.version = {0, 7, 0};
  plain.compressArrays = false;
  save("grid_uncompressed.usdc", 8, plain);
  CrateOptions newer;
  newer.version = {0, 9, 0};
  save("grid_0_9.usdc", 16, newer);
  expected << "\n]\n";
  std::ofstream(folder / "expected.json") << expected.str();
  return 0;
}
