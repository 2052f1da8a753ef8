/*
 * Changes the case of UTF-8 text and orders names through ICU. Text made up of bytes below 0x80 is
 * converted byte by byte without ICU; other text goes through UTF-16 and the root locale. The two
 * sort functions differ only in their collator, plain or numeric, which is built on first use from
 * the default locale of that moment and then kept.
 */
#include "localization/text_case.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Tessaria {

namespace {

char asciiLowerByte(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

icu::UnicodeString unicodeText(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::unique_ptr<icu::Collator> makeNameCollator(bool numeric) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale& locale = std::string_view(icu::Locale::getDefault().getVariant()) == "POSIX"
                                  ? icu::Locale::getRoot()
                                  : icu::Locale::getDefault();
  std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !made) return nullptr;
  // Secondary strength still tells accents apart but ignores case, which is a tertiary difference,
  // so "Stone" and "stone" compare equal.
  made->setStrength(icu::Collator::SECONDARY);
  if (numeric) made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return made;
}

// Null when ICU cannot make one; comparing through a const collator is safe from any thread.
const icu::Collator* nameCollator() {
  // Initialised once even when threads race here. A null result is kept too, so a failed build is
  // not tried again.
  static const std::unique_ptr<const icu::Collator> collator = makeNameCollator(false);
  return collator.get();
}

const icu::Collator* numericNameCollator() {
  static const std::unique_ptr<const icu::Collator> collator = makeNameCollator(true);
  return collator.get();
}

bool collatorSortsBefore(const icu::Collator* collator, std::string_view a, std::string_view b) {
  // Without a collator the order is that of the lower-cased bytes: accented letters come after
  // "z", and digit runs are not read as numbers, so "World 10" comes before "World 2".
  if (collator == nullptr) return unicodeLowercased(a) < unicodeLowercased(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator->compare(unicodeText(a), unicodeText(b), status);
  // Equal names answer false in both directions, which gives std::sort the strict ordering it
  // needs.
  return U_SUCCESS(status) && result == UCOL_LESS;
}

}  // namespace

std::string unicodeLowercased(std::string_view text) {
  std::string out(text);
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : out) c = asciiLowerByte(c);
    return out;
  }
  icu::UnicodeString unicode = unicodeText(text);
  unicode.toLower(icu::Locale::getRoot());
  // toUTF8String appends, so the original text copied into `out` has to go first.
  out.clear();
  unicode.toUTF8String(out);
  return out;
}

std::string unicodeUppercased(std::string_view text) {
  std::string out(text);
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
  }
  icu::UnicodeString unicode = unicodeText(text);
  unicode.toUpper(icu::Locale::getRoot());
  out.clear();
  unicode.toUTF8String(out);
  return out;
}

bool sortsBeforeIgnoringCase(std::string_view a, std::string_view b) {
  return collatorSortsBefore(nameCollator(), a, b);
}

bool sortsBeforeInStandardOrder(std::string_view a, std::string_view b) {
  return collatorSortsBefore(numericNameCollator(), a, b);
}

}  // namespace Tessaria
