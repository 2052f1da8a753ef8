// Every state a registry block can take, for the tests and benchmarks that walk the whole
// registry. Free of GoogleTest so that benchmarks can include it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria::TestingSupport {

// Each combination of the block's property values, one value per key.
inline std::vector<BlockStateProperties> everyPropertyCombination(
    const MinecraftJavaStateRegistry::Entry& entry) {
  std::vector<BlockStateProperties> combinations{{}};
  for (const auto& [key, values] : entry.properties) {
    std::vector<BlockStateProperties> next;
    for (const BlockStateProperties& partial : combinations) {
      for (const std::string& value : values) {
        BlockStateProperties extended = partial;
        extended.emplace(key, value);
        next.push_back(std::move(extended));
      }
    }
    combinations = std::move(next);
  }
  return combinations;
}

}  // namespace Tessaria::TestingSupport
