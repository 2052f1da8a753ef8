#include "account/session_error.hpp"

#include "core/json_coding.hpp"
#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "platform/error.hpp"

namespace Tessaria {

namespace {

struct Replacement {
  std::string_view pattern;
  std::string_view key;
};

// Tested in order after the exact "Unauthorized"; the first match gives the text.
constexpr Replacement replacements[] = {
    {"Apple identity token algorithm is invalid", "auth.error.appleAlgorithm"},
    {"invalid_grant", "auth.error.googleGrant"},
    {"email or password is incorrect", "auth.error.passwordIncorrect"},
    {"new password must be different", "auth.error.passwordUnchanged"},
    {"email address is invalid", "auth.error.emailInvalid"},
    {"account with this email address already exists", "auth.error.emailInUse"},
    {"email address is already linked to another sign-in method",
     "auth.error.emailLinkedElsewhere"},
    {"password must be at least", "auth.error.passwordTooShort"},
};

}  // namespace

std::string SessionError::description(std::string_view languageCode) const {
  const auto text = [languageCode](std::string_view key) {
    return localizedString(key, {}, languageCode);
  };
  switch (kind_) {
    case Kind::server:
      if (equalIgnoringCase(message_, "Unauthorized")) {
        return text("auth.error.unauthorized");
      }
      for (const Replacement& replacement : replacements) {
        if (containsIgnoringCase(message_, replacement.pattern)) {
          return text(replacement.key);
        }
      }
      return message_;
    case Kind::missingConfiguration:
      return text("auth.error.missingConfiguration");
    case Kind::invalidResponse:
      return text("auth.error.invalidResponse");
    case Kind::invalidCredential:
      return text("auth.error.invalidCredential");
    case Kind::googleNotConfigured:
      return text("auth.error.googleNotConfigured");
    case Kind::displayNameCooldown:
      return text("auth.error.displayNameCooldown");
    case Kind::registrationAgeRequired:
      return text("auth.age.confirm");
    case Kind::secureStorage:
      // The sessions live in the desktop's keyring (the Secret Service).
      return text("auth.error.keyring");
    case Kind::sessionEnded:
      return text("auth.sessionEnded");
  }
  return message_;
}

std::string failureText(const std::exception_ptr& failure, std::string_view languageCode) {
  try {
    std::rethrow_exception(failure);
  } catch (const SessionError& error) {
    return error.description(languageCode);
  } catch (const JSONDecodingError&) {
    // Only a server's reply reaches this text undecoded (a stored record that does not decode
    // counts as absent), so a value of the wrong type is a reply that could not be read, not
    // damaged data of ours.
    return SessionError(SessionError::Kind::invalidResponse).description(languageCode);
  } catch (const Error& error) {
    return localizedText(error, languageCode);
  } catch (...) {
    return localizedString("error.http.failed", {}, languageCode);
  }
}

}  // namespace Tessaria
