// The desktop form of the block pickers: the frame of the sheet in which one block is chosen
// (title, optional subtitle, count line, close button, the caller's controls, a divider, and the
// caller's grid of choices scrolling below) and the card of one choice (a square preview, the
// name on up to two lines, a subtitle). Texts, selection and actions are the caller's.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QScrollArea;

namespace Tessaria::UI {

class IconButton;

class BlockPickerFrame : public QWidget {
 public:
  // The frame's scroll area holds the content, or the content (a view that scrolls itself, such
  // as a list of every block) fills the room below the divider.
  enum class ContentScrolling { frame, own };

  // Escape runs `close` as the close button does.
  BlockPickerFrame(QWidget* controls, QWidget* content, std::function<void()> close,
                   QWidget* parent = nullptr, ContentScrolling scrolling = ContentScrolling::frame);
  // An empty subtitle leaves its line out.
  void setTexts(const QString& title, const QString& subtitle, const QString& countText,
                const QString& closeTitle);
  QLabel* subtitleLabel() const { return subtitle_; }
  IconButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* count_;
  IconButton* close_;
};

// The rounded card behind one choice: the text colour at 8 % when selected (3.5 % else), an inner
// outline in the accent colour 2 wide when selected, a faint hairline else. Item delegates that
// draw many cards share it with BlockPickerCard.
void paintBlockPickerCardBackground(QPainter& painter, const QRectF& rect, const QPalette& palette,
                                    bool selected);

// One choice: selecting is the caller's (the card is a button it connects). The tooltip is the
// name, " · " and the subtitle.
class BlockPickerCard : public QAbstractButton {
 public:
  BlockPickerCard(QWidget* preview, QWidget* parent = nullptr);
  void setTexts(const QString& name, const QString& subtitle);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QWidget* preview() const { return preview_; }
  QLabel* nameLabel() const { return name_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {180, heightForWidth(180)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QWidget* preview_;
  QLabel* name_;
  QLabel* subtitle_;
  QString subtitleText_;
  bool selected_ = false;
};

}  // namespace Tessaria::UI
