// Building plans for the generator's tests, its snapshots and its benchmark: one per roof type,
// one per shrink style, a terrace, and rooms with stairs and furniture; and a checksum of a grid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "generator/building_plan.hpp"

namespace Tessaria::TestingSupport {

// Builds fixed building plans as JSON and decodes them, so that callers work on ready BuildingPlan
// values, and reduces a generated grid to one number that can be compared between runs. Each plan
// starts from the rectangular base of rectanglePlan, with a roof object merged in; the special
// cases then overwrite or add keys in that JSON. planFrom comes last, because changes to the JSON
// after decoding no longer reach the plan. gridChecksum stands apart from this path and reads just
// a finished grid.
struct SamplePlan {
  std::string name;
  BuildingPlan plan;
  // Whether the enclosure check finds it closed (a terrace's access is a passage to the outside).
  bool closed = true;
};

// A plan over a width x depth rectangle of `floors` storeys, 4 high, with a centred door.
inline nlohmann::json rectanglePlan(std::int64_t width, std::int64_t depth, std::int64_t floors,
                                    nlohmann::json roof) {
  // The single solid fills the whole footprint. It carries the keys of other shapes too, set to 0,
  // so a caller can turn it into another kind by overwriting just a few of them, as the round
  // tower does. The door offset is an integer division: width 9 gives 4, the middle of cells 0 to
  // 8, while width 10 gives 5, one cell past the exact middle.
  return {{"footprint",
           {{"width", width},
            {"depth", depth},
            {"solids",
             {{{"kind", "rect"},
               {"x", 0},
               {"z", 0},
               {"w", width},
               {"d", depth},
               {"cx", 0},
               {"cz", 0},
               {"r", 0},
               {"rx", 0},
               {"rz", 0},
               {"angle", 0},
               {"ax", 0},
               {"az", 0},
               {"bx", 0},
               {"bz", 0},
               {"cxI", 0},
               {"czI", 0}}}},
            {"cutouts", nlohmann::json::array()}}},
          {"floors", {{"count", floors}, {"wallHeight", 4}, {"buildSlabs", true}}},
          {"roof", std::move(roof)},
          {"openings",
           {{"door", {{"style", "single"}, {"side", "south"}, {"offset", width / 2}}},
            {"windows", {{"pattern", "grid"}, {"spacing", 3}, {"sillHeight", 1}, {"height", 2}}}}}};
}

inline BuildingPlan planFrom(const nlohmann::json& json) { return BuildingPlan::decode(json); }

inline nlohmann::json shrinkLayer(const char* style, std::int64_t steps, bool north, bool east,
                                  bool south, bool west) {
  // The layer covers floors 1 to 3, so it fits a plan of four storeys and leaves floor 0 at its
  // full footprint. json::array keeps the list a list even though it holds a single layer.
  return nlohmann::json::array(
      {{{"startFloor", 1},
        {"floorCount", 3},
        {"mode", "shrink"},
        {"shrink",
         {{"sides", {{"north", north}, {"east", east}, {"south", south}, {"west", west}}},
          {"style", style},
          {"steps", steps}}}}});
}

inline std::vector<SamplePlan> samplePlans() {
  using nlohmann::json;
  std::vector<SamplePlan> plans;
  // The type is written last, so it replaces a "type" in the extra options. The default has to be
  // an empty object: a roof without options, such as the dome, still gets a valid object with its
  // type.
  const auto roofOf = [](const char* type, json extra = json::object()) {
    extra["type"] = type;
    return extra;
  };
  plans.push_back({"flat", planFrom(rectanglePlan(9, 7, 2, roofOf("flat", {{"overhang", 1}})))});
  plans.push_back({"gable", planFrom(rectanglePlan(
                                9, 7, 2, roofOf("gable", {{"ridgeAxis", "z"}, {"overhang", 1}})))});
  plans.push_back(
      {"shed", planFrom(rectanglePlan(
                   9, 7, 2, roofOf("shed", {{"ridgeAxis", "x"}, {"highSide", "north"}})))});
  plans.push_back(
      {"pyramid", planFrom(rectanglePlan(9, 9, 2, roofOf("pyramid", {{"overhang", 1}})))});
  plans.push_back(
      {"barrel", planFrom(rectanglePlan(9, 7, 2, roofOf("barrel", {{"ridgeAxis", "x"}})))});
  plans.push_back({"dome", planFrom(rectanglePlan(11, 11, 2, roofOf("dome")))});
  plans.push_back(
      {"cone", planFrom(rectanglePlan(11, 11, 2, roofOf("cone", {{"peakHeight", 6}})))});
  plans.push_back(
      {"exponential", planFrom(rectanglePlan(11, 11, 2, roofOf("exponential", {{"curve", 2.5}})))});

  // Four storeys match the layer of shrinkLayer, which starts at floor 1 and spans three. The roof
  // gets no options besides its type, and the massing keys are set before decoding.
  const auto shrunk = [&](const char* name, json layer, const char* roof) {
    json plan = rectanglePlan(13, 13, 4, roofOf(roof));
    plan["massing"] = std::move(layer);
    // Upper floors may step back well within the floor below.
    plan["massingRules"] = {
        {"minOverlapSmall", 0.2}, {"minOverlapLarge", 0.2}, {"supportsStartOverlapSmall", 0.85}};
    return SamplePlan{name, planFrom(plan)};
  };
  plans.push_back(
      shrunk("peelEdges", shrinkLayer("peelEdges", 1, true, true, true, true), "pyramid"));
  // Here two adjacent sides shrink and in the next plan two opposite ones; the other styles shrink
  // all four. Each of the five styles is paired with a different roof type.
  plans.push_back(
      shrunk("stripColumns", shrinkLayer("stripColumns", 2, true, true, false, false), "flat"));
  plans.push_back(
      shrunk("stripBalanced", shrinkLayer("stripBalanced", 3, true, false, true, false), "barrel"));
  plans.push_back(
      shrunk("diagonal", shrinkLayer("diagonal", 2, true, true, true, true), "exponential"));
  plans.push_back(shrunk("rounded", shrinkLayer("rounded", 2, true, true, true, true), "dome"));

  // A round tower: every roof over it is built over its cells.
  json tower = rectanglePlan(13, 13, 2, roofOf("exponential", {{"curve", 1.5}}));
  // Only the kind, centre and radius change; w and d stay at 13. The circle runs from 6.5 - 6.2 =
  // 0.3 to 12.7 on both axes, so it stays inside the 13 x 13 footprint.
  tower["footprint"]["solids"][0]["kind"] = "circle";
  tower["footprint"]["solids"][0]["cx"] = 6.5;
  tower["footprint"]["solids"][0]["cz"] = 6.5;
  tower["footprint"]["solids"][0]["r"] = 6.2;
  plans.push_back({"round tower", planFrom(tower)});

  // An overhanging upper floor on support columns.
  json overhang = rectanglePlan(10, 8, 2, roofOf("gable"));
  // The upper floor is a copy of the 10 x 8 footprint moved 4 along x. It shares 6 of 10 columns
  // with the floor below, an overlap of 0.6, which lies between the 0.3 and 0.85 set in the rules
  // beneath.
  overhang["massing"] = json::array({{{"startFloor", 1},
                                      {"floorCount", 1},
                                      {"offsetX", 4},
                                      {"footprint", overhang["footprint"]}}});
  overhang["massingRules"] = {
      {"minOverlapSmall", 0.3}, {"minOverlapLarge", 0.3}, {"supportsStartOverlapSmall", 0.85}};
  plans.push_back({"overhang", planFrom(overhang)});

  json terrace = rectanglePlan(12, 8, 1, roofOf("gable", {{"ridgeAxis", "z"}}));
  // The terrace takes the south side, where the base plan puts its door, so the door moves to the
  // opposite wall. The terrace covers 8 of the 12 cells from offset 2, leaving 2 free at either
  // end.
  terrace["openings"]["door"]["side"] = "north";
  terrace["yard"] = {
      {"enabled", true},
      {"padding", 2},
      {"lawn", {{"enabled", false}, {"tags", json::array()}}},
      {"fence", {{"style", "none"}, {"tags", json::array()}, {"addGates", false}}},
      {"paths", json::array()},
      {"pool", {{"style", "none"}, {"width", 0}, {"depth", 0}, {"tags", json::array()}}},
      {"trees", {{"enabled", false}, {"count", 0}, {"tags", json::array()}}},
      {"terrace",
       {{"enabled", true},
        {"side", "south"},
        {"offset", 2},
        {"width", 8},
        {"depth", 3},
        {"addRailing", true},
        {"accessWidth", 3}}}};
  plans.push_back({"terrace", planFrom(terrace), false});

  json rooms = rectanglePlan(14, 10, 2, roofOf("gable", {{"ridgeAxis", "z"}}));
  // The base plan would put the door at 14 / 2 = 7, right on that partition.
  rooms["openings"]["door"]["offset"] = 3;  // in the hall, clear of the partition at x 7
  const auto room = [](const char* id, std::int64_t floor, std::int64_t x, std::int64_t z,
                       std::int64_t w, std::int64_t d) {
    return json{{"id", id}, {"name", id}, {"floor", floor}, {"x", x},
                {"z", z},   {"width", w}, {"depth", d},     {"preferredDoorSide", "south"}};
  };
  // The rooms tile each 14 x 10 floor without gap or overlap: 70 + 35 + 35 = 140 cells on floor 0
  // and 70 + 70 on floor 1. Keep this sum when changing a room's size.
  rooms["interiorPlan"] = {
      {"enabled", true},
      {"unifiedPalette", false},
      {"tags", json::array()},
      {"stairs", {{"enabled", true}, {"kind", "straight"}, {"width", 1}, {"tags", json::array()}}},
      {"furniture",
       {{"enabled", true}, {"count", 6}, {"patterns", json::array()}, {"tags", json::array()}}},
      {"zoneLayout",
       {{"enabled", true},
        {"rooms", json::array({room("hall", 0, 0, 0, 7, 10), room("kitchen", 0, 7, 0, 7, 5),
                               room("living", 0, 7, 5, 7, 5), room("bed", 1, 0, 0, 14, 5),
                               room("bath", 1, 0, 5, 14, 5)})}}}};
  plans.push_back({"rooms and stairs", planFrom(rooms)});
  return plans;
}

// FNV-1a over the grid's cells in (x, y, z) order and their block-state texts.
inline std::uint64_t gridChecksum(const BlockGrid& grid) {
  std::vector<std::pair<V3i, std::string>> cells;
  for (const auto& [cell, id] : grid.blocks) cells.emplace_back(cell, id.raw());
  // Sorting makes the checksum independent of the order in which the grid yields its blocks. x
  // decides first, then y, then z, so (0, 5, 1) comes before (1, 0, 0).
  std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    const V3i& p = a.first;
    const V3i& q = b.first;
    return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
  });
  // An empty grid gives this start value unchanged.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // The cast to unsigned char keeps bytes above 127 from being sign-extended, which would flip
      // the upper bits of the hash. The multiplication wraps modulo 2^64, which is well defined
      // for an unsigned type.
      hash ^= static_cast<const unsigned char*>(data)[i];
      hash *= 0x100000001b3ULL;
    }
  };
  for (const auto& [cell, text] : cells) {
    // The coordinates are hashed one by one from their bytes in memory, so padding in V3i could
    // not enter the sum. The result depends on the coordinate type's size and the machine's byte
    // order.
    mix(&cell.x, sizeof cell.x);
    mix(&cell.y, sizeof cell.y);
    mix(&cell.z, sizeof cell.z);
    mix(text.data(), text.size());
    mix("", 1);
  }
  return hash;
}

}  // namespace Tessaria::TestingSupport
