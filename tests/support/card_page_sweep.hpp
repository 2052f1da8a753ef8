// Drives a card grid in the scroll area of its page through widths and, at each, the heights
// around the one where the page's vertical bar comes or goes, and checks at every size that the
// page settles (a bounded number of resizes, none left to come) with every card inside the
// page's scrolled content. The window resized is the area itself or a window it fills; shown
// with Qt::WA_DontShowOnScreen, it lays out as on the screen without a window's buffer to fill.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/model_card_view.hpp"

namespace Tessaria::TestingSupport {

// Counts the resizes of the widgets it watches. Past `limit` within one count it swallows them:
// a resize that resizes again without end then stops here instead of taking the whole stack,
// and the count tells.
class ResizeCounter : public QObject {
 public:
  explicit ResizeCounter(int limit) : limit_(limit) {}
  void watch(QWidget& widget) { widget.installEventFilter(this); }
  int count() const { return count_; }
  void restart() { count_ = 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && ++count_ > limit_) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  int limit_;
  int count_ = 0;
};

struct CardPageSweep {
  int firstWidth = 320;
  int lastWidth = 1800;
  int widthStep = 1;
  // Resizes of the area, its viewport, the page and the grid that one new size may take.
  int resizeLimit = 40;
  // Rounds of the event loop after which a page that still resizes has not settled.
  int roundLimit = 12;
};

// Lets the queued work of one size run: rounds of the event loop until one passes with no resize.
inline bool settles(ResizeCounter& counter, int roundLimit) {
  for (int round = 0; round < roundLimit; ++round) {
    const int before = counter.count();
    QApplication::sendPostedEvents();
    if (counter.count() == before) return true;
  }
  return false;
}

// The heights of the area around the page's height at the width with and without the bar.
inline std::vector<int> heightsAroundTheBar(const QScrollArea& area, int width) {
  const QWidget& page = *area.widget();
  const int bar = area.verticalScrollBar()->sizeHint().width();
  std::vector<int> heights;
  for (const int pageWidth : {width, width - bar}) {
    const int height = page.heightForWidth(pageWidth);
    for (const int delta : {-1, 0, 1}) heights.push_back(std::max(height + delta, 120));
  }
  return heights;
}

// A card's rectangle (its fractional edges rounded outwards) lies in `room`.
inline bool within(const QRect& card, const QRect& room) {
  return card.top() >= room.top() && card.bottom() <= room.bottom() + 1 && card.left() >= room.left() &&
         card.right() <= room.right() + 1;
}

// The scroll area the grid's page lies in.
inline QScrollArea* pageAreaOf(QWidget& grid) {
  for (QWidget* ancestor = grid.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(ancestor)) return area;
  }
  return nullptr;
}

// Returns whether every size settled, with a failure for each one that did not (the first few).
inline bool sweepCardPage(QWidget& window, UI::ModelCardView& grid, const CardPageSweep& sweep = {}) {
  QScrollArea* found = pageAreaOf(grid);
  if (found == nullptr) {
    ADD_FAILURE() << "the grid lies in no scroll area";
    return false;
  }
  QScrollArea& area = *found;
  ResizeCounter counter(sweep.resizeLimit);
  counter.watch(area);
  counter.watch(*area.viewport());
  counter.watch(*area.widget());
  counter.watch(grid);
  // The sizes are laid out, not painted: a paint of each would only take the time.
  window.setUpdatesEnabled(false);
  int failures = 0;
  for (int width = sweep.firstWidth; width <= sweep.lastWidth && failures < 5; width += sweep.widthStep) {
    for (const int height : heightsAroundTheBar(area, width)) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      counter.restart();
      window.resize(width, height);
      const bool settled = settles(counter, sweep.roundLimit);
      const int resizes = counter.count();
      const QWidget& page = *area.widget();
      const QScrollBar& bar = *area.verticalScrollBar();
      // Scrolled to its end, the page shows its bottom in the viewport.
      const int reach = area.viewport()->height() + (bar.isVisible() ? bar.maximum() : 0);
      bool inside = true;
      QRect outside;
      for (std::size_t i = 0; i < grid.count() && inside; ++i) {
        const QRect card = grid.cardRect(i);
        const QRect onPage(grid.viewport()->mapTo(&page, card.topLeft()), card.size());
        inside = within(card, grid.viewport()->rect()) && within(onPage, page.rect()) && onPage.bottom() <= reach;
        if (!inside) outside = onPage;
      }
      // The page takes the viewport's width, or its own minimum where that is wider.
      const bool fills = page.width() == std::max(area.viewport()->width(), page.minimumSizeHint().width());
      if (!settled || resizes > sweep.resizeLimit || !inside || !fills) {
        ++failures;
        ADD_FAILURE() << size << ": settled " << settled << ", resizes " << resizes << ", cards inside "
                      << inside << " (not one at " << outside.x() << "," << outside.y() << " " << outside.width()
                      << "x" << outside.height() << "), page " << page.width() << "x" << page.height() << " in a viewport "
                      << area.viewport()->width() << "x" << area.viewport()->height() << ", bar "
                      << bar.isVisible() << " up to " << bar.maximum() << ", grid " << grid.width() << "x"
                      << grid.height() << " for " << grid.heightForWidth(grid.width());
      }
    }
  }
  window.setUpdatesEnabled(true);
  return failures == 0;
}

}  // namespace Tessaria::TestingSupport
