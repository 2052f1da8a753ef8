// The administrators' sender blocks on Qt Widgets: the addresses for which the server keeps a
// block decision, searched by the server and paged with a load-more button, and the editor that
// blocks or unblocks one address with a reason after a confirmation. Opened from the inbox it
// edits any address; opened from a request it is fixed to the requester's address and sends the
// request's id with the decision. The address goes out trimmed; answers for an account that left
// are dropped; addresses and reasons are shown as plain text.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/drafts.hpp"
#include "core/lifetime.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/support_sender_list.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace Tessaria {

class SupportSendersView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    // The administrator's session token; none for anyone else.
    std::function<std::optional<std::string>()> adminToken;
    std::string languageCode;
    // Asks the question with the confirming button's title; true to go ahead. A message box
    // unless given.
    std::function<bool(const QString& title, const QString& message, const QString& confirm, bool destructive)>
        confirm = {};
    // Closes the sheet.
    std::function<void()> dismiss = {};
  };
  SupportSendersView(Services services, std::string email, std::optional<std::string> requestID,
                     QWidget* parent = nullptr);

  void loadPage(bool append);
  void sendDecision(bool block);

  const SupportSenderList& list() const { return list_; }
  // The search waits for the typing to settle (also before the first load).
  bool isWaitingForTyping() const;
  bool isRequestMode() const { return requestID_.has_value(); }
  QLineEdit* emailField() const { return email_; }
  QPlainTextEdit* reasonField() const { return reason_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* blockButton() const { return block_; }
  QPushButton* unblockButton() const { return unblock_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* loadMoreButton() const { return loadMore_; }
  // The rows' pick buttons, in list order; empty in request mode.
  const std::vector<QPushButton*>& selectButtons() const { return selects_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The constructor's parts: the title and hint, the decision's editor, and the search over the
  // list of blocked senders (both fields start with `email`).
  void addHeader(QVBoxLayout* layout);
  void addEditor(QVBoxLayout* layout, const std::string& email);
  void addSearchAndList(QVBoxLayout* layout, const std::string& email);
  void decide(bool block);
  void redraw();
  void updateControls();
  void redrawList();
  QString text(const char* key) const;

  Services services_;
  std::optional<std::string> requestID_;
  SupportSenderList list_;
  QPushButton* close_ = nullptr;
  QLineEdit* email_ = nullptr;
  QPlainTextEdit* reason_ = nullptr;
  QPushButton* block_ = nullptr;
  QPushButton* unblock_ = nullptr;
  QWidget* savingIndicator_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* success_ = nullptr;
  QLineEdit* search_ = nullptr;
  QTimer* debounce_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QWidget* rows_ = nullptr;
  QPushButton* loadMore_ = nullptr;
  std::vector<QPushButton*> selects_;
  bool shown_ = false;
  Lifetime lifetime_;
  KeptDraft kept_;
};

// The sheet that holds the sender blocks: it cannot be closed while a decision is sent.
class SupportSendersSheet : public QDialog {
 public:
  SupportSendersSheet(SupportSendersView::Services services, std::string email,
                      std::optional<std::string> requestID, QWidget* parent);
  SupportSendersView* view() const { return view_; }
  void reject() override;

 private:
  SupportSendersView* view_ = nullptr;
};

}  // namespace Tessaria
