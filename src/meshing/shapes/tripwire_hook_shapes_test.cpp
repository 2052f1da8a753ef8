#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

std::size_t wireQuads(const MeshData& mesh) {
  const auto quads = quadsOf(mesh);
  return static_cast<std::size_t>(std::count_if(quads.begin(), quads.end(), [](const auto& q) {
    return q.key.find("preview_texture=tripwire]|py") != std::string::npos;
  }));
}

TEST(TripwireHooks, WireStickAndTurn) {
  struct Case {
    std::string state;
    std::size_t wires;
    float wireHeight;  // sixteenths, at the wire's near end
  };
  for (const Case& c : {Case{"minecraft:tripwire_hook", 0, 0},
                        Case{"minecraft:tripwire_hook[attached=false,powered=true]", 0, 0},
                        Case{"minecraft:tripwire_hook[attached=true,powered=false]", 1, 1.5F},
                        Case{"minecraft:tripwire_hook[attached=true,powered=true]", 1, 0.5F}}) {
    const MeshData mesh = drawBlock(c.state);
    EXPECT_EQ(wireQuads(mesh), c.wires) << c.state;
    for (const auto& quad : quadsOf(mesh)) {
      if (quad.key.find("preview_texture=tripwire]") == std::string::npos) continue;
      EXPECT_NEAR(quad.corners[0].y * 16, c.wireHeight, 1e-4) << c.state;
    }
  }
  // Attached and unpowered: the stick's end against the base is left out (one face fewer).
  EXPECT_EQ(drawBlock("minecraft:tripwire_hook[attached=true,powered=false]").positions.size() + 4,
            drawBlock("minecraft:tripwire_hook[attached=true,powered=true]").positions.size());
  // Facing east the base plate lies against the west edge; the ring keeps its unturned names.
  const MeshData east = drawBlock("minecraft:tripwire_hook[facing=east]");
  float low = 1;
  for (const auto& quad : quadsOf(east))
    if (quad.key.find("tessaria_fence_oak") != std::string::npos)
      for (const Vec3f& p : quad.corners) low = std::min(low, p.x);
  EXPECT_NEAR(low, 0, 1e-5);
  EXPECT_EQ(drawBlock("minecraft:tripwire_hook[facing=up]").positions,
            drawBlock("minecraft:tripwire_hook").positions);
}

}  // namespace
}  // namespace Tessaria
