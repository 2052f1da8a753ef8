/*
 * Answers what shape builders ask about the blocks around them and gathers the faces they make
 * into one mesh. A neighbour's state comes from a hash map, read directly, through a small memo or
 * through a dense array; facts about a state are then worked out from its text and cached. On the
 * output side, key texts become submesh numbers through recent slots, then a text map, then the
 * mesh's own keys. The caches hold pointers into the state map and positions in the submesh list,
 * so that map must stay unchanged while it is read and submeshes may be added but not removed or
 * reordered.
 */
#include "meshing/shapes/shape_input.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <string>
#include <utility>

#include "core/block_id.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/core/waterlogging.hpp"
#include "meshing/shapes/fluid_shapes.hpp"

namespace Tessaria::Shapes {

// Dereferences the map without a test: at() has already ruled out a null one. The pointer leads
// into the map's own string, so nothing is copied.
const std::string* NeighbourLookup::find(const V3i& cell) const {
  const auto found = map_->find(cell);
  return found != map_->end() ? &found->second : nullptr;
}

void NeighbourLookup::DenseIndex::build(const StateMap& map, std::size_t minimumCells) {
  // Cleared first, so each early return below leaves the index unusable and lookups go to the map
  // instead. The test for an empty map protects begin() when `minimumCells` is 0.
  cells_.clear();
  if (map.size() < minimumCells || map.empty()) return;
  V3i lo = map.begin()->first;
  V3i hi = lo;
  for (const auto& [cell, state] : map) {
    lo = {std::min(lo.x, cell.x), std::min(lo.y, cell.y), std::min(lo.z, cell.z)};
    hi = {std::max(hi.x, cell.x), std::max(hi.y, cell.y), std::max(hi.z, cell.z)};
  }
  constexpr std::int64_t axisLimit = std::int64_t{1} << 26;
  // Differences of far-apart cells would overflow: such maps are never dense.
  for (const auto& [a, b] : {std::pair{lo.x, hi.x}, std::pair{lo.y, hi.y}, std::pair{lo.z, hi.z}})
    if (a < -axisLimit || b > axisLimit) return;
  const V3i size{hi.x - lo.x + 1, hi.y - lo.y + 1, hi.z - lo.z + 1};
  if (size.x > axisLimit || size.y > axisLimit || size.z > axisLimit) return;
  // Multiplied in two steps, each with bounded factors: x times y is at most 2^52, and it must
  // pass the limit of 2^26 before z is multiplied in, which again gives at most 2^52.
  const std::int64_t volume = size.x * size.y;
  if (volume > axisLimit || volume * size.z > axisLimit) return;
  const auto cells = static_cast<std::size_t>(volume * size.z);
  // At least a quarter full: 100 states may span 400 cells but not 401.
  if (cells > map.size() * 4) return;
  min_ = lo;
  size_ = size;
  cells_.assign(cells, nullptr);
  // x varies slowest and z fastest, the same formula as in at(). In a box of 2 by 3 by 4, the
  // offset (1, 2, 3) gives (1 * 3 + 2) * 4 + 3 = 23, the last of 24. Cells left null are those the
  // map does not hold. The pointers are good while the map keeps its entries.
  for (const auto& [cell, state] : map)
    cells_[static_cast<std::size_t>(((cell.x - lo.x) * size.y + (cell.y - lo.y)) * size.z +
                                    (cell.z - lo.z))] = &state;
}

void NeighbourLookup::DenseIndex::releaseIfLarge() noexcept {
  // Clearing alone keeps the capacity, which is wanted for small arrays that are soon filled
  // again. The bounds are not reset, so a lookup made while the index was usable must not be read
  // after this.
  cells_.clear();
  if (cells_.capacity() > (std::size_t{1} << 22)) cells_.shrink_to_fit();
}

std::optional<std::string_view> NeighbourLookup::at(const V3i& asked) const {
  if (map_ == nullptr || map_->empty()) return std::nullopt;
  // The offset is added before any cache is asked, so shifted lookups share one memo and one dense
  // index.
  const V3i cell{asked.x + offset_.x, asked.y + offset_.y, asked.z + offset_.z};
  const std::string* state = nullptr;
  if (dense_ != nullptr) {
    const V3i d{cell.x - dense_->min_.x, cell.y - dense_->min_.y, cell.z - dense_->min_.z};
    // The box bounds the whole map, so a cell outside it has no state and the map need not be
    // searched.
    if (cell.x < dense_->min_.x || cell.y < dense_->min_.y || cell.z < dense_->min_.z ||
        d.x >= dense_->size_.x || d.y >= dense_->size_.y || d.z >= dense_->size_.z)
      return std::nullopt;
    state = dense_->cells_[static_cast<std::size_t>(
        (d.x * dense_->size_.y + d.y) * dense_->size_.z + d.z)];
  } else if (memo_ != nullptr) {
    // Unsigned arithmetic, so negative coordinates wrap in a defined way. The slot comes from the
    // upper half of the mix, which the multiplications stir more than the low bits.
    const auto mixed = static_cast<std::uint64_t>(cell.x) * 0x9E3779B97F4A7C15ULL ^
                       static_cast<std::uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4FULL ^
                       static_cast<std::uint64_t>(cell.z) * 0x165667B19E3779F9ULL;
    auto& slot = memo_->slots_[(mixed >> 32) % memo_->slots_.size()];
    // A cell that shares the slot simply replaces the older answer. Absent cells are remembered
    // too, as a filled slot with a null state. The slot does not record which map it was read
    // from, so a memo must not be carried over to another map.
    if (!slot.filled || !(slot.cell == cell)) slot = {cell, find(cell), true};
    state = slot.state;
  } else {
    state = find(cell);
  }
  if (state == nullptr) return std::nullopt;
  return std::string_view(*state);
}

// The facts hold a view into `state`, so they are good just as long as that text lives.
StateFacts StateFactsCache::compute(std::string_view state) {
  const RenderClass render = renderClass(BlockID::fromRaw(state));
  StateFacts facts;
  facts.plainCube = render.kind == RenderKind::cube;
  facts.glassOrWater = render.glassOrWater;
  facts.waterFilledState = isWaterFilledState(state);
  // The quick test spares most states the building of a string and the table lookup. For the
  // lookup, the properties are cut off and the namespace is added where missing:
  // "copper_golem_statue[facing=east]" becomes "minecraft:copper_golem_statue".
  if (mayNameStatue(state)) {
    const std::string_view name = state.substr(0, state.find('['));
    facts.statue = waterloggableStatueBlocks().contains(name.find(':') == std::string_view::npos
                                                            ? "minecraft:" + std::string(name)
                                                            : std::string(name));
  }
  addFluidFacts(state, facts);
  return facts;
}

const StateFacts& StateFactsCache::of(std::string_view state) {
  // A slot from the length and a few bytes of the text: cheaper than hashing all of it, and the
  // same for equal texts wherever they lie.
  std::uint64_t mixed = state.size();
  // Both reads stay inside the text from 8 characters on: with 20, they cover 6 to 13 and 12 to
  // 19. Copying the bytes avoids reading at unaligned addresses. Shorter texts are told apart by
  // length alone.
  if (state.size() >= 8) {
    std::uint64_t middle = 0;
    std::uint64_t last = 0;
    std::memcpy(&middle, state.data() + state.size() / 2 - 4, 8);
    std::memcpy(&last, state.data() + state.size() - 8, 8);
    mixed = mix64(mixed ^ middle * 0x9E3779B97F4A7C15ULL ^ last);
  }
  Recent& recent = recent_[mixed % recent_.size()];
  // The whole text is compared, so two states that share a slot cost a map search but never mix up
  // their facts.
  if (recent.facts != nullptr && recent.key == state) return *recent.facts;
  auto found = facts_.find(state);
  if (found == facts_.end()) {
    found = facts_.emplace(std::string(state), StateFacts{}).first;
    // Worked out from the kept text, which the facts' views point into.
    found->second = compute(found->first);
  }
  // The key views the map's own text, not the argument, which may be gone by the next call.
  // Entries of an unordered_map stay where they are when it grows, so the kept pointer and the
  // returned reference remain good.
  recent = {found->first, &found->second};
  return found->second;
}

std::uint8_t StateFactsCache::joins(std::string_view own, std::string_view neighbour,
                                    JoinRule rule) {
  // The rule's address comes first as raw bytes of fixed width, so it needs no separator; the line
  // break keeps the two states apart. The buffer is a member so that its storage is reused.
  joinKey_.assign(reinterpret_cast<const char*>(&rule), sizeof rule);
  joinKey_ += own;
  joinKey_ += '\n';
  joinKey_ += neighbour;
  auto found = joins_.find(std::string_view(joinKey_));
  if (found == joins_.end()) {
    std::uint8_t bits = 0;
    constexpr std::array<std::string_view, 4> sides{"north", "east", "south", "west"};
    // A rule that joins to the north and south sets bits 0 and 2, giving 5.
    for (std::size_t d = 0; d < sides.size(); ++d)
      if (rule(own, neighbour, sides[d])) bits |= static_cast<std::uint8_t>(1U << d);
    found = joins_.emplace(joinKey_, bits).first;
  }
  return found->second;
}

// Submeshes already in the mesh are indexed at once. The sink keeps a reference, so the mesh must
// outlive it.
MeshSink::MeshSink(MeshData& mesh) : mesh_(mesh) { catchUp(); }

// Reads just the submeshes added since the last call. An insertion does not replace an existing
// entry, so the first submesh of a repeated key keeps its place.
void MeshSink::catchUp() {
  for (; indexed_ < mesh_.submeshes.size(); ++indexed_)
    index_.try_emplace(mesh_.submeshes[indexed_].materialKey, indexed_);
}

std::size_t MeshSink::submesh(const MaterialKey& key) {
  // Other emitters may have added this key directly since the last call; without this step it
  // would be appended a second time. The call after the push enters the new submesh in the index.
  catchUp();
  if (const auto found = index_.find(key); found != index_.end()) return found->second;
  mesh_.submeshes.push_back({key, {}});
  catchUp();
  return mesh_.submeshes.size() - 1;
}

std::size_t MeshSink::submesh(std::string_view key) {
  // A known text skips parsing. Different texts that parse to equal keys still end at the same
  // submesh.
  if (const auto found = textIndex_.find(key); found != textIndex_.end()) return found->second;
  const std::size_t index = submesh(MaterialKey::parse(key));
  textIndex_.emplace(key, index);
  return index;
}

std::size_t MeshSink::submesh(std::string_view state, std::string_view part) {
  // The addresses only choose the slot. Another text may later lie at the same address, so the
  // contents are compared before the slot is believed.
  const std::size_t where = (reinterpret_cast<std::uintptr_t>(state.data()) >> 4 ^
                             reinterpret_cast<std::uintptr_t>(part.data()) >> 1) %
                            recentParts_.size();
  RecentPart& recent = recentParts_[where];
  if (recent.filled && recent.state == state && recent.part == part &&
      recent.submesh < mesh_.submeshes.size())
    return recent.submesh;
  // The buffer is overwritten here, so neither argument may be a view into it. A key from
  // texturedKey() is fine, as it views the text kept in the map.
  scratch_.assign(state);
  scratch_ += '|';
  scratch_ += part;
  const std::size_t found = submesh(std::string_view(scratch_));
  recent.state.assign(state);
  recent.part.assign(part);
  recent.submesh = found;
  recent.filled = true;
  return found;
}

std::string_view MeshSink::texturedKey(std::string_view state, std::string_view texture) {
  // The texture serves as the tag, so it shares one map with the tags of derivedKey(): a builder's
  // own tag must not equal a texture name.
  return derivedKey(texture, state, [texture](std::string_view s) {
    return TessariaBlockMesh::materialKey(s, texture);
  });
}

std::size_t MeshSink::texturedSubmesh(std::string_view state, std::string_view texture,
                                      std::string_view part) {
  const std::size_t where =
      mix64(reinterpret_cast<std::uintptr_t>(state.data()) * 0x9E3779B97F4A7C15ULL ^
            reinterpret_cast<std::uintptr_t>(texture.data()) * 0xC2B2AE3D27D4EB4FULL ^
            reinterpret_cast<std::uintptr_t>(part.data())) %
      recentTextured_.size();
  RecentTextured& recent = recentTextured_[where];
  if (recent.filled && recent.state == state && recent.texture == texture && recent.part == part &&
      recent.submesh < mesh_.submeshes.size())
    return recent.submesh;
  const std::string_view key = texturedKey(state, texture);
  // An empty part must not reach the two-part form, which would leave a "|" at the end of the key.
  const std::size_t found = part.empty() ? submesh(key) : submesh(key, part);
  // Copied rather than viewed, since the caller's texts may be temporary; assigning reuses the
  // slot's storage.
  recent.state.assign(state);
  recent.texture.assign(texture);
  recent.part.assign(part);
  recent.submesh = found;
  recent.filled = true;
  return found;
}

void MeshSink::clearKeepingKeys() noexcept {
  mesh_.positions.clear();
  mesh_.normals.clear();
  mesh_.uvs.clear();
  // The submeshes themselves stay, so the numbers held in the index and the recent slots remain
  // right.
  for (auto& submesh : mesh_.submeshes) submesh.indices.clear();
}

// Starts a fresh staging mesh, dropping anything not yet merged, so one emitter must be merged
// before the next one asks for it.
MeshData& MeshSink::staging() noexcept {
  staging_.positions.clear();
  staging_.normals.clear();
  staging_.uvs.clear();
  for (auto& submesh : staging_.submeshes) submesh.indices.clear();
  staging_.submeshes.clear();
  return staging_;
}

void MeshSink::mergeStaging() {
  if (staging_.positions.empty()) return;
  // Checked before any array grows, so a mesh that would become too large is left as it was.
  const std::uint32_t base =
      Meshing::checkedVertexBase(mesh_.positions.size(), staging_.positions.size());
  mesh_.positions.insert(mesh_.positions.end(), staging_.positions.begin(),
                         staging_.positions.end());
  mesh_.normals.insert(mesh_.normals.end(), staging_.normals.begin(), staging_.normals.end());
  mesh_.uvs.insert(mesh_.uvs.end(), staging_.uvs.begin(), staging_.uvs.end());
  for (const auto& submesh : staging_.submeshes) {
    // A submesh without indices is passed over, so it adds no empty key to the main mesh.
    if (submesh.indices.empty()) continue;
    // Looked up afresh for each submesh: adding a key may move the submesh list and leave an older
    // reference dangling.
    auto& indices = mesh_.submeshes[this->submesh(submesh.materialKey)].indices;
    // With 100 vertices already in the mesh, staging index 5 becomes 105.
    for (const std::uint32_t index : submesh.indices) indices.push_back(base + index);
  }
  // Empty positions mark the staging mesh as merged, so a second merge returns at its first line.
  // The other arrays are emptied when staging() is next called.
  staging_.positions.clear();
}

namespace {

// A forward range over an array that hands out each element through `map`: a vector appends
// such a range at once, writing every new element once.
template <class T, class Map>
struct Mapped {
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::invoke_result_t<const Map&, const T&>;
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type*;
  using reference = value_type;
  const T* at;
  Map map;
  // Gives a new value on each read and leaves the source array untouched.
  value_type operator*() const noexcept { return map(*at); }
  Mapped& operator++() noexcept {
    ++at;
    return *this;
  }
  Mapped operator++(int) noexcept {
    Mapped before = *this;
    ++at;
    return before;
  }
  // Compares the positions alone, so both ends of a range must come from the same array.
  bool operator==(const Mapped& other) const noexcept { return at == other.at; }
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class T, class Map>
Mapped(const T*, Map) -> Mapped<T, Map>;

}  // namespace

// `local` must not be the sink's own mesh, as its arrays are read while that mesh grows. The
// targets are submesh numbers in this mesh, in the order of the local submeshes; a local submesh
// beyond their end adds its vertices but no indices.
void MeshSink::appendPlaced(const MeshData& local, std::span<const std::size_t> targets,
                            const V3i& cell, float scale) {
  if (local.positions.empty()) return;
  const std::uint32_t base =
      Meshing::checkedVertexBase(mesh_.positions.size(), local.positions.size());
  const float x = static_cast<float>(cell.x);
  const float y = static_cast<float>(cell.y);
  const float z = static_cast<float>(cell.z);
  // Appended from ranges that place each point and offset each index as they are read: the
  // arrays grow once, without clearing the new elements first as resizing them would.
  const Vec3f* first = local.positions.data();
  // The same order of operations as ShapeInput::place, so a copied shape gets the same coordinates
  // as one drawn in place. With cell x = 3, p.x = 0.5 and scale 2, x is 7.
  const auto place = [x, y, z, scale](const Vec3f& p) noexcept -> Vec3f {
    return {(x + p.x) * scale, (y + p.y) * scale, (z + p.z) * scale};
  };
  mesh_.positions.insert(mesh_.positions.end(), Mapped{first, place},
                         Mapped{first + local.positions.size(), place});
  mesh_.normals.insert(mesh_.normals.end(), local.normals.begin(), local.normals.end());
  mesh_.uvs.insert(mesh_.uvs.end(), local.uvs.begin(), local.uvs.end());
  for (std::size_t i = 0; i < local.submeshes.size() && i < targets.size(); ++i) {
    const auto& from = local.submeshes[i].indices;
    auto& indices = mesh_.submeshes[targets[i]].indices;
    // Local indices count from 0, so they are moved past the vertices that were in the mesh before
    // this call.
    const auto offset = [base](std::uint32_t index) noexcept { return base + index; };
    indices.insert(indices.end(), Mapped{from.data(), offset},
                   Mapped{from.data() + from.size(), offset});
  }
}

void MeshSink::quad(std::size_t submesh, const std::array<Vec3f, 4>& corners, const Vec3f& normal,
                    const std::array<Vec2f, 4>& uvs) {
  // Taken before the four vertices are added, so it is the number of the first one.
  const std::uint32_t base = Meshing::checkedVertexBase(mesh_.positions.size());
  for (int i = 0; i < 4; ++i) {
    mesh_.positions.push_back(corners[i]);
    mesh_.normals.push_back(normal);
    mesh_.uvs.push_back(uvs[i]);
  }
  auto& indices = mesh_.submeshes[submesh].indices;
  // Two triangles that share the diagonal from corner 0 to corner 2; base 8 gives 8, 9, 10 and 8,
  // 10, 11. Quads do not share vertices, so each keeps its own flat normal.
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace Tessaria::Shapes
