// Fences and fence gates drawn from the fence geometry table ("java_fence_geometry_26_3"): the
// quads of the oak and bamboo fence and gate shapes by variant, with the block's own texture or
// the program's timber textures, and the solid boxes of a gate standing in Bedrock-style water.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "java/block_tables.hpp"
#include "meshing/core/preview_block_tables.hpp"

namespace Tessaria::TessariaBlockMesh {

namespace PreviewTimberGeometry {

// One quad of a fence or gate piece.
struct Quad {
  // The direction it faces ("px" ... "nz"); "ny" and "py" mark a gate piece's bottom and top.
  std::string face;
  // End grain (a cut) rather than side grain.
  bool end = false;
  // Four corners of x, y, z, bu, bv, tu, tv, all in sixteenths: the position in the block, the
  // texture coordinate on the block's own texture and on the timber texture.
  std::array<float, 28> pixels{};
  bool operator==(const Quad&) const = default;

  // Corners 0 to 3 in block units.
  std::array<Vec3f, 4> cornerPositions() const;
  std::array<Vec2f, 4> blockTextureUVs() const;
  std::array<Vec2f, 4> timberTextureUVs() const;
};

struct Table {
  std::string version;
  std::vector<Quad> quads;
  // Shape ("oak_fence", "oak_fence_gate", "bamboo_fence", "bamboo_fence_gate") to variant key to
  // quad positions, in drawing order.
  BlockTableMap<BlockTableMap<std::vector<std::int64_t>>> variants;
  bool operator==(const Table&) const = default;
};

inline constexpr std::string_view resourceName = "java_fence_geometry_26_3";

// The process-wide table, searched once ("Core/Blocks", "Blocks", the top level); none when no
// file passed the checks.
const std::optional<Table>& sharedTable();
const BlockTableStatus& loadStatus();
LoadedBlockTable<Table> search(const BlockTableCandidates& candidates);
// One file in memory: decoded, version "26.3", 28 finite numbers per quad, every variant position
// inside the quad list. Throws BlockTableError.
Table fromBytes(std::string_view bytes);
Table fromJson(const nlohmann::json& json);

}  // namespace PreviewTimberGeometry

// "facing=<facing or north>,in_wall=<true|false>,open=<true|false>": a gate's variant key, with
// "true" only for the exact value "true".
std::string fenceGateVariantKey(const BlockStateProperties& properties);

// A fence's variant key: the decimal mask of the sides whose value is exactly "true" (north 1,
// east 2, south 4, west 8).
std::string fenceVariantKey(const BlockStateProperties& properties);

// Draws a fence or gate at the cell from the shared table (the bamboo shapes for wood "bamboo",
// the oak shapes otherwise). With a wood the quads take the timber textures
// ("tessaria_fence_<wood>_grain" or "_end", the scaffolding textures for bamboo) under
// materialKey(stateKey, texture), else stateKey itself with the block texture coordinates; each
// key is followed by "|" and the quad's face. A shape or variant not in the table draws nothing.
void appendChestOrFencePart(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                            std::string_view stateKey, float scale,
                            const BlockStateProperties& properties, bool isGate,
                            std::optional<std::string_view> wood);
void appendChestOrFencePart(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                            std::string_view stateKey, float scale,
                            const BlockStateProperties& properties, bool isGate,
                            std::optional<std::string_view> wood,
                            const std::optional<PreviewTimberGeometry::Table>& table);

// The solid pieces of a fence gate with the Bedrock water preview, one box per bottom quad that
// its top quad follows, in sixteenths; none without the preview, for other blocks, or when the
// table lacks the shape or variant.
std::optional<std::vector<Meshing::SolidBox>> fenceGateSolidBoxes(std::string_view state);
std::optional<std::vector<Meshing::SolidBox>> fenceGateSolidBoxes(
    std::string_view state, const std::optional<PreviewTimberGeometry::Table>& table);

}  // namespace Tessaria::TessariaBlockMesh
