// The My Models tab: the grid of the account's saved models with a source filter, a search and
// the filter chips, the empty states, deletion after a confirmation, and the way into a model's
// detail (a card, or a request of another screen to open one model).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/change_notifier.hpp"
#include "core/lifetime.hpp"
#include "library/views/library_view_rules.hpp"
#include "library/views/saved_model_detail_model.hpp"

class QBoxLayout;
class QLineEdit;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace Tessaria {

namespace UI {
class LoadingOverlay;
class MyModelsEmptyState;
class PageScrollArea;
}  // namespace UI

class SavedModelDetailView;
class SavedModelGrid;

struct MyModelsServices {
  // The library, the preview's needs and the router's entries the detail uses.
  SavedModelDetailModel::Services detail;
  // Selects the Convert tab.
  std::function<void()> startConversion;
  // Another screen's request to open one model, and its clearing once it is honoured.
  std::function<std::optional<std::string>()> requestedModelID;
  std::function<void()> clearRequestedModel;
  // Told of every change of the request (the router's changes); outlives the screen.
  ChangeNotifier* requestChanges = nullptr;
  // Asks whether to delete the record; the continuation hears the answer (true: delete).
  std::function<void(const SavedModelRecord&, std::function<void(bool)>)> confirmDeletion;
};

class MyModelsView : public QWidget {
 public:
  explicit MyModelsView(MyModelsServices services, QWidget* parent = nullptr);
  ~MyModelsView() override;

  // Opens the requested model once the library holds it; an unknown id stays pending.
  void openRequestedModel();
  void openModel(const SavedModelRecord& record);
  // Opens the detail of the library's record of that id; false while the library holds none.
  bool openSavedModel(const std::string& id);
  // Asks first, then deletes through the library.
  void requestDeletion(const SavedModelRecord& record);
  void deleteModel(const SavedModelRecord& record);

  LibraryViews::SourceFilter sourceFilter() const { return sourceFilter_; }
  void setSourceFilter(LibraryViews::SourceFilter filter);
  bool isDeleting() const { return isDeleting_; }
  SavedModelGrid* grid() const { return grid_; }
  QLineEdit* searchField() const { return search_; }
  // The detail on screen, or null.
  SavedModelDetailView* detail() const { return detail_; }
  bool showsEmptyState() const;
  bool filterPanelIsStacked() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildGridPage();
  // The filter panel in one row where it fits, else with the segments below the heading row.
  void arrangeFilterPanel();
  QWidget* buildFilterPanel();
  QWidget* buildSearchRow();
  void refresh();
  void closeDetail();
  void resetFilters();

  MyModelsServices services_;
  std::string languageCode_;
  ChangeNotifier::Token observation_ = 0;
  ChangeNotifier::Token requestObservation_ = 0;
  LibraryViews::SourceFilter sourceFilter_ = LibraryViews::SourceFilter::all;
  bool isDeleting_ = false;

  QStackedWidget* stack_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  UI::PageScrollArea* gridPage_ = nullptr;
  QWidget* filterPanel_ = nullptr;
  QLabel* filterTitle_ = nullptr;
  QWidget* segmentControl_ = nullptr;
  QBoxLayout* filterRow_ = nullptr;
  QBoxLayout* filterColumn_ = nullptr;
  std::vector<QPushButton*> segments_;
  QPushButton* resetFilter_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* clearSearch_ = nullptr;
  QWidget* chips_ = nullptr;
  QPushButton* filterChip_ = nullptr;
  QPushButton* searchChip_ = nullptr;
  UI::MyModelsEmptyState* noModels_ = nullptr;
  UI::MyModelsEmptyState* noMatches_ = nullptr;
  SavedModelGrid* grid_ = nullptr;
  SavedModelDetailView* detail_ = nullptr;
  UI::LoadingOverlay* deleting_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace Tessaria
