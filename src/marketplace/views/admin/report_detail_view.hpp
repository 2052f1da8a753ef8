// One community report for an administrator: what was reported and why, the case status and the
// model's visibility, and the decisions on it. Decisions that need a reason collect it first;
// the others are confirmed in a dialog that shows the note the decision will send. The report's
// texts are shown as plain text.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tessaria {

class MarketplaceStore;
class ReportModelHistory;
class UserSessionStore;

struct ReportDetailServices {
  MarketplaceStore& store;
  const UserSessionStore& sessions;
  std::function<std::string()> languageCode;
  // Asks the administrator to confirm; true goes ahead. A message box unless given.
  std::function<bool(const QString& title, const QString& message, const QString& confirm,
                     bool destructive)>
      confirm;
  // The reports changed (the inbox reloads), and the detail is done (the host closes it).
  std::function<void()> didChange;
  std::function<void()> onBack;
};

class ReportDetailView : public QWidget {
 public:
  ReportDetailView(ReportDetailServices services, MarketplaceReportInboxItem report,
                   QWidget* parent = nullptr);

  // For tests and the host: the state beneath the screen.
  const MarketplaceAdmin::DecisionState& decisionState() const { return state_; }
  std::string effectiveStatus() const;
  bool isWorking() const { return busy_.isBusy(); }
  ReportModelHistory* modelHistory() const { return history_; }

 private:
  void build();
  void refresh();
  void chooseFirstDecision();
  void openReasonPanel(MarketplaceAdmin::ReportDecision decision);
  void submit(MarketplaceAdmin::ReportDecision decision);
  void perform(const std::string& action, std::optional<MarketplaceRemovalReason> removal);
  bool confirmDecision(MarketplaceAdmin::ReportDecision decision);
  // The moderation events of the reported model, loaded from the start when the detail opens.
  void addModelHistory(QVBoxLayout* column);

  ReportDetailServices services_;
  MarketplaceReportInboxItem report_;
  std::optional<MarketplaceModel> model_;
  std::string language_;
  MarketplaceAdmin::DecisionState state_;
  MarketplaceAdmin::BusyCount busy_;

  QWidget* content_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* visibility_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* decisionCard_ = nullptr;
  QStackedWidget* panel_ = nullptr;
  QPushButton* first_ = nullptr;
  QPushButton* hide_ = nullptr;
  QLabel* reasonPrompt_ = nullptr;
  QPlainTextEdit* reason_ = nullptr;
  QPushButton* reasonConfirm_ = nullptr;
  ReportModelHistory* history_ = nullptr;
};

}  // namespace tessaria
