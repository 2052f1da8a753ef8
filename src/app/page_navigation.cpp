#include "app/page_navigation.hpp"

#include <QPointer>
#include <QWidget>

#include "app/admin_workspace.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"

namespace Tessaria {

namespace {

// The page itself or the first screen of that type inside it (an administrators' screen stands
// in a frame of its own).
// The screens declare no meta-object of their own, so the search goes by their C++ type.
template <typename Screen>
Screen* screenIn(QWidget* page) {
  if (page == nullptr) return nullptr;
  if (auto* screen = dynamic_cast<Screen*>(page)) return screen;
  for (QWidget* child : page->findChildren<QWidget*>()) {
    if (auto* screen = dynamic_cast<Screen*>(child)) return screen;
  }
  return nullptr;
}

}  // namespace

PageNavigation PageNavigation::of(QWidget* page) {
  PageNavigation navigation;
  if (auto* home = screenIn<MarketplaceHomeView>(page)) {
    std::optional<MarketplaceModel> model;
    if (auto* detail = dynamic_cast<MarketplaceDetailView*>(home->detail())) {
      model = detail->currentModel();
    } else if (home->detail() != nullptr) {
      model = home->selectedModel();
    }
    navigation.state_ = Home{home->query(), home->filters(), std::move(model)};
  } else if (auto* desk = screenIn<SupportDeskView>(page)) {
    if (desk->detail() != nullptr) navigation.state_ = SupportCase{desk->detail()->request()};
    if (const auto& senders = desk->sendersRequest())
      navigation.senders_.emplace(senders->email, senders->requestID);
  } else if (auto* reports = screenIn<ReportsScreen>(page)) {
    QWidget* detail = reports->detail();
    if (auto* report = dynamic_cast<ReportDetailView*>(detail)) {
      navigation.state_ = Report{report->currentReport()};
    } else if (detail != nullptr) {
      auto* model = dynamic_cast<MarketplaceDetailView*>(detail->findChild<QWidget*>("uploadReviewModelDetail"));
      if (model != nullptr) navigation.state_ = UploadReview{model->currentModel()};
    }
  } else if (auto* history = screenIn<ModerationHistoryView>(page)) {
    if (history->detail() != nullptr) navigation.state_ = HistoryEvent{history->detail()->item()};
  }
  if (auto* workspace = dynamic_cast<AdminWorkspace*>(page)) {
    if (auto* detail = dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail())) {
      navigation.workspaceModel_.emplace(detail->currentModel(), workspace->modelReviewsNotice());
    }
  }
  return navigation;
}

void PageNavigation::restore(QWidget* page) const {
  if (const auto* home = std::get_if<Home>(&state_)) {
    if (auto* view = screenIn<MarketplaceHomeView>(page)) {
      view->setFilters(home->filters);
      view->setQuery(home->query);
      if (home->model) view->openModel(*home->model);
    }
  } else if (const auto* support = std::get_if<SupportCase>(&state_)) {
    if (auto* desk = screenIn<SupportDeskView>(page)) desk->openRequest(support->request);
  } else if (const auto* report = std::get_if<Report>(&state_)) {
    if (auto* reports = screenIn<ReportsScreen>(page)) reports->openReport(report->report);
  } else if (const auto* upload = std::get_if<UploadReview>(&state_)) {
    if (auto* reports = screenIn<ReportsScreen>(page)) {
      // The queue behind the review reads the server again once the review closes.
      reports->openUpload(upload->model, [inbox = QPointer<ReportInboxView>(reports->inbox())] {
        if (inbox) inbox->reload();
      });
    }
  } else if (const auto* event = std::get_if<HistoryEvent>(&state_)) {
    if (auto* history = screenIn<ModerationHistoryView>(page)) history->select(event->item);
  }
  if (auto* desk = senders_ ? screenIn<SupportDeskView>(page) : nullptr) {
    desk->openSenders(senders_->first, senders_->second);
  }
  if (auto* workspace = dynamic_cast<AdminWorkspace*>(page); workspace && workspaceModel_) {
    workspace->openModel(workspaceModel_->first, workspaceModel_->second);
  }
}

}  // namespace Tessaria
