/*
 * Keeps a tab's screen and at most one model detail in a single QStackedLayout. openModel gets the
 * detail from the injected factory and hands it a callback leading back to closeModel. The session
 * token noted at opening is compared again at the next show, so a detail never greets a different
 * session.
 */
#include "app/admin_workspace.hpp"

#include <QStackedLayout>
#include <utility>

#include "marketplace/client/marketplace_model.hpp"

namespace Tessaria {

AdminWorkspace::AdminWorkspace(MakeDetail makeDetail, std::function<std::optional<std::string>()> token,
                               QWidget* parent)
    : QWidget(parent), makeDetail_(std::move(makeDetail)), token_(std::move(token)) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
}

void AdminWorkspace::setScreen(QWidget* screen) {
  screen_ = screen;
  stack_->insertWidget(0, screen);
  if (!detail_) stack_->setCurrentWidget(screen);
}

void AdminWorkspace::openModel(const MarketplaceModel& model, bool reviewingNotice) {
  if (!makeDetail_) return;
  // The detail may call back after the workspace is gone; the QPointer is null by then.
  QPointer<AdminWorkspace> self(this);
  QWidget* detail = makeDetail_(model, reviewingNotice, [self] {
    if (self) self->closeModel();
  });
  if (!detail) return;
  // A model opened from inside a detail takes its place.
  if (QWidget* previous = detail_) {
    stack_->removeWidget(previous);
    previous->hide();
    previous->deleteLater();
  }
  detail_ = detail;
  detailReviewsNotice_ = reviewingNotice;
  openedFor_ = token_ ? token_() : std::nullopt;
  stack_->addWidget(detail);
  stack_->setCurrentWidget(detail);
}

void AdminWorkspace::closeModel() {
  QWidget* detail = detail_;
  if (!detail) return;
  // Cleared at once, not at the deferred deletion, so a second close returns early and
  // modelDetail() already answers none.
  detail_ = nullptr;
  if (screen_) stack_->setCurrentWidget(screen_);
  stack_->removeWidget(detail);
  detail->hide();
  detail->deleteLater();
}

void AdminWorkspace::showEvent(QShowEvent* event) {
  // The page outlives a change of account (the window hides it meanwhile).
  if (detail_ && token_ && token_() != openedFor_) closeModel();
  QWidget::showEvent(event);
}

}  // namespace Tessaria
