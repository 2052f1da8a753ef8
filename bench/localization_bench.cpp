// Text lookups run in nearly every view update: a plain lookup, the English fallback, a miss,
// and a lookup with argument substitution.
#include <benchmark/benchmark.h>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"

namespace {

// Key and language are constants, so each iteration repeats the same call; DoNotOptimize keeps the
// compiler from dropping the unused result.
void BM_LookupGerman(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Tessaria::localizedString("settings.logOut.confirmMessage", {}, "de"));
  }
}
BENCHMARK(BM_LookupGerman);

// Asks for French to reach the English fallback. The key is shorter than in the German lookup, so
// the two times can differ by more than the fallback.
void BM_LookupUnknownCode(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Tessaria::localizedString("settings.logOut", {}, "fr"));
  }
}
BENCHMARK(BM_LookupUnknownCode);

void BM_LookupMissingKey(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Tessaria::localizedString("no.such.key", {}, "de"));
  }
}
BENCHMARK(BM_LookupMissingKey);

void BM_LookupWithArguments(benchmark::State& state) {
  // Built once before the loop, so the time covers the lookup and the substitution but not making
  // the argument list.
  const std::vector<Tessaria::FormatArgument> arguments{std::string("Castle"), std::int64_t{1234}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Tessaria::localizedString("settings.worldUndo.datedAction", arguments, "de"));
  }
}
BENCHMARK(BM_LookupWithArguments);

void BM_StatsSummaryLine(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Tessaria::statsSummaryLine(1234567, 120, 64, 80, "de"));
  }
}
BENCHMARK(BM_StatsSummaryLine);

}  // namespace
