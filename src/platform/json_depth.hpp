// JSON parsing with a bound on how deeply arrays and objects nest.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace Tessaria {

// Thrown by parseJSONWithinDepth when the text nests deeper than its bound.
struct JSONTooDeep {};

// The parsed text; throws JSONTooDeep when an array or object opens inside `maxDepth` others, and
// nlohmann::json::exception when the text is no JSON. The parser keeps its own stack; the bound
// keeps the recursive work on the tree (copying, printing, destroying) far from the end of the
// stack.
nlohmann::json parseJSONWithinDepth(std::string_view text, int maxDepth);

}  // namespace Tessaria
