/*
 * Counts open brackets in one pass over the text, skipping strings, and stops once the limit is
 * passed.
 */
#include "export/json_nesting.hpp"

namespace Tessaria {

bool jsonNestingWithin(std::string_view text, int limit) noexcept {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        // After a double backslash the second one is spent here, so a following quote ends the
        // string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

}  // namespace Tessaria
