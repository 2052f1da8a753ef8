// HTTPS requests to the application's servers over libcurl. Every request goes out over HTTPS
// only, with the server's certificate always verified, no cookie engine and no redirect
// followed: a redirect comes back as the response itself. Replies are read into memory up to a
// byte budget; a larger reply is a failure, never a truncated body. libcurl is loaded at the first
// request; where it cannot be, every request fails (HTTPError::Kind::failed).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
  std::string method = "GET";
  // An absolute https:// address.
  std::string url;
  HTTPHeaders headers;
  std::string body;
  // The whole exchange, connecting included.
  std::chrono::milliseconds timeout{60'000};
  // When set, the longest time without a byte received (connecting included) before the exchange
  // fails as timed out; whole seconds, at least one.
  std::optional<std::chrono::seconds> idleTimeout;
  // Budget of the reply's body; a reply that sends more fails with HTTPError::tooLarge.
  std::size_t maxResponseBytes = 4u << 20;
};

struct HTTPResponse {
  long status = 0;
  HTTPHeaders headers;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// A request that got no complete reply. The key names the case for the user: the texts are in
// the platform's table ("error.http.*").
class HTTPError : public Error {
 public:
  enum class Kind { insecure, badURL, cannotConnect, timedOut, tooLarge, cancelled, failed };

  HTTPError(Kind kind, std::string detail);

  Kind kind() const noexcept { return kind_; }
  // libcurl's own words, for the log; never shown and never holding a header or body.
  const std::string& detail() const noexcept { return detail_; }

 private:
  Kind kind_;
  std::string detail_;
};

// The sender of requests: one blocking call per request, callable from any thread.
class HTTPTransport {
 public:
  virtual ~HTTPTransport() = default;
  // The reply, whatever its status; throws HTTPError when none arrived. A stop request on
  // `stop` ends the exchange with HTTPError::cancelled.
  virtual HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) = 0;
};

class CurlTransport final : public HTTPTransport {
 public:
  struct Options {
    // A PEM file of further certificate authorities trusted beside the system's (a local test
    // server's own authority).
    std::optional<std::filesystem::path> extraCAFile;
  };

  explicit CurlTransport(Options options);
  CurlTransport() : CurlTransport(Options{}) {}

  HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

 private:
  Options options_;
};

// Percent-encoding of a URL query component (RFC 3986 unreserved characters stay).
std::string percentEncodeQueryValue(std::string_view text);
// Name=value pairs, each side percent-encoded, joined with "&" (no leading "?").
std::string encodeQuery(const std::vector<std::pair<std::string, std::string>>& items);

// The parts of an absolute URL that the clients read.
struct URLParts {
  std::string scheme;  // lower-cased
  std::string host;
  std::optional<int> port;
  std::string path;                  // as written, "" when there is none
  std::optional<std::string> query;  // without "?"; none when the URL has no "?"
};

// Splits scheme://host[:port]/path?query#fragment; none when the text is no such URL (no
// scheme, no "//", an empty host, a port that is no number in 1..65535, control characters or
// spaces).
std::optional<URLParts> splitURL(std::string_view url);

// The query's items in order, percent-decoded ('+' stays '+'); an item without "=" has no value.
std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(std::string_view query);

}  // namespace Tessaria
