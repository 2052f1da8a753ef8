// What the stand-in server's API routes and web pages share: the database, the clock, the
// error replies and the checks of input values.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>

#include "account_server.hpp"
#include "connection_limits.hpp"
#include "platform/sqlite_database.hpp"

namespace Tessaria::StandIn {

// A refusal of the API: its status and the body {"error": message, "code": code}.
struct ApiError {
  int status;
  std::string message;
  std::optional<std::string> code;
};

// The body of a request is at most this after decoding, unless its route takes more.
inline constexpr size_t kMaxBodyBytes = 64 * 1024;
// A body past its route's limit is still read and dropped up to this much further, so that a
// client that sends it whole hears the 413 rather than a reset connection; past this the
// connection ends.
inline constexpr size_t kDrainedBeyondLimit = 192 * 1024;
// The largest body of any route (a game package of a marketplace model).
inline constexpr size_t kMaxLargeBodyBytes = 32u << 20;

// The body limit of a route: kMaxBodyBytes but for the few marketplace routes that take uploads.
size_t routeBodyLimit(std::string_view method, std::string_view path);
// Whether a PUT or DELETE goes to a route that takes it; other addresses answer them with 405.
bool routeTakesMethod(std::string_view method, std::string_view path);

// httplib's TLS server with the stand-in's limits. Every POST, PATCH, PUT and DELETE handler gets
// its body through a bounded reader: httplib itself bounds only a Content-Length, and would gather
// a chunked or compressed body of any size. Compressed bodies are refused (nothing here needs
// them).
class StandInHTTPServer : public httplib::SSLServer {
 public:
  // A handler of a body written to a file of the incoming folder; the file is removed after it.
  using FileHandler = std::function<void(const httplib::Request&, httplib::Response&,
                                         const std::filesystem::path& body)>;

  StandInHTTPServer(const std::string& certificateFile, const std::string& keyFile,
                    ConnectionWatch& watch)
      : SSLServer(certificateFile.c_str(), keyFile.c_str()), watch_(watch) {}

  StandInHTTPServer& Post(const std::string& pattern, Handler handler,
                          size_t limit = kMaxBodyBytes);
  StandInHTTPServer& Patch(const std::string& pattern, Handler handler,
                           size_t limit = kMaxBodyBytes);
  StandInHTTPServer& Put(const std::string& pattern, Handler handler);
  StandInHTTPServer& Delete(const std::string& pattern, Handler handler);
  // A body of up to `limit` bytes streamed into `incoming` rather than held in memory, once
  // `admit` has let the request in (it answers a refusal, and the body is then dropped).
  StandInHTTPServer& PutToFile(const std::string& pattern, Handler admit, FileHandler handler,
                               size_t limit, std::filesystem::path incoming);

  // httplib listens with a backlog of five: in a burst of connections past it, the rest wait for
  // their SYN to be sent again, a second and more later.
  bool widenBacklog(int backlog);

 private:
  HandlerWithContentReader withBoundedBody(Handler handler, size_t limit);

  ConnectionWatch& watch_;
};

// A stored account.
struct Account {
  long long id = 0;
  std::string userID;
  std::string email;
  std::string displayName;
  std::string provider;
  std::optional<std::string> passwordHash;
  std::string role;
  std::optional<double> nameChangeAvailableAt;
  std::optional<double> uploadSuspendedUntil;
};

struct AccountServer::State {
  explicit State(AccountServerOptions options);

  AccountServerOptions options;
  SQLiteDatabase db;
  // Every request handler holds it: one request at a time touches the database.
  std::mutex mutex;
  std::mutex logMutex;
  std::atomic<double> clockOffset{0};
  // The review queue's rule for new uploads, set by POST /test/upload-review: none publishes
  // them, a reason holds them for review with it. Guarded by `mutex`.
  std::optional<std::string> uploadReviewReason;
  std::counting_semaphore<> hashSlots;
  // The reply a test holds (AccountServer::holdReply): what it waits for, whether one waits.
  struct HeldReply {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<std::string, std::string>> armed;
    bool held = false;
    bool released = false;
  } heldReply;
  ConnectionWatch watch;
  std::unique_ptr<StandInHTTPServer> server;
  std::thread thread;
  int port = 0;

  // Seconds since 1970 on the server's clock (moved on by /test/clock).
  double now() const;
  // Writes the line with its control characters escaped (logEscaped).
  void log(const std::string& line);
  // Runs a password hash or check: with `mutex` released (the handlers hold it otherwise, and a
  // hash under it would make every other request wait) and at most one per processor at a time,
  // so that in a burst the first sign-ins are answered first rather than all of them last. What
  // the handler read before may have changed when it returns.
  template <typename Work>
  auto hashing(Work&& work) {
    mutex.unlock();
    struct Relock {
      std::mutex& mutex;
      ~Relock() { mutex.lock(); }
    } relock{mutex};
    if (options.beforeHashing) options.beforeHashing();
    hashSlots.acquire();
    struct Release {
      std::counting_semaphore<>& slots;
      ~Release() { slots.release(); }
    } release{hashSlots};
    return work();
  }
  std::string rootURL() const { return "https://127.0.0.1:" + std::to_string(port); }
  // Records a mail in the outbox and writes it to the log.
  void sendMail(const std::string& to, const std::string& kind, const std::string& text,
                const std::optional<std::string>& code, const std::optional<std::string>& link);

  // Mails the registration code and answers with the challenge record.
  void sendChallenge(httplib::Response& response, const std::string& email,
                     const std::string& token, const std::string& code, double expiresAt);

  std::optional<Account> accountWhere(const char* sql, const std::string& value);
  std::optional<Account> accountByEmail(const std::string& email);
  std::optional<Account> accountBySubject(const std::string& provider,
                                          const std::string& subject);
  Account createAccount(const std::string& email, const std::string& provider,
                        const std::optional<std::string>& subject,
                        const std::optional<std::string>& passwordHash);
  // The signed-in account of X-Session-Token, or 401 "Unauthorized".
  Account requireSession(const httplib::Request& request);
  // 403 "The current password is incorrect." unless `password` matches the account's hash and
  // the session and hash are still those of `account` after the check (made without the lock).
  void requireCurrentPassword(const httplib::Request& request, const Account& account,
                              const std::string& password);
  // A new session of the account: the AuthResponse record.
  nlohmann::json openSession(const Account& account, const std::string& deviceID,
                             const std::string& deviceName);
  nlohmann::json accountRecord(const Account& account);

  void registerApiRoutes();
  void registerPageRoutes();
  void registerTestRoutes();

  // The marketplace (marketplace_routes.cpp, marketplace_admin_routes.cpp): its files live in
  // `dataFolder`, named by the database's row numbers only, never by a text of a request.
  std::filesystem::path dataFolder;
  // A temporary folder of a server without a folder of its own, removed with the state.
  bool ownsDataFolder = false;
  ~State();
  void registerMarketplaceRoutes();
  void registerMarketplaceAdminRoutes();
  // The account of X-Session-Token; none without the header, 401 for a token of no session.
  std::optional<Account> optionalSession(const httplib::Request& request);
  // The web site's export-owner check (account_server_withdrawal.cpp).
  void registerWithdrawalRoutes();
  // The skin services of a few test players (account_server_skins.cpp).
  void registerSkinRoutes();
};

// The marketplace's tables, created beside the accounts' (marketplace_routes.cpp).
extern const char* const kMarketplaceSchema;

// The JSON object of a request body: 415 for another content type, 400 for a body that is not
// one flat-ish JSON object (at most four levels deep).
// A route whose records nest deeper (a model upload's view images carry their creation records
// with matrices) passes its own depth.
nlohmann::json requestObject(const httplib::Request& request, int maxDepth = 4);
// Fields of a request object; a missing key or a value of another type is a 400.
std::string requiredString(const nlohmann::json& body, const char* key, size_t maxBytes = 1024);
std::optional<std::string> optionalString(const nlohmann::json& body, const char* key,
                                          size_t maxBytes = 1024);
bool requiredBool(const nlohmann::json& body, const char* key);

// Trimmed of ASCII white space and lower-cased (ASCII letters).
std::string normalisedEmail(std::string_view text);
bool isValidEmail(std::string_view email);
// Unicode characters of UTF-8 text (continuation bytes not counted).
size_t characterCount(std::string_view text);
std::string trimmed(std::string_view text);
// 400 unless the password has 8 to 1024 characters... (bytes bound, characters counted).
void checkNewPassword(std::string_view password);
// "2026-03-01T12:00:00.250Z".
std::string isoDate(double seconds);
// `text` for one line of the log: control characters (C0, DEL and C1) as \xHH and a backslash
// doubled, so that no text from a request can start a line of its own or move the terminal.
std::string logEscaped(std::string_view text);
// The first characters of a token, for the log.
std::string tokenPrefix(std::string_view token);

// A stable made-up subject of a provider's account for an address, as a provider keeps one.
std::string providerSubject(const std::string& provider, const std::string& email);

std::string percentEncode(std::string_view text);
std::string htmlEscape(std::string_view text);
// http://127.0.0.1:PORT/..., http://localhost:PORT/... or http://[::1]:PORT/...: a desktop
// program's loopback listener.
bool isLoopbackRedirect(std::string_view uri);
// `uri` with the items appended to its query.
std::string withQuery(std::string uri, const std::string& items);

void sendJson(httplib::Response& response, int status, const nlohmann::json& body);
void sendApiError(httplib::Response& response, const ApiError& error);

// A route handler (state, request, response) run under the state's lock; its ApiError (or any
// other failure, as a 500) is answered as the API's error body.
template <typename Handler>
httplib::Server::Handler guarded(AccountServer::State& state, Handler handler) {
  return [&state, handler](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(state.mutex);
    try {
      handler(state, request, response);
    } catch (const ApiError& error) {
      sendApiError(response, error);
    } catch (const std::exception& error) {
      state.log(std::string("internal error: ") + error.what());
      sendApiError(response, {500, "Internal server error.", std::nullopt});
    }
  };
}

}  // namespace Tessaria::StandIn
