#include "platform/ui/icons.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

namespace tessaria {
namespace {

using namespace ui;

// The share of pixels a symbol covers at 48 × 48; 0 for a name the set does not draw.
double coverage(std::string_view name) {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  if (!paintSymbol(painter, QRectF(0, 0, 48, 48), name, Qt::black)) return 0;
  painter.end();
  int covered = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return covered / (48.0 * 48.0);
}

// Every symbol is visible line art inside its box, not a blot; an unknown name draws nothing.
TEST(Icons, EverySymbolDrawsVisibleLineArt) {
  ASSERT_GE(symbolNames().size(), 10u);
  for (const std::string_view name : symbolNames()) {
    const double share = coverage(name);
    EXPECT_GT(share, 0.04) << name;
    EXPECT_LT(share, 0.6) << name;
  }
  EXPECT_EQ(coverage("no.such.symbol"), 0);
}

}  // namespace
}  // namespace tessaria
