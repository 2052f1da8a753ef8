#include "account/session_error.hpp"

#include "core/json_coding.hpp"
#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "platform/error.hpp"

namespace tessaria {

namespace {

struct Replacement {
  std::string_view pattern;
  std::string_view english;
  std::string_view german;
};

// Tested in order after the exact "Unauthorized"; the first match gives the text.
constexpr Replacement replacements[] = {
    {"Apple identity token algorithm is invalid",
     "Apple sign-in is unavailable right now. Please try again shortly.",
     "Die Apple-Anmeldung ist gerade nicht verfügbar. Bitte versuche es gleich erneut."},
    {"invalid_grant", "Google sign-in could not be completed. Please start it again.",
     "Die Google-Anmeldung konnte nicht abgeschlossen werden. Bitte starte sie noch einmal."},
    {"email or password is incorrect", "Email address or password is incorrect.",
     "E-Mail-Adresse oder Passwort ist falsch."},
    {"new password must be different",
     "The new password must be different from the current password.",
     "Das neue Passwort muss sich vom aktuellen Passwort unterscheiden."},
    {"email address is invalid", "This email address is invalid.",
     "Diese E-Mail-Adresse ist nicht gültig."},
    {"account with this email address already exists",
     "An account with this email address already exists.",
     "Ein Konto mit dieser E-Mail-Adresse existiert bereits."},
    {"email address is already linked to another sign-in method",
     "This email address is already linked to another sign-in method.",
     "Diese E-Mail-Adresse ist bereits mit einer anderen Anmeldemethode verknüpft."},
    {"password must be at least", "The password is too short.", "Das Passwort ist zu kurz."},
};

std::string pick(std::string_view languageCode, std::string_view english, std::string_view german) {
  return std::string(languageCode == "de" ? german : english);
}

}  // namespace

std::string SessionError::description(std::string_view languageCode) const {
  switch (kind_) {
    case Kind::server:
      if (equalIgnoringCase(message_, "Unauthorized")) {
        return pick(languageCode, "Please sign in again to use your account features.",
                    "Bitte melde dich erneut an, um deine Kontofunktionen zu nutzen.");
      }
      for (const Replacement& replacement : replacements) {
        if (containsIgnoringCase(message_, replacement.pattern)) {
          return pick(languageCode, replacement.english, replacement.german);
        }
      }
      return message_;
    case Kind::missingConfiguration:
      return pick(languageCode, "Sign-in is unavailable right now.",
                  "Die Anmeldung ist gerade nicht verfügbar.");
    case Kind::invalidResponse:
      return pick(languageCode, "The sign-in response could not be read.",
                  "Die Antwort der Anmeldung konnte nicht gelesen werden.");
    case Kind::invalidCredential:
      return pick(languageCode, "The sign-in could not be completed.",
                  "Die Anmeldung konnte nicht abgeschlossen werden.");
    case Kind::googleNotConfigured:
      return pick(languageCode, "Google sign-in is unavailable right now.",
                  "Google-Anmeldung ist gerade nicht verfügbar.");
    case Kind::displayNameCooldown:
      return pick(languageCode, "You can change your display name only once every 90 days.",
                  "Du kannst deinen Anzeigenamen nur alle 90 Tage ändern.");
    case Kind::registrationAgeRequired:
      return localizedString("auth.age.confirm", {}, languageCode);
    case Kind::secureStorage:
      // The sessions live in the desktop's keyring (the Secret Service).
      return pick(languageCode,
                  "The keyring is unavailable. Unlock your keyring (GNOME Keyring or KWallet) "
                  "and try again.",
                  "Der Schlüsselbund ist gerade nicht verfügbar. Entsperre deinen Schlüsselbund "
                  "(GNOME Keyring oder KWallet) und versuche es erneut.");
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

}  // namespace tessaria
