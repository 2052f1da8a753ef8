// Requests and replies of the session store: the request frame, hostile server answers, and the
// account operations of a signed-in user.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "account/account_session_store.hpp"
#include "account/account_test_harness.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::AccountHarness;
using TestingSupport::answerJSON;
using TestingSupport::authReply;

constexpr std::string_view unreadable = "The sign-in response could not be read.";

// Builds the answer of the account route from a sign-in reply. The token and expiry are erased, so
// a store that reads this answer has to keep the ones it already holds.
nlohmann::json meReply(const std::string& name, const std::string& provider = "email") {
  nlohmann::json reply = authReply("ignored", name);
  reply.erase("sessionToken");
  reply.erase("expiresAt");
  reply["authProvider"] = provider;
  return reply;
}

TEST(AccountRequestTest, RequestsAreFramedRelativeToTheBaseAddress) {
  AccountHarness bench;
  struct Case {
    const char* base;
    const char* path;
    const char* url;
  };
  // Whitespace around the base is dropped and one slash is put between base and path, whether or
  // not the path starts with one. A slash that ends the base is kept, so the last case has two
  // slashes before auth/me.
  const Case cases[] = {
      {"https://api.example", "auth/me", "https://api.example/auth/me"},
      {"https://api.example", "/auth/me", "https://api.example/auth/me"},
      {" https://api.example:8443/v1\n", "auth/me", "https://api.example:8443/v1/auth/me"},
      {"https://api.example/v1/", "auth/me", "https://api.example/v1//auth/me"},
  };
  for (const Case& c : cases) {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = c.base;
    AccountSessionStore store(bench.services(configuration));
    const HTTPRequest request = store.makeRequest(c.path, "GET", std::nullopt);
    EXPECT_EQ(request.url, c.url);
    EXPECT_EQ(request.headers, (HTTPHeaders{{"Accept", "application/json"}}));
    // Whether a token is given decides the header, not its content: an empty string still sends
    // X-Session-Token with an empty value, while nullopt sends no such header.
    EXPECT_EQ(store.makeRequest(c.path, "GET", "").headers.back(),
              (std::pair<std::string, std::string>{"X-Session-Token", ""}));
  }
  // None of these bases yields a request address: another scheme, a scheme in capitals, nothing at
  // all, and a scheme without a host.
  for (const char* base : {"ftp://api.example", "HTTPS://api.example", "", "https://"}) {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = base;
    AccountSessionStore store(bench.services(configuration));
    try {
      store.makeRequest("auth/me", "GET", std::nullopt);
      // Reached only when makeRequest returns instead of throwing.
      ADD_FAILURE() << base;
    } catch (const SessionError& error) {
      EXPECT_EQ(error.kind(), SessionError::Kind::missingConfiguration) << base;
    }
  }
}

TEST(AccountRequestTest, FailedRepliesBecomeSessionErrors) {
  AccountHarness bench;
  AccountSessionStore store(bench.services(bench.configuration()));
  struct Case {
    long status;
    std::string body;
    SessionError::Kind kind;
    std::string message;
  };
  // An error body counts only when it has an error text: a code alone is an invalid response. The
  // two known codes become kinds of their own and lose the server's text, so their message is
  // empty. The 401 stays an ordinary server error because validate is given no token here.
  const Case cases[] = {
      {500, "<html>down</html>", SessionError::Kind::invalidResponse, ""},
      {400, "", SessionError::Kind::invalidResponse, ""},
      {400, R"({"code":"x"})", SessionError::Kind::invalidResponse, ""},
      {400, R"({"error":"Wait","code":"display_name_cooldown"})",
       SessionError::Kind::displayNameCooldown, ""},
      {403, R"({"error":"Age","code":"age_confirmation_required"})",
       SessionError::Kind::registrationAgeRequired, ""},
      {400, R"({"error":"Nope","code":"other"})", SessionError::Kind::server, "Nope"},
      {401, R"({"error":"Unauthorized"})", SessionError::Kind::server, "Unauthorized"},
  };
  for (const Case& c : cases) {
    try {
      store.validate(HTTPResponse{c.status, {}, c.body}, std::nullopt);
      ADD_FAILURE() << c.body;
    } catch (const SessionError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.body;
      EXPECT_EQ(error.message(), c.message) << c.body;
    }
  }
  // An empty body would fail to parse, but validate returns on a 2xx status before it looks at the
  // body.
  EXPECT_NO_THROW(store.validate(HTTPResponse{204, {}, ""}, std::nullopt));
}

TEST(AccountRequestTest, ServerMessagesAreReplacedByKnownTexts) {
  // Known texts are found whatever their case and also inside a longer message; a message that
  // matches none is shown unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"UNAUTHORIZED", "Please sign in again to use your account features."},
      {"Login failed: the Email or password is incorrect!",
       "Email address or password is incorrect."},
      {"error=invalid_grant", "Google sign-in could not be completed. Please start it again."},
      {"Something else", "Something else"},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(SessionError::server(message).description("en"), text);
  }
  EXPECT_EQ(SessionError(SessionError::Kind::registrationAgeRequired).description("de"),
            "Ich bin mindestens 16 Jahre alt.");
  EXPECT_EQ(SessionError(SessionError::Kind::missingConfiguration).description("de"),
            "Die Anmeldung ist gerade nicht verfügbar.");
}

// Sends each login request to whatever function answer holds at that moment, so one test can go
// through many replies without registering the route again.
class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench.route("POST", "/api/auth/email/login",
                [this](const auto&, auto& response) { answer(response); });
    store = bench.makeStore();
  }

  // Members are destroyed in reverse order: the store goes first, then the harness it was made
  // from, and last the function that the harness's route calls.
  std::function<void(httplib::Response&)> answer;
  AccountHarness bench;
  std::unique_ptr<AccountSessionStore> store;
};

// A reply of the wrong shape is a reply that could not be read, never damaged data of ours.
TEST_F(HostileServerTest, HostileAnswersGiveAnErrorTextAndNeverASession) {
  struct Case {
    const char* name;
    std::function<void(httplib::Response&)> answer;
    std::string expected;
  };
  // The oversized body has 2u << 20 = 2,097,152 bytes, twice the 1,048,576 that the store accepts.
  // It gets its own text, unlike the bodies that arrive whole but cannot be decoded.
  const std::vector<Case> cases = {
      {"oversized", [](auto& r) { r.set_content(std::string(2u << 20, ' '), "application/json"); },
       "The server's response was too large."},
      {"wrong type",
       [](auto& r) {
         nlohmann::json reply = authReply("t");
         // A string where the decoder expects a boolean.
         reply["isGuest"] = "no";
         answerJSON(r, 200, reply);
       },
       std::string(unreadable)},
      {"missing key",
       [](auto& r) {
         nlohmann::json reply = authReply("t");
         reply.erase("sessionToken");
         answerJSON(r, 200, reply);
       },
       std::string(unreadable)},
      {"not JSON", [](auto& r) { r.set_content("<html>", "text/html"); }, std::string(unreadable)},
      {"deeply nested",
       [](auto& r) {
         // These 200,000 bytes are well-formed JSON and stay within the size budget, so it is the
         // limit on nesting that refuses them.
         r.set_content(std::string(100'000, '[') + std::string(100'000, ']'), "application/json");
       },
       std::string(unreadable)},
      {"array", [](auto& r) { r.set_content("[1,2]", "application/json"); },
       std::string(unreadable)},
      {"slow",
       [](auto& r) {
         // Three times the 400 ms request timeout set below, so the good reply comes too late to
         // be used.
         std::this_thread::sleep_for(std::chrono::milliseconds(1200));
         answerJSON(r, 200, authReply("late"));
       },
       "The request timed out."},
  };
  AccountSessionStore::Services services = bench.services(bench.configuration());
  // The timeout must be set before the store is built, because the store takes the services over
  // in its constructor. This store replaces the one from SetUp.
  services.requestTimeout = std::chrono::milliseconds(400);
  store = std::make_unique<AccountSessionStore>(std::move(services));
  // One store goes through all the cases, so each failed attempt must also leave it ready to start
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    bench.run([&](auto done) { store->signInWithEmail("ada@example.org", "pw", done); });
    EXPECT_FALSE(store->currentUser());
    EXPECT_FALSE(store->isAuthenticating());
    EXPECT_EQ(store->errorMessage(), c.expected);
  }
}

// A small account server with a signed-in user. The members name, cooldown and rejectSession steer
// the routes and can be changed in the middle of a test.
class AccountOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench.route("POST", "/api/auth/email/login", [](const auto& request, auto& response) {
      // The word google anywhere in the body, in practice in the address, makes this a Google
      // account.
      const bool google = request.body.find("google") != std::string::npos;
      // The token is the same for each login, so signing in twice does not look to the store like
      // a change of session.
      nlohmann::json reply = authReply("session");
      if (google) reply["authProvider"] = "google";
      answerJSON(response, 200, reply);
    });
    bench.route("GET", "/api/auth/me", [this](const auto& request, auto& response) {
      if (rejectSession) {
        answerJSON(response, 401, {{"error", "Unauthorized"}});
        return;
      }
      nlohmann::json reply = meReply(name);
      // The pending change is told only when the query has a view parameter, so a plain reload
      // does not see it.
      if (request.has_param("view")) reply["pendingEmailChange"] = "new@example.org";
      if (cooldown) reply["displayNameChangeAvailableAt"] = "2099-03-01T12:00:00Z";
      answerJSON(response, 200, reply);
    });
    bench.route("PATCH", "/api/auth/me", [this](const auto& request, auto& response) {
      if (cooldown) {
        answerJSON(response, 400, {{"error", "Too soon"}, {"code", "display_name_cooldown"}});
        return;
      }
      // The new name is remembered, so that a later GET returns it as well.
      name = nlohmann::json::parse(request.body)["displayName"];
      answerJSON(response, 200, meReply(name));
    });
    bench.route("PATCH", "/api/auth/me/password", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", true}});
    });
    bench.route("POST", "/api/auth/me/email/request", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", true}});
    });
    bench.route("POST", "/api/auth/logout", [](const auto&, auto& response) {
      answerJSON(response, 200, {{"ok", true}});
    });
    store = bench.makeStore();
    signIn("ada@example.org");
  }

  void signIn(const std::string& email) {
    bench.run([&](auto done) { store->signInWithEmail(email, "pw", done); });
    // ASSERT_TRUE leaves only this helper, not the test that called it. A test that cannot go on
    // without a user has to check again itself.
    ASSERT_TRUE(store->currentUser());
  }

  // The route handlers read these three through this, so they are declared before the harness and
  // outlive it.
  std::string name = "Ada";
  bool cooldown = false;
  bool rejectSession = false;
  AccountHarness bench;
  std::unique_ptr<AccountSessionStore> store;
};

TEST_F(AccountOperationsTest, TheDisplayNameIsTrimmedSentAloneAndKeptAcrossARestart) {
  // Trimming leaves nothing of this name, so the store reports the error without sending a
  // request.
  bench.run([&](auto done) { store->updateDisplayName("  \n", done); });
  EXPECT_EQ(store->errorMessage(), "Please enter a username.");
  EXPECT_TRUE(bench.seen("/api/auth/me").empty());

  bench.run([&](auto done) { store->updateDisplayName("  Grace ", done); });
  EXPECT_EQ(store->currentUser()->displayName, "Grace");
  // The PATCH reply has no token, so this shows that the update kept the one from the sign-in.
  EXPECT_EQ(store->currentUser()->sessionToken, "session");
  EXPECT_EQ(store->infoMessage(), "Your username was updated.");
  EXPECT_FALSE(store->isAuthenticating());
  const auto patch = bench.seen("/api/auth/me");
  // A single request also proves that a successful change is not followed by a reload.
  ASSERT_EQ(patch.size(), 1u);
  // Compared as exact text, so any further field in the body would fail the test.
  EXPECT_EQ(patch[0].body, R"({"displayName":"Grace"})");
  EXPECT_EQ(patch[0].sessionToken, "session");

  // The old store is destroyed before the new one is built, as in a restart. The new store finds
  // the changed name only if the update was also written to storage.
  store.reset();
  store = bench.makeStore();
  EXPECT_EQ(store->currentUser()->displayName, "Grace");
}

TEST_F(AccountOperationsTest, ARefusedNameChangeReloadsTheWaitBeforeItsText) {
  // The flag acts on both routes: the PATCH is refused and the GET carries the date. The date on
  // the user below therefore proves that the store reloaded after the refusal.
  cooldown = true;
  bench.run([&](auto done) { store->updateDisplayName("Grace", done); });
  EXPECT_EQ(store->currentUser()->displayName, "Ada");
  EXPECT_TRUE(store->currentUser()->displayNameChangeAvailableAt);
  EXPECT_EQ(store->errorMessage(), "You can change your display name only once every 90 days.");
}

// A session the server no longer accepts (the account was deleted on the web site) signs out
// with the reason on the sign-in screen, also on the quiet reload when the window comes back.
TEST_F(AccountOperationsTest, AReloadThatIsRefusedSignsOutAndSaysWhy) {
  const std::string ended = localizedString("auth.sessionEnded", {}, "en");
  for (const bool showErrors : {true, false}) {
    SCOPED_TRACE(showErrors);
    // The pass before ended the session, so each pass needs a new sign-in.
    signIn("ada@example.org");
    ASSERT_TRUE(store->currentUser());
    rejectSession = true;
    bench.run([&](auto done) { store->refreshAccount(showErrors, false, done); });
    EXPECT_FALSE(store->currentUser());
    EXPECT_EQ(store->errorMessage(), ended);
    // The secure store must be empty too, or the next start would bring the refused session back.
    EXPECT_FALSE(bench.secrets.contents("active-session-v1"));
    rejectSession = false;
  }
  signIn("ada@example.org");
  rejectSession = true;
  bench.run([&](auto done) { store->resumeSession(done); });
  EXPECT_FALSE(store->currentUser());
  EXPECT_EQ(store->errorMessage(), ended);
}

TEST_F(AccountOperationsTest, ARefusedSessionOnAnOperationSignsOutAndSaysWhy) {
  rejectSession = true;
  bench.route("POST", "/api/auth/me/email/cancel", [](const auto&, auto& response) {
    answerJSON(response, 401, {{"error", "Unauthorized"}});
  });
  // Starts as true, so the false checked below can only come from the callback.
  bool ok = true;
  bench.run([&](auto done) {
    store->cancelEmailChange("a@b.c", [&, done](bool result) {
      ok = result;
      done();
    });
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(store->currentUser());
  EXPECT_EQ(store->errorMessage(), localizedString("auth.sessionEnded", {}, "en"));
}

TEST_F(AccountOperationsTest, PasswordChecksComeBeforeAnyRequest) {
  struct Case {
    const char* current;
    const char* next;
    const char* repeated;
    const char* expected;
  };
  // The checks run in field order and the first that fails gives the text: with all three empty,
  // only the current password is asked for. The comparison comes last, once both fields are
  // filled.
  const Case cases[] = {
      {"", "", "", "Please enter your current password."},
      {"old", "", "", "Please enter a new password."},
      {"old", "new1", "new2", "The new passwords do not match."},
  };
  for (const Case& c : cases) {
    bench.run([&](auto done) { store->changePassword(c.current, c.next, c.repeated, done); });
    EXPECT_EQ(store->errorMessage(), c.expected);
  }
  EXPECT_TRUE(bench.seen("/api/auth/me/password").empty());
  // Passwords are not trimmed: a single space counts as a current password, and the spaces around
  // the new one reach the server.
  bench.run([&](auto done) { store->changePassword(" ", " new ", " new ", done); });
  EXPECT_EQ(store->infoMessage(), "Your password was updated.");
  EXPECT_EQ(bench.seen("/api/auth/me/password")[0].body,
            R"({"currentPassword":" ","newPassword":" new "})");
}

TEST_F(AccountOperationsTest, EmailChangesBelongToEmailAccounts) {
  bool ok = false;
  bench.run([&](auto done) {
    store->requestEmailChange(" New@Example.org ", "pw", [&, done](bool result) {
      ok = result;
      done();
    });
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(store->pendingEmailChange(), "new@example.org");
  // The address is sent as typed, with its spaces and capitals, unlike the one of a sign-in, which
  // is trimmed and lower-cased first.
  EXPECT_EQ(nlohmann::json::parse(bench.seen("/api/auth/me/email/request")[0].body)["email"],
            " New@Example.org ");

  // The resume reloads with the account view while a change is pending.
  bench.run([&](auto done) { store->resumeSession(done); });
  EXPECT_EQ(bench.seen("/api/auth/me").back().query, "view=account");

  signIn("google@example.org");
  ASSERT_EQ(store->currentUser()->authProvider, AuthProvider::google);
  bench.run([&](auto done) { store->confirmEmailChange("new@example.org", "123456", done); });
  EXPECT_EQ(store->errorMessage(),
            "Email addresses can only be changed for email/password accounts.");
  // The three fields would pass the password checks, so the missing request below is due to the
  // account's provider.
  bench.run([&](auto done) { store->changePassword("a", "b", "b", done); });
  EXPECT_EQ(bench.seen("/api/auth/me/password").size(), 0u);
  bench.settle();
}

}  // namespace
}  // namespace Tessaria
