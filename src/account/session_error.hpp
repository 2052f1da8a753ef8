// The error of every account operation, with its English and German texts, and the text of any
// failure an operation shows.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Tessaria {

class SessionError : public std::exception {
 public:
  enum class Kind {
    server,
    missingConfiguration,
    invalidResponse,
    invalidCredential,
    googleNotConfigured,
    displayNameCooldown,
    registrationAgeRequired,
    secureStorage,
    // The server no longer accepts the current session: the account was deleted or the session
    // ended elsewhere.
    sessionEnded,
  };

  explicit SessionError(Kind kind, std::string message = {})
      : kind_(kind), message_(std::move(message)) {}
  static SessionError server(std::string message) {
    return SessionError(Kind::server, std::move(message));
  }

  Kind kind() const noexcept { return kind_; }
  // The server's message of a server error.
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return "account operation failed"; }

  // The text for the user: German for "de", else English. A server message is replaced by the
  // application's own text when it matches a known one, else shown unchanged.
  std::string description(std::string_view languageCode) const;

 private:
  Kind kind_;
  std::string message_;
};

// The text of any failure for the user: a SessionError's description, that of an unreadable
// reply for a JSONDecodingError, the localised text of any other Error, else the generic request
// failure.
std::string failureText(const std::exception_ptr& failure, std::string_view languageCode);

}  // namespace Tessaria
