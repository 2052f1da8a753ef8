/*
 * Computes where the cards of a grid stand and draws the parts of one card. Heights, rectangles,
 * hit tests and visible rows all build on gridMetrics, so they agree as long as callers pass the
 * same width. A cover passes through coverInScheme into the pixmap of coverSquare, which drawCover
 * keeps in the caller's cache. paintTitle returns the top at which a FigureRow can start; the row
 * moves its left edge with each figure, so the order of calls is the order on screen.
 */
#include "platform/ui/model_cards.hpp"

#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/ui/icons.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI::ModelCards {

namespace {

void paintPlaceholder(QPainter& painter, const QRectF& rect, bool dark) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, dark ? QColor::fromRgbF(0.20f, 0.21f, 0.23f) : QColor::fromRgbF(0.95f, 0.96f, 0.98f));
  gradient.setColorAt(1, dark ? QColor::fromRgbF(0.15f, 0.16f, 0.18f) : QColor::fromRgbF(0.9f, 0.92f, 0.95f));
  painter.fillRect(rect, gradient);
  // Half of the symbol's 34 units is taken off the centre on both axes to place it in the middle.
  const QRectF symbol(rect.center() - QPointF(17, 17), QSizeF(34, 34));
  paintSymbol(painter, symbol, "cube.transparent",
              dark ? QColor::fromRgbF(1, 1, 1, 0.45f) : QColor::fromRgbF(0, 0, 0, 0.45f));
}

bool drawsSymbol(std::string_view name) {
  const auto names = symbolNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

GridMetrics gridMetrics(int width) {
  const ModelGridColumns columns = modelGridColumns(width);
  GridMetrics m;
  // At least one column, since the width here and the row arithmetic elsewhere divide by this
  // number.
  m.columns = std::max(columns.count, 1);
  // There is one gap fewer than columns: three columns share what two gaps leave.
  m.cardWidth = std::max((width - ModelGridColumns::spacing * (m.columns - 1)) / m.columns, 0.0);
  // The cover is a square as wide as the card's inside.
  const double cover = std::max(m.cardWidth - 2 * padding, 0.0);
  // A card 200 wide has a cover of 176 and a height of 12 + 176 + 8 + 20 + 8 + 16 + 12 = 252. One
  // 100 wide would come to 152 and is raised to 196.
  m.cardHeight = std::max(padding + cover + 8 + titleHeight + 8 + figuresHeight + padding,
                          minimumCardHeight);
  return m;
}

int gridHeight(std::size_t count, int width) {
  // Without this, zero rows would yield a height of -12, from the gap subtracted below.
  if (count == 0) return 0;
  const GridMetrics m = gridMetrics(width);
  const auto columns = static_cast<std::size_t>(m.columns);
  // Rounds up to whole rows: ten cards in four columns make three rows, which at a card height of
  // 252 take 3 * 252 + 2 * 12 = 780.
  const auto rows = static_cast<double>((count + columns - 1) / columns);
  return static_cast<int>(std::ceil(rows * m.cardHeight + (rows - 1) * rowSpacing));
}

QRect cardRect(std::size_t index, int width) {
  const GridMetrics m = gridMetrics(width);
  const auto columns = static_cast<std::size_t>(m.columns);
  const double x = static_cast<double>(index % columns) * (m.cardWidth + ModelGridColumns::spacing);
  const double y = static_cast<double>(index / columns) * (m.cardHeight + rowSpacing);
  // Rounds outward, so a card with fractional edges lies wholly inside its rectangle.
  return QRectF(x, y, m.cardWidth, m.cardHeight).toAlignedRect();
}

std::ptrdiff_t cardAt(const QPoint& point, std::size_t count, int width) {
  // Negative coordinates are turned away before the casts to an unsigned type below.
  if (count == 0 || point.x() < 0 || point.y() < 0) return -1;
  const GridMetrics m = gridMetrics(width);
  const auto column = static_cast<std::size_t>(point.x() / (m.cardWidth + ModelGridColumns::spacing));
  const auto row = static_cast<std::size_t>(point.y() / (m.cardHeight + rowSpacing));
  // Right of the last column the formula would name a card of the next row: column 4 of row 0 in a
  // grid of four would be index 4.
  if (column >= static_cast<std::size_t>(m.columns)) return -1;
  const std::size_t index = row * static_cast<std::size_t>(m.columns) + column;
  // The divisions count the gap with the card before it, so the rectangle decides. At a card
  // height of 252, y = 258 falls into row 0 but below its card, and the result is -1.
  if (index >= count || !cardRect(index, width).contains(point)) return -1;
  return static_cast<std::ptrdiff_t>(index);
}

VisibleBand visibleBand(const QRect& visible, std::size_t count, int width) {
  const GridMetrics m = gridMetrics(width);
  VisibleBand band;
  band.columns = static_cast<std::size_t>(m.columns);
  const double rowHeight = m.cardHeight + rowSpacing;
  // `count` must be at least one: with no rows, rowCount - 1 would wrap round to a huge number.
  const auto rowCount = (count + band.columns - 1) / band.columns;
  // Negative edges become 0 before the cast. With rows of 264, a top of 300 and a bottom of 900
  // give rows 1 to 3.
  band.firstRow = std::min(
      rowCount - 1, static_cast<std::size_t>(std::max(0.0, std::floor(visible.top() / rowHeight))));
  band.lastRow = std::min(
      rowCount - 1, static_cast<std::size_t>(std::max(0.0, std::floor(visible.bottom() / rowHeight))));
  // One row around the visible ones is asked for ahead of the scroll.
  band.heldFirst = (band.firstRow > 0 ? band.firstRow - 1 : 0) * band.columns;
  // Both held bounds are inclusive. For rows 1 to 3 of thirty cards in four columns they are 0 and
  // min(30, 20) - 1 = 19, that is rows 0 to 4.
  band.heldLast = std::min(count, (band.lastRow + 2) * band.columns) - 1;
  return band;
}

void VisibleBand::paintCards(QWidget& widget, std::size_t count,
                             const std::function<void(QPainter&, std::size_t)>& paintCard) const {
  // The cards share this painter and nothing is saved between them, so a pen, brush, font or clip
  // that paintCard leaves set is still there for the next card.
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (std::size_t row = firstRow; row <= lastRow; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t index = row * columns + column;
      // The last row may be only partly filled.
      if (index >= count) break;
      paintCard(painter, index);
    }
  }
}

void paintPanel(QPainter& painter, const QRectF& card, const UiColors& colors, bool current) {
  QPainterPath outline;
  // The inset of half a unit keeps the line, one unit wide, inside the card's edge.
  outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  painter.fillPath(outline, withAlpha(colors.text, 0.055));
  painter.setPen(QPen(withAlpha(colors.text, 0.09), 1));
  // drawPath also fills with the current brush, so one left over from earlier drawing would cover
  // the panel.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  if (current) {
    QPainterPath ring;
    // Inset by half the pen's width of 3, so the ring is not cut at the card's edge. It lies one
    // unit further in than the outline, hence the radius of 17 instead of 18.
    ring.addRoundedRect(card.adjusted(1.5, 1.5, -1.5, -1.5), 17, 17);
    painter.setPen(QPen(colors.accent, 3));
    painter.drawPath(ring);
  }
}

QRectF coverRect(const QRectF& card) {
  const double side = std::max(card.width() - 2 * padding, 0.0);
  return {card.left() + padding, card.top() + padding, side, side};
}

QImage coverInScheme(const QImage& cover, bool dark) {
  if (!dark || cover.width() < 3 || cover.height() < 3) return cover;
  // This format gives one QRgb per pixel with an alpha separate from the colour. If the cover
  // already has it the data is shared, and the first scanLine call detaches the copy, so the
  // caller's image stays unchanged.
  QImage image = cover.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width();
  const int h = image.height();
  const auto at = [&](int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; };
  // The backdrop is the light colour that all four corners share.
  const QRgb corners[] = {*at(0, 0), *at(w - 1, 0), *at(0, h - 1), *at(w - 1, h - 1)};
  int red = 0, green = 0, blue = 0;
  for (const QRgb corner : corners) {
    red += qRed(corner);
    green += qGreen(corner);
    blue += qBlue(corner);
  }
  const QRgb backdrop = qRgb(red / 4, green / 4, blue / 4);
  // The largest difference in a single channel: (230, 238, 238) is 10 away from (240, 240, 238).
  const auto distance = [backdrop](QRgb pixel) {
    return std::max({std::abs(qRed(pixel) - qRed(backdrop)),
                     std::abs(qGreen(pixel) - qGreen(backdrop)),
                     std::abs(qBlue(pixel) - qBlue(backdrop))});
  };
  constexpr int cornerSpread = 16;
  constexpr int clear = 10;
  constexpr int reach = 30;
  // Judged by the darkest channel: an average of (236, 237, 240) goes on, while a blue of (150,
  // 190, 235) leaves the cover as it is.
  if (std::min({qRed(backdrop), qGreen(backdrop), qBlue(backdrop)}) < 200) return cover;
  for (const QRgb corner : corners) {
    // A single corner that is already translucent or strays from the average means there is no
    // uniform backdrop.
    if (qAlpha(corner) < 255 || distance(corner) > cornerSpread) return cover;
  }
  // From the edges inward through every pixel near the backdrop's colour: the nearest ones
  // vanish, those further away fade, so the model's outline stays smooth.
  std::vector<bool> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), false);
  // An explicit stack instead of recursion, whose depth could reach the number of pixels.
  std::vector<QPoint> pending;
  const auto visit = [&](int x, int y) {
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                              static_cast<std::size_t>(x);
    if (seen[index]) return;
    // Marked before the colour test, so a pixel is judged once and queued at most once, which ends
    // the loop.
    seen[index] = true;
    // Pixels at `reach` or beyond stop the spread, so light areas enclosed by the model stay
    // opaque.
    if (distance(*at(x, y)) < reach) pending.emplace_back(x, y);
  };
  // Starting from all four edges also reaches backdrop that the model cuts off from the corners.
  for (int x = 0; x < w; ++x) {
    visit(x, 0);
    visit(x, h - 1);
  }
  for (int y = 0; y < h; ++y) {
    visit(0, y);
    visit(w - 1, y);
  }
  while (!pending.empty()) {
    const QPoint point = pending.back();
    pending.pop_back();
    QRgb& pixel = *at(point.x(), point.y());
    const int d = distance(pixel);
    // A distance of 10 or less gives 0, 20 gives 10 * 255 / 20 = 127, and 29 gives 242, close to
    // the opaque pixels beyond.
    const int alpha = d <= clear ? 0 : (d - clear) * 255 / (reach - clear);
    // The minimum keeps a pixel that was already more transparent from becoming more solid.
    pixel = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), std::min(alpha, qAlpha(pixel)));
    if (point.x() > 0) visit(point.x() - 1, point.y());
    if (point.x() + 1 < w) visit(point.x() + 1, point.y());
    if (point.y() > 0) visit(point.x(), point.y() - 1);
    if (point.y() + 1 < h) visit(point.x(), point.y() + 1);
  }
  return image;
}

QPixmap coverSquare(const QSizeF& size, const QImage* image, qreal ratio, CoverFit fit,
                    const QColor& backing, double radius, bool dark) {
  // Allocated in device pixels: a size of 100 at a ratio of 2 makes 200. Once the ratio is set,
  // the painter works in the logical size again.
  QPixmap picture((size * ratio).toSize());
  picture.setDevicePixelRatio(ratio);
  // A new pixmap's content is undefined, and the corners outside the clip are never painted.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(QPointF(0, 0), size);
  QPainterPath clip;
  clip.addRoundedRect(square, radius, radius);
  painter.setClipPath(clip);
  if (backing.alpha() > 0) painter.fillRect(square, backing);
  if (image != nullptr) {
    const QImage shown = coverInScheme(*image, dark);
    // An image of 400 by 200 in a square of 100 becomes 200 by 100 with fill, its sides cut by the
    // clip, and 100 by 50 with fit, with `backing` above and below.
    const QSizeF scaled = QSizeF(image->size())
                              .scaled(size, fit == CoverFit::fill ? Qt::KeepAspectRatioByExpanding
                                                                  : Qt::KeepAspectRatio);
    painter.drawImage(QRectF(square.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                      shown);
  } else {
    paintPlaceholder(painter, square, dark);
  }
  return picture;
}

void drawCover(QPainter& painter, const QRectF& square, QPixmap& cache,
               const std::function<QPixmap()>& make) {
  // Size is all that is compared. After a change of image, scheme or pixel ratio the caller has to
  // reset `cache` for `make` to run again.
  if (cache.isNull() || cache.deviceIndependentSize().toSize() != square.size().toSize()) {
    cache = make();
  }
  painter.drawPixmap(square.topLeft(), cache);
}

double capsuleWidth(const QFont& font, const QString& label, double horizontal,
                    std::string_view symbol) {
  const QFontMetricsF metrics(font);
  // Has to match the advance in paintCapsule. A text 40 wide with a font height of 20 and 8 on
  // each side needs 56, and 78 with a symbol.
  return metrics.horizontalAdvance(label) + 2 * horizontal +
         (drawsSymbol(symbol) ? metrics.height() * 0.9 + 4 : 0);
}

void paintCapsule(QPainter& painter, const QRectF& rect, const QFont& font, const QString& label,
                  std::string_view symbol, const QColor& background, const QColor& foreground,
                  double horizontal) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
  painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  const QFontMetricsF metrics(font);
  double x = rect.left() + horizontal;
  const double side = metrics.height() * 0.9;
  // The text moves right only when the symbol was drawn; otherwise it starts at the capsule's
  // inner edge.
  if (paintSymbol(painter, QRectF(x, rect.center().y() - side / 2, side, side), symbol, foreground)) {
    x += side + 4;
  }
  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
}

double paintTitle(QPainter& painter, const QRectF& card, double top, const QString& title,
                  QFont font, const QColor& color, TitleShrink shrink) {
  const double left = card.left() + padding;
  const double width = std::max(card.width() - 2 * padding, 0.0);
  const double natural = QFontMetricsF(font).horizontalAdvance(title);
  if (natural > width) {
    if (!shrink.toFit) {
      font.setPointSizeF(font.pointSizeF() * shrink.minimumScale);
    } else if (natural > 0) {
      // A title of 200 in a width of 150 asks for a scale of 0.75. With a minimum of 0.8 it stays
      // at 0.8 and the rest is elided below.
      font.setPointSizeF(font.pointSizeF() * std::max(shrink.minimumScale, width / natural));
    }
  }
  // Outside text: drawn as plain text.
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(font).elidedText(title, Qt::ElideRight, width));
  // The gap of 8 repeats the one in gridMetrics; both have to change together, or the figures
  // leave their place above the bottom padding.
  return top + titleHeight + 8;
}

FigureRow::FigureRow(QPainter& painter, const QFont& caption, double left, double top,
                     double right, const QColor& color)
    : painter_(painter), caption_(caption), x_(left), top_(top), right_(right), color_(color) {
  // Set once for the row, as figure() draws its numbers without choosing a font.
  painter_.setFont(caption_);
}

void FigureRow::figure(std::string_view symbol, const QString& number) {
  const QFontMetricsF metrics(caption_);
  const double side = metrics.height() * 0.85;
  if (paintSymbol(painter_, QRectF(x_, top_ + (figuresHeight - side) / 2, side, side), symbol, color_)) {
    x_ += side + 3;
  }
  painter_.setPen(color_);
  // Earlier figures may have moved x_ past the right end; the room is then 0 rather than negative.
  painter_.drawText(QRectF(x_, top_, std::max(right_ - x_, 0.0), figuresHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, number);
  // The next figure starts 8 after this number, whether or not it had room.
  x_ += metrics.horizontalAdvance(number) + 8;
}

void FigureRow::trailingText(const QString& text, double shrink) {
  painter_.setPen(color_);
  const double width = std::max(right_ - x_, 0.0);
  QFont font = caption_;
  if (shrink != 1 && QFontMetricsF(font).horizontalAdvance(text) > width) {
    font.setPointSizeF(font.pointSizeF() * shrink);
    // The painter keeps the smaller font afterwards, so this text belongs at the end of the row.
    painter_.setFont(font);
  }
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
  // A word is shown whole or not at all: one cut to its first letters ("Umwandl…") reads as a
  // fault. Text of several words may lose its last ones.
  if (shown != text) {
    const bool oneWord = !text.trimmed().contains(' ');
    // The subtraction leaves out the ellipsis. "Saved models" cut to "Saved…" shows five
    // characters and is dropped; "Saved m…" shows seven and is drawn.
    if (oneWord || shown.size() - 1 < std::min<qsizetype>(text.size(), 6)) return;
  }
  painter_.drawText(QRectF(x_, top_, width, figuresHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace Tessaria::UI::ModelCards
