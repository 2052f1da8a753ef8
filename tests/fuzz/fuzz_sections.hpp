// Inputs of targets that need several files or values: sections, each a header line "@@ <header>"
// followed by its content, which runs to the newline before the next header line. Bytes before
// the first header form a section with an empty header. Seeds stay plain text that one can edit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaria::Fuzz {

struct Section {
  std::string_view header;
  std::string_view content;
};

inline std::vector<Section> sections(std::string_view input, std::size_t maxSections) {
  std::vector<Section> out;
  std::string_view header;
  if (input.starts_with("@@ ")) {
    const std::size_t end = input.find('\n');
    header = input.substr(3, end == std::string_view::npos ? std::string_view::npos : end - 3);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  while (out.size() < maxSections) {
    const std::size_t next = input.find("\n@@ ");
    out.push_back({header, input.substr(0, next)});
    if (next == std::string_view::npos) break;
    input.remove_prefix(next + 4);
    const std::size_t end = input.find('\n');
    header = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return out;
}

// The text with every `placeholder` replaced by `value`.
inline std::string replaced(std::string_view text, std::string_view placeholder,
                            std::string_view value) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(placeholder, at);
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(value);
    at = found + placeholder.size();
  }
}

}  // namespace Tessaria::Fuzz
