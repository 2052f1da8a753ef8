/*
 * Turns the embedded triples into one hash map per language and hands out the map for a language
 * code, with a null pointer for a code other than "en" and "de".
 */
#include "localization/translation_tables.hpp"

namespace Tessaria {

const TranslationTables::Table* TranslationTables::table(std::string_view languageCode) const {
  if (languageCode == "en") return &english;
  if (languageCode == "de") return &german;
  return nullptr;
}

TranslationTables buildTranslationTables(std::span<const TextEntry> entries) {
  TranslationTables tables;
  tables.english.reserve(entries.size());
  tables.german.reserve(entries.size());
  for (const TextEntry& entry : entries) {
    // emplace keeps an entry that is already there, so the first triple of a repeated key wins in
    // both maps.
    tables.english.emplace(entry.key, entry.english);
    tables.german.emplace(entry.key, entry.german);
  }
  return tables;
}

const TranslationTables& translationTables() {
  static const TranslationTables tables = buildTranslationTables(embeddedTextEntries());
  return tables;
}

}  // namespace Tessaria
