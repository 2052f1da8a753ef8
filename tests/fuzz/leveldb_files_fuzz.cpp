// LevelDB table files, and log and manifest files (one record format): the first byte picks the
// reader, the rest is the file. Every fault must be a LevelDBError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "worlds/leveldb/format.hpp"
#include "worlds/leveldb/leveldb_error.hpp"
#include "worlds/leveldb/log_reader.hpp"
#include "worlds/leveldb/table.hpp"
#include "worlds/leveldb/version_edit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  using namespace Tessaria::LDB;
  if (size == 0) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string origin = "fuzz";
  try {
    switch (data[0] % 3) {
      case 0: {
        // Checksums off as well as on, so that mutations reach the block parsers.
        const auto table = Table::fromBytes(std::string(file), origin, (data[0] & 0x80) != 0);
        const auto it = table->newIterator();
        std::string last;
        int steps = 0;
        for (it->seekToFirst(); it->valid() && steps < 100000; it->next(), ++steps) {
          Fuzz::require(it->key().size() >= 8, "internal keys carry their trailer");
          last.assign(it->key());
        }
        if (!last.empty()) {
          std::string value;
          table->get(userKeyOf(last), lookupKey(userKeyOf(last)), &value);
          it->seek(last);
        }
        break;
      }
      case 1: {
        readLogRecords(file, origin, [&](std::string_view record) {
          Fuzz::require(record.size() <= maxLogRecordBytes, "records stay within their budget");
          decodeWriteBatch(record, origin,
                           [](std::uint64_t, ValueType, std::string_view, std::string_view) {});
        });
        break;
      }
      default:
        replayManifest(file, origin);
        break;
    }
  } catch (const LevelDBError&) {
  }
  return 0;
}
