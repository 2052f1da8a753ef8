// Reads how a button looks on screen: the colour of its fill (the colour most of its inside has,
// over whatever lies behind it) and of its title (the colour farthest from the fill), and how
// far a disabled button is from its enabled self. For tests that a disabled button of any look
// reads as out of use.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace Tessaria::TestingSupport {

struct ButtonPixels {
  QColor fill;
  QColor label;
};

inline double colourDistance(const QColor& a, const QColor& b) {
  const double r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
  return std::sqrt(r * r + g * g + bl * bl);
}

inline double relativeLuminance(const QColor& colour) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
         0.0722 * channel(colour.blue());
}

// The contrast ratio of two colours, 1 to 21.
inline double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of a widget's pixels near `colour` (their channels differ by less than 60 in all),
// 0 to 1: how much of an accent's fill or a danger's outline a control shows.
inline double colourShare(QWidget& widget, const QColor& colour) {
  const QImage image = widget.grab().toImage();
  int near = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                  std::abs(c.blue() - colour.blue()) <
              60;
    }
  }
  return static_cast<double>(near) / std::max(1, image.width() * image.height());
}

// The button as drawn inside its parent (so that a translucent fill shows over the background
// behind it), its outline left out.
inline ButtonPixels readButton(QWidget& button) {
  QWidget* host = button.parentWidget() != nullptr ? button.parentWidget() : &button;
  const QRect area = button.parentWidget() != nullptr ? button.geometry() : button.rect();
  const QImage image = host->grab(area.adjusted(3, 3, -3, -3)).toImage().convertToFormat(
      QImage::Format_RGB32);
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb fill = 0;
  int most = -1;
  for (const auto& [colour, count] : counts) {
    if (count > most) {
      most = count;
      fill = colour;
    }
  }
  ButtonPixels pixels{QColor(fill), QColor(fill)};
  double farthest = 0;
  for (const auto& [colour, count] : counts) {
    const double distance = colourDistance(QColor(colour), pixels.fill);
    // A few pixels of one colour are the cores of the title's strokes.
    if (count >= 3 && distance > farthest) {
      farthest = distance;
      pixels.label = QColor(colour);
    }
  }
  return pixels;
}

// Why a disabled look could pass for an enabled one, or empty when it reads as out of use: it
// differs from the enabled look in fill or title, its fill carries no colour, and its title
// stands back from the fill (at most 4.5:1) while staying legible (at least 1.6:1).
inline std::string disabledLookFault(const ButtonPixels& enabled, const ButtonPixels& disabled) {
  const bool differs = colourDistance(enabled.fill, disabled.fill) >= 30 ||
                       colourDistance(enabled.label, disabled.label) >= 60;
  if (!differs) return "the disabled button looks like the enabled one";
  if (disabled.fill.hsvSaturationF() > 0.15 && disabled.fill.valueF() > 0.2) {
    return "the disabled fill keeps its colour (" + disabled.fill.name().toStdString() + ")";
  }
  const double contrast = contrastRatio(disabled.fill, disabled.label);
  if (contrast > 4.5) {
    return "the disabled title keeps its contrast (" + std::to_string(contrast) + ":1, " +
           disabled.label.name().toStdString() + " on " + disabled.fill.name().toStdString() + ")";
  }
  if (contrast < 1.6) return "the disabled title cannot be read";
  return {};
}

}  // namespace Tessaria::TestingSupport
