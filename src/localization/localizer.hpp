// The built-in English and German localiser: dotted keys to texts, with printf-style arguments
// formatted in the locale of the language (en_US or de_DE).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace tessaria {

// The text of `key` in the language `languageCode` ("de" or "en"; any other code reads English),
// with `arguments` substituted into its placeholders. A key missing from both tables reads as
// itself.
std::string localizedString(std::string_view key, const std::vector<FormatArgument>& arguments,
                            std::string_view languageCode);

// The text of an error: its key and arguments through localizedString.
std::string localizedText(const Error& error, std::string_view languageCode);

}  // namespace tessaria
