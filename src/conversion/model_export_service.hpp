// The front door of the conversion: one ConversionConfig becomes a BlockGrid (target size, raster
// budget, the reader of the input's format, the colour or geometry road, the modifiers), and a
// save of a conversion becomes the encoded block archive with its preview image and statistics.
// Everything but the save runs without a screen and is a pure function of the input file.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conversion/palette_grid.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/mesh_data.hpp"
#include "core/run_detached.hpp"
#include "export/block_archive.hpp"

namespace tessaria {
class BlockCatalogStore;
}

namespace tessaria::ModelExportService {

// Cells along the longest edge at most, and the bytes of a model file read whole.
inline constexpr std::int64_t maximumTargetSize = 65'536;
inline constexpr std::size_t maximumModelFileBytes = 524'288'000;

// A model file that holds no usable data (no triangle with three indices below the number of
// positions and three finite corners): "error.file.corrupt".
class CorruptFileError : public Error {
 public:
  CorruptFileError() : Error("error.file.corrupt") {}
};

// A format whose reader this build does not have: "convert.formatUnavailable" with the input
// kind (inputKindName).
class FormatUnavailable : public Error {
 public:
  explicit FormatUnavailable(std::string kind) : Error("convert.formatUnavailable", {kind}) {}
};

// Readers that live above the conversion or come later register themselves here, by format; a
// registration replaces the reader built in for that format. Safe from any thread.
using PrimitiveReader =
    std::function<std::vector<GLBLoader::PrimitiveSoup>(const std::filesystem::path&)>;
using SceneReader =
    std::function<std::vector<USDLoader::PrimitiveSoup>(const std::filesystem::path&)>;
void registerPrimitiveReader(InputSource::Kind kind, PrimitiveReader reader);
void registerSceneReader(InputSource::Kind kind, SceneReader reader);

// The reader table of the glTF family (glb, gltf, off, amf, x3d, threeMF, obj, fbx with the
// conversion's FBX limits). Throws the
// reader's errors, or FormatUnavailable for a format without a reader (and for any other kind).
std::vector<GLBLoader::PrimitiveSoup> loadPrimitiveSoups(InputSource::Kind kind,
                                                         const std::filesystem::path& url);
// The scene readers: USDLoader::loadPrimitives for usd and sceneFile (it records the scene and
// the files it refers to, and hands Blender, 3DS, Alembic and the Collada files the platform's
// scene reader cannot open to the import bridge). Throws the reader's errors, or FormatUnavailable
// for any other kind.
std::vector<USDLoader::PrimitiveSoup> loadScenePrimitives(InputSource::Kind kind,
                                                          const std::filesystem::path& url);
// Reads an STL file whole and runs the reader its bytes choose. Throws the read error, or
// CorruptFileError when the soup has no positions or fewer than three indices.
SurfaceVoxelizer::TriangleSoup loadSTLTriangleSoup(const std::filesystem::path& url);

// The target size of a configuration: targetMaxEdgeBlocks, or 1 when absent or below 2.
std::int64_t targetSize(const ConversionConfig& config) noexcept;

// The conversion: throws ConversionRasterBudget::Exceeded for a size above 65,536 (before any
// file is read), an exhausted budget or more than 1,048,576 blocks, CorruptFileError for a model
// without a usable triangle, and the readers' errors.
BlockGrid buildGrid(const ConversionConfig& config, const std::vector<PaletteEntry>& palette);
// The format dispatch under a budget; reader errors pass through unchanged.
BlockGrid dispatchConversion(const ConversionConfig& config,
                             const std::vector<PaletteEntry>& palette, std::int64_t size,
                             ConversionRasterBudget& budget);

// The palette of a configuration: empty for a function file; else the palette ids, or the base
// block alone, with their catalog colours.
std::vector<PaletteEntry> paletteBlockIDs(const ConversionConfig& config,
                                          const BlockCatalogStore* catalog);
// One entry per id, in order: the namespaced id and the average colour of the catalog entry of
// the id without its state part, else white.
std::vector<PaletteEntry> normalizedPaletteIDs(const std::vector<std::string>& ids,
                                               const BlockCatalogStore* catalog);

std::string exportBaseName(const ConversionConfig& config);
std::string sourceFilename(const ConversionConfig& config);
std::string inputKindName(const InputSource& input);

// A function file read into a grid without modifiers; throws the read and importer errors.
BlockGrid previewFunctionGrid(const std::filesystem::path& url);
// The STL page's grid: the coloured road when the soup has one colour per triangle and the
// palette is not empty, else the voxeliser with the base block. No modifiers; never throws.
BlockGrid previewSTLGrid(const SurfaceVoxelizer::TriangleSoup& soup, std::int64_t size,
                         std::string_view baseBlockID, const std::vector<PaletteEntry>& palette,
                         const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                         ConversionRasterBudget* budget);

struct EncodedBlockArchive {
  std::string data;
  BlockArchiveCodec::Metadata metadata;
};
// The placement commands (checking cancellation between steps) and the archive; throws
// CancellationError or the encoder's errors.
EncodedBlockArchive encodeBlockArchive(const BlockGrid& grid,
                                       const BlockArchiveCodec::Metadata& metadata);

// The still image of a saved conversion, drawn on the caller's (UI) thread by the preview.
class PreviewImageRenderer {
 public:
  virtual ~PreviewImageRenderer() = default;
  // Image bytes of the grid (with the preview's mesh when there is one); none for an empty grid
  // or a size of 0 or less. Its errors end the save.
  virtual std::optional<std::string> render(const BlockGrid& grid, const MeshData* mesh,
                                            const BlockCatalogStore& catalog,
                                            std::int64_t size) = 0;
};

struct SavedBlockArchive {
  std::string blockArchiveFilename;
  std::string blockArchiveData;
  std::optional<std::string> previewImageData;
  std::int64_t totalBlocks = 0;
  std::int64_t blockHeight = 0;
  std::int64_t blockWidthCross = 0;
  std::int64_t blockLength = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;
};

// How a save ended: its result or its error.
using SaveOutcome = std::variant<SavedBlockArchive, std::exception_ptr>;

// Saves a conversion; called on the UI thread, which `uiThread` runs functions on. Takes the
// preview's grid from the grid cache (consuming it) or converts in a detached task, encodes in a
// second one, renders the preview image back on the UI thread and hands the outcome to
// `completion` there. Errors of any step (cancellation of the caller's token included) end the
// save. Without a catalog, one is made from the shared template.
void exportBlockArchive(const ConversionConfig& config, const BlockCatalogStore* catalog,
                        PreviewImageRenderer& renderer, DetachedExecutor uiThread,
                        std::function<void(SaveOutcome)> completion);

}  // namespace tessaria::ModelExportService
