// Drives the scroll area of a page through widths and, at each, the heights around the one where
// the page's vertical bar comes or goes, and checks at every size that the page settles (a
// bounded number of resizes, none left to come) and fills the area's width; a card grid's sweep
// checks too that every card lies inside the page's scrolled content. The window resized is the
// area itself or a window it fills; shown with Qt::WA_DontShowOnScreen, it lays out as on the
// screen without a window's buffer to fill.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <sstream>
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

struct PageSweep {
  int firstWidth = 320;
  int lastWidth = 1800;
  int widthStep = 1;
  // Resizes of the area, its viewport, the page (and the grid) that one new size may take.
  int resizeLimit = 40;
  // Rounds of the queued events after which a page that still resizes has not settled.
  int roundLimit = 12;
};

// Lets the queued work of one size run: rounds of the posted events until one passes with no
// resize.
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

// A rectangle (its fractional edges rounded outwards) lies in `room`.
inline bool within(const QRect& rect, const QRect& room) {
  return rect.top() >= room.top() && rect.bottom() <= room.bottom() + 1 && rect.left() >= room.left() &&
         rect.right() <= room.right() + 1;
}

// The scroll area a widget's page lies in.
inline QScrollArea* pageAreaOf(QWidget& widget) {
  for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(ancestor)) return area;
  }
  return nullptr;
}

// Returns whether every size settled and passed `check` (empty when it passes, else what is
// wrong), with a failure for each size that did not (the first few). Each width is come to from
// a height that needs no bar, its page laid out for it before its heights are asked.
inline bool sweepPage(QWidget& window, QScrollArea& area, const PageSweep& sweep,
                      const std::function<std::string()>& check = {}, QWidget* alsoWatched = nullptr) {
  ResizeCounter counter(sweep.resizeLimit);
  counter.watch(area);
  counter.watch(*area.viewport());
  counter.watch(*area.widget());
  if (alsoWatched != nullptr) counter.watch(*alsoWatched);
  // The sizes are laid out, not painted: a paint of each would only take the time.
  window.setUpdatesEnabled(false);
  int failures = 0;
  for (int width = sweep.firstWidth; width <= sweep.lastWidth && failures < 5; width += sweep.widthStep) {
    window.resize(width, 20000);
    settles(counter, sweep.roundLimit);
    for (const int height : heightsAroundTheBar(area, width)) {
      counter.restart();
      window.resize(width, height);
      const bool settled = settles(counter, sweep.roundLimit);
      const int resizes = counter.count();
      const QWidget& page = *area.widget();
      const QScrollBar& bar = *area.verticalScrollBar();
      // The page takes the viewport's width, or its own minimum where that is wider.
      const bool fills = page.width() == std::max(area.viewport()->width(), page.minimumSizeHint().width());
      const std::string wrong = check ? check() : std::string();
      if (!settled || resizes > sweep.resizeLimit || !fills || !wrong.empty()) {
        ++failures;
        ADD_FAILURE() << width << "x" << height << ": settled " << settled << ", resizes " << resizes << ", page "
                      << page.width() << "x" << page.height() << " in a viewport " << area.viewport()->width() << "x"
                      << area.viewport()->height() << ", bar " << bar.isVisible() << " up to " << bar.maximum()
                      << (wrong.empty() ? "" : ", ") << wrong;
      }
    }
  }
  window.setUpdatesEnabled(true);
  return failures == 0;
}

// The sweep of a card grid's page: at every size the grid is as tall as its cards and every card
// lies in the page's scrolled content (scrolled to its end, the page shows its bottom).
inline bool sweepCardPage(QWidget& window, UI::ModelCardView& grid, const PageSweep& sweep = {}) {
  QScrollArea* area = pageAreaOf(grid);
  if (area == nullptr) {
    ADD_FAILURE() << "the grid lies in no scroll area";
    return false;
  }
  const auto check = [&]() -> std::string {
    const QWidget& page = *area->widget();
    const QScrollBar& bar = *area->verticalScrollBar();
    const int reach = area->viewport()->height() + (bar.isVisible() ? bar.maximum() : 0);
    for (std::size_t i = 0; i < grid.count(); ++i) {
      const QRect card = grid.cardRect(i);
      const QRect onPage(grid.viewport()->mapTo(&page, card.topLeft()), card.size());
      if (!within(card, grid.viewport()->rect()) || !within(onPage, page.rect()) || onPage.bottom() > reach) {
        std::ostringstream out;
        out << "card " << i << " at " << onPage.x() << "," << onPage.y() << " " << onPage.width() << "x"
            << onPage.height() << " outside, grid " << grid.width() << "x" << grid.height() << " for "
            << grid.heightForWidth(grid.width());
        return out.str();
      }
    }
    return {};
  };
  return sweepPage(window, *area, sweep, check, &grid);
}

}  // namespace Tessaria::TestingSupport
