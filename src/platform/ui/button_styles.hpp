// Style sheet rules that filled buttons share.
#pragma once

#include <QString>

#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

// The rule of a disabled filled button: the scheme's quiet fill and its secondary text, so that
// it reads as out of use in either scheme (a paler accent still reads as a button to press).
QString disabledFilledButtonRule(const UiColors& colors);

}  // namespace Tessaria::UI
