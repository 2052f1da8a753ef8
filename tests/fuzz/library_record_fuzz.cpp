// One record's text, as an edit row of the library holds it: a record that decodes encodes to a
// text that decodes to the same record, and as an element of an index it reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "library/saved_model_record.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  SavedModelRecord record;
  try {
    record = decodeRecord(Fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  const std::string row = encodeRecord(record);
  Fuzz::require(decodeRecord(row) == record, "an encoded record decodes to the same record");
  const auto index = decodeIndex("[" + row + "]");
  Fuzz::require(index.size() == 1 && index.front() == record,
                "a record reads the same in an index");
  return 0;
}
