// Carve shapes of grids whose cells come from outside files: one cell per line as three decimal
// 64-bit integers "x y z" (the form of tests/fixtures/fuzz/carve_shape). Shapes are computed or
// refused as too large, without overflow anywhere (the sanitizers check every operation).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/world_carve_shape.hpp"
#include "fuzz_check.hpp"

namespace {

bool readNumber(std::string_view& text, std::int64_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const BlockID stone("minecraft:stone");
  BlockGrid grid;
  V3i cell;
  for (int cells = 0; cells < 4096; ++cells) {
    if (!readNumber(text, cell.x) || !readNumber(text, cell.y) || !readNumber(text, cell.z)) break;
    grid.setBlock(cell, stone);
  }
  try {
    const WorldCarveShape shape(grid);
    Fuzz::require(shape.count >= static_cast<std::int64_t>(grid.blocks.size()),
                  "a carve shape covers every occupied cell");
  } catch (const WorldCarveShape::ShapeError&) {
  }
  return 0;
}
