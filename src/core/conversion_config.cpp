#include "core/conversion_config.hpp"

namespace tessaria {

bool ConversionConfig::operator==(const ConversionConfig& other) const {
  const bool sameAccess =
      modelFolderAccess == nullptr
          ? other.modelFolderAccess == nullptr
          : other.modelFolderAccess != nullptr && *modelFolderAccess == *other.modelFolderAccess;
  return sameAccess && input == other.input && options == other.options &&
         displayFilename == other.displayFilename &&
         targetMaxEdgeBlocks == other.targetMaxEdgeBlocks &&
         estimatedBlockCount == other.estimatedBlockCount;
}

}  // namespace tessaria
