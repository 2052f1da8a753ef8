// tessaria_resource_generator NODE_MODULES OUTPUT_FOLDER: writes the resource tables of
// resources/Core/Blocks/ from the pinned game-data packages.
#include <exception>
#include <iostream>

#include "generator.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tessaria_resource_generator NODE_MODULES OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    const auto files = tessaria::resources::generateResources(argv[1]);
    tessaria::resources::writeResources(files, argv[2]);
    for (const auto& file : files) {
      std::cout << file.name << " " << file.bytes.size() << " bytes\n";
    }
  } catch (const std::exception& error) {
    std::cerr << "tessaria_resource_generator: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
