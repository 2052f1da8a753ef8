// The administrators' Reports tab: the report inbox with the upload review queue above its
// list; a report opens its detail and an upload its review in place of the inbox, and both come
// back to it (the inbox reloads after a decision, the queue whenever a review closes).
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <optional>
#include <string>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/upload_review_view.hpp"

namespace Tessaria {

class ReportInboxView;

// The reports screen hands its services on to the reviews of the uploads it opens.
using ReportsScreenServices = UploadReviewServices;

class ReportsScreen : public QStackedWidget {
 public:
  explicit ReportsScreen(ReportsScreenServices services, QWidget* parent = nullptr);

  ReportInboxView* inbox() const { return inbox_; }
  void openReport(const MarketplaceReportInboxItem& report);
  void openUpload(const MarketplaceModel& model, std::function<void()> closed);
  // Back to the inbox; the page shown before goes.
  void showInbox();
  // The report's detail or the upload's review in place of the inbox; none while it shows.
  QWidget* detail() const { return detail_; }

 private:
  void replaceDetail(QWidget* page);
  // What became of an upload that was approved or removed, above the inbox.
  void showUploadDecision(const MarketplaceModel& decided);

  ReportsScreenServices services_;
  ReportInboxView* inbox_ = nullptr;
  QPointer<QWidget> detail_;
};

}  // namespace Tessaria
