// Parts that several screens lay out the same way: two panels side by side or stacked, the
// placeholders in place of an empty model grid or an empty Convert tab, the row that offers to
// go on with a chosen file, and the plain surface behind the My Models page. Texts come
// translated from the screens.
#pragma once

#include <QColor>
#include <QLayout>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

namespace Tessaria::UI {

// Two panels: side by side (the leading one half the room after `spacing`, at most
// `leadingMaxWidth`) or stacked with the trailing panel on top. With any other number of items
// it takes no room and places nothing.
class AdaptiveColumnsLayout : public QLayout {
 public:
  AdaptiveColumnsLayout(double spacing, double leadingMaxWidth, QWidget* parent = nullptr);
  ~AdaptiveColumnsLayout() override;

  void setUsesColumns(bool usesColumns);
  bool usesColumns() const { return usesColumns_; }

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  int itemHeight(int index, int width) const;

  double spacing_;
  double leadingMaxWidth_;
  bool usesColumns_ = true;
  std::vector<QLayoutItem*> items_;
};

enum class MyModelsEmptyKind { noModels, noMatches };

// The large placeholder of My Models: no models at all (its action leads to converting one) or
// none that matches the search (its action resets it). At least 380 high.
class MyModelsEmptyState : public QWidget {
 public:
  MyModelsEmptyState(MyModelsEmptyKind kind, std::function<void()> action,
                     QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& message, const QString& actionTitle);
  QPushButton* actionButton() const { return button_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QPushButton* button_;
};

// The Convert tab's placeholder: a symbol, a title and a centred message, at least 170 high.
class ConversionEmptyState : public QWidget {
 public:
  explicit ConversionEmptyState(QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& message);

 private:
  QLabel* title_;
  QLabel* message_;
};

// A chosen file and the button that goes on with it: the name on one line, cut in the middle
// when long; the button keeps its full title.
class ConversionResumeRow : public QWidget {
 public:
  ConversionResumeRow(std::string_view icon, std::function<void()> action,
                      QWidget* parent = nullptr);
  void setTexts(const QString& filename, const QString& fileType, const QString& actionTitle);
  QPushButton* actionButton() const { return button_; }
  // The name as drawn in the room it has.
  QString shownFilename() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString filename_;
  QLabel* name_;
  QLabel* type_;
  QPushButton* button_;
};

// The plain surface behind the My Models page: grey 30/255 in the dark scheme, 250/255 else.
QColor hostedModelPageSurface(bool dark);

}  // namespace Tessaria::UI
