// Completion of Java block states from their neighbours, the last step of a conversion: stairs,
// buttons, torches and gates get a facing, fences, walls, bars and panes join their neighbours,
// doors, beds and two-block plants become consistent pairs. Only missing properties are added and
// only empty cells receive a missing half; no block is ever replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/block_grid.hpp"
#include "java/orientation_pairs.hpp"
#include "java/orientation_rules.hpp"

namespace Tessaria::BlockStateAutoOrienter {

enum class OrientationKind : std::uint8_t {
  plain,
  door,
  bed,
  plant,
  stair,
  button,
  wallTorch,
  fence,
  fenceGate,
  wall,
  bars,
};

// The rule family of a state, from its short name (the first matching test decides: doors,
// beds, two-block plants, stairs, buttons, wall torches, fences, fence gates, walls, bars and
// panes; everything else is plain).
OrientationKind classifyOrientationKind(std::string_view state);

// Calls work(chunk) once for every chunk in [0, count), on any threads, and returns when every
// call has ended.
using ChunkRunner = void (*)(std::size_t count, const std::function<void(std::size_t)>& work);

// The grid with every state completed from the input grid's neighbours. Each rule reads the
// input only, so the visiting order does not change the single-cell results; pairs are placed
// doors first, then beds, then plants, a cell taken by an earlier pair staying taken. The answer's
// bounds are tight and its `mayHaveLooseBounds` false (an empty grid comes back as it was).
// With a runner, the cells are sorted out by kind in chunks through it; the result is the same.
BlockGrid orient(BlockGrid grid, ChunkRunner runChunks = nullptr);

}  // namespace Tessaria::BlockStateAutoOrienter
