// The administrators' report inbox: the reports the server lists for a status and a search
// text, one row per open model, paged on demand; a row opens the report's detail. Every text
// from the server is shown as plain text.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace Tessaria {

class MarketplaceStore;
namespace UI {
class StatusBanner;
}
class UserSessionStore;

struct ReportInboxServices {
  MarketplaceStore& store;
  const UserSessionStore& sessions;
  std::function<std::string()> languageCode;
  // Opens the report's detail.
  std::function<void(const MarketplaceReportInboxItem&)> openReport;
  // The upload review queue above the reports, made for the session token and the search text
  // of the moment (a change of either makes a new one); none leaves it out.
  std::function<QWidget*(const std::string& token, const std::string& query)> uploadReviewSection;
};

class ReportInboxView : public QWidget {
 public:
  explicit ReportInboxView(ReportInboxServices services, QWidget* parent = nullptr);

  // Loads the first page again for the filter of the moment (after a decision, say).
  void reload();
  // What the last decision did, above the list, until it is cleared (another report opens).
  void showNotice(const std::string& message);
  void clearNotice();
  const UI::StatusBanner* notice() const;

  // For tests and the shell: what the screen holds.
  const std::vector<MarketplaceReportInboxItem>& items() const { return items_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return loadingCursor_.has_value(); }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MarketplaceAdmin::InboxFilter currentFilter() const;
  void filterChanged();
  void loadFirstPage();
  void loadMore();
  void rebuild();
  QWidget* makeRow(const MarketplaceReportInboxItem& report);
  QWidget* makeErrorRow(const std::string& message, std::function<void()> retry);
  void refreshUploadReview();

  ReportInboxServices services_;
  std::string language_;
  std::string status_ = "open";
  std::vector<MarketplaceReportInboxItem> items_;
  std::optional<MarketplaceAdmin::InboxFilter> lastFilter_;
  std::uint64_t generation_ = 0;
  bool isLoading_ = false;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> loadMoreError_;
  std::optional<std::string> nextCursor_;
  std::optional<std::string> loadingCursor_;
  bool hasMore_ = false;

  QComboBox* statusPicker_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* count_ = nullptr;
  UI::StatusBanner* notice_ = nullptr;
  QTimer* searchTimer_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QVBoxLayout* uploadReview_ = nullptr;
  std::optional<std::pair<std::string, std::string>> uploadReviewKey_;
};

}  // namespace Tessaria
