// The built-in English and German localiser: dotted keys to texts, with printf-style arguments
// formatted in the locale of the language (en_US or de_DE).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace Tessaria {

// The text of `key` in the language `languageCode` ("de" or "en"; any other code reads English),
// with `arguments` substituted into its placeholders; a LocalizedArgument among them is worded in
// the same language first. A key missing from both tables reads as itself. A single count
// argument of exactly 1 reads the key's singular form "<key>.one" where the tables have it
// ("1 result", not "1 results").
std::string localizedString(std::string_view key, const std::vector<FormatArgument>& arguments,
                            std::string_view languageCode);

// The text of `key` for `count` things, with the count grouped in the language's number format
// ("1,234 blocks", "1.234 Blöcke") in its one placeholder: "<key>.one" for a count of exactly one
// where the tables have it ("1 block"), else the key's own text. A text without a placeholder is
// a label shown beside its count ("Uploads" under 3, "Upload" under 1).
std::string localizedCount(std::string_view key, std::int64_t count, std::string_view languageCode);

// The text of an error: its key and arguments through localizedString. This is the one place
// where an error is put into words: errors carry keys and raw arguments until they are shown.
std::string localizedText(const Error& error, std::string_view languageCode);
// The text of any failure a view shows: an Error through localizedText, anything else (a
// standard library exception, whose what() is English and meant for logs) as the text of
// `otherKey`, by default a general "something went wrong".
std::string localizedFailureText(const std::exception_ptr& failure, std::string_view languageCode,
                                 std::string_view otherKey = "error.unexpected");

// The one-line size summary of a model, e.g. "Blocks: 1,234 • Height: 10 • Width: 20 •
// Length: 30", with the labels of the language's table and grouped numbers.
std::string statsSummaryLine(std::int64_t blockCount, std::int64_t height, std::int64_t width,
                             std::int64_t length, std::string_view languageCode);

}  // namespace Tessaria
