// Writing new records into a library: conversions, structure and voxel files saved as they are,
// and models downloaded from the marketplace. A save stages its files in a private folder off the
// UI thread, moves them into the account's Downloads folder and then rewrites the index, so a
// crash leaves either the old or the new library. Used on the UI thread, like its library.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "core/conversion_config.hpp"
#include "core/lifetime.hpp"
#include "library/library_naming.hpp"
#include "library/saved_model_library.hpp"

namespace Tessaria {

class BlockCatalog;
class RecordListing;
class StructureFileReader;
class UserDefaults;
namespace ModelExportService {
struct ConversionServices;
class PreviewImageRenderer;
}  // namespace ModelExportService

// A new record's content, as a conversion or a direct import hands it over.
struct NewRecordContent {
  std::string archiveData;
  // The cover JPEG; a save without one fails ("saved.previewFailed").
  std::optional<std::string> coverData;
  // The cover is the placeholder of a picture that could not be drawn: the record stays due for
  // the contrast re-render, which draws it once a picture can be drawn.
  bool coverIsPlaceholder = false;
  // Kept beside the archive (structure imports only).
  std::optional<std::string> sourceBytes;
  std::string sourceFilename;
  std::optional<ModelInputKind> inputKind;
  std::optional<std::int64_t> estimatedBlockCount;
  std::string subtitle;
  // Size, blocks and commands as the record states them.
  LibraryNaming::DerivedStats stats;
  // The statistics were counted from the archive's own placement commands: the record carries
  // the archive's signature with them, and its detail does not count them again.
  bool statsCountedFromArchive = false;
  // The grid the archive holds and the preview's mesh of it (a saved conversion): kept for the
  // record's first detail, which then reads no archive.
  std::shared_ptr<const BlockGrid> grid;
  std::shared_ptr<const MeshData> mesh;
  // The archive's signature, set by the writer off the UI thread.
  std::string archiveSignature;
};

// What a marketplace download hands over of its model, besides the archive's bytes.
struct MarketplaceDownload {
  std::string modelID;
  std::string title;
  std::string subtitle;
  std::vector<std::string> tags;
  // The downloaded cover in any decodable form; empty when there was none.
  std::string previewImageData;
  std::optional<ModelInputKind> inputKind;
  LibraryNaming::DerivedStats stats;
};

class RecordWriter {
 public:
  struct Options {
    // The catalog the conversion's save and the covers of structure files draw with; those two
    // saves fail without one (downloads and plain record writes draw nothing and need none).
    // It must outlive the writer.
    const BlockCatalog* catalog = nullptr;
    // The user defaults that may hold account-wide artwork flags; none: the account's flag file
    // alone.
    const UserDefaults* defaults = nullptr;
  };

  using RecordOutcome = SavedModelLibrary::RecordOutcome;
  using RecordCompletion = SavedModelLibrary::RecordCompletion;
  // A saved structure or voxel file and what its reader changed (description to count).
  struct ArchiveImport {
    SavedModelRecord record;
    std::map<std::string, std::int64_t> changes;
  };
  using ImportCompletion = std::function<void(std::variant<ArchiveImport, std::exception_ptr>)>;

  // The library must outlive the writer.
  explicit RecordWriter(SavedModelLibrary& library);
  RecordWriter(SavedModelLibrary& library, Options options);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Converts (or takes the preview's grid), encodes and renders the cover through the export,
  // then saves the record. `done` runs on the UI thread; the library needs one.
  void saveConversion(const ConversionConfig& config,
                      ModelExportService::PreviewImageRenderer& renderer,
                      ModelExportService::ConversionServices& services, std::stop_token stop,
                      RecordCompletion done);
  // Saves a ".vox", ".nbt" or ".mcstructure" file as it is: read and encoded off the UI thread,
  // its cover rendered on it; structure files keep their bytes beside the archive. Any other
  // extension fails with "worldError.nbt.invalid" before anything is read.
  void saveArchive(const std::filesystem::path& file,
                   ModelExportService::PreviewImageRenderer& renderer,
                   ModelExportService::ConversionServices& services,
                   StructureFileReader* structures, std::stop_token stop, ImportCompletion done);
  // Stages the files off the UI thread, then places them and rewrites the index.
  void writeNewRecord(NewRecordContent content, std::stop_token stop, RecordCompletion done);
  // The same, all on the calling thread.
  SavedModelRecord writeNewRecordNow(NewRecordContent content);

  // Saves a downloaded model (source marketplace or shared) on the calling thread: the archive
  // is decoded first and refused unless it reads as a whole; then a new record goes to the head
  // of the list (the index rewritten), while a model saved before under the same source has its
  // record updated in place (one edit row, a new archive revision, its cover made stale). The
  // cover is written last and only when it decodes; its failure is no failure of the save.
  SavedModelRecord saveMarketplaceDownload(const std::string& archiveData,
                                           const MarketplaceDownload& model,
                                           SavedModelSource source);

 private:
  const BlockCatalog& catalog() const;
  // After a new record was saved: its fresh cover needs none of the re-renders. A failure is
  // logged, the save stands.
  void markNewRecordArtworkDone(const SavedModelRecord& record,
                                bool coverIsPlaceholder = false) const;
  // The new record of the content, under a fresh id in the location's Downloads folder.
  SavedModelRecord newRecordOf(const NewRecordContent& content,
                               const LibraryLocation& location) const;
  // Lists a placed record (see RecordListing::listPlaced) and marks its artwork done.
  void showPlacedRecord(const SavedModelRecord& record, const NewRecordContent& content,
                        const LibraryLocation& location, std::uint64_t revision);

  SavedModelLibrary& library_;
  // The library's list, which the writer's saves change.
  RecordListing& listing_;
  Options options_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
