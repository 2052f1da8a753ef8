/*
 * Turns a mesh into scene nodes with drawable geometry, and folds positions into bounds. Both
 * addMeshNode overloads pass through addMeshNodeOver, which asks for vertex sources only once the
 * mesh proves to have something to draw, then hands them to makeSubmeshGeometry. Bad vertex
 * numbers are replaced in place and bad triangles are left out, so the remaining indices still
 * point at their own vertices. Work split over conversion threads writes to one slot per piece or
 * submesh, and the results are joined in order afterwards.
 */
#include "preview/preview_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/conversion_workers.hpp"
#include "platform/error.hpp"

namespace Tessaria {

namespace {

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Stops at the first triangle that can be drawn. Writing i + 2 < size avoids the unsigned wrap
// that size − 2 would have on a list shorter than two, and it ignores one or two left-over
// indices.
bool hasValidTriangle(const std::vector<std::uint32_t>& indices, std::size_t vertexCount) {
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount) {
      return true;
    }
  }
  return false;
}

// Pieces of at least 65,536 items, at most 64: the layout depends on the count alone.
std::size_t pieceCount(std::size_t items) {
  // Below 131,072 items there is one piece, 200,000 items give 3, and from 4,194,304 on the count
  // stays at 64 while the pieces grow.
  return std::clamp<std::size_t>(items / 65536, 1, 64);
}

// Whether pred holds for every item, tested in pieces side by side.
template <class Item, class Pred>
bool allOf(const std::vector<Item>& items, Pred pred) {
  const std::size_t pieces = pieceCount(items.size());
  // One char per piece, because the bits of a std::vector<bool> share bytes and parallel writes to
  // them would race. An empty list has one empty piece, which holds.
  std::vector<char> holds(pieces, 1);
  forEachConversionChunk(pieces, [&](std::size_t k) {
    // Neighbouring pieces compute their common border by the same formula, so no item is missed or
    // tested twice: 200,000 items in 3 pieces split at 66,666 and 133,333.
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(items.size() * k / pieces);
    const auto last = items.begin() + static_cast<std::ptrdiff_t>(items.size() * (k + 1) / pieces);
    holds[k] = std::all_of(first, last, pred) ? 1 : 0;
  });
  return std::all_of(holds.begin(), holds.end(), [](char h) { return h != 0; });
}

bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Vec2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Whether the mesh's arrays can serve as vertex sources as they stand.
bool usableAsSources(const MeshData& mesh) {
  const std::size_t count = mesh.positions.size();
  // The cheap length checks come before the scans of all numbers. An empty array is fine; one of
  // another length would pair vertices with the wrong entries.
  if (!mesh.normals.empty() && mesh.normals.size() != count) return false;
  if (!mesh.uvs.empty() && mesh.uvs.size() != count) return false;
  // The lambdas choose an overload of finite, since an overloaded name alone cannot be deduced as
  // the predicate's type.
  const auto finite3 = [](const Vec3f& v) { return finite(v); };
  const auto finite2 = [](const Vec2f& v) { return finite(v); };
  return allOf(mesh.positions, finite3) && allOf(mesh.normals, finite3) &&
         allOf(mesh.uvs, finite2);
}

// The node of `mesh` over `sources` (see addMeshNode).
std::int32_t addMeshNodeOver(RenderScene& scene, std::int32_t parent, const MeshData& mesh,
                             const std::function<std::shared_ptr<const RenderGeometrySources>()>&
                                 makeSources,
                             const PreviewTextureProvider& textures) {
  // Checked before the node is added, so a mesh that is too large throws and leaves the scene as
  // it was.
  checkPositionCount(mesh.positions.size());
  const std::int32_t node = scene.addNode(RenderNode{}, parent);
  // A single finite component is enough, because the others are replaced later: (NaN, 5, inf)
  // becomes (0, 5, 0).
  const bool anyFinite = std::any_of(mesh.positions.begin(), mesh.positions.end(), [](const Vec3f& p) {
    return std::isfinite(p.x) || std::isfinite(p.y) || std::isfinite(p.z);
  });
  if (!anyFinite) return node;
  const std::size_t vertexCount = mesh.positions.size();
  if (std::none_of(mesh.submeshes.begin(), mesh.submeshes.end(), [&](const auto& submesh) {
        return hasValidTriangle(submesh.indices, vertexCount);
      })) {
    return node;
  }
  // Made once, after both early returns, so a mesh with nothing to draw costs no vertex copy and
  // all child geometries share one set.
  const std::shared_ptr<const RenderGeometrySources> sources = makeSources();
  if (mesh.submeshes.size() <= maxSubmeshesPerGeometry) {
    scene.node(node).geometry =
        makeSubmeshGeometry(mesh, 0, mesh.submeshes.size(), sources, textures);
    return node;
  }
  // 1,000 submeshes give children of 384, 384 and 232. The full count is passed even for the last
  // run, as makeSubmeshGeometry cuts it at the end of the list.
  for (std::size_t first = 0; first < mesh.submeshes.size(); first += maxSubmeshesPerGeometry) {
    RenderNode child;
    child.geometry = makeSubmeshGeometry(mesh, first, maxSubmeshesPerGeometry, sources, textures);
    scene.addNode(std::move(child), node);
  }
  return node;
}

}  // namespace

void checkPositionCount(std::uint64_t count) {
  constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
  if (count > largest) {
    throw LimitError("error.preview.meshTooLarge", {static_cast<std::int64_t>(largest)});
  }
}

std::shared_ptr<RenderGeometrySources> makeGeometrySources(const MeshData& mesh) {
  auto sources = std::make_shared<RenderGeometrySources>();
  const std::size_t count = mesh.positions.size();
  sources->positions.reserve(count);
  for (const Vec3f& p : mesh.positions) {
    // A bad position is replaced, not dropped; dropping it would shift all later vertices away
    // from their indices.
    sources->positions.push_back({finiteOr(p.x, 0), finiteOr(p.y, 0), finiteOr(p.z, 0)});
  }
  // Normals that do not match the positions in number are left out as a whole, not padded or cut.
  if (!mesh.normals.empty() && mesh.normals.size() == count) {
    sources->normals.reserve(count);
    for (const Vec3f& n : mesh.normals) {
      // With 1 as the fallback for y, a normal that is entirely NaN becomes the unit vector (0, 1,
      // 0) and not one of zero length.
      sources->normals.push_back({finiteOr(n.x, 0), finiteOr(n.y, 1), finiteOr(n.z, 0)});
    }
  }
  if (!mesh.uvs.empty() && mesh.uvs.size() == count) {
    sources->uvs.reserve(count);
    for (const Vec2f& uv : mesh.uvs) sources->uvs.push_back({finiteOr(uv.x, 0), finiteOr(uv.y, 0)});
  }
  return sources;
}

std::shared_ptr<RenderGeometrySources> makeGeometrySources(
    const std::shared_ptr<const MeshData>& mesh) {
  // The pointer is dereferenced at once, so it must not be null. One bad number anywhere sends the
  // whole mesh down the copying path, which repairs it.
  if (!usableAsSources(*mesh)) return makeGeometrySources(*mesh);
  auto sources = std::make_shared<RenderGeometrySources>();
  // Holding the mesh keeps its arrays alive as long as the sources. The sources' own vectors are
  // not filled here, so readers have to look at the mesh.
  sources->mesh = mesh;
  return sources;
}

std::vector<std::uint32_t> filterValidTriangles(const std::vector<std::uint32_t>& indices,
                                                std::size_t vertexCount) {
  std::vector<std::uint32_t> valid;
  if (indices.empty() || vertexCount == 0) return valid;
  // Reserves for whole triangles only, 6 places for 8 indices. This is the most that can be kept,
  // so the list never regrows.
  valid.reserve(indices.size() / 3 * 3);
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount) {
      valid.insert(valid.end(), {indices[i], indices[i + 1], indices[i + 2]});
    }
  }
  return valid;
}

std::shared_ptr<RenderGeometry> makeSubmeshGeometry(
    const MeshData& mesh, std::size_t first, std::size_t count,
    const std::shared_ptr<const RenderGeometrySources>& sources,
    const PreviewTextureProvider& textures) {
  auto geometry = std::make_shared<RenderGeometry>();
  geometry->sources = sources;
  // The end is cut to the submesh list. If first lies past it, there are no elements and the loops
  // below do nothing.
  const std::size_t end = std::min(mesh.submeshes.size(), first + count);
  // The elements side by side, one submesh each; the materials in order after.
  std::vector<std::optional<RenderElement>> elements(end > first ? end - first : 0);
  // Over the mesh's own arrays, a list of whole triangles that are all valid is shared rather than
  // copied: the largest meshes would otherwise stand twice in the scene and its mesh.
  const std::shared_ptr<const MeshData> shared =
      sources && sources->mesh.get() == &mesh ? sources->mesh : nullptr;
  // Each call writes only to elements[k]. The texture provider is left to the loop after this one,
  // so it is not called from several threads at once.
  forEachConversionChunk(elements.size(), [&](std::size_t k) {
    const std::vector<std::uint32_t>& indices = mesh.submeshes[first + k].indices;
    const std::size_t vertexCount = mesh.positions.size();
    // One bad index or an incomplete last triangle rules out sharing: a list of 7 valid indices
    // goes to the filter and comes back as a copy of 6.
    if (shared && !indices.empty() && indices.size() % 3 == 0 &&
        std::all_of(indices.begin(), indices.end(),
                    [vertexCount](std::uint32_t index) { return index < vertexCount; })) {
      // The aliasing pointer refers to the index list but owns the whole mesh, so the list cannot
      // be freed while the element uses it.
      elements[k] = RenderElement::fromIndices(
          std::shared_ptr<const std::vector<std::uint32_t>>(shared, &indices));
      return;
    }
    std::vector<std::uint32_t> valid = filterValidTriangles(indices, vertexCount);
    if (!valid.empty()) elements[k] = RenderElement::fromIndices(std::move(valid));
  });
  for (std::size_t i = first; i < end; ++i) {
    std::optional<RenderElement>& element = elements[i - first];
    // A submesh without valid triangles adds neither element nor material, which keeps the two
    // lists parallel: the material at a position belongs to the element at that position.
    if (!element) continue;
    const MeshData::Submesh& submesh = mesh.submeshes[i];
    element->texturePlanes = submesh.texturePlanes;
    geometry->elements.push_back(std::move(*element));
    auto material = std::make_shared<RenderMaterial>();
    material->name = submesh.materialKey.text();
    material->lighting = RenderLightingModel::blinn;
    // The provider may be empty, and calling an empty std::function throws.
    if (textures) material->diffuseTexture = textures(submesh.materialKey);
    geometry->materials.push_back(std::move(material));
  }
  return geometry;
}

std::int32_t addMeshNode(RenderScene& scene, std::int32_t parent, const MeshData& mesh,
                         const PreviewTextureProvider& textures) {
  // This overload does not own the mesh, so the sources are always a copy. The lambda's reference
  // is enough because it runs before the call returns.
  return addMeshNodeOver(
      scene, parent, mesh, [&mesh] { return makeGeometrySources(mesh); }, textures);
}

std::int32_t addMeshNode(RenderScene& scene, std::int32_t parent,
                         const std::shared_ptr<const MeshData>& mesh,
                         const PreviewTextureProvider& textures) {
  return addMeshNodeOver(
      scene, parent, *mesh, [&mesh] { return makeGeometrySources(mesh); }, textures);
}

MeshBounds computeMeshBounds(const std::vector<Vec3f>& positions) {
  MeshBounds bounds;
  // Without positions the record keeps its default values, not NaN.
  if (positions.empty()) return bounds;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN marks a corner that has seen no value yet. The first number replaces it, so an axis
  // without any number is still NaN at the end.
  Vec3f low{nan, nan, nan};
  Vec3f high{nan, nan, nan};
  const auto fold = [](float& lowest, float& highest, float value) {
    // Only NaN is skipped; an infinite value counts and makes its side infinite or NaN.
    if (std::isnan(value)) return;
    lowest = std::isnan(lowest) ? value : std::min(lowest, value);
    highest = std::isnan(highest) ? value : std::max(highest, value);
  };
  // Each piece folds its own low and high corners; minima and maxima join in any order.
  const std::size_t pieces = pieceCount(positions.size());
  std::vector<std::pair<Vec3f, Vec3f>> corners(pieces, {low, high});
  forEachConversionChunk(pieces, [&](std::size_t k) {
    auto& [pieceLow, pieceHigh] = corners[k];
    const std::size_t last = positions.size() * (k + 1) / pieces;
    for (std::size_t i = positions.size() * k / pieces; i < last; ++i) {
      const Vec3f& p = positions[i];
      fold(pieceLow.x, pieceHigh.x, p.x);
      fold(pieceLow.y, pieceHigh.y, p.y);
      fold(pieceLow.z, pieceHigh.z, p.z);
    }
  });
  // Both corners of a piece go through the same fold. A piece that saw only NaN on an axis is
  // skipped there and cannot spoil the numbers of the others.
  for (const auto& [pieceLow, pieceHigh] : corners) {
    for (const float value : {pieceLow.x, pieceHigh.x}) fold(low.x, high.x, value);
    for (const float value : {pieceLow.y, pieceHigh.y}) fold(low.y, high.y, value);
    for (const float value : {pieceLow.z, pieceHigh.z}) fold(low.z, high.z, value);
  }
  bounds.min = low;
  bounds.max = high;
  bounds.center = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  bounds.size = {high.x - low.x, high.y - low.y, high.z - low.z};
  // A side that is NaN makes extent and radius NaN too.
  const bool unknownSide =
      std::isnan(bounds.size.x) || std::isnan(bounds.size.y) || std::isnan(bounds.size.z);
  // Comparisons with NaN are false, so std::max may pass over a NaN side depending on its place in
  // the list. This is why unknownSide, and not this value, decides the NaN case.
  const float largest = std::max({bounds.size.x, bounds.size.y, bounds.size.z});
  // The lower limit keeps a single point, whose sides are all 0, from giving an extent of 0.
  bounds.extent = unknownSide ? nan : std::max(largest, 0.001f);
  const float length = std::sqrt(bounds.size.x * bounds.size.x + bounds.size.y * bounds.size.y +
                                 bounds.size.z * bounds.size.z);
  // Half the box's diagonal: sides of 2, 3 and 6 have a diagonal of 7 and a radius of 3.5. A
  // sphere of this radius around the centre encloses the box.
  bounds.radius = unknownSide ? nan : std::max(length / 2, 0.001f);
  return bounds;
}

}  // namespace Tessaria
