// Replacing every occurrence of one piece of text by another.
#pragma once

#include <string>
#include <string_view>

namespace Tessaria {

// `text` with every `from` replaced by `to`, left to right without overlaps; an empty `from`
// leaves the text as it is.
inline std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    result.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  result.append(text.substr(start));
  return result;
}

}  // namespace Tessaria
