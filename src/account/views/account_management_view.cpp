/*
 * Builds the account page once as a tree of widgets and from then on only updates it: render()
 * copies the page state and the session store into the widgets. Text typed into a field goes into
 * state_ first and is followed by render(). Saves go through the session store, whose callbacks
 * change state_ and render again, while storeChanged() reacts to sign-ins, sign-outs and pending
 * e-mail changes. Callbacks given to the store hold a QPointer, because the page may be gone when
 * they run. Unsaved text outlives the page as a draft tied to one user ID, kept by the destructor
 * and restored by appeared().
 */
#include "account/views/account_management_view.hpp"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "account/views/account_controls.hpp"
#include "core/drafts.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::AccountViews {

namespace {

// The person symbol at 44 points in the accent colour.
class Avatar : public QWidget {
 public:
  explicit Avatar(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

 protected:
  // The accent is looked up at each paint, so a switch between light and dark shows at the next
  // repaint without stored colours to refresh.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    UI::paintSymbol(painter, rect(), "person.crop.circle.fill",
                    UI::uiColors(UI::isDarkPalette(palette())).accent);
  }
};

// The role in a capsule of the accent colour at 12 %, its text in the accent colour.
class RoleBadge : public QLabel {
 public:
  // The margins keep the text inside the capsule's round ends. The caption is sized relative to
  // the inherited font, so a 20-point font gives 17 points.
  explicit RoleBadge(QWidget* parent) : QLabel(parent) {
    setContentsMargins(9, 5, 9, 5);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::DemiBold);
    setFont(caption);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = UI::uiColors(UI::isDarkPalette(palette())).accent;
    tint.setAlphaF(0.12F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // Half the height as radius turns the ends into half circles: a badge 24 high gets a radius of
    // 12.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // The painter has to end before QLabel paints its text, because a widget takes only one active
    // painter at a time. The capsule is drawn first so that the text lands on top of it.
    painter.end();
    QLabel::paintEvent(event);
  }
};

// A card title's symbol at 18 points, drawn in the text colour of the moment: the scheme may
// change while the page is open.
class TitleSymbol : public QWidget {
 public:
  TitleSymbol(std::string_view symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setFixedSize(18, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    UI::paintSymbol(painter, rect(), symbol_, palette().color(QPalette::WindowText));
  }

 private:
  // An own copy of the name, so the view passed to the constructor need not outlive the widget,
  // which reads it at every paint.
  std::string symbol_;
};

// A card's title: its symbol and its text in the headline font.
QLabel* cardTitle(TintedPanel* card, std::string_view symbol) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* icon = new TitleSymbol(symbol, card);
  QLabel* title = headlineLabel(card);
  row->addWidget(icon);
  // The stretch gives the title all the width the 18-point symbol leaves.
  row->addWidget(title, 1);
  card->column()->addLayout(row);
  // The label goes back without text; the render functions fill it in the current language.
  return title;
}

// Gives the editors a common minimum height. A secret field starts masked, and the password card's
// rows later switch their echo mode in renderPasswordCard().
QLineEdit* roundedField(QWidget* parent, bool secret) {
  auto* edit = new QLineEdit(parent);
  edit->setMinimumHeight(30);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Writes only on a difference, because setText() moves the cursor to the end. While someone types
// in the middle of a word, state_ already equals the field when render() arrives here, so the
// cursor stays where it was.
void showText(QLineEdit* edit, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (edit->text() != shown) edit->setText(shown);
}

// Changes the text colour alone on a copy of the label's palette, so the other roles stay as they
// were. It is called again on each render, which makes the colour follow the scheme.
void colour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// Signed out is nullopt, so comparing two results detects a sign-in, a sign-out and a change of
// session with one test.
std::optional<std::string> tokenOf(const std::optional<AppSessionUser>& user) {
  return user ? std::optional(user->sessionToken) : std::nullopt;
}

}  // namespace

// The widgets must exist before the observer is registered, since storeChanged() renders into
// them. The token and pending change are noted first too, so the first notification is not taken
// for a change of account. The store is held by reference and must outlive the page, whose
// destructor still uses it.
AccountManagementView::AccountManagementView(UserSessionStore& session, Services services,
                                             QWidget* parent)
    : QWidget(parent), session_(session), services_(std::move(services)) {
  build();
  seenToken_ = tokenOf(session_.currentUser());
  seenPendingEmailChange_ = session_.pendingEmailChange();
  sessionToken_ = session_.changes().observe([this] { storeChanged(); });
  render();
}

namespace {

// The editors' text of the page that closed unsaved, kept for the same account.
constexpr std::string_view accountDraftKind = "account-page";

}  // namespace

// The observer goes first, so that no notification can reach a page being torn down. The draft is
// kept afterwards, while state_ and the session are still readable.
AccountManagementView::~AccountManagementView() {
  session_.changes().remove(sessionToken_);
  keepDraft();
}

void AccountManagementView::keepDraft() const {
  // Only for the account the page was opened for, while it is still signed in.
  const std::optional<AppSessionUser>& user = session_.currentUser();
  // With no owner (a guest, or a session that changed while the page was open) nothing is kept, so
  // one account's text can't turn up in another's page.
  if (!draftOwner_ || !user || user->userID != *draftOwner_) return;
  Draft draft;
  // An opened editor whose name was left unchanged adds no entry, so the next page starts with
  // that editor closed.
  if (state_.isEditingDisplayName && state_.draftDisplayName != user->displayName) {
    draft.texts["name"] = state_.draftDisplayName;
  }
  if (state_.isEditingEmail) {
    draft.texts["email"] = state_.draftEmail != user->email ? state_.draftEmail : std::string();
    draft.texts["emailPassword"] = state_.emailChangePassword;
    draft.texts["emailCode"] = state_.emailChangeCode;
  }
  draft.texts["currentPassword"] = state_.currentPassword;
  draft.texts["newPassword"] = state_.newPassword;
  draft.texts["confirmNewPassword"] = state_.confirmNewPassword;
  Drafts::ofRun().keep(accountDraftKind, *draftOwner_, std::move(draft));
}

// Reverses keepDraft(): the presence of the "name" or "email" entry decides whether that editor
// opens again. It needs draftOwner_ set beforehand and changes only state_, so the caller has to
// render afterwards.
void AccountManagementView::restoreDraft() {
  const std::optional<AppSessionUser>& user = session_.currentUser();
  if (!draftOwner_ || !user || user->userID != *draftOwner_) return;
  // The pointer leads into the draft store, and the lookup below reads through it. That is why
  // discarding the draft has to remain the last step.
  const Draft* draft = Drafts::ofRun().find(accountDraftKind, *draftOwner_);
  if (draft == nullptr) return;
  const auto text = [draft](const char* name) -> std::optional<std::string> {
    const auto found = draft->texts.find(name);
    return found != draft->texts.end() ? std::optional(found->second) : std::nullopt;
  };
  // An empty name is not restored, so a draft can't open the editor with a blank field.
  if (const auto name = text("name"); name && !name->empty()) {
    state_.draftDisplayName = *name;
    state_.isEditingDisplayName = true;
  }
  // Here, unlike for the name, an empty value counts: it reopens the editor without replacing the
  // address. The password and code fall back to empty text when their entries are missing.
  if (const auto email = text("email")) {
    if (!email->empty()) state_.draftEmail = *email;
    state_.emailChangePassword = text("emailPassword").value_or(std::string());
    state_.emailChangeCode = text("emailCode").value_or(std::string());
    state_.isEditingEmail = true;
  }
  state_.currentPassword = text("currentPassword").value_or(std::string());
  state_.newPassword = text("newPassword").value_or(std::string());
  state_.confirmNewPassword = text("confirmNewPassword").value_or(std::string());
  // Given back once: the page keeps it from here, and keeps it again when it closes.
  Drafts::ofRun().discard(accountDraftKind, *draftOwner_);
}

// Creates everything in its top-to-bottom order, with both the sign-in view and the cards present;
// render() shows one or the other. No card gets its wording here, as the language arrives through
// setLanguage().
void AccountManagementView::build() {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(14);

  signIn_ = new AccountSignInView(session_, false,
                                  {.openURL = services_.openURL,
                                   .savedLogins = services_.savedLogins,
                                   .makeDeviceExportButton = services_.makeDeviceExportButton},
                                  this);
  page->addWidget(signIn_);

  // The three cards share one container, so render() hides or shows them together with a single
  // call.
  cards_ = new QWidget(this);
  auto* cards = new QVBoxLayout(cards_);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(14);
  page->addWidget(cards_);

  buildProfileCard(cards);
  buildPasswordCard(cards);
  buildDeletionCard(cards);

  error_ = new QLabel(this);
  error_->setWordWrap(true);
  info_ = new QLabel(this);
  info_->setWordWrap(true);
  page->addWidget(error_);
  page->addWidget(info_);
  // The undo card is optional: without a maker the page has none, and setLanguage() then has
  // nothing to make again.
  if (services_.makeWorldUndoCard) {
    worldUndoCard_ = services_.makeWorldUndoCard(this);
    page->addWidget(worldUndoCard_);
  }
  // The stretch takes the leftover height, which holds the cards at the top instead of spreading
  // them over a tall window.
  page->addStretch(1);
}

// The profile card: the name and role, the two editors and the buttons that open them.
void AccountManagementView::buildProfileCard(QVBoxLayout* cards) {
  profile_ = new TintedPanel(0.055, 0.0, 20, 16, 12, cards_);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new Avatar(profile_), 0, Qt::AlignTop);
  auto* identity = new QVBoxLayout;
  identity->setSpacing(4);
  name_ = headlineLabel(profile_, 1.3);
  QFont bold = name_->font();
  bold.setWeight(QFont::Bold);
  name_->setFont(bold);
  name_->setWordWrap(false);
  detail_ = secondaryLabel(profile_, 0.95);
  role_ = new RoleBadge(profile_);
  identity->addWidget(name_);
  identity->addWidget(detail_);
  identity->addWidget(role_, 0, Qt::AlignLeft);
  header->addLayout(identity, 1);
  profile_->column()->addLayout(header);
  hint_ = secondaryLabel(profile_, 0.85);
  profile_->column()->addWidget(hint_);

  buildNameEditor();
  buildEmailEditor();
  buildProfileActions();
  cards->addWidget(profile_);
  // Made after the card's other contents, because Qt stacks a later child above its earlier
  // siblings and the cover has to lie over them.
  profileCover_ = new UI::LoadingOverlay(profile_);
}

void AccountManagementView::buildNameEditor() {
  nameEditor_ = new QWidget(profile_);
  auto* nameEditor = new QVBoxLayout(nameEditor_);
  nameEditor->setContentsMargins(0, 0, 0, 0);
  nameEditor->setSpacing(8);
  nameField_ = roundedField(nameEditor_, false);
  // textEdited fires for the user's edits but not for setText(), so the render() called here can
  // write to the field without starting a loop. Rendering at each key also keeps the save button's
  // enabled state current.
  connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.draftDisplayName = text.toStdString();
    render();
  });
  saveName_ = new AccountButton(AccountButton::Look::prominent, 36, nameEditor_);
  connect(saveName_, &QAbstractButton::clicked, this, [this] { saveDisplayName(); });
  // Return in a field submits what the field belongs to, as its button does.
  connect(nameField_, &QLineEdit::returnPressed, this, [this] { saveDisplayName(); });
  nameEditor->addWidget(nameField_);
  nameEditor->addWidget(saveName_);
  profile_->column()->addWidget(nameEditor_);
}

void AccountManagementView::buildEmailEditor() {
  emailEditor_ = new QWidget(profile_);
  auto* emailEditor = new QVBoxLayout(emailEditor_);
  emailEditor->setContentsMargins(0, 0, 0, 0);
  emailEditor->setSpacing(8);
  emailField_ = roundedField(emailEditor_, false);
  connect(emailField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.draftEmail = text.toStdString();
    render();
  });
  // Password, note and code all live in the same editor. renderEmailEditor() shows the password
  // before a code was requested and the note and code field afterwards.
  emailPassword_ = roundedField(emailEditor_, true);
  connect(emailPassword_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.emailChangePassword = text.toStdString();
    render();
  });
  emailNote_ = secondaryLabel(emailEditor_, 0.85);
  emailCode_ = roundedField(emailEditor_, false);
  connect(emailCode_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.emailChangeCode = text.toStdString();
    render();
  });
  // One button serves both steps of the change: submitEmailChange() decides by the pending change
  // whether it requests a code or confirms one.
  emailPrimary_ = new AccountButton(AccountButton::Look::prominent, 36, emailEditor_);
  connect(emailPrimary_, &QAbstractButton::clicked, this, [this] { submitEmailChange(); });
  for (QLineEdit* field : {emailField_, emailPassword_, emailCode_}) {
    connect(field, &QLineEdit::returnPressed, this, [this] { submitEmailChange(); });
  }
  emailCancel_ = new AccountButton(AccountButton::Look::bordered, 32, emailEditor_);
  connect(emailCancel_, &QAbstractButton::clicked, this, [this] { cancelEmailChange(); });
  for (QWidget* item : {static_cast<QWidget*>(emailField_), static_cast<QWidget*>(emailPassword_),
                        static_cast<QWidget*>(emailNote_), static_cast<QWidget*>(emailCode_)}) {
    emailEditor->addWidget(item);
  }
  // The fields stand 12 points clear of the buttons under them (the layout's 8 and 4 more).
  emailEditor->addSpacing(4);
  emailEditor->addWidget(emailPrimary_);
  emailEditor->addWidget(emailCancel_);
  profile_->column()->addWidget(emailEditor_);
}

void AccountManagementView::buildProfileActions() {
  // Side by side while both titles fit, else one under the other.
  auto* actions = new ButtonRow(8, profile_);
  actions_ = actions;
  changeName_ = new AccountButton(AccountButton::Look::bordered, 36, actions_);
  changeName_->setSymbol("pencil");
  connect(changeName_, &QAbstractButton::clicked, this, [this] {
    // Each opening starts from the current name, replacing whatever draftDisplayName held before.
    if (const auto& user = session_.currentUser()) state_.draftDisplayName = user->displayName;
    state_.isEditingDisplayName = true;
    // The editor becomes visible only through render(), and focusEditorField() ignores a hidden
    // field, so the focus has to come second.
    render();
    focusEditorField(nameField_);
  });
  changeEmail_ = new AccountButton(AccountButton::Look::bordered, 36, actions_);
  changeEmail_->setSymbol("envelope");
  connect(changeEmail_, &QAbstractButton::clicked, this, [this] {
    if (const auto& user = session_.currentUser()) state_.draftEmail = user->email;
    state_.isEditingEmail = true;
    render();
    focusEditorField(emailField_);
  });
  actions->addButton(changeName_);
  actions->addButton(changeEmail_);
  profile_->column()->addWidget(actions_);
}

// The button that opened an editor is disabled while it is open, and Qt would hand its focus to
// the next control it was made before (the password card's first field): the editor's field
// takes it instead.
void AccountManagementView::focusEditorField(QLineEdit* field) {
  // The checks matter when the editor did not open for input: the e-mail field, for instance, is
  // disabled while a change is pending, and the focus is then left as Qt set it.
  if (field->isVisible() && field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
}

// Builds three like rows from pointers to members of AccountPageState, so one handler body serves
// all three texts. The list's order is binding: a row's position is also its AccountPasswordField
// value and its index into the titles of renderPasswordCard().
void AccountManagementView::buildPasswordCard(QVBoxLayout* cards) {
  // The password card.
  passwordCard_ = new TintedPanel(0.055, 0.0, 20, 16, 12, cards_);
  passwordTitle_ = cardTitle(passwordCard_, "key.fill");
  passwordText_ = secondaryLabel(passwordCard_, 0.85);
  passwordCard_->column()->addWidget(passwordText_);
  for (auto text : {&AccountPageState::currentPassword, &AccountPageState::newPassword,
                    &AccountPageState::confirmNewPassword}) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLineEdit* edit = roundedField(passwordCard_, true);
    auto* toggle = new AccountButton(AccountButton::Look::bordered, 30, passwordCard_);
    // As wide as the longer of its two titles (set with the language), so the field keeps its
    // width when Show turns into Hide.
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size before the row is appended is the row's own index: 0 for the current password, 1
    // for the new one, 2 for its repetition. Taking it after push_back would shift each toggle to
    // the next field.
    const auto field = static_cast<AccountPasswordField>(passwordRows_.size());
    // The member pointer is captured by value, as the loop variable is gone when the handler runs.
    connect(edit, &QLineEdit::textEdited, this, [this, text](const QString& typed) {
      state_.*text = typed.toStdString();
      render();
    });
    connect(toggle, &QAbstractButton::clicked, this, [this, field] {
      // erase() returns the number of elements removed, so one line does the toggling: 1 means the
      // field was visible and is now hidden, 0 means it was hidden and gets inserted.
      if (!state_.visiblePasswordFields.erase(field)) state_.visiblePasswordFields.insert(field);
      render();
    });
    row->addWidget(edit, 1);
    row->addWidget(toggle);
    passwordCard_->column()->addLayout(row);
    passwordRows_.push_back({edit, toggle, text});
  }
  savePassword_ = new AccountButton(AccountButton::Look::prominent, 36, passwordCard_);
  savePassword_->setSymbol("checkmark.circle");
  connect(savePassword_, &QAbstractButton::clicked, this, [this] { savePassword(); });
  for (const PasswordRow& row : passwordRows_) {
    connect(row.edit, &QLineEdit::returnPressed, this, [this] { savePassword(); });
  }
  passwordCard_->column()->addWidget(savePassword_);
  cards->addWidget(passwordCard_);
}

// Both web addresses are worked out inside the click handlers, so they use the language and
// configuration of that moment and not those at construction.
void AccountManagementView::buildDeletionCard(QVBoxLayout* cards) {
  // The deletion card: deletion and withdrawal happen on the web site.
  deletionCard_ = new TintedPanel(0.055, 0.0, 20, 16, 12, cards_);
  deletionTitle_ = cardTitle(deletionCard_, "trash.fill");
  withdrawal_ = new AccountButton(AccountButton::Look::link, 24, deletionCard_);
  withdrawal_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(withdrawal_, &QAbstractButton::clicked, this,
          [this] { openURL(withdrawalAddress(webBase(), languageCode_)); });
  deletionText_ = secondaryLabel(deletionCard_, 0.85);
  webAccount_ = new AccountButton(AccountButton::Look::destructive, 36, deletionCard_);
  webAccount_->setSymbol("arrow.up.right.square");
  connect(webAccount_, &QAbstractButton::clicked, this,
          [this] { openURL(accountManagementAddress(webBase(), languageCode_)); });
  deletionCard_->column()->addWidget(withdrawal_);
  deletionCard_->column()->addWidget(deletionText_);
  deletionCard_->column()->addWidget(webAccount_);
  // The export button needs both a maker and a signed-in account that is no guest. The user ID is
  // remembered beside it, because setLanguage() must make the button again for the same account.
  if (const auto& user = session_.currentUser();
      services_.makeDeviceExportButton && user && !user->isGuest) {
    deviceExport_ = services_.makeDeviceExportButton(deletionCard_, user->userID);
    deviceExportOwner_ = user->userID;
    deletionCard_->column()->addWidget(deviceExport_, 0, Qt::AlignLeft);
  }
  cards->addWidget(deletionCard_);
}

// There is no range check: the enum value is used directly as an index, which holds because
// buildPasswordCard() appends the rows in enum order and none is removed later.
QLineEdit* AccountManagementView::passwordEdit(AccountPasswordField field) const {
  return passwordRows_[static_cast<std::size_t>(field)].edit;
}

AccountButton* AccountManagementView::passwordToggle(AccountPasswordField field) const {
  return passwordRows_[static_cast<std::size_t>(field)].toggle;
}

std::string AccountManagementView::webBase() const {
  return configuredWebBase(session_.configuration());
}

// Funnels the deletion card's links through one check before they leave the app.
void AccountManagementView::openURL(const std::string& url) {
  // An address that does not parse opens nothing.
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  // Only absolute https addresses pass; one with http, or without a scheme, ends here. The check
  // comes before the choice of opener, so it covers the host's own opener as well as the
  // desktop's.
  if (!address.isValid() || address.scheme() != "https") return;
  if (services_.openURL) {
    services_.openURL(url);
  } else {
    QDesktopServices::openUrl(address);
  }
}

// The first call remakes nothing, as partsLanguage_ is still unset and only records the language.
// A later call from "de" to "en" replaces both parts, while a repeated "en" leaves them standing.
void AccountManagementView::setLanguage(std::string_view languageCode) {
  // The parts other screens make hold the words of the language they were made in: a change
  // makes them again (their makers word them in the language of the moment).
  if (partsLanguage_ && *partsLanguage_ != languageCode) {
    // remadeInPlace() gets rid of the old widget, so its result has to be stored at once; the
    // member would otherwise point to a widget on its way out.
    if (deviceExport_ != nullptr) {
      deviceExport_ = remadeInPlace(deviceExport_, [this](QWidget* parent) {
        return services_.makeDeviceExportButton(parent, deviceExportOwner_);
      });
    }
    if (worldUndoCard_ != nullptr)
      worldUndoCard_ = remadeInPlace(worldUndoCard_, services_.makeWorldUndoCard);
  }
  // Updated only after the comparison above, which needs the previous language. The new code must
  // be in place before render(), which words the cards with it.
  partsLanguage_ = std::string(languageCode);
  languageCode_ = languageCode;
  signIn_->setLanguage(languageCode);
  render();
}

// Call this when the page is shown. It notes the session, gives back a draft and starts a refresh
// of the account, rendering once at the start with the loading cover and again when the answer
// arrives.
void AccountManagementView::appeared() {
  captureInitialSession(state_, session_.currentUser());
  // Setting the owner makes the restore happen once, so showing the page again doesn't overwrite
  // newer typing. Guests never become owner, and so have no drafts.
  if (!draftOwner_ && state_.initialSessionToken) {
    if (const auto& user = session_.currentUser(); user && !user->isGuest) {
      draftOwner_ = user->userID;
      restoreDraft();
    }
  }
  state_.isLoadingAccountProfile = true;
  // The token from before the request goes to finishRefresh() beside the user found afterwards, so
  // that the two can be compared.
  const std::optional<std::string> before = tokenOf(session_.currentUser());
  // Numbers the refreshes so that only the latest one counts. If the page appears twice, the first
  // callback holds 1, finds refresh_ at 2 and returns without ending the loading state of the
  // second.
  const std::uint64_t refresh = ++refresh_;
  render();
  QPointer<AccountManagementView> self(this);
  session_.refreshAccount(true, true, [self, before, refresh] {
    // The null test has to come first, since refresh_ is read through the pointer.
    if (self == nullptr || self->refresh_ != refresh) return;
    finishRefresh(self->state_, before, self->session_.currentUser(),
                  self->session_.pendingEmailChange());
    self->render();
  });
}

// Runs at each notification of the store, including those that merely change a message or the busy
// state. Comparing with the remembered token and pending change singles out the transitions;
// everything else just renders.
void AccountManagementView::storeChanged() {
  const std::optional<std::string> token = tokenOf(session_.currentUser());
  if (token != seenToken_) {
    // Remembered before the banner and dismiss calls, so a notification arriving during them does
    // not treat the same session change as new.
    seenToken_ = token;
    // What the page holds was typed for the account before: it is no draft of the next one.
    draftOwner_.reset();
    if (const std::optional<std::string> banner =
            takeOverSession(state_, session_.currentUser(), languageCode_)) {
      if (services_.showBanner) services_.showBanner(*banner);
      if (services_.dismiss) {
        // The host may close the page inside this call, so nothing of the page is touched after
        // it. Without a dismiss handler the page stays and renders the new session.
        services_.dismiss();
        return;
      }
    }
  }
  const std::optional<std::string>& pending = session_.pendingEmailChange();
  if (pending != seenPendingEmailChange_) {
    seenPendingEmailChange_ = pending;
    // A change that has just become pending brings its address into the editor. One that has
    // ended, whether confirmed or cancelled, makes the typed password and code useless, so both
    // are cleared.
    if (pending) {
      syncEmailDraft(state_, pending, session_.currentUser());
    } else {
      state_.emailChangePassword.clear();
      state_.emailChangeCode.clear();
    }
  }
  render();
}

void AccountManagementView::saveDisplayName() {
  const auto& user = session_.currentUser();
  // The same test that enables the button is repeated here, because Return in the field arrives
  // even while the button is disabled.
  if (!user || !canSaveDisplayName(state_.draftDisplayName, user->displayName,
                                   session_.isAuthenticating())) {
    return;
  }
  QPointer<AccountManagementView> self(this);
  session_.updateDisplayName(state_.draftDisplayName, [self] {
    if (self == nullptr) return;
    // The callback carries no result, so a missing error message stands for success. After an
    // error the editor stays open with the typed name for another try.
    if (!self->session_.errorMessage()) self->state_.isEditingDisplayName = false;
    self->render();
  });
}

// The change takes two steps. Without a pending change the new address and the password are sent
// to request a code; with one, the code confirms it. The test at the top covers both, being told
// which step applies.
void AccountManagementView::submitEmailChange() {
  const auto& user = session_.currentUser();
  const std::optional<std::string>& pending = session_.pendingEmailChange();
  if (!user || !canSubmitEmailChange(state_.draftEmail, user->email, pending.has_value(),
                                     state_.emailChangePassword, state_.emailChangeCode,
                                     session_.isAuthenticating())) {
    return;
  }
  QPointer<AccountManagementView> self(this);
  if (pending) {
    session_.confirmEmailChange(*pending, state_.emailChangeCode, [self] {
      if (self == nullptr) return;
      // The code and the editor go only on success; a mistyped code stays in the field to be
      // corrected.
      if (!self->session_.errorMessage()) {
        self->state_.emailChangeCode.clear();
        self->state_.isEditingEmail = false;
      }
      self->render();
    });
  } else {
    session_.requestEmailChange(state_.draftEmail, state_.emailChangePassword,
                                [self](bool accepted) {
                                  if (self == nullptr) return;
                                  // The password has done its work once the request is accepted.
                                  // The editor stays open, since the code is still to be entered;
                                  // after a refusal the password is kept for a retry.
                                  if (accepted) self->state_.emailChangePassword.clear();
                                  self->render();
                                });
  }
}

// With a code pending, the store has to cancel the change first, and the editor is reset only if
// that succeeded. With none pending there is nothing to call off, so the reset happens at once on
// the page.
void AccountManagementView::cancelEmailChange() {
  const auto& user = session_.currentUser();
  if (!user || session_.isAuthenticating()) return;
  // A copy, because the callback may run after the user held by the store has changed.
  const std::string email = user->email;
  if (const std::optional<std::string>& pending = session_.pendingEmailChange()) {
    QPointer<AccountManagementView> self(this);
    session_.cancelEmailChange(*pending, [self, email](bool cancelled) {
      if (self == nullptr) return;
      if (cancelled) resetEmailEditor(self->state_, email);
      self->render();
    });
  } else {
    resetEmailEditor(state_, email);
    render();
  }
}

// The check is repeated for Return, as in the other editors. The texts are cleared only on
// success, and the visible set with them, so the next password typed starts out masked.
void AccountManagementView::savePassword() {
  if (!canSavePassword(state_.currentPassword, state_.newPassword, state_.confirmNewPassword) ||
      session_.isAuthenticating()) {
    return;
  }
  QPointer<AccountManagementView> self(this);
  session_.changePassword(state_.currentPassword, state_.newPassword, state_.confirmNewPassword,
                          [self] {
                            if (self == nullptr) return;
                            if (!self->session_.errorMessage()) {
                              self->state_.currentPassword.clear();
                              self->state_.newPassword.clear();
                              self->state_.confirmNewPassword.clear();
                              self->state_.visiblePasswordFields.clear();
                            }
                            self->render();
                          });
}

// Safe to call at any time after build(), as it derives each widget's state anew from state_ and
// the session and sends no request. Any code that changes state_ has to call it, or the page goes
// on showing the old values.
void AccountManagementView::render() {
  const std::optional<AppSessionUser>& user = session_.currentUser();
  const bool busy = session_.isAuthenticating();
  const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
  signIn_->setVisible(!user);
  cards_->setVisible(user.has_value());

  // Messages are handled before the return for a missing user, so a failed sign-in can show its
  // error below the sign-in view too.
  const auto& error = session_.errorMessage();
  error_->setVisible(error.has_value());
  if (error) error_->setText(QString::fromStdString(*error));
  colour(error_, colours.danger);
  const auto& info = session_.infoMessage();
  info_->setVisible(info.has_value());
  if (info) info_->setText(QString::fromStdString(*info));
  colour(info_, colours.success);
  // The cards are hidden by now, and their render functions need a user.
  if (!user) return;

  // Gates the e-mail editor and the password card. A guest is excluded even if its provider reads
  // email, and accounts of other providers see neither.
  const bool emailAccount = !user->isGuest && user->authProvider == AuthProvider::email;
  renderProfileCard(*user, busy, emailAccount);
  renderPasswordCard(busy, emailAccount);
  renderDeletionCard(user->isGuest);
}

// The profile card: name and role, the name and e-mail editors, and the buttons that open them.
void AccountManagementView::renderProfileCard(const AppSessionUser& user, bool busy,
                                              bool emailAccount) {
  const std::string_view code = languageCode_;
  const UI::UiColors& colours = UI::uiColors(UI::isDarkPalette(palette()));
  const bool guest = user.isGuest;
  // Empty means the name may be changed now; otherwise it holds the earliest time. The clock can
  // be supplied through the services, with the system's session clock as the fallback.
  const std::optional<SessionTime> nextChange =
      nameChangeAvailableAt(user, services_.now ? services_.now() : SessionClock::now());
  // The profile card.
  static_cast<UI::LoadingOverlay*>(profileCover_)->setBusy(state_.isLoadingAccountProfile);
  // An account without a display name shows its user ID, so the headline is never blank for lack
  // of a name.
  name_->setText(QString::fromStdString(user.displayName.empty() ? user.userID : user.displayName));
  detail_->setText(QString::fromStdString(identityDetail(user, code)));
  role_->setText(UI::localized(roleLabelKey(user.role), code));
  colour(role_, colours.accent);
  hint_->setVisible(!guest);
  // The hint names the date while a change is still barred, and otherwise states the general
  // interval.
  hint_->setText(nextChange
                     ? QString::fromStdString(localizedString(
                           "account.nameAvailable", {formattedDate(*nextChange, true, code)}, code))
                     : UI::localized("account.nameInterval", code));
  // The waiting period overrules isEditingDisplayName: with a date ahead the editor stays hidden
  // even if a restored draft asked for it.
  nameEditor_->setVisible(state_.isEditingDisplayName && !guest && !nextChange);
  nameField_->setPlaceholderText(UI::localized("account.namePlaceholder", code));
  showText(nameField_, state_.draftDisplayName);
  saveName_->setText(UI::localized("account.saveName", code));
  // Uses the same function as saveDisplayName(), so the button and Return agree on what may be
  // saved.
  saveName_->setEnabled(canSaveDisplayName(state_.draftDisplayName, user.displayName, busy));

  renderEmailEditor(user, busy, emailAccount);

  actions_->setVisible(!guest);
  changeName_->setText(UI::localized("account.changeName", code));
  changeName_->setEnabled(!nextChange && !state_.isEditingDisplayName && !busy);
  changeEmail_->setText(UI::localized("account.changeEmail", code));
  changeEmail_->setVisible(emailAccount);
  changeEmail_->setEnabled(!state_.isEditingEmail && !busy);
}

void AccountManagementView::renderEmailEditor(const AppSessionUser& user, bool busy,
                                              bool emailAccount) {
  const std::string_view code = languageCode_;
  const std::optional<std::string>& pending = session_.pendingEmailChange();
  emailEditor_->setVisible(state_.isEditingEmail && emailAccount);
  emailField_->setPlaceholderText(UI::localized("account.emailPlaceholder", code));
  showText(emailField_, state_.draftEmail);
  // Once a code has been requested the address is locked, because the code belongs to that
  // address. Cancelling the change unlocks it.
  emailField_->setEnabled(!pending && !busy);
  emailPassword_->setPlaceholderText(UI::localized("account.passwordCurrent", code));
  showText(emailPassword_, state_.emailChangePassword);
  emailPassword_->setVisible(!pending);
  emailNote_->setText(UI::localized("account.emailCodeSent", code));
  emailNote_->setVisible(pending.has_value());
  emailCode_->setPlaceholderText(UI::localized("account.emailCode", code));
  showText(emailCode_, state_.emailChangeCode);
  emailCode_->setVisible(pending.has_value());
  // The title follows the same pending value by which submitEmailChange() picks its step, so the
  // button says what it will do.
  emailPrimary_->setText(
      UI::localized(pending ? "account.saveEmail" : "account.emailSendCode", code));
  emailPrimary_->setEnabled(canSubmitEmailChange(state_.draftEmail, user.email, pending.has_value(),
                                                 state_.emailChangePassword, state_.emailChangeCode,
                                                 busy));
  emailCancel_->setText(UI::localized("settings.cancel", code));
  emailCancel_->setEnabled(!busy);
}

void AccountManagementView::renderPasswordCard(bool busy, bool emailAccount) {
  const std::string_view code = languageCode_;
  // The password card.
  passwordCard_->setVisible(emailAccount);
  passwordTitle_->setText(UI::localized("account.changePassword", code));
  passwordText_->setText(UI::localized("account.passwordDescription", code));
  // In the order of the password rows, since the loop uses one index for the row, its title and
  // its enum value. A fourth row would need a fourth title here.
  constexpr std::array<std::string_view, 3> titles{"account.passwordCurrent", "account.passwordNew",
                                                   "account.passwordRepeat"};
  for (std::size_t i = 0; i < passwordRows_.size(); ++i) {
    const PasswordRow& row = passwordRows_[i];
    const bool visible =
        state_.visiblePasswordFields.contains(static_cast<AccountPasswordField>(i));
    const QString title = UI::localized(titles[i], code);
    row.edit->setPlaceholderText(title);
    row.edit->setAccessibleName(title);
    row.edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    showText(row.edit, state_.*row.text);
    const QString toggle =
        UI::localized(visible ? "auth.email.hidePassword" : "auth.email.showPassword", code);
    row.toggle->setText(toggle);
    // The field's title is part of the name, because three buttons that all read "Show" could not
    // be told apart by a screen reader.
    row.toggle->setAccessibleName(title + ", " + toggle);
    QFont bold = row.toggle->font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    // Both titles are measured and the wider one counts, plus 32 for the sides: advances of 40 and
    // 46 give a width of 78 in either state. It is set on each render, so a new language gets its
    // own width.
    row.toggle->setFixedWidth(
        32 + std::max(metrics.horizontalAdvance(UI::localized("auth.email.showPassword", code)),
                      metrics.horizontalAdvance(UI::localized("auth.email.hidePassword", code))));
  }
  savePassword_->setText(UI::localized("account.passwordSave", code));
  // busy covers anything the store is working on, so the indicator also turns during a name or
  // e-mail change.
  savePassword_->setBusy(busy);
  savePassword_->setEnabled(
      canSavePassword(state_.currentPassword, state_.newPassword, state_.confirmNewPassword) &&
      !busy);
}

// Guests don't see this card. Its texts are set all the same, which costs little and keeps them in
// the current language.
void AccountManagementView::renderDeletionCard(bool guest) {
  const std::string_view code = languageCode_;
  deletionCard_->setVisible(!guest);
  deletionTitle_->setText(UI::localized("account.delete.title", code));
  withdrawal_->setText(QString::fromStdString(withdrawalTitle(code)));
  deletionText_->setText(UI::localized("account.delete.webDescription", code));
  webAccount_->setText(UI::localized("account.delete.webButton", code));
}

}  // namespace Tessaria::AccountViews
