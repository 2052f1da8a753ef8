// Building plans from outside text: decoded, compiled and checked for enclosure. Any JSON object
// gives a plan; a compile either builds it or refuses a value past a budget with a limit error,
// without hanging, overflowing or growing without bound (the sanitizers check every operation).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json_coding.hpp"
#include "fuzz_check.hpp"
#include "generator/building_compiler.hpp"
#include "generator/enclosure.hpp"
#include "platform/error.hpp"
#include "platform/json_depth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  if (size > 64 * 1024) return 0;
  nlohmann::json document;
  try {
    document = parseJSONWithinDepth(Tessaria::Fuzz::text(data, size), 32);
  } catch (const nlohmann::json::exception&) {
    return 0;
  } catch (const JSONTooDeep&) {
    return 0;
  }
  BuildingPlan plan;
  try {
    plan = BuildingPlan::decode(document);
  } catch (const JSONDecodingError&) {
    Fuzz::require(!document.is_object(), "every JSON object reads as a plan");
    return 0;
  }
  Fuzz::require(document.is_object(), "only an object reads as a plan");
  BuildingBuildResult built;
  try {
    built = BuildingCompiler::compile(plan, {}, size);
  } catch (const LimitError&) {
    return 0;
  }
  Fuzz::require(built.interiorSeeds.size() <= 1, "at most one interior seed");
  Fuzz::require(built.grid.blocks.size() <= (std::size_t{1} << 24), "a bounded grid");
  try {
    const BuildingValidationResult validation = validateEnclosure(built);
    Fuzz::require(validation.isClosed == validation.leakingSeeds.empty(),
                  "closed exactly without leaking seeds");
  } catch (const LimitError&) {
  }
  return 0;
}
