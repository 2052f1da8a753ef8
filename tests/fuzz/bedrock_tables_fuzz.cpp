// The Bedrock tables: with an even first byte the rest is the counts file; with an odd one, three
// 16-bit little-endian expected counts (states, palette lines, palette keys), then the states
// table, a NUL byte and the palette table. Both parsers refuse bad input by their result and
// never throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bedrock/bedrock_state_map.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    const auto counts = BedrockStateMap::parseTableCounts(rest);
    Fuzz::require(counts.table.has_value() == counts.refusal.empty(),
                  "a refusal is given exactly when there are no counts");
    return 0;
  }
  if (rest.size() < 6) return 0;
  const auto count = [&](std::size_t at) {
    return std::size_t{static_cast<std::uint8_t>(rest[at])} |
           std::size_t{static_cast<std::uint8_t>(rest[at + 1])} << 8;
  };
  const BedrockStateMap::TableCounts expected{count(0), count(2), count(4)};
  const std::string_view tables = rest.substr(6);
  const std::size_t split = tables.find('\0');
  const std::string_view states = tables.substr(0, split);
  const std::string_view palette =
      split == std::string_view::npos ? std::string_view() : tables.substr(split + 1);
  const auto map = BedrockStateMap::parse(states, palette, expected);
  Fuzz::require(map.table.has_value() == map.refusal.empty(),
                "a refusal is given exactly when there is no map");
  return 0;
}
