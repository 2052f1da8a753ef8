// What the settings panel does beneath its widgets: closing, the screens and confirmations it
// opens on top of itself (while one is open the Close Settings command has no target), the
// user's own publisher profile over the whole window, and signing out. Plain C++ on the UI
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/session_store.hpp"
#include "app/app_router.hpp"
#include "app/profile_presenter.hpp"

namespace Tessaria {

class SettingsModel {
 public:
  // `closeAction`, when given, closes the panel instead of the router's flag. The router and the
  // store must outlive the model.
  SettingsModel(AppRouter& router, UserSessionStore& session,
                std::function<void()> closeAction = {});

  void closePanel();

  // The log-out card exists while anyone, a guest too, is signed in.
  bool showsLogOut() const { return session_.currentUser().has_value(); }

  bool accountScreenShown() const { return accountScreenShown_; }
  void setAccountScreenShown(bool shown) { accountScreenShown_ = shown; }
  bool logOutConfirmationShown() const { return logOutConfirmationShown_; }
  void setLogOutConfirmationShown(bool shown) { logOutConfirmationShown_ = shown; }
  // The world-edit snapshot whose undo awaits the user's confirmation.
  const std::optional<std::string>& pendingWorldUndoID() const { return pendingWorldUndoID_; }
  void setPendingWorldUndoID(std::optional<std::string> id) { pendingWorldUndoID_ = std::move(id); }
  // The profile shown over the window (its user id), placed in the router's overlay.
  const std::optional<std::string>& selectedPublisherProfile() const {
    return profile_.item();
  }

  // The Close Settings command has a target only while nothing is open on top of the panel.
  bool closeCommandAvailable() const {
    return !accountScreenShown_ && !logOutConfirmationShown_ && !pendingWorldUndoID_ &&
           !profile_.item();
  }

  // The signed-in, non-guest user's own profile over the window; anyone else gets the warning
  // banner for five seconds. `languageCode` words the banner.
  void openOwnPublisherProfile(std::string_view languageCode);
  // The profile page's back and close.
  void closePublisherProfile();
  // Forgets the profile when the router's page was taken away elsewhere.
  void followRouter() { profile_.followRouter(); }
  // A model chosen in the profile: the profile and the panel close, the model opens on the home
  // tab.
  void openModelFromProfile(std::string modelID);
  // Signs out, resets the router for the change of user and closes the panel.
  void confirmLogOut();

 private:
  AppRouter& router_;
  UserSessionStore& session_;
  std::function<void()> closeAction_;
  bool accountScreenShown_ = false;
  bool logOutConfirmationShown_ = false;
  std::optional<std::string> pendingWorldUndoID_;
  ProfilePresenter profile_;
};

}  // namespace Tessaria
