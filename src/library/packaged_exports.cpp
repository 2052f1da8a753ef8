/*
 * Exports one listed record as a package and hands the file, or the failure, to a callback.
 * Checks, paths and the owner generation are settled on the calling thread, the package is written
 * on the runner, and the result is checked again before it is handed on. Failures on both sides of
 * that hop reach the same callback.
 */
#include "library/packaged_exports.hpp"

#include "core/run_detached.hpp"
#include "library/record_archives.hpp"
#include "library/record_listing.hpp"
#include "library/saved_model_library.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

void PackagedExports::exportFile(
    const SavedModelRecord& record, const std::string& kind, ShareExports::PackageBuilder builder,
    std::stop_token stop,
    std::function<void(std::variant<fs::path, std::exception_ptr>)> done) const {
  try {
    if (!listing_.isListedWithCover(record)) throw CancellationError();
    if (!ShareExports::isKnownKind(kind)) throw Error("library.shareFolder", {kind});
    const fs::path archive = library_.archives().archivePath(record);
    const std::uint64_t generation = library_.ownerGeneration();
    const fs::path root = shareRoot_;
    // The random last folder keeps two exports of the same record and kind apart, so removing one
    // leaves the other in place.
    const fs::path folder = root / library_.ownerKey() / record.id.text() / kind / RecordID::random().text();
    LifetimeToken alive = lifetime_.token();
    runDetached(
        library_.context().runner(),
        [archive, builder = std::move(builder), title = record.title, root, folder] {
          return ShareExports::writeExport(archive, builder, title, root, folder);
        },
        stop)
        .then(
            [this, alive, generation, stop, root, done](DetachedOutcome<fs::path> outcome) {
              try {
                fs::path file = std::move(outcome).get();
                // The lifetime is tested first, because library_ may only be read while this
                // object lives. The removal uses the captured root for the same reason.
                if (alive.ended() || generation != library_.ownerGeneration() ||
                    stop.stop_requested()) {
                  ShareExports::removeExport(file, root);
                  throw CancellationError();
                }
                done(std::move(file));
              } catch (...) {
                done(std::current_exception());
              }
            },
            library_.context().uiThread());
  } catch (...) {
    done(std::current_exception());
  }
}

void PackagedExports::removeShareExport(const fs::path& file) const {
  ShareExports::removeExport(file, shareRoot_);
}

}  // namespace Tessaria
