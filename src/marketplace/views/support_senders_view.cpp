/*
 * Builds the panel where an administrator searches sender entries and blocks or unblocks an
 * address, and the dialog around it. The state lives in list_: a load or decision is announced to
 * it first, its answer is handed back to it, and redraw() then brings the widgets in line. Typing
 * in the search field, or the first show, starts a timer that ends in loadPage(). The Block and
 * Unblock buttons go through decide(), which checks and asks, to sendDecision(), which sends and
 * afterwards reloads the first page. Answers are compared with the current admin token, so a
 * change of account in between keeps them off the screen.
 */
#include "marketplace/views/support_senders_view.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/drafts.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using ProfileScreenParts::askInMessageBox;
using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

SupportSendersView::SupportSendersView(Services services, std::string email, std::optional<std::string> requestID,
                                       QWidget* parent)
    : QWidget(parent), services_(std::move(services)), requestID_(std::move(requestID)) {
  // The default box needs this view as its parent, so it can only be set up here and not by the
  // caller.
  if (!services_.confirm) {
    services_.confirm = [this](const QString& title, const QString& message, const QString& confirm,
                               bool destructive) { return askInMessageBox(this, title, message, confirm, destructive); };
  }
  setMinimumSize(580, 520);
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  addHeader(layout);
  addEditor(layout, email);
  // The two message labels start empty; updateControls() shows each one only while the list holds
  // a text for it.
  error_ = plainLabel({});
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  tint(error_, colors.danger);
  layout->addWidget(error_);
  success_ = plainLabel({});
  success_->setWordWrap(true);
  tint(success_, colors.success);
  layout->addWidget(success_);

  addSearchAndList(layout, email);
  // The first redraw touches the fields, buttons, labels and list layout, so it has to come after
  // they have all been created.
  redraw();
  // The address and reason typed for the request (or, with none, for the address it opened with)
  // come back with the sheet, and are kept again however it closes.
  UI::keepFields(kept_, "support-senders", requestID_ ? "request " + *requestID_ : "address " + email,
                 {{"email", email_}, {"reason", reason_}});
}

// The title with the Close button, and the hint below it.
void SupportSendersView::addHeader(QVBoxLayout* layout) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* header = new QHBoxLayout;
  header->addWidget(sizedLabel(text("support.senders.title"), 1.6, QFont::Bold), 1);
  close_ = new QPushButton(text("close"));
  connect(close_, &QPushButton::clicked, this, [this] {
    // The dismiss function is optional, and calling an empty std::function would throw.
    if (!list_.isSaving() && services_.dismiss) services_.dismiss();
  });
  header->addWidget(close_);
  layout->addLayout(header);
  auto* hint = plainLabel(text("support.senders.hint"));
  hint->setWordWrap(true);
  tint(hint, colors.secondaryText);
  layout->addWidget(hint);
}

// The address and reason of a decision, with the Block and Unblock buttons.
void SupportSendersView::addEditor(QVBoxLayout* layout, const std::string& email) {
  auto* editor = new QGroupBox;
  auto* fields = new QVBoxLayout(editor);
  fields->setContentsMargins(6, 6, 6, 6);
  fields->setSpacing(12);
  email_ = new QLineEdit(fromStd(email));
  email_->setPlaceholderText(text("support.account.mail"));
  fields->addWidget(email_);
  reason_ = new QPlainTextEdit;
  // Tab moves on to the next field; no tab character reaches the text.
  reason_->setTabChangesFocus(true);
  reason_->setPlaceholderText(text("support.senders.reason"));
  // The box takes two to four lines of text plus 14 pixels for its frame and margins. With a line
  // spacing of 16 that is 46 to 78 pixels.
  reason_->setMinimumHeight(reason_->fontMetrics().lineSpacing() * 2 + 14);
  reason_->setMaximumHeight(reason_->fontMetrics().lineSpacing() * 4 + 14);
  fields->addWidget(reason_);
  auto* buttons = new QHBoxLayout;
  block_ = new QPushButton(text("support.senders.block"));
  unblock_ = new QPushButton(text("support.senders.unblock"));
  buttons->addWidget(block_);
  buttons->addWidget(unblock_);
  savingIndicator_ = new UI::LoadingIndicator(std::nullopt, 16);
  buttons->addWidget(savingIndicator_);
  buttons->addStretch(1);
  fields->addLayout(buttons);
  layout->addWidget(editor);
  connect(block_, &QPushButton::clicked, this, [this] { decide(true); });
  connect(unblock_, &QPushButton::clicked, this, [this] { decide(false); });
  // updateControls() also uses error_, success_ and search_, which the constructor creates after
  // this editor. Neither field's text may therefore change between these connections and the
  // constructor's redraw(). The starting address is safe from this because it was set before the
  // signal was connected.
  connect(email_, &QLineEdit::textChanged, this, [this] { updateControls(); });
  connect(reason_, &QPlainTextEdit::textChanged, this, [this] { updateControls(); });
}

// The search field over the list of sender entries.
void SupportSendersView::addSearchAndList(QVBoxLayout* layout, const std::string& email) {
  // The starting text is set before textChanged is connected, so it does not start the timer. The
  // first load waits for showEvent().
  search_ = new QLineEdit(fromStd(email));
  search_->setPlaceholderText(text("support.senders.search"));
  search_->setClearButtonEnabled(!isRequestMode());
  layout->addWidget(search_);
  debounce_ = new QTimer(this);
  // Starting a running timer begins its interval again, so a burst of typing ends in one load, not
  // one for each key.
  debounce_->setSingleShot(true);
  debounce_->setInterval(SupportSenderList::searchDebounceMilliseconds);
  connect(debounce_, &QTimer::timeout, this, [this] { loadPage(false); });
  // Every change of the search text waits for the typing to settle, then loads the first page.
  connect(search_, &QLineEdit::textChanged, this, [this] { debounce_->start(); });

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With the bar always there, the rows keep their width when a longer or shorter page arrives.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* holder = new QWidget;
  listLayout_ = new QVBoxLayout(holder);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  // The holder may not shrink below what its rows need, so a long list scrolls instead of being
  // squeezed.
  listLayout_->setSizeConstraint(QLayout::SetMinimumSize);
  // The stretch stays last and takes the spare height, which keeps a short list at the top.
  // redrawList() puts the rows in front of it.
  listLayout_->addStretch(1);
  scroll->setWidget(holder);
  layout->addWidget(scroll, 1);
}

QString SupportSendersView::text(const char* key) const { return UI::localized(key, services_.languageCode); }

bool SupportSendersView::isWaitingForTyping() const { return debounce_->isActive(); }

void SupportSendersView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be hidden and shown again. Only the first show starts a load; later ones keep the
  // rows already there.
  if (shown_) return;
  shown_ = true;
  // Going through the timer lets typing right after opening merge with the first load.
  debounce_->start();
}

// Loads the first page, or with append the one after the rows shown. Without a token, or when the
// list gives no ticket because a load is already running for a next page, it returns with nothing
// changed or drawn.
void SupportSendersView::loadPage(bool append) {
  const auto token = services_.adminToken();
  if (!token) return;
  const auto ticket = list_.beginLoad(append, search_->text().toStdString());
  if (!ticket) return;
  // Drawn before the request goes out, so the spinner shows and the load-more button is disabled
  // while the answer is awaited.
  redraw();
  services_.store.supportSenders(
      ticket->query, ticket->cursor, *token,
      lifetime_.guard([this, token, ticket = *ticket](std::variant<MarketplaceSupportSenderPage, std::exception_ptr> result) {
        // Another account signed in meanwhile: the answer is not this screen's to show.
        const std::string query = services_.adminToken() == token ? search_->text().toStdString() : std::string("\n");
        // The list compares this query with the ticket's, and a different text drops the answer
        // while still ending the load. The changed account relies on that by passing a line break,
        // which typing into a one-line field does not produce.
        if (auto* page = std::get_if<MarketplaceSupportSenderPage>(&result))
          list_.applyPage(ticket, query, std::move(*page));
        else
          list_.applyFailure(ticket, query, std::get<std::exception_ptr>(result), services_.languageCode);
        redraw();
      }));
}

void SupportSendersView::decide(bool block) {
  const std::string email = email_->text().toStdString();
  const std::string reason = reason_->toPlainText().toStdString();
  // Checks the rules again at the moment of the click, so the question is asked only for a
  // decision the list would accept.
  if (!(block ? list_.canBlock(email, reason) : list_.canUnblock(email, reason))) return;
  const QString message = fromStd(localizedString("support.senders.confirm", {email}, services_.languageCode));
  // The last argument marks a block as destructive and an unblock as harmless to confirm.
  if (!services_.confirm(text("support.confirm.title"), message,
                         text(block ? "support.senders.block" : "support.senders.unblock"), block))
    return;
  sendDecision(block);
}

// Neither asks nor checks the texts; decide() does both before it calls this. A direct caller has
// to do the same.
void SupportSendersView::sendDecision(bool block) {
  // The token is read only now because the question may have stood open for a while and the
  // account may have changed meanwhile.
  const auto token = services_.adminToken();
  if (!token || list_.isSaving()) return;
  // The sending state has to be set before the redraw, which then locks the fields and buttons
  // until the answer is in.
  list_.beginDecision();
  // The address is the one shown, without the blanks around it; the reason goes as typed.
  const std::string email = trimWhitespaceAndNewlines(email_->text().toStdString());
  const std::string reason = reason_->toPlainText().toStdString();
  redraw();
  services_.store.setSupportSenderBlocked(
      email, block, reason, requestID_, *token,
      lifetime_.guard([this, token, block](std::variant<bool, std::exception_ptr> result) {
        // Another account signed in meanwhile: nothing of this answer shows.
        if (services_.adminToken() != token) {
          // The decision has to be ended here too. If isSaving() stayed true, the fields would
          // remain locked and the sheet could not be closed.
          list_.decisionDropped();
          redraw();
          return;
        }
        if (auto* failure = std::get_if<std::exception_ptr>(&result)) {
          // The typed reason is left in place, so the same decision can be tried again.
          list_.decisionFailed(*failure, services_.languageCode);
          redraw();
          return;
        }
        // Clearing the field runs updateControls() at once. The list still counts as saving at
        // this point, so the buttons stay disabled until the redraw below.
        reason_->clear();
        list_.decisionSaved(block, services_.languageCode);
        // The rows are fetched again because canUnblock() goes by them. After a block, for
        // example, Unblock becomes available once the reloaded page lists the address as blocked.
        loadPage(false);
        // loadPage() can return before its own redraw, so this one makes sure that the success
        // message appears and the controls are unlocked.
        redraw();
      }));
}

void SupportSendersView::redraw() {
  updateControls();
  redrawList();
}

// Runs on each change of the address or reason, so it leaves the rows alone; rebuilding them for
// every key would be wasted work.
void SupportSendersView::updateControls() {
  const bool saving = list_.isSaving();
  const std::string email = email_->text().toStdString();
  const std::string reason = reason_->toPlainText().toStdString();
  close_->setEnabled(!saving);
  // In request mode the address and the search stay disabled for good, since both are tied to the
  // requester.
  email_->setEnabled(!isRequestMode() && !saving);
  reason_->setEnabled(!saving);
  search_->setEnabled(!isRequestMode() && !saving);
  // Both answers are also false while a decision is being sent, so saving needs no check of its
  // own here.
  block_->setEnabled(list_.canBlock(email, reason));
  unblock_->setEnabled(list_.canUnblock(email, reason));
  savingIndicator_->setVisible(saving);
  error_->setVisible(list_.error().has_value());
  error_->setText(fromStd(list_.error().value_or("")));
  success_->setVisible(list_.success().has_value());
  success_->setText(fromStd(list_.success().value_or("")));
}

void SupportSendersView::redrawList() {
  if (rows_) {
    // The click that led here may come from a button inside these rows, such as Select or the
    // load-more button. Deleting them directly would destroy the button while its signal is still
    // being handled, so they are hidden now and deleted later by the event loop.
    listLayout_->removeWidget(rows_);
    rows_->hide();
    rows_->deleteLater();
  }
  // These pointers lead into the old rows and would dangle once those are deleted.
  selects_.clear();
  loadMore_ = nullptr;
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const bool saving = list_.isSaving();
  rows_ = new QWidget;
  auto* column = new QVBoxLayout(rows_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  for (const auto& sender : list_.items()) {
    auto* row = new UI::Card;
    row->contentLayout()->setContentsMargins(12, 12, 12, 12);
    row->contentLayout()->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* address = sizedLabel(fromStd(sender.email), 1.05, QFont::DemiBold);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(address, 1);
    // An inactive legacy entry stops nobody, whatever it once recorded.
    const bool blocks = SupportSenders::blocksSender(sender);
    auto* state = sizedLabel(text(blocks ? "support.senders.blocked" : "support.senders.allowed"), 0.9, QFont::DemiBold);
    tint(state, blocks ? colors.danger : colors.secondaryText);
    top->addWidget(state);
    if (!isRequestMode()) {
      auto* select = new QPushButton(text("support.senders.select"));
      select->setEnabled(!saving);
      // The address is copied into the handler, because the list's items can be replaced while the
      // button is still on screen.
      connect(select, &QPushButton::clicked, this, [this, picked = sender.email] {
        email_->setText(fromStd(picked));
        // A reason written for one address must not go out with another, and the last success
        // message belongs to the earlier address.
        reason_->clear();
        list_.clearSuccess();
        redraw();
      });
      top->addWidget(select);
      selects_.push_back(select);
    }
    row->contentLayout()->addLayout(top);
    // Such an entry always carries the "allowed" state above, even if it was recorded as blocked;
    // this note explains why.
    if (sender.source == "legacy") {
      auto* legacy = plainLabel(text("support.senders.legacy"));
      legacy->setWordWrap(true);
      tint(legacy, colors.warning);
      row->contentLayout()->addWidget(legacy);
    }
    if (!sender.reason.empty()) {
      auto* reason = plainLabel(fromStd(sender.reason));
      reason->setWordWrap(true);
      reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
      row->contentLayout()->addWidget(reason);
    }
    auto* audit = sizedLabel(fromStd(SupportSenders::auditLine(sender, services_.languageCode)), 0.85, QFont::Normal);
    tint(audit, colors.secondaryText);
    row->contentLayout()->addWidget(audit);
    column->addWidget(row);
  }
  // During a load the spinner stands here instead, since it is not yet known whether the search
  // finds anything.
  if (list_.items().empty() && !list_.isLoading()) {
    auto* empty = plainLabel(text("support.senders.empty"));
    empty->setWordWrap(true);
    tint(empty, colors.secondaryText);
    column->addWidget(empty);
  }
  if (list_.isLoading()) column->addWidget(new UI::LoadingIndicator(std::nullopt, 16), 0, Qt::AlignHCenter);
  // The button stays in place but disabled during a load. With no further page loadMore_ remains
  // null, so callers of loadMoreButton() have to expect that.
  if (list_.hasMore()) {
    loadMore_ = new QPushButton(text("support.senders.more"));
    loadMore_->setEnabled(!list_.isLoading() && !saving);
    connect(loadMore_, &QPushButton::clicked, this, [this] { loadPage(true); });
    column->addWidget(loadMore_);
  }
  listLayout_->insertWidget(0, rows_);
}

SupportSendersSheet::SupportSendersSheet(SupportSendersView::Services services, std::string email,
                                         std::optional<std::string> requestID, QWidget* parent)
    : QDialog(parent) {
  // Replaces whatever dismiss function the caller passed, so the view's Close button also goes
  // through reject() and its check.
  services.dismiss = [this] { reject(); };
  view_ = new SupportSendersView(std::move(services), std::move(email), std::move(requestID));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  // The window title is taken from the first label found in the view, which is the heading from
  // addHeader(). A label added ahead of it would become the title instead.
  setWindowTitle(view_->findChild<QLabel*>()->text());
  resize(680, 650);
}

// QDialog's close event calls reject() as well, so closing the window from its title bar is held
// back in the same way.
void SupportSendersSheet::reject() {
  // Neither the close button nor Escape ends the sheet while a decision is sent.
  if (view_->list().isSaving()) return;
  QDialog::reject();
}

}  // namespace Tessaria
