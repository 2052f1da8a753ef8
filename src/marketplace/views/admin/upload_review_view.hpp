// The administrators' queue of uploads held for a human review, newest first, 40 server items a
// page: a row per pending upload opens its review, where the administrator sees the original
// file name with the searches on the outside model site, and approves or removes the upload.
// After a decision, or when the review is left, the queue loads again from its start. Only an
// administrator whose own token is the queue's sees anything of it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/drafts.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/admin/upload_review_rules.hpp"

class QImage;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace Tessaria {

class MarketplaceStore;
class UserSessionStore;

struct UploadReviewServices {
  MarketplaceStore& store;
  const UserSessionStore& sessions;
  std::function<std::string()> languageCode;
  // The outside model site's search page; none leaves the searches out.
  std::optional<std::string> modelSiteSearchPage;
  std::function<void(const std::string& url)> openURL;
  // Opens the model's full detail (on the home tab); none hides the button.
  std::function<void(const std::string& modelID)> openModel;
  // Asks the administrator to confirm; true goes ahead. A message box unless given.
  std::function<bool(const QString& title, const QString& message, const QString& confirm,
                     bool destructive)>
      confirm;
  // Loads a model's cover; `arrived` runs on the UI thread (a null image when there is none).
  // None leaves the placeholder.
  std::function<void(const MarketplaceModel& model, const std::string& token,
                     std::function<void(const QImage&)> arrived)>
      loadCover;
  // The model's detail with its compact review controls and its 3D preview, handing the decided
  // model back; none opens the review page of its own.
  std::function<QWidget*(const MarketplaceModel&, std::function<void(const MarketplaceModel&)> decided)>
      makeReviewDetail = {};
  // Shows a loaded model's detail in the administrators' workspace (the report detail's "Open
  // model"); none hands its id to `openModel`.
  std::function<void(const MarketplaceModel&)> openModelDetail = {};
};

// The review of one pending upload. `decided` gets the model as the server returned it.
class UploadReviewDetailView : public QWidget {
 public:
  UploadReviewDetailView(UploadReviewServices services, MarketplaceModel model,
                         std::function<void(const MarketplaceModel&)> decided,
                         std::function<void()> back, QWidget* parent = nullptr);

  bool isWorking() const { return busy_.isBusy(); }
  const std::optional<std::string>& message() const { return message_; }

  void decide(const std::string& action);

 private:
  QWidget* makeSummaryCard();
  QWidget* makeDecisionCard();
  void refresh();

  UploadReviewServices services_;
  MarketplaceModel model_;
  std::function<void(const MarketplaceModel&)> decided_;
  std::function<void()> back_;
  std::string language_;
  std::optional<std::string> message_;
  MarketplaceAdmin::BusyCount busy_;

  QWidget* content_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QPushButton* release_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  KeptDraft kept_;
};

// The queue's section, built for one token and search text; a new token or text makes a new
// section. `openUpload` shows the review of a row's upload in place of the embedding screen and
// calls `closed` when that review is left or decided (the queue then reloads).
class UploadReviewQueueView : public QWidget {
 public:
  using OpenUpload =
      std::function<void(const MarketplaceModel& model, std::function<void()> closed)>;
  UploadReviewQueueView(UploadReviewServices services, std::string token, std::string query,
                        OpenUpload openUpload, QWidget* parent = nullptr);

  // From the start: the refresh button, and a review that was closed.
  void reload();
  // The next page, or the failed one again.
  void requestMore();

  // For tests and the host: what the queue holds.
  const std::vector<MarketplaceModel>& models() const { return state_.models; }
  std::int64_t offset() const { return state_.offset; }
  bool isLoading() const { return loading_; }
  const std::optional<std::string>& errorMessage() const { return error_; }
  int requestsSent() const { return requestsSent_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool isAuthorized() const;
  void start();
  void loadPage(std::uint64_t generation, int pagesLeft);
  void rebuild();
  QWidget* makeRow(const MarketplaceModel& model);

  UploadReviewServices services_;
  std::string token_;
  std::string query_;
  OpenUpload openUpload_;
  std::string language_;
  UploadReview::QueueState state_;
  bool loading_ = true;
  bool started_ = false;
  std::optional<std::string> error_;
  std::uint64_t generation_ = 0;
  int requestsSent_ = 0;

  QWidget* content_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QTimer* settle_ = nullptr;
};

}  // namespace Tessaria
