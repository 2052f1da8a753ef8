/*
 * Draws the program's symbols as line art. Each symbol is a function that draws in a box of 24 by
 * 24 units, with y growing downwards, and takes its colour from the painter's pen. The symbols
 * table ties names to these functions; paintSymbol looks a name up, maps the box onto the target
 * rectangle, sets a round pen and no brush, and calls the function. symbolIcon and the product
 * mark draw through paintSymbol too, so a change to a function or to the pen shows in all of them.
 */
#include "platform/ui/icons.hpp"

#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <cmath>

#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

using Painter = void (*)(QPainter&);

void gridSquares(QPainter& p) {
  // Squares of 8 starting at 3 and 13 end at 11 and 21: a gap of 2 between them and a margin of 3
  // around.
  for (const QPointF corner : {QPointF(3, 3), QPointF(13, 3), QPointF(3, 13), QPointF(13, 13)}) {
    p.drawRoundedRect(QRectF(corner, QSizeF(8, 8)), 2, 2);
  }
}

// Two crossed strokes, each twice the radius long. The pen's round caps add 0.85 at each end, so
// the spark comes out a little larger than its radius says.
void star(QPainter& p, QPointF centre, qreal radius) {
  p.drawLine(centre - QPointF(radius, 0), centre + QPointF(radius, 0));
  p.drawLine(centre - QPointF(0, radius), centre + QPointF(0, radius));
}

void wandAndStars(QPainter& p) {
  p.drawLine(QPointF(4, 20), QPointF(15, 9));
  // The wand's tip: a short stroke centred on the shaft's end at (15, 9) and at a right angle to
  // it.
  p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
  star(p, QPointF(18, 4), 2.2);
  star(p, QPointF(20.5, 12), 1.6);
  star(p, QPointF(9.5, 4.5), 1.6);
}

// A flat rhombus: the top face of an isometric block centred at (12, y).
QPolygonF rhombus(qreal y) {
  // With y = 8 the corners are (12, 4), (21, 8), (12, 12) and (3, 8).
  return QPolygonF({QPointF(12, y - 4), QPointF(21, y), QPointF(12, y + 4), QPointF(3, y)});
}

void stack3D(QPainter& p) {
  // The two lower layers show only their front edges, which are the lower halves of rhombus(16)
  // and rhombus(12); the rest would lie hidden under the layer above.
  p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(12, 20), QPointF(21, 16)}));
  p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 16), QPointF(21, 12)}));
  p.drawPolygon(rhombus(8));
}

void cube(QPainter& p) {
  // The hexagon is the cube's silhouette, and the three inner edges meet at (12, 12).
  // cubeTransparent and cubeBoxFilled add to this drawing with the same corner coordinates, so a
  // corner moved here has to move there too.
  p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(20, 7.5), QPointF(20, 16.5), QPointF(12, 21),
                           QPointF(4, 16.5), QPointF(4, 7.5)}));
  p.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(12, 12), QPointF(20, 7.5)}));
  p.drawLine(QPointF(12, 12), QPointF(12, 21));
}

void barChart(QPainter& p) {
  p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
  // All three bars end at 18, for instance 11 + 7 and 5 + 13, which keeps them 2.5 above the axis.
  p.drawRoundedRect(QRectF(5, 11, 3.5, 7), 1, 1);
  p.drawRoundedRect(QRectF(10.25, 5, 3.5, 13), 1, 1);
  p.drawRoundedRect(QRectF(15.5, 8.5, 3.5, 9.5), 1, 1);
}

void flag(QPainter& p) {
  p.drawLine(QPointF(5, 3), QPointF(5, 21));
  // The cloth starts and ends at the pole and stays open, as the pole already draws that side.
  // flagCloth() holds the same curves closed for tinting, so the two have to change together.
  QPainterPath cloth(QPointF(5, 4));
  cloth.cubicTo(QPointF(9, 2), QPointF(13, 7), QPointF(19, 4.5));
  cloth.lineTo(QPointF(19, 13));
  cloth.cubicTo(QPointF(13, 15.5), QPointF(9, 10.5), QPointF(5, 12.5));
  p.drawPath(cloth);
}

void envelopeBadge(QPainter& p) {
  p.drawRoundedRect(QRectF(2.5, 7, 16, 12), 2, 2);
  p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(10.5, 13.5), QPointF(18, 8)}));
  p.save();
  // The badge is solid, so the brush takes the pen's colour; the save and restore around it keep
  // that brush from filling shapes drawn later.
  p.setBrush(p.pen().color());
  p.drawEllipse(QPointF(19.5, 5.5), 2.6, 2.6);
  p.restore();
}

// Everything is measured from the head's centre and multiplied by the scale. Head (8, 7) at scale
// 0.9 has its shoulders run from (2.6, 16.9) to (13.4, 16.9), open at the bottom.
void person(QPainter& p, QPointF head, qreal scale) {
  p.drawEllipse(head, 3.2 * scale, 3.2 * scale);
  QPainterPath body(head + QPointF(-6 * scale, 11 * scale));
  body.cubicTo(head + QPointF(-6 * scale, 5 * scale), head + QPointF(6 * scale, 5 * scale),
               head + QPointF(6 * scale, 11 * scale));
  p.drawPath(body);
}

void gear(QPainter& p, QPointF centre, qreal radius) {
  p.drawEllipse(centre, radius * 0.45, radius * 0.45);
  QPainterPath outline;
  constexpr int teeth = 8;
  // Sixteen points, 22.5 degrees apart, alternate between the full radius and 0.78 of it, and
  // straight lines join them into teeth. With centre (12, 12) and radius 9, the first point is
  // (21, 12) and the second lies 7.02 from the centre.
  for (int i = 0; i < teeth * 2; ++i) {
    const qreal angle = M_PI * i / teeth;
    const qreal r = i % 2 == 0 ? radius : radius * 0.78;
    const QPointF point = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
    if (i == 0) {
      outline.moveTo(point);
    } else {
      outline.lineTo(point);
    }
  }
  outline.closeSubpath();
  p.drawPath(outline);
}

void peopleWithGear(QPainter& p) {
  person(p, QPointF(8, 7), 0.9);
  person(p, QPointF(15, 6), 0.75);
  gear(p, QPointF(18.5, 17.5), 3.6);
}

void gearShape(QPainter& p) { gear(p, QPointF(12, 12), 9); }

void clockWithArrow(QPainter& p) {
  // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The arc starts
  // at 100 degrees and sweeps 300, so the gap lies between 40 and 100 degrees, at the upper right.
  p.drawArc(QRectF(3, 3, 18, 18), 100 * 16, 300 * 16);
  p.drawPolyline(QPolygonF({QPointF(3, 4.5), QPointF(4.3, 8.4), QPointF(8.2, 7.4)}));
  p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
}

void xmark(QPainter& p) {
  p.drawLine(QPointF(6, 6), QPointF(18, 18));
  p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void chevronLeft(QPainter& p) {
  p.drawPolyline(QPolygonF({QPointF(15, 4.5), QPointF(7.5, 12), QPointF(15, 19.5)}));
}

void personCircle(QPainter& p) {
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
  p.drawEllipse(QPointF(12, 9.5), 3.4, 3.4);
  // The shoulders end about 8.7 from the centre, just inside the ring of radius 9.5, so their
  // round caps run into its line.
  QPainterPath shoulders(QPointF(6.3, 18.6));
  shoulders.cubicTo(QPointF(7.5, 14.5), QPointF(16.5, 14.5), QPointF(17.7, 18.6));
  p.drawPath(shoulders);
}

// The closed outline through three corners.
QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
  // The path is closed so that the last corner gets a round join like the others and not two loose
  // ends.
  QPainterPath path(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  return path;
}

// One outline serves the plain and the filled warning, so the tint fits the line.
QPainterPath warningOutline() {
  return triangle(QPointF(12, 3), QPointF(21.5, 20), QPointF(2.5, 20));
}

void warningTriangle(QPainter& p) {
  p.drawPath(warningOutline());
  p.drawLine(QPointF(12, 9), QPointF(12, 14));
  // With a round-capped pen a single point comes out as a dot as wide as the line, 1.7 units. The
  // other symbols that call drawPoint count on this too.
  p.drawPoint(QPointF(12, 17));
}

void checkmarkCircle(QPainter& p) {
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
  p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.7, 15.5), QPointF(16.5, 8.8)}));
}

void chevronRight(QPainter& p) {
  // chevronLeft mirrored about the middle of the box: each x becomes 24 - x, so 15 becomes 9 and
  // 7.5 becomes 16.5.
  p.drawPolyline(QPolygonF({QPointF(9, 4.5), QPointF(16.5, 12), QPointF(9, 19.5)}));
}

// The filled variants: the outline over its own shape at a fifth of the colour.
void fillBehind(QPainter& p, const QPainterPath& shape) {
  QColor fill = p.pen().color();
  // The pen's own alpha is multiplied, not replaced: a pen at 0.5 gives a tint of 0.11. Callers
  // tint first and draw the outline afterwards, so the line keeps its full strength on top.
  fill.setAlphaF(fill.alphaF() * 0.22F);
  p.fillPath(shape, fill);
}

void personCircleFilled(QPainter& p) {
  QPainterPath disk;
  // The tint has a radius of 7 inside a ring of 9.5, which leaves a clear band between it and the
  // line.
  disk.addEllipse(QRectF(5, 5, 14, 14));
  fillBehind(p, disk);
  personCircle(p);
}

// An open tray with an arrow coming down into it.
void trayWithArrow(QPainter& p) {
  // This line is the sides and the floor, the next one the lip with its dip. Both run from (3, 13)
  // to (21, 13), so together they close the tray.
  p.drawPolyline(QPolygonF({QPointF(3, 13), QPointF(3, 20.5), QPointF(21, 20.5), QPointF(21, 13)}));
  p.drawPolyline(QPolygonF({QPointF(3, 13), QPointF(8.5, 13), QPointF(10, 16), QPointF(14, 16),
                            QPointF(15.5, 13), QPointF(21, 13)}));
  p.drawLine(QPointF(12, 3), QPointF(12, 12));
  p.drawPolyline(QPolygonF({QPointF(8.5, 8.5), QPointF(12, 12), QPointF(15.5, 8.5)}));
}

void folder(QPainter& p) {
  p.drawPolygon(QPolygonF({QPointF(2.5, 6), QPointF(9, 6), QPointF(11, 8.5), QPointF(21.5, 8.5),
                           QPointF(21.5, 19.5), QPointF(2.5, 19.5)}));
  p.drawLine(QPointF(2.5, 11), QPointF(21.5, 11));
}

void playFilled(QPainter& p) {
  const QPainterPath play = triangle(QPointF(7, 4), QPointF(19.5, 12), QPointF(7, 20));
  // Solid colour here, not the tint of fillBehind. Drawing the outline over it rounds the corners
  // and widens the shape by half the pen.
  p.fillPath(play, p.pen().color());
  p.drawPath(play);
}

// The cube with its hidden edges dashed.
void cubeTransparent(QPainter& p) {
  cube(p);
  QPen dashed = p.pen();
  // Qt measures dashes in pen widths, so 1.5 is 2.55 units at a width of 1.7.
  dashed.setDashPattern({1.5, 1.5});
  p.save();
  p.setPen(dashed);
  // The three hidden edges meet at the same point (12, 12) as the visible ones, because the far
  // corner lies exactly behind the near one in this view.
  p.drawPolyline(QPolygonF({QPointF(4, 16.5), QPointF(12, 12), QPointF(20, 16.5)}));
  p.drawLine(QPointF(12, 3), QPointF(12, 12));
  p.restore();
}

// A page with a folded corner.
void document(QPainter& p) {
  p.drawPolygon(QPolygonF({QPointF(5, 2.5), QPointF(14, 2.5), QPointF(19, 7.5), QPointF(19, 21.5),
                           QPointF(5, 21.5)}));
  // The page's outline cuts straight from (14, 2.5) to (19, 7.5); these two strokes add the other
  // sides of the folded triangle.
  p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
}

void cubeBoxFilled(QPainter& p) {
  QPainterPath top;
  // Only the top face is tinted, with the four corners that cube() then draws over it.
  top.addPolygon(QPolygonF({QPointF(12, 3), QPointF(20, 7.5), QPointF(12, 12), QPointF(4, 7.5)}));
  top.closeSubpath();
  fillBehind(p, top);
  cube(p);
}

void personTextRectangle(QPainter& p) {
  p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
  p.drawEllipse(QPointF(8, 10.5), 2, 2);
  p.drawLine(QPointF(5.5, 15.5), QPointF(10.5, 15.5));
  p.drawLine(QPointF(13.5, 10), QPointF(18.5, 10));
  p.drawLine(QPointF(13.5, 14), QPointF(17, 14));
}

// The flag decides only about the tint; outline and dots are the same for both symbols. The fifth
// curve ends at (12, 3), where the first one began, so the outline is closed.
void palette(QPainter& p, bool filled) {
  QPainterPath palette(QPointF(12, 3));
  palette.cubicTo(QPointF(4, 3), QPointF(1.5, 11), QPointF(4.5, 16.5));
  palette.cubicTo(QPointF(7, 21), QPointF(11.5, 21.5), QPointF(12, 18.5));
  palette.cubicTo(QPointF(12.5, 15.5), QPointF(15, 15), QPointF(17.5, 15.5));
  palette.cubicTo(QPointF(21.5, 16), QPointF(22, 11), QPointF(20.5, 8.5));
  palette.cubicTo(QPointF(19, 5), QPointF(15.5, 3), QPointF(12, 3));
  if (filled) fillBehind(p, palette);
  p.drawPath(palette);
  p.save();
  // Set only after the outline is drawn: drawPath fills with the current brush, and a solid
  // palette would swallow its dots.
  p.setBrush(p.pen().color());
  for (const QPointF dot : {QPointF(8, 8.5), QPointF(12.5, 7), QPointF(16.5, 9.5), QPointF(7, 13)}) {
    p.drawEllipse(dot, 1.1, 1.1);
  }
  p.restore();
}

void paintPalette(QPainter& p) { palette(p, false); }
void paintPaletteFilled(QPainter& p) { palette(p, true); }

// The filled circles are a little smaller than the outlined ones, so that they stay line art.
QPainterPath disk() {
  QPainterPath shape;
  // A radius of 8.5, against 9.5 for circle().
  shape.addEllipse(QRectF(3.5, 3.5, 17, 17));
  return shape;
}

// With half the pen's width the ring reaches 10.35 from the centre, so it stays inside the box.
void circle(QPainter& p) { p.drawEllipse(QRectF(2.5, 2.5, 19, 19)); }

void checkmarkCircleFilled(QPainter& p) {
  fillBehind(p, disk());
  p.drawPath(disk());
  p.drawPolyline(QPolygonF({QPointF(7.8, 12.3), QPointF(10.8, 15.1), QPointF(16.2, 9)}));
}

void xmarkCircleFilled(QPainter& p) {
  fillBehind(p, disk());
  p.drawPath(disk());
  p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
  p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

void warningTriangleFilled(QPainter& p) {
  fillBehind(p, warningOutline());
  warningTriangle(p);
}

void chevronUp(QPainter& p) {
  p.drawPolyline(QPolygonF({QPointF(4.5, 15), QPointF(12, 7.5), QPointF(19.5, 15)}));
}

void gridSquares3x3(QPainter& p) {
  // Three squares of 4.5 and two gaps of 2.25 fill the span from 3 to 21: 3 + 4.5 + 2.25 gives
  // 9.75, and the same step again gives 16.5.
  for (const qreal y : {3.0, 9.75, 16.5}) {
    for (const qreal x : {3.0, 9.75, 16.5}) p.drawRoundedRect(QRectF(x, y, 4.5, 4.5), 1, 1);
  }
}

void globe(QPainter& p) {
  p.drawEllipse(QRectF(3, 3, 18, 18));
  // As tall as the globe but only 8 wide, so it reads as a pair of meridians.
  p.drawEllipse(QRectF(8, 3, 8, 18));
  p.drawLine(QPointF(3, 12), QPointF(21, 12));
  p.drawLine(QPointF(12, 3), QPointF(12, 21));
}

void doorWithArrow(QPainter& p) {
  // The door frame is left open on its right side from y = 7 to 17, and the arrow leaves through
  // that gap at y = 12.
  p.drawPolyline(QPolygonF({QPointF(13, 7), QPointF(13, 3.5), QPointF(4, 3.5), QPointF(4, 20.5),
                            QPointF(13, 20.5), QPointF(13, 17)}));
  p.drawLine(QPointF(9, 12), QPointF(21, 12));
  p.drawPolyline(QPolygonF({QPointF(17.5, 8.5), QPointF(21, 12), QPointF(17.5, 15.5)}));
}

void arrowUpRight(QPainter& p) {
  p.drawLine(QPointF(6, 18), QPointF(18, 6));
  p.drawPolyline(QPolygonF({QPointF(8.5, 6), QPointF(18, 6), QPointF(18, 15.5)}));
}

void keyFilled(QPainter& p) {
  QPainterPath bow;
  bow.addEllipse(QPointF(8, 12), 4.5, 4.5);
  fillBehind(p, bow);
  p.drawPath(bow);
  // The shaft starts at 12.5, the right edge of the bow: centre 8 plus radius 4.5.
  p.drawPolyline(QPolygonF({QPointF(12.5, 12), QPointF(21, 12), QPointF(21, 15.5)}));
  p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15));
}

void pencil(QPainter& p) {
  p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8),
                           QPointF(8.5, 19)}));
  // Runs parallel to the pencil's blunt end and stops on its two long sides, which sets the end
  // piece off from the shaft.
  p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void envelope(QPainter& p) {
  p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
  p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13.5), QPointF(20.5, 7)}));
}

void trashFilled(QPainter& p) {
  QPainterPath can;
  // The can narrows from 12 units at the top to 9.6 at the floor, and the lid line below sticks
  // out 2 units on either side.
  can.moveTo(6, 7.5);
  can.lineTo(7.2, 20);
  can.lineTo(16.8, 20);
  can.lineTo(18, 7.5);
  can.closeSubpath();
  fillBehind(p, can);
  p.drawPath(can);
  p.drawLine(QPointF(4, 7.5), QPointF(20, 7.5));
  p.drawPolyline(QPolygonF({QPointF(9.5, 7.5), QPointF(10, 4.5), QPointF(14, 4.5),
                            QPointF(14.5, 7.5)}));
}

void arrowUpRightSquare(QPainter& p) {
  p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
  p.drawLine(QPointF(9, 15), QPointF(15, 9));
  p.drawPolyline(QPolygonF({QPointF(10.5, 9), QPointF(15, 9), QPointF(15, 13.5)}));
}

// An apple with its leaf, filled in the line colour.
void appleLogo(QPainter& p) {
  QPainterPath fruit(QPointF(12, 8.5));
  fruit.cubicTo(QPointF(15, 6.5), QPointF(20, 7.5), QPointF(19.5, 13));
  fruit.cubicTo(QPointF(19, 18), QPointF(16, 21.5), QPointF(14, 21));
  fruit.cubicTo(QPointF(13, 20.7), QPointF(11, 20.7), QPointF(10, 21));
  fruit.cubicTo(QPointF(8, 21.5), QPointF(5, 18), QPointF(4.5, 13));
  fruit.cubicTo(QPointF(4, 7.5), QPointF(9, 6.5), QPointF(12, 8.5));
  QPainterPath leaf(QPointF(12.2, 6.8));
  leaf.cubicTo(QPointF(12, 4.5), QPointF(13.5, 2.8), QPointF(15.8, 2.5));
  leaf.cubicTo(QPointF(16, 4.8), QPointF(14.5, 6.5), QPointF(12.2, 6.8));
  // Filled without an outline: fruit and leaf are only about 1.7 units apart, and a stroke around
  // both would close that gap.
  p.fillPath(fruit, p.pen().color());
  p.fillPath(leaf, p.pen().color());
}

void shippingBox(QPainter& p) {
  p.drawPolygon(QPolygonF({QPointF(3.5, 8), QPointF(12, 4), QPointF(20.5, 8), QPointF(20.5, 17),
                           QPointF(12, 21), QPointF(3.5, 17)}));
  p.drawPolyline(QPolygonF({QPointF(3.5, 8), QPointF(12, 12), QPointF(20.5, 8)}));
  p.drawLine(QPointF(12, 12), QPointF(12, 21));
  // The tape joins the middles of two opposite lid edges: (7.75, 6) is halfway between (3.5, 8)
  // and (12, 4).
  p.drawLine(QPointF(7.75, 6), QPointF(16.25, 10));
}

void magnifyingGlass(QPainter& p) {
  p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
  // On the diagonal the lens ends at about 10.5 + 6.5 * 0.707 = 15.1, so a handle that starts at
  // 15.3 touches its line.
  p.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
}

void arrowCounterclockwise(QPainter& p) {
  // A negative span runs clockwise. From 150 degrees it sweeps 300 and stops at 210, which leaves
  // a gap of 60 degrees around nine o'clock.
  p.drawArc(QRectF(4, 4, 16, 16), 150 * 16, -300 * 16);
  p.drawPolyline(QPolygonF({QPointF(4, 5.5), QPointF(5.1, 9.8), QPointF(9.4, 8.8)}));
}

void arrowRight(QPainter& p) {
  p.drawLine(QPointF(4, 12), QPointF(20, 12));
  p.drawPolyline(QPolygonF({QPointF(13.5, 5.5), QPointF(20, 12), QPointF(13.5, 18.5)}));
}

// A square behind a filled one, with an arrow coming down into the front square: take it in.
void squareWithArrowOnSquareFilled(QPainter& p) {
  // Only the part of the rear square that the front one leaves free, as an open line; nothing is
  // painted opaque here that could hide the rest.
  p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3), QPointF(21, 3), QPointF(21, 15),
                            QPointF(18, 15)}));
  QPainterPath front;
  front.addRoundedRect(QRectF(3, 9, 15, 12.5), 2, 2);
  fillBehind(p, front);
  p.drawPath(front);
  p.drawLine(QPointF(10.5, 5), QPointF(10.5, 17));
  p.drawPolyline(QPolygonF({QPointF(7, 13.5), QPointF(10.5, 17), QPointF(14, 13.5)}));
}

// An open hand with the trace of a stroke beside it: move or turn what is shown.
void handDraw(QPainter& p) {
  QPainterPath hand;
  hand.moveTo(9.5, 12);
  // Four fingers, each up its left side, round its tip and down to where the next one starts.
  constexpr std::array<std::pair<qreal, qreal>, 4> fingers{
      {{9.5, 4}, {12, 2.5}, {14.5, 3.5}, {17, 6}}};
  // Each pair is a finger's left side and the top of its tip. The first, {9.5, 4}, goes up to
  // (9.5, 5.5), over a half ellipse to (12, 5.5) and down to (12, 11), where the next finger's
  // left side begins. Each left side must therefore lie 2.5 after the one before.
  for (std::size_t i = 0; i < fingers.size(); ++i) {
    const auto [left, tip] = fingers[i];
    hand.lineTo(left, tip + 1.5);
    hand.arcTo(QRectF(left, tip, 2.5, 3), 180, -180);
    // The last finger goes down to 15 and not to 11, as its right side runs on into the edge of
    // the hand.
    hand.lineTo(left + 2.5, i + 1 < fingers.size() ? 11 : 15);
  }
  // From (19.5, 15) the line goes round the heel of the hand and the thumb and ends at (9.5,
  // 14.5), below its start at (9.5, 12). The path is left open there.
  hand.cubicTo(19.5, 19, 17, 21.5, 13.5, 21.5);
  hand.cubicTo(10.5, 21.5, 9, 20, 7.5, 17.5);
  hand.lineTo(5, 13.5);
  hand.cubicTo(4.3, 12.3, 5.7, 11, 6.8, 12);
  hand.lineTo(9.5, 14.5);
  p.drawPath(hand);
  p.drawArc(QRectF(1.5, 1.5, 7, 7), 100 * 16, 110 * 16);
}

// A double-headed vertical arrow: a height.
void arrowUpAndDown(QPainter& p) {
  p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
  p.drawPolyline(QPolygonF({QPointF(8, 7.5), QPointF(12, 3.5), QPointF(16, 7.5)}));
  p.drawPolyline(QPolygonF({QPointF(8, 16.5), QPointF(12, 20.5), QPointF(16, 16.5)}));
}

QPainterPath leafShape() {
  // Two curves between the base at (5, 19) and the tip at (20, 4). The plain and the filled leaf
  // both use this shape.
  QPainterPath leaf(QPointF(5, 19));
  leaf.cubicTo(QPointF(3, 10), QPointF(10, 4), QPointF(20, 4));
  leaf.cubicTo(QPointF(20, 14), QPointF(14, 20), QPointF(5, 19));
  leaf.closeSubpath();
  return leaf;
}

void leafOutline(QPainter& p) {
  p.drawPath(leafShape());
  // The vein lies on the straight line from base to tip and starts one unit outside the base,
  // which gives the leaf a stalk.
  p.drawLine(QPointF(4, 20), QPointF(14, 10));
}

void leafFilled(QPainter& p) {
  fillBehind(p, leafShape());
  leafOutline(p);
}

void minusCircle(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.drawLine(QPointF(8, 12), QPointF(16, 12));
}

void questionmarkCircle(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  QPainterPath hook(QPointF(9.5, 9.5));
  hook.cubicTo(QPointF(9.5, 6.5), QPointF(14.5, 6.5), QPointF(14.5, 9.5));
  hook.cubicTo(QPointF(14.5, 11.5), QPointF(12, 11.5), QPointF(12, 14));
  p.drawPath(hook);
  p.drawPoint(QPointF(12, 17));
}

// Three racked units with their lights.
void serverRack(QPainter& p) {
  // The units are 5 high and follow each other every 6; the light sits at half height, 3 from the
  // left edge.
  for (const qreal top : {3.5, 9.5, 15.5}) {
    p.drawRoundedRect(QRectF(4, top, 16, 5), 1.5, 1.5);
    p.drawPoint(QPointF(7, top + 2.5));
  }
}

void curlyBracesSquare(QPainter& p) {
  p.drawRoundedRect(QRectF(3, 3, 18, 18), 3.5, 3.5);
  QPainterPath left(QPointF(10.5, 7));
  left.cubicTo(QPointF(8.5, 7), QPointF(9.5, 11.5), QPointF(7.5, 12));
  left.cubicTo(QPointF(9.5, 12.5), QPointF(8.5, 17), QPointF(10.5, 17));
  // The left brace mirrored about x = 12: 10.5 becomes 13.5 and 7.5 becomes 16.5.
  QPainterPath right(QPointF(13.5, 7));
  right.cubicTo(QPointF(15.5, 7), QPointF(14.5, 11.5), QPointF(16.5, 12));
  right.cubicTo(QPointF(14.5, 12.5), QPointF(15.5, 17), QPointF(13.5, 17));
  p.drawPath(left);
  p.drawPath(right);
}

// Cards stacked behind one another with a spark on the front one.
void sparklesRectangleStack(QPainter& p) {
  // The cards behind show only as their top edges, shorter the farther back they are: 12, then 15,
  // then the front card's 18.
  p.drawLine(QPointF(6, 4), QPointF(18, 4));
  p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
  p.drawRoundedRect(QRectF(3, 10, 18, 11), 2.5, 2.5);
  star(p, QPointF(12, 15.5), 2.8);
}

// Three stacked layers, the top one or the lowest one drawn filled.
void layers(QPainter& p, bool topFilled) {
  QPainterPath top;
  top.addPolygon(rhombus(7));
  // addPolygon leaves the shape open, and without this the outline would lack the side back to its
  // first corner. Filling alone would not need it.
  top.closeSubpath();
  QPainterPath bottom;
  bottom.addPolygon(rhombus(17));
  bottom.closeSubpath();
  fillBehind(p, topFilled ? top : bottom);
  p.drawPath(top);
  // The middle layer shows only its front edges, the lower half of rhombus(12).
  p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 16), QPointF(21, 12)}));
  p.drawPath(bottom);
}

void layersTopFilled(QPainter& p) { layers(p, true); }
void layersBottomFilled(QPainter& p) { layers(p, false); }

// Three blocks in a row, filled.
void rectanglesGroupFilled(QPainter& p) {
  // Blocks 5 wide at every 7 units leave gaps of 2 and end at 21.5.
  for (const qreal left : {2.5, 9.5, 16.5}) {
    QPainterPath block;
    block.addRoundedRect(QRectF(left, 8, 5, 8), 1.2, 1.2);
    fillBehind(p, block);
    p.drawPath(block);
  }
}

// Three sliders with their knobs at different places.
void slidersHorizontal(QPainter& p) {
  const std::array<std::pair<qreal, qreal>, 3> rows{{{6, 15}, {12, 8}, {18, 12}}};
  for (const auto& [y, knob] : rows) {
    // The line stops at the knob's rim on both sides, because the knob is not filled and a line
    // running through would show inside it. Row {6, 15} is drawn from 3 to 12.8 and from 17.2 to
    // 21.
    p.drawLine(QPointF(3, y), QPointF(knob - 2.2, y));
    p.drawLine(QPointF(knob + 2.2, y), QPointF(21, y));
    p.drawEllipse(QPointF(knob, y), 2.2, 2.2);
  }
}

// An upright arch from `bottom` up to `shoulder` on both sides, rounded over towards `peak`: a
// bag's handle, a lock's shackle.
QPainterPath arch(qreal left, qreal right, qreal bottom, qreal shoulder, qreal peak) {
  // Both control points lie at `peak`, so the curve covers only three quarters of the way there:
  // shoulder 7 and peak 2.5 put the top at 7 - 0.75 * 4.5 = 3.625. The path stays open at the
  // bottom.
  QPainterPath path(QPointF(left, bottom));
  path.lineTo(left, shoulder);
  path.cubicTo(QPointF(left, peak), QPointF(right, peak), QPointF(right, shoulder));
  path.lineTo(right, bottom);
  return path;
}

// A shopping bag with its handle.
void bag(QPainter& p) {
  p.drawRoundedRect(QRectF(4, 8, 16, 13), 2.5, 2.5);
  // The handle's ends reach down to 10.5, past the bag's upper edge at 8, so they seem to be fixed
  // to its front.
  p.drawPath(arch(8.5, 15.5, 10.5, 7, 2.5));
}

void sparkles(QPainter& p) {
  star(p, QPointF(10, 13), 6);
  star(p, QPointF(18.5, 5.5), 2.5);
  star(p, QPointF(18.5, 18.5), 2);
}

void clock(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.drawPolyline(QPolygonF({QPointF(12, 6.5), QPointF(12, 12), QPointF(16, 14)}));
}

// The world screens' symbols.

void arrowUp(QPainter& p) {
  p.drawLine(QPointF(12, 20), QPointF(12, 4));
  p.drawPolyline(QPolygonF({QPointF(5.5, 10.5), QPointF(12, 4), QPointF(18.5, 10.5)}));
}

void arrowDown(QPainter& p) {
  // arrowUp mirrored about y = 12, so 20 becomes 4 and 10.5 becomes 13.5.
  p.drawLine(QPointF(12, 4), QPointF(12, 20));
  p.drawPolyline(QPolygonF({QPointF(5.5, 13.5), QPointF(12, 20), QPointF(18.5, 13.5)}));
}

void arrowLeft(QPainter& p) {
  // arrowRight mirrored about x = 12.
  p.drawLine(QPointF(20, 12), QPointF(4, 12));
  p.drawPolyline(QPolygonF({QPointF(10.5, 5.5), QPointF(4, 12), QPointF(10.5, 18.5)}));
}

// An arrow up to a bar (up one step) and down to one.
void arrowUpToLine(QPainter& p) {
  p.drawLine(QPointF(6, 4.5), QPointF(18, 4.5));
  p.drawLine(QPointF(12, 20), QPointF(12, 9));
  p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 9), QPointF(17, 14)}));
}

void arrowDownToLine(QPainter& p) {
  // arrowUpToLine mirrored from top to bottom: the bar moves from 4.5 to 19.5 and the arrow's tip
  // from 9 to 15.
  p.drawLine(QPointF(6, 19.5), QPointF(18, 19.5));
  p.drawLine(QPointF(12, 4), QPointF(12, 15));
  p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
}

// A quarter turn to the right over a square: turn the model.
void rotateRight(QPainter& p) {
  p.drawRoundedRect(QRectF(4, 11, 9, 9), 1.5, 1.5);
  QPainterPath turn(QPointF(8.5, 7.5));
  turn.cubicTo(QPointF(12.5, 4), QPointF(18.5, 5), QPointF(19.5, 11));
  p.drawPath(turn);
  p.drawPolyline(QPolygonF({QPointF(16.5, 9.5), QPointF(19.5, 12.5), QPointF(22, 9)}));
}

// Two arrows chasing each other round: a refresh that is under way.
void arrowsCircling(QPainter& p) {
  // The arcs run from 20 to 160 and from 200 to 340 degrees, so gaps of 40 degrees remain on the
  // left and on the right.
  p.drawArc(QRectF(4, 4, 16, 16), 20 * 16, 140 * 16);
  p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, 140 * 16);
  p.drawPolyline(QPolygonF({QPointF(4.6, 6.8), QPointF(5.4, 10.6), QPointF(9, 9.4)}));
  // The first arrowhead after half a turn about the centre: each point (x, y) becomes (24 - x, 24
  // - y).
  p.drawPolyline(QPolygonF({QPointF(19.4, 17.2), QPointF(18.6, 13.4), QPointF(15, 14.6)}));
}

void arrowClockwise(QPainter& p) {
  // arrowCounterclockwise mirrored: the arc goes from 30 to 330 degrees, with its gap around three
  // o'clock, and the arrowhead's points swap sides.
  p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
  p.drawPolyline(QPolygonF({QPointF(20, 5.5), QPointF(18.9, 9.8), QPointF(14.6, 8.8)}));
}

// Two arrows pointing apart along the diagonal: show more area.
void arrowsApart(QPainter& p) {
  p.drawLine(QPointF(4, 4), QPointF(10, 10));
  p.drawPolyline(QPolygonF({QPointF(4, 9.5), QPointF(4, 4), QPointF(9.5, 4)}));
  p.drawLine(QPointF(20, 20), QPointF(14, 14));
  p.drawPolyline(QPolygonF({QPointF(20, 14.5), QPointF(20, 20), QPointF(14.5, 20)}));
}

// A drive with a plus beside it: write into the world.
void driveWithPlus(QPainter& p) {
  p.drawRoundedRect(QRectF(2.5, 11, 15, 8), 2, 2);
  p.drawPoint(QPointF(14, 15));
  p.drawLine(QPointF(5.5, 15), QPointF(9.5, 15));
  p.drawLine(QPointF(18.5, 3.5), QPointF(18.5, 9.5));
  p.drawLine(QPointF(15.5, 6.5), QPointF(21.5, 6.5));
}

void infoCircle(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
  p.drawPoint(QPointF(12, 7.8));
}

void squareDashed(QPainter& p) {
  QPen pen = p.pen();
  // Counted in pen widths, so dash and gap are each 3.74 units long at a width of 1.7.
  pen.setDashPattern({2.2, 2.2});
  // Round caps would lengthen each dash by half the pen at both ends and shrink the gaps from 3.74
  // to 2.04 units.
  pen.setCapStyle(Qt::FlatCap);
  p.save();
  p.setPen(pen);
  p.drawRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
  p.restore();
}

// Three stacked plates falling to the lower right: worlds to choose from.
void stackDownRight(QPainter& p) {
  p.drawRoundedRect(QRectF(3, 3, 11, 11), 2, 2);
  // Of the two plates behind, only the right and lower edges are drawn; the right edges lie at 14,
  // 17 and 20.5 from front to back.
  p.drawPolyline(QPolygonF({QPointF(17, 7), QPointF(17, 17), QPointF(7, 17)}));
  p.drawPolyline(QPolygonF({QPointF(20.5, 10.5), QPointF(20.5, 20.5), QPointF(10.5, 20.5)}));
}

void minusSquareFilled(QPainter& p) {
  QPainterPath square;
  square.addRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
  fillBehind(p, square);
  p.drawPath(square);
  p.drawLine(QPointF(8, 12), QPointF(16, 12));
}

// A temple front: support columns.
void buildingColumns(QPainter& p) {
  p.drawPolygon(QPolygonF({QPointF(3, 8.5), QPointF(12, 3.5), QPointF(21, 8.5)}));
  for (const qreal x : {6.5, 12.0, 17.5}) p.drawLine(QPointF(x, 11), QPointF(x, 17.5));
  p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
}

// An arrow that turns back to the left: undo.
void arrowUturnBackward(QPainter& p) {
  QPainterPath turn(QPointF(5, 9.5));
  turn.lineTo(QPointF(14, 9.5));
  // With both control points at x = 21 the bend reaches 14 + 0.75 * 7 = 19.25.
  turn.cubicTo(QPointF(21, 9.5), QPointF(21, 19.5), QPointF(14, 19.5));
  turn.lineTo(QPointF(9, 19.5));
  p.drawPath(turn);
  p.drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(5, 9.5), QPointF(9, 13.5)}));
}

void arrowUturnBackwardCircleFilled(QPainter& p) {
  fillBehind(p, disk());
  p.drawPath(disk());
  // The turn of arrowUturnBackward made smaller with its own coordinates, so that it fits inside
  // disk().
  QPainterPath turn(QPointF(8, 10));
  turn.lineTo(QPointF(13.5, 10));
  turn.cubicTo(QPointF(17.5, 10), QPointF(17.5, 16), QPointF(13.5, 16));
  turn.lineTo(QPointF(10.5, 16));
  p.drawPath(turn);
  p.drawPolyline(QPolygonF({QPointF(10.5, 7.5), QPointF(8, 10), QPointF(10.5, 12.5)}));
}

void chevronDown(QPainter& p) {
  // chevronUp mirrored from top to bottom: 15 becomes 9 and 7.5 becomes 16.5.
  p.drawPolyline(QPolygonF({QPointF(4.5, 9), QPointF(12, 16.5), QPointF(19.5, 9)}));
}

// A clock with a question mark at its lower right: nothing recorded yet.
void clockWithQuestion(QPainter& p) {
  // The clock's ring comes in two pieces to leave room for the question mark: from 0 to 270
  // degrees here, then a short one from 345 back to 325. The open part lies at the lower right.
  p.drawArc(QRectF(2.5, 2.5, 16, 16), 0, 270 * 16);
  p.drawArc(QRectF(2.5, 2.5, 16, 16), 345 * 16, -20 * 16);
  p.drawPolyline(QPolygonF({QPointF(10.5, 6.5), QPointF(10.5, 10.5), QPointF(13.5, 12)}));
  QPainterPath hook(QPointF(15.5, 15));
  hook.cubicTo(QPointF(15.5, 12.5), QPointF(20.5, 12.5), QPointF(20.5, 15));
  hook.cubicTo(QPointF(20.5, 16.8), QPointF(18, 16.8), QPointF(18, 18.8));
  p.drawPath(hook);
  p.drawPoint(QPointF(18, 21.5));
}

// The marketplace's symbols: a heart, a plus, the filter lines in a circle, a shield, a tag, the
// sort arrows, a broken connection and a clockwise arrow.
QPainterPath heartShape() {
  // The right half mirrors the left one about x = 12, control points included: (4, 14.5) answers
  // to (20, 14.5). The path ends at its start, the lower tip.
  QPainterPath heart(QPointF(12, 20));
  heart.cubicTo(QPointF(4, 14.5), QPointF(2.5, 10.5), QPointF(3.5, 7.5));
  heart.cubicTo(QPointF(4.8, 3.8), QPointF(10, 3.5), QPointF(12, 7.5));
  heart.cubicTo(QPointF(14, 3.5), QPointF(19.2, 3.8), QPointF(20.5, 7.5));
  heart.cubicTo(QPointF(21.5, 10.5), QPointF(20, 14.5), QPointF(12, 20));
  return heart;
}

void heart(QPainter& p) { p.drawPath(heartShape()); }

void heartFilled(QPainter& p) {
  // The heart is filled with the full colour, not with the tint that most other filled symbols
  // get.
  p.fillPath(heartShape(), p.pen().color());
  p.drawPath(heartShape());
}

void plus(QPainter& p) {
  p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
  p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
}

void filterLines(QPainter& p) {
  // Each line is 3.6 shorter than the one above it, 10, 6.4 and 2.8, and all are centred on x =
  // 12. Only the two filter circles use this; it has no name in the table.
  p.drawLine(QPointF(7, 9), QPointF(17, 9));
  p.drawLine(QPointF(8.8, 12.2), QPointF(15.2, 12.2));
  p.drawLine(QPointF(10.6, 15.4), QPointF(13.4, 15.4));
}

void filterCircle(QPainter& p) {
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
  filterLines(p);
}

void filterCircleFilled(QPainter& p) {
  fillBehind(p, disk());
  p.drawPath(disk());
  filterLines(p);
}

QPainterPath shieldShape() {
  QPainterPath shield(QPointF(12, 2.8));
  shield.lineTo(19.5, 5.8);
  shield.cubicTo(QPointF(19.5, 13), QPointF(17, 18), QPointF(12, 21));
  shield.cubicTo(QPointF(7, 18), QPointF(4.5, 13), QPointF(4.5, 5.8));
  // Draws the last side, from (4.5, 5.8) back up to the tip at (12, 2.8). Four symbols build on
  // this outline.
  shield.closeSubpath();
  return shield;
}

void shield(QPainter& p) { p.drawPath(shieldShape()); }

void shieldHalfFilled(QPainter& p) {
  QPainterPath left;
  // The rectangle is the left half of the box, so the intersection keeps just the part of the
  // shield left of x = 12.
  left.addRect(QRectF(0, 0, 12, 24));
  p.fillPath(shieldShape().intersected(left), p.pen().color());
  p.drawPath(shieldShape());
}

void checkmarkShield(QPainter& p) {
  p.drawPath(shieldShape());
  p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
}

void tag(QPainter& p) {
  p.drawPolygon(QPolygonF({QPointF(3.5, 3.5), QPointF(11.5, 3.5), QPointF(20.5, 12.5),
                           QPointF(12.5, 20.5), QPointF(3.5, 11.5)}));
  p.drawEllipse(QPointF(8, 8), 1.4, 1.4);
}

void arrowUpArrowDown(QPainter& p) {
  p.drawLine(QPointF(8, 4), QPointF(8, 19));
  p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(8, 4), QPointF(11.5, 7.5)}));
  // The second arrow is the first after half a turn about the centre: (8, 4) becomes (16, 20).
  p.drawLine(QPointF(16, 5), QPointF(16, 20));
  p.drawPolyline(QPolygonF({QPointF(12.5, 16.5), QPointF(16, 20), QPointF(19.5, 16.5)}));
}

void wifiExclamation(QPainter& p) {
  QPainterPath outer;
  // QPainterPath takes whole degrees, not the sixteenths of drawArc. Without the move onto the
  // arc's start, arcTo would first draw a line there from the origin. The 100 degrees from 40 to
  // 140 centre the arc on twelve o'clock.
  outer.arcMoveTo(QRectF(2, 4, 20, 20), 40);
  outer.arcTo(QRectF(2, 4, 20, 20), 40, 100);
  p.drawPath(outer);
  QPainterPath inner;
  inner.arcMoveTo(QRectF(6.5, 8.5, 11, 11), 45);
  inner.arcTo(QRectF(6.5, 8.5, 11, 11), 45, 90);
  p.drawPath(inner);
  p.drawLine(QPointF(19.5, 13), QPointF(19.5, 17.5));
  p.drawPoint(QPointF(19.5, 20.5));
  p.drawPoint(QPointF(12, 19));
}

void ellipsis(QPainter& p) {
  // The pen reaches 0.85 inwards from a radius of 0.9, so the dots look solid without a brush and
  // measure 3.5 across.
  for (const qreal x : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(x, 12), 0.9, 0.9);
}

void shareUp(QPainter& p) {
  // The box is open at the top between 8.5 and 15.5, where the arrow passes out of it.
  p.drawPolyline(QPolygonF({QPointF(8.5, 10), QPointF(5.5, 10), QPointF(5.5, 21), QPointF(18.5, 21),
                            QPointF(18.5, 10), QPointF(15.5, 10)}));
  p.drawLine(QPointF(12, 3), QPointF(12, 15));
  p.drawPolyline(QPolygonF({QPointF(8.5, 6.5), QPointF(12, 3), QPointF(15.5, 6.5)}));
}

void arrowDownCircle(QPainter& p) {
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
  p.drawLine(QPointF(12, 7), QPointF(12, 17));
  p.drawPolyline(QPolygonF({QPointF(8, 13), QPointF(12, 17), QPointF(16, 13)}));
}

// The statistics dashboard's symbols: filled flags, people, a lightning bolt, a calendar, a drive,
// a full tray, a page under a magnifier, a crossed-out eye, locks and a timer.
QPainterPath flagCloth() {
  QPainterPath cloth(QPointF(5, 4));
  cloth.cubicTo(QPointF(9, 2), QPointF(13, 7), QPointF(19, 4.5));
  cloth.lineTo(QPointF(19, 13));
  cloth.cubicTo(QPointF(13, 15.5), QPointF(9, 10.5), QPointF(5, 12.5));
  // Closed along the pole, unlike the cloth that flag() strokes.
  cloth.closeSubpath();
  return cloth;
}

void flagFilled(QPainter& p) {
  fillBehind(p, flagCloth());
  flag(p);
}

void flagSlashFilled(QPainter& p) {
  // The slash goes over the tint and the flag; flagSlash uses the same one.
  flagFilled(p);
  p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void peopleFilled(QPainter& p) {
  QPainterPath heads;
  // Only the heads are tinted. Their centres repeat those of the person() calls below, and the
  // radii follow the scales: 3.2 * 1.0, and 3.2 * 0.8 = 2.56, taken as 2.6.
  heads.addEllipse(QPointF(9, 7.5), 3.2, 3.2);
  heads.addEllipse(QPointF(16.5, 6.5), 2.6, 2.6);
  fillBehind(p, heads);
  person(p, QPointF(9, 7.5), 1.0);
  person(p, QPointF(16.5, 6.5), 0.8);
}

void personWithPlus(QPainter& p) {
  person(p, QPointF(9.5, 7.5), 1.0);
  p.drawLine(QPointF(19, 9), QPointF(19, 15));
  p.drawLine(QPointF(16, 12), QPointF(22, 12));
}

void boltFilled(QPainter& p) {
  // Half a turn about (12, 12) maps the bolt onto itself: (13.5, 2.5) goes to (10.5, 21.5). The
  // lambda lets the finished path be const.
  const QPainterPath bolt = [] {
    QPainterPath path(QPointF(13.5, 2.5));
    path.lineTo(5.5, 13.5);
    path.lineTo(11.5, 13.5);
    path.lineTo(10.5, 21.5);
    path.lineTo(18.5, 10.5);
    path.lineTo(12.5, 10.5);
    path.closeSubpath();
    return path;
  }();
  fillBehind(p, bolt);
  p.drawPath(bolt);
}

void calendarWithPlus(QPainter& p) {
  // The sheet ends at (16, 17), which leaves the lower right corner free for the plus.
  p.drawRoundedRect(QRectF(2.5, 4.5, 13.5, 12.5), 2, 2);
  p.drawLine(QPointF(2.5, 8.5), QPointF(16, 8.5));
  p.drawLine(QPointF(6, 2.5), QPointF(6, 5.5));
  p.drawLine(QPointF(12.5, 2.5), QPointF(12.5, 5.5));
  p.drawLine(QPointF(19.5, 16), QPointF(19.5, 22));
  p.drawLine(QPointF(16.5, 19), QPointF(22.5, 19));
}

void driveFilled(QPainter& p) {
  QPainterPath body;
  body.addRoundedRect(QRectF(2.5, 8, 19, 9), 2.5, 2.5);
  fillBehind(p, body);
  p.drawPath(body);
  p.drawPoint(QPointF(17.5, 12.5));
  p.drawLine(QPointF(5.5, 12.5), QPointF(11, 12.5));
}

void trayFullFilled(QPainter& p) {
  QPainterPath tray;
  // The same tray as in trayWithArrow, but as one closed polygon, since a tint needs a single
  // shape to fill.
  tray.addPolygon(QPolygonF({QPointF(3, 13), QPointF(8.5, 13), QPointF(10, 16), QPointF(14, 16),
                             QPointF(15.5, 13), QPointF(21, 13), QPointF(21, 20.5),
                             QPointF(3, 20.5)}));
  tray.closeSubpath();
  fillBehind(p, tray);
  p.drawPath(tray);
  p.drawLine(QPointF(6, 6), QPointF(18, 6));
  p.drawLine(QPointF(5, 9.5), QPointF(19, 9.5));
}

void documentMagnifier(QPainter& p) {
  // The page's outline stops at (18, 10) and at (11, 21.5), so that no page edge runs through the
  // lens.
  p.drawPolyline(QPolygonF({QPointF(11, 21.5), QPointF(4, 21.5), QPointF(4, 2.5),
                            QPointF(13, 2.5), QPointF(18, 7.5), QPointF(18, 10)}));
  p.drawPolyline(QPolygonF({QPointF(13, 2.5), QPointF(13, 7.5), QPointF(18, 7.5)}));
  p.drawEllipse(QPointF(15, 15), 3.2, 3.2);
  p.drawLine(QPointF(17.4, 17.4), QPointF(21, 21));
}

void eyeSlashFilled(QPainter& p) {
  QPainterPath eye(QPointF(2.5, 12));
  // The control points at y = 5 and 19 bring the lids to 6.75 and 17.25, three quarters of the way
  // from the corners' 12.
  eye.cubicTo(QPointF(7, 5), QPointF(17, 5), QPointF(21.5, 12));
  eye.cubicTo(QPointF(17, 19), QPointF(7, 19), QPointF(2.5, 12));
  fillBehind(p, eye);
  p.drawPath(eye);
  p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
  p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

void lockFilled(QPainter& p) {
  QPainterPath body;
  body.addRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
  fillBehind(p, body);
  p.drawPath(body);
  // The shackle's feet stand on the body's upper edge at 10.5, and its top comes to about 3.5.
  p.drawPath(arch(8, 16, 10.5, 7.5, 2.2));
}

// A head and shoulders, filled.
void personFilled(QPainter& p) {
  QPainterPath figure;
  figure.addEllipse(QPointF(12, 7.5), 4, 4);
  QPainterPath shoulders(QPointF(4, 21));
  shoulders.cubicTo(QPointF(4.5, 14), QPointF(19.5, 14), QPointF(20, 21));
  shoulders.closeSubpath();
  // Both parts are filled as one path. They must not overlap, since a painter path's default
  // odd-even rule leaves a hole where they do; the head ends at 11.5 and the shoulders begin at
  // 15.75.
  figure.addPath(shoulders);
  p.fillPath(figure, p.pen().color());
}

// A sheet of a calendar with its two rings.
void calendar(QPainter& p) {
  p.drawRoundedRect(QRectF(3, 4.5, 18, 16.5), 2.5, 2.5);
  p.drawLine(QPointF(3, 9), QPointF(21, 9));
  p.drawLine(QPointF(8, 2.5), QPointF(8, 6));
  p.drawLine(QPointF(16, 2.5), QPointF(16, 6));
}

void eye(QPainter& p) {
  // The same lids and iris as in eyeSlashFilled, without tint and slash.
  QPainterPath outline(QPointF(2.5, 12));
  outline.cubicTo(QPointF(7, 5), QPointF(17, 5), QPointF(21.5, 12));
  outline.cubicTo(QPointF(17, 19), QPointF(7, 19), QPointF(2.5, 12));
  p.drawPath(outline);
  p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
}

void lockShield(QPainter& p) {
  p.drawPath(shieldShape());
  p.drawRoundedRect(QRectF(9, 11, 6, 5), 1, 1);
  // Bottom and shoulder are both 11, so the straight legs have no length and the shackle is only
  // the curve, with its top at 11 - 0.75 * 3.4 = 8.45.
  p.drawPath(arch(10.3, 13.7, 11, 11, 7.6));
}

void timer(QPainter& p) {
  p.drawEllipse(QPointF(12, 13.5), 8, 8);
  p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
  // The stem ends at 5.5, the top of the dial: centre 13.5 less radius 8.
  p.drawLine(QPointF(12, 2.5), QPointF(12, 5.5));
  p.drawLine(QPointF(12, 13.5), QPointF(15.5, 9.5));
}

// A seal: a rosette of twelve points with a tick inside.
void checkmarkSeal(QPainter& p) {
  QPolygonF rosette;
  // The points are 15 degrees apart and alternate between radius 9.6 and 8: the first is (21.6,
  // 12), the second about (19.73, 14.07). drawPolygon adds the closing side.
  for (int i = 0; i < 24; ++i) {
    const double angle = i * 3.14159265358979 / 12.0;
    const double radius = i % 2 == 0 ? 9.6 : 8.0;
    rosette << QPointF(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
  }
  p.drawPolygon(rosette);
  p.drawPolyline(QPolygonF({QPointF(8.3, 12.2), QPointF(11, 14.8), QPointF(15.8, 9.4)}));
}

// The flag struck through.
void flagSlash(QPainter& p) {
  flag(p);
  p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

// The case actions' symbols: a cross in a circle and in an octagon, a person with a clock beside
// them, and a letter whose arrow splits into two.
void xmarkCircle(QPainter& p) {
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
  p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
  p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

void xmarkOctagon(QPainter& p) {
  QPolygonF octagon;
  for (int corner = 0; corner < 8; ++corner) {
    // The offset of 22.5 degrees puts a flat side at the top; without it a corner would point up.
    // Corner 0 lands at about (21.05, 15.75).
    const double angle = (22.5 + 45.0 * corner) * M_PI / 180.0;
    octagon << QPointF(12 + 9.8 * std::cos(angle), 12 + 9.8 * std::sin(angle));
  }
  p.drawPolygon(octagon);
  p.drawLine(QPointF(8.8, 8.8), QPointF(15.2, 15.2));
  p.drawLine(QPointF(15.2, 8.8), QPointF(8.8, 15.2));
}

void personCircleWithClock(QPainter& p) {
  QPainterPath ring;
  ring.addEllipse(QRectF(2, 2, 17, 17));
  QPainterPath badge;
  badge.addEllipse(QPointF(18, 18), 5.5, 5.5);
  // subtracted works on areas, so this draws the edge of a disc with a bite of radius 5.5 taken
  // out, the bite's curved edge included. The clock of radius 4.3 then sits within the bite.
  p.drawPath(ring.subtracted(badge));
  p.drawEllipse(QPointF(10.5, 8.5), 3, 3);
  QPainterPath shoulders(QPointF(5.4, 16.4));
  shoulders.cubicTo(QPointF(6.5, 13), QPointF(13, 12.6), QPointF(14, 13.4));
  p.drawPath(shoulders);
  p.drawEllipse(QPointF(18, 18), 4.3, 4.3);
  p.drawPolyline(QPolygonF({QPointF(18, 15.6), QPointF(18, 18), QPointF(19.8, 19)}));
}

void envelopeWithBranch(QPainter& p) {
  p.drawRoundedRect(QRectF(2.5, 3.5, 15, 11), 2, 2);
  p.drawPolyline(QPolygonF({QPointF(3, 4.5), QPointF(10, 10), QPointF(17, 4.5)}));
  p.drawPolyline(QPolygonF({QPointF(12.5, 21), QPointF(15.5, 18), QPointF(21, 18)}));
  // The arrow forks at (15.5, 18): one branch runs level to (21, 18), this one climbs to (21,
  // 12.5).
  p.drawLine(QPointF(15.5, 18), QPointF(21, 12.5));
  p.drawPolyline(QPolygonF({QPointF(19, 16), QPointF(21, 18), QPointF(19, 20)}));
  p.drawPolyline(QPolygonF({QPointF(18, 12.5), QPointF(21, 12.5), QPointF(21, 15.5)}));
}

// One table entry. The name is a view, so it must refer to text that lasts as long as the table,
// as the string literals below do.
struct Symbol {
  std::string_view name;
  Painter paint;
};

// The search takes the first match, so a second entry with the same name would never be drawn.
// Several names may share a function: "cube" and "cube.box" both draw cube, and "trash" gets the
// tinted can of "trash.fill". The array counts its own entries, so a new symbol needs only its
// function and a line here.
constexpr std::array symbols{
    Symbol{"square.grid.2x2", gridSquares},
    Symbol{"wand.and.stars", wandAndStars},
    Symbol{"wand.and.sparkles", wandAndStars},
    Symbol{"arrow.up.and.down", arrowUpAndDown},
    Symbol{"bag", bag},
    Symbol{"sparkles", sparkles},
    Symbol{"clock", clock},
    Symbol{"leaf", leafOutline},
    Symbol{"leaf.fill", leafFilled},
    Symbol{"minus.circle", minusCircle},
    Symbol{"questionmark.circle", questionmarkCircle},
    Symbol{"server.rack", serverRack},
    Symbol{"curlybraces.square", curlyBracesSquare},
    Symbol{"sparkles.rectangle.stack", sparklesRectangleStack},
    Symbol{"square.3.layers.3d.top.filled", layersTopFilled},
    Symbol{"square.3.layers.3d.down.right", layersBottomFilled},
    Symbol{"rectangle.3.group.fill", rectanglesGroupFilled},
    Symbol{"slider.horizontal.3", slidersHorizontal},
    Symbol{"square.stack.3d.up", stack3D},
    Symbol{"cube", cube},
    Symbol{"chart.bar.xaxis", barChart},
    Symbol{"flag", flag},
    Symbol{"envelope.badge", envelopeBadge},
    Symbol{"person.2.badge.gearshape", peopleWithGear},
    Symbol{"clock.arrow.circlepath", clockWithArrow},
    Symbol{"gearshape", gearShape},
    Symbol{"xmark", xmark},
    Symbol{"chevron.left", chevronLeft},
    Symbol{"person.crop.circle", personCircle},
    Symbol{"exclamationmark.triangle", warningTriangle},
    Symbol{"checkmark.circle", checkmarkCircle},
    Symbol{"chevron.right", chevronRight},
    Symbol{"person.crop.circle.fill", personCircleFilled},
    Symbol{"cube.box.fill", cubeBoxFilled},
    Symbol{"person.text.rectangle", personTextRectangle},
    Symbol{"paintpalette.fill", paintPaletteFilled},
    Symbol{"paintpalette", paintPalette},
    Symbol{"circle", circle},
    Symbol{"checkmark.circle.fill", checkmarkCircleFilled},
    Symbol{"xmark.circle.fill", xmarkCircleFilled},
    Symbol{"exclamationmark.triangle.fill", warningTriangleFilled},
    Symbol{"chevron.up", chevronUp},
    Symbol{"square.grid.3x3", gridSquares3x3},
    Symbol{"globe", globe},
    Symbol{"rectangle.portrait.and.arrow.right", doorWithArrow},
    Symbol{"arrow.up.right", arrowUpRight},
    Symbol{"shippingbox", shippingBox},
    Symbol{"magnifyingglass", magnifyingGlass},
    Symbol{"arrow.counterclockwise", arrowCounterclockwise},
    Symbol{"arrow.right", arrowRight},
    Symbol{"tray.and.arrow.down", trayWithArrow},
    Symbol{"folder", folder},
    Symbol{"play.fill", playFilled},
    Symbol{"cube.transparent", cubeTransparent},
    Symbol{"doc", document},
    Symbol{"key.fill", keyFilled},
    Symbol{"pencil", pencil},
    Symbol{"envelope", envelope},
    Symbol{"trash.fill", trashFilled},
    Symbol{"arrow.up.right.square", arrowUpRightSquare},
    Symbol{"apple.logo", appleLogo},
    Symbol{"hand.draw", handDraw},
    Symbol{"square.and.arrow.down.on.square.fill", squareWithArrowOnSquareFilled},
    Symbol{"arrow.up", arrowUp},
    Symbol{"arrow.down", arrowDown},
    Symbol{"arrow.left", arrowLeft},
    Symbol{"arrow.up.to.line.compact", arrowUpToLine},
    Symbol{"arrow.down.to.line.compact", arrowDownToLine},
    Symbol{"rotate.right", rotateRight},
    Symbol{"arrow.trianglehead.2.clockwise.rotate.90", arrowsCircling},
    Symbol{"arrow.clockwise", arrowClockwise},
    Symbol{"arrow.up.left.and.arrow.down.right", arrowsApart},
    Symbol{"externaldrive.badge.plus", driveWithPlus},
    Symbol{"info.circle", infoCircle},
    Symbol{"square.dashed", squareDashed},
    Symbol{"square.stack.3d.down.right", stackDownRight},
    Symbol{"minus.square.fill", minusSquareFilled},
    Symbol{"building.columns", buildingColumns},
    Symbol{"arrow.uturn.backward", arrowUturnBackward},
    Symbol{"arrow.uturn.backward.circle.fill", arrowUturnBackwardCircleFilled},
    Symbol{"chevron.down", chevronDown},
    Symbol{"clock.badge.questionmark", clockWithQuestion},
    Symbol{"heart", heart},
    Symbol{"heart.fill", heartFilled},
    Symbol{"plus", plus},
    Symbol{"line.3.horizontal.decrease.circle", filterCircle},
    Symbol{"line.3.horizontal.decrease.circle.fill", filterCircleFilled},
    Symbol{"shield", shield},
    Symbol{"shield.lefthalf.filled", shieldHalfFilled},
    Symbol{"checkmark.shield", checkmarkShield},
    Symbol{"tag", tag},
    Symbol{"arrow.up.arrow.down", arrowUpArrowDown},
    Symbol{"wifi.exclamationmark", wifiExclamation},
    Symbol{"cube.box", cube},
    Symbol{"trash", trashFilled},
    Symbol{"ellipsis", ellipsis},
    Symbol{"square.and.arrow.up", shareUp},
    Symbol{"arrow.down.circle", arrowDownCircle},
    Symbol{"flag.fill", flagFilled},
    Symbol{"flag.slash.fill", flagSlashFilled},
    Symbol{"person.2.fill", peopleFilled},
    Symbol{"person.badge.plus", personWithPlus},
    Symbol{"bolt.fill", boltFilled},
    Symbol{"calendar.badge.plus", calendarWithPlus},
    Symbol{"externaldrive.fill", driveFilled},
    Symbol{"tray.full.fill", trayFullFilled},
    Symbol{"doc.text.magnifyingglass", documentMagnifier},
    Symbol{"eye.slash.fill", eyeSlashFilled},
    Symbol{"lock.fill", lockFilled},
    Symbol{"person.fill", personFilled},
    Symbol{"calendar", calendar},
    Symbol{"eye", eye},
    Symbol{"lock.shield", lockShield},
    Symbol{"timer", timer},
    Symbol{"checkmark.seal", checkmarkSeal},
    Symbol{"flag.slash", flagSlash},
    Symbol{"xmark.circle", xmarkCircle},
    Symbol{"xmark.octagon", xmarkOctagon},
    Symbol{"person.crop.circle.badge.clock", personCircleWithClock},
    Symbol{"envelope.arrow.triangle.branch", envelopeWithBranch},
};

// Built from the table at compile time, so it has the same length and order without being kept up
// by hand.
constexpr std::array<std::string_view, symbols.size()> names = [] {
  std::array<std::string_view, symbols.size()> result{};
  for (std::size_t i = 0; i < symbols.size(); ++i) result[i] = symbols[i].name;
  return result;
}();

}  // namespace

// The span refers to a constant of static storage, so it stays valid for the whole run.
std::span<const std::string_view> symbolNames() { return names; }

// A name that is not in the table paints nothing and gives false, with the painter left as it was.
// The match is exact, including the case of letters.
bool paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color) {
  for (const Symbol& symbol : symbols) {
    if (symbol.name != name) continue;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves first and scales second, so that the offset itself is not scaled. For a rectangle at
    // (10, 10) of 48 by 48, the box's centre (12, 12) lands at 10 + 12 * 2 = 34 on both axes. A
    // rectangle that is not square stretches the symbol.
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    // The width is in box units and grows with the symbol: 1.7 becomes 3.4 pixels at a size of 48.
    QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // The caller's painter may have a brush set, which would fill each closed shape of the line
    // art.
    painter.setBrush(Qt::NoBrush);
    symbol.paint(painter);
    painter.restore();
    return true;
  }
  return false;
}

QIcon symbolIcon(std::string_view name, const QColor& color, int size) {
  QIcon icon;
  // Drawn at twice the size as well, for screens with a device pixel ratio of 2.
  for (const int scale : {1, 2}) {
    // For a size of 16 this makes pixmaps of 16 and 32 pixels.
    QPixmap pixmap(size * scale, size * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // An unknown name gives an empty icon and not a transparent one, so a caller can tell with
    // isNull().
    if (!paintSymbol(painter, QRectF(0, 0, size * scale, size * scale), name, color)) return {};
    painter.end();
    // Set only after painting. With the ratio already in place the painter would count in logical
    // units, and the larger drawing would run out of its pixmap at twice the size.
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}

void paintProductMark(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QLinearGradient gradient = brandGradient(rect.width(), rect.height());
  // The gradient's ends are moved to the corners of the rectangle, so it also fits a mark that is
  // not painted at the origin.
  gradient.setStart(rect.topLeft());
  gradient.setFinalStop(rect.bottomRight());
  painter.setBrush(gradient);
  painter.drawRoundedRect(rect, rect.width() * 0.22, rect.height() * 0.22);
  // The cube gets the inner 68 per cent: 43.52 of 64 pixels.
  const QRectF inner = rect.adjusted(rect.width() * 0.16, rect.height() * 0.16,
                                     -rect.width() * 0.16, -rect.height() * 0.16);
  // The result can be ignored, as "cube" is in the table. The call resets pen and brush for
  // itself, so the gradient does not fill the cube.
  paintSymbol(painter, inner, "cube", Qt::white);
  painter.restore();
}

QIcon productIcon() {
  QIcon icon;
  // Each size is painted anew and not scaled from one picture, so the lines stay sharp.
  for (const int size : {32, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintProductMark(painter, QRectF(0, 0, size, size));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace Tessaria::UI
