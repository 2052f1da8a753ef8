// One community report for an administrator: what was reported and why, the case status and the
// model's visibility, and the decisions on it. Decisions that need a reason collect it first;
// the others are confirmed in a dialog that shows the note the decision will send. The report's
// texts are shown as plain text.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <exception>
#include <optional>
#include <string>
#include <vector>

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
  // Shows another report of the same model in place of this one.
  std::function<void(const MarketplaceReportInboxItem&)> onSelect;
  // The outside model site's search page of the licence check, and the browser that opens it.
  std::optional<std::string> modelSiteSearchPage;
  std::function<void(const std::string& url)> openURL;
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
  const std::optional<MarketplaceModel>& model() const { return model_; }
  const std::vector<MarketplaceReportInboxItem>& related() const { return related_; }
  bool isLoadingRelated() const { return loadingRelated_; }
  const std::optional<std::string>& relatedError() const { return relatedError_; }

  // The model as the moderators see it, then the other open reports of the model.
  void loadReviewData();
  // One page of the other open reports: the first replaces the list, a next one is appended.
  void loadRelated(std::optional<std::string> cursor, std::function<void()> done = {});

 private:
  // The screen in its sections, top to bottom; each adds its own widgets.
  void build();
  QVBoxLayout* buildPage();
  void addHeader(QVBoxLayout* column);
  QWidget* makeSummaryCard();
  QWidget* makeDecisionCard();
  QWidget* makeDecisionButtons();
  QWidget* makeReasonPage();
  void refresh();
  void chooseFirstDecision();
  void openReasonPanel(MarketplaceAdmin::ReportDecision decision);
  void submit(MarketplaceAdmin::ReportDecision decision);
  // Closes an open report whose model is gone, after the confirmation.
  void closeMissing();
  // A decision's answer (`failure` null for a success) applied to the screen.
  void applyAnswer(const std::string& action, std::exception_ptr failure,
                   MarketplaceAdmin::BusyCount::Hold& hold);
  void perform(const std::string& action, std::optional<MarketplaceRemovalReason> removal,
               std::optional<std::vector<std::string>> reportIDs = std::nullopt);
  bool confirmDecision(MarketplaceAdmin::ReportDecision decision);
  // The moderation events of the reported model, loaded from the start when the detail opens.
  void addModelHistory(QVBoxLayout* column);
  // The licence check of a copyright report and the other open reports of the model, in their
  // cards (report_detail_sections.cpp).
  QWidget* makeLicenceCard();
  QWidget* makeRelatedCard();
  void refreshSections();
  QWidget* makeRelatedRow(const MarketplaceReportInboxItem& report);
  void dismissGroup(std::vector<std::string> reportIDs);

  ReportDetailServices services_;
  MarketplaceReportInboxItem report_;
  std::optional<MarketplaceModel> model_;
  std::string language_;
  MarketplaceAdmin::DecisionState state_;
  MarketplaceAdmin::BusyCount busy_;
  std::vector<MarketplaceReportInboxItem> related_;
  std::optional<std::string> relatedCursor_;
  std::optional<std::string> relatedError_;
  bool loadingRelated_ = false;
  std::vector<std::string> selectedBatch_;

  QWidget* content_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* visibility_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* decisionCard_ = nullptr;
  QPushButton* closeMissing_ = nullptr;
  QStackedWidget* panel_ = nullptr;
  QPushButton* first_ = nullptr;
  QPushButton* hide_ = nullptr;
  QLabel* reasonPrompt_ = nullptr;
  QPlainTextEdit* reason_ = nullptr;
  QPushButton* reasonConfirm_ = nullptr;
  ReportModelHistory* history_ = nullptr;
  QWidget* licenceCard_ = nullptr;
  QWidget* relatedCard_ = nullptr;
};

}  // namespace tessaria
