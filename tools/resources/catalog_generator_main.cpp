// tessaria_catalog_generator NODE_MODULES RESOURCE_FOLDER: writes the block catalog's resource
// files (the catalog, tag and German name tables and the own art) below RESOURCE_FOLDER
// (resources/) from the pinned packages and the frame item table already there.
#include <exception>
#include <iostream>

#include "catalog_tables.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tessaria_catalog_generator NODE_MODULES RESOURCE_FOLDER\n";
    return 2;
  }
  try {
    namespace Resources = Tessaria::Resources;
    const std::filesystem::path folder = argv[2];
    const auto files = Resources::generateCatalogResources(
        Resources::loadSources(argv[1]), folder / "Core/Blocks/tessaria_frame_items.json");
    Resources::writeCatalogResources(files, folder);
    std::cout << files.size() << " catalog files written below " << folder.string() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "tessaria_catalog_generator: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
