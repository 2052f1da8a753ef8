#include "platform/ui/icons.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

using namespace UI;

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
  if (const auto file = TestingSupport::snapshotFile("symbols.png")) {
    // A sheet of every symbol at 48 points, ten to a row, for a person to look at.
    const int count = static_cast<int>(symbolNames().size());
    QImage sheet(10 * 56, (count + 9) / 10 * 56, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < count; ++i) {
      paintSymbol(painter, QRectF(i % 10 * 56 + 4, i / 10 * 56 + 4, 48, 48), symbolNames()[i],
                  Qt::black);
    }
    painter.end();
    sheet.save(QString::fromStdString(file->string()));
  }
  for (const std::string_view name : symbolNames()) {
    const double share = coverage(name);
    EXPECT_GT(share, 0.04) << name;
    EXPECT_LT(share, 0.6) << name;
  }
  EXPECT_EQ(coverage("no.such.symbol"), 0);
}

// The symbols the conversion screens name by hand (the fine-tune tab and cards, the scale
// environment's toggle) are in the set.
TEST(Icons, TheConversionScreensSymbolsAreInTheSet) {
  for (const std::string_view name :
       {"slider.horizontal.3", "wand.and.sparkles", "leaf", "leaf.fill",
        "square.3.layers.3d.top.filled", "square.3.layers.3d.down.right", "rectangle.3.group.fill"}) {
    EXPECT_GT(coverage(name), 0.04) << name;
  }
}

// The symbols of the statistics dashboard's cards, panels and placeholders are in the set.
TEST(Icons, TheStatisticsDashboardsSymbolsAreInTheSet) {
  for (const std::string_view name :
       {"square.and.arrow.up", "arrow.down.circle", "heart.fill", "flag.fill", "person.2.fill",
        "person.badge.plus", "bolt.fill", "trash.fill", "calendar.badge.plus", "externaldrive.fill",
        "shield.lefthalf.filled", "tray.full.fill", "exclamationmark.triangle.fill",
        "doc.text.magnifyingglass", "flag.slash.fill", "eye.slash.fill", "lock.fill", "timer",
        "lock.shield", "chart.bar.xaxis", "arrow.clockwise"}) {
    EXPECT_GT(coverage(name), 0.04) << name;
  }
}

}  // namespace
}  // namespace Tessaria
