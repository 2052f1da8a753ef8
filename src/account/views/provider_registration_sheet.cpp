/*
 * Builds a fixed-size dialog that asks a newcomer to confirm their age before an account is made
 * from a provider sign-in. Ticking the box enables the register button; pressing it closes the
 * dialog and then hands the confirmation to the `complete` callback, while Cancel just rejects.
 * The two buttons share one box layout that placeButtons fills as a row or a stack, once at the
 * end of construction and again on a resize.
 */
#include "account/views/provider_registration_sheet.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "account/views/account_controls.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria::AccountViews {

ProviderRegistrationSheet::ProviderRegistrationSheet(
    const QString& providerName, const QString& notice, std::string_view code,
    std::function<void(bool)> complete, std::function<void(const QString& url)> openLink,
    QWidget* parent)
    : QDialog(parent), complete_(std::move(complete)) {
  setFixedSize(420, 310);
  setWindowTitle(UI::localized("auth.email.register", code));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  QScrollArea* scroll = UI::transparentScrollArea(this, page);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  QLabel* title = headlineLabel(page, 1.45);
  QFont bold = title->font();
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  title->setText(UI::localized("auth.email.register", code));
  title->setAccessibleDescription(UI::localized("accessibility.heading", code));
  column->addWidget(title);
  auto* message = new QLabel(page);
  message->setWordWrap(true);
  message->setText(UI::localized("auth.provider.newAccount", code)
                       .replace(QStringLiteral("{provider}"), providerName));
  column->addWidget(message);

  auto* ageFrame = new LoginFieldFrame(page);
  age_ = new ConsentCheck(ageFrame);
  age_->setTexts(UI::localized("auth.age.confirm", code), UI::localized("auth.age.checked", code),
                 UI::localized("auth.age.unchecked", code));
  ageFrame->row()->addWidget(age_);
  column->addWidget(ageFrame);
  QLabel* terms = secondaryLabel(page);
  terms->setTextFormat(Qt::RichText);
  terms->setText(notice);
  // The callback is captured by value, so the link keeps working after the constructor's parameter
  // is gone; an empty one makes a click do nothing.
  connect(terms, &QLabel::linkActivated, this, [openLink](const QString& url) {
    if (openLink) openLink(url);
  });
  column->addWidget(terms);

  buttons_ = new QWidget(page);
  register_ = new AccountButton(AccountButton::Look::prominent, 36, buttons_);
  register_->setText(UI::localized("auth.email.register", code));
  register_->setEnabled(false);
  cancel_ = new AccountButton(AccountButton::Look::bordered, 36, buttons_);
  cancel_->setText(UI::localized("settings.cancel", code));
  // toggled carries the new state, so unticking the box disables the button again.
  connect(age_, &QAbstractButton::toggled, register_, &QWidget::setEnabled);
  connect(register_, &QAbstractButton::clicked, this, [this] {
    // The sheet closes first; the account is made after it.
    const bool confirmed = age_->isChecked();
    // Copied to a local before accept(), because closing runs the finished handlers, which may
    // schedule this dialog for deletion. The call afterwards then doesn't depend on the member.
    auto complete = complete_;
    accept();
    if (complete && confirmed) complete(confirmed);
  });
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  new QBoxLayout(QBoxLayout::LeftToRight, buttons_);
  column->addWidget(buttons_);
  column->addStretch(1);
  placeButtons();
}

void ProviderRegistrationSheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeButtons();
}

void ProviderRegistrationSheet::placeButtons() {
  auto* row = static_cast<QBoxLayout*>(buttons_->layout());
  // 12 is the gap between the buttons and 48 the page's side margins, 24 each, so 372 of 420 are
  // left. Buttons of 180 and 150 need 342 and share a row; 200 and 170 need 382 and are stacked.
  const int needed = register_->sizeHint().width() + cancel_->sizeHint().width() + 12;
  const bool stacked = needed > width() - 48;
  // The count check lets the first call through: the row is still empty then, although stacked_
  // already says false.
  if (stacked == stacked_ && row->count() > 0) return;
  stacked_ = stacked;
  while (row->count() > 0) delete row->takeAt(0);
  // Emptying the row deleted its layout items, not the buttons, which stay children of buttons_
  // and are added again below.
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  if (stacked) {
    row->setDirection(QBoxLayout::TopToBottom);
    cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    register_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(register_);
    row->addWidget(cancel_);
  } else {
    row->setDirection(QBoxLayout::LeftToRight);
    cancel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    register_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(cancel_);
    row->addStretch(1);
    row->addWidget(register_);
  }
}

}  // namespace Tessaria::AccountViews
