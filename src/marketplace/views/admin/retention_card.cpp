/*
 * Shows one case's retention settings and sends the changes an administrator makes to them.
 * Buttons and expansion lead to performRetention, which lets one request run at a time and stores
 * the answer in policy_; refresh then derives what is visible and enabled from policy_, saving_,
 * expanded_, end_ and the typed reason. end_ is the date that gets sent, and the picker is its
 * display and editor. The widgets have to be built before refresh first runs.
 */
#include "marketplace/views/admin/retention_card.hpp"

#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/moderation_history_rules.hpp"
#include "platform/ui/drafts.hpp"
#include "platform/ui/loading_indicator.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

// Anything finer than a millisecond is lost here, so a time that passes through the picker can
// come back slightly earlier than it was.
QDateTime qtTime(SessionTime time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

SessionTime sessionTime(const QDateTime& time) {
  return SessionTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

}  // namespace

// The language is read once, so a card keeps it for its lifetime. It is read from services_, not
// from the parameter, which has been moved from by then.
RetentionCard::RetentionCard(ModerationHistoryServices services, std::string decisionID,
                             std::function<void(std::optional<std::string>)> showError,
                             QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      decisionID_(std::move(decisionID)),
      showError_(std::move(showError)),
      language_(services_.languageCode()),
      end_(std::chrono::time_point_cast<SessionTime::duration>(SessionClock::now())) {
  // Comes first because keepFields needs reason_ to exist and refresh touches the widgets.
  build();
  // The reason typed for the decision's retention before its detail went comes back with it.
  UI::keepFields(kept_, "history-retention", decisionID_, {{"reason", reason_}});
  refresh();
}

QString RetentionCard::text(MarketplaceAdmin::RetentionText which) const {
  return QString::fromStdString(retentionText(which, language_));
}

void RetentionCard::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = moderationCard("retentionCard", this);
  outer->addWidget(card);
  // Relies on moderationCard giving its card a QVBoxLayout; with another layout the cast would
  // yield null.
  auto* layout = qobject_cast<QVBoxLayout*>(card->layout());

  toggle_ = new QToolButton(card);
  toggle_->setObjectName("retentionToggle");
  toggle_->setText(text(RetentionText::title));
  toggle_->setCheckable(true);
  toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle_->setArrowType(Qt::RightArrow);
  toggle_->setAutoRaise(true);
  QFont bold = toggle_->font();
  bold.setBold(true);
  toggle_->setFont(bold);
  // Clicks and calls to setExpanded meet in this signal, so the arrow, expanded_ and the checked
  // state change together.
  connect(toggle_, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
  layout->addWidget(toggle_);

  content_ = new QWidget(card);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  layout->addWidget(content_);

  load_ = new QPushButton(text(RetentionText::load), content_);
  load_->setObjectName("retentionLoad");
  connect(load_, &QPushButton::clicked, this, [this] { performRetention(std::nullopt); });
  column->addWidget(load_, 0, Qt::AlignLeft);
  progress_ = new UI::LoadingIndicator(std::nullopt, 20, content_);
  column->addWidget(progress_, 0, Qt::AlignLeft);

  loaded_ = new QWidget(content_);
  column->addWidget(loaded_);
  // Runs last because the widgets it creates are children of loaded_.
  buildLoaded();
}

QLabel* RetentionCard::addLine(QVBoxLayout* body, const QString& value, const char* name) {
  auto* label = plainLabel(value, loaded_);
  label->setObjectName(name);
  label->setWordWrap(true);
  body->addWidget(label);
  return label;
}

QPushButton* RetentionCard::addAction(QVBoxLayout* body, const QString& title, const char* name,
                                      std::string action) {
  auto* pushed = new QPushButton(title, loaded_);
  pushed->setObjectName(name);
  // The card does not wait for the call: it runs once the press has been handled.
  connect(pushed, &QPushButton::clicked, this, [this, action] {
    // The action name is copied into both callbacks. The reason and the end date are read when the
    // queued call runs, and the call is dropped if the card is gone by then.
    QMetaObject::invokeMethod(this, [this, action] { performRetention(action); },
                              Qt::QueuedConnection);
  });
  body->addWidget(pushed, 0, Qt::AlignLeft);
  return pushed;
}

void RetentionCard::buildLoaded() {
  auto* body = new QVBoxLayout(loaded_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);
  // Starts empty, like the hold count and dispute lines below: their texts depend on the policy,
  // so refresh fills them.
  extension_ = addLine(body, {}, "retentionExtension");
  clear_ = addAction(body, text(RetentionText::clearExtension), "retentionClear", "clear_extension");
  defaultRetention_ = addLine(body, text(RetentionText::defaultRetention), "retentionDefault");
  reason_ = new QLineEdit(loaded_);
  reason_->setObjectName("retentionReason");
  reason_->setPlaceholderText(text(RetentionText::reasonPlaceholder));
  // Extending and placing a hold depend on the reason, so their buttons are checked again at each
  // edit. Before a policy is loaded, refresh returns before it reaches the widgets created further
  // down.
  connect(reason_, &QLineEdit::textChanged, this, [this] { refresh(); });
  body->addWidget(reason_);

  editor_ = new QWidget(loaded_);
  auto* editorLayout = new QVBoxLayout(editor_);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  auto* pickerRow = new QHBoxLayout;
  pickerRow->addWidget(plainLabel(text(RetentionText::endDate), editor_));
  endPicker_ = new QDateTimeEdit(editor_);
  endPicker_->setObjectName("retentionEnd");
  endPicker_->setCalendarPopup(true);
  // The picker writes the date as the screen's language does.
  const QLocale locale(language_ == "de" ? QLocale::German : QLocale::English,
                       language_ == "de" ? QLocale::Germany : QLocale::UnitedStates);
  endPicker_->setLocale(locale);
  // German gets a 24-hour clock and other languages the American form: half past two in the
  // afternoon reads 14:30 or 2:30 PM.
  endPicker_->setDisplayFormat(language_ == "de" ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                 : QStringLiteral("MM/dd/yyyy h:mm AP"));
  // Takes over what the user picks. refresh writes end_ back to the picker with signals blocked,
  // so this handler does not call itself.
  connect(endPicker_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& chosen) {
    end_ = sessionTime(chosen);
    refresh();
  });
  pickerRow->addWidget(endPicker_);
  pickerRow->addStretch();
  editorLayout->addLayout(pickerRow);
  // performRetention compares the action with this exact word to decide whether the end date is
  // sent along.
  extend_ = addAction(editorLayout, text(RetentionText::extend), "retentionExtend", "extend");
  body->addWidget(editor_);
  // Takes the editor's place when no extension is offered; refresh shows exactly one of the two.
  impossible_ = addLine(body, text(RetentionText::extensionImpossible), "retentionImpossible");

  auto* divider = new QFrame(loaded_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  body->addWidget(divider);

  noCaseHolds_ = addLine(body, text(RetentionText::noCaseHolds), "retentionNoCaseHolds");
  holdExplanation_ = addLine(body, text(RetentionText::holdExplanation), "retentionHoldExplanation");
  holdCount_ = addLine(body, {}, "retentionHoldCount");
  deadlines_ = addLine(body, text(RetentionText::deadlinesAfterRelease), "retentionDeadlines");
  cleanedUp_ = addLine(body, text(RetentionText::alreadyCleanedUp), "retentionCleanedUp");
  dispute_ = addLine(body, {}, "retentionDispute");
  release_ = addAction(body, text(RetentionText::releaseHold), "retentionRelease", "release_hold");
  hold_ = addAction(body, text(RetentionText::placeHold), "retentionHold", "hold");
}

// A call that changes the state runs twice: the first pass only flips the toggle, whose signal
// brings the second pass with both values equal. Calling it with true on an open card skips the
// flip but still loads again.
void RetentionCard::setExpanded(bool expanded) {
  if (toggle_->isChecked() != expanded) {
    toggle_->setChecked(expanded);  // comes back here through the toggle
    return;
  }
  expanded_ = expanded;
  toggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  // Needed even though performRetention refreshes too, because that method returns early while a
  // call runs or without an administrator, and the card still has to open or close.
  refresh();
  // Every expansion loads the settings again.
  if (expanded_) performRetention(std::nullopt);
}

void RetentionCard::setRetentionEnd(SessionTime end) {
  end_ = end;
  // Keeps the picker's handler from overwriting end_ with the picker's own value, which is cut to
  // milliseconds.
  const QSignalBlocker quiet(endPicker_);
  endPicker_->setDateTime(qtTime(end));
  refresh();
}

void RetentionCard::performRetention(const std::optional<std::string>& action) {
  if (saving_) return;
  const auto& user = services_.sessions.currentUser();
  if (!user || user->role != AppUserRole::admin) return;
  // Set before refresh, which disables the content and, while there is no policy yet, swaps the
  // load button for the progress indicator.
  saving_ = true;
  refresh();
  std::optional<MarketplaceRetentionChange> change;
  // Without an action the change stays empty, and the request only loads.
  if (action) {
    // The reason goes as typed; an empty field sends an empty reason.
    change = MarketplaceRetentionChange{*action, reason_->text().toStdString(), std::nullopt};
    if (*action == "extend") change->untilAt = end_;
  }
  services_.store.updateRetention(
      decisionID_, change, user->sessionToken,
      [self = QPointer(this), acted = action.has_value()](
          std::variant<MarketplaceHTTPClient::EvidencePolicy, std::exception_ptr> result) {
        // The answer may arrive after the card has been deleted; it is then dropped.
        if (!self) return;
        // Cleared for success and failure alike, otherwise the check at the top would refuse all
        // later calls.
        self->saving_ = false;
        if (auto* answer = std::get_if<MarketplaceHTTPClient::EvidencePolicy>(&result)) {
          self->policy_ = *answer;
          // A suggested end replaces the picked date after plain loads as well as changes; with no
          // suggestion the picked date stays. The picker itself follows in refresh.
          if (const auto end = suggestedRetentionEnd(*answer, SessionClock::now())) {
            self->end_ = *end;
          }
          // The reason went out with the change; a load leaves what is typed.
          if (acted) {
            const QSignalBlocker quiet(self->reason_);
            self->reason_->clear();
          }
          if (self->showError_) self->showError_(std::nullopt);
        } else if (self->showError_) {
          // On failure policy_, end_ and the reason stay as they are, so the same change can be
          // tried again. If nothing was loaded before, refresh brings the load button back.
          self->showError_(failureText(std::get<std::exception_ptr>(result), self->language_));
        }
        self->refresh();
      });
}

void RetentionCard::refresh() {
  content_->setVisible(expanded_);
  content_->setEnabled(!saving_);
  // Three states: no policy and idle shows the button, no policy and a running call shows the
  // indicator, a policy shows the settings. A later call leaves the settings visible but disabled,
  // as policy_ is never emptied.
  load_->setVisible(!policy_ && !saving_);
  progress_->setVisible(!policy_ && saving_);
  loaded_->setVisible(policy_.has_value());
  if (!policy_) return;
  const auto& policy = *policy_;
  const std::string reason = reason_->text().toStdString();
  const SessionTime now = SessionClock::now();

  // No extension date means the default retention applies: its line then replaces the extension
  // line and the clear button.
  const auto until = parseRetentionDate(policy.untilAt);
  extension_->setVisible(until.has_value());
  clear_->setVisible(until.has_value());
  defaultRetention_->setVisible(!until);
  if (until) extension_->setText(qs(extensionLine(policy, dateTimeText(*until, language_).toStdString(), language_)));

  const bool offers = offersExtension(policy, now);
  editor_->setVisible(offers);
  impossible_->setVisible(!offers);
  if (offers) {
    // Without the blocker, setting the limit or the date could trigger the picker's handler, which
    // would change end_ and call refresh from within itself.
    const QSignalBlocker quiet(endPicker_);
    // Dereferenced without a test, so offersExtension may be true only when the maximum can be
    // parsed. The limit is set before the date, because an older, lower limit would hold a later
    // date back.
    endPicker_->setMaximumDateTime(qtTime(*parseRetentionDate(policy.maximum)));
    endPicker_->setDateTime(qtTime(end_));
    extend_->setEnabled(canExtend(end_, now, reason));
  }

  // No count, zero and a positive count differ: no count shows the line saying so, 0 shows just
  // the explanation, and 3 adds the count and the deadlines line.
  const bool holdsCases = policy.caseHoldCount.has_value();
  noCaseHolds_->setVisible(!holdsCases);
  holdExplanation_->setVisible(holdsCases);
  const bool held = holdsCases && *policy.caseHoldCount > 0;
  holdCount_->setVisible(held);
  deadlines_->setVisible(held);
  if (held) {
    holdCount_->setText(
        qs(retentionText(RetentionText::holdCount, language_, {*policy.caseHoldCount})));
  }
  cleanedUp_->setVisible(holdsCases && policy.previouslyCompacted == 1);

  // The dispute reason decides between the two hold buttons: with one the hold can be released,
  // without one it can be placed. The case hold count plays no part in this.
  dispute_->setVisible(policy.disputeReason.has_value());
  release_->setVisible(policy.disputeReason.has_value());
  hold_->setVisible(!policy.disputeReason);
  if (policy.disputeReason) {
    dispute_->setText(qs(retentionText(RetentionText::dispute, language_, {*policy.disputeReason})));
  }
  hold_->setEnabled(canHoldCase(policy, reason));
}

}  // namespace Tessaria
