/*
 * Shows the reports that match a status and a search text, and keeps that list in step with the
 * filter and the session. A change of filter goes through filterChanged, which either starts the
 * search timer or calls loadFirstPage at once; loadMore continues from nextCursor_. Both loads ask
 * the store asynchronously, put the answer into items_, the cursors and the error texts, and then
 * call rebuild, which draws the list from those members alone. generation_ ties an answer to the
 * list it was asked for, so code that starts the list over has to raise it.
 */
#include "marketplace/views/admin/report_inbox_view.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "account/session_store.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

// key names the localized text, value is what the picker stores for the option and what reaches
// the filter as its status.
struct StatusOption {
  std::string_view key;
  std::string_view value;
};
// The first entry has to match the initial value of status_, "open": the picker selects its first
// item while it is being filled, and no handler is connected yet to copy that choice into status_.
constexpr StatusOption statusOptions[] = {
    {"admin.reports.status.open", "open"},
    {"admin.reports.status.all", "all"},
    {"admin.reports.status.upheld", "upheld"},
    {"admin.reports.status.rejected", "rejected_good_faith"},
    {"admin.reports.status.abusive", "rejected_abusive"},
};

}  // namespace

// language_ is read through services_, not through the parameter, which has been moved from by
// then; services_ must therefore stay declared before language_. The language is read this once,
// so the view keeps it for its lifetime. No request starts here: the first one comes with
// showEvent.
ReportInboxView::ReportInboxView(ReportInboxServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), language_(services_.languageCode()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // transparentScrollArea sets page to the widget that scrolls, and everything below is laid out
  // in it.
  QWidget* page = nullptr;
  outer->addWidget(UI::transparentScrollArea(this, page));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 32);
  column->setSpacing(18);

  auto* title = plainLabel(localized("admin.reports.title", language_));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
  titleFont.setBold(true);
  title->setFont(titleFont);
  column->addWidget(title);
  auto* subtitle = plainLabel(localized("admin.reports.subtitle", language_));
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(subtitle);
  notice_ = new UI::StatusBanner;
  notice_->setObjectName("reportInboxNotice");
  notice_->hide();
  column->addWidget(notice_);

  auto* filters = new QHBoxLayout;
  filters->setSpacing(10);
  filters->addWidget(plainLabel(localized("admin.reports.status", language_)));
  statusPicker_ = new QComboBox(page);
  statusPicker_->setObjectName("reportStatus");
  // The text is shown and the value is kept as item data, so the handler reads the status without
  // depending on the language. The size is passed along because a string_view does not promise a
  // terminating zero.
  for (const auto& option : statusOptions)
    statusPicker_->addItem(
        localized(option.key, language_),
        QString::fromUtf8(option.value.data(), static_cast<int>(option.value.size())));
  filters->addWidget(statusPicker_);
  search_ = new QLineEdit(page);
  search_->setObjectName("reportSearch");
  search_->setPlaceholderText(localized("admin.reports.search", language_));
  search_->setClearButtonEnabled(true);
  filters->addWidget(search_, 1);
  column->addLayout(filters);

  // Holds the place of the upload review section above the reports; refreshUploadReview fills it,
  // and it stays empty when the services provide no section.
  uploadReview_ = new QVBoxLayout;
  uploadReview_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(uploadReview_);

  auto* community = new QHBoxLayout;
  auto* communityTitle = plainLabel(localized("admin.reports.community", language_));
  QFont headline = communityTitle->font();
  headline.setBold(true);
  communityTitle->setFont(headline);
  community->addWidget(communityTitle);
  community->addStretch();
  count_ = plainLabel({}, page);
  count_->setObjectName("reportCount");
  community->addWidget(count_);
  column->addLayout(community);

  list_ = new QVBoxLayout;
  list_->setSpacing(12);
  column->addLayout(list_);
  column->addStretch();

  // Single shot, and stopped and started again by filterChanged while the user types, so a burst
  // of keystrokes ends in one request, sent once the text has rested for the interval.
  searchTimer_ = new QTimer(this);
  searchTimer_->setSingleShot(true);
  searchTimer_->setInterval(searchSettleMilliseconds);
  connect(searchTimer_, &QTimer::timeout, this, [this] { loadFirstPage(); });
  // Connected after the picker is filled and search_ exists: filling it changes the current index,
  // and filterChanged reads search_.
  connect(statusPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
    status_ = statusPicker_->itemData(index).toString().toStdString();
    filterChanged();
  });
  connect(search_, &QLineEdit::textChanged, this, [this] { filterChanged(); });
  // With no items, no load and no error this draws the empty text, which stands until the view is
  // shown.
  rebuild();
}

// The token is set only for a signed-in administrator. Without it both load methods return before
// asking the store, so this is where the role decides whether a request goes out.
InboxFilter ReportInboxView::currentFilter() const {
  InboxFilter filter{search_->text().toStdString(), status_, std::nullopt};
  const auto& user = services_.sessions.currentUser();
  if (user && user->role == AppUserRole::admin) filter.sessionToken = user->sessionToken;
  return filter;
}

// Runs on each show event, not just the first, so returning to the view refreshes the list. On the
// first one lastFilter_ is still unset.
void ReportInboxView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  filterChanged();
}

void ReportInboxView::showNotice(const std::string& message) {
  notice_->show(message, UI::StatusBanner::Kind::success);
}

void ReportInboxView::clearNotice() { notice_->hide(); }

// isHidden tells whether the banner itself was hidden, so a notice set while the whole view is off
// screen is still returned.
const UI::StatusBanner* ReportInboxView::notice() const {
  return notice_->isHidden() ? nullptr : notice_;
}

// The current rows stay on screen during the request, because loadFirstPage replaces items_ only
// when a page arrives.
void ReportInboxView::reload() { loadFirstPage(); }

// Makes the section anew only when the token or the search text differs from the last key, so
// changing the status leaves it alone. uploadReviewKey_ starts unset, so the first call builds the
// section even with nobody signed in and no text. Unlike currentFilter, the key takes the token of
// any user, whatever the role.
void ReportInboxView::refreshUploadReview() {
  if (!services_.uploadReviewSection) return;
  const auto& user = services_.sessions.currentUser();
  std::pair<std::string, std::string> key{user ? user->sessionToken : std::string(),
                                          search_->text().toStdString()};
  if (uploadReviewKey_ == key) return;
  uploadReviewKey_ = key;
  // takeAt hands over the layout item but not its widget, so both are disposed of here.
  // deleteLater lets the old section finish an event it may be handling.
  while (QLayoutItem* item = uploadReview_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  uploadReview_->addWidget(services_.uploadReviewSection(key.first, key.second));
}

// Starts the list over for the filter of the moment. The cursors and the load-more error belong to
// the previous list and are dropped in either case; the rows and the first-page error go only when
// filterRun says so.
void ReportInboxView::filterChanged() {
  refreshUploadReview();
  const InboxFilter filter = currentFilter();
  // Compares with the previous filter, so it has to run before lastFilter_ is overwritten.
  const FilterRun run = filterRun(filter, lastFilter_);
  lastFilter_ = filter;
  // Makes the answers of running requests stale. They return without touching isLoading_, so it is
  // the loadFirstPage that follows, at once or after the timer, that settles the flag again.
  ++generation_;
  loadingCursor_.reset();
  loadMoreError_.reset();
  nextCursor_.reset();
  hasMore_ = false;
  searchTimer_->stop();
  if (run.clearsList) {
    items_.clear();
    errorMessage_.reset();
  }
  if (run.waitsForTyping) {
    rebuild();
    searchTimer_->start();
  } else {
    loadFirstPage();
  }
}

// Reached from the timer, reload, a retry and filterChanged. Stopping the timer first keeps a
// pending search from sending the same request a second time.
void ReportInboxView::loadFirstPage() {
  searchTimer_->stop();
  const InboxFilter filter = currentFilter();
  // Without an administrator's token nothing is asked: the loading state ends and the rows held so
  // far are drawn again.
  if (!filter.sessionToken) {
    isLoading_ = false;
    rebuild();
    return;
  }
  // Each first page gets its own number. If generation_ is 4, this load takes 5; a reload before
  // the answer makes it 6, and the answer carrying 5 is then ignored.
  const std::uint64_t generation = ++generation_;
  // A load-more still running will find its generation stale and return early, so its cursor has
  // to be released here or loadMore would stay blocked.
  loadingCursor_.reset();
  loadMoreError_.reset();
  isLoading_ = true;
  errorMessage_.reset();
  rebuild();
  services_.store.modelReports(
      filter.query, filter.status, std::nullopt, reportPageSize, *filter.sessionToken, std::nullopt,
      [self = QPointer(this), filter,
       generation](std::variant<MarketplaceReportPage, std::exception_ptr> result) {
        // self is null once the view has been destroyed, so it is tested before anything is read
        // through it.
        if (!self || self->generation_ != generation) return;
        // The session can change without filterChanged being called. The page is then dropped, but
        // the loading state below still ends, as no newer request is there to end it.
        if (self->currentFilter() == filter) {
          if (auto* page = std::get_if<MarketplaceReportPage>(&result)) {
            self->items_.clear();
            appendNewReports(self->items_, page->items);
            self->nextCursor_ = page->nextCursor;
            self->hasMore_ = page->hasMore;
          } else {
            // A failure keeps the rows already shown.
            self->errorMessage_ =
                failureText(std::get<std::exception_ptr>(result), self->language_);
          }
        }
        self->isLoading_ = false;
        self->rebuild();
      });
}

// Appends the page after nextCursor_. It reads generation_ without raising it, because the page
// belongs to the list already shown; a new first page or filter makes it stale.
void ReportInboxView::loadMore() {
  const InboxFilter filter = currentFilter();
  const std::uint64_t generation = generation_;
  // Clicks are queued, so a second one can arrive after the first has started a load; this turns
  // it away.
  if (isLoading_ || loadingCursor_ || !filter.sessionToken || !nextCursor_) return;
  loadingCursor_ = nextCursor_;
  loadMoreError_.reset();
  rebuild();
  services_.store.modelReports(
      filter.query, filter.status, nextCursor_, reportPageSize, *filter.sessionToken, std::nullopt,
      [self = QPointer(this), filter,
       generation](std::variant<MarketplaceReportPage, std::exception_ptr> result) {
        if (!self || self->generation_ != generation) return;
        if (self->currentFilter() == filter) {
          if (auto* page = std::get_if<MarketplaceReportPage>(&result)) {
            appendNewReports(self->items_, page->items);
            // Moves on only with a page that arrived, so the next call continues after the rows
            // just added.
            self->nextCursor_ = page->nextCursor;
            self->hasMore_ = page->hasMore;
          } else {
            // The cursor stays, so that retrying asks for the same page.
            self->loadMoreError_ =
                failureText(std::get<std::exception_ptr>(result), self->language_);
          }
        }
        self->loadingCursor_.reset();
        self->rebuild();
      });
}

// The row is made without a parent; adding it to list_ gives it one. retry is run through the
// event loop, not from inside the click.
QWidget* ReportInboxView::makeErrorRow(const std::string& message, std::function<void()> retry) {
  auto* row = new QWidget;
  row->setObjectName("reportErrorRow");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = plainLabel(qs(message));
  text->setWordWrap(true);
  text->setObjectName("reportErrorText");
  layout->addWidget(text, 1);
  auto* button = new QPushButton(localized("retry", language_));
  button->setObjectName("reportRetry");
  // The list is rebuilt by the retry: it runs once the click has been handled.
  connect(button, &QPushButton::clicked, this, [this, retry = std::move(retry)] {
    // The queued call holds its own copy of retry, since rebuild deletes the button together with
    // the handler that owns this one.
    QMetaObject::invokeMethod(this, retry, Qt::QueuedConnection);
  });
  layout->addWidget(button);
  return row;
}

// The handler and its queued call each copy the report, as items_ may be replaced and the row
// deleted before the call runs. Colours are read from the palette now, so a change of palette
// shows in rows made afterwards.
QWidget* ReportInboxView::makeRow(const MarketplaceReportInboxItem& report) {
  auto* row = new PressableFrame([this, report] {
    // Opening the detail may change the list: it happens once the press has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, report] {
          if (services_.openReport) services_.openReport(report);
        },
        Qt::QueuedConnection);
  });
  row->setObjectName("reportRow");
  row->setProperty("reportID", qs(report.id));
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // The selector names the row, so the border and background do not spread to the labels inside
  // it.
  row->setStyleSheet(
      QStringLiteral(
          "QFrame#reportRow { background: %1; border: 1px solid %2; border-radius: 18px; }"
          " QFrame#reportRow:focus { border-color: %3; }")
          .arg(colors.cardBackground.name(QColor::HexArgb), colors.cardBorder.name(QColor::HexArgb),
               colors.accent.name()));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);

  const PriorityLook priority = priorityLook(report.priority);
  const QColor priorityColor = tintColor(priority.tint, palette());
  auto* badge = plainLabel(QStringLiteral("\u2691"));
  // The side of 46 and the radius of 23 below make the badge a circle; change them together.
  badge->setFixedSize(46, 46);
  badge->setAlignment(Qt::AlignCenter);
  QColor badgeFill = priorityColor;
  badgeFill.setAlphaF(0.16F);
  // The fill needs HexArgb, because the plain name would lose its alpha of 0.16 and hide the flag,
  // which has the same colour.
  badge->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; border-radius: 23px; font-size: 20px; }")
          .arg(priorityColor.name(), badgeFill.name(QColor::HexArgb)));
  layout->addWidget(badge, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  auto* title = plainLabel(qs(report.modelTitle));
  title->setObjectName("reportTitle");
  QFont titleFont = title->font();
  titleFont.setBold(true);
  title->setFont(titleFont);
  titleRow->addWidget(title, 1);
  titleRow->addWidget(chip(qs(reportPriorityTitle(report.priority, language_)), priorityColor));
  texts->addLayout(titleRow);
  auto* reason = plainLabel(localized(titleKey(report.reason), language_));
  texts->addWidget(reason);
  auto* parties = plainLabel(qs(partiesLine(report, language_)));
  parties->setWordWrap(true);
  parties->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(parties);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  for (const Chip& c : rowChips(report, language_))
    chips->addWidget(chip(qs(c.text), tintColor(c.tint, palette())));
  chips->addStretch();
  texts->addLayout(chips);
  layout->addLayout(texts, 1);
  auto* chevron = plainLabel(QStringLiteral("\u203A"));
  chevron->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(chevron);
  return row;
}

// Deletes all rows at once and draws the list from the members. The deletion is immediate, so a
// button or row inside the list must queue whatever leads here, or it would be destroyed while its
// own signal is running.
void ReportInboxView::rebuild() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Counts the reports loaded so far, not the rows visibleReportIndices picks or a total from the
  // server. One report takes the singular text; 0 or 2 take the other with the number.
  const auto total = static_cast<std::int64_t>(items_.size());
  count_->setText(total == 1 ? localized("admin.reports.count.one", language_)
                             : localized("admin.reports.count", language_, {total}));

  // With nothing to list, a running load comes before an error and an error before the empty text,
  // so "no reports" is not claimed while the answer is open.
  if (items_.empty()) {
    if (isLoading_) {
      auto* loading = plainLabel(localized("admin.reports.loading", language_));
      loading->setObjectName("reportLoading");
      loading->setAlignment(Qt::AlignCenter);
      loading->setMinimumHeight(360);
      list_->addWidget(loading);
    } else if (errorMessage_) {
      auto* title = plainLabel(localized("admin.reports.unavailable", language_));
      title->setAlignment(Qt::AlignCenter);
      QFont bold = title->font();
      bold.setBold(true);
      title->setFont(bold);
      list_->addWidget(title);
      list_->addWidget(makeErrorRow(*errorMessage_, [this] { loadFirstPage(); }));
    } else {
      auto* empty = plainLabel(localized("admin.reports.empty", language_));
      empty->setObjectName("reportEmpty");
      empty->setForegroundRole(QPalette::PlaceholderText);
      list_->addWidget(empty);
    }
    return;
  }
  // A failed refresh is told above the rows that were kept.
  if (errorMessage_) list_->addWidget(makeErrorRow(*errorMessage_, [this] { loadFirstPage(); }));
  for (const std::size_t index : visibleReportIndices(items_, status_))
    list_->addWidget(makeRow(items_[index]));
  // The error row takes the place of the load-more button, and its retry uses the cursor that the
  // failure left unchanged.
  if (loadMoreError_) {
    auto* row = makeErrorRow(*loadMoreError_, [this] { loadMore(); });
    row->setEnabled(!loadingCursor_ && !isLoading_);
    list_->addWidget(row);
  } else if (hasMore_) {
    auto* more = new QPushButton(localized("admin.history.loadMore", language_));
    more->setObjectName("reportLoadMore");
    // Also disabled during a refresh, when loadMore would return without doing anything.
    more->setEnabled(!loadingCursor_ && !isLoading_);
    connect(more, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { loadMore(); }, Qt::QueuedConnection);
    });
    list_->addWidget(more);
  }
}

}  // namespace Tessaria
