// The planner's records: raw strings, JSON form, equality and hashing, and the summary lines.
#include "generator/creative_types.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

// The brief most of the tests below start from. Its freedoms stand against declaration order,
// asymmetricMassing before irregularFootprint, so code that sorted them would fail the round trip
// and the summary text. One anchor is `void_`, the case whose raw string differs from its name.
// Changing any text here also changes the lines expected in BriefLines.
CreativeStructureBrief sampleBrief() {
  return {"Ein Haus mit Turm",
          false,
          {CreativeFreedom::asymmetricMassing, CreativeFreedom::irregularFootprint},
          {{CreativeConstraintMode::hard, "blockGrid", "whole blocks", 1.0},
           {CreativeConstraintMode::soft, "roof", "flat", 0.8}},
          {{"corner_tower", CreativeAnchorKind::mass, "Eck-Turm", "kleiner Akzent",
            CreativeImportance::signature},
           {"courtyard", CreativeAnchorKind::void_, "Innenhof", "negativer Raum",
            CreativeImportance::hint}},
          CreativeRepairPolicy::preserveIdeaAddSupports};
}

// A sketch with two volumes that puts the same circle once among the solids and once among the
// cutouts, so a decoder that mixed up the two lists would be caught. The story count is left out
// and there are no voids or feature claims; the later tests rely on these gaps and fill them
// themselves.
CreativeMassingSketch sampleSketch() {
  CreativeMassingSketch sketch;
  sketch.canvasWidth = 24;
  sketch.canvasDepth = 18;
  CreativeFootprintPrimitive circle;
  circle.kind = FootprintPrimitive::Kind::circle;
  circle.cx = 4.5;
  circle.cz = 3.5;
  circle.r = 2;
  sketch.volumes = {{"main", "main", "primary editable body", {"main mass", {circle}, {}}, 0, 3, 0},
                    {"wing", "attached wing", "side", {"wing", {}, {circle}}, 0, 1, -0.25}};
  sketch.floorProfile = {std::nullopt, {4, 3, 3}, true};
  sketch.roof = {CreativeRoofIntent::Shape::mixed, "pitched gable roof", 0.4, 0.5};
  sketch.materials = {"adaptive mixed masonry", {"stone"}, {"wood"}, {"glass"}};
  sketch.openingIntent = {DoorPlan::Side::east, 2, WindowPlan::Pattern::grid,
                          WindowPlan::Symmetry::none};
  return sketch;
}

TEST(CreativeVocabulary, RawStringsConvertOnlyOnAnExactMatch) {
  // Going through the raw string and back must return the same case, which also proves that no two
  // freedoms share a string.
  for (const CreativeFreedom freedom : allCreativeFreedoms())
    EXPECT_EQ(fromRawValue<CreativeFreedom>(rawValue(freedom)), freedom);
  EXPECT_EQ(allCreativeFreedoms().front(), CreativeFreedom::irregularFootprint);
  EXPECT_EQ(allCreativeFreedoms().back(), CreativeFreedom::partialRuleBreaking);
  EXPECT_STREQ(rawValue(CreativeAnchorKind::void_), "void");
  EXPECT_EQ(fromRawValue<CreativeAnchorKind>("void"), CreativeAnchorKind::void_);
  EXPECT_EQ(fromRawValue<CreativeRoofIntent::Shape>("mixed"), CreativeRoofIntent::Shape::mixed);
  // Matching neither folds case nor trims blanks: "Hard" and "hard " both miss "hard".
  for (const char* wrong : {"Hard", "hard ", "", "HARD"})
    EXPECT_FALSE(fromRawValue<CreativeConstraintMode>(wrong)) << wrong;
  EXPECT_FALSE(fromRawValue<CreativeRepairSeverity>("Degraded"));
  EXPECT_FALSE(fromRawValue<CreativeImportance>("signature "));
}

// Encodes, decodes and compares with the original. Vector equality depends on order, so this also
// shows that the arrays keep their sequence.
TEST(CreativeVocabulary, RecordsRoundTripThroughJsonInOrder) {
  const CreativeStructureBrief brief = sampleBrief();
  EXPECT_EQ(decodeCreativeStructureBrief(toJson(brief)), brief);
  const CreativeMassingSketch sketch = sampleSketch();
  EXPECT_EQ(decodeCreativeMassingSketch(toJson(sketch)), sketch);
  // Only a few members are set; the others travel as their defaults, and their keys must still be
  // written because the decoder demands them.
  CreativeModelSelection selection;
  selection.judgement.reasons = {"a", "b"};
  selection.selectedDNA.voidness = 0.25;
  selection.candidateCount = 9;
  EXPECT_EQ(decodeCreativeModelSelection(toJson(selection)), selection);
  const CreativeRepair repair{CreativeRepairSeverity::degraded, "issue", "action"};
  EXPECT_EQ(decodeCreativeRepair(toJson(repair)), repair);
}

TEST(CreativeVocabulary, DecodingFailsAsAWholeOnBadKeys) {
  json brief = toJson(sampleBrief());
  // An extra key is ignored even inside a nested record, and the result still equals the untouched
  // sample.
  json unknown = brief;
  unknown["constraints"][0]["extra"] = 1;
  EXPECT_EQ(decodeCreativeStructureBrief(unknown), sampleBrief());
  // An empty array is valid, whereas a missing key is not; the erased "anchors" below shows the
  // difference.
  json emptyFreedoms = brief;
  emptyFreedoms["freedoms"] = json::array();
  EXPECT_TRUE(decodeCreativeStructureBrief(emptyFreedoms).freedoms.empty());

  // Takes the document by value, so each case damages its own copy and holds exactly one fault.
  const auto breaks = [](json value, auto change) {
    change(value);
    return value;
  };
  // One fault per entry: an unknown raw string, a missing key at the top and in a nested record, a
  // string where a number belongs, a number where a string belongs, a freedom with the wrong
  // capital, and an array in place of the object.
  const std::vector<json> badBriefs{
      breaks(brief, [](json& j) { j["repairPolicy"] = "repairAll"; }),
      breaks(brief, [](json& j) { j.erase("anchors"); }),
      breaks(brief, [](json& j) { j["constraints"][0].erase("priority"); }),
      breaks(brief, [](json& j) { j["constraints"][0]["priority"] = "1"; }),
      breaks(brief, [](json& j) { j["anchors"][0]["label"] = 3; }),
      breaks(brief, [](json& j) { j["freedoms"][0] = "IrregularFootprint"; }),
      json::array(),
  };
  for (const json& bad : badBriefs)
    EXPECT_THROW(decodeCreativeStructureBrief(bad), JSONDecodingError) << bad.dump();

  json sketch = toJson(sampleSketch());
  // The circle does not use "angle" or "w", yet dropping the first or giving the second a fraction
  // still fails: every primitive field is checked whatever the kind. A fraction is fine in "cx",
  // which the sample sets to 4.5.
  const std::vector<json> badSketches{
      breaks(sketch, [](json& j) { j["volumes"][0]["footprint"]["solids"][0].erase("angle"); }),
      breaks(sketch, [](json& j) { j["volumes"][0]["footprint"]["solids"][0]["w"] = 2.5; }),
      breaks(sketch, [](json& j) { j["openingIntent"]["entranceSide"] = "up"; }),
      breaks(sketch, [](json& j) { j["floorProfile"].erase("wallHeights"); }),
  };
  for (const json& bad : badSketches)
    EXPECT_THROW(decodeCreativeMassingSketch(bad), JSONDecodingError) << bad.dump();
}

TEST(CreativeVocabulary, OptionalStoryCountAndUnusedPrimitiveFields) {
  const json sketch = toJson(sampleSketch());
  // An absent count is written by leaving out the key, not as null.
  EXPECT_FALSE(sketch["floorProfile"].contains("requestedStoryCount"));
  const json& circle = sketch["volumes"][0]["footprint"]["solids"][0];
  // A circle sets only its centre and radius, but all seventeen fields are written, since the
  // decoder requires them for every kind.
  EXPECT_EQ(circle.size(), 17U);
  for (const char* key : {"x", "z", "w", "d", "angle", "ax", "cxI", "czI"})
    EXPECT_TRUE(circle.contains(key)) << key;
  EXPECT_EQ(sketch["roof"]["shape"], "mixed");

  json profile = sketch["floorProfile"];
  // Reading is more lenient than writing: an explicit null means no count, just as a missing key
  // does.
  profile["requestedStoryCount"] = nullptr;
  EXPECT_FALSE(decodeCreativeFloorProfile(profile).requestedStoryCount);
  profile["requestedStoryCount"] = 4;
  EXPECT_EQ(decodeCreativeFloorProfile(profile).requestedStoryCount, 4);
}

// Changes one field or one position at a time, so a comparison that skipped it would fail here.
TEST(CreativeVocabulary, EqualityAndHashTakeEveryField) {
  CreativeStructureBrief other = sampleBrief();
  other.replaceExistingStructure = true;
  EXPECT_NE(other, sampleBrief());
  CreativeAnchor a = sampleBrief().anchors[0], b = a;
  b.importance = CreativeImportance::normal;
  EXPECT_NE(a, b);
  other = sampleBrief();
  // The same two freedoms in another order make a different brief; the list is not treated as a
  // set.
  std::swap(other.freedoms[0], other.freedoms[1]);
  EXPECT_NE(other, sampleBrief());
  CreativeMassingSketch swapped = sampleSketch();
  std::swap(swapped.volumes[0], swapped.volumes[1]);
  EXPECT_NE(swapped, sampleSketch());

  // 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would break
  // the rule that equal values hash alike.
  CreativeStructureDNA plus, minus;
  plus.voidness = 0.0;
  minus.voidness = -0.0;
  EXPECT_EQ(plus, minus);
  EXPECT_EQ(std::hash<CreativeStructureDNA>{}(plus), std::hash<CreativeStructureDNA>{}(minus));
  // Two briefs built separately must hash the same, so the hash has to come from contents and not
  // from addresses.
  EXPECT_EQ(std::hash<CreativeStructureBrief>{}(sampleBrief()),
            std::hash<CreativeStructureBrief>{}(sampleBrief()));
}

// Anchors and constraints appear by label with the importance or mode in German; their ids,
// intents, values and priorities are not shown.
TEST(CreativeSummaries, BriefLines) {
  EXPECT_EQ(sampleBrief().summaryLines(),
            (std::vector<std::string>{
                "Creative Layer: model-first", "Prompt: Ein Haus mit Turm",
                "Freiheiten: asymmetricMassing, irregularFootprint",
                "Repair: preserveIdeaAddSupports",
                "Claims: Eck-Turm (Signatur) | Innenhof (Hinweis)",
                "Vorgaben: hart: blockGrid | weich: roof"}));
  // Without anchors and constraints their two lines vanish, but the freedoms line stays with
  // nothing after its label, leaving four lines.
  CreativeStructureBrief bare{"x", true, {}, {}, {}, CreativeRepairPolicy::rejectInvalid};
  EXPECT_EQ(bare.summaryLines(),
            (std::vector<std::string>{"Creative Layer: model-first", "Prompt: x", "Freiheiten: ",
                                      "Repair: rejectInvalid"}));
  // Labels go in unescaped, so this single constraint reads like two entries.
  bare.constraints = {{CreativeConstraintMode::invitation, "a | b", "", 0}};
  EXPECT_EQ(bare.summaryLines().back(), "Vorgaben: Einladung: a | b");
}

TEST(CreativeSummaries, SelectionAndSketchLines) {
  CreativeModelSelection selection;
  selection.candidateCount = 9;
  // Values fill the members in declaration order, and the zeros fall on members the text omits.
  // Two decimals come from the stored double: 0.425 lies just below the tie and gives 0.42, while
  // 0.555 lies just above and gives 0.56.
  selection.selectedDNA = {0.456, 0.444, 0.425, 0, 0.29, 0, 0, 0.4649, 0, 0.555};
  selection.judgement.totalScore = 0.5;
  EXPECT_EQ(selection.summaryLines(),
            (std::vector<std::string>{
                "Local Model: 9 Kandidaten bewertet",
                "DNA: irregular 0.46, asym 0.44, vertical 0.42, void 0.29, detail 0.46, risk 0.56",
                "Score: 0.50", "Warum: "}));
  selection.judgement.totalScore = 1;
  selection.judgement.reasons = {"a", "b"};
  EXPECT_EQ(selection.summaryLines()[2], "Score: 1.00");
  EXPECT_EQ(selection.summaryLines()[3], "Warum: a | b");

  CreativeMassingSketch sketch = sampleSketch();
  EXPECT_EQ(sketch.summaryLines(),
            (std::vector<std::string>{"Canvas: 24 x 18",
                                      "Volumen: main:main mass | attached wing:wing",
                                      "Etagenprofil: 4, 3, 3", "Dach-Intent: pitched gable roof",
                                      "Material-Intent: adaptive mixed masonry"}));
  // Empty volumes and wall heights keep their labelled lines, whereas voids and claims add a line
  // only when present. That gives the full seven lines, against five above.
  sketch.volumes.clear();
  sketch.floorProfile.wallHeights.clear();
  sketch.subtractiveVoids = {{"v", "courtyard void", "", {}}};
  sketch.featureClaims = {"Balkon", "workshop"};
  EXPECT_EQ(sketch.summaryLines(),
            (std::vector<std::string>{"Canvas: 24 x 18", "Volumen: ", "Voids: courtyard void",
                                      "Etagenprofil: ", "Dach-Intent: pitched gable roof",
                                      "Material-Intent: adaptive mixed masonry",
                                      "Details: Balkon | workshop"}));
}

}  // namespace
}  // namespace Tessaria
