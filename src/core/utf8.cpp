/*
 * Builds the repairing copy and the plain-text check on the header's strict decoder, moving an
 * offset by whole sequences.
 */
#include "core/utf8.hpp"

#include <unicode/uchar.h>

namespace Tessaria {

std::string repairedUTF8(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = validUTF8Length(bytes, at);
    if (length == 0) {
      text += replacement;
      // Skipping a single byte lets decoding resume at the next one; a cut E2 80 therefore gives
      // two U+FFFD.
      ++at;
      continue;
    }
    text.append(bytes.substr(at, length));
    at += length;
  }
  return text;
}

bool isPlainText(std::string_view text, bool lineFeeds) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<char32_t> scalar = nextUTF8Scalar(text, at);
    if (!scalar) return false;
    // `at` already lies past the line feed, so the loop still advances.
    if (*scalar == U'\n' && lineFeeds) continue;
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(*scalar)));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return false;
  }
  return true;
}

}  // namespace Tessaria
