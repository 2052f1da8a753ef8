// Case rules for texts the user reads and types, in any script: lower-casing independent of the
// locale, and the user's locale's order of names ignoring case.
#pragma once

#include <string>
#include <string_view>

namespace Tessaria {

// The UTF-8 text lower-cased by Unicode's rules, the same in every locale ("ÄPFEL" gives
// "äpfel"); ASCII text takes a fast path. Malformed UTF-8 comes back with its bad bytes replaced.
std::string unicodeLowercased(std::string_view text);
// The same for upper case ("straße" gives "STRASSE").
std::string unicodeUppercased(std::string_view text);

// Whether the UTF-8 name `a` sorts strictly before `b`, ignoring case, in the user's locale (an
// ICU collator at secondary strength, built once; the root order when the locale is POSIX, whose
// own order is by code point with capitals first). Safe from any thread.
bool sortsBeforeIgnoringCase(std::string_view a, std::string_view b);

// The order of file names in a file manager: as sortsBeforeIgnoringCase, with runs of digits
// compared by their numeric value ("World 2" before "World 10").
bool sortsBeforeInStandardOrder(std::string_view a, std::string_view b);

}  // namespace Tessaria
