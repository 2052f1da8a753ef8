// The state of the saved-model detail beneath its widget: the model's grid and its preview, the
// record with its latest title and figures, renaming in place, the upload entry, and the packaged
// exports that go through a save dialog. Plain C++ used on the UI thread; the library hands its
// results back there, and the widget redraws on `changed`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "library/detail_grids.hpp"
#include "library/saved_model_record.hpp"
#include "library/views/library_view_rules.hpp"

namespace Tessaria {

class BlockCatalog;
class BlockTextureCache;
class PreviewPipelineViewModel;
class RenderScene;
class SavedModelLibrary;
namespace ModelExportService {
struct ConversionServices;
}

// The line a detail shows after its record was published: whether the model is listed or waits
// for its review, and its page on the marketplace's site (empty without a site).
struct PublishedNotice {
  bool awaitingReview = false;
  std::string pageURL;
  bool operator==(const PublishedNotice&) const = default;
};

class SavedModelDetailModel {
 public:
  // Hands the chosen destination (none: cancelled) to the continuation, once.
  using SaveChooser = std::function<void(const std::string& proposedName,
                                         std::function<void(std::optional<std::filesystem::path>)>)>;

  struct Services {
    SavedModelLibrary* library = nullptr;
    ModelExportService::ConversionServices* conversions = nullptr;
    // The catalog the preview draws from (with a texture cache of its own); must outlive the model.
    const BlockCatalog* catalog = nullptr;
    // Runs a function on the UI thread later.
    DetachedExecutor uiThread;
    std::string languageCode = "en";
    // Whether the signed-in user may not upload now.
    std::function<bool()> uploadsSuspended;
    std::function<void(const RecordID&)> requestMarketplaceUpload;
    // The detail's grid itself, which the world preview shares rather than copies.
    std::function<void(const SavedModelRecord&, std::shared_ptr<const BlockGrid>)> openWorldPreview;
    std::function<void(const SavedModelRecord&, std::shared_ptr<const BlockGrid>)>
        openWorldFunctionInstaller;
    // A warning banner for five seconds.
    std::function<void(const std::string&)> showBanner;
    SaveChooser chooseSaveFile;
    // What the window has to say about this record as its detail opens after the window published
    // it: the line and the published model's marketplace page. None otherwise.
    std::function<std::optional<PublishedNotice>(const RecordID&)> takePublishedNotice = {};
    // Asks the marketplace for the upload state of a published record now; the library's copy
    // takes the answer.
    std::function<void(const RecordID&)> askUploadStatus = {};
  };

  SavedModelDetailModel(SavedModelRecord record, Services services);
  ~SavedModelDetailModel();
  SavedModelDetailModel(const SavedModelDetailModel&) = delete;
  SavedModelDetailModel& operator=(const SavedModelDetailModel&) = delete;

  // Called after every change of the state below.
  std::function<void()> changed;

  // The screen came on screen: the hint shows again, the model is loaded (a held grid is shown
  // again without reading the library) and a published record's upload state is asked for (its
  // model may have been held for review or removed since the last sync).
  void appeared();
  // The screen left: the load stops, its late result is dropped, the preview build stops.
  void disappeared();
  // While another screen covers the detail (the world preview), its preview and the save's mesh
  // go; the grid stays, and the preview is built from it again when the detail is uncovered.
  void setCovered(bool covered);

  const SavedModelRecord& record() const { return record_; }
  // That the record was just published, and where (taken when the detail was made), as the
  // record's upload status has it now: a model held for review awaits it, one that has left the
  // marketplace has no notice.
  std::optional<PublishedNotice> publishedNotice() const;
  const SavedModelRecord& currentRecord() const { return current_; }
  // The library's copy of the record, else the screen's.
  SavedModelRecord displayRecord() const;
  // The model's blocks; null until loaded.
  const BlockGrid* grid() const { return detail_ ? detail_->grid.get() : nullptr; }
  bool loadError() const { return loadError_; }
  // Made when the grid arrives; none before.
  PreviewPipelineViewModel* preview() const { return preview_.get(); }
  bool isBuildingPreview() const;
  // The preview's published scene (none before the grid arrives), its model node and revision.
  const RenderScene* previewScene() const;
  std::int32_t previewModelNode() const;
  std::uint64_t previewRevision() const;
  // The size the preview was last asked to build (0 before the grid arrives).
  std::int64_t previewSize() const;
  bool isEnvironmentEnabled() const { return environmentEnabled_; }
  void toggleEnvironment();
  // As the detail this one replaces showed it (another language or scheme); a preview still to
  // be made takes it when it is.
  void setEnvironmentEnabled(bool enabled);
  bool showInteractionHint() const { return showInteractionHint_; }
  void hideInteractionHint();
  std::string statsSummary() const;
  LibraryViews::ActionRowState actionRow() const;

  // --- Renaming ------------------------------------------------------------------------------
  bool isEditingTitle() const { return isEditingTitle_; }
  const std::string& draftTitle() const { return draftTitle_; }
  void setDraftTitle(std::string text) { draftTitle_ = std::move(text); }
  void beginTitleEditing();
  void cancelTitleEditing();
  void commitTitle();

  // --- Actions -------------------------------------------------------------------------------
  const std::optional<std::string>& shareError() const { return shareError_; }
  bool isExportingZip() const { return isExportingZip_; }
  bool isExportingServerPack() const { return isExportingServerPack_; }
  // The file the last export of this screen wrote, for its line and its "Show in Folder".
  const std::optional<std::filesystem::path>& savedExport() const { return savedExport_; }
  bool showAlreadyUploadedMessage() const { return showAlreadyUploaded_; }
  // Whether this build can install a world function: without an installer the action is shown
  // disabled with a hint rather than doing nothing.
  bool installsWorldFunctions() const { return static_cast<bool>(services_.openWorldFunctionInstaller); }
  // The same for the world preview.
  bool opensWorldPreviews() const { return static_cast<bool>(services_.openWorldPreview); }
  void dismissAlreadyUploadedMessage();
  void requestUpload();
  void placeInWorld();
  void saveAsWorldFunction();
  // Ignored while an export of the same flag is being prepared.
  void startExport(LibraryViews::ExportKind kind);

 private:
  void notify();
  void loadDetail();
  void showGrid(std::int64_t size);
  void refreshStats(std::stop_token stop);
  void finishExport(bool serverPack, std::variant<std::filesystem::path, std::exception_ptr> outcome);
  void copyExport(const std::filesystem::path& exported, const std::filesystem::path& destination);
  // After a Bedrock export: the banner naming the blocks it placed as stand-ins, when any.
  void announceBedrockStandIns();

  SavedModelRecord record_;
  Services services_;
  SavedModelRecord current_;
  std::optional<PublishedNotice> publishedNotice_;
  std::optional<DetailGrid> detail_;
  bool loadError_ = false;
  // The preview's texture cache over the window's catalog.
  std::unique_ptr<BlockTextureCache> catalog_;
  std::unique_ptr<PreviewPipelineViewModel> preview_;
  bool environmentEnabled_ = false;
  bool covered_ = false;
  bool showInteractionHint_ = true;
  bool isEditingTitle_ = false;
  std::string draftTitle_;
  std::optional<std::string> shareError_;
  bool isExportingZip_ = false;
  bool isExportingServerPack_ = false;
  bool showAlreadyUploaded_ = false;
  std::optional<std::filesystem::path> savedExport_;
  std::optional<std::stop_source> loading_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
