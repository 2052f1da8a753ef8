// Compiling buildings: a 4-floor 48 x 48 house with rooms, stairs, furniture and a dome, with and
// without the enclosure check (blocks and outside air reported as counters).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "generator/building_compiler.hpp"
#include "generator/enclosure.hpp"
#include "support/building_plans.hpp"

namespace Tessaria {
namespace {

// The 16-block steps over a 48-block side give 3 x 3 rooms a floor, 36 in all, and they tile the
// floor plan with no gap. Changing the plan's size means changing the room loops with it.
BuildingPlan largeHouse() {
  using nlohmann::json;
  json plan = TestingSupport::rectanglePlan(48, 48, 4, {{"type", "dome"}, {"overhang", 1}});
  const auto room = [](const std::string& id, std::int64_t floor, std::int64_t x, std::int64_t z) {
    return json{{"id", id}, {"name", id},  {"floor", floor}, {"x", x},
                {"z", z},   {"width", 16}, {"depth", 16},    {"preferredDoorSide", "south"}};
  };
  json rooms = json::array();
  for (std::int64_t floor = 0; floor < 4; ++floor)
    for (std::int64_t x = 0; x < 48; x += 16)
      for (std::int64_t z = 0; z < 48; z += 16)
        rooms.push_back(room(std::to_string(x) + "-" + std::to_string(z), floor, x, z));
  // Filled in as JSON before decoding, so the plan goes through BuildingPlan::decode, and rooms
  // must be complete by this point because it is copied into the value.
  plan["interiorPlan"] = {
      {"enabled", true},
      {"unifiedPalette", true},
      {"tags", json::array()},
      {"stairs", {{"enabled", true}, {"kind", "straight"}, {"width", 2}, {"tags", json::array()}}},
      {"furniture",
       {{"enabled", true}, {"count", 40}, {"patterns", json::array()}, {"tags", json::array()}}},
      {"zoneLayout", {{"enabled", true}, {"rooms", rooms}}}};
  return BuildingPlan::decode(plan);
}

void BM_CompileLargeHouse(benchmark::State& state) {
  // Decoded outside the loop, so only compiling is timed, with the same last argument on each
  // pass.
  const BuildingPlan plan = largeHouse();
  std::size_t blocks = 0;
  for (auto _ : state) {
    // The result lives for one pass, so freeing its grid counts towards the time too.
    const BuildingBuildResult result = BuildingCompiler::compile(plan, {}, 1);
    blocks = result.grid.blocks.size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_CompileLargeHouse)->Unit(benchmark::kMillisecond);

void BM_ValidateLargeHouse(benchmark::State& state) {
  // Compiled once before the loop, so the time covers the enclosure check alone.
  const BuildingBuildResult result = BuildingCompiler::compile(largeHouse(), {}, 1);
  std::int64_t outside = 0;
  for (auto _ : state) {
    const BuildingValidationResult validation = validateEnclosure(result);
    outside = validation.outsideAirCount;
    benchmark::DoNotOptimize(outside);
  }
  state.counters["blocks"] = static_cast<double>(result.grid.blocks.size());
  // Comes from the last pass; every pass checks the same unchanged result.
  state.counters["outsideAir"] = static_cast<double>(outside);
}
BENCHMARK(BM_ValidateLargeHouse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
