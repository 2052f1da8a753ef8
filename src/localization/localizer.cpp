/*
 * Words keys, errors and statistics in a given language. A text request first picks a template,
 * where a single count of one may choose a singular form, then words nested arguments and fills
 * the placeholders last. Errors and caught exceptions are reduced to a key with arguments and take
 * the same path. A key without any text comes back as itself, so a gap in the tables shows on
 * screen instead of failing. The statistics line reads its labels straight from one table.
 */
#include "localization/localizer.hpp"

#include <algorithm>

#include "localization/text_format.hpp"
#include "localization/translation_tables.hpp"

namespace Tessaria {

namespace {

// The language's text, else the English one, else the key: at most two hash lookups.
std::string_view lookUpTemplate(std::string_view key, std::string_view languageCode) {
  const TranslationTables& tables = translationTables();
  if (const TranslationTables::Table* table = tables.table(languageCode)) {
    if (const auto found = table->find(key); found != table->end()) return found->second;
    // The table just searched was the English one, so a second search would find nothing new.
    if (table == &tables.english) return key;
  }
  if (const auto found = tables.english.find(key); found != tables.english.end()) {
    return found->second;
  }
  // This view points into the caller's key, which must outlive its use.
  return key;
}

// A count of exactly one reads the key's singular form ("<key>.one") where the tables have one.
std::string_view countedTemplate(std::string_view key, const std::vector<FormatArgument>& arguments,
                                 std::string_view languageCode) {
  if (arguments.size() == 1) {
    // Only an integer argument counts; a text "1" keeps the plain form.
    if (const auto* count = std::get_if<std::int64_t>(&arguments.front()); count && *count == 1) {
      const std::string singular = std::string(key) + ".one";
      const std::string_view text = lookUpTemplate(singular, languageCode);
      // Getting the key itself back means there is no singular text. That view points into the
      // local string and must not be returned, so the plain key is looked up instead.
      if (text != singular) return text;
    }
  }
  return lookUpTemplate(key, languageCode);
}

}  // namespace

std::string localizedString(std::string_view key, const std::vector<FormatArgument>& arguments,
                            std::string_view languageCode) {
  const std::string_view text = countedTemplate(key, arguments, languageCode);
  // Without arguments the template is returned unformatted, with any placeholder in it left as it
  // stands.
  if (arguments.empty()) return std::string(text);
  const auto isNested = [](const FormatArgument& argument) {
    return std::holds_alternative<LocalizedArgument>(argument);
  };
  // Plain arguments can be used as they are, which spares copying the list.
  if (std::none_of(arguments.begin(), arguments.end(), isNested)) {
    return formatTemplate(text, arguments);
  }
  // Nested texts are worded in the same language as the text around them.
  std::vector<FormatArgument> worded;
  worded.reserve(arguments.size());
  for (const FormatArgument& argument : arguments) {
    if (const auto* nested = std::get_if<LocalizedArgument>(&argument)) {
      // The nested text becomes a finished string argument. The recursion picks its singular form
      // from its own arguments, so a nested count of one is worded as singular whatever stands
      // around it.
      worded.emplace_back(localizedString(nested->key, nested->arguments, languageCode));
    } else {
      worded.push_back(argument);
    }
  }
  return formatTemplate(text, worded);
}

std::string localizedCount(std::string_view key, std::int64_t count, std::string_view languageCode) {
  // The count goes in as an integer so that 1 can select the singular form; the grouped number is
  // a string and would no longer do so. It is filled in below, where 1234567 reads "1.234.567" in
  // German.
  const std::string_view text = countedTemplate(key, {count}, languageCode);
  return formatTemplate(text, {makeNumberFormatter(languageCode).format(count)});
}

std::string localizedText(const Error& error, std::string_view languageCode) {
  return localizedString(error.key(), error.arguments(), languageCode);
}

std::string localizedFailureText(const std::exception_ptr& failure, std::string_view languageCode,
                                 std::string_view otherKey) {
  try {
    // A null pointer must not be rethrown; it falls through to the text of otherKey, as does an
    // exception that is not an Error.
    if (failure) std::rethrow_exception(failure);
  } catch (const Error& e) {
    return localizedText(e, languageCode);
  } catch (...) {
  }
  return localizedString(otherKey, {}, languageCode);
}

std::string statsSummaryLine(std::int64_t blockCount, std::int64_t height, std::int64_t width,
                             std::int64_t length, std::string_view languageCode) {
  const TranslationTables& tables = translationTables();
  const TranslationTables::Table* table = tables.table(languageCode);
  // An unknown language code takes the English table for the labels.
  if (table == nullptr) table = &tables.english;
  // Labels come from the one chosen table only, with fixed English fallbacks.
  const auto label = [table](std::string_view key, std::string_view fallback) {
    const auto found = table->find(key);
    return found != table->end() ? found->second : fallback;
  };
  const auto number = [languageCode](std::int64_t value) {
    return makeNumberFormatter(languageCode).format(value);
  };
  // With the English fallbacks, 1234 blocks and sizes 5, 6 and 7 give "Blocks: 1,234 • Height: 5 •
  // Width: 6 • Length: 7"; height comes before width and length, as in the parameters.
  std::string line;
  line.reserve(96);
  line.append(label("stats.blocksLabel", "Blocks")).append(": ").append(number(blockCount));
  line.append(" \u2022 ").append(label("stats.heightLabel", "Height")).append(": ");
  line.append(number(height));
  line.append(" \u2022 ").append(label("stats.widthLabel", "Width")).append(": ");
  line.append(number(width));
  line.append(" \u2022 ").append(label("stats.lengthLabel", "Length")).append(": ");
  line.append(number(length));
  return line;
}

}  // namespace Tessaria
