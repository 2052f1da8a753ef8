// The administrators' review panel of a published model on its detail screen: the reason field
// for the publisher, the model's moderation status, the upload screening reason, the number of
// open reports with a row per report reason, and the decisions (release, remove, mark the report
// as abusive). The panel decides nothing itself: its buttons hand the chosen decision to the
// screen, which confirms it and sends it. Its background is tinted by the moderation status.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/marketplace_detail_model.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {

namespace MarketplaceViews {

// "1 report", "0 reports", "1,234 reports" in the language's grouping.
std::string reportCountText(std::int64_t count, std::string_view languageCode);
// The upload screening reason's text; a code without a text reads as its key.
std::string uploadReviewReasonText(std::string_view code, std::string_view languageCode);

}  // namespace MarketplaceViews

class MarketplaceModerationPanel : public QWidget {
 public:
  struct Setup {
    std::string languageCode = "en";
    // The screen reviews a notice about the model: the publisher's prompt, and no release or
    // abuse decision (a removal only while the model has no reports).
    bool reviewingNotice = false;
    // The panel reviews a new upload: release reads "Approve", a count of no reports is left
    // out, and there is no report to mark as abusive.
    bool uploadReview = false;
    // The reason as typed, on every change.
    std::function<void(const std::string&)> reasonChanged;
    // "release" or "reject_abusive": to be confirmed by the screen.
    std::function<void(const std::string&)> requestDecision;
    // A removal: the screen asks for its reason.
    std::function<void()> requestRemoval;
  };

  explicit MarketplaceModerationPanel(Setup setup, QWidget* parent = nullptr);

  // Shows the model's status, reasons and reports, and the decisions it allows.
  void setModel(const MarketplaceModel& model);
  void setReason(const std::string& reason);
  std::string reason() const;
  // The screen's messages under the panel (a failed decision in red).
  void setMessages(const std::string& text, bool failure);

  QPlainTextEdit* reasonField() const { return reason_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* reviewReasonLabel() const { return reviewReason_; }
  QLabel* reportCountLabel() const { return reportCount_; }
  // One title and one count per report reason, in the server's order.
  const std::vector<std::pair<QLabel*, QLabel*>>& reasonRows() const { return reasonRows_; }
  QPushButton* releaseButton() const { return release_; }
  QPushButton* removeButton() const { return remove_; }
  QPushButton* abuseButton() const { return abuse_; }
  QLabel* messagesLabel() const { return messages_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitReasonField();
  void rebuildReasonRows();
  void restyle();

  Setup setup_;
  MarketplaceModerationStatus shownStatus_ = MarketplaceModerationStatus::listed;
  QPlainTextEdit* reason_;
  QLabel* statusIcon_;
  QLabel* status_;
  QLabel* reviewReason_;
  QLabel* reportCount_;
  QVBoxLayout* reasons_;
  std::vector<std::pair<QLabel*, QLabel*>> reasonRows_;
  std::optional<std::vector<MarketplaceReportReasonCount>> shownReasons_;
  QPushButton* release_;
  QPushButton* remove_;
  QPushButton* abuse_;
  QLabel* messages_;
};

}  // namespace Tessaria
