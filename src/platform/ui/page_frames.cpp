/*
 * Sets widget positions by hand for two page frames and through Qt layouts for a dialog. In the
 * first two, place() is the one spot that sets child geometry: it measures the other rows with
 * idealHeight(), then gives the preview the height left over, never below 0. It runs again on
 * resize, after a LayoutRequest caught by ModelDetailFrame's event filter, or from setEmpty().
 * CoverSnapshotFrame uses a column layout instead, with SquareArea fitting a square into the row
 * that stretches.
 */
#include "platform/ui/page_frames.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/icons.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

// A widget's height at a width: its own answer when it has one, else its hint, within its
// minimum and maximum heights.
int idealHeight(const QWidget* widget, int width) {
  const int hint =
      widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  // A plain QWidget without a layout hints at a height of -1; the clamp lifts that to the minimum
  // height, which is 0 unless one was set.
  return std::clamp(hint, widget->minimumHeight(), widget->maximumHeight());
}

// Places its child square, centred, on the smaller side of the room it has.
class SquareArea : public QWidget {
 public:
  SquareArea(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int side = static_cast<int>(coverPreviewSide(
        {static_cast<double>(width()), static_cast<double>(height())}));
    // Integer halves leave an odd pixel on the right or at the bottom: 401 wide with a side of 300
    // starts the child at 50 and leaves 51 after it.
    child_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
  }

 private:
  QWidget* child_;
};

}  // namespace

ModelDetailFrame::ModelDetailFrame(QWidget* header, QWidget* preview, QWidget* actions,
                                   QWidget* parent)
    : QWidget(parent), header_(header), preview_(preview), actions_(actions) {
  for (QWidget* child : {header_, preview_, actions_}) child->setParent(this);
  // A line shown or hidden in the header or the actions changes their height.
  header_->installEventFilter(this);
  actions_->installEventFilter(this);
}

bool ModelDetailFrame::eventFilter(QObject* watched, QEvent* event) {
  // The frame has no QLayout, so nothing else moves the rows when one of these two needs a new
  // height. The preview is not watched, since its height never comes from its own hint.
  if (event->type() == QEvent::LayoutRequest && (watched == header_ || watched == actions_)) {
    place();
  }
  // The base filter returns false, so the header and the actions still receive the event and lay
  // out their own content.
  return QWidget::eventFilter(watched, event);
}

void ModelDetailFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// In 800 x 600 with a header of 50 and actions of 44, the header starts at 58, the preview fills
// 120 to 528 and the actions 540 to 584, 16 above the bottom. When height runs short the preview
// gives way first, down to 0.
void ModelDetailFrame::place() {
  // 16 on every edge, 42 more at the top; 12 between the rows; the header keeps 72 free at its
  // trailing end.
  const int inner = std::max(width() - 32, 0);
  const int headerWidth = std::max(inner - 72, 0);
  // Measured at the narrower header width, where wrapped text may need more lines than at `inner`.
  const int headerHeight = idealHeight(header_, headerWidth);
  const int actionsHeight = idealHeight(actions_, inner);
  int y = 16 + 42;
  header_->setGeometry(16, y, headerWidth, headerHeight);
  y += headerHeight + 12;
  const int previewHeight = std::max(height() - 16 - actionsHeight - 12 - y, 0);
  preview_->setGeometry(16, y, inner, previewHeight);
  y += previewHeight + 12;
  actions_->setGeometry(16, y, inner, actionsHeight);
}

WorldPreviewFrame::WorldPreviewFrame(QWidget* header, QWidget* selection, QWidget* preview,
                                     QWidget* footer, QWidget* parent)
    : QWidget(parent), header_(header), preview_(preview), footer_(footer) {
  header_->setParent(this);
  selection_ = new QScrollArea(this);
  selection_->setFrameShape(QFrame::NoFrame);
  selection_->setWidgetResizable(true);
  selection_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  selection_->viewport()->setAutoFillBackground(false);
  selection_->setWidget(selection);
  // QScrollArea::setWidget() turns this fill on, so it has to be switched off after that call for
  // the page behind to show through.
  selection->setAutoFillBackground(false);
  preview_->setParent(this);
  footer_->setParent(this);
}

// Lays out even when the value is unchanged, so a call also measures the children afresh; place()
// turns the flag into visibility.
void WorldPreviewFrame::setEmpty(bool empty) {
  empty_ = empty;
  place();
}

QRect WorldPreviewFrame::selectionArea() const {
  // isHidden() reads the list's own state, not the frame's, so the area is also given while the
  // frame itself is off screen.
  return selection_->isHidden() ? QRect() : selection_->geometry();
}

void WorldPreviewFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Example, 900 high with a header of 40, a list of 420, a limit of 300 and a footer of 50: the
// list gets 66 to 366 and scrolls, the preview 376 to 824, the footer 834 to 884. When empty, the
// preview takes 66 to 884.
void WorldPreviewFrame::place() {
  const int inner = std::max(width() - 32, 0);
  int y = 16;
  const int headerHeight = idealHeight(header_, inner);
  header_->setGeometry(16, y, inner, headerHeight);
  y += headerHeight + 10;
  selection_->setVisible(!empty_);
  footer_->setVisible(!empty_);
  int footerHeight = 0;
  if (!empty_) {
    // The list at its own height while that fits a third of the screen, else scrolling there.
    const int listHeight = idealHeight(selection_->widget(), inner);
    const int limit = static_cast<int>(worldSelectionMaximumHeight(height()));
    scrolls_ = listHeight > limit;
    const int areaHeight = std::min(listHeight, limit);
    // A list that fits gets no bar at all, so none can take width from its items.
    selection_->setVerticalScrollBarPolicy(scrolls_ ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    selection_->setGeometry(16, y, inner, areaHeight);
    y += areaHeight + 10;
    footerHeight = idealHeight(footer_, inner);
  }
  const int previewHeight =
      std::max(height() - 16 - y - (empty_ ? 0 : footerHeight + 10), 0);
  preview_->setGeometry(16, y, inner, previewHeight);
  if (!empty_) footer_->setGeometry(16, y + previewHeight + 10, inner, footerHeight);
}

CoverSnapshotFrame::CoverSnapshotFrame(QWidget* preview, std::function<void()> capture,
                                       std::function<void()> close, QWidget* parent)
    : QWidget(parent), preview_(preview) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  auto* titleBar = new QHBoxLayout;
  titleBar->setSpacing(16);
  title_ = new QLabel(this);
  title_->setWordWrap(true);
  QFont font = title_->font();
  font.setPixelSize(22);
  font.setWeight(QFont::Bold);
  title_->setFont(font);
  close_ = new CloseButton(34, this);
  // With the frame as context object the connection ends when the frame does. Calling an empty
  // std::function throws, hence the test; the capture button is wired the same way.
  QObject::connect(close_, &QAbstractButton::clicked, this, [close = std::move(close)] {
    if (close) close();
  });
  titleBar->addWidget(title_, 1);
  titleBar->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(titleBar);
  previewArea_ = new SquareArea(preview, this);
  column->addWidget(previewArea_, 1);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, uiColors(isDarkPalette(palette())).danger);
  error_->setPalette(errorPalette);
  // Hidden explicitly, the label stays out when the frame is shown and takes neither height nor
  // spacing in the column.
  error_->hide();
  column->addWidget(error_);
  capture_ = new QPushButton(this);
  capture_->setObjectName("market.cover.capture");
  capture_->setMinimumHeight(44);
  capture_->setIcon(symbolIcon("cube", palette().color(QPalette::ButtonText), 16));
  QObject::connect(capture_, &QPushButton::clicked, this, [capture = std::move(capture)] {
    if (capture) capture();
  });
  column->addWidget(capture_, 0, Qt::AlignHCenter);
}

void CoverSnapshotFrame::setTexts(const QString& title, const QString& closeTitle,
                                  const QString& captureTitle) {
  title_->setText(title);
  close_->setTitle(closeTitle);
  capture_->setText(captureTitle);
  // Read after setText(), because the hint follows the new title: a hint of 150 gives at least
  // 174. The hint does not include this minimum, so repeated calls do not add up.
  capture_->setMinimumWidth(capture_->sizeHint().width() + 24);
}

void CoverSnapshotFrame::setErrorMessage(const std::optional<QString>& message) {
  // With none, the old text stays in the hidden label. An empty string still counts as a message
  // and shows a blank line.
  if (message) error_->setText(*message);
  error_->setVisible(message.has_value());
}

void CoverSnapshotFrame::setBuildingPreview(bool building) { capture_->setEnabled(!building); }

}  // namespace Tessaria::UI
