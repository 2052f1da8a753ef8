/*
 * Shows the password reset page and asks the session store to send the mail. Typing, store
 * changes, timer ticks and answers all update a few fields and then call render(), which derives
 * every widget's state from them. Each request carries a number, and an answer whose number is no
 * longer current is dropped. The store must outlive the page, because the destructor unregisters
 * from it.
 */
#include "account/views/password_reset_view.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "account/views/account_controls.hpp"
#include "account/views/login_rules.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/drafts.hpp"

namespace Tessaria::AccountViews {

PasswordResetView::PasswordResetView(UserSessionStore& session, std::string initialEmail,
                                     QWidget* parent)
    : QWidget(parent), session_(session), email_text_(std::move(initialEmail)) {
  setMaximumWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  title_ = headlineLabel(this, 1.7);
  QFont bold = title_->font();
  bold.setWeight(QFont::Bold);
  title_->setFont(bold);
  description_ = secondaryLabel(this);
  email_ = new QLineEdit(this);
  email_->setMinimumHeight(32);
  email_->setText(QString::fromStdString(email_text_));
  // Connected after the first setText, since the handler calls render(), which uses widgets
  // created further down. An edit also removes the feedback, which spoke of the earlier address.
  connect(email_, &QLineEdit::textChanged, this, [this](const QString& text) {
    email_text_ = text.toStdString();
    feedbackKey_.reset();
    render();
  });
  connect(email_, &QLineEdit::returnPressed, this, [this] { sendResetLink(); });
  invalid_ = secondaryLabel(this);
  send_ = new AccountButton(AccountButton::Look::prominent, 36, this);
  connect(send_, &QAbstractButton::clicked, this, [this] { sendResetLink(); });
  feedback_ = new QLabel(this);
  feedback_->setWordWrap(true);
  for (QWidget* item : {static_cast<QWidget*>(title_), static_cast<QWidget*>(description_),
                        static_cast<QWidget*>(email_), static_cast<QWidget*>(invalid_),
                        static_cast<QWidget*>(send_), static_cast<QWidget*>(feedback_)}) {
    column->addWidget(item);
  }
  column->addStretch(1);

  ticker_ = new QTimer(this);
  ticker_->setInterval(1000);
  // Clears the lock once it has passed; render() stops the ticker only after that.
  connect(ticker_, &QTimer::timeout, this, [this] {
    if (cooldownUntil_ && *cooldownUntil_ <= now_()) cooldownUntil_.reset();
    render();
  });
  sessionToken_ = session_.changes().observe([this] { render(); });
  // The address edited here before the page went comes back when it opens again for the same
  // address of the sign-in form.
  UI::keepFields(kept_, "password-reset", email_text_, {{"email", email_}});
  render();
}

// The observer captures this page, so leaving it registered would call into a destroyed object.
PasswordResetView::~PasswordResetView() { session_.changes().remove(sessionToken_); }

void PasswordResetView::setLanguage(std::string_view languageCode) {
  languageCode_ = languageCode;
  render();
}

void PasswordResetView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the page drops the request's answer.
  ++request_;
  // The dropped answer can no longer clear this flag; left set, it would keep the field disabled
  // when the page is shown again.
  requesting_ = false;
  render();
}

void PasswordResetView::sendResetLink() {
  // Return in the field also leads here, past the disabled button, so all conditions are checked
  // again.
  if (requesting_ || !isResetEmailValid(email_text_) ||
      cooldownRemaining(cooldownUntil_, now_()) != 0 || session_.isAuthenticating()) {
    return;
  }
  const std::string address = trimmedText(email_text_);
  requesting_ = true;
  feedbackKey_.reset();
  // Number and flag are set before the store is called, so even an answer given during the call
  // finds them in place.
  const std::uint64_t request = ++request_;
  render();
  QPointer<PasswordResetView> self(this);
  session_.requestPasswordReset(address, false, [self, request](bool accepted) {
    // The null test must come first: the page may be gone by the time the answer arrives.
    if (self == nullptr || self->request_ != request) return;
    self->requesting_ = false;
    self->feedbackKey_ = accepted ? "auth.email.resetSent" : "auth.email.resetUnavailable";
    if (accepted) {
      // Only an accepted request starts the lock; after a refusal the user can retry at once.
      self->cooldownUntil_ = self->now_() + std::chrono::seconds(30);
      // The address went out: the page keeps nothing of it.
      self->kept_.discard();
    }
    self->render();
  });
}

void PasswordResetView::render() {
  const std::string_view code = languageCode_;
  title_->setText(UI::localized("auth.email.resetTitle", code));
  // The link leads to the configured server's web site.
  description_->setText(QString::fromStdString(localizedString(
      "auth.email.resetDescription", {webSiteName(configuredWebBase(session_.configuration()))}, code)));
  email_->setPlaceholderText(UI::localized("auth.email.address", code));
  email_->setEnabled(!requesting_);
  const bool valid = isResetEmailValid(email_text_);
  invalid_->setText(UI::localized("auth.email.invalidAddress", code));
  invalid_->setVisible(!trimmedText(email_text_).empty() && !valid);
  const int remaining = cooldownRemaining(cooldownUntil_, now_());
  // Starting a running QTimer restarts its interval, so frequent renders while typing would delay
  // the tick.
  if (remaining > 0 && !ticker_->isActive()) ticker_->start();
  // With 0.4 seconds left, remaining is already 0 but the lock is still set, so the ticker runs on
  // until a tick clears it.
  if (remaining == 0 && !cooldownUntil_) ticker_->stop();
  send_->setText(remaining == 0
                     ? UI::localized("auth.email.sendResetCode", code)
                     : QString::fromStdString(localizedString("auth.email.sendResetCodeCooldown",
                                                              {std::int64_t{remaining}}, code)));
  send_->setBusy(requesting_);
  send_->setEnabled(valid && !requesting_ && !session_.isAuthenticating() && remaining == 0);
  feedback_->setVisible(feedbackKey_.has_value());
  if (feedbackKey_) feedback_->setText(UI::localized(*feedbackKey_, code));
}

}  // namespace Tessaria::AccountViews
