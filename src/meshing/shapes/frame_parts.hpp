// Small pieces other builders lean on: one box of an item frame turned to the frame's facing, and
// the material key of a bars block's collars and plates.
#pragma once

#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// One box min–max (block units, modelled facing north) of an item frame, turned by the six-way
// facing: a wooden part (`partKey` equal to `frameKey`) painted with the oak grain along its
// longest side under `woodKey`'s textures; any other part as the box around its turned corners,
// all six faces under `partKey`.
void appendItemFramePart(const ShapeInput& in, MeshSink& sink, std::string_view partKey,
                         std::string_view frameKey, const Vec3f& min, const Vec3f& max,
                         std::string_view woodKey, std::string_view facing);

// base + "[preview_texture=" + the collar texture for the slot "collar", else the plate texture,
// + "]"; `base` is a bare block name.
std::string barsCollarMaterialKey(std::string_view slot, std::string_view collarTexture,
                                  std::string_view plateTexture, std::string_view base);

}  // namespace Tessaria::Shapes
