// One support request for an administrator on Qt Widgets: the header (subject, status, requester,
// refresh and error line), then two columns: the request's category and message, the reply
// composer and the history of messages and events newest first, each row opening to its text;
// beside them the requester's account as the server saw it (with the button that opens the
// account's profile) and the case actions of its category and status, with the withdrawal
// steps and their inputs. Replies and actions go through the store after a confirmation where
// one is asked for; an answer that arrives after the signed-in account changed is dropped, and
// an answer whose "ok" is false counts as a failure. Support texts are shown verbatim as plain
// text.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "platform/ui/drafts.hpp"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {

// A reply or case action in flight on a request's detail, and the screen its answer reaches.
struct SupportDetailSending;

class SupportDetailView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    // The administrator's session token; none for anyone else.
    std::function<std::optional<std::string>()> adminToken;
    std::string languageCode;
    // Asks the question: its title, its text and the button that goes ahead, the destructive one
    // for a case action and a plain one for a reply; true to go ahead.
    std::function<bool(const QString& title, const QString& message, const QString& confirm, bool destructive)>
        confirm;
    // The request changed on the server (the inbox reloads).
    std::function<void(const MarketplaceSupportRequest&)> changed;
    // Shows the requester's loaded public profile.
    std::function<void(const MarketplaceUserProfile&)> showProfile = {};
    // Opens the sender blocks for the requester's address and this request.
    std::function<void(const std::string& email, const std::string& requestID)> openSenders = {};
    // Back to the inbox: the back button, and after an action that closes the request. Without
    // it there is no back button.
    std::function<void()> back = {};
    // Shows a model's detail; `reviewingNotice` when it is the model a legal notice is about.
    std::function<void(const MarketplaceModel&, bool reviewingNotice)> openModel = {};
    // What a decision that closed the request should leave said on the screen the detail goes
    // back to (the decided legal notice); called before `back`.
    std::function<void(const std::string& message)> announce = {};
  };
  SupportDetailView(Services services, MarketplaceSupportRequest request, QWidget* parent = nullptr);

  // Reloads the request; `then` runs once the answer is applied. A refresh already running
  // makes this one do nothing.
  void refreshRequest(std::function<void()> then = {});
  void sendReply();
  void runAction(const std::string& action);
  // Loads the public profile of the account in the request's snapshot.
  void loadProfile();
  // Loads the model a request names for review and shows its detail.
  void openNoticeModel(const std::string& modelID);
  // One field of the account: its label above the value, which reads "-" when empty and is cut
  // after two lines.
  static QWidget* accountField(const QString& label, const std::string& value);

  const MarketplaceSupportRequest& request() const { return request_; }
  // The reply or case action this screen has sent and not heard back from. It outlives a new
  // build of the desk (another language or scheme): the successor that takes it over shows it in
  // flight, and its answer, one that came meanwhile too, reaches it.
  const std::shared_ptr<SupportDetailSending>& sendingInFlight() const { return sending_; }
  void takeOverSending(std::shared_ptr<SupportDetailSending> sending);
  ~SupportDetailView() override;
  // An action, a reply, a load or a refresh is running.
  bool isBusy() const { return busy_ || refreshing_; }
  const std::optional<std::string>& errorMessage() const { return error_; }
  QLineEdit* subjectField() const { return subject_; }
  QPlainTextEdit* bodyField() const { return body_; }
  QPushButton* sendButton() const { return send_; }
  // The reason or outcome sent with the case decisions; none for a withdrawal.
  QPlainTextEdit* reasonField() const { return reason_; }
  const std::string& moderationReason() const { return moderationReason_; }
  // The notice of moderation mails the provider has not taken yet, with its retry button.
  QLabel* mailNoticeLabel() const { return mailText_; }
  QPushButton* mailRetryButton() const { return mailRetry_; }
  QPushButton* reviewModelButton() const { return reviewModel_; }
  const std::optional<MarketplaceModel>& selectedModel() const { return selectedModel_; }
  // The case-action buttons by wire action.
  QPushButton* actionButton(const std::string& action) const;
  // The history rows' buttons, newest first.
  const std::vector<QPushButton*>& historyRows() const { return historyRows_; }
  // The account card; none without a snapshot.
  QWidget* accountCard() const { return accountCard_; }
  QPushButton* openAccountButton() const { return openAccount_; }
  QPushButton* senderButton() const { return senderButton_; }
  const std::optional<MarketplaceUserProfile>& selectedProfile() const { return selectedProfile_; }
  // The withdrawal inputs; they keep their text while the screen shows.
  QComboBox* withdrawalMessagePicker() const { return messagePicker_; }
  QLineEdit* withdrawalAccountField() const { return accountID_; }
  QPlainTextEdit* withdrawalCloseReasonField() const { return closeReason_; }
  const SupportDesk::WithdrawalInputs& withdrawalInputs() const { return withdrawal_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A switch of the scheme gives the composer's fields and button their colours again.
  void changeEvent(QEvent* event) override;
  // Each time the screen comes back (from a model's detail, or to its tab) it reads the request
  // again; the first showing leaves that to whoever opened it.
  void showEvent(QShowEvent* event) override;

 private:
  // The reply's subject and body, the decisions' note and the withdrawal steps' fields, kept as
  // a draft of the request.
  static constexpr std::string_view draftKind = "support-request";
  void redraw();
  void restyleComposer();
  void buildColumns(QVBoxLayout* layout);
  // The reason field and the mail notice above the columns.
  void buildReasonBlock(QVBoxLayout* layout);
  void redrawReasonBlock();
  void updateDecisionButtons();
  void buildActionsCard();
  // The actions card's withdrawal parts: the picker of the mail that declared one, and the
  // case's state with its next steps.
  void buildEmailWithdrawal();
  void buildWithdrawalPanel();
  // A text of "support.withdrawal.<name>" in the screen's language.
  QString withdrawalText(std::string_view name) const;
  // A case-action button of the withdrawal panels that runs `action` on the request.
  QPushButton* caseButton(const QString& title, std::string symbol, SupportDesk::ActionTone tone,
                          const std::string& action);
  void redrawHeader();
  void redrawAccountCard();
  void redrawActions();
  void redrawWithdrawal();
  void redrawHistory();
  void updateWithdrawalButtons();
  void apply(const std::optional<std::string>& askedWith,
             std::variant<MarketplaceHTTPClient::SupportRequestResponse, std::exception_ptr> result,
             bool clearsBody, std::string_view action = {});
  QString text(const char* key) const;
  // Asks the question through `confirm`; true to go ahead (also when nothing asks).
  bool asks(const SupportDesk::Question& question) const;

  Services services_;
  MarketplaceSupportRequest request_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool refreshing_ = false;
  bool shownBefore_ = false;
  // What waits for the refresh that is running.
  std::vector<std::function<void()>> afterRefresh_;
  std::string moderationReason_;
  std::optional<MarketplaceModel> selectedModel_;
  std::set<std::string> expanded_;
  QLineEdit* subject_ = nullptr;
  QPlainTextEdit* body_ = nullptr;
  QPushButton* send_ = nullptr;
  QWidget* reasonBlock_ = nullptr;
  QPlainTextEdit* reason_ = nullptr;
  QWidget* mailNotice_ = nullptr;
  QLabel* mailText_ = nullptr;
  QPushButton* mailRetry_ = nullptr;
  QPushButton* reviewModel_ = nullptr;
  QWidget* holder_ = nullptr;
  QWidget* header_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  QVBoxLayout* main_ = nullptr;
  QVBoxLayout* side_ = nullptr;
  QWidget* requestCard_ = nullptr;
  QWidget* history_ = nullptr;
  QWidget* accountCard_ = nullptr;
  QPushButton* openAccount_ = nullptr;
  std::optional<MarketplaceUserProfile> selectedProfile_;
  // The actions card: the sender button and the two withdrawal panels stay (their inputs keep
  // focus and text); the status buttons are made afresh.
  QVBoxLayout* actionsLayout_ = nullptr;
  QPushButton* senderButton_ = nullptr;
  QWidget* emailWithdrawal_ = nullptr;
  QLabel* pickerTitle_ = nullptr;
  QComboBox* messagePicker_ = nullptr;
  QPushButton* record_ = nullptr;
  QWidget* withdrawalPanel_ = nullptr;
  QLabel* withdrawalTitle_ = nullptr;
  QLabel* withdrawalIssue_ = nullptr;
  QWidget* withdrawalButtons_ = nullptr;
  QLabel* verifiedNote_ = nullptr;
  QPushButton* approve_ = nullptr;
  QLineEdit* accountID_ = nullptr;
  QPushButton* verify_ = nullptr;
  QPlainTextEdit* closeReason_ = nullptr;
  QPushButton* closeCase_ = nullptr;
  QWidget* statusActions_ = nullptr;
  QWidget* sidePanel_ = nullptr;
  std::size_t fixedActions_ = 0;
  SupportDesk::WithdrawalInputs withdrawal_;
  std::vector<std::pair<std::string, QPushButton*>> actions_;
  std::vector<QPushButton*> historyRows_;
  Lifetime lifetime_;
  std::shared_ptr<SupportDetailSending> sending_;
  KeptDraft kept_;
};

}  // namespace Tessaria
