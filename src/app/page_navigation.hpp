// What a tab's page shows beyond its first screen: the marketplace's search, filters and open
// model, the support case, report or upload review an administrator opened, the moderation event
// on screen, the support desk's sender blocks sheet, and a model an administrators' tab opened over
// it. A change of language or colour scheme builds the pages again; the state is taken from the
// page before and given to its successor, so that the screen stays where it was.
#pragma once

#include <optional>
#include <utility>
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
  // A model an administrators' tab opened over its own screen, with whether it reviews a notice.
  std::optional<std::pair<MarketplaceModel, bool>> workspaceModel_;
  // The support desk's sender blocks sheet: the address and request it was opened for.
  std::optional<std::pair<std::string, std::optional<std::string>>> senders_;
};

}  // namespace Tessaria
