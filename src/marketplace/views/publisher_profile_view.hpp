// A publisher's profile screen on Qt Widgets over PublisherProfileModel: the header card with the
// name and the upload and like figures, the personal block (the toggle on another publisher's
// profile, the list of blocked publishers on the viewer's own), for administrators the
// administration card, and the published models as a grid of cards or the loading, error and
// empty states; the next page loads once the last card comes into view. A card shows the model's
// cover, square and as wide as the card, with its likes over the cover's top-trailing corner,
// its title on one line and its blocks and height. Names and titles from outside are shown as
// plain text.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/lifetime.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "platform/ui/shared_controls.hpp"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Tessaria {

class PublisherProfileAdminDialogs;
class PublisherProfileAdminPanel;

class PublisherProfileView : public QWidget {
 public:
  // Loads a model's cover for its card; `arrived` runs on the UI thread, with a null image when
  // the model has none.
  using CoverLoad =
      std::function<void(const MarketplaceModel& model, std::function<void(const QImage&)> arrived)>;

  // Without `loadCover` the cards show the placeholder cover.
  PublisherProfileView(PublisherProfileModel& model, std::string languageCode, CoverLoad loadCover = {},
                       QWidget* parent = nullptr);
  ~PublisherProfileView() override;
  // A model card was chosen: `close` closes the profile, then the model goes to `selected`.
  void setModelSelection(std::function<void()> close, std::function<void(const MarketplaceModel&)> selected);
  // Redraws from the model; the model calls it after each change.
  void refresh();
  // Asks for the next page when the last card has come into view since it was last asked.
  void loadMoreIfLastCardShows();

  QLabel* nameLabel() const { return name_; }
  // None while no toggle is offered.
  QPushButton* blockButton() const { return blockButton_; }
  QToolButton* blockedListToggle() const { return blockedToggle_; }
  // The unblock buttons of the own profile's list, in list order.
  const std::vector<QPushButton*>& unblockButtons() const { return unblockButtons_; }
  // The loading, error or empty title; none while the grid or nothing shows.
  QLabel* stateTitle() const { return stateTitle_; }
  int modelCardCount() const { return static_cast<int>(modelCards_.size()); }
  const std::vector<QPushButton*>& modelCards() const { return modelCards_; }
  // The cover a card shows, once it has arrived; a null image until then.
  QImage cover(const std::string& modelID) const;
  // The retry button under the grid after a failed next page.
  QPushButton* retryButton() const { return retry_; }
  // None unless an administrator is viewing.
  PublisherProfileAdminPanel* adminPanel() const { return adminPanel_; }
  PublisherProfileAdminDialogs& adminDialogs() const { return *dialogs_; }
  UI::PageScrollArea* scrollArea() const { return scroll_; }

 private:
  void buildHeader(QVBoxLayout* layout);
  void buildBlockSection(QVBoxLayout* layout);
  void buildModels(QVBoxLayout* layout);
  void buildGrid(QVBoxLayout* layout);
  void openModel(const MarketplaceModel& model);
  QString text(const char* key) const;

  PublisherProfileModel& model_;
  std::string languageCode_;
  CoverLoad loadCover_;
  // The covers that arrived, by model id, for the cards a redraw makes anew.
  std::map<std::string, QImage> covers_;
  std::unique_ptr<PublisherProfileAdminDialogs> dialogs_;
  std::function<void()> close_;
  std::function<void(const MarketplaceModel&)> selected_;
  UI::PageScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* page_ = nullptr;
  QLabel* name_ = nullptr;
  QPushButton* blockButton_ = nullptr;
  QToolButton* blockedToggle_ = nullptr;
  std::vector<QPushButton*> unblockButtons_;
  QLabel* stateTitle_ = nullptr;
  std::vector<QPushButton*> modelCards_;
  QPushButton* retry_ = nullptr;
  PublisherProfileAdminPanel* adminPanel_ = nullptr;
  // The last card that was in view when the next page was asked for.
  std::optional<std::string> lastCardSeen_;
  // The scroll position to restore once a redraw is laid out; none when no redraw waits.
  std::optional<int> pendingScroll_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
