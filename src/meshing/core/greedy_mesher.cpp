#include "meshing/core/greedy_mesher.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/material_key.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria::GreedyMesher {
namespace {
std::array<std::uint64_t, 3> edgeLengths(const AABBInt& box);
}  // namespace

std::optional<std::uint64_t> cellCount(const AABBInt& box, std::uint64_t limit) {
  const auto [dx, dy, dz] = edgeLengths(box);
  if (dx == 0 || dy == 0 || dz == 0) return 0;
  if (dx > limit || dy > limit / dx || dz > limit / (dx * dy)) return std::nullopt;
  return dx * dy * dz;
}

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// Edge lengths of a box as unsigned numbers (0 for an empty box), safe for any coordinates.
std::array<std::uint64_t, 3> edgeLengths(const AABBInt& box) {
  if (box.isEmpty()) return {0, 0, 0};
  const auto edge = [](std::int64_t low, std::int64_t high) {
    return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
  };
  return {edge(box.min.x, box.max.x), edge(box.min.y, box.max.y), edge(box.min.z, box.max.z)};
}

std::int64_t component(const V3i& p, int axis) noexcept {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

bool inside(const V3i& p, const AABBInt& box) noexcept {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
         p.z >= box.min.z && p.z <= box.max.z;
}

// A hint that the cache line at `address` will be read soon. GCC counts a function that only calls
// __builtin_prefetch as one without effects and drops calls to it once it is not inlined (the
// hint then vanishes from every caller), so the x86 form is an asm statement, which stays.
void prefetchForRead(const void* address) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

// Polls the running task every `period` calls.
class CancellationPoll {
 public:
  explicit CancellationPoll(std::uint32_t period) : period_(period) {}
  void operator()() {
    if (++count_ >= period_) {
      count_ = 0;
      checkCancellation();
    }
  }

 private:
  std::uint32_t period_;
  std::uint32_t count_ = 0;
};

struct Extent {
  std::int64_t nx = 0;
  std::int64_t ny = 0;
  std::int64_t nz = 0;
};

// ---- Emitting rectangles --------------------------------------------------------------------

// One merged rectangle of the volume path, in cells relative to the volume's origin.
struct Rectangle {
  std::int32_t plane = 0;
  std::int32_t u = 0;
  std::int32_t v = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t material = 0;
  std::uint8_t axis = 0;
  bool positive = false;
};

// Rectangles in order, in runs of at most `rectangleRun` each, so that the list grows without
// copying what it holds.
using Rectangles = std::vector<std::vector<Rectangle>>;
inline constexpr std::size_t rectangleRun = std::size_t{1} << 14;

std::size_t countOf(const Rectangles& rectangles) noexcept {
  std::size_t count = 0;
  for (const auto& part : rectangles) count += part.size();
  return count;
}

// Calls visit(rectangle) for each in order.
template <class Visit>
void forEachRectangle(const Rectangles& rectangles, const Visit& visit) {
  for (const auto& part : rectangles) {
    for (const Rectangle& r : part) visit(r);
  }
}

// The mesh under construction: the quads of merged rectangles, one submesh per material and face.
class Accumulator {
 public:
  explicit Accumulator(float scale) : scale_(Meshing::usableScale(scale)) {}

  // The rectangle of w × h faces in plane `plane` of axis `axis`, its corner at (u, v) on the
  // plane's axes; positive faces look toward +axis. Left out when a corner is not finite.
  void emit(int axis, std::int64_t plane, std::int64_t u, std::int64_t v, std::int64_t w,
            std::int64_t h, std::uint32_t material, bool positive) {
    const std::array<Vec3f, 4> positions = corners(axis, plane, u, v, w, h, positive);
    for (const Vec3f& p : positions) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    }
    const VoxelFace face = faceOf(axis, positive);
    Meshing::appendQuad(mesh_, submeshOf(material, face), positions, normal(face),
                        uvsOf(axis, positive, w, h));
  }

  // The rectangles of the flat arrays, in their order; their cells count from `origin`, inside
  // a box of extent `e`. When every corner of the box is finite after scaling, so is every quad's
  // (a cell corner's coordinate lies between the box's): the mesh is sized for all quads once and
  // they skip the check; otherwise each goes through emit() and its own check.
  void emitAll(const Rectangles& rectangles, const V3i& origin, const Extent& e) {
    const std::array<std::int64_t, 3> at{origin.x, origin.y, origin.z};
    if (finiteBox(origin, e)) return writeAll(rectangles, at);
    forEachRectangle(rectangles, [&](const Rectangle& r) {
      locate(r, at, [&](int axis, std::int64_t plane, std::int64_t u, std::int64_t v) {
        emit(axis, plane, u, v, r.width, r.height, r.material, r.positive);
      });
    });
  }

  // Whether every corner of the box of extent `e` at `origin` is finite after scaling, and with
  // it every quad's.
  bool finiteBox(const V3i& origin, const Extent& e) const noexcept {
    const std::array<std::int64_t, 3> at{origin.x, origin.y, origin.z};
    const std::array<std::int64_t, 3> far{origin.x + e.nx, origin.y + e.ny, origin.z + e.nz};
    bool finite = true;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      finite = finite && std::isfinite(static_cast<float>(at[axis]) * scale_) &&
               std::isfinite(static_cast<float>(far[axis]) * scale_);
    }
    return finite;
  }

  // Prepares for rectangles handed over one by one as they are merged (put(), then
  // finishPut()), at most `bound` of them, their cells counted from `origin`: the vertices are
  // then written while the merge still works on the planes, where the writes' misses wait beside
  // its work instead of alone. Only for a box whose corners are all finite after scaling, and
  // for a bound whose vertices stay within the vertex limit; returns false otherwise, and the
  // rectangles are to be collected and given to emitAll() instead.
  bool putAsMerged(const V3i& origin, const Extent& e, std::size_t bound) {
    const std::size_t base = mesh_.positions.size();
    if (!finiteBox(origin, e) || base > MeshData::maxPositionCount ||
        std::uint64_t{bound} > (MeshData::maxPositionCount - base) / 4) {
      return false;
    }
    put_ = {};
    put_.at = {origin.x, origin.y, origin.z};
    put_.left = bound;
    const std::size_t vertices = base + bound * 4 + 2;
    reserveOnHugePages(mesh_.positions, vertices);
    reserveOnHugePages(mesh_.normals, vertices);
    reserveOnHugePages(mesh_.uvs, vertices);
    put_.submeshes.reserve(bound);
    return true;
  }

  // The next rectangle after putAsMerged(): its vertices are written now, its indices by
  // finishPut().
  void put(const Rectangle& r) {
    if (put_.room == 0) {
      // The lists grow a batch of quads at a time, within the room reserved for the bound.
      const std::size_t quads = std::min(batchQuads, put_.left);
      put_.positions = Meshing::growBy(mesh_.positions, quads * 4);
      put_.normals = Meshing::growBy(mesh_.normals, quads * 4);
      put_.uvs = Meshing::growBy(mesh_.uvs, quads * 4);
      put_.room = quads;
      put_.left -= quads;
    }
    const std::size_t submesh = submeshOf(r.material, faceOf(r.axis, r.positive));
    if (submesh >= put_.counts.size()) put_.counts.resize(submesh + 1, 0);
    ++put_.counts[submesh];
    put_.submeshes.push_back(static_cast<std::uint32_t>(submesh));
    putVertices(r, put_.at, put_.positions, put_.normals, put_.uvs);
    put_.positions += 4;
    put_.normals += 4;
    put_.uvs += 4;
    --put_.room;
  }

  // Ends the rectangles handed to put(): the vertex lists lose the batch's unused end, and each
  // submesh's indices are grown once and written in the quads' order.
  void finishPut() {
    const std::size_t quads = put_.submeshes.size();
    const std::size_t vertices = mesh_.positions.size() - put_.room * 4;
    mesh_.positions.resize(vertices);
    mesh_.normals.resize(vertices);
    mesh_.uvs.resize(vertices);
    std::vector<std::uint32_t*> cursors = indexCursors(put_.counts);
    auto vertex = static_cast<std::uint32_t>(vertices - quads * 4);
    for (const std::uint32_t submesh : put_.submeshes) {
      std::uint32_t*& indices = cursors[submesh];
      Meshing::putQuadIndices(indices, vertex);
      indices += 6;
      vertex += 4;
    }
    put_ = {};
  }

  MeshData take() { return std::move(mesh_); }

 private:
  // The faces by axis · 2 + direction, a table of the class (inside the function, the compiler
  // copied it to the stack on each call).
  static constexpr std::array<VoxelFace, 6> faces{VoxelFace::nx, VoxelFace::px, VoxelFace::ny,
                                                  VoxelFace::py, VoxelFace::nz, VoxelFace::pz};
  static constexpr VoxelFace faceOf(int axis, bool positive) noexcept {
    return faces[static_cast<std::size_t>(axis * 2 + (positive ? 1 : 0))];
  }

  // The quads of rectangles whose corners are all finite, as emit() would append them one by one:
  // each submesh made in the order the rectangles first name it, its indices sized once, the
  // vertex lists reserved once and written through pointers. Refuses a mesh that would pass the
  // vertex limit. The lists leave room for two more vertices, which callers add at the bounds'
  // corners.
  void writeAll(const Rectangles& rectangles, const std::array<std::int64_t, 3>& at) {
    const std::size_t base = mesh_.positions.size();
    const std::size_t count = countOf(rectangles);
    Meshing::checkedVertexBase(base, std::uint64_t{count} * 4);
    std::vector<std::size_t> quads(mesh_.submeshes.size());
    forEachRectangle(rectangles, [&](const Rectangle& r) {
      const std::size_t submesh = submeshOf(r.material, faceOf(r.axis, r.positive));
      if (submesh >= quads.size()) quads.resize(submesh + 1, 0);
      ++quads[submesh];
    });
    std::vector<std::uint32_t*> cursors = indexCursors(quads);
    const std::size_t vertices = base + count * 4 + 2;
    // A big mesh's lists fault in 2 MiB at a time instead of 4 KiB as the quads fill them.
    reserveOnHugePages(mesh_.positions, vertices);
    reserveOnHugePages(mesh_.normals, vertices);
    reserveOnHugePages(mesh_.uvs, vertices);
    auto vertex = static_cast<std::uint32_t>(base);
    for (const auto& part : rectangles) {
      for (std::size_t first = 0; first < part.size(); first += batchQuads) {
        const std::size_t quadsNow = std::min(batchQuads, part.size() - first);
        Vec3f* positions = Meshing::growBy(mesh_.positions, quadsNow * 4);
        Vec3f* normals = Meshing::growBy(mesh_.normals, quadsNow * 4);
        Vec2f* uvs = Meshing::growBy(mesh_.uvs, quadsNow * 4);
        for (std::size_t i = first; i < first + quadsNow; ++i) {
          const Rectangle& r = part[i];
          std::uint32_t*& indices = cursors[submeshOf(r.material, faceOf(r.axis, r.positive))];
          Meshing::putQuadIndices(indices, vertex);
          indices += 6;
          vertex += 4;
          putVertices(r, at, positions, normals, uvs);
          positions += 4;
          normals += 4;
          uvs += 4;
        }
      }
    }
  }

  // The vertex lists grow a batch of quads at a time, so that the values they are cleared to
  // are still in the first-level cache when the quads are written over them.
  static constexpr std::size_t batchQuads = 256;

  // Each submesh's indices grown once by `quads[s]` quads, and a cursor at the first new index of
  // each, through which they are written.
  std::vector<std::uint32_t*> indexCursors(const std::vector<std::size_t>& quads) {
    std::vector<std::uint32_t*> cursors(quads.size());
    for (std::size_t s = 0; s < quads.size(); ++s) {
      auto& indices = mesh_.submeshes[s].indices;
      const std::size_t before = indices.size();
      indices.resize(before + quads[s] * 6);
      cursors[s] = indices.data() + before;
    }
    return cursors;
  }

  // The four vertices of the rectangle's quad at the pointers, its cells counted from `at`.
  void putVertices(const Rectangle& r, const std::array<std::int64_t, 3>& at, Vec3f* positions,
                   Vec3f* normals, Vec2f* uvs) const noexcept {
    onFace(r.axis, r.positive, [&]<int faceAxis, bool facePositive>() {
      // The corner with the plane's axes known here.
      const auto [plane, u, v] = cornerOf(faceAxis, r, at);
      putCorners<faceAxis, facePositive>(positions, plane, u, v, r.width, r.height);
      constexpr Vec3f facing = normal(faceOf(faceAxis, facePositive));
      for (std::size_t corner = 0; corner < 4; ++corner) {
        normals[corner].x = facing.x;
        normals[corner].y = facing.y;
        normals[corner].z = facing.z;
      }
      putUvs<faceAxis, facePositive>(uvs, r.width, r.height);
    });
  }

  // What putAsMerged() keeps between put() calls: the origin, the batch's pointers and the room
  // left in it and beyond it, and each quad's submesh with the quads of each submesh.
  struct Put {
    std::array<std::int64_t, 3> at{};
    Vec3f* positions = nullptr;
    Vec3f* normals = nullptr;
    Vec2f* uvs = nullptr;
    std::size_t room = 0;
    std::size_t left = 0;
    std::vector<std::uint32_t> submeshes;
    std::vector<std::size_t> counts;
  };

  // The rectangle's corner (plane, u, v) on the axes of `axis`, its own, in coordinates from `at`.
  static std::array<std::int64_t, 3> cornerOf(int axis, const Rectangle& r,
                                              const std::array<std::int64_t, 3>& at) noexcept {
    return {at[static_cast<std::size_t>(axis)] + r.plane,
            at[static_cast<std::size_t>((axis + 1) % 3)] + r.u,
            at[static_cast<std::size_t>((axis + 2) % 3)] + r.v};
  }

  // Calls place(axis, plane, u, v) with the rectangle's corner in coordinates from `at`.
  template <class Place>
  static void locate(const Rectangle& r, const std::array<std::int64_t, 3>& at,
                     const Place& place) {
    const auto [plane, u, v] = cornerOf(r.axis, r, at);
    place(static_cast<int>(r.axis), plane, u, v);
  }

  // Calls work.template operator()<axis, positive>() for the face, so that a face's code is made
  // for each of the six with its axis and direction fixed.
  template <class Work>
  static void onFace(int axis, bool positive, const Work& work) {
    switch (axis * 2 + (positive ? 1 : 0)) {
      case 0:
        return work.template operator()<0, false>();
      case 1:
        return work.template operator()<0, true>();
      case 2:
        return work.template operator()<1, false>();
      case 3:
        return work.template operator()<1, true>();
      case 4:
        return work.template operator()<2, false>();
      default:
        return work.template operator()<2, true>();
    }
  }

  // The scaled corners in vertex order at `to`: O, B = O + w·u, C = O + w·u + h·v, D = O + h·v
  // for a positive face, O, D, C, B for a negative one. Stored a component at a time: built as
  // values first, they went through the stack, and their reads there waited for the stores.
  template <int axis, bool positive>
  void putCorners(Vec3f* to, std::int64_t plane, std::int64_t u, std::int64_t v, std::int64_t w,
                  std::int64_t h) const noexcept {
    const float k = static_cast<float>(plane) * scale_;
    const float u0 = static_cast<float>(u) * scale_;
    const float v0 = static_cast<float>(v) * scale_;
    const float u1 = static_cast<float>(u + w) * scale_;
    const float v1 = static_cast<float>(v + h) * scale_;
    // The point (plane, u, v) of the axis in x, y, z.
    const auto put = [&](std::size_t corner, float pu, float pv) {
      Vec3f& p = to[corner];
      if constexpr (axis == 0) {
        p.x = k;
        p.y = pu;
        p.z = pv;
      } else if constexpr (axis == 1) {
        p.x = pv;
        p.y = k;
        p.z = pu;
      } else {
        p.x = pu;
        p.y = pv;
        p.z = k;
      }
    };
    put(0, u0, v0);
    put(1, positive ? u1 : u0, positive ? v0 : v1);
    put(2, u1, v1);
    put(3, positive ? u0 : u1, positive ? v1 : v0);
  }

  std::array<Vec3f, 4> corners(int axis, std::int64_t plane, std::int64_t u, std::int64_t v,
                               std::int64_t w, std::int64_t h, bool positive) const noexcept {
    std::array<Vec3f, 4> result;
    onFace(axis, positive, [&]<int faceAxis, bool facePositive>() {
      putCorners<faceAxis, facePositive>(result.data(), plane, u, v, w, h);
    });
    return result;
  }

  // The texture frame of the face in vertex order at `to` (see the header's uv rule), stored a
  // component at a time: built as an array first, it went through the stack, and the reads there
  // waited for the stores.
  template <int axis, bool positive>
  static void putUvs(Vec2f* to, std::int64_t w, std::int64_t h) noexcept {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const auto put = [&](std::size_t corner, float s, float t) {
      to[corner].x = s;
      to[corner].y = t;
    };
    if constexpr (axis == 0 && positive) {
      put(0, fh, 0);
      put(1, fh, fw);
      put(2, 0, fw);
      put(3, 0, 0);
    } else if constexpr (axis == 1 && positive) {
      put(0, 0, fw);
      put(1, 0, 0);
      put(2, fh, 0);
      put(3, fh, fw);
    } else if constexpr (axis == 2 && positive) {
      put(0, 0, 0);
      put(1, fw, 0);
      put(2, fw, fh);
      put(3, 0, fh);
    } else if constexpr (axis == 2) {
      put(0, fw, 0);
      put(1, fw, fh);
      put(2, 0, fh);
      put(3, 0, 0);
    } else {
      // nx and ny.
      put(0, 0, 0);
      put(1, fh, 0);
      put(2, fh, fw);
      put(3, 0, fw);
    }
  }

  static std::array<Vec2f, 4> uvsOf(int axis, bool positive, std::int64_t w,
                                    std::int64_t h) noexcept {
    std::array<Vec2f, 4> result;
    onFace(axis, positive, [&]<int faceAxis, bool facePositive>() {
      putUvs<faceAxis, facePositive>(result.data(), w, h);
    });
    return result;
  }

  // The submesh of (material, face): materials below `directMaterials` through a table grown as
  // they come, larger ones through a map.
  std::size_t submeshOf(std::uint32_t material, VoxelFace face) {
    const auto faceIndex = static_cast<std::size_t>(face);
    if (material < directMaterials) {
      const std::size_t slot = std::size_t{material} * 6 + faceIndex;
      if (slot >= direct_.size()) direct_.resize((std::size_t{material} + 1) * 6, absent);
      if (direct_[slot] == absent) direct_[slot] = addSubmesh(material, face);
      return direct_[slot];
    }
    const std::uint64_t key = std::uint64_t{material} * 8 + faceIndex;
    auto [found, inserted] = indexByKey_.try_emplace(key, 0);
    if (inserted) found->second = addSubmesh(material, face);
    return found->second;
  }

  std::uint32_t addSubmesh(std::uint32_t material, VoxelFace face) {
    mesh_.submeshes.push_back({MaterialKey(BlockID::fromRaw(std::to_string(material)), face), {}});
    return static_cast<std::uint32_t>(mesh_.submeshes.size() - 1);
  }

  static constexpr std::uint32_t directMaterials = 4096;
  static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();

  float scale_;
  MeshData mesh_;
  std::vector<std::uint32_t> direct_;
  std::unordered_map<std::uint64_t, std::uint32_t> indexByKey_;
  Put put_;
};

// ---- Flat arrays ------------------------------------------------------------------------------

// Rows of bits along one axis of the volume: `words` 64-bit words per row, in words a BitVolume
// holds.
struct BitRows {
  std::size_t words = 0;
  std::size_t rows = 0;
  std::uint64_t* bits = nullptr;

  std::size_t count() const noexcept { return rows; }
  std::uint64_t* row(std::size_t index) noexcept { return bits + index * words; }
  const std::uint64_t* row(std::size_t index) const noexcept { return bits + index * words; }
};

// Zeroed 64-bit words from calloc, which leaves memory fresh from the system as the system
// cleared it instead of clearing it a second time. A block of 4 MiB or more is asked to lie in
// huge pages: the transposes and the plane masks read its rows pages apart, and each small page
// would cost a fault and a walk of the page tables.
// A block from malloc, calloc or realloc, freed with free.
struct FreeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};

class ZeroedWords {
 public:
  ZeroedWords() = default;
  explicit ZeroedWords(std::size_t count) {
    if (count == 0) return;
    block_.reset(std::calloc(count, sizeof(std::uint64_t)));
    if (!block_) throw std::bad_alloc();
    words_ = static_cast<std::uint64_t*>(block_.get());
    adviseHugePages(words_, count * sizeof(std::uint64_t));
  }
  std::uint64_t* data() const noexcept { return words_; }

 private:
  std::unique_ptr<void, FreeBlock> block_;
  std::uint64_t* words_ = nullptr;
};

// Transposes a 64 × 64 bit matrix in place: bit c of word r becomes bit r of word c. Each step
// swaps the j × j bit blocks off the diagonal of every 2j × 2j block; its word pairs (k, k + j)
// come in runs of j words, which the compiler takes a vector at a time.
void transpose64(std::array<std::uint64_t, 64>& a) noexcept {
  const auto step = [&a](std::size_t j, std::uint64_t mask) {
    for (std::size_t first = 0; first < 64; first += 2 * j) {
      std::uint64_t* low = a.data() + first;
      std::uint64_t* high = low + j;
      for (std::size_t k = 0; k < j; ++k) {
        const std::uint64_t t = ((low[k] >> j) ^ high[k]) & mask;
        low[k] ^= t << j;
        high[k] ^= t;
      }
    }
  };
  step(32, 0x00000000FFFFFFFFULL);
  step(16, 0x0000FFFF0000FFFFULL);
  step(8, 0x00FF00FF00FF00FFULL);
  step(4, 0x0F0F0F0F0F0F0F0FULL);
  step(2, 0x3333333333333333ULL);
  step(1, 0x5555555555555555ULL);
}

// The three bit layouts of one cell property, each with rows along one axis:
//   along x: row y + ny·z;  along y: row z + nz·x;  along z: row x + nx·y.
// The rows of one plane of faces lie together in the layout its masks are made from (x faces
// from rows along y, y faces along z, z faces along x). All three lie in one zeroed block.
struct BitVolume {
  BitRows alongX;
  BitRows alongY;
  BitRows alongZ;
  ZeroedWords words;

  static BitVolume over(const Extent& e) {
    const auto layout = [](std::int64_t rows, std::int64_t length) {
      return BitRows{static_cast<std::size_t>((length + 63) / 64), static_cast<std::size_t>(rows),
                     nullptr};
    };
    BitVolume volume;
    volume.alongX = layout(e.ny * e.nz, e.nx);
    volume.alongY = layout(e.nx * e.nz, e.ny);
    volume.alongZ = layout(e.nx * e.ny, e.nz);
    std::array<BitRows*, 3> layouts{&volume.alongX, &volume.alongY, &volume.alongZ};
    std::size_t total = 0;
    for (const BitRows* rows : layouts) total += rows->rows * rows->words;
    volume.words = ZeroedWords(total);
    std::uint64_t* next = volume.words.data();
    for (BitRows* rows : layouts) {
      rows->bits = next;
      next += rows->rows * rows->words;
    }
    return volume;
  }
};

// Calls work(first, end) on runs of [0, count) that together cover it, side by side with `spread`
// when the count is worth cutting.
template <class Work>
void inRuns(std::size_t count, const ForEachChunk& spread, const Work& work) {
  const std::size_t runs = spread ? std::clamp<std::size_t>(count / 8, 1, 64) : 1;
  if (runs < 2) {
    work(std::size_t{0}, count);
    return;
  }
  spread(runs, [&](std::size_t run) { work(count * run / runs, count * (run + 1) / runs); });
}

// Up to eight 64 × 64 bit blocks, the words of one cache line on the side of a transpose whose
// rows lie next to each other: transposed together, so that the line is read or written once
// where each block met it again after it had left the cache (the rows of the other side lie a
// slice, 8 KiB here, apart).
struct BlockLine {
  static constexpr std::size_t most = 8;
  std::array<std::array<std::uint64_t, 64>, most> blocks;
  std::array<bool, most> filled{};

  // Transposes block b, whose first `rows` words are taken, with their OR and AND: an empty block
  // is marked so and left, a full one is its own transpose. Returns whether it has a set bit.
  bool transpose(std::size_t b, std::size_t rows, std::uint64_t any, std::uint64_t all) noexcept {
    filled[b] = any != 0;
    if (any == 0) return false;
    std::fill(blocks[b].begin() + static_cast<std::ptrdiff_t>(rows), blocks[b].end(),
              std::uint64_t{0});
    if (rows < 64 || all != ~std::uint64_t{0}) transpose64(blocks[b]);
    return true;
  }
};

// How many neighbouring rows of `words` words share a line of eight words (one when a row fills
// it), and how many words of one row are taken together then.
std::pair<std::size_t, std::size_t> lineGroup(std::size_t words) noexcept {
  const std::size_t rows =
      std::max<std::size_t>(1, BlockLine::most / std::max<std::size_t>(words, 1));
  return {rows, std::min(words, BlockLine::most / rows)};
}

// The y and z layouts from the x layout, by 64 × 64 block transposes; with `spread`, slices of the
// volume side by side.
void transposeLayouts(BitVolume& volume, const Extent& e, const ForEachChunk& spread) {
  const BitRows& source = volume.alongX;
  const auto nx = static_cast<std::size_t>(e.nx);
  const auto ny = static_cast<std::size_t>(e.ny);
  const auto nz = static_cast<std::size_t>(e.nz);
  const std::size_t xWords = source.words;
  // Rows (y, z) along x, per z a matrix [y][x], become rows z + nz·x along y. The target rows of
  // neighbouring z lie next to each other: a group of them and of their words is written a line
  // at a time, x by x.
  BitRows& alongY = volume.alongY;
  const std::size_t yWords = alongY.words;
  const auto [zGroup, yChunk] = lineGroup(yWords);
  inRuns(nz, spread, [&](std::size_t first, std::size_t end) {
    BlockLine line;
    for (std::size_t z0 = first; z0 < end; z0 += zGroup) {
      const std::size_t zs = std::min(zGroup, end - z0);
      for (std::size_t xb = 0; xb < xWords; ++xb) {
        const std::size_t columns = std::min<std::size_t>(64, nx - xb * 64);
        for (std::size_t yb0 = 0; yb0 < yWords; yb0 += yChunk) {
          const std::size_t ybs = std::min(yChunk, yWords - yb0);
          bool any = false;
          for (std::size_t dz = 0; dz < zs; ++dz) {
            for (std::size_t i = 0; i < ybs; ++i) {
              const std::size_t yb = yb0 + i;
              const std::size_t rows = std::min<std::size_t>(64, ny - yb * 64);
              const std::uint64_t* from = source.row((z0 + dz) * ny + yb * 64) + xb;
              std::array<std::uint64_t, 64>& block = line.blocks[dz * ybs + i];
              std::uint64_t ones = 0;
              std::uint64_t all = ~std::uint64_t{0};
              for (std::size_t j = 0; j < rows; ++j) {
                block[j] = from[j * xWords];
                ones |= block[j];
                all &= block[j];
              }
              any = line.transpose(dz * ybs + i, rows, ones, all) || any;
            }
          }
          if (!any) continue;
          for (std::size_t j = 0; j < columns; ++j) {
            std::uint64_t* to = alongY.row(z0 + nz * (xb * 64 + j)) + yb0;
            for (std::size_t dz = 0; dz < zs; ++dz) {
              for (std::size_t i = 0; i < ybs; ++i) {
                const std::size_t b = dz * ybs + i;
                if (line.filled[b]) to[dz * yWords + i] = line.blocks[b][j];
              }
            }
          }
        }
      }
      checkCancellation();
    }
  });
  // Per y a matrix [z][x], they become rows x + nx·y along z. The source rows of neighbouring y
  // lie next to each other: a group of them and of their words is read a line at a time, z by z.
  BitRows& alongZ = volume.alongZ;
  const std::size_t zWords = alongZ.words;
  const auto [yGroup, xChunk] = lineGroup(xWords);
  inRuns(ny, spread, [&](std::size_t first, std::size_t end) {
    BlockLine line;
    for (std::size_t y0 = first; y0 < end; y0 += yGroup) {
      const std::size_t ys = std::min(yGroup, end - y0);
      for (std::size_t zb = 0; zb < zWords; ++zb) {
        const std::size_t rows = std::min<std::size_t>(64, nz - zb * 64);
        for (std::size_t xb0 = 0; xb0 < xWords; xb0 += xChunk) {
          const std::size_t xbs = std::min(xChunk, xWords - xb0);
          const std::size_t count = ys * xbs;
          std::array<std::uint64_t, BlockLine::most> ones{};
          std::array<std::uint64_t, BlockLine::most> all;
          all.fill(~std::uint64_t{0});
          for (std::size_t j = 0; j < rows; ++j) {
            const std::uint64_t* from = source.row(y0 + ny * (zb * 64 + j)) + xb0;
            for (std::size_t dy = 0; dy < ys; ++dy) {
              for (std::size_t i = 0; i < xbs; ++i) {
                const std::size_t b = dy * xbs + i;
                const std::uint64_t word = from[dy * xWords + i];
                line.blocks[b][j] = word;
                ones[b] |= word;
                all[b] &= word;
              }
            }
          }
          for (std::size_t b = 0; b < count; ++b) {
            if (!line.transpose(b, rows, ones[b], all[b])) continue;
            const std::size_t dy = b / xbs;
            const std::size_t xb = xb0 + b % xbs;
            std::uint64_t* to = alongZ.row((y0 + dy) * nx + xb * 64) + zb;
            const std::size_t columns = std::min<std::size_t>(64, nx - xb * 64);
            for (std::size_t j = 0; j < columns; ++j) to[j * zWords] = line.blocks[b][j];
          }
        }
      }
      checkCancellation();
    }
  });
}

// A list of face materials that grows by room made for a word's faces at once, which are then
// written through a pointer: a vector cleared each new element first and checked its room for each.
class FaceList {
 public:
  const std::uint32_t* data() const noexcept { return faces_; }
  std::size_t size() const noexcept { return size_; }

  // Room for `more` faces at the list's end, to be written there and counted with added().
  std::uint32_t* room(std::size_t more) {
    if (more > capacity_ - size_) grow(size_ + more);
    return faces_ + size_;
  }
  void added(std::size_t count) noexcept { size_ += count; }

 private:
  // A list starts with room for a run of faces, since most planes hold hundreds or thousands,
  // and doubling up from one face cost more in the allocator than the faces' own writes.
  void grow(std::size_t needed) {
    constexpr std::size_t firstRoom = 256;
    const std::size_t capacity = std::max({needed, firstRoom, capacity_ * 2});
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t)) {
      throw std::bad_alloc();
    }
    void* grown = std::realloc(block_.get(), capacity * sizeof(std::uint32_t));
    if (grown == nullptr) throw std::bad_alloc();
    static_cast<void>(block_.release());
    block_.reset(grown);
    faces_ = static_cast<std::uint32_t*>(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<void, FreeBlock> block_;
  std::uint32_t* faces_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The materials of the faces of every plane, as far as the cells hide each other's faces: for
// plane k of an axis, the negative faces of the cells at k and the positive faces of the cells at
// k − 1. All are found in the one pass that lays out the x rows, while a row's cells and those of
// the row below (y) and the slice below (z) are in cache; read later from the volume, each would
// be a miss. x and z planes hold theirs in the plane's (v, u) order, the order the rows come in;
// y planes (u = z, v = x) in the rows' order, which is the plane's (u, v) order.
struct FaceMaterials {
  std::array<std::vector<FaceList>, 3> negative;
  std::array<std::vector<FaceList>, 3> positive;

  void resize(const Extent& e) {
    const std::array<std::int64_t, 3> planes{e.nx + 1, e.ny + 1, e.nz + 1};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      negative[axis].clear();
      positive[axis].clear();
      negative[axis].resize(static_cast<std::size_t>(planes[axis]));
      positive[axis].resize(static_cast<std::size_t>(planes[axis]));
    }
  }

  // How many faces the lists hold.
  std::size_t count() const noexcept {
    std::size_t faces = 0;
    for (const auto* lists : {&negative, &positive}) {
      for (const auto& planes : *lists) {
        for (const auto& list : planes) faces += list.size();
      }
    }
    return faces;
  }

  // Appends the materials of the x faces of the row whose bits and cells are given.
  void addAlongRow(const std::uint64_t* bits, std::size_t words, const std::uint32_t* cells) {
    std::uint64_t below = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t word = bits[w];
      const std::uint64_t above = w + 1 < words ? bits[w + 1] & 1U : 0;
      const std::uint64_t starts = word & ~((word << 1) | below);
      const std::uint64_t ends = word & ~((word >> 1) | (above << 63));
      below = word >> 63;
      const std::size_t first = w * 64;
      for (std::uint64_t b = starts; b != 0; b &= b - 1) {
        const std::size_t x = first + static_cast<std::size_t>(std::countr_zero(b));
        append(negative[0][x], cells[x]);
      }
      for (std::uint64_t b = ends; b != 0; b &= b - 1) {
        const std::size_t x = first + static_cast<std::size_t>(std::countr_zero(b));
        append(positive[0][x + 1], cells[x]);
      }
    }
  }

  // Appends the materials of the faces in plane `plane` of `axis` (1 or 2) between this row and
  // the row before it along that axis (none at the first plane), and with `last` the positive
  // faces of this row in the plane after it.
  void addAcross(std::size_t axis, std::size_t plane, const std::uint64_t* bits,
                 const std::uint64_t* lowerBits, std::size_t words, const std::uint32_t* cells,
                 const std::uint32_t* lowerCells, bool last) {
    FaceList& upward = negative[axis][plane];
    FaceList& downward = positive[axis][plane];
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t word = bits[w];
      const std::uint64_t lower = lowerBits != nullptr ? lowerBits[w] : 0;
      const std::size_t first = w * 64;
      appendAt(upward, word & ~lower, cells + first);
      appendAt(downward, lower & ~word, lowerCells + first);
      if (last) appendAt(positive[axis][plane + 1], word, cells + first);
    }
  }

 private:
  static void append(FaceList& list, std::uint32_t material) {
    *list.room(1) = material;
    list.added(1);
  }
  // The materials of the cells of the word's set bits: room is made for a whole word's.
  static void appendAt(FaceList& list, std::uint64_t bits, const std::uint32_t* cells) {
    if (bits == 0) return;
    std::uint32_t* const start = list.room(64);
    std::uint32_t* to = start;
    for (; bits != 0; bits &= bits - 1) *to++ = cells[std::countr_zero(bits)];
    list.added(static_cast<std::size_t>(to - start));
  }
};

// The 64 bits of "material is not 0" of cells [0, 64).
std::uint64_t filledWord(const std::uint32_t* cells) noexcept {
#if defined(__SSE2__)
  // Four cells per comparison, four comparisons packed into the sixteen bytes of one mask; a run
  // of 64 empty cells (most of a model's box) is seen from one OR of its cells.
  const auto at = [&](std::size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i));
  };
  __m128i any = _mm_setzero_si128();
  for (std::size_t i = 0; i < 64; i += 8) any = _mm_or_si128(any, _mm_or_si128(at(i), at(i + 4)));
  const __m128i zero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xffff) return 0;
  const auto emptyAt = [&](std::size_t i) { return _mm_cmpeq_epi32(at(i), zero); };
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 64; i += 16) {
    const __m128i low = _mm_packs_epi32(emptyAt(i), emptyAt(i + 4));
    const __m128i high = _mm_packs_epi32(emptyAt(i + 8), emptyAt(i + 12));
    const auto empty = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    word |= static_cast<std::uint64_t>(~empty & 0xffffU) << i;
  }
  return word;
#else
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 64; ++i) word |= static_cast<std::uint64_t>(cells[i] != 0) << i;
  return word;
#endif
}

// The bits of one row of `count` cells, the row's words cleared before; returns whether any is
// set.
bool filledRow(const std::uint32_t* cells, std::size_t count, std::uint64_t* out) noexcept {
  std::uint64_t any = 0;
  std::size_t x = 0;
  for (; x + 64 <= count; x += 64) {
    const std::uint64_t word = filledWord(cells + x);
    out[x >> 6] = word;
    any |= word;
  }
  for (; x < count; ++x) {
    const std::uint64_t bit = static_cast<std::uint64_t>(cells[x] != 0) << (x & 63);
    out[x >> 6] |= bit;
    any |= bit;
  }
  return any != 0;
}

// How many rows ahead of the scan the cells are asked for (16 KiB at 256 cells a row): the
// processor's own prefetch stops at each 4 KiB page, and in the volume's huge pages a prefetch that
// far ahead needs no walk of the page tables.
inline constexpr std::size_t scanAhead = 16;

// The x layout of "material is not 0" into `rows`, which come zeroed; with `faces`, also the
// materials of all faces.
void filledRows(const std::vector<std::uint32_t>& materials, const Extent& e, BitRows& rows,
                FaceMaterials* faces = nullptr) {
  if (faces != nullptr) faces->resize(e);
  const auto nx = static_cast<std::size_t>(e.nx);
  const auto ny = static_cast<std::size_t>(e.ny);
  const auto nz = static_cast<std::size_t>(e.nz);
  const std::size_t words = rows.words;
  // Whether each row has a filled cell: a row without one between rows without one adds no face,
  // and is passed over without a look at its words (most of a model's box).
  std::vector<std::uint8_t> filledAt(faces != nullptr ? ny * nz : 0);
  for (std::size_t z = 0; z < nz; ++z) {
    for (std::size_t y = 0; y < ny; ++y) {
      const std::size_t r = y + ny * z;
      const std::uint32_t* cells = materials.data() + r * nx;
      std::uint64_t* out = rows.row(r);
      if (r + scanAhead < rows.count()) {
        const std::uint32_t* ahead = cells + scanAhead * nx;
        for (std::size_t x = 0; x < nx; x += 16) prefetchForRead(ahead + x);
      }
      const bool filled = filledRow(cells, nx, out);
      if (faces != nullptr) filledAt[r] = filled ? 1 : 0;
      if (faces != nullptr &&
          (filled || (y > 0 && filledAt[r - 1] != 0) || (z > 0 && filledAt[r - ny] != 0))) {
        faces->addAlongRow(out, words, cells);
        faces->addAcross(1, y, out, y > 0 ? out - words : nullptr, words, cells,
                         y > 0 ? cells - nx : nullptr, y + 1 == ny);
        faces->addAcross(2, z, out, z > 0 ? out - words * ny : nullptr, words, cells,
                         z > 0 ? cells - nx * ny : nullptr, z + 1 == nz);
      }
      if ((r & 0xfff) == 0) checkCancellation();
    }
  }
}

bool bitSet(const std::uint64_t* row, std::int64_t bit) noexcept {
  return ((row[bit >> 6] >> (bit & 63)) & 1U) != 0;
}

// The bits [from, from + count) of a row's word that holds `from`, as a mask of that word, and
// how many of them it holds.
std::pair<std::uint64_t, std::int64_t> wordPart(std::int64_t from, std::int64_t count) noexcept {
  const std::int64_t bit = from & 63;
  const std::int64_t take = std::min<std::int64_t>(count, 64 - bit);
  const std::uint64_t ones = take == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << take) - 1;
  return {ones << bit, take};
}

// Whether the bits [from, from + count) of the row are all set.
bool allSet(const std::uint64_t* row, std::int64_t from, std::int64_t count) noexcept {
  while (count > 0) {
    const auto [mask, take] = wordPart(from, count);
    if ((row[from >> 6] & mask) != mask) return false;
    from += take;
    count -= take;
  }
  return true;
}

void clearRange(std::uint64_t* row, std::int64_t from, std::int64_t count) noexcept {
  while (count > 0) {
    const auto [mask, take] = wordPart(from, count);
    row[from >> 6] &= ~mask;
    from += take;
    count -= take;
  }
}

// How many bits from `from` on are set without a gap, stopping at `limit`.
std::int64_t setRun(const std::uint64_t* row, std::int64_t from, std::int64_t limit) noexcept {
  std::int64_t at = from;
  while (at < limit) {
    const std::int64_t room = 64 - (at & 63);
    const std::int64_t ones = std::countr_one(row[at >> 6] >> (at & 63));
    at += std::min(ones, room);
    if (ones < room) break;
  }
  return std::min(at, limit) - from;
}

// The greedy merge over the flat arrays: per axis and plane, the face masks of the plane from the
// bit layouts, the materials of the plane's faces gathered in memory order, then rectangles grown
// from the first free face in (v, u) order. `MaterialAt` gives the material of a filled cell from
// its coordinates relative to the volume's origin: read from a flat array, or looked up in the
// caller's map, so that a map's cells need not be copied into a volume first.
template <class MaterialAt>
class VolumeMesher {
 public:
  VolumeMesher(const MaterialAt& materialAt, const Extent& e, const BitVolume& filled,
               const BitVolume& occupied)
      : materialAt_(materialAt), e_(e), filled_(filled), occupied_(occupied) {}

  // Hands each plane's rectangles to `out` once the plane is merged (Accumulator::put) instead
  // of collecting them all; only for a merge on one thread.
  void putInto(Accumulator& out) noexcept { out_ = &out; }

  // The rectangles of the x faces, then the y faces, then the z faces, each axis by plane, v, u.
  // With `spread`, runs of planes are merged side by side, each by a mesher of its own, and joined
  // in plane order.
  Rectangles run(const ForEachChunk& spread) {
    checkCancellation();
    // Runs of planes of all three axes, in axis and plane order.
    struct Run {
      int axis;
      std::int64_t first, end;
    };
    std::vector<Run> runs;
    for (int axis = 0; axis < 3; ++axis) {
      const std::int64_t planes = extent(axis) + 1;
      const std::int64_t step = spread ? planesPerRun : planes;
      for (std::int64_t first = 0; first < planes; first += step) {
        runs.push_back({axis, first, std::min(planes, first + step)});
      }
    }
    if (!spread || runs.size() < 2) {
      for (const Run& r : runs) meshAxis(r.axis, r.first, r.end);
      return std::move(rectangles_);
    }
    std::vector<Rectangles> parts(runs.size());
    spread(runs.size(), [&](std::size_t index) {
      // The plane buffers stay with the thread from run to run.
      thread_local std::array<std::vector<std::uint64_t>, 2> masks;
      thread_local std::array<std::vector<std::uint32_t>, 2> faceMaterials;
      VolumeMesher part(materialAt_, e_, filled_, occupied_);
      part.negative_.swap(masks[0]);
      part.positive_.swap(masks[1]);
      part.negativeMaterials_.swap(faceMaterials[0]);
      part.positiveMaterials_.swap(faceMaterials[1]);
      part.meshAxis(runs[index].axis, runs[index].first, runs[index].end);
      parts[index] = std::move(part.rectangles_);
      part.negative_.swap(masks[0]);
      part.positive_.swap(masks[1]);
      part.negativeMaterials_.swap(faceMaterials[0]);
      part.positiveMaterials_.swap(faceMaterials[1]);
    });
    for (auto& part : parts) {
      for (auto& piece : part) rectangles_.push_back(std::move(piece));
    }
    return std::move(rectangles_);
  }

 private:
  std::int64_t extent(int axis) const noexcept {
    return axis == 0 ? e_.nx : axis == 1 ? e_.ny : e_.nz;
  }

  // The layout whose rows run along the u axis of `axis`, and the row of (plane cell c, v).
  const BitRows& rowsOf(const BitVolume& volume, int axis) const noexcept {
    return axis == 0 ? volume.alongY : axis == 1 ? volume.alongZ : volume.alongX;
  }
  std::size_t rowIndex(int axis, std::int64_t c, std::int64_t v) const noexcept {
    // x faces: rows (x = c, z = v) along y; y faces: (x = v, y = c) along z; z faces:
    // (y = v, z = c) along x.
    if (axis == 0) return static_cast<std::size_t>(v + e_.nz * c);
    if (axis == 1) return static_cast<std::size_t>(v + e_.nx * c);
    return static_cast<std::size_t>(v + e_.ny * c);
  }
  // A face of the plane whose material is still to be read: its place and the cell it belongs to
  // along the axis (the plane's own for a negative face, the one before for a positive one).
  struct PendingFace {
    std::int64_t u = 0;
    std::int64_t v = 0;
    std::int64_t cell = 0;
  };

  std::uint32_t materialOf(int axis, std::int64_t c, std::int64_t u, std::int64_t v) const {
    if (axis == 0) return materialAt_(c, u, v);
    if (axis == 1) return materialAt_(v, c, u);
    return materialAt_(u, v, c);
  }
  void prefetch(int axis, const PendingFace& face) const {
    if (axis == 0) return materialAt_.prefetch(face.cell, face.u, face.v);
    if (axis == 1) return materialAt_.prefetch(face.v, face.cell, face.u);
    materialAt_.prefetch(face.u, face.v, face.cell);
  }

  // The masks of plane k: cell k − 1 shows its positive face there, cell k its negative face.
  // Returns whether any face is set. The rows of one plane cell lie together in the layout
  // (rowIndex(axis, c, v) is v + nv · c), so each mask is one loop over whole stretches of words.
  bool planeMasks(int axis, std::int64_t k) {
    const std::int64_t n = extent(axis);
    const BitRows& filledRows = rowsOf(filled_, axis);
    const BitRows& occupiedRows = rowsOf(occupied_, axis);
    const std::size_t count = static_cast<std::size_t>(extent((axis + 2) % 3)) * filledRows.words;
    const auto cell = [&](const BitRows& rows, std::int64_t c) {
      return c >= 0 && c < n ? rows.row(rowIndex(axis, c, 0)) : nullptr;
    };
    const std::uint64_t* const lowerFilled = cell(filledRows, k - 1);
    const std::uint64_t* const lowerOccupied = cell(occupiedRows, k - 1);
    const std::uint64_t* const upperFilled = cell(filledRows, k);
    const std::uint64_t* const upperOccupied = cell(occupiedRows, k);
    std::uint64_t* const neg = negative_.data();
    std::uint64_t* const pos = positive_.data();
    std::uint64_t any = 0;
    if (lowerFilled == nullptr || upperFilled == nullptr) {
      // The first or the last plane: the faces of one side only.
      const bool first = lowerFilled == nullptr;
      const std::uint64_t* const side = first ? upperFilled : lowerFilled;
      std::uint64_t* const to = first ? neg : pos;
      std::uint64_t* const none = first ? pos : neg;
      std::fill(none, none + count, std::uint64_t{0});
      for (std::size_t i = 0; i < count; ++i) {
        to[i] = side[i];
        any |= side[i];
      }
      return any != 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
      neg[i] = upperFilled[i] & ~lowerOccupied[i];
      pos[i] = lowerFilled[i] & ~upperOccupied[i];
      any |= neg[i] | pos[i];
    }
    return any != 0;
  }

  static constexpr std::int64_t planesPerRun = 16;

  // The planes k of [first, end) of one axis.
  void meshAxis(int axis, std::int64_t first, std::int64_t end) {
    const std::int64_t nu = extent((axis + 1) % 3);
    const std::int64_t nv = extent((axis + 2) % 3);
    const std::size_t words = rowsOf(filled_, axis).words;
    negative_.assign(static_cast<std::size_t>(nv) * words, 0);
    positive_.assign(static_cast<std::size_t>(nv) * words, 0);
    negativeMaterials_.resize(static_cast<std::size_t>(nu * nv));
    positiveMaterials_.resize(static_cast<std::size_t>(nu * nv));
    for (std::int64_t k = first; k < end; ++k) {
      checkCancellation();
      if (!planeMasks(axis, k)) continue;
      gatherMaterials(axis, k, nu, nv, words);
      mergePlane(axis, k, nu, nv, words);
      if (out_ != nullptr) handOver();
    }
  }

  // The material of every face of the plane, at v · nu + u of its direction's buffer: taken from
  // the lists made with the x rows where there are such (`MaterialAt::faces`). Otherwise the faces
  // are listed first and their materials read a few faces ahead of where they are needed
  // (`MaterialAt::prefetch`), so that the reads wait for memory side by side. They are listed in
  // the order of the volume's memory: x and z faces come that way in (v, u) order; y faces
  // (u = z, v = x) lie one slice apart along u, so their masks are enumerated transposed, by
  // 64 × 64 blocks.
  void gatherMaterials(int axis, std::int64_t k, std::int64_t nu, std::int64_t nv,
                       std::size_t words) {
    if constexpr (requires { materialAt_.faces; }) {
      if (materialAt_.faces != nullptr) return takeFaces(axis, k, nu, nv, words);
    }
    pending_.clear();
    const auto list = [&](std::int64_t u, std::int64_t v) {
      const std::size_t at = static_cast<std::size_t>(v) * words;
      if (bitSet(negative_.data() + at, u)) pending_.push_back({u, v, k});
      if (bitSet(positive_.data() + at, u)) pending_.push_back({u, v, k - 1});
    };
    if (axis != 1) {
      for (std::int64_t v = 0; v < nv; ++v) {
        const std::uint64_t* neg = negative_.data() + static_cast<std::size_t>(v) * words;
        const std::uint64_t* pos = positive_.data() + static_cast<std::size_t>(v) * words;
        for (std::size_t word = 0; word < words; ++word) {
          for (std::uint64_t bits = neg[word] | pos[word]; bits != 0; bits &= bits - 1) {
            list(static_cast<std::int64_t>(word * 64) + std::countr_zero(bits), v);
          }
        }
      }
    } else {
      std::array<std::uint64_t, 64> block{};
      const std::size_t vBlocks = static_cast<std::size_t>((nv + 63) / 64);
      for (std::size_t word = 0; word < words; ++word) {
        for (std::size_t vb = 0; vb < vBlocks; ++vb) {
          std::uint64_t any = 0;
          for (std::size_t j = 0; j < 64; ++j) {
            const std::size_t v = vb * 64 + j;
            block[j] = static_cast<std::int64_t>(v) < nv
                           ? negative_[v * words + word] | positive_[v * words + word]
                           : 0;
            any |= block[j];
          }
          if (any == 0) continue;
          transpose64(block);
          for (std::size_t i = 0; i < 64; ++i) {
            for (std::uint64_t bits = block[i]; bits != 0; bits &= bits - 1) {
              list(static_cast<std::int64_t>(word * 64 + i),
                   static_cast<std::int64_t>(vb * 64) + std::countr_zero(bits));
            }
          }
        }
      }
    }
    constexpr std::size_t ahead = 48;
    const std::size_t count = pending_.size();
    for (std::size_t i = 0; i < std::min(ahead, count); ++i) prefetch(axis, pending_[i]);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + ahead < count) prefetch(axis, pending_[i + ahead]);
      const PendingFace& face = pending_[i];
      const auto slot = static_cast<std::size_t>(face.v * nu + face.u);
      (face.cell == k ? negativeMaterials_ : positiveMaterials_)[slot] =
          materialOf(axis, face.cell, face.u, face.v);
    }
  }

  // The materials of plane k's faces from those found with the x rows. x and z planes take them
  // along their masks in (v, u) order, which is theirs; a y plane's come in (u, v) order, taken
  // along the x rows on both sides of the plane, whose bits are the plane's masks transposed.
  void takeFaces(int axis, std::int64_t k, std::int64_t nu, std::int64_t nv, std::size_t words) {
    const auto plane = static_cast<std::size_t>(k);
    const auto along = static_cast<std::size_t>(axis);
    const std::uint32_t* negative = materialAt_.faces->negative[along][plane].data();
    const std::uint32_t* positive = materialAt_.faces->positive[along][plane].data();
    const auto take = [](std::uint64_t bits, std::uint32_t* materials, std::size_t stride,
                         const std::uint32_t*& from) {
      for (; bits != 0; bits &= bits - 1) {
        materials[static_cast<std::size_t>(std::countr_zero(bits)) * stride] = *from++;
      }
    };
    if (axis == 1) {
      // u = z, v = x: the rows (y = k − 1, z) and (y = k, z) along x.
      const BitRows& rows = filled_.alongX;
      const auto stride = static_cast<std::size_t>(nu);
      // The rows of successive z lie a slice of rows apart, so each is asked for a few z ahead.
      constexpr std::int64_t rowsAhead = 8;
      const std::int64_t near = std::max<std::int64_t>(k - 1, 0);
      for (std::int64_t z = 0; z < nu; ++z) {
        if (z + rowsAhead < nu) {
          const std::uint64_t* ahead =
              rows.row(static_cast<std::size_t>(near + e_.ny * (z + rowsAhead)));
          prefetchForRead(ahead);
          prefetchForRead(ahead + rows.words);
        }
        const std::uint64_t* upper =
            k < e_.ny ? rows.row(static_cast<std::size_t>(k + e_.ny * z)) : nullptr;
        const std::uint64_t* lower =
            k > 0 ? rows.row(static_cast<std::size_t>(k - 1 + e_.ny * z)) : nullptr;
        for (std::size_t word = 0; word < rows.words; ++word) {
          const std::uint64_t up = upper != nullptr ? upper[word] : 0;
          const std::uint64_t low = lower != nullptr ? lower[word] : 0;
          const std::size_t slot = word * 64 * stride + static_cast<std::size_t>(z);
          take(up & ~low, negativeMaterials_.data() + slot, stride, negative);
          take(low & ~up, positiveMaterials_.data() + slot, stride, positive);
        }
      }
      return;
    }
    for (std::int64_t v = 0; v < nv; ++v) {
      const std::size_t row = static_cast<std::size_t>(v) * words;
      const std::size_t slots = static_cast<std::size_t>(v * nu);
      for (std::size_t word = 0; word < words; ++word) {
        take(negative_[row + word], negativeMaterials_.data() + slots + word * 64, 1, negative);
        take(positive_[row + word], positiveMaterials_.data() + slots + word * 64, 1, positive);
      }
    }
  }

  // Grows a rectangle from every face of the plane's masks in (v, u) order. The words without a
  // face, most of a plane's, are passed over in a loop of their own.
  void mergePlane(int axis, std::int64_t k, std::int64_t nu, std::int64_t nv, std::size_t words) {
    const std::uint64_t* const neg = negative_.data();
    const std::uint64_t* const pos = positive_.data();
    const std::size_t total = static_cast<std::size_t>(nv) * words;
    std::int64_t v = 0;
    std::size_t rowEnd = words;
    for (std::size_t at = 0;; ++at) {
      while (at < total && (neg[at] | pos[at]) == 0) ++at;
      if (at == total) break;
      while (at >= rowEnd) {
        ++v;
        rowEnd += words;
      }
      const std::size_t word = at - (rowEnd - words);
      while ((neg[at] | pos[at]) != 0) {
        const std::uint64_t bits = neg[at] | pos[at];
        const std::int64_t u = static_cast<std::int64_t>(word * 64) + std::countr_zero(bits);
        // Where both directions have a face (only with a separate occupancy), the negative one
        // goes first.
        const bool positive = ((neg[at] >> (u & 63)) & 1U) == 0;
        grow(axis, k, u, v, nu, nv, words, positive);
      }
    }
  }

  // The rectangle from the face (u, v) of one direction: the run of faces after it as far as the
  // material holds, then as many next rows as hold that run in that material. Its faces are taken
  // out of the masks.
  void grow(int axis, std::int64_t k, std::int64_t u, std::int64_t v, std::int64_t nu,
            std::int64_t nv, std::size_t words, bool positive) {
    std::uint64_t* const masks = (positive ? positive_ : negative_).data();
    const std::uint32_t* const materials =
        (positive ? positiveMaterials_ : negativeMaterials_).data();
    const std::uint32_t* const seed = materials + static_cast<std::size_t>(v * nu + u);
    const std::uint32_t material = *seed;
    std::uint64_t* seedRow = masks + static_cast<std::size_t>(v) * words;
    const std::int64_t run = setRun(seedRow, u + 1, nu);
    std::int64_t width = 1;
    while (width <= run && seed[width] == material) ++width;
    clearRange(seedRow, u, width);
    std::int64_t height = 1;
    while (v + height < nv) {
      std::uint64_t* row = masks + static_cast<std::size_t>(v + height) * words;
      if (!allSet(row, u, width)) break;
      const std::uint32_t* next = seed + static_cast<std::size_t>(height * nu);
      // Counted without an early exit, so that the comparison runs over whole vectors.
      std::int64_t differing = 0;
      for (std::int64_t i = 0; i < width; ++i) differing += next[i] != material;
      if (differing != 0) break;
      clearRange(row, u, width);
      ++height;
    }
    if (rectangles_.empty() || rectangles_.back().size() == rectangleRun) {
      rectangles_.emplace_back().reserve(rectangleRun);
    }
    rectangles_.back().push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(u),
                                  static_cast<std::int32_t>(v), static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(height), material,
                                  static_cast<std::uint8_t>(axis), positive});
  }

  // Hands the rectangles merged so far to `out_` and keeps the first run's room for the next.
  void handOver() {
    forEachRectangle(rectangles_, [&](const Rectangle& r) { out_->put(r); });
    rectangles_.resize(std::min<std::size_t>(rectangles_.size(), 1));
    if (!rectangles_.empty()) rectangles_.front().clear();
  }

  const MaterialAt& materialAt_;
  Extent e_;
  const BitVolume& filled_;
  const BitVolume& occupied_;
  std::vector<std::uint64_t> negative_;
  std::vector<std::uint64_t> positive_;
  std::vector<std::uint32_t> negativeMaterials_;
  std::vector<std::uint32_t> positiveMaterials_;
  std::vector<PendingFace> pending_;
  Rectangles rectangles_;
  Accumulator* out_ = nullptr;
};

Extent extentOf(const MaterialVolume& volume) { return {volume.sizeX, volume.sizeY, volume.sizeZ}; }

// Meshes the filled cells (laid out along x) whose materials `materialAt` gives; `occupied`
// (laid out along x) hides faces, or the filled cells themselves when it is null. With a bound
// on the quads (`quadBound`, 0 when none is known), a merge on one thread writes each plane's
// quads once the plane is merged.
template <class MaterialAt>
MeshData meshFilled(BitVolume& filled, const MaterialAt& materialAt, const V3i& origin,
                    const Extent& e, BitVolume* occupied, float scale, const ForEachChunk& spread,
                    std::size_t quadBound = 0) {
  Accumulator out(scale);
  transposeLayouts(filled, e, spread);
  if (occupied != nullptr) transposeLayouts(*occupied, e, spread);
  VolumeMesher mesher(materialAt, e, filled, occupied != nullptr ? *occupied : filled);
  if (!spread && quadBound > 0 && out.putAsMerged(origin, e, quadBound)) {
    mesher.putInto(out);
    mesher.run(spread);
    out.finishPut();
  } else {
    out.emitAll(mesher.run(spread), origin, e);
  }
  checkCancellation();
  return out.take();
}

// Meshes materials laid out over a volume; `occupied` (laid out along x) hides faces, or the
// filled cells themselves when it is null.
MeshData meshMaterials(const std::vector<std::uint32_t>& materials, const V3i& origin,
                       const Extent& e, BitVolume* occupied, float scale,
                       const ForEachChunk& spread = {}) {
  BitVolume filled = BitVolume::over(e);
  // Where the filled cells hide each other's faces, the faces' materials come with the rows.
  FaceMaterials faces;
  FaceMaterials* const withFaces = occupied == nullptr ? &faces : nullptr;
  filledRows(materials, e, filled.alongX, withFaces);
  // The cell at (x, y, z) of the flat array.
  struct {
    const std::vector<std::uint32_t>& materials;
    const Extent& e;
    const FaceMaterials* faces;
    std::size_t index(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
      return static_cast<std::size_t>(x + e.nx * (y + e.ny * z));
    }
    std::uint32_t operator()(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
      return materials[index(x, y, z)];
    }
    void prefetch(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
      prefetchForRead(materials.data() + index(x, y, z));
    }
  } const materialAt{materials, e, withFaces};
  // No more quads than faces. The quads are written as they are merged when the vertex lists
  // reserved for that many take at most four times the volume's own memory (32 bytes a vertex
  // against 4 a cell); a volume with far more faces than it will have quads (thin slabs, say)
  // collects its rectangles first and sizes the lists for them exactly.
  const std::size_t faceCount = withFaces != nullptr ? faces.count() : 0;
  const std::size_t quadBound = faceCount <= materials.size() / 8 ? faceCount : 0;
  return meshFilled(filled, materialAt, origin, e, occupied, scale, spread, quadBound);
}

// ---- Sorted faces ---------------------------------------------------------------------------

// One unit face before merging; the material carries the face's direction as its sign, 0 marks a
// face already taken into a rectangle.
struct SparseFace {
  std::int64_t plane = 0;
  std::int64_t u = 0;
  std::int64_t v = 0;
  std::int64_t material = 0;
};

// The faces of one plane and v: a range of the sorted face list.
struct SparseRow {
  std::int64_t plane = 0;
  std::int64_t v = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The unit faces of one axis: a face on each side of a cell whose neighbour along the axis is
// empty or past the bounds.
template <typename Entries, typename Occupied>
void collectSparseFaces(const Entries& forEachEntry, const Occupied& isOccupied,
                        const AABBInt& bounds, int axis, std::vector<SparseFace>& faces) {
  const int uAxis = (axis + 1) % 3;
  const int vAxis = (axis + 2) % 3;
  const std::int64_t low = component(bounds.min, axis);
  const std::int64_t high = component(bounds.max, axis);
  faces.clear();
  CancellationPoll poll(1024);
  forEachEntry([&](const V3i& p, std::uint32_t material) {
    poll();
    const std::int64_t at = component(p, axis);
    const std::int64_t u = component(p, uAxis);
    const std::int64_t v = component(p, vAxis);
    // The neighbour at `position` along the axis, asked for only inside the bounds, so that no
    // coordinate past the integer range is formed.
    const auto occupiedAt = [&](std::int64_t position) {
      V3i neighbour = p;
      (axis == 0 ? neighbour.x : axis == 1 ? neighbour.y : neighbour.z) = position;
      return isOccupied(neighbour);
    };
    if (at == low || !occupiedAt(at - 1)) {
      faces.push_back({at, u, v, -static_cast<std::int64_t>(material)});
    }
    if (at == high || !occupiedAt(at + 1)) {
      faces.push_back({at + 1, u, v, static_cast<std::int64_t>(material)});
    }
  });
  checkCancellation();
}

// Sorts by plane, v, u, negative faces first on ties.
void sortSparseFaces(std::vector<SparseFace>& faces) {
  CancellationPoll comparisons(4096);
  std::sort(faces.begin(), faces.end(), [&](const SparseFace& a, const SparseFace& b) {
    comparisons();
    if (a.plane != b.plane) return a.plane < b.plane;
    if (a.v != b.v) return a.v < b.v;
    if (a.u != b.u) return a.u < b.u;
    return a.material < b.material;
  });
}

// Cuts the sorted faces into runs of one plane and v.
void groupSparseRows(const std::vector<SparseFace>& faces, std::vector<SparseRow>& rows) {
  rows.clear();
  for (std::size_t i = 0; i < faces.size();) {
    checkCancellation();
    SparseRow row{faces[i].plane, faces[i].v, i, i};
    while (row.end < faces.size() && faces[row.end].plane == row.plane &&
           faces[row.end].v == row.v) {
      ++row.end;
    }
    rows.push_back(row);
    i = row.end;
  }
}

// Takes the faces [uStart, uStart + width) of `material` out of the rows after `r` while each
// next row (v one further on the same plane) holds all of them; returns the height reached.
std::int64_t growSparseRectangle(std::vector<SparseFace>& faces, const std::vector<SparseRow>& rows,
                                 std::size_t r, std::int64_t uStart, std::size_t width,
                                 std::int64_t material) {
  const SparseRow& row = rows[r];
  std::int64_t height = 1;
  for (std::size_t next = r + 1; next < rows.size(); ++next) {
    checkCancellation();
    const SparseRow& candidate = rows[next];
    if (candidate.plane != row.plane || candidate.v != row.v + height) break;
    const auto first =
        std::lower_bound(faces.begin() + static_cast<std::ptrdiff_t>(candidate.start),
                         faces.begin() + static_cast<std::ptrdiff_t>(candidate.end), uStart,
                         [](const SparseFace& face, std::int64_t u) { return face.u < u; });
    const std::size_t from = static_cast<std::size_t>(first - faces.begin());
    if (candidate.end - from < width) break;
    bool matches = true;
    for (std::size_t i = 0; i < width && matches; ++i) {
      const SparseFace& face = faces[from + i];
      matches = face.u == uStart + static_cast<std::int64_t>(i) && face.material == material;
    }
    if (!matches) break;
    for (std::size_t i = 0; i < width; ++i) faces[from + i].material = 0;
    ++height;
  }
  return height;
}

// The greedy merge of one axis's grouped faces: each face not yet taken starts a run along u,
// grown along v row by row.
void mergeSparseRows(std::vector<SparseFace>& faces, const std::vector<SparseRow>& rows, int axis,
                     Accumulator& out) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    checkCancellation();
    const SparseRow& row = rows[r];
    for (std::size_t j = row.start; j < row.end; ++j) {
      if ((j & 1023) == 0) checkCancellation();
      const std::int64_t material = faces[j].material;
      if (material == 0) continue;
      const std::int64_t uStart = faces[j].u;
      std::size_t k = j + 1;
      while (k < row.end && faces[k].material == material && faces[k].u == faces[k - 1].u + 1) {
        ++k;
      }
      const std::size_t width = k - j;
      for (std::size_t i = j; i < k; ++i) faces[i].material = 0;
      const std::int64_t height = growSparseRectangle(faces, rows, r, uStart, width, material);
      out.emit(axis, row.plane, uStart, row.v, static_cast<std::int64_t>(width), height,
               static_cast<std::uint32_t>(material < 0 ? -material : material), material > 0);
      j = k - 1;
    }
  }
}

// The greedy merge over faces collected one by one and sorted by plane, v, u (negative faces
// first on ties), for bounds too large to lay out.
template <typename Entries, typename Occupied>
void meshSortedFaces(const Entries& forEachEntry, const Occupied& isOccupied, const AABBInt& bounds,
                     Accumulator& out) {
  std::vector<SparseFace> faces;
  std::vector<SparseRow> rows;
  for (int axis = 0; axis < 3; ++axis) {
    checkCancellation();
    collectSparseFaces(forEachEntry, isOccupied, bounds, axis, faces);
    sortSparseFaces(faces);
    groupSparseRows(faces, rows);
    mergeSparseRows(faces, rows, axis, out);
  }
  checkCancellation();
}

// ---- Entry points ---------------------------------------------------------------------------

bool refused(const AABBInt& bounds) {
  return bounds.isEmpty() || bounds.max.x == largest || bounds.max.y == largest ||
         bounds.max.z == largest;
}

// Whether the flat arrays serve: always with `volume` when the bounds fit them, and for
// `automatic` when the bounds hold at most `ratio` times as many cells as are filled.
bool useVolume(const AABBInt& bounds, std::size_t cells, Strategy strategy, std::uint64_t ratio) {
  if (strategy == Strategy::sortedFaces) return false;
  const auto count = cellCount(bounds, maxVolumeCells);
  if (!count) return false;
  if (strategy == Strategy::volume) return true;
  return *count <= std::max<std::uint64_t>(std::uint64_t{1} << 16, std::uint64_t{cells} * ratio);
}

// A visited cell's material found again in the map or set it came from (1 for a set's cell).
template <class Cells>
struct CellLookup {
  const Cells& cells;
  std::uint32_t operator()(const V3i& cell) const noexcept {
    if constexpr (std::is_same_v<Cells, CellSet>) {
      return cells.contains(cell) ? 1U : 0U;
    } else {
      const std::uint32_t* found = cells.find(cell);
      return found != nullptr ? *found : 0;
    }
  }
};

// Writes at scattered places of an array: each place is asked for when its write is queued and
// written some writes later (`write(element, value)`), so that the writes' cache misses overlap
// instead of filling the store queue one after another. flush() writes what is queued.
template <class T, class Write>
class ScatteredWrites {
 public:
  explicit ScatteredWrites(T* array) : array_(array) {}
  void operator()(std::size_t at, T value) noexcept {
    prefetchForRead(array_ + at);
    Pending& slot = pending_[count_++ % depth];
    if (count_ > depth) Write{}(array_[slot.at], slot.value);
    slot = {at, value};
  }
  void flush() noexcept {
    for (std::size_t i = count_ > depth ? count_ - depth : 0; i < count_; ++i) {
      const Pending& slot = pending_[i % depth];
      Write{}(array_[slot.at], slot.value);
    }
    count_ = 0;
  }

 private:
  static constexpr std::size_t depth = 32;
  struct Pending {
    std::size_t at = 0;
    T value{};
  };
  T* array_;
  std::array<Pending, depth> pending_{};
  std::size_t count_ = 0;
};

struct SetBits {
  void operator()(std::uint64_t& word, std::uint64_t bits) const noexcept { word |= bits; }
};
struct Assign {
  void operator()(std::uint8_t& element, std::uint8_t value) const noexcept { element = value; }
};

// The x layout of the cells forEachEntry visits, into `rows`, which come zeroed.
template <typename Entries>
void entryRows(const Entries& forEachEntry, const AABBInt& bounds, const Extent& e, BitRows& rows) {
  CancellationPoll poll(4096);
  ScatteredWrites<std::uint64_t, SetBits> bits(rows.bits);
  forEachEntry([&](const V3i& p) {
    poll();
    const auto row = static_cast<std::size_t>((p.y - bounds.min.y) + e.ny * (p.z - bounds.min.z));
    const auto x = static_cast<std::size_t>(p.x - bounds.min.x);
    bits(row * rows.words + (x >> 6), std::uint64_t{1} << (x & 63));
  });
  bits.flush();
}

// A byte per cell of the bounds, x fastest, then y, then z: 0 for an empty cell, the material of
// a filled one, or `lookUp` for a material from 255 on, which is found again where it came from.
// Face materials are then read from the marks, a few faces ahead, instead of from a hash table.
struct CellMarks {
  static constexpr std::uint8_t lookUp = 255;
  std::unique_ptr<std::uint8_t[]> marks;

  static std::uint8_t of(std::uint32_t material) noexcept {
    return material < lookUp ? static_cast<std::uint8_t>(material) : lookUp;
  }
};

// The marks of the cells the entries visit and their x layout (into `rows`, which come zeroed):
// forEachEntryIn(part, parts, visit) visits the entries of one of `parts` parts. With `spread`,
// the parts run side by side (cells of two parts may share a word of bits, never a byte), and the
// marks are cleared and become bits in runs of rows side by side.
template <typename EntriesIn>
CellMarks markCells(const EntriesIn& forEachEntryIn, std::size_t parts, const AABBInt& bounds,
                    const Extent& e, BitRows& rows, const ForEachChunk& spread) {
  const std::size_t rowCount = static_cast<std::size_t>(e.ny * e.nz);
  const std::size_t nx = static_cast<std::size_t>(e.nx);
  CellMarks result{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[rowCount * nx])};
  std::uint8_t* const marks = result.marks.get();
  // Cleared in runs, so that with a spread the pages are first touched on several threads.
  inRuns(rowCount, spread, [&](std::size_t first, std::size_t end) {
    std::fill(marks + first * nx, marks + end * nx, std::uint8_t{0});
  });
  const auto markPart = [&](std::size_t part) {
    CancellationPoll poll(4096);
    ScatteredWrites<std::uint8_t, Assign> mark(marks);
    forEachEntryIn(part, parts, [&](const V3i& p, std::uint32_t material) {
      poll();
      const auto row = static_cast<std::size_t>((p.y - bounds.min.y) + e.ny * (p.z - bounds.min.z));
      mark(row * nx + static_cast<std::size_t>(p.x - bounds.min.x), CellMarks::of(material));
    });
    mark.flush();
  };
  if (spread && parts > 1) {
    spread(parts, markPart);
  } else {
    for (std::size_t part = 0; part < parts; ++part) markPart(part);
  }
  inRuns(rowCount, spread, [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const std::uint8_t* cells = marks + r * nx;
      std::uint64_t* out = rows.row(r);
      std::size_t x = 0;
#if defined(__SSE2__)
      // Sixteen marks at a time.
      const __m128i zero = _mm_setzero_si128();
      for (; x + 16 <= nx; x += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + x));
        const auto empty = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, zero)));
        out[x >> 6] |= static_cast<std::uint64_t>(~empty & 0xffffU) << (x & 63);
      }
#endif
      for (; x < nx; ++x) out[x >> 6] |= std::uint64_t{cells[x] != 0} << (x & 63);
    }
    checkCancellation();
  });
  return result;
}

// The mesh of cells that hide each other's faces, over the bounds: forEachEntryIn(part, parts,
// visit) visits the cells of one part with their materials, already filtered to lie inside and
// carry a material, and materialOf(cell) finds a visited cell's material again. On the flat
// arrays the cells are marked in a byte each and their bits laid out; a face's material comes
// from its cell's mark, or from materialOf for materials from 255 on, so that the cells are never
// copied into a volume of 32-bit materials: work and memory grow with the bounds' bytes and the
// faces, which lets the arrays serve bounds of up to 128 times as many cells as are filled.
template <typename EntriesIn, typename Occupied, typename MaterialOf>
MeshData meshCellsLookedUp(const EntriesIn& forEachEntryIn, std::size_t parts, std::size_t count,
                           const Occupied& isOccupied, const MaterialOf& materialOf,
                           const AABBInt& bounds, float scale, Strategy strategy,
                           const ForEachChunk& spread = {}) {
  try {
    checkCancellation();
    if (count == 0 || refused(bounds)) return {};
    if (!useVolume(bounds, count, strategy, 128)) {
      Accumulator out(scale);
      const auto forEachEntry = [&](auto&& visit) { forEachEntryIn(0, 1, visit); };
      meshSortedFaces(forEachEntry, isOccupied, bounds, out);
      return out.take();
    }
    const auto [dx, dy, dz] = edgeLengths(bounds);
    const Extent e{static_cast<std::int64_t>(dx), static_cast<std::int64_t>(dy),
                   static_cast<std::int64_t>(dz)};
    BitVolume filled = BitVolume::over(e);
    const CellMarks marks = markCells(forEachEntryIn, parts, bounds, e, filled.alongX, spread);
    const V3i origin = bounds.min;
    // The cell at (x, y, z) from the origin: its mark, or looked up by its place.
    struct {
      const std::uint8_t* marks;
      const MaterialOf& materialOf;
      const V3i& origin;
      const Extent& e;
      std::size_t index(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
        return static_cast<std::size_t>(x + e.nx * (y + e.ny * z));
      }
      std::uint32_t operator()(std::int64_t x, std::int64_t y, std::int64_t z) const {
        const std::uint8_t mark = marks[index(x, y, z)];
        if (mark != CellMarks::lookUp) return mark;
        return materialOf(V3i{origin.x + x, origin.y + y, origin.z + z});
      }
      void prefetch(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
        prefetchForRead(marks + index(x, y, z));
      }
    } const materialAt{marks.marks.get(), materialOf, origin, e};
    return meshFilled(filled, materialAt, origin, e, nullptr, scale, spread);
  } catch (const CancellationError&) {
    return {};
  }
}

// The mesh of entries (position, material) over the bounds, already filtered to lie inside and
// carry a material, with occupancy from `forEachOccupied`.
template <typename Entries, typename Occupied, typename ForEachOccupied>
MeshData meshEntries(const Entries& forEachEntry, std::size_t count, const Occupied& isOccupied,
                     const ForEachOccupied& forEachOccupied, const AABBInt& bounds, float scale,
                     Strategy strategy) {
  try {
    checkCancellation();
    if (count == 0 || refused(bounds)) return {};
    if (!useVolume(bounds, count, strategy, 8)) {
      Accumulator out(scale);
      meshSortedFaces(forEachEntry, isOccupied, bounds, out);
      return out.take();
    }
    MaterialVolume volume = MaterialVolume::covering(bounds);
    const Extent e = extentOf(volume);
    CancellationPoll poll(4096);
    forEachEntry([&](const V3i& p, std::uint32_t material) {
      poll();
      volume.materials[volume.indexOf(p.x, p.y, p.z)] = material;
    });
    BitVolume occupied = BitVolume::over(e);
    entryRows(
        [&](auto&& visit) {
          forEachOccupied([&](const V3i& p) {
            if (inside(p, bounds)) visit(p);
          });
        },
        bounds, e, occupied.alongX);
    return meshMaterials(volume.materials, volume.origin, e, &occupied, scale);
  } catch (const CancellationError&) {
    return {};
  }
}

}  // namespace

MaterialVolume MaterialVolume::covering(const AABBInt& box) {
  MaterialVolume volume;
  if (box.isEmpty()) return volume;
  const auto count = cellCount(box, maxVolumeCells);
  if (!count) {
    throw LimitError("meshing.volume.tooLarge", {static_cast<std::int64_t>(maxVolumeCells)});
  }
  const auto [dx, dy, dz] = edgeLengths(box);
  volume.origin = box.min;
  volume.sizeX = static_cast<std::int64_t>(dx);
  volume.sizeY = static_cast<std::int64_t>(dy);
  volume.sizeZ = static_cast<std::int64_t>(dz);
  // The volume is filled cell by cell after this: huge pages spare each 4 KiB page its fault, and
  // the mesher's scan of the whole volume the misses of the page tables.
  reserveOnHugePages(volume.materials, static_cast<std::size_t>(*count));
  volume.materials.assign(static_cast<std::size_t>(*count), 0);
  return volume;
}

MeshData meshVolume(const MaterialVolume& volume, float scale) {
  try {
    checkCancellation();
    const Extent e = extentOf(volume);
    if (volume.materials.empty() || e.nx <= 0 || e.ny <= 0 || e.nz <= 0) return {};
    // The volume's box, whose far planes must stay below the largest coordinate.
    AABBInt box;
    if (__builtin_add_overflow(volume.origin.x, e.nx - 1, &box.max.x) ||
        __builtin_add_overflow(volume.origin.y, e.ny - 1, &box.max.y) ||
        __builtin_add_overflow(volume.origin.z, e.nz - 1, &box.max.z)) {
      return {};
    }
    box.min = volume.origin;
    const auto count = cellCount(box, maxVolumeCells);
    if (refused(box) || !count || *count != volume.materials.size()) return {};
    return meshMaterials(volume.materials, volume.origin, e, nullptr, scale);
  } catch (const CancellationError&) {
    return {};
  }
}

MeshData meshCells(const CellMap<std::uint32_t>& cells, const AABBInt& bounds, float scale,
                   Strategy strategy, const ForEachChunk& spread) {
  const std::size_t slots = cells.capacity();
  const auto forEachEntryIn = [&](std::size_t part, std::size_t parts, auto&& visit) {
    cells.forEachInSlots(slots * part / parts, slots * (part + 1) / parts,
                         [&](const V3i& cell, std::uint32_t material) {
                           if (material != 0 && inside(cell, bounds)) visit(cell, material);
                         });
  };
  const auto isOccupied = [&](const V3i& cell) {
    const std::uint32_t* found = cells.find(cell);
    return found != nullptr && *found != 0;
  };
  const CellLookup<CellMap<std::uint32_t>> materialOf{cells};
  // Parts of about 64k slots, at most 64 of them.
  const std::size_t parts = std::clamp<std::size_t>(slots / 65536, 1, 64);
  return meshCellsLookedUp(forEachEntryIn, parts, cells.size(), isOccupied, materialOf, bounds,
                           scale, strategy, spread);
}

MeshData meshCells(const CellMap<std::uint32_t>& cells, const CellTransform& transform,
                   const AABBInt& bounds, const CellMap<std::uint32_t>& occupancy, float scale,
                   Strategy strategy) {
  std::vector<std::pair<V3i, std::uint32_t>> entries;
  try {
    checkCancellation();
    if (cells.empty() || refused(bounds)) return {};
    entries.reserve(cells.size());
    CancellationPoll poll(1024);
    for (const auto [cell, material] : cells) {
      poll();
      auto entry = transform(cell, material);
      if (entry.second != 0 && inside(entry.first, bounds)) entries.push_back(entry);
    }
  } catch (const CancellationError&) {
    return {};
  }
  const auto forEachEntry = [&](auto&& visit) {
    for (const auto& [cell, material] : entries) visit(cell, material);
  };
  const auto isOccupied = [&](const V3i& cell) {
    const std::uint32_t* found = occupancy.find(cell);
    return found != nullptr && *found != 0;
  };
  const auto forEachOccupied = [&](auto&& visit) {
    for (const auto [cell, value] : occupancy) {
      if (value != 0) visit(cell);
    }
  };
  return meshEntries(forEachEntry, entries.size(), isOccupied, forEachOccupied, bounds, scale,
                     strategy);
}

MeshData meshCellSet(const CellSet& cells, const AABBInt& bounds, float scale, Strategy strategy) {
  const auto forEachEntryIn = [&](std::size_t, std::size_t, auto&& visit) {
    for (const V3i& cell : cells) {
      if (inside(cell, bounds)) visit(cell, std::uint32_t{1});
    }
  };
  const auto isOccupied = [&](const V3i& cell) { return cells.contains(cell); };
  const CellLookup<CellSet> materialOf{cells};
  return meshCellsLookedUp(forEachEntryIn, 1, cells.size(), isOccupied, materialOf, bounds, scale,
                           strategy);
}

MeshData meshCellSet(const CellSet& cells, const CellSetTransform& transform, const AABBInt& bounds,
                     const CellSet& occupancy, float scale, Strategy strategy) {
  CellMap<std::uint32_t> asMap;
  CellMap<std::uint32_t> occupancyMap;
  try {
    checkCancellation();
    if (cells.empty() || refused(bounds)) return {};
    asMap.reserve(cells.size());
    for (const V3i& cell : cells) asMap.insertOrAssign(cell, 1U);
    occupancyMap.reserve(occupancy.size());
    for (const V3i& cell : occupancy) occupancyMap.insertOrAssign(cell, 1U);
  } catch (const CancellationError&) {
    return {};
  }
  return meshCells(
      asMap, [&](const V3i& cell, std::uint32_t) { return transform(cell); }, bounds, occupancyMap,
      scale, strategy);
}

}  // namespace Tessaria::GreedyMesher
