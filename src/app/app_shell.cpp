/*
 * Keeps the router, library owner, listing and upload status syncs in step with the signed-in
 * user. Changes of session, selected tab and scene activity all lead to updatePolling, which
 * derives a key from them: the session token while syncing is wanted, otherwise none. A new key
 * starts a new generation, and answers or timers of an older one are dropped. Within a generation,
 * each answer schedules the next sync.
 */
#include "app/app_shell.hpp"

#include <utility>

namespace Tessaria {

namespace {

std::optional<std::string> userIDOf(const std::optional<AppSessionUser>& user) {
  return user ? std::optional(user->userID) : std::nullopt;
}

std::optional<std::string> tokenOf(const std::optional<AppSessionUser>& user) {
  return user ? std::optional(user->sessionToken) : std::nullopt;
}

}  // namespace

// Notes the user already present, so the first notification counts as a change only if the user or
// token really differs.
AppShell::AppShell(AppRouter& router, UserSessionStore& session, ShellServices services)
    : router_(router),
      session_(session),
      services_(std::move(services)),
      userID_(userIDOf(session.currentUser())),
      sessionTokenSeen_(tokenOf(session.currentUser())) {
  sessionToken_ = session_.changes().observe([this] { sessionChanged(); });
  routerToken_ = router_.changes().observe([this] { updatePolling(); });
  updatePolling();
}

AppShell::~AppShell() {
  session_.changes().remove(sessionToken_);
  router_.changes().remove(routerToken_);
}

// Hands over the user present from the start, whom sessionChanged would not report as new.
void AppShell::appeared() {
  followListing(tokenOf(session_.currentUser()));
  services_.setLibraryOwner(userIDOf(session_.currentUser()));
}

void AppShell::setSceneActive(bool active) {
  sceneActive_ = active;
  updatePolling();
}

std::optional<AppSessionUser> AppShell::uploadStatusSyncUser() const {
  const std::optional<AppSessionUser>& user = session_.currentUser();
  if (!sceneActive_ || router_.selectedTab() != AppTab::MyModels || !user || user->isGuest) {
    return std::nullopt;
  }
  return user;
}

void AppShell::sessionChanged() {
  const std::optional<std::string> userID = userIDOf(session_.currentUser());
  const std::optional<std::string> token = tokenOf(session_.currentUser());
  if (userID != userID_) {
    // Read before the next line overwrites the old id.
    const bool hadUser = userID_.has_value();
    userID_ = userID;
    // After a first sign-in the router keeps its state; a sign-out or another user starts clean.
    if (hadUser) {
      // Notifies too, so updatePolling runs inside this call, with home selected and thus nobody
      // to sync for.
      router_.resetForUserChange();
      // The next account does not find the last one's search.
      if (services_.forgetSearch) services_.forgetSearch();
    }
    // Outside the condition above: a first sign-in also drops the overlays.
    router_.clearOverlays();
    services_.setLibraryOwner(userID);
  }
  // Compared apart from the user id: a new token for the same user resets the listing but leaves
  // the router alone.
  if (token != sessionTokenSeen_) {
    sessionTokenSeen_ = token;
    followListing(token);
  }
  updatePolling();
}

void AppShell::followListing(const std::optional<std::string>& token) {
  if (token == listingSessionToken_) return;
  listingSessionToken_ = token;
  services_.resetListing();
}

void AppShell::updatePolling() {
  const std::optional<AppSessionUser> user = uploadStatusSyncUser();
  const std::optional<std::string> key = tokenOf(user);
  // The router also notifies for banners and sheets; without this return each of those would start
  // another sync.
  if (key == pollingKey_) return;
  pollingKey_ = key;
  // Counted up when polling stops as well, so that a timer still waiting finds an outdated
  // generation.
  ++pollingGeneration_;
  // The first sync of every start asks about every linked upload.
  if (user) sync(pollingGeneration_, user->userID, user->sessionToken, false);
}

void AppShell::sync(std::uint64_t generation, std::string userID, std::string token,
                    bool onlyPending) {
  LifetimeToken alive = lifetime_.token();
  auto answered = [this, alive, generation, userID, token, onlyPending](bool succeeded) {
    // The lifetime is tested first, because the generation is a member and must not be read once
    // the shell is gone.
    if (alive.ended() || generation != pollingGeneration_) return;
    // A failure is silent; once one sync succeeded the later ones ask only about pending uploads.
    const bool nextOnlyPending = onlyPending || succeeded;
    // Scheduled only after the answer, so syncs of one chain never overlap. Answers of failure,
    // success, failure lead to next requests for all, pending, pending.
    services_.scheduler(uploadStatusInterval, [this, alive, generation, userID, token,
                                               nextOnlyPending] {
      // Tested again, since the tab, user or shell may have changed during the interval.
      if (alive.ended() || generation != pollingGeneration_) return;
      sync(generation, userID, token, nextOnlyPending);
    });
  };
  // Each request is answered once: a second answer would start a second chain of syncs.
  auto once = std::make_shared<bool>(false);
  services_.syncUploadStatuses(userID, token, onlyPending,
                               [once, answered = std::move(answered)](bool succeeded) {
                                 if (*once) return;
                                 *once = true;
                                 answered(succeeded);
                               });
}

}  // namespace Tessaria
