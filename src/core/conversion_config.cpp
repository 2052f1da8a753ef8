/*
 * Compares conversion settings by value and reduces them to a usable edge length and a short
 * format name.
 */
#include "core/conversion_config.hpp"

#include "core/ascii.hpp"

namespace Tessaria {

bool ConversionConfig::operator==(const ConversionConfig& other) const {
  // Compares the folders pointed to, not the pointers, so separately created but equal accesses
  // match; both are dereferenced only when neither is null.
  const bool sameAccess =
      modelFolderAccess == nullptr
          ? other.modelFolderAccess == nullptr
          : other.modelFolderAccess != nullptr && *modelFolderAccess == *other.modelFolderAccess;
  return sameAccess && input == other.input && options == other.options &&
         displayFilename == other.displayFilename &&
         targetMaxEdgeBlocks == other.targetMaxEdgeBlocks &&
         estimatedBlockCount == other.estimatedBlockCount;
}

namespace ModelExportService {

std::int64_t targetSize(const ConversionConfig& config) noexcept {
  // Absent, negative, 0 and 1 all give 1; large values pass through uncapped, so 70,000 stays
  // 70,000.
  if (!config.targetMaxEdgeBlocks || *config.targetMaxEdgeBlocks < 2) return 1;
  return *config.targetMaxEdgeBlocks;
}

std::string inputKindName(const InputSource& input) {
  using Kind = InputSource::Kind;
  switch (input.kind) {
    case Kind::stl:
      return "stl";
    case Kind::glb:
      return "glb";
    case Kind::gltf:
      return "gltf";
    case Kind::usd:
      // The extension decides only between these two names; anything but usdz, even none, gives
      // usd.
      return lowerExtension(input.url) == "usdz" ? "usdz" : "usd";
    case Kind::ply:
      return "ply";
    case Kind::off:
      return "off";
    case Kind::amf:
      return "amf";
    case Kind::x3d:
      return "x3d";
    case Kind::sceneFile:
      return lowerExtension(input.url);
    case Kind::threeMF:
      return "3mf";
    case Kind::obj:
      return "obj";
    case Kind::fbx:
      return lowerExtension(input.url) == "fmx" ? "fmx" : "fbx";
    case Kind::mcfunction:
      return "mcfunction";
  }
  // Reached only if kind holds a value outside the enumerators.
  return {};
}

}  // namespace ModelExportService

}  // namespace Tessaria
