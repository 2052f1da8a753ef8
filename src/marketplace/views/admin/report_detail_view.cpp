/*
 * Builds the screen on which an administrator reads one report and decides on it, and carries each
 * decision to the store and back. The constructor creates the widgets once in build(); refresh()
 * then redraws them from state_, model_ and currentReport(), so build() has to be finished before
 * the first refresh(). A decision goes through a confirmation, the reason panel or, for a public
 * model's dismissal, straight to perform(), and its answer arrives in applyAnswer(). That method
 * either reads the server's data again or tells the host to close the screen. Holds on busy_ keep
 * the content disabled meanwhile, and the store callbacks carry a QPointer because the screen can
 * be gone when they run.
 */
#include "marketplace/views/admin/report_detail_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/report_model_history.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/drafts.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

QLabel* heading(const QString& text) {
  auto* label = plainLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The colour comes from a palette role and not a fixed value, so the text follows a change of
// palette. Wrapping is on by default; a caller that needs a single line turns it off again.
QLabel* secondary(const QString& text) {
  auto* label = plainLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A decision is not its screen's: what the host hears of a successful one when the screen has
// closed meanwhile. Reports changed, and what was decided (a hold, which keeps its screen open,
// says nothing).
std::function<void()> toldWithoutTheScreen(const ReportDetailServices& services, std::string action,
                                           std::size_t batchCount, std::string language) {
  // The two callbacks are copied out of `services`, and no reference to it is kept: the function
  // runs when the screen, and services_ with it, no longer exists. With "close_missing" and a
  // count of 1 both callbacks run; with "hold_model" only didChange does.
  return [didChange = services.didChange, decided = services.onDecided, action = std::move(action),
          batchCount, language = std::move(language)] {
    if (didChange) didChange();
    if (decided && action != "hold_model") decided(decisionOutcomeText(action, batchCount, language));
  };
}

}  // namespace

// language_ is read through services_ and not through the parameter, which has been moved from by
// then. This works because services_ is declared before language_ in the class, and members are
// initialised in the order of their declaration.
ReportDetailView::ReportDetailView(ReportDetailServices services, MarketplaceReportInboxItem report,
                                   QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      report_(std::move(report)),
      language_(services_.languageCode()) {
  // After this block services_.confirm can be called without a check. The default captures `this`,
  // which is sound because the function is stored in the screen itself and confirmDecision() calls
  // it from there.
  if (!services_.confirm) {
    services_.confirm = [this](const QString& title, const QString& message, const QString& confirm,
                               bool destructive) {
      return askWithMessageBox(this, title, message, confirm, destructive);
    };
  }
  // content_ is still null here; the function reads it when the busy state changes, so no hold may
  // be taken before build() has run. The back button sits inside content_ and is disabled along
  // with the decisions.
  busy_.onChange = [this](bool busy) { content_->setEnabled(!busy); };
  build();
  // The decision's reason typed for the report before the screen went comes back with it.
  UI::keepFields(kept_, "report-decision", report_.id, {{"reason", reason_}});
  // Draws the report as it was handed over. model_ is still empty at this point, so the cover
  // stays hidden and the buttons that open the model are disabled until the model arrives.
  refresh();
  // The screen's load runs once it is shown (the history has started with the screen).
  QMetaObject::invokeMethod(this, [this] { loadModelAndRelated(); }, Qt::QueuedConnection);
}

// A local override wins over the status in the report. If the report says "open" and the override
// holds some other status, refresh() hides both the decision card and the button that closes a
// report without a model, and perform() hands the override to decisionStart().
std::string ReportDetailView::effectiveStatus() const {
  return state_.localStatusOverride.value_or(currentReport().status);
}

// The order of the calls is the order on the screen from top to bottom. refresh() uses the widgets
// made here without null checks, so a widget it touches has to be created unconditionally; the
// licence card is the one that may stay null.
void ReportDetailView::build() {
  QVBoxLayout* column = buildPage();
  addHeader(column);
  column->addWidget(makeSummaryCard());
  column->addWidget(makeDescriptionCard());
  // Decided once, from the report as handed over. A later read of the report that carries another
  // reason neither adds nor removes the card, and for other reasons licenceCard_ stays null.
  if (currentReport().reason == MarketplaceReportReason::copyrightOrLicense) {
    licenceCard_ = makeLicenceCard();
    column->addWidget(licenceCard_);
  }

  // A report whose model is gone has no decisions, only its closing.
  closeMissing_ = new QPushButton(localized("admin.reports.missing.close", language_), content_);
  closeMissing_->setObjectName("reportCloseMissing");
  connect(closeMissing_, &QPushButton::clicked, this, [this] { closeMissing(); });
  column->addWidget(closeMissing_, 0, Qt::AlignLeft);

  column->addWidget(makeDecisionCard());
  relatedCard_ = makeRelatedCard();
  column->addWidget(relatedCard_);
  addModelHistory(column);
  addUserStatusGroup(column);
}

// Nests the widgets as scroll area, page, content_ and returns the column the sections are added
// to. content_ is a widget of its own so that a busy screen can disable the cards while the scroll
// area around them stays enabled and can still be scrolled.
QVBoxLayout* ReportDetailView::buildPage() {
  // The cards scroll when they are taller than the screen.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  outer->addWidget(UI::transparentScrollArea(this, page));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(24, 24, 24, 24);
  content_ = new QWidget(page);
  pageLayout->addWidget(content_);
  // Takes up the spare height, so that cards shorter than the screen stay at the top instead of
  // being spread out.
  pageLayout->addStretch();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  return column;
}

// The way back and the screen's title.
void ReportDetailView::addHeader(QVBoxLayout* column) {
  setWindowTitle(localized("admin.reports.detail.title", language_));
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* back = new UI::InlineBackButton(content_);
  back->setObjectName("reportDetailBack");
  back->setTitle(localized("back", language_));
  connect(back, &QAbstractButton::clicked, this, [this] {
    // The host removes this screen: it happens once the press has been handled.
    QMetaObject::invokeMethod(
        this, [this] { if (services_.onBack) services_.onBack(); }, Qt::QueuedConnection);
  });
  row->addWidget(back);
  auto* title = plainLabel(windowTitle());
  title->setObjectName("reportDetailScreenTitle");
  QFont titleFont = title->font();
  titleFont.setBold(true);
  // Scales the platform's own font size instead of setting a fixed one: a 10 pt font becomes 11.5
  // pt here. The model's title (1.8, so 18 pt) and the message (0.9, so 9 pt) are sized the same
  // way.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  title->setFont(titleFont);
  row->addWidget(title);
  row->addStretch();
  column->addLayout(row);
}

// The reported model: its cover (once loaded), title and the report's reason; the priority and
// the case status; the model's visibility with the way to its detail; the last action's word.
QWidget* ReportDetailView::makeSummaryCard() {
  auto* summary = new UI::Card(content_);
  summary->setObjectName("reportSummary");
  auto* summaryLayout = summary->contentLayout();
  summaryLayout->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  // The button starts without a picture. refreshSummary() puts the cover tile into its empty
  // layout once model_ is there, and uses that emptiness as the sign that no tile has been made
  // yet.
  auto* cover = new QPushButton(summary);
  cover->setObjectName("reportCover");
  cover->setFlat(true);
  cover->setFixedSize(76, 76);
  cover->setAccessibleName(localized("admin.reports.openModel", language_));
  cover->setStyleSheet("QPushButton { border: none; padding: 0px; background: transparent; }");
  auto* coverLayout = new QVBoxLayout(cover);
  coverLayout->setContentsMargins(0, 0, 0, 0);
  connect(cover, &QPushButton::clicked, this, [this] { openModel(); });
  coverButton_ = cover;
  coverButton_->hide();
  header->addWidget(cover);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  modelTitle_ = plainLabel({});
  modelTitle_->setObjectName("reportDetailTitle");
  modelTitle_->setWordWrap(true);
  QFont titleFont = modelTitle_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
  titleFont.setBold(true);
  modelTitle_->setFont(titleFont);
  titles->addWidget(modelTitle_);
  reasonTitle_ = secondary({});
  reasonTitle_->setObjectName("reportReasonTitle");
  QFont reasonFont = reasonTitle_->font();
  reasonFont.setBold(true);
  reasonTitle_->setFont(reasonFont);
  titles->addWidget(reasonTitle_);
  header->addLayout(titles, 1);
  summaryLayout->addLayout(header);

  // Only the empty row is made here. refreshSummary() casts this widget's layout back to
  // QHBoxLayout without a check, so the layout type must not change on one side alone.
  chips_ = new QWidget(summary);
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  summaryLayout->addWidget(chips_);

  visibilityRow_ = new QWidget(summary);
  auto* visibilityRow = new QHBoxLayout(visibilityRow_);
  visibilityRow->setContentsMargins(0, 0, 0, 0);
  visibility_ = plainLabel({});
  visibility_->setObjectName("reportVisibility");
  visibilityRow->addWidget(
      symbolBeside("eye", palette().color(QPalette::WindowText), 16, visibility_, 6));
  visibilityRow->addStretch();
  openModel_ = new QPushButton(localized("admin.reports.openModel", language_), visibilityRow_);
  openModel_->setObjectName("reportOpenModel");
  connect(openModel_, &QPushButton::clicked, this, [this] { openModel(); });
  visibilityRow->addWidget(openModel_);
  summaryLayout->addWidget(visibilityRow_);

  message_ = secondary({});
  message_->setObjectName("reportMessage");
  QFont footnote = message_->font();
  footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
  message_->setFont(footnote);
  summaryLayout->addWidget(message_);
  return summary;
}

// What the reporter wrote, as written; the card is left out while there is nothing.
QWidget* ReportDetailView::makeDescriptionCard() {
  auto* card = new UI::Card(content_);
  card->setObjectName("reportDescription");
  card->contentLayout()->setSpacing(10);
  card->contentLayout()->addWidget(heading(localized("admin.reports.description", language_)));
  notes_ = plainLabel({});
  notes_->setObjectName("reportNotes");
  notes_->setWordWrap(true);
  notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  card->contentLayout()->addWidget(notes_);
  descriptionCard_ = card;
  return card;
}

// Who is involved and how they stand, behind a disclosure that starts closed.
void ReportDetailView::addUserStatusGroup(QVBoxLayout* column) {
  // The toggle gets no text here: refreshUserStatus() writes it together with the arrow, so it is
  // blank until the first refresh().
  statusToggle_ = new QPushButton(content_);
  statusToggle_->setObjectName("reportStatusToggle");
  statusToggle_->setCheckable(true);
  statusToggle_->setFlat(true);
  statusToggle_->setStyleSheet(
      "QPushButton { text-align: left; padding: 4px 0px; font-weight: 600; border: none; background: transparent; }");
  column->addWidget(statusToggle_, 0, Qt::AlignLeft);
  auto* card = new UI::Card(content_);
  card->setObjectName("reportUserStatus");
  card->contentLayout()->setSpacing(10);
  statusCard_ = card;
  statusCard_->hide();
  column->addWidget(statusCard_);
  // The content is drawn on opening and cleared on closing, because refreshUserStatus() builds the
  // rows only while the toggle is checked.
  connect(statusToggle_, &QPushButton::toggled, this, [this](bool open) {
    statusCard_->setVisible(open);
    refreshUserStatus();
  });
}

// Redraws the summary and the description from the current report, state and model. It can be
// called any number of times: texts are overwritten and the chips are replaced, while the cover
// tile is made only once.
void ReportDetailView::refreshSummary() {
  const MarketplaceReportInboxItem& report = currentReport();
  const std::string status = effectiveStatus();
  // The second condition keeps a repeated refresh from stacking another tile and asking for the
  // cover again. It also means that a model_ replaced later, by a decision's answer for instance,
  // keeps the tile that was made first.
  if (model_ && coverButton_->layout()->isEmpty()) {
    const auto& user = services_.sessions.currentUser();
    QLabel* tile = coverTile(services_.loadCover, user ? user->sessionToken : std::string(), *model_, 76, 10,
                             coverButton_);
    tile->setObjectName("reportCoverImage");
    // The tile covers the whole button, so without this attribute it would take the clicks meant
    // for openModel().
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    coverButton_->layout()->addWidget(tile);
  }
  coverButton_->setVisible(model_.has_value());
  modelTitle_->setText(qs(report.modelTitle));
  reasonTitle_->setText(localized(titleKey(report.reason), language_));
  auto* chipRow = static_cast<QHBoxLayout*>(chips_->layout());
  // The chips are made anew each time because both the priority and the status can differ after a
  // read or a decision. Without the clearing, every refresh would add two more.
  clearLayout(chipRow);
  for (const Chip& c : {priorityChip(report.priority, language_), caseStatusChip(status, language_)}) {
    QLabel* shown = chip(qs(c.text), tintColor(c.tint, palette()));
    shown->setObjectName("reportChip");
    chipRow->addWidget(shown);
  }
  chipRow->addStretch();
  // A report with an empty modelID has no model whose visibility could be shown, so the whole row
  // goes, its button included.
  visibilityRow_->setVisible(!report.modelID.empty());
  visibility_->setText(qs(visibilityTitle(modelVisibility(report, model_), language_)));
  openModel_->setEnabled(model_.has_value());
  message_->setText(qs(state_.message));
  message_->setVisible(!state_.message.empty());
  notes_->setText(qs(report.notes));
  descriptionCard_->setVisible(!report.notes.empty());
  refreshUserStatus();
}

// Rebuilds the panel from nothing on each call. The heading's arrow is set before the early
// return, so a closed panel still shows the right one while its rows are not built at all.
void ReportDetailView::refreshUserStatus() {
  statusToggle_->setText(QString::fromUtf8(statusToggle_->isChecked() ? "\u25BE  " : "\u25B8  ") +
                         localized("admin.reports.statusView", language_));
  // statusCard_ is declared as a plain QWidget; the cast holds because addUserStatusGroup() stores
  // a UI::Card in it.
  auto* layout = static_cast<UI::Card*>(statusCard_)->contentLayout();
  clearLayout(layout);
  if (!statusToggle_->isChecked()) return;
  auto* title = plainLabel(localized("admin.reports.statusView", language_));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(symbolBeside("person.text.rectangle", palette().color(QPalette::WindowText), 18, title, 8));
  if (refreshingReport_) {
    auto* progress = new UI::LoadingIndicator(std::nullopt, 16);
    progress->setObjectName("reportRefreshing");
    layout->addWidget(progress, 0, Qt::AlignLeft);
  }
  if (reportRefreshError_) {
    auto* error = secondary(qs(*reportRefreshError_));
    error->setObjectName("reportRefreshError");
    layout->addWidget(error);
    auto* retry = new QPushButton(localized("retry", language_));
    retry->setObjectName("reportRefreshRetry");
    retry->setEnabled(!refreshingReport_);
    // The read is queued and not called directly: refreshReport() redraws this panel at once,
    // which clears the layout holding the very button whose click is still being handled.
    connect(retry, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(this, [this] { refreshReport(); }, Qt::QueuedConnection);
    });
    layout->addWidget(retry, 0, Qt::AlignLeft);
  }
  // The rows use effectiveStatus() as the status chip does, so the panel and the summary agree
  // while a local override is in force.
  const auto rows = userStatusRows(currentReport(), effectiveStatus(),
                                   [this](SessionTime at) { return dateTimeText(at, language_).toStdString(); }, language_);
  for (const DetailRow& row : rows) {
    auto* line = new QHBoxLayout;
    auto* label = secondary(qs(row.label));
    // The label keeps to one line, and a long value wraps instead; the value also gets the stretch
    // factor and with it the spare width.
    label->setWordWrap(false);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addStretch();
    auto* value = plainLabel(qs(row.value));
    value->setObjectName("reportStatusValue");
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont semibold = value->font();
    semibold.setWeight(QFont::DemiBold);
    value->setFont(semibold);
    line->addWidget(value, 1);
    layout->addLayout(line);
  }
  auto* open = new QPushButton(localized("admin.reports.openModel", language_));
  open->setObjectName("reportStatusOpenModel");
  open->setEnabled(model_.has_value());
  connect(open, &QPushButton::clicked, this, [this] { openModel(); });
  layout->addWidget(open, 0, Qt::AlignLeft);
}

// The model is remembered in selectedModel_ before the host is asked, so selectedModel() names it
// even if the host gave no openModel callback.
void ReportDetailView::openModel() {
  if (!model_) return;
  selectedModel_ = model_;
  if (services_.openModel) services_.openModel(*selectedModel_);
}

// Reads the report again and redraws the screen when the answer is in. refreshingReport_ allows
// one read at a time, and the old error is dropped at the start so that the panel shows the
// indicator in its place.
void ReportDetailView::refreshReport(std::function<void()> done) {
  const auto& user = services_.sessions.currentUser();
  // If no read is started, `done` runs right here, before this method returns. applyAnswer()
  // depends on this: its hold is released from `done`, and leaving the call out would keep the
  // screen busy.
  if (refreshingReport_ || !user) {
    if (done) done();
    return;
  }
  // Copied because `user` refers to the store's current session, which may be another one by the
  // time the answer comes. The callback compares this copy with the token valid then.
  const std::string token = user->sessionToken;
  refreshingReport_ = true;
  reportRefreshError_.reset();
  refreshUserStatus();
  // The screen's report never changes its id.
  services_.store.fetchReport(
      report_.id, token,
      [self = QPointer(this), token,
       done = std::move(done)](std::variant<MarketplaceReportInboxItem, std::exception_ptr> result) {
        // With the screen gone `done` is not run, so a caller must not count on it for work that
        // has to happen after the screen is closed.
        if (!self) return;
        const auto& now = self->services_.sessions.currentUser();
        // An answer for an account that left is dropped.
        if (now && now->sessionToken == token) {
          if (auto* fresh = std::get_if<MarketplaceReportInboxItem>(&result)) {
            // This has to come before the next line, which moves the contents out of `fresh`.
            applyRefreshedStatus(self->state_.localStatusOverride, *fresh);
            self->refreshedReport_ = std::move(*fresh);
          } else {
            self->reportRefreshError_ = failureText(std::get<std::exception_ptr>(result), self->language_);
          }
        }
        // Done for a dropped answer as well; otherwise the flag would stay set and block later
        // reads. It is cleared before refresh(), so the redrawn panel no longer shows the
        // indicator, and before `done`, which may then start another read.
        self->refreshingReport_ = false;
        self->refresh();
        if (done) done();
      });
}

// The decisions' buttons, and the reason a decision asks for in their place.
QWidget* ReportDetailView::makeDecisionCard() {
  auto* decisionCard = new UI::Card(content_);
  decisionCard_ = decisionCard;
  auto* cardLayout = decisionCard->contentLayout();
  cardLayout->addWidget(heading(localized("admin.reports.actions", language_)));
  panel_ = new QStackedWidget(decisionCard_);
  // The panel keeps the height of its page; the screen scrolls instead.
  panel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  cardLayout->addWidget(panel_);
  // The order fixes the page numbers that refresh() uses: 0 is the buttons, 1 is the reason page.
  panel_->addWidget(makeDecisionButtons());
  panel_->addWidget(makeReasonPage());
  return decisionCard_;
}

// A decision button whose label is a card: the symbol, the title and below it the subtitle as
// text of its own, as tall as both lines need. `title` is the label that carries the title.
QPushButton* ReportDetailView::makeActionCardButton(std::string_view symbol, const QString& subtitle,
                                                    QLabel*& title, QWidget* parent) {
  // The button has no text of its own, as its labels do the showing. The callers therefore set the
  // accessible name themselves whenever they set the title.
  auto* button = new QPushButton(parent);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  auto* icon = new QLabel(button);
  icon->setFixedWidth(24);
  icon->setPixmap(symbolIcon(symbol, palette().color(QPalette::ButtonText), 20).pixmap(20, 20));
  // The icon and both labels let the mouse through, so a press anywhere on the card reaches the
  // button.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title = plainLabel({}, button);
  title->setObjectName("reportActionTitle");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setWordWrap(true);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(title);
  auto* sub = plainLabel(subtitle, button);
  sub->setObjectName("reportActionSubtitle");
  sub->setWordWrap(true);
  sub->setForegroundRole(QPalette::PlaceholderText);
  QFont caption = sub->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.9);
  sub->setFont(caption);
  sub->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  button->setAccessibleDescription(subtitle);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  return button;
}

QWidget* ReportDetailView::makeDecisionButtons() {
  auto* buttons = new QWidget(panel_);
  auto* buttonsLayout = new QVBoxLayout(buttons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  buttonsLayout->setSpacing(10);
  // The title stays empty here because it depends on the model's visibility; refresh() fills
  // firstTitle_ and the accessible name.
  first_ = makeActionCardButton("checkmark.seal",
                                localized("admin.reports.action.noViolation.subtitle", language_),
                                firstTitle_, buttons);
  first_->setObjectName("reportFirstDecision");
  first_->setDefault(true);
  connect(first_, &QPushButton::clicked, this, [this] { chooseFirstDecision(); });
  buttonsLayout->addWidget(first_);
  // A tile as its neighbours are: symbol, title and what the hold does.
  QLabel* holdTitle = nullptr;
  hide_ = makeActionCardButton("eye.slash.fill", localized("admin.reports.hold.subtitle", language_), holdTitle,
                               buttons);
  holdTitle->setText(localized("admin.reports.hold", language_));
  hide_->setAccessibleName(holdTitle->text());
  hide_->setObjectName("reportHold");
  connect(hide_, &QPushButton::clicked, this, [this] { openReasonPanel(ReportDecision::hold); });
  buttonsLayout->addWidget(hide_);
  QLabel* removeTitle = nullptr;
  auto* remove = makeActionCardButton(
      "trash", localized("admin.reports.action.violation.subtitle", language_), removeTitle, buttons);
  removeTitle->setText(localized("admin.reports.remove", language_));
  remove->setAccessibleName(removeTitle->text());
  remove->setObjectName("reportRemove");
  connect(remove, &QPushButton::clicked, this, [this] { openReasonPanel(ReportDecision::remove); });
  buttonsLayout->addWidget(remove);

  // Abuse of reporting is decided rarely: its decision waits behind a disclosure that starts
  // closed.
  abuseToggle_ = new QPushButton(buttons);
  abuseToggle_->setObjectName("reportAbuseToggle");
  abuseToggle_->setCheckable(true);
  abuseToggle_->setFlat(true);
  abuseToggle_->setStyleSheet(
      "QPushButton { text-align: left; padding: 4px 0px; font-weight: 600; border: none; background: transparent; }");
  buttonsLayout->addWidget(abuseToggle_, 0, Qt::AlignLeft);
  abuseGroup_ = new QWidget(buttons);
  abuseGroup_->setObjectName("reportAbuseGroup");
  auto* abuseLayout = new QVBoxLayout(abuseGroup_);
  abuseLayout->setContentsMargins(0, 0, 0, 0);
  abuseLayout->setSpacing(8);
  abuseLayout->addWidget(secondary(localized("admin.reports.autoPenaltyHint", language_)));
  auto* abusive = new QPushButton(localized("admin.reports.action.abusive", language_), abuseGroup_);
  abusive->setObjectName("reportAbusive");
  connect(abusive, &QPushButton::clicked, this,
          [this] { openReasonPanel(ReportDecision::rejectAbusive); });
  abuseLayout->addWidget(abusive, 0, Qt::AlignLeft);
  abuseGroup_->hide();
  buttonsLayout->addWidget(abuseGroup_);
  // One function serves both the first look and the toggle, so the arrow and the group's
  // visibility change together. restoreOpenParts() gets here too, since setChecked() emits toggled
  // when the value changes.
  const auto showAbuse = [this](bool open) {
    abuseToggle_->setText(QString::fromUtf8(open ? "\u25BE  " : "\u25B8  ") +
                          localized("admin.reports.reportAbuse", language_));
    abuseGroup_->setVisible(open);
  };
  showAbuse(false);
  connect(abuseToggle_, &QPushButton::toggled, this, showAbuse);
  return buttons;
}

QWidget* ReportDetailView::makeReasonPage() {
  auto* reasonPage = new QWidget(panel_);
  auto* reasonLayout = new QVBoxLayout(reasonPage);
  reasonLayout->setContentsMargins(0, 0, 0, 0);
  reasonPrompt_ = plainLabel({});
  reasonPrompt_->setWordWrap(true);
  reasonLayout->addWidget(reasonPrompt_);
  reason_ = new QPlainTextEdit(reasonPage);
  // Tab moves on to the next field; no tab character reaches the text.
  reason_->setTabChangesFocus(true);
  reason_->setObjectName("reportReason");
  reason_->setPlaceholderText(localized("moderation.reason.input", language_));
  // Room for five lines and a margin: with a line spacing of 16 the field is 5 * 16 + 12 = 92
  // pixels high.
  reason_->setFixedHeight(reason_->fontMetrics().lineSpacing() * 5 + 12);
  // Copies each edit into state_.moderationReason, the text that perform() later sends as the
  // note. The confirm button is judged only while a decision is chosen: the rule depends on the
  // decision, and the button itself is created further down.
  connect(reason_, &QPlainTextEdit::textChanged, this, [this] {
    state_.moderationReason = reason_->toPlainText().toStdString();
    if (state_.reasonAction)
      reasonConfirm_->setEnabled(
          isModerationReasonValid(serverAction(*state_.reasonAction), state_.moderationReason));
  });
  reasonLayout->addWidget(reason_);
  auto* reasonButtons = new QHBoxLayout;
  auto* cancel = new QPushButton(localized("cancel", language_), reasonPage);
  cancel->setObjectName("reportReasonCancel");
  // The decision is reset first, so the textChanged that clear() sets off only empties the stored
  // reason. refresh() then finds no decision and goes back to the buttons.
  connect(cancel, &QPushButton::clicked, this, [this] {
    state_.reasonAction.reset();
    reason_->clear();
    refresh();
  });
  reasonButtons->addWidget(cancel);
  reasonButtons->addStretch();
  reasonConfirm_ = new QPushButton(reasonPage);
  reasonConfirm_->setObjectName("reportReasonConfirm");
  connect(reasonConfirm_, &QPushButton::clicked, this, [this] {
    if (state_.reasonAction) submit(*state_.reasonAction);
  });
  reasonButtons->addWidget(reasonConfirm_);
  reasonLayout->addLayout(reasonButtons);
  return reasonPage;
}

// The history is loaded from its first page while the screen is still being built, separately from
// the queued load of the model and the related reports.
void ReportDetailView::addModelHistory(QVBoxLayout* column) {
  auto* card = new UI::Card(content_);
  history_ = new ReportModelHistory(services_.store, services_.sessions, language_, currentReport(), card);
  card->contentLayout()->addWidget(history_);
  column->addWidget(card);
  history_->loadHistory(std::nullopt);
}

// Brings the widgets in line with the current state and can be repeated freely. Callers change
// state_, model_ or the report first and call this afterwards; it asks the server for no decision.
void ReportDetailView::refresh() {
  const std::string status = effectiveStatus();
  const std::string visibility = modelVisibility(currentReport(), model_);
  refreshSummary();
  // Decisions are offered on open cases of a model only.
  decisionCard_->setVisible(status == "open" && !currentReport().modelID.empty());
  // The counterpart of the line above: an open report shows the decision card if it has a modelID
  // and this button if it has none. With any other status neither is shown.
  closeMissing_->setVisible(status == "open" && currentReport().modelID.empty());
  firstTitle_->setText(localized(releaseTitleKey(currentReport(), model_), language_));
  first_->setAccessibleName(firstTitle_->text());
  // Holding is offered for a public model only; for other visibilities the tile disappears and the
  // rest move up.
  hide_->setVisible(visibility == "public");
  if (state_.reasonAction) {
    const ReportDecision decision = *state_.reasonAction;
    reasonPrompt_->setText(localized(confirmationKey(decision), language_));
    // Only the button's title is used from the result, so the title key, the count and the note
    // are passed empty.
    reasonConfirm_->setText(qs(decisionTexts(decision, {}, 0, {}, language_).buttonTitle));
    reasonConfirm_->setEnabled(
        isModerationReasonValid(serverAction(decision), state_.moderationReason));
    // The field is written only if its text differs. setPlainText() puts the cursor back to the
    // start and drops the undo history, which would disturb someone typing whenever an unrelated
    // refresh runs.
    if (reason_->toPlainText().toStdString() != state_.moderationReason)
      reason_->setPlainText(qs(state_.moderationReason));
    panel_->setCurrentIndex(1);
  } else {
    panel_->setCurrentIndex(0);
  }
  refreshSections();
}

// What the first button does follows the same visibility that its title is chosen by. A public
// model is dismissed at once with "dismiss_public" and without a dialog; for other visibilities
// the release is confirmed first.
void ReportDetailView::chooseFirstDecision() {
  if (modelVisibility(currentReport(), model_) == "public") {
    perform("dismiss_public", std::nullopt);
  } else if (confirmDecision(ReportDecision::release)) {
    submit(ReportDecision::release);
  }
}

// Asks about a single report, hence the count of 1, and hands over the typed reason for the
// dialog's text. The reason panel's decisions go to submit() without passing through here, since
// their own confirm button has been pressed.
bool ReportDetailView::confirmDecision(ReportDecision decision) {
  const DecisionTexts texts = decisionTexts(decision, releaseTitleKey(currentReport(), model_), 1,
                                            state_.moderationReason, language_);
  return services_.confirm(localized("admin.reports.confirm.title", language_),
                           qs(texts.confirmation), qs(texts.buttonTitle),
                           confirmsDestructively(decision));
}

// The null checks let this be called even if the toggles have not been made; they then count as
// closed.
ReportDetailView::OpenParts ReportDetailView::openParts() const {
  return {state_.reasonAction, statusToggle_ != nullptr && statusToggle_->isChecked(),
          abuseToggle_ != nullptr && abuseToggle_->isChecked()};
}

// Setting the toggles runs the same handlers as a click would. The reason panel comes last because
// opening it refreshes the screen and takes the focus.
void ReportDetailView::restoreOpenParts(const OpenParts& parts) {
  if (statusToggle_ != nullptr) statusToggle_->setChecked(parts.userStatus);
  if (abuseToggle_ != nullptr) abuseToggle_->setChecked(parts.abuse);
  if (parts.reasonAction) openReasonPanel(*parts.reasonAction);
}

// The decision is stored before refresh(), which picks the page by it; the focus follows once the
// reason page is the current one.
void ReportDetailView::openReasonPanel(ReportDecision decision) {
  state_.reasonAction = decision;
  refresh();
  reason_->setFocus();
}

// Sends without asking again, so any confirmation has to happen before the call. Only a removal
// carries a removal reason, derived from what the report was made for; other decisions pass none.
void ReportDetailView::submit(ReportDecision decision) {
  std::optional<MarketplaceRemovalReason> removal;
  if (decision == ReportDecision::remove) removal = removalReason(currentReport().reason);
  perform(std::string(serverAction(decision)), removal);
}

// Checks whether the decision may start, takes a busy hold and sends it to the store. Without
// `reportIDs` it concerns the current report alone, with them the whole batch. The typed reason
// goes along as the note in both cases.
void ReportDetailView::perform(const std::string& action,
                               std::optional<MarketplaceRemovalReason> removal,
                               std::optional<std::vector<std::string>> reportIDs) {
  const auto& user = services_.sessions.currentUser();
  // A missing reason is told on the screen, while an ignored decision leaves no trace. The
  // session's token is read only after this switch has let the decision proceed.
  switch (decisionStart(action, state_.moderationReason, user.has_value(), busy_.isBusy(),
                        effectiveStatus())) {
    case DecisionStart::reasonRequired:
      state_.message = localized("moderation.reason.required", language_).toStdString();
      refresh();
      return;
    case DecisionStart::ignored:
      return;
    case DecisionStart::proceed:
      break;
  }
  // Shared with the callback, so the screen stays busy until the answer is there; applyAnswer()
  // then takes the hold over.
  auto hold = std::make_shared<BusyCount::Hold>(busy_.hold());
  MarketplaceStore::ModerationDecision decision;
  decision.action = action;
  decision.reason = removal;
  decision.note = state_.moderationReason;
  if (reportIDs)
    decision.reportIDs = std::move(reportIDs);
  else
    decision.reportID = currentReport().id;
  // Counted before `decision` is moved into the call below. Three ids give 3, and a decision on
  // the current report gives 1.
  const std::size_t batchCount = decision.reportIDs ? decision.reportIDs->size() : 1;
  services_.store.moderate(
      currentReport().modelID, std::move(decision), user->sessionToken,
      [self = QPointer(this), hold, action, batchCount,
       orphaned = toldWithoutTheScreen(services_, action, batchCount, language_)](
          std::variant<MarketplaceModel, std::exception_ptr> result) {
        // The decision holds on the server even though its screen is closed, so a success is still
        // told to the host; a failure has no screen left to be shown on and is dropped.
        if (!self) {
          if (std::holds_alternative<MarketplaceModel>(result)) orphaned();
          return;
        }
        auto* model = std::get_if<MarketplaceModel>(&result);
        // Stored before applyAnswer(), whose refresh() then already shows the visibility the
        // server answered with.
        if (model) self->model_ = *model;
        self->applyAnswer(action, model ? nullptr : std::get<std::exception_ptr>(result), *hold,
                          batchCount);
      });
  refresh();
}

// Unlike perform(), this returns without a message if the decision may not start. The check stands
// before the `||`, so the dialog is opened only for a decision that can proceed.
void ReportDetailView::closeMissing() {
  const auto& user = services_.sessions.currentUser();
  if (decisionStart("close_missing", state_.moderationReason, user.has_value(), busy_.isBusy(),
                    effectiveStatus()) != DecisionStart::proceed ||
      !confirmDecision(ReportDecision::closeMissing)) {
    return;
  }
  auto hold = std::make_shared<BusyCount::Hold>(busy_.hold());
  services_.store.closeMissingReport(
      currentReport().id, user->sessionToken,
      [self = QPointer(this), hold, orphaned = toldWithoutTheScreen(services_, "close_missing", 1, language_)](
          std::variant<bool, std::exception_ptr> result) {
        // Only an exception counts as a failure; the bool's value is not looked at.
        const auto* failure = std::get_if<std::exception_ptr>(&result);
        if (!self) {
          if (!failure) orphaned();
          return;
        }
        self->applyAnswer("close_missing", failure ? *failure : nullptr, *hold);
      });
}

void ReportDetailView::applyAnswer(const std::string& action, std::exception_ptr failure,
                                   BusyCount::Hold& hold, std::size_t batchCount) {
  // The screen stays busy until what follows the decision is in.
  auto held = std::make_shared<BusyCount::Hold>(std::move(hold));
  const QPointer self(this);
  if (failure) {
    // A failure keeps the reason panel and its text for another try; the screen then shows what
    // the server holds now.
    applyDecisionFailure(state_, failureText(failure, language_));
    refresh();
    refreshReport([self, held] {
      if (!self) return;
      // Without a modelID there is no model, related list or history to load, so the screen is
      // free as soon as the report has been read.
      if (self->currentReport().modelID.empty()) {
        held->release();
        return;
      }
      self->loadReviewData([held] { held->release(); });
    });
    return;
  }
  applyDecisionSuccess(state_, action, effectiveStatus(), language_, batchCount);
  // Clearing the field runs its textChanged handler, which empties state_.moderationReason too. A
  // later decision on a screen that stays open, as after a hold, thus does not send the old note
  // again.
  reason_->clear();
  refresh();
  if (services_.didChange) services_.didChange();
  // A host that deletes the screen inside didChange leaves `self` null; the members used below
  // would then be gone.
  if (!self) return;
  if (action == "hold_model") {
    // A hidden model's case stays open on this screen: the report and its events are read again,
    // and the screen stays busy until the history's first page is in.
    refreshReport([self, held] {
      if (!self) return;
      self->history_->loadHistory(std::nullopt, [held] { held->release(); });
    });
    return;
  }
  // Released while the screen still exists: busy_ belongs to it, and onBack lets the host remove
  // it.
  held->release();
  // The screen closes: the host says what was decided.
  if (services_.onDecided) services_.onDecided(state_.message);
  if (services_.onBack) services_.onBack();
}

}  // namespace Tessaria
