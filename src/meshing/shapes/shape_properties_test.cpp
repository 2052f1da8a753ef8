// Properties every built kind keeps over many states and neighbourhoods: vertices inside the
// cell, finite numbers, no triangle without area, and windings that agree with the normals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace tessaria::shapes {
namespace {

std::vector<std::string> statesToDraw() {
  std::vector<std::string> states{"minecraft:glass",
                                  "minecraft:water",
                                  "minecraft:red_stained_glass",
                                  "minecraft:oak_leaves[waterlogged=true]",
                                  "minecraft:barrier",
                                  "minecraft:structure_void",
                                  "minecraft:light[level=3,waterlogged=true]",
                                  "minecraft:dandelion",
                                  "minecraft:oak_sapling",
                                  "minecraft:short_grass",
                                  "minecraft:kelp",
                                  "minecraft:seagrass",
                                  "minecraft:torch",
                                  "minecraft:twisting_vines_plant",
                                  "minecraft:pale_hanging_moss[tip=false]",
                                  "minecraft:cobweb",
                                  "minecraft:cactus_flower",
                                  "minecraft:fire[age=3]",
                                  "minecraft:soul_fire",
                                  "minecraft:frogspawn",
                                  "minecraft:dragon_egg",
                                  "minecraft:turtle_egg[eggs=2]",
                                  "minecraft:sniffer_egg",
                                  "minecraft:daylight_detector",
                                  "minecraft:brewing_stand",
                                  "minecraft:end_portal",
                                  "minecraft:end_gateway",
                                  "minecraft:poplar_wall_sign[facing=north]",
                                  "minecraft:poplar_hanging_sign",
                                  "minecraft:mangrove_propagule",
                                  "minecraft:mangrove_propagule[age=2,hanging=true]",
                                  "minecraft:mangrove_propagule[age=4,hanging=true]",
                                  "minecraft:leaf_litter[facing=west,segment_amount=3]",
                                  "minecraft:pink_petals[facing=south,flower_amount=4]",
                                  "minecraft:wildflowers[facing=east,flower_amount=2]",
                                  "minecraft:flower_pot",
                                  "minecraft:potted_allium",
                                  "minecraft:bubble_column",
                                  "minecraft:copper_grate[waterlogged=true]",
                                  "minecraft:waxed_copper_grate[waterlogged=false]"};
  for (const char* facing : {"north", "east", "south", "west", "up", "down", "sideways"}) {
    states.push_back(std::string("minecraft:end_rod[facing=") + facing + "]");
    for (const char* book : {"true", "false"})
      states.push_back(std::string("minecraft:lectern[facing=") + facing + ",has_book=" + book +
                       "]");
    for (const char* wet : {"true", "false"})
      states.push_back(std::string("minecraft:decorated_pot[facing=") + facing +
                       ",preview_bedrock_pot_sherds=minecraft:skull_pottery_sherd/"
                       "minecraft:flow_pottery_sherd/minecraft:brick/"
                       "minecraft:snort_pottery_sherd,waterlogged=" +
                       wet + "]");
    for (const char* face : {"floor", "wall", "ceiling"})
      states.push_back(std::string("minecraft:grindstone[face=") + face + ",facing=" + facing +
                       "]");
    for (const char* wet : {"true", "false"})
      states.push_back(std::string("minecraft:ladder[facing=") + facing + ",waterlogged=" + wet +
                       "]");
  }
  for (const char* bottom : {"true", "false"})
    for (const char* wet : {"true", "false"})
      states.push_back(std::string("minecraft:scaffolding[bottom=") + bottom +
                       ",distance=0,waterlogged=" + wet + "]");
  for (int n = 0; n <= 5; ++n)
    for (const char* wet : {"true", "false"})
      states.push_back("minecraft:sea_pickle[pickles=" + std::to_string(n) + ",waterlogged=" + wet +
                       "]");
  const std::array<const char*, 6> sides{"north", "east", "south", "west", "up", "down"};
  for (int bits = 0; bits < 64; ++bits) {
    std::string vine = "minecraft:vine[";
    std::string lichen = "minecraft:glow_lichen[";
    std::string redstone = "minecraft:redstone_wire[";
    std::string tripwire = "minecraft:tripwire[";
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const bool on = (bits >> i) & 1;
      if (i > 0) {
        vine += ',';
        lichen += ',';
      }
      vine += std::string(sides[i]) + "=" + (on ? "true" : "false");
      lichen += std::string(sides[i]) + "=" + (on ? "true" : "false");
      if (i < 4) {
        if (i > 0) {
          redstone += ',';
          tripwire += ',';
        }
        redstone += std::string(sides[i]) + "=" + (on ? "side" : "none");
        tripwire += std::string(sides[i]) + "=" + (on ? "true" : "false");
      }
    }
    states.push_back(vine + "]");
    states.push_back(lichen + ",waterlogged=false]");
    if (bits < 16) {
      states.push_back(redstone + "]");
      states.push_back(tripwire + "]");
    }
  }
  for (int level = 0; level < 16; ++level) {
    states.push_back("minecraft:water[level=" + std::to_string(level) + "]");
    states.push_back("minecraft:lava[level=" + std::to_string(level) + "]");
  }
  return states;
}

// Neighbours of every sort the builders look at.
const std::vector<std::string> neighbourPool{"minecraft:water",
                                             "minecraft:water[level=1]",
                                             "minecraft:water[level=7]",
                                             "minecraft:lava",
                                             "minecraft:stone",
                                             "minecraft:glass",
                                             "minecraft:oak_leaves",
                                             "minecraft:oak_slab[type=double,waterlogged=true]",
                                             "minecraft:oak_stairs[waterlogged=true]",
                                             "minecraft:oak_shelf[facing=east]",
                                             "minecraft:decorated_pot",
                                             "minecraft:oak_sign[rotation=0,waterlogged=true]",
                                             "minecraft:copper_grate",
                                             "minecraft:redstone_wire",
                                             "minecraft:tripwire",
                                             "minecraft:acacia_planks",
                                             "minecraft:air",
                                             "minecraft:dandelion"};

double lengthOf(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// How far above its cell a block reaches, in block units: the decorated pot's neck and lip, and
// the lectern's sloping top, which lean out of the cell as in the game.
float heightAllowed(std::string_view state) {
  if (state.starts_with("minecraft:decorated_pot")) return 19.9F / 16;
  if (state.starts_with("minecraft:lectern")) return 1.16F;
  return 1;
}

TEST(ShapeProperties, EveryBuiltKindStaysInItsCellFiniteAndWoundOutward) {
  const std::vector<std::string> states = statesToDraw();
  std::set<int> covered;
  for (const std::string& state : states) covered.insert(renderKindNumber(renderKind(state)));
  for (int kind = 0; kind < 100; ++kind) {
    if (kind == 17 || kind == 80) continue;
    if (!shapeRoute(static_cast<RenderKind>(kind)).standIn) {
      EXPECT_TRUE(covered.contains(kind)) << "no state of kind " << kind;
    }
  }

  std::mt19937 random(20261219);
  std::uniform_int_distribution<std::size_t> pick(0, neighbourPool.size());
  const V3i cell{-3, 5, 7};
  constexpr float scale = 0.5F;
  for (const std::string& state : states)
    for (int round = 0; round < 6; ++round) {
      StateMap around;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            const std::size_t n = pick(random);
            if (n < neighbourPool.size() && round > 0)
              around[{cell.x + dx, cell.y + dy, cell.z + dz}] = neighbourPool[n];
          }
      const MeshData mesh = test::drawBlock(state, around, cell, scale);
      ASSERT_EQ(mesh.normals.size(), mesh.positions.size()) << state;
      ASSERT_EQ(mesh.uvs.size(), mesh.positions.size()) << state;
      for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3f p = mesh.positions[i];
        const Vec3f n = mesh.normals[i];
        const Vec2f t = mesh.uvs[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << state;
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << state;
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y)) << state;
        constexpr float slack = 1e-4F;
        const float top = heightAllowed(state);
        EXPECT_TRUE(p.x / scale >= cell.x - slack && p.x / scale <= cell.x + 1 + slack &&
                    p.y / scale >= cell.y - slack && p.y / scale <= cell.y + top + slack &&
                    p.z / scale >= cell.z - slack && p.z / scale <= cell.z + 1 + slack)
            << state << " vertex " << p.x / scale << " " << p.y / scale << " " << p.z / scale;
      }
      for (const auto& submesh : mesh.submeshes) {
        ASSERT_EQ(submesh.indices.size() % 3, 0U) << state;
        for (std::size_t k = 0; k < submesh.indices.size(); k += 3) {
          const Vec3f a = mesh.positions[submesh.indices[k]];
          const Vec3f b = mesh.positions[submesh.indices[k + 1]];
          const Vec3f c = mesh.positions[submesh.indices[k + 2]];
          const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
          const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
          const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
          const double area = lengthOf(cx, cy, cz);
          EXPECT_GT(area, 0) << state << " " << submesh.materialKey << " " << a.x << "," << a.y
                             << "," << a.z << " " << b.x << "," << b.y << "," << b.z << " " << c.x
                             << "," << c.y << "," << c.z;
          if (area <= 0) continue;
          const Vec3f n = mesh.normals[submesh.indices[k]];
          const double agreement = (cx * n.x + cy * n.y + cz * n.z) / area;
          EXPECT_GT(agreement, 0.5) << state << " " << submesh.materialKey;
        }
      }
    }
}

}  // namespace
}  // namespace tessaria::shapes
