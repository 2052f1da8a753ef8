// Unicode-aware edits of UTF-8 text that names and addresses typed by users go through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Tessaria {

// Without white space and line breaks at both ends (Unicode White_Space: blanks, tabs, CR, LF,
// FF, VT, NEL, line and paragraph separators). Invalid UTF-8 stops the trimming where it begins.
std::string trimWhitespaceAndNewlines(std::string_view text);

// Lower-cased by the locale-independent Unicode mapping (full case mapping, so "ẞ" becomes
// "ß"); invalid UTF-8 sequences become U+FFFD.
std::string lowercasedUnicode(std::string_view text);

// Whether `text` contains `part`, both compared case-insensitively by Unicode case folding.
bool containsIgnoringCase(std::string_view text, std::string_view part);
// Whether the two texts are equal under Unicode case folding.
bool equalIgnoringCase(std::string_view a, std::string_view b);
// Search text as the marketplace compares it: trimmed, case-folded and without diacritics
// (" Äpfel" gives "apfel"), composed.
std::string foldedSearchText(std::string_view text);
// Whether `a` sorts before `b` by the root collation with case ignored.
bool lessIgnoringCase(std::string_view a, std::string_view b);

// The canonically composed (NFC) form; invalid UTF-8 sequences become U+FFFD.
std::string canonicallyComposed(std::string_view text);
// Whether the two texts are canonically equivalent (equal after NFC normalisation).
bool canonicallyEqual(std::string_view a, std::string_view b);
// The number of user-perceived characters (extended grapheme clusters).
std::size_t userPerceivedCharacterCount(std::string_view text);

}  // namespace Tessaria
