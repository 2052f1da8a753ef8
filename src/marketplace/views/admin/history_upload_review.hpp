// The upload review inside an upload event's detail: it fetches the model as a moderator sees it;
// while the model waits for review the host's model detail with its decision controls shows in
// the panel, and once it is decided (or never waited) a summary with the model's status and a
// button that opens the model. A failed load offers a retry; a model, once shown, stays.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/admin/moderation_history_services.hpp"

class QVBoxLayout;

namespace Tessaria {

class MarketplaceCoverImages;

class HistoryUploadReview : public QWidget {
 public:
  HistoryUploadReview(ModerationHistoryServices services, std::string modelID, std::string token,
                      QWidget* parent = nullptr);
  ~HistoryUploadReview() override;
  // Whether the summary's cover has arrived.
  bool showsCover() const;

  const std::optional<MarketplaceModel>& model() const { return model_; }
  const std::optional<std::string>& error() const { return error_; }
  void retry();
  // The embedded detail's decision: the panel shows the decided model without a new request.
  void applyDecision(const MarketplaceModel& model);

 private:
  void load();
  void rebuild();

  ModerationHistoryServices services_;
  std::string modelID_;
  std::string token_;
  std::string language_;
  std::optional<MarketplaceModel> model_;
  bool decidedHere_ = false;
  std::optional<std::string> error_;
  std::uint64_t generation_ = 0;
  std::unique_ptr<MarketplaceCoverImages> covers_;
  QVBoxLayout* panel_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace Tessaria
