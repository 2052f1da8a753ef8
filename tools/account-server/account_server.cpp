/*
 * Runs an HTTPS server on the loopback address that keeps accounts, sessions and waiting codes in
 * SQLite and answers the account API in JSON. A request passes the pre-routing checks, then a
 * bounded body read, then a route handler, which throws an ApiError to refuse or ends in sendJson.
 * The handlers share one State: the database, the shiftable clock, the log and the connection
 * watch. Password hashing gives up the lock for its duration, so a handler reads the account or
 * session again afterwards before it writes. start() registers the routes before the listening
 * thread exists, and stop() joins that thread before the server object goes.
 */
#include "account_server.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/json_depth.hpp"
#include "server_crypto.hpp"
#include "server_internal.hpp"

namespace Tessaria::StandIn {
namespace {

using nlohmann::json;

// Time beyond the connection's allowance for a route's large body to arrive.
constexpr std::chrono::seconds kLargeBodyAllowance{60};
// Threads serving connections: enough that stalled clients, each held until the request
// allowance ends, leave threads for the rest.
constexpr size_t kMaxConnectionThreads = 256;
// Given to widenBacklog() once the socket is bound: connections the accept loop has not reached
// yet wait in this queue.
constexpr int kListenBacklog = 1024;
// Thirty days, 2,592,000 seconds, counted from the sign-in: requireSession() only reads the row,
// so using a session does not prolong it.
constexpr double kSessionSeconds = 30 * 86400.0;
// For registration codes, 900 seconds. A resend counts them anew from its own moment.
constexpr double kCodeSeconds = 15 * 60.0;
// The account page tells the user that an e-mail change code lasts ten minutes.
constexpr double kEmailChangeCodeSeconds = 10 * 60.0;
// Ninety days. The refusal text in patchAuthMe names the same number and has to change with it.
constexpr double kNameCooldownSeconds = 90 * 86400.0;
// Compared as attempts + 1 >= 5 with a column that starts at 0, so four wrong codes are counted
// and the fifth deletes the row.
constexpr long long kMaxCodeAttempts = 5;
// Counts the codes after the first: the column starts at 0 and a resend is refused at 5, so one
// registration sends at most six codes.
constexpr long long kMaxResends = 5;
// In code points, as characterCount() counts them, not in bytes. The message in patchAuthMe
// repeats the number.
constexpr size_t kMaxDisplayNameCharacters = 40;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  provider TEXT NOT NULL,
  provider_subject TEXT,
  password_hash TEXT,
  role TEXT NOT NULL DEFAULT 'standard',
  name_change_available_at REAL,
  upload_suspended_until REAL,
  created_at REAL NOT NULL,
  UNIQUE(provider, provider_subject));
CREATE TABLE IF NOT EXISTS sessions(
  token_digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS registrations(
  token_digest TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  code TEXT NOT NULL,
  expires_at REAL NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  resends INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS email_changes(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  new_email TEXT NOT NULL,
  code TEXT NOT NULL,
  expires_at REAL NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS password_resets(
  token_digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS deletion_codes(
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  expires_at REAL NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS bot_check_tokens(
  token_digest TEXT PRIMARY KEY,
  expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS google_codes(
  code_digest TEXT PRIMARY KEY,
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  challenge TEXT NOT NULL,
  email TEXT NOT NULL,
  subject TEXT NOT NULL,
  expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS google_id_tokens(
  token_digest TEXT PRIMARY KEY,
  audience TEXT NOT NULL,
  email TEXT NOT NULL,
  subject TEXT NOT NULL,
  expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS apple_codes(
  code TEXT PRIMARY KEY,
  challenge TEXT NOT NULL,
  email TEXT NOT NULL,
  subject TEXT NOT NULL,
  age_confirmed INTEGER NOT NULL,
  expires_at REAL NOT NULL);
CREATE TABLE IF NOT EXISTS outbox(
  id INTEGER PRIMARY KEY,
  recipient TEXT NOT NULL,
  kind TEXT NOT NULL,
  body TEXT NOT NULL,
  code TEXT,
  link TEXT,
  sent_at REAL NOT NULL);
)sql";

// The order is a contract with readAccount(), which reads by position. requireSession() spells out
// the same nine columns with a table prefix, so a change here has to be made in three places.
const char* const kAccountColumns =
    "id, user_id, email, display_name, provider, password_hash, role, "
    "name_change_available_at, upload_suspended_until";

// Expects a row that step() has just delivered, with the columns of kAccountColumns in their
// order. The password hash and the two times may be NULL and then come back empty: an account made
// by a Google or Apple sign-in has no password hash.
Account readAccount(const SQLiteStatement& row) {
  Account account;
  account.id = row.integer(0);
  account.userID = row.text(1);
  account.email = row.text(2);
  account.displayName = row.text(3);
  account.provider = row.text(4);
  account.passwordHash = row.optionalText(5);
  account.role = row.text(6);
  account.nameChangeAvailableAt = row.optionalReal(7);
  account.uploadSuspendedUntil = row.optionalReal(8);
  return account;
}

// Returns the error rather than throwing it, so that the call reads `throw invalidField(key)` and
// the compiler sees where the path ends.
ApiError invalidField(const char* key) {
  return {400, std::string("The field \"") + key + "\" is missing or has the wrong type.",
          "invalid_request"};
}

// One answer for a missing token, an unknown or expired one and a restricted account, so the reply
// does not tell which it was.
const ApiError kUnauthorized{401, "Unauthorized", std::nullopt};
// Used alike for an unknown address, an account of another provider and a wrong password: the
// reply does not show whether the address has an account.
const ApiError kWrongCredentials{401, "The email or password is incorrect.", std::nullopt};
// 403 and not 401: the session itself holds, and 401 is what requireSession() answers when it does
// not.
const ApiError kWrongCurrentPassword{403, "The current password is incorrect.", std::nullopt};
const ApiError kInvalidEmail{400, "The email address is invalid.", "invalid_email"};
const ApiError kEmailTaken{409, "An account with this email address already exists.",
                           "email_taken"};
// Carries the same code as kEmailTaken, so a client that goes by the code treats both alike; only
// the sentence for the user differs.
const ApiError kEmailLinkedElsewhere{
    409, "This email address is already linked to another sign-in method.", "email_taken"};
const ApiError kAgeRequired{400, "Please confirm that you are at least 16 years old.",
                            "age_confirmation_required"};
const ApiError kEmailOnly{400,
                          "Email addresses and passwords can only be changed for email/password "
                          "accounts.",
                          "email_account_required"};

}  // namespace

// The same provider and address give the same subject each time, which lets accountBySubject()
// find the account again at the next sign-in. The provider is part of the digested text as well as
// the prefix, so one address gets unrelated subjects at two providers. Only the first 24
// characters of the digest are kept.
std::string providerSubject(const std::string& provider, const std::string& email) {
  return provider + "-" + tokenDigest(provider + ":" + email).substr(0, 24);
}

// ---- shared helpers ----

json requestObject(const httplib::Request& request, int maxDepth) {
  // Compared by its beginning, so `application/json; charset=utf-8` passes too. A missing header
  // reads as an empty string and gets the 415.
  const auto type = request.get_header_value("Content-Type");
  if (type.rfind("application/json", 0) != 0) {
    throw ApiError{415, "The request body must be JSON.", "invalid_request"};
  }
  // Nesting is limited while parsing, since later work on a very deep value, its destruction
  // included, could use up the stack.
  json body;
  try {
    body = parseJSONWithinDepth(request.body, maxDepth);
  } catch (const JSONTooDeep&) {
    throw ApiError{400, "The request body is nested too deeply.", "invalid_request"};
  } catch (const json::exception&) {
    // Text that is not JSON becomes null and falls to the object check below, so it gets the same
    // 400 as an array or a bare number.
    body = nullptr;
  }
  if (!body.is_object()) {
    throw ApiError{400, "The request body is not a JSON object.", "invalid_request"};
  }
  return body;
}

// The limit counts bytes of the decoded string: `é` takes two, whichever way the JSON wrote it. An
// empty string passes, so a caller that needs content has to test for it. A value that is too long
// gets the same message as a missing one.
std::string requiredString(const json& body, const char* key, size_t maxBytes) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) throw invalidField(key);
  auto value = found->get<std::string>();
  if (value.size() > maxBytes) throw invalidField(key);
  return value;
}

// A missing key and an explicit null both give none, but a value of the wrong type or length still
// throws. Handlers therefore also call it just for the check and drop the result, as with
// termsVersion.
std::optional<std::string> optionalString(const json& body, const char* key, size_t maxBytes) {
  const auto found = body.find(key);
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw invalidField(key);
  auto value = found->get<std::string>();
  if (value.size() > maxBytes) throw invalidField(key);
  return value;
}

// Takes only true and false: 0, 1 and the string "true" are refused, and so is a missing key,
// which is never read as false.
bool requiredBool(const json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_boolean()) throw invalidField(key);
  return found->get<bool>();
}

// Removes ASCII blanks at both ends and leaves inner ones: " a b\n" becomes "a b". Text of blanks
// alone finds no first character and gives an empty string; past that test a last one must exist.
std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

// Lowers ASCII letters only and leaves the bytes of other characters alone, independent of the
// locale. Stored and looked-up addresses have to pass through here alike, because the SQL compares
// them exactly and the UNIQUE column would otherwise take two spellings of one address.
std::string normalisedEmail(std::string_view text) {
  auto email = trimmed(text);
  for (auto& c : email) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return email;
}

// A check of the shape, meant for text that normalisedEmail() has already trimmed, since a blank
// anywhere fails it. It wants exactly one @ with 1 to 64 bytes before it, 254 bytes at most in all
// and a domain with a dot inside.
bool isValidEmail(std::string_view email) {
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 ||
      email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  // Read as unsigned: with a signed char the bytes from 0x80 up would be negative, fall under the
  // blank and refuse addresses with letters beyond ASCII. The test up to the blank also covers
  // line breaks and NUL.
  for (unsigned char c : email) {
    if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',') return false;
  }
  const auto domain = email.substr(at + 1);
  // The last dot needs something on both sides: `localhost` has none and fails, `example.` ends in
  // one and fails, `mail.example` passes. Empty labels are caught by the tests for a double dot
  // and for a leading one.
  const auto dot = domain.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size() &&
         domain.find("..") == std::string_view::npos && domain.front() != '.';
}

// Counts the bytes that begin a UTF-8 character, which is each one not of the form 10xxxxxx. `é`
// is C3 A9: C3 counts, A9 & C0 is 80 and does not, so the result is 1. A combining mark counts as
// a character of its own.
size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Counts characters, so seven `é` are refused although they take 14 bytes. Only called where a
// password is set; a sign-in goes by the stored hash alone.
void checkNewPassword(std::string_view password) {
  if (characterCount(password) < 8) {
    throw ApiError{400, "The password must be at least 8 characters long.", "weak_password"};
  }
}

// Formats UTC with three decimals: 1.25 gives 1970-01-01T00:00:01.250Z. A negative time gives the
// start of 1970, with the milliseconds held at zero.
std::string isoDate(double seconds) {
  const auto whole = static_cast<std::time_t>(seconds < 0 ? 0 : seconds);
  // Cut off, not rounded: a fraction of .9996 stays 999 instead of becoming a four-digit 1000 that
  // would belong to the next second.
  int millis = static_cast<int>((seconds - static_cast<double>(whole)) * 1000.0);
  if (millis < 0) millis = 0;
  if (millis > 999) millis = 999;
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                millis);
  return text;
}

// Keeps an event on one line whatever a client put into a path or a device name: a line feed comes
// out as \x0A. The backslash is doubled, so a text that already held the four characters \x0A
// still reads differently from a real line feed.
std::string logEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Zero at the end of the text, which lies outside 0x80 to 0x9F, so a lone C2 as the last byte
    // is copied like any other byte.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080..U+009F, the C1 controls, in UTF-8.
      escape(c);
      // Both bytes are written as escapes and the second is skipped in the loop. C2 also begins
      // printable characters such as `©` (C2 A9); those miss the range above and stay as they are.
      escape(next);
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Six characters let a reader match the opening and the logout line of one session without the log
// holding the whole token. A shorter token is no error: substr() stops at its end.
std::string tokenPrefix(std::string_view token) {
  return std::string(token.substr(0, 6)) + "…";
}

// Leaves only the characters that stand for themselves anywhere in a URL and encodes the rest byte
// by byte: a blank becomes %20, not a plus sign, and `é` becomes %C3%A9. Encoding a text twice
// changes it, since the percent sign is encoded too.
std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

// Both kinds of quotes are replaced, so the result fits element text as well as a quoted
// attribute. Each character is looked at once, so the ampersands it writes are not escaped again.
std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// True for plain http to this machine with an explicit port, as a desktop app listens for the end
// of a sign-in. Each prefix ends in the colon, so the port cannot be left out, and https does not
// match.
bool isLoopbackRedirect(std::string_view uri) {
  for (std::string_view host : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
    if (!uri.starts_with(host)) continue;
    auto rest = uri.substr(host.size());
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 5) return false;
    rest.remove_prefix(digits);
    return rest.empty() || rest.front() == '/';
  }
  return false;
}

// Drops the fragment first, because a query written after # would belong to the fragment and not
// reach the server. `/done?x=1` with `code=5` gives `/done?x=1&code=5`. The items must come
// encoded and without a leading separator.
std::string withQuery(std::string uri, const std::string& items) {
  const auto fragment = uri.find('#');
  if (fragment != std::string::npos) uri.resize(fragment);
  uri += uri.find('?') == std::string::npos ? '?' : '&';
  return uri + items;
}

// The replies can carry session tokens and account data, hence no-store on each of them. dump()
// throws on a string that is not valid UTF-8.
void sendJson(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(body.dump(), "application/json");
}

// The `code` key is left out, not set to null, when the error has none. The body it fills in also
// tells the server's error handler to leave the reply alone.
void sendApiError(httplib::Response& response, const ApiError& error) {
  json body{{"error", error.message}};
  if (error.code) body["code"] = *error.code;
  sendJson(response, error.status, body);
}

// ---- the HTTP server ----

StandInHTTPServer& StandInHTTPServer::Post(const std::string& pattern, Handler handler,
                                           size_t limit) {
  // Takes the place of httplib's own Post, which would read the body before the handler sees the
  // request. The handler keeps its usual form and finds the bounded body in request.body.
  SSLServer::Post(pattern, withBoundedBody(std::move(handler), limit));
  return *this;
}

StandInHTTPServer& StandInHTTPServer::Patch(const std::string& pattern, Handler handler,
                                            size_t limit) {
  SSLServer::Patch(pattern, withBoundedBody(std::move(handler), limit));
  return *this;
}

StandInHTTPServer& StandInHTTPServer::Put(const std::string& pattern, Handler handler) {
  // Holds the body in memory under the common limit. Large uploads go through PutToFile() instead.
  SSLServer::Put(pattern, withBoundedBody(std::move(handler), kMaxBodyBytes));
  return *this;
}

StandInHTTPServer& StandInHTTPServer::Delete(const std::string& pattern, Handler handler) {
  SSLServer::Delete(pattern, withBoundedBody(std::move(handler), kMaxBodyBytes));
  return *this;
}

// bind_to_port() and bind_to_any_port() already listen, with httplib's own queue length. A second
// listen() on the same socket only sets a new length, so this has to come after the bind; the
// kernel may still cap the number.
bool StandInHTTPServer::widenBacklog(int backlog) { return ::listen(svr_sock_, backlog) == 0; }

namespace {

// The status of a body read in full or in part: 0 when the handler may have it.
int bodyStatus(const httplib::Request& request, const httplib::Response& response, size_t seen,
               size_t limit, bool complete) {
  // The order of the tests decides which answer wins: a body over the limit gets 413 even when it
  // was also encoded or cut short. `seen` counts decoded bytes, so a small compressed body that
  // unpacks past the limit counts as too large.
  const auto coding = request.get_header_value("Content-Encoding");
  // httplib answers a Content-Length past its payload limit with 413 itself.
  if (seen > limit || response.status == 413) return 413;
  if (!coding.empty() && coding != "identity") return 415;
  if (!complete) return 400;
  return 0;
}

}  // namespace

// Returns a handler that reads the body itself and calls the given one only when the body is
// complete, plain and within the limit. It keeps `this`, so it must not outlive the server it is
// registered with.
httplib::Server::HandlerWithContentReader StandInHTTPServer::withBoundedBody(Handler handler,
                                                                             size_t limit) {
  return [this, handler = std::move(handler), limit](const httplib::Request& request,
                                                     httplib::Response& response,
                                                     const httplib::ContentReader& reader) {
    // httplib hands the body decoded, in pieces; past the limit they are counted, not kept.
    std::string body;
    // Three ranges follow from it: up to `limit` the bytes are kept, for the next
    // kDrainedBeyondLimit bytes they are only read, so the client can finish and hear its 413, and
    // beyond that the reader is stopped.
    size_t seen = 0;
    const bool complete = reader([&](const char* data, size_t size) {
      seen += size;
      if (seen > limit + kDrainedBeyondLimit) return false;
      // The count only grows, so the piece that crosses the limit is dropped whole and no later
      // one is added. The body is then incomplete, but bodyStatus() answers 413 and the handler
      // never gets it.
      if (seen <= limit) body.append(data, size);
      return true;
    });
    // Told before the handler runs, so that the time allowed for receiving the request does not
    // include the handler's work.
    watch_.requestArrived(request.ssl);
    if (const int status = bodyStatus(request, response, seen, limit, complete)) {
      response.status = status;
    } else {
      // The request is const here and httplib leaves its body empty for a handler that reads
      // content itself, so the handler gets a copy with the body put in.
      auto withBody = request;
      withBody.body = std::move(body);
      // -1 is httplib's mark for a status not set yet, which it turns into 200 when the handler
      // sets none.
      response.status = -1;
      handler(withBody, response);
    }
  };
}

StandInHTTPServer& StandInHTTPServer::PutToFile(const std::string& pattern, Handler admit,
                                                FileHandler handler, size_t limit,
                                                std::filesystem::path incoming) {
  SSLServer::Put(pattern, [this, admit = std::move(admit), handler = std::move(handler), limit,
                           incoming = std::move(incoming)](const httplib::Request& request,
                                                           httplib::Response& response,
                                                           const httplib::ContentReader& reader) {
    response.status = -1;
    // `admit` refuses by setting a status and lets the upload go on by leaving it at -1. It runs
    // before the first byte of the body is read, so it can judge only by the request line and the
    // headers.
    admit(request, response);
    if (response.status != -1) {
      // Refused before the body: the body is read and dropped, up to as much as an admitted one
      // may hold, so that a client that sends it whole hears why (an answer before the end of
      // its body is lost when the connection closes on unread bytes). A read stopped short makes
      // httplib set 400; the refusal's own status stands.
      const int refused = response.status;
      size_t seen = 0;
      reader([&](const char*, size_t size) {
        seen += size;
        return seen <= limit + kDrainedBeyondLimit;
      });
      watch_.requestArrived(request.ssl);
      response.status = refused;
      return;
    }
    std::filesystem::create_directories(incoming);
    // A random name keeps two uploads to the same address at the same time from writing into one
    // file.
    const auto file = incoming / (randomToken(12) + ".part");
    // Deletes the file on each way out of the handler, exceptions included. A FileHandler that
    // wants to keep it has to move or copy it before it returns; a file already moved away is no
    // error here, as the error code is ignored. It holds a reference to `file`, which is declared
    // earlier and so lives longer.
    struct Remove {
      const std::filesystem::path& file;
      ~Remove() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
      }
    } remove{file};
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
      response.status = 500;
      return;
    }
    size_t seen = 0;
    bool written = true;
    const bool complete = reader([&](const char* data, size_t size) {
      seen += size;
      if (seen > limit + kDrainedBeyondLimit) return false;
      // After a failed write nothing more is written, but the body is still read, so the client
      // can finish sending and receive the 500.
      if (seen <= limit && written) written = std::fwrite(data, 1, size, out) == size;
      return true;
    });
    // fclose() stands first so that it runs even after a failed write. It also flushes the last
    // buffer, so a full disk may show only here. The file has to be closed before the handler
    // opens it by its path.
    written = std::fclose(out) == 0 && written;
    watch_.requestArrived(request.ssl);
    if (const int status = bodyStatus(request, response, seen, limit, complete)) {
      response.status = status;
    } else if (!written) {
      response.status = 500;
    } else {
      response.status = -1;
      handler(request, response, file);
    }
  });
  return *this;
}

// ---- state ----

AccountServer::State::State(AccountServerOptions givenOptions)
    : options(std::move(givenOptions)),
      db(options.databasePath, SQLiteDatabase::Mode::readWrite,
         {.busyTimeout = std::chrono::milliseconds(2000), .errorKey = "platform.sqlite"}),
      hashSlots(std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency())),
      watch({}) {
  // SQLite keeps this setting per connection, not in the database file, and it is usually off at
  // first. Without it, deleting an account would leave its sessions and codes behind.
  db.executeScript("PRAGMA foreign_keys = ON;");
  db.executeScript(kSchema);
  db.executeScript(kMarketplaceSchema);
  // Without a given folder each state makes its own under a random name and remembers to remove
  // it. A folder named in the options outlives the state.
  if (options.dataFolder.empty()) {
    dataFolder = std::filesystem::temp_directory_path() / ("tessaria-stand-in-" + randomToken(12));
    ownsDataFolder = true;
  } else {
    dataFolder = options.dataFolder;
  }
  std::filesystem::create_directories(dataFolder);
  // Packages a stopped server was still receiving.
  std::filesystem::remove_all(dataFolder / "incoming");
  // The normalised form is written back into the options because createAccount() looks an address
  // up there exactly. The update covers accounts that already exist. An address taken off the list
  // keeps the role it has in the database.
  for (auto& email : options.adminEmails) {
    email = normalisedEmail(email);
    SQLiteStatement(db, "UPDATE accounts SET role = 'admin' WHERE email = ?1").bind(email).run();
  }
}

// Uses the form of remove_all() with an error code: an exception leaving a destructor would end
// the process.
AccountServer::State::~State() {
  if (!ownsDataFolder) return;
  std::error_code ignored;
  std::filesystem::remove_all(dataFolder, ignored);
}

// Seconds since 1970, moved by what /test/clock has added up. Expiry times are made and compared
// with this clock, so advancing it ages sessions, codes and cooldowns without waiting.
double AccountServer::State::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() + clockOffset.load();
}

// Connection threads call it side by side, so the lock lets the callback run for one line at a
// time. The escaping is done before the lock is taken, to hold it briefly. The callback must not
// log through here itself, as the mutex is already held.
void AccountServer::State::log(const std::string& line) {
  if (!options.log) return;
  const auto escaped = logEscaped(line);
  std::lock_guard lock(logMutex);
  options.log(escaped);
}

void AccountServer::State::sendMail(const std::string& to, const std::string& kind,
                                    const std::string& text,
                                    const std::optional<std::string>& code,
                                    const std::optional<std::string>& link) {
  // The mail becomes a row in the outbox, which /test/outbox lists. Code and link have columns of
  // their own, so a reader need not pick them out of the text.
  SQLiteStatement(db,
                  "INSERT INTO outbox(recipient, kind, body, code, link, sent_at) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(to, kind, text, code, link, now())
      .run();
  log("mail to " + to + ": " + text);
}

std::optional<Account> AccountServer::State::accountWhere(const char* sql,
                                                          const std::string& value) {
  // The statement must select kAccountColumns in their order and take one parameter. Only the
  // first row is read, so the condition should be on a unique column.
  SQLiteStatement statement(db, sql);
  statement.bind(value);
  if (!statement.step()) return std::nullopt;
  return readAccount(statement);
}

// Expects a normalised address: the comparison is exact, and capitals would find nothing.
std::optional<Account> AccountServer::State::accountByEmail(const std::string& email) {
  static const std::string sql =
      std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE email = ?1";
  return accountWhere(sql.c_str(), email);
}

std::optional<Account> AccountServer::State::accountBySubject(const std::string& provider,
                                                              const std::string& subject) {
  static const std::string sql = std::string("SELECT ") + kAccountColumns +
                                 " FROM accounts WHERE provider = ?1 AND provider_subject = ?2";
  // Provider and subject are unique together, so there is one row at most. Accounts with a
  // password have a NULL subject, which no comparison matches.
  SQLiteStatement statement(db, sql.c_str());
  statement.bind(provider, subject);
  if (!statement.step()) return std::nullopt;
  return readAccount(statement);
}

// The caller has to make sure that the address is free: the column is UNIQUE and the insert fails
// otherwise. The role is not passed in; it is the column's default unless the address is on the
// administrators' list.
Account AccountServer::State::createAccount(const std::string& email, const std::string& provider,
                                            const std::optional<std::string>& subject,
                                            const std::optional<std::string>& passwordHash) {
  // The display name starts as the part before the @. The loop below removes bytes, but the count
  // falls only when the first byte of a character goes, so the name ends on a whole character. A
  // part of 64 ASCII letters is cut to 40.
  auto name = email.substr(0, email.find('@'));
  while (characterCount(name) > kMaxDisplayNameCharacters) name.pop_back();
  SQLiteStatement(db,
                  "INSERT INTO accounts(user_id, email, display_name, provider, provider_subject, "
                  "password_hash, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(randomUUID(), email, name, provider, subject, passwordHash, now())
      .run();
  if (std::find(options.adminEmails.begin(), options.adminEmails.end(), email) !=
      options.adminEmails.end()) {
    SQLiteStatement(db, "UPDATE accounts SET role = 'admin' WHERE email = ?1").bind(email).run();
  }
  log("account created for " + email + " (" + provider + ")");
  // Read back for the new row's ID, user ID and role, which the insert does not return. The row
  // was written under this very address, so there is a value to take.
  return *accountByEmail(email);
}

// Finds the account of the token in the X-Session-Token header in one query: the session must not
// have expired and the account must have no row in account_restrictions. A restriction therefore
// refuses existing sessions at once without deleting them. The returned account is a copy and
// grows stale once hashing() frees the lock.
Account AccountServer::State::requireSession(const httplib::Request& request) {
  const auto token = request.get_header_value("X-Session-Token");
  if (token.empty()) throw kUnauthorized;
  // Same columns and order as kAccountColumns, written out because `id` alone could mean more than
  // one table here; readAccount() relies on the order.
  static const std::string sql =
      std::string("SELECT a.id, a.user_id, a.email, a.display_name, a.provider, a.password_hash, "
                  "a.role, a.name_change_available_at, a.upload_suspended_until FROM sessions s "
                  "JOIN accounts a ON a.id = s.account_id WHERE s.token_digest = ?1 AND "
                  "s.expires_at > ?2 AND NOT EXISTS (SELECT 1 FROM account_restrictions r "
                  "WHERE r.account_id = a.id)");
  SQLiteStatement statement(db, sql.c_str());
  statement.bind(tokenDigest(token), now());
  if (!statement.step()) throw kUnauthorized;
  return readAccount(statement);
}

void AccountServer::State::requireCurrentPassword(const httplib::Request& request,
                                                  const Account& account,
                                                  const std::string& password) {
  // The account must have a password hash; callers first refuse accounts without one. A reader who
  // continues after this call can take the session and the hash as checked under the lock, until
  // the next call of hashing().
  const auto hash = *account.passwordHash;
  if (!hashing([&] { return verifyPassword(password, hash); })) throw kWrongCurrentPassword;
  // The session may have ended, or the password changed, while the lock was free.
  if (requireSession(request).passwordHash != account.passwordHash) throw kWrongCurrentPassword;
}

// Builds what the client knows of an account. The two times appear only while they lie ahead, so a
// missing key means that the name can be changed, or models uploaded, now.
json AccountServer::State::accountRecord(const Account& account) {
  const bool admin = account.role == "admin";
  json record{{"userID", account.userID},
              {"displayName", account.displayName},
              {"email", account.email},
              {"isGuest", false},
              {"authProvider", account.provider},
              {"role", account.role},
              {"canUpload", true},
              {"canShareModels", true},
              {"canManageAllModels", admin},
              {"canViewAdminMetrics", admin}};
  // Read once, so that both comparisons below use the same moment.
  const double current = now();
  if (account.nameChangeAvailableAt && *account.nameChangeAvailableAt > current) {
    record["displayNameChangeAvailableAt"] = isoDate(*account.nameChangeAvailableAt);
  }
  if (account.uploadSuspendedUntil && *account.uploadSuspendedUntil > current) {
    record["uploadSuspendedUntil"] = isoDate(*account.uploadSuspendedUntil);
  }
  return record;
}

// The reply is the account record with the token and its end added. The token stands in clear only
// there: the table gets its digest and the log its first six characters, so it cannot be shown a
// second time.
json AccountServer::State::openSession(const Account& account, const std::string& deviceID,
                                       const std::string& deviceName) {
  const auto token = randomToken();
  const double expiresAt = now() + kSessionSeconds;
  SQLiteStatement(db,
                  "INSERT INTO sessions(token_digest, account_id, device_id, device_name, "
                  "expires_at) VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind(tokenDigest(token), account.id, deviceID, deviceName, expiresAt)
      .run();
  log("session " + tokenPrefix(token) + " opened for " + account.email + " on " + deviceName);
  auto record = accountRecord(account);
  record["sessionToken"] = token;
  record["expiresAt"] = isoDate(expiresAt);
  return record;
}

// ---- the account API ----

void AccountServer::State::sendChallenge(httplib::Response& response, const std::string& email,
                                         const std::string& token, const std::string& code,
                                         double expiresAt) {
  // Shared by the first registration and the resend. The code travels only in the mail and the
  // token only in the reply; the verify call needs both, which ties the mailbox to the client that
  // registered.
  sendMail(email, "registration", "your Tessaria registration code is " + code, code,
           std::nullopt);
  sendJson(response, 200,
           {{"ok", true},
            {"requiresVerification", true},
            {"verificationToken", token},
            {"email", email},
            {"expiresAt", isoDate(expiresAt)}});
}

namespace {

// The device a sign-in names: its ID and its name.
std::pair<std::string, std::string> deviceOf(const json& body) {
  // Braces evaluate their items from left to right, so when both fields are missing the error
  // names deviceID. Round brackets would leave the order open.
  return std::pair{requiredString(body, "deviceID", 256), requiredString(body, "deviceName", 256)};
}

// Reads the account, checks the password without the lock, then reads the account again before it
// opens the session. All refusals after the fields are read use the same error.
void postAuthEmailLogin(AccountServer::State& state, const httplib::Request& request,
                        httplib::Response& response) {
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  const auto password = requiredString(body, "password");
  const auto [deviceID, deviceName] = deviceOf(body);
  const auto account = state.accountByEmail(email);
  // An account made by /test/session has the provider `email` but no hash, so the provider alone
  // does not show that there is a password to check.
  if (!account || account->provider != "email" || !account->passwordHash) {
    throw kWrongCredentials;
  }
  const auto& hash = *account->passwordHash;
  if (!state.hashing([&] { return verifyPassword(password, hash); })) throw kWrongCredentials;
  // Checked against the hash as it was: a password changed meanwhile is not this one.
  const auto current = state.accountByEmail(email);
  // The ID is compared as well: the address may have moved to another account while the password
  // was being checked.
  if (!current || current->id != account->id || current->passwordHash != account->passwordHash) {
    throw kWrongCredentials;
  }
  // Uses the fresh copy, so that a role or name changed during the check is already in the reply.
  sendJson(response, 200, state.openSession(*current, deviceID, deviceName));
}

// Creates no account yet: it stores the hashed password with a code and answers with a token, and
// postAuthEmailRegisterVerify makes the account from that row. The fields are all read before the
// bot token is used up, so a malformed request does not cost the token.
void postAuthEmailRegister(AccountServer::State& state, const httplib::Request& request,
                           httplib::Response& response) {
  const auto body = requestObject(request);
  const bool ageConfirmed = requiredBool(body, "ageConfirmed");
  optionalString(body, "termsVersion", 128);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  const auto password = requiredString(body, "password");
  const auto botToken = requiredString(body, "turnstileToken", 512);
  const bool supportsVerification = requiredBool(body, "supportsEmailVerification");
  deviceOf(body);
  SQLiteStatement consume(state.db,
                          "DELETE FROM bot_check_tokens WHERE token_digest = ?1 AND "
                          "expires_at > ?2");
  consume.bind(tokenDigest(botToken), state.now()).run();
  // The delete is test and use in one: no deleted row means that the token was unknown, expired or
  // used before. From here on the token is spent, so a refusal below, for age or a short password
  // say, needs a new one for the next try.
  if (state.db.changes() == 0) {
    throw ApiError{400, "The bot check failed. Please try again.", "turnstile_failed"};
  }
  if (!ageConfirmed) throw kAgeRequired;
  if (!supportsVerification) {
    throw ApiError{400, "This app must confirm the email address with a code.",
                   "email_verification_required"};
  }
  if (!isValidEmail(email)) throw kInvalidEmail;
  checkNewPassword(password);
  if (const auto existing = state.accountByEmail(email)) {
    // The text tells the user which way in to use: the password, or the other sign-in the address
    // belongs to.
    throw existing->provider == "email" ? kEmailTaken : kEmailLinkedElsewhere;
  }
  const auto passwordHash =
      state.hashing([&] { return hashPassword(password, state.options.passwordIterations); });
  const auto token = randomToken();
  const auto code = randomCode();
  const double expiresAt = state.now() + kCodeSeconds;
  // One open registration per address, as the column is UNIQUE. The newest wins, and the token of
  // an earlier one stops working. This runs after the hashing, so it also clears a row that
  // another request added meanwhile.
  SQLiteStatement(state.db, "DELETE FROM registrations WHERE email = ?1").bind(email).run();
  SQLiteStatement(state.db,
                  "INSERT INTO registrations(token_digest, email, password_hash, code, "
                  "expires_at) VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind(tokenDigest(token), email, passwordHash, code, expiresAt)
      .run();
  state.sendChallenge(response, email, token, code, expiresAt);
}

// Takes the token from the reply and the code from the mail, turns the stored registration into an
// account and signs the device in at once.
void postAuthEmailRegisterVerify(AccountServer::State& state, const httplib::Request& request,
                                 httplib::Response& response) {
  const auto body = requestObject(request);
  const auto token = requiredString(body, "verificationToken", 512);
  const auto code = requiredString(body, "code", 64);
  const auto [deviceID, deviceName] = deviceOf(body);
  SQLiteStatement find(state.db,
                       "SELECT email, password_hash, code, attempts FROM registrations "
                       "WHERE token_digest = ?1 AND expires_at > ?2");
  find.bind(tokenDigest(token), state.now());
  // One answer for a token that is unknown, past its time or used up by wrong codes; in each case
  // the user has to start again.
  const ApiError expired{400, "This registration has expired. Please start again.",
                         "verification_expired"};
  if (!find.step()) throw expired;
  const auto email = find.text(0);
  const auto passwordHash = find.text(1);
  if (find.text(2) != code) {
    // With the counter at 0, 1, 2 and 3 a wrong code raises it and says so. At 4 the sum is 5: the
    // registration is deleted and this fifth try already gets the `expired` answer.
    if (find.integer(3) + 1 >= kMaxCodeAttempts) {
      SQLiteStatement(state.db, "DELETE FROM registrations WHERE token_digest = ?1")
          .bind(tokenDigest(token))
          .run();
      throw expired;
    }
    SQLiteStatement(state.db,
                    "UPDATE registrations SET attempts = attempts + 1 WHERE "
                    "token_digest = ?1")
        .bind(tokenDigest(token))
        .run();
    throw ApiError{400, "The code is incorrect.", "verification_code_invalid"};
  }
  // Removed before the account is made, so one registration cannot be used twice.
  SQLiteStatement(state.db, "DELETE FROM registrations WHERE token_digest = ?1")
      .bind(tokenDigest(token))
      .run();
  // Asked again because up to 15 minutes have passed since the registration: a Google or Apple
  // sign-in may have taken the address.
  if (state.accountByEmail(email)) throw kEmailTaken;
  const auto account = state.createAccount(email, "email", std::nullopt, passwordHash);
  sendJson(response, 200, state.openSession(account, deviceID, deviceName));
}

// Replaces the code and keeps the token, so the client goes on with the one it has. The earlier
// code stops working, the wrong tries count from 0 again and the 15 minutes start over.
void postAuthEmailRegisterResend(AccountServer::State& state, const httplib::Request& request,
                                 httplib::Response& response) {
  const auto body = requestObject(request);
  const auto token = requiredString(body, "verificationToken", 512);
  SQLiteStatement find(state.db,
                       "SELECT email, resends FROM registrations WHERE token_digest = "
                       "?1 AND expires_at > ?2");
  find.bind(tokenDigest(token), state.now());
  if (!find.step()) {
    throw ApiError{400, "This registration has expired. Please start again.",
                   "verification_expired"};
  }
  const auto email = find.text(0);
  // The row stays when the limit is reached: the last code sent can still be confirmed until it
  // expires.
  if (find.integer(1) >= kMaxResends) {
    throw ApiError{429, "Too many codes were sent. Please start again.", "too_many_codes"};
  }
  const auto code = randomCode();
  const double expiresAt = state.now() + kCodeSeconds;
  SQLiteStatement(state.db,
                  "UPDATE registrations SET code = ?1, expires_at = ?2, attempts = 0, "
                  "resends = resends + 1 WHERE token_digest = ?3")
      .bind(code, expiresAt, tokenDigest(token))
      .run();
  state.sendChallenge(response, email, token, code, expiresAt);
}

void postAuthEmailPasswordResetRequest(AccountServer::State& state, const httplib::Request& request,
                                       httplib::Response& response) {
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  if (!isValidEmail(email)) throw kInvalidEmail;
  // The answer is the same whether or not the address has an account.
  if (const auto account = state.accountByEmail(email); account && account->provider == "email") {
    // Each request adds a row of its own, so an earlier link is not replaced by a later one. The
    // link is good for 3600 seconds, one hour.
    const auto token = randomToken();
    SQLiteStatement(state.db,
                    "INSERT INTO password_resets(token_digest, account_id, expires_at) "
                    "VALUES(?1, ?2, ?3)")
        .bind(tokenDigest(token), account->id, state.now() + 3600.0)
        .run();
    const auto link = state.rootURL() + "/password-reset?token=" + token;
    state.sendMail(email, "password-reset", "reset your Tessaria password at " + link, std::nullopt,
                   link);
  }
  sendJson(response, 200, {{"ok", true}});
}

void postAuthGoogle(AccountServer::State& state, const httplib::Request& request,
                    httplib::Response& response) {
  const auto body = requestObject(request);
  const bool ageConfirmed = requiredBool(body, "ageConfirmed");
  optionalString(body, "termsVersion", 128);
  const auto idToken = requiredString(body, "idToken", 512);
  const auto [deviceID, deviceName] = deviceOf(body);
  SQLiteStatement find(state.db,
                       "SELECT email, subject FROM google_id_tokens WHERE token_digest = ?1 AND "
                       "audience = ?2 AND expires_at > ?3");
  // The audience has to be the client ID of the options: a token issued for another client is not
  // found and gets the same 401 as an expired one.
  find.bind(tokenDigest(idToken), state.options.googleClientID, state.now());
  if (!find.step()) {
    throw ApiError{401, "The Google identity token is invalid or expired.", "invalid_token"};
  }
  const auto email = find.text(0);
  const auto subject = find.text(1);
  // The subject, not the address, decides who signs in. Only when it is new do the other tests
  // count: the address must not belong to another account, and the age must be confirmed. A
  // returning user signs in even with ageConfirmed false.
  auto account = state.accountBySubject("google", subject);
  if (!account) {
    if (state.accountByEmail(email)) throw kEmailLinkedElsewhere;
    if (!ageConfirmed) throw kAgeRequired;
    account = state.createAccount(email, "google", subject, std::nullopt);
  }
  sendJson(response, 200, state.openSession(*account, deviceID, deviceName));
}

// Refuses in each case, but checks the body first: a missing token is reported as a bad field, a
// given one as not accepted.
void postAuthApple(AccountServer::State&, const httplib::Request& request, httplib::Response&) {
  const auto body = requestObject(request);
  requiredString(body, "identityToken", 4096);
  throw ApiError{400, "Apple identity tokens are not accepted here; use the web sign-in.",
                 "invalid_token"};
}

// Exchanges the one-time code of the web sign-in for a session. The verifier must belong to the
// challenge stored with the code (PKCE), so the code alone, as it passes through the browser, is
// not enough.
void postAuthAppleMacExchange(AccountServer::State& state, const httplib::Request& request,
                              httplib::Response& response) {
  const auto body = requestObject(request);
  auto code = requiredString(body, "code", 64);
  const auto verifier = requiredString(body, "verifier", 256);
  const auto [deviceID, deviceName] = deviceOf(body);
  // Capital hex digits are accepted: they become lower-case before the exact comparison in SQL.
  for (auto& c : code) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  SQLiteStatement find(state.db,
                       "SELECT challenge, email, subject, age_confirmed FROM "
                       "apple_codes WHERE code = ?1 AND expires_at > ?2");
  find.bind(code, state.now());
  const ApiError invalid{400, "The sign-in code is invalid or has expired.", "invalid_code"};
  if (!find.step()) throw invalid;
  // The fields are copied out before the row is deleted below.
  const auto challenge = find.text(0);
  const auto email = find.text(1);
  const auto subject = find.text(2);
  const bool ageConfirmed = find.integer(3) != 0;
  // One try per code, right or wrong.
  SQLiteStatement(state.db, "DELETE FROM apple_codes WHERE code = ?1").bind(code).run();
  // Comes after the delete, so a wrong verifier uses the code up. The answer is the same as for an
  // unknown code.
  if (pkceChallenge(verifier) != challenge) throw invalid;
  auto account = state.accountBySubject("apple", subject);
  if (!account) {
    if (state.accountByEmail(email)) throw kEmailLinkedElsewhere;
    // Here the age comes from the row stored with the code, not from this request as it does with
    // Google.
    if (!ageConfirmed) throw kAgeRequired;
    account = state.createAccount(email, "apple", subject, std::nullopt);
  }
  sendJson(response, 200, state.openSession(*account, deviceID, deviceName));
}

void getAuthMe(AccountServer::State& state, const httplib::Request& request,
               httplib::Response& response) {
  const auto account = state.requireSession(request);
  auto record = state.accountRecord(account);
  if (request.get_param_value("view") == "account") {
    // The waiting address is looked up only for the `account` view. A change whose code has run
    // out is not reported, although its row may still be there.
    SQLiteStatement pending(state.db,
                            "SELECT new_email FROM email_changes WHERE account_id = ?1 AND "
                            "expires_at > ?2");
    pending.bind(account.id, state.now());
    if (pending.step()) record["pendingEmailChange"] = pending.text(0);
  }
  sendJson(response, 200, record);
}

// Changes the display name only. A body without one changes nothing and gets the current record
// back.
void patchAuthMe(AccountServer::State& state, const httplib::Request& request,
                 httplib::Response& response) {
  auto account = state.requireSession(request);
  const auto body = requestObject(request);
  // Tests that the key carries a string, so even an empty address refuses the whole request, a
  // valid name in it included. An explicit null counts as absent.
  if (optionalString(body, "email", 320)) {
    throw ApiError{400, "The email address is changed with a confirmation code.",
                   "invalid_request"};
  }
  const auto given = optionalString(body, "displayName", 1024);
  if (given) {
    const auto name = trimmed(*given);
    if (name.empty()) {
      throw ApiError{400, "Please enter a display name.", "display_name_required"};
    }
    // Measured after trimming, so blanks at the ends do not count towards the 40.
    if (characterCount(name) > kMaxDisplayNameCharacters) {
      throw ApiError{400, "The display name can have at most 40 characters.",
                     "display_name_too_long"};
    }
    for (unsigned char c : name) {
      if (c < ' ' || c == 0x7F) {
        throw ApiError{400, "The display name contains characters that are not allowed.",
                       "display_name_invalid"};
      }
    }
    // Sending the current name again is no change: it neither fails during the cooldown nor starts
    // a new one.
    if (name != account.displayName) {
      if (account.nameChangeAvailableAt && *account.nameChangeAvailableAt > state.now()) {
        throw ApiError{429, "You can change your display name only once every 90 days.",
                       "display_name_cooldown"};
      }
      // The local copy is changed along with the row, so the record sent below shows the new name
      // and the next possible date without another read.
      account.displayName = name;
      account.nameChangeAvailableAt = state.now() + kNameCooldownSeconds;
      SQLiteStatement(state.db,
                      "UPDATE accounts SET display_name = ?1, name_change_available_at = ?2 "
                      "WHERE id = ?3")
          .bind(account.displayName, *account.nameChangeAvailableAt, account.id)
          .run();
    }
  }
  sendJson(response, 200, state.accountRecord(account));
}

// Only notes the wish: the address changes in postAuthMeEmailConfirm. The password is checked
// before anything is said about the new address, so a session alone does not reveal which
// addresses are taken.
void postAuthMeEmailRequest(AccountServer::State& state, const httplib::Request& request,
                            httplib::Response& response) {
  const auto account = state.requireSession(request);
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  const auto password = requiredString(body, "currentPassword");
  if (account.provider != "email" || !account.passwordHash) throw kEmailOnly;
  state.requireCurrentPassword(request, account, password);
  if (!isValidEmail(email)) throw kInvalidEmail;
  // Compares normalised forms, so a change of capitals alone counts as unchanged. It comes before
  // the next test, which would find the user's own account and call the address taken.
  if (email == account.email) {
    throw ApiError{400, "This is already your email address.", "email_unchanged"};
  }
  if (state.accountByEmail(email)) throw kEmailTaken;
  const auto code = randomCode();
  // The account is the primary key, so a new request replaces the waiting one, with its code, and
  // sets the wrong tries back to 0.
  SQLiteStatement(state.db,
                  "INSERT OR REPLACE INTO email_changes(account_id, new_email, code, "
                  "expires_at, attempts) VALUES(?1, ?2, ?3, ?4, 0)")
      .bind(account.id, email, code, state.now() + kEmailChangeCodeSeconds)
      .run();
  // Goes to the new address, since the code has to prove that the user reads mail there.
  state.sendMail(email, "email-change", "your Tessaria confirmation code is " + code, code,
                 std::nullopt);
  sendJson(response, 200, {{"ok", true}});
}

void postAuthMeEmailConfirm(AccountServer::State& state, const httplib::Request& request,
                            httplib::Response& response) {
  auto account = state.requireSession(request);
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  const auto code = requiredString(body, "code", 64);
  if (account.provider != "email") throw kEmailOnly;
  SQLiteStatement find(state.db,
                       "SELECT new_email, code, attempts FROM email_changes WHERE account_id = "
                       "?1 AND expires_at > ?2");
  find.bind(account.id, state.now());
  // The client repeats the address, and it must be the waiting one: a confirmation from a window
  // that still shows an earlier request does not confirm a different address.
  if (!find.step() || find.text(0) != email) {
    throw ApiError{400, "No change to this email address is waiting for confirmation.",
                   "email_change_missing"};
  }
  if (find.text(1) != code) {
    // The fifth wrong code deletes the change but still answers that the code is incorrect. The
    // next try then finds no row and is told that no change is waiting.
    if (find.integer(2) + 1 >= kMaxCodeAttempts) {
      SQLiteStatement(state.db, "DELETE FROM email_changes WHERE account_id = ?1")
          .bind(account.id)
          .run();
    } else {
      SQLiteStatement(state.db,
                      "UPDATE email_changes SET attempts = attempts + 1 WHERE account_id = ?1")
          .bind(account.id)
          .run();
    }
    throw ApiError{400, "The code is incorrect.", "code_invalid"};
  }
  // Asked again, because the address may have been registered in the minutes since the request;
  // the UNIQUE column would refuse it in any case.
  if (state.accountByEmail(email)) throw kEmailTaken;
  // Sessions refer to the account by its ID, so they go on under the new address.
  SQLiteStatement(state.db, "UPDATE accounts SET email = ?1 WHERE id = ?2")
      .bind(email, account.id)
      .run();
  SQLiteStatement(state.db, "DELETE FROM email_changes WHERE account_id = ?1")
      .bind(account.id)
      .run();
  account.email = email;
  sendJson(response, 200, state.accountRecord(account));
}

void postAuthMeEmailCancel(AccountServer::State& state, const httplib::Request& request,
                           httplib::Response& response) {
  const auto account = state.requireSession(request);
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  if (account.provider != "email") throw kEmailOnly;
  SQLiteStatement find(state.db, "SELECT new_email FROM email_changes WHERE account_id = ?1");
  find.bind(account.id);
  // With no row the delete below does nothing and the answer is still ok, so a repeated cancel
  // does no harm. Expiry is not asked, so a change that has run out is cleared too. Another
  // waiting address is kept and reported with `ok` false under status 200.
  if (find.step() && find.text(0) != email) {
    sendJson(response, 200,
             {{"ok", false}, {"message", "Another email address is waiting for confirmation."}});
    return;
  }
  SQLiteStatement(state.db, "DELETE FROM email_changes WHERE account_id = ?1")
      .bind(account.id)
      .run();
  sendJson(response, 200, {{"ok", true}});
}

// Hashes twice, once to check the current password and once to make the new hash, and verifies the
// account again after each.
void patchAuthMePassword(AccountServer::State& state, const httplib::Request& request,
                         httplib::Response& response) {
  const auto account = state.requireSession(request);
  const auto body = requestObject(request);
  const auto current = requiredString(body, "currentPassword");
  const auto next = requiredString(body, "newPassword");
  if (account.provider != "email" || !account.passwordHash) throw kEmailOnly;
  state.requireCurrentPassword(request, account, current);
  if (next == current) {
    throw ApiError{400, "The new password must be different from the current password.",
                   "password_unchanged"};
  }
  checkNewPassword(next);
  const auto nextHash =
      state.hashing([&] { return hashPassword(next, state.options.passwordIterations); });
  // The lock was free during the second hashing as well. If another request changed the password
  // meanwhile, writing here would silently undo it; if the session ended, requireSession() throws
  // on its own.
  if (state.requireSession(request).passwordHash != account.passwordHash)
    throw kWrongCurrentPassword;
  SQLiteStatement(state.db, "UPDATE accounts SET password_hash = ?1 WHERE id = ?2")
      .bind(nextHash, account.id)
      .run();
  // Other devices sign in again with the new password.
  SQLiteStatement(state.db, "DELETE FROM sessions WHERE account_id = ?1 AND token_digest <> ?2")
      .bind(account.id, tokenDigest(request.get_header_value("X-Session-Token")))
      .run();
  sendJson(response, 200, {{"ok", true}});
}

// Deletes by the token directly instead of calling requireSession(), so a restricted account can
// still log out. The number of deleted rows shows whether there was a valid session; an unknown or
// expired token gets the 401.
void postAuthLogout(AccountServer::State& state, const httplib::Request& request,
                    httplib::Response& response) {
  const auto token = request.get_header_value("X-Session-Token");
  if (token.empty()) throw kUnauthorized;
  SQLiteStatement(state.db, "DELETE FROM sessions WHERE token_digest = ?1 AND expires_at > ?2")
      .bind(tokenDigest(token), state.now())
      .run();
  if (state.db.changes() == 0) throw kUnauthorized;
  state.log("session " + tokenPrefix(token) + " logged out");
  sendJson(response, 200, {{"ok", true}});
}

}  // namespace

// httplib compares a pattern with the whole path, so `/register` does not catch `/register/verify`
// and the order within this list does not matter. The handlers throw ApiError to refuse and rely
// on guarded() around them for the reply.
void AccountServer::State::registerApiRoutes() {
  auto& api = *server;
  api.Post("/api/auth/email/login", guarded(*this, postAuthEmailLogin));

  api.Post("/api/auth/email/register", guarded(*this, postAuthEmailRegister));

  api.Post("/api/auth/email/register/verify", guarded(*this, postAuthEmailRegisterVerify));

  api.Post("/api/auth/email/register/resend", guarded(*this, postAuthEmailRegisterResend));

  api.Post("/api/auth/email/password-reset/request",
           guarded(*this, postAuthEmailPasswordResetRequest));

  api.Post("/api/auth/google", guarded(*this, postAuthGoogle));

  api.Post("/api/auth/apple", guarded(*this, postAuthApple));

  api.Post("/api/auth/apple/mac/exchange", guarded(*this, postAuthAppleMacExchange));

  api.Get("/api/auth/me", guarded(*this, getAuthMe));

  api.Patch("/api/auth/me", guarded(*this, patchAuthMe));

  api.Post("/api/auth/me/email/request", guarded(*this, postAuthMeEmailRequest));

  api.Post("/api/auth/me/email/confirm", guarded(*this, postAuthMeEmailConfirm));

  api.Post("/api/auth/me/email/cancel", guarded(*this, postAuthMeEmailCancel));

  api.Patch("/api/auth/me/password", guarded(*this, patchAuthMePassword));

  api.Post("/api/auth/logout", guarded(*this, postAuthLogout));
}

namespace {

void getTestOutbox(AccountServer::State& state, const httplib::Request& request,
                   httplib::Response& response) {
  SQLiteStatement list(state.db,
                       "SELECT recipient, kind, code, link, sent_at FROM outbox WHERE "
                       "recipient = ?1 ORDER BY id");
  // Normalised like the recipients that sendMail() stored; without a `to` parameter the list is
  // empty. Ordered by ID, so the newest mail is the last.
  list.bind(normalisedEmail(request.get_param_value("to")));
  auto messages = json::array();
  while (list.step()) {
    json message{{"to", list.text(0)}, {"kind", list.text(1)}, {"sentAt", isoDate(list.real(4))}};
    if (auto code = list.optionalText(2)) message["code"] = *code;
    if (auto link = list.optionalText(3)) message["link"] = *link;
    messages.push_back(std::move(message));
  }
  sendJson(response, 200, {{"messages", messages}});
}

// Opens a session for any valid address and role without a password. An account created here has
// no password hash, so the ordinary sign-in refuses it.
void postTestSession(AccountServer::State& state, const httplib::Request& request,
                     httplib::Response& response) {
  const auto body = requestObject(request);
  const auto email = normalisedEmail(requiredString(body, "email", 320));
  const auto role = requiredString(body, "role", 32);
  if (!isValidEmail(email)) throw kInvalidEmail;
  if (role != "standard" && role != "guest" && role != "admin") throw invalidField("role");
  auto account = state.accountByEmail(email);
  if (!account) account = state.createAccount(email, "email", std::nullopt, std::nullopt);
  SQLiteStatement(state.db, "UPDATE accounts SET role = ?1 WHERE id = ?2")
      .bind(role, account->id)
      .run();
  // Keeps the copy in step with the row: the record in the reply takes the role from it.
  account->role = role;
  sendJson(response, 200, state.openSession(*account, "test", "test"));
}

void postTestClock(AccountServer::State& state, const httplib::Request& request,
                   httplib::Response& response) {
  const auto body = requestObject(request);
  const auto found = body.find("advanceSeconds");
  if (found == body.end() || !found->is_number()) throw invalidField("advanceSeconds");
  // Adds to the earlier offset, so two calls with 600 move the clock by 1200 seconds. Fractions
  // and negative numbers are accepted.
  state.clockOffset = state.clockOffset.load() + found->template get<double>();
  sendJson(response, 200, {{"ok", true}, {"now", isoDate(state.now())}});
}

}  // namespace

// Without the option these addresses have no route and answer 404 like any unknown one.
void AccountServer::State::registerTestRoutes() {
  if (!options.testEndpoints) return;
  server->Get("/test/outbox", guarded(*this, getTestOutbox));
  server->Post("/test/session", guarded(*this, postTestSession));
  server->Post("/test/clock", guarded(*this, postTestClock));
}

// ---- the server ----

AccountServer::AccountServer(AccountServerOptions options)
    : state_(std::make_unique<State>(std::move(options))) {}

// The listening thread works on the state, so it has to be joined before state_ is destroyed.
AccountServer::~AccountServer() { stop(); }

// Port 0 takes any free port; the return value is the one in use. On failure it throws with the
// server pointer empty again, so the object counts as stopped and start() can be called anew. The
// database and its data stay the same across restarts.
int AccountServer::start(int port) {
  stop();
  auto& state = *state_;
  state.server = std::make_unique<StandInHTTPServer>(state.options.certificateFile,
                                                     state.options.keyFile, state.watch);
  if (!state.server->is_valid()) {
    // stop() takes a set pointer for a server to shut down, so a failed one must not stay.
    state.server.reset();
    throw std::runtime_error("the server certificate or key does not load: " +
                             state.options.certificateFile);
  }
  auto& server = *state.server;
  // Done before the socket listens, so the first connection is already watched.
  state.watch.reopen();
  state.watch.watch(server.ssl_context());
  // httplib takes ownership of the queue and deletes it when listening ends.
  server.new_task_queue = [] { return new ConnectionThreads(kMaxConnectionThreads); };
  // Each route's own limit is checked before its body (below) and while it is read.
  server.set_payload_max_length(kMaxLargeBodyBytes + kDrainedBeyondLimit);
  // One request per connection: the allowance then covers a connection from its start to its
  // request, and no thread waits on an idle connection for the next one.
  server.set_keep_alive_max_count(1);
  // These bound the wait for single reads and writes. A client that sends a byte now and then
  // stays within them, which is why the watch limits the whole request as well.
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  // Called once the request line and headers are read, before any body.
  server.set_pre_routing_handler([&state](const httplib::Request& request,
                                          httplib::Response& response) {
    state.watch.headersRead(request.ssl);
    const auto& method = request.method;
    const bool knownMethod = method == "GET" || method == "HEAD" || method == "POST" ||
                             method == "PATCH" ||
                             ((method == "PUT" || method == "DELETE") &&
                              routeTakesMethod(method, request.path));
    if (!knownMethod) {
      // httplib would read the body whole before finding no handler.
      response.status = 405;
      // Only the status and header are set here; the error handler below writes the body.
      response.set_header("Allow", "GET, HEAD, POST, PATCH");
      return httplib::Server::HandlerResponse::Handled;
    }
    // httplib decodes the path before routing: an encoded slash would split an identifier into
    // segments of their own.
    const auto rawPath = std::string_view(request.target).substr(0, request.target.find('?'));
    // Looks at the path as sent, in both spellings of the hex digit. The query is cut off before,
    // so an encoded slash in a parameter, as in a redirect address, is allowed.
    if (rawPath.find("%2F") != std::string_view::npos ||
        rawPath.find("%2f") != std::string_view::npos) {
      response.status = 404;
      return httplib::Server::HandlerResponse::Handled;
    }
    const size_t limit = routeBodyLimit(method, request.path);
    // The connection gets more bytes than the body: a limit of 16,000,000 adds 1,000,000 for the
    // sixteenth and 65,536 for the head, besides the drained part.
    if (limit > kMaxBodyBytes) {
      // TLS records and chunk lines come on top of the body.
      state.watch.allowLargeBody(request.ssl, limit + kDrainedBeyondLimit + limit / 16 + 65536,
                                 kLargeBodyAllowance);
    }
    if (request.has_header("Content-Length")) {
      // A length a little over the limit passes here and gets its 413 after the route has read the
      // body. One past the drained part is refused at once, and so is a number too large for the
      // type.
      const auto text = request.get_header_value("Content-Length");
      unsigned long long length = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
      if (error == std::errc::result_out_of_range ||
          (error == std::errc{} && end == text.data() + text.size() && length > limit + kDrainedBeyondLimit)) {
        // Refused before the body: reading it would take the client's time and ours.
        response.status = 413;
        return httplib::Server::HandlerResponse::Handled;
      }
      // from_chars() takes digits only: an empty value, "-1" and "+5" fail in it, and "12a" stops
      // before the end. All of them get 400.
      if (error != std::errc{} || end != text.data() + text.size()) {
        response.status = 400;
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    // These have no body to wait for. The other methods report it in their routes, once the body
    // has been read.
    if (method == "GET" || method == "HEAD") state.watch.requestArrived(request.ssl);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Runs after the route's handler and before the reply is written: what the handler did is
  // complete while the client still waits. This is the server's side of holdReply().
  server.set_post_routing_handler([&state](const httplib::Request& request, httplib::Response&) {
    auto& held = state.heldReply;
    std::unique_lock lock(held.mutex);
    const auto& armed = held.armed;
    if (!armed || armed->first != request.method || !request.path.ends_with(armed->second)) return;
    // Disarmed before waiting, so one call of holdReply() holds one reply and a second matching
    // request passes. The wait has no time limit: the thread stays here until releaseReply().
    held.armed.reset();
    held.held = true;
    held.changed.notify_all();
    held.changed.wait(lock, [&held] { return held.released; });
  });
  server.set_logger([&state](const httplib::Request& request, const httplib::Response& response) {
    // Logs the path without the query, so a token given as a parameter stays out of this line.
    state.log(request.method + " " + request.path + " " + std::to_string(response.status));
  });
  server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
    // httplib calls this for each error status. A reply that already has a body, such as one from
    // sendApiError(), is left as it is.
    if (!response.body.empty()) return;
    const bool api = request.path.rfind("/api/", 0) == 0 || request.path.rfind("/test/", 0) == 0;
    std::string message = response.status == 413   ? "The request body is too large."
                          : response.status == 415 ? "Compressed request bodies are not accepted."
                          : response.status == 404 ? "Not found."
                                                   : "The request was refused.";
    // Programs get JSON in the form of the API's other errors, and a browser gets a small page.
    if (api) {
      sendApiError(response, {response.status, message, std::nullopt});
    } else {
      response.set_content("<!doctype html><title>Tessaria</title><p>" + message + "</p>",
                           "text/html; charset=utf-8");
    }
  });
  state.registerApiRoutes();
  state.registerPageRoutes();
  state.registerTestRoutes();
  state.registerMarketplaceRoutes();
  state.registerMarketplaceAdminRoutes();
  state.registerWithdrawalRoutes();
  state.registerSkinRoutes();
  // Last, so that they match only what no route above does: without them httplib reads the body
  // of a POST or PATCH to an unknown address whole.
  const auto notFound = [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
  };
  // The class matches line breaks too, which a dot would not: a decoded path can contain one. As
  // these routes go through the bounded read, a body to an unknown address is limited as well.
  server.Post("[\\s\\S]*", notFound);
  server.Patch("[\\s\\S]*", notFound);
  server.Put("[\\s\\S]*", notFound);
  server.Delete("[\\s\\S]*", notFound);
  // Both ways bind to the loopback address only. A failure comes out as -1 in either case, which
  // the test below catches.
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    state.server.reset();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  if (!server.widenBacklog(kListenBacklog)) {
    state.server.reset();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // The socket already listens at this point, so a client may connect as soon as start() returns,
  // even if the thread has not begun to accept; the connection waits in the queue.
  state.port = bound;
  // Holds a reference to the server object, so stop() must join this thread before it resets the
  // pointer.
  state.thread = std::thread([&server] { server.listen_after_bind(); });
  state.log("listening on " + state.rootURL());
  return bound;
}

// May be called at any time and repeatedly; without a running server it does nothing. The order
// matters: first no new connections, then the open ones are closed so that their threads finish,
// then the join, and only then the server is destroyed.
void AccountServer::stop() {
  auto& state = *state_;
  if (!state.server) return;
  state.server->stop();
  // Connections still sending their request end now rather than at their deadline.
  state.watch.closeAll();
  if (state.thread.joinable()) state.thread.join();
  state.server.reset();
}

// Lets a test stop the server between doing a request's work and answering it. Call it before the
// request is sent, then send it from another thread, call waitUntilReplyHeld(), look at the state
// and call releaseReply(). The path is compared by its end, the method exactly.
void AccountServer::holdReply(const std::string& method, const std::string& pathEnd) {
  std::lock_guard lock(state_->heldReply.mutex);
  state_->heldReply.armed.emplace(method, pathEnd);
  state_->heldReply.held = false;
  state_->heldReply.released = false;
}

bool AccountServer::waitUntilReplyHeld() {
  auto& held = state_->heldReply;
  std::unique_lock lock(held.mutex);
  // The condition is checked before waiting, so a reply held before this call counts. False after
  // 20 seconds means that no matching request got as far as its reply.
  return held.changed.wait_for(lock, std::chrono::seconds(20), [&held] { return held.held; });
}

void AccountServer::releaseReply() {
  std::lock_guard lock(state_->heldReply.mutex);
  // Set under the mutex, so the waiting thread cannot miss the change between its check and its
  // sleep.
  state_->heldReply.released = true;
  state_->heldReply.changed.notify_all();
}

int AccountServer::port() const { return state_->port; }
std::string AccountServer::rootURL() const { return state_->rootURL(); }
std::string AccountServer::apiBaseURL() const { return state_->rootURL() + "/api"; }

}  // namespace Tessaria::StandIn
