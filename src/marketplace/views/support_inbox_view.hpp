// The administrators' support inbox on Qt Widgets: the title, the status picker and the search
// field, then the requests as rows (priority, subject, status, a preview of the message and the
// requester) with a load-more button, or the loading, error and empty states. Pages come from
// the store through SupportInboxPaging; the search waits for the typing to settle. Texts from
// outside are shown as plain text.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_list_paging.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace Tessaria {

namespace UI {
class StatusBanner;
}

class SupportInboxView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    // The administrator's session token; none for anyone else.
    std::function<std::optional<std::string>()> adminToken;
    std::string languageCode;
    // A row was chosen.
    std::function<void(const MarketplaceSupportRequest&)> openRequest;
    // Opens the sender blocks; without it the header has no button for them.
    std::function<void()> openSenders = {};
  };
  explicit SupportInboxView(Services services, QWidget* parent = nullptr);
  ~SupportInboxView() override;

  // The filter changed outside the fields (shown, account change): loads at once.
  void applyFilter();
  const SupportInboxPaging& paging() const { return paging_; }
  QComboBox* statusPicker() const { return status_; }
  QLineEdit* searchField() const { return search_; }
  // The rows' buttons, in list order.
  const std::vector<QPushButton*>& rows() const { return rows_; }
  QPushButton* loadMoreButton() const { return loadMore_; }
  QLabel* stateTitle() const { return stateTitle_; }
  QPushButton* sendersButton() const { return senders_; }
  // A success banner above the list (the outcome of a case decided in the detail) until it is
  // cleared; none while nothing is said.
  void showNotice(const std::string& message);
  void clearNotice();
  const UI::StatusBanner* notice() const;

 private:
  MarketplaceInboxFilter currentFilter() const;
  void filterChanged();
  void loadFirstPage();
  void loadNextPage();
  // Asks for one page (the first without a cursor) and hands the answer to the paging.
  void request(const MarketplaceInboxFilter& filter, std::optional<std::string> cursor,
               SupportInboxPaging::Ticket ticket);
  void redraw();
  QWidget* makeRequestRow(const MarketplaceSupportRequest& request);
  void addLoadMoreFooter(QVBoxLayout* layout);
  QString text(const char* key) const;

  Services services_;
  SupportInboxPaging paging_;
  QComboBox* status_ = nullptr;
  QLineEdit* search_ = nullptr;
  QTimer* debounce_ = nullptr;
  QWidget* listHolder_ = nullptr;
  QWidget* page_ = nullptr;
  std::vector<QPushButton*> rows_;
  QPushButton* loadMore_ = nullptr;
  QLabel* stateTitle_ = nullptr;
  QPushButton* senders_ = nullptr;
  UI::StatusBanner* notice_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace Tessaria
