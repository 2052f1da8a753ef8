// The prompt planner on any text of up to a megabyte (its options file raises the input size):
// byte 0 gives the replace flag and the variation seed, the rest is the prompt. A plan comes for
// every prompt whose start folds to something, the same prompt plans the same way twice, and the
// planner reads no more than its budget (the sanitizers and the run's time limit watch the rest).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "generator/creative_planner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  if (size == 0 || size > (std::size_t{1} << 20)) return 0;
  const bool replace = (data[0] & 0x80) != 0;
  const std::int64_t seed = static_cast<std::int64_t>(data[0] & 0x7F) - 64;
  const std::string_view prompt = Fuzz::text(data + 1, size - 1);
  const auto result = CreativeStructurePlanner::plan(prompt, replace, seed);
  const bool foldsToSomething =
      !CreativeStructurePlanner::normalizePrompt(CreativeStructurePlanner::boundedPrompt(prompt))
           .empty();
  Fuzz::require(result.has_value() == foldsToSomething,
                "a plan comes exactly for a prompt that folds to something");
  if (result && prompt.size() <= 4096) {
    const auto again = CreativeStructurePlanner::plan(prompt, replace, seed);
    Fuzz::require(again && again->plan == result->plan, "the same prompt plans the same way");
  }
  return 0;
}
