/*
 * Keeps the edits of one published model as drafts beside the stored copy and sends only what
 * differs. Setters change a draft and notify listeners; the changed-value methods compare drafts
 * with the stored model, and both the save permission and the request are built from them. The
 * content lock is worked out on each call from the model and the caller's flag, so setting that
 * flag hides the title, description and cover drafts without erasing them. Saving and deleting
 * raise a flag, hand a completion to a service, and lower the flag when the answer arrives.
 */
#include "marketplace/views/published_model_editor_model.hpp"

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;

}  // namespace

bool isContentLocked(const MarketplaceModel& model, bool reviewLockDetected) {
  if (reviewLockDetected) return true;
  // Only the presence of the tag right matters here, not its value: once it was sent, canEdit
  // decides. A listed model without it stays open even when canEdit is false.
  if (model.permissions.canEditTags.has_value()) return !model.permissions.canEdit;
  return model.moderationStatus != MarketplaceModerationStatus::listed;
}

std::string boostDurationLabel(std::int64_t hours, std::string_view code) {
  const char* key = hours == 168 ? "market.edit.boost.7d"
                    : hours == 72 ? "market.edit.boost.3d"
                    : hours == 24 ? "market.edit.boost.24h"
                                  : "market.edit.boost.stop";
  return localizedString(key, {}, code);
}

std::string boostStatusText(std::optional<std::int64_t> choice, std::optional<SessionTime> boostedUntil,
                            SessionTime now, std::string_view code) {
  // A choice of 0 means stop the boost and is not the same as no choice, so presence and value are
  // tested apart. A pending choice also hides a boost that is still running.
  if (choice && *choice != 0) {
    return localizedString("market.edit.boost.pending", {boostDurationLabel(*choice, code)}, code);
  }
  if (choice) return localizedString("market.edit.boost.pendingStop", {}, code);
  // A boost that ends exactly now counts as over.
  if (boostedUntil && *boostedUntil > now) {
    return localizedString("market.edit.boost.activeUntil", {formattedDate(*boostedUntil, true, code)}, code);
  }
  return localizedString("market.edit.boost.inactive", {}, code);
}

// The drafts are copied from model_ and not from the moved-from parameter, which relies on model_
// being declared before them in the class.
PublishedModelEditorModel::PublishedModelEditorModel(MarketplaceModel model, bool& reviewLockDetected,
                                                     Options options, Services services)
    : model_(std::move(model)),
      reviewLockDetected_(reviewLockDetected),
      options_(options),
      services_(std::move(services)),
      title_(model_.title),
      description_(model_.description),
      selectedTags_(model_.tags.begin(), model_.tags.end()) {}

std::string PublishedModelEditorModel::text(std::string_view key) const {
  return localizedString(key, {}, services_.languageCode());
}

bool PublishedModelEditorModel::isContentLocked() const {
  return Tessaria::isContentLocked(model_, reviewLockDetected_);
}

std::optional<std::string_view> PublishedModelEditorModel::lockNoticeKey() const {
  if (!isContentLocked()) return std::nullopt;
  // Both notices mean locked; the flag tells a lock met during a save from one known from the
  // model.
  return reviewLockDetected_ ? "market.edit.lockedDuringSave" : "market.edit.contentLocked";
}

std::string PublishedModelEditorModel::shownTitle() const {
  // The draft stays in title_ while locked, so it shows again if the lock is lifted.
  return isContentLocked() ? model_.title : title_;
}
std::string PublishedModelEditorModel::shownDescription() const {
  return isContentLocked() ? model_.description : description_;
}
void PublishedModelEditorModel::setTitle(std::string title) {
  title_ = std::move(title);
  publish();
}
void PublishedModelEditorModel::setDescription(std::string description) {
  description_ = std::move(description);
  publish();
}

// Nullopt means nothing to send, while an empty string means the field was blanked. With "Castle"
// stored, a draft of "  Castle " trims to the same text and gives nullopt.
std::optional<std::string> PublishedModelEditorModel::changedTitle() const {
  if (isContentLocked()) return std::nullopt;
  std::string trimmed = trimWhitespaceAndNewlines(title_);
  if (trimmed == model_.title) return std::nullopt;
  return trimmed;
}

std::optional<std::string> PublishedModelEditorModel::changedDescription() const {
  if (isContentLocked()) return std::nullopt;
  std::string trimmed = trimWhitespaceAndNewlines(description_);
  if (trimmed == model_.description) return std::nullopt;
  return trimmed;
}

std::string PublishedModelEditorModel::displayTitle() const {
  const std::string trimmed = trimWhitespaceAndNewlines(title_);
  // A blank draft falls back to the stored title, so the action bar does not go empty while the
  // user retypes.
  return !isContentLocked() && !trimmed.empty() ? trimmed : model_.title;
}

void PublishedModelEditorModel::setTagInput(std::string text) {
  tagInput_ = std::move(text);
  publish();
}
std::vector<std::string> PublishedModelEditorModel::suggestions() const {
  return tagSuggestions(tagInput_, selectedTags_, services_.knownTags());
}
void PublishedModelEditorModel::addTypedTag() {
  // The qualified name is needed because the member of the same name hides the free function. Both
  // the field and the selection are passed by reference and may change.
  Tessaria::addTypedTag(tagInput_, selectedTags_, services_.knownTags());
  publish();
}
void PublishedModelEditorModel::useSuggestedTag(const std::string& tag) {
  Tessaria::useSuggestedTag(tag, tagInput_, selectedTags_);
  publish();
}
void PublishedModelEditorModel::removeTag(const std::string& tag) {
  Tessaria::removeTag(tag, selectedTags_);
  publish();
}
std::optional<std::vector<std::string>> PublishedModelEditorModel::changedTags() const {
  // The content lock is left out on purpose of the rule that tags can still be saved during a
  // review.
  return Tessaria::changedTags(selectedTags_, model_.tags);
}

bool PublishedModelEditorModel::canCaptureCover() const {
  return !isContentLocked() && !isSaving_ && options_.hasSnapshotMesh;
}

std::optional<std::string> PublishedModelEditorModel::shownCover() const {
  if (isContentLocked()) return std::nullopt;
  return customCover_;
}

std::string PublishedModelEditorModel::coverCacheKey() const {
  // A new key for every capture: the image cache never shows the cover before it.
  return "editor-" + model_.id + "-" + std::to_string(coverGeneration_);
}

void PublishedModelEditorModel::acceptCapturedCover(std::string imageData) {
  // The picker closes even when a lock arrived while it was open; in that case the captured image
  // is dropped.
  showSnapshotPicker_ = false;
  if (isContentLocked()) {
    publish();
    return;
  }
  // The tick belongs to one image, so a new capture has to be confirmed again.
  coverScreeningConfirmed_ = false;
  customCover_ = std::move(imageData);
  ++coverGeneration_;
  publish();
}

bool PublishedModelEditorModel::showsScreeningCheckbox() const {
  return !isContentLocked() && customCover_.has_value();
}
void PublishedModelEditorModel::setCoverScreeningConfirmed(bool confirmed) {
  coverScreeningConfirmed_ = confirmed;
  publish();
}
void PublishedModelEditorModel::setShowSnapshotPicker(bool show) {
  // Closing works at any time; opening is refused while locked, while saving or without a mesh.
  showSnapshotPicker_ = show && canCaptureCover();
  publish();
}

void PublishedModelEditorModel::restoreChoices(const Changes& changes, std::string tagInput) {
  // An absent value means unchanged, so the tags the constructor loaded from the model stand.
  if (changes.tags) selectedTags_ = TagSelection(changes.tags->begin(), changes.tags->end());
  if (changes.cover && !isContentLocked()) {
    customCover_ = *changes.cover;
    ++coverGeneration_;
  }
  coverScreeningConfirmed_ = changes.screeningConfirmed;
  if (changes.boostDurationHours) boostDurationHours_ = changes.boostDurationHours;
  tagInput_ = std::move(tagInput);
  publish();
}

void PublishedModelEditorModel::chooseBoost(std::int64_t hours) {
  // Frozen during a save, so the choice shown is still the one that was sent if the save fails.
  if (isSaving_) return;
  boostDurationHours_ = hours;
  publish();
}

std::string PublishedModelEditorModel::boostStatus() const {
  return boostStatusText(boostDurationHours_, model_.boostedUntil, services_.now(), services_.languageCode());
}

bool PublishedModelEditorModel::canSave() const {
  if (isSaving_ || isDeleting_) return false;
  const auto title = changedTitle();
  // A title emptied or reduced to spaces would wipe the published one.
  if (title && title->empty()) return false;
  const bool coverPending = !isContentLocked() && customCover_.has_value();
  // An unconfirmed cover blocks the whole save, even when other changes are ready.
  if (coverPending && !coverScreeningConfirmed_) return false;
  // The optionals are tested for presence, so an emptied description, an empty tag list and a
  // boost choice of 0 all count as changes. A boost choice counts only with the right to manage
  // boosts.
  return title || changedDescription() || coverPending || changedTags() ||
         (options_.canManageBoosts && boostDurationHours_);
}

PublishedModelEditorModel::Changes PublishedModelEditorModel::pendingChanges() const {
  Changes changes;
  changes.title = changedTitle();
  changes.description = changedDescription();
  changes.tags = changedTags();
  if (!isContentLocked()) changes.cover = customCover_;
  // A tick without a cover to send is reported as false.
  changes.screeningConfirmed = changes.cover ? coverScreeningConfirmed_ : false;
  if (options_.canManageBoosts) changes.boostDurationHours = boostDurationHours_;
  return changes;
}

void PublishedModelEditorModel::saveChanges() {
  if (!canSave()) return;
  Changes changes = pendingChanges();
  // Arguments are evaluated before the call, so isSaving_ is already set even if the service
  // answers at once.
  services_.save(std::move(changes), saveInFlight());
}

PublishedModelEditorModel::Completion<MarketplaceModel> PublishedModelEditorModel::saveInFlight() {
  // The lock is remembered as it was at sending, because the flag may change before the answer
  // comes.
  const bool lockedAtSave = isContentLocked();
  isSaving_ = true;
  saveError_.reset();
  publish();
  return lifetime_.guard([this, lockedAtSave](std::variant<MarketplaceModel, std::exception_ptr> result) {
    isSaving_ = false;
    if (auto* saved = std::get_if<MarketplaceModel>(&result)) {
      // A quarantined answer to an unlocked save means the model is now held, so the notice opens
      // and closing waits for closeReviewNotice. If the lock was already on, this is no news and
      // the editor closes.
      if (!lockedAtSave && saved->moderationStatus == MarketplaceModerationStatus::quarantined) {
        modelAwaitingReview_ = *saved;
        publish();
        return;
      }
      publish();
      // Dismissal comes last, after listeners were told and with no member used afterwards.
      if (services_.dismiss) services_.dismiss();
      return;
    }
    try {
      // Rethrowing is the way to read the type of a stored exception; kinds other than the lock
      // leave the handlers and reach the error line below.
      std::rethrow_exception(std::get<std::exception_ptr>(result));
    } catch (const ClientError& error) {
      if (error.kind() == ClientError::Kind::modelContentLocked) {
        // Review began first: the texts and the cover are set aside, tags and boost stay.
        reviewLockDetected_ = true;
        showSnapshotPicker_ = false;
        publish();
        return;
      }
    } catch (...) {
    }
    // The drafts are untouched, so the same save can be tried again.
    saveError_ = text("market.detail.saveError");
    publish();
  });
}

std::optional<ReviewNoticeText> PublishedModelEditorModel::reviewNotice() const {
  if (!modelAwaitingReview_) return std::nullopt;
  return reviewNoticeText(*modelAwaitingReview_, services_.languageCode());
}

void PublishedModelEditorModel::closeReviewNotice() {
  modelAwaitingReview_.reset();
  publish();
  // This is the dismissal that the held save put off.
  if (services_.dismiss) services_.dismiss();
}

void PublishedModelEditorModel::deletePublishedModel() {
  // Saving checks isDeleting_ in canSave just as this checks isSaving_, so neither button starts
  // its work during the other's. An empty remove function would throw if called.
  if (isSaving_ || isDeleting_ || !services_.remove) return;
  isDeleting_ = true;
  saveError_.reset();
  publish();
  services_.remove(lifetime_.guard([this](bool deleted) {
    isDeleting_ = false;
    // Deletion shares the error line with saving, and the start of either clears it.
    if (!deleted) saveError_ = text("market.detail.deleteError");
    publish();
    if (deleted && services_.dismiss) services_.dismiss();
  }));
}

}  // namespace Tessaria
