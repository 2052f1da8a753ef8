/*
 * Holds the two fixed colour sets of the interface and derives Qt palettes from them. uiPalette
 * turns the set chosen by the dark flag into a palette, and isDarkPalette recovers that flag from
 * the palette's window colour. A changed window background therefore has to stay on its side of
 * the lightness threshold, or widgets would pick the other set.
 */
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

// Both sets are function-local statics, built on the first call that reaches them and kept until
// the program ends, so callers may hold on to the reference. A fourth number in a QColor is its
// alpha out of 255: 24 is about 9 % opacity.
const UiColors& uiColors(bool dark) {
  static const UiColors darkColors{
      .windowBackground = QColor(0x16, 0x18, 0x1d),
      .sidebarBackground = QColor(0x1d, 0x20, 0x27),
      .cardBackground = QColor(0x24, 0x28, 0x31),
      .cardBorder = QColor(255, 255, 255, 24),
      .text = QColor(0xf1, 0xf3, 0xf6),
      .secondaryText = QColor(0x9c, 0xa3, 0xaf),
      .accent = QColor(0x3f, 0xb9, 0x6b),
      .accentText = QColor(0xff, 0xff, 0xff),
      .selection = QColor(0x3f, 0xb9, 0x6b, 56),
      .warning = QColor(0xf2, 0xa9, 0x3b),
      .success = QColor(0x4c, 0xc7, 0x7a),
      .danger = QColor(0xff, 0x5f, 0x57),
      .focusRing = QColor(0x5c, 0xd6, 0x8a),
      .controlEdge = QColor(255, 255, 255, 60),
  };
  static const UiColors lightColors{
      .windowBackground = QColor(0xf5, 0xf6, 0xf8),
      .sidebarBackground = QColor(0xea, 0xec, 0xf0),
      .cardBackground = QColor(0xff, 0xff, 0xff),
      .cardBorder = QColor(0, 0, 0, 20),
      .text = QColor(0x1b, 0x1e, 0x24),
      .secondaryText = QColor(0x5f, 0x66, 0x72),
      .accent = QColor(0x2e, 0x9e, 0x58),
      .accentText = QColor(0xff, 0xff, 0xff),
      .selection = QColor(0x2e, 0x9e, 0x58, 40),
      .warning = QColor(0xc9, 0x7a, 0x0c),
      .success = QColor(0x25, 0x8c, 0x4b),
      .danger = QColor(0xd7, 0x37, 0x2f),
      .focusRing = QColor(0x1f, 0x7f, 0x45),
      .controlEdge = QColor(0, 0, 0, 46),
  };
  return dark ? darkColors : lightColors;
}

bool isDarkPalette(const QPalette& palette) {
  // HSL lightness is the mean of the largest and smallest channel, from 0 to 255: the dark window
  // colour gives (29 + 22) / 2, about 25, the light one (248 + 245) / 2, about 246.
  return palette.color(QPalette::Window).lightness() < 128;
}

QPalette uiPalette(bool dark) {
  const UiColors& colors = uiColors(dark);
  QPalette palette;
  palette.setColor(QPalette::Window, colors.windowBackground);
  palette.setColor(QPalette::WindowText, colors.text);
  palette.setColor(QPalette::Base, colors.cardBackground);
  palette.setColor(QPalette::AlternateBase, colors.sidebarBackground);
  palette.setColor(QPalette::Text, colors.text);
  palette.setColor(QPalette::PlaceholderText, colors.secondaryText);
  palette.setColor(QPalette::Button, colors.cardBackground);
  palette.setColor(QPalette::ButtonText, colors.text);
  palette.setColor(QPalette::Highlight, colors.accent);
  palette.setColor(QPalette::HighlightedText, colors.accentText);
  palette.setColor(QPalette::ToolTipBase, colors.cardBackground);
  palette.setColor(QPalette::ToolTipText, colors.text);
  palette.setColor(QPalette::Link, colors.accent);
  // Hairlines and frames: the card border drawn opaque over the card.
  palette.setColor(QPalette::Mid, dark ? QColor(0x3d, 0x43, 0x4e) : QColor(0xcf, 0xd3, 0xda));
  // These come after the calls without a colour group, since those write to every group and would
  // overwrite the disabled colours.
  palette.setColor(QPalette::Disabled, QPalette::Text, colors.secondaryText);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors.secondaryText);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, colors.secondaryText);
  return palette;
}

QLinearGradient brandGradient(qreal width, qreal height) {
  // The run starts at the origin of the painter's coordinates, so something painted elsewhere
  // needs a translated painter to show the whole of it.
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, QColor(0x2f, 0xc4, 0xb2));
  gradient.setColorAt(1, QColor(0x5b, 0xb5, 0x3c));
  return gradient;
}

}  // namespace Tessaria::UI
