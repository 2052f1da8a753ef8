// The signed-in user of the application and the store that publishes it. The shell shows the
// sign-in gate while the store has no user, follows its changes of user and session, and signs
// out through it. Used on the UI thread only; observers run after each completed change.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/change_notifier.hpp"

namespace tessaria {

enum class AppUserRole { standard, admin };

struct AppSessionUser {
  std::string userID;
  std::string displayName;
  std::string email;
  // A guest is signed in but has no account on the server: no uploads, no profile.
  bool isGuest = false;
  AppUserRole role = AppUserRole::standard;
  // Uploads are refused while this lies after the current time.
  std::optional<std::chrono::system_clock::time_point> uploadSuspendedUntil;
  std::string sessionToken;

  bool operator==(const AppSessionUser&) const = default;
};

inline bool isAdministrator(const std::optional<AppSessionUser>& user) {
  return user && user->role == AppUserRole::admin;
}

class UserSessionStore {
 public:
  virtual ~UserSessionStore() = default;

  // None while nobody is signed in.
  virtual const std::optional<AppSessionUser>& currentUser() const = 0;
  // Signs the user out at once; afterwards currentUser() is none.
  virtual void signOut() = 0;
  // Sends what is left of earlier sign-outs and updates signOutWarning(); never fails.
  virtual void flushPendingLogouts() = 0;

  // Texts for the user, already localised; none when there is nothing to say.
  virtual const std::optional<std::string>& signOutWarning() const = 0;
  virtual const std::optional<std::string>& errorMessage() const = 0;
  virtual const std::optional<std::string>& infoMessage() const = 0;

  ChangeNotifier& changes() { return changes_; }

 private:
  ChangeNotifier changes_;
};

// A session kept in memory only: signed in while a user was handed to it, with no server to
// tell. The program uses it until accounts reach a server; tests drive the shell with it.
class LocalSessionStore final : public UserSessionStore {
 public:
  struct Messages {
    std::optional<std::string> signOutWarning;
    std::optional<std::string> errorMessage;
    std::optional<std::string> infoMessage;
  };

  LocalSessionStore() = default;
  explicit LocalSessionStore(AppSessionUser user) : user_(std::move(user)) {}

  const std::optional<AppSessionUser>& currentUser() const override { return user_; }
  void signOut() override;
  // No server holds a pending sign-out: the warning goes.
  void flushPendingLogouts() override;

  const std::optional<std::string>& signOutWarning() const override {
    return messages_.signOutWarning;
  }
  const std::optional<std::string>& errorMessage() const override {
    return messages_.errorMessage;
  }
  const std::optional<std::string>& infoMessage() const override { return messages_.infoMessage; }

  // Publishes the user (another user, or the same user with a new session).
  void signIn(AppSessionUser user);
  void setMessages(Messages messages);

  // The stand-in's user: "local", signed in with a fixed session, an administrator when asked.
  static AppSessionUser localUser(bool administrator);

 private:
  std::optional<AppSessionUser> user_;
  Messages messages_;
};

}  // namespace tessaria
