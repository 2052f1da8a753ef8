// The tile that shows one block: its picture (sharp, as pixel art is), else its average colour,
// else a cube symbol, with a warning badge for transparent blocks; the pickers' cards and grids,
// the chips and the setup screens draw it at the size they need. While the picture is still being
// decoded the tile shows the colour (or the cube) in its place.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::UI {

class BlockThumbnailCache;

// What a tile shows of one block.
struct BlockPreviewLook {
  // Null: no picture (yet).
  QImage picture;
  // Opaque average colour; none without an entry or colour.
  std::optional<QColor> color;
  bool transparentBadge = false;
};

// The look of a block from its catalog and the pictures decoded so far (a lookup queues the
// picture when it is not there yet).
BlockPreviewLook blockPreviewLook(std::string_view blockID, const BlockCatalog& catalog,
                                  BlockThumbnailCache& thumbnails);

// Draws the tile into `rect`: the rounded background, the content inset by 6, the badge and the
// hairline border, in the light or dark scheme.
void paintBlockPreview(QPainter& painter, const QRectF& rect, const BlockPreviewLook& look,
                       bool dark);

// The tile as a widget of no fixed size; it repaints when pictures land. Its accessible name is
// the block's display name in the language (or the id).
class BlockPreviewInline : public QWidget {
 public:
  BlockPreviewInline(std::string blockID, const BlockCatalog& catalog,
                     BlockThumbnailCache& thumbnails, std::string_view languageCode,
                     QWidget* parent = nullptr);
  ~BlockPreviewInline() override;
  const std::string& blockID() const { return blockID_; }
  QSize sizeHint() const override { return {64, 64}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string blockID_;
  const BlockCatalog& catalog_;
  BlockThumbnailCache& thumbnails_;
  std::size_t observation_;
};

}  // namespace Tessaria::UI
