// What every shape builder is handed and what it appends to: the input record of one block (cell,
// state, neighbours, scale), the mesh sink that finds submeshes by key without scanning and builds
// composite keys in a reused buffer, and the solid boxes a water-holding builder hands back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria::Shapes {

// Block states by cell.
using StateMap = std::unordered_map<V3i, std::string>;
// Block entities by cell.
using BlockEntityMap = std::unordered_map<V3i, MinecraftBlockEntityData>;

// The state of a neighbouring cell: read from the neighbour map when the caller gave one, else
// from the map of the special blocks being drawn; a cell in neither is empty (air). With a memo,
// the cells asked for lately are answered without searching the map again (neighbouring blocks
// ask for many of the same cells).
class NeighbourLookup {
 public:
  // The answers for the most recent cells, one per slot; owned by whoever runs the builders.
  class Memo {
   public:
    Memo() = default;

   private:
    friend class NeighbourLookup;
    struct Slot {
      V3i cell;
      const std::string* state = nullptr;
      bool filled = false;
    };
    std::array<Slot, 1024> slots_{};
  };

  // The states of a map that fills most of its bounding box, in one array over that box.
  class DenseIndex {
   public:
    // Empty (unused) unless the map holds at least `minimumCells` and fills at least a quarter of
    // its bounds, which span at most 2^26 cells.
    void build(const StateMap& map, std::size_t minimumCells);
    bool usable() const noexcept { return !cells_.empty(); }
    // Forgets the cells, and gives their storage back when it holds more than 2^22 of them.
    void releaseIfLarge() noexcept;

   private:
    friend class NeighbourLookup;
    V3i min_;
    V3i size_;
    std::vector<const std::string*> cells_;
  };

  NeighbourLookup() = default;
  NeighbourLookup(const StateMap* neighbours, const StateMap* specials, Memo* memo = nullptr,
                  const DenseIndex* dense = nullptr) noexcept
      : map_(neighbours != nullptr ? neighbours : specials),
        memo_(memo),
        dense_(dense != nullptr && dense->usable() ? dense : nullptr) {}
  // The map this lookup reads.
  const StateMap* map() const noexcept { return map_; }
  std::optional<std::string_view> at(const V3i& cell) const;
  bool empty() const noexcept { return map_ == nullptr || map_->empty(); }
  // The same map seen from `by`: a cell c is read at c + by, so that a shape drawn at the origin
  // sees the neighbours of the block at `by`.
  NeighbourLookup shifted(const V3i& by) const noexcept {
    NeighbourLookup moved = *this;
    moved.offset_ = {offset_.x + by.x, offset_.y + by.y, offset_.z + by.z};
    return moved;
  }

 private:
  const std::string* find(const V3i& cell) const;

  const StateMap* map_ = nullptr;
  Memo* memo_ = nullptr;
  const DenseIndex* dense_ = nullptr;
  V3i offset_{0, 0, 0};
};

// The cell `d` away from `cell`.
constexpr V3i offsetCell(const V3i& cell, const V3i& d) noexcept {
  return {cell.x + d.x, cell.y + d.y, cell.z + d.z};
}

// A box in sixteenths of the cell: min x, y, z, max x, y, z.
using SixteenthBox = std::array<float, 6>;

// A turned box: its centre, three unit axes and the half extents along them.
struct OrientedBox {
  Vec3f center;
  std::array<Vec3f, 3> axes;
  Vec3f half;
};

// The water of a water-holding cell, as a builder says it. `holdsWater` false: the cell has no
// water; true: water fills the whole cell, and `boxes` are the block's solid parts, whose full
// faces may hide the water's faces behind them (water_shapes.hpp). The dispatcher keeps one and
// clears it per block, so its storage is reused.
struct WaterRoom {
  bool holdsWater = false;
  std::vector<SixteenthBox> boxes;
  void clear() noexcept {
    holdsWater = false;
    boxes.clear();
  }
};

// What the fluid rules ask of a neighbour's state, worked out once per state text within one
// call of the dispatcher.
struct StateFacts {
  // The render kind is the plain cube.
  bool plainCube = false;
  // isGlassOrWaterBlock.
  bool glassOrWater = false;
  // isWaterFilledState: waterlogged, or a block that is always water.
  bool waterFilledState = false;
  // A copper golem statue, whose parts reach into the cells around it.
  bool statue = false;

  // What the fluid rules read (fluid_shapes.hpp).
  // The block name without "minecraft:" or properties: a view into the state's text.
  std::string_view plain;
  bool doubleSlab = false;
  bool air = false;
  bool leaves = false;
  // isSolidForFluid.
  bool solidForFluid = false;
  // Water stands against it beyond the solid blocks.
  bool holdsBackFluid = false;
  // In the table of blocks that stop fluid flow.
  bool stopsFlow = false;
  // A shelf: the direction it faces, north, east, south, west as 0 to 3, or 4 for another value;
  // −1 for anything else.
  std::int8_t shelfFacing = -1;
  // fluidHeight.
  float fluidHeight = 0;
};

// Whether a state's text may name a copper golem statue: the quick test before its name's.
inline bool mayNameStatue(std::string_view state) noexcept {
  return state.find("copper_golem_statue") != std::string_view::npos;
}

class StateFactsCache {
 public:
  const StateFacts& of(std::string_view state);
  // False once the caller has seen that no state of the map the call reads names a copper golem
  // statue: then no cell needs to look for statue parts reaching into it.
  bool statuesAround = true;
  // Whether a connection rule joins `own` (namespaced) to `neighbour` (namespaced) lying on each
  // side, bit d for north, east, south and west: `rule(own, neighbour, side)` asked once per pair
  // of texts and rule within the call.
  using JoinRule = bool (*)(std::string_view own, std::string_view neighbour,
                            std::string_view side);
  std::uint8_t joins(std::string_view own, std::string_view neighbour, JoinRule rule);
  // The facts without a cache.
  static StateFacts compute(std::string_view state);

 private:
  // The states asked for lately, by where their text lies: answered by comparing the text
  // instead of hashing it.
  struct Recent {
    std::string_view key;
    const StateFacts* facts = nullptr;
  };
  std::array<Recent, 256> recent_{};
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  std::unordered_map<std::string, StateFacts, KeyHash, std::equal_to<>> facts_;
  std::unordered_map<std::string, std::uint8_t, KeyHash, std::equal_to<>> joins_;
  std::string joinKey_;
};

// One block as a builder sees it.
struct ShapeInput {
  V3i cell;
  // The state exactly as the caller holds it (with or without namespace).
  std::string_view state;
  // canonicalBlockName without "minecraft:".
  std::string_view name;
  // Finite and above zero.
  float scale = 1;
  NeighbourLookup neighbours;
  // The cell holds water besides its block (isWaterFilled).
  bool waterFilled = false;
  // Facts of neighbouring states, kept for the call; none: worked out each time.
  StateFactsCache* facts = nullptr;
  // The block entities of the source, when it has them.
  const BlockEntityMap* blockEntities = nullptr;

  const MinecraftBlockEntityData* blockEntityAt(const V3i& at) const {
    if (blockEntities == nullptr) return nullptr;
    const auto found = blockEntities->find(at);
    return found != blockEntities->end() ? &found->second : nullptr;
  }

  StateFacts factsOf(std::string_view other) const {
    return facts != nullptr ? facts->of(other) : StateFactsCache::compute(other);
  }

  // (cell + p) × scale, the cell converted to float first.
  Vec3f place(const Vec3f& p) const noexcept {
    return {(static_cast<float>(cell.x) + p.x) * scale, (static_cast<float>(cell.y) + p.y) * scale,
            (static_cast<float>(cell.z) + p.z) * scale};
  }
};

// Appends faces to one mesh. Submeshes are found through a map of the mesh's keys (the first
// submesh of a key wins, as a scan would find it), kept in step with submeshes that other emitters
// add to the mesh directly. Keys made of pieces are written into a buffer the sink keeps, so once
// every key of a build exists no face allocates beyond the growth of the mesh's arrays.
class MeshSink {
 public:
  explicit MeshSink(MeshData& mesh);
  MeshSink(const MeshSink&) = delete;
  MeshSink& operator=(const MeshSink&) = delete;

  MeshData& mesh() noexcept { return mesh_; }

  // Empties the mesh's vertices and every submesh's indices but keeps the submeshes, their keys
  // and the storage, for a scratch mesh that is drawn into again and again.
  void clearKeepingKeys() noexcept;

  // A mesh of the sink's own for emitters that append to a MeshData themselves and find their
  // submeshes by scanning: given empty, and merged into the sink's mesh by mergeStaging(), in the
  // order it was written, so that their scans run over a few keys instead of the whole mesh's.
  MeshData& staging() noexcept;
  void mergeStaging();

  // Appends a mesh drawn at cell (0, 0, 0) and scale 1 at `cell` and `scale`: every position p
  // becomes (cell + p) × scale, as the builders place their points, normals and texture
  // coordinates as they are; the indices of the local submesh i go to the submesh targets[i].
  void appendPlaced(const MeshData& local, std::span<const std::size_t> targets, const V3i& cell,
                    float scale);

  // The submesh of `key`, appended at the end with no indices when the mesh has none.
  std::size_t submesh(const MaterialKey& key);
  // The same for a key written as text (MaterialKey::parse), each text read once.
  std::size_t submesh(std::string_view key);
  // The submesh of state + "|" + part.
  std::size_t submesh(std::string_view state, std::string_view part);
  // TessariaBlockMesh::materialKey(state, texture), made once per pair and kept by the sink.
  std::string_view texturedKey(std::string_view state, std::string_view texture);
  // A key a builder derives from a state (`make(state)` gives it), made once per tag and state and
  // kept by the sink.
  template <class Make>
  std::string_view derivedKey(std::string_view tag, std::string_view state, Make make) {
    scratch_.assign(state);
    scratch_ += '\n';
    scratch_ += tag;
    auto found = texturedKeys_.find(std::string_view(scratch_));
    if (found == texturedKeys_.end()) found = texturedKeys_.emplace(scratch_, make(state)).first;
    return found->second;
  }
  // The submesh of texturedKey(state, texture), + "|" + part when given.
  std::size_t texturedSubmesh(std::string_view state, std::string_view texture,
                              std::string_view part = {});

  // One face: four corners in world units, wound as given, the normal four times, the texture
  // coordinates and the indices b, b+1, b+2, b, b+2, b+3. Throws LimitError
  // ("meshing.mesh.tooLarge") before the indices would pass 32 bits.
  void quad(std::size_t submesh, const std::array<Vec3f, 4>& corners, const Vec3f& normal,
            const std::array<Vec2f, 4>& uvs);

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  void catchUp();

  MeshData& mesh_;
  std::unordered_map<MaterialKey, std::size_t> index_;
  std::size_t indexed_ = 0;
  // Key texts the builders asked for, with their submeshes.
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> textIndex_;
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> texturedKeys_;
  // The textured submeshes asked for lately: found by comparing their three texts.
  struct RecentTextured {
    std::string state;
    std::string texture;
    std::string part;
    std::size_t submesh = 0;
    bool filled = false;
  };
  std::array<RecentTextured, 128> recentTextured_{};
  // The state + "|" + part submeshes asked for lately.
  struct RecentPart {
    std::string state;
    std::string part;
    std::size_t submesh = 0;
    bool filled = false;
  };
  std::array<RecentPart, 64> recentParts_{};
  std::string scratch_;
  MeshData staging_;
};

// The texture coordinates (0, 0), (0, 1), (1, 1), (1, 0) that most faces take.
inline constexpr std::array<Vec2f, 4> wholeTexture{Vec2f{0, 0}, Vec2f{0, 1}, Vec2f{1, 1},
                                                   Vec2f{1, 0}};
// The whole texture on a face turned up whose corners run (0, 0), (0, 1), (1, 1), (1, 0) in x and
// z: v grows toward north, as on the cubes' tops, so that the materials' flip of v (v = 0 is the
// image's bottom) puts the image's top row at the north edge, where the game's models put it.
inline constexpr std::array<Vec2f, 4> upwardTexture{Vec2f{0, 1}, Vec2f{0, 0}, Vec2f{1, 0},
                                                    Vec2f{1, 1}};

}  // namespace Tessaria::Shapes
