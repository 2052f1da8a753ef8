/*
 * Works out what a block's tile shows and paints it. The look is gathered first from the catalog
 * and the picture cache, and the painting then needs neither. The widget does both at each paint:
 * asking for a missing picture queues it, and the cache's notice of a landed picture triggers the
 * repaint that shows it.
 */
#include "catalog/views/block_preview.hpp"

#include <QPainterPath>

#include "catalog/block_catalog.hpp"
#include "catalog/block_names.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

BlockPreviewLook blockPreviewLook(std::string_view blockID, const BlockCatalog& catalog,
                                  BlockThumbnailCache& thumbnails) {
  BlockPreviewLook look;
  // No value means not decoded yet, a null image means there is none; both leave the picture null,
  // and the tile falls back to colour or cube.
  if (std::optional<QImage> picture = thumbnails.picture(blockID)) look.picture = *picture;
  if (const BlockCatalogEntry* entry = catalog.entry(blockID); entry && entry->avgColor) {
    // QColor turns invalid when a channel lies outside 0 to 255, so 300 becomes 255 and -4 becomes
    // 0.
    const auto channel = [](std::int64_t value) {
      return static_cast<int>(std::clamp<std::int64_t>(value, 0, 255));
    };
    look.color = QColor(channel(entry->avgColor->r), channel(entry->avgColor->g),
                        channel(entry->avgColor->b));
  }
  look.transparentBadge = catalog.isTransparent(blockID);
  return look;
}

void paintBlockPreview(QPainter& painter, const QRectF& rect, const BlockPreviewLook& look,
                       bool dark) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(rect, 10, 10);
  painter.fillPath(tile, dark ? QColor::fromRgbF(1, 1, 1, 0.045F)
                              : QColor::fromRgbF(0, 0, 0, 0.035F));
  const QRectF content = rect.adjusted(6, 6, -6, -6);
  if (!look.picture.isNull() && content.width() > 0 && content.height() > 0) {
    // Fitted, ratio kept, and without smoothing: pixel art stays sharp.
    QSizeF size = look.picture.size();
    // In a tile of 64 the content is 52 wide, so a picture of 16 × 32 is drawn at 26 × 52,
    // centred.
    size.scale(content.size(), Qt::KeepAspectRatio);
    const QRectF target(content.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, look.picture);
  } else if (look.color) {
    QPainterPath swatch;
    swatch.addRoundedRect(content, 8, 8);
    painter.fillPath(swatch, *look.color);
  } else {
    // At most 22, less in small tiles: a tile of 20 leaves 8 for the cube.
    const qreal side = std::min<qreal>(22, std::min(content.width(), content.height()));
    paintSymbol(painter, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                "cube", uiColors(dark).secondaryText);
  }
  if (look.transparentBadge) {
    const QRectF badge(rect.left() + 4, rect.bottom() - 4 - 12, 12, 12);
    // The shadow, one unit lower, comes first so that the yellow triangle covers all but its lower
    // rim.
    paintSymbol(painter, badge.translated(0, 1), "exclamationmark.triangle.fill",
                QColor::fromRgbF(0, 0, 0, 0.45F));
    paintSymbol(painter, badge, "exclamationmark.triangle.fill", QColor(255, 204, 0));
  }
  // An edge that shows on the background whatever the block's colour: a black block on the dark
  // window, a white one on the light window.
  painter.setPen(QPen(uiColors(dark).controlEdge, 1));
  // Without this a brush set by the caller would fill the rectangle and cover the tile.
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so half a unit inward keeps the whole line inside the tile.
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.restore();
}

BlockPreviewInline::BlockPreviewInline(std::string blockID, const BlockCatalog& catalog,
                                       BlockThumbnailCache& thumbnails,
                                       std::string_view languageCode, QWidget* parent)
    : QWidget(parent), blockID_(std::move(blockID)), catalog_(catalog), thumbnails_(thumbnails) {
  setAccessibleName(QString::fromStdString(
      blockDisplayName(blockID_, languageCode, catalog.germanNames()).value_or(blockID_)));
  observation_ = thumbnails_.observe([this] { update(); });
}

// The callback holds this widget, so it must be gone before the widget is; the cache has to
// outlive both.
BlockPreviewInline::~BlockPreviewInline() { thumbnails_.removeObserver(observation_); }

void BlockPreviewInline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBlockPreview(painter, QRectF(rect()), blockPreviewLook(blockID_, catalog_, thumbnails_),
                    isDarkPalette(palette()));
}

}  // namespace Tessaria::UI
