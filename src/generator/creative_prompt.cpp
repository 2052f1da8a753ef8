// Reading a prompt: the folding, the keyword lists and the five readings the planner takes from
// it (anchors, story count, freedoms, constraints, prompt vector).
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "generator/creative_planner.hpp"

namespace Tessaria {
namespace {

using Keywords = std::span<const std::string_view>;

// Takes one of the keyword lists below and forwards to containsAnyKeyword, so the readings share
// one matching rule.
bool has(Keywords keywords, std::string_view prompt) { return containsAnyKeyword(keywords, prompt); }

// Moves both ends inward by whole code points, so a surrogate pair is never split. Text made only
// of white space leaves begin equal to end and gives an empty string.
icu::UnicodeString trimmedText(const icu::UnicodeString& text) {
  std::int32_t begin = 0, end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin) {
    // Stepping back from end lands on the start of the last code point, which becomes the new end
    // if that code point is white space.
    const std::int32_t last = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(last))) break;
    end = last;
  }
  return icu::UnicodeString(text, begin, end - begin);
}

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// An integer written wholly in ASCII decimal digits, with an optional sign.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is taken off first and
  // "+3" is parsed as "3".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12a" parses to 12 without an error but stops before the "a", while a
  // number beyond 64 bits is read to its end and reports a range error. Neither gives a value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct AnchorRow {
  std::array<std::string_view, 6> keywords;
  // Rows with fewer than six keywords leave empty views at the end of the array. An empty view is
  // found in any prompt, so matching has to stop at this count, as the courtyard row does after 4.
  // Change it together with the row's keywords.
  std::size_t keywordCount;
  const char* id;
  CreativeAnchorKind kind;
  const char* label;
  const char* intent;
  CreativeImportance importance;
};

// Row order is the order in which parseAnchors returns its anchors, whatever order the words have
// in the prompt.
const std::array<AnchorRow, 7> anchorRows{{
    {{"alchemist", "alchemie", "werkstatt", "workshop", "schmied", "blacksmith"}, 6, "workshop",
     CreativeAnchorKind::detail, "Werkstatt-Anker",
     "sichtbarer Arbeitsfluegel statt eigener Gebaeudetyp", CreativeImportance::signature},
    {{"ecke", "corner", "turm", "tower", "minarett"}, 5, "corner_tower", CreativeAnchorKind::mass,
     "Eck-Turm", "kleiner vertikaler Akzent an einer Ecke", CreativeImportance::signature},
    {{"hof", "innenhof", "courtyard", "atrium"}, 4, "courtyard", CreativeAnchorKind::void_,
     "Innenhof", "negativer Raum als echte Formidee", CreativeImportance::signature},
    {{"schief", "krumm", "crooked", "asymmetrisch", "asymmetric", "angebaut"}, 6, "asymmetry",
     CreativeAnchorKind::mass, "Asymmetrie",
     "Volumen duerfen versetzt und leicht verdreht wirken", CreativeImportance::signature},
    {{"balkon", "balcony", "terrasse", "terrace"}, 4, "balcony", CreativeAnchorKind::facade,
     "Balkon/Terrasse", "als Feature-Claim erhalten, auch wenn v0 nur Terrasse baut",
     CreativeImportance::normal},
    {{"kuppel", "dome", "rund", "round", "oval"}, 5, "rounded", CreativeAnchorKind::roof,
     "Rundung", "runde Masse oder Dachlogik bevorzugen", CreativeImportance::normal},
    {{"hafen", "harbor", "gasse", "alley", "eng"}, 5, "tight_site", CreativeAnchorKind::mood,
     "Enger Ort", "kompakte, tiefe Grundstuecke und versetzte Anbauten",
     CreativeImportance::normal},
}};

// Spelled-out story counts, tried in this order: the first phrase the prompt holds decides.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 7> storyPhrases{{
    {"eine etage", 1},
    {"zwei etagen", 2},
    {"drei etagen", 3},
    {"vier etagen", 4},
    {"funf etagen", 5},
    {"fuenf etagen", 5},
    {"sechs etagen", 6},
}};

// Matching by substring lets one word feed several lists: "flachdach" contains "dach", so it
// grants the mixed roof freedom here and also sets the flat roof constraint through
// flatConstraintWords.
constexpr std::array<std::string_view, 6> roofFreedomWords{"dach", "roof",   "kuppel",
                                                           "shed", "giebel", "flach"};
constexpr std::array<std::string_view, 7> materialFreedomWords{
    "material", "stein", "holz", "glas", "industrial", "modern", "alt"};
constexpr std::array<std::string_view, 3> flatConstraintWords{"flach", "flat roof", "flachdach"};
constexpr std::array<std::string_view, 3> gableConstraintWords{"giebel", "gable", "spitz"};

// A word may stand in several lists and then raises several components: "gasse" lifts compactness
// here and sitePressure through siteWords.
constexpr std::array<std::string_view, 6> compactWords{"klein", "small", "kompakt",
                                                       "eng",   "gasse", "alley"};
// Both spellings are needed because normalizePrompt keeps "ß": "Groß" arrives as "groß", but
// "GROSS" as "gross".
constexpr std::array<std::string_view, 6> scaleWords{"gross",  "groß",       "large",
                                                     "riesig", "monumental", "palast"};
constexpr std::array<std::string_view, 5> verticalWords{"turm", "tower", "hoch", "tall",
                                                        "minarett"};
constexpr std::array<std::string_view, 7> asymmetryWords{
    "schief", "krumm", "crooked", "asymmetrisch", "asymmetric", "angebaut", "versetzt"};
constexpr std::array<std::string_view, 7> craftWords{
    "werkstatt", "workshop", "schmied", "blacksmith", "alchemie", "alchemist", "atelier"};
constexpr std::array<std::string_view, 6> voidWords{"hof",       "innenhof",  "atrium",
                                                    "courtyard", "durchgang", "passage"};
constexpr std::array<std::string_view, 6> roundWords{"rund", "round", "oval",
                                                     "kreis", "kuppel", "dome"};
constexpr std::array<std::string_view, 10> materialWords{
    "holz",  "wood",   "stein",      "stone",  "glas",
    "glass", "metall", "industrial", "modern", "mittelalter"};
constexpr std::array<std::string_view, 8> siteWords{"hafen", "harbor", "gasse", "alley",
                                                    "berg",  "cliff",  "wasser", "ufer"};

// ICU's time-limit units are runs of its match loop, not clock time.
constexpr std::int32_t regexStepBudget = 2000;

double level(bool high, double highValue, double lowValue) { return high ? highValue : lowValue; }

}  // namespace

// A keyword counts wherever its bytes occur, even inside a longer word, so "klein" matches
// "kleines". The comparison is exact, so a prompt has to pass through normalizePrompt before
// capitals or accented letters can match the lists above. An empty list matches nothing.
bool containsAnyKeyword(std::span<const std::string_view> keywords, std::string_view prompt) {
  return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view keyword) {
    return prompt.find(keyword) != std::string_view::npos;
  });
}

namespace CreativeStructurePlanner {

// Changes only the ends: case, accents and inner spacing stay as typed, unlike in normalizePrompt.
// Ill-formed UTF-8 comes back as U+FFFD, because the text passes through UTF-16.
std::string trimmedPrompt(std::string_view prompt) {
  return utf8(trimmedText(icu::UnicodeString::fromUTF8(
      icu::StringPiece(prompt.data(), static_cast<std::int32_t>(prompt.size())))));
}

// Brings a prompt into the form the keyword lists are written in. " FÜNF Etagen " is trimmed and
// folded to "fünf etagen", its "ü" is split into "u" and a combining mark, the mark is dropped,
// and "funf etagen" remains, which storyPhrases holds.
std::string normalizePrompt(std::string_view prompt) {
  const icu::UnicodeString text = trimmedText(icu::UnicodeString::fromUTF8(
      icu::StringPiece(prompt.data(), static_cast<std::int32_t>(prompt.size()))));
  // Simple case folding keeps "ß" (full folding would make it "ss", which two keywords do not
  // expect), and Turkish dotted and dotless i fold as everywhere else.
  icu::UnicodeString folded;
  for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    folded.append(static_cast<UChar32>(u_foldCase(text.char32At(i), U_FOLD_CASE_DEFAULT)));
  // Simple folding leaves "İ" as it is. Lowering in the root locale turns it into "i" and a
  // combining dot, and the loop below drops the dot.
  folded.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns both normalizers, so these pointers are not deleted. If either cannot be had, the
  // folded text is returned with its accents still on.
  const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return utf8(trimmedText(folded));
  const icu::UnicodeString decomposed = decompose->normalize(folded, status);
  icu::UnicodeString bare;
  // Decomposition has to come first: a precomposed "ü" is a single letter and has no separate mark
  // to leave out.
  for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
  }
  const icu::UnicodeString composed = compose->normalize(bare, status);
  if (U_FAILURE(status)) return utf8(trimmedText(bare));
  // The second trim matters when a space at the end carried a combining mark: the mark hid it from
  // the first trim, and dropping the mark exposes it.
  return utf8(trimmedText(composed));
}

// Each row gives at most one anchor, however many of its keywords occur, but several rows can
// match: "turm mit innenhof" gives corner_tower and then courtyard.
std::vector<CreativeAnchor> parseAnchors(std::string_view prompt) {
  std::vector<CreativeAnchor> anchors;
  for (const AnchorRow& row : anchorRows) {
    if (has(Keywords(row.keywords.data(), row.keywordCount), prompt))
      anchors.push_back({row.id, row.kind, row.label, row.intent, row.importance});
  }
  // Ensures the result is never empty: a prompt without a known keyword gets this one anchor,
  // marked as a mere hint.
  if (anchors.empty()) {
    anchors.push_back({"open_brief", CreativeAnchorKind::mood, "Offener Entwurf",
                       "Modell darf eigene Volumen-Claims erfinden", CreativeImportance::hint});
  }
  return anchors;
}

// Looks only at the first match of the pattern and returns the first of its groups that reads as
// an integer. A pattern that fails to compile, no match and no numeric group all give nullopt.
std::optional<std::int64_t> firstIntegerGroup(std::string_view prompt, std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  const icu::UnicodeString patternText = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(patternText, 0, parseError, status));
  if (U_FAILURE(status) || !compiled) return std::nullopt;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(prompt.data(), static_cast<std::int32_t>(prompt.size())));
  // The matcher refers to the pattern and the text without copying them, so both are declared
  // before it and outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
  if (U_FAILURE(status) || !matcher) return std::nullopt;
  // A long run of digits makes "(\d+)\s*(...)" backtrack quadratically: the match gives up
  // after a budget of ICU's steps (counted, not timed, so every machine gives up alike) and
  // counts as no match.
  matcher->setTimeLimit(regexStepBudget, status);
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  for (std::int32_t group = 1; group <= matcher->groupCount(); ++group) {
    // A group that took no part in the match starts at -1. The status is reset before going on,
    // because ICU calls do nothing once it holds a failure.
    if (matcher->start(group, status) < 0 || U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      continue;
    }
    const std::string captured = utf8(matcher->group(group, status));
    if (U_FAILURE(status) || captured.empty()) {
      status = U_ZERO_ERROR;
      continue;
    }
    // A group that is not a number is passed over: for "mit 3 ebenen" the first group is "mit" and
    // the second gives 3. Digits outside ASCII, which \d also matches, and values beyond 64 bits
    // are passed over too.
    if (const auto value = decimalInteger(captured)) return value;
  }
  return std::nullopt;
}

// Digits take precedence over words: "zwei etagen, 3 floors" gives 3. Numbers are clamped to 1 to
// 64, so "0 etagen" gives 1 and "100 floors" gives 64.
std::optional<std::int64_t> parseStoryCount(std::string_view prompt) {
  constexpr std::array<std::string_view, 2> patterns{
      R"((\d+)\s*(etagen|etage|stock|stockwerk|geschoss|geschosse|floors|floor|stories|story))",
      R"((mit)\s*(\d+)\s*(ebenen))"};
  for (const std::string_view pattern : patterns) {
    if (const auto value = firstIntegerGroup(prompt, pattern))
      return std::clamp<std::int64_t>(*value, 1, 64);
  }
  // "funf" is what normalizePrompt makes of "fünf", and "fuenf" is the spelling without an umlaut,
  // so both are listed.
  for (const auto& [phrase, count] : storyPhrases) {
    if (prompt.find(phrase) != std::string_view::npos) return count;
  }
  return std::nullopt;
}

// Four freedoms are always granted, and roof and material words add one each.
std::vector<CreativeFreedom> parseFreedoms(std::string_view prompt) {
  std::vector<CreativeFreedom> freedoms{
      CreativeFreedom::irregularFootprint, CreativeFreedom::asymmetricMassing,
      CreativeFreedom::semanticDetails, CreativeFreedom::partialRuleBreaking};
  if (has(roofFreedomWords, prompt)) freedoms.push_back(CreativeFreedom::mixedRoofLogic);
  if (has(materialFreedomWords, prompt)) freedoms.push_back(CreativeFreedom::expressiveMaterials);
  // Sorts by written name, not by enumerator value, so asymmetricMassing comes first. The
  // string_view makes this compare characters instead of pointers. std::unique below relies on
  // equal entries being neighbours.
  std::sort(freedoms.begin(), freedoms.end(), [](CreativeFreedom a, CreativeFreedom b) {
    return std::string_view(rawValue(a)) < std::string_view(rawValue(b));
  });
  freedoms.erase(std::unique(freedoms.begin(), freedoms.end()), freedoms.end());
  return freedoms;
}

// The three hard rules come first in every result. A story count is added as a hard rule with
// slightly lower priority, and a roof wish only as a soft one.
std::vector<CreativeConstraint> parseConstraints(std::string_view prompt,
                                                 std::optional<std::int64_t> storyCount) {
  using Mode = CreativeConstraintMode;
  std::vector<CreativeConstraint> constraints{
      {Mode::hard, "blockGrid", "whole blocks", 1.0},
      {Mode::hard, "editableParts", "volumes stay named and separable", 1.0},
      {Mode::hard, "repairInsteadOfReject", "preserve intent where possible", 1.0}};
  if (storyCount) constraints.push_back({Mode::hard, "storyCount", std::to_string(*storyCount), 0.95});
  // At most one roof constraint is added, and flat wins: "flachdach mit giebel" gives only "flat".
  if (has(flatConstraintWords, prompt)) {
    constraints.push_back({Mode::soft, "roof", "flat", 0.8});
  } else if (has(gableConstraintWords, prompt)) {
    constraints.push_back({Mode::soft, "roof", "gable", 0.8});
  }
  return constraints;
}

// The values fill the struct by position, from compactness to explicitness, so their order must
// follow its fields. "kleiner turm" with a story count of 3 gives compactness 0.85, verticality
// 0.9 and explicitness 0.8, and the other components keep their low values.
CreativePromptVector promptVector(std::string_view prompt, std::optional<std::int64_t> storyCount) {
  return {level(has(compactWords, prompt), 0.85, 0.25),
          level(has(scaleWords, prompt), 0.85, 0.35),
          level(has(verticalWords, prompt), 0.9, 0.3),
          level(has(asymmetryWords, prompt), 0.9, 0.35),
          level(has(craftWords, prompt), 0.9, 0.25),
          level(has(voidWords, prompt), 0.9, 0.2),
          level(has(roundWords, prompt), 0.85, 0.2),
          level(has(materialWords, prompt), 0.8, 0.3),
          level(has(siteWords, prompt), 0.85, 0.25),
          level(storyCount.has_value(), 0.8, 0.25)};
}

}  // namespace CreativeStructurePlanner
}  // namespace Tessaria
