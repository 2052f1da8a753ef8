// What the window's root does beneath its views: the sign-in gate while nobody is signed in, the
// reactions to a change of user or session (router, overlays, library owner, marketplace
// listing), and the review-state polling of the user's uploads while My Models is in front.
// Plain C++ on the UI thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "core/lifetime.hpp"

namespace Tessaria {

struct ShellServices {
  // The saved-model library's owner: the signed-in user's id, none when signed out.
  std::function<void(const std::optional<std::string>& ownerID)> setLibraryOwner;
  // The marketplace listing starts over for another session token.
  std::function<void()> resetListing;
  // What the account that signed out searched for in the marketplace is forgotten.
  std::function<void()> forgetSearch = {};
  // Asks the marketplace about the review state of the user's linked uploads (only those under
  // review or without a state when `onlyPending`); `done` is called once, true when the request
  // succeeded.
  std::function<void(const std::string& userID, const std::string& sessionToken, bool onlyPending,
                     std::function<void(bool succeeded)> done)>
      syncUploadStatuses;
  // Runs an action after a delay on the UI thread.
  AppRouter::Scheduler scheduler;
};

class AppShell {
 public:
  // The pause after a sync has answered (or failed) before the next one.
  static constexpr std::chrono::seconds uploadStatusInterval{60};

  // The router and the session store must outlive the shell.
  AppShell(AppRouter& router, UserSessionStore& session, ShellServices services);
  ~AppShell();
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  bool showsLoginGate() const { return !session_.currentUser(); }

  // The window's content came on screen: the listing follows the session token and the library
  // the user.
  void appeared();
  // Whether the window is the active one of the running program.
  void setSceneActive(bool active);

  // The user whose uploads are polled: signed in, not a guest, on My Models in an active window.
  std::optional<AppSessionUser> uploadStatusSyncUser() const;
  // The session token the marketplace listing was last loaded for.
  const std::optional<std::string>& listingSessionToken() const { return listingSessionToken_; }

 private:
  void sessionChanged();
  void followListing(const std::optional<std::string>& token);
  void updatePolling();
  void sync(std::uint64_t generation, std::string userID, std::string token, bool onlyPending);

  AppRouter& router_;
  UserSessionStore& session_;
  ShellServices services_;
  ChangeNotifier::Token sessionToken_ = 0;
  ChangeNotifier::Token routerToken_ = 0;
  std::optional<std::string> userID_;
  std::optional<std::string> sessionTokenSeen_;
  std::optional<std::string> listingSessionToken_;
  bool sceneActive_ = true;
  // The polling's key (the sync user's session token) and the generation of its task: a new
  // generation cancels every wait and answer of the ones before.
  std::optional<std::string> pollingKey_;
  std::uint64_t pollingGeneration_ = 0;
  // Callbacks that outlive the shell find this expired.
  Lifetime lifetime_;
};

}  // namespace Tessaria
