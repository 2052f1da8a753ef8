#include "marketplace/views/support_detail_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

// Replaces a rebuilt part: the old one may be running the click that led here.
void retire(QWidget*& part) {
  if (!part) return;
  if (QWidget* parent = part->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(part);
  part->hide();
  part->deleteLater();
  part = nullptr;
}

}  // namespace

SupportDetailView::SupportDetailView(Services services, MarketplaceSupportRequest request, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), request_(std::move(request)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  holder_ = new QWidget;
  auto* layout = new QVBoxLayout(holder_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  scroll->setWidget(holder_);

  // The composer lives as long as the screen, so typed text survives every redraw.
  auto* composer = new ui::Card;
  composer->contentLayout()->setContentsMargins(22, 22, 22, 22);
  composer->contentLayout()->setSpacing(16);
  composer->contentLayout()->addWidget(sizedLabel(text("support.reply"), 1.25, QFont::DemiBold));
  subject_ = new QLineEdit(fromStd(request_.subject));
  subject_->setPlaceholderText(text("support.subject"));
  composer->contentLayout()->addWidget(subject_);
  body_ = new QPlainTextEdit;
  body_->setMinimumHeight(200);
  composer->contentLayout()->addWidget(body_);
  send_ = new QPushButton;
  composer->contentLayout()->addWidget(send_);
  connect(send_, &QPushButton::clicked, this, [this] { sendReply(); });
  connect(body_, &QPlainTextEdit::textChanged, this, [this] {
    send_->setEnabled(SupportDesk::canSendReply(request_.status, busy_, body_->toPlainText().toStdString()));
  });
  layout->addWidget(composer);
  layout->addStretch(1);
  redraw();
}

QString SupportDetailView::text(const char* key) const { return ui::localized(key, services_.languageCode); }

QPushButton* SupportDetailView::actionButton(const std::string& action) const {
  for (const auto& [name, button] : actions_)
    if (name == action) return button;
  return nullptr;
}

void SupportDetailView::redraw() {
  const std::string& code = services_.languageCode;
  const auto& colors = ui::uiColors(ui::isDarkPalette(palette()));
  auto* layout = static_cast<QVBoxLayout*>(holder_->layout());
  retire(side_);
  retire(page_);
  actions_.clear();
  historyRows_.clear();

  // Header and the request.
  side_ = new QWidget;
  auto* top = new QVBoxLayout(side_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(10);
  auto* titleRow = new QHBoxLayout;
  auto* subject = sizedLabel(fromStd(request_.subject), 2.0, QFont::Bold);
  subject->setWordWrap(true);
  titleRow->addWidget(subject, 1);
  auto* refresh = new QPushButton(text("support.refresh"));
  refresh->setEnabled(!busy_);
  connect(refresh, &QPushButton::clicked, this, [this] { refreshRequest(); });
  titleRow->addWidget(refresh);
  auto* badge = sizedLabel(fromStd(SupportDesk::statusTitle(request_.status, code)), 0.9, QFont::Bold);
  tint(badge, colors.secondaryText);
  titleRow->addWidget(badge);
  top->addLayout(titleRow);
  auto* requester = plainLabel(fromStd(SupportDesk::requesterLine(request_, code)));
  tint(requester, colors.secondaryText);
  top->addWidget(requester);
  if (error_) {
    auto* line = plainLabel(fromStd(*error_));
    tint(line, colors.danger);
    top->addWidget(line);
  }
  auto* requestCard = new ui::Card;
  requestCard->contentLayout()->setContentsMargins(22, 22, 22, 22);
  auto* heading = new QHBoxLayout;
  heading->addWidget(sizedLabel(text("support.request"), 1.25, QFont::DemiBold), 1);
  auto* category = sizedLabel(fromStd(SupportDesk::categoryTitle(request_.category, code)), 0.9, QFont::Bold);
  tint(category, colors.secondaryText);
  heading->addWidget(category);
  requestCard->contentLayout()->addLayout(heading);
  auto* message = plainLabel(fromStd(request_.message));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  requestCard->contentLayout()->addWidget(message);
  top->addWidget(requestCard);
  layout->insertWidget(0, side_);

  // The composer's lock follows the request.
  const bool closed = SupportDesk::isClosed(request_.status);
  subject_->setEnabled(!closed);
  body_->setEnabled(!closed);
  send_->setText(text(busy_ ? "support.sending" : "support.sendReply"));
  send_->setEnabled(SupportDesk::canSendReply(request_.status, busy_, body_->toPlainText().toStdString()));
  send_->parentWidget()->setVisible(SupportDesk::showsReplyComposer(request_));

  // Case actions, then the history.
  page_ = new QWidget;
  auto* bottom = new QVBoxLayout(page_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(16);
  auto* actionsCard = new ui::Card;
  actionsCard->contentLayout()->addWidget(sizedLabel(text("support.actions"), 1.1, QFont::DemiBold));
  const auto panel = SupportDesk::actionsPanel(request_, "", code);
  if (panel.body == SupportDesk::ActionsBody::withdrawalPanel) {
    actionsCard->contentLayout()->addWidget(
        plainLabel(fromStd(SupportDesk::withdrawalStateTitle(request_.withdrawalState, code))));
    if (const auto issue = SupportDesk::withdrawalIssueText(request_.withdrawalIssue, code)) {
      auto* warning = plainLabel(fromStd(*issue));
      tint(warning, colors.warning);
      actionsCard->contentLayout()->addWidget(warning);
    }
  }
  if (panel.body == SupportDesk::ActionsBody::statusGroup) {
    auto* caption = sizedLabel(text("support.status"), 0.85, QFont::Bold);
    tint(caption, colors.secondaryText);
    actionsCard->contentLayout()->addWidget(caption);
  }
  for (const auto& action : panel.actions) {
    auto* button = new QPushButton(fromStd(action.title));
    button->setEnabled(!busy_ && !action.blocked);
    connect(button, &QPushButton::clicked, this, [this, name = action.action] { runAction(name); });
    actionsCard->contentLayout()->addWidget(button);
    actions_.emplace_back(action.action, button);
  }
  bottom->addWidget(actionsCard);

  auto* history = new ui::Card;
  history->contentLayout()->setContentsMargins(22, 22, 22, 22);
  const auto items = SupportDesk::timelineItems(request_, code);
  auto* historyHeading = new QHBoxLayout;
  historyHeading->addWidget(sizedLabel(text("support.history"), 1.25, QFont::DemiBold), 1);
  historyHeading->addWidget(plainLabel(QString::number(items.size())));
  history->contentLayout()->addLayout(historyHeading);
  for (const auto& item : items) {
    const bool open = expanded_.count(item.id) > 0;
    auto* row = new QPushButton(QString::fromUtf8(open ? "\u25BE " : "\u25B8 ") + fromStd(item.title) + "   " +
                                fromStd(formattedDate(item.date, true, code)));
    row->setFlat(true);
    row->setStyleSheet("text-align: left");
    connect(row, &QPushButton::clicked, this, [this, id = item.id] {
      if (!expanded_.erase(id)) expanded_.insert(id);
      redraw();
    });
    history->contentLayout()->addWidget(row);
    historyRows_.push_back(row);
    if (open && !item.detail.empty()) {
      auto* detail = plainLabel(fromStd(item.detail));
      detail->setWordWrap(true);
      tint(detail, colors.secondaryText);
      history->contentLayout()->addWidget(detail);
    }
  }
  bottom->addWidget(history);
  layout->insertWidget(2, page_);
}

void SupportDetailView::refreshRequest() {
  const auto token = services_.adminToken();
  if (!token || busy_) return;
  busy_ = true;
  redraw();
  std::weak_ptr<int> alive = alive_;
  services_.store.supportRequest(request_.id, *token,
                                 [this, alive, token](std::variant<MarketplaceSupportRequest, std::exception_ptr> result) {
                                   if (alive.expired()) return;
                                   busy_ = false;
                                   if (services_.adminToken() == token) {
                                     if (auto* fresh = std::get_if<MarketplaceSupportRequest>(&result)) {
                                       request_ = std::move(*fresh);
                                       error_.reset();
                                     } else {
                                       error_ = localizedFailureText(std::get<std::exception_ptr>(result),
                                                                     services_.languageCode);
                                     }
                                   }
                                   redraw();
                                 });
}

void SupportDetailView::apply(const std::optional<std::string>& askedWith,
                              std::variant<MarketplaceHTTPClient::SupportRequestResponse, std::exception_ptr> result,
                              bool clearsBody) {
  busy_ = false;
  // Another account signed in meanwhile: its screen shows nothing of this answer.
  if (services_.adminToken() != askedWith) {
    redraw();
    return;
  }
  auto* answer = std::get_if<MarketplaceHTTPClient::SupportRequestResponse>(&result);
  if (!answer) {
    error_ = localizedFailureText(std::get<std::exception_ptr>(result), services_.languageCode);
  } else if (answer->ok == false) {
    error_ = localizedString("market.client.invalidResponse", {}, services_.languageCode);
  } else {
    error_.reset();
    if (answer->request) request_ = *answer->request;
    if (clearsBody) body_->clear();
    if (services_.changed) services_.changed(request_);
  }
  redraw();
}

void SupportDetailView::sendReply() {
  const auto token = services_.adminToken();
  const std::string body = body_->toPlainText().toStdString();
  if (!token || !SupportDesk::canSendReply(request_.status, busy_, body)) return;
  if (services_.confirm && !services_.confirm(text("support.confirm.sendReply"))) return;
  busy_ = true;
  redraw();
  std::weak_ptr<int> alive = alive_;
  services_.store.supportReply(request_.id, subject_->text().toStdString(), body, *token,
                               [this, alive, token](auto result) {
                                 if (!alive.expired()) apply(token, std::move(result), true);
                               });
}

void SupportDetailView::runAction(const std::string& action) {
  const auto token = services_.adminToken();
  if (!token || busy_) return;
  if (SupportDesk::needsConfirmation(action) && services_.confirm &&
      !services_.confirm(fromStd(SupportDesk::confirmationMessage(action, "", services_.languageCode))))
    return;
  busy_ = true;
  redraw();
  MarketplaceHTTPClient::SupportActionRequestBody body;
  body.action = action;
  body.note = std::string();
  std::weak_ptr<int> alive = alive_;
  services_.store.supportAction(request_.id, body, *token, [this, alive, token](auto result) {
    if (!alive.expired()) apply(token, std::move(result), false);
  });
}

}  // namespace tessaria
