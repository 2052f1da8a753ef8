#include "preview/large_grid_mesh.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/conversion_workers.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "meshing/core/plane_rectangles.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "meshing/core/render_kind.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

namespace {

// Faces in key order: the top first, then the sides and the bottom as the quads table lists them.
enum Face : std::uint8_t { py, ny, px, nx, pz, nz };
constexpr std::array<VoxelFace, 6> voxelFaces{VoxelFace::py, VoxelFace::ny, VoxelFace::px,
                                              VoxelFace::nx, VoxelFace::pz, VoxelFace::nz};

struct Corner {
  float x, y, z, u, v;
};

// The four corners (offsets from the cell's minimum corner) and texture coordinates of a side or
// bottom face, counter-clockwise seen from outside.
constexpr std::array<std::array<Corner, 4>, 6> faceCorners{{
    {},
    {{{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}, {0, 0, 1, 0, 1}}},
    {{{1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {1, 1, 1, 0, 1}, {1, 0, 1, 0, 0}}},
    {{{0, 0, 1, 1, 0}, {0, 1, 1, 1, 1}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}}},
    {{{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}}},
    {{{0, 1, 0, 1, 1}, {1, 1, 0, 0, 1}, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}}},
}};
// The same coordinates as planes over the positions in block units (whole numbers apart from the
// corners' values, which the textures' wrapping makes the same), the top's as its covering
// rectangles have them.
constexpr std::array<TexturePlanes, 6> facePlanes{{
    {{1, 0, 0, 0}, {0, 0, -1, 0}},
    {{1, 0, 0, 0}, {0, 0, 1, 0}},
    {{0, 0, -1, 1}, {0, 1, 0, 0}},
    {{0, 0, 1, 0}, {0, 1, 0, 0}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}},
    {{-1, 0, 0, 1}, {0, 1, 0, 0}},
}};

// A face's planes over positions in block units times `scale`.
TexturePlanes scaledFacePlanes(std::uint8_t face, float scale) {
  TexturePlanes planes = facePlanes[face];
  for (std::size_t k = 0; k < 3; ++k) {
    planes.u[k] /= scale;
    planes.v[k] /= scale;
  }
  return planes;
}

constexpr std::array<Vec3f, 6> faceNormals{Vec3f{0, 1, 0},  Vec3f{0, -1, 0}, Vec3f{1, 0, 0},
                                           Vec3f{-1, 0, 0}, Vec3f{0, 0, 1},  Vec3f{0, 0, -1}};
constexpr std::array<V3i, 6> faceSteps{V3i{0, 1, 0},  V3i{0, -1, 0}, V3i{1, 0, 0},
                                       V3i{-1, 0, 0}, V3i{0, 0, 1},  V3i{0, 0, -1}};

// Submeshes by (state index, face), made on first use; with a `planeScale`, each carries its
// face's texture planes over positions of that scale.
class FaceSubmeshes {
 public:
  FaceSubmeshes(MeshData& mesh, const std::vector<const BlockID*>& states,
                std::optional<float> planeScale)
      : mesh_(mesh), states_(states), indices_(states.size() * 6, -1), planeScale_(planeScale) {}

  std::vector<std::uint32_t>& of(std::uint32_t state, Face face) {
    return mesh_.submeshes[index(state, face)].indices;
  }
  std::size_t index(std::uint32_t state, Face face) {
    std::int32_t& slot = indices_[state * 6 + face];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(mesh_.submeshes.size());
      mesh_.submeshes.push_back({MaterialKey(*states_[state], voxelFaces[face]), {}});
      if (planeScale_) mesh_.submeshes.back().texturePlanes = scaledFacePlanes(face, *planeScale_);
    }
    return static_cast<std::size_t>(slot);
  }

 private:
  MeshData& mesh_;
  const std::vector<const BlockID*>& states_;
  std::vector<std::int32_t> indices_;
  std::optional<float> planeScale_;
};

// A quad's vertices, with its normal and texture coordinates where the mesh stores them.
void appendQuad(MeshData& mesh, std::vector<std::uint32_t>& indices,
                const std::array<Vec3f, 4>& positions, const std::array<Vec2f, 4>& uvs,
                const Vec3f& normal, bool storesVertexData) {
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  for (std::size_t i = 0; i < 4; ++i) {
    mesh.positions.push_back(positions[i]);
    if (storesVertexData) {
      mesh.normals.push_back(normal);
      mesh.uvs.push_back(uvs[i]);
    }
  }
  for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
}

// The cubes of one piece of the grid's slots with their piece-local state numbers, the piece's
// states in order of first appearance, and its special entries.
struct ClassPiece {
  std::vector<std::pair<V3i, std::uint32_t>> cubes;
  std::vector<const BlockID*> states;
  std::vector<Shapes::SpecialEntry> specials;
};

// The grid's blocks sorted out as classifyPreviewBlocks does, in pieces of the table's slots side
// by side: the cube lists per piece (states numbered from 0 in the joined order), the joined
// states and the specials in slot order, which is the order one pass over the map would give.
struct PieceClasses {
  std::vector<std::vector<std::pair<V3i, std::uint32_t>>> cubes;
  std::vector<const BlockID*> states;
  std::vector<Shapes::SpecialEntry> specials;
  std::size_t cubeCount = 0;
};

std::optional<PieceClasses> classifyInPieces(const BlockGrid& grid) {
  const std::size_t slots = grid.blocks.capacity();
  const std::size_t pieceCount = std::clamp<std::size_t>(slots / 65536, 1, 64);
  std::vector<ClassPiece> pieces(pieceCount);
  std::atomic<bool> stopped{false};
  forEachConversionChunk(pieceCount, [&](std::size_t k) {
    ClassPiece& piece = pieces[k];
    // Per state: its piece-local number, or -1 for a special block; and whether it is a
    // waterlogged leaf block, whose water goes to the builders too.
    struct Kind {
      std::int32_t local = -1;
      bool water = false;
    };
    std::unordered_map<BlockID, Kind> kinds;
    std::size_t visited = 0;
    grid.blocks.forEachInSlots(
        slots * k / pieceCount, slots * (k + 1) / pieceCount, [&](const V3i& cell, const BlockID& id) {
          if ((++visited & 4095) == 0 && isCancelled()) stopped = true;
          auto [found, inserted] = kinds.try_emplace(id);
          Kind& kind = found->second;
          if (inserted && renderClass(id).isGreedyCube()) {
            kind.local = static_cast<std::int32_t>(piece.states.size());
            kind.water = isWaterloggedLeaves(id.raw());
            piece.states.push_back(&id);
          }
          if (kind.local < 0) {
            piece.specials.push_back({cell, id});
            return;
          }
          piece.cubes.emplace_back(cell, static_cast<std::uint32_t>(kind.local));
          if (kind.water) piece.specials.push_back({cell, id});
        });
  });
  if (stopped || isCancelled()) return std::nullopt;
  PieceClasses classes;
  std::unordered_map<BlockID, std::uint32_t> global;
  std::vector<std::vector<std::uint32_t>> renumber(pieceCount);
  for (std::size_t k = 0; k < pieceCount; ++k) {
    for (const BlockID* state : pieces[k].states) {
      const auto [found, inserted] =
          global.try_emplace(*state, static_cast<std::uint32_t>(classes.states.size()));
      if (inserted) classes.states.push_back(state);
      renumber[k].push_back(found->second);
    }
    classes.cubeCount += pieces[k].cubes.size();
    for (Shapes::SpecialEntry& entry : pieces[k].specials) classes.specials.push_back(std::move(entry));
  }
  forEachConversionChunk(pieceCount, [&](std::size_t k) {
    for (auto& [cell, state] : pieces[k].cubes) state = renumber[k][state];
  });
  classes.cubes.reserve(pieceCount);
  for (ClassPiece& piece : pieces) classes.cubes.push_back(std::move(piece.cubes));
  return classes;
}

// Whether a cube stands at a cell: one bit per cell of the grid's box where that fits in memory,
// else a cube map. Cells past the box or past the ends of the integer range hold none.
class CubeOccupancy {
 public:
  using Pieces = std::vector<std::vector<std::pair<V3i, std::uint32_t>>>;

  // The cubes of the pieces, in slot order piece after piece.
  // `blockCount`: the grid's, which the cube map reserves as the one-pass classification did, so
  // that it is visited in the same order.
  CubeOccupancy(const Pieces& pieces, std::size_t cubeCount, std::size_t blockCount,
                const AABBInt& box) {
    const auto count = GreedyMesher::cellCount(box, maxCells);
    if (!count || *count == 0) {
      fillCubeMap(pieces, blockCount);
      return;
    }
    origin_ = box.min;
    nx_ = static_cast<std::uint64_t>(box.max.x) - static_cast<std::uint64_t>(box.min.x) + 1;
    ny_ = static_cast<std::uint64_t>(box.max.y) - static_cast<std::uint64_t>(box.min.y) + 1;
    nz_ = static_cast<std::uint64_t>(box.max.z) - static_cast<std::uint64_t>(box.min.z) + 1;
    bits_.assign((*count + 63) / 64, 0);
    if (nz_ > maxLayers) {
      fillThinColumn(pieces, cubeCount);
      return;
    }
    const LayerCounts layers = countLayers(pieces);
    placeInLayers(pieces, layers, cubeCount);
    cutRuns(layers.starts, cubeCount);
    layered_ = true;
  }

  // The number of cubes a run visits.
  std::size_t runSize(std::size_t run) const noexcept {
    return usesMap() ? cubes_.size() : runStarts_[run + 1] - runStarts_[run];
  }

  // Puts a run's cubes in cell order; runs may be sorted side by side, each before its visits.
  void sortRun(std::size_t run) {
    if (!layered_) return;
    std::sort(ordered_.begin() + static_cast<std::ptrdiff_t>(runStarts_[run]),
              ordered_.begin() + static_cast<std::ptrdiff_t>(runStarts_[run + 1]));
  }

  // The runs the cubes are visited in: one (in the map's order) without the bits, else runs of
  // whole layers of z.
  std::size_t runCount() const noexcept {
    return usesMap() ? 1 : runStarts_.size() - 1;
  }

  // Calls visit(cell, state) for every cube of a run until it returns false: in cell order (x
  // fastest, then y, then z) over the bits, so that neighbour tests stay near each other in
  // memory; else in the map's order. False when a visit said stop.
  template <class Visit>
  bool forEachCube(std::size_t run, Visit&& visit) const {
    if (usesMap()) {
      for (const auto& [cell, state] : cubes_) {
        if (!visit(cell, state)) return false;
      }
      return true;
    }
    for (std::uint64_t k = runStarts_[run]; k < runStarts_[run + 1]; ++k) {
      const auto& [i, state] = ordered_[k];
      const std::uint64_t x = i % nx_, y = (i / nx_) % ny_, z = i / nx_ / ny_;
      const V3i cell{static_cast<std::int64_t>(static_cast<std::uint64_t>(origin_.x) + x),
                     static_cast<std::int64_t>(static_cast<std::uint64_t>(origin_.y) + y),
                     static_cast<std::int64_t>(static_cast<std::uint64_t>(origin_.z) + z)};
      if (!visit(cell, state)) return false;
    }
    return true;
  }

  // Whether a cube stands one step from `cell` along `step` (components -1, 0 or 1); not after
  // releaseNeighbours.
  bool has(const V3i& cell, const V3i& step) const noexcept {
    if (usesMap()) {
      V3i next;
      if (__builtin_add_overflow(cell.x, step.x, &next.x) ||
          __builtin_add_overflow(cell.y, step.y, &next.y) ||
          __builtin_add_overflow(cell.z, step.z, &next.z)) {
        return false;
      }
      return cubes_.contains(next);
    }
    // Unsigned offsets wrap below the box and so fail the extent test.
    const std::uint64_t x = offset(cell.x, origin_.x) + static_cast<std::uint64_t>(step.x);
    const std::uint64_t y = offset(cell.y, origin_.y) + static_cast<std::uint64_t>(step.y);
    const std::uint64_t z = offset(cell.z, origin_.z) + static_cast<std::uint64_t>(step.z);
    if (x >= nx_ || y >= ny_ || z >= nz_) return false;
    const std::uint64_t i = indexOf(x, y, z);
    return (bits_[i >> 6] >> (i & 63)) & 1;
  }

  // Lets the bits go once every face is counted: the visits need only the cubes in order (the
  // map, which the visits walk, stays).
  void releaseNeighbours() { bits_ = {}; }

 private:
  // Whether the cubes stand in a map (a box too large for its bits), visited in one run in the
  // map's order; the bits' runs are cut whenever there are bits.
  bool usesMap() const noexcept { return runStarts_.empty(); }

  // 256 MiB of bits at most.
  static constexpr std::uint64_t maxCells = std::uint64_t{1} << 31;
  static constexpr std::uint64_t cubesPerRun = 8192;
  static constexpr std::uint64_t maxRuns = 64;
  static constexpr std::uint64_t maxLayers = std::uint64_t{1} << 22;

  static std::uint64_t offset(std::int64_t value, std::int64_t origin) noexcept {
    return static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(origin);
  }
  std::uint64_t indexOf(std::uint64_t x, std::uint64_t y, std::uint64_t z) const noexcept {
    return x + nx_ * (y + ny_ * z);
  }

  std::uint64_t bitOf(const V3i& cell) const noexcept {
    return indexOf(offset(cell.x, origin_.x), offset(cell.y, origin_.y), offset(cell.z, origin_.z));
  }

  // How many cubes each layer of z holds.
  struct LayerCounts {
    // Whether the layers were counted piece by piece (each piece its own counts, side by side).
    bool inPieces = false;
    // Each piece's cubes per layer, when counted piece by piece.
    std::vector<std::vector<std::uint64_t>> perPiece;
    // Where each layer's cubes start in cell order, then the end.
    std::vector<std::uint64_t> starts;
  };

  void fillCubeMap(const Pieces& pieces, std::size_t blockCount) {
    cubes_.reserve(blockCount);
    for (const auto& piece : pieces) {
      for (const auto& [cell, state] : piece) cubes_.insertOrAssign(cell, state);
    }
  }

  // A box this deep is a thin column: one run, sorted whole.
  void fillThinColumn(const Pieces& pieces, std::size_t cubeCount) {
    ordered_.reserve(cubeCount);
    for (const auto& piece : pieces) {
      for (const auto& [cell, state] : piece) {
        const std::uint64_t i = bitOf(cell);
        bits_[i >> 6] |= std::uint64_t{1} << (i & 63);
        ordered_.emplace_back(i, state);
      }
    }
    std::sort(ordered_.begin(), ordered_.end());
    runStarts_ = {0, ordered_.size()};
  }

  LayerCounts countLayers(const Pieces& pieces) const {
    LayerCounts layers;
    const std::size_t pieceCount = pieces.size();
    layers.inPieces = nz_ * pieceCount <= (std::uint64_t{1} << 22);
    layers.perPiece.resize(layers.inPieces ? pieceCount : 0);
    forEachConversionChunk(layers.perPiece.size(), [&](std::size_t k) {
      layers.perPiece[k].assign(nz_, 0);
      for (const auto& [cell, state] : pieces[k]) ++layers.perPiece[k][offset(cell.z, origin_.z)];
    });
    layers.starts.assign(nz_ + 1, 0);
    if (layers.inPieces) {
      for (std::uint64_t z = 0; z < nz_; ++z) {
        std::uint64_t in = 0;
        for (std::size_t k = 0; k < pieceCount; ++k) in += layers.perPiece[k][z];
        layers.starts[z + 1] = layers.starts[z] + in;
      }
    } else {
      for (const auto& piece : pieces) {
        for (const auto& [cell, state] : piece) ++layers.starts[offset(cell.z, origin_.z) + 1];
      }
      for (std::uint64_t z = 0; z < nz_; ++z) layers.starts[z + 1] += layers.starts[z];
    }
    return layers;
  }

  // The cubes in cell order up to the sorting of each run: counted into their layers of z.
  // Neighbouring pieces may set bits of one word, so the bits are set atomically.
  void placeInLayers(const Pieces& pieces, const LayerCounts& layers, std::size_t cubeCount) {
    ordered_.resize(cubeCount);
    const auto place = [&](const std::pair<V3i, std::uint32_t>& cube, std::uint64_t& at) {
      const std::uint64_t i = bitOf(cube.first);
      std::atomic_ref<std::uint64_t>(bits_[i >> 6])
          .fetch_or(std::uint64_t{1} << (i & 63), std::memory_order_relaxed);
      ordered_[at++] = {i, cube.second};
    };
    const std::vector<std::uint64_t>& layerStart = layers.starts;
    if (layers.inPieces) {
      // Each piece's cubes of a layer go after those of the pieces before it.
      const std::size_t pieceCount = pieces.size();
      std::vector<std::vector<std::uint64_t>> fill(pieceCount);
      std::vector<std::uint64_t> next(layerStart.begin(), layerStart.end() - 1);
      for (std::size_t k = 0; k < pieceCount; ++k) {
        fill[k].assign(next.begin(), next.end());
        for (std::uint64_t z = 0; z < nz_; ++z) next[z] += layers.perPiece[k][z];
      }
      forEachConversionChunk(pieceCount, [&](std::size_t k) {
        for (const auto& cube : pieces[k]) place(cube, fill[k][offset(cube.first.z, origin_.z)]);
      });
    } else {
      std::vector<std::uint64_t> fill(layerStart.begin(), layerStart.end() - 1);
      for (const auto& piece : pieces) {
        for (const auto& cube : piece) place(cube, fill[offset(cube.first.z, origin_.z)]);
      }
    }
  }

  // Runs of whole layers with about the same number of cubes; the layout depends on the grid
  // alone, and every run is sorted and meshed on its own.
  void cutRuns(const std::vector<std::uint64_t>& layerStart, std::size_t cubeCount) {
    const std::uint64_t runs = std::clamp<std::uint64_t>(cubeCount / cubesPerRun, 1, maxRuns);
    runStarts_.push_back(0);
    for (std::uint64_t z = 1; z < nz_; ++z) {
      const std::uint64_t wanted = cubeCount * runStarts_.size() / runs;
      if (runStarts_.size() < runs && layerStart[z] >= wanted && layerStart[z] > runStarts_.back()) {
        runStarts_.push_back(layerStart[z]);
      }
    }
    runStarts_.push_back(ordered_.size());
  }

  // The cubes when the box has no bits.
  CellMap<std::uint32_t> cubes_;
  V3i origin_;
  std::uint64_t nx_ = 0, ny_ = 0, nz_ = 0;
  std::vector<std::uint64_t> bits_;
  // Every cube's bit index with its state, by index within each run.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ordered_;
  std::vector<std::uint64_t> runStarts_;
  // The cubes are counted into layers but each run is still to be sorted.
  bool layered_ = false;
};

// Reserves room for `count` items and writes to each page of the new storage side by side before
// the caller fills it: a large array is fresh memory, and the kernel's first touch of its pages,
// left to the one thread that fills the vector, is most of the join's time.
template <class T>
void reserveTouched(std::vector<T>& items, std::size_t count) {
  items.reserve(count);
  constexpr std::size_t page = 4096;
  const std::size_t bytes = items.capacity() * sizeof(T);
  if (bytes < (std::size_t{1} << 22)) return;
  auto* storage = reinterpret_cast<volatile unsigned char*>(items.data());
  const std::size_t pieces = std::min<std::size_t>(bytes >> 22, 64);
  forEachConversionChunk(pieces, [&](std::size_t k) {
    const std::size_t last = bytes * (k + 1) / pieces;
    for (std::size_t at = bytes * k / pieces / page * page; at < last; at += page) storage[at] = 0;
  });
}

// A cube's visible top, in the order that groups the planes (height, then state) and sorts each
// plane's cells by z, then x.
struct TopCell {
  std::int64_t y;
  std::uint32_t state;
  std::int64_t z;
  std::int64_t x;
  bool operator<(const TopCell& o) const noexcept {
    return std::tie(y, state, z, x) < std::tie(o.y, o.state, o.z, o.x);
  }
};

// One run of cubes: the slots (state index times 6 plus face) of its side and bottom faces in
// order of first use with their face counts, the slot numbers' places in that list, its visible
// tops; then, once the places in the mesh are worked out, each slot's submesh and first index.
struct FaceRun {
  std::vector<std::uint32_t> slots;
  std::vector<std::size_t> counts;
  std::vector<std::int32_t> dense;
  std::unordered_map<std::uint32_t, std::uint32_t> sparse;
  std::size_t faces = 0;
  // Each visited cube's side and bottom faces that are drawn (bit f for face f), in visit order.
  std::vector<std::uint8_t> drawn;
  std::vector<TopCell> tops;
  std::vector<std::size_t> targets;
  std::vector<std::size_t> indexBase;

  // The place of a slot in `slots`, added on first use (a dense table when the slots are few).
  std::uint32_t placeOf(std::uint32_t slot) {
    if (!dense.empty()) {
      if (dense[slot] < 0) {
        dense[slot] = static_cast<std::int32_t>(slots.size());
        slots.push_back(slot);
        counts.push_back(0);
      }
      return static_cast<std::uint32_t>(dense[slot]);
    }
    const auto [found, inserted] =
        sparse.try_emplace(slot, static_cast<std::uint32_t>(slots.size()));
    if (inserted) {
      slots.push_back(slot);
      counts.push_back(0);
    }
    return found->second;
  }
};

// Counts a run's side and bottom faces by slot and collects its tops; false when cancelled.
bool countRunFaces(const CubeOccupancy& occupancy, std::size_t r, std::size_t slotCount,
                   FaceRun& run) {
  if (slotCount <= (std::size_t{1} << 16)) run.dense.assign(slotCount, -1);
  run.drawn.reserve(occupancy.runSize(r));
  return occupancy.forEachCube(r, [&](const V3i& cell, std::uint32_t state) {
    if (isCancelled()) return false;
    std::uint8_t drawn = 0;
    for (std::uint8_t f = 0; f < 6; ++f) {
      if (occupancy.has(cell, faceSteps[f])) continue;
      if (f == py) {
        run.tops.push_back({cell.y, state, cell.z, cell.x});
        continue;
      }
      drawn = static_cast<std::uint8_t>(drawn | (1u << f));
      ++run.counts[run.placeOf(state * 6 + f)];
      ++run.faces;
    }
    run.drawn.push_back(drawn);
    return true;
  });
}

// Writes a run's side and bottom faces at their places: vertices from `vertexBase` (with normals
// and texture coordinates where the mesh stores them), each slot's indices from its first index
// in its submesh. False when cancelled.
bool writeRunFaces(const CubeOccupancy& occupancy, std::size_t r, float s, std::size_t vertexBase,
                   const FaceRun& run, MeshData& mesh) {
  const bool storesVertexData = !mesh.uvs.empty();
  std::vector<std::size_t> next(run.indexBase);
  std::size_t vertex = vertexBase;
  std::size_t visited = 0;
  return occupancy.forEachCube(r, [&](const V3i& cell, std::uint32_t state) {
    if (isCancelled()) return false;
    const std::uint8_t drawn = run.drawn[visited++];
    for (std::uint8_t f = 1; f < 6; ++f) {
      if ((drawn & (1u << f)) == 0) continue;
      const std::uint32_t slot = state * 6 + f;
      const std::uint32_t place =
          !run.dense.empty() ? static_cast<std::uint32_t>(run.dense[slot]) : run.sparse.at(slot);
      for (std::size_t i = 0; i < 4; ++i) {
        const Corner& c = faceCorners[f][i];
        mesh.positions[vertex + i] = {(static_cast<float>(cell.x) + c.x) * s,
                                      (static_cast<float>(cell.y) + c.y) * s,
                                      (static_cast<float>(cell.z) + c.z) * s};
        if (storesVertexData) {
          mesh.normals[vertex + i] = faceNormals[f];
          mesh.uvs[vertex + i] = {c.u, c.v};
        }
      }
      std::vector<std::uint32_t>& indices = mesh.submeshes[run.targets[place]].indices;
      std::size_t& at = next[place];
      const auto base = static_cast<std::uint32_t>(vertex);
      for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices[at++] = base + k;
      vertex += 4;
    }
    return true;
  });
}

// One plane of tops (a height and a state) covered with rectangles (x, z, width, depth): from its
// lowest remaining (z, x), as wide as the run along x, as deep as the following rows hold that
// whole run.
struct TopPlane {
  std::int64_t y;
  std::uint32_t state;
  std::vector<std::array<std::int64_t, 4>> rectangles;
};

// The planes of the tops in the order one sort of them would give (height, state), each covered.
// The tops are counted into their layers of y, and every layer is sorted and covered on its own.
std::vector<TopPlane> coverTopPlanes(std::vector<TopCell>& tops, const AABBInt& bounds) {
  constexpr std::uint64_t maxLayers = std::uint64_t{1} << 22;
  const auto layerCount = static_cast<std::uint64_t>(bounds.max.y) -
                          static_cast<std::uint64_t>(bounds.min.y) + 1;
  std::vector<std::size_t> start{0, tops.size()};
  if (!bounds.isEmpty() && layerCount <= maxLayers && tops.size() > 1) {
    // A top keeps its cube's y, which the bounds hold.
    const auto layerOf = [&bounds](const TopCell& top) {
      return static_cast<std::uint64_t>(top.y) - static_cast<std::uint64_t>(bounds.min.y);
    };
    start.assign(layerCount + 1, 0);
    for (const TopCell& top : tops) ++start[layerOf(top) + 1];
    for (std::uint64_t l = 0; l < layerCount; ++l) start[l + 1] += start[l];
    std::vector<TopCell> layered(tops.size());
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (const TopCell& top : tops) layered[fill[layerOf(top)]++] = top;
    tops = std::move(layered);
  }
  std::vector<std::vector<TopPlane>> layers(start.size() - 1);
  forEachConversionChunk(layers.size(), [&](std::size_t l) {
    const auto first = tops.begin() + static_cast<std::ptrdiff_t>(start[l]);
    const auto last = tops.begin() + static_cast<std::ptrdiff_t>(start[l + 1]);
    std::sort(first, last);
    std::vector<Meshing::PlaneCell> cells;
    for (auto begin = first; begin != last;) {
      auto end = begin;
      cells.clear();
      for (; end != last && end->y == begin->y && end->state == begin->state; ++end) {
        cells.push_back({end->x, end->z});
      }
      TopPlane& plane = layers[l].emplace_back(TopPlane{begin->y, begin->state, {}});
      Meshing::coverWithRectangles(
          cells, [&plane](std::int64_t x0, std::int64_t z0, std::int64_t w, std::int64_t d) {
            plane.rectangles.push_back({x0, z0, w, d});
          });
      begin = end;
    }
  });
  std::vector<TopPlane> planes;
  for (auto& layer : layers) {
    for (TopPlane& plane : layer) planes.push_back(std::move(plane));
  }
  return planes;
}

// Counts every run's faces (side by side); false when cancelled.
bool countRuns(CubeOccupancy& occupancy, std::size_t slotCount, std::vector<FaceRun>& runs) {
  std::atomic<bool> stopped{false};
  forEachConversionChunk(runs.size(), [&](std::size_t r) {
    occupancy.sortRun(r);
    if (!countRunFaces(occupancy, r, slotCount, runs[r])) stopped = true;
  });
  return !stopped && !isCancelled();
}

// Where the runs' faces go in the mesh, from their counts in run order.
struct RunPlaces {
  // Each run's first vertex, then the number of side and bottom vertices.
  std::vector<std::size_t> vertexBase;
  // Each submesh's number of indices.
  std::vector<std::size_t> indexCounts;
  // Each run's first top, then the number of tops.
  std::vector<std::size_t> topBase;
};

// Works out the places and gives each run its slots' submeshes and first indices.
RunPlaces placeRuns(std::vector<FaceRun>& runs, FaceSubmeshes& submeshes) {
  const std::size_t runCount = runs.size();
  RunPlaces places;
  places.vertexBase.assign(runCount + 1, 0);
  places.topBase.assign(runCount + 1, 0);
  for (std::size_t r = 0; r < runCount; ++r) {
    FaceRun& run = runs[r];
    places.vertexBase[r + 1] = places.vertexBase[r] + 4 * run.faces;
    places.topBase[r + 1] = places.topBase[r] + run.tops.size();
    for (std::size_t k = 0; k < run.slots.size(); ++k) {
      const std::size_t target =
          submeshes.index(run.slots[k] / 6, static_cast<Face>(run.slots[k] % 6));
      if (target >= places.indexCounts.size()) places.indexCounts.resize(target + 1, 0);
      run.targets.push_back(target);
      run.indexBase.push_back(places.indexCounts[target]);
      places.indexCounts[target] += 6 * run.counts[k];
    }
  }
  return places;
}

// The runs' tops in run order (side by side), each run's list let go once copied; empty when
// cancelled.
std::optional<std::vector<TopCell>> gatherTops(const RunPlaces& places, std::vector<FaceRun>& runs) {
  std::vector<TopCell> tops(places.topBase.back());
  forEachConversionChunk(runs.size(), [&](std::size_t r) {
    std::vector<TopCell>& own = runs[r].tops;
    std::copy(own.begin(), own.end(), tops.begin() + static_cast<std::ptrdiff_t>(places.topBase[r]));
    own = {};
  });
  if (isCancelled()) return std::nullopt;
  return tops;
}

// The covered top planes' submeshes (made in plane order, after the side and bottom ones) and
// their quads: each such submesh's number of indices by its index, and the number of quads.
struct TopPlaces {
  std::vector<std::size_t> indexCounts;
  std::size_t quads = 0;
};

TopPlaces placeTopPlanes(const std::vector<TopPlane>& planes, FaceSubmeshes& submeshes) {
  TopPlaces places;
  for (const TopPlane& plane : planes) {
    const std::size_t target = submeshes.index(plane.state, py);
    if (target >= places.indexCounts.size()) places.indexCounts.resize(target + 1, 0);
    places.indexCounts[target] += 6 * plane.rectangles.size();
    places.quads += plane.rectangles.size();
  }
  return places;
}

// Sizes the mesh for the side and bottom faces, with room for the top quads and the two anchors
// (the mesh of cubes only keeps no spare room); normals and texture coordinates only
// `storesVertexData`.
void sizeMesh(MeshData& mesh, const RunPlaces& places, const TopPlaces& topPlaces,
              bool storesVertexData) {
  const std::size_t sides = places.vertexBase.back();
  const std::size_t room = sides + 4 * topPlaces.quads + 2;
  reserveTouched(mesh.positions, room);
  mesh.positions.resize(sides);
  if (storesVertexData) {
    reserveTouched(mesh.normals, room);
    reserveTouched(mesh.uvs, room);
    mesh.normals.resize(sides);
    mesh.uvs.resize(sides);
  }
  for (std::size_t k = 0; k < places.indexCounts.size(); ++k) {
    mesh.submeshes[k].indices.resize(places.indexCounts[k]);
  }
  for (std::size_t k = 0; k < topPlaces.indexCounts.size(); ++k) {
    if (topPlaces.indexCounts[k] > 0) mesh.submeshes[k].indices.reserve(topPlaces.indexCounts[k]);
  }
}

// Writes every run's faces at their places (side by side); false when cancelled.
bool writeRuns(const CubeOccupancy& occupancy, float s, const RunPlaces& places,
               std::vector<FaceRun>& runs, MeshData& mesh) {
  std::atomic<bool> stopped{false};
  forEachConversionChunk(runs.size(), [&](std::size_t r) {
    FaceRun& run = runs[r];
    if (!writeRunFaces(occupancy, r, s, places.vertexBase[r], run, mesh)) stopped = true;
    run = {};
  });
  return !stopped && !isCancelled();
}

// The top planes' rectangles, appended in plane order.
void appendTopPlanes(const std::vector<TopPlane>& planes, float s, FaceSubmeshes& submeshes,
                     MeshData& mesh, bool storesVertexData) {
  for (const TopPlane& plane : planes) {
    const auto y = (static_cast<float>(plane.y) + 1) * s;
    std::vector<std::uint32_t>& indices = submeshes.of(plane.state, py);
    for (const auto& [x0, z0, w, d] : plane.rectangles) {
      const auto fw = static_cast<float>(w), fd = static_cast<float>(d);
      const float xa = static_cast<float>(x0) * s, xb = (static_cast<float>(x0) + fw) * s;
      const float za = static_cast<float>(z0) * s, zb = (static_cast<float>(z0) + fd) * s;
      appendQuad(mesh, indices,
                 {Vec3f{xa, y, za}, Vec3f{xa, y, zb}, Vec3f{xb, y, zb}, Vec3f{xb, y, za}},
                 {Vec2f{0, fd}, Vec2f{0, 0}, Vec2f{fw, 0}, Vec2f{fw, fd}}, faceNormals[py],
                 storesVertexData);
    }
  }
}

// Whether the cube faces carry their normals and texture coordinates: only when the mesh gains
// faces that need their own (the other blocks' shapes share the vertex arrays; powder snow's inner
// copies are pushed along their normals), or a directional face's texture does not repeat with
// whole blocks. Without them the renderer takes each fragment's normal from its face and its
// texture coordinates from its submesh's planes, which for these flat, axis-aligned quads are the
// values they would carry; a vertex costs 12 bytes instead of 32.
bool cubeFacesStoreVertexData(const PieceClasses& classes) {
  return !classes.specials.empty() ||
         std::any_of(classes.states.begin(), classes.states.end(), [](const BlockID* state) {
           return canonicalBlockName(state->raw()) == "minecraft:powder_snow" ||
                  !directionalFacesKeepWholeSteps(state->raw());
         });
}

}  // namespace

MeshData buildLargeGridMesh(const BlockGrid& grid, float scale,
                            const std::function<void(std::size_t)>& checkVertexCount) {
  if (isCancelled() || grid.blocks.empty()) return {};
  const float s = std::isfinite(scale) && scale > 0 ? scale : 1.0f;

  std::optional<PieceClasses> classes = classifyInPieces(grid);
  if (!classes) return {};
  const std::vector<const BlockID*>& states = classes->states;

  CubeOccupancy occupancy(classes->cubes, classes->cubeCount, grid.blocks.size(), grid.bounds);
  classes->cubes = {};
  // Each run counts its faces first (side by side); their places in the mesh follow from the
  // counts in run order, and each run then writes its faces there (side by side), so the mesh
  // holds the faces, vertices and submeshes in the order one pass over all cubes would.
  std::vector<FaceRun> runs(occupancy.runCount());
  if (!countRuns(occupancy, states.size() * 6, runs)) return {};
  // The runs hold which faces each cube draws: the neighbour bits go before the mesh is made.
  occupancy.releaseNeighbours();

  MeshData mesh;
  const bool storesVertexData = cubeFacesStoreVertexData(*classes);
  FaceSubmeshes submeshes(mesh, states,
                          storesVertexData ? std::nullopt : std::optional<float>(s));
  const RunPlaces places = placeRuns(runs, submeshes);
  // The tops are covered before anything is written, so that the mesh is sized for the quads
  // that cover them rather than for one quad a top, and the top submeshes for their indices.
  std::optional<std::vector<TopCell>> tops = gatherTops(places, runs);
  if (!tops) return {};
  const std::vector<TopPlane> planes = coverTopPlanes(*tops, grid.bounds);
  tops.reset();
  const TopPlaces topPlaces = placeTopPlanes(planes, submeshes);
  // The cube faces, the top quads and the two anchors; the other blocks' shapes only add.
  if (checkVertexCount) checkVertexCount(places.vertexBase.back() + 4 * topPlaces.quads + 2);
  sizeMesh(mesh, places, topPlaces, storesVertexData);
  if (!writeRuns(occupancy, s, places, runs, mesh)) return {};

  appendTopPlanes(planes, s, submeshes, mesh, storesVertexData);
  finishPreviewMesh(mesh, s);

  drawSpecialEntries(classes->specials, grid, mesh, s);
  appendBoundsAnchors(mesh, grid.bounds, s);
  return mesh;
}

std::optional<PreviewBlockClasses> classifyPreviewBlocks(const BlockGrid& grid,
                                                         std::uint32_t firstIndex) {
  PreviewBlockClasses classes;
  std::unordered_map<BlockID, std::uint32_t> stateIndex;
  std::unordered_map<BlockID, bool> cubeMemo;
  classes.cubes.reserve(grid.blocks.size());
  for (const auto& [cell, id] : grid.blocks) {
    if (isCancelled()) return std::nullopt;
    auto memo = cubeMemo.find(id);
    if (memo == cubeMemo.end()) memo = cubeMemo.emplace(id, renderClass(id).isGreedyCube()).first;
    if (!memo->second) {
      classes.specials.push_back({cell, id});
      continue;
    }
    auto index = stateIndex.find(id);
    if (index == stateIndex.end()) {
      const auto next = firstIndex + static_cast<std::uint32_t>(classes.states.size());
      index = stateIndex.emplace(id, next).first;
      classes.states.push_back(&id);
    }
    classes.cubes.insertOrAssign(cell, index->second);
    // Waterlogged leaves keep their cube faces and also go to the builders for their water.
    if (isWaterloggedLeaves(id.raw())) classes.specials.push_back({cell, id});
  }
  return classes;
}

void drawSpecialEntries(const std::vector<Shapes::SpecialEntry>& specials, const BlockGrid& grid,
                        MeshData& mesh, float scale) {
  if (specials.empty()) return;
  const bool needsNeighbours = std::any_of(specials.begin(), specials.end(), [](const auto& e) {
    return needsNeighbourMap(e.state.raw());
  });
  Shapes::StateMap neighbours;
  if (needsNeighbours) {
    neighbours.reserve(grid.blocks.size());
    for (const auto& [cell, id] : grid.blocks) neighbours.emplace(cell, id.raw());
  }
  Shapes::BlockEntityMap entities;
  for (const auto& [cell, data] : grid.blockEntities) entities.emplace(cell, data);
  Shapes::renderSpecialBlocks(specials, mesh, nullptr, needsNeighbours ? &neighbours : nullptr,
                              scale, entities.empty() ? nullptr : &entities);
}

}  // namespace Tessaria
