// The moderation history of a reported model inside the report detail (the report's own events
// when its model is gone): pages of events in the server's order, the events of the open report
// marked, paged on demand. One load runs at a time; a failed load keeps the events shown and
// offers to try again.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_moderation_records.hpp"

class QVBoxLayout;

namespace Tessaria {

class MarketplaceStore;
class UserSessionStore;

class ReportModelHistory : public QWidget {
 public:
  ReportModelHistory(MarketplaceStore& store, const UserSessionStore& sessions,
                     std::string languageCode, MarketplaceReportInboxItem report,
                     QWidget* parent = nullptr);

  // One page: from the start without a cursor (the list is replaced), else appended. `done` runs
  // once the page (or its failure) is in; while a load runs, once that one is in.
  void loadHistory(const std::optional<std::string>& cursor, std::function<void()> done = {});

  const std::vector<MarketplaceModerationHistoryItem>& history() const { return history_; }
  const std::optional<std::string>& cursor() const { return cursor_; }
  const std::optional<std::string>& error() const { return error_; }
  bool isLoading() const { return loading_; }

 private:
  void rebuild();

  MarketplaceStore& store_;
  const UserSessionStore& sessions_;
  std::string language_;
  MarketplaceReportInboxItem report_;
  std::vector<MarketplaceModerationHistoryItem> history_;
  std::optional<std::string> cursor_;
  std::optional<std::string> error_;
  bool loading_ = false;
  std::vector<std::function<void()>> waiting_;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace Tessaria
