// A bound on JSON nesting checked on the text itself, before any parser builds a tree of it.
#pragma once

#include <string_view>

namespace Tessaria {

// Whether `text`, read as JSON, opens at most `limit` arrays and objects inside each other
// (brackets inside strings do not count). Text that is no JSON gives some answer; the parser
// refuses it afterwards.
bool jsonNestingWithin(std::string_view text, int limit) noexcept;

}  // namespace Tessaria
