/*
 * Builds a full-window page as a fixed header and divider above a scroll area whose column holds
 * either a heading or a body widget. The constructor lays out the column as heading then trailing
 * stretch, and setBody relies on that order when it swaps bodies.
 */
#include "app/overlay_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/ui/layout_rules.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria {

OverlayPage::OverlayPage(std::function<void()> dismiss, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 20, 24, 12);
  back_ = new UI::InlineBackButton(this);
  close_ = new UI::CloseButton(34, this);
  // Each connection keeps its own copy of the callback, so the parameter need not outlive the
  // constructor.
  QObject::connect(back_, &QAbstractButton::clicked, this, [dismiss] { dismiss(); });
  QObject::connect(close_, &QAbstractButton::clicked, this, [dismiss] { dismiss(); });
  header->addWidget(back_);
  header->addStretch(1);
  header->addWidget(close_);
  outer->addLayout(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  outer->addWidget(divider);
  // Set by the call below; the column and heading are then built on it.
  QWidget* page = nullptr;
  auto* scroll = UI::transparentScrollArea(this, page);
  content_ = new QVBoxLayout(page);
  content_->setContentsMargins(16, 16, 16, 16);
  content_->setSpacing(20);
  heading_ = new QLabel(page);
  QFont font = heading_->font();
  font.setPixelSize(30);
  font.setWeight(QFont::Bold);
  heading_->setFont(font);
  content_->addWidget(heading_);
  content_->addStretch(1);
  outer->addWidget(scroll, 1);
}

void OverlayPage::setTexts(const QString& backTitle, const QString& closeTitle) {
  back_->setTitle(backTitle);
  close_->setTitle(closeTitle);
}

void OverlayPage::setHeading(const QString& heading) { heading_->setText(heading); }

void OverlayPage::setBody(QWidget* body) {
  if (body == body_) return;
  // Hidden at once, because deferred deletion leaves the old body in the layout for now.
  if (body_ != nullptr) {
    body_->hide();
    body_->deleteLater();
  }
  body_ = body;
  heading_->setVisible(body_ == nullptr);
  // Index 1 is just below the heading. During a swap the column is heading, new body, old body,
  // stretch, so count() - 1 is 3, still the stretch.
  if (body_ != nullptr) content_->insertWidget(1, body_, 1);
  // The trailing stretch gives way to a body.
  content_->setStretch(content_->count() - 1, body_ == nullptr ? 1 : 0);
}

int OverlayPage::contentWidth() const {
  return static_cast<int>(UI::profilePageContentWidth(width()));
}

void OverlayPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

}  // namespace Tessaria
