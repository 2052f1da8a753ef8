/*
 * Resolves a record's archive path and confines it to the Downloads folder, then reads and expands
 * that file on the runner; a path that is refused reaches the loadGrid callback like a failed
 * read.
 */
#include "library/record_archives.hpp"

#include "core/run_detached.hpp"
#include "library/detail_grids.hpp"
#include "library/library_index.hpp"
#include "library/saved_model_library.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

fs::path RecordArchives::archivePath(const SavedModelRecord& record) const {
  std::string path;
  // A blockArchivePath that is set decides alone: if it lies outside the folder the call fails,
  // without falling back to filePath.
  if (record.blockArchivePath) {
    path = *record.blockArchivePath;
  } else if (record.filePath.ends_with(".blockarchive")) {
    path = record.filePath;
  } else {
    throw Error("library.archiveMissing");
  }
  if (!LibraryFolders::confinedPath(path, library_.downloadsFolder())) {
    throw Error("library.archiveMissing");
  }
  return path;
}

void RecordArchives::loadGrid(const SavedModelRecord& record, std::stop_token stop,
                              std::function<void(std::variant<BlockGrid, std::exception_ptr>)> done) const {
  try {
    const fs::path archive = archivePath(record);
    const LibraryContext& context = library_.context();
    runDetached(
        context.runner(),
        [archive] {
          const std::string bytes = readFileBytes(archive, LibraryIndex::maxAdoptedArchiveBytes);
          // Reading and expanding are separate long steps, so a load cancelled during the read
          // stops here before the grid is built.
          checkCancellation();
          return DetailGrids::expandArchive(bytes);
        },
        stop)
        .then(valueOrFailure([done](BlockGrid grid) { done(std::move(grid)); }, done),
              context.uiThread(), lifetime_.token());
  } catch (...) {
    done(std::current_exception());
  }
}

}  // namespace Tessaria
