// A publisher's profile screen on Qt Widgets over PublisherProfileModel: the header card with the
// name and the upload and like figures, the personal block (the toggle on another publisher's
// profile, the list of blocked publishers on the viewer's own), and the published models as a
// grid of cards or the loading, error and empty states. Names and titles from outside are shown
// as plain text.
#pragma once

#include <QWidget>
#include <string>

#include "marketplace/views/publisher_profile_model.hpp"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessaria {

class PublisherProfileView : public QWidget {
 public:
  PublisherProfileView(PublisherProfileModel& model, std::string languageCode,
                       QWidget* parent = nullptr);
  // Redraws from the model; the model calls it after each change.
  void refresh();

  QLabel* nameLabel() const { return name_; }
  // None while no toggle is offered.
  QPushButton* blockButton() const { return blockButton_; }
  QToolButton* blockedListToggle() const { return blockedToggle_; }
  // The unblock buttons of the own profile's list, in list order.
  const std::vector<QPushButton*>& unblockButtons() const { return unblockButtons_; }
  // The loading, error or empty title; none while the grid or nothing shows.
  QLabel* stateTitle() const { return stateTitle_; }
  int modelCardCount() const { return modelCards_; }

 private:
  void buildHeader(QVBoxLayout* layout);
  void buildBlockSection(QVBoxLayout* layout);
  void buildModels(QVBoxLayout* layout);
  QString text(const char* key) const;

  PublisherProfileModel& model_;
  std::string languageCode_;
  QWidget* content_ = nullptr;
  QWidget* page_ = nullptr;
  QLabel* name_ = nullptr;
  QPushButton* blockButton_ = nullptr;
  QToolButton* blockedToggle_ = nullptr;
  std::vector<QPushButton*> unblockButtons_;
  QLabel* stateTitle_ = nullptr;
  int modelCards_ = 0;
};

}  // namespace tessaria
