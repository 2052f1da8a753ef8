// The home tab: the public catalogue of marketplace models. A header with the title, the filter
// button with its summary, the search field and the publish button; the filter panel; then the
// initial loading state, the unavailable panel or the results (count line, removable chips, the
// card grid or an empty state, similar models, and the load-more row that asks for the next page
// when it comes into view). A model opens in the detail screen in place of the catalogue. The
// listing belongs to the marketplace store; the screen keeps the search text, the filters and the
// last completed search, reloads whenever they or the session token change (typing waits for a
// quarter of a second to settle), and follows models that the router asks it to open.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "platform/ui/shared_controls.hpp"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace Tessaria {

class MarketplaceCardGrid;
class MarketplaceCoverImages;
class MarketplaceStore;
class UserSessionStore;
namespace UI {
class IconButton;
class LoadingIndicator;
}

struct MarketplaceHomeServices {
  MarketplaceStore* store = nullptr;
  UserSessionStore* session = nullptr;
  // Where the cover loads hand their images back.
  DetachedExecutor uiThread;
  std::string languageCode = "en";
  // The window's warning banner, shown for the seconds given.
  std::function<void(const std::string& message, double seconds)> showWarning;
  // Opens or closes the settings panel, where the account signs in.
  std::function<void(bool)> setShowSettings;
  // The upload sheet, or the suspension notice of a suspended uploader.
  std::function<void()> requestUpload;
  // A model id the router asks the tab to open (a web link); cleared once taken.
  std::function<std::optional<std::string>()> requestedModelID;
  std::function<void()> clearRequestedModel;
  // Told whenever the router's request may have changed; may be null.
  ChangeNotifier* requestChanges = nullptr;
  struct DetailCallbacks {
    // The detail is to close (back, or the model left the marketplace).
    std::function<void()> close;
    // Another model is to be shown in its place.
    std::function<void(const MarketplaceModel&)> openOther;
  };
  // The detail screen of a model; none: opening a model only records it.
  std::function<QWidget*(const MarketplaceModel&, DetailCallbacks)> makeDetail;
};

class MarketplaceHomeView : public QWidget {
 public:
  enum class ContentState { initialLoading, unavailable, results };

  explicit MarketplaceHomeView(MarketplaceHomeServices services, QWidget* parent = nullptr);
  ~MarketplaceHomeView() override;

  // The screen's state, for the shell and the tests.
  const std::string& query() const { return query_; }
  const MarketplaceFilters& filters() const { return filters_; }
  void setQuery(std::string query);
  void setFilters(MarketplaceFilters filters);
  void resetSearchAndFilters();
  // The favourites toggle: a guest or a signed-out user is sent to sign in instead.
  void setFavoritesOnly(bool on);
  bool pendingFavoritesSignIn() const { return pendingFavoritesSignIn_; }
  const std::optional<MarketplaceViews::SearchRequest>& completedSearch() const {
    return completedSearch_;
  }
  ContentState contentState() const;
  const std::optional<MarketplaceModel>& selectedModel() const { return selectedModel_; }
  void openModel(const MarketplaceModel& model);
  void closeDetail();
  QWidget* detail() const { return detail_; }
  // The store's listing again with the current search, forced (the unavailable panel's retry).
  void refreshListing();

  // The parts on screen, for the tests.
  QLineEdit* searchField() const { return search_; }
  QPushButton* filterButton() const { return filterButton_; }
  QWidget* filterPanel() const { return filterPanel_; }
  // Whether the filter panel is open (it shows with the list).
  bool showsFilters() const { return showFilters_; }
  QPushButton* publishButton() const { return publish_; }
  QLabel* countLine() const { return countLine_; }
  const std::vector<QPushButton*>& chipButtons() const { return chipButtons_; }
  MarketplaceCardGrid* grid() const { return grid_; }
  MarketplaceCardGrid* similarGrid() const { return similarGrid_; }
  QWidget* loadMoreRow() const { return loadMore_; }
  UI::PageScrollArea* scrollArea() const { return scroll_; }
  QWidget* scrollToTopButton() const;
  QLabel* successNotice() const { return toast_; }
  QLabel* emptyStateTitle() const { return emptyTitle_; }
  MarketplaceCoverImages& covers() const { return *covers_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MarketplaceViews::SearchRequest searchRequest() const;
  std::optional<std::string> sessionToken() const;
  bool isAdmin() const;
  // Starts the search again when its request changed (or `always`).
  void searchIfChanged(bool always = false);
  void runSearch(MarketplaceViews::SearchRequest request, std::uint64_t run);
  void sessionChanged();
  void enforcePublicModeration();
  void openRouterModelID();
  void openModelByID(const std::string& id);
  void requestNextPageWhenInSight();
  void storeChanged();
  // The success text's five seconds, started for each new text.
  void followSuccessMessage();
  void refresh();
  void refreshHeader();
  void refreshFilterPanel();
  void refreshResults();
  void placeOverlays();
  void buildHeader(QVBoxLayout* column);
  void buildFilterPanel(QVBoxLayout* column);
  QHBoxLayout* makeFilterPanelHeader();
  void addFavoritesFilter(QVBoxLayout* box);
  void addSortFilter(QVBoxLayout* box);
  void addFileTypeFilter(QVBoxLayout* box);
  void addSourceKindFilter(QVBoxLayout* box);
  void addBlockLimitFilter(QVBoxLayout* box);
  void addModerationFilter(QVBoxLayout* box);
  void buildContent(QVBoxLayout* column);
  std::string text(std::string_view key) const;

  MarketplaceHomeServices services_;
  MarketplaceStore& store_;
  std::unique_ptr<MarketplaceCoverImages> covers_;
  Lifetime lifetime_;

  std::string query_;
  MarketplaceFilters filters_;
  bool showFilters_ = false;
  bool pendingFavoritesSignIn_ = false;
  std::optional<MarketplaceViews::SearchRequest> completedSearch_;
  std::optional<MarketplaceViews::SearchRequest> runningRequest_;
  std::uint64_t searchRun_ = 0;
  QTimer debounce_;
  std::optional<MarketplaceModel> selectedModel_;
  std::optional<std::string> lastToken_;
  std::optional<std::string> lastUserID_;
  std::optional<AppUserRole> lastRole_;
  bool appeared_ = false;
  std::optional<std::string> lastSuccess_;
  std::optional<std::string> nextPageAskedAfter_;
  bool loadMoreWasInSight_ = false;
  std::vector<MarketplaceViews::FilterChip> shownChips_;
  ChangeNotifier::Token storeToken_ = 0;
  ChangeNotifier::Token sessionToken_ = 0;
  ChangeNotifier::Token requestToken_ = 0;

  QStackedWidget* pages_;
  QWidget* catalogue_;
  QWidget* detail_ = nullptr;
  UI::PageScrollArea* scroll_;
  QLineEdit* search_ = nullptr;
  QPushButton* clearSearch_ = nullptr;
  QPushButton* filterButton_ = nullptr;
  QPushButton* headerReset_ = nullptr;
  QPushButton* publish_ = nullptr;
  QWidget* filterPanel_ = nullptr;
  QLabel* panelSummary_ = nullptr;
  QPushButton* panelReset_ = nullptr;
  QCheckBox* favorites_ = nullptr;
  QPushButton* sortPopular_ = nullptr;
  QPushButton* sortNewest_ = nullptr;
  QComboBox* fileType_ = nullptr;
  QComboBox* sourceKind_ = nullptr;
  QLabel* blockLimit_ = nullptr;
  QSlider* blockSlider_ = nullptr;
  QWidget* moderationCard_ = nullptr;
  std::vector<QPushButton*> moderationButtons_;
  QWidget* loading_ = nullptr;
  QWidget* unavailable_ = nullptr;
  QLabel* unavailableText_ = nullptr;
  QWidget* results_ = nullptr;
  QLabel* countLine_ = nullptr;
  QWidget* chipRow_ = nullptr;
  QHBoxLayout* chipLayout_ = nullptr;
  std::vector<QPushButton*> chipButtons_;
  MarketplaceCardGrid* grid_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QWidget* emptySymbol_ = nullptr;
  QWidget* similar_ = nullptr;
  MarketplaceCardGrid* similarGrid_ = nullptr;
  QWidget* loadMore_ = nullptr;
  UI::LoadingIndicator* loadingMore_ = nullptr;
  UI::IconButton* scrollTop_ = nullptr;
  QLabel* toast_ = nullptr;
};

}  // namespace Tessaria
