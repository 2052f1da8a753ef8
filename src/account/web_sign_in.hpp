// The pieces of the browser sign-ins: the loopback listener that the sign-in page redirects to,
// and the PKCE code verifier, challenge and state.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace Tessaria {

// A listener on 127.0.0.1 at a port the system picks, for one redirect of a sign-in page. Only
// GET requests for the awaited path end the wait; every request is read within a byte budget
// and a time limit, and any other request is answered 404.
class LoopbackRedirectListener {
 public:
  // Throws HTTPError (cannotConnect) when no socket could be bound. The page the browser shows
  // after the redirect is worded in `languageCode` ("de" or "en").
  explicit LoopbackRedirectListener(std::string_view languageCode);
  ~LoopbackRedirectListener();
  LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
  LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string origin() const;

  // Blocks until a GET for `path` arrives and returns its request target (path and query);
  // throws WebAuthenticationCancelled when `stop` is requested first, and
  // WebAuthenticationTimedOut when `deadline` passes first.
  std::string waitForRedirect(
      std::string_view path, std::stop_token stop,
      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

 private:
  int socket_ = -1;
  int port_ = 0;
  std::string donePage_;
};

// The wait for a sign-in page ended because it was cancelled (a sign-out, a closed session).
struct WebAuthenticationCancelled {};
// Nobody answered the sign-in page before the wait's deadline.
struct WebAuthenticationTimedOut {};

// `length` characters drawn evenly from the 64 characters
// "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._" with the system's secure
// random source (bytes of 64 and above are discarded); empty for 0 or less. Throws Error
// ("error.sha256") when libcrypto cannot be loaded.
std::string randomString(int length);

// The S256 challenge of a PKCE verifier: base64url of its SHA-256, without padding (43
// characters). Throws Error ("error.sha256") when libcrypto cannot be loaded.
std::string pkceCodeChallenge(std::string_view verifier);

}  // namespace Tessaria
