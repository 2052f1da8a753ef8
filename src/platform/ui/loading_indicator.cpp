/*
 * Draws a spinning arc with an optional label, and an overlay that shows it centred above another
 * widget. The indicator's show and hide events start and stop the spinner's timer, whose ticks
 * move the angle and request a repaint. The overlay is a sibling of the widget it covers and
 * copies its geometry, tracking moves and resizes through an event filter. setBusy creates or
 * deletes the indicator, and a null indicator means there is no plate to draw.
 */
#include "platform/ui/loading_indicator.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

// A turning arc in the accent colour, advanced by its own timer while on screen.
class LoadingIndicator::Spinner : public QWidget {
 public:
  Spinner(int side, QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(side, side);
    timer_->setInterval(16);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
      // Eight degrees a tick make a full turn in 45 ticks, about 0.7 seconds at 16 ms; the modulo
      // keeps the angle below 360.
      angle_ = (angle_ + 8) % 360;
      update();
    });
  }
  void run(bool running) {
    if (running) {
      timer_->start();
    } else {
      timer_->stop();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = std::max(2.0, width() / 9.0);
    // A pen is centred on its path, so without this inset half of the stroke would fall outside
    // the widget and be cut off.
    const QRectF ring = QRectF(rect()).adjusted(line, line, -line, -line);
    QColor track = uiColors(isDarkPalette(palette())).accent;
    track.setAlphaF(0.18F);
    painter.setPen(QPen(track, line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(uiColors(isDarkPalette(palette())).accent, line, Qt::SolidLine,
                        Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise when positive. The negated
    // start makes the arc turn clockwise; its span stays at 100 degrees.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
  }

 private:
  QTimer* timer_;
  int angle_ = 0;
};

LoadingIndicator::LoadingIndicator(std::optional<QString> title, int side, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  spinner_ = new Spinner(side, this);
  row->addWidget(spinner_);
  if (title) {
    title_ = new QLabel(*title, this);
    row->addWidget(title_);
  }
}

void LoadingIndicator::setTitle(const QString& title) {
  if (title_ != nullptr) title_->setText(title);
}

// The indicator itself paints nothing; the spinner and the label are child widgets that paint
// themselves.
void LoadingIndicator::paintEvent(QPaintEvent*) {}

void LoadingIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  spinner_->run(true);
}

void LoadingIndicator::hideEvent(QHideEvent* event) {
  spinner_->run(false);
  QWidget::hideEvent(event);
}

// `covered` must not be null, as its parent is read at once. Sharing that parent puts both widgets
// in the same coordinates, so follow() can copy the geometry unchanged.
LoadingOverlay::LoadingOverlay(QWidget* covered)
    : QWidget(covered->parentWidget()), covered_(covered) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  covered_->installEventFilter(this);
  hide();
  follow();
}

// A repeated call with busy set replaces the indicator, which is how a new title gets in.
void LoadingOverlay::setBusy(bool busy, std::optional<QString> title) {
  busy_ = busy;
  covered_->setEnabled(!busy);
  delete indicator_;
  indicator_ = nullptr;
  if (busy) {
    indicator_ = new LoadingIndicator(std::move(title), 22, this);
    // Qt does not show a child added to an already visible parent by itself, as happens when
    // setBusy(true) is called twice in a row.
    indicator_->show();
  }
  setVisible(busy);
  follow();
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == covered_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    follow();
  }
  // The event is passed on, not consumed, so the covered widget still handles its own move or
  // resize.
  return QWidget::eventFilter(watched, event);
}

void LoadingOverlay::follow() {
  setGeometry(covered_->geometry());
  raise();
  if (indicator_ != nullptr) {
    // No layout manages the indicator, so it is sized and centred by hand: an untitled one of 22
    // by 22 in an overlay of 400 by 300 lands at 189, 139.
    const QSize size = indicator_->sizeHint();
    indicator_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2,
                            size.width(), size.height());
  }
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
  if (indicator_ == nullptr) return;
  // The plate: the indicator's room with the default padding, on the card material.
  const QRectF plate = QRectF(indicator_->geometry()).adjusted(-16, -16, 16, 16);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor material = uiColors(isDarkPalette(palette())).cardBackground;
  material.setAlphaF(0.92F);
  painter.setBrush(material);
  painter.drawRoundedRect(plate, 14, 14);
}

}  // namespace Tessaria::UI
