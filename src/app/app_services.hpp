// The services of one run that runApplication makes before the window and hands down to it and,
// through it, to the views: none of them is made again further down, and all outlive the window.
#pragma once

namespace tessaria {

namespace ui {
class BlockThumbnailCache;
}

struct AppServices {
  // The block pictures every picker and chip of the window draws.
  ui::BlockThumbnailCache& thumbnails;
};

}  // namespace tessaria
