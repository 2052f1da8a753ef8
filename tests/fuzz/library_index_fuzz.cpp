// The library's index text ("downloads.json"): every index it decodes encodes to a text that
// decodes to the same records, so that a rewrite of the index never loses or changes one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "library/saved_model_record.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  std::vector<SavedModelRecord> records;
  try {
    records = decodeIndex(Fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  Fuzz::require(records.size() <= size / 2, "no record the text does not hold");
  Fuzz::require(decodeIndex(encodeIndex(records)) == records,
                "an encoded index decodes to the same records");
  return 0;
}
