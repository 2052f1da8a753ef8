// The core of the client of the marketplace API: the request every marketplace call is built
// from, the check every reply passes, the generic JSON send, the date reader, and the client's
// error with its English and German messages. Requests go once: nothing is retried, no session
// is refreshed and nobody is signed out here. The client holds nothing that changes after it is
// made, so it may be used from any thread; its calls block while the request runs.
#pragma once

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/api_configuration.hpp"
#include "account/session_user.hpp"
#include "platform/http.hpp"

namespace tessaria {

class MarketplaceHTTPClient {
 public:
  class ClientError : public std::exception {
   public:
    enum class Kind {
      serverError,
      missingConfiguration,
      missingSession,
      invalidResponse,
      favoritesUnavailable,
      supportReplyAccepted,
      modelContentLocked,
      publisherBlocked,
    };

    explicit ClientError(Kind kind, std::string message = {})
        : kind_(kind), message_(std::move(message)) {}
    Kind kind() const noexcept { return kind_; }
    // The server's text of a serverError.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return "marketplace request failed"; }
    // German for "de", English otherwise; a server's text unchanged.
    std::string description(std::string_view languageCode) const;
    // In the language of the stored choice.
    std::string description() const;
    bool operator==(const ClientError& other) const {
      return kind_ == other.kind_ && message_ == other.message_;
    }

   private:
    Kind kind_;
    std::string message_;
  };

  // The body of a refused request.
  struct ServerErrorResponse {
    std::string error;
    std::optional<std::string> code;
    std::optional<std::string> action;
    // None when the body is not such a record (no "error" text).
    static std::optional<ServerErrorResponse> fromJSON(const nlohmann::json& json);
  };

  using QueryItems = std::vector<std::pair<std::string, std::string>>;

  // Replies are read up to this many bytes and this depth of nesting.
  static constexpr std::size_t maximumReplyBytes = 16u << 20;
  static constexpr int maximumReplyDepth = 64;

  MarketplaceHTTPClient(MarketplaceAPIConfiguration configuration,
                        std::shared_ptr<HTTPTransport> transport);

  const MarketplaceAPIConfiguration& configuration() const { return configuration_; }

  // The base address, "/", the path (one leading "/" dropped), the query when there is one; 60 s,
  // "Accept: application/json", the token in "X-Session-Token" when given. Throws
  // missingConfiguration without a usable base address and missingSession for an empty token.
  HTTPRequest makeRequest(std::string_view path, std::string_view method,
                          const QueryItems& query, const std::optional<std::string>& token) const;
  // Passes a 2xx reply; throws the ClientError of any other.
  static void validate(const HTTPResponse& response, bool isModelUpload);
  // ISO 8601 with or without fractional seconds; none for anything else.
  static std::optional<SessionTime> parseDate(const std::optional<std::string>& text);
  // Whether a request of this path and method is a model upload ("models" by POST, a mesh by PUT).
  static bool isModelUpload(std::string_view path, std::string_view method);

  // Sends `body` as JSON and returns the reply's JSON. A model upload over 16 MiB throws
  // MarketplaceUploadLimits::Violation request before anything is sent; a transport failure is
  // the transport's HTTPError; a 2xx body that is no JSON is invalidResponse.
  nlohmann::json sendJSON(std::string_view path, std::string_view method, const QueryItems& query,
                          const std::optional<std::string>& token, const nlohmann::json& body,
                          std::stop_token stop = {}) const;
  // A request without a body, checked and its reply's JSON returned, as sendJSON.
  nlohmann::json fetchJSON(std::string_view path, std::string_view method,
                           const QueryItems& query, const std::optional<std::string>& token,
                           std::stop_token stop = {}) const;

 private:
  nlohmann::json sendAndDecode(const HTTPRequest& request, bool isModelUpload,
                               std::stop_token stop) const;

  MarketplaceAPIConfiguration configuration_;
  std::shared_ptr<HTTPTransport> transport_;
};

}  // namespace tessaria
