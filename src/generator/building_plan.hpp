// The building plan: the declarative description of one generated building (outline, massing,
// storeys, roof, openings, materials, phase palettes, yard and interior) and its JSON form.
//
// Reading is tolerant at the top: each of the ten sections is read alone and one that is missing
// or unreadable takes its default. Inside the sections some records are strict (every key required,
// one bad value fails the record) and some tolerant (each key alone, with a default and a clamp).
// Construction in code checks nothing; the compiler bounds what it builds from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/block_constants.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// ---- Footprint and massing ----

struct FootprintPrimitive {
  // The enumerator names are also the JSON strings, so renaming one changes the document format:
  // "hexagon", which is not among them, makes the whole footprint unreadable.
  enum class Kind { rect, rotatedRect, circle, ellipse, triangle };
  Kind kind = Kind::rect;
  // The record is flat: the fields of every kind sit side by side and all take part in equality,
  // so a leftover value in any of them makes two primitives of the same kind unequal.
  std::int64_t x = 0, z = 0, w = 0, d = 0;
  double cx = 0, cz = 0, r = 0, rx = 0, rz = 0, angle = 0;
  std::int64_t ax = 0, az = 0, bx = 0, bz = 0, cxI = 0, czI = 0;

  // Member by member, with reals compared by value: 0.0 equals -0.0, and a NaN in any real makes a
  // primitive, and the plan holding it, unequal to itself.
  bool operator==(const FootprintPrimitive&) const = default;
};

// A plain Footprint{} has the 3 x 3 size but no solids, so it is not equal to standard(), which
// carries its rect. Members that need a usable outline are therefore initialised with standard().
struct Footprint {
  std::int64_t width = 3;
  std::int64_t depth = 3;
  std::vector<FootprintPrimitive> solids;
  std::vector<FootprintPrimitive> cutouts;

  // The 3 x 3 outline of one rect: the default of a plan and of a massing layer.
  static Footprint standard();
  bool operator==(const Footprint&) const = default;
};

// Strict: all three keys must be there. A document that gives just minOverlapSmall as 0.1 loses
// that value too and reads as 0.6, 0.45 and 0.85.
struct MassingRules {
  double minOverlapSmall = 0.6;
  double minOverlapLarge = 0.45;
  double supportsStartOverlapSmall = 0.85;

  bool operator==(const MassingRules&) const = default;
};

// The false defaults serve construction in code only. In JSON each side must be written out, and
// leaving out west fails the shrink plan around it.
struct ShrinkSides {
  bool north = false, east = false, south = false, west = false;
  bool operator==(const ShrinkSides&) const = default;
};

enum class ShrinkStyle { peelEdges, stripColumns, stripBalanced, diagonal, rounded };

struct ShrinkPlan {
  ShrinkSides sides;
  ShrinkStyle style = ShrinkStyle::peelEdges;
  std::int64_t steps = 1;
  // Left out of the JSON when empty; a null in the document reads as empty as well.
  std::optional<double> targetKeepRatio;

  bool operator==(const ShrinkPlan&) const = default;
};

// Tolerant: an empty object reads as MassingLayer{}. A startFloor of -2 is raised to 0 and a
// floorCount of -5 to 1, while offsets may be negative and stay as given.
struct MassingLayer {
  enum class LayerMode { footprint, shrink };
  std::int64_t startFloor = 0;
  std::int64_t floorCount = 1;
  Footprint footprint = Footprint::standard();
  LayerMode mode = LayerMode::footprint;
  // Test this even when mode is shrink: an unreadable shrink record is dropped alone and the layer
  // is kept.
  std::optional<ShrinkPlan> shrink;
  std::int64_t offsetX = 0;
  std::int64_t offsetZ = 0;

  bool operator==(const MassingLayer&) const = default;
};

// ---- Floors, roof, openings ----

struct Floors {
  // Strict, with no rounding: a count of 2.5 fails the record instead of reading as 2.
  std::int64_t count = 1;
  std::int64_t wallHeight = 3;
  bool buildSlabs = true;
  std::optional<std::int64_t> entryWallHeight;
  // The length is not tied to count: a list of one height beside a count of 3 is read and kept, so
  // check the index before using it.
  std::optional<std::vector<std::int64_t>> perFloorWallHeights;

  bool operator==(const Floors&) const = default;
};

// The initialisers are those of a single door. The decoder picks defaults by style, so {"style":
// "double"} reads as width 2 and {"style": "none"} as height 3, but a DoorPlan built in code with
// style double_ keeps width 1 unless it is set.
struct DoorPlan {
  enum class Style { none, single, double_ };
  // Also used for the roof's high side, the terrace and the preferred door side of a room, so a
  // change here reaches all of those.
  enum class Side { south, north, west, east };
  bool enabled = true;
  Style style = Style::single;
  Side side = Side::south;
  std::int64_t offset = 0;
  std::int64_t width = 1;
  std::int64_t height = 2;

  bool operator==(const DoorPlan&) const = default;
};

// In JSON type is the one key that must be present and known; without it the decoder throws. The
// others fall back one by one, with overhang and peakHeight raised to at least 0 and slopeRise to
// at least 1.
struct RoofPlan {
  enum class RoofType { flat, gable, shed, pyramid, barrel, dome, cone, exponential };
  enum class RidgeAxis { x, z };
  RoofType type = RoofType::flat;
  std::int64_t overhang = 0;
  RidgeAxis ridgeAxis = RidgeAxis::x;
  std::int64_t slopeRise = 1;
  std::int64_t peakHeight = 0;
  // Not clamped on reading: negative values such as -3.5 pass through.
  double curve = 4.0;
  DoorPlan::Side highSide = DoorPlan::Side::north;

  bool operator==(const RoofPlan&) const = default;
};

// The plan-wide values are clamped on reading: spacing to at least 2, width to at least 1,
// sillHeight to at least 0. A height of 0 is kept.
struct WindowPlan {
  enum class Pattern { symmetric, grid, sparse };
  enum class Symmetry { none, mirror };

  // Holds its own copy of the settings and inherits nothing: with an outer spacing of 5, a
  // SidePlan built in code still starts at 3.
  struct SidePlan {
    bool enabled = true;
    Pattern pattern = Pattern::symmetric;
    Symmetry symmetry = Symmetry::mirror;
    std::int64_t sillHeight = 1;
    std::int64_t height = 2;
    std::int64_t width = 1;
    std::int64_t spacing = 3;

    bool operator==(const SidePlan&) const = default;
  };

  // All four sides or none: when a side is absent or incomplete the whole block reads as absent,
  // and the plan-wide values are still kept.
  struct PerSide {
    SidePlan south, north, west, east;
    bool operator==(const PerSide&) const = default;
  };

  Pattern pattern = Pattern::symmetric;
  Symmetry symmetry = Symmetry::mirror;
  std::int64_t sillHeight = 1;
  std::int64_t height = 2;
  std::int64_t width = 1;
  std::int64_t spacing = 3;
  std::optional<PerSide> perSide;

  bool operator==(const WindowPlan&) const = default;
};

// Strict around two tolerant records: an empty object fails at door, yet a door that gives only
// its style is accepted.
struct Openings {
  DoorPlan door;
  WindowPlan windows;
  bool operator==(const Openings&) const = default;
};

// ---- Materials ----

// MaterialPalette (core/block_constants.hpp): the five blocks of a building, one per role.

struct BlockChoice {
  BlockID id;
  // Zero unless set, whereas BlockPalette::uniform gives each choice 1.
  double weight = 0;
  bool operator==(const BlockChoice&) const = default;
};

// Order counts in equality and repeated ids are not merged: uniform with the same id twice yields
// two choices. An empty list is valid and is what the default plan holds.
struct BlockPalette {
  std::vector<BlockChoice> choices;

  // One choice of weight 1 per id, in order.
  static BlockPalette uniform(const std::vector<BlockID>& ids);
  bool operator==(const BlockPalette&) const = default;
};

// All seven keys are required. Leaving out interior, for one, discards the other six as well and
// the section becomes empty().
struct PhasePalettes {
  BlockPalette footprint, floors, roof, openings, supports, interior, decoration;

  static const PhasePalettes& empty();
  bool operator==(const PhasePalettes&) const = default;
};

// ---- Yard ----

struct LawnPlan {
  bool enabled = false;
  std::vector<std::string> tags;
  bool operator==(const LawnPlan&) const = default;
};

// There is no enabled flag here or in the pool plan; Style::none means off, unlike the lawn and
// the trees.
struct FencePlan {
  enum class Style { none, perimeter, frontOnly, backOnly };
  Style style = Style::none;
  std::vector<std::string> tags;
  bool addGates = false;
  bool operator==(const FencePlan&) const = default;
};

struct PathPlan {
  enum class Kind { none, toEntrance, loop, random };
  Kind kind = Kind::none;
  std::int64_t width = 1;
  std::vector<std::string> tags;
  bool addBorders = false;
  bool operator==(const PathPlan&) const = default;
};

struct PoolPlan {
  enum class Style { none, rectangle, lap };
  Style style = Style::none;
  std::int64_t width = 0;
  std::int64_t depth = 0;
  std::vector<std::string> tags;
  bool operator==(const PoolPlan&) const = default;
};

struct TreePlan {
  bool enabled = false;
  std::int64_t count = 0;
  std::vector<std::string> tags;
  bool operator==(const TreePlan&) const = default;
};

// Enabled by default, unlike the lawn and trees, because its presence is already carried by the
// optional in YardPlan: emplacing a default terrace switches it on.
struct TerracePlan {
  bool enabled = true;
  DoorPlan::Side side = DoorPlan::Side::south;
  std::int64_t offset = 0;
  std::int64_t width = 1;
  std::int64_t depth = 1;
  bool addRailing = false;
  std::int64_t accessWidth = 1;
  bool operator==(const TerracePlan&) const = default;
};

// Strict through all its parts: one unknown fence style leaves the plan with no yard at all. A
// yard that is present but not enabled is a different plan from one without a yard, in both
// equality and hash.
struct YardPlan {
  bool enabled = false;
  std::int64_t padding = 0;
  LawnPlan lawn;
  FencePlan fence;
  std::vector<PathPlan> paths;
  PoolPlan pool;
  TreePlan trees;
  std::optional<TerracePlan> terrace;
  bool operator==(const YardPlan&) const = default;
};

// ---- Interior ----

struct StairsPlan {
  enum class Kind { none, straight, lShape, uShape };
  // Independent of kind: a document may say enabled with kind "none", so look at both.
  bool enabled = false;
  Kind kind = Kind::none;
  std::int64_t width = 1;
  std::vector<std::string> tags;
  bool operator==(const StairsPlan&) const = default;
};

struct FurniturePlan {
  enum class Pattern { none, minimal, livingRoom, kitchen, tessaria };
  bool enabled = false;
  std::int64_t count = 0;
  // Ordered, and not tied to count: three pieces with two patterns, or one with an empty list,
  // both read.
  std::vector<Pattern> patterns;
  std::vector<std::string> tags;
  bool operator==(const FurniturePlan&) const = default;
};

struct ZoneRoomPlan {
  std::string id;
  std::string name;
  std::int64_t floor = 0;
  std::int64_t x = 0, z = 0, width = 1, depth = 1;
  DoorPlan::Side preferredDoorSide = DoorPlan::Side::south;
  bool operator==(const ZoneRoomPlan&) const = default;
};

struct ZoneLayoutPlan {
  bool enabled = false;
  std::vector<ZoneRoomPlan> rooms;
  bool operator==(const ZoneLayoutPlan&) const = default;
};

struct InteriorPlan {
  bool enabled = false;
  bool unifiedPalette = true;
  std::vector<std::string> tags;
  StairsPlan stairs;
  FurniturePlan furniture;
  // Missing is fine, but an empty object is not: it fails for lack of its own enabled key and
  // takes the whole interior with it.
  std::optional<ZoneLayoutPlan> zoneLayout;
  bool operator==(const InteriorPlan&) const = default;
};

// ---- The plan ----

struct BuildingPlan {
  // Set explicitly, since a plain Footprint{} would have no solids. These initialisers are also
  // what {} decodes to, so changing one changes how documents without that section read.
  Footprint footprint = Footprint::standard();
  std::vector<MassingLayer> massing;
  MassingRules massingRules;
  Floors floors;
  RoofPlan roof;
  Openings openings;
  MaterialPalette materials = MaterialPalette::standard();
  PhasePalettes phasePalettes;
  std::optional<YardPlan> yard;
  std::optional<InteriorPlan> interiorPlan;

  // One JSON object: the eight required sections, then "yard" and "interiorPlan" when present.
  nlohmann::json encode() const;
  // Throws JSONDecodingError when `json` is no object; every failure below the top level gives
  // that section its default.
  static BuildingPlan decode(const nlohmann::json& json);

  // A new member joins this comparison by itself, but hashValue, encode and decode are separate
  // functions to keep in step. If encode leaves it out, a plan with a non-default value no longer
  // equals its own round trip.
  bool operator==(const BuildingPlan&) const = default;
};

// A hash over all ten sections that agrees with equality (reals by value, so 0 and -0 alike).
std::size_t hashValue(const BuildingPlan& plan);

// JSON strings of the enumerations (the case names; `double_` is "double").
const char* jsonName(FootprintPrimitive::Kind value);
const char* jsonName(MassingLayer::LayerMode value);
const char* jsonName(ShrinkStyle value);
const char* jsonName(RoofPlan::RoofType value);
const char* jsonName(RoofPlan::RidgeAxis value);
const char* jsonName(DoorPlan::Style value);
const char* jsonName(DoorPlan::Side value);
const char* jsonName(WindowPlan::Pattern value);
const char* jsonName(WindowPlan::Symmetry value);
// Door, fence and pool each have their own Style; the overload is picked by type, so their "none"
// values never mix.
const char* jsonName(FencePlan::Style value);
const char* jsonName(PathPlan::Kind value);
const char* jsonName(PoolPlan::Style value);
const char* jsonName(StairsPlan::Kind value);
const char* jsonName(FurniturePlan::Pattern value);

// Record coding. The decoders throw JSONDecodingError naming the key that failed.
nlohmann::json toJson(const FootprintPrimitive& value);
// These are ordinary functions, not the to_json hook of nlohmann::json, so assigning a record to a
// json value does not find them; call them by name.
nlohmann::json toJson(const Footprint& value);
nlohmann::json toJson(const MassingRules& value);
nlohmann::json toJson(const ShrinkSides& value);
nlohmann::json toJson(const ShrinkPlan& value);
nlohmann::json toJson(const MassingLayer& value);
nlohmann::json toJson(const Floors& value);
nlohmann::json toJson(const RoofPlan& value);
nlohmann::json toJson(const DoorPlan& value);
nlohmann::json toJson(const WindowPlan::SidePlan& value);
nlohmann::json toJson(const WindowPlan& value);
nlohmann::json toJson(const Openings& value);
nlohmann::json toJson(const MaterialPalette& value);
nlohmann::json toJson(const BlockChoice& value);
nlohmann::json toJson(const BlockPalette& value);
nlohmann::json toJson(const PhasePalettes& value);
nlohmann::json toJson(const PathPlan& value);
nlohmann::json toJson(const TerracePlan& value);
nlohmann::json toJson(const YardPlan& value);
nlohmann::json toJson(const ZoneRoomPlan& value);
nlohmann::json toJson(const InteriorPlan& value);
nlohmann::json toJson(const V2i& value);

FootprintPrimitive decodeFootprintPrimitive(const nlohmann::json& json);
Footprint decodeFootprint(const nlohmann::json& json);
MassingRules decodeMassingRules(const nlohmann::json& json);
ShrinkPlan decodeShrinkPlan(const nlohmann::json& json);
MassingLayer decodeMassingLayer(const nlohmann::json& json);
Floors decodeFloors(const nlohmann::json& json);
RoofPlan decodeRoofPlan(const nlohmann::json& json);
DoorPlan decodeDoorPlan(const nlohmann::json& json);
WindowPlan decodeWindowPlan(const nlohmann::json& json);
Openings decodeOpenings(const nlohmann::json& json);
MaterialPalette decodeMaterialPalette(const nlohmann::json& json);
// A failure inside a nested record names the innermost key, without the path to it.
BlockPalette decodeBlockPalette(const nlohmann::json& json);
PhasePalettes decodePhasePalettes(const nlohmann::json& json);
YardPlan decodeYardPlan(const nlohmann::json& json);
InteriorPlan decodeInteriorPlan(const nlohmann::json& json);
V2i decodeV2i(const nlohmann::json& json);

}  // namespace Tessaria

// Lets a plan be a key of the unordered containers. It has to stand outside the Tessaria namespace
// and be seen before the first use of std::hash for this type.
template <>
struct std::hash<Tessaria::BuildingPlan> {
  std::size_t operator()(const Tessaria::BuildingPlan& plan) const {
    return Tessaria::hashValue(plan);
  }
};
