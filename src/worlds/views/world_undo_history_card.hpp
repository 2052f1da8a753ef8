// The settings card that lists the world edits that can still be undone, Java and Bedrock, newest
// first, and undoes one or discards its pending game job after a confirmation. Closed it shows
// its header only; opening it loads the list, closing it ends a running load, and the list loads
// again on Refresh, when the application becomes active and after every action.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "worlds/views/world_undo_history_model.hpp"

class QAbstractButton;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {

namespace UI {
class LoadingIndicator;
class SettingsCard;
}  // namespace UI

class WorldUndoHistoryCard : public QWidget {
 public:
  explicit WorldUndoHistoryCard(WorldUndoHistoryModel::Services services, QWidget* parent = nullptr);
  ~WorldUndoHistoryCard() override;

  WorldUndoHistoryModel& model() { return *model_; }
  void setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }
  // The entry whose confirmation is open.
  const std::optional<std::string>& pendingID() const { return pendingID_; }
  QMessageBox* confirmation() const { return confirmation_; }
  // Runs whenever a confirmation opens or closes, with the entry it asks about (none once closed).
  void onPendingChanged(std::function<void(const std::optional<std::string>&)> changed) {
    pendingChanged_ = std::move(changed);
  }
  // Words the card, its rows and an open confirmation in another language.
  void setLanguageCode(const std::string& code);

  // For the tests: the header, the refresh button, the rows' action buttons in list order, the
  // texts shown above the rows, and each row's title, world and summary.
  QAbstractButton* header() const { return header_; }
  QPushButton* refreshButton() const { return refresh_; }
  std::vector<QPushButton*> actionButtons() const;
  std::vector<QString> statusTexts() const;
  std::vector<std::vector<QString>> rowTexts() const;
  // Each row's cover: the model's thumbnail, or a null image where the cube symbol stands.
  std::vector<QImage> rowCovers() const;
  // Whether each row's action button shows the spinner of its running action.
  std::vector<bool> rowSpinners() const;

 protected:
  // Shown again while open, the card loads the history again; hidden, it ends a running load.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void rebuildRows();
  void confirm(const SettingsUndoSnapshot& entry);
  void setPendingID(std::optional<std::string> id);
  // The open confirmation's texts in the model's language.
  void wordConfirmation();

  std::unique_ptr<WorldUndoHistoryModel> model_;
  // Every widget of the card is made (a palette change before that redraws nothing).
  bool built_ = false;
  bool expanded_ = false;
  std::optional<std::string> pendingID_;
  UI::SettingsCard* card_;
  QAbstractButton* header_;
  QLabel* title_;
  QWidget* body_;
  UI::LoadingIndicator* loading_;
  QWidget* empty_;
  QLabel* emptyIcon_;
  QLabel* emptyText_;
  QLabel* error_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  QPushButton* refresh_;
  QMessageBox* confirmation_ = nullptr;
  // The open confirmation's entry and its answer buttons (copy is null for a job's discard).
  std::optional<SettingsUndoSnapshot> confirmedEntry_;
  QPushButton* confirmCopy_ = nullptr;
  QPushButton* confirmSkip_ = nullptr;
  QPushButton* confirmCancel_ = nullptr;
  std::function<void(const std::optional<std::string>&)> pendingChanged_;
  std::vector<std::string> shownIDs_;
  struct Row {
    std::string id;
    QPushButton* action;
    UI::LoadingIndicator* spinner;
    QLabel* title;
    QLabel* world;
    QLabel* summary;
    QWidget* cover;
  };
  std::vector<Row> rowWidgets_;
};

}  // namespace Tessaria
