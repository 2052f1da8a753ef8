// The one bridge from a render mesh (MeshData) to scene geometry: bad numbers and out-of-range
// triangles never reach the renderer, each submesh gets a plain, pixel-sharp default material,
// and meshes with many submeshes are split into child geometries over shared vertex sources. Also
// the bounds record that cameras, lights and statistics are computed from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/mesh_data.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

// The image a material key shows, or null for the plain white default.
using PreviewTextureProvider = std::function<std::shared_ptr<const Image>(const MaterialKey&)>;

// Submeshes per geometry; a mesh with more is split into child nodes of this many.
inline constexpr std::size_t maxSubmeshesPerGeometry = 384;

// Appends the node of `mesh` under `parent` and returns its index: a node holding one geometry,
// or, past maxSubmeshesPerGeometry submeshes, a node without geometry whose children each hold
// the next run of submeshes over the same sources. A mesh without a finite position component or
// without a valid triangle gives a node without geometry. Throws LimitError
// ("error.preview.meshTooLarge") for more than 2^32 - 1 positions, which 32-bit indices cannot
// reach.
std::int32_t addMeshNode(RenderScene& scene, std::int32_t parent, const MeshData& mesh,
                         const PreviewTextureProvider& textures = {});
// The same for a shared mesh, whose vertex arrays the geometry shares when every number in them
// is finite and normals and texture coordinates are empty or one per position (else copied as
// above).
std::int32_t addMeshNode(RenderScene& scene, std::int32_t parent,
                         const std::shared_ptr<const MeshData>& mesh,
                         const PreviewTextureProvider& textures = {});

// Throws LimitError ("error.preview.meshTooLarge") for more than 2^32 - 1 positions.
void checkPositionCount(std::uint64_t count);

// The vertex sources: non-finite position components become 0; normals (x and z 0, y 1 when not
// finite) and texture coordinates (0) only when there is one per position.
std::shared_ptr<RenderGeometrySources> makeGeometrySources(const MeshData& mesh);
// The sources of a shared mesh: its own arrays when they are usable as they stand, else a copy
// made as above.
std::shared_ptr<RenderGeometrySources> makeGeometrySources(
    const std::shared_ptr<const MeshData>& mesh);

// The whole triangles of `indices` whose three indices are below `vertexCount`, in order.
std::vector<std::uint32_t> filterValidTriangles(const std::vector<std::uint32_t>& indices,
                                                std::size_t vertexCount);

// One geometry of the submeshes [first, first + count) that keep triangles, each with its
// default material: named after its key, Blinn, white or the provider's image, repeat wrap,
// nearest filters, single-sided. Over sources that share `mesh` itself, a submesh of whole
// triangles that are all valid lends the element its index list (no copy).
std::shared_ptr<RenderGeometry> makeSubmeshGeometry(
    const MeshData& mesh, std::size_t first, std::size_t count,
    const std::shared_ptr<const RenderGeometrySources>& sources,
    const PreviewTextureProvider& textures);

struct MeshBounds {
  Vec3f min;
  Vec3f max;
  Vec3f center;
  Vec3f size{1, 1, 1};
  float extent = 1;
  float radius = 0.5f;
};

// The bounds of the positions; NaN components do not count (a component NaN in every position
// stays NaN). Empty: centre at the origin, size 1, extent 1, radius 0.5. Extent and radius are at
// least 0.001.
// Large arrays are folded in parallel pieces (conversion threads).
MeshBounds computeMeshBounds(const std::vector<Vec3f>& positions);

}  // namespace Tessaria
