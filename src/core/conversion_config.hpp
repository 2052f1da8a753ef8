// The settings of one model conversion as the Convert tab builds them and the conversion reads
// them: the import source, the block choices and modifiers, and the folder access that keeps a
// model's side files readable (ModelFolderAccess, in platform/folder_access.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_access.hpp"

namespace Tessaria {

// The file format of the model to convert, with the file's location.
struct InputSource {
  // In declaration order (the positions are part of the type).
  enum class Kind : std::uint8_t {
    stl,
    glb,
    gltf,
    usd,
    ply,
    off,
    amf,
    x3d,
    // Another scene file that the scene import opens; its extension names the format.
    sceneFile,
    threeMF,
    // An OBJ mesh with its material and texture files.
    obj,
    fbx,
    // A function file, read straight into blocks without a palette.
    mcfunction,
  };

  Kind kind = Kind::stl;
  std::filesystem::path url;

  // Same case and equal locations.
  bool operator==(const InputSource&) const = default;
};

struct RandomDiscolorationOptions {
  // The blocks that replace chosen cells.
  std::vector<std::string> blockIDs;
  // The share of cells replaced, 0 to 100.
  std::int64_t densityPercent = 0;

  bool operator==(const RandomDiscolorationOptions&) const = default;
};

struct HeightLayerRule {
  // Identity of the rule in lists and editors.
  std::string id;
  std::string title;
  // The rule's band of the model's height, in percent.
  std::int64_t minPercent = 0;
  std::int64_t maxPercent = 0;
  std::string blockID;

  bool operator==(const HeightLayerRule&) const = default;
};

struct HeightLayerOptions {
  std::vector<HeightLayerRule> rules;

  bool operator==(const HeightLayerOptions&) const = default;
};

// Every block is a block-state string.
struct ConversionOptions {
  // The block of a conversion that does not choose by colour, and the single palette entry when
  // paletteBlockIDs is empty.
  std::string baseBlockID;
  std::vector<std::string> paletteBlockIDs;
  // Absent: no roof.
  std::optional<std::string> roofBlockID;
  // Empty: no overlay.
  std::vector<std::string> overlayBlockIDs;
  std::optional<RandomDiscolorationOptions> randomDiscoloration;
  std::optional<HeightLayerOptions> heightLayers;

  bool operator==(const ConversionOptions&) const = default;
};

struct ConversionConfig {
  // Absent when the user granted no folder.
  std::shared_ptr<const ModelFolderAccess> modelFolderAccess;
  InputSource input;
  ConversionOptions options;
  // When absent, or empty after trimming white space and line breaks, the input's last path
  // component is shown.
  std::optional<std::string> displayFilename;
  // Blocks along the longest edge; absent or below 1 counts as 1, and the conversion refuses
  // values above 65,536.
  std::optional<std::int64_t> targetMaxEdgeBlocks;
  std::optional<std::int64_t> estimatedBlockCount;

  // Folder accesses compare by their folders (both absent, or both present and equal).
  bool operator==(const ConversionConfig& other) const;
};

namespace ModelExportService {

// The target size of a configuration: targetMaxEdgeBlocks, or 1 when absent or below 2.
std::int64_t targetSize(const ConversionConfig& config) noexcept;

// The input kind as the archive and the grid cache name it: "stl", "glb", "usdz" or "usd", the
// lower-case extension of a scene file, "fmx" or "fbx", and so on.
std::string inputKindName(const InputSource& input);

}  // namespace ModelExportService

}  // namespace Tessaria
