/*
 * Holds the state behind a publisher profile and carries out its requests: the models in pages,
 * blocking, role and upload suspension, and the account actions with their confirmation and
 * address steps. A request sets a busy flag and notifies the view; its answer clears the flag,
 * changes the state and notifies again. Answers can arrive late, so loads compare loadGeneration_
 * and the other requests compare the viewer's session token before they touch the state. Profiles
 * from the server mostly enter through adoptProfile, which also resets the role and suspension
 * pickers, and are passed on through onProfileUpdated.
 */
#include "marketplace/views/publisher_profile_model.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

namespace Tessaria {
namespace {

// An exception_ptr can only be examined by throwing it again, so the kind is read in the catch.
// The pointer must not be null. Other exceptions, ClientErrors of another kind included, count as
// not blocked.
bool isPublisherBlocked(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error.kind() == MarketplaceHTTPClient::ClientError::Kind::publisherBlocked;
  } catch (...) {
    return false;
  }
}

// Appends the models whose id is not listed yet, in page order.
void appendNew(std::vector<MarketplaceModel>& models, std::vector<MarketplaceModel> page) {
  // The set grows with the page, so repetitions inside the page are dropped too: with a and b
  // listed, a page of b, c, c adds one c.
  std::unordered_set<std::string> listed;
  for (const auto& model : models) listed.insert(model.id);
  for (auto& model : page)
    if (listed.insert(model.id).second) models.push_back(std::move(model));
}

}  // namespace

// The profile is copied into input_ before it is moved into resolved_, and both pickers start from
// resolved_. Members are initialised in the order of their declaration, so the class has to
// declare them in this order.
PublisherProfileModel::PublisherProfileModel(Services services, MarketplaceUserProfile profile)
    : services_(std::move(services)),
      input_(profile),
      resolved_(std::move(profile)),
      selectedRole_(resolved_.role),
      uploadSuspensionIsOn_(uploadsSuspendedNow(resolved_, SessionClock::now())) {
  // Without an id there is no name to keep a reason under, so the model then starts with no kept
  // reason and registers none.
  if (input_.id.empty()) return;
  // The callback reads moderationReason_ when it is called, so it delivers the reason as it stands
  // then and not as it was here.
  const Draft* kept = keptReason_.name("publisher-profile", input_.id, [this] {
    Draft draft;
    draft.texts["reason"] = moderationReason_;
    return std::optional(std::move(draft));
  });
  if (kept != nullptr) moderationReason_ = kept->text("reason");
}

// Sets both pickers to the server's state and so drops choices not saved yet. A caller that wants
// to keep one has to put it back afterwards, as saveRole does with the suspension.
void PublisherProfileModel::adoptProfile(MarketplaceUserProfile profile) {
  resolved_ = std::move(profile);
  hasServerProfile_ = true;
  selectedRole_ = resolved_.role;
  uploadSuspensionIsOn_ = uploadsSuspendedNow(resolved_, SessionClock::now());
}

std::string PublisherProfileModel::languageCode() const {
  return services_.languageCode ? services_.languageCode() : "en";
}

std::string PublisherProfileModel::text(const char* key) const { return localizedString(key, {}, languageCode()); }

void PublisherProfileModel::notify() const {
  if (services_.changed) services_.changed();
}

// Asks for the viewer anew on each call, since the viewer can change between a request and its
// answer.
std::optional<std::string> PublisherProfileModel::token() const {
  const auto viewer = services_.viewer();
  if (!viewer) return std::nullopt;
  return viewer->sessionToken;
}

// False when there is no viewer now or none when the request went out, so two missing tokens do
// not count as the same viewer.
bool PublisherProfileModel::sameViewer(const std::optional<std::string>& asked) const {
  const auto viewer = services_.viewer();
  return viewer && asked && viewer->sessionToken == *asked;
}

bool PublisherProfileModel::isOwnProfile() const {
  const auto viewer = services_.viewer();
  return viewer && resolved_.id == viewer->userID;
}

bool PublisherProfileModel::isAdministratorViewing() const {
  const auto viewer = services_.viewer();
  return viewer && viewer->role == AppUserRole::admin;
}

// Starts over for a new viewer. What depends on the viewer is cleared, while the profile's other
// data, the pickers and the moderation reason stay until the server answers.
void PublisherProfileModel::reload() {
  // A new generation drops whatever the previous viewer's load still brings.
  ++loadGeneration_;
  // Hides the block toggle and the blocked list until the new load has answered.
  didLoadInitial_ = false;
  models_.clear();
  // Unset means not known, which is different from not blocked; blockToggle offers nothing until
  // the value is known.
  resolved_.viewerHasBlockedPublisher.reset();
  blocked_.clear();
  blockCursor_.reset();
  loadedBlocks_ = false;
  blocksExpanded_ = false;
  blockError_.reset();
  loadMoreError_.reset();
  // A confirmation or prompt opened for the previous viewer asks nothing of the new one.
  pendingAccountAction_.reset();
  addressPrompt_.reset();
  loadModels();
}

// Loads the first page and with it the server's profile. It does not raise the generation itself;
// reload does that, so an answer to a request from before a reload no longer matches.
void PublisherProfileModel::loadModels() {
  isLoading_ = true;
  errorMessage_.reset();
  notify();
  const std::uint64_t generation = loadGeneration_;
  services_.store.userModels(
      input_.id, 0, pageSize, token(),
      lifetime_.guard([this, generation](std::variant<MarketplaceHTTPClient::UserModelsPayload, std::exception_ptr> result) {
        if (auto* payload = std::get_if<MarketplaceHTTPClient::UserModelsPayload>(&result)) {
          // Checked before anything is written, so an outdated answer changes neither the profile
          // nor the busy flag of the newer load.
          if (generation != loadGeneration_) return;
          adoptProfile(payload->profile);
          if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
          // Counts what the server delivered, not what appendNew kept, because the server counts
          // its offsets that way: of 20 delivered with one duplicate 19 are listed, and the next
          // page starts at 20.
          nextOffset_ = static_cast<std::int64_t>(payload->page.items.size());
          models_.clear();
          appendNew(models_, std::move(payload->page.items));
          loadMoreError_.reset();
          hasMorePages_ = nextOffset_ < payload->page.total;
          didLoadInitial_ = true;
          isLoading_ = false;
        } else {
          // A superseded load leaves the newer one's state alone.
          if (generation != loadGeneration_) return;
          if (isPublisherBlocked(std::get<std::exception_ptr>(result))) {
            // The server keeps a blocked publisher's models from the viewer: the profile says
            // so, and the toggle offers the unblock. The profile itself is the server's still.
            resolved_.viewerHasBlockedPublisher = true;
            // Counts as loaded although no models came, since blockToggle needs this to offer the
            // unblock.
            didLoadInitial_ = true;
            // isLoading_ stays set until the second request answers, which keeps the toggle
            // disabled. loadBlockedProfile notifies on its own, so this branch returns without
            // doing so.
            loadBlockedProfile(generation);
            return;
          }
          isLoading_ = false;
          errorMessage_ = text("market.user.loadError");
        }
        notify();
      }));
}

// Fetches the profile alone after the models were refused. The generation comes from the first
// request, so a reload between the two also makes this answer outdated.
void PublisherProfileModel::loadBlockedProfile(std::uint64_t generation) {
  notify();
  services_.store.userProfile(
      input_.id, token(),
      lifetime_.guard([this, generation](std::variant<MarketplaceUserProfile, std::exception_ptr> result) {
        if (generation != loadGeneration_) return;
        isLoading_ = false;
        if (auto* profile = std::get_if<MarketplaceUserProfile>(&result)) {
          // The header and the administrators' panel follow the server; the models stay hidden
          // as the models' answer said.
          adoptProfile(std::move(*profile));
          // adoptProfile has just replaced the whole profile, the block flag with it, so the flag
          // has to be set again.
          resolved_.viewerHasBlockedPublisher = true;
          if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
        } else {
          errorMessage_ = text("market.user.loadError");
        }
        notify();
      }));
}

// The order of the checks decides. A block hides everything else; loading and error count only
// while the list is empty, so models already listed stay visible during a reload or after a
// failure. An unset block flag is not equal to true and hides nothing.
PublisherProfileModel::ModelsSection PublisherProfileModel::modelsSection() const {
  if (resolved_.viewerHasBlockedPublisher == true) return ModelsSection::hidden;
  if (isLoading_ && models_.empty()) return ModelsSection::loading;
  if (errorMessage_ && models_.empty()) return ModelsSection::error;
  if (!models_.empty()) return ModelsSection::grid;
  return ModelsSection::empty;
}

// There is no toggle without a viewer, for a guest, before the first load, on the viewer's own
// profile, or while the block state is unknown. During a block update or a load it is present but
// disabled.
std::optional<PublisherProfileModel::BlockToggle> PublisherProfileModel::blockToggle() const {
  const auto viewer = services_.viewer();
  if (!viewer || viewer->isGuest || !didLoadInitial_ || isOwnProfile()) return std::nullopt;
  if (!resolved_.viewerHasBlockedPublisher) return std::nullopt;
  const bool blocked = *resolved_.viewerHasBlockedPublisher;
  return BlockToggle{blocked ? "market.user.unblock" : "market.user.block",
                     blocked ? "person.crop.circle.badge.checkmark" : "nosign",
                     !updatingBlock_ && !isLoading_ && !isLoadingMore_};
}

bool PublisherProfileModel::showsBlockedList() const {
  const auto viewer = services_.viewer();
  return viewer && !viewer->isGuest && didLoadInitial_ && isOwnProfile();
}

void PublisherProfileModel::toggleBlock() {
  const auto toggle = blockToggle();
  if (!toggle || !toggle->enabled) return;
  // The flag can be dereferenced because blockToggle gives a toggle only when it is set.
  updateBlock(!*resolved_.viewerHasBlockedPublisher, resolved_.id);
}

void PublisherProfileModel::unblock(const std::string& publisherID) { updateBlock(false, publisherID); }

// Serves the toggle of this profile and the entries of the blocked list. Only one change runs at a
// time: a call during another one is ignored.
void PublisherProfileModel::updateBlock(bool blocked, std::string publisherID) {
  const auto asked = token();
  if (!asked || updatingBlock_) return;
  updatingBlock_ = true;
  blockError_.reset();
  notify();
  services_.store.setPublisherBlocked(
      blocked, publisherID, *asked,
      lifetime_.guard([this, asked, publisherID](std::variant<bool, std::exception_ptr> result) {
        // Cleared before the viewer is compared; otherwise a change of viewer during the request
        // would leave blocking locked for the new one.
        updatingBlock_ = false;
        if (!sameViewer(asked)) {
          notify();
          return;
        }
        // The server's answer counts, not the value that was asked for.
        if (const bool* now = std::get_if<bool>(&result)) {
          if (publisherID == resolved_.id) {
            resolved_.viewerHasBlockedPublisher = *now;
            if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
            // The list is emptied either way: after a block the models are hidden, and after an
            // unblock they are fetched from the start.
            models_.clear();
            hasMorePages_ = false;
            if (!*now) {
              // loadModels notifies itself, so the call at the end is skipped.
              loadModels();
              return;
            }
          } else if (!*now) {
            // Unblocking another publisher only takes the entry out of the list; this profile and
            // its models are not affected.
            std::erase_if(blocked_, [&](const auto& p) { return p.id == publisherID; });
          }
        } else {
          blockError_ = text("market.user.blockError");
        }
        notify();
      }));
}

void PublisherProfileModel::setBlocksExpanded(bool expanded) {
  if (expanded == blocksExpanded_) return;
  blocksExpanded_ = expanded;
  notify();
  // Loads on the first expansion only. After a failed load loadedBlocks_ is still false, so
  // collapsing and expanding again makes another attempt.
  if (expanded && !loadedBlocks_) loadBlockedPublishers();
}

void PublisherProfileModel::loadBlockedPublishers() {
  const auto asked = token();
  // A missing cursor means two things, the start before the first page and the end after the last
  // one; loadedBlocks_ tells them apart.
  if (!asked || loadingBlocks_ || (loadedBlocks_ && !blockCursor_)) return;
  loadingBlocks_ = true;
  blockError_.reset();
  notify();
  services_.store.blockedPublishers(
      blockCursor_, *asked, lifetime_.guard([this, asked](std::variant<BlockedPublisherPage, std::exception_ptr> result) {
        // The busy flag is cleared for any viewer, but the page or the error is taken over only
        // for the viewer who asked.
        loadingBlocks_ = false;
        if (sameViewer(asked)) {
          if (auto* page = std::get_if<BlockedPublisherPage>(&result)) {
            for (auto& p : page->items)
              if (std::none_of(blocked_.begin(), blocked_.end(), [&](const auto& q) { return q.id == p.id; }))
                blocked_.push_back(std::move(p));
            blockCursor_ = std::move(page->nextCursor);
            loadedBlocks_ = true;
          } else {
            blockError_ = text("market.user.blockError");
          }
        }
        notify();
      }));
}

// Does nothing while the list is empty, because the first page belongs to loadModels, or while a
// block update or another load could change the list underneath it.
void PublisherProfileModel::loadMoreModels() {
  if (!hasMorePages_ || updatingBlock_ || isLoading_ || isLoadingMore_ || models_.empty()) return;
  const auto asked = token();
  isLoadingMore_ = true;
  loadMoreError_.reset();
  notify();
  const std::uint64_t generation = loadGeneration_;
  services_.store.userModels(
      input_.id, nextOffset_, pageSize, asked,
      lifetime_.guard([this, generation, asked](
          std::variant<MarketplaceHTTPClient::UserModelsPayload, std::exception_ptr> result) {
        // Cleared even when the answer turns out to be outdated; otherwise no further page could
        // be asked for.
        isLoadingMore_ = false;
        // A newer load or another viewer owns the list now.
        if (generation != loadGeneration_ || token() != asked) {
          notify();
          return;
        }
        if (auto* payload = std::get_if<MarketplaceHTTPClient::UserModelsPayload>(&result)) {
          // The header follows the server; an unsaved choice in the role or suspension picker
          // stays as the administrator left it.
          const AppUserRole role = selectedRole_;
          const bool suspension = uploadSuspensionIsOn_;
          resolved_ = std::move(payload->profile);
          selectedRole_ = role;
          uploadSuspensionIsOn_ = suspension;
          // Counted before the items are moved out in the next step.
          const auto delivered = static_cast<std::int64_t>(payload->page.items.size());
          appendNew(models_, std::move(payload->page.items));
          nextOffset_ += delivered;
          // An empty page ends the paging even if the total promises more. At offset 40 of 45, an
          // empty answer would otherwise leave the offset at 40 and lead to the same request
          // again.
          hasMorePages_ = delivered > 0 && nextOffset_ < payload->page.total;
        } else {
          loadMoreError_ = text("market.user.loadError");
        }
        notify();
      }));
}

// Changes only the choice on the screen; nothing is sent before saveRole.
void PublisherProfileModel::selectRole(AppUserRole role) {
  if (!canChangeRole() || role == selectedRole_) return;
  selectedRole_ = role;
  notify();
}

// Sends the selected role after the same check that enables the button. For a different viewer the
// answer only ends the busy state.
void PublisherProfileModel::saveRole() {
  const auto asked = token();
  if (!asked || !canSaveRole()) return;
  isUpdatingRole_ = true;
  roleUpdateError_.reset();
  notify();
  services_.store.updateUserRole(
      resolved_.id, selectedRole_, *asked,
      lifetime_.guard([this, asked](std::variant<MarketplaceUserProfile, std::exception_ptr> result) {
        isUpdatingRole_ = false;
        if (sameViewer(asked)) {
          if (auto* profile = std::get_if<MarketplaceUserProfile>(&result)) {
            // The suspension picker keeps an unsaved choice across a role change.
            const bool suspension = uploadSuspensionIsOn_;
            adoptProfile(std::move(*profile));
            uploadSuspensionIsOn_ = suspension;
            if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
          } else {
            roleUpdateError_ = MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), languageCode());
            // After a failure the picker goes back to the role in force, so it does not show a
            // change that was not made.
            selectedRole_ = resolved_.role;
          }
        }
        notify();
      }));
}

void PublisherProfileModel::chooseUploadSuspension(bool suspended) {
  // Ignored during a save, so the picker cannot move away from the value that was sent while its
  // answer is awaited.
  if (isUpdatingSuspension_ || suspended == uploadSuspensionIsOn_) return;
  uploadSuspensionIsOn_ = suspended;
  notify();
}

bool PublisherProfileModel::canSaveUploadSuspension() const {
  // Compares the choice with the state at this moment. As the clock takes part, the result can
  // change over time without a new profile.
  return !isUpdatingSuspension_ && uploadSuspensionIsOn_ != uploadsSuspendedNow(resolved_, SessionClock::now());
}

std::string PublisherProfileModel::uploadSuspensionStatusText() const {
  const std::string code = languageCode();
  // The date is dereferenced below, which relies on uploadsSuspendedNow being true only for a
  // profile that has one.
  if (!uploadsSuspendedNow(resolved_, SessionClock::now())) return text("market.user.uploadAllowedHint");
  return localizedString("market.user.uploadSuspendedUntil", {formattedDate(*resolved_.uploadSuspendedUntil, true, code)},
                         code);
}

// Checks the reason before the token. An insufficient reason gives an error line without a
// request; a missing viewer ends the call silently.
void PublisherProfileModel::saveUploadSuspension() {
  if (!canSaveUploadSuspension()) return;
  const bool suspended = uploadSuspensionIsOn_;
  // Suspending and lifting are separate actions for the reason check, so the choice decides which
  // name is passed.
  if (!MarketplaceAdmin::isModerationReasonValid(suspended ? "upload_suspend" : "upload_unsuspend", moderationReason_)) {
    suspensionUpdateError_ = text("moderation.reason.required");
    notify();
    return;
  }
  const auto asked = token();
  if (!asked) return;
  isUpdatingSuspension_ = true;
  suspensionUpdateError_.reset();
  notify();
  services_.store.updateUserAdmin(
      resolved_.id, suspended, moderationReason_, *asked,
      lifetime_.guard([this, asked](std::variant<MarketplaceUserProfile, std::exception_ptr> result) {
        isUpdatingSuspension_ = false;
        if (sameViewer(asked)) {
          if (auto* profile = std::get_if<MarketplaceUserProfile>(&result)) {
            // The picker follows the server's answer here, and adoptProfile also drops a role
            // chosen but not saved.
            adoptProfile(std::move(*profile));
            if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
          } else {
            suspensionUpdateError_ =
                MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), languageCode());
            // Goes back to the state in force as of now, so the segments and the status text agree
            // again after a failure.
            uploadSuspensionIsOn_ = uploadsSuspendedNow(resolved_, SessionClock::now());
          }
        }
        notify();
      }));
}

// Gives the rule three facts besides the profile: whether it is the viewer's own, the current
// reason, and whether an action is running. The answer can therefore change with each edit of the
// reason.
bool PublisherProfileModel::accountButtonEnabled(std::string_view action) const {
  return accountActionEnabled(action, resolved_,
                              {isOwnProfile(), moderationReason_, runningAccountAction_.has_value()});
}

// Checks the button again and then takes one of three ways: ask for an address, ask for a
// confirmation, or send at once. The first two only record the question and notify; the action
// goes out when it is answered.
void PublisherProfileModel::startAccountAction(const AccountActionButton& button) {
  if (!accountButtonEnabled(button.action)) return;
  const std::string title = text(button.titleKey);
  switch (button.press) {
    case AccountActionButton::Press::addressPrompt: {
      AddressPrompt prompt;
      prompt.action = button.action;
      prompt.title = title;
      // Only the e-mail change starts with the present address; for other actions the field starts
      // empty.
      if (prompt.action == "account_email_change") prompt.initialText = resolved_.email.value_or("");
      addressPrompt_ = std::move(prompt);
      break;
    }
    case AccountActionButton::Press::confirm:
      // The title is kept beside the action because it becomes the success message once the action
      // has been carried out.
      pendingAccountActionTitle_ = title;
      pendingAccountAction_ = button.action;
      break;
    case AccountActionButton::Press::sendAtOnce:
      sendAccountAction(button.action, title, std::nullopt);
      // sendAccountAction notifies on each of its paths, so the call below is not needed.
      return;
  }
  notify();
}

void PublisherProfileModel::setAgeReview(bool on) {
  if (on == ageReview_) return;
  ageReview_ = on;
  notify();
}

void PublisherProfileModel::confirmPendingAccountAction() {
  if (!pendingAccountAction_) return;
  // Takes the action out before sending. The notifications during the send then show no pending
  // action, and a second confirmation finds nothing to do.
  const std::string action = *std::exchange(pendingAccountAction_, std::nullopt);
  sendAccountAction(action, pendingAccountActionTitle_, std::nullopt);
}

void PublisherProfileModel::cancelPendingAccountAction() {
  if (!pendingAccountAction_) return;
  // The age review goes out only with a full suspension, so giving up that suspension clears its
  // tick as well.
  if (*pendingAccountAction_ == "account_suspend") ageReview_ = false;
  pendingAccountAction_.reset();
  notify();
}

// First of two steps. A valid address moves the prompt on to the repetition; an invalid one stays
// in the entry step with an error.
void PublisherProfileModel::enterAddress(std::string_view typed) {
  if (!addressPrompt_ || addressPrompt_->step != AddressPrompt::Step::entry) return;
  const TypedAddress address = checkTypedAddress(typed);
  if (!address.valid) {
    // The rejected text becomes the start text, so a prompt that is shown afresh offers it for
    // correction.
    addressPrompt_->initialText = std::string(typed);
    addressPrompt_->error = text("auth.email.invalidAddress");
  } else {
    // Stored in trimmed form, which is what the repetition is compared with and what is sent
    // later.
    addressPrompt_->address = address.trimmed;
    addressPrompt_->step = AddressPrompt::Step::repeat;
    addressPrompt_->error.reset();
  }
  notify();
}

void PublisherProfileModel::repeatAddress(std::string_view typed) {
  if (!addressPrompt_ || addressPrompt_->step != AddressPrompt::Step::repeat) return;
  // The repetition is trimmed in the same way, so spaces around it make no difference. Its
  // validity needs no check of its own: it has to equal an address that passed already.
  if (checkTypedAddress(typed).trimmed != addressPrompt_->address) {
    addressPrompt_->error = text("admin.users.addressMismatch");
    // The prompt stays in the repeat step, so the next attempt is compared with the same address.
    notify();
    return;
  }
  // Moved out before sending, so the prompt is gone by the first notification and the address
  // lives on in the local copy.
  AddressPrompt prompt = *std::exchange(addressPrompt_, std::nullopt);
  sendAccountAction(prompt.action, prompt.title, prompt.address);
}

void PublisherProfileModel::cancelAddressPrompt() {
  if (!addressPrompt_) return;
  addressPrompt_.reset();
  notify();
}

// The common end of all three ways to start an action. It notifies even when it sends nothing, so
// that the view follows a prompt or confirmation that the caller has just cleared.
void PublisherProfileModel::sendAccountAction(const std::string& action, const std::string& title,
                                              std::optional<std::string> email) {
  if (!MarketplaceAdmin::isModerationReasonValid(action, moderationReason_)) {
    accountActionError_ = text("moderation.reason.required");
    notify();
    return;
  }
  const auto asked = token();
  // Nothing reaches the server for a button the panel disables on the own account.
  if (!asked || runningAccountAction_ || (isOwnProfile() && refusedOnOwnAccount(action))) {
    notify();
    return;
  }
  // Both the lock against a second action and the mark of the button that shows the indicator.
  runningAccountAction_ = action;
  accountActionMessage_.reset();
  accountActionError_.reset();
  notify();
  MarketplaceHTTPClient::UserAdminActionRequestBody body;
  body.action = action;
  body.email = std::move(email);
  // The reason is copied here, so edits made while the request runs do not change what was sent.
  body.note = moderationReason_;
  // The age review belongs to the full suspension; other actions never schedule a deletion.
  body.ageReview = action == "account_suspend" && ageReview_;
  services_.store.userAdminAction(
      resolved_.id, std::move(body), *asked,
      lifetime_.guard([this, asked, title](
          std::variant<MarketplaceHTTPClient::UserAdminActionResponse, std::exception_ptr> result) {
        runningAccountAction_.reset();
        if (sameViewer(asked)) {
          auto* reply = std::get_if<MarketplaceHTTPClient::UserAdminActionResponse>(&result);
          // Only a reply with a profile counts as a success, since the view needs the new state.
          if (reply && reply->profile) {
            adoptProfile(std::move(*reply->profile));
            if (services_.onProfileUpdated) services_.onProfileUpdated(resolved_);
            accountActionMessage_ = title;
            // The reason and the age review are used up only by a success. After a failure they
            // stay, so the action can be repeated without typing the reason again.
            moderationReason_.clear();
            ageReview_ = false;
          } else if (reply) {
            // A reply without a profile is reported as an invalid response, and the profile on the
            // screen stays as it was.
            accountActionError_ = MarketplaceHTTPClient::ClientError(
                                      MarketplaceHTTPClient::ClientError::Kind::invalidResponse)
                                      .description(languageCode());
          } else {
            accountActionError_ = MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), languageCode());
          }
        }
        notify();
      }));
}

// Only exactly one gives the singular: 0 becomes "0 Likes" and 1 becomes "1 Like".
std::string likesAccessibilityLabel(std::int64_t likeCount) {
  return likeCount == 1 ? std::string("1 Like") : std::to_string(likeCount) + " Likes";
}

// Plain digits without grouping or shortening: 12345 stays "12345".
std::string likeCountText(std::int64_t likeCount) { return std::to_string(likeCount); }

}  // namespace Tessaria
