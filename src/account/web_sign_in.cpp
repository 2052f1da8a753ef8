/*
 * Catches the redirect that ends a browser sign-in and makes the random strings and the PKCE
 * challenge that go with it. The constructor already listens, so a browser can connect before
 * `waitForRedirect` runs. That wait takes one connection at a time: it reads the head, compares
 * the path and either sends the finished page and returns the target, or answers 404 and goes on.
 * The two string helpers need libcrypto and share nothing with the listener.
 */
#include "account/web_sign_in.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "localization/localizer.hpp"
#include "platform/error.hpp"
#include "platform/http.hpp"
#include "platform/libcrypto.hpp"
#include "platform/sha256.hpp"

namespace Tessaria {

namespace {

// Has to hold exactly 64 characters, because `randomString` uses the byte values 0 to 63 as
// indexes into it.
constexpr std::string_view alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
// A browser's request: the request line and headers, never a body.
constexpr std::size_t maxRequestBytes = 16u << 10;
// Length of one poll slice. Both wait loops look at the stop token between slices, so a stop is
// noticed within about 100 ms even when no data comes.
constexpr int pollMilliseconds = 100;
constexpr std::chrono::seconds requestTimeLimit{5};

// The page the browser shows once it has handed the sign-in back, in the window's language. The
// text is our own table's, so it needs no escaping.
std::string donePage(std::string_view languageCode) {
  // Any code other than "de" becomes "en", which keeps the text and the `lang` attribute in step.
  const std::string_view language = languageCode == "de" ? "de" : "en";
  return "<!doctype html><html lang=\"" + std::string(language) +
         "\"><head><meta charset=\"utf-8\"><title>Tessaria</title></head><body><p>" +
         localizedString("auth.browser.done", {}, language) + "</p></body></html>";
}

void reply(int connection, std::string_view status, std::string_view body) {
  std::string response = "HTTP/1.1 ";
  response += status;
  response += "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n";
  response += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  response += body;
  std::size_t sent = 0;
  while (sent < response.size()) {
    // `send` may take just part of the response, hence the loop. MSG_NOSIGNAL turns a connection
    // the browser has closed into an error return instead of a SIGPIPE, which would end the
    // process by default.
    const ssize_t written =
        ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

// The request head of one connection; empty when it did not arrive in time or within the budget.
std::string readHead(int connection, const std::stop_token& stop) {
  std::string head;
  const auto deadline = std::chrono::steady_clock::now() + requestTimeLimit;
  std::array<char, 2048> buffer{};
  // Searches the whole head again after a read, since the blank line can be split between two
  // reads.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (stop.stop_requested() || std::chrono::steady_clock::now() > deadline) return {};
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, pollMilliseconds) <= 0) continue;
    const ssize_t read = ::recv(connection, buffer.data(), buffer.size(), 0);
    if (read <= 0) return {};
    head.append(buffer.data(), static_cast<std::size_t>(read));
    if (head.size() > maxRequestBytes) return {};
  }
  return head;
}

}  // namespace

LoopbackRedirectListener::LoopbackRedirectListener(std::string_view languageCode)
    : donePage_(donePage(languageCode)) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw HTTPError(HTTPError::Kind::cannotConnect, "no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Port 0 lets the system choose, and `getsockname` writes the chosen port back into `address`. A
  // throw from the constructor skips the destructor, so the socket is closed by hand here.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_, 8) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socket_);
    socket_ = -1;
    throw HTTPError(HTTPError::Kind::cannotConnect, "no loopback listener");
  }
  port_ = ntohs(address.sin_port);
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
  if (socket_ >= 0) ::close(socket_);
}

std::string LoopbackRedirectListener::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackRedirectListener::waitForRedirect(
    std::string_view path, std::stop_token stop, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    if (stop.stop_requested()) throw WebAuthenticationCancelled{};
    if (std::chrono::steady_clock::now() >= deadline) throw WebAuthenticationTimedOut{};
    pollfd entry{socket_, POLLIN, 0};
    if (::poll(&entry, 1, pollMilliseconds) <= 0) continue;
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const std::string head = readHead(connection, stop);
    // "GET <target> HTTP/1.1"
    const std::size_t lineEnd = head.find("\r\n");
    // An empty head gives an empty line and an empty target, and so ends in the 404 branch.
    const std::string_view line = std::string_view(head).substr(0, lineEnd);
    std::string target;
    if (line.starts_with("GET ")) {
      // In "GET /back?code=1 HTTP/1.1" the second space is at 16, so the target is the 12
      // characters from 4 on.
      const std::size_t end = line.find(' ', 4);
      if (end != std::string_view::npos) target = std::string(line.substr(4, end - 4));
    }
    const std::string_view targetPath = std::string_view(target).substr(0, target.find('?'));
    if (!target.empty() && targetPath == path) {
      reply(connection, "200 OK", donePage_);
      ::close(connection);
      return target;
    }
    reply(connection, "404 Not Found", "");
    ::close(connection);
  }
}

std::string randomString(int length) {
  std::string result;
  if (length <= 0) return result;
  // Without libcrypto there are no random bytes to draw, and the loop below would never end.
  const LibCrypto& crypto = libCrypto();
  if (!crypto.ready()) throw Error("error.sha256");
  result.reserve(static_cast<std::size_t>(length));
  while (static_cast<int>(result.size()) < length) {
    std::array<unsigned char, 16> round{};
    // A failed draw is repeated, so the zeros of an unfilled round never turn into characters.
    if (crypto.randomBytes(round.data(), static_cast<int>(round.size())) != 1) continue;
    for (const unsigned char byte : round) {
      if (static_cast<int>(result.size()) == length) break;
      // About a quarter of the bytes pass (64 of 256 values), so a round of 16 adds some four
      // characters.
      if (byte < 64) result.push_back(alphabet[byte]);
    }
  }
  return result;
}

std::string pkceCodeChallenge(std::string_view verifier) {
  // The digest throws Error ("error.sha256") without libcrypto, so the encoder below is loaded.
  const SHA256Digest digest = sha256Digest(verifier);
  // The 32 digest bytes become 44 base64 characters, the last of them '=', which the loop drops to
  // leave 43.
  std::array<unsigned char, 64> encoded{};
  const int written = libCrypto().encodeBlock(encoded.data(), digest.data(), digest.size());
  std::string challenge;
  for (int i = 0; i < written; ++i) {
    const char c = static_cast<char>(encoded[static_cast<std::size_t>(i)]);
    if (c == '=') continue;
    challenge.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
  }
  return challenge;
}

}  // namespace Tessaria
