/*
 * Drives an AccountSessionStore through a test harness that supplies its server, secure store,
 * saved defaults and UI loop, and checks what the store shows, keeps and sends. A test arranges
 * the stored state, makes a store, acts on it and then compares the store, the two storages and
 * the requests the server saw. Restarts are played by making another store on the same harness, so
 * only what was persisted carries over. Effects that need a server reply arrive through the UI
 * loop, so tests run that loop before checking them, while effects due at once are checked before
 * it runs. The last test also coordinates with the server's handler through a mutex and a
 * condition variable.
 */
#include "account/account_session_store.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "account/account_test_harness.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::AccountHarness;
using TestingSupport::answerJSON;
using TestingSupport::authReply;

// The one English text that both a failed read and a failed write of the session must show, and
// that SessionError gives for secureStorage.
constexpr std::string_view keychainText =
    "The keyring is unavailable. Unlock your keyring (GNOME Keyring or KWallet) and try again.";

// Builds a record as an earlier run would have left it. Only the token, the expiry and the guest
// mark vary, as these decide how a restore ends.
AppSessionUser storedUser(std::string token, SessionTime expiry, bool guest = false) {
  AppSessionUser user;
  user.userID = "u1";
  user.displayName = "Ada";
  user.email = "ada@example.org";
  user.isGuest = guest;
  user.sessionToken = std::move(token);
  user.expiresAt = expiry;
  return user;
}

// A negative count gives a time in the past: inDays(-1) is 24 hours ago and makes a record that
// has expired.
SessionTime inDays(int days) { return SessionClock::now() + std::chrono::hours(24 * days); }

// GoogleTest builds a new fixture for each test, so routes, storage and recorded requests start
// afresh; only the static login counter carries over.
class SessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench.route("POST", "/api/auth/email/login", [](const auto& request, auto& response) {
      const nlohmann::json body = nlohmann::json::parse(request.body);
      // The comparison is exact, so a password with added spaces gets the 401. Each accepted login
      // takes the next number, which lets tests tell two sessions apart by token.
      if (body["password"] == "secret") {
        answerJSON(response, 200, authReply("token-" + std::to_string(++logins)));
      } else {
        answerJSON(response, 401, {{"error", "The email or password is incorrect."}});
      }
    });
    bench.route("POST", "/api/auth/logout", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", true}});
    });
  }

  // Returns once the sign-in has reported done, so callers can check the outcome on the next line.
  // A refused or empty attempt must report done as well.
  void signIn(AccountSessionStore& store, std::string email, std::string password) {
    bench.run([&](auto done) { store.signInWithEmail(email, password, done); });
  }

  // Static, so the route's lambda can use it without a capture. It keeps counting across tests in
  // one process, so tests compare tokens with each other and not with a fixed number.
  static inline int logins = 0;
  AccountHarness bench;
};

TEST_F(SessionStoreTest, SignsInStoresTheSessionAndStaysSignedInAfterARestart) {
  auto store = bench.makeStore();
  EXPECT_FALSE(store->currentUser());
  int changes = 0;
  store->changes().observe([&] { ++changes; });

  signIn(*store, "  Ada@Example.ORG\n", " secret ");
  // The password is sent as typed; this one has spaces, so the server refuses it.
  EXPECT_FALSE(store->currentUser());
  // This is the store's own wording; the server's 401 body says it differently.
  EXPECT_EQ(store->errorMessage(), "Email address or password is incorrect.");
  signIn(*store, "  Ada@Example.ORG\n", "secret");
  ASSERT_TRUE(store->currentUser());
  EXPECT_FALSE(store->isAuthenticating());
  EXPECT_FALSE(store->errorMessage());
  EXPECT_GT(changes, 0);

  const auto logins = bench.seen("/api/auth/email/login");
  ASSERT_EQ(logins.size(), 2u);
  const nlohmann::json sent = nlohmann::json::parse(logins[1].body);
  EXPECT_EQ(sent["email"], "ada@example.org");
  EXPECT_EQ(sent["password"], "secret");
  EXPECT_EQ(sent["deviceName"], "test-host");
  EXPECT_EQ(sent["deviceID"].get<std::string>().size(), 36u);
  EXPECT_EQ(logins[1].contentType, "application/json");
  EXPECT_FALSE(logins[1].sessionToken);

  // The record lives in the secure store only; the flag says so.
  ASSERT_TRUE(bench.secrets.contents("active-session-v1"));
  EXPECT_EQ(bench.defaults.value("tessaria.hasKeychainSession"), nlohmann::json(true));
  const std::string token = store->currentUser()->sessionToken;
  // The first store has to be gone before the second is made, so that the user, token and device
  // ID found below can only come from storage. The token was copied out beforehand for that
  // reason.
  store.reset();

  auto restarted = bench.makeStore();
  ASSERT_TRUE(restarted->currentUser());
  EXPECT_EQ(restarted->currentUser()->sessionToken, token);
  EXPECT_EQ(restarted->deviceID(), sent["deviceID"].get<std::string>());
}

// A suspension a refusal named goes to the session it refused, and stays with it after a
// restart; another session's is ignored.
TEST_F(SessionStoreTest, AnUploadSuspensionLearntFromARefusalStaysWithItsSession) {
  auto store = bench.makeStore();
  signIn(*store, "ada@example.org", "secret");
  ASSERT_TRUE(store->currentUser());
  const std::string token = store->currentUser()->sessionToken;
  const SessionTime until = *parseServerDate(std::string("2027-01-30T00:00:00Z"));
  int changes = 0;
  store->changes().observe([&] { ++changes; });
  // A token that matches no current session must neither alter the user nor notify observers,
  // hence the count of 0 here and of exactly 1 after the matching call.
  store->noteUploadSuspension("another session", until);
  EXPECT_FALSE(store->currentUser()->uploadSuspendedUntil);
  EXPECT_EQ(changes, 0);
  store->noteUploadSuspension(token, until);
  EXPECT_EQ(store->currentUser()->uploadSuspendedUntil, until);
  EXPECT_EQ(changes, 1);
  store.reset();
  auto restarted = bench.makeStore();
  ASSERT_TRUE(restarted->currentUser());
  EXPECT_EQ(restarted->currentUser()->uploadSuspendedUntil, until);
}

TEST_F(SessionStoreTest, EmptyCredentialsFlushFirstAndSendNothing) {
  auto store = bench.makeStore();
  // The message speaks the saved language, English as much as German.
  for (const auto& [language, text] : std::vector<std::pair<std::string, std::string>>{
           {"english", "Please enter your email address and password."},
           {"german", "Bitte gib E-Mail und Passwort ein."}}) {
    // The store already exists when the language changes, so the message has to look up the saved
    // choice when it is made, not when the store starts.
    bench.defaults.set("tessaria.language", language);
    // An email of only white space is empty once trimmed, while the password is judged untrimmed
    // and fails here only because it has no characters.
    for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
             {" \n", "secret"}, {"ada@example.org", ""}}) {
      signIn(*store, email, password);
      EXPECT_EQ(store->errorMessage(), text) << language;
    }
  }
  bench.defaults.set("tessaria.language", "english");
  // A password of one space counts as present.
  signIn(*store, "ada@example.org", " ");
  // The four attempts above, two per language, sent nothing; the single request is the one with
  // the space as password.
  EXPECT_EQ(bench.seen("/api/auth/email/login").size(), 1u);
}

TEST_F(SessionStoreTest, SignOutForgetsAtOnceAndLogsOutOnTheServer) {
  auto store = bench.makeStore();
  signIn(*store, "ada@example.org", "secret");
  // Copied now because signOut clears the user, and the token is needed to check the logout
  // request.
  const std::string token = store->currentUser()->sessionToken;
  store->signOut();
  EXPECT_FALSE(store->currentUser());
  EXPECT_FALSE(bench.secrets.contents("active-session-v1"));
  // The flag must be removed, not set to false: a stored false would still be a present value and
  // fail this check. The UI loop has not run since signOut, so all three clearings happen within
  // the call.
  EXPECT_FALSE(bench.defaults.value("tessaria.hasKeychainSession"));
  ASSERT_TRUE(bench.ui.runUntil([&] { return !bench.seen("/api/auth/logout").empty(); },
                                std::chrono::seconds(10)));
  // Seeing the request at the server does not mean the store has handled the reply. Settling first
  // lets the queue entry be dropped and any warning appear before the checks.
  bench.settle();
  EXPECT_EQ(bench.seen("/api/auth/logout")[0].sessionToken, token);
  EXPECT_FALSE(store->signOutWarning());
  EXPECT_FALSE(store->logoutQueue().hasEntries());
}

TEST_F(SessionStoreTest, ASignInThatReplacesASessionLogsTheOldOneOut) {
  auto store = bench.makeStore();
  signIn(*store, "ada@example.org", "secret");
  const std::string first = store->currentUser()->sessionToken;
  signIn(*store, "ada@example.org", "secret");
  EXPECT_NE(store->currentUser()->sessionToken, first);
  ASSERT_TRUE(bench.ui.runUntil([&] { return !bench.seen("/api/auth/logout").empty(); },
                                std::chrono::seconds(10)));
  EXPECT_EQ(bench.seen("/api/auth/logout")[0].sessionToken, first);
}

TEST_F(SessionStoreTest, ASignInOvertakenByASignOutPublishesNothingAndEndsTheNewSession) {
  auto store = bench.makeStore();
  bool finished = false;
  // Called directly and not through signIn, which would wait for the end and leave no moment to
  // sign out while the request is under way.
  store->signInWithEmail("ada@example.org", "secret", [&] { finished = true; });
  EXPECT_TRUE(store->isAuthenticating());
  store->signOut();
  EXPECT_FALSE(store->isAuthenticating());
  // The overtaken sign-in still calls its completion, so a caller waiting on it is not left
  // hanging, but it reports neither a user nor an error.
  ASSERT_TRUE(bench.ui.runUntil([&] { return finished; }));
  EXPECT_FALSE(store->currentUser());
  EXPECT_FALSE(store->errorMessage());
  // No session existed when signOut was called, so this logout can only be for the one the server
  // opened for the overtaken sign-in.
  ASSERT_TRUE(bench.ui.runUntil([&] { return !bench.seen("/api/auth/logout").empty(); },
                                std::chrono::seconds(10)));
}

TEST_F(SessionStoreTest, ASecureStoreThatRefusesTheWriteKeepsTheUserOutAndEndsTheSession) {
  auto store = bench.makeStore();
  // Only writes of this one item fail. The server has accepted the login by then, so the store
  // must end that session as well as show the error.
  bench.secrets.setFailures("active-session-v1", {.write = true});
  signIn(*store, "ada@example.org", "secret");
  EXPECT_FALSE(store->currentUser());
  EXPECT_EQ(store->errorMessage(), keychainText);
  ASSERT_TRUE(bench.ui.runUntil([&] { return !bench.seen("/api/auth/logout").empty(); },
                                std::chrono::seconds(10)));
}

// One stored state and the outcome expected from starting a store on it. The arrange step runs
// before the store is made, since restoring happens in its construction.
struct RestoreCase {
  const char* name;
  std::function<void(AccountHarness&)> arrange;
  bool signedIn;
  // Stands for both the secure item and its flag, which must be present together or absent
  // together after a start.
  bool recordKept;
  bool logoutQueued;
};

TEST_F(SessionStoreTest, RestoresOnlyAValidStoredSession) {
  const std::vector<RestoreCase> cases = {
      {"valid record",
       [](AccountHarness& h) {
         h.secrets.setContents("active-session-v1",
                               encodeStoredSessionUser(storedUser("t", inDays(1))));
         h.defaults.set("tessaria.hasKeychainSession", true);
       },
       true, true, false},
      {"expired record",
       [](AccountHarness& h) {
         h.secrets.setContents("active-session-v1",
                               encodeStoredSessionUser(storedUser("t", inDays(-1))));
         h.defaults.set("tessaria.hasKeychainSession", true);
       },
       false, false, false},
      {"flag without item",
       [](AccountHarness& h) { h.defaults.set("tessaria.hasKeychainSession", true); }, false, false,
       false},
      {"record that does not decode",
       [](AccountHarness& h) {
         // The closing brace is missing, so parsing fails. The record is then discarded like an
         // expired one, without an error message.
         h.secrets.setContents("active-session-v1", R"({"userID":"u1")");
         h.defaults.set("tessaria.hasKeychainSession", true);
       },
       false, false, false},
      {"legacy record of a member",
       [](AccountHarness& h) {
         // The old place for a record is the defaults. A member's session moves from there to the
         // secure store and gains the flag.
         h.defaults.set("tessaria.userSession",
                        encodeStoredSessionUser(storedUser("t", inDays(1))));
       },
       true, true, false},
      {"legacy record of a guest",
       [](AccountHarness& h) {
         // A guest's record is not restored even though it has a day left; its session is queued
         // for a server logout instead.
         h.defaults.set("tessaria.userSession",
                        encodeStoredSessionUser(storedUser("t", inDays(1), true)));
       },
       false, false, true},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's harness, so that no case sees storage left by the one before.
    AccountHarness bench;
    c.arrange(bench);
    auto store = bench.makeStore();
    EXPECT_EQ(store->currentUser().has_value(), c.signedIn);
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(bench.secrets.contents("active-session-v1").has_value(), c.recordKept);
    EXPECT_EQ(bench.defaults.value("tessaria.hasKeychainSession").has_value(), c.recordKept);
    EXPECT_FALSE(bench.defaults.value("tessaria.userSession"));
    EXPECT_EQ(store->logoutQueue().hasEntries(), c.logoutQueued);
  }
}

// A start with nothing marked as kept leaves the keyring alone until the first resume, which
// removes an item left there; a sign-in before that keeps its own record.
TEST_F(SessionStoreTest, AnUnmarkedItemGoesAtTheFirstResumeNotAtTheStart) {
  const std::string unmarked = encodeStoredSessionUser(storedUser("old", inDays(1)));
  bench.secrets.setContents("active-session-v1", unmarked);
  auto store = bench.makeStore();
  EXPECT_FALSE(store->currentUser());
  EXPECT_EQ(bench.secrets.contents("active-session-v1"), unmarked);
  // The count covers the store's own reads: the contents call just above looked at the item and
  // still leaves it at 0.
  EXPECT_EQ(bench.secrets.reads("active-session-v1"), 0);
  bench.run([&](auto done) { store->resumeSession(done); });
  EXPECT_FALSE(bench.secrets.contents("active-session-v1"));
  EXPECT_FALSE(store->errorMessage());

  AccountHarness restarted;
  restarted.secrets.setContents("active-session-v1", unmarked);
  restarted.route("POST", "/api/auth/email/login", [](const auto&, auto& response) {
    answerJSON(response, 200, authReply("token-new"));
  });
  auto signedIn = restarted.makeStore();
  restarted.run([&](auto done) { signedIn->signInWithEmail("ada@example.org", "secret", done); });
  ASSERT_TRUE(signedIn->currentUser());
  // The first resume clears an unmarked leftover, but by now the sign-in has replaced the item and
  // marked it, so the new record must survive.
  restarted.run([&](auto done) { signedIn->resumeSession(done); });
  ASSERT_TRUE(restarted.secrets.contents("active-session-v1"));
  EXPECT_NE(*restarted.secrets.contents("active-session-v1"), unmarked);
  EXPECT_TRUE(signedIn->currentUser());
}

TEST_F(SessionStoreTest, AnUnreadableSecureStoreIsRetriedAtTheNextFlush) {
  bench.secrets.setContents("active-session-v1",
                            encodeStoredSessionUser(storedUser("t", inDays(1))));
  bench.defaults.set("tessaria.hasKeychainSession", true);
  // With the flag set and the item unreadable, the store cannot tell whether the session is still
  // good, so it reports the keyring and keeps the restore open for a retry instead of dropping the
  // record.
  bench.secrets.setFailures("active-session-v1", {.read = true});
  auto store = bench.makeStore();
  EXPECT_FALSE(store->currentUser());
  EXPECT_EQ(store->errorMessage(), keychainText);
  EXPECT_TRUE(store->retriesCredentialRestore());
  // German follows the saved choice.
  bench.defaults.set("tessaria.language", "german");
  // An empty set of failures makes the item readable again, and the resume then restores the
  // session and clears the earlier error.
  bench.secrets.setFailures("active-session-v1", {});
  bench.run([&](auto done) { store->resumeSession(done); });
  ASSERT_TRUE(store->currentUser());
  EXPECT_FALSE(store->errorMessage());
}

TEST_F(SessionStoreTest, SignOutWarningsSayHowTheServerLogoutStands) {
  struct Case {
    const char* name;
    bool configured;
    bool serverUp;
    bool storageFails;
    // Localization key of the expected warning, or none when the logout goes through.
    std::optional<std::string_view> key;
  };
  const Case cases[] = {
      {"done", true, true, false, std::nullopt},
      {"no server address", false, true, false, "auth.logoutUnconfigured"},
      {"server down", true, false, false, "auth.logoutPending"},
      {"secure store down", true, false, true, "auth.logoutNotSaved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountHarness bench;
    bench.route("POST", "/api/auth/logout", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", true}});
    });
    bench.secrets.setContents("active-session-v1",
                              encodeStoredSessionUser(storedUser("t", inDays(1))));
    bench.defaults.set("tessaria.hasKeychainSession", true);
    auto store = c.configured ? bench.makeStore() : bench.makeStoreWithout();
    ASSERT_TRUE(store->currentUser());
    // Server and storage fail only after the store has started, because it first has to restore
    // the session it will sign out of.
    if (!c.serverUp) bench.server.stop();
    // Without an item name the failures apply to the whole secure store, so the pending logout
    // cannot be saved there either.
    if (c.storageFails) bench.secrets.setFailures({.read = true, .write = true, .remove = true});
    store->signOut();
    EXPECT_FALSE(store->currentUser());
    if (c.key) {
      // The user is gone at once, but the warning may come later through the UI loop. When none is
      // expected, the other branch waits for the request and settles, so a late warning would
      // still be caught.
      ASSERT_TRUE(bench.ui.runUntil([&] { return store->signOutWarning().has_value(); }));
    } else {
      ASSERT_TRUE(bench.ui.runUntil([&] { return !bench.seen("/api/auth/logout").empty(); }));
      bench.settle();
    }
    if (c.key) {
      EXPECT_EQ(store->signOutWarning(), localizedString(*c.key, {}, "en"));
    } else {
      EXPECT_FALSE(store->signOutWarning());
    }
  }
}

// The texts of a keyring that cannot be used name the desktop's keyrings, never a device.
TEST(SessionErrorTest, KeyringTextsNameTheDesktopKeyringsInBothLanguages) {
  struct Case {
    std::string_view language;
    std::string text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"en", SessionError(SessionError::Kind::secureStorage).description("en"), keychainText},
      {"de", SessionError(SessionError::Kind::secureStorage).description("de"),
       "Der Schlüsselbund ist gerade nicht verfügbar. Entsperre deinen Schlüsselbund (GNOME "
       "Keyring oder KWallet) und versuche es erneut."},
      {"en", localizedString("auth.email.registeredNotKept", {}, "en"), {}},
      {"de", localizedString("auth.email.registeredNotKept", {}, "de"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.text);
    // The two registration texts carry no expected wording and are checked only for the keyring
    // names and the unwanted words.
    if (!c.expected.empty()) {
      EXPECT_EQ(c.text, c.expected);
    }
    EXPECT_NE(c.text.find("GNOME Keyring"), std::string::npos);
    EXPECT_NE(c.text.find("KWallet"), std::string::npos);
    for (const std::string_view word : {"Mac", "device", "Gerät"}) {
      EXPECT_EQ(c.text.find(word), std::string::npos) << word;
    }
  }
}

// With the logout list unreadable and nothing in memory the warning says that the app cannot
// tell, but only when a logout was left waiting; a first start with no keyring shows nothing.
TEST_F(SessionStoreTest, AnUnreadableLogoutListIsReportedOnlyWhenALogoutMayWait) {
  struct Case {
    const char* name;
    bool leftWaiting;
    std::optional<std::string_view> key;
  };
  const Case cases[] = {
      {"first start", false, std::nullopt},
      {"a logout left by an earlier run", true, "auth.logoutCheckUnavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountHarness bench;
    if (c.leftWaiting) {
      // An earlier run signed out while the server was away.
      bench.secrets.setContents("active-session-v1",
                                encodeStoredSessionUser(storedUser("t", inDays(1))));
      bench.defaults.set("tessaria.hasKeychainSession", true);
      auto earlier = bench.makeStore();
      bench.server.stop();
      earlier->signOut();
      // Waiting for the warning makes sure the failed logout has been noted before this run ends
      // with the block.
      ASSERT_TRUE(bench.ui.runUntil([&] { return earlier->signOutWarning().has_value(); }));
    }
    // Set after the earlier run, which needed working storage. Since every secure store operation
    // now fails, the sign that a logout may wait has to be readable from somewhere else.
    bench.secrets.setFailures({.read = true, .write = true, .remove = true});
    auto store = bench.makeStore();
    store->flushPendingLogouts();
    if (c.key) {
      ASSERT_TRUE(bench.ui.runUntil([&] { return store->signOutWarning().has_value(); }));
      EXPECT_EQ(store->signOutWarning(), localizedString(*c.key, {}, "en"));
    } else {
      // Nothing signals that no warning will come, so the loop is given time to settle before its
      // absence is checked.
      bench.settle();
      EXPECT_FALSE(store->signOutWarning());
    }
  }
}

TEST_F(SessionStoreTest, AFinishedLogoutTakesAwayTheWaitingMark) {
  bench.route("POST", "/api/auth/logout", [](const auto&, auto& response) {
    answerJSON(response, 200, {{"ok", true}});
  });
  bench.secrets.setContents("active-session-v1",
                            encodeStoredSessionUser(storedUser("t", inDays(1))));
  bench.defaults.set("tessaria.hasKeychainSession", true);
  auto store = bench.makeStore();
  store->signOut();
  ASSERT_TRUE(bench.ui.runUntil([&] { return !bench.seen("/api/auth/logout").empty(); }));
  // The reply has to be handled while the secure store still works; otherwise the mark could
  // remain and the later start would report a logout that is already done.
  bench.settle();
  // A later start without a keyring has nothing to report.
  bench.secrets.setFailures({.read = true, .write = true, .remove = true});
  auto later = bench.makeStore();
  later->flushPendingLogouts();
  bench.settle();
  EXPECT_FALSE(later->signOutWarning());
}

// A reply or a wait that ends after the store has gone touches nothing of it, and the step that
// waited for it is dropped unrun with what it holds (the leak check of the sanitizer build sees
// the rest): a sign-in request, a sign-in that waits for an earlier session's server logout, and a
// sign-in page nobody answers (the store's end closes it).
TEST(SessionStoreLifetimeTest, RepliesAfterTheStoreHasGoneFreeTheWaitingRequest) {
  using Held = std::function<void()>;
  struct Case {
    std::string name;
    // The request the server holds until the store has gone; empty: no request is held.
    std::string heldPath;
    // Sets up storage or page answers before the store is made; start then begins the step that
    // must still be waiting when the store goes.
    std::function<void(AccountHarness&)> prepare;
    std::function<void(AccountSessionStore&, Held)> start;
  };
  const auto signInWithEmail = [](AccountSessionStore& store, Held held) {
    // The completion holds its own copy of held, so whatever held captured lives as long as the
    // store's waiting step does.
    store.signInWithEmail("ada@example.org", "secret", [held] { held(); });
  };
  const Case cases[] = {
      {"sign-in", "/api/auth/email/login", [](AccountHarness&) {}, signInWithEmail},
      {"sign-in behind a logout", "/api/auth/logout",
       [](AccountHarness& bench) {
         bench.secrets.setContents("active-session-v1",
                                   encodeStoredSessionUser(storedUser("t", inDays(1))));
         bench.defaults.set("tessaria.hasKeychainSession", true);
       },
       [signInWithEmail](AccountSessionStore& store, Held held) {
         // The sign-in is queued behind this logout, whose request the server holds, so its own
         // request is not the one being waited for.
         store.signOut();
         signInWithEmail(store, std::move(held));
       }},
      {"unanswered page", "",
       [](AccountHarness& bench) {
         bench.answerPagesWith([](const std::string&) { return std::nullopt; });
       },
       [](AccountSessionStore& store, Held held) {
         store.signInWithGoogle(true, std::nullopt, [held](auto) { held(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountHarness bench;
    // Guards arrived and released, which the server's handler and the test body both use from
    // different threads.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    if (!c.heldPath.empty()) {
      bench.route("POST", c.heldPath, [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        // The wait gives up the mutex while it sleeps, so the test can take it to set released.
        // The predicate also covers a release that comes before the wait starts.
        changed.wait(lock, [&] { return released; });
        answerJSON(response, 200, authReply("late"));
      });
    }
    c.prepare(bench);
    auto store = bench.makeStore();
    // The completion's captures live in the waiting step: they go when it is dropped.
    auto token = std::make_shared<int>(0);
    // The test keeps only this weak pointer; the owning one moves into the completion. Copies of
    // the completion share it, so it expires only when the last copy has been destroyed.
    const std::weak_ptr<int> watched = token;
    bool completed = false;
    c.start(*store, [token = std::move(token), &completed] { completed = true; });
    if (c.heldPath.empty()) {
      // No request is held in this case, so the open sign-in page is the sign that the step is
      // waiting.
      ASSERT_TRUE(bench.ui.runUntil([&] { return store->hasWebAuthenticationSession(); },
                                    std::chrono::seconds(30)));
    } else {
      std::unique_lock lock(mutex);
      // This blocks without running the UI loop, so the request has to reach the server without
      // the loop's help.
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived; }));
    }
    // The store must go while the reply is still held. If the release came first, the reply could
    // reach a living store and the test would show nothing.
    store.reset();
    {
      // Changed under the mutex so the handler cannot check the old value and then fall asleep
      // past the notification.
      const std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    // The late reply is worked off in the UI loop, so the loop must run for the waiting step to be
    // dropped. Expiry together with completed still false means it was destroyed without being
    // called.
    EXPECT_TRUE(bench.ui.runUntil([&] { return watched.expired(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(completed);
  }
}

}  // namespace
}  // namespace Tessaria
