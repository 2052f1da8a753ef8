// How the painted grids of model cards (the marketplace's listing, the library's saved models)
// lay out and draw a card: the grid's measures and the rows in sight, the card's panel and focus
// ring, the cover square, the corner capsules, the title line and the row of figures. The grids
// keep their own records, covers, corner contents and input.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <cstddef>
#include <functional>
#include <string_view>

class QWidget;

namespace Tessaria::UI {

struct UiColors;

namespace ModelCards {

inline constexpr double padding = 12;
inline constexpr double rowSpacing = 12;
inline constexpr double titleHeight = 20;
inline constexpr double figuresHeight = 16;
inline constexpr double minimumCardHeight = 196;

// The grid at a width: the model-grid columns, each card as wide as its column and tall enough
// for its square cover, title and figures.
struct GridMetrics {
  int columns = 1;
  double cardWidth = 0;
  double cardHeight = 0;
};
GridMetrics gridMetrics(int width);
// The height of `count` cards at `width`; 0 without cards.
int gridHeight(std::size_t count, int width);
QRect cardRect(std::size_t index, int width);
// The card under `point`; -1 between and beside the cards.
std::ptrdiff_t cardAt(const QPoint& point, std::size_t count, int width);

// The rows of `count` (at least one) cards that `visible` shows, and the cards whose covers are
// held: those rows and one row on either side.
struct VisibleBand {
  std::size_t columns = 1;
  std::size_t firstRow = 0;
  std::size_t lastRow = 0;
  std::size_t heldFirst = 0;
  std::size_t heldLast = 0;
  // Paints the cards of the rows in sight, row by row, on `widget` with one antialiased painter.
  void paintCards(QWidget& widget, std::size_t count,
                  const std::function<void(QPainter&, std::size_t)>& paintCard) const;
};
VisibleBand visibleBand(const QRect& visible, std::size_t count, int width);

// The card's rounded panel in the scheme's colours, with the keyboard's ring when `current`.
void paintPanel(QPainter& painter, const QRectF& card, const UiColors& colors, bool current);
// The cover's square inside a card: as wide as the card's inside, at its top.
QRectF coverRect(const QRectF& card);

// A cover as the scheme shows it. In the dark scheme the light backdrop of a rendered cover (the
// pale grey around the model, reaching the picture's edges) would stand as a white tile on the
// dark card: that backdrop becomes transparent, so the card's own tile shows through, and the
// model keeps its colours. A cover without such a backdrop (a photograph, a dark picture) and
// every cover in the light scheme stay as they are.
QImage coverInScheme(const QImage& cover, bool dark);

enum class CoverFit { fill, fit };
// The cover in a rounded square, cut to the square (fill) or whole inside it (fit, over
// `backing`), as the scheme shows it (coverInScheme); without an image, the placeholder: a
// gradient with a transparent cube, pale in the light scheme and dark in the dark one (`dark`).
QPixmap coverSquare(const QSizeF& size, const QImage* image, qreal ratio, CoverFit fit,
                    const QColor& backing = Qt::transparent, double radius = 14, bool dark = false);
// Draws `cache` into `square`, made anew by `make` while it is missing or of another size, so
// that a repaint only copies it.
void drawCover(QPainter& painter, const QRectF& square, QPixmap& cache,
               const std::function<QPixmap()>& make);

// A capsule of a symbol (when the icon set has it) and a text: its width, and its painting.
double capsuleWidth(const QFont& font, const QString& label, double horizontal,
                    std::string_view symbol);
void paintCapsule(QPainter& painter, const QRectF& rect, const QFont& font, const QString& label,
                  std::string_view symbol, const QColor& background, const QColor& foreground,
                  double horizontal);

// How a title too wide for its line gets smaller before it is cut at its end: to the width, but
// not below `minimumScale` of its size (toFit), or to `minimumScale` at once.
struct TitleShrink {
  double minimumScale = 1;
  bool toFit = false;
};
// The title on one line at `top` across the card's inside; returns where the figures start.
double paintTitle(QPainter& painter, const QRectF& card, double top, const QString& title,
                  QFont font, const QColor& color, TitleShrink shrink);

// The row of figures under the title: symbols with numbers, then a text to the end of the room.
class FigureRow {
 public:
  FigureRow(QPainter& painter, const QFont& caption, double left, double top, double right,
            const QColor& color);
  void figure(std::string_view symbol, const QString& number);
  // Made `shrink` times smaller first when it does not fit; then a single word is left out
  // rather than cut, and several words are cut at their end unless fewer than six of their
  // characters would show.
  void trailingText(const QString& text, double shrink = 1);

 private:
  QPainter& painter_;
  QFont caption_;
  double x_;
  double top_;
  double right_;
  QColor color_;
};

}  // namespace ModelCards

}  // namespace Tessaria::UI
