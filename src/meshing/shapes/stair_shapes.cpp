// Stairs: a fixed set of quads per facing, half and shape, picked from the stair quad table, so
// nothing is turned while drawing.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/block_id.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/plate_emitter.hpp"
#include "meshing/shapes/quad_tables.hpp"

namespace Tessaria::Shapes {

namespace {

// Gives back value only on an exact, case-sensitive match; a missing or unknown value falls back
// to the first entry, so the order of each list sets the default. The returned view owns nothing
// and points into the caller's state text or a literal.
std::string_view oneOf(std::optional<std::string_view> value,
                       std::initializer_list<std::string_view> allowed) {
  if (value && std::find(allowed.begin(), allowed.end(), *value) != allowed.end()) return *value;
  return *allowed.begin();
}

}  // namespace

std::string stairVariantKey(std::string_view state) {
  const std::string_view facing =
      oneOf(blockStateValue("facing", state), {"north", "east", "south", "west"});
  // A missing half compares unequal to "top", so it ends up as bottom, as does "Top".
  const std::string_view half = blockStateValue("half", state) == "top" ? "top" : "bottom";
  const std::string_view shape =
      oneOf(blockStateValue("shape", state),
            {"straight", "inner_left", "inner_right", "outer_left", "outer_right"});
  return "facing=" + std::string(facing) + ",half=" + std::string(half) +
         ",shape=" + std::string(shape);
}

void buildStairs(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::vector<StairQuad>& quads = stairQuadTable();
  const QuadVariantTable& variants = stairVariantTable();
  const auto variant = variants.find(stairVariantKey(in.state));
  // A variant absent from the table draws nothing.
  if (variant == variants.end()) return;
  for (const std::uint16_t index : variant->second) {
    // Skips an index past the end of the quad table, so the remaining quads still draw.
    if (index >= quads.size()) continue;
    const StairQuad& quad = quads[index];
    // The submesh follows the quad's material face while the normal comes from its corners, so the
    // two may point different ways, as on top halves.
    sink.quad(sink.submesh(in.state, quad.materialFace),
              {in.place(quad.points[0]), in.place(quad.points[1]), in.place(quad.points[2]),
               in.place(quad.points[3])},
              quadNormal(quad.points), quad.uvs);
  }
}

}  // namespace Tessaria::Shapes
