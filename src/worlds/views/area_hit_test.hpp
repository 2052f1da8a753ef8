// The click on the placement preview's expansion arrows: the ray through a pixel of the view,
// tested against the triangles of every node that is (or lies below) a node named after a side.
#pragma once

#include <optional>

#include "core/matrix4.hpp"
#include "preview/render/render_scene.hpp"
#include "worlds/placement/placement_rules.hpp"

namespace Tessaria {

// The side of the nearest arrow under the pixel (x from the left, y from the top) of a view
// `width` × `height` seen through a camera at `cameraTransform` with a vertical field of view of
// `fieldOfViewDegrees`; none when the ray meets no arrow. Terrain in front of an arrow does not
// hide it.
std::optional<PreviewAreaDirection> areaExpansionHit(const RenderScene& scene, const Matrix4f& cameraTransform,
                                                     double fieldOfViewDegrees, double width, double height,
                                                     double x, double y);

}  // namespace Tessaria
