/*
 * Turns the stored language choice into the code "en" or "de" and writes changes of the choice
 * back to the user defaults. An explicit choice maps straight to its code; the system choice goes
 * through the environment variables, which become a list of tags whose first entry decides.
 * Nothing of that is cached, so the system choice is worked out anew at each request. The store
 * and the static reader share the same two steps, raw value to choice and choice to code, and so
 * agree on what a stored value means.
 */
#include "localization/language_store.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "localization/text_format.hpp"

namespace Tessaria {

namespace {

// "de_DE.UTF-8" -> "de-DE", "sr@latin" -> "sr"; none for "C", "POSIX" and empty values.
std::optional<std::string> languageTag(std::string_view value) {
  // Cuts at whichever of the two signs comes first, so "de_AT.UTF-8@euro" leaves "de_AT"; without
  // either, substr keeps the whole value.
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  std::string tag(value);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

// The views returned point to string literals, so callers may keep them.
std::string_view codeForLanguage(AppLanguageStore::AppLanguage language) {
  switch (language) {
    case AppLanguageStore::AppLanguage::english:
      return "en";
    case AppLanguageStore::AppLanguage::german:
      return "de";
    case AppLanguageStore::AppLanguage::system:
      break;
  }
  return languageCodeForPreferredLanguages(systemPreferredLanguages());
}

}  // namespace

std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view)>& lookup) {
  std::vector<std::string> languages;
  if (const std::optional<std::string> list = lookup("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // Empty entries and "C" are skipped: "de_CH::en_US" gives "de-CH" and "en-US".
      if (auto tag = languageTag(rest.substr(0, colon))) languages.push_back(std::move(*tag));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // A list without a usable entry, such as "::", counts as unset and the locale variables are
    // asked instead.
    if (!languages.empty()) return languages;
  }
  // The first of these that is set and not empty decides, as it does for the C library.
  for (const std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = lookup(name);
    if (!value || value->empty()) continue;
    if (auto tag = languageTag(*value)) languages.push_back(std::move(*tag));
    // Stops even when the value gave no tag: with LC_ALL=C and LANG=de_DE.UTF-8 the list stays
    // empty, which later means English.
    break;
  }
  return languages;
}

std::vector<std::string> systemPreferredLanguages() {
  return preferredLanguagesFromEnvironment([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

std::string_view languageCodeForPreferredLanguages(const std::vector<std::string>& preferred) {
  if (preferred.empty()) return "en";
  const std::string& first = preferred.front();
  // The size check comes first because a tag may be a single letter. Only the first two letters
  // are compared, so "DE-ch" is German and "en-DE" is not.
  const bool german = first.size() >= 2 && (first[0] == 'd' || first[0] == 'D') &&
                      (first[1] == 'e' || first[1] == 'E');
  return german ? "de" : "en";
}

std::string_view AppLanguageStore::rawValue(AppLanguage language) {
  switch (language) {
    case AppLanguage::english:
      return "english";
    case AppLanguage::german:
      return "german";
    case AppLanguage::system:
      break;
  }
  return "system";
}

AppLanguageStore::AppLanguage AppLanguageStore::languageFromRawValue(
    const std::optional<std::string>& rawValue) {
  // An empty optional equals no text, so a missing value falls through to system.
  if (rawValue == "english") return AppLanguage::english;
  if (rawValue == "german") return AppLanguage::german;
  return AppLanguage::system;
}

AppLanguageStore::AppLanguageStore(UserDefaults& defaults)
    : defaults_(&defaults), language_(languageFromRawValue(defaults.string(defaultsKey))) {}

void AppLanguageStore::setLanguage(AppLanguage language) {
  // The choice must change first, since persistLanguage writes what language_ holds.
  language_ = language;
  persistLanguage();
}

void AppLanguageStore::persistLanguage() {
  defaults_->set(defaultsKey, std::string(rawValue(language_)));
}

std::string_view AppLanguageStore::effectiveLanguageCode() const {
  return codeForLanguage(language_);
}

std::string AppLanguageStore::formattedNumber(std::int64_t value) const {
  return makeNumberFormatter(effectiveLanguageCode()).format(value);
}

std::string_view AppLanguageStore::currentLanguageCode(const UserDefaults& defaults) {
  return codeForLanguage(languageFromRawValue(defaults.string(defaultsKey)));
}

}  // namespace Tessaria
