/*
 * Converts a building plan to JSON and back, and supplies the enum names, a few ready-made values
 * and the plan's hash. BuildingPlan::encode gathers the toJson results of the parts, and hashValue
 * hashes that output. BuildingPlan::decode hands each top-level part to its own decoder through
 * section, which puts a default in place when the decoder throws JSONDecodingError. Such an error
 * therefore costs one section and not the plan, and some decoders also carry defaults for single
 * fields. A toJson function and its decoder must agree on keys and on the name tables.
 */
#include "generator/building_plan.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json_coding.hpp"
#include "generator/plan_json.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using namespace PlanJSON;

// A name's position is the numeric value of its enumerator, because jsonName indexes these tables
// with the cast enum and operator[] of std::array makes no bounds check. Adding or moving an
// enumerator needs the same change here. The texts are also what gets written, so after renaming
// one, JSON that holds the old name no longer matches.
constexpr std::array footprintKindNames{"rect", "rotatedRect", "circle", "ellipse", "triangle"};
constexpr std::array layerModeNames{"footprint", "shrink"};
constexpr std::array shrinkStyleNames{"peelEdges", "stripColumns", "stripBalanced", "diagonal",
                                      "rounded"};
constexpr std::array roofTypeNames{"flat",   "gable", "shed", "pyramid",
                                   "barrel", "dome",  "cone", "exponential"};
constexpr std::array ridgeAxisNames{"x", "z"};
constexpr std::array doorStyleNames{"none", "single", "double"};
constexpr std::array sideNames{"south", "north", "west", "east"};
constexpr std::array windowPatternNames{"symmetric", "grid", "sparse"};
constexpr std::array symmetryNames{"none", "mirror"};
constexpr std::array fenceStyleNames{"none", "perimeter", "frontOnly", "backOnly"};
constexpr std::array pathKindNames{"none", "toEntrance", "loop", "random"};
constexpr std::array poolStyleNames{"none", "rectangle", "lap"};
constexpr std::array stairsKindNames{"none", "straight", "lShape", "uShape"};
constexpr std::array furniturePatternNames{"none", "minimal", "livingRoom", "kitchen", "tessaria"};

// Takes its numbers as they stand, with no defaults and no lower limits, unlike decodeWindowPlan,
// which clamps the numbers it reads itself.
WindowPlan::SidePlan decodeSidePlan(const json& j) {
  requireObjectValue(j, "SidePlan");
  WindowPlan::SidePlan plan;
  plan.enabled = requireBool(j, "enabled");
  plan.pattern = requireEnum<WindowPlan::Pattern>(j, "pattern", windowPatternNames);
  plan.symmetry = requireEnum<WindowPlan::Symmetry>(j, "symmetry", symmetryNames);
  plan.sillHeight = requireInt64(j, "sillHeight");
  plan.height = requireInt64(j, "height");
  plan.width = requireInt64(j, "width");
  plan.spacing = requireInt64(j, "spacing");
  return plan;
}

WindowPlan::PerSide decodePerSide(const json& j) {
  requireObjectValue(j, "perSide");
  // Filled by position, so the order must be that of the fields in PerSide. All four values have
  // the same type; a swapped pair would compile and quietly move windows to another wall.
  return {decodeSidePlan(requireMember(j, "south")), decodeSidePlan(requireMember(j, "north")),
          decodeSidePlan(requireMember(j, "west")), decodeSidePlan(requireMember(j, "east"))};
}

BlockChoice decodeBlockChoice(const json& j) {
  requireObjectValue(j, "BlockChoice");
  return {BlockID::fromJson(requireMember(j, "id")), requireDouble(j, "weight")};
}

PathPlan decodePathPlan(const json& j) {
  requireObjectValue(j, "PathPlan");
  return {requireEnum<PathPlan::Kind>(j, "kind", pathKindNames), requireInt64(j, "width"),
          requireStrings(j, "tags"), requireBool(j, "addBorders")};
}

TerracePlan decodeTerracePlan(const json& j) {
  requireObjectValue(j, "terrace");
  return {requireBool(j, "enabled"),     requireEnum<DoorPlan::Side>(j, "side", sideNames),
          requireInt64(j, "offset"),     requireInt64(j, "width"),
          requireInt64(j, "depth"),      requireBool(j, "addRailing"),
          requireInt64(j, "accessWidth")};
}

ZoneRoomPlan decodeZoneRoom(const json& j) {
  requireObjectValue(j, "ZoneRoomPlan");
  // id and name are both strings and sit side by side, so a swap would compile.
  // buildZonePartitions tells rooms apart by id, and would then place its walls by the wrong text.
  return {requireString(j, "id"),   requireString(j, "name"),
          requireInt64(j, "floor"), requireInt64(j, "x"),
          requireInt64(j, "z"),     requireInt64(j, "width"),
          requireInt64(j, "depth"), requireEnum<DoorPlan::Side>(j, "preferredDoorSide", sideNames)};
}

// A section of the plan: the value under `key` read by `read`, or `fallback` when the key is
// missing, null or unreadable.
template <class T, class Read>
T section(const json& j, std::string_view key, T fallback, Read read) {
  const auto found = j.find(key);
  // A key set to null counts as absent, so read is never called with null.
  if (found == j.end() || found->is_null()) return fallback;
  try {
    // Only JSONDecodingError leads to the fallback; an unrelated exception type goes on to the
    // caller. Nothing read before the error is kept, since read either returns a whole value or
    // throws.
    return read(*found);
  } catch (const JSONDecodingError&) {
    return fallback;
  }
}

}  // namespace

json toJson(const BlockChoice& value) {
  return {{"id", toJson(value.id)}, {"weight", value.weight}};
}

json toJson(const PathPlan& value) {
  return {{"kind", jsonName(value.kind)},
          {"width", value.width},
          {"tags", strings(value.tags)},
          {"addBorders", value.addBorders}};
}

// ---- Names ----

const char* jsonName(FootprintPrimitive::Kind v) { return footprintKindNames[static_cast<int>(v)]; }
const char* jsonName(MassingLayer::LayerMode v) { return layerModeNames[static_cast<int>(v)]; }
const char* jsonName(ShrinkStyle v) { return shrinkStyleNames[static_cast<int>(v)]; }
const char* jsonName(RoofPlan::RoofType v) { return roofTypeNames[static_cast<int>(v)]; }
const char* jsonName(RoofPlan::RidgeAxis v) { return ridgeAxisNames[static_cast<int>(v)]; }
const char* jsonName(DoorPlan::Style v) { return doorStyleNames[static_cast<int>(v)]; }
const char* jsonName(DoorPlan::Side v) { return sideNames[static_cast<int>(v)]; }
const char* jsonName(WindowPlan::Pattern v) { return windowPatternNames[static_cast<int>(v)]; }
const char* jsonName(WindowPlan::Symmetry v) { return symmetryNames[static_cast<int>(v)]; }
const char* jsonName(FencePlan::Style v) { return fenceStyleNames[static_cast<int>(v)]; }
const char* jsonName(PathPlan::Kind v) { return pathKindNames[static_cast<int>(v)]; }
const char* jsonName(PoolPlan::Style v) { return poolStyleNames[static_cast<int>(v)]; }
const char* jsonName(StairsPlan::Kind v) { return stairsKindNames[static_cast<int>(v)]; }
const char* jsonName(FurniturePlan::Pattern v) {
  return furniturePatternNames[static_cast<int>(v)];
}

// ---- Named values ----

Footprint Footprint::standard() {
  // A 3 by 3 rectangle without cutouts. It stands in for a missing footprint both at the top of
  // the plan and in a massing layer, so changing it alters how incomplete JSON is read. Fields not
  // set here keep the defaults of FootprintPrimitive.
  FootprintPrimitive rect;
  rect.w = 3;
  rect.d = 3;
  return {3, 3, {rect}, {}};
}

// One shared object, built on first use. Handing it to section copies it, because the fallback
// there is a value parameter, so a decoded plan can be changed without touching this one.
const PhasePalettes& PhasePalettes::empty() {
  static const PhasePalettes palettes{};
  return palettes;
}

// Repeated ids are not merged: A, A, B gives three choices of weight 1.0, two of them for A. An
// empty list gives a palette without choices.
BlockPalette BlockPalette::uniform(const std::vector<BlockID>& ids) {
  BlockPalette palette;
  for (const BlockID& id : ids) palette.choices.push_back({id, 1.0});
  return palette;
}

// ---- Footprint and massing ----

json toJson(const V2i& value) { return {{"x", value.x}, {"z", value.z}}; }

V2i decodeV2i(const json& j) { return {requireInt64(j, "x"), requireInt64(j, "z")}; }

// Writes the full set of fields whatever the kind, since decodeFootprintPrimitive asks for all of
// them.
json toJson(const FootprintPrimitive& p) {
  return {{"kind", jsonName(p.kind)},
          {"x", p.x},
          {"z", p.z},
          {"w", p.w},
          {"d", p.d},
          {"cx", p.cx},
          {"cz", p.cz},
          {"r", p.r},
          {"rx", p.rx},
          {"rz", p.rz},
          {"angle", p.angle},
          {"ax", p.ax},
          {"az", p.az},
          {"bx", p.bx},
          {"bz", p.bz},
          {"cxI", p.cxI},
          {"czI", p.czI}};
}

// Asks for each field regardless of kind, so a hand-written circle needs ax and bz too. An error
// here travels up through decodeFootprint, and at the top of a plan section then replaces the
// entire footprint, good primitives included, with the standard one.
FootprintPrimitive decodeFootprintPrimitive(const json& j) {
  requireObjectValue(j, "FootprintPrimitive");
  FootprintPrimitive p;
  p.kind = requireEnum<FootprintPrimitive::Kind>(j, "kind", footprintKindNames);
  p.x = requireInt64(j, "x");
  p.z = requireInt64(j, "z");
  p.w = requireInt64(j, "w");
  p.d = requireInt64(j, "d");
  p.cx = requireDouble(j, "cx");
  p.cz = requireDouble(j, "cz");
  p.r = requireDouble(j, "r");
  p.rx = requireDouble(j, "rx");
  p.rz = requireDouble(j, "rz");
  p.angle = requireDouble(j, "angle");
  p.ax = requireInt64(j, "ax");
  p.az = requireInt64(j, "az");
  p.bx = requireInt64(j, "bx");
  p.bz = requireInt64(j, "bz");
  p.cxI = requireInt64(j, "cxI");
  p.czI = requireInt64(j, "czI");
  return p;
}

json toJson(const Footprint& f) {
  return {{"width", f.width},
          {"depth", f.depth},
          {"solids", list(f.solids)},
          {"cutouts", list(f.cutouts)}};
}

Footprint decodeFootprint(const json& j) {
  requireObjectValue(j, "Footprint");
  Footprint f;
  f.width = requireInt64(j, "width");
  f.depth = requireInt64(j, "depth");
  f.solids = requireList<FootprintPrimitive>(j, "solids", decodeFootprintPrimitive);
  f.cutouts = requireList<FootprintPrimitive>(j, "cutouts", decodeFootprintPrimitive);
  return f;
}

json toJson(const MassingRules& r) {
  return {{"minOverlapSmall", r.minOverlapSmall},
          {"minOverlapLarge", r.minOverlapLarge},
          {"supportsStartOverlapSmall", r.supportsStartOverlapSmall}};
}

MassingRules decodeMassingRules(const json& j) {
  requireObjectValue(j, "MassingRules");
  return {requireDouble(j, "minOverlapSmall"), requireDouble(j, "minOverlapLarge"),
          requireDouble(j, "supportsStartOverlapSmall")};
}

json toJson(const ShrinkSides& s) {
  return {{"north", s.north}, {"east", s.east}, {"south", s.south}, {"west", s.west}};
}

json toJson(const ShrinkPlan& s) {
  json result{{"sides", toJson(s.sides)}, {"style", jsonName(s.style)}, {"steps", s.steps}};
  // An unset ratio leaves the key out instead of writing null, and reading it back leaves the
  // optional empty.
  if (s.targetKeepRatio) result["targetKeepRatio"] = *s.targetKeepRatio;
  return result;
}

ShrinkPlan decodeShrinkPlan(const json& j) {
  requireObjectValue(j, "ShrinkPlan");
  ShrinkPlan plan;
  const json& sides = requireObject(j, "sides");
  // The order is north, east, south, west, which is not that of sideNames. Four bools accept any
  // order without a compile error.
  plan.sides = {requireBool(sides, "north"), requireBool(sides, "east"),
                requireBool(sides, "south"), requireBool(sides, "west")};
  plan.style = requireEnum<ShrinkStyle>(j, "style", shrinkStyleNames);
  plan.steps = requireInt64(j, "steps");
  if (const json* ratio = optionalMember(j, "targetKeepRatio")) {
    plan.targetKeepRatio = doubleValue(*ratio, "targetKeepRatio");
  }
  return plan;
}

json toJson(const MassingLayer& m) {
  // This record writes its keys in its own order, not that of its fields.
  json result{{"startFloor", m.startFloor},
              {"floorCount", m.floorCount},
              {"footprint", toJson(m.footprint)},
              {"offsetX", m.offsetX},
              {"offsetZ", m.offsetZ},
              {"mode", jsonName(m.mode)}};
  if (m.shrink) result["shrink"] = toJson(*m.shrink);
  return result;
}

// Meant for incomplete input: after the object check, each field has a default. An empty object
// gives a layer of one floor, starting at floor 0, with the standard footprint and no shrink.
MassingLayer decodeMassingLayer(const json& j) {
  requireObjectValue(j, "MassingLayer");
  MassingLayer m;
  // The limits apply after reading, so a startFloor of -2 becomes 0 and a floorCount of 0 becomes
  // 1.
  m.startFloor = std::max<std::int64_t>(tolerantInt(j, "startFloor", 0), 0);
  m.floorCount = std::max<std::int64_t>(tolerantInt(j, "floorCount", 1), 1);
  m.footprint = tolerant(j, "footprint", Footprint::standard(), decodeFootprint);
  m.offsetX = tolerantInt(j, "offsetX", 0);
  m.offsetZ = tolerantInt(j, "offsetZ", 0);
  m.mode = tolerantEnum(j, "mode", MassingLayer::LayerMode::footprint, layerModeNames);
  // The lambda spells out its return type because std::nullopt and ShrinkPlan are different types,
  // from which none could be deduced. An explicit null means no shrink.
  m.shrink = tolerant(j, "shrink", std::optional<ShrinkPlan>{},
                      [](const json& v) -> std::optional<ShrinkPlan> {
                        if (v.is_null()) return std::nullopt;
                        return decodeShrinkPlan(v);
                      });
  return m;
}

// ---- Floors, roof, openings ----

json toJson(const Floors& f) {
  json result{{"count", f.count}, {"wallHeight", f.wallHeight}, {"buildSlabs", f.buildSlabs}};
  // Both optional heights are written only when set, which keeps "not given" distinct from any
  // number, zero included.
  if (f.entryWallHeight) result["entryWallHeight"] = *f.entryWallHeight;
  if (f.perFloorWallHeights) result["perFloorWallHeights"] = *f.perFloorWallHeights;
  return result;
}

Floors decodeFloors(const json& j) {
  requireObjectValue(j, "Floors");
  Floors f;
  f.count = requireInt64(j, "count");
  f.wallHeight = requireInt64(j, "wallHeight");
  f.buildSlabs = requireBool(j, "buildSlabs");
  if (const json* entry = optionalMember(j, "entryWallHeight")) {
    f.entryWallHeight = int64Value(*entry, "entryWallHeight");
  }
  if (const json* heights = optionalMember(j, "perFloorWallHeights")) {
    // nlohmann::json can also loop over an object's values, and treats a single number as one
    // element. Without this check a plain 5 would be read as the list [5].
    if (!heights->is_array()) throw JSONDecodingError("perFloorWallHeights");
    std::vector<std::int64_t> values;
    for (const json& h : *heights) values.push_back(int64Value(h, "perFloorWallHeights"));
    // An empty array still sets the optional, to a list without heights, which is not the same as
    // a missing key.
    f.perFloorWallHeights = std::move(values);
  }
  return f;
}

json toJson(const RoofPlan& r) {
  return {{"type", jsonName(r.type)},           {"overhang", r.overhang},
          {"ridgeAxis", jsonName(r.ridgeAxis)}, {"slopeRise", r.slopeRise},
          {"peakHeight", r.peakHeight},         {"curve", r.curve},
          {"highSide", jsonName(r.highSide)}};
}

// The type is the one field without a default. If it cannot be read, section replaces the whole
// roof with RoofPlan{}, including fields that were fine.
RoofPlan decodeRoofPlan(const json& j) {
  requireObjectValue(j, "RoofPlan");
  RoofPlan r;
  r.type = requireEnum<RoofPlan::RoofType>(j, "type", roofTypeNames);
  // The limits apply after reading: an overhang of -1 becomes 0 and a slopeRise of 0 becomes 1.
  // curve gets no limit.
  r.overhang = std::max<std::int64_t>(tolerantInt(j, "overhang", 0), 0);
  r.ridgeAxis = tolerantEnum(j, "ridgeAxis", RoofPlan::RidgeAxis::x, ridgeAxisNames);
  r.slopeRise = std::max<std::int64_t>(tolerantInt(j, "slopeRise", 1), 1);
  r.peakHeight = std::max<std::int64_t>(tolerantInt(j, "peakHeight", 0), 0);
  r.curve = tolerant(j, "curve", 4.0, [](const json& v) { return doubleValue(v, "curve"); });
  r.highSide = tolerantEnum(j, "highSide", DoorPlan::Side::north, sideNames);
  return r;
}

json toJson(const DoorPlan& d) {
  return {{"enabled", d.enabled}, {"style", jsonName(d.style)}, {"side", jsonName(d.side)},
          {"offset", d.offset},   {"width", d.width},           {"height", d.height}};
}

DoorPlan decodeDoorPlan(const json& j) {
  requireObjectValue(j, "DoorPlan");
  DoorPlan d;
  d.enabled = tolerant(j, "enabled", true, [](const json& v) { return boolValue(v, "enabled"); });
  d.style = tolerantEnum(j, "style", DoorPlan::Style::single, doorStyleNames);
  d.side = tolerantEnum(j, "side", DoorPlan::Side::south, sideNames);
  d.offset = tolerantInt(j, "offset", 0);
  // The defaults of these two depend on the style read just before; a value read is clamped.
  const std::int64_t widthDefault = d.style == DoorPlan::Style::double_ ? 2 : 1;
  const std::int64_t heightDefault = d.style == DoorPlan::Style::none ? 3 : 2;
  // Builds a reader for one key. The inner lambda keeps the string_view after this call has
  // returned, which works because both keys are string literals and live as long as the program.
  const auto clampedAtLeastOne = [](std::string_view key) {
    return [key](const json& v) { return std::max<std::int64_t>(int64Value(v, key), 1); };
  };
  // A width of 0 in the JSON becomes 1. A missing width becomes 2 for a double door and 1
  // otherwise; a missing height becomes 3 for style none and 2 for the other styles.
  d.width = tolerant(j, "width", widthDefault, clampedAtLeastOne("width"));
  d.height = tolerant(j, "height", heightDefault, clampedAtLeastOne("height"));
  return d;
}

json toJson(const WindowPlan::SidePlan& s) {
  return {{"enabled", s.enabled},
          {"pattern", jsonName(s.pattern)},
          {"symmetry", jsonName(s.symmetry)},
          {"sillHeight", s.sillHeight},
          {"height", s.height},
          {"width", s.width},
          {"spacing", s.spacing}};
}

json toJson(const WindowPlan& w) {
  json result{{"pattern", jsonName(w.pattern)},
              {"symmetry", jsonName(w.symmetry)},
              {"sillHeight", w.sillHeight},
              {"height", w.height},
              {"width", w.width},
              {"spacing", w.spacing}};
  if (w.perSide) {
    // nlohmann::json turns a braced list into an object when each entry is a pair that starts with
    // a string. One entry of another shape would make the whole value an array.
    result["perSide"] = {{"south", toJson(w.perSide->south)},
                         {"north", toJson(w.perSide->north)},
                         {"west", toJson(w.perSide->west)},
                         {"east", toJson(w.perSide->east)}};
  }
  return result;
}

WindowPlan decodeWindowPlan(const json& j) {
  requireObjectValue(j, "WindowPlan");
  WindowPlan w;
  w.pattern = tolerantEnum(j, "pattern", WindowPlan::Pattern::symmetric, windowPatternNames);
  w.symmetry = tolerantEnum(j, "symmetry", WindowPlan::Symmetry::mirror, symmetryNames);
  // Like the helper in decodeDoorPlan, but with a limit for each key. The limit sits inside the
  // reader and so touches only values from the JSON; the defaults below already meet it. A spacing
  // of 1 is raised to 2, while a missing one becomes 3.
  const auto atLeast = [](std::string_view key, std::int64_t low) {
    return [key, low](const json& v) { return std::max<std::int64_t>(int64Value(v, key), low); };
  };
  w.sillHeight = tolerant(j, "sillHeight", std::int64_t{1}, atLeast("sillHeight", 0));
  w.height = tolerant(j, "height", std::int64_t{2}, atLeast("height", 0));
  w.width = tolerant(j, "width", std::int64_t{1}, atLeast("width", 1));
  w.spacing = tolerant(j, "spacing", std::int64_t{3}, atLeast("spacing", 2));
  // The sides come as a set: decodePerSide needs all four, so settings for a single wall alone
  // cannot be given. Null means there are none.
  w.perSide = tolerant(j, "perSide", std::optional<WindowPlan::PerSide>{},
                       [](const json& v) -> std::optional<WindowPlan::PerSide> {
                         if (v.is_null()) return std::nullopt;
                         return decodePerSide(v);
                       });
  return w;
}

json toJson(const Openings& o) {
  return {{"door", toJson(o.door)}, {"windows", toJson(o.windows)}};
}

// Both parts must be present. A plan with a door but no windows key loses its door too, because
// section falls back to Openings{} as a whole.
Openings decodeOpenings(const json& j) {
  requireObjectValue(j, "Openings");
  return {decodeDoorPlan(requireMember(j, "door")), decodeWindowPlan(requireMember(j, "windows"))};
}

// ---- Materials ----

json toJson(const MaterialPalette& m) {
  return {{"wall", toJson(m.wall)},
          {"trim", toJson(m.trim)},
          {"floor", toJson(m.floor)},
          {"roof", toJson(m.roof)},
          {"glass", toJson(m.glass)}};
}

MaterialPalette decodeMaterialPalette(const json& j) {
  requireObjectValue(j, "MaterialPalette");
  // Five BlockIDs by position, which must follow the field order of MaterialPalette; the compiler
  // would accept any other order as well.
  return {BlockID::fromJson(requireMember(j, "wall")), BlockID::fromJson(requireMember(j, "trim")),
          BlockID::fromJson(requireMember(j, "floor")), BlockID::fromJson(requireMember(j, "roof")),
          BlockID::fromJson(requireMember(j, "glass"))};
}

json toJson(const BlockPalette& p) { return {{"choices", list(p.choices)}}; }

BlockPalette decodeBlockPalette(const json& j) {
  requireObjectValue(j, "BlockPalette");
  return {requireList<BlockChoice>(j, "choices", decodeBlockChoice)};
}

json toJson(const PhasePalettes& p) {
  return {{"footprint", toJson(p.footprint)},
          {"floors", toJson(p.floors)},
          {"roof", toJson(p.roof)},
          {"openings", toJson(p.openings)},
          {"supports", toJson(p.supports)},
          {"interior", toJson(p.interior)},
          {"decoration", toJson(p.decoration)}};
}

// All seven palettes are needed. If one is missing, the error drops the other six with it and the
// plan gets PhasePalettes::empty().
PhasePalettes decodePhasePalettes(const json& j) {
  requireObjectValue(j, "PhasePalettes");
  PhasePalettes p;
  p.footprint = decodeBlockPalette(requireMember(j, "footprint"));
  p.floors = decodeBlockPalette(requireMember(j, "floors"));
  p.roof = decodeBlockPalette(requireMember(j, "roof"));
  p.openings = decodeBlockPalette(requireMember(j, "openings"));
  p.supports = decodeBlockPalette(requireMember(j, "supports"));
  p.interior = decodeBlockPalette(requireMember(j, "interior"));
  p.decoration = decodeBlockPalette(requireMember(j, "decoration"));
  return p;
}

// ---- Yard ----

json toJson(const TerracePlan& t) {
  return {{"enabled", t.enabled},
          {"side", jsonName(t.side)},
          {"offset", t.offset},
          {"width", t.width},
          {"depth", t.depth},
          {"addRailing", t.addRailing},
          {"accessWidth", t.accessWidth}};
}

json toJson(const YardPlan& y) {
  json result{
      {"enabled", y.enabled},
      {"padding", y.padding},
      {"lawn", {{"enabled", y.lawn.enabled}, {"tags", strings(y.lawn.tags)}}},
      {"fence",
       {{"style", jsonName(y.fence.style)},
        {"tags", strings(y.fence.tags)},
        {"addGates", y.fence.addGates}}},
      {"paths", list(y.paths)},
      {"pool",
       {{"style", jsonName(y.pool.style)},
        {"width", y.pool.width},
        {"depth", y.pool.depth},
        {"tags", strings(y.pool.tags)}}},
      {"trees",
       {{"enabled", y.trees.enabled}, {"count", y.trees.count}, {"tags", strings(y.trees.tags)}}}};
  // Added afterwards so that a yard without a terrace has no such key, which decodeYardPlan
  // accepts through optionalMember.
  if (y.terrace) result["terrace"] = toJson(*y.terrace);
  return result;
}

// Reads strictly: an error in the pool, for example, leaves the plan without any yard, lawn and
// fence included. The terrace is the one part that may be absent.
YardPlan decodeYardPlan(const json& j) {
  requireObjectValue(j, "YardPlan");
  YardPlan y;
  y.enabled = requireBool(j, "enabled");
  y.padding = requireInt64(j, "padding");
  const json& lawn = requireObject(j, "lawn");
  y.lawn = {requireBool(lawn, "enabled"), requireStrings(lawn, "tags")};
  const json& fence = requireObject(j, "fence");
  y.fence = {requireEnum<FencePlan::Style>(fence, "style", fenceStyleNames),
             requireStrings(fence, "tags"), requireBool(fence, "addGates")};
  y.paths = requireList<PathPlan>(j, "paths", decodePathPlan);
  const json& pool = requireObject(j, "pool");
  y.pool = {requireEnum<PoolPlan::Style>(pool, "style", poolStyleNames),
            requireInt64(pool, "width"), requireInt64(pool, "depth"), requireStrings(pool, "tags")};
  const json& trees = requireObject(j, "trees");
  y.trees = {requireBool(trees, "enabled"), requireInt64(trees, "count"),
             requireStrings(trees, "tags")};
  if (const json* terrace = optionalMember(j, "terrace")) y.terrace = decodeTerracePlan(*terrace);
  return y;
}

// ---- Interior ----

json toJson(const ZoneRoomPlan& r) {
  return {{"id", r.id},       {"name", r.name},
          {"floor", r.floor}, {"x", r.x},
          {"z", r.z},         {"width", r.width},
          {"depth", r.depth}, {"preferredDoorSide", jsonName(r.preferredDoorSide)}};
}

json toJson(const InteriorPlan& p) {
  // Made an array from the start because a default json is null. With no patterns the loop adds
  // nothing, and null would be written where decodeInteriorPlan asks for a list.
  json patterns = json::array();
  for (const auto pattern : p.furniture.patterns) patterns.push_back(jsonName(pattern));
  json result{{"enabled", p.enabled},
              {"unifiedPalette", p.unifiedPalette},
              {"tags", strings(p.tags)},
              {"stairs",
               {{"enabled", p.stairs.enabled},
                {"kind", jsonName(p.stairs.kind)},
                {"width", p.stairs.width},
                {"tags", strings(p.stairs.tags)}}},
              {"furniture",
               {{"enabled", p.furniture.enabled},
                {"count", p.furniture.count},
                {"patterns", patterns},
                {"tags", strings(p.furniture.tags)}}}};
  if (p.zoneLayout) {
    // The layout has its own enabled flag, so one that is switched off is still written with all
    // its rooms and can be switched on again later.
    result["zoneLayout"] = {{"enabled", p.zoneLayout->enabled},
                            {"rooms", list(p.zoneLayout->rooms)}};
  }
  return result;
}

InteriorPlan decodeInteriorPlan(const json& j) {
  requireObjectValue(j, "InteriorPlan");
  InteriorPlan p;
  p.enabled = requireBool(j, "enabled");
  p.unifiedPalette = requireBool(j, "unifiedPalette");
  p.tags = requireStrings(j, "tags");
  const json& stairs = requireObject(j, "stairs");
  p.stairs = {requireBool(stairs, "enabled"),
              requireEnum<StairsPlan::Kind>(stairs, "kind", stairsKindNames),
              requireInt64(stairs, "width"), requireStrings(stairs, "tags")};
  const json& furniture = requireObject(j, "furniture");
  p.furniture.enabled = requireBool(furniture, "enabled");
  p.furniture.count = requireInt64(furniture, "count");
  p.furniture.patterns =
      requireList<FurniturePlan::Pattern>(furniture, "patterns", [](const json& v) {
        // An unknown pattern name is not skipped: its error ends the decoding of the interior
        // plan, and section then leaves the plan without one.
        return enumValue<FurniturePlan::Pattern>(v, "patterns", furniturePatternNames);
      });
  p.furniture.tags = requireStrings(furniture, "tags");
  // Without this key zoneLayout stays empty, and buildZonePartitions returns before building any
  // wall.
  if (const json* zones = optionalMember(j, "zoneLayout")) {
    requireObjectValue(*zones, "zoneLayout");
    p.zoneLayout = ZoneLayoutPlan{requireBool(*zones, "enabled"),
                                  requireList<ZoneRoomPlan>(*zones, "rooms", decodeZoneRoom)};
  }
  return p;
}

// ---- The plan ----

std::size_t hashValue(const BuildingPlan& plan) { return hashJson(plan.encode()); }

// hashValue works on this output, so a field left out here plays no part in the hash, and two
// plans that differ only in it hash alike. nlohmann::json keeps object keys sorted, so the order
// of the entries below does not matter.
json BuildingPlan::encode() const {
  json result{{"footprint", toJson(footprint)},
              {"massing", list(massing)},
              {"massingRules", toJson(massingRules)},
              {"floors", toJson(floors)},
              {"roof", toJson(roof)},
              {"openings", toJson(openings)},
              {"materials", toJson(materials)},
              {"phasePalettes", toJson(phasePalettes)}};
  // Absent parts leave no key, and decode reads a missing key as an empty optional, so they are
  // still absent after a round trip.
  if (yard) result["yard"] = toJson(*yard);
  if (interiorPlan) result["interiorPlan"] = toJson(*interiorPlan);
  return result;
}

BuildingPlan BuildingPlan::decode(const json& j) {
  // The error raised for the plan as a whole; after this a JSONDecodingError is caught section by
  // section. An empty object gives a plan made entirely of defaults.
  if (!j.is_object()) throw JSONDecodingError("BuildingPlan");
  BuildingPlan plan;
  plan.footprint = section(j, "footprint", Footprint::standard(), decodeFootprint);
  // An error in one layer leaves the loop, so section drops the full list. Of three layers where
  // the second is not an object, none survive and massing is empty.
  plan.massing = section(j, "massing", std::vector<MassingLayer>{}, [](const json& v) {
    if (!v.is_array()) throw JSONDecodingError("massing");
    std::vector<MassingLayer> layers;
    for (const json& layer : v) layers.push_back(decodeMassingLayer(layer));
    return layers;
  });
  plan.massingRules = section(j, "massingRules", MassingRules{}, decodeMassingRules);
  plan.floors = section(j, "floors", Floors{}, decodeFloors);
  plan.roof = section(j, "roof", RoofPlan{}, decodeRoofPlan);
  plan.openings = section(j, "openings", Openings{}, decodeOpenings);
  plan.materials = section(j, "materials", MaterialPalette::standard(), decodeMaterialPalette);
  plan.phasePalettes = section(j, "phasePalettes", PhasePalettes::empty(), decodePhasePalettes);
  plan.yard = section(j, "yard", std::optional<YardPlan>{},
                      [](const json& v) -> std::optional<YardPlan> { return decodeYardPlan(v); });
  // An unreadable interior becomes no interior, just like a missing one. Both passes in
  // building_interior.cpp then return without building.
  plan.interiorPlan =
      section(j, "interiorPlan", std::optional<InteriorPlan>{},
              [](const json& v) -> std::optional<InteriorPlan> { return decodeInteriorPlan(v); });
  return plan;
}

}  // namespace Tessaria
