/*
 * Derives the colours of a button's four states from the scheme and a style, and writes them out
 * as style sheets. buttonLook is the one source: painted buttons pick a state from its result with
 * buttonColours, and buttonStyleSheet turns the same result into rules, so both kinds look alike.
 * Nothing is stored, so a change of scheme means asking again with the new colours.
 */
#include "platform/ui/button_styles.hpp"

namespace Tessaria::UI {

namespace {

// A colour as a style sheet writes it.
QString css(const QColor& colour) {
  // Alpha is written from 0 to 255 like the other channels, not from 0 to 1 as on the web: opaque
  // white gives rgba(255, 255, 255, 255).
  return QString("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alpha());
}

// The scheme is told from its text: light text, above the middle of the 0 to 255 range, means a
// dark background.
bool isDark(const UiColors& colors) { return colors.text.lightness() > 128; }

// Out of use, whatever the look: the scheme's quiet fill (or none), a faint outline where the
// look has one, and the secondary text a little faded, so neither the colour nor the contrast of
// the enabled button remains.
ButtonColours disabledColours(const UiColors& colors, bool filled, bool outlined) {
  return {filled ? withAlpha(colors.text, 0.10) : QColor(Qt::transparent),
          outlined ? withAlpha(colors.text, 0.12) : QColor(Qt::transparent),
          withAlpha(colors.secondaryText, 0.72)};
}

ButtonLook filledLook(const QColor& fill, const UiColors& colors) {
  const bool dark = isDark(colors);
  const QColor none(Qt::transparent);
  return {{fill, none, colors.accentText},
          {dark ? fill.lighter(110) : fill.darker(106), none, colors.accentText},
          {fill.darker(118), none, colors.accentText},
          disabledColours(colors, true, false)};
}

ButtonLook outlinedLook(const QColor& tint, const UiColors& colors) {
  return {{withAlpha(tint, 0.12), withAlpha(tint, 0.5), tint},
          {withAlpha(tint, 0.17), withAlpha(tint, 0.6), tint},
          {withAlpha(tint, 0.24), withAlpha(tint, 0.6), tint},
          disabledColours(colors, false, true)};
}

}  // namespace

ButtonLook buttonLook(ButtonStyle style, const UiColors& colors, QColor tint) {
  const bool dark = isDark(colors);
  switch (style) {
    case ButtonStyle::prominent:
      return filledLook(colors.accent, colors);
    case ButtonStyle::tinted:
      // An invalid colour, the default argument, stands for no tint. The other styles ignore the
      // tint.
      return filledLook(tint.isValid() ? tint : colors.accent, colors);
    case ButtonStyle::bordered:
      return outlinedLook(colors.accent, colors);
    case ButtonStyle::destructive:
      return outlinedLook(colors.danger, colors);
    case ButtonStyle::plain:
      return {{withAlpha(colors.text, dark ? 0.08 : 0.05), withAlpha(colors.text, 0.2), colors.text},
              {withAlpha(colors.text, dark ? 0.12 : 0.08), withAlpha(colors.text, 0.26), colors.text},
              {withAlpha(colors.text, dark ? 0.17 : 0.12), withAlpha(colors.text, 0.26), colors.text},
              disabledColours(colors, false, true)};
    // Leaves the switch for the look without fill or outline below.
    case ButtonStyle::link:
      break;
  }
  const QColor none(Qt::transparent);
  return {{none, none, colors.accent},
          {none, none, dark ? colors.accent.lighter(115) : colors.accent.darker(110)},
          {none, none, colors.accent.darker(125)},
          disabledColours(colors, false, false)};
}

ButtonColours buttonColours(const ButtonLook& look, bool enabled, bool down, bool hovered) {
  if (!enabled) return look.disabled;
  // A pressed button is usually under the pointer as well, so down has to be tested before
  // hovered.
  if (down) return look.pressed;
  return hovered ? look.hovered : look.normal;
}

QString buttonStyleSheet(ButtonStyle style, const UiColors& colors, QColor tint,
                         ButtonMetrics metrics, const QString& extra) {
  const ButtonLook look = buttonLook(style, colors, tint);
  auto state = [](const QString& selector, const ButtonColours& colours) {
    // The border is 1px in every state and merely transparent where a look has none, so a button
    // doesn't change size between states.
    return QString(" QPushButton%1 { background: %2; color: %3; border: 1px solid %4; }")
        .arg(selector, css(colours.fill), css(colours.text), css(colours.border));
  };
  QString sheet = QString("QPushButton { border-radius: %1px; padding: %2px %3px; %4 %5 }")
                      .arg(metrics.radius)
                      .arg(metrics.paddingVertical)
                      .arg(metrics.paddingHorizontal)
                      .arg(metrics.bold ? "font-weight: 600;" : "", extra);
  // The order matters: these selectors weigh the same, so the later rule wins. Pressed must follow
  // hover, or a press under the pointer wouldn't show.
  sheet += state("", look.normal);
  sheet += state(":hover", look.hovered);
  sheet += state(":pressed", look.pressed);
  sheet += state(":disabled", look.disabled);
  return sheet;
}

QString disabledFilledButtonRule(const UiColors& colors) {
  const ButtonColours disabled = buttonLook(ButtonStyle::prominent, colors).disabled;
  // Sets no border, so the one from the caller's own rules stays.
  return QString(" QPushButton:disabled { background: %1; color: %2; }")
      .arg(css(disabled.fill), css(disabled.text));
}

}  // namespace Tessaria::UI
