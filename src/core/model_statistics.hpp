// The size of a block model as the program reports it everywhere: the size step's preview, the
// library's records and the statistics line.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry.hpp"

namespace Tessaria {

struct ModelStatistics {
  std::int64_t blocks = 0;
  // The extents in blocks: height along y, width along x, length along z.
  std::int64_t height = 0;
  std::int64_t width = 0;
  std::int64_t length = 0;

  // The block count with the extents of the bounds (zero for absent or empty bounds).
  static ModelStatistics of(std::int64_t blocks, const std::optional<AABBInt>& bounds) noexcept {
    if (!bounds || bounds->isEmpty()) return {blocks, 0, 0, 0};
    return ofSize(blocks, bounds->size());
  }

  // The block count with the extents of a size (x the width, y the height, z the length).
  static constexpr ModelStatistics ofSize(std::int64_t blocks, const V3i& size) noexcept {
    return {blocks, size.y, size.x, size.z};
  }

  bool operator==(const ModelStatistics&) const = default;
};

}  // namespace Tessaria
