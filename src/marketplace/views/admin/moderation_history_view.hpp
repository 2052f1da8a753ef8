// The administrators' moderation history: one searchable timeline of the marketplace's moderation
// events, paged by the server's cursor; a row opens the event's detail in place of the list, and
// going back shows the list as it was. Only an administrator's token is sent; everyone else sees
// the empty timeline. Every text from the server is shown as plain text.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "marketplace/views/admin/moderation_history_rules.hpp"
#include "marketplace/views/admin/moderation_history_services.hpp"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace Tessaria {

class ModerationEventDetailView;

class ModerationHistoryView : public QWidget {
 public:
  explicit ModerationHistoryView(ModerationHistoryServices services, QWidget* parent = nullptr);
  ~ModerationHistoryView() override;

  // For tests and the shell: what the screen holds.
  MarketplaceAdmin::HistoryFilter currentFilter() const;
  std::size_t displayedCount() const;
  const std::vector<MarketplaceModerationHistoryItem>& items() const { return items_; }
  const std::optional<std::string>& nextCursor() const { return nextCursor_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  // The detail shown in place of the list; none while the list shows.
  ModerationEventDetailView* detail() const { return detail_; }

  void loadMore();
  // Shows the event's detail, as its row does.
  void select(const MarketplaceModerationHistoryItem& item);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void filterChanged();
  void startFirstPage(const MarketplaceAdmin::HistoryFilter& filter);
  void sendFirstPage(const MarketplaceAdmin::HistoryFilter& filter, std::uint64_t generation);
  void closeDetail();
  void rebuild();
  QWidget* makeRow(const MarketplaceModerationHistoryItem& item);
  QWidget* makePlaceholder(const QString& title, std::string_view symbol,
                           const QString& description);

  ModerationHistoryServices services_;
  std::string language_;
  ChangeNotifier::Token sessionObserver_ = 0;

  // The filter of the running first-page load (the key a new load compares with), and the one
  // that items, cursor and error belong to.
  std::optional<MarketplaceAdmin::HistoryFilter> runningFilter_;
  std::optional<MarketplaceAdmin::HistoryFilter> loadedFilter_;
  std::uint64_t generation_ = 0;
  std::vector<MarketplaceModerationHistoryItem> items_;
  std::optional<std::string> nextCursor_;
  bool isLoading_ = false;
  bool isLoadingMore_ = false;
  std::optional<std::string> errorMessage_;

  QStackedWidget* pages_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* queryCount_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  ModerationEventDetailView* detail_ = nullptr;
};

}  // namespace Tessaria
