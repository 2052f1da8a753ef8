// The web pages of the stand-in: the bot check of the e-mail registration, the Google
// authorization and token endpoints, the Apple sign-in pages, the password reset, the account
// deletion page, the legal pages, the support page's legal notice and the public page of a
// published model. Each page is plain HTML, one form at most, so that a scripted browser can
// fill it.
#include <algorithm>
#include <string>

#include "app/marketplace_links.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "marketplace_internal.hpp"
#include "server_crypto.hpp"
#include "server_internal.hpp"

namespace Tessaria::StandIn {
namespace {

using nlohmann::json;

constexpr double kBotCheckSeconds = 300.0;
constexpr double kProviderCodeSeconds = 300.0;
constexpr double kIdTokenSeconds = 3600.0;
constexpr double kDeletionCodeSeconds = 15 * 60.0;
constexpr long long kMaxDeletionAttempts = 5;

// A refused page: its status and the message shown, in German on a German page when it has a
// German text.
struct PageError {
  int status;
  std::string message;
  std::string germanMessage = {};
};

using Form = httplib::Params;

// The form of a POST (its url-encoded body) or the query of a GET.
Form formOf(const httplib::Request& request) {
  if (request.method != "POST") return request.params;
  Form form;
  if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) ==
      0) {
    httplib::detail::parse_query_text(request.body, form);
  }
  return form;
}

std::string value(const Form& form, const char* name, size_t maxBytes = 1024) {
  const auto found = form.find(name);
  if (found == form.end()) return {};
  if (found->second.size() > maxBytes) throw PageError{400, "A field is too long.", "Ein Feld ist zu lang."};
  return found->second;
}

// The page's language: German for "de", else English (the default), whatever else was sent.
bool german(const Form& form) {
  const auto found = form.find("lang");
  return found != form.end() && found->second == "de";
}

std::string hidden(const char* name, const std::string& text) {
  return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + htmlEscape(text) +
         "\">";
}

constexpr const char* kPagePolicy = "default-src 'none'; style-src 'unsafe-inline'";

// A page in German (`de`) or English, the header that says whose it is included.
void sendPage(httplib::Response& response, int status, const std::string& title,
              const std::string& body, bool de = false, const char* policy = kPagePolicy) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_header("Content-Security-Policy", policy);
  response.set_content(
      std::string("<!doctype html><html lang=\"") + (de ? "de" : "en") +
          "\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
          "</title><style>body{font-family:sans-serif;max-width:28em;margin:3em auto}"
          "input,button{font-size:1em;margin:.3em 0}</style></head><body><p><small>" +
          (de ? "Lokale Vertretung des Tessaria-Servers" : "Tessaria local stand-in server") +
          "</small></p><h1>" + htmlEscape(title) + "</h1>" + body + "</body></html>",
      "text/html; charset=utf-8");
}

void redirect(httplib::Response& response, const std::string& location) {
  response.set_header("Cache-Control", "no-store");
  response.set_redirect(location, 302);
}

template <typename Handler>
httplib::Server::Handler page(AccountServer::State& state, Handler handler) {
  return [&state, handler](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(state.mutex);
    try {
      handler(state, request, response);
    } catch (const PageError& error) {
      const bool de = german(formOf(request));
      const auto& message = de && !error.germanMessage.empty() ? error.germanMessage : error.message;
      sendPage(response, error.status, "Tessaria", "<p>" + htmlEscape(message) + "</p>", de);
    } catch (const ApiError& error) {
      sendApiError(response, error);
    } catch (const std::exception& error) {
      state.log(std::string("internal error: ") + error.what());
      const bool de = german(formOf(request));
      sendPage(response, 500, "Tessaria",
               de ? "<p>Interner Serverfehler.</p>" : "<p>Internal server error.</p>", de);
    }
  };
}

bool isBase64url(std::string_view text) {
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A native client's redirect: a loopback listener, or a private-use scheme such as
// "com.example.app:/oauth2redirect/google" (RFC 8252; no "//" authority, so no web host).
bool isNativeRedirect(std::string_view uri) {
  if (isLoopbackRedirect(uri)) return true;
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0 || uri.substr(colon + 1, 2) == "//" ||
      uri.find('.') > colon) {
    return false;
  }
  for (char c : uri.substr(0, colon)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                    c == '+';
    if (!ok) return false;
  }
  return uri.size() > colon + 1 && uri[colon + 1] == '/';
}

// The optional loopback listener of a desktop program that opens a page in the system browser:
// the page then hands its answer there instead of to the page's own address.
std::optional<std::string> loopbackReturn(const Form& form) {
  const auto uri = value(form, "redirect_uri", 512);
  if (uri.empty()) return std::nullopt;
  if (!isLoopbackRedirect(uri)) throw PageError{400, "The return address is not a loopback address.", "Die Rücksprungadresse ist keine Loopback-Adresse."};
  return uri;
}

}  // namespace

namespace {

// The client and redirect of an authorization request; anything else is an error page.
void checkAuthorization(const AccountServer::State& state, const Form& form) {
  if (value(form, "client_id", 256) != state.options.googleClientID) {
    throw PageError{400, "Error 401: invalid_client. The OAuth client was not found."};
  }
  if (!isNativeRedirect(value(form, "redirect_uri", 512))) {
    throw PageError{400, "Error 400: redirect_uri_mismatch."};
  }
}

// The error a valid client hears at its redirect, or nothing.
std::optional<std::string> authorizationProblem(const Form& form) {
  if (value(form, "response_type", 32) != "code") return "unsupported_response_type";
  const auto challenge = value(form, "code_challenge", 256);
  if (value(form, "code_challenge_method", 16) != "S256" || challenge.size() != 43 ||
      !isBase64url(challenge)) {
    return "invalid_request";
  }
  const auto scope = " " + value(form, "scope", 256) + " ";
  if (scope.find(" openid ") == std::string::npos) return "invalid_scope";
  return std::nullopt;
}

void answerClient(httplib::Response& response, const Form& form, const std::string& items) {
  auto query = items;
  if (const auto clientState = value(form, "state", 512); !clientState.empty()) {
    query += "&state=" + percentEncode(clientState);
  }
  redirect(response, withQuery(value(form, "redirect_uri", 512), query));
}

void checkApplePage(const Form& form) {
  const auto state = value(form, "state", 256);
  const auto challenge = value(form, "code_challenge", 256);
  if (state.empty() || challenge.size() != 43 || !isBase64url(challenge)) {
    throw PageError{400, "This sign-in link is incomplete.", "Dieser Anmeldelink ist unvollständig."};
  }
}

void getHome(AccountServer::State&, const httplib::Request&, httplib::Response& response) {
  sendPage(response, 200, "Tessaria accounts",
           "<p>This is a local stand-in of the Tessaria account service for development and "
           "tests. It is not the real service.</p><p><a href=\"/account\">Delete an "
           "account</a></p>");
}

void getTurnstileEmailRegistration(AccountServer::State&, const httplib::Request& request,
                                   httplib::Response& response) {
  const auto form = formOf(request);
  const bool de = german(form);
  const auto back = loopbackReturn(form);
  sendPage(response, 200, de ? "Sicherheitsprüfung" : "Security check",
           std::string("<form method=\"post\" action=\"/api/turnstile/email-registration\">") +
               hidden("lang", de ? "de" : "en") + (back ? hidden("redirect_uri", *back) : "") +
               "<p>" +
               (de ? "Bestätige, dass du ein Mensch bist." : "Confirm that you are human.") +
               "</p><button type=\"submit\" name=\"action\" value=\"verify\">" +
               (de ? "Ich bin ein Mensch" : "I am human") + "</button></form>",
           de);
}

void postTurnstileEmailRegistration(AccountServer::State& state, const httplib::Request& request,
                                    httplib::Response& response) {
  const auto form = formOf(request);
  const auto back = loopbackReturn(form);
  if (value(form, "action", 16) != "verify") throw PageError{400, "The check was not passed.", "Die Prüfung wurde nicht bestanden."};
  const auto token = randomToken();
  SQLiteStatement(state.db, "INSERT INTO bot_check_tokens(token_digest, expires_at) VALUES(?1, ?2)")
      .bind(tokenDigest(token), state.now() + kBotCheckSeconds)
      .run();
  const auto items = "token=" + percentEncode(token);
  redirect(response,
           back ? withQuery(*back, items) : "tessaria-turnstile://email-registration?" + items);
}

void getGoogleAuthorization(AccountServer::State& state, const httplib::Request& request,
                            httplib::Response& response) {
  const auto form = formOf(request);
  checkAuthorization(state, form);
  if (const auto problem = authorizationProblem(form)) {
    answerClient(response, form, "error=" + *problem);
    return;
  }
  std::string fields;
  for (const char* name : {"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                           "code_challenge_method", "state"}) {
    fields += hidden(name, value(form, name, 512));
  }
  sendPage(response, 200, "Sign in with Google (stand-in)",
           "<form method=\"post\" action=\"/o/oauth2/v2/auth\">" + fields +
               "<p><label>Email <input type=\"email\" name=\"email\"></label></p>"
               "<button type=\"submit\" name=\"action\" value=\"allow\">Continue</button> "
               "<button type=\"submit\" name=\"action\" value=\"deny\">Cancel</button></form>");
}

void postGoogleAuthorization(AccountServer::State& state, const httplib::Request& request,
                             httplib::Response& response) {
  const auto form = formOf(request);
  checkAuthorization(state, form);
  if (const auto problem = authorizationProblem(form)) {
    answerClient(response, form, "error=" + *problem);
    return;
  }
  if (value(form, "action", 16) != "allow") {
    answerClient(response, form, "error=access_denied");
    return;
  }
  const auto email = normalisedEmail(value(form, "email", 320));
  if (!isValidEmail(email)) throw PageError{400, "Enter a valid email address."};
  const auto code = randomToken();
  SQLiteStatement(state.db,
                  "INSERT INTO google_codes(code_digest, client_id, redirect_uri, challenge, "
                  "email, subject, expires_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(tokenDigest(code), value(form, "client_id", 256), value(form, "redirect_uri", 512),
            value(form, "code_challenge", 256), email, providerSubject("google", email),
            state.now() + kProviderCodeSeconds)
      .run();
  answerClient(response, form, "code=" + percentEncode(code));
}

void postGoogleToken(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response) {
  const auto form = formOf(request);
  const auto grantError = [&](const char* description) {
    sendJson(response, 400, {{"error", "invalid_grant"}, {"error_description", description}});
  };
  if (value(form, "grant_type", 64) != "authorization_code") {
    sendJson(response, 400, {{"error", "unsupported_grant_type"}});
    return;
  }
  const auto codeDigest = tokenDigest(value(form, "code", 512));
  SQLiteStatement find(state.db,
                       "SELECT client_id, redirect_uri, challenge, email, subject FROM "
                       "google_codes WHERE code_digest = ?1 AND expires_at > ?2");
  find.bind(codeDigest, state.now());
  if (!find.step()) {
    grantError("The authorization code is invalid, used or expired.");
    return;
  }
  const auto clientID = find.text(0);
  const auto redirectURI = find.text(1);
  const auto challenge = find.text(2);
  const auto email = find.text(3);
  const auto subject = find.text(4);
  SQLiteStatement(state.db, "DELETE FROM google_codes WHERE code_digest = ?1")
      .bind(codeDigest)
      .run();
  if (value(form, "client_id", 256) != clientID) {
    sendJson(response, 401, {{"error", "invalid_client"}});
    return;
  }
  if (value(form, "redirect_uri", 512) != redirectURI) {
    grantError("The redirect_uri does not match the authorization request.");
    return;
  }
  if (pkceChallenge(value(form, "code_verifier", 256)) != challenge) {
    grantError("The code_verifier does not match the code_challenge.");
    return;
  }
  const auto idToken = randomToken(48);
  SQLiteStatement(state.db,
                  "INSERT INTO google_id_tokens(token_digest, audience, email, subject, "
                  "expires_at) VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind(tokenDigest(idToken), clientID, email, subject, state.now() + kIdTokenSeconds)
      .run();
  sendJson(response, 200,
           {{"access_token", randomToken()},
            {"expires_in", 3599},
            {"id_token", idToken},
            {"scope", "openid email"},
            {"token_type", "Bearer"}});
}

void getLoginMacApple(AccountServer::State&, const httplib::Request& request,
                      httplib::Response& response) {
  const auto form = formOf(request);
  checkApplePage(form);
  const bool de = german(form);
  const auto back = loopbackReturn(form);
  sendPage(response, 200, de ? "Mit Apple anmelden (Stand-in)" : "Sign in with Apple (stand-in)",
           "<form method=\"post\" action=\"/login/mac/apple\">" +
               hidden("state", value(form, "state")) +
               hidden("code_challenge", value(form, "code_challenge")) +
               hidden("lang", de ? "de" : "en") + (back ? hidden("redirect_uri", *back) : "") +
               "<p><label>Apple ID <input type=\"email\" name=\"email\"></label></p><p><label>"
               "<input type=\"checkbox\" name=\"age_confirmed\" value=\"1\"> " +
               (de ? "Ich bin mindestens 16 Jahre alt." : "I am at least 16 years old.") +
               "</label></p><button type=\"submit\" name=\"action\" value=\"continue\">" +
               (de ? "Weiter" : "Continue") +
               "</button> <button type=\"submit\" name=\"action\" value=\"cancel\">" +
               (de ? "Abbrechen" : "Cancel") + "</button></form>",
           de);
}

void postLoginMacApple(AccountServer::State& state, const httplib::Request& request,
                       httplib::Response& response) {
  const auto form = formOf(request);
  checkApplePage(form);
  const auto back = loopbackReturn(form);
  std::string items = "state=" + percentEncode(value(form, "state"));
  if (value(form, "action", 16) == "cancel") {
    items += "&error=cancel";
  } else {
    const auto email = normalisedEmail(value(form, "email", 320));
    if (!isValidEmail(email)) throw PageError{400, "Enter a valid Apple ID.", "Gib eine gültige Apple-ID ein."};
    const auto code = randomUUID();
    SQLiteStatement(state.db,
                    "INSERT INTO apple_codes(code, challenge, email, subject, age_confirmed, "
                    "expires_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(code, value(form, "code_challenge"), email, providerSubject("apple", email),
              value(form, "age_confirmed", 8) == "1", state.now() + kProviderCodeSeconds)
        .run();
    items += "&code=" + code;
  }
  // The answer stands in the fragment, which the page's address never sends to a server.
  redirect(response,
           back ? withQuery(*back, items) : state.rootURL() + "/login/mac/apple/complete#" + items);
}

void getLoginMacAppleComplete(AccountServer::State&, const httplib::Request&,
                              httplib::Response& response) {
  sendPage(response, 200, "Tessaria", "<p>You can return to Tessaria now.</p>");
}

void getPasswordReset(AccountServer::State&, const httplib::Request& request,
                      httplib::Response& response) {
  const auto form = formOf(request);
  sendPage(response, 200, "Choose a new password",
           "<form method=\"post\" action=\"/password-reset\">" +
               hidden("token", value(form, "token", 256)) +
               "<p><label>New password <input type=\"password\" name=\"password\"></label></p>"
               "<button type=\"submit\">Save</button></form>");
}

void postPasswordReset(AccountServer::State& state, const httplib::Request& request,
                       httplib::Response& response) {
  const auto form = formOf(request);
  const auto digest = tokenDigest(value(form, "token", 256));
  SQLiteStatement find(state.db,
                       "SELECT account_id FROM password_resets WHERE token_digest = ?1 AND "
                       "expires_at > ?2");
  find.bind(digest, state.now());
  if (!find.step()) throw PageError{400, "This link has expired. Ask for a new one."};
  const auto accountID = find.integer(0);
  const auto password = value(form, "password");
  try {
    checkNewPassword(password);
  } catch (const ApiError& error) {
    throw PageError{400, error.message};
  }
  const auto passwordHash =
      state.hashing([&] { return hashPassword(password, state.options.passwordIterations); });
  // The link counts once: another request may have used it while the lock was free.
  SQLiteStatement still(state.db, "SELECT 1 FROM password_resets WHERE token_digest = ?1");
  still.bind(digest);
  if (!still.step()) throw PageError{400, "This link has expired. Ask for a new one."};
  SQLiteStatement(state.db, "UPDATE accounts SET password_hash = ?1 WHERE id = ?2")
      .bind(passwordHash, accountID)
      .run();
  SQLiteStatement(state.db, "DELETE FROM password_resets WHERE account_id = ?1")
      .bind(accountID)
      .run();
  SQLiteStatement(state.db, "DELETE FROM sessions WHERE account_id = ?1").bind(accountID).run();
  sendPage(response, 200, "Password changed",
           "<p>Your password was changed. Sign in again in Tessaria.</p>");
}

void getAccount(AccountServer::State&, const httplib::Request& request, httplib::Response& response) {
  const bool de = german(formOf(request));
  sendPage(response, 200, de ? "Konto löschen" : "Delete your account",
           std::string(de ? "<p>Das Löschen entfernt das Konto und seine Sitzungen endgültig.</p>"
                          : "<p>Deleting the account removes it and its sessions for good.</p>") +
               "<form method=\"post\" action=\"/account/delete/request\">" + hidden("lang", de ? "de" : "en") +
               "<p><label>" + (de ? "E-Mail" : "Email") +
               " <input type=\"email\" name=\"email\"></label></p><button type=\"submit\">" +
               (de ? "Löschcode senden" : "Send deletion code") + "</button></form>",
           de);
}

void getAccountWithdrawal(AccountServer::State&, const httplib::Request& request,
                          httplib::Response& response) {
  const bool de = german(formOf(request));
  sendPage(response, 200, de ? "Vertrag widerrufen" : "Withdraw from contract",
           de ? "<p>Diese lokale Vertretung schließt keine Verträge; es gibt nichts zu "
                "widerrufen.</p>"
              : "<p>This local stand-in makes no contracts; there is nothing to withdraw "
                "from.</p>",
           de);
}

// The pages of the web site's legal links: this server has no legal texts of its own, and each
// page says so.
struct LegalPage {
  const char* path;
  const char* englishTitle;
  const char* germanTitle;
  const char* english;
  const char* german;
};

constexpr LegalPage kLegalPages[] = {
    {"/rechtliches", "Legal", "Rechtliches",
     "<p>This is the local stand-in of the Tessaria server, running on this machine for development "
     "and tests. It is not the Tessaria service and has no legal notice of its own.</p>",
     "<p>Dies ist die lokale Vertretung des Tessaria-Servers, die auf diesem Rechner für Entwicklung "
     "und Tests läuft. Sie ist nicht der Dienst von Tessaria und hat kein eigenes Impressum.</p>"},
    {"/datenschutz", "Privacy policy", "Datenschutzerklärung",
     "<p>This local stand-in keeps what it is sent (accounts, models, support requests) in its own "
     "database on this machine and passes nothing on. It is not the Tessaria service, whose privacy "
     "policy is not here.</p>",
     "<p>Diese lokale Vertretung speichert, was ihr geschickt wird (Konten, Modelle, Support-Anfragen), "
     "in ihrer eigenen Datenbank auf diesem Rechner und gibt nichts weiter. Sie ist nicht der Dienst von "
     "Tessaria, dessen Datenschutzerklärung nicht hier steht.</p>"},
    {"/nutzungsbedingungen", "Terms of use", "Nutzungsbedingungen",
     "<p>This local stand-in serves development and tests on this machine. It is not the Tessaria "
     "service and sets no terms of use of its own.</p>",
     "<p>Diese lokale Vertretung dient der Entwicklung und den Tests auf diesem Rechner. Sie ist nicht "
     "der Dienst von Tessaria und stellt keine eigenen Nutzungsbedingungen auf.</p>"},
};

void sendLegalPage(const LegalPage& legal, const httplib::Request& request, httplib::Response& response) {
  const bool de = german(formOf(request));
  sendPage(response, 200, de ? legal.germanTitle : legal.englishTitle, de ? legal.german : legal.english, de);
}

void postAccountDeleteRequest(AccountServer::State& state, const httplib::Request& request,
                              httplib::Response& response) {
  const auto form = formOf(request);
  const auto email = normalisedEmail(value(form, "email", 320));
  if (const auto account = state.accountByEmail(email)) {
    const auto code = randomCode();
    SQLiteStatement(state.db,
                    "INSERT OR REPLACE INTO deletion_codes(account_id, code, expires_at, "
                    "attempts) VALUES(?1, ?2, ?3, 0)")
        .bind(account->id, code, state.now() + kDeletionCodeSeconds)
        .run();
    state.sendMail(email, "account-deletion", "your Tessaria account deletion code is " + code,
                   code, std::nullopt);
  }
  // The same page whether or not the address has an account.
  const bool de = german(form);
  sendPage(response, 200, de ? "Konto löschen" : "Delete your account",
           std::string(de ? "<p>Wenn ein Konto diese Adresse nutzt, wurde ein Code an sie gesendet.</p>"
                          : "<p>If an account uses this address, a code was sent to it.</p>") +
               "<form method=\"post\" action=\"/account/delete/confirm\">" + hidden("email", email) +
               hidden("lang", de ? "de" : "en") +
               "<p><label>Code <input name=\"code\" inputmode=\"numeric\"></label></p>"
               "<button type=\"submit\">" +
               (de ? "Konto löschen" : "Delete account") + "</button></form>",
           de);
}

void postAccountDeleteConfirm(AccountServer::State& state, const httplib::Request& request,
                              httplib::Response& response) {
  const auto form = formOf(request);
  const auto email = normalisedEmail(value(form, "email", 320));
  const auto account = state.accountByEmail(email);
  const bool de = german(form);
  const PageError wrong{400, "The code is incorrect or has expired.", "Der Code ist falsch oder abgelaufen."};
  if (!account) throw wrong;
  SQLiteStatement find(state.db,
                       "SELECT code, attempts FROM deletion_codes WHERE account_id = ?1 AND "
                       "expires_at > ?2");
  find.bind(account->id, state.now());
  if (!find.step()) throw wrong;
  if (find.text(0) != value(form, "code", 64)) {
    if (find.integer(1) + 1 >= kMaxDeletionAttempts) {
      SQLiteStatement(state.db, "DELETE FROM deletion_codes WHERE account_id = ?1")
          .bind(account->id)
          .run();
    } else {
      SQLiteStatement(state.db,
                      "UPDATE deletion_codes SET attempts = attempts + 1 WHERE account_id = ?1")
          .bind(account->id)
          .run();
    }
    throw wrong;
  }
  SQLiteStatement(state.db, "DELETE FROM accounts WHERE id = ?1").bind(account->id).run();
  state.log("account deleted for " + email);
  sendPage(response, 200, de ? "Konto gelöscht" : "Account deleted",
           de ? "<p>Dein Tessaria-Konto wurde gelöscht.</p>" : "<p>Your Tessaria account was deleted.</p>", de);
}

// A few made-up entries named after the search text; with the two licence filters only the
// entries that allow reuse.
void getOutsideModelSearch(AccountServer::State&, const httplib::Request& request,
                           httplib::Response& response) {
  const auto form = formOf(request);
  const auto query = value(form, "q", 200);
  const bool licensed = request.get_param_value_count("licenses") > 0;
  const struct {
    const char* suffix;
    const char* licence;
    bool allowsReuse;
  } entries[] = {{" (low poly)", "CC Attribution", true},
                 {" remix", "CC0 Public Domain", true},
                 {" sculpt", "Standard", false}};
  std::string list;
  if (!query.empty()) {
    for (const auto& entry : entries) {
      if (licensed && !entry.allowsReuse) continue;
      list += "<li class=\"result\">" + htmlEscape(query + entry.suffix) + " &middot; " +
              entry.licence + "</li>";
    }
  }
  sendPage(response, 200, "Model search",
           "<p>Results for &ldquo;" + htmlEscape(query) + "&rdquo;</p><ul>" + list + "</ul>");
}

// ---- the support page's legal notice ----

struct NoticeCategory {
  const char* value;
  const char* english;
  const char* german;
};

constexpr NoticeCategory kNoticeCategories[] = {
    {"copyright", "Copyright or other intellectual property", "Urheberrecht oder anderes geistiges Eigentum"},
    {"personal_rights", "Personal rights or privacy", "Persönlichkeitsrechte oder Datenschutz"},
    {"hate", "Hate speech or incitement", "Hassrede oder Volksverhetzung"},
    {"violence", "Violence or terrorism", "Gewalt oder Terrorismus"},
    {"minors", "Protection of minors", "Jugendschutz"},
    {"other", "Other illegal content", "Sonstiger rechtswidriger Inhalt"},
};

constexpr size_t kMaxNoticeLinkBytes = 2048;
constexpr size_t kMaxNoticeReasonBytes = 16384;
constexpr size_t kMinNoticeReasonCharacters = 10;
constexpr size_t kMaxNoticeReasonCharacters = 4000;

const NoticeCategory* noticeCategory(std::string_view value) {
  for (const auto& category : kNoticeCategories) {
    if (value == category.value) return &category;
  }
  return nullptr;
}

// A published public model: the only kind a page shows or a notice names.
struct PublicModel {
  std::string id;
  std::string title;
  std::optional<std::string> publisher;
  bool hasCover = false;
};

// The first of the ids a link may name that is a public model; a model held for review, removed
// or unknown is none, so that nobody learns what an id that is not public holds.
std::optional<PublicModel> publicModel(AccountServer::State& state, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    SQLiteStatement find(state.db,
                         "SELECT m.title, a.display_name, m.cover_etag FROM models m JOIN accounts a "
                         "ON a.id = m.owner_id WHERE m.model_id = ?1 AND m.published = 1 AND "
                         "m.moderation_status = 'public'");
    find.bind(id);
    if (find.step()) return PublicModel{id, find.text(0), find.optionalText(1), find.optionalText(2).has_value()};
  }
  return std::nullopt;
}

// The ids a marketplace link may name, read as the program reads its links: a page of this
// server's own web base, "<web base>/3d-models/<slug>" (its scheme, host and port those of the
// base, in any letter case), with any query or fragment. A link on any other host names none.
std::vector<std::string> linkedModelIDs(std::string_view link, std::string_view webBase) {
  if (link.size() <= webBase.size() ||
      asciiLowercased(link.substr(0, webBase.size())) != asciiLowercased(webBase) ||
      link[webBase.size()] != '/') {
    return {};
  }
  return marketplaceModelIDReadings(link, marketplaceWebHost(webBase));
}

// The fields of the notice form and their sizes in bytes.
struct NoticeField {
  const char* name;
  size_t maxBytes;
};

constexpr NoticeField kNoticeFields[] = {
    {"topic", 64},      {"lang", 8},   {"category", 64},
    {"location", kMaxNoticeLinkBytes}, {"link", kMaxNoticeLinkBytes},
    {"reason", kMaxNoticeReasonBytes}, {"contact", 320},
};

// Whether the form is one for the support page's other topics, which this server does not take.
// A topic that is not text is no other topic: the notice form tells what is wrong with it.
bool takesOtherTopic(const Form& form) {
  const auto found = form.find("topic");
  if (found == form.end()) return true;
  return isValidUTF8(found->second) && found->second != "legal_notice";
}

// Why the notice form cannot be taken as it was sent, in the page's language: a field that is not
// UTF-8, as the request's record must be (bytes that are none could never be shown or sent), or
// one past its size. None when every field can be read.
std::optional<std::string> unreadableField(const Form& form, bool de) {
  const bool text = std::all_of(form.begin(), form.end(), [](const auto& field) {
    return isValidUTF8(field.first) && isValidUTF8(field.second);
  });
  if (!text) {
    return de ? "Ein Feld enthält Zeichen, die nicht gelesen werden können. Bitte gib es erneut ein."
              : "A field holds characters that cannot be read. Please type it again.";
  }
  for (const auto& field : kNoticeFields) {
    const auto found = form.find(field.name);
    if (found != form.end() && found->second.size() > field.maxBytes) {
      return de ? "Ein Feld ist zu lang." : "A field is too long.";
    }
  }
  return std::nullopt;
}

// The form, filled with what was sent (escaped), and the reason it was refused.
void sendNoticeForm(httplib::Response& response, int status, const Form& form, const std::string& problem) {
  const bool de = german(form);
  // What was sent comes back, cut to the field's size on a character boundary; a field that is
  // not text comes back empty.
  const auto field = [&form](const char* name, size_t maxBytes) {
    const auto found = form.find(name);
    if (found == form.end() || !isValidUTF8(found->second)) return std::string();
    std::string text = found->second.substr(0, maxBytes);
    while (!isValidUTF8(text)) text.pop_back();
    return text;
  };
  const auto location = form.count("location") ? field("location", kMaxNoticeLinkBytes) : field("link", kMaxNoticeLinkBytes);
  const auto chosen = field("category", 64);
  std::string options;
  for (const auto& category : kNoticeCategories) {
    options += std::string("<option value=\"") + category.value + "\"" +
               (chosen == category.value ? " selected" : "") + ">" +
               htmlEscape(de ? category.german : category.english) + "</option>";
  }
  std::string body;
  if (!problem.empty()) body += "<p class=\"error\"><strong>" + htmlEscape(problem) + "</strong></p>";
  body += de ? "<p>Melde hier Inhalte des Marktplatzes, die du für rechtswidrig hältst. Die Meldung geht an "
               "die Moderation; eine Kontaktadresse ist freiwillig, an sie geht das Ergebnis.</p>"
             : "<p>Report marketplace content you believe to be illegal. The notice goes to the moderators; a "
               "contact address is optional, the outcome is sent there.</p>";
  body += "<form method=\"post\" action=\"/support\">" + hidden("topic", "legal_notice") +
          hidden("lang", de ? "de" : "en") + "<p><label>" + (de ? "Art des Inhalts" : "Kind of content") +
          " <select name=\"category\">" + options + "</select></label></p><p><label>" +
          (de ? "Link zum Modell" : "Link to the model") +
          " <input type=\"url\" name=\"link\" size=\"50\" value=\"" + htmlEscape(location) +
          "\"></label></p><p><label>" + (de ? "Begründung" : "Reasons") +
          "<br><textarea name=\"reason\" rows=\"8\" cols=\"50\">" + htmlEscape(field("reason", kMaxNoticeReasonBytes)) +
          "</textarea></label></p><p><label>" + (de ? "Kontaktadresse (freiwillig)" : "Contact address (optional)") +
          " <input type=\"email\" name=\"contact\" value=\"" + htmlEscape(field("contact", 320)) +
          "\"></label></p><button type=\"submit\">" + (de ? "Meldung senden" : "Send notice") + "</button></form>";
  sendPage(response, status, de ? "Rechtswidrigen Inhalt melden" : "Report illegal content", body, de);
}

const PageError kOtherTopic{404, "This page takes legal notices only (topic=legal_notice).",
                            "Diese Seite nimmt nur Meldungen rechtswidriger Inhalte an (topic=legal_notice)."};

void getSupport(AccountServer::State&, const httplib::Request& request, httplib::Response& response) {
  const auto form = formOf(request);
  if (takesOtherTopic(form)) throw kOtherTopic;
  const auto problem = unreadableField(form, german(form));
  sendNoticeForm(response, problem ? 400 : 200, form, problem.value_or(""));
}

// Files the notice as the service does: a support request of category "legal_notice" that names
// the model, its message with the kind of content and the link, the notice's event, and a
// confirmation to the contact address when one was given.
void postSupport(AccountServer::State& state, const httplib::Request& request, httplib::Response& response) {
  const auto form = formOf(request);
  const bool de = german(form);
  if (takesOtherTopic(form)) throw kOtherTopic;
  if (const auto problem = unreadableField(form, de)) return sendNoticeForm(response, 400, form, *problem);
  const auto link = trimmed(value(form, "link", kMaxNoticeLinkBytes));
  const auto reason = trimmed(value(form, "reason", kMaxNoticeReasonBytes));
  const auto contactText = trimmed(value(form, "contact", 320));
  const NoticeCategory* category = noticeCategory(value(form, "category", 64));
  const auto refuse = [&](const char* english, const char* german) {
    sendNoticeForm(response, 400, form, de ? german : english);
  };
  if (!category) return refuse("Please choose the kind of content.", "Bitte die Art des Inhalts wählen.");
  const auto model = publicModel(state, linkedModelIDs(link, state.rootURL()));
  if (!model) {
    return refuse("The link names no model of this marketplace.",
                  "Der Link nennt kein Modell dieses Marktplatzes.");
  }
  const auto length = characterCount(reason);
  if (length < kMinNoticeReasonCharacters || length > kMaxNoticeReasonCharacters) {
    return refuse("Please explain in 10 to 4,000 characters why the content is illegal.",
                  "Bitte in 10 bis 4.000 Zeichen begründen, warum der Inhalt rechtswidrig ist.");
  }
  std::optional<std::string> contact;
  if (!contactText.empty()) {
    contact = normalisedEmail(contactText);
    if (!isValidEmail(*contact)) {
      return refuse("The contact address is invalid.", "Die Kontaktadresse ist ungültig.");
    }
    // A block stops the support forms of that address as it stops its mails.
    if (isBlockedSender(state, *contact)) {
      state.log("legal notice from a blocked sender refused: " + logEscaped(*contact));
      return sendNoticeForm(response, 403, form,
                            de ? "Von dieser Adresse werden keine Support-Anfragen angenommen."
                               : "Support requests from this address are not accepted.");
    }
  }
  const std::string subject = std::string(de ? "Meldung eines rechtswidrigen Inhalts: " : "Illegal content notice: ") + model->title;
  const std::string message = std::string(de ? "Art des Inhalts: " : "Kind of content: ") +
                              (de ? category->german : category->english) + "\n" + (de ? "Modell: " : "Model: ") +
                              link + "\n\n" + reason;
  SQLiteTransaction transaction(state.db);
  const auto id = randomUUID();
  const double now = state.now();
  const auto row = insertSupportRequest(state, id, contact, "legal_notice", subject, message, now);
  SQLiteStatement(state.db,
                  "INSERT INTO support_cases(request_id, origin, notice_model_id) VALUES(?1, 'web', ?2)")
      .bind(row, model->id)
      .run();
  recordRequestEvent(state, row, "legal_notice_received",
                     json{{"category", category->value}, {"modelID", model->id}}, now);
  transaction.commit();
  // The confirmation goes out only for a notice that is stored.
  if (contact) {
    SQLiteTransaction mail(state.db);
    state.sendMail(*contact, "support-confirmation",
                   "we received your notice about \"" + model->title + "\" (" + id + ")", std::nullopt,
                   std::nullopt);
    recordRequestEvent(state, row, "confirmation_sent", json{{"to", *contact}}, now);
    mail.commit();
  }
  state.log("legal notice filed about model " + logEscaped(model->id) + ": " + id);
  sendPage(response, 200, de ? "Meldung eingegangen" : "Notice received",
           std::string(de ? "<p>Danke. Die Moderation prüft deine Meldung.</p><p>Vorgangsnummer: "
                          : "<p>Thank you. The moderators will review your notice.</p><p>Reference: ") +
               "<code>" + htmlEscape(id) + "</code></p>",
           de);
}

// ---- the public page of a published model, as share links and "Open Page" open it ----

// The model's title, publisher and cover, and its link, which the program opens as the model's
// own. Only a published public model has a page: one held for review, removed or unknown has
// none.
void getModelPage(AccountServer::State& state, const httplib::Request& request, httplib::Response& response) {
  const bool de = german(formOf(request));
  // The slug as it was sent: httplib has decoded the path, an encoded hyphen of the id with it.
  std::string_view path = request.target;
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  const auto model = publicModel(state, linkedModelIDs(state.rootURL() + std::string(path), state.rootURL()));
  if (!model) {
    throw PageError{404, "This model is not on the marketplace.", "Dieses Modell gibt es im Marktplatz nicht."};
  }
  const std::string link = state.rootURL() + std::string(path);
  std::string body;
  if (model->publisher && !model->publisher->empty()) {
    body += std::string("<p class=\"publisher\">") + (de ? "Von " : "By ") + htmlEscape(*model->publisher) + "</p>";
  }
  if (model->hasCover) {
    body += "<p><img class=\"cover\" src=\"/api/covers/" +
            htmlEscape(httplib::detail::encode_query_param(model->id)) + ".jpg\" alt=\"" + htmlEscape(model->title) +
            "\" width=\"400\"></p>";
  }
  body += "<p><a class=\"open\" href=\"" + htmlEscape(link) + "\">" +
          (de ? "In Tessaria öffnen" : "Open in Tessaria") + "</a></p>";
  sendPage(response, 200, model->title, body, de, "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
}

}  // namespace

void AccountServer::State::registerPageRoutes() {
  auto& web = *server;

  web.Get("/", page(*this, getHome));

  // ---- bot check of the e-mail registration ----
  web.Get("/api/turnstile/email-registration", page(*this, getTurnstileEmailRegistration));
  web.Post("/api/turnstile/email-registration", page(*this, postTurnstileEmailRegistration));

  // ---- Google: the authorization endpoint and the token endpoint ----

  web.Get("/o/oauth2/v2/auth", page(*this, getGoogleAuthorization));
  web.Post("/o/oauth2/v2/auth", page(*this, postGoogleAuthorization));
  web.Post("/token", page(*this, postGoogleToken));

  // ---- Apple sign-in on the web site ----
  web.Get("/login/mac/apple", page(*this, getLoginMacApple));
  web.Post("/login/mac/apple", page(*this, postLoginMacApple));
  web.Get("/login/mac/apple/complete", page(*this, getLoginMacAppleComplete));

  // ---- password reset from the mailed link ----
  web.Get("/password-reset", page(*this, getPasswordReset));
  web.Post("/password-reset", page(*this, postPasswordReset));

  // ---- account deletion on the web site ----
  web.Get("/account", page(*this, getAccount));
  web.Get("/account/withdrawal", page(*this, getAccountWithdrawal));
  // ---- the legal pages the program links ----
  for (const auto& legal : kLegalPages) {
    web.Get(legal.path, page(*this, [&legal](AccountServer::State&, const httplib::Request& request,
                                            httplib::Response& response) {
              sendLegalPage(legal, request, response);
            }));
  }
  web.Post("/account/delete/request", page(*this, postAccountDeleteRequest));
  web.Post("/account/delete/confirm", page(*this, postAccountDeleteConfirm));

  // ---- the outside model site's search, as the origin and licence checks open it ----
  // A few made-up entries named after the search text; with the two licence filters only the
  // entries that allow reuse.
  web.Get("/search", page(*this, getOutsideModelSearch));

  // ---- the support page: a legal notice about a model, as the program's report link opens it ----
  web.Get("/support", page(*this, getSupport));
  web.Post("/support", page(*this, postSupport));

  // ---- the public page of a published model, where share links and "Open Page" lead ----
  web.Get("/3d-models/([^/]+)/?", page(*this, getModelPage));
}

}  // namespace Tessaria::StandIn
