// The report detail's review load, its licence check and the other open reports of the model.
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/origin_check.hpp"
#include "marketplace/views/admin/origin_check_panel.hpp"
#include "marketplace/views/admin/related_reports.hpp"
#include "marketplace/views/admin/report_model_history.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "platform/ui/card.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

// A label and its value on one line: the label in the secondary colour, the value semibold at
// the trailing edge.
QHBoxLayout* detailRow(const QString& label, const QString& value, const char* valueName) {
  // The label and the value have no parent yet; they get one when the row joins a card's layout.
  auto* row = new QHBoxLayout;
  auto* name = plainLabel(label);
  name->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(name, 0, Qt::AlignTop);
  row->addStretch();
  auto* text = plainLabel(value);
  text->setObjectName(valueName);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignRight | Qt::AlignTop);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont semibold = text->font();
  semibold.setWeight(QFont::DemiBold);
  text->setFont(semibold);
  // The value has the only stretch factor, so a long one gets the spare width before it wraps.
  row->addWidget(text, 1);
  return row;
}

}  // namespace

// Runs the loads one after another: the model, the first page of related reports, then the
// history. A failed model or related load still continues the chain, because each step reports its
// end and not its success.
void ReportDetailView::loadReviewData(std::function<void()> done) {
  loadModelAndRelated([self = QPointer(this), done = std::move(done)] {
    // Then the history from its start; `done` once it is in.
    if (!self) {
      if (done) done();
      return;
    }
    self->history_->loadHistory(std::nullopt, done);
  });
}

// Related reports are requested only after the model request has ended, whether it succeeded or
// not. Without a signed-in user nothing is requested and `done` runs at once.
void ReportDetailView::loadModelAndRelated(std::function<void()> done) {
  const auto& user = services_.sessions.currentUser();
  if (!user) {
    if (done) done();
    return;
  }
  const std::string token = user->sessionToken;
  // After the model: the other open reports.
  auto rest = [self = QPointer(this), done = std::move(done)] {
    // The view may be destroyed while the request is under way; the guarded pointer is then null.
    // The status is read here, after the model's answer, and not when the load began.
    if (!self) return;
    if (self->effectiveStatus() == "open" && !self->currentReport().modelID.empty())
      self->loadRelated(std::nullopt, done);
    else if (done)
      done();
  };
  // Without a model id there is nothing to fetch, and `rest` then goes straight to `done`.
  if (currentReport().modelID.empty()) {
    rest();
    return;
  }
  // Shared so that the callback keeps the hold until the answer arrives. It is released before
  // `rest`, so the related load does not run under it.
  auto hold = std::make_shared<BusyCount::Hold>(busy_.hold());
  services_.store.fetchModel(
      currentReport().modelID, token, true,
      [self = QPointer(this), hold, rest = std::move(rest)](std::variant<MarketplaceModel, std::exception_ptr> result) {
        if (!self) return;
        // A model that cannot be loaded is none: the screen reads the report's own texts.
        if (auto* model = std::get_if<MarketplaceModel>(&result))
          self->model_ = *model;
        else
          self->model_.reset();
        hold->release();
        self->refresh();
        rest();
      });
}

// Without a cursor this loads the first page, with one the page that follows. Only one load runs
// at a time: a call during another changes nothing and just runs its own `done`.
void ReportDetailView::loadRelated(std::optional<std::string> cursor, std::function<void()> done) {
  const auto& user = services_.sessions.currentUser();
  if (loadingRelated_ || !user) {
    if (done) done();
    return;
  }
  loadingRelated_ = true;
  // Redrawn with the flag already set, so that a visible button for more reports is disabled while
  // the request runs.
  refreshSections();
  services_.store.modelReports(
      "", "open", cursor, RelatedReports::pageSize, user->sessionToken, currentReport().modelID,
      [self = QPointer(this), cursor,
       done = std::move(done)](std::variant<MarketplaceReportPage, std::exception_ptr> result) {
        if (!self) return;
        if (auto* page = std::get_if<MarketplaceReportPage>(&result)) {
          // A first page replaces the list; a next one adds the reports not listed yet.
          if (!cursor) self->related_.clear();
          appendNewReports(self->related_, page->items);
          // When the server gives no next cursor, the button for more reports disappears at the
          // redraw below.
          self->relatedCursor_ = page->nextCursor;
          self->relatedError_.reset();
        } else {
          // The rows and the cursor stay, so that retrying asks for the same page.
          self->relatedError_ =
              failureText(std::get<std::exception_ptr>(result), self->language_);
        }
        // Cleared before the redraw; otherwise the rebuilt button would stay disabled.
        self->loadingRelated_ = false;
        self->refreshSections();
        if (done) done();
      });
}

// Creates only the empty card; refreshSections fills it and needs it to be a UI::Card.
QWidget* ReportDetailView::makeLicenceCard() {
  auto* card = new UI::Card(content_);
  card->setObjectName("reportLicenceCheck");
  card->contentLayout()->setSpacing(10);
  return card;
}

QWidget* ReportDetailView::makeRelatedCard() {
  auto* card = new UI::Card(content_);
  card->setObjectName("reportRelated");
  card->contentLayout()->setSpacing(10);
  return card;
}

// A button with a layout inside, so that the whole row can be clicked. It has no parent until the
// card's layout takes it.
QWidget* ReportDetailView::makeRelatedRow(const MarketplaceReportInboxItem& report) {
  auto* row = new QPushButton;
  row->setObjectName("reportRelatedRow");
  row->setProperty("reportID", qs(report.id));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(3);
  column->addWidget(plainLabel(localized(titleKey(report.reason), language_) +
                               QStringLiteral(" \u00B7 ") + qs(report.reporterDisplayName)));
  if (!report.notes.empty()) {
    // The reporter's words, as written.
    auto* notes = plainLabel(qs(report.notes));
    notes->setObjectName("reportRelatedNotes");
    notes->setWordWrap(true);
    QFont footnote = notes->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
    notes->setFont(footnote);
    column->addWidget(notes);
  }
  // A push button takes its size hint from its own text and icon, not from a layout inside it, so
  // without this the labels would be squeezed.
  row->setMinimumHeight(column->sizeHint().height());
  // The report is captured by value, because related_ can be replaced and the rows rebuilt before
  // the queued call runs.
  connect(row, &QPushButton::clicked, this, [this, report] {
    // Selecting replaces this screen: it happens once the press has been handled.
    QMetaObject::invokeMethod(
        this, [this, report] { if (services_.onSelect) services_.onSelect(report); },
        Qt::QueuedConnection);
  });
  return row;
}

// The ids were fixed when the group button was built. The count in the confirmation and the
// reports sent come from the same batch, and nothing is sent if the user declines.
void ReportDetailView::dismissGroup(std::vector<std::string> reportIDs) {
  selectedBatch_ = std::move(reportIDs);
  const DecisionTexts texts = decisionTexts(ReportDecision::dismissGroup, {}, selectedBatch_.size(),
                                            state_.moderationReason, language_);
  if (!services_.confirm(localized("admin.reports.confirm.title", language_),
                         qs(texts.confirmation), qs(texts.buttonTitle), false))
    return;
  perform(std::string(serverAction(ReportDecision::dismissGroup)), std::nullopt, selectedBatch_);
}

// Rebuilds both cards from the current state instead of updating their widgets, so it can be
// called after each change. The licence card may be absent, but the related card must exist.
void ReportDetailView::refreshSections() {
  // The cast is unchecked; it relies on both cards coming from makeLicenceCard and
  // makeRelatedCard.
  const auto clear = [](QWidget* card) {
    auto* layout = static_cast<UI::Card*>(card)->contentLayout();
    clearLayout(layout);
    return layout;
  };

  if (licenceCard_) {
    auto* layout = clear(licenceCard_);
    // Until the model is loaded, model_ is empty and the check uses the file name in the report; a
    // later refresh picks up the model's own.
    const auto check =
        OriginCheck::licenceCheck(currentReport(), model_, services_.modelSiteSearchPage, language_);
    layout->addWidget(headingLabel(localized("admin.reports.licenseCheck", language_)));
    layout->addLayout(detailRow(localized("admin.reports.originalFile", language_),
                                qs(check.fileName), "reportOriginalFile"));
    layout->addLayout(detailRow(localized("admin.reports.sketchfabLicensedResults", language_),
                                qs(check.matchesText), "reportLicensedMatches"));
    layout->addLayout(
        originSearchButtons(check.licensed, check.open, language_, services_.openURL, licenceCard_,
                            false));
  }

  auto* layout = clear(relatedCard_);
  const auto others = RelatedReports::otherReports(currentReport(), related_);
  // A cursor or an error is enough to show the card even with no rows, since the button for
  // loading more or retrying sits inside it.
  const bool shown = effectiveStatus() == "open" &&
                     (!others.empty() || relatedCursor_ || relatedError_);
  relatedCard_->setVisible(shown);
  if (!shown) return;
  layout->addWidget(headingLabel(localized("admin.reports.related", language_)));
  const auto group = RelatedReports::sameReasonGroup(currentReport(), related_);
  // The report on screen belongs to its group's decision but is not listed among the others.
  for (const auto& report : group)
    if (report.id != currentReport().id) layout->addWidget(makeRelatedRow(report));
  // The group decision needs at least one further report and a loaded model that is still listed;
  // when the model could not be loaded the button is left out.
  if (group.size() > 1 && model_ && model_->moderationStatus == MarketplaceModerationStatus::listed) {
    std::vector<std::string> ids;
    // Unlike the rows above, the ids include the report on screen: a group of three shows two
    // rows, while the button counts and dismisses three.
    for (const auto& report : group) ids.push_back(report.id);
    auto* button = new QPushButton(
        localized("admin.reports.group", language_, {static_cast<std::int64_t>(group.size())}));
    button->setObjectName("reportRelatedGroup");
    connect(button, &QPushButton::clicked, this, [this, ids] {
      // Queued because the decision may rebuild this card and delete the button whose click is
      // still being handled.
      QMetaObject::invokeMethod(this, [this, ids] { dismissGroup(ids); }, Qt::QueuedConnection);
    });
    layout->addWidget(button, 0, Qt::AlignLeft);
  }
  // These rows follow the group button, which marks them as outside its decision. With ten others
  // of the same reason, seven stand above the button and three here.
  for (const auto& report : RelatedReports::outsideGroup(group, others))
    layout->addWidget(makeRelatedRow(report));
  if (relatedError_) {
    auto* error = plainLabel(qs(*relatedError_));
    error->setObjectName("reportRelatedError");
    error->setWordWrap(true);
    layout->addWidget(error);
  }
  // One button serves both cases, and an error takes precedence: it then reads as a retry even if
  // a cursor is present.
  if (relatedError_ || relatedCursor_) {
    auto* more = new QPushButton(
        localized(relatedError_ ? "retry" : "admin.history.loadMore", language_));
    more->setObjectName("reportRelatedMore");
    more->setEnabled(!loadingRelated_);
    // The cursor is read when the queued call runs, not when the button is built. After a failed
    // first load with no cursor it is empty, so the retry asks for the first page again.
    connect(more, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { loadRelated(relatedCursor_); }, Qt::QueuedConnection);
    });
    layout->addWidget(more, 0, Qt::AlignLeft);
  }
}

}  // namespace Tessaria
