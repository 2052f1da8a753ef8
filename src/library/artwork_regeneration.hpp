// Drawing the covers of shown records again when one of their artwork migrations is due (see
// library/artwork_migrations.hpp), and the done flags of those migrations in the active account.
// Used on the UI thread, like its library.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>

#include "core/lifetime.hpp"
#include "library/artwork_migrations.hpp"
#include "library/cover_store.hpp"
#include "library/saved_model_library.hpp"

namespace Tessaria {

class BlockCatalog;
struct MeshData;
class RecordListing;
class UserDefaults;
namespace ModelExportService {
class PreviewImageRenderer;
}

class ArtworkRegeneration {
 public:
  struct Options {
    // The catalog the covers are drawn with; without one a run that must draw ends with its
    // migrations still due. It must outlive the regeneration.
    const BlockCatalog* catalog = nullptr;
    // The user defaults that may hold account-wide artwork flags; none: the account's flag file
    // alone.
    const UserDefaults* defaults = nullptr;
    // Encodes a preview mesh as the render cache's packet (the marketplace's mesh format); throws
    // LimitError for a mesh too large for one. None: render caches are left alone.
    std::function<std::string(const MeshData&)> renderCachePacket = {};
  };

  // The library must outlive the regeneration.
  explicit ArtworkRegeneration(SavedModelLibrary& library);
  ArtworkRegeneration(SavedModelLibrary& library, Options options);
  ~ArtworkRegeneration();
  ArtworkRegeneration(const ArtworkRegeneration&) = delete;
  ArtworkRegeneration& operator=(const ArtworkRegeneration&) = delete;

  // The re-renders of the record's cover that are still due in the active account.
  ArtworkMigrationKeys artworkMigrations(const SavedModelRecord& record) const;
  // Marks them done; every new record gets this when it is saved, so its fresh cover stays.
  // Throws SQLiteError.
  void markArtworkMigrationsDone(const SavedModelRecord& record) const;

  // Renders the cover of a shown record again when a migration asks for it (a chest in the model,
  // a pale and flat cover, a polished-block or debug single-block record), renews its render
  // cache where the mesh changed, and marks the migrations done; a record that needs no new cover
  // has them marked at once. Never fails: a step that fails, or a request gone stale (owner
  // switch, cover rewritten, record deleted), ends the run with the flags unset. One run per
  // request at a time; `done` (optional) runs on the UI thread when the run ends.
  void ensureArtwork(const SavedModelRecord& record, const CoverRequest& request,
                     ModelExportService::PreviewImageRenderer& renderer, std::stop_token stop,
                     std::function<void()> done = {});

 private:
  struct ArtworkRun;
  const BlockCatalog& catalog() const;
  ArtworkMigrations::Flags artworkFlags() const;
  bool isArtworkCurrent(const ArtworkRun& run) const;
  void endArtwork(const ArtworkRun& run, bool markDone);
  void renderArtwork(std::shared_ptr<ArtworkRun> run);

  SavedModelLibrary& library_;
  // The library's list, whose covers the runs rewrite.
  RecordListing& listing_;
  Options options_;
  // The requests of the runs under way; those of another owner are dropped at a switch.
  std::set<CoverRequest> artworkInProgress_;
  std::uint64_t inProgressOwner_ = 0;
  Lifetime lifetime_;
};

}  // namespace Tessaria
