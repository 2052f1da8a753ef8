// What a tab's page shows beyond its first screen: the marketplace's search, filters and open
// model, the support case, report or upload review an administrator opened, the moderation event
// on screen. A change of language or colour scheme builds the pages again; the state is taken
// from the page before and given to its successor, so that the screen stays where it was.
#pragma once

#include <optional>
#include <variant>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/client/marketplace_support_records.hpp"

class QWidget;

namespace Tessaria {

class PageNavigation {
 public:
  // What `page` (a tab's page, the screens inside an administrators' frame included) shows.
  static PageNavigation of(QWidget* page);
  // Opens it again on `page`, the successor of the page it was taken from.
  void restore(QWidget* page) const;
  bool empty() const { return std::holds_alternative<std::monostate>(state_); }

 private:
  struct Home {
    std::string query;
    MarketplaceFilters filters;
    std::optional<MarketplaceModel> model;
  };
  struct SupportCase {
    MarketplaceSupportRequest request;
  };
  struct Report {
    MarketplaceReportInboxItem report;
  };
  struct UploadReview {
    MarketplaceModel model;
  };
  struct HistoryEvent {
    MarketplaceModerationHistoryItem item;
  };
  std::variant<std::monostate, Home, SupportCase, Report, UploadReview, HistoryEvent> state_;
};

}  // namespace Tessaria
