// The checks that stand between data from outside (sign texts, names, books in block entities) and
// a command line the game runs: no text with a click action that runs commands, no character that
// could end the line, and one command per line.
#pragma once

#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// Refuses block-entity data that holds a text component whose click event runs a command,
// suggests one, or opens a dialog (whose actions may run commands): the actions "run_command",
// "suggest_command" and "show_dialog" under "click_event" or "clickEvent", anywhere in the tree,
// also inside strings that hold JSON text components. A string that starts like a component
// ("{" or "[") but that the strict JSON parser does not take (a lenient reader's syntax, nesting
// past 64 levels) is refused when it names one of those actions anywhere, \u escapes of ASCII
// read. Throws MinecraftNBTError::unsupported with the text of "worldError.export.clickCommand"
// and the cell.
void checkPlaceableBlockEntity(const JavaNBTCompound& data, const V3i& cell);

// The SNBT text of a compound for a command line: snbtText with every remaining control character
// (U+007F, U+0080 to U+009F) and the line and paragraph separators (U+2028, U+2029) written as
// \u escapes, so no character of outside text can break the line in any reader.
std::string commandSNBT(const JavaNBTCompound& compound);

// Throws MinecraftNBTError::unsupported with the text of "worldError.export.lineBreak" when the
// finished line holds a line feed or a carriage return.
void checkCommandLine(std::string_view line);

}  // namespace Tessaria
