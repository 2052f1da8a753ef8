// The roof pass: six builders over a plan whose footprint is one full rectangle without massing
// layers, and a flat and a sloped builder over the cells of the top floor for every other plan.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "generator/building_passes.hpp"

namespace Tessaria::BuildingCompiler {
namespace {

using RoofType = RoofPlan::RoofType;

// Geometry shared by the rectangular builders. Cells run from -o to X and from -o to Z, both ends
// included, rb is the lowest roof row and b the row above it. A width of 10 with overhang 1 gives
// X = 10, so twelve columns from -1 to 10.
struct RectRoof {
  std::int64_t W, D, o, X, Z, rb, b, rise;
};

RectRoof rectRoof(const CompileState& s) {
  const BuildingPlan& p = s.plan;
  RectRoof r{};
  r.W = p.footprint.width;
  r.D = p.footprint.depth;
  // A negative overhang counts as none, so the roof never ends up smaller than the footprint.
  r.o = p.roof.overhang < 1 ? 0 : p.roof.overhang;
  r.X = r.W - 1 + r.o;
  r.Z = r.D - 1 + r.o;
  r.rb = roofBaseY(p.floors);
  r.b = r.rb + 1;
  // At least 1, because pyramid divides the peak height by it.
  r.rise = p.roof.slopeRise >= 2 ? p.roof.slopeRise : 1;
  return r;
}

// Lays the slab in row rb and a rim of trim one row higher. The two loops both write the four
// corners, with the same block.
void flatRect(CompileState& s, const RectRoof& r) {
  const MaterialPalette& m = s.plan.materials;
  s.grid.fill({-r.o, r.rb, -r.o}, {r.X, r.rb, r.Z}, m.roof);
  const std::int64_t y = r.rb + 1;
  for (std::int64_t x = -r.o; x <= r.X; ++x) {
    s.grid.setBlock({x, y, -r.o}, m.trim);
    s.grid.setBlock({x, y, r.Z}, m.trim);
  }
  for (std::int64_t z = -r.o; z <= r.Z; ++z) {
    s.grid.setBlock({-r.o, y, z}, m.trim);
    s.grid.setBlock({r.X, y, z}, m.trim);
  }
}

// Stacks full layers that lose one cell on both slopes per level and keep the overhang at every
// level. It reads neither slopeRise nor peakHeight, so the height follows from the span alone. A
// width of 7 with overhang 1 covers -1 to 7 at the bottom and 2 to 4 at level 3.
void gable(CompileState& s, const RectRoof& r) {
  const BlockID& roof = s.plan.materials.roof;
  if (s.plan.roof.ridgeAxis == RoofPlan::RidgeAxis::z) {
    for (std::int64_t i = 0; i <= r.W / 2; ++i) {
      // Stops an even span from crossing over: width 8 runs i up to 4, where the right end 3 lies
      // left of 4, so level 3 is the last one written.
      if (r.W - 1 - i >= i)
        s.grid.fill({i - r.o, r.b + i, -r.o}, {r.W - 1 - i + r.o, r.b + i, r.Z}, roof);
    }
  } else {
    for (std::int64_t i = 0; i <= r.D / 2; ++i) {
      if (r.D - 1 - i >= i)
        s.grid.fill({-r.o, r.b + i, i - r.o}, {r.X, r.b + i, r.D - 1 - i + r.o}, roof);
    }
  }
}

void shed(CompileState& s, const RectRoof& r) {
  const BlockID& roof = s.plan.materials.roof;
  const DoorPlan::Side high = s.plan.roof.highSide;
  if (s.plan.roof.ridgeAxis == RoofPlan::RidgeAxis::z) {
    // X + o is the distance from the first column to the last, so there is one layer per column:
    // twelve layers for width 10 and overhang 1.
    for (std::int64_t i = 0; i <= r.X + r.o; ++i) {
      const std::int64_t y = r.b + i * r.rise;
      if (high == DoorPlan::Side::east) {
        s.grid.fill({r.X - i, y, -r.o}, {r.X, y, r.Z}, roof);
      } else {
        // Any side other than east lands here, also north or south, since the ridge axis and the
        // high side are set independently.
        s.grid.fill({-r.o, y, -r.o}, {-r.o + i, y, r.Z}, roof);
      }
    }
  } else {
    for (std::int64_t i = 0; i <= r.Z + r.o; ++i) {
      const std::int64_t y = r.b + i * r.rise;
      if (high == DoorPlan::Side::north) {
        s.grid.fill({-r.o, y, r.Z - i}, {r.X, y, r.Z}, roof);
      } else {
        s.grid.fill({-r.o, y, -r.o}, {r.X, y, -r.o + i}, roof);
      }
    }
  }
}

void pyramid(CompileState& s, const RectRoof& r) {
  // Half of the shorter side including the overhang. With X = 10 and o = 1 this is 11 / 2 = 5, and
  // level 5 still covers the two columns 4 and 5.
  const std::int64_t levels = std::max<std::int64_t>(std::min((r.X + r.o) / 2, (r.Z + r.o) / 2), 0);
  const std::int64_t peak = s.plan.roof.peakHeight;
  // peakHeight counts blocks while n counts steps, hence the division: peak 7 with rise 2 allows 3
  // steps, the last one 6 blocks above b. A peak of 0 or less leaves the height to the footprint.
  const std::int64_t n = peak > 0 ? std::min(peak / r.rise, levels) : levels;
  for (std::int64_t i = 0; i <= n; ++i) {
    if (-r.o + i <= r.X - i && -r.o + i <= r.Z - i) {
      const std::int64_t y = r.b + i * r.rise;
      s.grid.fill({-r.o + i, y, -r.o + i}, {r.X - i, y, r.Z - i}, s.plan.materials.roof);
    }
  }
}

// Builds a half circle across the ridge, layer by layer. Level i is scaled to a height h between 0
// and the radius, and e is the half width of the circle there, so a given peak height squashes or
// stretches the arc without changing its span.
void barrel(CompileState& s, const RectRoof& r) {
  const bool ridgeZ = s.plan.roof.ridgeAxis == RoofPlan::RidgeAxis::z;
  const std::int64_t span = ridgeZ ? r.W + 2 * r.o : r.D + 2 * r.o;
  const double radius = static_cast<double>(span - 1) / 2;
  // The overhang is equal on both sides and so leaves the centre alone.
  const double centre = static_cast<double>((ridgeZ ? r.W : r.D) - 1) / 2;
  const std::int64_t peak = s.plan.roof.peakHeight;
  // Ends up above zero in both cases, which the division by g below relies on.
  const std::int64_t g =
      peak > 0 ? peak : std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(radius)), 2);
  for (std::int64_t i = 0; i <= g; ++i) {
    const double h = static_cast<double>(i) / static_cast<double>(g) * radius;
    const double e = std::sqrt(std::max(radius * radius - h * h, 0.0));
    // Rounding outward keeps the layer symmetric when the centre lies between two cells: width 10
    // has its centre at 4.5, so the top layer with e = 0 covers 4 and 5.
    const auto from = static_cast<std::int64_t>(std::floor(centre - e));
    const auto to = static_cast<std::int64_t>(std::ceil(centre + e));
    const std::int64_t y = r.b + i;
    if (ridgeZ) {
      s.grid.fill({from, y, -r.o}, {to, y, r.Z}, s.plan.materials.roof);
    } else {
      s.grid.fill({-r.o, y, from}, {r.X, y, to}, s.plan.materials.roof);
    }
  }
}

// Maps t, 0 at the edge and 1 at the middle, to a share of the full height. Mode 1 is a quarter
// circle, mode 2 a straight line, the rest an exponential that needs k = exp(u) - 1 to reach 1 at
// t = 1. For t = 0.5 and u = 4 the three give about 0.87, 0.5 and 0.12.
double profileValue(int mode, double t, double u, double k) {
  switch (mode) {
    case 1:
      return std::sqrt(std::max(1 - (1 - t) * (1 - t), 0.0));
    case 2:
      return t;
    default:
      return k > 0 ? (std::exp(u * t) - 1) / k : t;
  }
}

// Derives each column's height from its distance to the centre, measured against half the shorter
// side. Columns beyond that radius, such as the corners, get t = 0 and still receive one block, so
// the roof has no holes.
void curvedRect(CompileState& s, const RectRoof& r, int mode) {
  double radius = static_cast<double>(std::min(r.W + 2 * r.o, r.D + 2 * r.o)) / 2;
  const std::int64_t peak = s.plan.roof.peakHeight;
  std::int64_t g = 0;
  // Happens for a side of one cell without overhang, where half the side is 0.5.
  if (radius < 1) {
    radius = 1;
    g = peak > 0 ? peak : 3;
  } else {
    g = peak > 0 ? peak : std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(radius)), 3);
  }
  const double cx = static_cast<double>(r.W - 1) / 2, cz = static_cast<double>(r.D - 1) / 2;
  // A curve of 0 would make k zero; the floor of 0.01 keeps the exponential usable.
  const double u = std::max(s.plan.roof.curve, 0.01);
  const double k = std::exp(u) - 1;
  // Each column is written from the bottom up to its height: the same cells as writing level by
  // level over the whole box.
  for (std::int64_t x = -r.o; x <= r.X; ++x) {
    for (std::int64_t z = -r.o; z <= r.Z; ++z) {
      const double dx = static_cast<double>(x) - cx, dz = static_cast<double>(z) - cz;
      const double t = std::clamp(1 - std::sqrt(dx * dx + dz * dz) / radius, 0.0, 1.0);
      const double value = std::clamp(profileValue(mode, t, u, k), 0.0, 1.0);
      const auto height = static_cast<std::int64_t>(std::floor(static_cast<double>(g) * value));
      for (std::int64_t j = 0; j <= std::min(height, g); ++j) {
        s.grid.setBlock({x, r.b + j, z}, s.plan.materials.roof);
      }
    }
  }
}

// Adds one ring of cells per step, through the four direct neighbours, so corners grow as a
// diamond: one cell becomes 5 after one step and 13 after two.
ColumnSet grownCells(const ColumnSet& cells, std::int64_t steps) {
  ColumnSet grown = cells;
  std::vector<V2i> frontier(cells.begin(), cells.end());
  for (std::int64_t step = 0; step < steps; ++step) {
    std::vector<V2i> added;
    for (const V2i& c : frontier) {
      for (const V2i& n :
           {V2i{c.x + 1, c.z}, V2i{c.x - 1, c.z}, V2i{c.x, c.z + 1}, V2i{c.x, c.z - 1}}) {
        // Only cells that were new to the set go into the next frontier, so no cell is expanded
        // twice.
        if (grown.insert(n).second) added.push_back(n);
      }
    }
    frontier = std::move(added);
  }
  return grown;
}

void flatFree(CompileState& s, const ColumnSet& grown, std::int64_t rb) {
  const MaterialPalette& m = s.plan.materials;
  for (const V2i& c : grown) s.grid.setBlock({c.x, rb, c.z}, m.roof);
  for (const V2i& c : perimeterCells(grown)) s.grid.setBlock({c.x, rb + 1, c.z}, m.trim);
}

void slopedFree(CompileState& s, const ColumnSet& grown, std::int64_t rb, int profile) {
  const RoofPlan& roof = s.plan.roof;
  // Inset distances: 0 on the perimeter, then a breadth-first walk inward.
  std::map<V2i, std::int64_t, ColumnLess> inset;
  std::deque<V2i> queue;
  for (const V2i& c : perimeterCells(grown)) {
    inset.emplace(c, 0);
    queue.push_back(c);
  }
  std::int64_t deepest = 0;
  while (!queue.empty()) {
    const V2i c = queue.front();
    queue.pop_front();
    // A queued cell has its distance stored already, so the lookup inserts nothing.
    const std::int64_t next = inset[c] + 1;
    for (const V2i& n :
         {V2i{c.x + 1, c.z}, V2i{c.x - 1, c.z}, V2i{c.x, c.z + 1}, V2i{c.x, c.z - 1}}) {
      // emplace keeps an existing distance, and the first arrival in a breadth-first walk is the
      // shortest one.
      if (grown.contains(n) && inset.emplace(n, next).second) {
        deepest = std::max(deepest, next);
        queue.push_back(n);
      }
    }
  }
  // A shape made of perimeter alone has deepest 0; the minimum of 1 keeps the division for w
  // valid.
  const std::int64_t depth = deepest < 2 ? 1 : deepest;
  const std::int64_t rise = roof.slopeRise >= 2 ? roof.slopeRise : 1;
  const std::int64_t levels = roof.peakHeight > 0 ? roof.peakHeight : depth * rise;
  const double u = std::max(roof.curve, 0.01);
  const double k = std::exp(u) - 1;
  for (const V2i& c : grown) {
    const auto found = inset.find(c);
    const std::int64_t v = found == inset.end() ? 0 : found->second;
    const double w = static_cast<double>(v) / static_cast<double>(depth);
    std::int64_t height = 0;
    if (profile == 0) {
      // Steps up by rise per ring until the peak cuts it off: rise 2 and peak 5 give 0, 2, 4, 5, 5
      // from the edge inward.
      height = std::min(v * rise, levels);
    } else {
      const int mode = profile == 1 ? 1 : profile == 2 ? 2 : 3;
      const double value = std::clamp(profileValue(mode, w, u, k), 0.0, 1.0);
      height = static_cast<std::int64_t>(std::floor(value * static_cast<double>(levels)));
    }
    for (std::int64_t j = 0; j <= std::min(height, levels); ++j) {
      s.grid.setBlock({c.x, rb + 1 + j, c.z}, s.plan.materials.roof);
    }
  }
}

}  // namespace

// Chooses the builder. The cell-based branch reads the cells of the floors from the state, so
// those must be filled in before this runs.
void buildRoof(CompileState& s) {
  const BuildingPlan& plan = s.plan;
  const RoofType type = plan.roof.type;
  if (plan.massing.empty() && isFullRectangle(plan.footprint)) {
    const RectRoof r = rectRoof(s);
    switch (type) {
      case RoofType::flat:
        flatRect(s, r);
        break;
      case RoofType::gable:
        gable(s, r);
        break;
      case RoofType::shed:
        shed(s, r);
        break;
      case RoofType::pyramid:
        pyramid(s, r);
        break;
      case RoofType::barrel:
        barrel(s, r);
        break;
      case RoofType::dome:
        curvedRect(s, r, 1);
        break;
      case RoofType::cone:
        curvedRect(s, r, 2);
        break;
      case RoofType::exponential:
        curvedRect(s, r, 3);
        break;
    }
    return;
  }
  const ColumnSet& top = s.floorCells.empty() ? s.groundCells : s.floorCells.back();
  const ColumnSet grown = grownCells(top, plan.roof.overhang < 1 ? 0 : plan.roof.overhang);
  const std::int64_t rb = roofBaseY(plan.floors);
  switch (type) {
    case RoofType::flat:
    // A gable over free cells is built flat; shed and pyramid below share the same stepped slope.
    case RoofType::gable:
      flatFree(s, grown, rb);
      break;
    case RoofType::shed:
    case RoofType::pyramid:
      slopedFree(s, grown, rb, 0);
      break;
    case RoofType::barrel:
    case RoofType::dome:
      slopedFree(s, grown, rb, 1);
      break;
    case RoofType::cone:
      slopedFree(s, grown, rb, 2);
      break;
    case RoofType::exponential:
      slopedFree(s, grown, rb, 3);
      break;
  }
}

}  // namespace Tessaria::BuildingCompiler
