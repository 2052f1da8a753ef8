// One event of the moderation history for an administrator: its title, level, date and status
// chips; the model and the accounts it names, each opening its detail or profile; the upload
// review of an upload event; the event's context and tags; the retention of its decision's case;
// and every detail the server stored, as plain text.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/moderation_history_services.hpp"

class QLabel;
class QVBoxLayout;

namespace Tessaria {

class HistoryUploadReview;
class RetentionCard;

class ModerationEventDetailView : public QWidget {
 public:
  ModerationEventDetailView(ModerationHistoryServices services,
                            MarketplaceModerationHistoryItem item, std::function<void()> onBack,
                            QWidget* parent = nullptr);

  const MarketplaceModerationHistoryItem& item() const { return item_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  // The panels this event shows; none when it has no such panel.
  RetentionCard* retentionCard() const { return retention_; }
  HistoryUploadReview* uploadReview() const { return uploadReview_; }

  // The link buttons' actions: fetch, then hand on to the host.
  void openLinkedModel(const std::string& modelID);
  void openLinkedProfile(const std::string& userID);

 private:
  void build();
  void addHeader(QVBoxLayout* column);
  void addLinks(QVBoxLayout* column);
  void addContext(QVBoxLayout* column);
  void addRawDetails(QVBoxLayout* column);
  void showError(std::optional<std::string> message);

  ModerationHistoryServices services_;
  MarketplaceModerationHistoryItem item_;
  std::function<void()> onBack_;
  std::string language_;
  std::optional<std::string> errorMessage_;

  QLabel* error_ = nullptr;
  RetentionCard* retention_ = nullptr;
  HistoryUploadReview* uploadReview_ = nullptr;
};

}  // namespace Tessaria
