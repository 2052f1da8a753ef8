/*
 * Trims, folds, compares, normalises and counts UTF-8 text by Unicode rules through ICU. Most
 * functions decode their bytes into a UTF-16 icu::UnicodeString, work on that and, where they
 * return text, encode it again; trimming and collation read the UTF-8 directly. Lengths are cast
 * to 32 bits, so a text must be shorter than 2^31 bytes. Where ICU cannot supply a normaliser,
 * collator or break iterator, the function falls back to a simpler answer instead of reporting an
 * error.
 */
#include "core/unicode_text.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace Tessaria {

std::string trimWhitespaceAndNewlines(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // A malformed sequence decodes as a negative value and ends the trimming, so broken bytes stay
    // in the result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c;
    // Stepping back stops at `start`, so text that is all whitespace gives an empty string. A
    // no-break space, "a" and a newline are 4 bytes: start becomes 2, end 3, and "a" is left.
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(
      text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string lowercasedUnicode(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result the same whatever the user's language; Turkish rules would
  // map "I" to a dotless i.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

namespace {

// Full case folding, for comparison rather than display: "Straße" and "STRASSE" both become
// "strasse". Accents stay, and composed and decomposed forms still differ.
icu::UnicodeString folded(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.foldCase();
  return unicode;
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  return folded(text).indexOf(folded(part)) >= 0;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

// Makes a search key without case or accents: " Épée " is trimmed, decomposed, stripped of its
// marks and folded to "epee".
std::string foldedSearchText(std::string_view text) {
  const std::string trimmed = trimWhitespaceAndNewlines(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return lowercasedUnicode(trimmed);
  icu::UnicodeString decomposed = nfd->normalize(
      icu::UnicodeString::fromUTF8(
          icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size()))),
      status);
  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
    // A character above U+FFFF takes two UTF-16 units, so the step is 1 or 2.
    i += U16_LENGTH(c);
  }
  bare.foldCase();
  std::string out;
  // Recomposes what the decomposition split but the filter kept, such as Hangul syllables.
  nfc->normalize(bare, status).toUTF8String(out);
  return out;
}

bool lessIgnoringCase(std::string_view a, std::string_view b) {
  // Built once, on the first call, and kept for the life of the process.
  static const icu::Collator* const collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Collator* made = icu::Collator::createInstance(icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) {
      delete made;
      return static_cast<icu::Collator*>(nullptr);
    }
    // Secondary strength ignores case but still tells accents apart: neither of "a" and "A" is
    // less than the other.
    made->setStrength(icu::Collator::SECONDARY);
    return made;
  }();
  if (!collator) return a < b;
  UErrorCode status = U_ZERO_ERROR;
  return collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())),
                               status) == UCOL_LESS;
}

std::string canonicallyComposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string out;
  if (U_FAILURE(status)) {
    unicode.toUTF8String(out);
    return out;
  }
  nfc->normalize(unicode, status).toUTF8String(out);
  return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  // Identical bytes need no normalising, and count as equal even when ICU has no normaliser.
  if (a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  const auto normalised = [&](std::string_view text) {
    UErrorCode local = U_ZERO_ERROR;
    icu::UnicodeString result =
        nfc->normalize(icu::UnicodeString::fromUTF8(
                           icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))),
                       local);
    return result;
  };
  return normalised(a) == normalised(b);
}

std::size_t userPerceivedCharacterCount(std::string_view text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return static_cast<std::size_t>(unicode.countChar32());
  characters->setText(unicode);
  std::size_t count = 0;
  // Each step ends one grapheme cluster: "e", a combining acute and "x" give boundaries 2 and 3,
  // so the count is 2, where the code point fallback gives 3.
  for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) ++count;
  return count;
}

}  // namespace Tessaria
