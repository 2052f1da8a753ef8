/*
 * Shows the queue of held uploads and the review of a single one, both drawn from their own
 * fields. In the queue, the first show, a reload or a request for more leads through start and
 * loadPage to the store; the reply is folded into state_ and rebuild draws the rows and footer
 * afresh. A generation number ties each reply to the load that asked for it. In the review,
 * refresh follows the note and the last message, and decide checks, confirms and sends. Replies
 * reach either view through a QPointer, since it may be gone by then.
 */
#include "marketplace/views/admin/upload_review_view.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/origin_check_panel.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/drafts.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using namespace AdminViewParts;
using namespace UploadReview;

// Scales the label's own font, so 10 points become 11.5 and the heading follows the user's font
// size.
QLabel* headline(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.15);
  label->setFont(font);
  return label;
}

// A symbol followed by its title, as the sections head themselves.
QHBoxLayout* titledSymbol(std::string_view symbol, const QString& title, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* icon = new QLabel(parent);
  const auto& colors = UI::uiColors(UI::isDarkPalette(parent->palette()));
  icon->setPixmap(UI::symbolIcon(symbol, colors.text, 20).pixmap(20, 20));
  row->addWidget(icon);
  row->addWidget(headline(title, parent));
  row->addStretch();
  return row;
}

// The look of the moderation cards: a faint fill and outline in the text colour.
QString moderationCardStyle(const QString& selector, const QPalette& palette) {
  QColor fill = palette.color(QPalette::WindowText);
  QColor line = fill;
  fill.setAlphaF(0.045F);
  line.setAlphaF(0.075F);
  return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 14px;"
                        " padding: 0px; text-align: left; }")
      .arg(selector, fill.name(QColor::HexArgb), line.name(QColor::HexArgb));
}

// Reads the session at the moment of the call and gives an empty string when nobody is signed in.
// The covers use it, while the queue's requests use the token the queue was built with.
std::string token(const UploadReviewServices& services) {
  const auto& user = services.sessions.currentUser();
  return user ? user->sessionToken : std::string();
}

}  // namespace

// --- The review of one upload.

UploadReviewDetailView::UploadReviewDetailView(UploadReviewServices services,
                                               MarketplaceModel model,
                                               std::function<void(const MarketplaceModel&)> decided,
                                               std::function<void()> back, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      model_(std::move(model)),
      decided_(std::move(decided)),
      back_(std::move(back)),
      language_(services_.languageCode()) {
  // The fallback is filled in once here, so decide can call confirm without checking whether the
  // caller supplied one.
  if (!services_.confirm) {
    services_.confirm = [this](const QString& title, const QString& message, const QString& confirm,
                               bool destructive) {
      return askWithMessageBox(this, title, message, confirm, destructive);
    };
  }
  setObjectName("uploadReviewDetail");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  content_ = new QWidget(this);
  outer->addWidget(content_);
  outer->addStretch();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // The back button, the note and both decisions sit inside content_, so all of them are disabled
  // together while a decision is on its way.
  busy_.onChange = [this](bool busy) { content_->setEnabled(!busy); };

  auto* backButton = new UI::InlineBackButton(content_);
  backButton->setObjectName("uploadReviewBack");
  backButton->setTitle(localized("back", language_));
  connect(backButton, &QAbstractButton::clicked, this, [this] {
    // Queued so that the click is finished before back_ runs, as that may take this view and its
    // button away.
    QMetaObject::invokeMethod(
        this, [this] { if (back_) back_(); }, Qt::QueuedConnection);
  });
  column->addWidget(backButton, 0, Qt::AlignLeft);
  column->addLayout(titledSymbol("shield.lefthalf.filled",
                                 localized("admin.upload.reviewTitle", language_), content_));

  column->addWidget(makeSummaryCard());
  column->addWidget(makeDecisionCard());
  // The note typed for the upload before the review went comes back with it.
  if (note_ != nullptr) UI::keepFields(kept_, "upload-review", model_.id, {{"note", note_}});
  // Must follow makeDecisionCard, which creates the message label that refresh writes to. It also
  // gives the two buttons their first state.
  refresh();
}

// The upload: its cover, title, owner and why it is held, the origin searches and the way to
// the model's full detail.
QWidget* UploadReviewDetailView::makeSummaryCard() {
  auto* card = new UI::Card(content_);
  auto* cardLayout = card->contentLayout();
  cardLayout->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  QLabel* cover = coverTile(services_.loadCover, token(services_), model_, 76, 8, card);
  cover->setObjectName("uploadReviewCover");
  header->addWidget(cover);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = plainLabel(qs(model_.title), card);
  title->setObjectName("uploadReviewTitle");
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setWordWrap(true);
  texts->addWidget(title);
  if (model_.ownerDisplayName) {
    auto* owner = plainLabel(qs(*model_.ownerDisplayName), card);
    owner->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(owner);
  }
  if (model_.uploadReviewReason) {
    auto* reason = plainLabel(
        qs(MarketplaceAdmin::reasonTitle(*model_.uploadReviewReason, language_)), card);
    reason->setObjectName("uploadReviewReason");
    texts->addWidget(reason);
  }
  header->addLayout(texts, 1);
  cardLayout->addLayout(header);
  // The panel appears only when an origin can be worked out from the model; otherwise the card
  // goes without it.
  if (const auto origin = OriginCheck::uploadReviewOrigin(model_))
    cardLayout->addWidget(new OriginCheckPanel(*origin, language_, services_.openURL, card));
  if (services_.openModel) {
    auto* open = new QPushButton(localized("admin.reports.openModel", language_), card);
    open->setObjectName("uploadReviewOpenModel");
    connect(open, &QPushButton::clicked, this, [this] { services_.openModel(model_.id); });
    cardLayout->addWidget(open, 0, Qt::AlignLeft);
  }
  return card;
}

// The note and the two decisions, or the word that a reported upload is decided in the inbox;
// and what the last decision said.
QWidget* UploadReviewDetailView::makeDecisionCard() {
  auto* decisions = new UI::Card(content_);
  auto* decisionLayout = decisions->contentLayout();
  decisionLayout->setSpacing(10);
  // In this case note_, release_ and remove_ stay null. refresh and decide both test note_ for
  // that reason, and a decision cannot be sent from this view.
  if (model_.reportCount > 0) {
    // A reported upload is decided with its reports, in the report inbox.
    auto* note = plainLabel(localized("admin.upload.openReports", language_), decisions);
    note->setObjectName("uploadReviewOpenReports");
    note->setWordWrap(true);
    decisionLayout->addWidget(note);
  } else {
    note_ = new QPlainTextEdit(decisions);
    // Tab moves on to the next field; no tab character reaches the text.
    note_->setTabChangesFocus(true);
    note_->setObjectName("uploadReviewNote");
    note_->setPlaceholderText(localized("admin.upload.removalNote", language_));
    // Room for three lines and 14 pixels around them: a line spacing of 16 gives 3 * 16 + 14 = 62.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 3 + 14);
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    decisionLayout->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    release_ = new QPushButton(localized("admin.upload.release", language_), decisions);
    release_->setObjectName("uploadReviewRelease");
    connect(release_, &QPushButton::clicked, this, [this] { decide("release"); });
    buttons->addWidget(release_);
    remove_ = new QPushButton(localized("market.moderation.remove", language_), decisions);
    remove_->setObjectName("uploadReviewRemove");
    connect(remove_, &QPushButton::clicked, this, [this] { decide("remove"); });
    buttons->addWidget(remove_);
    buttons->addStretch();
    decisionLayout->addLayout(buttons);
  }
  // Made in both cases, because refresh sets this label whether or not there is a note field.
  messageLabel_ = plainLabel({}, decisions);
  messageLabel_->setObjectName("uploadReviewMessage");
  messageLabel_->setWordWrap(true);
  decisionLayout->addWidget(messageLabel_);
  return decisions;
}

// Brings the buttons and the message in line with the current fields. With an empty note the
// approval is enabled and the removal is not; typing a reason enables it through textChanged.
void UploadReviewDetailView::refresh() {
  if (note_) {
    const std::string note = note_->toPlainText().toStdString();
    release_->setEnabled(mayDecide("release", note));
    remove_->setEnabled(mayDecide("remove", note));
  }
  messageLabel_->setText(message_ ? qs(*message_) : QString());
  messageLabel_->setVisible(message_.has_value());
}

// Runs the checks, asks for confirmation and only then marks the view busy and sends. Declining
// the question leaves the note and the earlier message as they were.
void UploadReviewDetailView::decide(const std::string& action) {
  const auto& user = services_.sessions.currentUser();
  // Nothing is sent without a note field, during another decision or with nobody signed in; these
  // cases return without a message.
  if (!note_ || busy_.isBusy() || !user) return;
  const std::string note = note_->toPlainText().toStdString();
  // The buttons already follow mayDecide, but this method is public and can be called without
  // them.
  if (!mayDecide(action, note)) {
    message_ = localized("moderation.reason.required", language_).toStdString();
    refresh();
    return;
  }
  const auto texts = decisionTexts(action, note, language_);
  if (!services_.confirm(qs(texts.title), qs(texts.confirmation), qs(texts.confirmButton),
                         texts.destructive))
    return;
  // Held through a shared pointer, so copies of the reply callback refer to one and the same hold.
  // It lasts until the reply releases it.
  auto hold = std::make_shared<MarketplaceAdmin::BusyCount::Hold>(busy_.hold());
  MarketplaceStore::ModerationDecision decision;
  decision.action = action;
  // A removal has this one fixed reason; what the administrator typed travels in the note. An
  // approval leaves the reason as it was.
  if (action == "remove") decision.reason = MarketplaceRemovalReason::policyViolation;
  decision.note = note;
  // Clears the message of an earlier try, so that it does not stand beside the new request.
  message_.reset();
  refresh();
  services_.store.moderate(
      model_.id, std::move(decision), user->sessionToken,
      [self = QPointer(this), hold](std::variant<MarketplaceModel, std::exception_ptr> result) {
        // The view may have been closed while the request ran; the reply then changes nothing
        // here.
        if (!self) return;
        // Released before the outcome is looked at, so the controls work again after a failure as
        // well.
        hold->release();
        if (auto* model = std::get_if<MarketplaceModel>(&result)) {
          self->model_ = *model;
          // Clearing fires textChanged and so refresh, while the view is still there. decided_
          // comes last, because it may close this view, and nothing of it is touched afterwards.
          self->note_->clear();
          if (self->decided_) self->decided_(*model);
          return;
        }
        // A failure keeps the note for another try.
        self->message_ =
            MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), self->language_);
        self->refresh();
      });
}

// --- The queue.

UploadReviewQueueView::UploadReviewQueueView(UploadReviewServices services, std::string token,
                                             std::string query, OpenUpload openUpload,
                                             QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      token_(std::move(token)),
      query_(std::move(query)),
      openUpload_(std::move(openUpload)),
      language_(services_.languageCode()) {
  setObjectName("uploadReviewQueue");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  // As tall as its rows, at the top of whatever room it is given.
  outer->addWidget(content_, 0, Qt::AlignTop);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = titledSymbol("cube.transparent", localized("admin.upload.queue", language_),
                              content_);
  refresh_ = new QPushButton(content_);
  refresh_->setObjectName("uploadReviewRefresh");
  refresh_->setFlat(true);
  refresh_->setIcon(UI::symbolIcon("arrow.clockwise", palette().color(QPalette::ButtonText), 18));
  refresh_->setToolTip(localized("refresh", language_));
  refresh_->setAccessibleName(localized("refresh", language_));
  connect(refresh_, &QPushButton::clicked, this, [this] { reload(); });
  UI::addButtonCommand(this, UI::CommandKeys::refresh(), refresh_);
  header->addWidget(refresh_);
  column->addLayout(header);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(10);
  column->addLayout(rows_);

  settle_ = new QTimer(this);
  // One timer serves all loads; start connects it anew for the load that is to wait.
  settle_->setSingleShot(true);
  settle_->setInterval(searchSettleMilliseconds);
  // loading_ starts out true, so the indicator is there before the first request, which waits for
  // the first show.
  rebuild();
}

bool UploadReviewQueueView::isAuthorized() const {
  return UploadReview::isAuthorized(services_.sessions.currentUser(), token_);
}

// Only the first show starts a load. Later ones just redraw, which picks up a change of session
// made while the view was hidden.
void UploadReviewQueueView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!started_) {
    started_ = true;
    start();
  }
  rebuild();
}

// Empties the list and goes back to offset 0. The new generation makes replies still under way
// count for nothing. loading_ is set here already because start may only arm the timer, and its
// redraw would otherwise offer more pages for the fresh state.
void UploadReviewQueueView::reload() {
  state_ = {};
  loading_ = true;
  ++generation_;
  start();
}

// Keeps the rows and goes on from the current offset. A failed page did not move the offset, so
// the same call serves as the retry.
void UploadReviewQueueView::requestMore() {
  ++generation_;
  start();
}

// Begins a load for the current generation, either at once or after the settling time. Callers
// raise the generation first, so that the earlier load is cut off.
void UploadReviewQueueView::start() {
  const std::uint64_t generation = generation_;
  settle_->stop();
  // Without this each start would add another connection to the timer and one timeout would call
  // them all.
  settle_->disconnect(this);
  // Only the first page of a search waits; with the offset at 40, say, the next one is fetched
  // straight away.
  if (!query_.empty() && state_.offset == 0) {
    // Typing rebuilds the section: only a text that stays for a moment reaches the server.
    connect(settle_, &QTimer::timeout, this, [this, generation] {
      // The load may have been replaced since the timer was armed.
      if (generation == generation_) loadPage(generation, maxPagesPerLoad);
    });
    settle_->start();
    rebuild();
    return;
  }
  loadPage(generation, maxPagesPerLoad);
}

// Sends one request and lets its reply either finish the load or call this again. pagesLeft
// includes the page being asked for: a load starts with 10, and at 1 the chain stops even if
// nothing was kept. The reply applies its page before looking at pagesLeft, so that the last page
// counts too.
void UploadReviewQueueView::loadPage(std::uint64_t generation, int pagesLeft) {
  if (!isAuthorized() || !state_.hasMore) {
    rebuild();
    return;
  }
  // An earlier failure is dropped before the redraw, so the footer turns from the error to the
  // indicator.
  error_.reset();
  loading_ = true;
  rebuild();
  ++requestsSent_;
  services_.store.uploadReviewPage(
      query_, state_.offset, queuePageSize, token_,
      [self = QPointer(this), generation,
       pagesLeft](std::variant<MarketplaceHTTPClient::ModelsPage, std::exception_ptr> result) {
        // A reply for a load that was replaced changes nothing.
        if (!self || self->generation_ != generation) return;
        if (auto* page = std::get_if<MarketplaceHTTPClient::ModelsPage>(&result)) {
          // The session can change while the request runs. The page is then left unapplied, and
          // rebuild hides the content.
          if (!self->isAuthorized()) {
            self->loading_ = false;
            self->rebuild();
            return;
          }
          // Pages that hold nothing pending are followed at once, a bounded number per load.
          if (applyQueuePage(self->state_, *page) && pagesLeft > 1) {
            // The generation is passed on unchanged, so a reload also breaks off a chain in
            // progress. loading_ stays true between the pages.
            self->loadPage(generation, pagesLeft - 1);
            return;
          }
        } else {
          // state_ is untouched by a failure: the rows already listed remain and the offset still
          // points at the failed page.
          self->error_ = MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result),
                                                       self->language_);
        }
        self->loading_ = false;
        self->rebuild();
      });
}

// The row is made without a parent; adding it to rows_ gives it one.
QWidget* UploadReviewQueueView::makeRow(const MarketplaceModel& model) {
  auto* row = new QPushButton;
  row->setObjectName("uploadReviewRow");
  row->setProperty("modelID", qs(model.id));
  row->setCursor(Qt::PointingHandCursor);
  // The selector names the row itself, so the border and fill are not meant for the labels inside,
  // which set their own plain style below.
  row->setStyleSheet(moderationCardStyle(QStringLiteral("QPushButton#uploadReviewRow"), palette()));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(12);
  QLabel* cover = coverTile(services_.loadCover, token(services_), model, 56, 8, row);
  cover->setObjectName("uploadReviewCover");
  layout->addWidget(cover);
  auto* title = plainLabel(qs(model.title), row);
  title->setObjectName("uploadReviewRowTitle");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  layout->addWidget(title, 1);
  auto* chevron = new QLabel(row);
  chevron->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  chevron->setPixmap(
      UI::symbolIcon("chevron.right", palette().color(QPalette::PlaceholderText), 16).pixmap(16, 16));
  layout->addWidget(chevron);
  // The cover of 56 and the margins of 14 above and below make 84. A button takes its size hint
  // from its own text and icon, not from a layout placed in it, so the height is set by hand.
  row->setMinimumHeight(56 + 28);
  // The model is captured by value, because a rebuild can delete this row and a reload can empty
  // the list before the queued call runs.
  connect(row, &QPushButton::clicked, this, [this, model] {
    // The review replaces the screen: it opens once the press has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, model] {
          // Checked again here, as the session may have changed since the row was drawn.
          if (!openUpload_ || !isAuthorized()) return;
          // The review can outlast this queue, hence the guarded pointer. Loading from the start
          // drops an upload that has just been decided.
          openUpload_(model, [self = QPointer(this)] {
            if (self) self->reload();
          });
        },
        Qt::QueuedConnection);
  });
  return row;
}

// Throws away the rows and the footer and draws them again from state_, loading_ and error_.
// Whoever changes those fields calls this afterwards.
void UploadReviewQueueView::rebuild() {
  // takeAt hands the item over but deleting it does not delete its widget, so both are deleted.
  // This happens at once, which is why the buttons in these rows queue their work.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Comes after the old rows are gone, so none of them is left behind when the queue is hidden.
  content_->setVisible(isAuthorized());
  if (!isAuthorized()) return;
  refresh_->setEnabled(!loading_);
  for (const auto& model : state_.models) rows_->addWidget(makeRow(model));
  switch (queueFooter(state_, loading_, error_.has_value())) {
    case QueueFooter::loading: {
      auto* indicator = new UI::LoadingIndicator(std::nullopt, 16);
      indicator->setObjectName("uploadReviewLoading");
      rows_->addWidget(indicator, 0, Qt::AlignLeft);
      break;
    }
    case QueueFooter::error: {
      // error_ has a value here, since this footer is chosen only when the failure flag passed
      // above was true.
      auto* text = plainLabel(qs(*error_));
      text->setObjectName("uploadReviewError");
      text->setWordWrap(true);
      text->setForegroundRole(QPalette::PlaceholderText);
      rows_->addWidget(text);
      auto* retry = new QPushButton(localized("retry", language_));
      retry->setObjectName("uploadReviewRetry");
      connect(retry, &QPushButton::clicked, this, [this] {
        // requestMore leads to a rebuild that deletes this very button, so it has to wait until
        // the click has been handled.
        QMetaObject::invokeMethod(this, [this] { requestMore(); }, Qt::QueuedConnection);
      });
      rows_->addWidget(retry, 0, Qt::AlignLeft);
      break;
    }
    // Can appear below an empty list: after ten full pages of 40 with nothing pending, 400 items
    // are consumed and the administrator chooses whether to go on.
    case QueueFooter::loadMore: {
      auto* more = new QPushButton(localized("admin.history.loadMore", language_));
      more->setObjectName("uploadReviewLoadMore");
      connect(more, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { requestMore(); }, Qt::QueuedConnection);
      });
      rows_->addWidget(more, 0, Qt::AlignLeft);
      break;
    }
    // Reached only once the server has no more pages, so the text speaks for the whole queue and
    // not just for the pages seen so far.
    case QueueFooter::empty: {
      auto* empty = plainLabel(localized("admin.upload.queueEmpty", language_));
      empty->setObjectName("uploadReviewEmpty");
      empty->setForegroundRole(QPalette::PlaceholderText);
      rows_->addWidget(empty);
      break;
    }
    case QueueFooter::none:
      break;
  }
}

}  // namespace Tessaria
