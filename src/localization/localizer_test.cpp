#include "localization/localizer.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "localization/text_format.hpp"
#include "localization/translation_tables.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using Arguments = std::vector<FormatArgument>;

TEST(LocalizedString, LooksUpTheLanguageThenEnglishThenTheKey) {
  struct Case {
    std::string_view key;
    Arguments arguments;
    std::string_view code;
    std::string expected;
  };
  const Case cases[] = {
      {"settings.logOut", {}, "de", "Abmelden"},
      {"settings.logOut", {}, "en", "Log Out"},
      {"settings.logOut", {}, "fr", "Log Out"},
      {"settings.logOut", {}, "", "Log Out"},
      {"settings.worldUndo.blocks", {}, "en", "%d blocks"},
      {"settings.worldUndo.blocks", {std::int64_t{1234}}, "en", "1234 blocks"},
      {"settings.worldUndo.blocks", {std::int64_t{1234}}, "de", "1234 Blöcke"},
      {"settings.worldUndo.datedAction",
       {std::string("Dec 1"), std::string("Undo")},
       "de",
       "Dec 1 · Undo"},
      {"worldError.java.noWorlds",
       {std::string("/tmp/saves")},
       "en",
       "No Minecraft worlds found.\n/tmp/saves"},
      {"no.such.key", {}, "de", "no.such.key"},
      {"no.such.key", {}, "fr", "no.such.key"},
      // A missing key serves as its own format.
      {"missing %d key", {std::int64_t{7}}, "en", "missing 7 key"},
      // Without arguments the template is returned as it is, percent signs included.
      {"100%% of %@", {}, "en", "100%% of %@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localizedString(c.key, c.arguments, c.code), c.expected) << c.key << " in " << c.code;
  }
}

TEST(LocalizedString, LocalizesErrorsByTheirKeyAndArguments) {
  const Error error("settings.worldUndo.success", {std::string("Castle")});
  EXPECT_EQ(localizedText(error, "de"), "Castle wiederhergestellt.");
  EXPECT_EQ(localizedText(error, "en"), "Castle restored.");
}

// A failure reaches the screen in the window's language: an Error by its own text, a standard
// library exception (whose what() is English and meant for logs) as the general text.
TEST(LocalizedFailureText, ShowsStandardLibraryFailuresAsTheGeneralTextOfTheLanguage) {
  const std::string general = "Etwas ist schiefgelaufen. Bitte versuche es erneut.";
  const struct {
    const char* name;
    std::exception_ptr failure;
    std::string german;
  } cases[] = {
      {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), general},
      {"filesystem_error",
       std::make_exception_ptr(std::filesystem::filesystem_error(
           "cannot open", "/tmp/x", std::make_error_code(std::errc::permission_denied))),
       general},
      {"runtime_error", std::make_exception_ptr(std::runtime_error("stoi: no conversion")), general},
      {"not an exception", std::make_exception_ptr(42), general},
      {"none", std::exception_ptr(), general},
      {"Error", std::make_exception_ptr(Error("settings.worldUndo.success", {std::string("Castle")})),
       "Castle wiederhergestellt."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localizedFailureText(c.failure, "de"), c.german) << c.name;
  }
  EXPECT_EQ(localizedFailureText(std::make_exception_ptr(std::runtime_error("x")), "en"),
            "Something went wrong. Please try again.");
  // A caller's own text for anything that is not an Error.
  EXPECT_EQ(localizedFailureText(std::make_exception_ptr(std::runtime_error("x")), "de", "error.cancelled"),
            "Der Vorgang wurde abgebrochen.");
}

TEST(IsCancellation, KnowsTheCancellationAmongOtherFailures) {
  EXPECT_TRUE(isCancellation(std::make_exception_ptr(CancellationError())));
  EXPECT_FALSE(isCancellation(std::make_exception_ptr(Error("error.cancelled"))));
  EXPECT_FALSE(isCancellation(std::make_exception_ptr(std::runtime_error("cancelled"))));
  EXPECT_FALSE(isCancellation(std::exception_ptr()));
}

// A reason inside a message is worded with the message, in its language, only when shown.
TEST(LocalizedString, WordsNestedTextsInTheLanguageOfTheMessage) {
  const Error error("worldError.state.invalid",
                    {std::string("26.3"),
                     LocalizedArgument{"worldError.state.unknownBlock", {std::string("x:y")}}});
  EXPECT_EQ(localizedText(error, "de"),
            "Ungültiger Blockzustand für Java 26.3: Unbekannter Block: x:y");
  EXPECT_EQ(localizedText(error, "en"), "Invalid block state for Java 26.3: Unknown block: x:y");
  // Two levels deep, and under integer and rounding placeholders as well.
  const LocalizedArgument inner{"worldError.subchunk.layers", {std::int64_t{3}}};
  EXPECT_EQ(
      localizedString(
          "%@ / %d / %.0f",
          {LocalizedArgument{"worldError.export.failed", {std::string("a"), inner}}, inner, inner},
          "de"),
      "Bedrock-Export nicht möglich: a. Unbekannte Anzahl an Bedrock-Blockschichten: 3. / "
      "Unbekannte Anzahl an Bedrock-Blockschichten: 3. / "
      "Unbekannte Anzahl an Bedrock-Blockschichten: 3.");
  // Without a language, a nested text reads as its key formatted with its arguments.
  EXPECT_EQ(formatTemplate("<%@>", {LocalizedArgument{"n=%d", {std::int64_t{4}}}}), "<n=4>");
  EXPECT_EQ(error.arguments()[1], FormatArgument(LocalizedArgument{"worldError.state.unknownBlock",
                                                                   {std::string("x:y")}}));
}

// A count of one takes the singular where the tables have one, in both languages; other counts,
// other argument lists and keys without a singular read as before.
TEST(LocalizedString, ACountOfOneReadsTheSingular) {
  const struct {
    std::string_view key;
    std::int64_t count;
    std::string_view language;
    std::string_view text;
  } cases[] = {
      {"home.resultsCount", 1, "en", "1 result"},
      {"home.resultsCount", 1, "de", "1 Treffer"},
      {"home.resultsCount", 2, "en", "2 results"},
      {"home.resultsCount", 0, "en", "0 results"},
      {"admin.history.count", 1, "en", "1 entry"},
      {"admin.history.count", 1, "de", "1 Eintrag"},
      {"admin.history.count", 12, "de", "12 Einträge"},
      {"home.filters.active", 1, "en", "1 active filter"},
      {"home.similarResultsCount", 1, "en", "Similar models: 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localizedString(c.key, {c.count}, c.language), c.text) << c.key << " " << c.count;
  }
  EXPECT_EQ(localizedString("admin.users.reportQuality", {std::int64_t{1}, std::int64_t{1}}, "en"),
            "1 upheld · 1 rejected");
}

// A count text groups its number as the language does and takes the singular for one; a label
// shown beside a count follows it too.
TEST(LocalizedCount, GroupsTheCountAndReadsTheSingularForOne) {
  const struct {
    std::string_view key;
    std::int64_t count;
    std::string_view language;
    std::string_view text;
  } cases[] = {
      {"model.detail.blocks", 3176, "en", "3,176 blocks"},
      {"model.detail.blocks", 3176, "de", "3.176 Blöcke"},
      {"model.detail.blocks", 1, "en", "1 block"},
      {"model.detail.blocks", 1, "de", "1 Block"},
      {"model.detail.blocks", 0, "en", "0 blocks"},
      {"market.user.uploads", 1, "en", "Upload"},
      {"market.user.uploads", 2, "en", "Uploads"},
      {"statistics.reports", 1, "de", "Meldung"},
      {"statistics.reports", 4, "de", "Meldungen"},
      {"worldPreview.placementUnavailableChunks", 1, "en",
       "The model touches 1 unsaved chunk. Open the world in Minecraft and change a block there."},
      {"worldPreview.placementUnavailableChunks", 1, "de",
       "Das Modell berührt 1 nicht gespeicherten Chunk. Öffne die Welt in Minecraft und ändere "
       "dort einen Block."},
      {"no.such.key", 1, "en", "no.such.key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localizedCount(c.key, c.count, c.language), c.text) << c.key << " " << c.count;
  }
  // The singular through localizedString too, where the count is the only argument.
  EXPECT_EQ(localizedString("worldPreview.placementUnavailableChunks", {std::int64_t{1}}, "en"),
            "The model touches 1 unsaved chunk. Open the world in Minecraft and change a block there.");
}

TEST(FormatTemplate, SubstitutesThePlaceholdersInOrder) {
  struct Case {
    std::string_view format;
    Arguments arguments;
    std::string expected;
  };
  const Case cases[] = {
      {"%@ and %@", {std::string("a"), std::string("b")}, "a and b"},
      {"%@ / %@ / %@", {std::int64_t{-5}, 2.5, 3.0}, "-5 / 2.5 / 3"},
      {"%d|%lld|%ld",
       {std::int64_t{1234567}, std::numeric_limits<std::int64_t>::min(), std::int64_t{0}},
       "1234567|-9223372036854775808|0"},
      // Rounding like printf: to nearest, ties to even.
      {"%.0f %.0f %.0f %.0f %.0f", {0.5, 1.5, 2.5, -2.7, 1234567.49}, "0 2 2 -3 1234567"},
      {"%.0f ms", {std::int64_t{12}}, "12 ms"},
      {"%d", {9.99}, "9"},
      {"%d", {std::string("text")}, "text"},
      {"100%% done %d", {std::int64_t{3}}, "100% done 3"},
      // Missing arguments leave their placeholders; surplus ones are ignored.
      {"%d of %d", {std::int64_t{1}}, "1 of %d"},
      {"only %@", {std::string("x"), std::string("y")}, "only x"},
      // Other sequences, a lone percent and named placeholders stay as they are.
      {"%x %s 50% {provider} %", {std::string("unused")}, "%x %s 50% {provider} %"},
      {"Σ %@ ⓘ „%@“", {std::string("ä"), std::string("ß")}, "Σ ä ⓘ „ß“"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatTemplate(c.format, c.arguments), c.expected) << c.format;
  }
}

TEST(NumberFormatting, GroupsThousandsInTheLocaleOfTheCode) {
  struct Case {
    std::int64_t value;
    std::string english;
    std::string german;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1,000", "1.000"},
      {1234567, "1,234,567", "1.234.567"},
      {-1234, "-1,234", "-1.234"},
      {-100, "-100", "-100"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808",
       "-9.223.372.036.854.775.808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeNumberFormatter("en").format(c.value), c.english);
    EXPECT_EQ(makeNumberFormatter("de").format(c.value), c.german);
    EXPECT_EQ(makeNumberFormatter("fr").format(c.value), c.english);
  }
}

TEST(StatsSummaryLine, UsesTheLabelsAndNumbersOfTheLanguage) {
  EXPECT_EQ(statsSummaryLine(1234, 10, 20, 30, "de"),
            "Blöcke: 1.234 • Höhe: 10 • Breite: 20 • Länge: 30");
  EXPECT_EQ(statsSummaryLine(1234, 10, 20, 30, "en"),
            "Blocks: 1,234 • Height: 10 • Width: 20 • Length: 30");
  EXPECT_EQ(statsSummaryLine(1234567, 1, 2, 3, "fr"),
            "Blocks: 1,234,567 • Height: 1 • Width: 2 • Length: 3");
}

TEST(FormattedDate, ShowsTheAbbreviatedDateAndTheTimeOnlyWhenAsked) {
  // Midday UTC: the same calendar day in every time zone from UTC-11 to UTC+11.
  const auto date =
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 19} + std::chrono::hours{12};
  const std::string english = formattedDate(date, false, "en");
  const std::string german = formattedDate(date, false, "de");
  EXPECT_NE(english.find("Dec"), std::string::npos) << english;
  EXPECT_NE(english.find("2026"), std::string::npos) << english;
  EXPECT_NE(german.find("Dez"), std::string::npos) << german;
  EXPECT_EQ(english.find(':'), std::string::npos) << english;
  EXPECT_EQ(german.find(':'), std::string::npos) << german;
  EXPECT_NE(formattedDate(date, true, "en").find(':'), std::string::npos);
  EXPECT_NE(formattedDate(date, true, "de").find(':'), std::string::npos);
  EXPECT_EQ(formattedDate(date, true, "fr"), formattedDate(date, true, "en"));
}

TEST(FileSizeFormatting, UsesDecimalUnitsAndTheLanguagesMarks) {
  struct Case {
    std::int64_t bytes;
    std::string_view english, german;
  };
  for (const Case& c :
       {Case{0, "Zero KB", "Null KB"}, Case{1, "1 byte", "1 Byte"},
        Case{999, "999 bytes", "999 Byte"}, Case{1'499, "1 KB", "1 KB"},
        Case{999'499, "999 KB", "999 KB"}, Case{999'999, "1 MB", "1 MB"},
        Case{1'250'000, "1.3 MB", "1,3 MB"}, Case{1'500'000'000, "1.5 GB", "1,5 GB"},
        Case{2'345'678'901'234, "2.35 TB", "2,35 TB"}}) {
    EXPECT_EQ(formattedFileSize(c.bytes, "en"), c.english) << c.bytes;
    EXPECT_EQ(formattedFileSize(c.bytes, "de"), c.german) << c.bytes;
  }
}

// The system's locale and time zone, not the program's language: the same date reads in the
// default locale's words whatever code a screen has.
TEST(FormattedSystemDateTime, FollowsTheSystemLocaleAndTimeZone) {
  const icu::Locale previousLocale = icu::Locale::getDefault();
  std::unique_ptr<icu::TimeZone> previousZone(icu::TimeZone::createDefault());
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::setDefault(*icu::TimeZone::getGMT());
  const auto date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{15} +
                    std::chrono::minutes{4};
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  const std::string english = formattedSystemDateTime(date);
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  const std::string german = formattedSystemDateTime(date);
  icu::Locale::setDefault(previousLocale, status);
  icu::TimeZone::setDefault(*previousZone);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_NE(english.find("Mar 1, 2026"), std::string::npos) << english;
  EXPECT_NE(english.find("3:04"), std::string::npos) << english;
  EXPECT_NE(english.find("PM"), std::string::npos) << english;
  EXPECT_NE(german.find("01.03.2026"), std::string::npos) << german;
  EXPECT_NE(german.find("15:04"), std::string::npos) << german;
}

// The placeholders of a text in order, as they consume arguments.
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("%%")) {
      ++i;
      continue;
    }
    for (const std::string_view form : {"%@", "%d", "%ld", "%lld", "%.0f"}) {
      if (rest.starts_with(form)) {
        found.emplace_back(form);
        break;
      }
    }
  }
  return found;
}

TEST(EmbeddedTexts, EnglishAndGermanCarryTheSamePlaceholdersInTheSameOrder) {
  const auto entries = embeddedTextEntries();
  // The 1,687 texts of the shell and the screens, and the engine's own error texts.
  ASSERT_GE(entries.size(), 1687u);
  const TranslationTables& tables = translationTables();
  for (const TextEntry& entry : entries) {
    EXPECT_EQ(placeholders(entry.english), placeholders(entry.german))
        << entry.key << ": \"" << entry.english << "\" / \"" << entry.german << "\"";
    EXPECT_TRUE(tables.english.contains(entry.key) && tables.german.contains(entry.key))
        << entry.key;
  }
  EXPECT_EQ(tables.english.size(), entries.size());
  EXPECT_EQ(tables.german.size(), entries.size());
  // Texts the window shows, in both languages.
  EXPECT_EQ(localizedString("home.title", {}, "de"), "Modelle entdecken");
  EXPECT_EQ(localizedString("bedrockStates.title", {}, "en"), "Bedrock States");
  EXPECT_EQ(localizedString("auth.terms.prefix", {}, "de"), "Für das Konto gelten die ");
  EXPECT_EQ(&tables, &translationTables());
}

// The English texts spell the noun the British way ("licence", as in "Open-source licences"); the
// verb and its forms ("licensed") keep the s.
TEST(EmbeddedTexts, EnglishSpellsTheNounLicenceOneWay) {
  const std::regex american(R"(\b[Ll]icenses?\b)");
  for (const TextEntry& entry : embeddedTextEntries()) {
    EXPECT_FALSE(std::regex_search(entry.english.begin(), entry.english.end(), american)) << entry.key << ": \"" << entry.english << "\"";
  }
  EXPECT_EQ(localizedString("market.upload.licenseInfoToggle", {}, "en"), "Licence and image screening");
}

}  // namespace
}  // namespace Tessaria
