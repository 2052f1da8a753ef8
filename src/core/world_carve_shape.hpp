// The region a placement clears in a world: the model filled solid (its blocks plus the empty cells
// sealed inside it), stored run-length encoded row by row along x, relative to the model's lowest
// occupied corner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/geometry.hpp"
#include "platform/error.hpp"

namespace Tessaria {

struct BlockGrid;

struct WorldCarveShape {
  // One row of cells along x, relative to sourceOrigin.
  struct Line {
    std::int64_t y = 0;
    std::int64_t z = 0;
    bool operator==(const Line&) const = default;
  };
  struct LineHash {
    std::size_t operator()(const Line& line) const noexcept {
      return static_cast<std::size_t>(hashCell({line.y, line.z, 0}));
    }
  };
  // Inclusive: both bounds belong to the range.
  struct Range {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const Range&) const = default;
  };

  // The consumers' refusal of a shape of more than maxCellCount cells, and the shape's own refusal
  // of a box it cannot describe.
  class ShapeError : public Error {
   public:
    enum class Kind { tooLarge };
    explicit ShapeError(Kind kind = Kind::tooLarge)
        : Error("worldPreview.carve.tooLarge"), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

   private:
    Kind kind_;
  };
  // The largest shape a placement accepts (524,288 cells; one more is refused).
  static constexpr std::int64_t maxCellCount = 524'288;

  // For every row that holds a block, its x ranges to clear: ascending, disjoint, separated by at
  // least one cell that is not carved.
  std::unordered_map<Line, std::vector<Range>, LineHash> lines;
  // Edge lengths of the box around the occupied cells.
  V3i size;
  // Cells covered by all ranges.
  std::int64_t count = 0;
  // Lowest x, y and z over the occupied cells.
  V3i sourceOrigin;

  // The empty shape.
  WorldCarveShape() = default;

  // The shape of a grid: every key of `blocks` counts as occupied (its bounds, block entities and
  // ids are not read). Observes the running task's cancellation and throws CancellationError,
  // discarding the partial result. Throws ShapeError (tooLarge) for a grid whose box has an edge
  // longer than a 64-bit count can hold (cells near both ends of the coordinate range).
  explicit WorldCarveShape(const BlockGrid& grid);

  // Throws ShapeError when count exceeds maxCellCount.
  void requireAcceptableSize() const {
    if (count > maxCellCount) throw ShapeError(ShapeError::Kind::tooLarge);
  }
};

}  // namespace Tessaria
