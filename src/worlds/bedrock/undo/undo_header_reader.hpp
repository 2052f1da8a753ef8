// The head of an undo record read straight from its binary property list, without building the
// cell array: the root dictionary's entries other than "cells" are read, the cells are never
// visited. Anything this reader does not expect (another format, a text in UTF-16, a value of an
// unusual width) is left to the full decoder, so the result is always that of the full decode.
#pragma once

#include <optional>
#include <string_view>

#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// The header when the bytes are a binary property list of the expected shape; none otherwise
// (the caller then decodes in full).
std::optional<BedrockUndoHeader> readBinaryUndoHeader(std::string_view bytes) noexcept;

}  // namespace Tessaria
