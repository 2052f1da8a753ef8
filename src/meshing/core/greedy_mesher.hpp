// Greedy merging of cube faces: filled cells with material numbers become as few textured quads as
// possible, one submesh per material and face ("7|ny"). The callers turn the numbers back into
// block states; the mesher knows nothing of blocks.
//
// The greedy mesher works on flat arrays when the bounds are small enough (at most 2^27 cells, and
// a set number of times as many as are filled): bit rows of the cells along each axis (the y and
// z rows by 64 × 64 bit transposes), per-plane face masks, face materials gathered plane by plane,
// and rectangles grown in (v, u) order; otherwise on sorted face records. Both give the same mesh.
// A map's or set's cells are never copied into a volume of 32-bit materials: each cell is marked
// in a byte with its material (materials from 255 on are found again in the map), and the bits
// are laid out from the marks.
// GreedyMesher::MaterialVolume and meshVolume take a flat volume directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria::GreedyMesher {

// A box of cells as one flat array, the form the mesher works on: material 0 is an empty cell,
// any other number a filled one (32-bit, so palette indices never saturate).
struct MaterialVolume {
  // The cell at index 0 (the box's minimum corner).
  V3i origin;
  // Edge lengths in cells, each at least 1 for a non-empty volume.
  std::int64_t sizeX = 0;
  std::int64_t sizeY = 0;
  std::int64_t sizeZ = 0;
  // sizeX × sizeY × sizeZ entries, x fastest, then y, then z.
  std::vector<std::uint32_t> materials;

  // A volume of empty cells over the box; an empty box gives an empty volume. Throws LimitError
  // ("meshing.volume.tooLarge") when the box holds more than maxVolumeCells cells.
  static MaterialVolume covering(const AABBInt& box);

  std::size_t indexOf(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
    return static_cast<std::size_t>((x - origin.x) +
                                    sizeX * ((y - origin.y) + sizeY * (z - origin.z)));
  }
  bool empty() const noexcept { return materials.empty(); }
};

// The largest volume the mesher holds as flat arrays: 2^27 cells (512 MiB of materials).
inline constexpr std::uint64_t maxVolumeCells = std::uint64_t{1} << 27;

// The cell count of the box (0 when empty), or none when it exceeds `limit`.
std::optional<std::uint64_t> cellCount(const AABBInt& box, std::uint64_t limit);

// How faces are found: over flat arrays of the bounds (work and memory grow with the volume), or
// as sorted face records (they grow with the number of exposed faces). `automatic` takes the
// arrays when the bounds hold at most maxVolumeCells cells and at most 128 times as many as are
// filled (eight times for the transforming forms, which lay out a volume of materials). Both give
// the same mesh.
enum class Strategy : std::uint8_t { automatic, volume, sortedFaces };

// Calls work(chunk) for every chunk of [0, count), possibly side by side, and returns when all
// have ended, rethrowing the first exception (the conversion's forEachConversionChunk).
using ForEachChunk = std::function<void(std::size_t, const std::function<void(std::size_t)>&)>;

using CellTransform = std::function<std::pair<V3i, std::uint32_t>(const V3i&, std::uint32_t)>;
using CellSetTransform = std::function<std::pair<V3i, std::uint32_t>(const V3i&)>;

// The mesh of the volume's filled cells. A face is drawn where a filled cell borders an empty one
// or the volume's edge; faces of one plane, direction and material merge into maximal rectangles,
// first along the plane's u axis, then along its v axis (x faces: u = y, v = z; y faces: z, x;
// z faces: x, y). Quads of x faces come first, then y, then z; within an axis by plane, then v,
// then u; submeshes in the order their keys first occur. Material keys are the material in
// decimal, "|" and the face name. Positions are cell corners times `scale` (1 unless finite and
// above 0); uvs count cells, so a w × h rectangle repeats its texture w by h times.
//
// Never fails on input: a cancelled task gives an empty mesh (never a partial one), and quads with
// a coordinate that is not finite after scaling are left out. A mesh that would pass 2^32
// vertices is refused with LimitError ("meshing.mesh.tooLarge"), not cut short.
MeshData meshVolume(const MaterialVolume& volume, float scale);

// The cells of the map with a non-zero material that lie inside `bounds`, occupancy taken from the
// map itself. An empty map, an empty box or a box whose maximum reaches the largest 64-bit integer
// give an empty mesh. A face on the edge of the bounds is always drawn. With `spread`, the flat
// arrays' cells are marked and their planes merged in runs side by side; the mesh is the same.
MeshData meshCells(const CellMap<std::uint32_t>& cells, const AABBInt& bounds, float scale,
                   Strategy strategy = Strategy::automatic, const ForEachChunk& spread = {});
// The general form: every entry passes through `transform` first, and a neighbour hides a face
// when `occupancy` holds it with a non-zero value (materials play no part in hiding).
MeshData meshCells(const CellMap<std::uint32_t>& cells, const CellTransform& transform,
                   const AABBInt& bounds, const CellMap<std::uint32_t>& occupancy, float scale,
                   Strategy strategy = Strategy::automatic);

// A plain set of cells, each of material 1 (keys "1|px" to "1|nz").
MeshData meshCellSet(const CellSet& cells, const AABBInt& bounds, float scale,
                     Strategy strategy = Strategy::automatic);
MeshData meshCellSet(const CellSet& cells, const CellSetTransform& transform, const AABBInt& bounds,
                     const CellSet& occupancy, float scale,
                     Strategy strategy = Strategy::automatic);

}  // namespace Tessaria::GreedyMesher
