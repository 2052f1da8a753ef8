// Writes crate files of the test writer into a folder, for the outside reader's check (README).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "support/usdc_writer.hpp"

int main(int argc, char** argv) {
  using namespace tessaria::testing_support;
  if (argc != 2) {
    std::cerr << "usage: write_crates FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto save = [&](const char* name, int quads, CrateOptions options) {
    const auto bytes = crateBytes(gridMeshLayer(quads), options);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::cout << name << " " << (quads + 1) * (quads + 1) << " points " << 2 * quads * quads
              << " triangles\n";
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
  return 0;
}
