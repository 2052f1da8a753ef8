/*
 * Finds the point at which the sweep evaluates barycentric weights for a clipped piece: the
 * area-weighted centroid of a triangle fan, or the plain mean of its points when the fan has no
 * area.
 */
#include "conversion/raster_cells.hpp"

namespace Tessaria::Detail {

bool pieceCentroid(const Polygon& piece, std::int64_t i, std::int64_t j, std::int64_t k,
                   double& total, double& cu, double& cv) noexcept {
  const std::size_t m = piece.count;
  total = 0;
  if (m >= 3) {
    const Point& q0 = piece.points[0];
    double su = 0, sv = 0;
    for (std::size_t t = 1; t + 1 < m; ++t) {
      const Point& q1 = piece.points[t];
      const Point& q2 = piece.points[t + 1];
      const double w = std::fabs((q1.u - q0.u) * (q2.v - q0.v) - (q1.v - q0.v) * (q2.u - q0.u));
      total += w;
      su += w * (q0.u + q1.u + q2.u);
      sv += w * (q0.v + q1.v + q2.v);
    }
    if (total > 0) {
      // The doubling in w cancels, leaving the 3 from the corner sums: (0,0), (1,0), (0,1) give
      // total 1, su 1, cu 1/3.
      cu = su / (3 * total);
      cv = sv / (3 * total);
      return true;
    }
  }
  total = 0;
  double mu = 0, mv = 0, md = 0;
  for (std::size_t t = 0; t < m; ++t) {
    mu += piece.points[t].u;
    mv += piece.points[t].v;
    md += piece.points[t].d;
  }
  // Must not be 0; the sweep drops empty polygons before calling.
  const double count = static_cast<double>(m);
  mu /= count;
  mv /= count;
  md /= count;
  // Clips keep points on both faces, so a flat piece at u = 0.5 reaches cells 0 and 1; only cell 1
  // accepts it.
  if (rasterCellIndex(mu) != i || rasterCellIndex(mv) != j || rasterCellIndex(md) != k) {
    return false;
  }
  cu = mu;
  cv = mv;
  return true;
}

}  // namespace Tessaria::Detail
