// Walking UTF-8 text one Unicode scalar at a time, with the bytes each was read from.
#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace Tessaria {

// Calls visit(scalar, bytes) for each scalar of the text with the bytes it was read from; a
// malformed sequence comes as a negative scalar.
template <class Visit>
void forEachScalar(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

}  // namespace Tessaria
