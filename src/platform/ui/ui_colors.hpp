// The colours and materials every view shares, in a light and a dark variant, and the palette
// the application applies for a colour scheme.
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPalette>

namespace Tessaria::UI {

struct UiColors {
  QColor windowBackground;
  QColor sidebarBackground;
  QColor cardBackground;
  QColor cardBorder;
  QColor text;
  QColor secondaryText;
  QColor accent;
  QColor accentText;
  QColor selection;
  QColor warning;
  QColor success;
  QColor danger;
  // The ring around the control that has the keyboard focus, and the edge of small controls
  // (chips, tiles) that must stay visible on the background whatever they show.
  QColor focusRing;
  QColor controlEdge;
};

const UiColors& uiColors(bool dark);

// `colour` with the opacity `alpha` (0 to 1) in place of its own.
inline QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

// Whether a palette is one of the dark scheme: widgets pick their colours from the palette they
// inherit, so that a change of the application's palette restyles them all.
bool isDarkPalette(const QPalette& palette);

// The window palette of a scheme, so that plain Qt widgets follow it too.
QPalette uiPalette(bool dark);

// The product's gradient from its upper-left to its lower-right corner over `width` × `height`.
QLinearGradient brandGradient(qreal width, qreal height);

}  // namespace Tessaria::UI
