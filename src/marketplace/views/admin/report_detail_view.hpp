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
#include <string_view>
#include <vector>

#include "core/drafts.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

class QImage;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace Tessaria {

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
  // Shows the model's detail; none leaves the "Open model" buttons without effect.
  std::function<void(const MarketplaceModel&)> openModel = {};
  // Loads a model's cover; `arrived` runs on the UI thread. None leaves the placeholder.
  std::function<void(const MarketplaceModel& model, const std::string& token,
                     std::function<void(const QImage&)> arrived)>
      loadCover = {};
  // What a decision that closes the detail decided, in words, for the host to show.
  std::function<void(const std::string& outcome)> onDecided = {};
};

class ReportDetailView : public QWidget {
 public:
  ReportDetailView(ReportDetailServices services, MarketplaceReportInboxItem report,
                   QWidget* parent = nullptr);

  // For tests and the host: the state beneath the screen.
  const MarketplaceAdmin::DecisionState& decisionState() const { return state_; }
  // What is open on the screen beyond its first look: a decision's reason panel, the people's
  // status and the reporting-abuse disclosures. A detail built again (another language or
  // scheme) opens what the one before had open; the reason's text comes back through its field.
  struct OpenParts {
    std::optional<MarketplaceAdmin::ReportDecision> reasonAction;
    bool userStatus = false;
    bool abuse = false;
  };
  OpenParts openParts() const;
  void restoreOpenParts(const OpenParts& parts);
  // The report as last read again, else as it was handed over.
  const MarketplaceReportInboxItem& currentReport() const { return refreshedReport_ ? *refreshedReport_ : report_; }
  const std::optional<MarketplaceReportInboxItem>& refreshedReport() const { return refreshedReport_; }
  bool isRefreshingReport() const { return refreshingReport_; }
  const std::optional<std::string>& reportRefreshError() const { return reportRefreshError_; }
  // The model whose detail was opened last.
  const std::optional<MarketplaceModel>& selectedModel() const { return selectedModel_; }
  std::string effectiveStatus() const;
  bool isWorking() const { return busy_.isBusy(); }
  ReportModelHistory* modelHistory() const { return history_; }
  const std::optional<MarketplaceModel>& model() const { return model_; }
  const std::vector<MarketplaceReportInboxItem>& related() const { return related_; }
  bool isLoadingRelated() const { return loadingRelated_; }
  const std::optional<std::string>& relatedError() const { return relatedError_; }

  // The model as the moderators see it, then the other open reports of the model, then the
  // first page of the model's history; `done` runs once all three are in.
  void loadReviewData(std::function<void()> done = {});
  // Reads the report again by its id; `done` runs after the answer (or at once when none is
  // asked for). A read already running makes this one do nothing.
  void refreshReport(std::function<void()> done = {});
  // Opens the loaded model's detail; nothing before it is loaded.
  void openModel();
  // One page of the other open reports: the first replaces the list, a next one is appended.
  void loadRelated(std::optional<std::string> cursor, std::function<void()> done = {});

 private:
  // The model as the moderators see it, then the other open reports (the screen's first load,
  // beside the history it starts with).
  void loadModelAndRelated(std::function<void()> done = {});
  // The screen in its sections, top to bottom; each adds its own widgets.
  void build();
  QVBoxLayout* buildPage();
  void addHeader(QVBoxLayout* column);
  QWidget* makeSummaryCard();
  QWidget* makeDescriptionCard();
  // The user status panel in its collapsible group, and its content drawn afresh.
  void addUserStatusGroup(QVBoxLayout* column);
  void refreshSummary();
  void refreshUserStatus();
  QWidget* makeDecisionCard();
  QWidget* makeDecisionButtons();
  QPushButton* makeActionCardButton(std::string_view symbol, const QString& subtitle, QLabel*& title,
                                    QWidget* parent);
  QWidget* makeReasonPage();
  void refresh();
  void chooseFirstDecision();
  void openReasonPanel(MarketplaceAdmin::ReportDecision decision);
  void submit(MarketplaceAdmin::ReportDecision decision);
  // Closes an open report whose model is gone, after the confirmation.
  void closeMissing();
  // A decision's answer (`failure` null for a success) applied to the screen.
  void applyAnswer(const std::string& action, std::exception_ptr failure,
                   MarketplaceAdmin::BusyCount::Hold& hold, std::size_t batchCount = 1);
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
  std::optional<MarketplaceReportInboxItem> refreshedReport_;
  std::optional<std::string> reportRefreshError_;
  bool refreshingReport_ = false;
  std::optional<MarketplaceModel> selectedModel_;
  std::string language_;
  MarketplaceAdmin::DecisionState state_;
  MarketplaceAdmin::BusyCount busy_;
  std::vector<MarketplaceReportInboxItem> related_;
  std::optional<std::string> relatedCursor_;
  std::optional<std::string> relatedError_;
  bool loadingRelated_ = false;
  std::vector<std::string> selectedBatch_;

  QWidget* content_ = nullptr;
  QWidget* coverButton_ = nullptr;
  QLabel* modelTitle_ = nullptr;
  QLabel* reasonTitle_ = nullptr;
  QWidget* chips_ = nullptr;
  QWidget* visibilityRow_ = nullptr;
  QLabel* visibility_ = nullptr;
  QPushButton* openModel_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* descriptionCard_ = nullptr;
  QLabel* notes_ = nullptr;
  QPushButton* statusToggle_ = nullptr;
  QWidget* statusCard_ = nullptr;
  QWidget* decisionCard_ = nullptr;
  QPushButton* closeMissing_ = nullptr;
  QStackedWidget* panel_ = nullptr;
  QPushButton* first_ = nullptr;
  QLabel* firstTitle_ = nullptr;
  QPushButton* abuseToggle_ = nullptr;
  QWidget* abuseGroup_ = nullptr;
  QPushButton* hide_ = nullptr;
  QLabel* reasonPrompt_ = nullptr;
  QPlainTextEdit* reason_ = nullptr;
  QPushButton* reasonConfirm_ = nullptr;
  ReportModelHistory* history_ = nullptr;
  QWidget* licenceCard_ = nullptr;
  QWidget* relatedCard_ = nullptr;
  KeptDraft kept_;
};

}  // namespace Tessaria
