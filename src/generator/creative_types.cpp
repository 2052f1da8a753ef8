/*
 * Gives the creative plan's enumerations and records their written forms: names, German summary
 * lines, JSON and hashes. The name tables at the top are shared by rawValue, fromRawValue, toJson
 * and the decoders, so one table fixes how an enumerator is both written and read. A record's
 * toJson and its decoder mirror each other key by key, and records that hold other records call
 * the functions of those. Hashes are taken from the JSON form, so whatever toJson writes also
 * decides the hash.
 */
#include "generator/creative_types.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "generator/plan_json.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;
using namespace PlanJSON;

// A name's position is the numeric value of its enumerator, because rawValue indexes the table and
// lookUp casts the index back. A new enumerator needs its name at the matching position; swapping
// two names would silently change the meaning of JSON already written. The same holds for the
// tables below.
constexpr std::array freedomNames{"irregularFootprint", "asymmetricMassing",
                                  "mixedRoofLogic",     "expressiveMaterials",
                                  "semanticDetails",    "partialRuleBreaking"};
constexpr std::array constraintModeNames{"hard", "soft", "invitation"};
// "void" is the written name of void_, whose underscore is there only because void is a C++
// keyword.
constexpr std::array anchorKindNames{"mass",   "void",     "roof",   "entrance",
                                     "facade", "material", "detail", "mood"};
constexpr std::array importanceNames{"hint", "normal", "signature"};
constexpr std::array repairPolicyNames{"rejectInvalid", "repairToBuildable",
                                       "preserveIdeaAddSupports"};
constexpr std::array severityNames{"note", "repaired", "degraded"};
constexpr std::array roofShapeNames{"flat", "gable", "shed",        "pyramid", "barrel",
                                    "dome", "cone",  "exponential", "mixed"};

// Enumerations of the plan model, read by their written names.
template <class E, int Count>
E planEnum(const json& j, std::string_view key) {
  // Count must equal the number of enumerators, and their values must run from 0 without gaps,
  // since the loop casts each index to E. The names come from jsonName, so there is no second
  // table to keep in step.
  const json& value = requireMember(j, key);
  if (value.is_string()) {
    for (int i = 0; i < Count; ++i) {
      if (value.get_ref<const std::string&>() == jsonName(static_cast<E>(i)))
        return static_cast<E>(i);
    }
  }
  // Reached both by a value that is not a string and by a string that matches no enumerator, so an
  // unknown name is an error and is not replaced by a default.
  throw JSONDecodingError(key);
}

// toJson is chosen by the element type when the template is instantiated, so one helper serves
// volumes, voids, anchors and the other record lists.
template <class T>
json records(const std::vector<T>& values) {
  // Starting from an explicit array makes an empty vector come out as []; a default-constructed
  // json would be null.
  json result = json::array();
  for (const auto& value : values) result.push_back(toJson(value));
  return result;
}

// The table must be the one that belongs to E, as the value is used directly as an index. Nothing
// ties the two together at compile time.
template <class E, std::size_t N>
json enumList(const std::vector<E>& values, const std::array<const char*, N>& names) {
  json result = json::array();
  for (const E value : values) result.push_back(names[static_cast<std::size_t>(value)]);
  return result;
}

// The separator goes only between items, so one item is returned unchanged and an empty list gives
// an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += separator;
    result += items[i];
  }
  return result;
}

// A real with two decimals and a full stop, whatever the C locale says.
std::string twoDecimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text(buffer);
  // printf writes the decimal separator of the current C locale, so 0.85 may come out as "0,85".
  // The format has no thousands grouping, so a comma here can only be that separator.
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return text;
}

// These are the words for the summary lines only; JSON uses the names from importanceNames. The
// last enumerator leaves the switch, so the function returns a word on every path.
const char* importanceWord(CreativeImportance value) {
  switch (value) {
    case CreativeImportance::hint:
      return "Hinweis";
    case CreativeImportance::normal:
      return "normal";
    case CreativeImportance::signature:
      break;
  }
  return "Signatur";
}

// Built like importanceWord: summary wording apart from the JSON names, with the last enumerator
// handled after the switch.
const char* modeWord(CreativeConstraintMode value) {
  switch (value) {
    case CreativeConstraintMode::hard:
      return "hart";
    case CreativeConstraintMode::soft:
      return "weich";
    case CreativeConstraintMode::invitation:
      break;
  }
  return "Einladung";
}

}  // namespace

// The reference stays valid for the whole run, because the array is a function-local static. Its
// order is that of freedomNames.
const std::array<CreativeFreedom, 6>& allCreativeFreedoms() {
  static constexpr std::array<CreativeFreedom, 6> all{
      CreativeFreedom::irregularFootprint, CreativeFreedom::asymmetricMassing,
      CreativeFreedom::mixedRoofLogic,     CreativeFreedom::expressiveMaterials,
      CreativeFreedom::semanticDetails,    CreativeFreedom::partialRuleBreaking};
  return all;
}

// Indexes the table without a range check, so v must be a declared enumerator. The returned
// pointer refers to a string literal and needs no freeing. The overloads below work the same way.
const char* rawValue(CreativeFreedom v) { return freedomNames[static_cast<std::size_t>(v)]; }
const char* rawValue(CreativeConstraintMode v) {
  return constraintModeNames[static_cast<std::size_t>(v)];
}
const char* rawValue(CreativeAnchorKind v) { return anchorKindNames[static_cast<std::size_t>(v)]; }
const char* rawValue(CreativeImportance v) { return importanceNames[static_cast<std::size_t>(v)]; }
const char* rawValue(CreativeRepairPolicy v) {
  return repairPolicyNames[static_cast<std::size_t>(v)];
}
const char* rawValue(CreativeRepairSeverity v) {
  return severityNames[static_cast<std::size_t>(v)];
}
const char* rawValue(CreativeRoofIntent::Shape v) {
  return roofShapeNames[static_cast<std::size_t>(v)];
}

namespace {
// Inverse of rawValue: searches the table and casts the position found to E. The match is exact
// and case-sensitive, so "Hard" is not "hard". Unlike planEnum, it reports an unknown name as
// nullopt instead of throwing.
template <class E, std::size_t N>
std::optional<E> lookUp(std::string_view text, const std::array<const char*, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}
}  // namespace

// These specialisations differ only in their return type, from which the compiler works out the
// enumeration. A caller must therefore name it, as in fromRawValue<CreativeFreedom>(text).
template <>
std::optional<CreativeFreedom> fromRawValue(std::string_view text) {
  return lookUp<CreativeFreedom>(text, freedomNames);
}
template <>
std::optional<CreativeConstraintMode> fromRawValue(std::string_view text) {
  return lookUp<CreativeConstraintMode>(text, constraintModeNames);
}
template <>
std::optional<CreativeAnchorKind> fromRawValue(std::string_view text) {
  return lookUp<CreativeAnchorKind>(text, anchorKindNames);
}
template <>
std::optional<CreativeImportance> fromRawValue(std::string_view text) {
  return lookUp<CreativeImportance>(text, importanceNames);
}
template <>
std::optional<CreativeRepairPolicy> fromRawValue(std::string_view text) {
  return lookUp<CreativeRepairPolicy>(text, repairPolicyNames);
}
template <>
std::optional<CreativeRepairSeverity> fromRawValue(std::string_view text) {
  return lookUp<CreativeRepairSeverity>(text, severityNames);
}
template <>
std::optional<CreativeRoofIntent::Shape> fromRawValue(std::string_view text) {
  return lookUp<CreativeRoofIntent::Shape>(text, roofShapeNames);
}

// ---- Summary lines ----

std::vector<std::string> CreativeStructureBrief::summaryLines() const {
  // Names are collected first, so that joined can put commas between them only.
  std::vector<std::string> freedomWords;
  for (const CreativeFreedom freedom : freedoms) freedomWords.emplace_back(rawValue(freedom));
  // These four lines are always present, even with no freedoms. The lines for anchors and
  // constraints follow only if there are any, so the number of lines varies from four to six.
  std::vector<std::string> lines{"Creative Layer: model-first", "Prompt: " + prompt,
                                 "Freiheiten: " + joined(freedomWords, ", "),
                                 std::string("Repair: ") + rawValue(repairPolicy)};
  if (!anchors.empty()) {
    std::vector<std::string> items;
    // An anchor appears with its importance in words, for example "Claims: Eck-Turm (Signatur) |
    // Innenhof (Signatur)".
    for (const auto& anchor : anchors)
      items.push_back(anchor.label + " (" + importanceWord(anchor.importance) + ")");
    lines.push_back("Claims: " + joined(items, " | "));
  }
  if (!constraints.empty()) {
    std::vector<std::string> items;
    // Only mode and label are shown, for example "hart: blockGrid"; value and priority are left to
    // the JSON form.
    for (const auto& constraint : constraints)
      items.push_back(std::string(modeWord(constraint.mode)) + ": " + constraint.label);
    lines.push_back("Vorgaben: " + joined(items, " | "));
  }
  return lines;
}

// Shows six of the ten values. Density, roofDrama, materialBoldness and editability are left out
// here but are part of the JSON form and so of the hash.
std::string CreativeStructureDNA::summaryText() const {
  return "irregular " + twoDecimals(irregularity) + ", asym " + twoDecimals(asymmetry) +
         ", vertical " + twoDecimals(verticality) + ", void " + twoDecimals(voidness) +
         ", detail " + twoDecimals(detailDensity) + ", risk " + twoDecimals(riskTolerance);
}

// Always gives four lines. Without any reasons the last one is just the "Warum: " heading.
std::vector<std::string> CreativeModelSelection::summaryLines() const {
  return {"Local Model: " + std::to_string(candidateCount) + " Kandidaten bewertet",
          "DNA: " + selectedDNA.summaryText(), "Score: " + twoDecimals(judgement.totalScore),
          "Warum: " + joined(judgement.reasons, " | ")};
}

std::vector<std::string> CreativeMassingSketch::summaryLines() const {
  std::vector<std::string> volumeItems;
  // Each volume is shown as role and footprint label joined by a colon, without its id or floors.
  for (const auto& volume : volumes)
    volumeItems.push_back(volume.role + ":" + volume.footprint.label);
  std::vector<std::string> lines{
      "Canvas: " + std::to_string(canvasWidth) + " x " + std::to_string(canvasDepth),
      "Volumen: " + joined(volumeItems, " | ")};
  // The line for voids is left out when there are none, and so is the details line at the end. The
  // other lines are always written, so their position in the list can shift by one.
  if (!subtractiveVoids.empty()) {
    std::vector<std::string> labels;
    for (const auto& v : subtractiveVoids) labels.push_back(v.label);
    lines.push_back("Voids: " + joined(labels, " | "));
  }
  std::vector<std::string> heights;
  // Heights are listed in the stored order, one number per entry: 4, 3 and 3 give "Etagenprofil:
  // 4, 3, 3".
  for (const std::int64_t h : floorProfile.wallHeights) heights.push_back(std::to_string(h));
  lines.push_back("Etagenprofil: " + joined(heights, ", "));
  lines.push_back("Dach-Intent: " + roof.label);
  lines.push_back("Material-Intent: " + materials.label);
  if (!featureClaims.empty()) lines.push_back("Details: " + joined(featureClaims, " | "));
  return lines;
}

// ---- JSON form ----

json toJson(const CreativeConstraint& v) {
  // nlohmann::json turns a braced list into an object only if each element is a pair that starts
  // with a string. An entry of another shape would turn the whole record into an array. The order
  // of the pairs has no effect, as the object keeps its keys sorted.
  return {
      {"mode", rawValue(v.mode)}, {"label", v.label}, {"value", v.value}, {"priority", v.priority}};
}

CreativeConstraint decodeCreativeConstraint(const json& j) {
  requireObjectValue(j, "CreativeConstraint");
  // The struct is filled by position, so these reads must stay in the order of its fields: mode,
  // label, value, priority. Braced lists are evaluated from left to right, so the first field that
  // cannot be read is the one that fails.
  return {requireEnum<CreativeConstraintMode>(j, "mode", constraintModeNames),
          requireString(j, "label"), requireString(j, "value"), requireDouble(j, "priority")};
}

json toJson(const CreativeAnchor& v) {
  return {{"id", v.id},
          {"kind", rawValue(v.kind)},
          {"label", v.label},
          {"intent", v.intent},
          {"importance", rawValue(v.importance)}};
}

CreativeAnchor decodeCreativeAnchor(const json& j) {
  requireObjectValue(j, "CreativeAnchor");
  // As in the constraint decoder, the order here is that of the struct's fields. The two
  // enumerations are read with the same tables that rawValue writes from.
  return {requireString(j, "id"), requireEnum<CreativeAnchorKind>(j, "kind", anchorKindNames),
          requireString(j, "label"), requireString(j, "intent"),
          requireEnum<CreativeImportance>(j, "importance", importanceNames)};
}

json toJson(const CreativeStructureBrief& v) {
  return {{"prompt", v.prompt},
          {"replaceExistingStructure", v.replaceExistingStructure},
          {"freedoms", enumList(v.freedoms, freedomNames)},
          {"constraints", records(v.constraints)},
          {"anchors", records(v.anchors)},
          {"repairPolicy", rawValue(v.repairPolicy)}};
}

CreativeStructureBrief decodeCreativeStructureBrief(const json& j) {
  requireObjectValue(j, "CreativeStructureBrief");
  CreativeStructureBrief brief;
  brief.prompt = requireString(j, "prompt");
  brief.replaceExistingStructure = requireBool(j, "replaceExistingStructure");
  // The elements are bare strings, not objects, so each one is turned into an enumerator by itself
  // with enumValue instead of by a record decoder.
  brief.freedoms = requireList<CreativeFreedom>(j, "freedoms", [](const json& e) {
    return enumValue<CreativeFreedom>(e, "freedoms", freedomNames);
  });
  brief.constraints = requireList<CreativeConstraint>(j, "constraints", decodeCreativeConstraint);
  brief.anchors = requireList<CreativeAnchor>(j, "anchors", decodeCreativeAnchor);
  brief.repairPolicy = requireEnum<CreativeRepairPolicy>(j, "repairPolicy", repairPolicyNames);
  return brief;
}

json toJson(const CreativeFootprint& v) {
  // Solids and cutouts are separate lists of the same primitive type, so only the key tells them
  // apart.
  return {{"label", v.label}, {"solids", records(v.solids)}, {"cutouts", records(v.cutouts)}};
}

CreativeFootprint decodeCreativeFootprint(const json& j) {
  requireObjectValue(j, "CreativeFootprint");
  // Both lists use the same decoder and have the same type, so swapping these two lines would
  // compile and turn cutouts into solids.
  return {requireString(j, "label"),
          requireList<CreativeFootprintPrimitive>(j, "solids", decodeFootprintPrimitive),
          requireList<CreativeFootprintPrimitive>(j, "cutouts", decodeFootprintPrimitive)};
}

json toJson(const CreativeVolume& v) {
  return {{"id", v.id},
          {"role", v.role},
          {"intent", v.intent},
          {"footprint", toJson(v.footprint)},
          {"startFloor", v.startFloor},
          {"floorCount", v.floorCount},
          {"heightBias", v.heightBias}};
}

CreativeVolume decodeCreativeVolume(const json& j) {
  requireObjectValue(j, "CreativeVolume");
  // id, role and intent are all strings, and startFloor and floorCount are both integers, so the
  // compiler would not notice two of them being exchanged.
  return {requireString(j, "id"),        requireString(j, "role"),
          requireString(j, "intent"),    decodeCreativeFootprint(requireObject(j, "footprint")),
          requireInt64(j, "startFloor"), requireInt64(j, "floorCount"),
          requireDouble(j, "heightBias")};
}

json toJson(const CreativeVoid& v) {
  return {
      {"id", v.id}, {"label", v.label}, {"reason", v.reason}, {"footprint", toJson(v.footprint)}};
}

CreativeVoid decodeCreativeVoid(const json& j) {
  requireObjectValue(j, "CreativeVoid");
  // label comes before reason in the struct, and both are strings, so this order has to be kept by
  // hand.
  return {requireString(j, "id"), requireString(j, "label"), requireString(j, "reason"),
          decodeCreativeFootprint(requireObject(j, "footprint"))};
}

json toJson(const CreativeFloorProfile& v) {
  json result{{"wallHeights", v.wallHeights}, {"allowsHeightVariation", v.allowsHeightVariation}};
  // A missing request is written by leaving the key out, not as null or 0. The decoder can thus
  // tell "no story count asked for" from a real number.
  if (v.requestedStoryCount) result["requestedStoryCount"] = *v.requestedStoryCount;
  return result;
}

CreativeFloorProfile decodeCreativeFloorProfile(const json& j) {
  requireObjectValue(j, "CreativeFloorProfile");
  CreativeFloorProfile profile;
  // Without the member the pointer is null and requestedStoryCount keeps its empty default, which
  // restores what toJson left out.
  if (const json* count = optionalMember(j, "requestedStoryCount"))
    profile.requestedStoryCount = int64Value(*count, "requestedStoryCount");
  profile.wallHeights = requireList<std::int64_t>(
      j, "wallHeights", [](const json& e) { return int64Value(e, "wallHeights"); });
  profile.allowsHeightVariation = requireBool(j, "allowsHeightVariation");
  return profile;
}

json toJson(const CreativeRoofIntent& v) {
  return {{"shape", rawValue(v.shape)},
          {"label", v.label},
          {"asymmetry", v.asymmetry},
          {"steepness", v.steepness}};
}

CreativeRoofIntent decodeCreativeRoofIntent(const json& j) {
  requireObjectValue(j, "CreativeRoofIntent");
  // asymmetry and steepness are both doubles, so their order here must match the struct.
  return {requireEnum<CreativeRoofIntent::Shape>(j, "shape", roofShapeNames),
          requireString(j, "label"), requireDouble(j, "asymmetry"), requireDouble(j, "steepness")};
}

json toJson(const CreativeMaterialIntent& v) {
  return {{"label", v.label},
          {"wallTags", strings(v.wallTags)},
          {"roofTags", strings(v.roofTags)},
          {"accentTags", strings(v.accentTags)}};
}

CreativeMaterialIntent decodeCreativeMaterialIntent(const json& j) {
  requireObjectValue(j, "CreativeMaterialIntent");
  // The three tag lists share one type and are told apart only by key and position: walls, roof,
  // accents.
  return {requireString(j, "label"), requireStrings(j, "wallTags"), requireStrings(j, "roofTags"),
          requireStrings(j, "accentTags")};
}

json toJson(const CreativeOpeningIntent& v) {
  // Side, rhythm and symmetry belong to the door and window plans, so their names come from
  // jsonName and not from the tables in this file.
  return {{"entranceSide", jsonName(v.entranceSide)},
          {"entranceWidth", v.entranceWidth},
          {"windowRhythm", jsonName(v.windowRhythm)},
          {"symmetry", jsonName(v.symmetry)}};
}

CreativeOpeningIntent decodeCreativeOpeningIntent(const json& j) {
  requireObjectValue(j, "CreativeOpeningIntent");
  // The numbers 4, 3 and 2 are how many enumerators planEnum tries. If one of these enumerations
  // grows, its number must grow too, or the new name would be written by toJson but refused here.
  return {planEnum<DoorPlan::Side, 4>(j, "entranceSide"), requireInt64(j, "entranceWidth"),
          planEnum<WindowPlan::Pattern, 3>(j, "windowRhythm"),
          planEnum<WindowPlan::Symmetry, 2>(j, "symmetry")};
}

json toJson(const CreativeMassingSketch& v) {
  // The widest record: it calls toJson for each nested part, so a new field in a part reaches the
  // sketch's JSON and hash through that part's own function.
  return {{"canvasWidth", v.canvasWidth},
          {"canvasDepth", v.canvasDepth},
          {"volumes", records(v.volumes)},
          {"subtractiveVoids", records(v.subtractiveVoids)},
          {"floorProfile", toJson(v.floorProfile)},
          {"roof", toJson(v.roof)},
          {"materials", toJson(v.materials)},
          {"openingIntent", toJson(v.openingIntent)},
          {"featureClaims", strings(v.featureClaims)}};
}

CreativeMassingSketch decodeCreativeMassingSketch(const json& j) {
  requireObjectValue(j, "CreativeMassingSketch");
  // Filled by member name instead of by position, so these lines can be reordered without moving a
  // value into the wrong field. A new field must still be added both here and in toJson.
  CreativeMassingSketch s;
  s.canvasWidth = requireInt64(j, "canvasWidth");
  s.canvasDepth = requireInt64(j, "canvasDepth");
  s.volumes = requireList<CreativeVolume>(j, "volumes", decodeCreativeVolume);
  s.subtractiveVoids = requireList<CreativeVoid>(j, "subtractiveVoids", decodeCreativeVoid);
  s.floorProfile = decodeCreativeFloorProfile(requireObject(j, "floorProfile"));
  s.roof = decodeCreativeRoofIntent(requireObject(j, "roof"));
  s.materials = decodeCreativeMaterialIntent(requireObject(j, "materials"));
  s.openingIntent = decodeCreativeOpeningIntent(requireObject(j, "openingIntent"));
  s.featureClaims = requireStrings(j, "featureClaims");
  return s;
}

json toJson(const CreativeRepair& v) {
  // The severity is written by name, so the numeric value of the enumerator never reaches the
  // JSON.
  return {{"severity", rawValue(v.severity)}, {"issue", v.issue}, {"action", v.action}};
}

CreativeRepair decodeCreativeRepair(const json& j) {
  requireObjectValue(j, "CreativeRepair");
  return {requireEnum<CreativeRepairSeverity>(j, "severity", severityNames),
          requireString(j, "issue"), requireString(j, "action")};
}

json toJson(const CreativePromptVector& v) {
  return {{"compactness", v.compactness},
          {"scale", v.scale},
          {"verticality", v.verticality},
          {"asymmetry", v.asymmetry},
          {"craft", v.craft},
          {"voidDesire", v.voidDesire},
          {"roundness", v.roundness},
          {"materialSpecificity", v.materialSpecificity},
          {"sitePressure", v.sitePressure},
          {"explicitness", v.explicitness}};
}

CreativePromptVector decodeCreativePromptVector(const json& j) {
  requireObjectValue(j, "CreativePromptVector");
  // Ten doubles in a row: exchanging two would compile without a warning. The order is the one in
  // which CreativeStructurePlanner::promptVector fills the struct.
  return {requireDouble(j, "compactness"),  requireDouble(j, "scale"),
          requireDouble(j, "verticality"),  requireDouble(j, "asymmetry"),
          requireDouble(j, "craft"),        requireDouble(j, "voidDesire"),
          requireDouble(j, "roundness"),    requireDouble(j, "materialSpecificity"),
          requireDouble(j, "sitePressure"), requireDouble(j, "explicitness")};
}

json toJson(const CreativeStructureDNA& v) {
  return {{"irregularity", v.irregularity},
          {"asymmetry", v.asymmetry},
          {"verticality", v.verticality},
          {"density", v.density},
          {"voidness", v.voidness},
          {"roofDrama", v.roofDrama},
          {"materialBoldness", v.materialBoldness},
          {"detailDensity", v.detailDensity},
          {"editability", v.editability},
          {"riskTolerance", v.riskTolerance}};
}

CreativeStructureDNA decodeCreativeStructureDNA(const json& j) {
  requireObjectValue(j, "CreativeStructureDNA");
  // As with the prompt vector, only the order ties each value to its field. Asymmetry and
  // verticality exist in both records, but at different positions, so lines cannot be copied
  // across.
  return {requireDouble(j, "irregularity"),     requireDouble(j, "asymmetry"),
          requireDouble(j, "verticality"),      requireDouble(j, "density"),
          requireDouble(j, "voidness"),         requireDouble(j, "roofDrama"),
          requireDouble(j, "materialBoldness"), requireDouble(j, "detailDensity"),
          requireDouble(j, "editability"),      requireDouble(j, "riskTolerance")};
}

json toJson(const CreativeCandidateJudgement& v) {
  // All the scores are written as stored. Nothing is recomputed, so totalScore is not checked
  // against its parts when read back.
  return {{"totalScore", v.totalScore},
          {"creativityScore", v.creativityScore},
          {"buildabilityScore", v.buildabilityScore},
          {"editabilityScore", v.editabilityScore},
          {"promptFitScore", v.promptFitScore},
          {"repairPenalty", v.repairPenalty},
          {"reasons", strings(v.reasons)}};
}

CreativeCandidateJudgement decodeCreativeCandidateJudgement(const json& j) {
  requireObjectValue(j, "CreativeCandidateJudgement");
  return {requireDouble(j, "totalScore"),        requireDouble(j, "creativityScore"),
          requireDouble(j, "buildabilityScore"), requireDouble(j, "editabilityScore"),
          requireDouble(j, "promptFitScore"),    requireDouble(j, "repairPenalty"),
          requireStrings(j, "reasons")};
}

json toJson(const CreativeModelSelection& v) {
  return {{"promptVector", toJson(v.promptVector)},
          {"selectedDNA", toJson(v.selectedDNA)},
          {"judgement", toJson(v.judgement)},
          {"candidateCount", v.candidateCount}};
}

CreativeModelSelection decodeCreativeModelSelection(const json& j) {
  requireObjectValue(j, "CreativeModelSelection");
  // The nested records are decoded in field order, so a problem in the prompt vector surfaces
  // before one in the DNA or the judgement.
  return {decodeCreativePromptVector(requireObject(j, "promptVector")),
          decodeCreativeStructureDNA(requireObject(j, "selectedDNA")),
          decodeCreativeCandidateJudgement(requireObject(j, "judgement")),
          requireInt64(j, "candidateCount")};
}

// ---- Hashes: the written form, whose hash takes reals by value ----

std::size_t hashValue(const CreativeConstraint& v) { return hashJson(toJson(v)); }
// Two records with the same written form have the same hash. A field that toJson does not write
// cannot affect it, so any field that should count must be written there. Each call builds the
// whole JSON value first, which costs more for large records.
std::size_t hashValue(const CreativeAnchor& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeStructureBrief& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeFootprint& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeVolume& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeVoid& v) { return hashJson(toJson(v)); }
// Because an absent story count is left out of the JSON, a profile without one is hashed from a
// different form than a profile with a count of 0.
std::size_t hashValue(const CreativeFloorProfile& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeRoofIntent& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeMaterialIntent& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeOpeningIntent& v) { return hashJson(toJson(v)); }
// Covers the nested volumes, voids, profile, roof, materials and openings, since toJson writes
// them all into one value. The order of the volumes is part of that value.
std::size_t hashValue(const CreativeMassingSketch& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeRepair& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativePromptVector& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeStructureDNA& v) { return hashJson(toJson(v)); }
std::size_t hashValue(const CreativeCandidateJudgement& v) { return hashJson(toJson(v)); }
// Includes candidateCount, so the same DNA chosen from a different number of candidates is hashed
// from a different form.
std::size_t hashValue(const CreativeModelSelection& v) { return hashJson(toJson(v)); }

}  // namespace Tessaria
