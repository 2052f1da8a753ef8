// One support request for an administrator on Qt Widgets: the header (subject, status, requester,
// refresh and error line), the request's category and message, the reply composer, the case
// actions of its category and status, and the history of messages and events newest first, each
// row opening to its text. Replies and actions go through the store after a confirmation where
// one is asked for; an answer that arrives after the signed-in account changed is dropped, and
// an answer whose "ok" is false counts as a failure. Support texts are shown verbatim as plain
// text.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "marketplace/client/marketplace_store.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tessaria {

class SupportDetailView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    // The administrator's session token; none for anyone else.
    std::function<std::optional<std::string>()> adminToken;
    std::string languageCode;
    // Asks the question; true to go ahead.
    std::function<bool(const QString& question)> confirm;
    // The request changed on the server (the inbox reloads).
    std::function<void(const MarketplaceSupportRequest&)> changed;
  };
  SupportDetailView(Services services, MarketplaceSupportRequest request, QWidget* parent = nullptr);

  void refreshRequest();
  void sendReply();
  void runAction(const std::string& action);

  const MarketplaceSupportRequest& request() const { return request_; }
  bool isBusy() const { return busy_; }
  const std::optional<std::string>& errorMessage() const { return error_; }
  QLineEdit* subjectField() const { return subject_; }
  QPlainTextEdit* bodyField() const { return body_; }
  QPushButton* sendButton() const { return send_; }
  // The case-action buttons by wire action.
  QPushButton* actionButton(const std::string& action) const;
  // The history rows' buttons, newest first.
  const std::vector<QPushButton*>& historyRows() const { return historyRows_; }

 private:
  void redraw();
  void apply(const std::optional<std::string>& askedWith,
             std::variant<MarketplaceHTTPClient::SupportRequestResponse, std::exception_ptr> result,
             bool clearsBody);
  QString text(const char* key) const;

  Services services_;
  MarketplaceSupportRequest request_;
  std::optional<std::string> error_;
  bool busy_ = false;
  std::set<std::string> expanded_;
  QLineEdit* subject_ = nullptr;
  QPlainTextEdit* body_ = nullptr;
  QPushButton* send_ = nullptr;
  QWidget* side_ = nullptr;
  QWidget* page_ = nullptr;
  QWidget* holder_ = nullptr;
  std::vector<std::pair<std::string, QPushButton*>> actions_;
  std::vector<QPushButton*> historyRows_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tessaria
