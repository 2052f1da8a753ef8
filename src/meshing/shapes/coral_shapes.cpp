// Coral fans: thin tilted planes instead of cubes. A wall fan is two planes crossing on a hinge
// two sixteenths from its wall, turned by its facing; a floor fan is four half-planes hinged on
// the block's centre lines and tilted upward like an open cross.
#include <array>
#include <cmath>

#include "core/block_id.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace tessaria::shapes {

namespace {

constexpr float degree = 3.1415925F / 180;

// The point turned about the axis line through `origin` (x: +y toward +z, y: +z toward +x, z: +x
// toward +y); with `rescale` the two offsets across the axis are divided by cos(angle), so a
// tilted plane keeps the full depth it spans.
Vec3f rotateAbout(char axis, bool rescale, const Vec3f& p, const Vec3f& origin, float degrees) {
  const float a = degrees * degree;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float k = rescale ? 1 / c : 1;
  const Vec3f d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
  if (axis == 'x')
    return {p.x, origin.y + (d.y * c - d.z * s) * k, origin.z + (d.y * s + d.z * c) * k};
  if (axis == 'y')
    return {origin.x + (d.x * c + d.z * s) * k, p.y, origin.z + (d.z * c - d.x * s) * k};
  return {origin.x + (d.x * c - d.y * s) * k, origin.y + (d.x * s + d.y * c) * k, p.z};
}

// The texture coordinate of `p` on a floor fan's half-plane: u along z (planes turned about z) or
// x, v along y, each normalised over the quad's four points.
Vec2f tiltCoordinate(char axis, const std::array<Vec3f, 4>& quad, const Vec3f& p) {
  const auto normalised = [&quad](float value, auto get) {
    float low = get(quad[0]), high = low;
    for (const Vec3f& q : quad) low = std::min(low, get(q)), high = std::max(high, get(q));
    return high - low <= 0.0001F ? 0.0F : (value - low) / (high - low);
  };
  const auto x = [](const Vec3f& q) { return q.x; };
  const auto y = [](const Vec3f& q) { return q.y; };
  const auto z = [](const Vec3f& q) { return q.z; };
  return {axis == 'z' ? normalised(p.z, z) : normalised(p.x, x), normalised(p.y, y)};
}

}  // namespace

void buildCoralFan(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool wall = in.name.ends_with("_coral_wall_fan");
  if (wall && appendPartialBlockModel(in, sink, in.state)) return;
  const std::size_t submesh = sink.submesh(in.state);
  const auto emit = [&](const std::array<Vec3f, 4>& sixteenths, const std::array<Vec2f, 4>& uvs) {
    std::array<Vec3f, 4> placed{};
    for (std::size_t k = 0; k < 4; ++k)
      placed[k] = in.place({sixteenths[k].x / 16, sixteenths[k].y / 16, sixteenths[k].z / 16});
    sink.quad(submesh, placed, quadNormal(placed), uvs);
  };
  if (wall) {
    const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
    const float turn = facing == "east"    ? -90.0F
                       : facing == "south" ? 180.0F
                       : facing == "west"  ? 90.0F
                                           : 0.0F;
    constexpr std::array<Vec3f, 4> base{Vec3f{0, 8, 0}, Vec3f{0, 8, 16}, Vec3f{16, 8, 16},
                                        Vec3f{16, 8, 0}};
    constexpr std::array<Vec2f, 4> uvs{Vec2f{0, 1}, Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}};
    for (const float tilt : {22.5F, -22.5F}) {
      std::array<Vec3f, 4> quad{};
      for (std::size_t k = 0; k < 4; ++k) {
        quad[k] = rotateAbout('x', true, base[k], {8, 8, 14}, tilt);
        if (turn != 0) quad[k] = rotateAbout('y', false, quad[k], {8, 8, 8}, turn);
      }
      emit(quad, uvs);
    }
    return;
  }
  struct Half {
    std::array<Vec3f, 4> points;
    char axis;
    float angle;
  };
  constexpr std::array<Half, 4> halves{{
      {{Vec3f{8, 0, 0}, Vec3f{8, 0, 16}, Vec3f{16, 0, 16}, Vec3f{16, 0, 0}}, 'z', 22.5F},
      {{Vec3f{0, 0, 0}, Vec3f{0, 0, 16}, Vec3f{8, 0, 16}, Vec3f{8, 0, 0}}, 'z', -22.5F},
      {{Vec3f{0, 0, 8}, Vec3f{0, 0, 16}, Vec3f{16, 0, 16}, Vec3f{16, 0, 8}}, 'x', -22.5F},
      {{Vec3f{0, 0, 0}, Vec3f{0, 0, 8}, Vec3f{16, 0, 8}, Vec3f{16, 0, 0}}, 'x', 22.5F},
  }};
  for (const Half& half : halves) {
    std::array<Vec3f, 4> quad{};
    for (std::size_t k = 0; k < 4; ++k)
      quad[k] = rotateAbout(half.axis, false, half.points[k], {8, 0, 8}, half.angle);
    std::array<Vec2f, 4> uvs{};
    for (std::size_t k = 0; k < 4; ++k) uvs[k] = tiltCoordinate(half.axis, quad, quad[k]);
    emit(quad, uvs);
  }
}

}  // namespace tessaria::shapes
