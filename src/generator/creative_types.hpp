// The prompt planner's records: the creative brief (what the prompt asks for), the massing sketch
// of one candidate (canvas, volumes, voids and intents), the repairs made while turning a sketch
// into a building plan, the candidate's genes and scores, and the plan result that bundles them.
//
// Plain values: member-wise equality (reals by value, so 0 and -0 alike) and a hash that agrees
// with it, raw strings for the enumerations (the case names, matched exactly), and a JSON form
// keyed by field name whose decoders require every key but the optional story count and ignore
// keys they do not know. The summary lines are fixed texts that mix German and English labels;
// they follow no language setting and no locale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/building_plan.hpp"

namespace Tessaria {

// ---- The brief ----

enum class CreativeFreedom {
  irregularFootprint,
  asymmetricMassing,
  mixedRoofLogic,
  expressiveMaterials,
  semanticDetails,
  partialRuleBreaking
};
enum class CreativeConstraintMode { hard, soft, invitation };
enum class CreativeAnchorKind { mass, void_, roof, entrance, facade, material, detail, mood };
enum class CreativeImportance { hint, normal, signature };
enum class CreativeRepairPolicy { rejectInvalid, repairToBuildable, preserveIdeaAddSupports };
enum class CreativeRepairSeverity { note, repaired, degraded };

// The six freedoms in declaration order.
const std::array<CreativeFreedom, 6>& allCreativeFreedoms();

struct CreativeConstraint {
  CreativeConstraintMode mode = CreativeConstraintMode::hard;
  std::string label;
  std::string value;
  double priority = 0;
  bool operator==(const CreativeConstraint&) const = default;
};

struct CreativeAnchor {
  std::string id;
  CreativeAnchorKind kind = CreativeAnchorKind::mass;
  std::string label;
  std::string intent;
  CreativeImportance importance = CreativeImportance::normal;
  bool operator==(const CreativeAnchor&) const = default;
};

struct CreativeStructureBrief {
  std::string prompt;
  bool replaceExistingStructure = false;
  std::vector<CreativeFreedom> freedoms;
  std::vector<CreativeConstraint> constraints;
  std::vector<CreativeAnchor> anchors;
  CreativeRepairPolicy repairPolicy = CreativeRepairPolicy::preserveIdeaAddSupports;

  // Four to six lines: layer, prompt, freedoms, policy, then claims and constraints when present.
  std::vector<std::string> summaryLines() const;
  bool operator==(const CreativeStructureBrief&) const = default;
};

// ---- The sketch ----

// A sketch's primitive has the plan's seventeen fields, kinds and JSON form; the planner copies
// only the fields its kind uses when it turns a sketch into a plan.
using CreativeFootprintPrimitive = FootprintPrimitive;

struct CreativeFootprint {
  std::string label;
  std::vector<CreativeFootprintPrimitive> solids;
  std::vector<CreativeFootprintPrimitive> cutouts;
  bool operator==(const CreativeFootprint&) const = default;
};

struct CreativeVolume {
  std::string id;
  std::string role;
  std::string intent;
  CreativeFootprint footprint;
  std::int64_t startFloor = 0;
  std::int64_t floorCount = 1;
  double heightBias = 0;
  bool operator==(const CreativeVolume&) const = default;
};

struct CreativeVoid {
  std::string id;
  std::string label;
  std::string reason;
  CreativeFootprint footprint;
  bool operator==(const CreativeVoid&) const = default;
};

struct CreativeFloorProfile {
  std::optional<std::int64_t> requestedStoryCount;
  std::vector<std::int64_t> wallHeights;
  bool allowsHeightVariation = false;
  bool operator==(const CreativeFloorProfile&) const = default;
};

struct CreativeRoofIntent {
  enum class Shape { flat, gable, shed, pyramid, barrel, dome, cone, exponential, mixed };
  Shape shape = Shape::flat;
  std::string label;
  double asymmetry = 0;
  double steepness = 0;
  bool operator==(const CreativeRoofIntent&) const = default;
};

struct CreativeMaterialIntent {
  std::string label;
  std::vector<std::string> wallTags;
  std::vector<std::string> roofTags;
  std::vector<std::string> accentTags;
  bool operator==(const CreativeMaterialIntent&) const = default;
};

struct CreativeOpeningIntent {
  DoorPlan::Side entranceSide = DoorPlan::Side::south;
  std::int64_t entranceWidth = 1;
  WindowPlan::Pattern windowRhythm = WindowPlan::Pattern::symmetric;
  WindowPlan::Symmetry symmetry = WindowPlan::Symmetry::mirror;
  bool operator==(const CreativeOpeningIntent&) const = default;
};

struct CreativeMassingSketch {
  std::int64_t canvasWidth = 0;
  std::int64_t canvasDepth = 0;
  std::vector<CreativeVolume> volumes;
  std::vector<CreativeVoid> subtractiveVoids;
  CreativeFloorProfile floorProfile;
  CreativeRoofIntent roof;
  CreativeMaterialIntent materials;
  CreativeOpeningIntent openingIntent;
  std::vector<std::string> featureClaims;

  // Five to seven lines: canvas, volumes, voids when present, floor profile, roof, material and
  // the feature claims when present.
  std::vector<std::string> summaryLines() const;
  bool operator==(const CreativeMassingSketch&) const = default;
};

struct CreativeRepair {
  CreativeRepairSeverity severity = CreativeRepairSeverity::note;
  std::string issue;
  std::string action;
  bool operator==(const CreativeRepair&) const = default;
};

// ---- Candidates ----

// What the prompt asks for, each in [0, 1].
struct CreativePromptVector {
  double compactness = 0, scale = 0, verticality = 0, asymmetry = 0, craft = 0, voidDesire = 0,
         roundness = 0, materialSpecificity = 0, sitePressure = 0, explicitness = 0;
  bool operator==(const CreativePromptVector&) const = default;
};

// The character of one candidate, each in [0, 1].
struct CreativeStructureDNA {
  double irregularity = 0, asymmetry = 0, verticality = 0, density = 0, voidness = 0,
         roofDrama = 0, materialBoldness = 0, detailDensity = 0, editability = 0,
         riskTolerance = 0;

  // "irregular 0.46, asym 0.44, vertical 0.43, void 0.29, detail 0.46, risk 0.55".
  std::string summaryText() const;
  bool operator==(const CreativeStructureDNA&) const = default;
};

struct CreativeCandidateJudgement {
  double totalScore = 0, creativityScore = 0, buildabilityScore = 0, editabilityScore = 0,
         promptFitScore = 0, repairPenalty = 0;
  std::vector<std::string> reasons;  // German phrases
  bool operator==(const CreativeCandidateJudgement&) const = default;
};

struct CreativeModelSelection {
  CreativePromptVector promptVector;
  CreativeStructureDNA selectedDNA;
  CreativeCandidateJudgement judgement;
  std::int64_t candidateCount = 0;

  // Exactly four lines: candidates, DNA, score, reasons.
  std::vector<std::string> summaryLines() const;
  bool operator==(const CreativeModelSelection&) const = default;
};

// One planning's outcome; neither compared, hashed nor written.
struct CreativeStructurePlanResult {
  CreativeStructureBrief brief;
  CreativeMassingSketch sketch;
  std::vector<CreativeRepair> repairs;
  CreativeModelSelection modelSelection;
  BuildingPlan plan;
  std::vector<std::string> summaryLines;
};

// ---- Raw strings ----

const char* rawValue(CreativeFreedom value);
const char* rawValue(CreativeConstraintMode value);
const char* rawValue(CreativeAnchorKind value);  // `void_` is "void"
const char* rawValue(CreativeImportance value);
const char* rawValue(CreativeRepairPolicy value);
const char* rawValue(CreativeRepairSeverity value);
const char* rawValue(CreativeRoofIntent::Shape value);

// The case whose raw string is exactly `text`, or none.
template <class E>
std::optional<E> fromRawValue(std::string_view text);

// ---- JSON form ----

nlohmann::json toJson(const CreativeConstraint& value);
nlohmann::json toJson(const CreativeAnchor& value);
nlohmann::json toJson(const CreativeStructureBrief& value);
nlohmann::json toJson(const CreativeFootprint& value);
nlohmann::json toJson(const CreativeVolume& value);
nlohmann::json toJson(const CreativeVoid& value);
nlohmann::json toJson(const CreativeFloorProfile& value);
nlohmann::json toJson(const CreativeRoofIntent& value);
nlohmann::json toJson(const CreativeMaterialIntent& value);
nlohmann::json toJson(const CreativeOpeningIntent& value);
nlohmann::json toJson(const CreativeMassingSketch& value);
nlohmann::json toJson(const CreativeRepair& value);
nlohmann::json toJson(const CreativePromptVector& value);
nlohmann::json toJson(const CreativeStructureDNA& value);
nlohmann::json toJson(const CreativeCandidateJudgement& value);
nlohmann::json toJson(const CreativeModelSelection& value);

// Each throws JSONDecodingError naming the key that failed; nothing partial is returned.
CreativeConstraint decodeCreativeConstraint(const nlohmann::json& json);
CreativeAnchor decodeCreativeAnchor(const nlohmann::json& json);
CreativeStructureBrief decodeCreativeStructureBrief(const nlohmann::json& json);
CreativeFootprint decodeCreativeFootprint(const nlohmann::json& json);
CreativeVolume decodeCreativeVolume(const nlohmann::json& json);
CreativeVoid decodeCreativeVoid(const nlohmann::json& json);
CreativeFloorProfile decodeCreativeFloorProfile(const nlohmann::json& json);
CreativeRoofIntent decodeCreativeRoofIntent(const nlohmann::json& json);
CreativeMaterialIntent decodeCreativeMaterialIntent(const nlohmann::json& json);
CreativeOpeningIntent decodeCreativeOpeningIntent(const nlohmann::json& json);
CreativeMassingSketch decodeCreativeMassingSketch(const nlohmann::json& json);
CreativeRepair decodeCreativeRepair(const nlohmann::json& json);
CreativePromptVector decodeCreativePromptVector(const nlohmann::json& json);
CreativeStructureDNA decodeCreativeStructureDNA(const nlohmann::json& json);
CreativeCandidateJudgement decodeCreativeCandidateJudgement(const nlohmann::json& json);
CreativeModelSelection decodeCreativeModelSelection(const nlohmann::json& json);

// ---- Hashes that agree with equality ----

std::size_t hashValue(const CreativeConstraint& value);
std::size_t hashValue(const CreativeAnchor& value);
std::size_t hashValue(const CreativeStructureBrief& value);
std::size_t hashValue(const CreativeFootprint& value);
std::size_t hashValue(const CreativeVolume& value);
std::size_t hashValue(const CreativeVoid& value);
std::size_t hashValue(const CreativeFloorProfile& value);
std::size_t hashValue(const CreativeRoofIntent& value);
std::size_t hashValue(const CreativeMaterialIntent& value);
std::size_t hashValue(const CreativeOpeningIntent& value);
std::size_t hashValue(const CreativeMassingSketch& value);
std::size_t hashValue(const CreativeRepair& value);
std::size_t hashValue(const CreativePromptVector& value);
std::size_t hashValue(const CreativeStructureDNA& value);
std::size_t hashValue(const CreativeCandidateJudgement& value);
std::size_t hashValue(const CreativeModelSelection& value);

}  // namespace Tessaria

#define TESSARIA_CREATIVE_HASH(Type)                                 \
  template <>                                                        \
  struct std::hash<Tessaria::Type> {                                 \
    std::size_t operator()(const Tessaria::Type& value) const {      \
      return Tessaria::hashValue(value);                             \
    }                                                                \
  };
TESSARIA_CREATIVE_HASH(CreativeConstraint)
TESSARIA_CREATIVE_HASH(CreativeAnchor)
TESSARIA_CREATIVE_HASH(CreativeStructureBrief)
TESSARIA_CREATIVE_HASH(CreativeFootprint)
TESSARIA_CREATIVE_HASH(CreativeVolume)
TESSARIA_CREATIVE_HASH(CreativeVoid)
TESSARIA_CREATIVE_HASH(CreativeFloorProfile)
TESSARIA_CREATIVE_HASH(CreativeRoofIntent)
TESSARIA_CREATIVE_HASH(CreativeMaterialIntent)
TESSARIA_CREATIVE_HASH(CreativeOpeningIntent)
TESSARIA_CREATIVE_HASH(CreativeMassingSketch)
TESSARIA_CREATIVE_HASH(CreativeRepair)
TESSARIA_CREATIVE_HASH(CreativePromptVector)
TESSARIA_CREATIVE_HASH(CreativeStructureDNA)
TESSARIA_CREATIVE_HASH(CreativeCandidateJudgement)
TESSARIA_CREATIVE_HASH(CreativeModelSelection)
#undef TESSARIA_CREATIVE_HASH
