// tessaria_block_textures NODE_MODULES RESOURCE_FOLDER [STAMP]: copies the package's block textures
// into RESOURCE_FOLDER/Core/Blocks/block_ai_comic and its item textures into
// RESOURCE_FOLDER/Core/Blocks/frame_item_textures (a build tree's resource copy; the textures are
// not committed). Without the packages it copies nothing and says so. STAMP, the build's record
// that the textures are in place, is written after a copy and removed when nothing was copied, so
// that the next build copies them once the packages are installed.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "catalog_tables.hpp"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: tessaria_block_textures NODE_MODULES RESOURCE_FOLDER [STAMP]\n";
    return 2;
  }
  const std::filesystem::path stamp = argc == 4 ? argv[3] : "";
  std::error_code ignored;
  if (!stamp.empty()) std::filesystem::remove(stamp, ignored);
  if (!std::filesystem::exists(std::filesystem::path(argv[1]) / "minecraft-assets" /
                               "package.json")) {
    std::cout << "tessaria_block_textures: no minecraft-assets package in " << argv[1]
              << "; block textures not extracted\n";
    return 0;
  }
  try {
    const std::size_t copied = Tessaria::Resources::extractBlockTextures(argv[1], argv[2]);
    const std::size_t items = Tessaria::Resources::extractItemTextures(argv[1], argv[2]);
    std::cout << copied << " block textures and " << items << " item textures in " << argv[2]
              << "\n";
  } catch (const std::exception& error) {
    std::cerr << "tessaria_block_textures: " << error.what() << "\n";
    return 1;
  }
  if (!stamp.empty() && !std::ofstream(stamp)) {
    std::cerr << "tessaria_block_textures: cannot write " << stamp.string() << "\n";
    return 1;
  }
  return 0;
}
