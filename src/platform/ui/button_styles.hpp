// The looks of the program's push buttons in either scheme: the colours of each state (the
// kit's own buttons paint with them) and the style sheet a QPushButton takes for them. A
// disabled button of any look loses its colour and its contrast, so that it never reads as a
// button to press.
#pragma once

#include <QColor>
#include <QString>
#include <array>

#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

enum class ButtonStyle {
  // Filled with the accent colour: the primary action of its area.
  prominent,
  // Filled with a colour the screen chooses (a warning, a success, a danger); the accent without one.
  tinted,
  // The accent's faint fill inside its outline, the title in the accent colour.
  bordered,
  // The bordered look in the danger colour.
  destructive,
  // The neutral fill and hairline of an ordinary button: what a QPushButton without a style
  // sheet of its own gets.
  plain,
  // The title alone, in the accent colour.
  link,
};

inline constexpr std::array<ButtonStyle, 6> allButtonStyles{
    ButtonStyle::prominent, ButtonStyle::tinted, ButtonStyle::bordered,
    ButtonStyle::destructive, ButtonStyle::plain, ButtonStyle::link};

// One state of a button: fill and outline (transparent for none) and the title's colour.
struct ButtonColours {
  QColor fill;
  QColor border;
  QColor text;
};

struct ButtonLook {
  ButtonColours normal;
  ButtonColours hovered;
  ButtonColours pressed;
  ButtonColours disabled;
};

// The look of `style` in the scheme of `colors`; `tint` is the fill of a tinted button.
ButtonLook buttonLook(ButtonStyle style, const UiColors& colors, QColor tint = QColor());

// The colours of one state for a button in the scheme, `down` and `hovered` as the button is.
ButtonColours buttonColours(const ButtonLook& look, bool enabled, bool down, bool hovered);

// Geometry of a button's style sheet.
struct ButtonMetrics {
  int radius = 8;
  int paddingVertical = 7;
  int paddingHorizontal = 14;
  bool bold = true;
};

// The style sheet of a QPushButton in `style`: every state, disabled included. `extra` is added
// to the button's own rule (for instance "text-align: left;").
QString buttonStyleSheet(ButtonStyle style, const UiColors& colors, QColor tint = QColor(),
                         ButtonMetrics metrics = {}, const QString& extra = QString());

// The rule of a disabled filled button, for style sheets that draw their own enabled state: the
// disabled look of a prominent button.
QString disabledFilledButtonRule(const UiColors& colors);

}  // namespace Tessaria::UI
