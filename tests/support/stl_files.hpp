// Binary STL files made in memory, for the tests and benchmarks of the STL reader and the
// conversion.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "support/glb_container.hpp"

namespace Tessaria::TestingSupport {

// One facet as the file stores it (file axes, Z up) and its attribute word.
struct StlFacet {
  Vec3f a, b, c;
  std::uint16_t attribute = 0;
};

inline void appendF32(std::string& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  appendLE32(out, bits);
}

// A binary STL file: the header text padded to 80 bytes, the count, the facets.
inline std::string binarySTL(std::string_view header, const std::vector<StlFacet>& facets) {
  std::string out(header.substr(0, 80));
  out.resize(80, ' ');
  appendLE32(out, static_cast<std::uint32_t>(facets.size()));
  for (const StlFacet& facet : facets) {
    for (int i = 0; i < 3; ++i) appendF32(out, 0);
    for (const Vec3f& p : {facet.a, facet.b, facet.c}) {
      appendF32(out, p.x);
      appendF32(out, p.y);
      appendF32(out, p.z);
    }
    out.push_back(static_cast<char>(facet.attribute & 0xff));
    out.push_back(static_cast<char>(facet.attribute >> 8));
  }
  return out;
}

// The twelve facets of the box (0, 0, 0) to (w, d, h) in file axes, each with `attribute`.
inline std::vector<StlFacet> boxFacets(float w, float d, float h, std::uint16_t attribute = 0) {
  const Vec3f p[8] = {{0, 0, 0}, {w, 0, 0}, {w, d, 0}, {0, d, 0},
                      {0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  std::vector<StlFacet> facets;
  for (const auto& f : faces) {
    facets.push_back({p[f[0]], p[f[1]], p[f[2]], attribute});
    facets.push_back({p[f[0]], p[f[2]], p[f[3]], attribute});
  }
  return facets;
}

}  // namespace Tessaria::TestingSupport
