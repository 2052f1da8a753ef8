// Alembic archives read into a scene of the import bridge: the object tree is walked from the top
// object with the accumulated transforms, and every visible polygon or subdivision mesh becomes
// one unindexed triangle mesh (one vertex per face corner) in scene space, with the colours of
// its first colour parameter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "importers/bridge/alembic_archive.hpp"

struct aiMesh;

namespace Tessaria {

namespace AlembicLimits {
inline constexpr int maxDepth = 128;
inline constexpr std::size_t maxObjects = 65'536;
// Face corners over the whole archive.
inline constexpr std::size_t maxFaceIndices = 4'000'000;
inline constexpr std::int64_t maxFaceCorners = 65'535;
}  // namespace AlembicLimits

// A transform in the row-vector convention: a point p becomes (p, 1) × m, so that a × b applies
// a first.
using AlembicMatrix = std::array<std::array<double, 4>, 4>;

inline constexpr AlembicMatrix alembicIdentity{
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

AlembicMatrix operator*(const AlembicMatrix& a, const AlembicMatrix& b) noexcept;

// The matrix of a transform sample: its ops (type in the high four bits: 0 scale, 1 translate,
// 2 rotate about an axis by degrees, 3 matrix, 4 to 6 rotate about x, y, z by degrees) with their
// channel values in order; each op's matrix comes before those of the ops listed earlier. Throws
// AlembicError for an unknown op or too few values.
AlembicMatrix composeXformOps(std::span<const std::uint8_t> ops, std::span<const double> values);

// The bridge's meshes of the archive (in walk order, material index 0; the archive gives no
// materials), none when it holds no mesh. Throws AlembicError for an archive that cannot be read
// or a mesh that breaks a requirement, GLTFPackageResources::ResourceLimit past a budget, and
// CancellationError.
std::vector<std::unique_ptr<aiMesh>> readAlembicArchive(const void* bytes, std::size_t length);

// Walks one object at the depth (the top object being at 0) under the parent transform: counts
// it, skips it with its children when hidden, applies a transform's first sample, adds its mesh
// and walks its children. `objectCount` and `indexBudget` run across the whole archive.
void walkAlembicObject(Alembic::ArchiveReader& reader, const Alembic::Object& object,
                       const AlembicMatrix& parent, int depth, std::size_t& objectCount,
                       std::size_t& indexBudget, std::vector<std::unique_ptr<aiMesh>>& meshes);

}  // namespace Tessaria
