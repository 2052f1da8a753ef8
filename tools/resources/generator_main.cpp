// tessaria_resource_generator NODE_MODULES RESOURCE_FOLDER KEY_TABLE_SOURCE: writes the resource
// tables of resources/Core/Blocks/ and the compiled-in Bedrock key table
// (src/core/bedrock_state_keys_data.cpp) from the pinned game-data packages.
#include <exception>
#include <iostream>

#include "generator.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr
        << "usage: tessaria_resource_generator NODE_MODULES RESOURCE_FOLDER KEY_TABLE_SOURCE\n";
    return 2;
  }
  try {
    namespace Resources = Tessaria::Resources;
    const auto sources = Resources::loadSources(argv[1]);
    const auto files = Resources::generateResources(sources);
    const auto keyTable = Resources::generateBedrockKeyTable(sources);
    Resources::writeResources(files, argv[2]);
    Resources::writeFile(argv[3], keyTable);
    for (const auto& file : files) {
      std::cout << file.name << " " << file.bytes.size() << " bytes\n";
    }
    std::cout << argv[3] << " " << keyTable.size() << " bytes\n";
  } catch (const std::exception& error) {
    std::cerr << "tessaria_resource_generator: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
