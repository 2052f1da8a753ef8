/*
 * Lists moderation events page by page inside a report's detail. loadHistory asks the store for
 * one page, merges the answer into history_ and cursor_ or records error_, and rebuild then draws
 * the widget from these and loading_. Callbacks from callers collect in waiting_ and run after the
 * redraw, so they find the new state in place. The constructor asks for nothing: the owner has to
 * call loadHistory for the first page.
 */
#include "marketplace/views/admin/report_model_history.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <utility>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/moderation_history_rules.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "platform/ui/loading_indicator.hpp"

namespace Tessaria {
namespace {
// An event code of the server, not a text key.
constexpr std::string_view serverCode(std::string_view code) { return code; }

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

}  // namespace

ReportModelHistory::ReportModelHistory(MarketplaceStore& store, const UserSessionStore& sessions,
                                       std::string languageCode, MarketplaceReportInboxItem report,
                                       QWidget* parent)
    : QWidget(parent),
      store_(store),
      sessions_(sessions),
      language_(std::move(languageCode)),
      report_(std::move(report)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // Reads report_, since the parameter has been moved from. A report without a model ID gets the
  // short title.
  auto* heading = headingLabel(localized(
      report_.modelID.empty() ? "admin.history.shortTitle" : "admin.reports.modelHistory",
      language_));
  heading->setObjectName("reportHistoryTitle");
  layout->addWidget(symbolBeside("clock.arrow.circlepath", palette().color(QPalette::WindowText),
                                 16, heading, 8));
  list_ = new QVBoxLayout;
  list_->setSpacing(10);
  layout->addLayout(list_);
  rebuild();
}

// done runs on each path that ends while the widget exists: at once without a user, otherwise
// after the answer, good or bad. A call made during a load sends no request, so its cursor is not
// used; a caller that needs that very page has to ask again.
void ReportModelHistory::loadHistory(const std::optional<std::string>& cursor,
                                     std::function<void()> done) {
  if (loading_) {
    // One load at a time: the caller hears when the running one has arrived.
    if (done) waiting_.push_back(std::move(done));
    return;
  }
  const auto& user = sessions_.currentUser();
  // Nothing is asked and the events stay as they are, yet done still runs, so the caller is not
  // left waiting.
  if (!user) {
    if (done) done();
    return;
  }
  if (done) waiting_.push_back(std::move(done));
  loading_ = true;
  rebuild();
  const ReportHistoryScope scope = reportHistoryScope(report_);
  // The callback copies cursor, because the button below passes cursor_ itself by reference and
  // the answer overwrites it.
  store_.moderationHistory(
      "", scope.modelID, scope.reportID, cursor, reportHistoryPageSize, user->sessionToken,
      [self = QPointer(this),
       cursor](std::variant<MarketplaceModerationHistoryPage, std::exception_ptr> result) {
        if (!self) return;
        if (auto* page = std::get_if<MarketplaceModerationHistoryPage>(&result)) {
          // Cleared only once a first page has arrived, so a failed reload does not empty the
          // list.
          if (!cursor) self->history_.clear();
          // A page that repeats events already listed (new ones pushed the rest down) adds only
          // the others.
          appendNewEvents(self->history_, page->items);
          // An unset cursor marks the last page, and rebuild then leaves out the button.
          self->cursor_ = page->nextCursor;
          self->error_.reset();
        } else {
          // What was loaded stays, with its cursor.
          self->error_ = failureText(std::get<std::exception_ptr>(result), self->language_);
        }
        // Reset before the callbacks run, so that one of them can start the next load.
        self->loading_ = false;
        self->rebuild();
        // Empties waiting_ before the first call. If one of two callbacks calls loadHistory with a
        // new done, that goes into the fresh list and runs with the next answer, not in this loop.
        // The loop owns the old list and does not touch the widget again.
        for (auto& waiting : std::exchange(self->waiting_, {})) waiting();
      });
}

// Draws the events first, then the error if there is one, then one ending: progress, a button, the
// empty text or nothing. Rows are deleted at once, so the button must not lead here directly from
// its click.
void ReportModelHistory::rebuild() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const auto& event : history_) {
    auto* row = new QWidget;
    row->setObjectName("reportHistoryRow");
    row->setProperty("eventID", qs(event.id));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(plainLabel(qs(eventTitle(event.action, language_))));
    column->addWidget(secondaryLabel(
        qs(reportHistoryActorLine(event, dateTimeText(event.createdAt, language_).toStdString()))));
    if (belongsToReport(event, report_.id)) {
      auto* mark = headingLabel(localized("admin.reports.thisReport", language_));
      mark->setObjectName("reportHistoryThisReport");
      column->addWidget(mark);
    }
    // Events without a reason, or with an empty one, get no reason line.
    if (const auto reason = event.details.find("reason");
        reason != event.details.end() && !reason->second.empty()) {
      // A report event carries the reporter's reason code; decisions carry the typed note.
      const std::string shown = event.action == serverCode("model.report")
                                    ? reasonTitle(reason->second, language_)
                                    : reason->second;
      auto* text = plainLabel(qs(shown));
      text->setObjectName("reportHistoryReason");
      text->setWordWrap(true);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      column->addWidget(text);
    }
    list_->addWidget(row);
  }
  // error_ is not reset when a load starts, so during a retry the message stays above the progress
  // until a page arrives.
  if (error_) {
    auto* text = secondaryLabel(qs(*error_));
    text->setObjectName("reportHistoryError");
    list_->addWidget(text);
  }
  if (loading_) {
    auto* progress = new UI::LoadingIndicator;
    progress->setObjectName("reportHistoryLoading");
    list_->addWidget(progress, 0, Qt::AlignLeft);
  } else if (error_ || cursor_) {
    // One button serves both cases, as both load from cursor_: if the very first load failed it is
    // unset and the retry starts from the beginning; after a failed later page it still points to
    // that page.
    auto* more = new QPushButton(
        localized(error_ ? "admin.reports.retryHistory" : "admin.history.loadMore", language_));
    more->setObjectName("reportHistoryMore");
    connect(more, &QPushButton::clicked, this, [this] {
      // Queued because loadHistory redraws the list at once and deletes this button; cursor_ is
      // read when the call runs.
      QMetaObject::invokeMethod(this, [this] { loadHistory(cursor_); }, Qt::QueuedConnection);
    });
    list_->addWidget(more, 0, Qt::AlignLeft);
  } else if (history_.empty()) {
    // Reached only with no events, no error, no load running and no further page; it also shows
    // before the first load.
    auto* empty = secondaryLabel(localized("admin.history.empty", language_));
    empty->setObjectName("reportHistoryEmpty");
    list_->addWidget(empty);
  }
}

}  // namespace Tessaria
