// The small exact pieces the preview build leans on: what a preview shows (its mode), the palette
// options and their tokens, the key of the converted grid before modifiers, the synthetic plate,
// the mesh of a cell set, the STL surface readers and their fit to a size, the size statistics
// and the size estimate of an STL model. All pure; the plate and the cell-set mesh read the
// running task's cancellation.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/raster_cells.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria {

// What a preview shows. The file voxel kinds (stlVoxels ... fbxVoxels) convert a model file.
enum class PreviewModeKind : std::uint8_t {
  minecraftFunction,
  fixedWorld,
  fixedGrid,
  worldProvider,
  // The STL file's own triangles, scaled to the size.
  stl,
  stlVoxels,
  glbVoxels,
  gltfVoxels,
  usdVoxels,
  plyVoxels,
  offVoxels,
  amfVoxels,
  x3dVoxels,
  sceneFileVoxels,
  threeMFVoxels,
  objVoxels,
  fbxVoxels,
  // A flat square of cells as wide as the size.
  syntheticPlate,
};

struct PreviewMode {
  PreviewModeKind kind = PreviewModeKind::fixedGrid;
  // The file of the file kinds and of minecraftFunction and stl.
  std::filesystem::path url;
  // The payload of fixedGrid (shared with its owner: every build reads it, none copies it; none
  // shows an empty grid) and of fixedWorld.
  std::shared_ptr<const BlockGrid> grid;
  BlockWorld world;
  // fixedGrid: the grid's preview mesh made before (as buildPreviewMesh makes it, no key mapping,
  // scale 1), shown as it is instead of meshing the grid again.
  std::shared_ptr<const MeshData> mesh;
  // worldProvider's cells for a size; called on the build's thread.
  std::function<BlockWorld(std::int64_t)> provider;
};

bool usesFileVoxels(PreviewModeKind kind) noexcept;
// The input format of a file voxel kind; none for the other kinds.
std::optional<InputSource::Kind> fileVoxelFormat(PreviewModeKind kind) noexcept;
// The mode a size screen shows for an import source (a function file: minecraftFunction).
PreviewMode previewModeFor(const InputSource& input);

// One usable palette entry: the id exactly as listed and its average colour in 0...1.
struct PaletteColorOption {
  std::string blockID;
  std::array<float, 4> rgba{1, 1, 1, 1};

  bool operator==(const PaletteColorOption&) const = default;
};

// The id, then ":" and the 32-bit pattern of each colour component in decimal.
std::string paletteOptionToken(const PaletteColorOption& option);

// The key of the converted grid before modifiers: for stlVoxels "stl:<path>|base:<block>|", for
// the other file kinds "<prefix>:<path>|" (none for an empty option list), then the size, "|" and
// the option tokens joined by "|". None for every other kind.
std::optional<std::string> baseGridCacheKey(const PreviewMode& mode, std::int64_t size,
                                            const std::vector<PaletteColorOption>& options,
                                            const std::optional<std::string>& baseBlock);

// The cells (x, 0, z) of an n × n square, n = max(size, 1). Throws ConversionRasterBudget::
// Exceeded above 1,048,576 cells or when the budget already tripped (it charges nothing), and
// CancellationError between rows.
BlockWorld makeSyntheticPlateWorld(std::int64_t size, const ConversionRasterBudget& budget);

// The merged faces of the cells under one material, else one cube per cell; empty when the task
// was cancelled.
MeshData meshBlockWorld(const BlockWorld& world, bool includeNormals, float scale);

// A binary STL surface: exactly 84 + 50 n bytes for the count n (checked in 64 bits before
// anything is reserved), else none. Vertices and normals turn as the conversion turns them
// (x, z, −y); one submesh "default"; the empty mesh for n = 0.
std::optional<MeshData> readBinarySTLPreviewMesh(std::string_view bytes);
// The facet-normal and vertex lines of an ASCII STL (any case, spaces or tabs), turned the same
// way; a number that does not read counts as 0; a triangle per three vertices of a facet.
MeshData readASCIISTLPreviewMesh(std::string_view bytes);
// The mesh centred on the origin with its largest side equal to the target size; unchanged
// without positions or without extent.
MeshData fitSTLPreviewMesh(MeshData mesh, float targetSize, const Vec3f& min, const Vec3f& max);

// (0, 0, 0) to the components rounded up minus one; the empty box when any is not above 0.
AABBInt gridBoundsOfSize(const Vec3f& size);

// The box of blocks an STL model fills at a size (highest coordinate per axis, from 0) and the
// smallest size at which its thinnest side is still one block thick.
struct STLSizeEstimate {
  std::optional<std::array<std::int64_t, 3>> extents;
  std::optional<std::int64_t> recommendedSize;
};
STLSizeEstimate estimateSTLSize(const std::optional<SurfaceVoxelizer::QuickInfo>& info,
                                std::int64_t size, bool recommendationPresent);

}  // namespace Tessaria
