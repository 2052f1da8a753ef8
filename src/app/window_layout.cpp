/*
 * Places the window's parts by hand, without a Qt layout: sidebar, divider, content, settings
 * panel and account widget. Resizing and showing or hiding the settings both lead to place(),
 * which works out the whole geometry again from the current width and showsSettings_. When the
 * panel floats, a dimming strip covers the window beneath it, and a click there runs the closing
 * callback; the layout leaves showsSettings_ alone until setShowsSettings() is called.
 */
#include "app/window_layout.hpp"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/shell_layout.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

QColor rgb(double r, double g, double b, double alpha = 1) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                          static_cast<float>(alpha));
}

// A filled strip: the divider, the panel's edge line, the dimming over the content.
class Fill : public QWidget {
 public:
  Fill(double opacity, bool black, std::function<void()> clicked, QWidget* parent)
      : QWidget(parent), opacity_(opacity), black_(black), clicked_(std::move(clicked)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor colour = black_ ? QColor(Qt::black) : palette().color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(opacity_));
    QPainter(this).fillRect(rect(), colour);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Strips made with an empty callback, the divider and the panel's edge, do nothing on a click.
    if (clicked_ && event->button() == Qt::LeftButton) clicked_();
  }

 private:
  double opacity_;
  bool black_;
  std::function<void()> clicked_;
};

}  // namespace

WindowLayout::WindowLayout(QWidget* sidebar, QWidget* content, QWidget* settings,
                           QWidget* account, std::function<void()> closeSettings,
                           QWidget* parent)
    : QWidget(parent),
      sidebar_(sidebar),
      content_(content),
      settings_(settings),
      account_(account),
      closeSettings_(std::move(closeSettings)) {
  setMinimumSize(static_cast<int>(WindowLayoutMetrics::minimumWidth),
                 static_cast<int>(WindowLayoutMetrics::minimumHeight));
  for (QWidget* child : {sidebar_, content_}) child->setParent(this);
  divider_ = new Fill(0.1, false, {}, this);
  dimming_ = new Fill(WindowLayoutMetrics::dimmingOpacity, true, [this] {
    if (closeSettings_) closeSettings_();
  }, this);
  dimming_->setAccessibleName(QString());
  settings_->setParent(this);
  panelEdge_ = new Fill(0.08, false, {}, this);
  account_->setParent(this);
  place();
}

void WindowLayout::setShowsSettings(bool shows) {
  showsSettings_ = shows;
  place();
}

// Asks the same function with the same inputs as place(), so the answer agrees with what is on
// screen.
bool WindowLayout::panelFloats() const { return settingsPanelFloats(showsSettings_, width()); }

QSize WindowLayout::minimumSizeHint() const {
  return {static_cast<int>(WindowLayoutMetrics::minimumWidth),
          static_cast<int>(WindowLayoutMetrics::minimumHeight)};
}

void WindowLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Safe to repeat: each call sets every position, visibility and stacking order anew, and touches
// the shadow only when floating starts or ends.
void WindowLayout::place() {
  const double w = width();
  const int h = height();
  // Runs before the floating state and the column widths are worked out, so whatever the observer
  // changes here still counts in this pass. It is called on every placing, even at an unchanged
  // width.
  if (widthObserver_) widthObserver_(w);
  const bool floats = settingsPanelFloats(showsSettings_, w);
  const int sidebar = static_cast<int>(sidebarColumnWidth(w));
  const int trailing = static_cast<int>(std::lround(contentTrailingInset(showsSettings_, w)));
  sidebar_->setGeometry(0, 0, sidebar, h);
  divider_->setGeometry(sidebar, 0, 1, h);
  // The content gets what the sidebar, the one-pixel divider and the trailing inset leave: at a
  // width of 1000 with a sidebar of 200 and an inset of 300, it starts at 201 and is 499 wide. The
  // lower bound of 0 keeps a narrow window from giving a negative width.
  content_->setGeometry(sidebar + 1, 0, std::max(width() - sidebar - 1 - trailing, 0), h);
  // The floating panel leaves the content dimmed and out of reach, for the pointer and the
  // keyboard alike.
  for (QWidget* part : {sidebar_, divider_, content_}) part->setEnabled(!floats);
  dimming_->setGeometry(rect());
  dimming_->setVisible(floats);
  const int panel = static_cast<int>(settingsPanelWidth(w));
  settings_->setGeometry(width() - panel, 0, panel, h);
  settings_->setVisible(showsSettings_);
  // The floating panel casts its shadow over the dimmed content.
  if (floats != (settings_->graphicsEffect() != nullptr)) {
    if (floats) {
      auto* shadow = new QGraphicsDropShadowEffect(settings_);
      shadow->setColor(rgb(0, 0, 0, 0.2));
      shadow->setBlurRadius(18);
      shadow->setOffset(-8, 0);
      settings_->setGraphicsEffect(shadow);
    } else {
      settings_->setGraphicsEffect(nullptr);
    }
  }
  // The line lies just outside the panel: with a width of 1000 and a panel of 300, the panel
  // starts at 700 and the line at 699.
  panelEdge_->setGeometry(width() - panel - 1, 0, 1, h);
  panelEdge_->setVisible(showsSettings_);
  const QSize account = account_->sizeHint().expandedTo(account_->minimumSize());
  account_->setGeometry(width() - static_cast<int>(WindowLayoutMetrics::accountTrailingInset) -
                            account.width(),
                        static_cast<int>(WindowLayoutMetrics::accountTopInset), account.width(),
                        account.height());
  account_->setVisible(!showsSettings_);
  // The order of these calls is the stacking order, lowest first: the dimming must cover the
  // content yet stay under the panel, or it would take the panel's clicks.
  dimming_->raise();
  panelEdge_->raise();
  settings_->raise();
  account_->raise();
}

void WindowLayout::paintEvent(QPaintEvent*) {
  const bool dark = UI::isDarkPalette(palette());
  QLinearGradient gradient(0, 0, width(), height());
  if (dark) {
    gradient.setColorAt(0, rgb(0, 0, 0));
    gradient.setColorAt(0.5, rgb(0.08, 0.09, 0.12));
    gradient.setColorAt(1, rgb(0.14, 0.16, 0.20));
  } else {
    gradient.setColorAt(0, rgb(0.98, 0.98, 0.99));
    gradient.setColorAt(0.5, rgb(0.94, 0.95, 0.97));
    gradient.setColorAt(1, rgb(0.90, 0.92, 0.95));
  }
  QPainter(this).fillRect(rect(), gradient);
}

}  // namespace Tessaria
