// The one view of the painted model-card grids (the marketplace's listing, the library's saved
// models): a list view over a list model whose cards a delegate paints, laid out by the
// ModelCards measures inside the page that scrolls it. Its height is its height for the width the
// page's layout gives it (as tall as its cards); the page is a PageScrollArea's, whose vertical
// bar comes and goes by a rule that settles although the cards scale with the width. Being Qt's list
// view, each card is an item of the accessibility tree (named by its model's accessible text, with
// its selected and focused states), the arrows, Home, End and the page keys move the current card,
// and typing a title's first letters goes to it. Return and Enter open the current card, Delete
// and Backspace ask to remove it where the grid allows that; a click opens a card and a click on
// its remove button (where the grid has one) asks to remove it.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace Tessaria::UI {

// The items of a card grid in their order; `describe` answers the roles the view and the
// accessibility tree ask for (the title as the display and accessible text, a hint as the
// accessible description).
template <class Item>
class CardListModel : public QAbstractListModel {
 public:
  using Describe = std::function<QVariant(const Item&, int role)>;

  explicit CardListModel(Describe describe, QObject* parent = nullptr)
      : QAbstractListModel(parent), describe_(std::move(describe)) {}

  void setItems(std::vector<Item> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
  }
  const std::vector<Item>& items() const { return items_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= items_.size()) {
      return {};
    }
    return describe_(items_[static_cast<std::size_t>(index.row())], role);
  }

 private:
  Describe describe_;
  std::vector<Item> items_;
};

class ModelCardView : public QListView {
 public:
  struct Actions {
    std::function<void(std::size_t)> open;
    // Without it Delete does nothing and no card has a remove button.
    std::function<void(std::size_t)> remove;
    // The remove button of a card in the view's coordinates.
    std::function<QRect(std::size_t)> removeButton;
    // Before painting: the cards whose covers are wanted now (the rows in sight and one row
    // around them); first > last when none is in sight.
    std::function<void(std::size_t first, std::size_t last)> holdCovers;
    // Space opens the current card too (else it selects it, as in any list).
    bool openOnSpace = false;
  };

  ModelCardView(Actions actions, QWidget* parent = nullptr);

  std::size_t count() const;
  // The card's rectangle in the view's (and its viewport's) coordinates.
  QRect cardRect(std::size_t index) const;
  int columnCount() const;
  std::optional<std::size_t> currentCard() const;
  void setCurrentCard(std::size_t index);
  // After the model's items were replaced: the height follows, and the card at `kept` stays
  // current where there is one (a longer listing), else a view with the focus has the first
  // card current.
  void itemsReplaced(std::optional<std::size_t> kept = std::nullopt);
  // A cover came in: repaints unless it came in while painting.
  void coverArrived();

  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // Draws the card at `index` into its rectangle; the view lays the cards out and paints each one
  // through this.
  virtual void paintCard(QPainter& painter, std::size_t index, bool focused) = 0;

  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override { return 0; }
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void doItemsLayout() override;
  void updateGeometries() override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool onRemoveButton(std::size_t index, const QPoint& point) const;

  Actions actions_;
  std::ptrdiff_t pressed_ = -1;
  bool pressedRemove_ = false;
  bool painting_ = false;
};

}  // namespace Tessaria::UI
