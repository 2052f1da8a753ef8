/*
 * Builds the administrator's card for a publisher profile and the two dialogs that account actions
 * can open, both on top of PublisherProfileModel. The panel reads the model while it is
 * constructed, and its controls call back into the model; only the account buttons are refreshed
 * later, by updateEnabling while the reason is typed. The dialogs live on through model changes:
 * sync copies the pending action or the address prompt into them, and their buttons hand the
 * answers back. The syncing_ and cancelling_ flags tell the rejected handlers who closed a dialog,
 * which decides whether the model hears of a cancel and what becomes of the typed address.
 */
#include "marketplace/views/publisher_profile_admin_panel.hpp"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

// Goes by the widget's own palette, so a widget with a dark palette gets the matching set of
// colours.
const UI::UiColors& colorsOf(const QWidget* widget) { return UI::uiColors(UI::isDarkPalette(widget->palette())); }

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

// A heading with its symbol, and the hint below it.
QVBoxLayout* titled(const QString& title, const char* symbol, QLabel* hint, const QColor& color) {
  // Neither the column nor the hint has an owner yet: the caller has to add the column to a layout
  // that sits in a widget, and Qt then gives the labels that widget as parent.
  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  // A symbol the icon set lacks leaves the title alone.
  if (const QIcon symbolImage = UI::symbolIcon(symbol, color, 18); !symbolImage.isNull()) {
    auto* icon = new QLabel;
    icon->setPixmap(symbolImage.pixmap(18, 18));
    row->addWidget(icon);
  }
  row->addWidget(sizedLabel(title, 1.05, QFont::DemiBold));
  // The stretch takes the spare width, so the symbol and the title stay together at the left.
  row->addStretch(1);
  column->addLayout(row);
  hint->setWordWrap(true);
  column->addWidget(hint);
  return column;
}

// One segment of a two-way choice; the chosen one is filled with the accent colour.
QPushButton* segment(const QString& title, bool checked, bool enabled) {
  auto* button = new QPushButton(title);
  button->setCheckable(true);
  button->setChecked(checked);
  button->setEnabled(enabled);
  button->setMinimumHeight(30);
  // Wide enough for the chosen segment's bold title.
  QFont bold = button->font();
  bold.setWeight(QFont::DemiBold);
  // The 36 pixels cover the style's padding and border, 2 * 14 + 2 * 1 = 30, and leave 6 to spare.
  button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(title) + 36);
  // A chosen segment that is disabled matches the checked rule and the disabled rule. The last
  // rule names both states and so wins, which keeps the choice recognisable while the picker is
  // locked.
  button->setStyleSheet(
      "QPushButton { border: 1px solid palette(mid); padding: 4px 14px; background: palette(base);"
      " color: palette(text); }"
      " QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
      " border-color: palette(highlight); font-weight: 600; }"
      " QPushButton:disabled { color: palette(mid); }"
      " QPushButton:checked:disabled { background: palette(mid); color: palette(base); }");
  return button;
}

}  // namespace

// The order of the build calls is the order on the screen. updateEnabling has to come last,
// because it walks accountButtons_, which buildAccountState fills. The panel holds the model by
// reference, so the model must outlive it.
PublisherProfileAdminPanel::PublisherProfileAdminPanel(PublisherProfileModel& model, std::string languageCode,
                                                       QWidget* parent)
    : QWidget(parent), model_(model), languageCode_(std::move(languageCode)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const auto& profile = model_.profile();
  // A missing address and an empty one are treated alike: no row at all.
  if (profile.email && !profile.email->empty()) {
    auto* email = plainLabel(fromStd(*profile.email));
    email->setObjectName("profile.admin.email");
    email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tint(email, colorsOf(this).secondaryText);
    layout->addWidget(email);
  }
  buildRole(layout);
  buildReasonAndFigures(layout);
  layout->addWidget(divider());
  buildSuspension(layout);
  // The names are the keys errorLine looks up. An error the model does not have leaves no entry in
  // errors_, so the lookup gives null for it.
  for (const auto& [name, error] : {std::pair{"suspension", model_.suspensionUpdateError()},
                                    std::pair{"role", model_.roleUpdateError()}}) {
    if (!error) continue;
    auto* line = plainLabel(fromStd(*error));
    line->setWordWrap(true);
    tint(line, colorsOf(this).danger);
    errors_[name] = line;
    layout->addWidget(line);
  }
  layout->addWidget(divider());
  buildAccountState(layout);
  updateEnabling();
}

QString PublisherProfileAdminPanel::text(const char* key) const { return UI::localized(key, languageCode_); }

// A role other than admin and standard has no segment, so the result can be null.
QPushButton* PublisherProfileAdminPanel::roleButton(AppUserRole role) const {
  return role == AppUserRole::admin ? admin_ : role == AppUserRole::standard ? standard_ : nullptr;
}

// Uses find because operator[] would insert a null button for an unknown action, and
// updateEnabling would then call through that null pointer.
QPushButton* PublisherProfileAdminPanel::accountButton(const std::string& action) const {
  const auto found = accountButtons_.find(action);
  return found == accountButtons_.end() ? nullptr : found->second;
}

// The keys in use are "suspension", "role" and "account". The result is null for another key and
// for an error that was not there when the panel was built.
QLabel* PublisherProfileAdminPanel::errorLine(const char* which) const {
  const auto found = errors_.find(which);
  return found == errors_.end() ? nullptr : found->second;
}

// The segments show the model's selected role, not the role in force, so a choice that is not
// saved yet is still there when the panel is built anew.
void PublisherProfileAdminPanel::buildRole(QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  auto* hint = plainLabel(text("market.user.adminRoleHint"));
  tint(hint, colorsOf(this).secondaryText);
  row->addLayout(titled(text("market.user.adminRole"), "person.badge.shield.checkmark", hint, colorsOf(this).accent),
                 1);
  // When the role cannot be changed, both segments are disabled but still show the selected one.
  const bool changeable = model_.canChangeRole();
  standard_ = segment(text("account.role.standard"), model_.selectedRole() == AppUserRole::standard, changeable);
  admin_ = segment(text("account.role.admin"), model_.selectedRole() == AppUserRole::admin, changeable);
  auto* picker = new QHBoxLayout;
  // Without spacing the two segments touch and read as one control.
  picker->setSpacing(0);
  for (auto [button, role] : {std::pair{standard_, AppUserRole::standard}, std::pair{admin_, AppUserRole::admin}}) {
    // The role is captured by value, since the loop variable is gone when a click arrives. With
    // the panel as context, the connection ends with it.
    connect(button, &QPushButton::clicked, this, [this, role] { model_.selectRole(role); });
    picker->addWidget(button);
  }
  row->addLayout(picker);
  saveRole_ = new QPushButton(text("market.user.saveRole"));
  saveRole_->setEnabled(model_.canSaveRole());
  if (model_.isUpdatingRole()) {
    // The text is cleared so that it does not lie under the indicator, which is centred by a
    // layout set on the button itself.
    saveRole_->setText({});
    auto* busy = new QHBoxLayout(saveRole_);
    busy->setContentsMargins(4, 0, 4, 0);
    busy->addWidget(new UI::LoadingIndicator(std::nullopt, 14), 0, Qt::AlignCenter);
  }
  connect(saveRole_, &QPushButton::clicked, this, [this] { model_.saveRole(); });
  row->addWidget(saveRole_);
  layout->addLayout(row);
}

void PublisherProfileAdminPanel::buildReasonAndFigures(QVBoxLayout* layout) {
  reason_ = new QPlainTextEdit;
  // Tab moves on to the next field; no tab character reaches the text.
  reason_->setTabChangesFocus(true);
  reason_->setPlaceholderText(text("moderation.reason.input"));
  // Filled before textChanged is connected below, so restoring the reason does not count as typing
  // and is not written back to the model.
  reason_->setPlainText(fromStd(model_.moderationReason()));
  const int line = reason_->fontMetrics().lineSpacing();
  // With a line spacing of 16 pixels the field is at least 3 * 16 + 12 = 60 and at most 6 * 16 +
  // 12 = 108 pixels high; longer text scrolls inside it.
  reason_->setMinimumHeight(3 * line + 12);
  reason_->setMaximumHeight(6 * line + 12);
  // The model gets the new reason first, because updateEnabling asks the model about the buttons
  // and the model judges by the reason it holds.
  connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
    model_.setModerationReason(reason_->toPlainText().toStdString());
    updateEnabling();
  });
  layout->addWidget(reason_);
  const NumberFormatter numbers = makeNumberFormatter(languageCode_);
  const auto& profile = model_.profile();
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(12);
  // The last tile shows profile.role, the role in force. With admin picked but not saved on a
  // standard account, the tile still says standard while the picker says admin.
  for (const auto& [key, value] :
       {std::pair{"market.user.totalReports", fromStd(numbers.format(profile.totalReports))},
        std::pair{"market.user.removedModels", fromStd(numbers.format(profile.removedModelCount))},
        std::pair{"market.user.currentRole", text(roleTitleKey(profile.role))}}) {
    auto* tile = new UI::Card;
    tile->contentLayout()->setContentsMargins(14, 14, 14, 14);
    tile->contentLayout()->setSpacing(6);
    auto* title = sizedLabel(text(key), 0.85, QFont::Normal);
    tint(title, colorsOf(this).secondaryText);
    tile->contentLayout()->addWidget(title);
    tile->contentLayout()->addWidget(sizedLabel(value, 1.05, QFont::DemiBold));
    // Equal stretch factors give the three tiles the same share of the width.
    tiles->addWidget(tile, 1);
  }
  layout->addLayout(tiles);
}

// The status label stands where other rows have a hint. It tells the state in force, while the
// segments show the choice, so the two can differ until the choice is saved.
void PublisherProfileAdminPanel::buildSuspension(QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  suspensionStatus_ = plainLabel(fromStd(model_.uploadSuspensionStatusText()));
  tint(suspensionStatus_, colorsOf(this).secondaryText);
  row->addLayout(titled(text("market.user.uploadSuspension"), "lock.shield", suspensionStatus_, colorsOf(this).accent),
                 1);
  // While a save runs both segments are locked, which matches chooseUploadSuspension ignoring a
  // choice during that time.
  const bool idle = !model_.isUpdatingSuspension();
  allow_ = segment(text("market.user.uploadAllowed"), !model_.uploadSuspensionIsOn(), idle);
  suspend_ = segment(text("market.user.uploadSuspended"), model_.uploadSuspensionIsOn(), idle);
  auto* picker = new QHBoxLayout;
  picker->setSpacing(0);
  for (auto [button, suspended] : {std::pair{allow_, false}, std::pair{suspend_, true}}) {
    connect(button, &QPushButton::clicked, this, [this, suspended] { model_.chooseUploadSuspension(suspended); });
    picker->addWidget(button);
  }
  row->addLayout(picker);
  saveSuspension_ = new QPushButton(text("market.user.saveUploadPermission"));
  // The button depends only on whether the choice differs from the state in force. An insufficient
  // reason does not disable it; saveUploadSuspension answers that with the error line instead.
  saveSuspension_->setEnabled(model_.canSaveUploadSuspension());
  connect(saveSuspension_, &QPushButton::clicked, this, [this] { model_.saveUploadSuspension(); });
  row->addWidget(saveSuspension_);
  layout->addLayout(row);
}

// Stacks the account's state from top to bottom: notices about the server and a restriction, the
// age review, pending mail with its retry buttons, the action cards, and last the outcome of the
// latest action. Except for the heading, the age review and the cards, a part without data takes
// no space.
void PublisherProfileAdminPanel::buildAccountState(QVBoxLayout* layout) {
  const auto& profile = model_.profile();
  const auto& colors = colorsOf(this);
  // Only the server's own profile tells which server it is; the opener's copy may not say.
  if (model_.hasServerProfile() && profile.moderationVersion <= 0) {
    auto* note = plainLabel(text("moderation.server.updateRequired"));
    note->setWordWrap(true);
    tint(note, colors.warning);
    layout->addWidget(note);
  }
  if (const auto& restriction = profile.accountRestriction) {
    auto* suspended = sizedLabel(text("moderation.account.suspended"), 1.0, QFont::DemiBold);
    suspended->setObjectName("profile.admin.accountSuspended");
    tint(suspended, colors.danger);
    layout->addWidget(suspended);
    // A restriction need not carry a deletion date; without one only the notice and the support
    // reference appear.
    if (restriction->deletionDueAt) {
      layout->addWidget(plainLabel(text("moderation.age.due") + " " +
                                   fromStd(deletionDueDay(*restriction->deletionDueAt))));
    }
    auto* reference = sizedLabel("Support: " + fromStd(restriction->requestID), 0.85, QFont::Normal);
    // Selectable, so that the request id can be copied.
    reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(reference);
  }
  ageReview_ = new QCheckBox(text("moderation.age.review"));
  // Set before toggled is connected, so showing the model's value is not reported back as a
  // change.
  ageReview_->setChecked(model_.ageReview());
  connect(ageReview_, &QCheckBox::toggled, this, [this](bool on) { model_.setAgeReview(on); });
  layout->addWidget(ageReview_);
  if (profile.moderationMailPending >= 1) {
    auto* pending = plainLabel(text("moderation.mail.pending"));
    pending->setWordWrap(true);
    tint(pending, colors.warning);
    layout->addWidget(pending);
    // This is the only place that makes the mailRetry buttons, so accountButton gives null for
    // their actions while no mail is pending.
    for (const auto& button : model_.accountButtons())
      if (button.place == AccountActionButton::Place::mailRetry) layout->addWidget(makeAccountButton(button));
  }
  layout->addWidget(sizedLabel(text("support.account"), 1.05, QFont::DemiBold));
  buildActionCards(layout);
  // The colour also tells which line it is: the success colour goes to result_, the other to
  // errors_["account"]. The two colours therefore have to differ. Only the chosen side of the
  // conditional is evaluated, so a success adds no empty error entry.
  for (const auto& [line, color] : {std::pair{model_.accountActionMessage(), colors.success},
                                    std::pair{model_.accountActionError(), colors.danger}}) {
    if (!line) continue;
    auto* label = plainLabel(fromStd(*line));
    label->setWordWrap(true);
    tint(label, color);
    (color == colors.success ? result_ : errors_["account"]) = label;
    layout->addWidget(label);
  }
}

// Walks the model's list once for each card and takes the buttons that belong there, so within a
// card they keep the order of that list. A card without buttons still shows its title.
void PublisherProfileAdminPanel::buildActionCards(QVBoxLayout* layout) {
  auto* cards = new QHBoxLayout;
  cards->setSpacing(14);
  for (const auto& [place, key] : {std::pair{AccountActionButton::Place::fixes, "admin.users.accountFixes"},
                                   std::pair{AccountActionButton::Place::interventions,
                                             "admin.users.accountInterventions"}}) {
    auto* card = new UI::Card;
    auto* inner = card->contentLayout();
    inner->setContentsMargins(12, 12, 12, 12);
    inner->setSpacing(8);
    inner->addWidget(sizedLabel(text(key), 0.85, QFont::Bold));
    for (const auto& button : model_.accountButtons())
      if (button.place == place) inner->addWidget(makeAccountButton(button));
    inner->addStretch(1);
    // Aligned to the top, each card keeps its own height instead of being stretched to that of its
    // taller neighbour.
    cards->addWidget(card, 1, Qt::AlignTop);
  }
  layout->addLayout(cards);
}

// Creates the button and files it under its action, but does not set whether it is enabled. The
// constructor's final updateEnabling does that, so a button made after that call would stay
// enabled until the reason is edited.
QPushButton* PublisherProfileAdminPanel::makeAccountButton(const AccountActionButton& button) {
  auto* widget = new QPushButton(text(button.titleKey));
  const auto& colors = colorsOf(this);
  // While no action runs the model's value is empty and equals no action, so no button shows the
  // indicator.
  const bool running = model_.runningAccountAction() == std::string(button.action);
  // The running button gets no icon, as the indicator takes the place at its left edge.
  if (!running) widget->setIcon(UI::symbolIcon(button.symbol, button.destructive ? colors.danger : colors.accent, 16));
  if (button.destructive) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, colors.danger);
    widget->setPalette(palette);
  }
  if (running) {
    auto* busy = new QHBoxLayout(widget);
    busy->setContentsMargins(6, 0, 6, 0);
    busy->addWidget(new UI::LoadingIndicator(std::nullopt, 12));
    busy->addStretch(1);
  }
  // The action is copied into the lambda, so a later click does not depend on the list the caller
  // was walking.
  connect(widget, &QPushButton::clicked, this, [this, button] { model_.startAccountAction(button); });
  // Each action may have one button only: a second one would replace the first here, and
  // updateEnabling would no longer reach the first.
  accountButtons_[button.action] = widget;
  return widget;
}

// Only the account buttons are asked about again. The role and suspension controls keep the state
// they were built with until the next panel.
void PublisherProfileAdminPanel::updateEnabling() {
  for (const auto& [action, button] : accountButtons_) button->setEnabled(model_.accountButtonEnabled(action));
}

// ---- the dialogs ----

PublisherProfileAdminDialogs::PublisherProfileAdminDialogs(PublisherProfileModel& model, std::string languageCode,
                                                           QWidget* owner)
    : model_(model), languageCode_(std::move(languageCode)) {
  // The owner is the parent of both dialogs and deletes them. Their connections use the dialogs as
  // context but the lambdas capture this object, so it has to be there as long as the dialogs can
  // emit signals.
  buildConfirmation(owner);
  buildAddressPrompt(owner);
}

QString PublisherProfileAdminDialogs::text(const char* key) const { return UI::localized(key, languageCode_); }

// The message stays empty here; sync fills it for the action that is pending.
void PublisherProfileAdminDialogs::buildConfirmation(QWidget* owner) {
  confirmation_ = new QDialog(owner);
  UI::markAsQuestion(*confirmation_);
  confirmation_->setWindowTitle(text("admin.users.confirm.title"));
  auto* column = new QVBoxLayout(confirmation_);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  column->addWidget(sizedLabel(text("admin.users.confirm.title"), 1.15, QFont::Bold));
  confirmationMessage_ = plainLabel({});
  confirmationMessage_->setWordWrap(true);
  column->addWidget(confirmationMessage_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(text("cancel"));
  // Cancel goes through reject, so it ends in the same rejected handler as Escape.
  QObject::connect(cancel, &QPushButton::clicked, confirmation_, &QDialog::reject);
  buttons->addWidget(cancel);
  confirm_ = new QPushButton(text("admin.confirm.action"));
  QObject::connect(confirm_, &QPushButton::clicked, confirmation_, [this] {
    // The dialog closes before the model is told. The model notifies while it confirms, and a sync
    // run from there then finds the dialog hidden and has nothing to close.
    syncing_ = true;
    confirmation_->accept();
    syncing_ = false;
    model_.confirmPendingAccountAction();
  });
  buttons->addWidget(confirm_);
  column->addLayout(buttons);
  // Closed by cancel, Escape or the window's close button.
  QObject::connect(confirmation_, &QDialog::rejected, confirmation_, [this] {
    // sync also closes the dialog with reject, which emits the same signal. Without the flag that
    // close would go back to the model as a cancel by the user.
    if (!syncing_) model_.cancelPendingAccountAction();
  });
}

// One dialog serves both steps, the entry and the repetition. The title, texts and button label
// are left empty here and set by sync.
void PublisherProfileAdminDialogs::buildAddressPrompt(QWidget* owner) {
  address_ = new QDialog(owner);
  UI::markAsQuestion(*address_);
  auto* column = new QVBoxLayout(address_);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  addressTitle_ = sizedLabel({}, 1.15, QFont::Bold);
  column->addWidget(addressTitle_);
  addressMessage_ = plainLabel({});
  addressMessage_->setWordWrap(true);
  column->addWidget(addressMessage_);
  addressField_ = new QLineEdit;
  column->addWidget(addressField_);
  addressError_ = plainLabel({});
  addressError_->setWordWrap(true);
  tint(addressError_, UI::uiColors(UI::isDarkPalette(owner->palette())).danger);
  column->addWidget(addressError_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(text("cancel"));
  QObject::connect(cancel, &QPushButton::clicked, address_, [this] {
    // The rejected handler runs inside reject, so the flag is up exactly while that handler looks
    // at it.
    cancelling_ = true;
    address_->reject();
    cancelling_ = false;
  });
  buttons->addWidget(cancel);
  applyAddress_ = new QPushButton;
  QObject::connect(applyAddress_, &QPushButton::clicked, address_, [this] {
    const std::string typed = addressField_->text().toStdString();
    const auto& prompt = model_.addressPrompt();
    // A click that comes after the prompt has gone does nothing.
    if (!prompt) return;
    if (prompt->step == PublisherProfileModel::AddressPrompt::Step::entry)
      model_.enterAddress(typed);
    else
      model_.repeatAddress(typed);
  });
  buttons->addWidget(applyAddress_);
  column->addLayout(buttons);
  QObject::connect(address_, &QDialog::rejected, address_, [this] {
    // sync deals with the draft and shownStep_ itself when it closes the prompt.
    if (syncing_) return;
    // Escape and the window's close keep what was typed for the action; Cancel throws it away.
    if (cancelling_) {
      keptAddress_.discard();
    } else {
      keptAddress_.keep();
    }
    // Has to come before the cancel, which notifies. A sync that found the prompt gone with a step
    // still recorded would take the address as sent and discard the draft that was just kept.
    shownStep_.reset();
    model_.cancelAddressPrompt();
  });
}

// Brings both dialogs in line with the model and can be called repeatedly: a dialog that already
// shows is updated, not opened again. syncing_ stays set throughout, so closing a dialog here
// sends no cancel to the model.
void PublisherProfileAdminDialogs::sync() {
  syncing_ = true;
  if (const auto& action = model_.pendingAccountAction()) {
    confirmationMessage_->setText(text(std::string(accountActionConfirmationKey(*action)).c_str()));
    // Every action except "account_unsuspend" gets the danger colour.
    const bool destructive = *action != "account_unsuspend";
    QPalette palette = confirm_->palette();
    // The button is reused from one action to the next, so the plain colour has to be put back
    // explicitly; otherwise an unsuspension after a suspension would still show in red.
    palette.setColor(QPalette::ButtonText, destructive ? UI::uiColors(UI::isDarkPalette(palette)).danger
                                                       : confirmation_->palette().color(QPalette::ButtonText));
    confirm_->setPalette(palette);
    // open shows the dialog and returns at once, so sync goes on to the address prompt.
    if (!confirmation_->isVisible()) confirmation_->open();
  } else if (confirmation_->isVisible()) {
    confirmation_->reject();
  }
  using Step = PublisherProfileModel::AddressPrompt::Step;
  if (const auto& prompt = model_.addressPrompt()) {
    // Any action other than the e-mail change is worded as an account transfer.
    const bool change = prompt->action == "account_email_change";
    address_->setWindowTitle(fromStd(prompt->title));
    addressTitle_->setText(fromStd(prompt->title));
    // An empty shownStep_ differs from either step, so a prompt that has just opened comes through
    // here as well.
    if (shownStep_ != prompt->step) {
      // A new step starts with its own field; a redraw within a step keeps what is typed. The
      // entry of a prompt that opens shows what was typed for its action before.
      QString start = prompt->step == Step::entry ? fromStd(prompt->initialText) : QString();
      if (!shownStep_) {
        // The key joins the profile's id and the action, so an address typed for an e-mail change
        // is not offered for a transfer or for another profile.
        const Draft* kept = keptAddress_.name(
            "profile-address", model_.profile().id + " " + prompt->action,
            [this, action = prompt->action, field = QPointer<QLineEdit>(addressField_)]() -> std::optional<Draft> {
              const auto& shown = model_.addressPrompt();
              // There is nothing to keep once the prompt has gone, belongs to another action, or
              // the field has been destroyed, which the QPointer shows as null.
              if (!shown || shown->action != action || !field) return std::nullopt;
              Draft draft;
              // In the repeat step the field holds only the repetition, perhaps half typed, so the
              // address accepted in the entry step is kept instead.
              draft.texts["address"] = shown->step == Step::entry ? field->text().toStdString() : shown->address;
              return draft;
            });
        // The repeat field never takes the kept text: the address has to be typed a second time.
        if (kept != nullptr && prompt->step == Step::entry) start = fromStd(kept->text("address"));
      }
      addressField_->setText(start);
      shownStep_ = prompt->step;
    }
    if (prompt->step == Step::entry) {
      addressMessage_->setText(text(change ? "admin.users.changeEmailPrompt" : "admin.users.transferAccountPrompt"));
      addressField_->setPlaceholderText(
          text(change ? "admin.users.newEmailPlaceholder" : "admin.users.transferTargetEmailPlaceholder"));
      applyAddress_->setText(text(change ? "admin.users.applyEmailChange" : "admin.users.applyAccountTransfer"));
    } else {
      addressMessage_->setText(
          fromStd(localizedString("admin.users.repeatAddress", {prompt->address}, languageCode_)));
      addressField_->setPlaceholderText(fromStd(prompt->address));
      applyAddress_->setText(text("admin.confirm.action"));
    }
    addressError_->setText(fromStd(prompt->error.value_or("")));
    addressError_->setVisible(prompt->error.has_value());
    if (!address_->isVisible()) address_->open();
  } else {
    // Gone while it showed and not by its own close: the address went out.
    if (std::exchange(shownStep_, std::nullopt)) keptAddress_.discard();
    // The rejected handler returns at once because syncing_ is set; the step and the draft were
    // dealt with just above.
    if (address_->isVisible()) address_->reject();
  }
  syncing_ = false;
}

}  // namespace Tessaria
