// The prompt planner: a short English or German description of a building in, a complete
// building plan out, with everything that explains how it came about.
//
// The prompt is folded (case and accents, the same on every machine whatever its locale) and read
// into a brief and a prompt vector; nine candidates are drawn from seeds of the prompt and the
// variation seed, each a structure DNA and a massing sketch; every sketch is adapted into a
// buildable plan with a list of repairs, every candidate is scored and the best one is kept.
// Pure functions without stored state: the same prompt, flag and seed give the same result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/creative_types.hpp"

namespace Tessaria {

// The string hash of the seeds: for each Unicode scalar of the UTF-8 text, hash * 33 + scalar,
// wrapping. Malformed bytes count as U+FFFD.
std::uint64_t djb2Hash(std::string_view text, std::uint64_t start);

// Whether one of the keywords occurs in the prompt (plain substring search, no word boundaries).
bool containsAnyKeyword(std::span<const std::string_view> keywords, std::string_view prompt);

// The candidates' random source: SplitMix64 over a state the caller owns, so that the DNA draw
// and the sketch draw advance one state in turn.
class CreativeRandom {
 public:
  explicit CreativeRandom(std::uint64_t& state) noexcept : state_(state) {}
  std::uint64_t next() noexcept;
  // The low 32 bits over 4294967295: in [0, 1].
  double unit() noexcept;
  bool chance(double p) noexcept { return p > unit(); }
  // (next() mod 10000) / 10000: in [0, 0.9999].
  double unit4() noexcept;
  // lo when lo >= hi (no draw), else lo + next() mod (hi - lo + 1).
  std::int64_t inRange(std::int64_t lo, std::int64_t hi) noexcept;

 private:
  std::uint64_t& state_;
};

namespace CreativeStructurePlanner {

inline constexpr int candidateCount = 9;
// The most bytes of a prompt the planner reads: a description of a building is a few sentences,
// and the reading and the keyword searches grow with the text.
inline constexpr std::size_t maxPromptBytes = 16384;

// The prompt's first maxPromptBytes, cut before a UTF-8 sequence that would be split; the whole
// prompt when it is shorter.
std::string_view boundedPrompt(std::string_view prompt) noexcept;

// The whole pipeline on boundedPrompt(prompt); none when that folds to nothing.
std::optional<CreativeStructurePlanResult> plan(std::string_view prompt,
                                                bool replaceExistingStructure,
                                                std::int64_t variationSeed);

// The compile seed of a plan: a hash of its written form, so that one plan always compiles to
// one grid.
std::uint64_t compileSeed(const BuildingPlan& plan);

// Trimmed, then folded for case and accents by Unicode's locale-independent rules (simple case
// folding keeps "ß"), lower-cased and trimmed again. Malformed UTF-8 has its bad bytes replaced.
std::string normalizePrompt(std::string_view prompt);
// White space and line breaks taken from both ends.
std::string trimmedPrompt(std::string_view prompt);

// ---- Reading the normalised prompt ----

std::vector<CreativeAnchor> parseAnchors(std::string_view prompt);
std::optional<std::int64_t> parseStoryCount(std::string_view prompt);
std::vector<CreativeFreedom> parseFreedoms(std::string_view prompt);
std::vector<CreativeConstraint> parseConstraints(std::string_view prompt,
                                                 std::optional<std::int64_t> storyCount);
CreativePromptVector promptVector(std::string_view prompt, std::optional<std::int64_t> storyCount);
// The first match of an ICU pattern: the first capture group that took part with a text that
// reads wholly as a decimal integer (ASCII digits, an optional sign, fits 64 bits). None when the
// pattern does not compile, does not match or has no such group.
std::optional<std::int64_t> firstIntegerGroup(std::string_view prompt, std::string_view pattern);

// ---- Candidates ----

// The seed state of candidate `index` (0 to 8).
std::uint64_t candidateSeed(std::string_view normalizedPrompt, std::int64_t variationSeed,
                            int index);
CreativeStructureDNA baseDNA(const CreativePromptVector& vector);
CreativeStructureDNA sampleDNA(const CreativeStructureDNA& base, int index, std::uint64_t& state);
CreativeMassingSketch makeSketch(std::string_view prompt, const std::vector<CreativeAnchor>& anchors,
                                 std::optional<std::int64_t> storyCount,
                                 const CreativeStructureDNA& dna, std::uint64_t& state);

struct AdaptedSketch {
  BuildingPlan plan;
  std::vector<CreativeRepair> repairs;
};
AdaptedSketch adaptSketch(const CreativeStructureBrief& brief, const CreativeMassingSketch& sketch);

CreativeCandidateJudgement judge(const CreativeStructureBrief& brief,
                                 const CreativeMassingSketch& sketch,
                                 const std::vector<CreativeRepair>& repairs,
                                 const CreativeStructureDNA& dna,
                                 const CreativePromptVector& vector);

// The result's lines: brief, model selection, sketch, the contract keys and the repairs.
std::vector<std::string> summaryLines(const CreativeStructureBrief& brief,
                                      const CreativeMassingSketch& sketch,
                                      const std::vector<CreativeRepair>& repairs,
                                      const CreativeModelSelection& selection);

}  // namespace CreativeStructurePlanner
}  // namespace Tessaria
