// The state beneath a publisher's profile screen, without Qt: the profile as the server last
// returned it, the publisher's models page by page and what the models section shows, the
// viewer's personal block of the publisher (a toggle on another publisher's profile, the list of
// blocked publishers on the viewer's own), and for administrators the account's role, its upload
// suspension and the account interventions with their confirmation and address prompts.
// Requests go through the marketplace store; every answer is applied only while the viewer who
// asked is still signed in and no newer load has started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "core/drafts.hpp"
#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/client/marketplace_user_records.hpp"
#include "marketplace/views/publisher_profile_rules.hpp"

namespace Tessaria {

class PublisherProfileModel {
 public:
  struct Services {
    MarketplaceStore& store;
    // The signed-in user, none when nobody is.
    std::function<std::optional<AppSessionUser>()> viewer;
    std::function<std::string()> languageCode;
    // The profile that came back from a load or a block change, for the list behind the screen.
    std::function<void(const MarketplaceUserProfile&)> onProfileUpdated;
    // After every change of the state below.
    std::function<void()> changed;
  };
  static constexpr std::int64_t pageSize = 20;

  PublisherProfileModel(Services services, MarketplaceUserProfile profile);
  // The screen that draws this state listens here (in place of the services' own `changed`).
  void setChanged(std::function<void()> changed) { services_.changed = std::move(changed); }

  // The screen was shown or the viewer's session changed: the viewer's state starts over and the
  // profile with its first page loads again.
  void reload();
  void loadModels();

  enum class ModelsSection { hidden, loading, error, grid, empty };
  // Hidden while the viewer has blocked the publisher, whatever is loading.
  ModelsSection modelsSection() const;

  bool isOwnProfile() const;
  bool isAdministratorViewing() const;

  // The toggle on another publisher's profile; none when the section is not shown.
  struct BlockToggle {
    std::string titleKey;
    std::string symbol;
    bool enabled = false;
  };
  std::optional<BlockToggle> blockToggle() const;
  // Whether the own profile's list of blocked publishers is shown.
  bool showsBlockedList() const;
  void toggleBlock();
  void setBlocksExpanded(bool expanded);
  void loadBlockedPublishers();
  void unblock(const std::string& publisherID);

  // The next page of models, once the end of the grid comes into view or for the retry button;
  // nothing while another load or a block change runs, or at the end.
  void loadMoreModels();
  bool isLoadingMore() const { return isLoadingMore_; }
  // The failure of the last next page: the models stay and the same page can be asked for again.
  const std::optional<std::string>& loadMoreError() const { return loadMoreError_; }

  // ---- administration: the role ----
  AppUserRole selectedRole() const { return selectedRole_; }
  void selectRole(AppUserRole role);
  // The picker and its save button: never on the own profile.
  bool canChangeRole() const { return !isUpdatingRole_ && !isOwnProfile(); }
  bool canSaveRole() const { return canChangeRole() && selectedRole_ != resolved_.role; }
  void saveRole();
  bool isUpdatingRole() const { return isUpdatingRole_; }
  const std::optional<std::string>& roleUpdateError() const { return roleUpdateError_; }

  // ---- administration: the upload suspension ----
  bool uploadSuspensionIsOn() const { return uploadSuspensionIsOn_; }
  void chooseUploadSuspension(bool suspended);
  bool canSaveUploadSuspension() const;
  void saveUploadSuspension();
  bool isUpdatingSuspension() const { return isUpdatingSuspension_; }
  const std::optional<std::string>& suspensionUpdateError() const { return suspensionUpdateError_; }
  std::string uploadSuspensionStatusText() const;

  // The reason the panel's actions send; typing redraws nothing (the screen updates the
  // buttons' enabling itself).
  const std::string& moderationReason() const { return moderationReason_; }
  void setModerationReason(std::string reason) { moderationReason_ = std::move(reason); }

  // ---- administration: the account interventions ----
  std::vector<AccountActionButton> accountButtons() const { return accountActionButtons(resolved_); }
  bool accountButtonEnabled(std::string_view action) const;
  // A button's press: an address prompt, a confirmation, or the action at once.
  void startAccountAction(const AccountActionButton& button);
  bool ageReview() const { return ageReview_; }
  void setAgeReview(bool on);
  const std::optional<std::string>& runningAccountAction() const { return runningAccountAction_; }
  const std::optional<std::string>& accountActionMessage() const { return accountActionMessage_; }
  const std::optional<std::string>& accountActionError() const { return accountActionError_; }

  // The confirmation shown while an action waits for it.
  const std::optional<std::string>& pendingAccountAction() const { return pendingAccountAction_; }
  const std::string& pendingAccountActionTitle() const { return pendingAccountActionTitle_; }
  void confirmPendingAccountAction();
  // Cancelling the suspension's confirmation also switches the age review off again.
  void cancelPendingAccountAction();

  // The e-mail change and the transfer ask for the address, check its form, and ask for it once
  // more with the trimmed address shown before anything is sent.
  struct AddressPrompt {
    enum class Step { entry, repeat };
    std::string action;
    std::string title;
    Step step = Step::entry;
    // What the entry field starts with: the profile's address for a change, empty for a transfer.
    std::string initialText;
    // The checked, trimmed address the repeat step shows.
    std::string address;
    std::optional<std::string> error;
  };
  const std::optional<AddressPrompt>& addressPrompt() const { return addressPrompt_; }
  void enterAddress(std::string_view typed);
  // The repeated address must be the same once trimmed.
  void repeatAddress(std::string_view typed);
  void cancelAddressPrompt();

  const MarketplaceUserProfile& profile() const { return resolved_; }
  // Whether the profile shown is one the server returned, not only the opener's copy (whose
  // fields of the server's, such as its moderation version, may be missing).
  bool hasServerProfile() const { return hasServerProfile_; }
  // The viewer's own block keeps the publisher's models from them (a note says so).
  bool blockHidesModels() const { return resolved_.viewerHasBlockedPublisher == true && !isOwnProfile(); }
  const std::vector<MarketplaceModel>& models() const { return models_; }
  bool isLoading() const { return isLoading_; }
  bool hasMorePages() const { return hasMorePages_; }
  std::int64_t nextOffset() const { return nextOffset_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& blockError() const { return blockError_; }
  bool isUpdatingBlock() const { return updatingBlock_; }
  bool blocksExpanded() const { return blocksExpanded_; }
  bool loadedBlocks() const { return loadedBlocks_; }
  bool loadingBlocks() const { return loadingBlocks_; }
  const std::optional<std::string>& blockCursor() const { return blockCursor_; }
  const std::vector<BlockedPublisherPage::Publisher>& blockedPublishers() const { return blocked_; }

 private:
  std::optional<std::string> token() const;
  bool sameViewer(const std::optional<std::string>& token) const;
  void updateBlock(bool blocked, std::string publisherID);
  // The profile alone, after the models' answer said the viewer blocked the publisher.
  void loadBlockedProfile(std::uint64_t generation);
  // A profile the server returned for a change or the first page: shown, with the role and the
  // suspension choices following it.
  void adoptProfile(MarketplaceUserProfile profile);
  void sendAccountAction(const std::string& action, const std::string& title,
                         std::optional<std::string> email);
  void notify() const;
  std::string text(const char* key) const;
  std::string languageCode() const;

  Services services_;
  MarketplaceUserProfile input_;
  MarketplaceUserProfile resolved_;
  std::vector<MarketplaceModel> models_;
  std::vector<BlockedPublisherPage::Publisher> blocked_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> blockError_;
  std::optional<std::string> blockCursor_;
  std::optional<std::string> loadMoreError_;
  AppUserRole selectedRole_ = AppUserRole::standard;
  std::optional<std::string> roleUpdateError_;
  std::optional<std::string> suspensionUpdateError_;
  std::string moderationReason_;
  std::optional<std::string> runningAccountAction_;
  std::optional<std::string> accountActionMessage_;
  std::optional<std::string> accountActionError_;
  std::optional<std::string> pendingAccountAction_;
  std::string pendingAccountActionTitle_;
  std::optional<AddressPrompt> addressPrompt_;
  // The administration reason, kept for the profile when the screen goes.
  KeptDraft keptReason_;
  std::uint64_t loadGeneration_ = 0;
  std::int64_t nextOffset_ = 0;
  bool isLoading_ = true;
  bool didLoadInitial_ = false;
  bool hasServerProfile_ = false;
  bool hasMorePages_ = false;
  bool updatingBlock_ = false;
  bool blocksExpanded_ = false;
  bool loadedBlocks_ = false;
  bool loadingBlocks_ = false;
  bool isLoadingMore_ = false;
  bool isUpdatingRole_ = false;
  bool uploadSuspensionIsOn_ = false;
  bool isUpdatingSuspension_ = false;
  bool ageReview_ = false;
  // Answers that arrive after the screen went away find this expired.
  Lifetime lifetime_;
};

// The like badge's spoken label: "1 Like", otherwise the count and " Likes".
std::string likesAccessibilityLabel(std::int64_t likeCount);
// The badge's figure: a plain integer without grouping.
std::string likeCountText(std::int64_t likeCount);

}  // namespace Tessaria
