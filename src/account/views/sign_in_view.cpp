/*
 * Shows the signed-out screen: signing in or registering by e-mail, entering a mailed code,
 * signing in with Google or Apple, and a reset page that takes the form's place. User input goes
 * into form_, requests go to the session store, and render() copies both back into the widgets, so
 * handlers change state first and render afterwards. The store's notices arrive in storeChanged,
 * which compares them with the last user and pending registration seen, to tell a real change from
 * a mere repaint. Answers to requests may come after the view is gone, so their callbacks hold a
 * QPointer and check it. The build functions run once in the constructor and must have made every
 * widget before the first render.
 */
#include "account/views/sign_in_view.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

#include "account/saved_logins.hpp"
#include "account/views/account_controls.hpp"
#include "account/views/browser_opener.hpp"
#include "account/views/password_reset_view.hpp"
#include "account/views/provider_registration_sheet.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::AccountViews {

namespace {

constexpr int socialButtonHeight = 52;

// Returns a bare container owned by `parent` and hands its layout back through the reference.
// Margins are zero, so the spacing and the surrounding panel alone decide the distances.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout*& layout) {
  auto* widget = new QWidget(parent);
  layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return widget;
}

// The line is nothing but its filled background. Its colour is the Window role of its palette,
// which renderProviders sets again on each render so that it follows the theme.
QWidget* dividerLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  line->setAutoFillBackground(true);
  return line;
}

// isVisibleTo the parent reads the widget's own shown or hidden state even while the whole page is
// off screen. isVisible() would say false for all of them then, and each render would set them
// again.
void setVisibleIfChanged(QWidget* widget, bool visible) {
  if (widget->isVisibleTo(widget->parentWidget()) != visible) widget->setVisible(visible);
}

// The card over the screen while a provider sign-in finishes: an opaque rounded plate with a
// soft shadow below it.
class FinishingCard : public QWidget {
 public:
  // The margins include the room paintEvent leaves for the shadow: 6 at each side and 12 below. Of
  // 30 at the sides 24 are left inside the plate, and of 32 below 20 are left, the same as at the
  // top.
  explicit FinishingCard(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(30, 20, 30, 32);
    column_->setSpacing(12);
  }
  QVBoxLayout* column() const { return column_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(6, 0, -6, -12);
    // Six faint rectangles from the widest to the narrowest add up to a shadow that is darkest
    // near the plate. The widest, i = 6, grows 6 to each side, just to the widget's edge, and 10
    // downwards, which stays within the 12 kept free. The plate is painted afterwards and covers
    // their middle.
    for (int i = 6; i > 0; --i) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0, 0, 0, 9));
      painter.drawRoundedRect(plate.adjusted(-i, -i + 8, i, i + 4), 14 + i, 14 + i);
    }
    QColor fill = palette().color(QPalette::Window);
    painter.setBrush(fill);
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.12F);
    painter.setPen(QPen(stroke, 1));
    painter.drawRoundedRect(plate, 14, 14);
  }

 private:
  QVBoxLayout* column_;
};

// The web site whose legal pages the screen links to.
std::string webBase(const UserSessionStore& session) {
  return configuredWebBase(session.configuration());
}

// No configuration, no client ID and an empty client ID all count as not configured. The answer
// decides both whether the Google button can start and whether the note under it shows.
bool googleConfigured(const UserSessionStore& session) {
  const MarketplaceAPIConfiguration* configuration = session.configuration();
  return configuration != nullptr && configuration->googleClientID &&
         !configuration->googleClientID->empty();
}

}  // namespace

// The order matters. The bridge must exist before build(), where buildCredentials attaches the
// login fields to it, and services_ must be filled by then because it decides which optional
// buttons are made.
AccountSignInView::AccountSignInView(UserSessionStore& session, bool forceDark, Services services,
                                     QWidget* parent)
    : QWidget(parent), session_(session), forceDark_(forceDark), services_(std::move(services)) {
  if (forceDark_) setPalette(UI::uiPalette(true));
  bridge_ = std::make_unique<LoginAutofillBridge>(this);
  build();
  // What the store already holds is noted before observing it, so the first notice doesn't take an
  // existing user or registration for a new one. A registration already pending is brought into
  // the form by showEvent, not here.
  if (const auto& user = session_.currentUser()) seenUserID_ = user->userID;
  seenPendingRegistration_ = session_.pendingEmailRegistration();
  sessionToken_ = session_.changes().observe([this] { storeChanged(); });
  render();
}

// The observer captures `this`, and the store can live longer than the view, so the token has to
// be given back here.
AccountSignInView::~AccountSignInView() {
  session_.changes().remove(sessionToken_);
  bridge_->cancelFocusRetries();
}

// The calls that take `stack` add their blocks from top to bottom, so their order is the order on
// screen. The form is the first page of pages_ and therefore the one shown at first. The finishing
// card is in no layout; placeFinishingCard gives it its geometry.
void AccountSignInView::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  QVBoxLayout* stack = nullptr;
  formPage_ = column(pages_, 18, stack);
  pages_->addWidget(formPage_);

  buildModePicker(stack);
  buildConsent(stack);
  buildProviders(stack);
  buildEmailBox(stack);
  buildFooter(stack);
  buildResetPage();
  buildFinishingCard();
}

// 1. The mode picker.
void AccountSignInView::buildModePicker(QVBoxLayout* stack) {
  modes_ = new QWidget(formPage_);
  auto* modes = new QHBoxLayout(modes_);
  modes->setContentsMargins(0, 0, 0, 0);
  modes->setSpacing(6);
  signInMode_ = new AccountButton(AccountButton::Look::prominent, 32, modes_);
  registerMode_ = new AccountButton(AccountButton::Look::system, 32, modes_);
  connect(signInMode_, &QAbstractButton::clicked, this,
          [this] { chooseMode(EmailFormMode::signIn); });
  connect(registerMode_, &QAbstractButton::clicked, this,
          [this] { chooseMode(EmailFormMode::registration); });
  modes->addWidget(signInMode_);
  modes->addWidget(registerMode_);
  stack->addWidget(modes_);
}

void AccountSignInView::buildConsent(QVBoxLayout* stack) {
  // 2. The Apple box of a new account.
  auto* appleBox = new TintedPanel(0.05, 0.1, 12, 12, 6, formPage_);
  appleBox_ = appleBox;
  stack->addWidget(appleBox_);
  appleNote_ = secondaryLabel(appleBox_, 0.85);
  appleBox->column()->addWidget(appleNote_);

  // 3. The consent block.
  QVBoxLayout* consent = nullptr;
  consent_ = column(formPage_, 6, consent);
  age_ = new ConsentCheck(consent_);
  // Runs for the user's own clicks; renderConsent blocks the signal when it copies the form's
  // value back, so the two don't call each other in a circle.
  connect(age_, &QAbstractButton::toggled, this, [this](bool checked) {
    form_.ageConfirmed = checked;
    render();
  });
  consent->addWidget(age_);
  terms_ = secondaryLabel(consent_, 0.95);
  terms_->setTextFormat(Qt::RichText);
  connect(terms_, &QLabel::linkActivated, this,
          [this](const QString& url) { openURL(url.toStdString()); });
  consent->addWidget(terms_);
  stack->addWidget(consent_);
}

void AccountSignInView::buildProviders(QVBoxLayout* stack) {
  // 4. The provider buttons and the divider.
  auto* socialBox = new TintedPanel(0.05, 0.1, 12, 12, 14, formPage_);
  socialBox_ = socialBox;
  providerRow_ = new QWidget(socialBox_);
  // A plain QBoxLayout rather than a QHBoxLayout member of its own kind: placeProviderButtons
  // turns its direction when the two buttons don't fit side by side.
  new QBoxLayout(QBoxLayout::LeftToRight, providerRow_);
  providerRow_->layout()->setContentsMargins(0, 0, 0, 0);
  providerRow_->layout()->setSpacing(10);
  google_ = new AccountButton(AccountButton::Look::system, socialButtonHeight, providerRow_);
  google_->setGoogleMark(true);
  connect(google_, &QAbstractButton::clicked, this, [this] { startGoogleSignIn(); });
  // Apple starts in this row, but renderProviders moves the same button into the Apple box while
  // registering. Code that needs its place must ask for its parent.
  apple_ = new AccountButton(AccountButton::Look::apple, socialButtonHeight, providerRow_);
  apple_->setSymbol("apple.logo");
  connect(apple_, &QAbstractButton::clicked, this, [this] { startAppleSignIn(); });
  providerRow_->layout()->addWidget(google_);
  providerRow_->layout()->addWidget(apple_);
  socialBox->column()->addWidget(providerRow_);
  googleNote_ = secondaryLabel(socialBox_, 0.85);
  socialBox->column()->addWidget(googleNote_);
  stack->addWidget(socialBox_);
  divider_ = new QWidget(formPage_);
  auto* divider = new QHBoxLayout(divider_);
  divider->setContentsMargins(0, 0, 0, 0);
  divider->setSpacing(14);
  orLabel_ = secondaryLabel(divider_, 0.85);
  orLabel_->setWordWrap(false);
  divider->addWidget(dividerLine(divider_), 1, Qt::AlignVCenter);
  divider->addWidget(orLabel_);
  divider->addWidget(dividerLine(divider_), 1, Qt::AlignVCenter);
  stack->addWidget(divider_);
}

// 5. The e-mail box: the credentials of the form, or the code of a pending registration.
void AccountSignInView::buildEmailBox(QVBoxLayout* stack) {
  // Credentials and verification are both built into this one box, and renderEmailBox shows one of
  // them at a time, depending on whether the form is in its verification step.
  auto* emailBox = new TintedPanel(0.05, 0.1, 12, 12, 10, formPage_);
  emailTitle_ = headlineLabel(emailBox);
  emailBox->column()->addWidget(emailTitle_);
  buildCredentials(emailBox);
  buildVerification(emailBox);
  stack->addWidget(emailBox);
}

void AccountSignInView::buildCredentials(TintedPanel* box) {
  QVBoxLayout* credentials = nullptr;
  credentials_ = column(box, 10, credentials);
  emailRow_ = new LoginFieldFrame(credentials_);
  email_ = new LoginLineEdit(emailRow_);
  email_->onEdited = [this](const std::string& text) {
    // The old text must be read before form_ is overwritten, since the bridge is given the address
    // before and after the edit. An edit also takes away the note that no saved login was found.
    const std::string before = form_.email;
    form_.email = text;
    bridge_->observe(before, text, false);
    noSavedLogin_ = false;
    render();
  };
  email_->onSubmit = [this] {
    if (form_.mode != EmailFormMode::signIn) return;
    // Focus moves once control is back in the event loop, after the Return key that caused it has
    // been dealt with. With `this` as the timer's context, the call is dropped if the view is
    // destroyed in between.
    QTimer::singleShot(0, this, [this] { password_->edit()->setFocus(Qt::TabFocusReason); });
  };
  emailRow_->row()->addWidget(email_, 1);
  // Without a saved-login service there is no key button at all, which is why renderEmailBox
  // checks the pointer before using it.
  if (services_.savedLogins != nullptr) {
    savedPassword_ = new AccountButton(AccountButton::Look::bordered, 24, emailRow_);
    savedPassword_->setFixedSize(24, 24);
    savedPassword_->setSymbol("key.fill");
    connect(savedPassword_, &QAbstractButton::clicked, this, [this] { fillSavedPassword(); });
    emailRow_->row()->addWidget(savedPassword_);
  }
  credentials->addWidget(emailRow_);
  // Said when the key finds no saved login (none kept, or the keyring gone since).
  savedLoginNote_ = secondaryLabel(credentials_, 0.85);
  savedLoginNote_->setObjectName("auth.savedLoginNote");
  savedLoginNote_->setWordWrap(true);
  savedLoginNote_->hide();
  credentials->addWidget(savedLoginNote_);
  // The password and its repetition: each edits its text and flips its own visibility.
  auto passwordRow = [this](std::string SignInForm::*text, bool SignInForm::*visible) {
    // The member pointers let one lambda build both rows: password with showPassword,
    // confirmPassword with showConfirmation. The inner handlers capture them by value because they
    // outlive this call.
    auto* field = new PasswordField(false, credentials_);
    field->edit()->onEdited = [this, text](const std::string& typed) {
      form_.*text = typed;
      render();
    };
    field->edit()->onSubmit = [this] { guardedSubmit(); };
    // Only the flag in form_ is flipped here; the field itself changes when render passes the flag
    // to showState.
    field->onToggle = [this, visible] {
      form_.*visible = !(form_.*visible);
      render();
    };
    return field;
  };
  password_ = passwordRow(&SignInForm::password, &SignInForm::showPassword);
  credentials->addWidget(password_);
  repeat_ = passwordRow(&SignInForm::confirmPassword, &SignInForm::showConfirmation);
  credentials->addWidget(repeat_);
  mismatch_ = new QLabel(credentials_);
  mismatch_->setWordWrap(true);
  QPalette red = mismatch_->palette();
  red.setColor(QPalette::WindowText, UI::uiColors(true).danger);
  mismatch_->setPalette(red);
  credentials->addWidget(mismatch_);
  credentials->addSpacing(6);
  submit_ = new AccountButton(AccountButton::Look::prominent, 42, credentials_);
  connect(submit_, &QAbstractButton::clicked, this, [this] { submitEmailForm(); });
  credentials->addWidget(submit_);
  forgot_ = new AccountButton(AccountButton::Look::link, 28, credentials_);
  forgot_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(forgot_, &QAbstractButton::clicked, this, [this] { openResetPage(); });
  credentials->addWidget(forgot_, 0, Qt::AlignLeft);
  box->column()->addWidget(credentials_);
  // Comes last because both fields have to exist. The pair is the e-mail and the password; the
  // repetition isn't handed over.
  bridge_->attach(email_, password_->edit());
}

// Builds the step for the mailed code: the address it went to, the code field, the confirm button,
// and a row to start over or have the code sent again. Confirming takes the same submitEmailForm
// path as the credentials, which picks the request by the form's mode.
void AccountSignInView::buildVerification(TintedPanel* box) {
  QVBoxLayout* verification = nullptr;
  verification_ = column(box, 12, verification);
  verificationText_ = secondaryLabel(verification_);
  verification->addWidget(verificationText_);
  pendingEmail_ = headlineLabel(verification_, 1.0);
  pendingEmail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  verification->addWidget(pendingEmail_);
  auto* codeRow = new LoginFieldFrame(verification_);
  code_ = new LoginLineEdit(codeRow);
  code_->onEdited = [this](const std::string& text) {
    form_.code = text;
    render();
  };
  // Return sends the code as the button does.
  code_->onSubmit = [this] { guardedSubmit(); };
  codeRow->row()->addWidget(code_);
  verification->addWidget(codeRow);
  confirm_ = new AccountButton(AccountButton::Look::prominent, 42, verification_);
  connect(confirm_, &QAbstractButton::clicked, this, [this] { submitEmailForm(); });
  verification->addWidget(confirm_);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  restart_ = new AccountButton(AccountButton::Look::bordered, 30, verification_);
  restart_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(restart_, &QAbstractButton::clicked, this, [this] {
    // The store is cleared before the form is restarted. If its notice arrives during the clear,
    // storeChanged sees a registration end in the verification step and may switch the form to
    // sign-in; restartRegistration runs after that, so its result is the one that stays.
    session_.clearPendingEmailRegistration();
    restartRegistration(form_);
    seenPendingRegistration_.reset();
    render();
  });
  resend_ = new AccountButton(AccountButton::Look::bordered, 30, verification_);
  resend_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(resend_, &QAbstractButton::clicked, this, [this] { resendVerificationCode(); });
  actions->addWidget(restart_);
  actions->addStretch(1);
  actions->addSpacing(8);
  actions->addWidget(resend_);
  verification->addLayout(actions);
  box->column()->addWidget(verification_);
}

void AccountSignInView::buildFooter(QVBoxLayout* stack) {
  // 7. The device export without an account, then the legal links.
  if (services_.makeDeviceExportButton) {
    deviceExport_ = services_.makeDeviceExportButton(formPage_, std::nullopt);
    QFont small = deviceExport_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    deviceExport_->setFont(small);
    stack->addWidget(deviceExport_, 0, Qt::AlignHCenter);
  }
  // The web base is read once, here; later renders refresh the words and the language of the
  // links.
  footer_ = new UI::LegalLinks(UI::LegalLinks::Set::footer, webBase(session_), formPage_);
  stack->addWidget(footer_);
  stack->addStretch(1);
}

void AccountSignInView::buildResetPage() {
  // The reset page in place of the form.
  QVBoxLayout* reset = nullptr;
  // Just the holder and its back button are permanent. The reset view itself is made anew by
  // openResetPage each time and removed by closeResetPage.
  resetHolder_ = column(pages_, 8, reset);
  resetBack_ = new UI::InlineBackButton(resetHolder_);
  connect(resetBack_, &QAbstractButton::clicked, this, [this] { closeResetPage(); });
  reset->addWidget(resetBack_, 0, Qt::AlignLeft);
  pages_->addWidget(resetHolder_);
}

void AccountSignInView::buildFinishingCard() {
  // The finishing card over the whole screen while a provider sign-in runs.
  auto* card = new FinishingCard(this);
  finishing_ = card;
  card->column()->addWidget(new UI::LoadingIndicator(std::nullopt, 32, card), 0, Qt::AlignHCenter);
  finishingTitle_ = headlineLabel(card);
  finishingTitle_->setAlignment(Qt::AlignHCenter);
  card->column()->addWidget(finishingTitle_);
  finishingText_ = secondaryLabel(card, 0.85);
  finishingText_->setAlignment(Qt::AlignHCenter);
  card->column()->addWidget(finishingText_);
  // The page's address, for a desktop where no browser opened it: to be opened by hand.
  QVBoxLayout* address = nullptr;
  addressBox_ = column(card, 8, address);
  addressNote_ = secondaryLabel(addressBox_, 0.85);
  addressNote_->setAlignment(Qt::AlignHCenter);
  address->addWidget(addressNote_);
  auto* addressRow = new LoginFieldFrame(addressBox_);
  address_ = new QLineEdit(addressRow);
  // Read-only but not disabled, so the address can still be selected and copied by hand.
  address_->setReadOnly(true);
  address_->setFrame(false);
  address_->setAttribute(Qt::WA_MacShowFocusRect, false);
  addressRow->row()->addWidget(address_);
  address->addWidget(addressRow);
  copyAddress_ = new AccountButton(AccountButton::Look::bordered, 30, addressBox_);
  copyAddress_->setSymbol("doc");
  connect(copyAddress_, &QAbstractButton::clicked, this, [this] {
    // Reads the address from the store at the moment of the click rather than from the text field.
    // Without an address the clipboard is left as it was.
    if (const auto& url = session_.webAuthenticationAddress()) {
      QGuiApplication::clipboard()->setText(QString::fromStdString(*url));
    }
  });
  address->addWidget(copyAddress_, 0, Qt::AlignHCenter);
  card->column()->addWidget(addressBox_);
  addressBox_->hide();
  // Ends the wait: the page's answer is no longer awaited and the form comes back.
  cancelWait_ = new AccountButton(AccountButton::Look::bordered, 30, card);
  cancelWait_->setObjectName("auth.cancelWait");
  connect(cancelWait_, &QAbstractButton::clicked, this, [this] {
    // The provider is cleared before the store is told, so a render set off by the store's notice
    // no longer counts a provider sign-in as running.
    form_.activeProvider.reset();
    session_.cancelWebAuthentication();
    render();
  });
  card->column()->addWidget(cancelWait_, 0, Qt::AlignHCenter);
  // The same 420 that placeFinishingCard uses as its upper limit with an address; raising one
  // without the other has no effect.
  finishing_->setMaximumWidth(420);
  finishing_->hide();
}

// Words set by render() change with the next render, but the export button has to be made again,
// and the returned pointer replaces the old one. With "en" recorded, a second "en" leaves it alone
// and "de" replaces it.
void AccountSignInView::setLanguage(std::string_view languageCode) {
  // The device export button holds the words of the language it was made in.
  if (deviceExport_ != nullptr && partsLanguage_ && *partsLanguage_ != languageCode) {
    deviceExport_ = remadeInPlace(deviceExport_, [this](QWidget* parent) {
      return services_.makeDeviceExportButton(parent, std::nullopt);
    });
  }
  // Recorded after the comparison above; set any earlier, the two codes would be equal and the
  // button would keep its old words.
  partsLanguage_ = std::string(languageCode);
  languageCode_ = languageCode;
  if (reset_ != nullptr) reset_->setLanguage(languageCode);
  render();
}

void AccountSignInView::openURL(const std::string& url) {
  if (services_.openURL) {
    services_.openURL(url);
  } else {
    openInBrowser(url);
  }
}

// Builds the notice as rich text: prefix, coloured link, suffix. Each localized part and the
// address are escaped, so a character such as & or < in a translation shows as text and can't
// break the markup. The link's colour is written into the text, so the notice has to be built
// again when theme or language changes; renderConsent does so on each render, while the
// registration sheet keeps the text it was opened with.
QString AccountSignInView::termsNotice() const {
  const std::string_view code = languageCode_;
  const QString url =
      QString::fromStdString(UI::legalPageURL(UI::LegalPage::terms, code, webBase(session_)));
  const QString link = UI::uiColors(UI::isDarkPalette(palette())).accent.name();
  return UI::localized("auth.terms.prefix", code).toHtmlEscaped() + "<a href=\"" +
         url.toHtmlEscaped() + "\" style=\"color:" + link + "\"><u>" +
         UI::localized("auth.terms.withdrawalLink", code).toHtmlEscaped() + "</u></a>" +
         UI::localized("auth.terms.suffix", code).toHtmlEscaped();
}

// Handles any notice from the store, whatever caused it. The pending registration and the user are
// each compared with the value last seen, so a notice about something else, such as an error
// message, ends in a plain render and leaves the typed text alone.
void AccountSignInView::storeChanged() {
  // A registration waiting for its code leads to the code step.
  const std::optional<PendingEmailRegistration>& pending = session_.pendingEmailRegistration();
  if (pending != seenPendingRegistration_) {
    // Must be worked out before the next line overwrites the value last seen. It is true when a
    // registration was waiting and now none is.
    const bool ended = seenPendingRegistration_.has_value() && !pending;
    seenPendingRegistration_ = pending;
    if (pending) {
      enterVerification(form_);
    } else if (ended && !session_.currentUser() && form_.mode == EmailFormMode::verifyEmail) {
      // The registration ended without a session here (the account exists but this device
      // could not keep it): on to the e-mail sign-in, with the address kept.
      changeMode(form_, EmailFormMode::signIn);
    }
  }
  // A sign-out empties the form.
  const std::optional<std::string> userID =
      session_.currentUser() ? std::optional(session_.currentUser()->userID) : std::nullopt;
  // A changed user is noted, but the form is emptied only when there is none any more. Someone
  // typing while signed out has no user before and after a notice, so the two are equal and the
  // text stays.
  if (userID != seenUserID_) {
    seenUserID_ = userID;
    if (!userID) resetSignInForm();
  }
  render();
}

// Brings the form in line with the store whenever the view appears. A pending registration wins
// and leads to the code step with its address; with neither that nor a user, the form starts
// empty; with a user it is left as it is.
void AccountSignInView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (const auto& pending = session_.pendingEmailRegistration()) {
    form_.email = pending->email;
    // modeChanged runs just for a real change of mode, so showing the view again during the
    // verification step doesn't repeat it.
    if (form_.mode != EmailFormMode::verifyEmail) {
      form_.mode = EmailFormMode::verifyEmail;
      modeChanged(form_);
    }
  } else if (!session_.currentUser()) {
    resetSignInForm();
  }
  render();
  placeFinishingCard();
}

// Both placements depend on the view's width, and no layout looks after the finishing card, so it
// would stay at its old spot without this.
void AccountSignInView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeProviderButtons();
  placeFinishingCard();
}

// Does nothing while the e-mail controls are locked or when changeMode reports no change, so
// pressing the current mode's button keeps the store's error and any pending registration.
void AccountSignInView::chooseMode(EmailFormMode mode) {
  if (!emailControlsEnabled(form_, session_.isAuthenticating())) return;
  if (!changeMode(form_, mode)) return;
  // The store's error and pending registration belong to the other mode. Both notify: the form
  // is already in its new mode by then.
  session_.clearErrorMessage();
  session_.clearPendingEmailRegistration();
  // storeChanged may already have noted the end of the registration during the clear; this keeps
  // the two in step either way. Its own switch to sign-in applies in the verification step alone,
  // which the form has left by then.
  seenPendingRegistration_.reset();
  render();
}

// Sends the form by its mode: sign-in, registration or the mailed code. The check at the top holds
// for every caller, so a disabled state that changed since the last render can't let a request
// out.
void AccountSignInView::submitEmailForm() {
  if (!canSubmitEmailForm(form_, session_.isAuthenticating())) return;
  // Address and password are copied now because the form may be edited or emptied before the store
  // answers. The same normalised address goes into the request and the saved login.
  const std::string email = normalisedEmail(form_.email);
  const std::string password = form_.password;
  QPointer<AccountSignInView> self(this);
  auto saveLogin = [self, email, password] {
    if (self == nullptr) return;
    // A login is kept only if the store now holds a user who signed in by e-mail and there is a
    // service to keep it in. A provider's user in the store at that moment leaves the saved login
    // untouched.
    const auto& user = self->session_.currentUser();
    if (user && user->authProvider == AuthProvider::email && self->services_.savedLogins) {
      self->services_.savedLogins->save(email, password);
    }
  };
  switch (form_.mode) {
    case EmailFormMode::signIn:
      session_.signInWithEmail(email, password, saveLogin);
      break;
    case EmailFormMode::registration:
      session_.registerWithEmail(email, password, form_.ageConfirmed,
                                 std::string(currentTermsVersion), saveLogin);
      break;
    case EmailFormMode::verifyEmail:
      session_.verifyEmailRegistration(form_.code, saveLogin);
      break;
  }
  // The store may answer within the call, and that answer may lead to the view being destroyed, so
  // the pointer is checked before the view is touched again.
  if (self != nullptr) render();
}

// The path of the Return key in the password, repetition and code fields. With an incomplete form
// or a request under way the key simply has no effect.
void AccountSignInView::guardedSubmit() {
  if (canSubmitEmailForm(form_, session_.isAuthenticating())) submitEmailForm();
}

void AccountSignInView::resendVerificationCode() {
  if (session_.isAuthenticating()) return;
  // A code typed so far is dropped and the empty field shown before the new mail is asked for, so
  // the next code isn't typed onto the remains of the last one.
  form_.code.clear();
  render();
  session_.resendRegistrationCode();
}

// Puts the saved address and password into the form without sending it; the user still presses the
// button. Outside sign-in mode, during a request or a provider sign-in, and without a service, it
// does nothing.
void AccountSignInView::fillSavedPassword() {
  if (form_.mode != EmailFormMode::signIn || session_.isAuthenticating() || form_.activeProvider ||
      services_.savedLogins == nullptr) {
    return;
  }
  // A failed or empty answer changes nothing in the form and says so.
  const std::optional<SavedLogin> login = services_.savedLogins->savedLogin();
  // Set on every lookup, so a successful one also takes away the note left by an earlier failure.
  noSavedLogin_ = !login.has_value();
  if (login) {
    form_.email = login->username;
    form_.password = login->password;
  }
  render();
}

// Marks the provider as running, renders so that the card covers the screen, and then calls the
// store. The answer undoes the mark and, if it carries a registration, leads on to the sheet for a
// new account.
void AccountSignInView::startGoogleSignIn() {
  if (!canStartGoogleSignIn(form_, session_.isAuthenticating(), googleConfigured(session_))) {
    return;
  }
  form_.activeProvider = SocialProvider::google;
  const GoogleSignInArguments arguments = googleSignInArguments(form_, currentTermsVersion);
  render();
  QPointer<AccountSignInView> self(this);
  session_.signInWithGoogle(arguments.ageConfirmed, arguments.termsVersion,
                            [self](std::optional<PendingProviderRegistration> registration) {
                              if (self == nullptr) return;
                              self->pendingProviderRegistration_ = std::move(registration);
                              // The mark is taken off and rendered before the sheet opens, so the
                              // finishing card no longer shows a running provider behind it. An
                              // answer without a registration ends here, with the controls back in
                              // use.
                              self->form_.activeProvider.reset();
                              self->render();
                              if (self->pendingProviderRegistration_) {
                                self->presentRegistrationSheet();
                              }
                            });
}

// Works like the Google path with a second flag, appleStarting, set and cleared together with the
// active provider. Its answer carries no registration, so no sheet follows from here.
void AccountSignInView::startAppleSignIn() {
  if (!canStartAppleSignIn(form_, session_.isAuthenticating())) return;
  form_.appleStarting = true;
  form_.activeProvider = SocialProvider::apple;
  render();
  QPointer<AccountSignInView> self(this);
  session_.signInWithApple([self] {
    if (self == nullptr) return;
    self->form_.appleStarting = false;
    self->form_.activeProvider.reset();
    self->render();
  });
}

// Opens the sheet for a registration that has come in. The second condition keeps it to one sheet
// at a time.
void AccountSignInView::presentRegistrationSheet() {
  if (!pendingProviderRegistration_ || sheet_ != nullptr) return;
  // A copy, held by the callback below. The sheet closes before it reports, and closing clears
  // pendingProviderRegistration_, so the member would already be empty when the account is to be
  // made.
  const PendingProviderRegistration registration = *pendingProviderRegistration_;
  const QString provider =
      std::holds_alternative<GoogleIdentity>(registration.identity) ? "Google" : "Apple";
  QPointer<AccountSignInView> self(this);
  sheet_ = new ProviderRegistrationSheet(
      provider, termsNotice(), languageCode_,
      [self, registration](bool confirmed) {
        if (self == nullptr) return;
        self->session_.completeProviderRegistration(registration, confirmed);
      },
      [self](const QString& url) {
        if (self != nullptr) self->openURL(url.toStdString());
      },
      this);
  // Qt doesn't pass a widget's own palette on to a separate window such as a dialog, so the forced
  // dark colours are set on the sheet itself.
  if (forceDark_) sheet_->setPalette(UI::uiPalette(true));
  // Closing the sheet by any means drops the registration.
  connect(sheet_, &QDialog::finished, this, [this] {
    pendingProviderRegistration_.reset();
    // The sheet is still emitting its signal here, so it is deleted later from the event loop.
    // Clearing the pointer is what allows the next sheet to open.
    sheet_->deleteLater();
    sheet_ = nullptr;
    render();
  });
  // open() returns at once, unlike exec(); the result arrives through the callback and the
  // finished signal.
  sheet_->open();
}

// Any earlier reset view is closed first, so there is one at most. The new one starts with the
// address from the form and gets the language before it is shown.
void AccountSignInView::openResetPage() {
  closeResetPage();
  // The sign-in's error belongs to the form: the reset page says how its own request went.
  session_.clearErrorMessage();
  reset_ = new PasswordResetView(session_, form_.email, resetHolder_);
  reset_->setLanguage(languageCode_);
  static_cast<QVBoxLayout*>(resetHolder_->layout())->addWidget(reset_, 1);
  pages_->setCurrentWidget(resetHolder_);
  render();
}

void AccountSignInView::closeResetPage() {
  if (reset_ != nullptr) {
    // Hiding comes before the deferred deletion so that the view's hideEvent runs right away and a
    // request still waiting there ends with the page. Without a reset view the function just
    // brings the form forward.
    reset_->hide();
    reset_->deleteLater();
    reset_ = nullptr;
  }
  pages_->setCurrentWidget(formPage_);
}

// Empties the form's state, the bridge and the fields themselves, but doesn't render; showEvent
// and storeChanged do so right after, and that render also gives the fields the new identity in
// their names.
void AccountSignInView::resetSignInForm() {
  resetForm(form_);
  bridge_->reset();
  email_->clear();
  password_->edit()->clear();
  repeat_->edit()->clear();
  code_->clear();
  // A new pair of login fields as far as password managers can tell.
  fieldIdentity_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Sets the direction of the provider row. With buttons of 190 and 170 and the gap of 10, 370 are
// needed: a view 400 wide leaves 376 and keeps them side by side, one 380 wide leaves 356 and
// stacks them.
void AccountSignInView::placeProviderButtons() {
  auto* row = static_cast<QBoxLayout*>(providerRow_->layout());
  // The box spans the screen's width, less its padding.
  const int available = width() - 24;
  // Apple stands beside Google only while signing in.
  const bool both = form_.mode == EmailFormMode::signIn;
  const int needed = google_->sizeHint().width() + apple_->sizeHint().width() + 10;
  // While registering, Google is alone in the row and nothing needs stacking. A width of zero or
  // less, before the view has its size, counts as enough room.
  const bool sideBySide = !both || available <= 0 || needed <= available;
  // render() comes through here after each keystroke, so an unchanged direction leaves the layout
  // alone.
  if (sideBySide == sideBySide_) return;
  sideBySide_ = sideBySide;
  row->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void AccountSignInView::placeFinishingCard() {
  // As wide as its texts need, between 260 and 300; wider with a page address on it.
  const bool withAddress = session_.webAuthenticationAddress().has_value();
  // With an address, a view 390 wide gives a card of 350 and one 600 wide stops at 420. Without
  // one, the width the texts ask for is kept between the two limits, so 275 stays 275 and 340
  // becomes 300.
  const int cardWidth = withAddress ? std::min(420, std::max(260, width() - 40))
                                    : std::clamp(finishing_->sizeHint().width(), 260, 300);
  // Wrapped texts make the height depend on the width just chosen. heightForWidth gives no
  // positive value when the layout has no such dependence, and the size hint serves then; the
  // view's own height is the upper limit.
  const QSize size(cardWidth, std::min(finishing_->heightForWidth(cardWidth) > 0
                                           ? finishing_->heightForWidth(cardWidth)
                                           : finishing_->sizeHint().height(),
                                       height()));
  finishing_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2,
                          size.width(), size.height());
  finishing_->raise();
}

// Writes the whole state of form_ and the store into the widgets. It may be called at any time
// after build() and any number of times: nothing is kept from one call to the next that the
// widgets don't show. The context takes mode, busy state and theme once, so all parts of one
// render agree on them.
void AccountSignInView::render() {
  const RenderContext context{.code = languageCode_,
                              .busy = session_.isAuthenticating(),
                              .dark = UI::isDarkPalette(palette()),
                              .registering = form_.mode == EmailFormMode::registration,
                              .verifying = form_.mode == EmailFormMode::verifyEmail,
                              .controls = emailControlsEnabled(form_, session_.isAuthenticating())};

  // The names password managers tell the fields apart by.
  email_->setObjectName(QString::fromStdString("login-email-" + fieldIdentity_));
  // The same field holds a new password while registering and an existing one otherwise, so its
  // name changes with the mode.
  password_->edit()->setObjectName(QString::fromStdString(
      (context.registering ? "login-new-password-" : "login-password-") + fieldIdentity_));
  repeat_->edit()->setObjectName("login-new-password-default");

  renderModePicker(context);
  renderProviders(context);
  renderConsent(context);
  renderEmailBox(context);
  footer_->refresh({.opensBrowser = UI::localized("legal.opensBrowser", context.code),
                    .privacyShort = UI::localized("legal.privacy.short", context.code),
                    .privacy = UI::localized("legal.privacy", context.code),
                    .terms = UI::localized("legal.terms", context.code)},
                   context.code);
  setVisibleIfChanged(footer_, !context.registering);
  resetBack_->setTitle(UI::localized("back", context.code));

  // Texts and visibility are set before the two placements, because those measure the buttons and
  // the card by the words they now hold.
  renderFinishingCard(context);
  placeProviderButtons();
  placeFinishingCard();
}

void AccountSignInView::renderModePicker(const RenderContext& context) {
  // The mode picker.
  setVisibleIfChanged(modes_, !context.verifying);
  signInMode_->setText(UI::localized("account.signIn", context.code));
  registerMode_->setText(UI::localized("auth.email.register", context.code));
  // The chosen mode carries the prominent look and the other the plain one, so they swap on a
  // change of mode. During verification the whole picker is hidden.
  signInMode_->setLook(context.registering ? AccountButton::Look::system
                                           : AccountButton::Look::prominent);
  registerMode_->setLook(context.registering ? AccountButton::Look::prominent
                                             : AccountButton::Look::system);
  modes_->setAccessibleName(UI::localized("auth.mode", context.code));
  signInMode_->setEnabled(context.controls);
  registerMode_->setEnabled(context.controls);
}

// The provider buttons: Apple in its own box while registering, above the consent block.
void AccountSignInView::renderProviders(const RenderContext& context) {
  auto* appleBox = static_cast<TintedPanel*>(appleBox_);
  // Adding the button to the other layout also gives it a new parent, and the parent is what tells
  // where it is now. The check keeps a render in the same mode from adding it again. It goes above
  // the note in the Apple box, and after Google in the row.
  if (context.registering && apple_->parentWidget() != appleBox_) {
    appleBox->column()->insertWidget(0, apple_);
  } else if (!context.registering && apple_->parentWidget() != providerRow_) {
    providerRow_->layout()->addWidget(apple_);
  }
  setVisibleIfChanged(appleBox_, context.registering);
  setVisibleIfChanged(consent_, context.registering);
  setVisibleIfChanged(socialBox_, !context.verifying);
  setVisibleIfChanged(divider_, !context.verifying);
  appleNote_->setText(UI::localized("auth.apple.webRegistration", context.code));
  const bool googleReady = googleConfigured(session_);
  // Compared with the active provider, not the store's busy state, so an e-mail request disables
  // the buttons without making one of them look as if it were running.
  const bool googleRunning = form_.activeProvider == SocialProvider::google;
  const bool appleRunning = form_.activeProvider == SocialProvider::apple;
  google_->setText(googleRunning         ? UI::localized("auth.social.finishing", context.code)
                   : context.registering ? UI::localized("auth.google.register", context.code)
                                         : UI::localized("auth.google.continue", context.code));
  google_->setBusy(googleRunning);
  google_->setGoogleMark(!googleRunning);
  // The same condition that startGoogleSignIn checks, so the button's look and the effect of a
  // click agree; the Apple button below follows the same rule.
  google_->setEnabled(canStartGoogleSignIn(form_, context.busy, googleReady));
  apple_->setText(appleRunning          ? UI::localized("auth.social.finishing", context.code)
                  : context.registering ? UI::localized("auth.apple.register", context.code)
                                        : UI::localized("auth.apple.signIn", context.code));
  apple_->setBusy(appleRunning);
  apple_->setSymbol(appleRunning ? "" : "apple.logo");
  apple_->setDarkScheme(context.dark);
  apple_->setEnabled(canStartAppleSignIn(form_, context.busy));
  googleNote_->setText(UI::localized("auth.google.missingConfig", context.code));
  setVisibleIfChanged(googleNote_, !googleReady);
  orLabel_->setText(UI::localized("auth.or", context.code));
  for (QFrame* line : divider_->findChildren<QFrame*>()) {
    QPalette colours = line->palette();
    // The text colour at 16 per cent, taken from this view's palette, suits a light as well as a
    // dark background. It goes into the Window role because the lines are drawn by their
    // background fill.
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.16F);
    colours.setColor(QPalette::Window, tint);
    line->setPalette(colours);
  }
}

void AccountSignInView::renderConsent(const RenderContext& context) {
  // The consent block.
  age_->setTexts(UI::localized("auth.age.confirm", context.code),
                 UI::localized("auth.age.checked", context.code),
                 UI::localized("auth.age.unchecked", context.code));
  if (age_->isChecked() != form_.ageConfirmed) {
    // setChecked would emit toggled, whose handler renders again in the middle of this render. The
    // signal is held back just for this one assignment, for instance when a reset has cleared the
    // confirmation.
    const QSignalBlocker quiet(age_);
    age_->setChecked(form_.ageConfirmed);
  }
  age_->setEnabled(context.controls);
  terms_->setText(termsNotice());
}

// The e-mail box: the credentials, or the verification of a pending registration.
void AccountSignInView::renderEmailBox(const RenderContext& context) {
  if (savedLoginNote_ != nullptr) {
    savedLoginNote_->setText(UI::localized("auth.savedLogin.none", context.code));
    // The note belongs to the key button, which is shown in the same mode. After a switch to
    // registration it is hidden, but the flag stays set, so it is back when sign-in returns.
    setVisibleIfChanged(savedLoginNote_, noSavedLogin_ && form_.mode == EmailFormMode::signIn);
  }
  // The e-mail box.
  emailTitle_->setText(UI::localized(context.verifying     ? "auth.email.verificationTitle"
                                     : context.registering ? "auth.email.registerSection"
                                                           : "auth.email.sectionTitle",
                                     context.code));
  setVisibleIfChanged(credentials_, !context.verifying);
  setVisibleIfChanged(verification_, context.verifying);
  email_->setPlaceholderText(UI::localized("auth.email.address", context.code));
  email_->setAccessibleName(UI::localized("auth.email.address", context.code));
  // After a keystroke form_.email already equals the field's text. This line matters when the form
  // changed by another way: a saved login, a reset or the address of a pending registration.
  email_->showText(form_.email);
  if (savedPassword_ != nullptr) {
    setVisibleIfChanged(savedPassword_, form_.mode == EmailFormMode::signIn);
    savedPassword_->setEnabled(context.controls);
    savedPassword_->setToolTip(UI::localized("auth.email.useSavedPassword", context.code));
    savedPassword_->setAccessibleName(UI::localized("auth.email.useSavedPassword", context.code));
  }
  const QString show = UI::localized("auth.email.showPassword", context.code);
  const QString hide = UI::localized("auth.email.hidePassword", context.code);
  password_->setTexts(UI::localized("auth.email.password", context.code), show, hide, {});
  password_->showState(form_.password, form_.showPassword);
  repeat_->setTexts(UI::localized("auth.email.passwordRepeat", context.code), show, hide, {});
  repeat_->showState(form_.confirmPassword, form_.showConfirmation);
  setVisibleIfChanged(repeat_, context.registering);
  mismatch_->setText(UI::localized("auth.email.passwordMismatch", context.code));
  setVisibleIfChanged(mismatch_, showsPasswordMismatch(form_));
  submit_->setText(UI::localized(context.registering ? "auth.email.register" : "auth.email.signIn",
                                 context.code));
  // submit_ and confirm_ ask the same question as submitEmailForm. They sit in the two containers
  // that are never shown together, so one answer serves both.
  submit_->setEnabled(canSubmitEmailForm(form_, context.busy));
  forgot_->setText(UI::localized("auth.email.forgotPassword", context.code));
  setVisibleIfChanged(forgot_, form_.mode == EmailFormMode::signIn);

  verificationText_->setText(UI::localized("auth.email.verificationDescription", context.code));
  const auto& pending = session_.pendingEmailRegistration();
  // The verification step can be rendered without a pending registration, for example between its
  // end and the change of mode. The label is emptied and hidden then instead of showing an old
  // address.
  pendingEmail_->setText(pending ? QString::fromStdString(pending->email) : QString());
  setVisibleIfChanged(pendingEmail_, pending.has_value());
  code_->setPlaceholderText(UI::localized("auth.email.verificationCode", context.code));
  code_->setAccessibleName(UI::localized("auth.email.verificationCode", context.code));
  code_->showText(form_.code);
  confirm_->setText(UI::localized("auth.email.verificationConfirm", context.code));
  confirm_->setEnabled(canSubmitEmailForm(form_, context.busy));
  restart_->setText(UI::localized("auth.email.verificationRestart", context.code));
  resend_->setText(UI::localized("auth.email.verificationResend", context.code));
  // Depends on the busy state alone, as resendVerificationCode does: a new code can be asked for
  // with the code field empty.
  resend_->setEnabled(!context.busy);
}

// Fills the card for two kinds of wait: a provider sign-in, and a page the store has an address
// for. The wording for a registration applies when no provider is active, so Google started from
// the registration form still gets the sign-in words.
void AccountSignInView::renderFinishingCard(const RenderContext& context) {
  const std::optional<std::string>& pageAddress = session_.webAuthenticationAddress();
  // The registration's bot check waits on its page too: it is no sign-in.
  const bool registering = !form_.activeProvider && form_.mode == EmailFormMode::registration;
  finishingTitle_->setText(UI::localized(
      registering ? "auth.register.finishing" : "auth.social.finishing", context.code));
  finishingText_->setText(
      UI::localized(registering ? "auth.register.finishingDescription"
                                : "auth.social.finishingDescription",
                    context.code));
  cancelWait_->setText(UI::localized("cancel", context.code));
  cancelWait_->setDarkScheme(context.dark);
  addressNote_->setText(UI::localized("auth.web.openAddress", context.code));
  copyAddress_->setText(UI::localized("auth.web.copyAddress", context.code));
  copyAddress_->setDarkScheme(context.dark);
  // The text is set only when it differs, so a render during the wait doesn't undo the user's
  // selection. The cursor goes to the start so that a long address shows its beginning. When the
  // address is gone the old text stays in the field, but the box around it is hidden.
  if (pageAddress && address_->text().toStdString() != *pageAddress) {
    address_->setText(QString::fromStdString(*pageAddress));
    address_->setCursorPosition(0);
  }
  setVisibleIfChanged(addressBox_, pageAddress.has_value());
  // Over the screen while a provider sign-in runs, and while any sign-in page waits (the
  // registration's bot check too).
  finishing_->setVisible(form_.activeProvider.has_value() || pageAddress.has_value());
}

}  // namespace Tessaria::AccountViews
