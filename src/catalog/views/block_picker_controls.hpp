// The controls the block pickers share: the rounded search field, the filter chips of the single
// sheet, the placeholder of a search without results, and a layout that places its items in a
// row and wraps them onto further rows when the width runs out.
#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace Tessaria::UI {

// A frameless scroll area that scrolls its row sideways without scroll indicators, showing the
// background behind it; the row (returned in `row`) fills the area's height.
QScrollArea* horizontalScrollRow(QWidget* parent, QWidget*& row);

// Items left to right, `spacing` apart, wrapping onto new rows (also `spacing` apart); each item
// keeps its size hint, narrowed to the width when alone in a row.
class WrappingLayout : public QLayout {
 public:
  explicit WrappingLayout(int spacing, QWidget* parent = nullptr);
  ~WrappingLayout() override;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  // The number of rows at a width.
  int rowCount(int width) const;

 private:
  int place(const QRect& rect, bool apply) const;

  int spacing_;
  std::vector<QLayoutItem*> items_;
};

// The magnifying glass and a borderless text field in a rounded field 46 high.
class BlockSearchField : public QWidget {
 public:
  explicit BlockSearchField(QWidget* parent = nullptr);
  QLineEdit* lineEdit() const { return edit_; }
  void setPlaceholder(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* edit_;
};

// A capsule 44 high that flips a flag: a filled check mark and an accent tint when on, an empty
// circle on a neutral capsule when off; its text never wraps or shrinks.
class FilterChip : public QAbstractButton {
 public:
  explicit FilterChip(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A labelled button with a symbol: bordered (a tinted outline and a faint tinted fill) or
// prominent (filled with the tint); `large` is the large control size. The tint is the accent
// colour unless set; its label keeps its width and never wraps.
class TintedButton : public QAbstractButton {
 public:
  enum class Look { bordered, prominent };
  TintedButton(Look look, bool large, QWidget* parent = nullptr);
  void setSymbol(std::string_view symbol);
  const std::string& symbol() const { return symbol_; }
  // An invalid colour: the accent colour; `secondary` the scheme's secondary text colour.
  void setTint(const QColor& tint, bool secondary = false);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  bool large_;
  std::string symbol_;
  QColor tint_;
  bool secondary_ = false;
};

// The platform's placeholder for content that is not there: a symbol above a bold title and a
// secondary description, centred, at least `minimumHeight` high; with an action the whole
// placeholder is a button. The pickers show it for a search without results (a magnifying
// glass), the chips for an empty selection.
class ContentPlaceholder : public QWidget {
 public:
  ContentPlaceholder(std::string_view symbol, int minimumHeight, std::function<void()> action = {},
                     QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& description);
  QLabel* titleLabel() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::string symbol_;
  std::function<void()> action_;
  QLabel* title_;
  QLabel* description_;
};

}  // namespace Tessaria::UI
