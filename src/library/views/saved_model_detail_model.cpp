/*
 * Loads a saved model's blocks, shows them in a 3D preview, and carries out renaming, upload
 * requests and exports, calling changed so that the owner can redraw. appeared() leads to
 * loadDetail(), which fetches the grid, hands it to showGrid() and then lets refreshStats() renew
 * the figures. record_ stays as it was passed in, current_ takes new titles and figures, and
 * displayRecord() prefers the library's own copy. An export runs from startExport() through
 * finishExport() and the save dialog to copyExport(). Late results are dropped by the stop token
 * of the load or by lifetime_, which the destructor ends.
 */
#include "library/views/saved_model_detail_model.hpp"

#include <limits>

#include "catalog/block_texture_cache.hpp"
#include "core/drafts.hpp"
#include "library/saved_model_library.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "preview/preview_view_model.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {

namespace fs = std::filesystem;

namespace {

// An export is our own file in our own folder; the bound only keeps a damaged one from filling
// the memory.
constexpr std::size_t maxExportBytes = std::size_t{4} << 30;

// A rename left unconfirmed, by record.
constexpr std::string_view renameDraftKind = "library-rename";

}  // namespace

SavedModelDetailModel::SavedModelDetailModel(SavedModelRecord record, Services services)
    : record_(std::move(record)), services_(std::move(services)), current_(record_),
      draftTitle_(record_.title) {
  // The notice is asked for once, here, and held for as long as the model lives; publishedNotice()
  // later adjusts a copy of it to the upload status.
  if (services_.takePublishedNotice) publishedNotice_ = services_.takePublishedNotice(record_.id);
  // A rename that Back or another tab left unconfirmed comes back with its typed title.
  if (const Draft* draft = Drafts::ofRun().find(renameDraftKind, record_.id.text())) {
    if (const auto title = draft->texts.find("title"); title != draft->texts.end()) {
      draftTitle_ = title->second;
      isEditingTitle_ = true;
    }
  }
}

// Leaving in the middle of a rename keeps the typed text: "Tower 2" typed over "Tower" becomes a
// draft that the next model of this record picks up. A closed editor or an unchanged title
// discards the draft instead, so that no old text comes back.
SavedModelDetailModel::~SavedModelDetailModel() {
  if (isEditingTitle_ && draftTitle_ != current_.title) {
    Draft draft;
    draft.texts["title"] = draftTitle_;
    Drafts::ofRun().keep(renameDraftKind, current_.id.text(), std::move(draft));
  } else {
    Drafts::ofRun().discard(renameDraftKind, current_.id.text());
  }
  // Ends the lifetime before the load is stopped, so a guarded callback still on its way finds it
  // over and does not touch this object.
  lifetime_.end();
  if (loading_) loading_->request_stop();
}

void SavedModelDetailModel::notify() {
  if (changed) changed();
}

// Works on a copy, so the stored notice survives a status that hides it for now. For example, a
// notice taken as awaiting review turns into a listed one once the library reports published, and
// disappears while the status is removed or unavailable. Without any status the notice is returned
// as it was taken.
std::optional<PublishedNotice> SavedModelDetailModel::publishedNotice() const {
  if (!publishedNotice_) return std::nullopt;
  PublishedNotice notice = *publishedNotice_;
  if (const std::optional<SavedUploadStatus> status = displayRecord().uploadStatus) {
    switch (*status) {
      case SavedUploadStatus::underReview:
        notice.awaitingReview = true;
        break;
      case SavedUploadStatus::published:
        notice.awaitingReview = false;
        break;
      case SavedUploadStatus::removed:
      case SavedUploadStatus::unavailable:
        return std::nullopt;
    }
  }
  return notice;
}

// Returns a copy because the library's record may change later, while current_ changes only
// through this model's rename and its refreshed figures.
SavedModelRecord SavedModelDetailModel::displayRecord() const {
  if (const SavedModelRecord* listed = services_.library->record(current_.id)) return *listed;
  return current_;
}

bool SavedModelDetailModel::isBuildingPreview() const {
  return preview_ && preview_->isBuildingPreview();
}

const RenderScene* SavedModelDetailModel::previewScene() const {
  return preview_ ? &preview_->scene() : nullptr;
}

std::int32_t SavedModelDetailModel::previewModelNode() const {
  return preview_ ? preview_->modelNode() : -1;
}

std::uint64_t SavedModelDetailModel::previewRevision() const {
  return preview_ ? preview_->sceneRevision() : 0;
}

std::int64_t SavedModelDetailModel::previewSize() const {
  return preview_ ? preview_->lastCommittedPreviewSize() : 0;
}

std::string SavedModelDetailModel::statsSummary() const {
  return LibraryViews::statsSummary(current_, services_.languageCode);
}

LibraryViews::ActionRowState SavedModelDetailModel::actionRow() const {
  return LibraryViews::actionRowState({detail_.has_value(), loadError_, isExportingZip_,
                                       isExportingServerPack_, current_.source});
}

void SavedModelDetailModel::appeared() {
  showInteractionHint_ = true;
  if (services_.askUploadStatus && LibraryViews::tracksUploadStatus(displayRecord())) {
    services_.askUploadStatus(current_.id);
  }
  loadDetail();
  notify();
}

void SavedModelDetailModel::disappeared() {
  // Resetting loading_ as well as stopping it leaves the next appeared() free to start a new load.
  // A grid that has already arrived stays in detail_ and needs no second load.
  if (loading_) {
    loading_->request_stop();
    loading_.reset();
  }
  if (preview_) preview_->cancelBuild();
  notify();
}

void SavedModelDetailModel::setCovered(bool covered) {
  // A repeated call with the same value must end here: uncovering twice would otherwise ask the
  // preview for its size again.
  if (covered == covered_) return;
  covered_ = covered;
  if (covered) {
    // The preview's setup took a share of the mesh, so both holders have to let go of it. The
    // later rebuild in showGrid() then starts from the grid with a null mesh.
    preview_.reset();
    if (detail_) detail_->mesh.reset();
  } else if (detail_) {
    showGrid(LibraryViews::previewSize(current_));
  }
  notify();
}

void SavedModelDetailModel::hideInteractionHint() {
  if (!showInteractionHint_) return;
  showInteractionHint_ = false;
  notify();
}

void SavedModelDetailModel::toggleEnvironment() {
  // The toggle needs a preview to act on. setEnvironmentEnabled() in contrast also records the
  // choice without one, and showGrid() applies it when the preview is made.
  if (!preview_) return;
  environmentEnabled_ = !environmentEnabled_;
  preview_->setScaleEnvironmentEnabled(environmentEnabled_);
  notify();
}

void SavedModelDetailModel::setEnvironmentEnabled(bool enabled) {
  if (enabled == environmentEnabled_) return;
  environmentEnabled_ = enabled;
  if (preview_) preview_->setScaleEnvironmentEnabled(enabled);
  notify();
}

// Makes the preview on first use and afterwards only asks the existing one for a size. Callers
// must have set detail_ before, as it is read without a check. While covered nothing is built, so
// a grid that arrives then waits in detail_ until setCovered(false) calls this again.
void SavedModelDetailModel::showGrid(std::int64_t size) {
  if (covered_) return;
  if (!preview_) {
    PreviewPipelineViewModel::Setup setup;
    setup.mode.kind = PreviewModeKind::fixedGrid;
    setup.mode.grid = detail_->grid;
    setup.mode.mesh = detail_->mesh;
    // The preview keeps a plain pointer to this cache. It is made once and reused when the preview
    // is rebuilt after a cover, and it is declared before preview_ so that it is destroyed after
    // it.
    if (!catalog_) catalog_ = std::make_unique<BlockTextureCache>(*services_.catalog);
    setup.catalog = catalog_.get();
    setup.languageCode = services_.languageCode;
    setup.post = services_.uiThread;
    setup.services = services_.conversions;
    preview_ = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
    preview_->addObserver([this] { notify(); });
    if (environmentEnabled_) preview_->setScaleEnvironmentEnabled(true);
  }
  preview_->setPreviewSize(size);
}

void SavedModelDetailModel::loadDetail() {
  loadError_ = false;
  if (detail_) {
    showGrid(LibraryViews::previewSize(current_));
    return;
  }
  // A load still under way is stopped before loading_ gets a new source. Each callback checks the
  // token of its own load, so the outcome of the old one cannot clear or overwrite the state of
  // the new one.
  if (loading_) loading_->request_stop();
  loading_.emplace();
  const std::stop_token stop = loading_->get_token();
  services_.library->detailGrids().load(
      record_, stop, lifetime_.guard([this, stop](std::variant<DetailGrid, std::exception_ptr> outcome) {
        if (stop.stop_requested()) return;
        // An exception and a detail without a grid count alike as a failed load. The code after
        // this check can therefore rely on a grid being there.
        if (std::holds_alternative<std::exception_ptr>(outcome) ||
            !std::get<DetailGrid>(outcome).grid) {
          loading_.reset();
          loadError_ = true;
          notify();
          return;
        }
        detail_ = std::move(std::get<DetailGrid>(outcome));
        showGrid(LibraryViews::previewSize(current_));
        notify();
        // Runs on the same token, and loading_ stays set until the figures are back, so
        // disappeared() can stop this second step too.
        refreshStats(stop);
      }));
}

// The figures of older records may be missing or out of date: the library derives them again
// from the grid and stores them when they changed; a failure keeps the figures the screen had.
void SavedModelDetailModel::refreshStats(std::stop_token stop) {
  // The size is noted before the request because current_ is replaced in the callback. If it was
  // 32 and the new figures give 48, the preview is asked for 48; if both are 32, the build under
  // way is left alone.
  const std::int64_t before = LibraryViews::previewSize(current_);
  services_.library->detailGrids().refreshStats(
      current_, *detail_, stop,
      lifetime_.guard([this, stop, before](SavedModelLibrary::RecordOutcome outcome) {
        if (stop.stop_requested()) return;
        loading_.reset();
        auto* refreshed = std::get_if<SavedModelRecord>(&outcome);
        if (!refreshed) return;
        current_ = std::move(*refreshed);
        const std::int64_t after = LibraryViews::previewSize(current_);
        // preview_ is checked again here since the detail may have been covered while the figures
        // were being worked out.
        if (after != before && preview_) preview_->setPreviewSize(after);
        notify();
      }));
}

void SavedModelDetailModel::beginTitleEditing() {
  shareError_.reset();
  draftTitle_ = current_.title;
  isEditingTitle_ = true;
  notify();
}

void SavedModelDetailModel::cancelTitleEditing() {
  Drafts::ofRun().discard(renameDraftKind, current_.id.text());
  draftTitle_ = current_.title;
  isEditingTitle_ = false;
  notify();
}

void SavedModelDetailModel::commitTitle() {
  // A title that confirmedTitle() turns down leaves the editor open with an error and never
  // reaches the library.
  const std::optional<std::string> title = LibraryViews::confirmedTitle(draftTitle_);
  if (!title) {
    shareError_ = localizedString("saved.nameRequired", {}, services_.languageCode);
    notify();
    return;
  }
  try {
    // If the rename throws, current_, the typed text and the open editor stay as they are, so the
    // user can try again. The draft is discarded only after the library has accepted the title.
    current_ = services_.library->renameRecord(current_.id, *title);
  } catch (...) {
    shareError_ = localizedFailureText(std::current_exception(), services_.languageCode);
    notify();
    return;
  }
  Drafts::ofRun().discard(renameDraftKind, current_.id.text());
  draftTitle_ = current_.title;
  shareError_.reset();
  isEditingTitle_ = false;
  notify();
}

void SavedModelDetailModel::dismissAlreadyUploadedMessage() {
  showAlreadyUploaded_ = false;
  notify();
}

void SavedModelDetailModel::requestUpload() {
  const bool suspended = services_.uploadsSuspended && services_.uploadsSuspended();
  // Decides on the library's copy of the record, which may know of an upload that current_ does
  // not. Without a callback for suspended uploads the user counts as not suspended.
  switch (LibraryViews::uploadEntry(suspended, displayRecord())) {
    case LibraryViews::UploadEntry::alreadyUploaded:
      showAlreadyUploaded_ = true;
      notify();
      return;
    case LibraryViews::UploadEntry::requestUpload:
      if (services_.requestMarketplaceUpload) services_.requestMarketplaceUpload(current_.id);
      return;
  }
}

void SavedModelDetailModel::placeInWorld() {
  if (detail_ && services_.openWorldPreview) services_.openWorldPreview(current_, detail_->grid);
}

void SavedModelDetailModel::saveAsWorldFunction() {
  if (detail_ && services_.openWorldFunctionInstaller) {
    services_.openWorldFunctionInstaller(current_, detail_->grid);
  }
}

void SavedModelDetailModel::startExport(LibraryViews::ExportKind kind) {
  const LibraryViews::ExportInfo& info = LibraryViews::exportInfo(kind);
  // The flag is a reference to one of two members, so a second request for the same flag returns
  // at once while the other flag stays untouched. finishExport() picks the same member again from
  // serverPack and clears it.
  bool& busy = info.usesServerPackFlag ? isExportingServerPack_ : isExportingZip_;
  if (busy) return;
  busy = true;
  shareError_.reset();
  savedExport_.reset();
  notify();
  LifetimeToken alive = lifetime_.token();
  const bool serverPack = info.usesServerPackFlag;
  const bool bedrock = kind != LibraryViews::ExportKind::javaRaw;
  services_.library->exports().exportFile(
      current_, std::string(info.kindText), LibraryViews::exportBuilder(kind), {},
      [this, alive, serverPack, bedrock](std::variant<fs::path, std::exception_ptr> outcome) {
        if (alive.ended()) {
          // Nobody offers the file any more.
          if (auto* file = std::get_if<fs::path>(&outcome)) services_.library->exports().removeShareExport(*file);
          return;
        }
        // Has to come before finishExport(), which takes the outcome by move. Every kind except
        // javaRaw counts as Bedrock here, and a failed export announces nothing.
        if (bedrock && std::holds_alternative<fs::path>(outcome)) announceBedrockStandIns();
        finishExport(serverPack, std::move(outcome));
      });
}

void SavedModelDetailModel::finishExport(bool serverPack,
                                         std::variant<fs::path, std::exception_ptr> outcome) {
  bool& busy = serverPack ? isExportingServerPack_ : isExportingZip_;
  if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
    shareError_ = localizedFailureText(*failure, services_.languageCode);
    busy = false;
    notify();
    return;
  }
  const fs::path exported = std::get<fs::path>(outcome);
  // The flag is off again while the dialog is open: the copy that follows runs without it.
  shareError_.reset();
  busy = false;
  notify();
  // Without a chooser the export has nowhere to go, so the prepared file is removed rather than
  // left behind.
  if (!services_.chooseSaveFile) {
    services_.library->exports().removeShareExport(exported);
    return;
  }
  LifetimeToken alive = lifetime_.token();
  // The library pointer is captured on its own so that the chooser's answer can remove the
  // prepared file even when this model is gone by then.
  SavedModelLibrary* library = services_.library;
  services_.chooseSaveFile(exported.filename().string(),
                           [this, alive, library, exported](std::optional<fs::path> destination) {
                             if (!destination || alive.ended()) {
                               library->exports().removeShareExport(exported);
                               return;
                             }
                             copyExport(exported, *destination);
                           });
}

// The destination holds either its earlier content or the whole export: the bytes go to a
// temporary file beside it that is renamed over it.
void SavedModelDetailModel::copyExport(const fs::path& exported, const fs::path& destination) {
  LifetimeToken alive = lifetime_.token();
  SavedModelLibrary* library = services_.library;
  // Reading and writing happen on the library's runner, and the continuation comes back through
  // uiThread. The empty stop token can never be triggered, so a copy once begun runs to its end
  // even if the screen closes.
  runDetached(
      library->runner(),
      [exported, destination] {
        writeFileAtomically(destination, readFileBytes(exported, maxExportBytes));
      },
      std::stop_token{})
      .then(
          [this, alive, library, exported, destination](DetachedOutcome<void> outcome) {
            // The prepared file is removed first, whether the copy worked or failed and whether or
            // not the model still exists. Only then is the screen's state touched.
            library->exports().removeShareExport(exported);
            if (alive.ended()) return;
            try {
              // get() throws again whatever the copy threw, which leads to the catch below;
              // savedExport_ is therefore set only after a complete copy.
              std::move(outcome).get();
              savedExport_ = destination;
              notify();
              if (services_.showBanner) {
                services_.showBanner(localizedString(
                    "market.detail.savedAs", {destination.filename().string()}, services_.languageCode));
              }
            } catch (...) {
              shareError_ = localizedFailureText(std::current_exception(), services_.languageCode);
              notify();
            }
          },
          services_.uiThread);
}

void SavedModelDetailModel::announceBedrockStandIns() {
  const BlockGrid* blocks = grid();
  if (blocks == nullptr || !services_.showBanner) return;
  std::string list;
  // Joins the pairs into one line: two replaced blocks give "a → b, c → d". An export without
  // replacements leaves the list empty and shows no banner.
  for (const auto& [state, placed] : MinecraftModelTransfer::bedrockExportStandIns(*blocks)) {
    if (!list.empty()) list += ", ";
    list += state.raw() + " \u2192 " + placed.raw();
  }
  if (list.empty()) return;
  services_.showBanner(
      localizedString("saved.export.bedrockStandIns", {list}, services_.languageCode));
}

}  // namespace Tessaria
