// The user's language choice ("system", "english", "german") kept in the user defaults, and the
// rule that turns it into the language code "en" or "de" that all texts are looked up with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_defaults.hpp"

namespace Tessaria {

// The system's preferred languages, most preferred first, as tags such as "de-DE": the list in
// LANGUAGE, else the language of the first set one of LC_ALL, LC_MESSAGES and LANG. "C",
// "POSIX" and empty values are no preference.
std::vector<std::string> systemPreferredLanguages();

// The same, reading variables through `lookup` (name to value, none when unset).
std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view)>& lookup);

// "de" when the first preferred language, lower-cased, begins with "de"; else "en" (also for an
// empty list).
std::string_view languageCodeForPreferredLanguages(const std::vector<std::string>& preferred);

class AppLanguageStore {
 public:
  enum class AppLanguage { system, english, german };

  // The cases in the order the settings show them.
  static constexpr std::array<AppLanguage, 3> allLanguages{
      AppLanguage::system, AppLanguage::english, AppLanguage::german};

  // The key under which the choice is stored, as a text.
  static constexpr std::string_view defaultsKey = "tessaria.language";

  static std::string_view rawValue(AppLanguage language);
  // "english" and "german" give their case; anything else, none included, gives system.
  static AppLanguage languageFromRawValue(const std::optional<std::string>& rawValue);

  // Reads the stored choice from `defaults`, which must outlive the store.
  explicit AppLanguageStore(UserDefaults& defaults);

  AppLanguage language() const { return language_; }
  // Sets the choice and writes it to the user defaults at once.
  void setLanguage(AppLanguage language);
  // Writes the raw value of the current choice under "tessaria.language".
  void persistLanguage();

  // "en" or "de" for the current choice; system follows the system's preferred languages.
  std::string_view effectiveLanguageCode() const;
  // The integer with grouping in the locale of effectiveLanguageCode().
  std::string formattedNumber(std::int64_t value) const;

  // The code of the choice stored in `defaults`, read on every call, for code that holds no
  // store; safe from any thread.
  static std::string_view currentLanguageCode(const UserDefaults& defaults);

 private:
  UserDefaults* defaults_;
  AppLanguage language_;
};

}  // namespace Tessaria
