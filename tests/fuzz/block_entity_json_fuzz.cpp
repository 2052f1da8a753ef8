// The stored JSON form of block-entity data: a record that reads writes back to JSON that reads
// to the same record, and everything else fails with the decoder's or the record check's error.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_check.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/json_depth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  nlohmann::json document;
  try {
    document =
        parseJSONWithinDepth(std::string_view(reinterpret_cast<const char*>(data), size), 64);
  } catch (const JSONTooDeep&) {
    return 0;
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  MinecraftBlockEntityData record;
  try {
    record = blockEntityDataFromJson(document);
  } catch (const Error&) {
    return 0;
  }
  Fuzz::require(blockEntityDataFromJson(toJson(record)) == record,
                "a record that reads writes back to the same record");
  return 0;
}
