/*
 * Pins the behaviour of the marketplace HTTP client: how requests are built, which addresses may
 * receive the session token, how refused replies become ClientError values, and what sendJSON
 * checks before sending. Helpers such as pathSegment, validate and parseDate are called directly,
 * while building and sending go through a client from clientAt. failureOf turns an expected throw
 * into a value, so a test can compare the whole error or just its kind. Only the sending test
 * carries state from step to step: its scripted transport holds the next reply and the requests
 * sent so far, so the order of its calls matters.
 */
#include "marketplace/client/marketplace_http_client.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "marketplace/client/marketplace_client_test_support.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"

namespace Tessaria {
namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using Kind = ClientError::Kind;

// Tests that only build a request leave the transport null. A test that sends passes its own and
// keeps a shared pointer to it, to set replies and inspect what was sent.
MarketplaceHTTPClient clientAt(std::string base, std::shared_ptr<HTTPTransport> transport = {}) {
  return marketplaceClientAt(std::move(base), std::move(transport));
}

// Runs the work and hands back the ClientError it throws. Another exception type is not caught
// here and ends the calling test as a failure.
ClientError failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ClientError& error) {
    return error;
  }
  // ADD_FAILURE records the failure and carries on; FAIL would not compile here, as it returns
  // without a value. The placeholder below has the kind invalidResponse, so for a caller expecting
  // that kind it is this recorded failure, not the comparison, that fails the test.
  ADD_FAILURE() << "no ClientError";
  return ClientError(Kind::invalidResponse, "none thrown");
}

TEST(MarketplaceHTTPClientTest, BuildsRequestsUnderTheBaseAddress) {
  struct Case {
    const char* base;
    const char* path;
    MarketplaceHTTPClient::QueryItems query;
    const char* url;
  };
  // A leading slash on the path is dropped and spaces around the base are trimmed, but a trailing
  // slash on the base stays, giving "api//models". The last row shows that the base's own "?x=1"
  // is discarded, that slashes in the path survive while its space becomes %20, and that "&"
  // inside a query value is encoded so it cannot start another item.
  const Case cases[] = {
      {"https://api.example.org", "models", {}, "https://api.example.org/models"},
      {"https://api.example.org", "/models", {}, "https://api.example.org/models"},
      {" https://api.example.org/api ", "models", {}, "https://api.example.org/api/models"},
      {"https://api.example.org/api/", "models", {}, "https://api.example.org/api//models"},
      {"https://api.example.org:8443/api?x=1", "models/a b", {{"q", "castle & co"}, {"tag", "a"}},
       "https://api.example.org:8443/api/models/a%20b?q=castle%20%26%20co&tag=a"},
  };
  for (const Case& c : cases) {
    const HTTPRequest request = clientAt(c.base).makeRequest(c.path, "GET", c.query, std::nullopt);
    EXPECT_EQ(request.url, c.url) << c.base << " " << c.path;
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    // The whole list is compared, so a request built without a token must carry no session header
    // at all.
    EXPECT_EQ(request.headers, (HTTPHeaders{{"Accept", "application/json"}}));
  }
  // The token header is appended after the standard ones, which is why the check below looks at
  // the last entry.
  const HTTPRequest signedIn =
      clientAt("https://a.example").makeRequest("me", "PATCH", {}, std::string("token"));
  EXPECT_EQ(signedIn.method, "PATCH");
  EXPECT_EQ(signedIn.headers.back(), (std::pair<std::string, std::string>{"X-Session-Token",
                                                                         "token"}));
  // An empty token differs from none: nullopt builds an anonymous request, while an empty string
  // is refused as a missing session.
  EXPECT_EQ(failureOf([] { clientAt("https://a.example").makeRequest("m", "GET", {}, ""); }).kind(),
            Kind::missingSession);
  // Empty, wrong scheme, no scheme and no host are all refused alike. The client is made inside
  // the lambda, so the check holds whether construction or makeRequest throws.
  for (const char* base : {"", "ftp://a.example", "a.example", "https://"}) {
    EXPECT_EQ(failureOf([&] { clientAt(base).makeRequest("m", "GET", {}, std::nullopt); }).kind(),
              Kind::missingConfiguration)
        << base;
  }
}

TEST(MarketplaceHTTPClientTest, PlacesIdentifiersAsOneSegmentAndKeepsTheTokenAtHome) {
  // Dots are encoded although they are legal in a URL, because a bare ".." segment would be
  // resolved as the parent directory. A percent sign is encoded too, so "%2F" becomes "%252F" and
  // one decoding gives back the identifier. Text beyond ASCII is encoded byte by byte from its
  // UTF-8 form.
  const std::pair<const char*, const char*> segments[] = {
      {"m-1_a~", "m-1_a~"},         {"x/../admin", "x%2F%2E%2E%2Fadmin"},
      {"..", "%2E%2E"},             {"a b?c#d", "a%20b%3Fc%23d"},
      {"\xC3\xA4", "%C3%A4"},      {"%2F", "%252F"},
  };
  for (const auto& [identifier, segment] : segments) {
    EXPECT_EQ(MarketplaceHTTPClient::pathSegment(identifier), segment) << identifier;
  }
  // The identifier's slashes must not create new segments, and makeRequest must leave the finished
  // "%2F" alone: encoding the path a second time would turn it into "%252F" and address another
  // model.
  const HTTPRequest request = clientAt("https://api.example.org/v1").makeRequest(
      "models/" + MarketplaceHTTPClient::pathSegment("x/../admin") + "/like", "POST", {},
      std::string("t"));
  EXPECT_EQ(request.url, "https://api.example.org/v1/models/x%2F%2E%2E%2Fadmin/like");

  struct Case {
    const char* base;
    const char* url;
    bool carries;
  };
  // The token needs HTTPS and the same host and port as the base; the path plays no part. Host
  // case is ignored and an explicit 443 equals the default port. The host must match in full, so
  // "api.example.org.example.net" fails although it begins with the right name. Plain HTTP is
  // refused even when both addresses agree, and an empty base matches nothing.
  const Case cases[] = {
      {"https://api.example.org", "https://api.example.org/covers/a.jpg", true},
      {"https://api.example.org/v1", "https://API.example.org:443/covers/a.jpg", true},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443/covers/a.jpg", true},
      {"https://api.example.org", "http://api.example.org/covers/a.jpg", false},
      {"https://api.example.org", "https://cdn.example.org/covers/a.jpg", false},
      {"https://api.example.org", "https://api.example.org:8443/covers/a.jpg", false},
      {"https://api.example.org", "https://api.example.org.example.net/a.jpg", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/covers/a.jpg", false},
      {"", "https://api.example.org/a.jpg", false},
  };
  for (const Case& c : cases) {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = c.base;
    EXPECT_EQ(MarketplaceHTTPClient::mayCarrySessionToken(configuration, c.url), c.carries)
        << c.base << " " << c.url;
  }
  // A plain-HTTP base address never gets the token; without one the request may still be built.
  EXPECT_EQ(failureOf([] {
              clientAt("http://127.0.0.1:8080").makeRequest("me", "GET", {}, std::string("t"));
            }).kind(),
            Kind::missingConfiguration);
  EXPECT_NO_THROW(clientAt("http://127.0.0.1:8080").makeRequest("tags", "GET", {}, std::nullopt));
}

TEST(MarketplaceHTTPClientTest, MapsRefusedRepliesToTheirErrors) {
  struct Case {
    long status;
    std::string body;
    bool upload;
    ClientError expected;
  };
  // Without a code, this sentence means modelContentLocked under 409 only; under 400 it is passed
  // on as an ordinary message. With the code "model_content_locked" the wording is irrelevant.
  const std::string locked = R"({"error":"Content is locked during moderation."})";
  // The two notice codes count only with 409, whereas support_reply_accepted is recognised here
  // under a 500. An unknown code falls back to the server's message. When "error" is not a string,
  // as in the row with 5, the raw body is shown instead. Long text is cut to 300 characters plus
  // an ellipsis, so 400 x's become 300 and the mark; the row of 10,000 nested brackets must end
  // the same way.
  const Case cases[] = {
      {404, R"({"error":"Blocked.","code":"publisher_blocked"})", false,
       ClientError(Kind::publisherBlocked)},
      {404, R"({"error":"Not found."})", false, ClientError(Kind::serverError, "Not found.")},
      {404, R"({"error":"Gone.","code":"other"})", false, ClientError(Kind::serverError, "Gone.")},
      {409, locked, false, ClientError(Kind::modelContentLocked)},
      {409, R"({"error":"x","code":"model_content_locked"})", false,
       ClientError(Kind::modelContentLocked)},
      {400, locked, false, ClientError(Kind::serverError, "Content is locked during moderation.")},
      {500, R"({"error":"x","code":"support_reply_accepted"})", false,
       ClientError(Kind::supportReplyAccepted)},
      {409, R"({"error":"Decide it.","code":"notice_undecided"})", false,
       ClientError(Kind::noticeUndecided)},
      {400, R"({"error":"Decide it.","code":"notice_undecided"})", false,
       ClientError(Kind::serverError, "Decide it.")},
      {409, R"({"error":"Decided already.","code":"notice_decided"})", false,
       ClientError(Kind::noticeDecided)},
      {400, R"({"error":"Decided already.","code":"notice_decided"})", false,
       ClientError(Kind::serverError, "Decided already.")},
      {401, R"({"error":"Unauthorized"})", false, ClientError(Kind::serverError, "Unauthorized")},
      // A page of markup or an empty body is shown as its status; a long body as one short line.
      {502, "<html>Bad gateway</html>", false, ClientError(Kind::serverError, "HTTP 502")},
      {500, "  \n<!DOCTYPE html><p>x</p>", false, ClientError(Kind::serverError, "HTTP 500")},
      {429, "Slow down.\n\tTry later.\x07", false,
       ClientError(Kind::serverError, "Slow down. Try later.")},
      {400, R"({"error":"<b>no</b>"})", false, ClientError(Kind::serverError, "HTTP 400")},
      {500, std::string(400, 'x'), false,
       ClientError(Kind::serverError, std::string(300, 'x') + "\u2026")},
      {502, "", false, ClientError(Kind::serverError, "HTTP 502")},
      {503, "\xff\xfe", false, ClientError(Kind::serverError, "HTTP 503")},
      {400, R"({"error":5})", false, ClientError(Kind::serverError, R"({"error":5})")},
      {400, std::string(10'000, '[') + std::string(10'000, ']'), false,
       ClientError(Kind::serverError, std::string(300, '[') + "\u2026")},
      // The platform's own limit replies carry our text, worded where the error is shown.
      {413, "", true, ClientError::localized("market.limits.uploadTooLarge")},
      {413, R"({"error":"Too large."})", false, ClientError(Kind::serverError, "Too large.")},
      {500, R"({"title":"Error 1102: Worker exceeded resource limits"})", false,
       ClientError::localized("market.limits.requestResources")},
  };
  for (const Case& c : cases) {
    const ClientError error = failureOf([&] {
      MarketplaceHTTPClient::validate(HTTPResponse{c.status, {}, c.body}, c.upload);
    });
    // Compares the complete error, not just its kind. The body is cut to 60 characters in the
    // failure text because one row is 20,000 bytes long.
    EXPECT_EQ(error, c.expected) << c.status << " " << c.body.substr(0, 60);
  }
  // validate does not refuse a successful status for its body; whether that body is JSON matters
  // only to the calls that read it.
  EXPECT_NO_THROW(MarketplaceHTTPClient::validate(HTTPResponse{204, {}, "not json"}, false));
  // A refusal keeps the server's code for callers that recognise it; none without one.
  const std::pair<std::string, std::optional<std::string>> codes[] = {
      {R"({"error":"Bereits hochgeladen.","code":"model_already_uploaded"})", "model_already_uploaded"},
      {R"({"error":"x"})", std::nullopt},
      {"plain text", std::nullopt},
  };
  // The first code has no error kind in the table above, yet serverCode() must still return it so
  // a caller can react.
  for (const auto& [body, code] : codes) {
    const ClientError error =
        failureOf([&] { MarketplaceHTTPClient::validate(HTTPResponse{409, {}, body}, false); });
    EXPECT_EQ(error.serverCode(), code) << body;
  }
  // A suspended user's refused upload names the suspension's end; an unreadable or missing date,
  // or the date under another code, gives none.
  const std::pair<std::string, std::optional<std::string>> suspensions[] = {
      {R"({"error":"Suspended.","code":"upload_suspended","uploadSuspendedUntil":"2027-01-30T00:00:00Z"})",
       "2027-01-30T00:00:00Z"},
      {R"({"error":"Suspended.","code":"upload_suspended","uploadSuspendedUntil":"2027-01-30"})", std::nullopt},
      {R"({"error":"Suspended.","code":"upload_suspended","uploadSuspendedUntil":7})", std::nullopt},
      {R"({"error":"Suspended.","code":"upload_suspended"})", std::nullopt},
      {R"({"error":"No.","code":"other","uploadSuspendedUntil":"2027-01-30T00:00:00Z"})", std::nullopt},
  };
  for (const auto& [body, until] : suspensions) {
    const ClientError error =
        failureOf([&] { MarketplaceHTTPClient::validate(HTTPResponse{403, {}, body}, true); });
    // The expected text goes through the same parser, so a nullopt row expects no date at all.
    EXPECT_EQ(error.uploadSuspendedUntil(), MarketplaceHTTPClient::parseDate(until)) << body;
  }
}

TEST(MarketplaceHTTPClientTest, SendsJSONAndChecksTheUploadSizeFirst) {
  // Shared between the test and the client, so the reply can be changed and the sent requests
  // counted between calls.
  auto transport = std::make_shared<ScriptedTransport>();
  const MarketplaceHTTPClient client = clientAt("https://api.example.org", transport);
  // Must be set before the call. It stays in force for the later sends too, until it is replaced
  // near the end.
  transport->reply = {201, {}, R"({"id":"m-1"})"};
  const nlohmann::json reply =
      client.sendJSON("models/m-1", "PATCH", {}, std::string("t"), {{"title", "Castle"}});
  EXPECT_EQ(reply["id"], "m-1");
  // ASSERT rather than EXPECT, since the lines below index the first entry and must not run on an
  // empty list.
  ASSERT_EQ(transport->sent.size(), 1U);
  EXPECT_EQ(transport->sent[0].body, R"({"title":"Castle"})");
  // Without a body the token header comes last; finding the JSON type there shows that the content
  // type is appended after it.
  EXPECT_EQ(transport->sent[0].headers.back().second, "application/json");

  // The JSON text of a string of n characters is n + 2 bytes.
  const auto bodyOf = [](std::size_t bytes) { return nlohmann::json(std::string(bytes - 2, 'a')); };
  // The limit is 16 MiB, which is 16,777,216 bytes of serialised JSON. Asking bodyOf for
  // 16,777,217 builds a string of 16,777,215 letters plus two quotes, one byte too many, for both
  // the publishing and the mesh upload.
  EXPECT_THROW(client.sendJSON("models", "POST", {}, std::string("t"), bodyOf(16'777'217)),
               MarketplaceUploadLimits::Violation);
  EXPECT_THROW(client.sendJSON("models/m-1/mesh", "PUT", {}, std::string("t"), bodyOf(16'777'217)),
               MarketplaceUploadLimits::Violation);
  // The one entry is still the PATCH from above, which proves that the size check comes before the
  // transport is used.
  EXPECT_EQ(transport->sent.size(), 1U) << "nothing was sent";
  // A body of exactly the limit passes. The PATCH after it is one byte over and still goes out,
  // because edits are not held to the upload limit. Together with the first request that makes
  // three.
  client.sendJSON("models", "POST", {}, std::string("t"), bodyOf(16'777'216));
  client.sendJSON("models/m-1", "PATCH", {}, std::string("t"), bodyOf(16'777'217));
  EXPECT_EQ(transport->sent.size(), 3U);

  // A 2xx body that is no JSON is unreadable, never a server error.
  transport->reply = {200, {}, "<html>"};
  EXPECT_EQ(failureOf([&] { client.fetchJSON("tags", "GET", {}, std::nullopt); }).kind(),
            Kind::invalidResponse);
}

TEST(MarketplaceHTTPClientTest, ReadsDatesAndWordsErrorsInBothLanguages) {
  // A date needs a time and a zone, either Z or an offset; fractions of a second are accepted.
  for (const char* date : {"2026-03-01T12:30:00Z", "2026-03-01T12:30:00+01:00",
                           "2026-03-01T12:30:00.125Z"}) {
    EXPECT_TRUE(MarketplaceHTTPClient::parseDate(std::string(date))) << date;
  }
  // A day alone, a time without a zone and an empty string give no date instead of throwing, as
  // does a missing value.
  for (const char* date : {"2026-03-01", "2026-03-01T12:30:00", ""}) {
    EXPECT_FALSE(MarketplaceHTTPClient::parseDate(std::string(date))) << date;
  }
  EXPECT_FALSE(MarketplaceHTTPClient::parseDate(std::nullopt));
  // The language is chosen when the text is asked for, not when the error is made, so one error
  // can be worded in either. A serverError is the exception: its message is returned untranslated.
  EXPECT_EQ(ClientError(Kind::missingSession).description("de"), "Bitte melde dich zuerst an.");
  EXPECT_EQ(ClientError(Kind::missingSession).description("en"), "Please sign in first.");
  EXPECT_EQ(ClientError(Kind::serverError, "Kaputt.").description("en"), "Kaputt.");
  EXPECT_EQ(ClientError::localized("market.limits.uploadTooLarge").description("en"),
            "This model is too large to publish (upload: maximum 16 MiB). Convert it again at a "
            "smaller block size. Your local model is kept.");
  // The expected text is looked up, not written out, so this checks which key is used and leaves
  // the wording free to change.
  EXPECT_EQ(MarketplaceHTTPClient::notAccepted().description("de"),
            localizedString("market.client.notAccepted", {}, "de"));
  EXPECT_EQ(ClientError(Kind::publisherBlocked).description("en"),
            "The shared model could not be opened.");
  // The refusals of a legal notice's moves say what to do instead, never the server's English.
  const struct {
    Kind kind;
    const char* english;
    const char* german;
  } notices[] = {
      {Kind::noticeUndecided,
       "A legal notice closes only with its outcome. Record the outcome and its grounds, then use "
       "“Record outcome and close notice”.",
       "Eine Meldung wird nur mit ihrem Ergebnis abgeschlossen. Prüfergebnis und Begründung "
       "festhalten, dann „Ergebnis festhalten und Meldung abschließen“ verwenden."},
      {Kind::noticeDecided,
       "This legal notice has already been decided. Refresh to see its outcome; to change it, "
       "use “Reactivate ticket” first, then record the new outcome.",
       "Diese Meldung ist bereits entschieden. Aktualisieren, um ihr Ergebnis zu sehen; um es zu "
       "ändern, zuerst „Ticket wieder aktivieren“ verwenden, dann das neue Ergebnis festhalten."},
  };
  // The errors are made from the kind alone, so both texts must come from the client's own
  // wording.
  for (const auto& notice : notices) {
    EXPECT_EQ(ClientError(notice.kind).description("en"), notice.english);
    EXPECT_EQ(ClientError(notice.kind).description("de"), notice.german);
  }
  EXPECT_EQ(ClientError(Kind::modelContentLocked).description("de"),
            "Während der Prüfung sind Titel, Beschreibung und Titelbild gesperrt. Die Tags kannst "
            "du weiterhin bearbeiten.");
}

}  // namespace
}  // namespace Tessaria
