/*
 * Turns the box-shaped parts of the golem poses into a table of the cells they reach, each with
 * its boxes by pose and facing. Every part is turned to the four facings, fitted with one oriented
 * box, and filed under each cell its bounds touch, with the centre shifted into that cell's frame.
 * The shared table runs the sculpture faces through the same builder that callers can feed with
 * their own models.
 */
#include "meshing/shapes/statue_water.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "meshing/core/preview_block_tables.hpp"

namespace Tessaria::Shapes {

std::vector<StatueWaterCell> buildStatueWaterTable(
    const std::map<std::string, std::vector<std::array<Vec3f, 4>>, std::less<>>& models) {
  static constexpr std::array<std::string_view, 4> facings{"north", "east", "south", "west"};
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, StatueWaterCell> cells;
  for (const auto& [name, faces] : models) {
    // Six faces make one box, so a pose with an incomplete group is dropped whole.
    if (!name.starts_with("golem_") || faces.size() % 6 != 0) continue;
    const std::string pose = name.substr(6);
    for (int k = 0; k < 4; ++k) {
      const std::string key = pose + "/" + std::string(facings[static_cast<std::size_t>(k)]);
      for (std::size_t group = 0; group < faces.size(); group += 6) {
        std::vector<Vec3f> points;
        for (std::size_t f = group; f < group + 6; ++f)
          for (Vec3f p : faces[f]) {
            // Each turn maps (x, z) to (-z, x), taking north (0, -1) to east (1, 0), so k matches
            // the order of facings. It must come before the shift by 8, as it turns about the
            // origin.
            for (int turn = 0; turn < k; ++turn) p = {-p.z, p.y, p.x};
            points.push_back({16 * p.x + 8, 16 * p.y, 16 * p.z + 8});
          }
        const OrientedBox box = polygonFrame(points);
        std::array<std::int64_t, 3> from{};
        std::array<std::int64_t, 3> to{};
        // The cells the part reaches into, per axis from floor(min / 16) up to ceil(max / 16).
        for (std::size_t axis = 0; axis < 3; ++axis) {
          const auto along = [axis](const Vec3f& p) {
            return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
          };
          float lo = along(points[0]);
          float hi = lo;
          for (const Vec3f& p : points) {
            lo = std::min(lo, along(p));
            hi = std::max(hi, along(p));
          }
          from[axis] = static_cast<std::int64_t>(std::floor(lo / 16));
          // The upper end is exclusive: a part from 0 to 20 gives floor(0) = 0 and ceil(1.25) = 2,
          // so cells 0 and 1, while one ending exactly at 16 stays out of cell 1.
          to[axis] = static_cast<std::int64_t>(std::ceil(hi / 16));
        }
        for (std::int64_t y = from[1]; y < to[1]; ++y)
          for (std::int64_t z = from[2]; z < to[2]; ++z)
            for (std::int64_t x = from[0]; x < to[0]; ++x) {
              // The first part to reach a cell creates its entry, and the tuple key keeps the
              // cells sorted by x, y, z.
              StatueWaterCell& cell = cells[{x, y, z}];
              cell.offset = {x, y, z};
              OrientedBox moved = box;
              // Only the centre moves; a body centred at height 10 sits at -6 in the cell above.
              moved.center = {box.center.x - 16 * static_cast<float>(x),
                              box.center.y - 16 * static_cast<float>(y),
                              box.center.z - 16 * static_cast<float>(z)};
              cell.boxes[key].push_back(moved);
            }
      }
    }
  }
  std::vector<StatueWaterCell> table;
  for (auto& [offset, cell] : cells) table.push_back(std::move(cell));
  return table;
}

const std::vector<StatueWaterCell>& statueWaterTable() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<StatueWaterCell> table = [] {
    std::map<std::string, std::vector<std::array<Vec3f, 4>>, std::less<>> models;
    for (const auto& [name, faces] : Meshing::PreviewSculptureGeometry::sculptureFaces()) {
      auto& corners = models[name];
      for (const auto& face : faces) corners.push_back(face.p);
    }
    return buildStatueWaterTable(models);
  }();
  return table;
}

}  // namespace Tessaria::Shapes
