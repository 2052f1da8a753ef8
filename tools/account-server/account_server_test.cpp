/*
 * Drives a local account server over real HTTPS and checks its JSON API, its web sign-in pages,
 * its log and its stored data. The fixture starts a new server before a test and stops it
 * afterwards; helpers send requests through call(), submit pages through a scripted browser and
 * read mailed codes from a test outbox. Most flows go the same way: get a bot-check token,
 * register, read the code from the outbox, confirm it, then use the returned session token. Time
 * limits are tested by moving the server's clock instead of waiting. A second fixture keeps the
 * database in a file, so tests can open it themselves, and can hold a password hash to show that
 * other requests go on.
 */
#include "account_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "scripted_browser.hpp"
#include "server_crypto.hpp"
#include "server_internal.hpp"
#include "platform/sqlite_database.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

using nlohmann::json;

// The server's certificate comes from the same directory, and client() verifies it against this
// CA, so the two have to be replaced together.
const std::string kCA = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/ca.pem";

// One HTTP answer, flattened. Status 0 means that no answer arrived, and raw keeps the text for
// failure messages when the body is not JSON.
struct Reply {
  int status = 0;
  json body;
  std::string raw;
};

// One stand-in per test, in memory, with the test endpoints and cheap password hashes.
class StandInServer : public ::testing::Test {
 protected:
  // Builds the options, lets a derived fixture change them, then starts the server. The virtual
  // hooks are called here because a base constructor would not reach the overrides of a derived
  // fixture.
  void SetUp() override {
    AccountServerOptions options;
    options.databasePath = databasePath();
    options.certificateFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.pem";
    options.keyFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.key";
    options.testEndpoints = true;
    options.passwordIterations = 1000;
    // The lock pairs with logText(), so a test can read the log while the server is still adding
    // lines.
    options.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_ += line + "\n";
    };
    // Runs after the defaults are set, so an override can replace any of them, and before the
    // server is constructed from them.
    configure(options);
    server_ = std::make_unique<AccountServer>(options);
    server_->start();
  }
  // The log callback uses logMutex_ and log_, which are destroyed before server_ because they are
  // declared after it. Stopping here ends the serving while both still exist.
  void TearDown() override { server_->stop(); }
  virtual std::string databasePath() { return ":memory:"; }
  virtual void configure(AccountServerOptions&) {}

  // Makes a new client for a request, so no connection state passes from one call to the next.
  // Certificate checking stays on, and a read gives up after 20 seconds, so a stuck server fails a
  // test instead of hanging it.
  std::unique_ptr<httplib::Client> client() const {
    auto client = std::make_unique<httplib::Client>(server_->rootURL());
    client->set_ca_cert_path(kCA);
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(20, 0);
    return client;
  }

  // Turns a transport failure into a Reply with status 0, so a later status check reports it as an
  // ordinary mismatch.
  static Reply replyOf(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.raw = result->body;
    // With exceptions turned off, an HTML page or an empty body becomes a discarded JSON value
    // instead of ending the test here.
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }

  // Sends one API request; the path is given without "/api/" and may carry a query. GET ignores
  // the body, and any method other than GET or PATCH is sent as POST.
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr,
             const std::string& token = {}) const {
    httplib::Headers headers{{"Accept", "application/json"}};
    // An empty token sends no header at all, which is how tests make a signed-out request.
    if (!token.empty()) headers.emplace("X-Session-Token", token);
    auto c = client();
    // A null body is sent as empty text; dump() would have sent the word null.
    const auto text = body.is_null() ? std::string() : body.dump();
    if (method == "GET") return replyOf(c->Get(("/api/" + path).c_str(), headers));
    if (method == "PATCH") {
      return replyOf(c->Patch(("/api/" + path).c_str(), headers, text, "application/json"));
    }
    return replyOf(c->Post(("/api/" + path).c_str(), headers, text, "application/json"));
  }

  ScriptedBrowser browser() const { return ScriptedBrowser(kCA); }

  // Passes the bot check as a browser would: it submits the page's form and cuts the token from
  // the custom-scheme address the page redirects to. A token counts once, so callers need a new
  // one for each registration.
  std::string botCheckToken() const {
    const auto page = browser().submit(server_->apiBaseURL() + "/turnstile/email-registration?lang=en",
                                       {{"action", "verify"}});
    EXPECT_TRUE(page && page->location);
    const std::string prefix = "tessaria-turnstile://email-registration?token=";
    // Searching backwards from position 0 can only match at the start, so this is a starts-with
    // test. The substr() below relies on it.
    EXPECT_EQ(page->location->rfind(prefix, 0), 0u) << page->location.value_or("");
    return page->location->substr(prefix.size());
  }

  // A complete, valid registration body with its own bot-check token. Tests of refusals start from
  // it and change one field, so only that field can be the cause.
  json registration(const std::string& email, const std::string& password) const {
    return {{"ageConfirmed", true},      {"termsVersion", "terms-2026-12-08-2"},
            {"email", email},            {"password", password},
            {"turnstileToken", botCheckToken()}, {"supportsEmailVerification", true},
            {"deviceID", "device-1"},    {"deviceName", "Test machine"}};
  }

  // Reads the messages to one address from the test outbox. The address goes into the query as
  // written, so use addresses that need no escaping.
  std::vector<json> mails(const std::string& to) const {
    const auto reply = replyOf(client()->Get(("/test/outbox?to=" + to).c_str()));
    EXPECT_EQ(reply.status, 200);
    return reply.body["messages"].get<std::vector<json>>();
  }
  // Takes the last message in the outbox as the newest. Without any mail it records a failure and
  // returns an empty string, because back() on an empty list is undefined.
  std::string lastCode(const std::string& to) const {
    const auto all = mails(to);
    EXPECT_FALSE(all.empty());
    return all.empty() ? std::string() : all.back()["code"].get<std::string>();
  }

  // Moves the server's clock forward, not the test's own. The assertion leaves only this helper,
  // so after a failure the calling test still runs on.
  void advanceClock(double seconds) const {
    const auto reply = replyOf(client()->Post("/test/clock", json{{"advanceSeconds", seconds}}.dump(),
                                              "application/json"));
    ASSERT_EQ(reply.status, 200);
  }

  // Registers and confirms an e-mail account; the AuthResponse.
  json registeredAccount(const std::string& email, const std::string& password) const {
    // Both steps have to succeed for the later lookups to make sense: the verification token comes
    // from this reply, while the code comes only through the mail.
    const auto challenge = call("POST", "auth/email/register", registration(email, password));
    EXPECT_EQ(challenge.status, 200) << challenge.raw;
    const auto session = call("POST", "auth/email/register/verify",
                              {{"verificationToken", challenge.body["verificationToken"]},
                               {"code", lastCode(email)},
                               {"deviceID", "device-1"},
                               {"deviceName", "Test machine"}});
    EXPECT_EQ(session.status, 200) << session.raw;
    return session.body;
  }

  // Returns the whole Reply rather than a token, since many callers expect a refusal. The fixed
  // device values do not matter to them.
  Reply login(const std::string& email, const std::string& password) const {
    return call("POST", "auth/email/login",
                {{"email", email}, {"password", password}, {"deviceID", "d"}, {"deviceName", "n"}});
  }

  // Returns a copy made under the lock, so the caller can search it without holding the lock.
  std::string logText() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  std::unique_ptr<AccountServer> server_;
  std::mutex logMutex_;
  std::string log_;
};

// The keys and types the client requires of every session and account reply.
void expectAccountRecord(const json& record, bool withSession) {
  // The assertion returns from this helper alone; it keeps the key lookups below from running on
  // something that is not an object.
  ASSERT_TRUE(record.is_object()) << record;
  for (const char* key : {"userID", "displayName", "email", "authProvider", "role"}) {
    EXPECT_TRUE(record[key].is_string()) << key << " in " << record;
  }
  for (const char* key : {"isGuest", "canUpload", "canShareModels", "canManageAllModels",
                          "canViewAdminMetrics"}) {
    EXPECT_TRUE(record[key].is_boolean()) << key << " in " << record;
  }
  // Checked in both directions: a reply that opens no session must not carry the session token at
  // all.
  EXPECT_EQ(record.contains("sessionToken"), withSession);
  if (withSession) {
    EXPECT_TRUE(record["sessionToken"].is_string());
    // UTC with exactly three digits of milliseconds, such as 2026-01-02T03:04:05.678Z. regex_match
    // has to cover the whole string, so extra characters fail.
    EXPECT_TRUE(std::regex_match(record["expiresAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << record["expiresAt"];
  }
}

// Follows one account from registration to an expired session. The steps build on each other: a
// wrong code before the right one, the first rename before the refused one, and the clock jump
// last because it ends the remaining session.
TEST_F(StandInServer, RegistersWithTheMailedCodeSignsInEditsTheNameAndLogsOut) {
  // The address goes in with blanks, capitals and a line break, and has to come back trimmed and
  // in lower case.
  const auto challenge =
      call("POST", "auth/email/register", registration("  Anna@Example.COM\n", "correct horse"));
  ASSERT_EQ(challenge.status, 200) << challenge.raw;
  EXPECT_EQ(challenge.body["ok"], true);
  EXPECT_EQ(challenge.body["requiresVerification"], true);
  EXPECT_EQ(challenge.body["email"], "anna@example.com");
  EXPECT_TRUE(std::regex_match(challenge.body["expiresAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  const auto code = lastCode("anna@example.com");
  EXPECT_TRUE(std::regex_match(code, std::regex(R"(\d{6})")));
  EXPECT_NE(logText().find(code), std::string::npos) << "the code is written to the log";

  // Reuses the one verification token, so only the code differs between attempts.
  auto verify = [&](const std::string& attempt) {
    return call("POST", "auth/email/register/verify",
                {{"verificationToken", challenge.body["verificationToken"]},
                 {"code", attempt},
                 {"deviceID", "device-1"},
                 {"deviceName", "Test machine"}});
  };
  // Picks a guess that cannot be right by chance: if the mailed code is 000000, it sends 111111.
  const auto wrong = verify(code == "000000" ? "111111" : "000000");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body["code"], "verification_code_invalid");
  // The right code still has to work after the wrong one, so a single mistake must not use up the
  // registration.
  const auto session = verify(code);
  ASSERT_EQ(session.status, 200) << session.raw;
  expectAccountRecord(session.body, true);
  EXPECT_EQ(session.body["authProvider"], "email");
  EXPECT_EQ(session.body["role"], "standard");
  // No name was given at registration; the part of the address before the @ becomes the first
  // display name.
  EXPECT_EQ(session.body["displayName"], "anna");
  // The waiting period begins with the first rename, so a new account shows no date for it.
  EXPECT_FALSE(session.body.contains("displayNameChangeAvailableAt"));
  const auto token = session.body["sessionToken"].get<std::string>();
  EXPECT_EQ(verify(code).body["code"], "verification_expired") << "a code confirms once";

  const auto me = call("GET", "auth/me?view=account", nullptr, token);
  ASSERT_EQ(me.status, 200);
  // Reading the account must not hand the session token back.
  expectAccountRecord(me.body, false);
  EXPECT_EQ(me.body["userID"], session.body["userID"]);

  // The blanks around the name are trimmed. This rename starts the waiting period that refuses the
  // next one.
  const auto renamed = call("PATCH", "auth/me", {{"displayName", "  Anna K.  "}}, token);
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["displayName"], "Anna K.");
  EXPECT_TRUE(renamed.body["displayNameChangeAvailableAt"].is_string());
  const auto again = call("PATCH", "auth/me", {{"displayName", "Anna"}}, token);
  EXPECT_EQ(again.body["code"], "display_name_cooldown");
  // Signing in normalises the address as registration does, and opens a second session beside the
  // first.
  const auto second = login("ANNA@example.com ", "correct horse");
  ASSERT_EQ(second.status, 200) << second.raw;
  EXPECT_NE(second.body["sessionToken"], token);
  EXPECT_EQ(login("anna@example.com", "wrong horse").body["error"],
            "The email or password is incorrect.");

  EXPECT_EQ(call("POST", "auth/logout", nullptr, token).body, (json{{"ok", true}}));
  // The session is gone after the first logout, so a second logout with its token is a request
  // without a session.
  EXPECT_EQ(call("POST", "auth/logout", nullptr, token).status, 401);
  const auto gone = call("GET", "auth/me", nullptr, token);
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.body["error"], "Unauthorized");
  // Logging out ends the presented session only; the other sign-in of the same account stays
  // valid.
  EXPECT_EQ(call("GET", "auth/me", nullptr, second.body["sessionToken"]).status, 200);

  // Sessions last 30 days; the name may change again after 90.
  advanceClock(91 * 86400.0);
  EXPECT_EQ(call("GET", "auth/me", nullptr, second.body["sessionToken"]).status, 401);
  // The jump of 91 days passes both limits at once, so a new sign-in is needed before the rename
  // can be tried.
  const auto later = login("anna@example.com", "correct horse").body["sessionToken"];
  EXPECT_EQ(call("PATCH", "auth/me", {{"displayName", "Anna"}}, later).status, 200);

  // Read after the whole flow, so it covers each request above. The mailed code may appear in the
  // log, but the password, the session token and the verification token may not.
  const auto log = logText();
  EXPECT_EQ(log.find("correct horse"), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(challenge.body["verificationToken"].get<std::string>()), std::string::npos);
}

// Each route of the signed-in account, in the order they are registered: without a session, or
// with a token of none, it is a 401 "Unauthorized".
TEST_F(StandInServer, RefusesEveryAccountPathWithoutASession) {
  // A route with a body that fits it, so that the lack of a session is the plain reason for the
  // refusal.
  struct Path {
    const char* method;
    const char* path;
    json body;
  };
  const Path paths[] = {
      {"GET", "auth/me", nullptr},
      {"PATCH", "auth/me", json{{"displayName", "Someone"}}},
      {"POST", "auth/me/email/request", json{{"email", "new@example.com"}}},
      {"POST", "auth/me/email/confirm", json{{"code", "123456"}}},
      {"POST", "auth/me/email/cancel", json::object()},
      {"PATCH", "auth/me/password", json{{"currentPassword", "a"}, {"newPassword", "b"}}},
      {"POST", "auth/logout", json::object()},
  };
  for (const auto& p : paths) {
    // The empty string sends no header, while the other value sends a header that names no
    // session; the two have to be refused alike.
    for (const std::string token : {"", "not a session"}) {
      const auto reply = call(p.method, p.path, p.body, token);
      EXPECT_EQ(reply.status, 401) << p.method << " " << p.path << " with '" << token << "'";
    }
  }
}

TEST_F(StandInServer, RefusesRegistrationsWithTheMessagesTheAppKnows) {
  // This account has to exist first for the "address in use" case to find a conflict.
  registeredAccount("taken@example.com", "long enough");
  struct Case {
    const char* what;
    // Alters a valid body in place, normally in a single field.
    std::function<void(json&)> change;
    int status;
    const char* code;
    const char* messagePart;  // as the client's message table matches it
  };
  const Case cases[] = {
      {"no bot check", [](json& b) { b["turnstileToken"] = "made-up"; }, 400, "turnstile_failed",
       "bot check"},
      {"age not confirmed", [](json& b) { b["ageConfirmed"] = false; }, 400,
       "age_confirmation_required", "16"},
      {"invalid address", [](json& b) { b["email"] = "no-at-sign.example.com"; }, 400,
       "invalid_email", "email address is invalid"},
      {"short password", [](json& b) { b["password"] = "seven77"; }, 400, "weak_password",
       "password must be at least"},
      {"address in use", [](json& b) { b["email"] = "Taken@example.com"; }, 409, "email_taken",
       "account with this email address already exists"},
      {"no code step", [](json& b) { b["supportsEmailVerification"] = false; }, 400,
       "email_verification_required", "code"},
  };
  for (const auto& c : cases) {
    // Built again for each case, because a bot-check token counts once and a change must not carry
    // over into the next case.
    auto body = registration("new@example.com", "long enough");
    c.change(body);
    const auto reply = call("POST", "auth/email/register", body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.raw;
    EXPECT_EQ(reply.body["code"], c.code) << c.what;
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.messagePart), std::string::npos)
        << c.what << ": " << reply.body["error"];
  }
  // A bot-check token counts once.
  auto body = registration("new@example.com", "long enough");
  // The accepted request uses up the token. The next one changes only the address, so its refusal
  // can come only from the reused token.
  EXPECT_EQ(call("POST", "auth/email/register", body).status, 200);
  body["email"] = "other@example.com";
  EXPECT_EQ(call("POST", "auth/email/register", body).body["code"], "turnstile_failed");
}

TEST_F(StandInServer, AnswersHostileBodiesWithAnErrorRecordAndKeepsServing) {
  struct Case {
    const char* what;
    std::string body;
    const char* type;
    int status;
  };
  // The sizes separate two kinds of refusal. 50,000 brackets each way make 100,000 bytes and get
  // 413 for size; 5,000 each way make 10,000 bytes, pass the size limit and must get 400 for their
  // content. The 2,000-character address is likewise small enough as a body but too long as a
  // field.
  const Case cases[] = {
      {"truncated", R"({"email":"a@b.c","password":)", "application/json", 400},
      {"not an object", R"(["email"])", "application/json", 400},
      {"number for a string", R"({"email":5,"password":"x","deviceID":"d","deviceName":"n"})",
       "application/json", 400},
      {"null for a string",
       R"({"email":null,"password":"x","deviceID":"d","deviceName":"n"})", "application/json",
       400},
      {"missing key", R"({"email":"a@b.c","deviceID":"d","deviceName":"n"})",
       "application/json", 400},
      {"deeply nested", std::string(100000 / 2, '[') + std::string(100000 / 2, ']'),
       "application/json", 413},
      {"nested within the size", std::string(5000, '[') + std::string(5000, ']'),
       "application/json", 400},
      {"oversized", "{\"email\":\"" + std::string(200 * 1024, 'a') + "\"}", "application/json",
       413},
      {"overlong field",
       R"({"email":")" + std::string(2000, 'a') + R"(","password":"x","deviceID":"d","deviceName":"n"})",
       "application/json", 400},
      {"not JSON", "email=a", "application/x-www-form-urlencoded", 415},
  };
  for (const auto& c : cases) {
    // Posts directly because call() would serialise valid JSON and always name the JSON content
    // type, which would rule out the truncated and the form-encoded case.
    const auto reply = replyOf(client()->Post("/api/auth/email/login", c.body, c.type));
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.raw.substr(0, 200);
    // Even a refused body must be answered with a JSON object that has an error text, whatever the
    // status.
    EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string()) << c.what;
  }
  // An unknown API path gets the same form of error record, not an HTML page.
  const auto unknown = replyOf(client()->Get("/api/auth/nothing-here"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.body["error"].is_string());
  // An ordinary wrong sign-in must still get its ordinary answer after all the broken bodies.
  EXPECT_EQ(login("nobody@example.com", "whatever1").status, 401) << "still serving";
}

// The address changes only after a code sent to the new one comes back, and the session that asked
// for the change stays signed in throughout.
TEST_F(StandInServer, ChangesTheAddressWithACodeSentToTheNewOne) {
  const auto token = registeredAccount("old@example.com", "first password")["sessionToken"];
  const auto wrongPassword = call("POST", "auth/me/email/request",
                                  {{"email", "new@example.com"}, {"currentPassword", "nope"}}, token);
  EXPECT_EQ(wrongPassword.status, 403) << "a 401 would sign the app out";
  ASSERT_EQ(call("POST", "auth/me/email/request",
                 {{"email", " New@Example.com "}, {"currentPassword", "first password"}}, token)
                .body,
            (json{{"ok", true}}));
  // The pending address appears only in the account view, already trimmed and in lower case; the
  // plain request below must leave it out.
  EXPECT_EQ(call("GET", "auth/me?view=account", nullptr, token).body["pendingEmailChange"],
            "new@example.com");
  EXPECT_FALSE(call("GET", "auth/me", nullptr, token).body.contains("pendingEmailChange"));
  // Cancelling names the address it means. Another address cancels nothing, so the pending change
  // is still there to be confirmed below.
  EXPECT_EQ(call("POST", "auth/me/email/cancel", {{"email", "other@example.com"}}, token).body["ok"],
            false);

  const auto code = lastCode("new@example.com");
  // Always a wrong guess: it sends "1" unless that is the code, and then "2".
  const auto wrongCode = call("POST", "auth/me/email/confirm",
                              {{"email", "new@example.com"}, {"code", code == "1" ? "2" : "1"}},
                              token);
  EXPECT_EQ(wrongCode.status, 400);
  // The earlier wrong code must not have ended the pending change.
  const auto confirmed =
      call("POST", "auth/me/email/confirm", {{"email", "new@example.com"}, {"code", code}}, token);
  ASSERT_EQ(confirmed.status, 200) << confirmed.raw;
  expectAccountRecord(confirmed.body, false);
  EXPECT_EQ(confirmed.body["email"], "new@example.com");
  EXPECT_FALSE(call("GET", "auth/me?view=account", nullptr, token).body.contains("pendingEmailChange"));
  // The sign-in moves with the address: the old one stops working, and the new one takes the
  // unchanged password.
  EXPECT_EQ(login("old@example.com", "first password").status, 401);
  EXPECT_EQ(login("new@example.com", "first password").status, 200);

  // A cancelled change leaves nothing pending.
  call("POST", "auth/me/email/request", {{"email", "third@example.com"}, {"currentPassword", "first password"}},
       token);
  EXPECT_EQ(call("POST", "auth/me/email/cancel", {{"email", "third@example.com"}}, token).body["ok"], true);
  EXPECT_FALSE(call("GET", "auth/me?view=account", nullptr, token).body.contains("pendingEmailChange"));
}

// A password change keeps the session that made it and ends the others, while a reset by link ends
// that one as well.
TEST_F(StandInServer, ChangesAndResetsPasswordsAndEndsTheOtherSessions) {
  const auto token = registeredAccount("pat@example.com", "first password")["sessionToken"];
  const auto other = login("pat@example.com", "first password").body["sessionToken"];
  // Sends the change from the first session, which is the one expected to survive.
  auto change = [&](const char* current, const char* next) {
    return call("PATCH", "auth/me/password", {{"currentPassword", current}, {"newPassword", next}},
                token);
  };
  EXPECT_EQ(change("wrong", "second password").status, 403);
  // Here the current password is right, so the refusal is about reusing it as the new one.
  EXPECT_NE(change("first password", "first password").body["error"].get<std::string>().find(
                "new password must be different"),
            std::string::npos);
  EXPECT_EQ(change("first password", "short").body["code"], "weak_password");
  EXPECT_EQ(change("first password", "second password").body, (json{{"ok", true}}));
  EXPECT_EQ(call("GET", "auth/me", nullptr, token).status, 200);
  // This session was opened by a separate sign-in and did not make the change, so it has to end
  // with it.
  EXPECT_EQ(call("GET", "auth/me", nullptr, other).status, 401);
  EXPECT_EQ(login("pat@example.com", "second password").status, 200);

  // The reset answers alike for known and unknown addresses and mails only the known one.
  for (const char* address : {"pat@example.com", "ghost@example.com"}) {
    EXPECT_EQ(call("POST", "auth/email/password-reset/request", {{"email", address}}).body,
              (json{{"ok", true}}));
  }
  // The replies above do not tell whether an address has an account; only the outbox shows the
  // difference.
  EXPECT_TRUE(mails("ghost@example.com").empty());
  const auto link = mails("pat@example.com").back()["link"].get<std::string>();
  // Opens the mailed link and submits the form on its page, as a person would in a browser.
  const auto reset = browser().submit(link, {{"password", "third password"}});
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->status, 200) << reset->body;
  // This session outlived the password change above, but a reset must end it too.
  EXPECT_EQ(call("GET", "auth/me", nullptr, token).status, 401);
  EXPECT_EQ(login("pat@example.com", "third password").status, 200);
  EXPECT_EQ(browser().submit(link, {{"password", "fourth password"}})->status, 400) << "used once";
}

// Resending keeps the verification token and replaces the code. Both stop working once the
// registration has expired.
TEST_F(StandInServer, ResendsTheCodeUnderTheSameTokenUntilTheRegistrationExpires) {
  const auto challenge = call("POST", "auth/email/register", registration("re@example.com", "long enough"));
  const auto token = challenge.body["verificationToken"];
  const auto first = lastCode("re@example.com");
  const auto resent = call("POST", "auth/email/register/resend", {{"verificationToken", token}});
  ASSERT_EQ(resent.status, 200);
  EXPECT_EQ(resent.body["verificationToken"], token);
  EXPECT_EQ(mails("re@example.com").size(), 2u);
  const auto second = lastCode("re@example.com");
  auto verify = [&](const std::string& code) {
    return call("POST", "auth/email/register/verify",
                {{"verificationToken", token}, {"code", code}, {"deviceID", "d"}, {"deviceName", "n"}});
  };
  // Codes are random, so the two may happen to be equal. The first code would then still be valid,
  // and the check is skipped.
  if (first != second) {
    EXPECT_EQ(verify(first).body["code"], "verification_code_invalid");
  }
  // 16 minutes are 960 seconds, which has to be past the lifetime of the registration.
  advanceClock(16 * 60.0);
  // The newest code is refused for its age, not as a wrong code, and asking for another cannot
  // revive the registration.
  EXPECT_EQ(verify(second).body["code"], "verification_expired");
  EXPECT_EQ(call("POST", "auth/email/register/resend", {{"verificationToken", token}}).body["code"],
            "verification_expired");
}

// The Google stand-in: the authorization page answers at the client's redirect, the token
// endpoint checks the PKCE verifier, and auth/google asks a new account for the age confirmation.
TEST_F(StandInServer, SignsInWithGoogleThroughTheAuthorizationAndTokenEndpoints) {
  // A fixed verifier makes the run repeatable; its 64 characters are within the 43 to 128 that
  // PKCE allows.
  const std::string verifier(64, 'v');
  const std::string redirect = "http://127.0.0.1:45678/oauth2redirect/google";
  // Opens the authorization page and submits its form; the fields choose the e-mail address and
  // whether to allow or deny. The result is empty when there is no form to submit.
  auto authorize = [&](const std::map<std::string, std::string>& fields,
                       const std::string& clientID = "tessaria-local-client") {
    // The redirect is percent-encoded because its own colons and slashes are part of a query value
    // here.
    const auto url = server_->rootURL() + "/o/oauth2/v2/auth?client_id=" + clientID +
                     "&redirect_uri=" + httplib::detail::encode_query_param(redirect) +
                     "&response_type=code&scope=openid%20email&code_challenge=" +
                     pkceChallenge(verifier) + "&code_challenge_method=S256&state=s-1&prompt=select_account";
    return browser().submit(url, fields);
  };
  // Checks that the answer came to the given redirect with the state unchanged, then returns the
  // code. For "REDIRECT?code=abc&state=s-1" the first group is REDIRECT and the second is abc.
  auto codeOf = [&](const std::string& location) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(location, match, std::regex(R"(([^?]*)\?code=([^&]+)&state=s-1)")))
        << location;
    EXPECT_EQ(match[1].str(), redirect);
    return match[2].str();
  };
  // The token endpoint takes a form and lies outside "/api/", so this does not go through call().
  auto exchange = [&](const std::string& code, const std::string& withVerifier) {
    httplib::Params form{{"client_id", "tessaria-local-client"}, {"grant_type", "authorization_code"},
                         {"code", code}, {"code_verifier", withVerifier}, {"redirect_uri", redirect}};
    return replyOf(client()->Post("/token", form));
  };

  EXPECT_EQ(*authorize({{"action", "deny"}})->location, redirect + "?error=access_denied&state=s-1");
  const auto unknownClient = authorize({{"email", "g@example.com"}, {"action", "allow"}}, "someone-else");
  EXPECT_FALSE(unknownClient) << "an unknown client sees an error page, never its redirect";

  // The code was issued for the challenge of the 'v' verifier. Redeeming it with 64 'x' gives
  // another hash, so knowing the code alone is not enough.
  const auto stolen = exchange(codeOf(*authorize({{"email", "g@example.com"}, {"action", "allow"}})->location),
                               std::string(64, 'x'));
  EXPECT_EQ(stolen.status, 400);
  EXPECT_EQ(stolen.body["error"], "invalid_grant");

  // Starts over with a new code; the capital G also checks that the address ends up in lower case.
  const auto code = codeOf(*authorize({{"email", "G@example.com"}, {"action", "allow"}})->location);
  const auto tokens = exchange(code, verifier);
  ASSERT_EQ(tokens.status, 200) << tokens.raw;
  EXPECT_EQ(exchange(code, verifier).body["error"], "invalid_grant") << "a code counts once";
  const auto idToken = tokens.body["id_token"].get<std::string>();
  // The ID token serves several sign-ins, unlike the authorization code, so only the age
  // confirmation varies.
  auto signIn = [&](bool age) {
    return call("POST", "auth/google",
                {{"ageConfirmed", age}, {"idToken", idToken}, {"deviceID", "d"}, {"deviceName", "n"}});
  };
  // The refusal must come before the account is made, and the same token must then succeed once
  // the age is confirmed.
  EXPECT_EQ(signIn(false).body["code"], "age_confirmation_required");
  const auto created = signIn(true);
  ASSERT_EQ(created.status, 200) << created.raw;
  expectAccountRecord(created.body, true);
  EXPECT_EQ(created.body["authProvider"], "google");
  EXPECT_EQ(created.body["email"], "g@example.com");
  EXPECT_EQ(signIn(false).body["userID"], created.body["userID"]) << "a known account needs no consent";
  // An e-mail account's address cannot be taken over through Google.
  registeredAccount("mail@example.com", "long enough");
  const auto other = exchange(codeOf(*authorize({{"email", "mail@example.com"}, {"action", "allow"}})->location), verifier);
  // The age is confirmed here, so a lack of consent cannot be what refuses this sign-in.
  const auto linked = call("POST", "auth/google", {{"ageConfirmed", true}, {"idToken", other.body["id_token"]},
                                                   {"deviceID", "d"}, {"deviceName", "n"}});
  EXPECT_NE(linked.body["error"].get<std::string>().find("already linked to another sign-in method"),
            std::string::npos);
}

TEST_F(StandInServer, RefusesRedirectsThatAreNoNativeClientsOwn) {
  const std::string challenge = pkceChallenge("verifier");
  for (const std::string redirect : {"https://attacker.example/cb", "http://127.0.0.1.example.com:80/",
                                     "javascript:alert(1)", "http://localhost/no-port"}) {
    // Uses get() rather than submit(), because the page itself is the result and a refused request
    // has no form to fill in.
    const auto page = browser().get(server_->rootURL() + "/o/oauth2/v2/auth?client_id=tessaria-local-client&redirect_uri=" +
                                    httplib::detail::encode_query_param(redirect) +
                                    "&response_type=code&scope=openid&code_challenge=" + challenge +
                                    "&code_challenge_method=S256&state=s");
    EXPECT_EQ(page.status, 400) << redirect;
    // The refusal has to stay on the server's own page; redirecting with an error would already
    // send the browser to the refused address.
    EXPECT_FALSE(page.location) << redirect;
  }
  const auto custom = browser().get(server_->rootURL() + "/o/oauth2/v2/auth?client_id=tessaria-local-client&redirect_uri=" +
                                    httplib::detail::encode_query_param("app.tessaria.desktop:/oauth2redirect/google") +
                                    "&response_type=code&scope=openid&code_challenge=" + challenge +
                                    "&code_challenge_method=S256&state=s");
  EXPECT_EQ(custom.status, 200) << "a private-use scheme is a native client's redirect";
}

// The web page hands out a one-time code, and the API exchanges it for a session against the PKCE
// verifier. The age confirmation is given on the page but enforced only at the exchange.
TEST_F(StandInServer, SignsInWithAppleThroughTheWebPagesAndTheCodeExchange) {
  const std::string verifier(64, 'a');
  // Opens the sign-in page and submits it; extra adds further query parameters, such as another
  // redirect.
  auto open = [&](const std::map<std::string, std::string>& fields, const std::string& extra = {}) {
    return browser().submit(server_->rootURL() + "/login/mac/apple?state=st&code_challenge=" +
                                pkceChallenge(verifier) + "&lang=de" + extra,
                            fields);
  };
  // Without a redirect of its own the answer goes to this page, after the '#'. Browsers do not
  // send that part to a server.
  const auto complete = server_->rootURL() + "/login/mac/apple/complete#";
  EXPECT_EQ(*open({{"action", "cancel"}})->location, complete + "state=st&error=cancel");
  auto codeOf = [&](const std::optional<BrowserPage>& page) {
    std::smatch match;
    EXPECT_TRUE(page && page->location);
    const auto location = page->location.value_or("");
    // The code must be a version 4 UUID in lower case: the third group begins with 4 and the
    // fourth with 8, 9, a or b. Either '#' or '?' is accepted here, and the check below then
    // insists on the default page.
    EXPECT_TRUE(std::regex_match(location, match,
                                 std::regex(R"(.*[#?]state=st&code=([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}))")))
        << location;
    EXPECT_EQ(location.rfind(complete, 0), 0u);
    return match[1].str();
  };
  auto exchange = [&](const std::string& code, const std::string& withVerifier) {
    return call("POST", "auth/apple/mac/exchange",
                {{"code", code}, {"verifier", withVerifier}, {"deviceID", "d"}, {"deviceName", "n"}});
  };
  // The page issues a code even without the age box; the exchange is what refuses to make the
  // account.
  const auto unconfirmed = codeOf(open({{"email", "apple@example.com"}, {"action", "continue"}}));
  EXPECT_EQ(exchange(unconfirmed, verifier).body["code"], "age_confirmation_required");

  // This time the age is confirmed, so only the wrong verifier can fail. That attempt uses up the
  // code, and the right verifier comes too late.
  const auto guessed = codeOf(open({{"email", "apple@example.com"}, {"age_confirmed", "1"}, {"action", "continue"}}));
  EXPECT_EQ(exchange(guessed, std::string(64, 'b')).body["code"], "invalid_code");
  EXPECT_EQ(exchange(guessed, verifier).body["code"], "invalid_code") << "one try per code";

  auto code = codeOf(open({{"email", "apple@example.com"}, {"age_confirmed", "1"}, {"action", "continue"}}));
  // The code must also be accepted in capitals. The cast to unsigned char is needed because
  // toupper() is undefined for negative values.
  for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto session = exchange(code, verifier);
  ASSERT_EQ(session.status, 200) << session.raw;
  expectAccountRecord(session.body, true);
  EXPECT_EQ(session.body["authProvider"], "apple");

  // A desktop program's loopback listener hears the answer as a query.
  const auto loopback = open({{"email", "apple@example.com"}, {"action", "continue"}},
                             "&redirect_uri=" + httplib::detail::encode_query_param("http://127.0.0.1:5000/apple"));
  ASSERT_TRUE(loopback && loopback->location);
  // A loopback redirect gets its answer after '?', since a listening program would never receive a
  // part after '#'.
  EXPECT_EQ(loopback->location->rfind("http://127.0.0.1:5000/apple?state=st&code=", 0), 0u);
  // A redirect to another host leaves no form to submit, so even cancelling cannot lead there.
  const auto elsewhere = open({{"action", "cancel"}},
                              "&redirect_uri=" + httplib::detail::encode_query_param("https://example.com/"));
  EXPECT_FALSE(elsewhere);
}

// Asking for the deletion only mails a code; the account goes when that code is confirmed.
// Sessions and sign-in must end with it.
TEST_F(StandInServer, DeletesAnAccountOnTheWebPageWithAMailedCode) {
  const auto session = registeredAccount("bye@example.com", "long enough");
  const auto asked = browser().submit(server_->rootURL() + "/account", {{"email", "Bye@example.com"}});
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 200);
  // Posts the confirmation form directly, so a wrong and a right code can be tried without opening
  // the page again.
  auto confirm = [&](const std::string& code) {
    httplib::Params form{{"email", "bye@example.com"}, {"code", code}};
    return client()->Post("/account/delete/confirm", form)->status;
  };
  const auto code = lastCode("bye@example.com");
  // Picks a code that differs from the real one. The refusal must leave the account and its code
  // usable for the next line.
  EXPECT_EQ(confirm(code == "123456" ? "654321" : "123456"), 400);
  EXPECT_EQ(confirm(code), 200);
  EXPECT_EQ(call("GET", "auth/me", nullptr, session["sessionToken"]).status, 401);
  EXPECT_EQ(login("bye@example.com", "long enough").status, 401);
  // The address is free again.
  EXPECT_EQ(call("POST", "auth/email/register", registration("bye@example.com", "long enough")).status, 200);
}

// The web site's legal pages, which the program's legal links open on the configured web base,
// and the account page its account management opens: each in the language asked for, English
// by default, and the legal pages say whose they are.
TEST_F(StandInServer, ServesTheLegalPagesAndTheAccountPageInBothLanguages) {
  // A path with the heading expected in each language.
  const struct {
    const char* path;
    const char* english;
    const char* german;
  } pages[] = {{"/rechtliches", "<h1>Legal</h1>", "<h1>Rechtliches</h1>"},
               {"/datenschutz", "<h1>Privacy policy</h1>", "<h1>Datenschutzerklärung</h1>"},
               {"/nutzungsbedingungen", "<h1>Terms of use</h1>", "<h1>Nutzungsbedingungen</h1>"},
               {"/account", "<h1>Delete your account</h1>", "<h1>Konto löschen</h1>"}};
  for (const auto& page : pages) {
    // Only the exact value "de" selects German. No value, an unknown language and an overlong
    // value that begins with 'd' all have to fall back to English.
    for (const std::string& query :
         std::vector<std::string>{"?lang=en", "", "?lang=fr", "?lang=" + std::string(20, 'd'), "?lang=de"}) {
      // Keeps the plain result instead of using replyOf(), since these pages are HTML.
      const auto reply = client()->Get(page.path + query);
      ASSERT_TRUE(reply) << page.path << query;
      EXPECT_EQ(reply->status, 200) << page.path << query;
      const bool german = query == "?lang=de";
      EXPECT_NE(reply->body.find(german ? page.german : page.english), std::string::npos)
          << page.path << query << ": " << reply->body;
      // The header that says whose the page is speaks the page's language too.
      EXPECT_NE(reply->body.find(german ? "<small>Lokale Vertretung des Tessaria-Servers</small>"
                                        : "<small>Tessaria local stand-in server</small>"),
                std::string::npos)
          << page.path << query << ": " << reply->body;
      EXPECT_NE(reply->body.find(german ? "<html lang=\"de\">" : "<html lang=\"en\">"), std::string::npos)
          << page.path << query;
      // Compared as std::string, because two char pointers would compare addresses instead of
      // text. The account page is exempt from this check on its body text.
      if (page.path != std::string("/account")) {
        EXPECT_NE(reply->body.find(german ? "lokale Vertretung" : "local stand-in"), std::string::npos)
            << page.path << query << ": " << reply->body;
      }
    }
  }
  // The deletion keeps the language of the page it started on.
  registeredAccount("tschuess@example.com", "long enough");
  const auto asked =
      browser().submit(server_->rootURL() + "/account?lang=de", {{"email", "tschuess@example.com"}});
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 200);
  EXPECT_NE(asked->body.find("Wenn ein Konto diese Adresse nutzt"), std::string::npos) << asked->body;
  // The form carries the language in a field, so submitting the next step passes it on.
  EXPECT_NE(asked->body.find("name=\"lang\" value=\"de\""), std::string::npos) << asked->body;
}

// Holds the first password hash after arm() where it is about to run, until release().
class HashGate {
 public:
  // Arms the gate for one hash only. Do this after the setup has hashed its passwords, or the
  // setup itself would be held.
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  // Called where a hash is about to run. Unarmed, it returns at once; armed, it disarms first, so
  // later hashes pass while this one waits.
  void pass() {
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    held_ = true;
    changed_.notify_all();
    // Waiting gives up the mutex, so other threads can still pass or release. The condition is
    // tested before sleeping, so an earlier release() is not lost.
    changed_.wait(lock, [this] { return released_; });
  }
  // Returns true at once if the hash is already held. The 20 seconds turn a hash that never comes
  // into a false result instead of an endless wait.
  bool waitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  // Stays in effect: released_ is never reset, so calling this twice does no harm, and the gate
  // cannot hold another hash afterwards.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // mutex_ guards these three flags. They go through one cycle of armed, held and released, so a
  // test that needs another hold needs a new gate.
  bool armed_ = false;
  bool held_ = false;
  bool released_ = false;
};

// Keeps the database in a file, so a test can open a second connection to look at or change what
// the server stored.
class StandInServerOnDisk : public StandInServer {
 protected:
  // The random part keeps runs that share the temporary directory apart. The path is remembered
  // for the tests and for the removal.
  std::string databasePath() override {
    path_ = ::testing::TempDir() + "/accounts-" + randomToken(6) + ".sqlite";
    return path_;
  }
  // The hook stays in place for each test of this fixture, but does nothing until the gate is
  // armed.
  void configure(AccountServerOptions& options) override {
    options.beforeHashing = [this] { hashGate_.pass(); };
  }
  // The order matters: first let go of a held request so that it can finish, then stop the server,
  // and only then remove the file it was using.
  void TearDown() override {
    hashGate_.release();
    StandInServer::TearDown();
    std::remove(path_.c_str());
  }
  std::string path_;
  HashGate hashGate_;
};

TEST_F(StandInServerOnDisk, KeepsPasswordsAsSaltedHashesAndTokensAsDigests) {
  // Both accounts get the same password, so equal stored hashes would show that no salt was used.
  const auto one = registeredAccount("one@example.com", "same password");
  registeredAccount("two@example.com", "same password");
  SQLiteDatabase db(path_, SQLiteDatabase::Mode::readWrite);
  SQLiteStatement hashes(db, "SELECT password_hash FROM accounts ORDER BY id");
  std::vector<std::string> stored;
  while (hashes.step()) stored.push_back(hashes.text(0));
  // Has to stop the test on a mismatch, because the lines below index both entries.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NE(stored[0], stored[1]) << "salted";
  for (const auto& hash : stored) {
    // The 1000 is the passwordIterations value from SetUp(); the stored text has to name the cost
    // it was made with.
    EXPECT_EQ(hash.rfind("pbkdf2-sha256$1000$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("same password"), std::string::npos);
    EXPECT_TRUE(verifyPassword("same password", hash));
  }
  // Looks for the token exactly as the client got it. Finding no row shows that this column does
  // not hold the usable token itself.
  SQLiteStatement tokens(db, "SELECT count(*) FROM sessions WHERE token_digest = ?1");
  tokens.bind(one["sessionToken"].get<std::string>());
  ASSERT_TRUE(tokens.step());
  EXPECT_EQ(tokens.integer(0), 0);
}

// Two accounts get hashes of different cost. While the costly check is held, the other account
// signs in; that can only succeed if a waiting hash blocks nobody else.
TEST_F(StandInServerOnDisk, HashesPasswordsOutsideTheLockAndKeepsHashesOfAnyCost) {
  registeredAccount("slow@example.com", "slow password");
  registeredAccount("quick@example.com", "quick password");
  {
    // A hash of the kind an older build stored, at another cost; and a costly one (a million
    // rounds).
    SQLiteDatabase db(path_, SQLiteDatabase::Mode::readWrite);
    // 1500 rounds differ from the 1000 configured, so this sign-in works only if the cost is read
    // from the stored hash.
    SQLiteStatement(db, "UPDATE accounts SET password_hash = ?1 WHERE email = ?2")
        .bind(hashPassword("quick password", 1500), std::string("quick@example.com"))
        .run();
    // Well formed, so the check really runs: 22 characters give a 16-byte salt and 43 give a
    // 32-byte digest. The sign-in is expected to fail in the end.
    SQLiteStatement(db, "UPDATE accounts SET password_hash = ?1 WHERE email = ?2")
        .bind("pbkdf2-sha256$1000000$" + std::string(22, 'A') + "$" + std::string(43, 'A'),
              std::string("slow@example.com"))
        .run();
  }
  // The costly check is held where it is about to run, after its request let go of the
  // database; the quick sign-in is answered meanwhile: no other request waits for a hash.
  hashGate_.arm();
  // Runs on its own thread, because this sign-in does not return until the gate is released.
  auto slow = std::async(std::launch::async, [&] { return login("slow@example.com", "x"); });
  // Let go of it before `slow` is waited for, whatever fails.
  const struct Release {
    HashGate& gate;
    // Locals are destroyed in reverse order, so this runs before the future's destructor, which
    // waits for the thread. Without it, a failed assertion below would leave that wait facing a
    // closed gate.
    ~Release() { gate.release(); }
  } releaseAtEnd{hashGate_};
  ASSERT_TRUE(hashGate_.waitUntilHeld()) << "the costly sign-in never reached its check";
  // The gate disarmed itself when it caught the first hash, so this one passes straight through.
  EXPECT_EQ(login("quick@example.com", "quick password").status, 200)
      << "the quick sign-in waited for the costly one";
  // Waiting for zero seconds only asks for the state. A timeout proves the costly sign-in was
  // still open when the quick one had its answer.
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  hashGate_.release();
  // get() waits for the released check to run its million rounds. The hold and the rounds together
  // must fit into the client's 20-second read timeout.
  EXPECT_EQ(slow.get().status, 401);
}

TEST_F(StandInServer, EscapesControlCharactersInTheLog) {
  // A path with an encoded line break would otherwise write a line of its own, one that looks
  // like a mailed code.
  client()->Get("/api/auth/%0Amail%20to%20you@example.com:%20your%20Tessaria%20registration%20code%20is%20123456");
  const auto log = logText();
  // The path holds %0A, which decodes to a line break. It must reach the log as the four
  // characters \x0A, so the text after it stays on the same line.
  EXPECT_EQ(log.find("\nmail to you@example.com"), std::string::npos) << log;
  EXPECT_NE(log.find("/api/auth/\\x0Amail to you@example.com"), std::string::npos) << log;

  struct Case {
    std::string text;
    std::string logged;
  };
  // Control bytes become \xNN, including DEL and the two-byte UTF-8 forms C2 80 to C2 9F; C2 A0
  // lies just past that range and stays, as do letters like ä. A backslash is doubled, so a
  // written-out \x0A cannot be mistaken for an escaped line break. The text with a zero byte gives
  // its length of 8, because a plain literal would end at the zero.
  const Case cases[] = {
      {"plain text, äöü", "plain text, äöü"},
      {"line\r\nbreak", "line\\x0D\\x0Abreak"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
      {"next line \xc2\x85 and csi \xc2\x9b", "next line \\xC2\\x85 and csi \\xC2\\x9B"},
      {"\xc2\xa0 stays", "\xc2\xa0 stays"},
      {"a \\x0A written out", "a \\\\x0A written out"},
  };
  for (const auto& c : cases) EXPECT_EQ(logEscaped(c.text), c.logged) << c.text;
}

// A stored value that cannot be parsed has to count as no match, without an exception and without
// accepting the password.
TEST(ServerCrypto, VerifiesOnlyWellFormedMatchingHashes) {
  const auto hash = hashPassword("pässwörd", 1000);
  struct Case {
    std::string password;
    std::string stored;
    bool matches;
  };
  // Only the first row matches. The others change one thing: the password by a letter, or the
  // stored text by its round count (zero, or more than 32 bits hold), its salt characters, its
  // length or its prefix.
  const Case cases[] = {
      {"pässwörd", hash, true},
      {"passwörd", hash, false},
      {"", hash, false},
      {"pässwörd", "", false},
      {"pässwörd", "pbkdf2-sha256$", false},
      {"pässwörd", "pbkdf2-sha256$0$AAAA$AAAA", false},
      {"pässwörd", "pbkdf2-sha256$99999999999$AAAA$AAAA", false},
      {"pässwörd", "pbkdf2-sha256$1000$!!$AAAA", false},
      {"pässwörd", hash.substr(0, hash.size() - 2), false},
      {"pässwörd", "md5$" + hash, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verifyPassword(c.password, c.stored), c.matches) << c.password << " / " << c.stored;
  }
  // base64url(SHA-256) as Python's hashlib and base64 modules give it, padding dropped.
  EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUHU1iMhmxZ6DRrD7NMtM"),
            "9lakmcOoYswuWlFyDtIeDzyh8hJ1-O5moa4kQgFykSg");
}

}  // namespace
}  // namespace Tessaria
