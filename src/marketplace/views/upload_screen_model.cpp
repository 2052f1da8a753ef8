/*
 * Holds the state behind the sheet that publishes a saved model to the marketplace, with free
 * functions that decide who may upload, word failures and assemble the draft that goes out. The
 * selection drives the rest: changing it resets the captured cover and the consent, restores a
 * kept draft, and makes an earlier check result stop applying. An upload runs from upload()
 * through the payload service to uploadDraft and the upload service, and ends in finishUpload or
 * failUpload. Late answers are told apart by counters for grid loads and checks, and by the
 * session token for uploads. State changes are followed by publish(), while the work outside the
 * sheet goes through the functions in services_.
 */
#include "marketplace/views/upload_screen_model.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/drafts.hpp"
#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

namespace {

// A record's upload form that the sheet closed on unsent, with the cover chosen in it.
constexpr std::string_view uploadDraftKind = "market-upload";
// Travels in the draft's untyped state, so restoreDraft finds it only by asking for exactly this
// type.
struct UploadDraftCover {
  std::optional<std::string> cover;
};

using ClientError = MarketplaceHTTPClient::ClientError;

std::string localized(std::string_view key, std::string_view code,
                      std::vector<FormatArgument> arguments = {}) {
  return localizedString(key, arguments, code);
}

bool suspended(const AppSessionUser& user, SessionTime now) {
  return uploadsSuspendedAt(user.uploadSuspendedUntil, now);
}

// Says that uploads are suspended, and until when where that can be told.
std::string suspensionDescription(const std::optional<SessionTime>& until, SessionTime now, std::string_view code) {
  // No end comes back when there is none to tell, and the text without a date is used then.
  const std::optional<SessionTime> end = toldSuspensionEnd(until, now);
  if (!end) return localized("market.auth.uploadSuspendedDescription", code);
  return localized("market.auth.uploadSuspendedUntilDescription", code, {formattedDate(*end, true, code)});
}

// Turns a failure into text by rethrowing it, so the typed handlers can use the error's own
// description; other exceptions get the localizer's general failure text. It also words the cause
// inside a PublishedButNotSaved.
std::string describe(const std::exception_ptr& failure, std::string_view code) {
  try {
    std::rethrow_exception(failure);
  } catch (const ClientError& error) {
    return error.description(code);
  } catch (const MarketplaceUploadLimits::Violation& violation) {
    return violation.description(code);
  } catch (...) {
    return localizedFailureText(failure, code);
  }
}

// Copies the creation record field by field into the marketplace's own type. A field added to both
// types goes out only when it is copied here as well.
MarketplaceViewCreationState creationState(const SnapshotViewCreation& view) {
  MarketplaceViewCreationState state;
  state.schemaVersion = view.schemaVersion;
  state.createdAt = view.provenance.createdAt;
  state.appVersion = view.provenance.appVersion;
  state.appBuild = view.provenance.appBuild;
  state.platform = view.provenance.platform;
  state.rendererVersion = view.rendererVersion;
  state.materialProfileVersion = view.materialProfileVersion;
  state.coordinateConvention = view.coordinateConvention;
  state.cropCoordinateConvention = view.cropCoordinateConvention;
  state.sourceArchiveSHA256 = view.sourceArchiveSHA256;
  state.materialFingerprintSHA256 = view.materialFingerprintSHA256;
  state.cameraWorldTransform = view.cameraWorldTransform;
  state.projectionTransform = view.projectionTransform;
  state.boundsMin = view.boundsMin;
  state.boundsMax = view.boundsMax;
  state.cropRect = view.cropRect;
  state.fittedImageRect = view.fittedImageRect;
  state.renderSize = view.renderSize;
  state.outputSize = view.outputSize;
  state.fieldOfViewDegrees = view.fieldOfViewDegrees;
  state.zNear = view.zNear;
  state.zFar = view.zFar;
  state.jpegQuality = view.jpegQuality;
  return state;
}

// Maps by name rather than by casting the number, so the two enums may order their values
// differently. The switch has no default label, which lets a compiler that checks for it point out
// an enumerator that is not handled.
MarketplaceArtifactKind artifactKind(ModelExportService::MarketplaceArtifactKind kind) {
  switch (kind) {
    case ModelExportService::MarketplaceArtifactKind::javaDatapack:
      return MarketplaceArtifactKind::javaDatapack;
    case ModelExportService::MarketplaceArtifactKind::bedrockMcPack:
      return MarketplaceArtifactKind::bedrockMcPack;
    case ModelExportService::MarketplaceArtifactKind::bedrockServerPack:
      return MarketplaceArtifactKind::bedrockServerPack;
  }
  // Reached only by a value outside the enumerators above.
  return MarketplaceArtifactKind::javaDatapack;
}

}  // namespace

// Needs a signed-in user, the backend's permission and no running suspension. The time is passed
// in, so a suspension can end between two calls with the same user.
bool accountAllowsUpload(const std::optional<AppSessionUser>& user, SessionTime now) {
  return user && user->backendCanUpload && !suspended(*user, now);
}

// Tests in the same order as uploadGateDescription, so that title and text speak of the same
// obstacle: no user first, then a suspension, then the missing permission.
std::string uploadGateTitle(const std::optional<AppSessionUser>& user, SessionTime now,
                            std::string_view code) {
  if (!user) return localized("market.auth.required", code);
  if (suspended(*user, now)) return localized("market.auth.uploadSuspendedTitle", code);
  return localized("market.auth.permissionRequired", code);
}

std::string uploadGateDescription(const std::optional<AppSessionUser>& user, SessionTime now,
                                  std::string_view code) {
  if (!user) return localized("market.auth.uploadSignInDescription", code);
  if (suspended(*user, now)) return suspensionDescription(user->uploadSuspendedUntil, now, code);
  // A signed-in guest gets the same advice as someone with no session, to sign in; other roles are
  // told that the permission is missing.
  if (user->role != AppUserRole::guest) return localized("market.auth.uploadPermissionDescription", code);
  return localized("market.auth.uploadSignInDescription", code);
}

// Judges by the last extension of the last path component. "models/house.v2.GLTF" gives "gltf" and
// so glb, while "models.v2/house" has no dot in its name and stays unknown, as does "house." with
// its empty extension.
ModelInputKind inputKindForFilename(std::string_view filename) {
  const std::size_t slash = filename.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return ModelInputKind::unknown;
  // The table holds lower-case names and is compared exactly, so the extension must be lowered
  // first.
  const std::string extension = asciiLowercased(name.substr(dot + 1));
  static constexpr std::pair<std::string_view, ModelInputKind> table[] = {
      {"stl", ModelInputKind::stl},       {"glb", ModelInputKind::glb},
      {"gltf", ModelInputKind::glb},      {"usd", ModelInputKind::usd},
      {"usda", ModelInputKind::usd},      {"usdc", ModelInputKind::usd},
      {"usdz", ModelInputKind::usd},      {"ply", ModelInputKind::ply},
      {"off", ModelInputKind::off},       {"amf", ModelInputKind::amf},
      {"x3d", ModelInputKind::x3d},       {"dae", ModelInputKind::dae},
      {"3ds", ModelInputKind::threeDS},   {"blend", ModelInputKind::blend},
      {"abc", ModelInputKind::abc},       {"3mf", ModelInputKind::threeMF},
      {"obj", ModelInputKind::obj},       {"fbx", ModelInputKind::fbx},
      {"fmx", ModelInputKind::fbx},       {"mcfunction", ModelInputKind::mcfunction},
      {"vox", ModelInputKind::vox},       {"nbt", ModelInputKind::javaStructure},
      {"mcstructure", ModelInputKind::bedrockStructure},
  };
  for (const auto& [raw, kind] : table) {
    if (raw == extension) return kind;
  }
  return ModelInputKind::unknown;
}

// The limit is inclusive: 920 gives columns, 919 does not.
bool uploadUsesColumns(double width) { return width >= 920; }

// Takes 40 percent of the width, at least 120 and at most 420 with columns or 300 without. A width
// of 200 gives 80 and is raised to 120, 1000 gives 400, and 900 gives 360 and is cut to 300.
double uploadCoverSide(double width) {
  return std::min(std::max(120.0, 0.4 * width), uploadUsesColumns(width) ? 420.0 : 300.0);
}

// An unknown reason gives none, like an absent one, so the notice leaves out the explanation
// instead of showing a raw code. The returned views point at string literals and stay valid.
std::optional<std::string_view> reviewReasonKey(const std::optional<std::string>& reason) {
  if (!reason) return std::nullopt;
  if (*reason == "image") return "market.upload.notice.image";
  if (*reason == "text") return "market.upload.notice.text";
  if (*reason == "monthly_limit") return "market.upload.notice.limit";
  // These four reasons share one text, that of a review that could not be completed.
  if (*reason == "service_unavailable" || *reason == "inconclusive" ||
      *reason == "invalid_image" || *reason == "missing_images") {
    return "market.upload.notice.incomplete";
  }
  return std::nullopt;
}

ReviewNoticeText reviewNoticeText(const MarketplaceModel& model, std::string_view code) {
  ReviewNoticeText notice;
  notice.title = localized("market.upload.notice.title", code, {model.title});
  // The blank line belongs to the reason: with "text" the message is the reason, an empty line and
  // the next steps, and without a known reason it is the next steps alone.
  if (const auto key = reviewReasonKey(model.uploadReviewReason)) {
    notice.message = localized(*key, code) + "\n\n";
  }
  notice.message += localized("market.upload.notice.next", code);
  return notice;
}

// Builds the title and message for a failed upload. A PublishedButNotSaved is told apart from the
// rest, since the model is already out and only the local save is missing; publishedAlready
// carries that to the caller.
UploadFailureText uploadFailureText(const std::exception_ptr& failure, std::string_view code) {
  UploadFailureText text;
  try {
    std::rethrow_exception(failure);
  } catch (const MarketplaceStore::PublishedButNotSaved& unsaved) {
    text.title = localized("market.upload.publishedNotSaved", code);
    text.message = localized(unsaved.linked() ? "market.upload.coverNotSaved" : "market.upload.linkNotSaved",
                             code, {describe(unsaved.cause(), code)});
    text.publishedAlready = true;
    return text;
  } catch (const ClientError& error) {
    text.title = localized("market.upload.failed", code);
    // The server code is tested before the suspension end, and the error's own description serves
    // only when neither applies.
    if (error.serverCode() == alreadyUploadedCode) {
      text.message = localized("saved.upload.alreadyUploaded", code);
    } else if (const auto& until = error.uploadSuspendedUntil()) {
      text.message = suspensionDescription(until, SessionClock::now(), code);
    } else {
      text.message = error.description(code);
    }
    return text;
  } catch (...) {
  }
  // Reached by failures that neither typed handler took, such as a violated upload limit, which
  // describe words itself.
  text.title = localized("market.upload.failed", code);
  text.message = describe(failure, code);
  return text;
}

// Combines the record's measurements, the trimmed form and the packaged payload. The payload is
// taken by value and its large buffers are moved out, so a caller that is done with its own should
// pass it with std::move.
MarketplaceUploadDraft uploadDraft(const SavedModelRecord& record, const UploadFormValues& form,
                                   UploadPayload payload) {
  MarketplaceUploadDraft draft;
  draft.title = trimWhitespaceAndNewlines(form.title);
  draft.subtitle = record.subtitle;
  draft.description = trimWhitespaceAndNewlines(form.description);
  draft.tags = normalizedTagList(form.tags);
  draft.previewImageData = form.cover;
  // Only the two AI sources are passed on as they are; a record from any other source goes out as
  // a conversion.
  draft.sourceKind = record.source == SavedModelSource::aiSandbox || record.source == SavedModelSource::downloadAI
                         ? record.source
                         : SavedModelSource::conversion;
  // The kind stored in the record wins, and the filename is consulted only when the record has
  // none.
  draft.inputKind = record.inputKind ? *record.inputKind : inputKindForFilename(record.sourceFilename);
  draft.sourceFilename = record.sourceFilename;
  draft.archiveData = std::move(payload.archiveData);
  for (auto& artifact : payload.artifacts) {
    draft.artifacts.push_back({artifactKind(artifact.kind), std::move(artifact.filename),
                               std::move(artifact.data), std::move(artifact.targetVersion),
                               std::move(artifact.generatorVersion)});
  }
  draft.previewMeshData = std::move(payload.previewMeshData);
  for (auto& view : payload.viewImages) {
    draft.viewImages.push_back({std::move(view.id), std::move(view.imageData), creationState(view.creation)});
  }
  draft.totalBlocks = record.totalBlocks;
  draft.blockHeight = record.blockHeight;
  draft.blockWidthCross = record.blockWidthCross;
  draft.blockLength = record.blockLength;
  draft.totalCommands = record.totalCommands;
  draft.usedFillCommands = record.usedFillCommands;
  draft.usedSetblockCommands = record.usedSetblockCommands;
  // The one consent stands for the dedication and for the screening of the images.
  draft.licenseConfirmed = form.licenseConfirmed;
  draft.screeningPermitted = form.licenseConfirmed;
  return draft;
}

UploadScreenModel::UploadScreenModel(Services services, std::optional<RecordID> initialSelectedModelID)
    : services_(std::move(services)), initialSelectedModelID_(initialSelectedModelID) {}

UploadScreenModel::~UploadScreenModel() = default;

std::string UploadScreenModel::text(std::string_view key) const {
  return localized(key, services_.languageCode());
}

bool UploadScreenModel::accountAllowsUpload() const {
  return Tessaria::accountAllowsUpload(services_.currentUser(), services_.now());
}
std::string UploadScreenModel::gateTitle() const {
  return uploadGateTitle(services_.currentUser(), services_.now(), services_.languageCode());
}
std::string UploadScreenModel::gateDescription() const {
  return uploadGateDescription(services_.currentUser(), services_.now(), services_.languageCode());
}

const SavedModelRecord* UploadScreenModel::selectedRecord() const {
  const UploadCandidates& candidates = services_.candidates();
  std::optional<RecordID> key = selectedModelID_;
  if (!key && !candidates.ready.empty()) key = candidates.ready.front().id;
  if (!key) return nullptr;
  const auto found = candidates.byID.find(*key);
  if (found == candidates.byID.end() || !found->second.isUploadCandidate()) return nullptr;
  return &found->second;
}

// Unlike selectedRecord, this also returns a record that cannot be uploaded, and falls back to the
// first unavailable one when none is ready, so the chooser has something to show.
const SavedModelRecord* UploadScreenModel::chooserRecord() const {
  const UploadCandidates& candidates = services_.candidates();
  std::optional<RecordID> key = selectedModelID_;
  if (!key && !candidates.ready.empty()) key = candidates.ready.front().id;
  if (!key && !candidates.unavailable.empty()) key = candidates.unavailable.front().id;
  if (!key) return nullptr;
  const auto found = candidates.byID.find(*key);
  return found == candidates.byID.end() ? nullptr : &found->second;
}

std::string UploadScreenModel::shortUnavailableReason(const SavedModelRecord& record) const {
  return text(record.source == SavedModelSource::marketplace ? "market.upload.downloadedShort"
                                                             : "market.upload.alreadyUploadedShort");
}

void UploadScreenModel::resetSnapshotState() {
  // Makes a running grid load stale. Its callback then returns before touching the loading flag,
  // which is why the flag is cleared here.
  ++snapshotLoadID_;
  isLoadingSnapshotGrid_ = false;
  showSnapshotPicker_ = false;
  customCover_.reset();
  snapshotGrid_.reset();
}

void UploadScreenModel::selectionDidChange() {
  uploadError_.reset();
  resetSnapshotState();
  // The consent was given for the earlier model and does not carry over to the next.
  licenseConfirmed_ = false;
}

// Without an id the selection is cleared. A record that cannot be uploaded gives way to the first
// ready one, and is selected itself, with an empty title, only when none is ready. An id that the
// candidates do not hold leaves the selection and title as they were.
void UploadScreenModel::selectModel(std::optional<RecordID> id) {
  const std::optional<RecordID> before = selectedModelID_;
  resetSnapshotState();
  const UploadCandidates& candidates = services_.candidates();
  if (!id) {
    selectedModelID_.reset();
    title_.clear();
  } else if (const auto found = candidates.byID.find(*id); found != candidates.byID.end()) {
    if (found->second.isUploadCandidate()) {
      selectedModelID_ = id;
      title_ = found->second.title;
    } else if (!candidates.ready.empty()) {
      selectedModelID_ = candidates.ready.front().id;
      title_ = candidates.ready.front().title;
    } else {
      selectedModelID_ = id;
      title_.clear();
    }
  }
  // The reset comes before the draft, because it clears the captured cover that restoreDraft may
  // bring back.
  if (selectedModelID_ != before) {
    selectionDidChange();
    restoreDraft();
  }
  publish();
}

// Does nothing once a model is selected, so a later reload of the library does not override the
// user's choice.
void UploadScreenModel::applyInitialSelection() {
  if (selectedModelID_) return;
  const UploadCandidates& candidates = services_.candidates();
  if (initialSelectedModelID_) {
    // The requested model is looked up among the downloads, so one that cannot be uploaded is
    // still found. The first ready record then takes its place, or the model itself when none is
    // ready. A model that is not found falls through to the first ready record.
    const auto& downloads = services_.downloads();
    const auto found = std::find_if(downloads.begin(), downloads.end(), [&](const SavedModelRecord& record) {
      return record.id == *initialSelectedModelID_;
    });
    if (found != downloads.end()) {
      if (found->isUploadCandidate()) {
        selectModel(initialSelectedModelID_);
      } else {
        selectModel(candidates.ready.empty() ? found->id : candidates.ready.front().id);
      }
      return;
    }
  }
  if (!candidates.ready.empty()) selectModel(candidates.ready.front().id);
}

void UploadScreenModel::libraryDidLoad() {
  // While the library is still loading the selection waits, since the candidates may be
  // incomplete; a later call makes it.
  if (!services_.libraryIsLoading()) applyInitialSelection();
  publish();
}

void UploadScreenModel::setTitle(std::string title) {
  title_ = std::move(title);
  publish();
}
void UploadScreenModel::setDescription(std::string description) {
  description_ = std::move(description);
  publish();
}
void UploadScreenModel::setTagInput(std::string text) {
  tagInput_ = std::move(text);
  publish();
}
std::vector<std::string> UploadScreenModel::suggestions() const {
  return tagSuggestions(tagInput_, selectedTags_, services_.knownTags());
}
void UploadScreenModel::addTypedTag() {
  Tessaria::addTypedTag(tagInput_, selectedTags_, services_.knownTags());
  publish();
}
void UploadScreenModel::useSuggestedTag(const std::string& tag) {
  Tessaria::useSuggestedTag(tag, tagInput_, selectedTags_);
  publish();
}
void UploadScreenModel::removeTag(const std::string& tag) {
  Tessaria::removeTag(tag, selectedTags_);
  publish();
}
void UploadScreenModel::setLicenseConfirmed(bool confirmed) {
  licenseConfirmed_ = confirmed;
  publish();
}

// The key changes with each new cover: when the generation goes from 2 to 3, "upload-cover-2"
// becomes "upload-cover-3", and an image cached under the old key is not shown for the new cover.
std::string UploadScreenModel::coverCacheKey() const {
  return "upload-cover-" + std::to_string(coverGeneration_);
}

bool UploadScreenModel::canCaptureCover() const {
  return selectedRecord() != nullptr && !isUploading_ && !isLoadingSnapshotGrid_;
}

void UploadScreenModel::openSnapshotPicker() {
  if (isLoadingSnapshotGrid_) return;
  const SavedModelRecord* record = selectedRecord();
  if (record == nullptr) return;
  // A loaded grid is kept until the selection state is reset, so reopening the picker for the same
  // model needs no second load.
  if (snapshotGrid_) {
    showSnapshotPicker_ = true;
    publish();
    return;
  }
  const std::uint64_t loadID = ++snapshotLoadID_;
  isLoadingSnapshotGrid_ = true;
  uploadError_.reset();
  publish();
  services_.loadGrid(*record, lifetime_.guard([this, loadID, id = record->id](auto result) {
    // Drops the answer of a superseded load. If load 4 is running and a reset raises the counter
    // to 5, the grid of load 4 must not open the picker for another model.
    if (snapshotLoadID_ != loadID) return;
    const SavedModelRecord* current = selectedRecord();
    if (current == nullptr || current->id != id) return;
    isLoadingSnapshotGrid_ = false;
    if (auto* grid = std::get_if<std::shared_ptr<const BlockGrid>>(&result)) {
      snapshotGrid_ = std::move(*grid);
      showSnapshotPicker_ = true;
    } else {
      uploadError_ = text("market.detail.previewError");
    }
    publish();
  }));
}

void UploadScreenModel::closeSnapshotPicker() {
  showSnapshotPicker_ = false;
  publish();
}

void UploadScreenModel::acceptCapturedCover(std::string imageData) {
  // The consent covers the screening of this very cover: a new one must be confirmed again.
  licenseConfirmed_ = false;
  customCover_ = std::move(imageData);
  ++coverGeneration_;
  showSnapshotPicker_ = false;
  publish();
}

namespace {

// Includes the preview image path, so a record whose image moves to another path counts as
// unchecked and is checked again.
std::string checkKey(const SavedModelRecord& record) {
  return record.id.text() + "\n" + record.previewImagePath;
}

}  // namespace

// Answers for any candidate whose check failed earlier, not only the selected one, and so gives a
// short general text instead of the failure's own message.
std::optional<std::string> UploadScreenModel::knownCheckFailure(const SavedModelRecord& record) const {
  if (!record.isUploadCandidate() || !failedCheckKeys_.contains(checkKey(record))) return std::nullopt;
  return text("market.upload.cannotPublishShort");
}

// Starts the check and the loading of the stored cover for the selected record. It can be called
// repeatedly: as long as the key is unchanged it returns at once. No selection has the empty key,
// which clears the earlier result.
void UploadScreenModel::checkSelection() {
  const SavedModelRecord* record = selectedRecord();
  const std::string key = record ? checkKey(*record) : std::string();
  if (key == checkedKey_) return;
  // Set before the services are called, so a further call while the check is running does not
  // start it again.
  checkedKey_ = key;
  checkFailure_.reset();
  storedCover_.reset();
  // Both callbacks carry this number and drop their answer when a newer check has begun, so a slow
  // answer for one record cannot be shown for another.
  const std::uint64_t run = ++checkRun_;
  check_ = record ? UploadCheck::checking : UploadCheck::none;
  if (record == nullptr) return;
  if (services_.loadStoredCover) {
    services_.loadStoredCover(*record, lifetime_.guard([this, run](std::variant<std::string, std::exception_ptr> cover) {
      if (run != checkRun_) return;
      auto* bytes = std::get_if<std::string>(&cover);
      // A failed load leaves an empty string, which differs from the unset value that means no
      // answer has come yet.
      storedCover_ = bytes ? std::move(*bytes) : std::string();
      publish();
    }));
  }
  if (!services_.checkUpload) return;
  services_.checkUpload(*record, lifetime_.guard([this, run, key](std::variant<std::monostate, std::exception_ptr> result) {
    if (run != checkRun_) return;
    // Passing is assumed first and replaced below when the result holds a failure. The key leaves
    // the failed set as well, so a record that passes now loses its earlier mark.
    check_ = UploadCheck::passed;
    failedCheckKeys_.erase(key);
    if (const auto* failure = std::get_if<std::exception_ptr>(&result)) {
      bool cancelled = false;
      try {
        std::rethrow_exception(*failure);
      } catch (const CancellationError&) {
        cancelled = true;
      } catch (...) {
      }
      if (cancelled) {
        // A record changed under the check: the upload itself tells.
        check_ = UploadCheck::none;
      } else {
        check_ = UploadCheck::failed;
        checkFailure_ = uploadFailureText(*failure, services_.languageCode()).message;
        failedCheckKeys_.insert(key);
      }
    }
    publish();
  }));
}

// Compares the key again, because the selection or the record's image path may have changed since
// the last checkSelection; a result for another key counts as no check.
UploadScreenModel::UploadCheck UploadScreenModel::uploadCheck() const {
  const SavedModelRecord* record = selectedRecord();
  if (record == nullptr || checkKey(*record) != checkedKey_) return UploadCheck::none;
  return check_;
}

// An error from the user's own action goes before the check's failure, which shows again once
// uploadError_ is cleared.
std::optional<std::string> UploadScreenModel::errorLine() const {
  if (uploadError_) return uploadError_;
  if (uploadCheck() == UploadCheck::failed) return checkFailure_;
  return std::nullopt;
}

// Only a running or failed check blocks the button. With no check result the upload is allowed,
// and the upload itself reports any trouble.
bool UploadScreenModel::canUpload() const {
  const UploadCheck check = uploadCheck();
  return accountAllowsUpload() && !isUploading_ && selectedRecord() != nullptr &&
         check != UploadCheck::checking && check != UploadCheck::failed && licenseConfirmed_ &&
         !trimWhitespaceAndNewlines(title_).empty();
}

// Compares the session token and not the user, so signing out and in again with a new token counts
// as another session.
bool UploadScreenModel::sameSession(const std::string& token) const {
  const auto user = services_.currentUser();
  return user && user->sessionToken == token;
}

// Repeats the conditions of canUpload, because the state may have changed since the button was
// drawn, and gives a message for a failed check, the account and the consent. It then prepares the
// package, builds the draft and sends it.
void UploadScreenModel::upload() {
  if (isUploading_) return;
  const SavedModelRecord* chosen = selectedRecord();
  if (chosen == nullptr) return;
  const std::string code = services_.languageCode();
  if (uploadCheck() == UploadCheck::checking) return;
  if (uploadCheck() == UploadCheck::failed) {
    uploadError_ = checkFailure_;
    publish();
    return;
  }
  const auto user = services_.currentUser();
  if (!Tessaria::accountAllowsUpload(user, services_.now())) {
    uploadError_ = user ? gateDescription() : ClientError(ClientError::Kind::missingSession).description(code);
    publish();
    return;
  }
  if (trimWhitespaceAndNewlines(title_).empty()) return;
  if (!licenseConfirmed_) {
    uploadError_ = text("market.upload.licenseConfirmationRequired");
    publish();
    return;
  }
  // Token and user are kept beyond this call, because retryLocalSave needs them after the upload
  // has ended.
  uploadToken_ = user->sessionToken;
  uploadUserID_ = user->userID;
  resumedSubmission_.reset();
  completedResume_ = false;
  unsaved_.reset();
  isUploading_ = true;
  uploadError_.reset();
  publish();

  // Record and form are copied, so edits or library changes during packaging do not alter what
  // goes out.
  const SavedModelRecord record = *chosen;
  UploadFormValues form{title_, description_, selectedTags_, customCover_.value_or(std::string()),
                        licenseConfirmed_};
  // Decides whether the payload service is asked for the stored cover, and later whether that
  // cover fills the form. Both uses must agree, or the draft would go out with the wrong cover or
  // none.
  const bool customCover = customCover_.has_value();
  const std::string token = uploadToken_;
  LifetimeToken alive = lifetime_.token();
  services_.preparePayload(record, trimWhitespaceAndNewlines(title_), !customCover,
                           [=, this](auto prepared) mutable {
    // This callback is not wrapped by the guard, so it must test the token before it touches any
    // member.
    if (alive.ended()) return;
    if (auto* failure = std::get_if<std::exception_ptr>(&prepared)) {
      failUpload(*failure);
      return;
    }
    MarketplaceUploadDraft draft;
    // Building the draft may throw; the exception is turned into a failed upload here, so that
    // isUploading_ does not stay set.
    try {
      UploadPayload payload = std::get<UploadPayload>(std::move(prepared));
      if (!customCover) form.cover = std::move(payload.storedCover);
      draft = uploadDraft(record, form, std::move(payload));
    } catch (...) {
      failUpload(std::current_exception());
      return;
    }
    // The package took a while: the same account must still be signed in.
    if (!sameSession(token)) {
      failUpload(std::make_exception_ptr(CancellationError()));
      return;
    }
    // Derived from the record alone, so a repeated upload of the same record goes out under the
    // same id.
    std::string uploadID = asciiLowercased(record.id.text());
    services_.upload(
        std::move(draft), std::move(uploadID), record.id, uploadUserID_, token,
        [this, alive, token](const MarketplaceModel& model) {
          if (!alive.ended()) applyResumedSubmission(model, token);
        },
        lifetime_.guard([this, token, id = record.id](std::variant<MarketplaceModel, std::exception_ptr> result) {
          if (auto* model = std::get_if<MarketplaceModel>(&result)) {
            finishUpload(*model, id, token);
            return;
          }
          const auto& failure = std::get<std::exception_ptr>(result);
          try {
            std::rethrow_exception(failure);
          } catch (const MarketplaceStore::PublishedButNotSaved& unsaved) {
            // Keeps the published model with its record, so that retryLocalSave can repeat just
            // the saving. Control then still reaches failUpload below, which shows the failure.
            unsaved_.emplace(unsaved.model(), id);
          } catch (const ClientError& error) {
            if (error.serverCode() == MarketplaceHTTPClient::uploadSuspendedCode && services_.uploadsSuspended) {
              // This path leaves without failUpload, so it must end the uploading state itself
              // before handing the suspension over.
              isUploading_ = false;
              publish();
              services_.uploadsSuspended(error.uploadSuspendedUntil(), token);
              return;
            }
          } catch (...) {
          }
          failUpload(failure);
        }));
  });
}

// Replaces the form with the submission that is being resumed, so the sheet shows what is really
// going out. Nothing is taken over once the session has changed.
void UploadScreenModel::applyResumedSubmission(const MarketplaceModel& model, const std::string& token) {
  if (!sameSession(token)) return;
  resumedSubmission_ = model;
  title_ = model.title;
  description_ = model.description;
  selectedTags_ = TagSelection(model.tags.begin(), model.tags.end());
  tagInput_.clear();
  if (model.previewImageData.empty()) {
    customCover_.reset();
  } else {
    customCover_ = model.previewImageData;
  }
  ++coverGeneration_;
  publish();
}

// Ends a successful upload, and also a local save that succeeded on retry. If the session has
// changed, only the uploading state ends: the draft stays and nobody is told of the model.
void UploadScreenModel::finishUpload(const MarketplaceModel& model, const RecordID& record,
                                     const std::string& token) {
  isUploading_ = false;
  if (!sameSession(token)) {
    publish();
    return;
  }
  if (resumedSubmission_) {
    resumedSubmission_ = model;
    completedResume_ = true;
  }
  // What went out is no draft: the sheet keeps none of it when it closes.
  Drafts::ofRun().discard(uploadDraftKind, record.text());
  sent_ = true;
  // Whatever shows next, the screen behind the sheet turns to the model that went out.
  if (services_.published) services_.published(record, model);
  // A quarantined model keeps the sheet open for the review notice; closeReviewNotice dismisses it
  // later.
  if (model.moderationStatus == MarketplaceModerationStatus::quarantined) {
    modelAwaitingReview_ = model;
    publish();
    return;
  }
  publish();
  // A resumed upload stays on screen as completed until closeCompletedResume, since the form
  // showed the earlier submission and not the user's input.
  if (!completedResume_ && services_.dismiss) services_.dismiss();
}

// The failure is stored twice: failure_ feeds the dialog and is cleared by dismissFailure, while
// uploadError_ remains as the line in the form.
void UploadScreenModel::failUpload(const std::exception_ptr& failure) {
  const UploadFailureText described = uploadFailureText(failure, services_.languageCode());
  uploadError_ = described.message;
  failure_ = described;
  isUploading_ = false;
  publish();
}

void UploadScreenModel::dismissFailure() {
  failure_.reset();
  publish();
}

void UploadScreenModel::retryLocalSave() {
  failure_.reset();
  if (!unsaved_) {
    publish();
    return;
  }
  // Copies the pair, because unsaved_ is reset before finishUpload uses both parts. When saving
  // fails, unsaved_ is left in place and the retry can be repeated.
  const auto [model, record] = *unsaved_;
  try {
    services_.saveLocally(model, record, uploadUserID_);
  } catch (...) {
    failUpload(std::current_exception());
    return;
  }
  unsaved_.reset();
  uploadError_.reset();
  finishUpload(model, record, uploadToken_);
}

// The order matters, because several conditions can hold at once. A resumed upload that ends in
// quarantine has both a model awaiting review and a completed resume, and the review comes first.
UploadPhase UploadScreenModel::phase() const {
  if (isUploading_) return resumedSubmission_ ? UploadPhase::uploadingResumed : UploadPhase::uploading;
  if (failure_) return UploadPhase::failed;
  if (modelAwaitingReview_) return UploadPhase::awaitingReview;
  if (completedResume_ && resumedSubmission_) return UploadPhase::resumeCompleted;
  return UploadPhase::idle;
}

std::optional<ReviewNoticeText> UploadScreenModel::reviewNotice() const {
  if (!modelAwaitingReview_) return std::nullopt;
  return reviewNoticeText(*modelAwaitingReview_, services_.languageCode());
}

void UploadScreenModel::closeReviewNotice() {
  modelAwaitingReview_.reset();
  publish();
  if (services_.dismiss) services_.dismiss();
}

void UploadScreenModel::closeCompletedResume() {
  if (services_.dismiss) services_.dismiss();
}

void UploadScreenModel::close() {
  if (isUploading_) return;
  if (services_.dismiss) services_.dismiss();
}

void UploadScreenModel::cancel() {
  if (isUploading_) return;
  // Discarding is not enough: the flag below makes keepDraft do nothing while the sheet closes, or
  // the discarded input could be stored again.
  if (selectedModelID_) Drafts::ofRun().discard(uploadDraftKind, selectedModelID_->text());
  cancelling_ = true;
  close();
  cancelling_ = false;
}

void UploadScreenModel::keepDraft() {
  if (cancelling_ || sent_ || isUploading_ || !selectedModelID_) return;
  Draft draft;
  const SavedModelRecord* record = selectedRecord();
  // The record's own title is no typed text.
  if (record == nullptr || record->title != title_) draft.texts["title"] = title_;
  draft.texts["description"] = description_;
  draft.texts["tag"] = tagInput_;
  draft.lists["tags"] = std::vector<std::string>(selectedTags_.begin(), selectedTags_.end());
  if (customCover_) draft.state = UploadDraftCover{customCover_};
  Drafts::ofRun().keep(uploadDraftKind, selectedModelID_->text(), std::move(draft));
}

// Puts a kept draft over the form. Description and tag input are replaced even by empty text, but
// an empty title is skipped: keepDraft leaves out a title equal to the record's, and the one set
// by selectModel then stays.
void UploadScreenModel::restoreDraft() {
  if (!selectedModelID_) return;
  const Draft* draft = Drafts::ofRun().find(uploadDraftKind, selectedModelID_->text());
  if (draft == nullptr) return;
  if (std::string title = draft->text("title"); !title.empty()) title_ = std::move(title);
  description_ = draft->text("description");
  tagInput_ = draft->text("tag");
  if (const auto tags = draft->lists.find("tags"); tags != draft->lists.end()) {
    selectedTags_ = TagSelection(tags->second.begin(), tags->second.end());
  }
  // The pointer form of any_cast gives null when the draft holds no cover, instead of throwing.
  if (const auto* cover = std::any_cast<UploadDraftCover>(&draft->state)) {
    customCover_ = cover->cover;
    ++coverGeneration_;
  }
}

}  // namespace Tessaria
