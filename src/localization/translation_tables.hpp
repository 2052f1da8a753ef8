// The built-in English and German tables: the (key, English, German) triples embedded at build
// time from texts/*.tsv, and the two hash maps the localiser reads them through.
#pragma once

#include <span>
#include <string_view>
#include <unordered_map>

namespace Tessaria {

struct TextEntry {
  std::string_view key;
  std::string_view english;
  std::string_view german;
};

// Every embedded triple, in file order (defined in the generated source).
std::span<const TextEntry> embeddedTextEntries();

struct TranslationTables {
  // Keys and texts point into the embedded literals, which live for the whole process.
  using Table = std::unordered_map<std::string_view, std::string_view>;

  Table english;
  Table german;

  // The table of a language code: "en" and "de" have one, any other code none.
  const Table* table(std::string_view languageCode) const;
};

// Two maps with room reserved for all entries, filled from `entries`.
TranslationTables buildTranslationTables(std::span<const TextEntry> entries);

// The process-wide tables of the embedded texts: built on first use (thread-safe), read-only
// afterwards.
const TranslationTables& translationTables();

}  // namespace Tessaria
