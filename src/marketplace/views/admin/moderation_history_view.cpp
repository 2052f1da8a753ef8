/*
 * Keeps the timeline's state in plain members and redraws the list from them in rebuild, which
 * therefore has to follow each change of that state. A change of the search text or the session
 * goes through filterChanged to startFirstPage, which empties the listing and raises generation_
 * before a request is sent. Replies carry the generation and filter they were asked with, so a
 * late one cannot mix its events into a newer listing. A pressed row or button defers its work to
 * the event loop, because rebuild deletes those widgets at once. The detail is a second page of
 * the same stack, so closing it shows the list without loading again.
 */
#include "marketplace/views/admin/moderation_history_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

// The fill is the text colour at a low opacity, so it follows a light or dark palette. HexArgb
// writes the alpha first: an opacity of 0.06 gives a colour that starts with #0f.
QLabel* badge(const QString& text, const QString& name, double opacity) {
  auto* label = plainLabel(text);
  label->setObjectName(name);
  QColor fill = label->palette().color(QPalette::WindowText);
  fill.setAlphaF(static_cast<float>(opacity));
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 11px;"
                                      " padding: 4px 10px; font-weight: 600; }")
                           .arg(fill.name(QColor::HexArgb)));
  return label;
}

// One label of a row's second line: a small symbol and its text.
QWidget* symbolText(std::string_view symbol, const QString& text, QColor color) {
  auto* label = plainLabel(text);
  label->setForegroundRole(QPalette::PlaceholderText);
  return symbolBeside(symbol, color, 12, label, 4);
}

}  // namespace

// language_ is read from services_, not from the parameter, which has been moved from by then;
// this needs services_ to be declared before language_ in the class. The language is taken once,
// so the texts of this view keep it for the view's life.
ModerationHistoryView::ModerationHistoryView(ModerationHistoryServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), language_(services_.languageCode()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  QWidget* page = nullptr;
  // The list has to stay the first page of the stack: closeDetail returns to it by index 0.
  pages_->addWidget(UI::transparentScrollArea(pages_, page));
  auto* column = new QVBoxLayout(page);
  // Below the window's account button, which floats over the top trailing corner.
  column->setContentsMargins(24, 64, 24, 16);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* title = plainLabel(localized("admin.history.title", language_));
  title->setObjectName("historyTitle");
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
  titleFont.setBold(true);
  title->setFont(titleFont);
  titles->addWidget(title);
  titles->addWidget(secondaryLabel(localized("admin.history.subtitle", language_)));
  header->addLayout(titles, 1);
  count_ = badge({}, "historyCount", 0.06);
  header->addWidget(count_, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(10);
  search_ = new QLineEdit(page);
  search_->setObjectName("historySearch");
  search_->setMinimumWidth(360);
  search_->setPlaceholderText(localized("admin.history.search", language_));
  search_->setClearButtonEnabled(true);
  search_->addAction(AdminViewParts::symbolIcon("magnifyingglass", tintColor(Tint::secondary, palette()), 16),
                     QLineEdit::LeadingPosition);
  searchRow->addWidget(search_, 1);
  queryCount_ = badge({}, "historyQueryCount", 0.055);
  searchRow->addWidget(queryCount_);
  column->addLayout(searchRow);

  // The rows have a layout of their own, so rebuild can empty it without touching the header or
  // the search field. The stretch added after it keeps a short list at the top.
  list_ = new QVBoxLayout;
  list_->setSpacing(10);
  column->addLayout(list_);
  column->addStretch();

  connect(search_, &QLineEdit::textChanged, this, [this] { filterChanged(); });
  // The observer holds a QPointer, so a call that comes after the view is gone does nothing. The
  // token is kept for the destructor, which takes the observer off again.
  sessionObserver_ = services_.sessions.changes().observe([self = QPointer(this)] {
    if (self) self->filterChanged();
  });
  // No filter has been loaded yet, so this first pass shows the loading indicator. The request
  // itself waits for showEvent.
  rebuild();
}

// The session store is held by reference and used here, so it has to outlive the view.
ModerationHistoryView::~ModerationHistoryView() {
  services_.sessions.changes().remove(sessionObserver_);
}

// Worked out afresh from the search field and the session at each call. Comparing the result with
// runningFilter_ or loadedFilter_ is how the other methods notice that either has changed.
MarketplaceAdmin::HistoryFilter ModerationHistoryView::currentFilter() const {
  return historyFilter(search_->text().toStdString(), services_.sessions.currentUser());
}

// The namespace is spelled out because this member hides the free function of the same name.
std::size_t ModerationHistoryView::displayedCount() const {
  return MarketplaceAdmin::displayedCount(loadedFilter_, currentFilter(), items_.size());
}

// Calls startFirstPage directly rather than filterChanged, which would keep the old listing when
// the filter is unchanged. Opening or closing a detail switches pages inside this widget and does
// not show the widget itself, so it does not come through here.
void ModerationHistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every time the screen comes into view its listing starts again from the first page.
  startFirstPage(currentFilter());
}

void ModerationHistoryView::filterChanged() {
  const HistoryFilter filter = currentFilter();
  // Blanks typed around the same text leave the key, and the running load, as they are.
  if (runningFilter_ == filter) {
    // The filter is the same but the session may have announced a change, so the list is drawn
    // again without a request.
    rebuild();
    return;
  }
  // A hidden view sends nothing. runningFilter_ stays as it was, and the next showEvent starts the
  // load with the filter of that moment.
  if (isVisible()) {
    startFirstPage(filter);
  } else {
    rebuild();
  }
}

// Resets everything that belongs to the previous listing before it asks for a new one. Without a
// session token it stops there: loadedFilter_ already equals the filter and nothing is loading, so
// rebuild shows the empty placeholder.
void ModerationHistoryView::startFirstPage(const HistoryFilter& filter) {
  runningFilter_ = filter;
  // Raising the number cuts off replies still on their way: if it goes from 4 to 5, a reply that
  // captured 4 returns before it touches the view.
  const std::uint64_t generation = ++generation_;
  loadedFilter_ = filter;
  items_.clear();
  nextCursor_.reset();
  errorMessage_.reset();
  // Both flags are cleared here because the reply that would have cleared them is now dropped by
  // its generation.
  isLoadingMore_ = false;
  isLoading_ = false;
  if (!filter.sessionToken) {
    rebuild();
    return;
  }
  isLoading_ = true;
  rebuild();
  // An empty search has no typing to wait for, so opening the screen or clearing the field loads
  // at once.
  if (filter.query.empty()) {
    sendFirstPage(filter, generation);
    return;
  }
  // Typing settles first: a load superseded during its wait sends nothing.
  QTimer::singleShot(historySearchDelayMilliseconds, this, [this, filter, generation] {
    if (generation == generation_) sendFirstPage(filter, generation);
  });
}

// Needs a filter with a session token, which it dereferences; startFirstPage returns early without
// one. The fourth argument is the cursor, left out here because this is the first page.
void ModerationHistoryView::sendFirstPage(const HistoryFilter& filter, std::uint64_t generation) {
  services_.store.moderationHistory(
      filter.query, std::nullopt, std::nullopt, std::nullopt, historyPageSize,
      *filter.sessionToken,
      [self = QPointer(this), filter,
       generation](std::variant<MarketplaceModerationHistoryPage, std::exception_ptr> result) {
        // The QPointer is tested first, since the generation may be read only while the view still
        // exists.
        if (!self || self->generation_ != generation) return;
        // Needed besides the generation: a filter changed while the view is hidden starts no new
        // load, so the generation still matches although the page answers an old search. Such a
        // page is not stored, but the loading flag is still cleared.
        if (self->currentFilter() == filter) {
          if (auto* page = std::get_if<MarketplaceModerationHistoryPage>(&result)) {
            self->items_.clear();
            appendNewEvents(self->items_, page->items);
            self->nextCursor_ = followingCursor(*page);
          } else {
            self->errorMessage_ =
                failureText(std::get<std::exception_ptr>(result), self->language_);
          }
        }
        self->isLoading_ = false;
        self->rebuild();
      });
}

// Asks for the page after nextCursor_ and adds it to the listing. It does nothing while a load
// runs, when the filter has moved on, or when no cursor is left, so a second press queued behind
// the first sends no second request. The generation is not raised, because the new page belongs to
// the same listing; a fresh first page still cuts this reply off.
void ModerationHistoryView::loadMore() {
  const HistoryFilter filter = currentFilter();
  const std::uint64_t generation = generation_;
  if (loadedFilter_ != filter || isLoading_ || isLoadingMore_ || !filter.sessionToken ||
      !nextCursor_)
    return;
  isLoadingMore_ = true;
  errorMessage_.reset();
  rebuild();
  services_.store.moderationHistory(
      filter.query, std::nullopt, std::nullopt, nextCursor_, historyPageSize, *filter.sessionToken,
      [self = QPointer(this), filter,
       generation](std::variant<MarketplaceModerationHistoryPage, std::exception_ptr> result) {
        if (!self || self->generation_ != generation) return;
        if (self->currentFilter() == filter) {
          if (auto* page = std::get_if<MarketplaceModerationHistoryPage>(&result)) {
            appendNewEvents(self->items_, page->items);
            self->nextCursor_ = followingCursor(*page);
          } else {
            // The cursor stays, so that the button asks for the same page again.
            self->errorMessage_ =
                failureText(std::get<std::exception_ptr>(result), self->language_);
          }
        }
        self->isLoadingMore_ = false;
        self->rebuild();
      });
}

// An open detail is closed first, so the stack holds the list and at most one detail.
void ModerationHistoryView::select(const MarketplaceModerationHistoryItem& item) {
  closeDetail();
  detail_ = new ModerationEventDetailView(services_, item, [this] {
    // Going back happens once the press has been handled.
    QMetaObject::invokeMethod(this, [this] { closeDetail(); }, Qt::QueuedConnection);
  });
  // The detail was made without a parent; adding it to the stack gives it one.
  pages_->addWidget(detail_);
  pages_->setCurrentWidget(detail_);
}

// Does nothing when no detail is open, so it may be called more than once. The detail can be the
// source of the call, so it is deleted later and not on the spot.
void ModerationHistoryView::closeDetail() {
  if (!detail_) return;
  pages_->setCurrentIndex(0);
  // The stack only lets go of the page and does not delete it, hence the deleteLater that follows.
  pages_->removeWidget(detail_);
  detail_->deleteLater();
  detail_ = nullptr;
}

// The box has no parent until rebuild adds it to list_; the next rebuild deletes it.
QWidget* ModerationHistoryView::makePlaceholder(const QString& title, std::string_view symbol,
                                                const QString& description) {
  auto* box = new QWidget;
  box->setObjectName("historyPlaceholder");
  box->setMinimumHeight(220);
  auto* layout = new QVBoxLayout(box);
  layout->setAlignment(Qt::AlignCenter);
  layout->setSpacing(8);
  auto* icon = new QLabel;
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(
      AdminViewParts::symbolIcon(symbol, tintColor(Tint::secondary, palette()), 34).pixmap(34, 34));
  layout->addWidget(icon);
  auto* heading = headingLabel(title);
  heading->setObjectName("historyPlaceholderTitle");
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* text = secondaryLabel(description);
  text->setObjectName("historyPlaceholderText");
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  return box;
}

// Both lambdas hold their own copy of the item. Before the queued call runs, a new load may have
// emptied items_ and a rebuild may have deleted this row. The queued call is bound to the view, so
// it is dropped if the view goes first.
QWidget* ModerationHistoryView::makeRow(const MarketplaceModerationHistoryItem& item) {
  auto* row = new AdminViewParts::PressableFrame([this, item] {
    // Opening the detail rebuilds the screen: it happens once the press has been handled.
    QMetaObject::invokeMethod(this, [this, item] { select(item); }, Qt::QueuedConnection);
  });
  row->setObjectName("historyRow");
  row->setProperty("eventID", qs(item.id));
  const QColor text = palette().color(QPalette::WindowText);
  QColor fill = text;
  fill.setAlphaF(0.045F);
  QColor border = text;
  border.setAlphaF(0.075F);
  // The selector names this one frame. A QLabel is a QFrame too, so a plain QFrame rule would draw
  // the border around the labels inside the row as well.
  row->setStyleSheet(QStringLiteral("QFrame#historyRow { background: %1; border: 1px solid %2;"
                                    " border-radius: 12px; }")
                         .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(12);

  const EventLook look = eventLook(item.action);
  const QColor tint = tintColor(look.tint, palette());
  layout->addWidget(symbolTile(look.symbol, tint, 30, 16), 0, Qt::AlignTop);

  const QColor secondaryColor = tintColor(Tint::secondary, palette());
  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto* title = headingLabel(qs(eventTitle(item.action, language_)));
  title->setObjectName("historyRowTitle");
  first->addWidget(title);
  first->addWidget(chip(qs(levelTitle(item.level, language_)), secondaryColor));
  first->addStretch();
  auto* date = plainLabel(dateTimeText(item.createdAt, language_));
  date->setObjectName("historyRowDate");
  date->setForegroundRole(QPalette::PlaceholderText);
  first->addWidget(date);
  texts->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  if (const auto model = rowModelLabel(item))
    second->addWidget(symbolText("cube.box", qs(*model), secondaryColor));
  if (const auto actor = rowActorLabel(item))
    second->addWidget(symbolText("person.crop.circle", qs(*actor), secondaryColor));
  if (const auto target = rowTargetLabel(item))
    second->addWidget(symbolText("scope", qs(*target), secondaryColor));
  second->addStretch();
  texts->addLayout(second);

  auto* third = new QHBoxLayout;
  third->setSpacing(6);
  for (const Chip& c : detailChips(item, ChipOrder::row, language_))
    third->addWidget(chip(qs(c.text), tintColor(c.tint, palette())));
  if (!item.modelTags.empty()) {
    auto* tags = plainLabel(qs(rowTagsLine(item.modelTags)));
    tags->setObjectName("historyRowTags");
    tags->setForegroundRole(QPalette::PlaceholderText);
    third->addWidget(tags);
  }
  third->addStretch();
  texts->addLayout(third);
  layout->addLayout(texts, 1);

  auto* chevron = new QLabel;
  chevron->setPixmap(AdminViewParts::symbolIcon("chevron.right", secondaryColor, 12).pixmap(12, 12));
  layout->addWidget(chevron);
  return row;
}

// Draws the list anew from the members. The order of the cases matters: loading comes before an
// error, an error without rows before an empty search, and that before the general empty text.
void ModerationHistoryView::rebuild() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    // The widgets are deleted immediately, so nothing may call this from inside a press on a row
    // or on the button below. list_ is given widgets only: for a nested layout widget() is null,
    // and its contents would stay behind.
    delete item->widget();
    delete item;
  }
  const auto shown = static_cast<std::int64_t>(displayedCount());
  // The count shows once: in the header, or beside the search while a search is typed.
  const bool searching = !currentFilter().query.empty();
  count_->setText(localized("admin.history.count", language_, {shown}));
  count_->setVisible(!searching);
  queryCount_->setText(count_->text());
  queryCount_->setVisible(searching);

  // A loaded filter that differs from the current one counts as loading, so rows of an old search
  // are not shown under a new text.
  if (loadedFilter_ != currentFilter() || isLoading_) {
    auto* loading = new UI::LoadingIndicator(localized("admin.history.loading", language_));
    loading->setObjectName("historyLoading");
    loading->setMinimumHeight(220);
    list_->addWidget(loading, 0, Qt::AlignHCenter);
    return;
  }
  if (errorMessage_ && items_.empty()) {
    list_->addWidget(makePlaceholder(localized("admin.history.unavailable", language_),
                                     "exclamationmark.triangle", qs(*errorMessage_)));
    return;
  }
  // Without a token nothing was searched, so that case falls through to the general empty text
  // even when a search is typed.
  if (items_.empty() && !currentFilter().query.empty() && currentFilter().sessionToken) {
    // A search that found nothing says so, and what the search can find.
    list_->addWidget(makePlaceholder(
        localized("admin.history.noMatches", language_), "magnifyingglass",
        localized("admin.history.noMatchesDescription", language_, {currentFilter().query})));
    return;
  }
  if (items_.empty()) {
    list_->addWidget(makePlaceholder(localized("admin.history.empty", language_),
                                     "clock.badge.questionmark",
                                     localized("admin.history.emptyDescription", language_)));
    return;
  }
  for (const auto& item : items_) list_->addWidget(makeRow(item));
  // An error beside rows comes from a failed further page. The rows stay, the message goes under
  // them, and the button is offered again because the cursor was kept.
  if (errorMessage_) {
    auto* error = secondaryLabel(qs(*errorMessage_));
    error->setObjectName("historyError");
    list_->addWidget(error);
  }
  if (nextCursor_) {
    if (isLoadingMore_) {
      auto* loading = new UI::LoadingIndicator;
      loading->setObjectName("historyLoadingMore");
      list_->addWidget(loading, 0, Qt::AlignHCenter);
    } else {
      auto* more = new QPushButton(localized("admin.history.loadMore", language_));
      more->setObjectName("historyLoadMore");
      // loadMore rebuilds the list and so deletes this button; queuing the call lets the button
      // finish its click first.
      connect(more, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { loadMore(); }, Qt::QueuedConnection);
      });
      list_->addWidget(more);
    }
  }
}

}  // namespace Tessaria
