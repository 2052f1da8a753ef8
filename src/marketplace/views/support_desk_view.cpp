#include "marketplace/views/support_desk_view.hpp"

#include <QStackedLayout>

#include "marketplace/views/profile_screen_parts.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_inbox_view.hpp"
#include "marketplace/views/support_senders_view.hpp"

namespace Tessaria {

SupportDeskView::SupportDeskView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  if (!services_.confirm) {
    services_.confirm = [this](const QString& title, const QString& message, const QString& confirm,
                               bool destructive) {
      return ProfileScreenParts::askInMessageBox(this, title, message, confirm, destructive);
    };
  }
  stack_ = new QStackedLayout(this);
  inbox_ = new SupportInboxView(SupportInboxView::Services{
      services_.store, services_.adminToken, services_.languageCode,
      [this](const MarketplaceSupportRequest& request) { openRequest(request); },
      [this] { openSenders("", std::nullopt); }});
  stack_->addWidget(inbox_);
}

SupportDeskView::~SupportDeskView() = default;

void SupportDeskView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page outlives a change of account (the window hides it meanwhile): another account
  // starts from an empty inbox, with no request or sheet of the one before.
  const auto token = services_.adminToken();
  if (loaded_ && token == shownFor_) return;
  loaded_ = true;
  shownFor_ = token;
  closeDetail();
  inbox_->clearNotice();
  if (senders_) {
    senders_->hide();
    senders_->deleteLater();
    senders_ = nullptr;
    sendersRequest_.reset();
  }
  inbox_->applyFilter();
}

void SupportDeskView::openRequest(const MarketplaceSupportRequest& request) {
  closeDetail();
  inbox_->clearNotice();
  detail_ = new SupportDetailView(
      SupportDetailView::Services{
          services_.store, services_.adminToken, services_.languageCode, services_.confirm,
          // The inbox reloads behind the open detail.
          [this](const MarketplaceSupportRequest&) { inbox_->applyFilter(); }, services_.showProfile,
          [this](const std::string& email, const std::string& requestID) { openSenders(email, requestID); },
          [this] {
            closeDetail();
            inbox_->applyFilter();
          },
          services_.openModel,
          // The inbox the detail goes back to says how the request ended.
          [this](const std::string& message) { inbox_->showNotice(message); }},
      request);
  stack_->addWidget(detail_);
  stack_->setCurrentWidget(detail_);
  // The inbox's copy shows first, then the server's.
  detail_->refreshRequest();
}

void SupportDeskView::closeDetail() {
  if (!detail_) return;
  stack_->setCurrentWidget(inbox_);
  stack_->removeWidget(detail_);
  // It may be running the click or the answer that led here.
  detail_->hide();
  detail_->deleteLater();
  detail_ = nullptr;
}

void SupportDeskView::openSenders(const std::string& email, const std::optional<std::string>& requestID) {
  if (senders_) return;
  senders_ = new SupportSendersSheet(
      SupportSendersView::Services{services_.store, services_.adminToken, services_.languageCode}, email,
      requestID, this);
  sendersRequest_ = SendersRequest{email, requestID};
  senders_->setAttribute(Qt::WA_DeleteOnClose);
  connect(senders_, &QDialog::finished, this, [this] {
    senders_ = nullptr;
    sendersRequest_.reset();
  });
  senders_->setWindowModality(Qt::WindowModal);
  senders_->open();
}

}  // namespace Tessaria
