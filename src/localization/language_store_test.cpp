/*
 * Checks the language choice from both ends: the system rule as pure functions over lists and a
 * made-up environment, and the store against a real defaults file in a scratch folder. The
 * environment is passed in through a lookup, so the variables of the machine running the tests
 * play no part in those cases. The store tests set only explicit languages before asking for a
 * code, for the same reason.
 */
#include "localization/language_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using Language = AppLanguageStore::AppLanguage;

class LanguageStore : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder_.path() / "defaults.json"; }

  TestingSupport::ScratchFolder folder_{"tessaria-language"};
};

TEST(SystemRule, TheFirstPreferredLanguageDecides) {
  struct Case {
    std::vector<std::string> preferred;
    std::string_view code;
  };
  // A later German entry doesn't count ("en-GB" before "de-DE" is English), nor does a German
  // region ("en-DE"). The lone "d" guards the length check before the second letter is read.
  const Case cases[] = {
      {{"de-CH", "en-US"}, "de"}, {{"en-GB", "de-DE"}, "en"}, {{}, "en"},        {{"de"}, "de"},
      {{"DE-ch"}, "de"},          {{"de-AT"}, "de"},          {{"en-DE"}, "en"}, {{"d"}, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languageCodeForPreferredLanguages(c.preferred), c.code)
        << (c.preferred.empty() ? "(empty)" : c.preferred.front());
  }
}

TEST(SystemRule, ReadsThePreferredLanguagesFromTheEnvironment) {
  using Environment = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Environment environment;
    std::vector<std::string> expected;
  };
  // The cases follow the order of precedence: LANGUAGE before the locale variables, a LANGUAGE of
  // nothing but colons passed over, LC_ALL and LC_MESSAGES before LANG, and an empty LC_ALL
  // treated as unset.
  const Case cases[] = {
      {{{"LANGUAGE", "de_CH:en_US"}, {"LANG", "en_GB.UTF-8"}}, {"de-CH", "en-US"}},
      {{{"LANGUAGE", "::"}, {"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
      {{{"LC_ALL", "de_AT.UTF-8@euro"}, {"LANG", "en_US.UTF-8"}}, {"de-AT"}},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"en-GB"}},
      {{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
      // An explicit C locale is a choice of no language, not a reason to look further.
      {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {}},
      {{{"LANG", "POSIX"}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(preferredLanguagesFromEnvironment(lookup), c.expected);
  }
}

TEST_F(LanguageStore, AnUnknownOrMissingStoredValueStartsAsSystem) {
  UserDefaults defaults(file());
  EXPECT_EQ(AppLanguageStore(defaults).language(), Language::system);
  // Raw values match by exact spelling, so the capital in "German" already makes it unknown.
  for (const char* stored : {"french", "", "German"}) {
    defaults.set(AppLanguageStore::defaultsKey, stored);
    EXPECT_EQ(AppLanguageStore(defaults).language(), Language::system) << stored;
  }
  // A stored value of another type, here a number, must read as system too rather than fail.
  defaults.set(AppLanguageStore::defaultsKey, 42);
  EXPECT_EQ(AppLanguageStore(defaults).language(), Language::system);
  defaults.set(AppLanguageStore::defaultsKey, "english");
  EXPECT_EQ(AppLanguageStore(defaults).language(), Language::english);
}

// The inner block ends the first UserDefaults and its store before the file is opened again, so
// the second half tests what was written, not what the store remembers.
TEST_F(LanguageStore, AssigningWritesTheRawValueThatCurrentLanguageCodeReads) {
  {
    UserDefaults defaults(file());
    AppLanguageStore store(defaults);
    store.setLanguage(Language::german);
    EXPECT_EQ(defaults.string("tessaria.language"), "german");
    EXPECT_EQ(store.effectiveLanguageCode(), "de");
    // Grouping follows the chosen language: points in German, commas in English.
    EXPECT_EQ(store.formattedNumber(1234567), "1.234.567");
    EXPECT_EQ(AppLanguageStore::currentLanguageCode(defaults), "de");

    store.setLanguage(Language::english);
    EXPECT_EQ(defaults.string("tessaria.language"), "english");
    EXPECT_EQ(store.formattedNumber(1234567), "1,234,567");
    EXPECT_EQ(AppLanguageStore::currentLanguageCode(defaults), "en");

    // Back to German, so the value read below differs both from the one written just before and
    // from the system default.
    store.setLanguage(Language::german);
  }
  // A fresh reader of the same file, as another part of the program would be.
  UserDefaults reread(file());
  EXPECT_EQ(AppLanguageStore::currentLanguageCode(reread), "de");
  EXPECT_EQ(AppLanguageStore(reread).language(), Language::german);
}

TEST(AppLanguage, RawValuesRoundTripInSettingsOrder) {
  // Paired by index with allLanguages, so a reordering there fails here; a further language needs
  // its raw value in this list as well, as the loop runs to the size of allLanguages.
  const std::string_view raw[] = {"system", "english", "german"};
  for (std::size_t i = 0; i < AppLanguageStore::allLanguages.size(); ++i) {
    const Language language = AppLanguageStore::allLanguages[i];
    EXPECT_EQ(AppLanguageStore::rawValue(language), raw[i]);
    EXPECT_EQ(AppLanguageStore::languageFromRawValue(std::string(raw[i])), language);
  }
}

}  // namespace
}  // namespace Tessaria
