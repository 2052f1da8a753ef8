// The steps of a world edit's writes after which a run may end (killed, the power gone) and leave
// something that the next run must settle: named, so that a test can end its process at one and
// check what the next run makes of what is left. In the program nothing happens at them.
#pragma once

#include <string_view>

namespace Tessaria::EditSteps {

using Observer = void (*)(std::string_view step);

// Sets the observer of every step reached from now on; nullptr for none.
void observe(Observer observer) noexcept;

// Tells the observer that `step` is done.
void reached(std::string_view step) noexcept;

}  // namespace Tessaria::EditSteps
