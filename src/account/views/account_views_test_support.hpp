// The bench of the account screens' widget tests: the offscreen Qt application and a session
// store whose published state the test sets and whose operations it records and finishes when
// it likes. TESSARIA_WRITE_SNAPSHOTS=<folder> writes the grabbed images there.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "account/session_store.hpp"
#include "support/snapshots.hpp"
#include "support/offscreen_application.hpp"

namespace Tessaria::AccountViews {

class ScriptedSessionStore final : public UserSessionStore {
 public:
  struct Call {
    std::string operation;
    std::vector<std::string> arguments;
    bool operator==(const Call&) const = default;
  };

  // Published state, set by the test (publish() tells the views).
  std::optional<AppSessionUser> user;
  bool authenticating = false;
  std::optional<PendingEmailRegistration> pendingRegistration;
  std::optional<std::string> pendingChange;
  std::optional<std::string> error, info, warning;
  // The address of a sign-in page that waits for its answer.
  std::optional<std::string> pageAddress;
  std::optional<MarketplaceAPIConfiguration> apiConfiguration;
  void publish() { changes().notify(); }

  std::vector<Call> calls;
  // While set, operations wait for finish(); otherwise they end at once.
  bool holdsOperations = false;
  // What the next operations answer.
  bool answer = true;
  std::optional<PendingProviderRegistration> googleAnswer;
  // Run when an operation ends, before `done` (the store's published effects).
  std::function<void(const Call&)> effect;

  // Ends the oldest waiting operation.
  void finish() {
    ASSERT_FALSE(waiting_.empty());
    auto next = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    next();
  }
  std::size_t waiting() const { return waiting_.size(); }

  const std::optional<AppSessionUser>& currentUser() const override { return user; }
  void signOut() override {
    user.reset();
    publish();
  }
  void flushPendingLogouts() override {}
  const std::optional<std::string>& signOutWarning() const override { return warning; }
  const std::optional<std::string>& errorMessage() const override { return error; }
  const std::optional<std::string>& infoMessage() const override { return info; }
  bool isAuthenticating() const override { return authenticating; }
  const std::optional<PendingEmailRegistration>& pendingEmailRegistration() const override {
    return pendingRegistration;
  }
  const std::optional<std::string>& pendingEmailChange() const override { return pendingChange; }
  const std::optional<std::string>& webAuthenticationAddress() const override {
    return pageAddress;
  }
  // The waiting page is given up: its sign-in ends without a message.
  void cancelWebAuthentication() override {
    calls.push_back({"cancelWebAuthentication", {}});
    pageAddress.reset();
    authenticating = false;
    publish();
  }
  const MarketplaceAPIConfiguration* configuration() const override {
    return apiConfiguration ? &*apiConfiguration : nullptr;
  }
  void clearErrorMessage() override {
    calls.push_back({"clearErrorMessage", {}});
    error.reset();
    publish();
  }
  void clearPendingEmailRegistration() override {
    calls.push_back({"clearPendingEmailRegistration", {}});
    pendingRegistration.reset();
    publish();
  }

  void signInWithEmail(std::string email, std::string password, Done done) override {
    run({"signInWithEmail", {email, password}}, std::move(done));
  }
  void requestPasswordReset(std::string email, bool publishes,
                            std::function<void(bool)> done) override {
    run({"requestPasswordReset", {email, publishes ? "publish" : "quiet"}}, flag(std::move(done)));
  }
  void registerWithEmail(std::string email, std::string password, bool age,
                         std::optional<std::string> terms, Done done) override {
    run({"registerWithEmail", {email, password, age ? "age" : "no age", terms.value_or("-")}},
        std::move(done));
  }
  void verifyEmailRegistration(std::string code, Done done) override {
    run({"verifyEmailRegistration", {code}}, std::move(done));
  }
  void resendRegistrationCode(Done done) override {
    run({"resendRegistrationCode", {}}, std::move(done));
  }
  void signInWithGoogle(bool age, std::optional<std::string> terms,
                        std::function<void(std::optional<PendingProviderRegistration>)> done)
      override {
    run({"signInWithGoogle", {age ? "age" : "no age", terms.value_or("-")}},
        [this, done = std::move(done)] {
          if (done) done(googleAnswer);
        });
  }
  void signInWithApple(Done done) override { run({"signInWithApple", {}}, std::move(done)); }
  void completeProviderRegistration(PendingProviderRegistration registration, bool confirmed,
                                    Done done) override {
    run({"completeProviderRegistration", {registration.id, confirmed ? "true" : "false"}},
        std::move(done));
  }
  void refreshAccount(bool showErrors, bool accountView, Done done) override {
    run({"refreshAccount", {showErrors ? "report" : "quiet", accountView ? "account" : "-"}},
        std::move(done));
  }
  void updateDisplayName(std::string name, Done done) override {
    run({"updateDisplayName", {name}}, std::move(done));
  }
  void requestEmailChange(std::string email, std::string password,
                          std::function<void(bool)> done) override {
    run({"requestEmailChange", {email, password}}, flag(std::move(done)));
  }
  void confirmEmailChange(std::string email, std::string code, Done done) override {
    run({"confirmEmailChange", {email, code}}, std::move(done));
  }
  void cancelEmailChange(std::string email, std::function<void(bool)> done) override {
    run({"cancelEmailChange", {email}}, flag(std::move(done)));
  }
  void changePassword(std::string current, std::string next, std::string repeated,
                      Done done) override {
    run({"changePassword", {current, next, repeated}}, std::move(done));
  }

  // The operations of one name, in order.
  std::vector<Call> callsOf(const std::string& operation) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
      if (call.operation == operation) found.push_back(call);
    }
    return found;
  }

 private:
  Done flag(std::function<void(bool)> done) {
    return [this, done = std::move(done)] {
      if (done) done(answer);
    };
  }
  void run(Call call, Done done) {
    calls.push_back(call);
    auto end = [this, call = std::move(call), done = std::move(done)] {
      if (effect) effect(call);
      publish();
      if (done) done();
    };
    if (holdsOperations) {
      waiting_.push_back(std::move(end));
    } else {
      end();
    }
  }

  std::vector<Done> waiting_;
};

class AccountViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_account_views_tests");
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  static void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  static QImage grab(QWidget& widget, const std::string& snapshotName) {
    widget.show();
    settle();
    const QImage image = widget.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(snapshotName)) {
      image.save(QString::fromStdString(file->string()));
    }
    return image;
  }

  static AppSessionUser user(AuthProvider provider, std::string email, bool guest = false) {
    AppSessionUser made;
    made.userID = "user-7";
    made.displayName = "Anna";
    made.email = std::move(email);
    made.authProvider = provider;
    made.isGuest = guest;
    made.role = guest ? AppUserRole::guest : AppUserRole::standard;
    made.sessionToken = "session-1";
    return made;
  }

  static inline QApplication* application_ = nullptr;
  ScriptedSessionStore store;
};

}  // namespace Tessaria::AccountViews
