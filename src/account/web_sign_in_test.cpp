/*
 * Checks the loopback listener and the PKCE helpers directly, then drives whole browser sign-ins
 * (Google, Apple, email registration with its bot check) through the account store. The harness
 * plays the server and the browser: routes choose their reply from the request body, and a page
 * handler supplies the query that the browser brings back. Tests set that handler before they
 * start a sign-in, run the UI loop until the callback has fired, and then compare the store's
 * state with the requests the harness recorded. Those records add up over a test, so the expected
 * counts include earlier steps.
 */
#include "account/web_sign_in.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "account/account_test_harness.hpp"
#include "localization/localizer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::AccountHarness;
using TestingSupport::answerJSON;
using TestingSupport::authReply;

// Spelled out a second time because the implementation keeps its own copy in an unnamed namespace.
// A character added there alone can then show up as a failure here.
constexpr std::string_view alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";

// The verifier and challenge pair is the published example of the PKCE standard, so it checks the
// hash and the base64url step together. The random strings are checked for length and character
// set, since their content can't be predicted.
TEST(WebSignInTest, PKCEFollowsTheRFCVectorAndRandomStringsTheAlphabet) {
  EXPECT_EQ(pkceCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::set<char> seen;
  for (const int length : {64, 32, 1}) {
    const std::string text = randomString(length);
    EXPECT_EQ(text.size(), static_cast<std::size_t>(length));
    for (const char c : text) {
      EXPECT_NE(alphabet.find(c), std::string_view::npos) << c;
      seen.insert(c);
    }
  }
  // Zero and negative lengths are valid input and give an empty string rather than an error.
  EXPECT_EQ(randomString(0), "");
  EXPECT_EQ(randomString(-3), "");
  EXPECT_FALSE(seen.contains('W'));
  EXPECT_FALSE(seen.contains('~'));
  // Two draws of 32 characters from 64 agree with a chance of 1 in 2^192, so equality would mean a
  // source that repeats itself.
  EXPECT_NE(randomString(32), randomString(32));
}

// The query already on the endpoint (`old=1`) is replaced, not extended. Values are
// percent-encoded, so a space becomes %20 and not a plus sign, and the colon and slashes of the
// redirect address are encoded too.
TEST(WebSignInTest, TheGoogleAuthorizationURLCarriesEightItemsInOrder) {
  const std::string url = AccountSessionStore::googleAuthorizationURL(
      "https://accounts.example/o/oauth2/v2/auth?old=1", "client 1",
      "http://127.0.0.1:5000/oauth2redirect/google", "challenge", "state");
  EXPECT_EQ(
      url,
      "https://accounts.example/o/oauth2/v2/auth?client_id=client%201&redirect_uri=http%3A%2F"
      "%2F127.0.0.1%3A5000%2Foauth2redirect%2Fgoogle&response_type=code&scope=openid%20email"
      "&code_challenge=challenge&code_challenge_method=S256&state=state&prompt=select_account");
}

// Three waits run on the same listener, which shows that a returned or cancelled wait leaves the
// socket listening. The visitor needs its own thread because `waitForRedirect` blocks the calling
// one.
TEST(WebSignInTest, TheLoopbackListenerAnswersOnlyItsPathAndStopsWhenAsked) {
  LoopbackRedirectListener listener("en");
  std::stop_source stop;
  std::thread visitor([&] {
    httplib::Client client("127.0.0.1", listener.port());
    client.set_connection_timeout(2);
    // Hostile and unrelated requests first: oversized, other paths, other methods.
    client.Get("/" + std::string(20'000, 'a'));
    EXPECT_EQ(client.Get("/elsewhere")->status, 404);
    // The path is the awaited one here, so it is the method alone that leads to the 404.
    EXPECT_EQ(client.Post("/back", "x", "text/plain")->status, 404);
    const auto done = client.Get("/back?code=1&state=s");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
  });
  // One call outlasts the three rejected requests and returns the fourth target with its query
  // intact.
  EXPECT_EQ(listener.waitForRedirect("/back", stop.get_token()), "/back?code=1&state=s");
  visitor.join();

  std::thread stopper([&] { stop.request_stop(); });
  EXPECT_THROW(listener.waitForRedirect("/back", stop.get_token()), WebAuthenticationCancelled);
  stopper.join();

  // A default stop token can never be stopped, so the deadline alone ends this wait. With poll
  // slices of 100 ms, the 150 ms limit is noticed after about 200 ms.
  EXPECT_THROW(listener.waitForRedirect("/back", std::stop_token(),
                                        std::chrono::steady_clock::now() +
                                            std::chrono::milliseconds(150)),
               WebAuthenticationTimedOut);
}

// The page after the redirect speaks the window's language only.
TEST(WebSignInTest, TheLoopbackPageIsInTheWindowsLanguage) {
  // `absent` is a phrase from the other language's page, so a page that mixed both languages would
  // fail.
  struct Case {
    std::string_view language, shown, absent;
  };
  for (const Case& c : {Case{"en", "You can close this window", "Fenster"},
                        Case{"de", "Du kannst dieses Fenster schlie\u00dfen", "close this window"}}) {
    SCOPED_TRACE(std::string(c.language));
    LoopbackRedirectListener listener(c.language);
    std::string body;
    std::thread visitor([&] {
      httplib::Client client("127.0.0.1", listener.port());
      client.set_connection_timeout(2);
      // If the request fails, `body` stays empty and the search for `shown` below reports it.
      if (const auto done = client.Get("/back?code=1")) body = done->body;
    });
    listener.waitForRedirect("/back", std::stop_token());
    visitor.join();
    EXPECT_NE(body.find(c.shown), std::string::npos) << body;
    EXPECT_EQ(body.find(c.absent), std::string::npos) << body;
    EXPECT_NE(body.find("lang=\"" + std::string(c.language) + "\""), std::string::npos);
  }
}

// Gives each test a fresh harness with the server routes of the three sign-ins and a store built
// on it. The routes accept nearly everything, so when a test sees malformed input refused, the
// refusal came from the store.
class BrowserSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The code in the form body picks the outcome: "bad" is refused with 400, "noid" gets a reply
    // without an `id_token`, and any other code gets both tokens.
    bench.route("POST", "/token", [](const auto& request, auto& response) {
      if (request.body.find("code=bad") != std::string::npos) {
        answerJSON(response, 400, {{"error", "invalid_grant"}});
      } else if (request.body.find("code=noid") != std::string::npos) {
        answerJSON(response, 200, {{"access_token", "a"}});
      } else {
        answerJSON(response, 200, {{"id_token", "google-id"}, {"access_token", "a"}});
      }
    });
    // An unconfirmed age is answered with the 403 that makes the store hand back a pending
    // registration. Any other value signs in.
    bench.route("POST", "/api/auth/google", [](const auto& request, auto& response) {
      if (nlohmann::json::parse(request.body)["ageConfirmed"] == false) {
        answerJSON(response, 403,
                   {{"error", "Confirm your age"}, {"code", "age_confirmation_required"}});
      } else {
        answerJSON(response, 200, authReply("google-session"));
      }
    });
    // Echoes the address it was sent, so tests see the form the store put it in. The far expiry
    // keeps the registration from running out during a test.
    bench.route("POST", "/api/auth/email/register", [](const auto& request, auto& response) {
      const nlohmann::json body = nlohmann::json::parse(request.body);
      answerJSON(response, 200,
                 {{"ok", true},
                  {"requiresVerification", true},
                  {"verificationToken", "vt"},
                  {"email", body["email"]},
                  {"expiresAt", "2099-01-01T00:10:00.500Z"}});
    });
    // Accepts any code, which leaves the six-digit check to the store.
    bench.route("POST", "/api/auth/email/register/verify", [](const auto&, auto& response) {
      answerJSON(response, 200, authReply("registered"));
    });
    bench.route("POST", "/api/auth/apple/mac/exchange", [](const auto&, auto& response) {
      answerJSON(response, 200, authReply("apple-session"));
    });
    // Tests that change harness settings afterwards build the store again, as the deadline test
    // does.
    store = bench.makeStore();
  }

  // Runs one Google sign-in to its end on the UI loop, for at most 20 seconds. An empty result
  // covers both a completed and a failed sign-in, so callers also look at `currentUser()` or
  // `errorMessage()`. A value means that the account still needs its consent.
  std::optional<PendingProviderRegistration> google(bool ageConfirmed) {
    std::optional<PendingProviderRegistration> result;
    bool finished = false;
    store->signInWithGoogle(ageConfirmed, std::nullopt, [&](auto pending) {
      result = std::move(pending);
      finished = true;
    });
    EXPECT_TRUE(bench.ui.runUntil([&] { return finished; }, std::chrono::seconds(20)));
    return result;
  }

  // Answers the Google page with `query`, "STATE" standing for the state it was sent.
  void answerGoogle(std::string query) {
    // `query` is captured by value because the handler runs after this function has returned. A
    // query without "STATE" goes out unchanged, which is how the tests send a missing or wrong
    // state.
    bench.answerPagesWith([query](const std::string& url) -> std::optional<std::string> {
      std::string answer = query;
      const std::string state = AccountHarness::item(url, "state");
      for (std::size_t at; (at = answer.find("STATE")) != std::string::npos;) {
        answer.replace(at, 5, state);
      }
      return answer;
    });
  }

  // Declared before `store`, so that it is destroyed after the store that was made from it.
  AccountHarness bench;
  std::unique_ptr<AccountSessionStore> store;
};

// Follows one sign-in from the opened page through the token exchange to the account server, and
// checks that the values of one step reappear in the next.
TEST_F(BrowserSignInTest, GoogleSignsInThroughTheCodeExchange) {
  answerGoogle("code=good&state=STATE");
  // No pending registration comes back, because the age was already confirmed.
  EXPECT_FALSE(google(true));
  ASSERT_TRUE(store->currentUser());
  EXPECT_EQ(store->currentUser()->sessionToken, "google-session");
  EXPECT_FALSE(store->isAuthenticating());
  EXPECT_FALSE(store->hasWebAuthenticationSession());

  ASSERT_EQ(bench.opened.size(), 1u);
  const std::string& page = bench.opened[0];
  EXPECT_TRUE(page.starts_with(bench.server.origin() + "/o/oauth2/v2/auth?client_id=client-1&"));
  // 43 characters without '+', '/' or '=' is the form of an unpadded base64url SHA-256.
  const std::string challenge = AccountHarness::item(page, "code_challenge");
  EXPECT_EQ(challenge.size(), 43u);
  EXPECT_EQ(challenge.find_first_of("+/="), std::string::npos);

  const auto tokens = bench.seen("/token");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_FALSE(tokens[0].sessionToken);
  EXPECT_EQ(tokens[0].contentType, "application/x-www-form-urlencoded");
  // The verifier sent is the one whose challenge the page got.
  const std::string form = "x?" + tokens[0].body;
  EXPECT_EQ(pkceCodeChallenge(AccountHarness::item("https://h/" + form, "code_verifier")),
            challenge);
  EXPECT_TRUE(
      tokens[0].body.starts_with("client_id=client-1&grant_type=authorization_code&code="
                                 "good&code_verifier="));
  // OAuth requires the token request to repeat the redirect address of the authorization request,
  // including the port the listener was given.
  EXPECT_EQ(AccountHarness::item("https://h/" + form, "redirect_uri"),
            AccountHarness::item(page, "redirect_uri"));
  // The account server gets the `id_token`, not the access token that came with it.
  EXPECT_EQ(nlohmann::json::parse(bench.seen("/api/auth/google")[0].body)["idToken"], "google-id");
}

// The rows follow the order in which a callback can fail: state missing or wrong, an error
// reported by the page, an error or code without a value, then a refused and an incomplete token
// reply. In the third row the error wins although a code is present too.
TEST_F(BrowserSignInTest, GoogleCallbacksThatFail) {
  struct Case {
    const char* query;
    std::string_view expected;
  };
  const Case cases[] = {
      {"code=good", "Google sign-in could not be verified."},
      {"code=good&state=WRONG", "Google sign-in could not be verified."},
      {"state=STATE&error=access_denied&code=good", "access_denied"},
      {"state=STATE&error", "The sign-in could not be completed."},
      {"state=STATE&code", "The sign-in could not be completed."},
      {"state=STATE&code=bad", "Google sign-in could not be completed. Please start it again."},
      {"state=STATE&code=noid",
       "The stored record is missing \"id_token\" or holds another type there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    answerGoogle(c.query);
    EXPECT_FALSE(google(true));
    EXPECT_FALSE(store->currentUser());
    EXPECT_FALSE(store->isAuthenticating());
    if (std::string_view(c.query).find("noid") == std::string_view::npos) {
      EXPECT_EQ(store->errorMessage(), c.expected);
    } else {
      EXPECT_TRUE(store->errorMessage());
    }
  }
  // The harness keeps its records across the rows, so this one check after the loop shows that
  // none of the failures reached the account server.
  EXPECT_TRUE(bench.seen("/api/auth/google").empty());
}

// The first attempt is refused for the unconfirmed age and leaves a pending registration, which is
// then declined once and accepted once.
TEST_F(BrowserSignInTest, ANewGoogleAccountWaitsForTheConsentAndThenSignsIn) {
  answerGoogle("code=good&state=STATE");
  const auto pending = google(false);
  ASSERT_TRUE(pending);
  // Waiting for consent is not an error, so no message may be shown beside the question.
  EXPECT_FALSE(store->errorMessage());
  EXPECT_FALSE(pending->previousUserID);
  // Read after the sign-in has ended, so the user still has more than 170 seconds to answer from
  // here on.
  EXPECT_GT(pending->expiresAt, SessionClock::now() + std::chrono::seconds(170));
  // `std::get` throws if the identity is of another provider, which would fail the test as well.
  // The token is the one from the exchange.
  EXPECT_EQ(std::get<GoogleIdentity>(pending->identity).token, "google-id");

  // Declined: nothing is sent.
  bench.run([&](auto done) { store->completeProviderRegistration(*pending, false, done); });
  // The single request is the first attempt that got the 403; declining adds none.
  EXPECT_EQ(bench.seen("/api/auth/google").size(), 1u);
  bench.run([&](auto done) { store->completeProviderRegistration(*pending, true, done); });
  ASSERT_TRUE(store->currentUser());
  // `back()` picks the request sent after the consent, as the refused one is still first in the
  // list.
  const auto sent = nlohmann::json::parse(bench.seen("/api/auth/google").back().body);
  EXPECT_EQ(sent["ageConfirmed"], true);
  // Compared with a literal, so a new terms version has to be changed here as well.
  EXPECT_EQ(sent["termsVersion"], "terms-2026-12-08-2");
  EXPECT_FALSE(store->isAuthenticating());
}

TEST_F(BrowserSignInTest, ASignOutClosesAnOpenPageAndPublishesNothing) {
  // An answer of `nullopt` leaves the page open, which keeps the sign-in waiting until the
  // sign-out.
  bench.answerPagesWith([](const std::string&) { return std::nullopt; });
  bool finished = false;
  store->signInWithGoogle(true, std::nullopt, [&](auto) { finished = true; });
  // Signing out before the page is open would test a different path, so the loop runs until the
  // session exists.
  ASSERT_TRUE(bench.ui.runUntil([&] { return store->hasWebAuthenticationSession(); }));
  store->signOut();
  // Checked without running the loop again: `signOut` drops the session before it returns.
  EXPECT_FALSE(store->hasWebAuthenticationSession());
  // The callback still fires after a cancellation, so a caller waiting for it is released. No
  // error is published, since the user ended the sign-in.
  ASSERT_TRUE(bench.ui.runUntil([&] { return finished; }));
  EXPECT_FALSE(store->errorMessage());
  EXPECT_FALSE(store->isAuthenticating());
}

// Covers an email registration from the bot check page to the verified account, with the input
// checks that keep bad values from reaching the server.
TEST_F(BrowserSignInTest, RegistrationPassesTheBotCheckAndTheCode) {
  bench.answerPagesWith([](const std::string& url) -> std::optional<std::string> {
    EXPECT_EQ(AccountHarness::item(url, "lang"), "en");
    // With two `token` items the first counts, and items of other names are skipped. The request
    // below has to carry "bot-token".
    return "other=1&token=bot-token&token=second";
  });
  // An empty password opens no page.
  bench.run([&](auto done) {
    store->registerWithEmail("ada@example.org", "", true, std::nullopt, done);
  });
  EXPECT_EQ(store->errorMessage(), "Please enter your email address and password.");
  EXPECT_TRUE(bench.opened.empty());

  bench.run([&](auto done) {
    store->registerWithEmail(" Ada@Example.org ", "pw", true, std::nullopt, done);
  });
  ASSERT_TRUE(store->pendingEmailRegistration());
  EXPECT_EQ(store->pendingEmailRegistration()->email, "ada@example.org");
  EXPECT_EQ(store->pendingEmailRegistration()->verificationToken, "vt");
  ASSERT_EQ(bench.opened.size(), 1u);
  EXPECT_TRUE(bench.opened[0].starts_with(bench.server.origin() +
                                          "/api/turnstile/email-registration?lang=en&"));
  const auto sent = nlohmann::json::parse(bench.seen("/api/auth/email/register")[0].body);
  EXPECT_EQ(sent["turnstileToken"], "bot-token");
  EXPECT_EQ(sent["supportsEmailVerification"], true);
  EXPECT_FALSE(sent.contains("termsVersion"));

  // One digit too few, one too many, and the right length with a letter in it.
  for (const char* code : {"12345", "1234567", "12a456"}) {
    bench.run([&](auto done) { store->verifyEmailRegistration(code, done); });
    EXPECT_EQ(store->errorMessage(), "Enter the six-digit code from the email.") << code;
  }
  EXPECT_TRUE(bench.seen("/api/auth/email/register/verify").empty());
  // Full-width digits are numbers too, and are sent as typed.
  bench.run([&](auto done) {
    // Six full-width digits take 18 bytes in UTF-8, so the length has to be counted in characters.
    // The space in front and the line break behind are removed before sending.
    store->verifyEmailRegistration(
        " \xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95"
        "\xEF\xBC\x96\n",
        done);
  });
  ASSERT_TRUE(store->currentUser());
  EXPECT_FALSE(store->pendingEmailRegistration());
  EXPECT_EQ(nlohmann::json::parse(bench.seen("/api/auth/email/register/verify")[0].body)["code"],
            "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96");

  store->signOut();
  // The code is well formed, but the successful verification has used up the pending registration,
  // so the message is about the registration and not the code.
  bench.run([&](auto done) { store->verifyEmailRegistration("123456", done); });
  EXPECT_EQ(store->errorMessage(), "This registration has expired. Please start again.");
  bench.settle();
}

// Without a browser (none installed, none in BROWSER) the page's address is published for the
// screen and the answer is still awaited, from a page the user opened by hand.
TEST_F(BrowserSignInTest, WithoutABrowserThePageAddressIsShownAndStillAwaited) {
  // Returning false reports that no browser could be started. The harness still records the
  // address in `opened`.
  bench.browser = [](const std::string&) { return false; };
  bool finished = false;
  store->registerWithEmail("ada@example.org", "pw", true, std::nullopt, [&] { finished = true; });
  ASSERT_TRUE(bench.ui.runUntil([&] { return store->webAuthenticationAddress().has_value(); }));
  ASSERT_EQ(bench.opened.size(), 1u);
  EXPECT_EQ(store->webAuthenticationAddress(), bench.opened[0]);
  // Longer than the page once took to fail.
  bench.ui.runFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(finished);
  EXPECT_FALSE(store->errorMessage());
  EXPECT_TRUE(store->isAuthenticating());

  // Plays the user who opens the shown address by hand. The answer arrives at the same wait, and
  // the address is withdrawn once it is no longer needed.
  bench.visit(*store->webAuthenticationAddress(), "token=bot-token");
  ASSERT_TRUE(bench.ui.runUntil([&] { return finished; }));
  EXPECT_FALSE(store->errorMessage());
  EXPECT_TRUE(store->pendingEmailRegistration());
  EXPECT_FALSE(store->webAuthenticationAddress());

  // Google's page is awaited the same way, and a sign-out takes its address away.
  finished = false;
  store->signInWithGoogle(true, std::nullopt, [&](auto) { finished = true; });
  ASSERT_TRUE(bench.ui.runUntil([&] { return store->webAuthenticationAddress().has_value(); }));
  EXPECT_TRUE(store->webAuthenticationAddress()->starts_with(bench.server.origin() +
                                                             "/o/oauth2/v2/auth?"));
  store->signOut();
  EXPECT_FALSE(store->webAuthenticationAddress());
  ASSERT_TRUE(bench.ui.runUntil([&] { return finished; }));
  EXPECT_FALSE(store->errorMessage());
  bench.settle();
}

TEST_F(BrowserSignInTest, APageNobodyAnswersEndsAtTheDeadline) {
  // Set before the store is built again, as the one from `SetUp` was made with the earlier limit.
  bench.webAuthenticationTimeout = std::chrono::milliseconds(200);
  store = bench.makeStore();
  bench.browser = [](const std::string&) { return false; };
  bench.run([&](auto done) {
    store->registerWithEmail("ada@example.org", "pw", true, std::nullopt, done);
  });
  // Unlike a sign-out, which ends the wait silently, a passed deadline leaves a message. Address,
  // progress and pending registration are cleared all the same.
  EXPECT_EQ(store->errorMessage(), localizedString("auth.web.timedOut", {}, "en"));
  EXPECT_FALSE(store->webAuthenticationAddress());
  EXPECT_FALSE(store->isAuthenticating());
  EXPECT_FALSE(store->pendingEmailRegistration());
}

// The server created the account but the keyring would not keep its session: the screen says
// that the account exists, instead of an expired registration at the next try.
TEST_F(BrowserSignInTest, ARegistrationWhoseSessionCannotBeKeptSaysTheAccountExists) {
  bench.answerPagesWith([](const std::string&) { return std::string("token=bot-token"); });
  bench.run([&](auto done) {
    store->registerWithEmail("ada@example.org", "pw", true, std::nullopt, done);
  });
  ASSERT_TRUE(store->pendingEmailRegistration());
  // Turned on after the first registration is pending and left on for both languages. Registering
  // works without the keyring, so the second pass can still start a new one.
  bench.secrets.setFailures({.read = true, .write = true, .remove = true});
  for (const char* language : {"english", "german"}) {
    SCOPED_TRACE(language);
    bench.defaults.set("tessaria.language", language);
    // The first pass uses the registration from above. Verifying clears it even when the session
    // can't be kept, so the second pass has to register again.
    if (!store->pendingEmailRegistration()) {
      bench.run([&](auto done) {
        store->registerWithEmail("ada@example.org", "pw", true, std::nullopt, done);
      });
    }
    bench.run([&](auto done) { store->verifyEmailRegistration("123456", done); });
    EXPECT_FALSE(store->currentUser());
    EXPECT_FALSE(store->pendingEmailRegistration());
    // The setting stores "english" or "german", while the text table uses "en" and "de". The
    // message follows the setting without a new store.
    EXPECT_EQ(store->errorMessage(),
              localizedString("auth.email.registeredNotKept", {},
                              std::string_view(language) == "german" ? "de" : "en"));
    // The session the server made is ended there.
    EXPECT_TRUE(store->logoutQueue().hasEntries());
  }
  bench.settle();
}

// An empty first token is final: "token=&token=later" does not fall back to the second value. A
// missing token is treated like an empty one, and none of the rows leads to a registration
// request.
TEST_F(BrowserSignInTest, BotCheckAnswersThatFail) {
  for (const char* answer : {"token=", "token=&token=later", "other=1"}) {
    SCOPED_TRACE(answer);
    bench.answerPagesWith([answer](const std::string&) { return std::string(answer); });
    bench.run([&](auto done) {
      store->registerWithEmail("ada@example.org", "pw", true, std::nullopt, done);
    });
    EXPECT_EQ(store->errorMessage(), "The sign-in response could not be read.");
    EXPECT_FALSE(store->pendingEmailRegistration());
  }
  EXPECT_TRUE(bench.seen("/api/auth/email/register").empty());
}

// The first row signs in, with a code in mixed case. A reported "cancel" ends quietly, while a
// wrong or missing state, a code without hyphens and any other error leave a message.
TEST_F(BrowserSignInTest, AppleCallbacksAreCheckedBeforeTheCodeIsExchanged) {
  struct Case {
    const char* query;
    std::optional<std::string_view> error;
    bool signedIn;
  };
  const Case cases[] = {
      {"state=STATE&code=123e4567-E89B-12d3-a456-426614174000", std::nullopt, true},
      {"state=STATE&error=cancel&code=123e4567-e89b-12d3-a456-426614174000", std::nullopt, false},
      {"state=OTHER&code=123e4567-e89b-12d3-a456-426614174000",
       "The sign-in response could not be read.", false},
      {"code=123e4567-e89b-12d3-a456-426614174000", "The sign-in response could not be read.",
       false},
      {"state=STATE&code=123e4567e89b12d3a456426614174000", "The sign-in could not be completed.",
       false},
      {"state=STATE&error=other", "The sign-in could not be completed.", false},
  };
  MarketplaceAPIConfiguration configuration = bench.configuration();
  configuration.webBaseURL = bench.server.origin();
  // Needs a store of its own, because the web address in the configuration now points at the
  // harness server.
  auto apple = std::make_unique<AccountSessionStore>(bench.services(configuration));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Removes the session of the row before, or the success of the first row would count as signed
    // in for the second.
    apple->signOut();
    bench.answerPagesWith([query = std::string(c.query)](const std::string& url) {
      EXPECT_TRUE(url.find("/login/mac/apple?state=") != std::string::npos);
      EXPECT_EQ(AccountHarness::item(url, "code_challenge").size(), 43u);
      std::string answer = query;
      if (const auto at = answer.find("STATE"); at != std::string::npos) {
        // The state is random for each sign-in, so it is taken from the page's address.
        // "state=OTHER" contains no upper-case "STATE" and stays wrong on purpose.
        answer.replace(at, 5, AccountHarness::item(url, "state"));
      }
      return std::optional(answer);
    });
    bench.run([&](auto done) { apple->signInWithApple(done); });
    EXPECT_EQ(apple->currentUser().has_value(), c.signedIn);
    if (c.error) {
      EXPECT_EQ(apple->errorMessage(), *c.error);
    } else {
      EXPECT_FALSE(apple->errorMessage());
    }
  }
  const auto exchanges = bench.seen("/api/auth/apple/mac/exchange");
  // One exchange over all rows means that the refused callbacks were stopped before their code was
  // sent.
  ASSERT_EQ(exchanges.size(), 1u);
  const auto body = nlohmann::json::parse(exchanges[0].body);
  // The code is passed on as received, with its upper-case letters. The verifier is the full 64
  // characters, although the challenge on the page has 43.
  EXPECT_EQ(body["code"], "123e4567-E89B-12d3-a456-426614174000");
  EXPECT_EQ(body["verifier"].get<std::string>().size(), 64u);
  bench.settle();
}

}  // namespace
}  // namespace Tessaria
