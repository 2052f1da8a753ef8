// The box emitters and the face material key that every block-shape builder draws with: one box
// under one key, the faces of a block model from the model tables, and the finishing pass that
// gives powder snow its inner faces.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "java/block_tables.hpp"
#include "core/material_key.hpp"

namespace Tessaria::TessariaBlockMesh {

// The face material key of a block: its state ("minecraft:" put in front when it has no ":")
// with "preview_texture" set to `texture`, the state's own keys first in their order, a new
// "preview_texture" after them. "stone", "stone" gives "minecraft:stone[preview_texture=stone]".
std::string materialKey(std::string_view state, std::string_view texture);

// One box of the cell (x, y, z), corners in block units, as six quads in the order down, up,
// west, east, north, south, each winding outward with the texture coordinates (0,0), (0,1),
// (1,1), (1,0) and all under `key` as given. The scale is used as it comes. Throws LimitError
// ("meshing.mesh.tooLarge") rather than pass 32-bit indices.
void appendBox(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z, std::string_view key,
               float scale, const Vec3f& boxMin, const Vec3f& boxMax);

// Whether a model face lies strictly inside the block: every corner coordinate between 0 and 1,
// exclusive. Faces touching or crossing the block's boundary are outer.
bool isInnerModelFace(const MinecraftShelfAppearance::Face& face);

// The faces of a block model at the cell, each under the state's key with "preview_texture" (the
// state's own when it has one, else the face's), "preview_tint", "preview_emissive" and, for the
// layered blocks (honey, slime, beacon; inner faces first) "preview_layer", and for the small
// dripleaf "preview_dripleaf_model=native", then "|" and the face's direction. Normals from the
// first three corners, texture v flipped. A scale that is not a positive number draws at 1.
void appendModelBoxes(std::span<const MinecraftShelfAppearance::Face> faces, MeshData& mesh,
                      std::string_view state, std::int64_t x, std::int64_t y, std::int64_t z,
                      float scale);

// Gives every quad of the powder snow submeshes (keys beginning "minecraft:powder_snow|" or
// "minecraft:powder_snow[") a copy 0.000125 × scale inside it, facing the other way, so that the
// block shows from within. Copies are not copied again; a trailing group of fewer than six
// indices is left alone.
void offsetPowderSnowFaces(MeshData& mesh, float scale);

}  // namespace Tessaria::TessariaBlockMesh
