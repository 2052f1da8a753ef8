// ZIP archives from outside: opened and every entry delivered, or refused with an archive error;
// no entry ever delivers more bytes than its directory record states.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "importers/mesh/bounded_import_zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  FileHandle file(::memfd_create("zip", MFD_CLOEXEC));
  Fuzz::require(static_cast<bool>(file), "a memory file can be made");
  writeAll(file.get(), std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    ImportArchiveBudget budget = ImportArchiveBudget::standard();
    // The handle is moved away here, so the file must be fully written before and not used through
    // this variable afterwards.
    const BoundedImportZIP zip = BoundedImportZIP::open(std::move(file), budget);
    Fuzz::require(budget.remainingEntries >= 0 && budget.remainingBytes >= 0,
                  "the budget is never overdrawn");
    for (const BoundedImportZIP::Entry& entry : zip.entries()) {
      // Counted afresh for each entry and declared outside the inner try, so the total is still
      // checked when reading breaks off midway. With a stated size of 10, chunks of 6 and 4 pass;
      // one byte more fails.
      std::int64_t delivered = 0;
      // A damaged entry ends only its own reading and the loop goes on; an ArchiveLimit passes to
      // the outer handler and ends the run.
      try {
        zip.readEntry(entry, [&](std::string_view chunk) {
          Fuzz::require(chunk.size() <= BoundedImportZIP::chunkBytes, "chunks stay bounded");
          delivered += static_cast<std::int64_t>(chunk.size());
        });
      } catch (const BoundedImportZIP::InvalidArchive&) {
      }
      Fuzz::require(delivered <= entry.expanded, "an entry delivers at most its stated size");
    }
  } catch (const BoundedImportZIP::InvalidArchive&) {
  } catch (const BoundedImportZIP::ArchiveLimit&) {
  }
  return 0;
}
