// Tripwire hooks: a wooden base plate and stick, a flat ring with the inner walls of its hole,
// and, when attached, a slanted piece of tripwire; modelled facing north in sixteenths, tilted
// about the x axis and turned to the facing.
#include <array>
#include <cmath>
#include <string>

#include "core/block_id.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

struct HookState {
  float stickAngle;
  Vec3f ringMin;
  Vec3f ringMax;
  Vec3f ringPivot;
  float ringAngle;
  float zS;
  float zN;
  float wire;  // height; below 0: no wire
};

// The four looks by attached and powered.
constexpr std::array<HookState, 4> hookStates{{
    {45, {6.2F, 3.8F, 7.9F}, {9.8F, 4.6F, 11.5F}, {8, 6, 5.2F}, -45, 9.1F, 10.3F, -1},
    {-22.5F, {6.2F, 4.2F, 6.7F}, {9.8F, 5.0F, 10.3F}, {8, 4.2F, 6.7F}, 0, 7.9F, 9.1F, -1},
    {0, {6.2F, 4.2F, 6.7F}, {9.8F, 5.0F, 10.3F}, {8, 4.2F, 6.7F}, -22.5F, 7.9F, 9.1F, 1.5F},
    {-22.5F, {6.2F, 3.4F, 6.7F}, {9.8F, 4.2F, 10.3F}, {8, 4.2F, 6.7F}, 0, 7.9F, 9.1F, 0.5F},
}};

std::array<Vec2f, 4> pixelRect(float ua, float va, float ub, float vb) {
  return std::array<Vec2f, 4>{Vec2f{ua, va}, Vec2f{ua, vb}, Vec2f{ub, vb}, Vec2f{ub, va}};
}

// Draws one hook's parts: local points in sixteenths, tilted about a pivot and turned to the
// facing.
struct HookDrawer {
  const ShapeInput& in;
  MeshSink& sink;
  std::string_view facing;
  const HookState& s;

  // A local point in sixteenths, tilted about the pivot and turned to the facing (block units).
  Vec3f turn(const Vec3f& p, const Vec3f& pivot, float angle) const {
    return rotatePixelPoint(facing, {p.x / 16, p.y / 16, p.z / 16}, pivot, angle);
  }

  void wood(const Vec3f& min, const Vec3f& max, const Vec3f& pivot, float angle,
            bool withSouth) const {
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = {min.x / 16, min.y / 16, min.z / 16};
    box.boxMax = {max.x / 16, max.y / 16, max.z / 16};
    box.uvInBlockUnits = true;
    if (!withSouth) box.omittedFace = VoxelFace::pz;
    box.sideTexture = "tessaria_fence_oak_grain";
    box.endTexture = "tessaria_fence_oak_end";
    box.autoEndAxis = true;
    TessariaBlockMesh::appendTripwireHookQuads(sink.staging(), in.cell.x, in.cell.y, in.cell.z,
                                               in.state, in.scale, box, facing, pivot, angle);
    sink.mergeStaging();
  }

  // A quad tilted with the ring, or only turned.
  void quad(std::string_view key, std::string_view face, std::array<Vec3f, 4> corners,
            const std::array<Vec2f, 4>& pixels, bool tilt) const {
    for (Vec3f& c : corners)
      c = in.place(tilt ? turn(c, s.ringPivot, s.ringAngle) : turn(c, {8, 8, 8}, 0));
    std::array<Vec2f, 4> uvs{};
    for (std::size_t k = 0; k < 4; ++k) uvs[k] = {pixels[k].x / 16, pixels[k].y / 16};
    sink.quad(sink.submesh(key, face), corners, quadNormal(corners), uvs);
  }

  // The ring, face by face (down, up, west, east, north, south).
  void ring(std::string_view hook) const {
    const Vec3f& lo = s.ringMin;
    const Vec3f& hi = s.ringMax;
    quad(hook, "ny",
         {Vec3f{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
         pixelRect(5, 3, 11, 9), true);
    quad(hook, "py",
         {Vec3f{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
         pixelRect(5, 3, 11, 9), true);
    quad(hook, "nx",
         {Vec3f{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}},
         pixelRect(5, 8, 11, 9), true);
    quad(hook, "px",
         {Vec3f{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
         pixelRect(5, 3, 11, 4), true);
    quad(hook, "nz",
         {Vec3f{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
         pixelRect(5, 3, 11, 4), true);
    quad(hook, "pz",
         {Vec3f{hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}},
         pixelRect(5, 8, 11, 9), true);
  }

  // The hole's inner walls, facing into the hole.
  void holeWalls(std::string_view hook) const {
    const float y0 = s.ringMin.y, y1 = s.ringMax.y, zS = s.zS, zN = s.zN;
    quad(hook, "nz", {Vec3f{7.4F, y0, zN}, {7.4F, y1, zN}, {8.6F, y1, zN}, {8.6F, y0, zN}},
         pixelRect(7, 8, 9, 9), true);
    quad(hook, "pz", {Vec3f{8.6F, y0, zS}, {8.6F, y1, zS}, {7.4F, y1, zS}, {7.4F, y0, zS}},
         pixelRect(7, 3, 9, 4), true);
    quad(hook, "px", {Vec3f{7.4F, y0, zS}, {7.4F, y1, zS}, {7.4F, y1, zN}, {7.4F, y0, zN}},
         pixelRect(7, 8, 9, 9), true);
    quad(hook, "nx", {Vec3f{8.6F, y0, zN}, {8.6F, y1, zN}, {8.6F, y1, zS}, {8.6F, y0, zS}},
         pixelRect(7, 3, 9, 4), true);
  }

  // The tripwire, slanted by -22.5 degrees about the x axis through y = 0, z = 0.
  void wire() const {
    const auto slant = [](const Vec3f& p) {
      return Vec3f{p.x, p.y + 0.4142136F * p.z, p.z - 0.4142136F * p.y};
    };
    const float h = s.wire;
    const std::array<Vec3f, 4> corners{slant({7.75F, h, 0}), slant({7.75F, h, 6.7F}),
                                       slant({8.25F, h, 6.7F}), slant({8.25F, h, 0})};
    const std::array<Vec2f, 4> wireUV{Vec2f{16, 6}, Vec2f{0, 6}, Vec2f{0, 8}, Vec2f{16, 8}};
    quad(sink.texturedKey(in.state, "tripwire"), "py", corners, wireUV, false);
  }
};

}  // namespace

void buildTripwireHook(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const bool attached = blockStateValue("attached", in.state) == "true";
  const bool powered = blockStateValue("powered", in.state) == "true";
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const HookState& s = hookStates[(attached ? 2 : 0) + (powered ? 1 : 0)];
  const HookDrawer draw{in, sink, facing, s};
  draw.wood({6, 1, 14}, {10, 9, 16}, {8, 8, 8}, 0, true);
  draw.wood({7.4F, 5.2F, 10}, {8.8F, 6.8F, 14}, {8, 6, 14}, s.stickAngle, !(attached && !powered));
  const std::string_view hook = sink.texturedKey(in.state, "tripwire_hook");
  draw.ring(hook);
  draw.holeWalls(hook);
  if (s.wire >= 0) draw.wire();
}

}  // namespace Tessaria::Shapes
