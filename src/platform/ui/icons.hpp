// The program's own icon set, drawn with QPainter, under the symbol names the views use
// ("square.grid.2x2", "gearshape", ...). Every symbol is line art in one colour on a 24-unit
// grid, scaled to the rectangle it is drawn in.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <span>
#include <string_view>

namespace Tessaria::UI {

// Every name the set draws.
std::span<const std::string_view> symbolNames();

// Draws the symbol into `rect`; false (and nothing drawn) for a name the set does not hold.
bool paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color);

// The symbol as an icon of `size` × `size` device-independent pixels (empty for an unknown name).
QIcon symbolIcon(std::string_view name, const QColor& color, int size = 20);

// The square product mark: a block on the product's gradient.
void paintProductMark(QPainter& painter, const QRectF& rect);
QIcon productIcon();

}  // namespace Tessaria::UI
