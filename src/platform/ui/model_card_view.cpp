/*
 * Keeps the model, current item and selection of Qt's list view but replaces its layout with the
 * arithmetic of ModelCards. A card's place is derived from its row and the viewport's width
 * whenever it is needed, so painting, hit testing and cursor moves agree without stored positions.
 * Painting goes from paintEvent through the delegate to the virtual paintCard, after holdCovers
 * has named the covers wanted. Input ends in the callbacks of Actions: keys act on the current
 * card, a click on the card that both press and release hit. Call itemsReplaced after replacing
 * the model's items.
 */
#include "platform/ui/model_card_view.hpp"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "platform/ui/model_cards.hpp"

namespace Tessaria::UI {

namespace {

// Paints each card through the view's own drawing.
class CardDelegate : public QAbstractItemDelegate {
 public:
  using Paint = std::function<void(QPainter& painter, std::size_t index, bool focused)>;
  CardDelegate(Paint paint, QObject* parent)
      : QAbstractItemDelegate(parent), paint_(std::move(paint)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Of the option only the focus bit is passed on; the selected state does not reach the view's
    // drawing.
    paint_(*painter, static_cast<std::size_t>(index.row()),
           option.state.testFlag(QStyle::State_HasFocus));
  }
  // The grid fixes a card's size, so the hint echoes the rectangle it was given.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return option.rect.size();
  }

 private:
  Paint paint_;
};

}  // namespace

namespace cards = ModelCards;

ModelCardView::ModelCardView(Actions actions, QWidget* parent)
    : QListView(parent), actions_(std::move(actions)) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setMovement(QListView::Static);
  // With both bars off the viewport's width follows from the view's width alone; a bar that
  // appeared would narrow the cards and change every row's height.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // Moves without a held button have to arrive too, or mouseMoveEvent could not change the pointer
  // over a card.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // setItemDelegate takes no ownership. The view as parent deletes the delegate, so the captured
  // `this` does not outlive the view.
  setItemDelegate(new CardDelegate(
      [this](QPainter& painter, std::size_t index, bool focused) {
        paintCard(painter, index, focused);
      },
      this));
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Zero without a model: setCurrentCard, indexAt, moveCursor and paintEvent rely on this check
// before they use model().
std::size_t ModelCardView::count() const {
  return model() == nullptr ? 0 : static_cast<std::size_t>(model()->rowCount(rootIndex()));
}

// No scroll offset is added, since the view's own offsets are fixed at 0.
QRect ModelCardView::cardRect(std::size_t index) const {
  return cards::cardRect(index, viewport()->width());
}

int ModelCardView::columnCount() const { return cards::gridMetrics(viewport()->width()).columns; }

std::optional<std::size_t> ModelCardView::currentCard() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return std::nullopt;
  return static_cast<std::size_t>(current.row());
}

void ModelCardView::setCurrentCard(std::size_t index) {
  if (index >= count()) return;
  setCurrentIndex(model()->index(static_cast<int>(index), 0, rootIndex()));
}

void ModelCardView::itemsReplaced(std::optional<std::size_t> kept) {
  // A press begun on the old items must not end as a click on a new item that has the same row.
  pressed_ = -1;
  // The page's layout asks the height for the new count at the width it gives the grid.
  updateGeometry();
  // A `kept` past the new end counts as none: 7 with five cards left makes card 0 current in a
  // focused view and sets no card in an unfocused one.
  if (kept && *kept < count()) {
    setCurrentCard(*kept);
  } else if (hasFocus() && count() > 0) {
    setCurrentCard(0);
  }
  viewport()->update();
}

// painting_ is set while paintEvent runs holdCovers. A cover delivered inside that call is in time
// for the cards painted right after it, so another update would only repeat the paint.
void ModelCardView::coverArrived() {
  if (!painting_) viewport()->update();
}

QRect ModelCardView::visualRect(const QModelIndex& index) const {
  // An index of another model has no place here and gets an empty rectangle.
  if (!index.isValid() || index.model() != model()) return {};
  return cardRect(static_cast<std::size_t>(index.row()));
}

QModelIndex ModelCardView::indexAt(const QPoint& point) const {
  const std::ptrdiff_t at = cards::cardAt(point, count(), viewport()->width());
  return at < 0 ? QModelIndex() : model()->index(static_cast<int>(at), 0, rootIndex());
}

void ModelCardView::scrollTo(const QModelIndex& index, ScrollHint) {
  // The view is as tall as its cards: the page around it scrolls the card into sight.
  if (!index.isValid()) return;
  for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(ancestor); scroll != nullptr && scroll->widget()) {
      const QRect card = visualRect(index);
      // ensureVisible expects coordinates of the scrolled widget. Margins of half the card around
      // its centre bring the whole card into sight: 100 and 140 for a card of 200 by 280.
      const QPoint centre = viewport()->mapTo(scroll->widget(), card.center());
      scroll->ensureVisible(centre.x(), centre.y(), card.width() / 2, card.height() / 2);
      return;
    }
  }
}

int ModelCardView::heightForWidth(int width) const {
  const QMargins frame = contentsMargins();
  // The cards fill the viewport, which lies inside the margins: these come off the width before
  // the rows are measured and are added back to the height.
  return cards::gridHeight(count(), width - frame.left() - frame.right()) + frame.top() + frame.bottom();
}

QSize ModelCardView::sizeHint() const {
  // A view not yet laid out may be very narrow, which would give a misleading height. At a width
  // of 480 the hint is for 600, at 900 it is for 900.
  const int w = std::max(width(), 600);
  return {w, heightForWidth(w)};
}

QSize ModelCardView::minimumSizeHint() const { return {0, 0}; }

QModelIndex ModelCardView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const auto total = static_cast<std::ptrdiff_t>(count());
  if (total == 0) return {};
  const QModelIndex current = currentIndex();
  // The first move only shows the first card.
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  const std::ptrdiff_t at = current.row();
  const std::ptrdiff_t columns = columnCount();
  const cards::GridMetrics metrics = cards::gridMetrics(viewport()->width());
  const double rowHeight = metrics.cardHeight + cards::rowSpacing;
  // The view is as tall as all its cards, so a page is measured by the part in sight. With 700
  // pixels visible and rows of 300 a page is two rows; with 200 visible it is still one.
  const QRect sight = visibleRegion().boundingRect();
  const std::ptrdiff_t pageRows =
      std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(sight.height() / rowHeight));
  std::ptrdiff_t next = at;
  switch (action) {
    case MoveLeft:
    case MovePrevious: next = at - 1; break;
    case MoveRight:
    case MoveNext: next = at + 1; break;
    // One row is `columns` items. With ten cards in four columns, Down from 7 gives 11, which is
    // clamped to 9, and Up from 2 gives -2, which becomes 0.
    case MoveUp: next = at - columns; break;
    case MoveDown: next = at + columns; break;
    case MovePageUp: next = at - columns * pageRows; break;
    case MovePageDown: next = at + columns * pageRows; break;
    case MoveHome: next = 0; break;
    case MoveEnd: next = total - 1; break;
  }
  // A move past the first or last card stays on it.
  return model()->index(static_cast<int>(std::clamp<std::ptrdiff_t>(next, 0, total - 1)), 0, rootIndex());
}

void ModelCardView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
  QItemSelection selection;
  // A rectangle dragged up or to the left has negative sides, which normalized() turns round
  // before the test.
  const QRect area = rect.normalized();
  for (std::size_t i = 0; i < count(); ++i) {
    if (!cardRect(i).intersects(area)) continue;
    const QModelIndex index = model()->index(static_cast<int>(i), 0, rootIndex());
    selection.select(index, index);
  }
  // Applied even when no card was hit, so that flags which clear the selection still take effect.
  selectionModel()->select(selection, flags);
}

QRegion ModelCardView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  for (const QModelIndex& index : selection.indexes()) region += visualRect(index);
  return region;
}

void ModelCardView::doItemsLayout() {
  // The cards stand where the ModelCards measures put them: nothing to lay out ahead.
  QAbstractItemView::doItemsLayout();
  // The number of rows may have changed, and the height the page's layout gives depends on it.
  updateGeometry();
}

// Goes past QListView, whose version sets scroll bars from an item layout that this view does not
// fill.
void ModelCardView::updateGeometries() { QAbstractItemView::updateGeometries(); }

void ModelCardView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // QListView's version is passed over as well, so the focus event for accessibility is sent here.
  // The row serves as the child number because the list is flat and hides no row.
  QAbstractItemView::currentChanged(current, previous);
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
}

void ModelCardView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) return;
  // value(0) of an empty list is an invalid index, so a change that only deselects sends no
  // SelectionAdd. One index each way is enough for single selection.
  if (const QModelIndex added = selected.indexes().value(0); added.isValid()) {
    QAccessibleEvent event(this, QAccessible::SelectionAdd);
    event.setChild(added.row());
    QAccessible::updateAccessibility(&event);
  }
  if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid()) {
    QAccessibleEvent event(this, QAccessible::SelectionRemove);
    event.setChild(removed.row());
    QAccessible::updateAccessibility(&event);
  }
}

void ModelCardView::paintEvent(QPaintEvent*) {
  const std::size_t total = count();
  if (total == 0) return;
  // The whole part in sight counts, not the event's rectangle: a small repaint must not reduce the
  // covers that are held.
  const QRect visible = viewport()->visibleRegion().boundingRect();
  if (visible.isEmpty()) {
    // Nothing in sight holds no cover.
    if (actions_.holdCovers) actions_.holdCovers(1, 0);
    return;
  }
  const cards::VisibleBand band = cards::visibleBand(visible, total, viewport()->width());
  painting_ = true;
  if (actions_.holdCovers) actions_.holdCovers(band.heldFirst, band.heldLast);
  painting_ = false;

  const QModelIndex current = currentIndex();
  band.paintCards(*viewport(), total, [&](QPainter& painter, std::size_t at) {
    const QModelIndex index = model()->index(static_cast<int>(at), 0, rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = cardRect(at);
    // initViewItemOption describes the view as a widget, so in a focused view every card would
    // draw the focus ring. The bits are cleared and then set for the card they apply to.
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
      option.state |= QStyle::State_Selected;
    }
    if (hasFocus() && index == current) option.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(&painter, option, index);
  });
}

void ModelCardView::resizeEvent(QResizeEvent* event) {
  // The width sets the cards' places; the height is the layout's to give (heightForWidth), so a
  // resize never resizes the view again.
  QAbstractItemView::resizeEvent(event);
}

void ModelCardView::keyPressEvent(QKeyEvent* event) {
  const std::optional<std::size_t> current = currentCard();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The key is accepted even without a current card, so it does not travel on to the page.
      if (current && actions_.open) actions_.open(*current);
      event->accept();
      return;
    case Qt::Key_Space:
      // Leaving the switch hands the key to QListView, as Delete and Backspace do below when the
      // grid has no remove callback.
      if (!actions_.openOnSpace) break;
      if (current && actions_.open) actions_.open(*current);
      event->accept();
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (!actions_.remove) break;
      if (current) actions_.remove(*current);
      event->accept();
      return;
    default: break;
  }
  // The list turns arrows, Home, End and the page keys into moveCursor calls.
  QListView::keyPressEvent(event);
  // A move past the first or last card stays on it and does not scroll the page.
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
      if (count() > 0) event->accept();
      break;
    default: break;
  }
}

// True implies that actions_.remove is set; mouseReleaseEvent calls it on that ground without a
// test of its own.
bool ModelCardView::onRemoveButton(std::size_t index, const QPoint& point) const {
  return actions_.remove && actions_.removeButton && actions_.removeButton(index).contains(point);
}

void ModelCardView::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) {
    // Another button pressed meanwhile cancels the click that was under way.
    pressed_ = -1;
    return;
  }
  const QPoint point = event->position().toPoint();
  const QModelIndex index = indexAt(point);
  pressed_ = index.isValid() ? index.row() : -1;
  pressedRemove_ = pressed_ >= 0 && onRemoveButton(static_cast<std::size_t>(pressed_), point);
}

void ModelCardView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  // Taken into a local and cleared first, because open or remove may replace the items or start
  // other input before they return.
  const std::ptrdiff_t pressed = pressed_;
  pressed_ = -1;
  if (event->button() != Qt::LeftButton || pressed < 0) return;
  const QPoint point = event->position().toPoint();
  const QModelIndex released = indexAt(point);
  if (!released.isValid() || released.row() != pressed) return;
  const auto index = static_cast<std::size_t>(pressed);
  const bool onRemove = onRemoveButton(index, point);
  // Press and release must both be on the remove button, or both off it. Sliding from the cover
  // onto the button, or off it, does nothing.
  if (pressedRemove_ && onRemove) {
    actions_.remove(index);
  } else if (!pressedRemove_ && !onRemove && actions_.open) {
    actions_.open(index);
  }
}

void ModelCardView::mouseMoveEvent(QMouseEvent* event) {
  viewport()->setCursor(indexAt(event->position().toPoint()).isValid() ? Qt::PointingHandCursor
                                                                        : Qt::ArrowCursor);
  QListView::mouseMoveEvent(event);
}

void ModelCardView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click is one more press: it neither edits nor opens twice.
  mousePressEvent(event);
}

void ModelCardView::wheelEvent(QWheelEvent* event) {
  // The page around the view scrolls.
  event->ignore();
}

}  // namespace Tessaria::UI
