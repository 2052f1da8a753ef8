#include "marketplace/views/admin/reports_screen.hpp"

#include <QTimer>

#include "account/session_store.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"

namespace tessaria {

ReportsScreen::ReportsScreen(ReportsScreenServices services, QWidget* parent)
    : QStackedWidget(parent), services_(std::move(services)) {
  setObjectName("reportsScreen");
  inbox_ = new ReportInboxView(
      ReportInboxServices{
          services_.store, services_.sessions, services_.languageCode,
          [this](const MarketplaceReportInboxItem& report) { openReport(report); },
          [this](const std::string& token, const std::string& query) -> QWidget* {
            return new UploadReviewQueueView(
                services_, token, query,
                [this](const MarketplaceModel& model, std::function<void()> closed) {
                  openUpload(model, std::move(closed));
                });
          }},
      this);
  addWidget(inbox_);
}

void ReportsScreen::replaceDetail(QWidget* page) {
  if (detail_) {
    removeWidget(detail_);
    detail_->deleteLater();
  }
  detail_ = page;
  addWidget(page);
  setCurrentWidget(page);
}

void ReportsScreen::showInbox() {
  setCurrentWidget(inbox_);
  if (detail_) {
    removeWidget(detail_);
    detail_->deleteLater();
    detail_ = nullptr;
  }
}

void ReportsScreen::openReport(const MarketplaceReportInboxItem& report) {
  replaceDetail(new ReportDetailView(
      ReportDetailServices{
          services_.store,
          services_.sessions,
          services_.languageCode,
          services_.confirm,
          [this] { inbox_->reload(); },
          [this] { showInbox(); },
          // Another report of the model: a fresh screen for it, once the press is handled.
          [this](const MarketplaceReportInboxItem& other) {
            QTimer::singleShot(0, this, [this, other] { openReport(other); });
          },
          services_.modelSiteSearchPage,
          services_.openURL},
      report));
}

void ReportsScreen::openUpload(const MarketplaceModel& model, std::function<void()> closed) {
  auto done = [this, closed] {
    showInbox();
    if (closed) closed();
  };
  replaceDetail(new UploadReviewDetailView(
      services_, model, [done](const MarketplaceModel&) { done(); }, done));
}

}  // namespace tessaria
