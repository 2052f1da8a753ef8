// Where the water around a copper golem statue gives way: for each pose and facing, the turned
// boxes of the statue's parts in its own cell and in each neighbouring cell they reach into.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "meshing/shapes/water_cut.hpp"

namespace Tessaria::Shapes {

struct StatueWaterCell {
  // From the statue's cell.
  V3i offset;
  // By pose + "/" + facing ("standing/east"): the parts inside that cell, in sixteenths of its
  // own frame.
  std::map<std::string, std::vector<OrientedBox>, std::less<>> boxes;
};

// Ordered by offset (x, then y, then z); built once from the golem poses of the sculpture table
// (every group of six faces is one box); empty when the table has no golem poses.
const std::vector<StatueWaterCell>& statueWaterTable();

// The same from a sculpture table of one's own.
std::vector<StatueWaterCell> buildStatueWaterTable(
    const std::map<std::string, std::vector<std::array<Vec3f, 4>>, std::less<>>& models);

}  // namespace Tessaria::Shapes
