// A composed Mesh prim as scene geometry: its points as the vertex source, its faces as index
// elements (one per material face subset and corner count), its display colour and opacity and
// its texture-coordinate primvars as colour and texcoord sources with one vector per vertex.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "importers/usd/usd_stage.hpp"

namespace Tessaria::USD {

// What is left of the stage's geometry budgets; meshGeometry charges every mesh it makes (its
// points, and its face-vertex indices or, when more, its faces).
struct MeshBudget {
  std::int64_t points = 0;
  std::int64_t faceVertexIndices = 0;
};

// The materials of one mesh's faces.
struct MeshMaterials {
  // The mesh's own (or inherited) binding; null for none.
  std::shared_ptr<const PlatformScene::Material> mesh;
  // Each material face subset among the mesh's children with its material (null for none).
  std::vector<std::pair<const StagePrim*, std::shared_ptr<const PlatformScene::Material>>> subsets;
  // The material of faces that nothing binds while other faces have one.
  std::shared_ptr<const PlatformScene::Material> unbound;
};

// Whether a prim is a GeomSubset of the "materialBind" family over faces.
bool isMaterialSubset(const StagePrim& prim);

// The geometry of a Mesh prim. Faces with fewer than 3 corners or a corner outside the points
// are dropped, and so is every face after one with a negative corner count; an all-triangle
// group of faces becomes one triangles element, other faces one polygon element per corner count
// (primitiveCount faces of k corners each, one after another). "leftHanded" meshes have their
// corners reversed. A primvar whose values or indices do not cover what its interpolation needs
// is dropped. When a used primvar is uniform or faceVarying, every face corner becomes a vertex
// of its own; otherwise the vertices are the points. Texture coordinates are stored as
// (s, 1 − t), one source per name of `texcoordNames` (a source of no vectors where the mesh
// lacks that primvar, none after the last it has). A mesh without points has no sources. Throws
// GLTFPackageResources::ResourceLimit when the mesh does not fit into `budget`, and
// CancellationError.
std::shared_ptr<const PlatformScene::Geometry> meshGeometry(
    const StagePrim& mesh, const MeshMaterials& materials,
    std::span<const std::string> texcoordNames, MeshBudget& budget);

}  // namespace Tessaria::USD
