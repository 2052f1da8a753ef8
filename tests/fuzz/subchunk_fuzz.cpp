// Bedrock sub-chunk records: a decoded layer has 4,096 indices inside its palette, and every
// palette state is one the block-state grammar reads back exactly (names, keys and values are
// tokens, no key twice).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "core/block_id.hpp"
#include "fuzz_check.hpp"

namespace {

void checkState(const Tessaria::BlockID& id) {
  using namespace Tessaria;
  const std::string_view state = id.raw();
  Fuzz::require(isBlockStateToken(blockStateNameText(state)), "a palette name is a token");
  std::size_t pieces = 0;
  forEachBlockStatePiece(state, [&](const BlockStatePiece& piece) {
    ++pieces;
    Fuzz::require(piece.isPair() && isBlockStateToken(piece.key) && isBlockStateToken(*piece.value),
                  "every palette property is a pair of tokens");
  });
  Fuzz::require(pieces == parseBlockStateProperties(state).size(), "no palette key comes twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  std::vector<BedrockChunkLayer> layers;
  try {
    layers = BedrockChunkLayer::decode(record, 0);
  } catch (const Error&) {
    return 0;
  }
  Fuzz::require(layers.size() <= 2, "a record gives at most two layers");
  for (const BedrockChunkLayer& layer : layers) {
    Fuzz::require(layer.indices.size() == BedrockChunkLayer::cellCount, "4,096 indices per layer");
    for (const std::uint16_t index : layer.indices) {
      Fuzz::require(index < layer.palette.size(), "every index lies inside the palette");
    }
    for (const BlockID& id : layer.palette) checkState(id);
  }
  return 0;
}
