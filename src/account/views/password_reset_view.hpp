// The page behind "Forgot password?": the account's address, the button that asks the session
// store for a reset link (locked for 30 seconds after a success), and the outcome under it. The
// new password is set on the web site through the mailed link.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "account/session_store.hpp"
#include "core/drafts.hpp"

class QLabel;
class QLineEdit;
class QTimer;

namespace Tessaria::AccountViews {

class AccountButton;

class PasswordResetView : public QWidget {
 public:
  using Clock = std::chrono::system_clock;

  // The store must outlive the view.
  PasswordResetView(UserSessionStore& session, std::string initialEmail,
                    QWidget* parent = nullptr);
  ~PasswordResetView() override;

  void setLanguage(std::string_view languageCode);
  // For the tests: the clock the send lock counts by.
  void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

  QLineEdit* emailField() const { return email_; }
  AccountButton* sendButton() const { return send_; }
  QLabel* feedbackLabel() const { return feedback_; }
  bool isRequestingLink() const { return requesting_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void render();
  void sendResetLink();

  UserSessionStore& session_;
  ChangeNotifier::Token sessionToken_ = 0;
  std::string languageCode_ = "en";
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::string email_text_;
  std::optional<Clock::time_point> cooldownUntil_;
  std::optional<std::string> feedbackKey_;
  bool requesting_ = false;
  // A request answers only while it is still the latest one (leaving the page ends it).
  std::uint64_t request_ = 0;
  KeptDraft kept_;

  QLabel* title_;
  QLabel* description_;
  QLineEdit* email_;
  QLabel* invalid_;
  AccountButton* send_;
  QLabel* feedback_;
  QTimer* ticker_;
};

}  // namespace Tessaria::AccountViews
