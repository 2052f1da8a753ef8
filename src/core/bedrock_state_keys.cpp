/*
 * Expands the shared key-set slices into one hash map on the first call; the shelf test then looks
 * ids up in it.
 */
#include "core/bedrock_state_keys.hpp"

#include "core/bedrock_state_keys_data.hpp"

namespace Tessaria {

const std::unordered_map<std::string_view, BedrockStateKeySet>& bedrockStateKeysByBlock() {
  // The map is never deleted, so references to it stay valid during static destruction.
  static const auto* const table = [] {
    auto* map = new std::unordered_map<std::string_view, BedrockStateKeySet>();
    map->reserve(Detail::bedrockBlockKeys.size());
    for (const Detail::BedrockBlockKeys& block : Detail::bedrockBlockKeys) {
      const Detail::BedrockKeySetSlice slice = Detail::bedrockKeySets[block.keySet];
      // A slice with first 4 and count 2 covers keys 4 and 5; count 0 gives an empty set.
      const auto first = Detail::bedrockKeySetKeys.begin() + slice.first;
      map->emplace(block.id, BedrockStateKeySet(first, first + slice.count));
    }
    return map;
  }();
  return *table;
}

bool isShelfBlock(std::string_view bedrockID) {
  if (!bedrockID.ends_with("_shelf")) return false;
  const auto& table = bedrockStateKeysByBlock();
  const auto found = table.find(bedrockID);
  return found != table.end() && found->second.contains("powered_shelf_type");
}

}  // namespace Tessaria
