/*
 * Turns a free-text prompt into a building plan by drawing several candidates and keeping the one
 * with the highest score. The prompt is bounded and normalized, then parsed into anchors, a story
 * count and a vector of wishes, from which one base DNA follows. Each candidate jitters that DNA
 * under its own seed, draws a sketch from it, adapts the sketch to a BuildingPlan while noting
 * repairs, and is judged on sketch, DNA and repairs. Random choices depend on the order of the
 * draws, so adding, dropping or moving one changes what the same prompt produces.
 */
#include "generator/creative_planner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "core/utf8_scalars.hpp"
#include "generator/building_compiler.hpp"

namespace Tessaria {
namespace {

using Keywords = std::span<const std::string_view>;

bool has(Keywords keywords, std::string_view prompt) { return containsAnyKeyword(keywords, prompt); }

// Not a number becomes 0 here, because comparisons with it would not bring it into range.
double clamp01(double x) { return std::isnan(x) ? 0.0 : std::min(std::max(x, 0.0), 1.0); }

// Int(x) of a real: truncated toward zero, with a value out of range or not a number kept inside.
std::int64_t truncated(double x) {
  if (std::isnan(x)) return 0;
  // Converting a double outside the integer's range is undefined; 9.0e18 stays just below the
  // limit of about 9.22e18.
  return static_cast<std::int64_t>(std::clamp(x, -9.0e18, 9.0e18));
}

// Callers pass values already cut down by a mask or a modulo, so the conversion cannot turn
// negative.
std::int64_t asInt(std::uint64_t drawn) { return static_cast<std::int64_t>(drawn); }

bool hasAnchor(const std::vector<CreativeAnchor>& anchors, std::string_view id) {
  return std::any_of(anchors.begin(), anchors.end(),
                     [&](const CreativeAnchor& anchor) { return anchor.id == id; });
}

// Touches A to Z alone. The bytes of longer UTF-8 sequences lie outside that range and pass
// unchanged, and no locale takes part.
std::string asciiLowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Substring search over lowercased claims, so the words must be given in lower case: "balkon"
// finds the claim that starts with "Balkon".
bool claimMentions(const std::vector<std::string>& claims,
                   std::initializer_list<std::string_view> words) {
  for (const auto& claim : claims) {
    const std::string lower = asciiLowercased(claim);
    for (const std::string_view word : words) {
      if (lower.find(word) != std::string::npos) return true;
    }
  }
  return false;
}

// ---- Sketch keyword lists ----

constexpr std::array<std::string_view, 5> smallWords{"klein", "small", "kompakt", "eng", "gasse"};
constexpr std::array<std::string_view, 5> largeWords{"gross", "groß", "large", "riesig",
                                                     "monumental"};
// "turm" and "tower" also stand in towerWords, so such a prompt both raises the floor count and
// asks for a corner tower.
constexpr std::array<std::string_view, 4> tallWords{"turm", "tower", "hoch", "tall"};
// Three of these words are in shopWords too, which pairs the raised ground floor with a wide
// entrance.
constexpr std::array<std::string_view, 5> hallWords{"halle", "hall", "workshop", "werkstatt",
                                                    "atelier"};
constexpr std::array<std::string_view, 5> wingWords{"anbau", "attached", "fluegel", "flugel",
                                                    "wing"};
constexpr std::array<std::string_view, 4> towerWords{"turm", "tower", "ecke", "corner"};
constexpr std::array<std::string_view, 4> courtyardWords{"hof", "innenhof", "atrium",
                                                         "courtyard"};
constexpr std::array<std::string_view, 3> flatWords{"flach", "flat", "terrasse"};
constexpr std::array<std::string_view, 2> shedWords{"pult", "shed"};
constexpr std::array<std::string_view, 2> domeWords{"kuppel", "dome"};
constexpr std::array<std::string_view, 3> gableWords{"giebel", "gable", "spitz"};
// "spitz" is a gable word as well; it can name the roof shape and sets the steepness in any case.
constexpr std::array<std::string_view, 3> steepWords{"steil", "steep", "spitz"};
constexpr std::array<std::string_view, 5> modernWords{"modern", "weiss", "white", "glas",
                                                      "minimal"};
constexpr std::array<std::string_view, 4> industrialWords{"industrial", "fabrik", "metall",
                                                          "factory"};
constexpr std::array<std::string_view, 6> timberWords{"holz", "wood",  "gemutlich",
                                                      "cozy", "alt",   "mittelalter"};
// "gasse" is in smallWords too, so it asks for a small canvas and a south entrance together.
constexpr std::array<std::string_view, 5> streetWords{"hafen", "gasse", "front", "strasse",
                                                      "straße"};
constexpr std::array<std::string_view, 5> shopWords{"halle", "werkstatt", "workshop", "laden",
                                                    "shop"};
constexpr std::array<std::string_view, 3> gridWords{"regelmassig", "grid", "fensterraster"};
constexpr std::array<std::string_view, 4> chimneyWords{"rauch", "smoke", "schornstein",
                                                       "chimney"};
constexpr std::array<std::string_view, 2> balconyWords{"balkon", "balcony"};
constexpr std::array<std::string_view, 5> weatheringWords{"beschadigt", "beschaedigt", "kaputt",
                                                          "ruine", "weathered"};

// The labels act as keys: materialIntent stores one, and materialPalette and phasePalettes compare
// against it to choose blocks. A label they don't know falls through to their standard sets.
constexpr const char* modernLabel = "modern bright mix";
constexpr const char* industrialLabel = "industrial dark mix";
constexpr const char* timberLabel = "warm timber and stone";

CreativeFootprint oneSolid(std::string label, const CreativeFootprintPrimitive& solid) {
  return {std::move(label), {solid}, {}};
}

CreativeFootprintPrimitive rectPrimitive(std::int64_t x, std::int64_t z, std::int64_t w,
                                         std::int64_t d) {
  CreativeFootprintPrimitive p;
  p.kind = FootprintPrimitive::Kind::rect;
  p.x = x;
  p.z = z;
  p.w = w;
  p.d = d;
  return p;
}

// Gives all floors one drawn height of 3 or 4, then adjusts the ends: a hall word raises the
// ground floor by 2, and the top floor may lose 1 but not go below 3.
CreativeFloorProfile makeFloorProfile(std::string_view prompt, std::int64_t floors,
                                      CreativeRandom& random) {
  const std::int64_t h = 3 + asInt(random.next() & 1);
  // Keeps at least one height even for a floor count of 0 or less, so heights[0] below exists.
  std::vector<std::int64_t> heights(static_cast<std::size_t>(std::max<std::int64_t>(floors, 1)), h);
  // Turns 3 into 5 and 4 into 6.
  if (has(hallWords, prompt)) heights[0] = std::max<std::int64_t>(heights[0] + 2, 5);
  // With fewer than three floors nothing is drawn here, so the later draws shift by one compared
  // with a taller building.
  if (floors >= 3 && random.chance(0.35))
    heights.back() = std::max<std::int64_t>(heights.back() - 1, 3);
  return {floors, std::move(heights), true};
}

// The first matching list wins, modern before industrial before timber: a prompt with both "glas"
// and "holz" gets the modern mix.
CreativeMaterialIntent materialIntent(std::string_view prompt) {
  if (has(modernWords, prompt))
    return {modernLabel, {"quartz", "concrete"}, {"stone", "concrete"}, {"glass", "metal"}};
  if (has(industrialWords, prompt))
    return {industrialLabel, {"deepslate", "stone"}, {"dark roof"}, {"metal", "glass"}};
  if (has(timberWords, prompt))
    return {timberLabel, {"wood", "stone"}, {"dark wood"}, {"logs", "glass"}};
  return {"adaptive mixed masonry", {"stone", "brick", "wood"}, {"wood", "tile"}, {"trim", "glass"}};
}

std::vector<std::string> featureClaims(std::string_view prompt,
                                       const std::vector<CreativeAnchor>& anchors) {
  std::vector<std::string> claims;
  for (const auto& anchor : anchors) claims.push_back(anchor.id);
  if (has(chimneyWords, prompt)) claims.emplace_back("Schornstein/Rauch-Claim");
  if (has(balconyWords, prompt)) claims.emplace_back("Balkon als editierbarer Fassaden-Claim");
  if (has(weatheringWords, prompt)) claims.emplace_back("Weathering/Damage-Claim");
  // Byte order of UTF-8 is the order of its scalars.
  std::sort(claims.begin(), claims.end());
  // std::unique drops neighbouring duplicates alone, so it depends on the sort above.
  claims.erase(std::unique(claims.begin(), claims.end()), claims.end());
  return claims;
}

// ---- Adaptation ----

FootprintPrimitive planPrimitive(const CreativeFootprintPrimitive& p) {
  // Copies just the fields that belong to the kind and leaves the rest at their defaults. Sides
  // are raised to at least 1 and radii to at least 0.1, so no rectangle, circle or ellipse reaches
  // the compiler with a zero or negative size.
  FootprintPrimitive result;
  result.kind = p.kind;
  switch (p.kind) {
    case FootprintPrimitive::Kind::rect:
      result.x = p.x;
      result.z = p.z;
      result.w = std::max<std::int64_t>(p.w, 1);
      result.d = std::max<std::int64_t>(p.d, 1);
      break;
    case FootprintPrimitive::Kind::rotatedRect:
      result.cx = p.cx;
      result.cz = p.cz;
      result.angle = p.angle;
      result.w = std::max<std::int64_t>(p.w, 1);
      result.d = std::max<std::int64_t>(p.d, 1);
      break;
    case FootprintPrimitive::Kind::circle:
      result.cx = p.cx;
      result.cz = p.cz;
      result.r = std::max(p.r, 0.1);
      break;
    case FootprintPrimitive::Kind::ellipse:
      result.cx = p.cx;
      result.cz = p.cz;
      result.rx = std::max(p.rx, 0.1);
      result.rz = std::max(p.rz, 0.1);
      break;
    // The corners go through unchanged; there is no minimum size for a triangle.
    case FootprintPrimitive::Kind::triangle:
      result.ax = p.ax;
      result.az = p.az;
      result.bx = p.bx;
      result.bz = p.bz;
      result.cxI = p.cxI;
      result.czI = p.czI;
      break;
  }
  return result;
}

// Compares the label's text, so the adaptive masonry label, which has no constant, ends in the
// standard palette.
MaterialPalette materialPalette(const std::string& label) {
  if (label == modernLabel) return MaterialPalette::modernBright();
  if (label == industrialLabel) return MaterialPalette::industrialDark();
  if (label == timberLabel) {
    return {BlockID("minecraft:spruce_planks"), BlockID("minecraft:oak_log"),
            BlockID("minecraft:oak_planks"), BlockID("minecraft:dark_oak_planks"),
            BlockID("minecraft:glass")};
  }
  return MaterialPalette::standard();
}

// Adds the namespace prefix, so names are listed without it, and hands the list to a uniform
// palette.
BlockPalette blocks(std::initializer_list<const char*> names) {
  std::vector<BlockID> ids;
  for (const char* name : names) ids.emplace_back(std::string("minecraft:") + name);
  return BlockPalette::uniform(ids);
}

// The seven lists are positional: each label must keep them in the same order, since nothing but
// the position ties a list to its phase.
PhasePalettes phasePalettes(const std::string& label) {
  if (label == modernLabel) {
    return {blocks({"smooth_quartz", "white_concrete", "calcite"}),
            blocks({"smooth_stone", "polished_andesite"}),
            blocks({"smooth_stone", "light_gray_concrete"}),
            blocks({"glass", "light_blue_stained_glass"}),
            blocks({"polished_andesite", "iron_block"}),
            blocks({"birch_planks", "smooth_stone"}),
            blocks({"polished_andesite", "iron_block"})};
  }
  if (label == industrialLabel) {
    return {blocks({"deepslate_bricks", "deepslate_tiles", "gray_concrete"}),
            blocks({"smooth_stone", "stone"}),
            blocks({"deepslate_tiles", "blackstone"}),
            blocks({"tinted_glass", "gray_stained_glass"}),
            blocks({"iron_block", "polished_andesite"}),
            blocks({"smooth_stone", "iron_block"}),
            blocks({"iron_block", "chain"})};
  }
  if (label == timberLabel) {
    return {blocks({"spruce_planks", "stone_bricks", "mud_bricks"}),
            blocks({"oak_planks", "dark_oak_planks", "spruce_planks"}),
            blocks({"dark_oak_planks", "spruce_planks", "deepslate_tiles"}),
            blocks({"glass", "brown_stained_glass"}),
            blocks({"oak_log", "spruce_log", "polished_andesite"}),
            blocks({"oak_planks", "dark_oak_planks"}),
            blocks({"oak_log", "spruce_log"})};
  }
  return {blocks({"stone_bricks", "bricks", "mud_bricks"}),
          blocks({"oak_planks", "smooth_stone"}),
          blocks({"dark_oak_planks", "deepslate_tiles"}),
          blocks({"glass", "white_stained_glass"}),
          blocks({"polished_andesite", "oak_log"}),
          blocks({"oak_planks", "smooth_stone"}),
          blocks({"polished_andesite", "oak_log"})};
}

RoofPlan roofPlan(const CreativeRoofIntent& intent, std::int64_t width, std::int64_t depth) {
  RoofPlan roof;
  // Mixed has no roof type of its own and becomes a gable. The other shapes are converted by
  // number, so both enums must list them in the same order.
  roof.type = intent.shape == CreativeRoofIntent::Shape::mixed
                  ? RoofPlan::RoofType::gable
                  : static_cast<RoofPlan::RoofType>(static_cast<int>(intent.shape));
  roof.overhang = roof.type == RoofPlan::RoofType::flat ? 0 : 1;
  // The ridge follows the longer side; a square plan gets x.
  roof.ridgeAxis = width < depth ? RoofPlan::RidgeAxis::z : RoofPlan::RidgeAxis::x;
  // A steepness of 0.85 from a steep word passes the 0.7 mark and makes every step two blocks
  // high.
  roof.slopeRise = intent.steepness > 0.7 ? 2 : 1;
  // A share of the shorter side: 20 by 16 at steepness 0.5 gives 16 * 0.5 * 0.3 = 2.4, so 2. Small
  // plans can come out at 0, which the roof pass takes as no given peak and replaces with a height
  // from the footprint.
  roof.peakHeight = std::max<std::int64_t>(
      truncated(static_cast<double>(std::min(width, depth)) * intent.steepness * 0.3), 0);
  roof.curve = 4.0;
  // The sketch's asymmetry is kept at 0.45 or below for calm roofs and at 0.62 or above for skewed
  // flat and shed ones, so this threshold separates the two groups.
  roof.highSide = intent.asymmetry > 0.5 ? DoorPlan::Side::north : DoorPlan::Side::east;
  return roof;
}

Openings openings(const CreativeOpeningIntent& intent, std::int64_t width, std::int64_t depth) {
  Openings result;
  const std::int64_t e = intent.entranceWidth;
  // South and north walls run along x, so the door is placed by the width there and by the depth
  // on the other two sides.
  const bool alongX =
      intent.entranceSide == DoorPlan::Side::south || intent.entranceSide == DoorPlan::Side::north;
  const std::int64_t length = alongX ? width : depth;
  result.door.enabled = true;
  // An entrance of two or more cells turns into a double door, which is also one block taller than
  // a single one.
  result.door.style = e >= 2 ? DoorPlan::Style::double_ : DoorPlan::Style::single;
  result.door.side = intent.entranceSide;
  // Puts the door near the middle but never at offset 0: a wall of 20 gives 9, a wall of 3 gives
  // 1.
  result.door.offset = length < 2 ? 1 : std::max<std::int64_t>((length - 2) / 2, 1);
  result.door.width = std::max<std::int64_t>(e, 1);
  result.door.height = e >= 2 ? 3 : 2;
  WindowPlan& windows = result.windows;
  windows.pattern = intent.windowRhythm;
  windows.symmetry = intent.symmetry;
  windows.sillHeight = 1;
  windows.height = 2;
  windows.width = intent.symmetry == WindowPlan::Symmetry::mirror ? 2 : 1;
  windows.spacing = intent.windowRhythm == WindowPlan::Pattern::grid ? 3 : 4;
  windows.perSide.reset();
  return result;
}

std::optional<YardPlan> yardPlan(const CreativeMassingSketch& sketch) {
  // A canvas under 16 in either direction gets no yard, and so no terrace either.
  if (sketch.canvasWidth < 16 || sketch.canvasDepth < 16) return std::nullopt;
  YardPlan yard;
  yard.enabled = true;
  yard.padding = 3;
  yard.lawn = {true, {"garten", "wiese"}};
  yard.fence = {FencePlan::Style::frontOnly, {"zaeune"}, true};
  yard.paths = {PathPlan{PathPlan::Kind::toEntrance, 2, {"wege"}, false}};
  yard.pool = {PoolPlan::Style::none, 6, 4, {"pool"}};
  yard.trees = {true, 2, {"baeume"}};
  // The claim that a balcony word adds contains "balkon", so a prompt for a balcony leads to a
  // terrace here.
  if (claimMentions(sketch.featureClaims, {"balkon", "terrasse"}))
    yard.terrace = TerracePlan{true, DoorPlan::Side::north, 0, 5, 3, true, 2};
  return yard;
}

// Penalty per repair as judge adds it up. Degraded breaks out to the last return, so three
// degraded repairs cost 0.36 while three notes cost 0.03.
double severityWeight(CreativeRepairSeverity severity) {
  switch (severity) {
    case CreativeRepairSeverity::note:
      return 0.01;
    case CreativeRepairSeverity::repaired:
      return 0.04;
    case CreativeRepairSeverity::degraded:
      break;
  }
  return 0.12;
}

// 1 for equal values, falling to 0 at a distance of 1 or more: 0.8 against 0.5 gives 0.7.
double match(double a, double b) { return 1.0 - std::min(std::fabs(a - b), 1.0); }

}  // namespace

// Multiplies by 33 and adds, once per Unicode scalar rather than per byte, wrapping at 64 bits.
// Starting from 5381, "a" gives 5381 * 33 + 97 = 177670. The result seeds candidates and the
// compiler, so changing it changes the buildings that prompts produce.
std::uint64_t djb2Hash(std::string_view text, std::uint64_t start) {
  std::uint64_t hash = start;
  forEachScalar(text, [&](std::int32_t scalar, std::string_view) {
    // A negative scalar is hashed as the replacement character instead of being widened into a
    // huge number.
    hash = hash * 33 + static_cast<std::uint64_t>(scalar < 0 ? 0xFFFD : scalar);
  });
  return hash;
}

std::uint64_t CreativeRandom::next() noexcept { return splitMix64Next(state_); }

double CreativeRandom::unit() noexcept {
  // Divides the low 32 bits by the largest value they can hold, so 1.0 itself can come out.
  return static_cast<double>(next() & 0xFFFFFFFFULL) / 4294967295.0;
}

// Ten thousand steps from 0 to 0.9999; unlike unit() it never reaches 1.
double CreativeRandom::unit4() noexcept { return static_cast<double>(next() % 10000) / 10000.0; }

// Both ends are included: inRange(4, 11) has a span of 8 and gives 4 to 11.
std::int64_t CreativeRandom::inRange(std::int64_t lo, std::int64_t hi) noexcept {
  // An empty or single-value range returns without drawing, so the stream does not advance.
  if (lo >= hi) return lo;
  const auto span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + next() % span);
}

namespace CreativeStructurePlanner {

// Mixes the prompt's hash with the variation seed and the candidate's index, so the same three
// inputs always give the same candidate.
std::uint64_t candidateSeed(std::string_view normalizedPrompt, std::int64_t variationSeed,
                            int index) {
  const std::uint64_t offset =
      static_cast<std::uint64_t>(variationSeed) + 9973ULL * static_cast<std::uint64_t>(index);
  // A sum that is negative as a signed number becomes 0: variation -5 gives 0 for index 0, but
  // 9968 for index 1.
  const std::uint64_t clamped = static_cast<std::int64_t>(offset) < 0 ? 0 : offset;
  const std::uint64_t mixed = clamped * 1103515245ULL + 12345ULL;
  // Keeps the low 31 bits of the mix; the next line swaps a result of 0 for a fixed value, so the
  // generator does not start from 0.
  const std::uint64_t seed = (djb2Hash(normalizedPrompt, 5381) ^ mixed) & 0x7FFFFFFFULL;
  return seed == 0 ? 0xDEADBEEFULL : seed;
}

// Each trait is a starting value plus weighted wishes, clamped to 0 to 1. A prompt without any
// wishes therefore still lands on a moderate DNA, such as verticality 0.25 and voidness 0.15,
// rather than on zeros.
CreativeStructureDNA baseDNA(const CreativePromptVector& v) {
  CreativeStructureDNA dna;
  dna.irregularity = clamp01(0.35 + 0.35 * v.asymmetry + 0.2 * v.sitePressure);
  dna.asymmetry = clamp01(0.25 + 0.55 * v.asymmetry);
  dna.verticality = clamp01(0.25 + 0.6 * v.verticality);
  dna.density = clamp01(0.35 + 0.35 * v.compactness + 0.2 * v.sitePressure);
  dna.voidness = clamp01(0.15 + 0.7 * v.voidDesire);
  dna.roofDrama = clamp01(0.25 + 0.2 * v.verticality + 0.25 * v.roundness + 0.2 * v.asymmetry);
  dna.materialBoldness = clamp01(0.3 + 0.55 * v.materialSpecificity);
  dna.detailDensity = clamp01(0.3 + 0.45 * v.craft + 0.15 * v.sitePressure);
  dna.editability = 0.82;
  const double m = (v.asymmetry + v.craft + v.voidDesire + v.roundness + v.sitePressure) / 5;
  // The comparison is also false when the mean is not a number, so the tolerance then stays at
  // 0.35.
  dna.riskTolerance = m >= 0 ? clamp01(0.35 + 0.45 * std::min(m, 1.0)) : 0.35;
  return dna;
}

// Spreads the candidates around the base DNA. Every trait gets its own random shift, and indexes 1
// to 8 each push one trait further, so that the candidates differ in kind and not just by noise;
// index 0 has no such push.
CreativeStructureDNA sampleDNA(const CreativeStructureDNA& base, int index, std::uint64_t& state) {
  CreativeRandom random(state);
  // The width of the shift cycles through 0.08, 0.115, 0.15 and 0.185 with the index.
  const double a = 0.08 + 0.035 * (index % 4);
  const auto jitter = [&](double value, double bonus) {
    // 2 * unit4() - 1 lies between -1 and just below 1. For index 2, a base of 0.5 and a draw of
    // 0.75 the irregularity becomes 0.5 + 0.5 * 0.15 + 0.12 = 0.695.
    return clamp01(value + (2 * random.unit4() - 1) * a + bonus);
  };
  CreativeStructureDNA dna;
  // One draw per line, so the order of these lines decides which trait gets which number.
  dna.irregularity = jitter(base.irregularity, index == 2 ? 0.12 : 0);
  dna.asymmetry = jitter(base.asymmetry, index == 3 ? 0.15 : 0);
  dna.verticality = jitter(base.verticality, index == 4 ? 0.12 : 0);
  dna.density = jitter(base.density, index == 5 ? -0.1 : 0);
  dna.voidness = jitter(base.voidness, index == 6 ? 0.18 : 0);
  dna.roofDrama = jitter(base.roofDrama, index == 7 ? 0.16 : 0);
  dna.materialBoldness = jitter(base.materialBoldness, 0);
  dna.detailDensity = jitter(base.detailDensity, index == 8 ? 0.14 : 0);
  // The bonus only lowers this trait, by 0, 0.025 or 0.05 in turn.
  dna.editability = jitter(base.editability, -0.025 * (index % 3));
  dna.riskTolerance = jitter(base.riskTolerance, index == 1 ? 0.12 : 0);
  return dna;
}

namespace {

// What the steps of a sketch read: the prompt, its anchors, the DNA and the random stream, which
// the steps draw from in their order.
struct SketchInputs {
  std::string_view prompt;
  const std::vector<CreativeAnchor>& anchors;
  const CreativeStructureDNA& dna;
  // A reference, so the steps advance one shared stream; a copy would make them repeat each
  // other's numbers.
  CreativeRandom& random;
};

// The sketch's character as its first steps draw it.
struct SketchShape {
  bool small = false;
  bool large = false;
  bool tall = false;
  // Unlike the three size words above, skewed and rounded can also come from a draw. Both may be
  // true at once; each step then settles which one wins.
  bool skewed = false;
  bool rounded = false;
  // May be 0 or less if the prompt's story count is, so the steps that use it apply their own
  // minimum.
  std::int64_t floors = 0;
  std::int64_t W = 0;
  std::int64_t D = 0;
};

std::int64_t drawFloors(std::optional<std::int64_t> storyCount, const SketchShape& shape,
                        double v, CreativeRandom& random) {
  // A count given by the prompt is taken as it is and uses no draw.
  if (storyCount) return *storyCount;
  // Height beats the size words: a small tower still draws from 4 floors upward. With v = 0.8 the
  // upper end is 4 * 0.8 + 8 = 11.2, cut to 11.
  if (v > 0.75 || shape.tall) {
    return random.inRange(4, std::max<std::int64_t>(truncated(4 * v + 8), 5));
  }
  // With v = 0.4 this is 2 * 0.4 + 3 = 3.8, so 1 to 3 floors. The outer maximum keeps the upper
  // end above the lower one.
  if (shape.small) return random.inRange(1, std::max<std::int64_t>(truncated(2 * v + 3), 2));
  if (shape.large) return random.inRange(3, std::max<std::int64_t>(truncated(3 * v + 6), 4));
  return random.inRange(2, std::max<std::int64_t>(truncated(3 * v + 4), 3));
}

// The canvas: a drawn width and depth by the size words, scaled by density and verticality.
void drawCanvas(const SketchInputs& in, SketchShape& shape) {
  CreativeRandom& random = in.random;
  std::int64_t w0 = 0, d0 = 0;
  // Small wins when the prompt has words of both sizes. The drawn widths are 13 to 20 for small,
  // 28 to 44 for large and 18 to 30 otherwise.
  if (shape.small) {
    w0 = 13 + asInt(random.next() & 7);
  } else if (shape.large) {
    w0 = 28 + asInt(random.next() % 17);
  } else {
    w0 = 18 + asInt(random.next() % 13);
  }
  // A separate draw from slightly different ranges: 12 to 22, 24 to 40 and 16 to 30.
  if (shape.small) {
    d0 = 12 + asInt(random.next() % 11);
  } else if (shape.large) {
    d0 = 24 + asInt(random.next() % 17);
  } else {
    d0 = 16 + asInt(random.next() % 15);
  }
  const double v = in.dna.verticality;
  // Dense designs grow and tall ones shrink, the width more than the depth. With density 0.5 and v
  // = 0.3, a width of 24 is scaled by 1.05 - 0.03 = 1.02 to 24.48, so 24.
  const double k = 0.88 + 0.34 * in.dna.density;
  // 9 is the smallest side a canvas can have, whatever the factors.
  shape.W = std::max<std::int64_t>(truncated(static_cast<double>(w0) * (k - 0.1 * v)), 9);
  shape.D = std::max<std::int64_t>(truncated(static_cast<double>(d0) * (k - 0.06 * v)), 9);
}

// Steps 1 to 5: size words, skew and rounding, floors, canvas.
SketchShape drawShape(const SketchInputs& in, std::optional<std::int64_t> storyCount) {
  SketchShape shape;
  shape.small = has(smallWords, in.prompt);
  shape.large = has(largeWords, in.prompt);
  shape.tall = has(tallWords, in.prompt);
  // An anchor settles the question before the draw, so a prompt with this anchor uses one number
  // less here. Without it, an asymmetry of 0.5 gives a chance of 0.46.
  shape.skewed =
      hasAnchor(in.anchors, "asymmetry") || in.random.chance(0.12 + 0.68 * in.dna.asymmetry);
  shape.rounded = hasAnchor(in.anchors, "rounded") ||
                  in.random.chance(std::max(0.16 * in.dna.irregularity, 0.04));
  // Floors are drawn before the canvas; swapping the two calls would hand them each other's
  // numbers.
  shape.floors = drawFloors(storyCount, shape, in.dna.verticality, in.random);
  drawCanvas(in, shape);
  return shape;
}

// Step 7: the main volume, rounded, slightly skewed or square.
void addMainVolume(CreativeMassingSketch& sketch, const SketchInputs& in,
                   const SketchShape& shape) {
  const std::int64_t W = shape.W, D = shape.D;
  const std::int64_t floorCount = std::max<std::int64_t>(shape.floors, 1);
  CreativeVolume main{"main", "main", "primary editable body", {}, 0, floorCount,
                      shape.tall ? 0.4 : 0.0};
  // Rounded wins over skewed. This branch draws nothing, while the skewed one draws a sign and an
  // angle.
  if (shape.rounded) {
    CreativeFootprintPrimitive p;
    p.kind = FootprintPrimitive::Kind::ellipse;
    // A little left of the middle: a canvas 20 wide gets centre 9.6 and half width 6.8, so the
    // body spans 2.8 to 16.4.
    p.cx = 0.48 * static_cast<double>(W);
    p.cz = 0.5 * static_cast<double>(D);
    p.rx = std::max(0.34 * static_cast<double>(W), 0.1);
    p.rz = std::max(0.38 * static_cast<double>(D), 0.1);
    main.footprint = oneSolid("rounded main mass", p);
  } else if (shape.skewed) {
    const double sign = in.random.unit() < 0.5 ? -1.0 : 1.0;
    // 4 to 10 degrees, turned either way by the sign and converted to radians below.
    const auto degrees = static_cast<double>(4 + asInt(in.random.next() % 7));
    CreativeFootprintPrimitive p;
    p.kind = FootprintPrimitive::Kind::rotatedRect;
    // Five cells less than the canvas leave room for the turned corners; 13 is where W - 5 reaches
    // the fixed size of 8.
    p.w = W < 13 ? 8 : W - 5;
    p.d = D < 13 ? 8 : D - 5;
    p.cx = 0.48 * static_cast<double>(W);
    p.cz = 0.52 * static_cast<double>(D);
    p.angle = sign * degrees * std::numbers::pi / 180.0;
    main.footprint = oneSolid("slightly skewed main mass", p);
  } else {
    // Leaves two free cells on each side: a width of 20 covers 2 to 17. Below 12 the side stays at
    // 8.
    main.footprint = oneSolid("main mass", rectPrimitive(2, 2, W < 12 ? 8 : W - 4, D < 12 ? 8 : D - 4));
  }
  sketch.volumes.push_back(std::move(main));
}

// Step 8: a workshop wing at a drawn corner, when anchored, asked for or drawn.
void addWorkshopWing(CreativeMassingSketch& sketch, const SketchInputs& in,
                     const SketchShape& shape) {
  CreativeRandom& random = in.random;
  // The draw comes last in the chain, so an anchor or a wing word saves it.
  const bool wantsWing = hasAnchor(in.anchors, "workshop") || hasAnchor(in.anchors, "asymmetry") ||
                         has(wingWords, in.prompt) ||
                         random.chance(0.2 + 0.45 * in.dna.detailDensity);
  if (!wantsWing) return;
  const std::int64_t W = shape.W, D = shape.D, floors = shape.floors;
  // A third of the canvas plus 0 to 3 cells, at least 5.
  const std::int64_t ww = std::max<std::int64_t>(W / 3 + asInt(random.next() & 3), 5);
  const std::int64_t wd = std::max<std::int64_t>(D / 3 + asInt(random.next() & 3), 5);
  // Either one cell from the near edge or one cell from the far edge: W = 20 and ww = 7 give x =
  // 12, covering 12 to 18.
  const std::int64_t x = random.unit() < 0.5 ? 1 : std::max<std::int64_t>(W - ww - 1, 1);
  const std::int64_t z = random.unit() < 0.5 ? 1 : std::max<std::int64_t>(D - wd - 1, 1);
  const std::int64_t drawn = 1 + asInt(random.next() & 1);
  // One or two floors, never more than the building has. The draw above happens in any case, so
  // the floor count does not shift the stream.
  const std::int64_t wingFloors = floors <= 0 ? 1 : std::min(drawn, floors);
  // adaptSketch uses a volume's footprint but not its floor count, so the wing widens the common
  // footprint and its own height stays a property of the sketch.
  sketch.volumes.push_back({"workshop_wing", "attached wing",
                            "semantic side volume, not a separate building type",
                            oneSolid("attached workshop wing", rectPrimitive(x, z, ww, wd)), 0,
                            wingFloors, -0.25});
}

// Step 9: a square or round tower at a drawn corner, when anchored, asked for or drawn.
void addCornerTower(CreativeMassingSketch& sketch, const SketchInputs& in,
                    const SketchShape& shape) {
  CreativeRandom& random = in.random;
  const bool wantsTower = hasAnchor(in.anchors, "corner_tower") || has(towerWords, in.prompt) ||
                          random.chance(0.05 + 0.24 * in.dna.verticality);
  if (!wantsTower) return;
  const std::int64_t W = shape.W, D = shape.D;
  // A quarter of the shorter side, and at least 4 because that side counts as 16 or more: 22 gives
  // 5.
  const std::int64_t t = std::max<std::int64_t>(std::min(W, D), 16) / 4;
  // Two bits for four corners: odd values take the far x edge, 2 and 3 the far z edge, 0 stays
  // near on both.
  const std::uint64_t corner = random.next() & 3;
  const std::int64_t far_x = std::max<std::int64_t>(W - t - 1, 1);
  const std::int64_t far_z = std::max<std::int64_t>(D - t - 1, 1);
  const std::int64_t px = corner == 1 || corner == 3 ? far_x : 1;
  const std::int64_t pz = corner >= 2 ? far_z : 1;
  // A rounded building always gets a round tower and skips the draw.
  const bool round = shape.rounded || random.chance(0.45);
  CreativeFootprintPrimitive p = rectPrimitive(px, pz, t, t);
  // Replaces the square with the circle inscribed in it: px = 1 and t = 5 give centre 3.5 and
  // radius 2.5. Clearing p first removes the rectangle's fields.
  if (round) {
    p = {};
    p.kind = FootprintPrimitive::Kind::circle;
    p.cx = static_cast<double>(px) + 0.5 * static_cast<double>(t);
    p.cz = static_cast<double>(pz) + 0.5 * static_cast<double>(t);
    p.r = std::max(0.5 * static_cast<double>(t), 0.1);
  }
  // One to three floors above the main body, so the tower always overtops it.
  const std::int64_t towerFloors =
      std::max<std::int64_t>(shape.floors + 1 + asInt(random.next() % 3), 1);
  sketch.volumes.push_back({"corner_tower", "vertical accent",
                            "tower claim kept as edit-friendly mass", oneSolid("corner tower", p),
                            0, towerFloors, 0.7});
}

// Step 10: a courtyard void in the middle of a large enough canvas, when anchored, asked for or
// drawn.
void addCourtyardVoid(CreativeMassingSketch& sketch, const SketchInputs& in,
                      const SketchShape& shape) {
  const std::int64_t W = shape.W, D = shape.D;
  // Tested before the wish, so a smaller canvas gets no courtyard even if the prompt asks for one,
  // and uses no draws here.
  if (W < 18 || D < 18) return;
  CreativeRandom& random = in.random;
  const bool wanted = hasAnchor(in.anchors, "courtyard") || has(courtyardWords, in.prompt) ||
                      random.chance(0.34 * in.dna.voidness);
  if (!wanted) return;
  // A quarter of the side plus 0 to 3 cells: 5 to 8 for a width of 20.
  const std::int64_t cw = std::max<std::int64_t>(W / 4 + asInt(random.next() & 3), 4);
  const std::int64_t cd = std::max<std::int64_t>(D / 4 + asInt(random.next() & 3), 4);
  // Centred, but at least 3 cells from the edge: W = 20 and cw = 6 start at 7 and cover 7 to 12,
  // with 7 cells left on both sides.
  const CreativeFootprintPrimitive p = rectPrimitive(
      std::max<std::int64_t>(W / 2 - cw / 2, 3), std::max<std::int64_t>(D / 2 - cd / 2, 3), cw, cd);
  sketch.subtractiveVoids.push_back({"courtyard_void", "courtyard void",
                                     "negative space is treated as a first-class idea",
                                     oneSolid("courtyard", p)});
}

// Step 11: the roof shape the prompt names, else one the shape implies, else a drawn one; the
// steepness the prompt or the DNA asks for.
CreativeRoofIntent roofIntent(const SketchInputs& in, const SketchShape& shape) {
  using Shape = CreativeRoofIntent::Shape;
  const CreativeStructureDNA& dna = in.dna;
  const std::string_view prompt = in.prompt;
  // The two limits lie on either side of 0.5, the mark at which roofPlan changes the high side and
  // addSetbackLayer adds a setback. A skewed sketch with a flat or shed roof thus crosses it, and
  // a calm roof never does.
  const double skewAsymmetry =
      shape.skewed ? std::max(dna.asymmetry, 0.62) : std::min(dna.asymmetry, 0.45);
  const double calmAsymmetry = std::min(dna.asymmetry, 0.45);
  CreativeRoofIntent roof;
  // The order is the priority. A skewed sketch takes a shed roof before the dome words are read,
  // so a skewed prompt for a dome ends up with a shed roof unless a flat word comes first.
  if (has(flatWords, prompt)) {
    roof = {Shape::flat, "flat / usable roof plane", skewAsymmetry, 0};
  } else if (has(shedWords, prompt) || shape.skewed) {
    roof = {Shape::shed, "asymmetric shed roof", skewAsymmetry, 0};
  } else if (has(domeWords, prompt) || shape.rounded) {
    roof = {Shape::dome, "rounded roof pressure", calmAsymmetry, 0};
  } else if (has(gableWords, prompt)) {
    roof = {Shape::gable, "pitched gable roof", calmAsymmetry, 0};
  } else {
    // Reached when neither the words nor the shape decide; this is the one branch here that draws.
    switch (in.random.next() & 3) {
      case 0:
        roof = {Shape::gable, "pitched roof from model freedom", calmAsymmetry, 0};
        break;
      case 1:
        roof = {Shape::pyramid, "compact pyramid roof", calmAsymmetry, 0};
        break;
      case 2:
        roof = {Shape::shed, "sloped asymmetric roof", calmAsymmetry, 0};
        break;
      default:
        roof = {Shape::flat, "flat roof for later details", calmAsymmetry, 0};
        break;
    }
  }
  // Overwrites the 0 that the branches above put in as steepness. The DNA can raise it, but it
  // never falls below 0.35.
  roof.steepness = has(steepWords, prompt) ? 0.85 : std::max(dna.roofDrama, 0.35);
  return roof;
}

// Step 13: the entrance side, its width and the window rhythm.
void setOpeningIntent(CreativeOpeningIntent& intent, const SketchInputs& in,
                      const SketchShape& shape) {
  const std::string_view prompt = in.prompt;
  // Street words fix the south side without a draw; otherwise the mask of 3 picks one of exactly
  // four sides.
  if (has(streetWords, prompt)) {
    intent.entranceSide = DoorPlan::Side::south;
  } else {
    constexpr std::array sides{DoorPlan::Side::south, DoorPlan::Side::north, DoorPlan::Side::west,
                               DoorPlan::Side::east};
    intent.entranceSide = sides[in.random.next() & 3];
  }
  // A width of 2 is what makes openings choose the taller double door.
  intent.entranceWidth = has(shopWords, prompt) ? 2 : 1;
  // Grid words win over a skewed shape, but the symmetry below ignores them: a skewed grid has no
  // mirroring.
  intent.windowRhythm = has(gridWords, prompt) ? WindowPlan::Pattern::grid
                        : shape.skewed         ? WindowPlan::Pattern::sparse
                                               : WindowPlan::Pattern::symmetric;
  intent.symmetry = shape.skewed ? WindowPlan::Symmetry::none : WindowPlan::Symmetry::mirror;
}

}  // namespace

// Runs the numbered steps on one stream, and their order is part of the result. The shape comes
// first because the volumes, the roof and the openings read it; the steps for materials and claims
// draw nothing and depend on the prompt and the anchors alone.
CreativeMassingSketch makeSketch(std::string_view prompt, const std::vector<CreativeAnchor>& anchors,
                                 std::optional<std::int64_t> storyCount,
                                 const CreativeStructureDNA& dna, std::uint64_t& state) {
  CreativeRandom random(state);
  const SketchInputs in{prompt, anchors, dna, random};
  CreativeMassingSketch sketch;
  const SketchShape shape = drawShape(in, storyCount);
  sketch.canvasWidth = shape.W;
  sketch.canvasDepth = shape.D;
  // 6. Floor profile.
  sketch.floorProfile = makeFloorProfile(prompt, shape.floors, random);
  // The main volume draws only when skewed and not rounded, so whether it does moves the numbers
  // that the wing and the tower receive.
  addMainVolume(sketch, in, shape);
  addWorkshopWing(sketch, in, shape);
  addCornerTower(sketch, in, shape);
  addCourtyardVoid(sketch, in, shape);
  sketch.roof = roofIntent(in, shape);
  // 12. Material intent.
  sketch.materials = materialIntent(prompt);
  setOpeningIntent(sketch.openingIntent, in, shape);
  // 14. Feature claims.
  sketch.featureClaims = featureClaims(prompt, anchors);
  return sketch;
}

namespace {

// Steps 1 to 3: the volumes' solids and cutouts and the voids make one footprint, a full
// rectangle when there are no solids.
Footprint sketchFootprint(const CreativeMassingSketch& sketch,
                          std::vector<CreativeRepair>& repairs) {
  const std::int64_t W = sketch.canvasWidth, D = sketch.canvasDepth;
  std::vector<FootprintPrimitive> solids, cutouts;
  for (const auto& volume : sketch.volumes) {
    // All solids go into one list and all cutouts into another, so a volume's cutout is no longer
    // tied to that volume.
    for (const auto& p : volume.footprint.solids) solids.push_back(planPrimitive(p));
    for (const auto& p : volume.footprint.cutouts) cutouts.push_back(planPrimitive(p));
    // The plan has one footprint for all of these volumes, so a raised start floor is dropped and
    // noted as a repair.
    if (volume.startFloor >= 1) {
      repairs.push_back({CreativeRepairSeverity::repaired, volume.role + " starts above ground",
                         "included in base footprint for now so the idea stays supported"});
    }
  }
  // A void's solids are what gets cut away; its own cutouts are not read.
  for (const auto& gap : sketch.subtractiveVoids) {
    for (const auto& p : gap.footprint.solids) cutouts.push_back(planPrimitive(p));
  }
  // Without this a sketch lacking volumes would have nothing to build on. The degraded repair
  // lowers its score, so another candidate is likely to win.
  if (solids.empty()) {
    FootprintPrimitive full;
    full.kind = FootprintPrimitive::Kind::rect;
    full.w = std::max<std::int64_t>(W, 1);
    full.d = std::max<std::int64_t>(D, 1);
    solids.push_back(full);
    repairs.push_back({CreativeRepairSeverity::degraded, "no solids supplied",
                       "used full rectangle fallback"});
  }
  return {std::max<std::int64_t>(W, 3), std::max<std::int64_t>(D, 3), std::move(solids),
          std::move(cutouts)};
}

// Step 4: a footprint that rasterizes to fewer than 16 cells becomes an editable rectangle of at
// least 8 by 8; one past the compiler's size budget is left for the compiler to refuse.
void ensureMinimumFootprint(Footprint& footprint, std::vector<CreativeRepair>& repairs) {
  // Checked before rasterizing, so that an oversized footprint is not expanded into cells just to
  // be counted.
  const bool rasterizable = footprint.width <= BuildingCompiler::maxFootprintSide &&
                            footprint.depth <= BuildingCompiler::maxFootprintSide;
  if (!rasterizable || BuildingCompiler::rasterizeFootprint(footprint.width, footprint.depth,
                                                            footprint.solids, footprint.cutouts)
                               .size() >= 16) {
    return;
  }
  footprint.width = std::max<std::int64_t>(footprint.width, 8);
  footprint.depth = std::max<std::int64_t>(footprint.depth, 8);
  FootprintPrimitive rect;
  rect.kind = FootprintPrimitive::Kind::rect;
  rect.w = footprint.width;
  rect.d = footprint.depth;
  // Solids and cutouts are replaced together; a leftover courtyard could cut the new rectangle
  // down again.
  footprint.solids = {rect};
  footprint.cutouts.clear();
  repairs.push_back({CreativeRepairSeverity::degraded, "creative footprint rasterized too small",
                     "expanded to a minimum editable rectangle"});
}

// Step 9: a loose setback on the top floor of three or more, for a flat or asymmetric roof or a
// claimed terrace or balcony.
void addSetbackLayer(BuildingPlan& plan, const CreativeMassingSketch& sketch,
                     std::vector<CreativeRepair>& repairs) {
  const auto n = static_cast<std::int64_t>(sketch.floorProfile.wallHeights.size());
  if (n < 3) return;
  // One reason is enough. Asymmetry above 0.5 comes from skewed sketches with a flat or shed roof,
  // so these get a setback even when the prompt names none.
  const bool add = sketch.roof.shape == CreativeRoofIntent::Shape::flat ||
                   claimMentions(sketch.featureClaims, {"terrasse", "balkon"}) ||
                   sketch.roof.asymmetry > 0.5;
  if (!add) return;
  MassingLayer layer;
  // The layer begins at the last height and spans one floor: with five heights it starts at 4.
  layer.startFloor = n - 1;
  layer.floorCount = 1;
  FootprintPrimitive rect;
  rect.kind = FootprintPrimitive::Kind::rect;
  rect.w = 3;
  rect.d = 3;
  layer.footprint = {3, 3, {rect}, {}};
  layer.mode = MassingLayer::LayerMode::shrink;
  const std::int64_t shortSide = std::min(plan.footprint.width, plan.footprint.depth);
  // The third of the four flags is switched off for asymmetric roofs, which makes the setback
  // uneven.
  layer.shrink = ShrinkPlan{{true, true, sketch.roof.asymmetry <= 0.5, true},
                            ShrinkStyle::stripBalanced,
                            shortSide < 8 ? 1 : std::min<std::int64_t>(shortSide / 8, 3),
                            0.72};
  // A plan with a massing layer also takes the cell-based branch of the roof pass, where a gable
  // is built flat.
  plan.massing.push_back(std::move(layer));
  repairs.push_back({CreativeRepairSeverity::repaired, "upper massing wants extra freedom",
                     "added a loose setback layer instead of locking the whole building to "
                     "one footprint"});
}

// Step 12: the floors and their wall heights, at least 2 each.
void setFloors(BuildingPlan& plan, const std::vector<std::int64_t>& heights) {
  const auto n = static_cast<std::int64_t>(heights.size());
  plan.floors.count = std::max<std::int64_t>(n, 1);
  plan.floors.buildSlabs = true;
  // Leaves before front() below, which is undefined on an empty list.
  if (n == 0) {
    plan.floors.wallHeight = 3;
    return;
  }
  plan.floors.wallHeight = std::max<std::int64_t>(heights.front(), 2);
  // The first height sets the general wall height and the entry floor; the list written below then
  // holds the height of each floor, including the first.
  plan.floors.entryWallHeight = plan.floors.wallHeight;
  std::vector<std::int64_t> raised;
  for (const std::int64_t h : heights) raised.push_back(std::max<std::int64_t>(h, 2));
  plan.floors.perFloorWallHeights = std::move(raised);
}

// Step 13: the interior of `floors` floors.
InteriorPlan makeInteriorPlan(std::int64_t floors) {
  // Stairs need a second floor. Furniture is switched off from seven floors up, and its second
  // value follows the floor count but stays between 1 and 4: three floors give 3, six give 4.
  InteriorPlan interior;
  interior.enabled = true;
  interior.unifiedPalette = false;
  interior.tags = {"interior"};
  interior.stairs = {floors >= 2, StairsPlan::Kind::lShape, 2, {"treppen"}};
  interior.furniture = {floors < 7,
                        std::min<std::int64_t>(std::max<std::int64_t>(floors, 1), 4),
                        {FurniturePlan::Pattern::minimal, FurniturePlan::Pattern::tessaria},
                        {"moebel"}};
  return interior;
}

}  // namespace

// Converts a sketch into a plan the compiler accepts and records what had to change. The repairs
// feed judge, so each compromise made here costs the candidate some score.
AdaptedSketch adaptSketch(const CreativeStructureBrief& brief, const CreativeMassingSketch& sketch) {
  AdaptedSketch result;
  BuildingPlan& plan = result.plan;
  auto& repairs = result.repairs;
  Footprint footprint = sketchFootprint(sketch, repairs);
  ensureMinimumFootprint(footprint, repairs);
  // Read after the minimum size is applied, so roof and openings fit the final footprint, and
  // before it is moved into the plan.
  const std::int64_t FW = footprint.width, FD = footprint.depth;
  plan.footprint = std::move(footprint);
  // 5 to 8. Materials, roof, openings, phase palettes.
  plan.materials = materialPalette(sketch.materials.label);
  plan.roof = roofPlan(sketch.roof, FW, FD);
  plan.openings = openings(sketch.openingIntent, FW, FD);
  plan.phasePalettes = phasePalettes(sketch.materials.label);
  // Needs plan.footprint in place, because the depth of the setback depends on its shorter side.
  addSetbackLayer(plan, sketch, repairs);
  plan.massingRules = {0.45, 0.3, 0.92};
  // 10. Yard.
  plan.yard = yardPlan(sketch);
  // 11. Existing structure.
  if (!brief.replaceExistingStructure) {
    // Depends on the brief alone, so it adds the same small penalty to every candidate.
    repairs.push_back({CreativeRepairSeverity::note, "existing structure policy",
                       "new creative plan keeps replaceExistingStructure=false metadata outside "
                       "the block DSL"});
  }
  const auto& heights = sketch.floorProfile.wallHeights;
  setFloors(plan, heights);
  plan.interiorPlan = makeInteriorPlan(static_cast<std::int64_t>(heights.size()));
  return result;
}

// Scores a candidate from the sketch, its DNA and the repairs. Creativity, editability, fit and
// buildability are each held between 0 and 1 and then weighted into the total that plan compares.
CreativeCandidateJudgement judge(const CreativeStructureBrief& brief,
                                 const CreativeMassingSketch& sketch,
                                 const std::vector<CreativeRepair>& repairs,
                                 const CreativeStructureDNA& dna, const CreativePromptVector& pv) {
  const auto V = static_cast<double>(sketch.volumes.size());
  const auto Vo = static_cast<double>(sketch.subtractiveVoids.size());
  const std::int64_t W = sketch.canvasWidth, D = sketch.canvasDepth;
  const auto& heights = sketch.floorProfile.wallHeights;
  // Sorted and stripped of repeats to count the different wall heights; heights 5, 3, 3 leave two.
  std::vector<std::int64_t> distinct = heights;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const auto S = static_cast<double>(
      std::count_if(brief.anchors.begin(), brief.anchors.end(), [](const CreativeAnchor& a) {
        return a.importance == CreativeImportance::signature;
      }));

  CreativeCandidateJudgement j;
  // Volumes and voids count together and stop paying at five: a main body, a wing and a courtyard
  // add 0.2 * 3 / 5 = 0.12.
  j.creativityScore = clamp01(0.18 + 0.18 * dna.irregularity + 0.16 * dna.asymmetry +
                              0.14 * dna.roofDrama + 0.16 * dna.detailDensity +
                              0.2 * std::min((V + Vo) / 5, 1.0));
  // Volumes stop paying at four here, and a canvas with a side of 9 gets 0.05 instead of 0.2.
  j.editabilityScore = clamp01(0.25 * std::min(0.25 * V, 1.0) + 0.55 * dna.editability +
                               (W > 9 && D > 9 ? 0.2 : 0.05));
  // Compares the jittered DNA with what the prompt asked for, so a strong jitter costs fit.
  // Signature anchors add up to 0.15, reached at three.
  j.promptFitScore = clamp01(0.25 + 0.18 * match(pv.asymmetry, dna.asymmetry) +
                             0.16 * match(pv.verticality, dna.verticality) +
                             0.14 * match(pv.voidDesire, dna.voidness) +
                             0.12 * match(pv.materialSpecificity, dna.materialBoldness) +
                             0.15 * std::min(S / 3, 1.0));
  // More than ten floors or a side above 48 cost score before any repair is counted.
  double penalty = (heights.size() > 10 ? 0.14 : 0.0) + (W > 48 || D > 48 ? 0.12 : 0.0);
  bool degraded = false;
  for (const auto& repair : repairs) {
    penalty += severityWeight(repair.severity);
    degraded = degraded || repair.severity == CreativeRepairSeverity::degraded;
  }
  j.repairPenalty = penalty;
  j.buildabilityScore = clamp01(0.92 - penalty + 0.08 * dna.editability);
  // The four weights add up to 1. The penalty works twice, through buildability and as a deduction
  // of at most 0.35: a penalty of 0.16 with editability 0.8 gives buildability 0.824 and takes off
  // another 0.056.
  j.totalScore = 0.34 * j.creativityScore + 0.25 * j.buildabilityScore +
                 0.2 * j.editabilityScore + 0.21 * j.promptFitScore -
                 std::min(0.35 * penalty, 0.35);

  if (sketch.volumes.size() >= 3) j.reasons.emplace_back("mehrere editierbare Volumen");
  if (!sketch.subtractiveVoids.empty()) j.reasons.emplace_back("negativer Raum als Idee");
  if (distinct.size() >= 2) j.reasons.emplace_back("lebendiges Etagenprofil");
  if (dna.asymmetry > 0.65) j.reasons.emplace_back("starke Asymmetrie");
  if (dna.detailDensity > 0.65) j.reasons.emplace_back("hohe Claim-Dichte");
  // The note on repairs joins any other reasons, while the plain one appears only when there are
  // none, so the list is never empty.
  if (degraded) {
    j.reasons.emplace_back("riskant, aber repariert");
  } else if (j.reasons.empty()) {
    j.reasons.emplace_back("solider offener Entwurf");
  }
  return j;
}

// Collects the lines for the user in a fixed order: brief, selection, sketch, contract keys, then
// the repairs joined into one line.
std::vector<std::string> summaryLines(const CreativeStructureBrief& brief,
                                      const CreativeMassingSketch& sketch,
                                      const std::vector<CreativeRepair>& repairs,
                                      const CreativeModelSelection& selection) {
  std::vector<std::string> lines = brief.summaryLines();
  for (auto& line : selection.summaryLines()) lines.push_back(std::move(line));
  for (auto& line : sketch.summaryLines()) lines.push_back(std::move(line));
  lines.emplace_back(
      "Model Contract Keys: freedoms, constraints, anchors, volumes, subtractiveVoids, "
      "floorProfile, roof, materials, openingIntent, featureClaims, repairs");
  if (repairs.empty()) {
    lines.emplace_back("Repairs: none");
  } else {
    std::string line = "Repairs: ";
    for (std::size_t i = 0; i < repairs.size(); ++i) {
      if (i > 0) line += " | ";
      line += std::string(rawValue(repairs[i].severity)) + ": " + repairs[i].action;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Hashes the plan's encoded text, so equal plans compile with equal seeds. A change to the
// encoding changes the seed, even for a plan that stays the same.
std::uint64_t compileSeed(const BuildingPlan& plan) { return djb2Hash(plan.encode().dump(), 5381); }

// Cuts the prompt to maxPromptBytes without splitting a character. The result is a view into the
// caller's text, which must outlive it.
std::string_view boundedPrompt(std::string_view prompt) noexcept {
  // Past this line the text is longer than the limit, so prompt[cut] below is a valid index.
  if (prompt.size() <= maxPromptBytes) return prompt;
  std::size_t cut = maxPromptBytes;
  // Back to the lead byte of a sequence the cut would split (at most three continuation bytes).
  for (int step = 0; step < 3 && (static_cast<unsigned char>(prompt[cut]) & 0xC0) == 0x80;
       ++step) {
    --cut;
  }
  // If the cut falls on the second byte of a two-byte letter, it has moved back by one and the
  // whole letter is dropped.
  return prompt.substr(0, cut);
}

// Returns nothing for a prompt without usable text, otherwise the best of candidateCount
// candidates. No clock and no outside source of chance is used, so prompt, flag and variation seed
// determine the result.
std::optional<CreativeStructurePlanResult> plan(std::string_view wholePrompt,
                                                bool replaceExistingStructure,
                                                std::int64_t variationSeed) {
  // Bounded first, so the normalizing and parsing below work on a limited length.
  const std::string_view prompt = boundedPrompt(wholePrompt);
  const std::string normalized = normalizePrompt(prompt);
  if (normalized.empty()) return std::nullopt;

  CreativeStructureBrief brief;
  // The brief keeps the prompt as written, merely trimmed; everything that searches for words uses
  // the normalized text.
  brief.prompt = trimmedPrompt(prompt);
  brief.replaceExistingStructure = replaceExistingStructure;
  brief.anchors = parseAnchors(normalized);
  const std::optional<std::int64_t> storyCount = parseStoryCount(normalized);
  brief.freedoms = parseFreedoms(normalized);
  brief.constraints = parseConstraints(normalized, storyCount);
  brief.repairPolicy = CreativeRepairPolicy::preserveIdeaAddSupports;

  const CreativePromptVector vector = promptVector(normalized, storyCount);
  const CreativeStructureDNA base = baseDNA(vector);

  struct Selection {
    CreativeMassingSketch sketch;
    AdaptedSketch adapted;
    CreativeStructureDNA dna;
    CreativeCandidateJudgement judgement;
  };
  std::optional<Selection> selection;
  for (int i = 0; i < candidateCount; ++i) {
    // Each candidate starts from its own seed and shares no random state with the one before, so
    // its result does not depend on how many are drawn.
    std::uint64_t state = candidateSeed(normalized, variationSeed, i);
    // The state goes by reference first to the DNA and then to the sketch, so these two calls must
    // keep their order.
    const CreativeStructureDNA dna = sampleDNA(base, i, state);
    CreativeMassingSketch sketch = makeSketch(normalized, brief.anchors, storyCount, dna, state);
    AdaptedSketch adapted = adaptSketch(brief, sketch);
    CreativeCandidateJudgement judgement = judge(brief, sketch, adapted.repairs, dna, vector);
    // Strictly greater, so the earlier candidate wins a tie. The first one is taken regardless of
    // its score.
    if (!selection || judgement.totalScore > selection->judgement.totalScore) {
      selection = Selection{std::move(sketch), std::move(adapted), dna, std::move(judgement)};
    }
  }

  // The selection is read without a check, which holds as long as candidateCount is at least 1.
  CreativeModelSelection model{vector, selection->dna, selection->judgement, candidateCount};
  // Built before the return below moves the brief and the sketch away.
  std::vector<std::string> lines =
      summaryLines(brief, selection->sketch, selection->adapted.repairs, model);
  return CreativeStructurePlanResult{std::move(brief),
                                     std::move(selection->sketch),
                                     selection->adapted.repairs,
                                     std::move(model),
                                     std::move(selection->adapted.plan),
                                     std::move(lines)};
}

}  // namespace CreativeStructurePlanner
}  // namespace Tessaria
