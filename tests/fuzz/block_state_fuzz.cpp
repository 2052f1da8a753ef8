// Block-state text: the grammar's functions agree with one another on any text, and the Java
// registry's normal form of an accepted state says what the grammar reads from it (its own keys
// with their values, every other key at the block's default) and is its own normal form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"
#include "fuzz_check.hpp"
#include "java/java_state_registry.hpp"
#include "platform/resources.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Tessaria::setResourceRootOverride(TESSARIA_SOURCE_DIR "/resources");
  return 0;
}

namespace {

void checkGrammar(std::string_view state) {
  using namespace Tessaria;
  const BlockStateProperties properties = parseBlockStateProperties(state);
  const std::vector<std::string_view> order = blockStateKeyOrder(state);
  // Each lookup scans the state: a few keys keep the run linear in the input.
  std::size_t checked = 0;
  for (const auto& [key, value] : properties) {
    if (++checked > 16) break;
    Fuzz::require(blockStateValue(key, state) == std::optional<std::string_view>(value),
                  "blockStateValue finds what parseBlockStateProperties holds");
    Fuzz::require(std::find(order.begin(), order.end(), key) != order.end(),
                  "blockStateKeyOrder names every property key");
  }
  const std::string name = canonicalBlockName(state);
  const std::string formatted = formatBlockState(name, properties, state);
  Fuzz::require(parseBlockStateProperties(formatted) == properties,
                "a formatted state reads back as the properties it was made of");
}

void checkNormalForm(std::string_view state) {
  using namespace Tessaria;
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr) return;
  std::string normal;
  try {
    normal = registry->normalizedState(state);
  } catch (const Error&) {
    return;
  }
  Fuzz::require(registry->normalizedState(normal) == normal, "the normal form is its own");
  const auto entry = registry->blocks.find(canonicalBlockName(normal));
  Fuzz::require(entry != registry->blocks.end(), "the normal form names a known block");
  const BlockStateProperties given = parseBlockStateProperties(state);
  const BlockStateProperties defaults = parseBlockStateProperties(entry->second.defaultState);
  for (const auto& [key, value] : parseBlockStateProperties(normal)) {
    const auto found = given.find(key);
    const auto fallback = defaults.find(key);
    Fuzz::require(found != given.end() ? found->second == value
                                       : fallback != defaults.end() && fallback->second == value,
                  "every key of the normal form is the state's own value or the default");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view state(reinterpret_cast<const char*>(data), size);
  checkGrammar(state);
  checkNormalForm(state);
  return 0;
}
