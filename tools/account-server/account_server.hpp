// A local stand-in of the account API server and of the web pages that sign-in opens: e-mail
// registration behind a bot-check page with a mailed code, sign-in, password reset, the account
// reads and edits, logout, the Google authorization and token endpoints, the Apple sign-in pages
// and the account deletion page. It listens on 127.0.0.1 only, over HTTPS, keeps its accounts in
// SQLite (passwords as salted PBKDF2 hashes, tokens as digests) and writes mails to its log.
// It is a development and test aid, not the real service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessaria::StandIn {

struct AccountServerOptions {
  // ":memory:" keeps nothing after stop().
  std::string databasePath = ":memory:";
  // The marketplace's files (covers, archives, preview meshes, packages, views). Empty: a
  // temporary folder removed with the server.
  std::string dataFolder;
  // Accounts with these addresses have the admin role (set when they are created or sign in).
  std::vector<std::string> adminEmails;
  std::string certificateFile;
  std::string keyFile;
  // Serves /test/outbox (the mails sent), /test/clock (moves the server's clock on) and
  // /test/session (a session of an account of any role, made without signing in).
  bool testEndpoints = false;
  // The one OAuth client the Google stand-in knows.
  std::string googleClientID = "tessaria-local-client";
  // PBKDF2-HMAC-SHA256 rounds of a new password hash.
  int passwordIterations = 210'000;
  // One line per request (method, path, status) and per mail. Never a password, a body or more
  // than the first characters of a token; mails carry their code, as a mail would. Control
  // characters arrive escaped.
  std::function<void(const std::string&)> log;
  // Called on a request's thread as each password hash or check is about to run, after the
  // request has let go of the database: a test holds a hash here to see what goes on meanwhile.
  std::function<void()> beforeHashing;
};

class AccountServer {
 public:
  explicit AccountServer(AccountServerOptions options);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Binds 127.0.0.1 at `port` (0: a free one) and serves on a thread of its own until stop().
  // Returns the port; throws when the certificates do not load or the port is taken.
  int start(int port = 0);
  // Waits for the requests in flight; the server can be started again.
  void stop();

  // Fills a marketplace without models with `count` generated ones by a few made-up publishers,
  // with some likes, reports and support requests (marketplace_seed.hpp). Returns how many were
  // added: none when the marketplace holds models already.
  int seed(int count);
  // Files a support request as if the sender's mail had come in (origin "email"), linked to the
  // sender's account when there is one; none when an administrator blocked the address.
  std::optional<std::string> fileSupportMail(const std::string& from, const std::string& subject,
                                             const std::string& message,
                                             const std::string& category = "technical");

  // For the tests: the reply to the next request of `method` on a path ending in `pathEnd` waits,
  // its handler done, until releaseReply(). waitUntilReplyHeld() says whether one came to wait
  // within 20 s.
  void holdReply(const std::string& method, const std::string& pathEnd);
  bool waitUntilReplyHeld();
  void releaseReply();

  int port() const;
  // "https://127.0.0.1:PORT": the web pages and the Google endpoints live here.
  std::string rootURL() const;
  // rootURL() + "/api": the account API's base address.
  std::string apiBaseURL() const;

  // The server's insides (server_internal.hpp).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace Tessaria::StandIn
