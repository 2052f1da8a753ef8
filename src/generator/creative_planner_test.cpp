// The prompt planner: folding and reading the prompt, the random draws and seeds, DNA and sketch,
// the adaptation into a plan, the judgement and the whole pipeline.
#include "generator/creative_planner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace Tessaria {
namespace {

namespace P = CreativeStructurePlanner;

// Keeps the order in which the anchors were found, so comparing the ids also pins that order; the
// anchors' other fields go unchecked here.
std::vector<std::string> anchorIds(const std::vector<CreativeAnchor>& anchors) {
  std::vector<std::string> ids;
  for (const auto& anchor : anchors) ids.push_back(anchor.id);
  return ids;
}

TEST(CreativePrompt, FoldingIsTheSameInEveryLocale) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Ein Haus \n ", "ein haus"},
      {"GEMÜTLICH", "gemutlich"},
      {"Flügel", "flugel"},
      {"Groß", "groß"},
      {"STRASSE", "strasse"},
      {"ÉCOLE\t", "ecole"},
      {"İstanbul", "istanbul"},
      {"DIŞ KAPI", "dis kapi"},
      {" \n\t ", ""},
      {"", ""},
  };
  for (const auto& [typed, folded] : cases) EXPECT_EQ(P::normalizePrompt(typed), folded) << typed;
  // Trimming alone keeps the capitals. The pipeline stores this form as the brief's prompt, while
  // the reading works on the folded one.
  EXPECT_EQ(P::trimmedPrompt("  Ein Haus \n"), "Ein Haus");
  // Broken UTF-8 has its bad byte replaced, nothing more.
  EXPECT_EQ(P::normalizePrompt("Haus\xFF"), "haus\xEF\xBF\xBD");
}

// One prompt with what the readers should make of it. The prompt is given as typed and is folded
// by the test before any reader sees it.
struct ReadingCase {
  const char* prompt;
  std::vector<std::string> anchors;
  // No value means that no count was read. That differs from a count which was read and then
  // clamped.
  std::optional<std::int64_t> stories;
  // The two freedoms that depend on the prompt's words; the other four are expected for every row.
  bool roofFreedom, materialFreedom;
  std::vector<std::string> extraConstraints;  // label=value after the three hard ones
};

TEST(CreativePrompt, PromptsInBothLanguagesToTheirReadings) {
  // Counts are clamped to 1 to 64, so "0 floors" reads as 1 and "100 Stockwerke" as 64. A number
  // that does not fit 64 bits is no count at all and is not clamped to 64. "Flachdach mit Giebel"
  // names two roofs and yields flat, and "Kuppel" gives roof freedom without a roof constraint. A
  // prompt without an anchor word gets "open_brief" in place of an empty list.
  const std::vector<ReadingCase> cases{
      {"Ein Haus", {"open_brief"}, std::nullopt, false, false, {}},
      {"Turm mit 3 Etagen", {"corner_tower"}, 3, false, false, {"storyCount=3"}},
      {"A crooked tower with a courtyard, 2 floors",
       {"corner_tower", "courtyard", "asymmetry"}, 2, false, false, {"storyCount=2"}},
      {"0 floors", {"open_brief"}, 1, false, false, {"storyCount=1"}},
      {"100 Stockwerke", {"open_brief"}, 64, false, false, {"storyCount=64"}},
      {"Zwei Etagen", {"open_brief"}, 2, false, false, {"storyCount=2"}},
      {"Schloss mit 5 Ebenen", {"open_brief"}, 5, false, false, {"storyCount=5"}},
      {"99999999999999999999 Etagen", {"open_brief"}, std::nullopt, false, false, {}},
      {"Flachdach mit Giebel", {"open_brief"}, std::nullopt, true, false, {"roof=flat"}},
      {"spitzes Dach", {"open_brief"}, std::nullopt, true, false, {"roof=gable"}},
      {"Hafen", {"tight_site"}, std::nullopt, false, false, {}},
      {"Werkstatt am Hof", {"workshop", "courtyard"}, std::nullopt, false, false, {}},
      {"Gemütliches Holzhaus mit Balkon und Kuppel", {"balcony", "rounded"}, std::nullopt, true,
       true, {}},
      {"A small modern glass house with a round dome", {"rounded"}, std::nullopt, false, true, {}},
      {"Eine alte Halle", {"open_brief"}, std::nullopt, false, true, {}},
      // Several spelled-out counts: the phrase table's fixed order decides.
      {"drei Etagen oder zwei Etagen", {"open_brief"}, 2, false, false, {"storyCount=2"}},
  };
  for (const auto& c : cases) {
    const std::string prompt = P::normalizePrompt(c.prompt);
    // The count is read once and handed on to parseConstraints, which turns it into the storyCount
    // constraint. A clamped value thus shows up clamped there too: "100 Stockwerke" gives
    // storyCount=64.
    const auto stories = P::parseStoryCount(prompt);
    EXPECT_EQ(anchorIds(P::parseAnchors(prompt)), c.anchors) << c.prompt;
    EXPECT_EQ(stories, c.stories) << c.prompt;
    // The comparison is sensitive to order, so the optional freedoms are inserted at their places
    // and not appended. The expected order is alphabetical by name.
    std::vector<CreativeFreedom> freedoms{CreativeFreedom::asymmetricMassing};
    if (c.materialFreedom) freedoms.push_back(CreativeFreedom::expressiveMaterials);
    freedoms.push_back(CreativeFreedom::irregularFootprint);
    if (c.roofFreedom) freedoms.push_back(CreativeFreedom::mixedRoofLogic);
    freedoms.push_back(CreativeFreedom::partialRuleBreaking);
    freedoms.push_back(CreativeFreedom::semanticDetails);
    EXPECT_EQ(P::parseFreedoms(prompt), freedoms) << c.prompt;
    const auto constraints = P::parseConstraints(prompt, stories);
    // Stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(constraints.size(), 3 + c.extraConstraints.size()) << c.prompt;
    EXPECT_EQ(constraints[0].label, "blockGrid");
    EXPECT_EQ(constraints[2].label, "repairInsteadOfReject");
    for (std::size_t i = 0; i < c.extraConstraints.size(); ++i) {
      const auto& constraint = constraints[3 + i];
      EXPECT_EQ(constraint.label + "=" + constraint.value, c.extraConstraints[i]) << c.prompt;
      // A roof wish is soft at 0.8 and a story count is hard at 0.95.
      EXPECT_EQ(constraint.priority, constraint.label == "roof" ? 0.8 : 0.95);
      EXPECT_EQ(constraint.mode, constraint.label == "roof" ? CreativeConstraintMode::soft
                                                            : CreativeConstraintMode::hard);
    }
  }
}

TEST(CreativePrompt, IntegerGroupsAndPromptVector) {
  // Group 1 takes part with "mit", which is no integer, so the search moves on to group 2 and
  // returns 3.
  EXPECT_EQ(P::firstIntegerGroup("mit 3 ebenen", "(mit)\\s*(\\d+)\\s*(ebenen)"), 3);
  // The "2" is not followed by the story word, so the first match starts at the "7".
  EXPECT_EQ(P::firstIntegerGroup("2 und 7 etagen", "(\\d+)\\s*(etagen)"), 7);
  EXPECT_FALSE(P::firstIntegerGroup("3 etagen", "(\\d+"));  // does not compile
  // The pattern matches, but its group holds an empty text, which does not read as an integer.
  EXPECT_FALSE(P::firstIntegerGroup("etagen", "(\\d*)etagen"));  // empty group
  EXPECT_FALSE(P::firstIntegerGroup("x", "(x)"));
  // A huge run of digits without a story word stops at the pattern's step budget.
  const std::string digits(300000, '7');
  // The pipeline would cut such a prompt to 16384 bytes first. Called directly, the reader is
  // handed the full 300000 digits and still has to return.
  EXPECT_FALSE(P::parseStoryCount(digits));
  EXPECT_FALSE(P::parseStoryCount(digits + " etagen"));  // too large for a count
  // A long run of digits behind a valid count must not hide that count.
  EXPECT_EQ(P::parseStoryCount("haus mit 12 etagen und " + std::string(2000, '1')), 12);

  // No keyword and no count, so these are the resting values of the vector. The expected vector is
  // filled by position, which makes the field order part of this check.
  const CreativePromptVector plain = P::promptVector("ein haus", std::nullopt);
  EXPECT_EQ(plain, (CreativePromptVector{0.25, 0.35, 0.3, 0.35, 0.25, 0.2, 0.2, 0.3, 0.25, 0.25}));
  const CreativePromptVector tower = P::promptVector("turm mit 3 etagen", 3);
  EXPECT_EQ(tower.verticality, 0.9);
  EXPECT_EQ(tower.explicitness, 0.8);
  // "palast" is a scale word of the vector but no size word of the sketch.
  EXPECT_EQ(P::promptVector("palast", std::nullopt).scale, 0.85);
  // Words for many entries at once. Compared by position with the plain vector, eight entries
  // rise, while the second stays at 0.35 and the tenth at 0.25.
  const CreativePromptVector busy = P::promptVector(
      "kleiner schiefer turm, werkstatt am hof, runde kuppel aus holz am hafen", std::nullopt);
  EXPECT_EQ(busy, (CreativePromptVector{0.85, 0.35, 0.9, 0.9, 0.9, 0.9, 0.85, 0.8, 0.85, 0.25}));
}

TEST(CreativeRandomDraws, SplitMixAndTheDerivedDraws) {
  // The generator holds a reference to this variable, so the draws below can be followed from
  // outside through its value.
  std::uint64_t state = 1234567;
  CreativeRandom random(state);
  EXPECT_EQ(random.next(), 6457827717110365317ULL);
  EXPECT_EQ(random.next(), 3203168211198807973ULL);
  EXPECT_EQ(random.next(), 9817491932198370423ULL);
  // Each draw adds one fixed increment to the state, and the mixing of the output never flows back
  // into it. Three draws therefore leave the start plus three increments, modulo 2^64. The tests
  // use this to count draws.
  EXPECT_EQ(state, 1234567 + 3 * 0x9E3779B97F4A7C15ULL);

  // From state 0 the first output is 0xE220A8397B1DCDAF.
  const std::vector<std::pair<const char*, double>> draws{
      {"unit", 0x7B1DCDAF / 4294967295.0}, {"unit4", 0.7535}};
  for (const auto& [name, expected] : draws) {
    // A fresh state for each row, so that both functions are fed the same first output.
    std::uint64_t s = 0;
    CreativeRandom r(s);
    EXPECT_DOUBLE_EQ(std::string(name) == "unit" ? r.unit() : r.unit4(), expected) << name;
  }
  std::uint64_t s = 0;
  CreativeRandom r(s);
  EXPECT_EQ(r.inRange(5, 5), 5);
  EXPECT_EQ(r.inRange(7, 2), 7);
  EXPECT_EQ(s, 0U);  // no draw for an empty range
  // The two calls before drew nothing, so this one still gets the first output from state 0. Its
  // remainder modulo 3 is 1, which gives 2 + 1 = 3.
  EXPECT_EQ(r.inRange(2, 4), 2 + static_cast<std::int64_t>(0xE220A8397B1DCDAFULL % 3));
}

TEST(CreativeRandomDraws, StringHashAndCandidateSeeds) {
  // The empty text returns the start value, and "a" gives 5381 * 33 + 97 = 177670. "ü" is two
  // bytes in UTF-8 but one scalar, so it is multiplied in once with 0xFC.
  const std::vector<std::pair<std::string, std::uint64_t>> hashes{
      {"", 5381}, {"a", 177670}, {"ü", 5381 * 33 + 0xFC}, {"ab", 177670ULL * 33 + 98}};
  for (const auto& [text, hash] : hashes) EXPECT_EQ(djb2Hash(text, 5381), hash) << text;

  struct SeedCase {
    std::int64_t variation;
    int index;
    std::uint64_t seed;
  };
  // The seed is the prompt's hash XOR a mix of the offset, and the offset grows with both the
  // variation and the index. At offset 0 the mix is 12345, so "a" gives 177670 ^ 12345 = 165439.
  // Where hash and mix are equal the XOR would be 0, and the fixed value 0xDEADBEEF stands in its
  // place.
  const std::vector<SeedCase> seeds{
      {0, 0, 177670 ^ 12345},
      {0, 1, 1651497612},
      {-5, 0, 177670 ^ 12345},                 // a negative offset counts as 0
      {-79784, 8, 177670 ^ 12345},             // every offset clamps to 0
      {418838753, 0, 0xDEADBEEF},              // the hash and the mix cancel
  };
  for (const auto& c : seeds)
    EXPECT_EQ(P::candidateSeed("a", c.variation, c.index), c.seed) << c.variation << " " << c.index;
  // The offsets wrap instead of overflowing.
  EXPECT_LE(P::candidateSeed("a", INT64_MAX, 8), 0xDEADBEEFULL);
}

TEST(CreativeDNA, BaseAndCandidateGenes) {
  // Worked through with the plain vector: irregularity is 0.35 + 0.1225 + 0.05 = 0.5225, voidness
  // is 0.15 + 0.14 = 0.29, and riskTolerance takes the mean 0.25 of five entries for 0.35 + 0.1125
  // = 0.4625.
  const CreativeStructureDNA base = P::baseDNA(P::promptVector("ein haus", std::nullopt));
  EXPECT_DOUBLE_EQ(base.irregularity, 0.35 + 0.35 * 0.35 + 0.2 * 0.25);
  EXPECT_DOUBLE_EQ(base.voidness, 0.15 + 0.7 * 0.2);
  EXPECT_EQ(base.editability, 0.82);
  EXPECT_DOUBLE_EQ(base.riskTolerance, 0.35 + 0.45 * (0.35 + 0.25 + 0.2 + 0.2 + 0.25) / 5);

  for (std::uint64_t seed : {1ULL, 99ULL, 0xDEADBEEFULL}) {
    // Two copies, because sampleDNA advances the state it is given and both candidates should
    // start from the same seed.
    std::uint64_t s0 = seed, s6 = seed;
    const CreativeStructureDNA first = P::sampleDNA(base, 0, s0);
    // Candidate 0 moves a gene by at most 0.08 either way, whatever the seed. The extra 1e-12 only
    // absorbs rounding.
    EXPECT_NEAR(first.irregularity, base.irregularity, 0.08 + 1e-12);
    EXPECT_NEAR(first.riskTolerance, base.riskTolerance, 0.08 + 1e-12);
    // The sketch draw continues from this state. One draw more or less in the DNA would shift the
    // random numbers behind the whole sketch, and with them the fixed scores further down.
    EXPECT_EQ(s0, seed + 10 * 0x9E3779B97F4A7C15ULL);  // ten draws
    // Candidate 6: the amplitude 0.08 + 0.07, and voidness pushed by 0.18.
    const CreativeStructureDNA sixth = P::sampleDNA(base, 6, s6);
    // With the base at 0.29 the push leads to 0.47, and the amplitude then allows 0.32 to 0.62.
    EXPECT_GE(sixth.voidness, base.voidness + 0.18 - 0.15 - 1e-12);
    EXPECT_LE(sixth.voidness, base.voidness + 0.18 + 0.15 + 1e-12);
  }
}

// Runs the pipeline's steps for one candidate up to the sketch. The seed is taken by value and
// serves directly as the random state, without candidateSeed: sampleDNA advances it first and
// makeSketch goes on from there, in the order that plan relies on. The caller's seed stays as it
// was, so equal arguments start from equal states.
CreativeMassingSketch sketchOf(const std::string& typed, std::uint64_t seed, int index = 0) {
  const std::string prompt = P::normalizePrompt(typed);
  const auto stories = P::parseStoryCount(prompt);
  const CreativeStructureDNA base = P::baseDNA(P::promptVector(prompt, stories));
  const CreativeStructureDNA dna = P::sampleDNA(base, index, seed);
  return P::makeSketch(prompt, P::parseAnchors(prompt), stories, dna, seed);
}

TEST(CreativeSketch, SizeWordsAndStoryCounts) {
  // Sizes are drawn at random, so the test checks ranges over many seeds and not one exact value.
  for (std::uint64_t seed = 1; seed < 60; ++seed) {
    const CreativeMassingSketch small = sketchOf("kleines haus", seed);
    EXPECT_GE(small.canvasWidth, 9);
    EXPECT_GE(small.canvasDepth, 9);
    // The upper bound comes to 26, so a small house may still be larger than the 18 that a
    // courtyard needs.
    EXPECT_LE(small.canvasWidth, 20 * 1.3);
    // There is one wall height per storey, so the length of this list is the storey count. A
    // prompt without a count may draw 1 to 4, while a spelled-out count is kept exactly.
    const auto floors = small.floorProfile.wallHeights.size();
    EXPECT_GE(floors, 1U);
    EXPECT_LE(floors, 4U);
    const CreativeMassingSketch three = sketchOf("drei etagen", seed);
    ASSERT_EQ(three.floorProfile.wallHeights.size(), 3U);
    EXPECT_EQ(three.volumes[0].floorCount, 3);
    // The top storey may be at most one block lower than the ground floor.
    EXPECT_GE(three.floorProfile.wallHeights[2], three.floorProfile.wallHeights[0] - 1);
    // A canvas under 18 never holds a courtyard, although the anchor and the claim remain.
    const CreativeMassingSketch court = sketchOf("kleiner innenhof", seed);
    if (court.canvasWidth < 18 || court.canvasDepth < 18) {
      EXPECT_TRUE(court.subtractiveVoids.empty());
    }
    EXPECT_NE(std::find(court.featureClaims.begin(), court.featureClaims.end(), "courtyard"),
              court.featureClaims.end());
  }
}

TEST(CreativeSketch, KeywordsForceFeatures) {
  for (std::uint64_t seed = 1; seed < 30; ++seed) {
    const CreativeMassingSketch skew = sketchOf("ein schiefes haus", seed);
    // Skewed makes a rotated main mass unless the sketch also came out rounded.
    const auto& mainSolid = skew.volumes[0].footprint.solids[0];
    // Both shape wishes can come true in one sketch, and the rounded one then decides the main
    // mass. An ellipse is therefore accepted and leaves nothing to check here.
    if (mainSolid.kind != FootprintPrimitive::Kind::ellipse) {
      EXPECT_EQ(mainSolid.kind, FootprintPrimitive::Kind::rotatedRect);
      // The rotation may go either way, hence the absolute value. 4 to 10 degrees are about 0.070
      // to 0.175 in radians.
      EXPECT_GE(std::fabs(mainSolid.angle), 4.0 * M_PI / 180 - 1e-12);
      EXPECT_LE(std::fabs(mainSolid.angle), 10.0 * M_PI / 180 + 1e-12);
    }
    // The skewed prompt brings a wing of its own, although it names no workshop.
    EXPECT_EQ(skew.volumes[1].id, "workshop_wing");
    EXPECT_EQ(skew.roof.shape, CreativeRoofIntent::Shape::shed);
    EXPECT_GE(skew.roof.asymmetry, 0.62);
    EXPECT_EQ(skew.openingIntent.windowRhythm, WindowPlan::Pattern::sparse);
    EXPECT_EQ(skew.openingIntent.symmetry, WindowPlan::Symmetry::none);

    const CreativeMassingSketch round = sketchOf("runder turm", seed);
    EXPECT_EQ(round.volumes[0].footprint.solids[0].kind, FootprintPrimitive::Kind::ellipse);
    EXPECT_EQ(round.volumes.back().id, "corner_tower");
    EXPECT_EQ(round.volumes.back().footprint.solids[0].kind, FootprintPrimitive::Kind::circle);
    // The tower has to rise above the main mass, whatever storey count was drawn for the house.
    EXPECT_GT(round.volumes.back().floorCount, round.volumes[0].floorCount);
    // The dome unless the sketch also came out skewed, which asks for a shed roof first.
    if (round.roof.shape != CreativeRoofIntent::Shape::shed) {
      EXPECT_EQ(round.roof.shape, CreativeRoofIntent::Shape::dome);
    }

    // With both roof words present the shed roof wins over the dome, in line with the exception
    // made above for the round tower.
    EXPECT_EQ(sketchOf("pultdach und kuppel", seed).roof.shape, CreativeRoofIntent::Shape::shed);
    EXPECT_EQ(sketchOf("steiles giebeldach", seed).roof.steepness, 0.85);
    const CreativeMassingSketch street = sketchOf("laden an der straße", seed);
    EXPECT_EQ(street.openingIntent.entranceSide, DoorPlan::Side::south);
    EXPECT_EQ(street.openingIntent.entranceWidth, 2);
  }
  // The list mixes two kinds of entries: a claim text for a word in the prompt, and the id of an
  // anchor. The adaptation tells them apart, as the balcony test shows.
  EXPECT_EQ(sketchOf("werkstatt mit rauch", 5).featureClaims,
            (std::vector<std::string>{"Schornstein/Rauch-Claim", "workshop"}));
  // "alte" decides over the workshop word here. A prompt without a material word ends at the mixed
  // masonry label.
  EXPECT_EQ(sketchOf("alte Werkstatt", 5).materials.label, "warm timber and stone");
  EXPECT_EQ(sketchOf("Fabrik", 5).materials.label, "industrial dark mix");
  EXPECT_EQ(sketchOf("Ein Haus", 5).materials.label, "adaptive mixed masonry");
}

TEST(CreativeSketch, SameSeedSameSketch) {
  EXPECT_EQ(sketchOf("werkstatt am hof mit turm", 77, 4), sketchOf("werkstatt am hof mit turm", 77, 4));
  // Neighbouring seeds need not differ for every prompt; the check rests on this prompt and
  // candidate 4, where the sketches do differ.
  EXPECT_NE(sketchOf("werkstatt am hof mit turm", 77, 4), sketchOf("werkstatt am hof mit turm", 78, 4));
}

// A brief with default values apart from the flag. With false the adaptation adds a note about the
// existing structure, so tests that expect an empty repair list pass true.
CreativeStructureBrief briefOf(bool replace) {
  CreativeStructureBrief brief;
  brief.replaceExistingStructure = replace;
  return brief;
}

// A sketch without any randomness: one rectangular mass, inset by 2 blocks on each side. A 20 by
// 20 canvas gets a 16 by 16 solid at (2, 2). The inset needs a canvas wider than 4; for 3 the
// width would be -1, so the tests with such canvases replace or clear the solid.
CreativeMassingSketch plainSketch(std::int64_t w, std::int64_t d, std::vector<std::int64_t> heights) {
  CreativeMassingSketch sketch;
  sketch.canvasWidth = w;
  sketch.canvasDepth = d;
  CreativeFootprintPrimitive rect;
  rect.w = w - 4;
  rect.d = d - 4;
  rect.x = 2;
  rect.z = 2;
  // The volume always claims one storey, even when several wall heights are passed. The plan's
  // floor count follows the heights: two of them give a count of 2 further down.
  sketch.volumes = {{"main", "main", "", {"main mass", {rect}, {}}, 0, 1, 0}};
  sketch.floorProfile = {std::nullopt, std::move(heights), true};
  sketch.roof = {CreativeRoofIntent::Shape::gable, "pitched gable roof", 0.3, 0.5};
  sketch.materials.label = "adaptive mixed masonry";
  return sketch;
}

// Joins severity and issue into one text and leaves out the repair's remaining text, so that
// rewording it does not break these tests. The order of the repairs is kept and compared.
std::vector<std::string> issues(const std::vector<CreativeRepair>& repairs) {
  std::vector<std::string> result;
  for (const auto& repair : repairs)
    result.push_back(std::string(rawValue(repair.severity)) + " " + repair.issue);
  return result;
}

TEST(CreativeAdaptation, FootprintFallbacksAndRepairs) {
  CreativeMassingSketch empty = plainSketch(3, 3, {3});
  empty.volumes[0].footprint.solids.clear();
  // A volume that starts at floor 2 cannot add to the ground footprint, and the adaptation reports
  // it as a repair.
  empty.volumes.push_back({"up", "roof garden", "", {}, 2, 1, 0});
  const auto adapted = P::adaptSketch(briefOf(false), empty);
  EXPECT_EQ(issues(adapted.repairs),
            (std::vector<std::string>{"repaired roof garden starts above ground",
                                      "degraded no solids supplied",
                                      "degraded creative footprint rasterized too small",
                                      "note existing structure policy"}));
  // The 3 by 3 canvas is raised to 8 by 8, and the fallback solid then spans the full new width.
  EXPECT_EQ(adapted.plan.footprint.width, 8);
  EXPECT_EQ(adapted.plan.footprint.depth, 8);
  ASSERT_EQ(adapted.plan.footprint.solids.size(), 1U);
  EXPECT_EQ(adapted.plan.footprint.solids[0].w, 8);

  // A courtyard void is cut out of the main solid; primitives keep only their own fields.
  CreativeMassingSketch court = plainSketch(24, 24, {3, 3});
  court.volumes[0].footprint.solids[0].cx = 5;  // not a field of a rect
  CreativeFootprintPrimitive hole;
  hole.x = 9;
  hole.z = 9;
  hole.w = 6;
  hole.d = 0;
  // The hole is listed both as solid and as cutout of the void's footprint, yet the plan must
  // contain it once.
  court.subtractiveVoids = {{"courtyard_void", "courtyard void", "", {"courtyard", {hole}, {hole}}}};
  const auto courtPlan = P::adaptSketch(briefOf(true), court).plan;
  ASSERT_EQ(courtPlan.footprint.cutouts.size(), 1U);
  // A depth of 0 is raised to 1. This happens without a repair entry, as the empty list below
  // shows.
  EXPECT_EQ(courtPlan.footprint.cutouts[0].d, 1);
  // The stray 5 is reset on the way into the plan, so a leftover in an unused field cannot change
  // the compiled hash of an otherwise equal plan.
  EXPECT_EQ(courtPlan.footprint.solids[0].cx, 0);
  EXPECT_TRUE(P::adaptSketch(briefOf(true), court).repairs.empty());
  EXPECT_TRUE(courtPlan.massing.empty());  // two storeys never get a setback
  EXPECT_EQ(courtPlan.floors.count, 2);
  EXPECT_TRUE(courtPlan.interiorPlan->stairs.enabled);
  EXPECT_EQ(courtPlan.interiorPlan->furniture.count, 2);
}

TEST(CreativeAdaptation, SetbackYardAndTerrace) {
  // Three storeys under a flat roof are enough for a setback, which begins at floor 2. The last
  // wall height of 1 is raised to 2, and since the setback is the one repair listed, that change
  // goes unreported.
  CreativeMassingSketch flat = plainSketch(20, 20, {3, 3, 1});
  flat.roof = {CreativeRoofIntent::Shape::flat, "flat", 0.3, 0.4};
  const auto setback = P::adaptSketch(briefOf(true), flat);
  // Checked with ASSERT, because the next lines read the first massing entry.
  ASSERT_EQ(setback.plan.massing.size(), 1U);
  EXPECT_EQ(setback.plan.massing[0].startFloor, 2);
  EXPECT_EQ(setback.plan.massing[0].shrink->steps, 2);
  EXPECT_TRUE(setback.plan.massing[0].shrink->sides.south);
  EXPECT_EQ(setback.plan.floors.perFloorWallHeights, (std::vector<std::int64_t>{3, 3, 2}));
  EXPECT_EQ(issues(setback.repairs),
            (std::vector<std::string>{"repaired upper massing wants extra freedom"}));
  EXPECT_EQ(setback.plan.roof.overhang, 0);

  CreativeMassingSketch balcony = plainSketch(16, 16, {3});
  balcony.featureClaims = {"Balkon als editierbarer Fassaden-Claim", "balcony"};
  ASSERT_TRUE(P::adaptSketch(briefOf(true), balcony).plan.yard->terrace);
  EXPECT_EQ(P::adaptSketch(briefOf(true), balcony).plan.yard->terrace->side, DoorPlan::Side::north);
  // The terrace hangs on the claim text that mentions the balcony; the bare id does not bring one.
  balcony.featureClaims = {"balcony"};  // "terrasse" gives only the anchor id
  EXPECT_FALSE(P::adaptSketch(briefOf(true), balcony).plan.yard->terrace);
  // 16 by 16 gets a yard, but a width of 15 gets none, even with a depth of 30.
  EXPECT_FALSE(P::adaptSketch(briefOf(true), plainSketch(15, 30, {3})).plan.yard);
}

TEST(CreativeAdaptation, RoofAndDoorFromTheIntents) {
  struct DoorCase {
    std::int64_t w, d;
    DoorPlan::Side side;
    std::int64_t offset;
  };
  // The offset runs along the wall that holds the door and lands near its middle. An east door is
  // placed along the depth, 20 to 9, and a north door along the width, 14 to 6. The south wall of
  // width 3 gives 1.
  for (const auto& c : std::vector<DoorCase>{{12, 20, DoorPlan::Side::east, 9},
                                             {3, 9, DoorPlan::Side::south, 1},
                                             {14, 9, DoorPlan::Side::north, 6}}) {
    CreativeMassingSketch sketch = plainSketch(c.w, c.d, {3});
    // Swaps the inset solid for one that fills the canvas, because the inset would leave a width
    // of -1 for the row with width 3.
    sketch.volumes[0].footprint.solids[0] = {};
    sketch.volumes[0].footprint.solids[0].w = c.w;
    sketch.volumes[0].footprint.solids[0].d = c.d;
    sketch.openingIntent.entranceSide = c.side;
    EXPECT_EQ(P::adaptSketch(briefOf(true), sketch).plan.openings.door.offset, c.offset) << c.w;
  }
  CreativeMassingSketch sketch = plainSketch(20, 30, {3});
  // Mixed has no roof type of its own in the plan and becomes a gable. The ridge runs along the
  // longer side, here the depth of 30, and the shorter side of 20 sets the peak: 4.8 is cut down
  // to 4.
  sketch.roof = {CreativeRoofIntent::Shape::mixed, "", 0.7, 0.8};
  sketch.openingIntent = {DoorPlan::Side::west, 2, WindowPlan::Pattern::grid,
                          WindowPlan::Symmetry::mirror};
  const BuildingPlan plan = P::adaptSketch(briefOf(true), sketch).plan;
  EXPECT_EQ(plan.roof.type, RoofPlan::RoofType::gable);
  EXPECT_EQ(plan.roof.ridgeAxis, RoofPlan::RidgeAxis::z);
  EXPECT_EQ(plan.roof.slopeRise, 2);
  EXPECT_EQ(plan.roof.peakHeight, 4);  // 20 * 0.8 * 0.3 = 4.8
  EXPECT_EQ(plan.roof.highSide, DoorPlan::Side::north);
  // An entrance width of 2 in the sketch becomes a double door.
  EXPECT_EQ(plan.openings.door.style, DoorPlan::Style::double_);
  EXPECT_EQ(plan.openings.door.height, 3);
  EXPECT_EQ(plan.openings.windows.width, 2);
  EXPECT_EQ(plan.openings.windows.spacing, 3);
  EXPECT_EQ(plan.massingRules, (MassingRules{0.45, 0.3, 0.92}));
}

TEST(CreativeJudgement, ScoresPenaltiesAndReasons) {
  CreativeStructureDNA dna;
  // Set to a known value, so that the clean and the degraded run differ in the repair alone.
  dna.editability = 0.5;
  const CreativePromptVector pv;
  const CreativeMassingSketch plain = plainSketch(20, 20, {3});
  const auto clean = P::judge({}, plain, {}, dna, pv);
  EXPECT_EQ(clean.repairPenalty, 0);
  EXPECT_DOUBLE_EQ(clean.buildabilityScore, 0.96);
  // This reason appears when none of the others applies.
  EXPECT_EQ(clean.reasons, (std::vector<std::string>{"solider offener Entwurf"}));

  const auto degraded =
      P::judge({}, plain, {{CreativeRepairSeverity::degraded, "", ""}}, dna, pv);
  EXPECT_NEAR(clean.totalScore - degraded.totalScore, 0.072, 1e-12);
  EXPECT_EQ(degraded.reasons, (std::vector<std::string>{"riskant, aber repariert"}));

  // The canvas limit is inclusive: 48 costs nothing, 49 on one side costs 0.12.
  EXPECT_NEAR(P::judge({}, plainSketch(49, 20, {3}), {}, dna, pv).repairPenalty, 0.12, 1e-12);
  EXPECT_EQ(P::judge({}, plainSketch(48, 48, {3}), {}, dna, pv).repairPenalty, 0);
  EXPECT_NEAR(P::judge({}, plainSketch(20, 20, std::vector<std::int64_t>(11, 3)), {}, dna, pv)
                  .repairPenalty,
              0.14, 1e-12);
  // Ten degraded repairs drive the buildability to 0, where its term drops out of the total. What
  // remains are the three other weighted scores minus a penalty of 0.35.
  std::vector<CreativeRepair> many(10, {CreativeRepairSeverity::degraded, "", ""});
  const auto ruined = P::judge({}, plain, many, CreativeStructureDNA{}, pv);
  EXPECT_EQ(ruined.buildabilityScore, 0);
  EXPECT_NEAR(ruined.totalScore, 0.34 * ruined.creativityScore + 0.2 * ruined.editabilityScore +
                                     0.21 * ruined.promptFitScore - 0.35,
              1e-12);

  // Each trait here triggers one reason: three volumes, one void, uneven wall heights, high
  // asymmetry and high detail density. The reasons come in this fixed order.
  CreativeMassingSketch rich = plainSketch(24, 24, {5, 3, 3});
  rich.volumes.resize(3, rich.volumes[0]);
  rich.subtractiveVoids.resize(1);
  CreativeStructureDNA bold;
  bold.asymmetry = 0.7;
  bold.detailDensity = 0.9;
  EXPECT_EQ(P::judge({}, rich, {}, bold, pv).reasons,
            (std::vector<std::string>{"mehrere editierbare Volumen", "negativer Raum als Idee",
                                      "lebendiges Etagenprofil", "starke Asymmetrie",
                                      "hohe Claim-Dichte"}));
  // Signature anchors raise the prompt fit.
  CreativeStructureBrief signed3;
  // Three signature anchors together add 0.15 to the prompt fit.
  signed3.anchors.resize(3, {"a", CreativeAnchorKind::mass, "", "", CreativeImportance::signature});
  EXPECT_NEAR(P::judge(signed3, plain, {}, dna, pv).promptFitScore -
                  P::judge({}, plain, {}, dna, pv).promptFitScore,
              0.15, 1e-12);
}

TEST(CreativePipeline, CandidateScoresForAFixedPrompt) {
  // The nine candidates of one prompt, scored the way the pipeline scores them: the plan keeps
  // the first of the highest.
  const std::string prompt = P::normalizePrompt("Ein Haus mit Turm und Innenhof");
  const auto stories = P::parseStoryCount(prompt);
  const auto result = P::plan("Ein Haus mit Turm und Innenhof", false, 0);
  ASSERT_TRUE(result);
  const CreativeStructureDNA base = P::baseDNA(P::promptVector(prompt, stories));
  double best = -1e9;
  int bestIndex = -1;
  std::vector<double> totals;
  for (int i = 0; i < 9; ++i) {
    // Every candidate has its own state, which the DNA draw and then the sketch draw advance.
    // Swapping the two calls would change both results.
    std::uint64_t state = P::candidateSeed(prompt, 0, i);
    const auto dna = P::sampleDNA(base, i, state);
    const auto sketch = P::makeSketch(prompt, result->brief.anchors, stories, dna, state);
    const auto adapted = P::adaptSketch(result->brief, sketch);
    const auto judgement =
        P::judge(result->brief, sketch, adapted.repairs, dna, result->modelSelection.promptVector);
    totals.push_back(judgement.totalScore);
    // Strictly greater, so that of two equal scores the earlier candidate stays.
    if (judgement.totalScore > best) {
      best = judgement.totalScore;
      bestIndex = i;
    }
    EXPECT_GT(judgement.totalScore, 0.4) << i;
    EXPECT_LT(judgement.totalScore, 1.0) << i;
  }
  ASSERT_GE(bestIndex, 0);
  // The scores of this prompt on every machine (the draws, folding and tables are fixed).
  const std::vector<double> expected{0.773423204, 0.784219111, 0.782301218,
                                     0.6942880734, 0.7695723144, 0.7820783596,
                                     0.757584664, 0.787645506, 0.791464404};
  ASSERT_EQ(totals.size(), expected.size());
  for (std::size_t i = 0; i < totals.size(); ++i) EXPECT_NEAR(totals[i], expected[i], 1e-9) << i;
  EXPECT_EQ(bestIndex, 8);
  // Exact equality is fine here, since the loop repeats the same calculation from the same inputs.
  EXPECT_EQ(result->modelSelection.judgement.totalScore, best);
  EXPECT_EQ(result->modelSelection.candidateCount, 9);
  std::string table;
  for (std::size_t i = 0; i < totals.size(); ++i)
    table += std::to_string(i) + ": " + std::to_string(totals[i]) + "\n";

  RecordProperty("candidateScores", table);
  std::printf("candidate scores (best %d):\n%s", bestIndex, table.c_str());
}

TEST(CreativePipeline, ResultAssembly) {
  EXPECT_FALSE(P::plan(" \n\t ", false, 0));
  EXPECT_FALSE(P::plan("", true, 3));
  const auto spaced = P::plan("  Ein Haus  ", false, 0);
  const auto plain = P::plan("ein haus", false, 0);
  ASSERT_TRUE(spaced && plain);
  // The brief keeps the typed capitals, while the plan and the sketch depend on the folded text
  // and are therefore equal for both spellings.
  EXPECT_EQ(spaced->brief.prompt, "Ein Haus");
  EXPECT_EQ(spaced->plan, plain->plan);
  EXPECT_EQ(spaced->sketch, plain->sketch);
  EXPECT_EQ(spaced->brief.repairPolicy, CreativeRepairPolicy::preserveIdeaAddSupports);

  const auto replaced = P::plan("ein haus", true, 0);
  ASSERT_TRUE(replaced);
  // The flag shows up in the repairs and the summary, but leaves the building itself unchanged.
  EXPECT_EQ(replaced->plan, plain->plan);
  const auto& lines = replaced->summaryLines;
  // Guards the access to the second-last line below.
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines[0], "Creative Layer: model-first");
  EXPECT_EQ(lines[lines.size() - 2],
            "Model Contract Keys: freedoms, constraints, anchors, volumes, subtractiveVoids, "
            "floorProfile, roof, materials, openingIntent, featureClaims, repairs");
  // Other repairs can occur even when the existing structure is replaced, so "none" is expected
  // only for an empty list.
  if (replaced->repairs.empty()) {
    EXPECT_EQ(lines.back(), "Repairs: none");
  }
  EXPECT_NE(plain->summaryLines.back().find(
                "note: new creative plan keeps replaceExistingStructure=false metadata outside "
                "the block DSL"),
            std::string::npos);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Local Model: 9 Kandidaten bewertet"),
            lines.end());

  // Far below zero every offset clamps to 0: one seed for all nine candidates.
  const auto clamped = P::plan("ein haus", false, -80000);
  const auto atZero = P::plan("ein haus", false, -79784);
  ASSERT_TRUE(clamped && atZero);
  EXPECT_EQ(clamped->plan, atZero->plan);
  EXPECT_EQ(P::candidateSeed("ein haus", -79784, 8), P::candidateSeed("ein haus", -79784, 0));
}

// The planner reads a prompt's first maxPromptBytes only: a megabyte of text plans as its start
// does, and a cut never splits a character.
TEST(CreativePipeline, ReadsOnlyTheStartOfAnOverlongPrompt) {
  // The opening text has 41 bytes and each added character has 2, so the length stays odd and
  // stops at exactly 16385. An opening of even length would overshoot to 16386 and fail the
  // assertion below.
  std::string start = "ein turm aus stein mit drei stockwerken, ";
  while (start.size() < P::maxPromptBytes + 1) start += "\u00FC";
  ASSERT_EQ(start.size(), P::maxPromptBytes + 1) << "the last character straddles the cut";
  // The last character starts at byte 16383 and would be split after byte 16384, so it is dropped
  // whole and 16383 bytes remain.
  EXPECT_EQ(P::boundedPrompt(start), start.substr(0, P::maxPromptBytes - 1));
  EXPECT_EQ(P::boundedPrompt("kurz"), "kurz");
  // The tail brings new building words. If the planner read past the cut, they could alter the
  // plan.
  std::string whole = start;
  while (whole.size() < (1u << 20)) whole += " und eine kirche mit garten";
  const auto cut = P::plan(start.substr(0, P::maxPromptBytes - 1), false, 7);
  const auto full = P::plan(whole, false, 7);
  ASSERT_TRUE(cut && full);
  EXPECT_EQ(full->plan, cut->plan);
  // The brief matches as well, so the prompt stored in it is the shortened text and not the full
  // megabyte.
  EXPECT_EQ(full->brief, cut->brief);
}

}  // namespace
}  // namespace Tessaria
