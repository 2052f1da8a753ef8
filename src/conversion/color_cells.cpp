#include "conversion/color_cells.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "conversion/cell_chunks.hpp"
#include "core/conversion_workers.hpp"
#include "importers/scene/import_colors.hpp"
#include "importers/scene/usd_textures.hpp"

namespace Tessaria::ModelExportService {
namespace {

// How a record's visits are coloured, decided once per record from its rule and its data.
enum class ColorRoad : std::uint8_t {
  // The glTF material rules.
  sampled,
  // The legacy alpha mode of the material rule: vertex colours, specular-glossiness, texture,
  // base colour.
  legacyVertex,
  specularSurface,
  legacyTexture,
  constant,
  // The scene rule's vertex colours and texture.
  sceneVertex,
  sceneTexture,
  // The mean of the three vertex colours; the triangle's own colour.
  vertexMean,
  facet,
};

bool hasOnePer(const auto& list, std::size_t positions) noexcept {
  return list.has_value() && list->size() == positions;
}

ColorRoad roadOf(const TriangleSoup& soup) noexcept {
  const std::size_t positions = soup.vertexPositions().size();
  switch (soup.coloring) {
    case SoupColoring::material:
      break;
    case SoupColoring::scene:
      if (hasOnePer(soup.vertexColors, positions)) return ColorRoad::sceneVertex;
      if (soup.specularGlossiness) return ColorRoad::specularSurface;
      if (soup.baseColorTexture && hasOnePer(soup.texcoords, positions)) {
        return ColorRoad::sceneTexture;
      }
      return ColorRoad::constant;
    case SoupColoring::vertexMean:
      return hasOnePer(soup.vertexColors, positions) ? ColorRoad::vertexMean : ColorRoad::constant;
    case SoupColoring::facet:
      return ColorRoad::facet;
  }
  if (soup.alphaMode != GLBLoader::AlphaMode::legacy) return ColorRoad::sampled;
  if (hasOnePer(soup.vertexColors, positions)) return ColorRoad::legacyVertex;
  if (soup.specularGlossiness) return ColorRoad::specularSurface;
  if (soup.baseColorTexture && hasOnePer(soup.texcoords, positions)) {
    return ColorRoad::legacyTexture;
  }
  return ColorRoad::constant;
}

// The triangles a record offers: a facet-coloured record only with one colour per triangle.
std::size_t offeredTriangles(const TriangleSoup& soup) noexcept {
  const std::size_t triangles = soup.indices.size() / 3;
  if (soup.coloring != SoupColoring::facet) return triangles;
  return hasOnePer(soup.triangleColors, triangles) ? triangles : 0;
}

// Whether a mask or blend record can show at all: its largest possible alpha against the mode.
bool isVisible(const TriangleSoup& soup) noexcept {
  if (soup.alphaMode != GLBLoader::AlphaMode::mask &&
      soup.alphaMode != GLBLoader::AlphaMode::blend) {
    return true;
  }
  float factorAlpha = soup.baseColorFactor[3];
  float textureAlpha = soup.baseColorTexture ? soup.baseColorTexture->maximumAlpha : 1.0f;
  if (soup.specularGlossiness) {
    const auto& diffuse = soup.specularGlossiness->material.diffuse;
    factorAlpha = diffuse.factor[3];
    if (diffuse.texture) textureAlpha = diffuse.texture->maximumAlpha;
  }
  float vertexAlpha = 1;
  if (soup.vertexColors && !soup.vertexColors->empty()) {
    vertexAlpha = (*soup.vertexColors)[0][3];
    for (const ColorRGBA& color : *soup.vertexColors) vertexAlpha = std::max(vertexAlpha, color[3]);
  }
  const float n = factorAlpha * textureAlpha * vertexAlpha;
  if (soup.alphaMode == GLBLoader::AlphaMode::mask) return n >= soup.alphaCutoff;
  return n > 0;
}

Vec2f blend(const std::vector<Vec2f>& uv, const std::int64_t (&i)[3], float la, float lb,
            float lc) noexcept {
  const Vec2f& a = uv[static_cast<std::size_t>(i[0])];
  const Vec2f& b = uv[static_cast<std::size_t>(i[1])];
  const Vec2f& c = uv[static_cast<std::size_t>(i[2])];
  return {la * a.x + lb * b.x + lc * c.x, la * a.y + lb * b.y + lc * c.y};
}

ColorRGBA blendedVertexColor(const std::vector<ColorRGBA>& vc, const std::int64_t (&i)[3], float la,
                             float lb, float lc) noexcept {
  ColorRGBA v;
  for (int k = 0; k < 4; ++k) {
    v[k] = la * vc[static_cast<std::size_t>(i[0])][k] + lb * vc[static_cast<std::size_t>(i[1])][k] +
           lc * vc[static_cast<std::size_t>(i[2])][k];
  }
  return v;
}

// The colour of a legacy record with vertex colours at (λa, λb, max(0, 1 − λa − λb)): the blended
// vertex colour through the specular-glossiness surface, or times the factor and the decoded
// texel, sRGB-encoded.
ColorRGBA legacyVertexColor(const TriangleSoup& soup, const std::int64_t (&i)[3], float la,
                            float lb) noexcept {
  const float lc = std::max(0.0f, 1 - la - lb);
  const ColorRGBA v = blendedVertexColor(*soup.vertexColors, i, la, lb, lc);
  if (soup.specularGlossiness) {
    return SpecularGlossinessMaterial::surfaceColor(*soup.specularGlossiness, i[0], i[1], i[2],
                                                    {la, lb, lc}, v);
  }
  ColorRGBA c;
  for (int k = 0; k < 4; ++k) c[k] = v[k] * soup.baseColorFactor[k];
  if (soup.baseColorTexture) {
    ColorRGBA texel = soup.baseColorTexture->averageColor;
    if (hasOnePer(soup.texcoords, soup.vertexPositions().size())) {
      const Vec2f uv = transformedCoordinate(soup.baseColorTextureTransform,
                                             blend(*soup.texcoords, i, la, lb, lc));
      texel = GLBLoader::sample(*soup.baseColorTexture, uv.x, uv.y);
    }
    for (int k = 0; k < 3; ++k) c[k] *= srgbToLinear(texel[k]);
    c[3] *= texel[3];
  }
  for (int k = 0; k < 3; ++k) c[k] = linearToSrgb(c[k]);
  return c;
}

// The texel of a legacy record at a texture coordinate (after its transform), times the factor;
// `texels` samples the record's texture.
ColorRGBA legacyTextureColor(const TriangleSoup& soup, const GLBLoader::TexelSampler& texels,
                             Vec2f uv) noexcept {
  const Vec2f t = transformedCoordinate(soup.baseColorTextureTransform, uv);
  ColorRGBA texel = texels(t.x, t.y);
  for (int k = 0; k < 4; ++k) texel[k] *= soup.baseColorFactor[k];
  return texel;
}

// The scene rule's texel: the transformed coordinate, or the coordinate itself where the
// transform gives a value that is not finite.
ColorRGBA sceneTextureColor(const TriangleSoup& soup, Vec2f st) noexcept {
  Vec2f uv = transformedCoordinate(soup.baseColorTextureTransform, st);
  if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) uv = st;
  return USDLoader::sampleTexture(*soup.baseColorTexture, uv.x, uv.y);
}

struct Scaling {
  Vec3f min;
  float scale = 0;
  Vec3f high;

  Vec3f apply(const Vec3f& p) const noexcept {
    return {(p.x - min.x) * scale, (p.y - min.y) * scale, (p.z - min.z) * scale};
  }
};

// The colour conventions' scaling: the longest extent (at least 0.000001) spans size cells.
Scaling scalingOf(Vec3f min, Vec3f max, std::int64_t size) noexcept {
  const float maxExtent = std::max({max.x - min.x, max.y - min.y, max.z - min.z, 0.000001f});
  Scaling scaling{min, static_cast<float>(std::max<std::int64_t>(1, size) - 1) / maxExtent, {}};
  scaling.high = scaling.apply(max);
  return scaling;
}

bool usableTriangle(const TriangleSoup& soup, std::size_t triangle,
                    const Vec3f* (&corner)[3]) noexcept {
  return usableCorners(soup.vertexPositions(), soup.indices, triangle, corner);
}

struct SoupSource {
  std::vector<const TriangleSoup*> soups;
  std::vector<ColorRoad> roads;
  std::vector<std::size_t> triangles;
  // The number of the first triangle of each record among all records' (wrapping past 2^32, where
  // the rasteriser does not join windows).
  std::vector<std::uint32_t> firstTriangles;
  // The sampler of each record's base colour texture, where it has one.
  std::vector<std::optional<GLBLoader::TexelSampler>> textures;
  Scaling scaling;
  std::shared_ptr<ColorCellPages> pages;
  // Whether a chunk's complete list loses its table and has its sampled runs counted.
  bool countSampled = false;

  ColorCellList emptyCells() const { return ColorCellList(pages); }
  void completed(ColorCellList& cells) const {
    if (!countSampled) return;
    cells.dropTable();
    cells.countSampled();
  }

  std::size_t soupCount() const noexcept { return soups.size(); }
  std::size_t triangleCount(std::size_t soup) const noexcept { return triangles[soup]; }
  bool vertices(std::size_t soup, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c) const {
    const Vec3f* p[3];
    if (!usableTriangle(*soups[soup], triangle, p)) return false;
    a = scaling.apply(*p[0]);
    b = scaling.apply(*p[1]);
    c = scaling.apply(*p[2]);
    return true;
  }
  void record(std::size_t soup, std::size_t triangle, const RasterCellVisit& visit,
              ColorCellList& cells) const {
    const TriangleSoup& s = *soups[soup];
    const std::int64_t i[3] = {s.indices[triangle * 3], s.indices[triangle * 3 + 1],
                               s.indices[triangle * 3 + 2]};
    const float la = visit.barycentric[0], lb = visit.barycentric[1];
    const float lc = std::max(0.0f, 1 - la - lb);
    std::optional<ColorRGBA> color;
    switch (roads[soup]) {
      case ColorRoad::sampled:
        color = GLBLoader::sampleColor(s, i[0], i[1], i[2], {la, lb, lc});
        break;
      case ColorRoad::legacyVertex:
        color = legacyVertexColor(s, i, la, lb);
        break;
      case ColorRoad::specularSurface:
        color = SpecularGlossinessMaterial::surfaceColor(*s.specularGlossiness, i[0], i[1], i[2],
                                                         {la, lb, lc}, {1, 1, 1, 1});
        break;
      case ColorRoad::legacyTexture:
        color = legacyTextureColor(s, *textures[soup],
                                   blend(*s.texcoords, i, la, lb, visit.barycentric[2]));
        break;
      case ColorRoad::constant:
        color = s.baseColor;
        break;
      case ColorRoad::sceneVertex:
        color = blendedVertexColor(*s.vertexColors, i, la, lb, lc);
        break;
      case ColorRoad::sceneTexture:
        color = sceneTextureColor(s, blend(*s.texcoords, i, la, lb, visit.barycentric[2]));
        break;
      case ColorRoad::vertexMean: {
        const auto& vc = *s.vertexColors;
        ColorRGBA mean;
        for (int k = 0; k < 4; ++k) {
          mean[k] = (vc[static_cast<std::size_t>(i[0])][k] + vc[static_cast<std::size_t>(i[1])][k] +
                     vc[static_cast<std::size_t>(i[2])][k]) /
                    3;
        }
        color = mean;
        break;
      }
      case ColorRoad::facet:
        color = (*s.triangleColors)[triangle];
        break;
    }
    if (color) {
      addColorSample(
          cells.accumulator(visit.cell, firstTriangles[soup] + static_cast<std::uint32_t>(triangle),
                            visit.order),
          *color, visit.area);
    }
  }
};

}  // namespace

std::size_t ColorCellList::homeOf(const V3i& cell) const noexcept {
  // A multiplicative hash: the table only finds cells, the list keeps their order.
  const std::uint64_t h = static_cast<std::uint64_t>(cell.x) * 0x9e3779b97f4a7c15ULL ^
                          static_cast<std::uint64_t>(cell.y) * 0xc2b2ae3d27d4eb4fULL ^
                          static_cast<std::uint64_t>(cell.z) * 0x165667b19e3779f9ULL;
  return static_cast<std::size_t>((h ^ h >> 31) * 0xd6e8feb86659fd93ULL >> shift_);
}

void ColorCellList::grow() {
  // The first table holds 4,096 cells, what a chunk of a mid-sized model collects, so that most
  // chunks grow it once or never (32 KiB; a chunk without cells has none).
  rebuildTable(std::max<std::size_t>({8192, table_.size() * 2, std::bit_ceil(size_ * 2 + 2)}));
}

void ColorCellList::rebuildTable(std::size_t capacity) {
  if (size_ >= std::numeric_limits<std::uint32_t>::max() / 2 ||
      capacity > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("ColorCellList");
  }
  table_.assign(capacity, 0);
  shift_ = 64 - std::countr_zero(capacity);
  const std::size_t mask = capacity - 1;
  for (std::size_t position = 0; position < size_; ++position) {
    std::size_t slot = homeOf(cellOf(storedAt(position)));
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = static_cast<std::uint32_t>(position + 1);
  }
}

ColorCellPages::ColorCellPages(ConversionMemory* memory)
    : own_(memory != nullptr ? nullptr : std::make_unique<ConversionMemory>(0)),
      memory_(memory != nullptr ? *memory : *own_) {}

ColorCellPages::~ColorCellPages() = default;

void* ColorCellPages::take(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (pageBytes_ == 0) pageBytes_ = bytes;
  constexpr std::size_t blockBytes = ConversionMemory::blockBytes;
  if (bytes != pageBytes_ || bytes > blockBytes) throw std::bad_alloc();
  if (!free_.empty()) {
    void* page = free_.back();
    free_.pop_back();
    return page;
  }
  if (blocks_.empty() || usedInLast_ + bytes > blockBytes) {
    free_.reserve((blocks_.size() + 1) * (blockBytes / bytes));
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(memory_.take(blockBytes));
    usedInLast_ = 0;
  }
  void* page = static_cast<unsigned char*>(blocks_.back().data()) + usedInLast_;
  usedInLast_ += bytes;
  return page;
}

void ColorCellPages::give(void* page) noexcept {
  const std::lock_guard lock(mutex_);
  // Room for every page of the blocks was reserved as they were mapped.
  free_.push_back(page);
}

void ColorCellList::PageRelease::operator()(EntryRoom* page) const noexcept {
  if (pool != nullptr) {
    pool->give(page);
  } else {
    delete[] page;
  }
}

void ColorCellList::addPage() {
  if (pool_) {
    pages_.emplace_back(static_cast<EntryRoom*>(pool_->take(sizeof(EntryRoom) * pageEntries)),
                        PageRelease{pool_.get()});
  } else {
    pages_.emplace_back(new EntryRoom[pageEntries], PageRelease{});
  }
}

ColorCellList::Offsets ColorCellList::offsetsOf(const V3i& cell) const noexcept {
  // Differences modulo 2^64: adding them back to the base gives the cell again wherever both lie.
  const auto difference = [](std::int64_t value, std::int64_t from) {
    return static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(from);
  };
  const std::uint64_t x = difference(cell.x, base_.x), y = difference(cell.y, base_.y),
                      z = difference(cell.z, base_.z);
  // x within +-(2^23 - 1), so that farX stays free; y and z within 32 bits, signed.
  constexpr std::uint64_t xReach = farX - 1, reach = std::uint64_t{1} << 31;
  const bool near = x + xReach <= 2 * xReach && y + reach < 2 * reach && z + reach < 2 * reach;
  return {static_cast<std::uint32_t>(x) & xMask, static_cast<std::uint32_t>(y),
          static_cast<std::uint32_t>(z), !near};
}

V3i ColorCellList::cellOf(const Stored& stored) const noexcept {
  if (stored.x() == farX) return farCells_[stored.y];
  const auto from = [](std::int64_t base, std::int64_t offset) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(base) +
                                     static_cast<std::uint64_t>(offset));
  };
  // The 24-bit x offset's sign spread over the word.
  const std::int64_t x = static_cast<std::int32_t>(stored.x() << 8) >> 8;
  return {from(base_.x, x), from(base_.y, static_cast<std::int32_t>(stored.y)),
          from(base_.z, static_cast<std::int32_t>(stored.z))};
}

ColorCellList::Stored& ColorCellList::append(const V3i& cell, Offsets offsets,
                                             const ColorAccumulator& accumulator,
                                             std::uint32_t triangle, std::uint8_t order) {
  if (offsets.far) {
    if (farCells_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("ColorCellList");
    }
    offsets = {farX, static_cast<std::uint32_t>(farCells_.size()), 0, true};
    farCells_.push_back(cell);
  }
  if (size_ % pageEntries == 0) addPage();
  Stored* entry = new (&pages_[size_ / pageEntries][size_ % pageEntries])
      Stored{offsets.x | std::uint32_t{order} << 24, offsets.y, offsets.z, accumulator, triangle};
  box_.include(cell);
  ++size_;
  return *entry;
}

ColorCellList ColorCellList::joined(std::vector<ColorCellList>& parts) {
  ColorCellList list;
  std::size_t total = 0;
  for (const ColorCellList& part : parts) total += part.size();
  if (parts.empty()) return list;
  if (parts.size() == 1) {
    list = std::move(parts.front());
    parts.front().clear();
    return list;
  }
  // Entries of one part are already in the order of their first visits, and no two entries
  // share a triangle and a cell: the parts are merged by their next entries' first visits, taking
  // from one part as long as it leads all others.
  std::vector<std::size_t> next(parts.size(), 0);
  const auto before = [&](std::size_t a, std::size_t b) {
    const Stored& first = parts[a].storedAt(next[a]);
    const Stored& second = parts[b].storedAt(next[b]);
    return first.firstTriangle != second.firstTriangle
               ? first.firstTriangle < second.firstTriangle
               : visitedBefore(first.firstOrder(), parts[a].cellOf(first),
                               parts[b].cellOf(second));
  };
  list.pool_ = parts.front().pool_;
  list.pages_.reserve((total + pageEntries - 1) / pageEntries);
  // The joined list counts its cells from the first part's base. A part without far cells whose
  // box lies near that base (the windows of one chunk lie side by side) gives its entries with
  // their offsets moved by the difference of the bases; another part's go cell by cell.
  struct Shift {
    bool near = false;
    std::uint32_t x = 0, y = 0, z = 0;
  };
  std::vector<Shift> shifts(parts.size());
  for (const ColorCellList& part : parts) {
    if (part.size_ == 0) continue;
    list.base_ = part.base_;
    break;
  }
  for (std::size_t part = 0; part < parts.size(); ++part) {
    const ColorCellList& from = parts[part];
    if (from.size_ == 0 || !from.farCells_.empty() || list.offsetsOf(from.box_.min).far ||
        list.offsetsOf(from.box_.max).far) {
      continue;
    }
    const Offsets base = list.offsetsOf(from.base_);
    shifts[part] = {true, base.x, base.y, base.z};
  }
  // Takes a part's next entry; a page of the part is released once the join has passed it, so
  // that the parts and the joined list together hold little more than the entries once.
  const auto take = [&](std::size_t part) {
    ColorCellList& from = parts[part];
    const Stored& entry = from.storedAt(next[part]++);
    if (const Shift& shift = shifts[part]; shift.near) {
      if (list.size_ % pageEntries == 0) list.addPage();
      new (&list.pages_[list.size_ / pageEntries][list.size_ % pageEntries])
          Stored{((entry.x() + shift.x) & xMask) | (entry.xAndOrder & ~xMask), entry.y + shift.y,
                 entry.z + shift.z, entry.accumulator, entry.firstTriangle};
      ++list.size_;
    } else {
      const V3i cell = from.cellOf(entry);
      list.append(cell, list.offsetsOf(cell), entry.accumulator, entry.firstTriangle,
                  entry.firstOrder());
    }
    if (next[part] % pageEntries == 0) from.pages_[next[part] / pageEntries - 1].reset();
  };
  const std::size_t none = parts.size();
  while (list.size() < total) {
    std::size_t best = none, second = none;
    for (std::size_t part = 0; part < parts.size(); ++part) {
      if (next[part] == parts[part].size()) continue;
      if (best == none || before(part, best)) {
        second = best;
        best = part;
      } else if (second == none || before(part, second)) {
        second = part;
      }
    }
    const ColorCellList& from = parts[best];
    if (second == none) {
      while (next[best] < from.size()) take(best);
      break;
    }
    do {
      take(best);
    } while (next[best] < from.size() && before(best, second));
  }
  // The entries moved whole were not added to the box: the parts' boxes hold them.
  for (ColorCellList& part : parts) {
    if (!part.box_.isEmpty()) {
      list.box_.include(part.box_.min);
      list.box_.include(part.box_.max);
    }
    part.clear();
  }
  // The table is made when the list next grows; until then find() scans.
  return list;
}

ColorAccumulator& ColorCellList::accumulator(const V3i& cell, std::uint32_t triangle,
                                             std::uint8_t order) {
  sampledCounted_ = false;
  if ((size_ + 1) * 2 > table_.size()) grow();
  if (size_ == 0) base_ = cell;
  const Offsets offsets = offsetsOf(cell);
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = homeOf(cell);; slot = (slot + 1) & mask) {
    const std::uint32_t position = table_[slot];
    if (position == 0) {
      Stored& entry = append(cell, offsets, {}, triangle, order);
      table_[slot] = static_cast<std::uint32_t>(size_);
      return entry.accumulator;
    }
    Stored& entry = storedAt(position - 1);
    if (holds(entry, offsets, cell)) return entry.accumulator;
  }
}

const ColorAccumulator* ColorCellList::find(const V3i& cell) const noexcept {
  if (size_ == 0) return nullptr;
  const Offsets offsets = offsetsOf(cell);
  if (table_.empty()) {
    for (std::size_t position = 0; position < size_; ++position) {
      const Stored& entry = storedAt(position);
      if (holds(entry, offsets, cell)) return &entry.accumulator;
    }
    return nullptr;
  }
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = homeOf(cell);; slot = (slot + 1) & mask) {
    const std::uint32_t position = table_[slot];
    if (position == 0) return nullptr;
    const Stored& entry = storedAt(position - 1);
    if (holds(entry, offsets, cell)) return &entry.accumulator;
  }
}

void ColorCellList::clear() noexcept {
  std::vector<std::unique_ptr<EntryRoom[], PageRelease>>().swap(pages_);
  pool_.reset();
  std::vector<std::uint32_t>().swap(table_);
  size_ = 0;
  shift_ = 64;
  box_ = AABBInt{};
  base_ = V3i{};
  std::vector<V3i>().swap(farCells_);
  std::vector<SampledRun>().swap(sampledRuns_);
  sampledCounted_ = false;
}

void ColorCellList::countSampled() {
  sampledRuns_.assign((size_ + sampledRunEntries - 1) / sampledRunEntries, SampledRun{});
  for (std::size_t run = 0; run < sampledRuns_.size(); ++run) {
    // Counted in locals and stored once.
    std::size_t count = 0;
    AABBInt box;
    const std::size_t end = std::min(size_, (run + 1) * sampledRunEntries);
    for (std::size_t position = run * sampledRunEntries; position < end; ++position) {
      const Stored& stored = storedAt(position);
      if (stored.accumulator.sampleCount < 1) continue;
      ++count;
      box.include(cellOf(stored));
    }
    sampledRuns_[run] = {count, box};
  }
  sampledCounted_ = true;
}

void ColorCellList::dropTable() noexcept {
  std::vector<std::uint32_t>().swap(table_);
  shift_ = 64;
}

void addColorSample(ColorAccumulator& accumulator, const ColorRGBA& color, float area) noexcept {
  if (area > 0) {
    if (accumulator.surfaceWeight == 0) {
      accumulator.colorSum = {0, 0, 0, 0};
      accumulator.sampleCount = 0;
    }
    for (int k = 0; k < 4; ++k) accumulator.colorSum[k] += color[k] * area;
    accumulator.surfaceWeight += area;
    if (accumulator.sampleCount < std::numeric_limits<std::int32_t>::max()) {
      accumulator.sampleCount += 1;
    }
    return;
  }
  if (accumulator.surfaceWeight != 0) return;
  for (int k = 0; k < 4; ++k) accumulator.colorSum[k] += color[k];
  if (accumulator.sampleCount < std::numeric_limits<std::int32_t>::max()) {
    accumulator.sampleCount += 1;
  }
}

SampledCell makeSampledCell(const V3i& cell, const ColorAccumulator& accumulator) noexcept {
  return {cell, averagedColor(accumulator)};
}

namespace {

ColorCellChunks rasterizedChunks(std::span<const TriangleSoup> soups, std::int64_t size,
                                 ConversionRasterBudget* budget, ConversionMemory* memory,
                                 bool countSampled) {
  SoupSource source;
  source.pages = std::make_shared<ColorCellPages>(memory);
  source.countSampled = countSampled;
  // The bounds of the corners of every usable triangle the remaining records offer, in blocks of
  // triangles on several threads. The blocks' bounds are combined in model order, so that of
  // equal values (0 and -0) the first one stays, as in one pass.
  struct BoundsBlock {
    const TriangleSoup* soup;
    std::size_t first, end;
    bool any = false;
    Vec3f low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
  };
  const auto include = [](Vec3f& low, Vec3f& high, const Vec3f& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  };
  constexpr std::size_t boundsBlockTriangles = 16384;
  std::vector<BoundsBlock> blocks;
  for (const TriangleSoup& soup : soups) {
    if (!isVisible(soup)) continue;
    const std::size_t triangles = offeredTriangles(soup);
    source.soups.push_back(&soup);
    source.roads.push_back(roadOf(soup));
    source.firstTriangles.push_back(source.triangles.empty()
                                        ? 0
                                        : source.firstTriangles.back() +
                                              static_cast<std::uint32_t>(source.triangles.back()));
    source.triangles.push_back(triangles);
    source.textures.emplace_back();
    if (soup.baseColorTexture) source.textures.back().emplace(*soup.baseColorTexture);
    for (std::size_t first = 0; first < triangles; first += boundsBlockTriangles) {
      blocks.push_back({&soup, first, std::min(triangles, first + boundsBlockTriangles)});
    }
  }
  forEachConversionChunk(blocks.size(), [&](std::size_t index) {
    BoundsBlock& block = blocks[index];
    BoundsBlock bounds = block;
    for (std::size_t t = block.first; t < block.end; ++t) {
      const Vec3f* corner[3];
      if (!usableTriangle(*block.soup, t, corner)) continue;
      bounds.any = true;
      for (const Vec3f* p : corner) include(bounds.low, bounds.high, *p);
    }
    block = bounds;
  });
  bool any = false;
  Vec3f low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
  for (const BoundsBlock& block : blocks) {
    if (!block.any) continue;
    any = true;
    low = {std::min(low.x, block.low.x), std::min(low.y, block.low.y),
           std::min(low.z, block.low.z)};
    high = {std::max(high.x, block.high.x), std::max(high.y, block.high.y),
            std::max(high.z, block.high.z)};
  }
  if (!any) return {};
  source.scaling = scalingOf(low, high, size);
  const CellChunks::Layout layout = CellChunks::makeLayout({0, 0, 0}, source.scaling.high);
  return CellChunks::rasterizeInChunks<ColorCellList>(source, layout, budget);
}

}  // namespace

ColorCellChunks sampleCellChunks(std::span<const TriangleSoup> soups, std::int64_t size,
                                 ConversionRasterBudget* budget, ConversionMemory* memory) {
  return rasterizedChunks(soups, size, budget, memory, true);
}

bool hasUsableTriangle(std::span<const TriangleSoup> soups) noexcept {
  for (const TriangleSoup& soup : soups) {
    for (std::size_t t = 0; t < soup.indices.size() / 3; ++t) {
      const Vec3f* corner[3];
      if (usableTriangle(soup, t, corner)) return true;
    }
  }
  return false;
}

CellMap<ColorAccumulator> joinedCells(const ColorCellChunks& chunks) {
  CellMap<ColorAccumulator> cells;
  std::size_t total = 0;
  for (const auto& chunk : chunks) total += chunk.size();
  cells.reserve(std::max<std::size_t>(total, 64000));
  for (const auto& chunk : chunks) {
    for (const auto& [cell, accumulator] : chunk) cells.insertOrAssign(cell, accumulator);
  }
  return cells;
}

CellMap<ColorAccumulator> sampleCells(std::span<const TriangleSoup> soups, std::int64_t size,
                                      ConversionRasterBudget* budget) {
  return joinedCells(rasterizedChunks(soups, size, budget, nullptr, false));
}

std::vector<SampledCell> averagedCells(std::span<const TriangleSoup> soups, std::int64_t size,
                                       ConversionRasterBudget* budget, ConversionMemory* memory) {
  const ColorCellChunks chunks = rasterizedChunks(soups, size, budget, memory, false);
  std::vector<SampledCell> cells;
  std::size_t total = 0;
  for (const auto& chunk : chunks) total += chunk.size();
  cells.reserve(total);
  for (const auto& chunk : chunks) {
    for (const auto& [cell, accumulator] : chunk) {
      if (accumulator.sampleCount < 1) continue;
      if ((cells.size() & 1023) == 0 && isCancelled()) return {};
      cells.push_back(makeSampledCell(cell, accumulator));
    }
  }
  return cells;
}

}  // namespace Tessaria::ModelExportService
