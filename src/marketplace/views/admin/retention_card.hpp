// The retention card of a moderation event: collapsed at first, it loads the case's retention
// when it is expanded and lets an administrator extend the deletion deadline with a reason, clear
// the extension, place a legal hold on the whole case and release it. One call runs at a time;
// every answer replaces what the card shows, and an answer to a change empties the reason field. Failures go to the
// event detail's error line; the card keeps what it showed.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "account/session_user.hpp"
#include "core/drafts.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/moderation_history_rules.hpp"
#include "marketplace/views/admin/moderation_history_services.hpp"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Tessaria {

namespace UI {
class LoadingIndicator;
}

class RetentionCard : public QWidget {
 public:
  // `showError` gets a failure's text, and none after a successful call.
  RetentionCard(ModerationHistoryServices services, std::string decisionID,
                std::function<void(std::optional<std::string>)> showError,
                QWidget* parent = nullptr);

  // Loads the settings with no action; otherwise "extend", "clear_extension", "hold" or
  // "release_hold". Does nothing while a call runs or without a signed-in administrator.
  void performRetention(const std::optional<std::string>& action);
  void setExpanded(bool expanded);

  const std::optional<MarketplaceHTTPClient::EvidencePolicy>& policy() const { return policy_; }
  bool isSaving() const { return saving_; }
  SessionTime retentionEnd() const { return end_; }
  void setRetentionEnd(SessionTime end);

 private:
  void build();
  void buildLoaded();
  QLabel* addLine(QVBoxLayout* body, const QString& value, const char* name);
  // A button that performs `action` (a wire action) once its press has been handled.
  QPushButton* addAction(QVBoxLayout* body, const QString& title, const char* name,
                         std::string action);
  QString text(MarketplaceAdmin::RetentionText which) const;
  void refresh();

  ModerationHistoryServices services_;
  std::string decisionID_;
  std::function<void(std::optional<std::string>)> showError_;
  std::string language_;
  std::optional<MarketplaceHTTPClient::EvidencePolicy> policy_;
  SessionTime end_;
  bool saving_ = false;
  bool expanded_ = false;

  QToolButton* toggle_ = nullptr;
  QWidget* content_ = nullptr;
  QPushButton* load_ = nullptr;
  UI::LoadingIndicator* progress_ = nullptr;
  QWidget* loaded_ = nullptr;
  QLabel* extension_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* defaultRetention_ = nullptr;
  QLineEdit* reason_ = nullptr;
  QWidget* editor_ = nullptr;
  QDateTimeEdit* endPicker_ = nullptr;
  QPushButton* extend_ = nullptr;
  QLabel* impossible_ = nullptr;
  QLabel* noCaseHolds_ = nullptr;
  QLabel* holdExplanation_ = nullptr;
  QLabel* holdCount_ = nullptr;
  QLabel* deadlines_ = nullptr;
  QLabel* cleanedUp_ = nullptr;
  QLabel* dispute_ = nullptr;
  QPushButton* release_ = nullptr;
  QPushButton* hold_ = nullptr;
  KeptDraft kept_;
};

}  // namespace Tessaria
