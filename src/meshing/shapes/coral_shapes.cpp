// Coral fans: thin tilted planes instead of cubes. A wall fan is two planes crossing on a hinge
// two sixteenths from its wall, turned by its facing; a floor fan is four half-planes hinged on
// the block's centre lines and tilted upward like an open cross.
#include <array>
#include <cmath>
#include <string_view>

#include "core/block_id.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

// Only wall fans are offered to appendPartialBlockModel, and the planes below are their fallback
// when it returns false. Floor fans are built here in every case.
void buildCoralFan(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool wall = in.name.ends_with("_coral_wall_fan");
  if (wall && appendPartialBlockModel(in, sink, in.state)) return;
  const std::size_t submesh = sink.submesh(in.state);
  // Takes corners in sixteenths of the cell. The normal is computed from the placed corners, so a
  // caller controls it purely through corner order.
  const auto emit = [&](const std::array<Vec3f, 4>& sixteenths, const std::array<Vec2f, 4>& uvs) {
    std::array<Vec3f, 4> placed{};
    for (std::size_t k = 0; k < 4; ++k)
      placed[k] = in.place({sixteenths[k].x / 16, sixteenths[k].y / 16, sixteenths[k].z / 16});
    appendTwoSidedQuad(sink, submesh, placed, quadNormal(placed), uvs);
  };
  if (wall) {
    const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
    // The planes are laid out for north, with the hinge at z = 14. A missing facing, or one such
    // as "up", gets no turn and is drawn like north.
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
        // With true the tilted plane still spans z 0 to 16: its edge at z = 0 goes to 8 ± 14·tan
        // 22.5°, which is 13.799 or 2.201.
        quad[k] = rotatePointForCoralFan("x", true, base[k], {8, 8, 14}, tilt);
        // Must come after the tilt, whose hinge is given in the unturned north layout.
        if (turn != 0) quad[k] = rotatePointForCoralFan("y", false, quad[k], {8, 8, 8}, turn);
      }
      emit(quad, uvs);
    }
    return;
  }
  struct Half {
    std::array<Vec3f, 4> points;
    std::string_view axis;
    float angle;
  };
  // Opposite signs within each pair make both outer edges rise, to 8·sin 22.5° = 3.061 sixteenths.
  constexpr std::array<Half, 4> halves{{
      {{Vec3f{8, 0, 0}, Vec3f{8, 0, 16}, Vec3f{16, 0, 16}, Vec3f{16, 0, 0}}, "z", 22.5F},
      {{Vec3f{0, 0, 0}, Vec3f{0, 0, 16}, Vec3f{8, 0, 16}, Vec3f{8, 0, 0}}, "z", -22.5F},
      {{Vec3f{0, 0, 8}, Vec3f{0, 0, 16}, Vec3f{16, 0, 16}, Vec3f{16, 0, 8}}, "x", -22.5F},
      {{Vec3f{0, 0, 0}, Vec3f{0, 0, 8}, Vec3f{16, 0, 8}, Vec3f{16, 0, 0}}, "x", 22.5F},
  }};
  for (const Half& half : halves) {
    std::array<Vec3f, 4> quad{};
    for (std::size_t k = 0; k < 4; ++k)
      quad[k] = rotatePointForCoralFan(half.axis, false, half.points[k], {8, 0, 8}, half.angle);
    std::array<Vec2f, 4> uvs{};
    // Needs the whole rotated quad for its bounds, hence a second loop.
    for (std::size_t k = 0; k < 4; ++k) uvs[k] = quadBoundsUV(half.axis, quad, quad[k]);
    emit(quad, uvs);
  }
}

}  // namespace Tessaria::Shapes
