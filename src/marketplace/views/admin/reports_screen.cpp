/*
 * Keeps a stack in which the inbox is the lasting page and at most one detail page stands beside
 * it. Opening a report or an upload goes through replaceDetail and returning goes through
 * showInbox; both drop the former page with deleteLater, because the call may start inside that
 * very page. Results travel back by callback: a report's decision reloads the inbox, while a
 * finished upload review shows the inbox, runs the caller's closed callback and then posts the
 * notice.
 */
#include "marketplace/views/admin/reports_screen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "account/session_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/admin/origin_check.hpp"
#include "marketplace/views/admin/origin_check_panel.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria {
namespace {

// Who uploaded the model under review, in the look of the original file's row above it.
QHBoxLayout* uploaderRow(const std::string& name, std::string_view language, QWidget* parent) {
  auto* value = AdminViewParts::plainLabel(QString::fromStdString(name), parent);
  value->setObjectName("uploadReviewUploader");
  return AdminViewParts::captionedValueRow(AdminViewParts::localized("admin.reports.target", language), value,
                                           parent);
}

}  // namespace

ReportsScreen::ReportsScreen(ReportsScreenServices services, QWidget* parent)
    : QStackedWidget(parent), services_(std::move(services)) {
  setObjectName("reportsScreen");
  // The inbox gets callbacks instead of knowing this screen. The last one builds the upload queue,
  // whose closed callback is handed through openUpload and runs once the review is left.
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
  // The first page added to a QStackedWidget becomes the current one, so the screen starts on the
  // inbox.
  addWidget(inbox_);
}

void ReportsScreen::replaceDetail(QWidget* page) {
  if (detail_) {
    removeWidget(detail_);
    // removeWidget only takes the page out of the stack; without this the old page would live on
    // as long as the screen.
    detail_->deleteLater();
  }
  detail_ = page;
  addWidget(page);
  // Works only for a page already in the stack, hence after addWidget.
  setCurrentWidget(page);
}

void ReportsScreen::showInbox() {
  // The inbox comes to the front before the detail is removed, so the stack never has to choose
  // another page itself. With no detail open, this is all that happens.
  setCurrentWidget(inbox_);
  if (detail_) {
    removeWidget(detail_);
    detail_->deleteLater();
    detail_ = nullptr;
  }
}

void ReportsScreen::openReport(const MarketplaceReportInboxItem& report) {
  inbox_->clearNotice();
  // A decision outlives its detail: the inbox hears of it while the screen is there.
  const QPointer<ReportsScreen> self(this);
  replaceDetail(new ReportDetailView(
      ReportDetailServices{
          services_.store,
          services_.sessions,
          services_.languageCode,
          services_.confirm,
          [self] {
            if (self) self->inbox_->reload();
          },
          [this] { showInbox(); },
          // Another report of the model: a fresh screen for it, once the press is handled.
          [this](const MarketplaceReportInboxItem& other) {
            // The report is copied into the timer's callback, since the reference may belong to
            // the detail that openReport is about to replace. With the screen as context, the call
            // is dropped if the screen goes first.
            QTimer::singleShot(0, this, [this, other] { openReport(other); });
          },
          services_.modelSiteSearchPage,
          services_.openURL,
          [open = services_.openModel, push = services_.openModelDetail](const MarketplaceModel& model) {
            // openModelDetail wins because it takes the whole model; openModel gets just the id.
            // With neither set, the press does nothing.
            if (push)
              push(model);
            else if (open)
              open(model.id);
          },
          services_.loadCover,
          [self](const std::string& outcome) {
            if (self) self->inbox_->showNotice(outcome);
          }},
      report));
}

void ReportsScreen::showUploadDecision(const MarketplaceModel& decided) {
  // Only a decided upload is worded: one that still waits says nothing.
  if (const auto text = MarketplaceAdmin::uploadDecisionText(decided, services_.languageCode()))
    inbox_->showNotice(*text);
}

void ReportsScreen::openUpload(const MarketplaceModel& model, std::function<void()> closed) {
  // Shared ending of both kinds of review. It holds its own copy of closed, so it can be stored in
  // several callbacks after openUpload has returned; an empty closed is skipped.
  auto done = [this, closed] {
    showInbox();
    if (closed) closed();
  };
  inbox_->clearNotice();
  // Without a factory for the model's own detail, the plain review view is used. It takes done
  // twice: within the decision callback and alone for leaving undecided.
  if (!services_.makeReviewDetail) {
    replaceDetail(new UploadReviewDetailView(
        services_, model,
        [this, done](const MarketplaceModel& decided) {
          done();
          showUploadDecision(decided);
        },
        done));
    return;
  }
  // The model's own detail reviews the upload, with the way back and the origin searches above.
  auto* page = new QWidget;
  // The page has no parent yet; adding it to the stack in replaceDetail gives it one.
  page->setObjectName("uploadReviewDetail");
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  auto* back = new UI::InlineBackButton(page);
  back->setObjectName("uploadReviewBack");
  back->setTitle(AdminViewParts::localized("back", services_.languageCode()));
  // Queued, so the button's click handler has returned before done retires the page that holds the
  // button.
  connect(back, &QAbstractButton::clicked, page,
          [page, done] { QMetaObject::invokeMethod(page, done, Qt::QueuedConnection); });
  column->addWidget(back, 0, Qt::AlignLeft);
  column->addWidget(AdminViewParts::headingLabel(
      AdminViewParts::localized("admin.upload.reviewTitle", services_.languageCode())));
  if (const auto origin = OriginCheck::uploadReviewOrigin(model))
    column->addWidget(new OriginCheckPanel(*origin, services_.languageCode(), services_.openURL, page));
  // A missing name and an empty one both leave the row out.
  if (model.ownerDisplayName && !model.ownerDisplayName->empty())
    column->addLayout(uploaderRow(*model.ownerDisplayName, services_.languageCode(), page));
  QWidget* detail = services_.makeReviewDetail(model, [this, page, done](const MarketplaceModel& decided) {
    // The decision comes from inside the detail this page holds: the page goes afterwards, and
    // the inbox says what became of the upload.
    QMetaObject::invokeMethod(
        page,
        [this, done, decided] {
          done();
          showUploadDecision(decided);
        },
        Qt::QueuedConnection);
  });
  // makeReviewDetail has to return a widget, as the result is used at once. The page becomes its
  // parent, so the detail is deleted along with the page.
  detail->setObjectName("uploadReviewModelDetail");
  detail->setParent(page);
  column->addWidget(detail);
  column->addStretch();
  replaceDetail(page);
}

}  // namespace Tessaria
