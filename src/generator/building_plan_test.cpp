/*
 * Checks how building plans are read from JSON, written back, compared and hashed. Whole documents
 * go through read, where a failure below the top level shows only as a default or an absent
 * section; to see which key was refused, other tests call the record decoders directly and catch
 * the error with failingKey. The yard and interior literals are used whole for the round trip and,
 * with one word swapped, as broken input, so an edit to them touches several tests. Nothing
 * mutable is shared, so the tests can run in any order.
 */
#include "generator/building_plan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// Malformed text makes json::parse throw its own error type before decode runs, so a typo in a
// literal fails the test instead of passing as a defaulted section.
BuildingPlan read(const char* text) { return BuildingPlan::decode(json::parse(text)); }

// The key a decoding failure names.
std::string failingKey(const std::function<void()>& decode) {
  // Only JSONDecodingError is caught; any other exception escapes and fails the calling test.
  try {
    decode();
  } catch (const JSONDecodingError& error) {
    // Relies on the first argument of the error being the key, held as a string; another type
    // there makes std::get throw.
    return std::get<std::string>(error.arguments().at(0));
  }
  // Matches no key in the tables, so a decoder that wrongly accepts its input shows up as a
  // readable mismatch.
  return "(no failure)";
}

TEST(BuildingPlan, EmptyObjectReadsAsTheDefaultPlanAndWritesTheEightSections) {
  const BuildingPlan plan = read("{}");
  // Compares two things that would move together if an initialiser changed; the literal values
  // below pin the defaults themselves.
  EXPECT_EQ(plan, BuildingPlan{});
  EXPECT_EQ(plan.footprint, Footprint::standard());
  EXPECT_EQ(plan.floors.count, 1);
  EXPECT_EQ(plan.floors.wallHeight, 3);
  EXPECT_EQ(plan.roof.type, RoofPlan::RoofType::flat);
  EXPECT_EQ(plan.openings.door.side, DoorPlan::Side::south);
  EXPECT_EQ(plan.materials, MaterialPalette::standard());
  EXPECT_EQ(plan.phasePalettes, PhasePalettes::empty());
  const json written = plan.encode();
  // Footprint, massing, massingRules, floors, roof, openings, materials and phasePalettes: even an
  // empty massing list is written.
  EXPECT_EQ(written.size(), 8U);
  EXPECT_FALSE(written.contains("yard"));
  EXPECT_FALSE(written.contains("interiorPlan"));
  EXPECT_EQ(BuildingPlan::decode(written), plan);
}

TEST(BuildingPlan, HashAgreesWithEquality) {
  BuildingPlan a, b;
  // The two zeros are equal but differ in their sign bit, so a hash over the raw bytes of the
  // reals would give equal plans different hashes.
  a.roof.curve = 0.0;
  b.roof.curve = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<BuildingPlan>{}(a), std::hash<BuildingPlan>{}(b));
  // A default yard against none: the hash has to take in whether the optional is filled, not just
  // its contents.
  b.yard = YardPlan{};
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<BuildingPlan>{}(a), std::hash<BuildingPlan>{}(b));
  // Copying also clears the yard and restores the curve, which leaves the floor count as the
  // single difference.
  b = a;
  b.floors.count = 2;
  // Unequal plans may share a hash in general; for this fixed pair the check shows that the count
  // is not ignored.
  EXPECT_NE(std::hash<BuildingPlan>{}(a), std::hash<BuildingPlan>{}(b));
}

TEST(BuildingPlan, OnlyANonObjectFailsTheRead) {
  // Valid JSON of the wrong kind at the top: array, string, number and null.
  for (const char* text : {"[]", "\"plan\"", "3", "null"}) {
    EXPECT_THROW(read(text), JSONDecodingError) << text;
  }
  // Keys are matched by exact case, so "Footprint" is an unknown key, and unknown keys are ignored
  // whatever they hold.
  EXPECT_EQ(read(R"({"Footprint": 5, "other": []})"), BuildingPlan{});
}

// The words perimeter and rectangle are looked up in this text by the test of unreadable sections.
// If one were removed, find would return npos and replace would throw. The yard itself is not
// enabled although its parts are, and it must still be read and kept.
const char* const validYard = R"({"enabled": false, "padding": 2,
  "lawn": {"enabled": true, "tags": ["grass"]},
  "fence": {"style": "perimeter", "tags": [], "addGates": true},
  "paths": [{"kind": "loop", "width": 2, "tags": [], "addBorders": false}],
  "pool": {"style": "rectangle", "width": 3, "depth": 2, "tags": []},
  "trees": {"enabled": true, "count": 4, "tags": ["oak"]},
  "terrace": {"enabled": true, "side": "east", "offset": 1, "width": 4, "depth": 2,
              "addRailing": true, "accessWidth": 3}})";

// Here lShape and minimal are the words that get swapped, so they must stay and each must occur
// once. The patterns are listed in an order other than that of the enumeration, which lets the
// round trip show that order is kept.
const char* const validInterior = R"({"enabled": true, "unifiedPalette": false, "tags": ["wood"],
  "stairs": {"enabled": true, "kind": "lShape", "width": 2, "tags": []},
  "furniture": {"enabled": true, "count": 3, "patterns": ["tessaria", "minimal"], "tags": []},
  "zoneLayout": {"enabled": true, "rooms": [{"id": "hall", "name": "Hall", "floor": 0, "x": 0,
    "z": 0, "width": 3, "depth": 2, "preferredDoorSide": "west"}]}})";

// Puts a readable floors section, with a count of 2 where the default is 1, next to the one under
// test, so a test can see that the neighbour survived. The value is pasted in as JSON text, so a
// string needs its own quotes. Do not pass "floors" as the key: it would appear twice in the
// object.
std::string withSection(const std::string& key, const std::string& value) {
  return "{\"floors\": {\"count\": 2, \"wallHeight\": 4, \"buildSlabs\": false}, \"" + key +
         "\": " + value + "}";
}

// A broken section takes its default and leaves the others as they were.
TEST(BuildingPlan, UnreadableSectionsTakeTheirDefaults) {
  // The predicate receives the whole plan because the expected result differs: required sections
  // fall back to a default value, the yard and the interior to an absent optional.
  struct Case {
    const char* key;
    std::string value;
    std::function<bool(const BuildingPlan&)> holds;
  };
  // Each value breaks in one way: an unknown enum name, an object where a list belongs, or a
  // required key left out. The roof case shows that an unknown type costs the whole record, so the
  // overhang of 2 is gone too. "Rectangle" and "Kitchen" differ from valid names only in the
  // capital, which shows that names are matched by case.
  const std::vector<Case> cases{
      {"roof", R"({"type": "spire", "overhang": 2})",
       [](const BuildingPlan& p) { return p.roof == RoofPlan{}; }},
      {"massing", R"({"startFloor": 1})", [](const BuildingPlan& p) { return p.massing.empty(); }},
      {"massingRules", R"({"minOverlapSmall": 0.1})",
       [](const BuildingPlan& p) { return p.massingRules == MassingRules{}; }},
      {"openings", "{}", [](const BuildingPlan& p) { return p.openings == Openings{}; }},
      {"materials",
       R"({"wall": {"raw": "a"}, "trim": {"raw": "b"}, "floor": {"raw": "c"}, "roof": {"raw": "d"}})",
       [](const BuildingPlan& p) { return p.materials == MaterialPalette::standard(); }},
      {"phasePalettes",
       R"({"footprint": {"choices": []}, "floors": {"choices": []}, "roof": {"choices": []},
           "openings": {"choices": []}, "supports": {"choices": []},
           "decoration": {"choices": []}})",
       [](const BuildingPlan& p) { return p.phasePalettes == PhasePalettes::empty(); }},
      {"footprint", R"({"width": 4, "depth": 4, "solids": [{"kind": "hexagon"}], "cutouts": []})",
       [](const BuildingPlan& p) { return p.footprint == Footprint::standard(); }},
      {"yard", "null", [](const BuildingPlan& p) { return !p.yard; }},
      {"yard", std::string(validYard).replace(std::string(validYard).find("perimeter"), 9, "hedge"),
       [](const BuildingPlan& p) { return !p.yard; }},
      {"yard",
       std::string(validYard).replace(std::string(validYard).find("rectangle"), 9, "Rectangle"),
       [](const BuildingPlan& p) { return !p.yard; }},
      {"interiorPlan",
       std::string(validInterior).replace(std::string(validInterior).find("lShape"), 6, "spiral"),
       [](const BuildingPlan& p) { return !p.interiorPlan; }},
      {"interiorPlan",
       std::string(validInterior).replace(std::string(validInterior).find("minimal"), 7, "Kitchen"),
       [](const BuildingPlan& p) { return !p.interiorPlan; }},
  };
  for (const Case& c : cases) {
    // The temporary string lives until the end of this full expression, so the pointer from
    // c_str() is valid throughout the read.
    const BuildingPlan plan = read(withSection(c.key, c.value).c_str());
    EXPECT_TRUE(c.holds(plan)) << c.key << ": " << c.value;
    // Still 2, not the default 1: a broken section must not reset its neighbour.
    EXPECT_EQ(plan.floors.count, 2) << c.key;
  }
  // A section of the wrong JSON type.
  EXPECT_EQ(read(R"({"floors": "two"})").floors, Floors{});
  // A single layer object is not taken as a list of one.
  EXPECT_TRUE(read(R"({"massing": {"startFloor": 0}})").massing.empty());
}

TEST(BuildingPlan, FullDocumentRoundTrips) {
  // Footprint, massingRules and materials are left out on purpose of nothing else here, so they
  // take their defaults while the other seven sections are read from the text.
  const std::string text = R"({"yard": )" + std::string(validYard) + R"(, "interiorPlan": )" +
                           validInterior + R"(, "massing": [{"mode": "shrink",
    "shrink": {"sides": {"north": true, "east": false, "south": true, "west": false},
               "style": "rounded", "steps": 2, "targetKeepRatio": 0.5}}],
    "floors": {"count": 3, "wallHeight": 4, "buildSlabs": true, "entryWallHeight": 5,
               "perFloorWallHeights": [6]},
    "roof": {"type": "exponential", "curve": -3.5},
    "openings": {"door": {"style": "double"}, "windows": {"perSide": {
      "south": {"enabled": true, "pattern": "grid", "symmetry": "none", "sillHeight": -1,
                "height": 2, "width": 1, "spacing": 0},
      "north": {"enabled": false, "pattern": "grid", "symmetry": "none", "sillHeight": 1,
                "height": 2, "width": 1, "spacing": 3},
      "west": {"enabled": true, "pattern": "sparse", "symmetry": "mirror", "sillHeight": 1,
               "height": 2, "width": 2, "spacing": 3},
      "east": {"enabled": true, "pattern": "symmetric", "symmetry": "mirror", "sillHeight": 1,
               "height": 2, "width": 1, "spacing": 3}}}},
    "phasePalettes": {"footprint": {"choices": [{"id": {"raw": "bricks"}, "weight": 2.5}]},
      "floors": {"choices": []}, "roof": {"choices": []}, "openings": {"choices": []},
      "supports": {"choices": []}, "interior": {"choices": []}, "decoration": {"choices": []}}})";
  const BuildingPlan plan = read(text.c_str());
  // ASSERT rather than EXPECT, since the lines below dereference these optionals and must not run
  // when they are empty.
  ASSERT_TRUE(plan.yard && plan.yard->terrace);
  EXPECT_EQ(plan.yard->terrace->side, DoorPlan::Side::east);
  ASSERT_TRUE(plan.interiorPlan && plan.interiorPlan->zoneLayout);
  // Three pieces are asked for but two patterns listed; the list comes back in document order,
  // neither padded nor sorted.
  EXPECT_EQ(plan.interiorPlan->furniture.patterns,
            (std::vector{FurniturePlan::Pattern::tessaria, FurniturePlan::Pattern::minimal}));
  // Stops the test before massing[0] is touched if the layer was not read.
  ASSERT_EQ(plan.massing.size(), 1U);
  EXPECT_EQ(plan.massing[0].shrink->targetKeepRatio, 0.5);
  EXPECT_EQ(plan.roof.curve, -3.5);
  ASSERT_TRUE(plan.openings.windows.perSide);
  // Per-side plans are kept as written; the compiler bounds them.
  EXPECT_EQ(plan.openings.windows.perSide->south.spacing, 0);
  // A block id without a namespace stays as written.
  EXPECT_EQ(plan.phasePalettes.footprint.choices[0].id.raw(), "bricks");
  // The second read must give back every value, including those the text left out: the double
  // door, for instance, was filled in with width 2.
  EXPECT_EQ(BuildingPlan::decode(plan.encode()), plan);
  EXPECT_EQ(plan.encode()["phasePalettes"]["footprint"]["choices"][0]["id"]["raw"], "bricks");

  // Works on a copy and empties one optional at each of three depths: in the yard, in the
  // interior, and in the shrink plan inside a massing layer.
  BuildingPlan without = plan;
  without.yard->terrace.reset();
  without.interiorPlan->zoneLayout.reset();
  without.massing[0].shrink->targetKeepRatio.reset();
  const json written = without.encode();
  // An empty optional must leave no key behind. The round trip below could not tell an omitted key
  // from a null, because null also reads as empty, so the text is checked directly. As written is
  // const, indexing it requires the outer keys to exist.
  EXPECT_FALSE(written["yard"].contains("terrace"));
  EXPECT_FALSE(written["interiorPlan"].contains("zoneLayout"));
  EXPECT_FALSE(written["massing"][0]["shrink"].contains("targetKeepRatio"));
  EXPECT_EQ(BuildingPlan::decode(written), without);
}

TEST(BuildingPlan, TolerantRecordsDefaultAndClampEachKey) {
  // Calls the record decoder itself, so an exception reaches the test instead of turning into a
  // default section.
  const auto roof = [](const char* t) { return decodeRoofPlan(json::parse(t)); };
  const RoofPlan gable = roof(R"({"type": "gable"})");
  EXPECT_EQ(gable.type, RoofPlan::RoofType::gable);
  EXPECT_EQ(gable.overhang, 0);
  EXPECT_EQ(gable.ridgeAxis, RoofPlan::RidgeAxis::x);
  EXPECT_EQ(gable.curve, 4.0);
  EXPECT_EQ(gable.highSide, DoorPlan::Side::north);
  // Out-of-range numbers go to the nearest bound: overhang -2 to 0, slopeRise 0 to 1, peakHeight
  // -1 to 0. An unknown axis and a side given as a number take their defaults, and the curve has
  // no bound to meet.
  const RoofPlan clamped =
      roof(R"({"type": "shed", "overhang": -2, "slopeRise": 0, "peakHeight": -1, "curve": -3.5,
               "ridgeAxis": "y", "highSide": 4})");
  EXPECT_EQ(clamped.overhang, 0);
  EXPECT_EQ(clamped.slopeRise, 1);
  EXPECT_EQ(clamped.peakHeight, 0);
  EXPECT_EQ(clamped.curve, -3.5);
  EXPECT_EQ(clamped.ridgeAxis, RoofPlan::RidgeAxis::x);
  EXPECT_EQ(clamped.highSide, DoorPlan::Side::north);

  // Holds just the three values that vary; the door's enabled flag and side are checked with the
  // same expectation for every case.
  struct DoorCase {
    const char* text;
    DoorPlan::Style style;
    std::int64_t width, height;
  };
  // Width and height defaults follow the style: double gives 2 x 2, none 1 x 3. A value that is
  // present is clamped, not defaulted, so a double door with width 0 becomes 1 wide, not 2.
  // "revolving" falls back to single with that style's size, the text "wide" to the default 1, and
  // a height of -4 is raised to 1.
  for (const DoorCase& c :
       {DoorCase{R"({"style": "double"})", DoorPlan::Style::double_, 2, 2},
        DoorCase{R"({"style": "none"})", DoorPlan::Style::none, 1, 3},
        DoorCase{R"({"style": "double", "width": 0})", DoorPlan::Style::double_, 1, 2},
        DoorCase{R"({"style": "revolving"})", DoorPlan::Style::single, 1, 2},
        DoorCase{R"({"width": "wide", "height": -4})", DoorPlan::Style::single, 1, 1}}) {
    const DoorPlan door = decodeDoorPlan(json::parse(c.text));
    EXPECT_EQ(door.style, c.style) << c.text;
    EXPECT_EQ(door.width, c.width) << c.text;
    EXPECT_EQ(door.height, c.height) << c.text;
    EXPECT_TRUE(door.enabled);
    EXPECT_EQ(door.side, DoorPlan::Side::south);
  }

  EXPECT_EQ(decodeWindowPlan(json::parse("{}")), WindowPlan{});
  const WindowPlan windows = decodeWindowPlan(json::parse(
      R"({"spacing": 1, "sillHeight": -1, "width": 0, "height": 0,
          "perSide": {"south": {}, "north": {}, "west": {}}})"));
  // The lower bound is 2 for spacing, so 1 is raised, whereas the height of 0 below is left alone.
  EXPECT_EQ(windows.spacing, 2);
  EXPECT_EQ(windows.sillHeight, 0);
  EXPECT_EQ(windows.width, 1);
  EXPECT_EQ(windows.height, 0);
  // The block has no east side and its other sides are empty, so it is dropped as a whole without
  // failing the window plan.
  EXPECT_FALSE(windows.perSide);

  const MassingLayer layer = decodeMassingLayer(json::parse("{}"));
  EXPECT_EQ(layer, MassingLayer{});
  // Every key but offsetX is out of range or unreadable in its own way, yet the layer is still
  // returned. The footprint has only a width, so the standard one replaces it and the 5 is lost;
  // the shrink record has no style, so it is left empty.
  const MassingLayer odd = decodeMassingLayer(json::parse(
      R"({"startFloor": -2, "floorCount": -5, "offsetX": -3, "mode": "melt",
          "footprint": {"width": 5}, "shrink": {"sides": {"north": true, "east": true,
          "south": true, "west": true}, "steps": 1}})"));
  EXPECT_EQ(odd.startFloor, 0);
  EXPECT_EQ(odd.floorCount, 1);
  EXPECT_EQ(odd.offsetX, -3);
  EXPECT_EQ(odd.mode, MassingLayer::LayerMode::footprint);
  EXPECT_EQ(odd.footprint, Footprint::standard());
  EXPECT_FALSE(odd.shrink);
  // Even the tolerant decoders have a floor: a roof needs its type, and a layer must be an object.
  // Inside a full plan the first failure would be seen only as RoofPlan{}.
  EXPECT_THROW(decodeRoofPlan(json::parse("{}")), JSONDecodingError);
  EXPECT_THROW(decodeMassingLayer(json::parse("[]")), JSONDecodingError);
}

// Strict records fail as a whole and name the key that failed.
TEST(BuildingPlan, StrictRecordsAreRefusedWithTheirKey) {
  // The record name is used only in the failure message; the result of decode is thrown away,
  // because only the key in the error matters.
  struct Case {
    const char* record;
    std::function<void(const json&)> decode;
    const char* text;
    const char* key;
  };
  // When several keys are absent the expected one fixes the reading order: an empty footprint must
  // name width, so reordering the reads in a decoder breaks these cases. Nested failures name the
  // inner key: a wall given as plain text reports "raw", not "wall". The second interior case has
  // its own enabled flag, so the "enabled" it reports is the one its empty zoneLayout lacks.
  const std::vector<Case> cases{
      {"Floors", [](const json& j) { decodeFloors(j); }, R"({"count": 2, "wallHeight": 4})",
       "buildSlabs"},
      {"Floors", [](const json& j) { decodeFloors(j); },
       R"({"count": 2.5, "wallHeight": 4, "buildSlabs": true})", "count"},
      {"Openings", [](const json& j) { decodeOpenings(j); }, "{}", "door"},
      {"MaterialPalette", [](const json& j) { decodeMaterialPalette(j); },
       R"({"wall": {"raw": "a"}, "trim": {"raw": "b"}, "floor": {"raw": "c"}, "roof": {"raw": "d"}})",
       "glass"},
      {"MaterialPalette", [](const json& j) { decodeMaterialPalette(j); },
       R"({"wall": "stone", "trim": {"raw": "b"}, "floor": {"raw": "c"}, "roof": {"raw": "d"},
           "glass": {"raw": "e"}})",
       "raw"},
      {"BlockPalette", [](const json& j) { decodeBlockPalette(j); }, "{}", "choices"},
      {"PhasePalettes", [](const json& j) { decodePhasePalettes(j); },
       R"({"footprint": {"choices": []}, "floors": {"choices": []}, "roof": {"choices": []},
           "openings": {"choices": []}, "supports": {"choices": []},
           "decoration": {"choices": []}})",
       "interior"},
      {"Footprint", [](const json& j) { decodeFootprint(j); }, "{}", "width"},
      {"MassingRules", [](const json& j) { decodeMassingRules(j); }, "{}", "minOverlapSmall"},
      {"ShrinkPlan", [](const json& j) { decodeShrinkPlan(j); },
       R"({"sides": {"north": true, "east": true, "south": true}, "style": "rounded", "steps": 1})",
       "west"},
      {"InteriorPlan", [](const json& j) { decodeInteriorPlan(j); },
       R"({"enabled": true, "tags": []})", "unifiedPalette"},
      {"InteriorPlan", [](const json& j) { decodeInteriorPlan(j); },
       R"({"enabled": true, "unifiedPalette": true, "tags": [],
           "stairs": {"enabled": true, "kind": "none", "width": 1, "tags": []},
           "furniture": {"enabled": true, "count": 1, "patterns": [], "tags": []},
           "zoneLayout": {}})",
       "enabled"},
      {"YardPlan", [](const json& j) { decodeYardPlan(j); },
       R"({"terrace": {"enabled": true, "side": "south", "offset": 0, "width": 2, "depth": 1,
           "addRailing": false, "accessWidth": 1}})",
       "enabled"},
      {"V2i", [](const json& j) { decodeV2i(j); }, R"({"x": 1})", "z"},
  };
  for (const Case& c : cases) {
    // Parsing happens inside the lambda, but a parse error is not a JSONDecodingError, so a
    // malformed literal cannot pass as a refused record.
    EXPECT_EQ(failingKey([&] { c.decode(json::parse(c.text)); }), c.key)
        << c.record << " " << c.text;
  }
  // Optional members read as absent when missing or null.
  const Floors floors =
      decodeFloors(json::parse(R"({"count": 2, "wallHeight": 4, "buildSlabs": true,
                                   "entryWallHeight": null})"));
  EXPECT_FALSE(floors.entryWallHeight);
  EXPECT_FALSE(floors.perFloorWallHeights);
  const ShrinkPlan shrink = decodeShrinkPlan(json::parse(
      R"({"sides": {"north": true, "east": true, "south": true, "west": false},
          "style": "diagonal", "steps": 3, "targetKeepRatio": null})"));
  EXPECT_FALSE(shrink.targetKeepRatio);
  // A null that was read is not written back as null; the key disappears.
  EXPECT_FALSE(toJson(shrink).contains("targetKeepRatio"));
  // Shows that the unmodified yard text is readable by the strict decoder, so in the tests that
  // swap a word the swap alone is what makes it fail.
  const YardPlan yard = decodeYardPlan(json::parse(std::string(validYard)));
  EXPECT_EQ(yard.paths.size(), 1U);
  // One choice per id given, so repeats are kept and not merged.
  EXPECT_EQ(BlockPalette::uniform({BlockID("a"), BlockID("a")}).choices.size(), 2U);
}

// Hostile documents: deep nesting inside a section, and very long arrays, read without failure.
TEST(BuildingPlan, HostileSectionsGiveDefaults) {
  json deep = json::array();
  // Wraps the value in one more array per round, 600 times. json::array is spelled out because a
  // braced list holding a single json value may be taken as a copy of it, which would add no
  // depth.
  for (int i = 0; i < 600; ++i) deep = json::array({deep});
  // The braces matter: the inner pair makes an object and the outer pair a list of one layer.
  // Without that list, massing would be an object and read as empty.
  json document{{"footprint", deep}, {"massing", {{{"footprint", deep}}}}, {"roof", deep}};
  const BuildingPlan plan = BuildingPlan::decode(document);
  EXPECT_EQ(plan.footprint, Footprint::standard());
  // The layer survives and only its footprint falls back, so the failure stays at the innermost
  // tolerant record instead of emptying the list.
  ASSERT_EQ(plan.massing.size(), 1U);
  EXPECT_EQ(plan.massing[0].footprint, Footprint::standard());
  EXPECT_EQ(plan.roof, RoofPlan{});
}

}  // namespace
}  // namespace Tessaria
