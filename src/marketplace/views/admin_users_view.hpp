// The administrators' user list on Qt Widgets: the header with the number of listed accounts, the
// search field (the list follows the text once the typing settles), the accounts as cards in
// three columns with their figures and marks, the next page when the end of the list comes into
// view, and the retry row after a failed one. Anyone but an administrator sees the admin-only
// panel and nothing is sent. Names and addresses are shown as plain text.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_list_paging.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace Tessaria {

struct NumberFormatter;

class AdminUsersView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    // The signed-in user, none when nobody is.
    std::function<std::optional<AppSessionUser>()> viewer;
    std::string languageCode;
    // A card was chosen: the account's profile opens.
    std::function<void(const MarketplaceUserProfile&)> openProfile;
  };
  explicit AdminUsersView(Services services, QWidget* parent = nullptr);
  // What a chosen card does, when it is known only once the screen exists.
  void setOpenProfile(std::function<void(const MarketplaceUserProfile&)> open) {
    services_.openProfile = std::move(open);
  }

  // The screen was shown, or a profile opened from it changed: the first page loads at once.
  void reload();
  // What the end of the list coming into view does.
  void loadMoreIfNeeded();

  const AdminUserPaging& paging() const { return paging_; }
  QLineEdit* searchField() const { return search_; }
  const std::vector<QPushButton*>& cards() const { return cards_; }
  QLabel* countLabel() const { return count_; }
  QPushButton* retryButton() const { return retry_; }
  QLabel* stateTitle() const { return stateTitle_; }

 private:
  bool viewerIsAdmin() const;
  void queryChanged();
  void redraw();
  void addUserList(QVBoxLayout* layout);
  QWidget* makeUserCard(const MarketplaceUserSearchResult& user, const NumberFormatter& numbers);
  void addLoadMoreFooter(QVBoxLayout* layout);
  void applyAnswer(const AdminUserPaging::Ticket& ticket,
                   std::variant<MarketplaceHTTPClient::UserSearchPage, std::exception_ptr> result);
  QString text(const char* key) const;

  Services services_;
  AdminUserPaging paging_;
  QLineEdit* search_ = nullptr;
  QLabel* count_ = nullptr;
  QTimer* debounce_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* listHolder_ = nullptr;
  QWidget* page_ = nullptr;
  std::vector<QPushButton*> cards_;
  QPushButton* retry_ = nullptr;
  QLabel* stateTitle_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace Tessaria
