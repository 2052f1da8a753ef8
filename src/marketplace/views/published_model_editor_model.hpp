// What the published-model editor decides, without widgets: the content lock while a model is in
// review, the changed texts, tags and cover, when saving is allowed and what a save sends, the
// outcome of a save (closed, the review notice, the lock found by a refusal, the error line),
// deletion, and the discovery boost of administrators with its status text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/session_user.hpp"
#include "core/change_notifier.hpp"
#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/marketplace_tag_rules.hpp"
#include "marketplace/views/upload_screen_model.hpp"

namespace Tessaria {

// Title, description and cover are locked while the server keeps them: after a save refused for
// review, else by the model's permissions when the server sent its tag right, else while the
// model is not public. Tags and the boost are never locked.
bool isContentLocked(const MarketplaceModel& model, bool reviewLockDetected);

// The boost's choices, in the order of their buttons: stop, 24 hours, 3 days, 7 days.
inline constexpr std::int64_t boostOptions[] = {0, 24, 72, 168};
std::string boostDurationLabel(std::int64_t hours, std::string_view languageCode);
// What the boost panel says: the pending choice, else the running boost's end, else none runs.
std::string boostStatusText(std::optional<std::int64_t> choice, std::optional<SessionTime> boostedUntil,
                            SessionTime now, std::string_view languageCode);

class PublishedModelEditorModel {
 public:
  template <class T>
  using Completion = std::function<void(std::variant<T, std::exception_ptr>)>;
  // An absent value leaves that part of the model as it is.
  struct Changes {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> cover;
    bool screeningConfirmed = false;
    std::optional<std::int64_t> boostDurationHours;
    bool operator==(const Changes&) const = default;
  };
  struct Services {
    // The caller's save (the store's update with the signed-in user's token).
    std::function<void(Changes, Completion<MarketplaceModel>)> save;
    // Deletes the model: true when it is gone. None: the editor offers no deletion.
    std::function<void(std::function<void(bool)>)> remove;
    std::function<std::vector<std::string>()> knownTags;
    std::function<std::string()> languageCode;
    std::function<SessionTime()> now;
    std::function<void()> dismiss;
  };
  struct Options {
    bool canDelete = false;
    bool canManageBoosts = false;
    bool hasSnapshotMesh = false;
  };

  // `reviewLockDetected` is the caller's flag: set here when a save finds the lock, cleared by
  // the caller after a successful save; it must outlive the editor.
  PublishedModelEditorModel(MarketplaceModel model, bool& reviewLockDetected, Options options,
                            Services services);

  ChangeNotifier& changes() { return changes_; }
  const MarketplaceModel& model() const { return model_; }
  const Options& options() const { return options_; }

  bool isContentLocked() const;
  bool reviewLockDetected() const { return reviewLockDetected_; }
  // The lock notice's key, none while unlocked.
  std::optional<std::string_view> lockNoticeKey() const;

  // Texts: what the fields show (the stored texts while locked).
  std::string shownTitle() const;
  std::string shownDescription() const;
  void setTitle(std::string title);
  void setDescription(std::string description);
  std::optional<std::string> changedTitle() const;
  std::optional<std::string> changedDescription() const;
  // The title the action bar shows.
  std::string displayTitle() const;

  // Tags.
  const TagSelection& selectedTags() const { return selectedTags_; }
  const std::string& tagInput() const { return tagInput_; }
  void setTagInput(std::string text);
  std::vector<std::string> suggestions() const;
  void addTypedTag();
  void useSuggestedTag(const std::string& tag);
  // A wrong tag can be taken away again, not only new ones added.
  void removeTag(const std::string& tag);
  std::optional<std::vector<std::string>> changedTags() const;

  // Cover.
  bool canCaptureCover() const;
  // The new cover while it can be sent, else none (the online cover shows).
  std::optional<std::string> shownCover() const;
  std::string coverCacheKey() const;
  void acceptCapturedCover(std::string imageData);
  bool showsScreeningCheckbox() const;
  bool coverScreeningConfirmed() const { return coverScreeningConfirmed_; }
  void setCoverScreeningConfirmed(bool confirmed);
  bool showSnapshotPicker() const { return showSnapshotPicker_; }
  void setShowSnapshotPicker(bool show);

  // Boost.
  const std::optional<std::int64_t>& boostDurationHours() const { return boostDurationHours_; }
  void chooseBoost(std::int64_t hours);
  std::string boostStatus() const;

  // Saving and deleting.
  bool canSave() const;
  // What the save button sends now.
  Changes pendingChanges() const;
  void saveChanges();
  // A save sent and not answered yet: the editor shows it in flight and takes its outcome
  // through the completion returned (a save that an editor built again in another language or
  // scheme took over from the one that sent it).
  Completion<MarketplaceModel> saveInFlight();
  bool isSaving() const { return isSaving_; }
  bool isDeleting() const { return isDeleting_; }
  const std::optional<std::string>& saveError() const { return saveError_; }
  const std::optional<MarketplaceModel>& modelAwaitingReview() const { return modelAwaitingReview_; }
  std::optional<ReviewNoticeText> reviewNotice() const;
  void closeReviewNotice();
  void deletePublishedModel();
  // The tags, cover, screening and boost chosen in the editor this one replaces (another
  // language or scheme); its texts come back through their fields.
  void restoreChoices(const Changes& changes, std::string tagInput);

 private:
  std::string text(std::string_view key) const;
  void publish() { changes_.notify(); }

  MarketplaceModel model_;
  bool& reviewLockDetected_;
  Options options_;
  Services services_;
  ChangeNotifier changes_;
  Lifetime lifetime_;

  std::string title_;
  std::string description_;
  TagSelection selectedTags_;
  std::string tagInput_;
  std::optional<std::string> customCover_;
  std::uint64_t coverGeneration_ = 0;
  bool coverScreeningConfirmed_ = false;
  std::optional<std::int64_t> boostDurationHours_;
  bool showSnapshotPicker_ = false;
  bool isSaving_ = false;
  bool isDeleting_ = false;
  std::optional<MarketplaceModel> modelAwaitingReview_;
  std::optional<std::string> saveError_;
};

}  // namespace Tessaria
