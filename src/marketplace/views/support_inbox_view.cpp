/*
 * Draws a filterable, paged list of support requests and reloads it as the filter changes. The
 * filter is read fresh from the two fields and the session token whenever it is needed, and the
 * paging object holds the items, loading flags and errors. A load asks the paging for a ticket,
 * redraws, sends the request to the store, and on the answer hands the ticket and the filter of
 * that moment back to the paging before it redraws again. Header, filter fields and scroll area
 * are built once, while redraw replaces the whole list page, so pointers into that page last only
 * until the next redraw.
 */
#include "marketplace/views/support_inbox_view.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

// The picker's choices: the status values the server filters by, with their texts.
constexpr std::array<std::pair<const char*, const char*>, 5> statusChoices{{
    {"active", "support.status.new"},
    {"in_progress", "support.status.inProgress"},
    // The requests a case action or a reply left waiting for the requester.
    {"waiting_user", "support.status.waitingUser"},
    {"done", "support.status.closed"},
    {"rejected", "support.status.rejected"},
}};

// Tints other than red and orange take the accent colour, so a tint added later would show as
// accent until it gets a case here.
QColor priorityColor(SupportDesk::Tint tint, const UI::UiColors& colors) {
  switch (tint) {
    case SupportDesk::Tint::red: return colors.danger;
    case SupportDesk::Tint::orange: return colors.warning;
    default: return colors.accent;
  }
}

// The round priority badge in front of a row.
class PriorityBadge : public QWidget {
 public:
  // The envelope in paintEvent uses fixed coordinates that rely on this size: 13 + 20 + 13 across
  // and 16 + 14 + 16 down both make 46, which centres it.
  explicit PriorityBadge(QColor color) : color_(color) { setFixedSize(46, 46); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fade goes on a copy, because the outline below is drawn with color_ at full strength.
    QColor fill = color_;
    fill.setAlphaF(0.16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    // An envelope: its outline and flap.
    painter.setPen(QPen(color_, 1.8));
    // The brush of the circle is still set; without this reset the envelope would be filled with
    // the faded colour as well.
    painter.setBrush(Qt::NoBrush);
    const QRectF env(13, 16, 20, 14);
    painter.drawRoundedRect(env, 2, 2);
    // Both flap lines end at (23, 23), the middle of the badge: 13 + 10 across and 16 + 7 down.
    painter.drawLine(env.topLeft(), QPointF(env.center().x(), env.top() + 7));
    painter.drawLine(env.topRight(), QPointF(env.center().x(), env.top() + 7));
  }

 private:
  QColor color_;
};

}  // namespace

// Builds the lasting widgets and draws the paging's initial state without asking the store for
// anything. The first load comes from applyFilter or from a change in one of the fields.
SupportInboxView::SupportInboxView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(14);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(8);
  titles->addWidget(sizedLabel(text("support.inbox.title"), 2.2, QFont::Bold));
  auto* subtitle = sizedLabel(text("support.inbox.subtitle"), 1.2, QFont::Normal);
  tint(subtitle, UI::uiColors(UI::isDarkPalette(palette())).secondaryText);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  if (services_.openSenders) {
    senders_ = new QPushButton(text("support.senders.title"));
    connect(senders_, &QPushButton::clicked, this, [this] { services_.openSenders(); });
    header->addWidget(senders_, 0, Qt::AlignTop);
  }
  outer->addLayout(header);
  notice_ = new UI::StatusBanner;
  notice_->setObjectName("supportInboxNotice");
  notice_->hide();
  outer->addWidget(notice_);

  auto* controls = new QHBoxLayout;
  controls->addWidget(plainLabel(text("support.status")));
  status_ = new QComboBox;
  // The item's data carries the server's status value, which currentFilter reads back; the visible
  // text is only for display.
  for (const auto& [value, key] : statusChoices) status_->addItem(text(key), QString::fromUtf8(value));
  controls->addWidget(status_);
  search_ = new QLineEdit;
  search_->setPlaceholderText(text("support.search"));
  search_->setClearButtonEnabled(true);
  controls->addWidget(search_, 1);
  outer->addLayout(controls);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  listHolder_ = new QWidget;
  auto* holderLayout = new QVBoxLayout(listHolder_);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // The list grows with its rows; the scroll area scrolls instead of squeezing them.
  holderLayout->setSizeConstraint(QLayout::SetMinimumSize);
  scroll->setWidget(listHolder_);
  // The list stands on the window's own surface, as every screen does.
  scroll->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which turns the background fill of the widget it is given on.
  listHolder_->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  debounce_->setInterval(SupportInboxPaging::searchDebounceMilliseconds);
  connect(debounce_, &QTimer::timeout, this, [this] { loadFirstPage(); });
  // Connected only after the picker is filled: adding the first item moves the index from -1 to 0,
  // which would otherwise run filterChanged in the middle of construction.
  connect(status_, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
  connect(search_, &QLineEdit::textChanged, this, [this] { filterChanged(); });
  redraw();
}

SupportInboxView::~SupportInboxView() = default;

QString SupportInboxView::text(const char* key) const { return UI::localized(key, services_.languageCode); }

void SupportInboxView::showNotice(const std::string& message) {
  notice_->show(message, UI::StatusBanner::Kind::success);
}

void SupportInboxView::clearNotice() { notice_->hide(); }

// Tests isHidden and not isVisible, so a notice that was set still counts while the inbox itself
// is off screen.
const UI::StatusBanner* SupportInboxView::notice() const { return notice_->isHidden() ? nullptr : notice_; }

// Asks for the token on each call, so a filter built after an account change carries the new
// account's token, or none.
MarketplaceInboxFilter SupportInboxView::currentFilter() const {
  return {search_->text().toStdString(), status_->currentData().toString().toStdString(),
          services_.adminToken()};
}

// Stops the timer first, so that a pending search wait does not load the first page a second time.
void SupportInboxView::applyFilter() {
  debounce_->stop();
  paging_.changeFilter(currentFilter());
  loadFirstPage();
}

void SupportInboxView::filterChanged() {
  // A newer filter cancels the wait for the previous one.
  debounce_->stop();
  // The paging decides whether this change waits for the timer or loads at once. The redraw before
  // that shows the state the paging holds after the change, even while the wait is running.
  const auto change = paging_.changeFilter(currentFilter());
  redraw();
  if (change.debounces)
    debounce_->start();
  else
    loadFirstPage();
}

// Redraws even when no ticket is given, since the paging's state may have changed anyway;
// loadNextPage, by contrast, leaves the screen alone without a ticket.
void SupportInboxView::loadFirstPage() {
  const auto filter = currentFilter();
  const auto ticket = paging_.beginFirstPage(filter);
  redraw();
  if (ticket) request(filter, std::nullopt, *ticket);
}

void SupportInboxView::loadNextPage() {
  const auto filter = currentFilter();
  const auto ticket = paging_.beginNextPage(filter);
  if (!ticket) return;
  redraw();
  request(filter, ticket->cursor, *ticket);
}

// The filter must hold a session token, because it is dereferenced here. The callback keeps the
// ticket but reads the filter anew, so the paging gets both what was asked and what the fields say
// when the answer arrives. Success and failure both end in a redraw.
void SupportInboxView::request(const MarketplaceInboxFilter& filter,
                               std::optional<std::string> cursor,
                               SupportInboxPaging::Ticket ticket) {
  services_.store.supportRequests(
      filter.query, filter.status, std::move(cursor), SupportInboxPaging::pageSize, *filter.sessionToken,
      lifetime_.guard([this, ticket](std::variant<MarketplaceSupportRequestPage, std::exception_ptr> result) {
        if (auto* page = std::get_if<MarketplaceSupportRequestPage>(&result))
          paging_.applyPage(ticket, currentFilter(), std::move(*page));
        else
          paging_.applyFailure(ticket, currentFilter(),
                               MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), services_.languageCode));
        redraw();
      }));
}

void SupportInboxView::redraw() {
  // The old page may hold the button whose click led here: it goes once control is back in the
  // event loop. The focus on one of its rows stays on the inbox.
  if (page_) {
    // Runs before hide, because Qt moves the focus on to another widget as soon as the focused one
    // is hidden.
    UI::keepFocusIn(listHolder_, page_);
    page_->hide();
    page_->deleteLater();
  }
  // These pointers lead into the old page, which is about to be deleted. They stay empty unless
  // the new page creates the widgets again, so the header's accessors return null for a button or
  // title that is not shown.
  rows_.clear();
  loadMore_ = nullptr;
  stateTitle_ = nullptr;
  page_ = new QWidget(listHolder_);
  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const auto& items = paging_.items();
  auto placard = [&](const QString& title, const QString& description, bool loading) {
    const ProfileScreenParts::Placard made =
        ProfileScreenParts::placard(title, description, loading, colors.secondaryText, 340);
    stateTitle_ = made.title;
    layout->addWidget(made.holder);
  };
  // The order decides what shows: the loading placard appears only while there are no items, so a
  // reload with items present keeps its rows, whereas an error message replaces the rows.
  if (paging_.isLoading() && items.empty()) {
    placard(text("support.loading"), {}, true);
  } else if (const auto& error = paging_.errorMessage()) {
    placard(text("support.unavailable"), QString::fromStdString(*error), false);
  } else if (items.empty()) {
    placard(text("support.empty.title"), text("support.empty.description"), false);
  } else {
    for (const auto& request : items) layout->addWidget(makeRequestRow(request));
    addLoadMoreFooter(layout);
  }
  // Takes up the spare height, so a short list stays at the top.
  layout->addStretch(1);
  listHolder_->layout()->addWidget(page_);
}

// One request's row: its priority, subject, state, the start of its message and who sent it;
// it opens the request.
QWidget* SupportInboxView::makeRequestRow(const MarketplaceSupportRequest& request) {
  // The row is a button with a layout inside, so the whole area is clickable and reachable by
  // keyboard. QPushButton takes its size hint from its own text and icon and not from that layout,
  // hence the explicit minimum height.
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* row = new QPushButton;
  row->setFlat(true);
  row->setCursor(Qt::PointingHandCursor);
  row->setMinimumHeight(96);
  auto* card = new QHBoxLayout(row);
  card->setContentsMargins(16, 12, 16, 12);
  card->setSpacing(14);
  card->addWidget(new PriorityBadge(priorityColor(SupportDesk::priorityTint(request.priority), colors)),
                  0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  auto* subject = sizedLabel(QString::fromStdString(request.subject), 1.1, QFont::DemiBold);
  // An explicit minimum overrides the label's own hint, so a long subject cannot force the row
  // wider.
  subject->setMinimumWidth(40);
  top->addWidget(subject, 1);
  auto* chip = sizedLabel(QString::fromStdString(SupportDesk::rowStatusTitle(request.status, services_.languageCode)),
                          0.8, QFont::Bold);
  tint(chip, colors.secondaryText);
  top->addWidget(chip);
  column->addLayout(top);
  auto* preview = plainLabel(QString::fromStdString(SupportDesk::messagePreview(request.message)));
  preview->setWordWrap(true);
  // Room for two lines and a little slack: with a line spacing of 17 the limit is 36 pixels, and
  // further text is cut off.
  preview->setMaximumHeight(preview->fontMetrics().lineSpacing() * 2 + 2);
  tint(preview, colors.secondaryText);
  column->addWidget(preview);
  auto* requester = sizedLabel(
      QString::fromStdString(SupportDesk::requesterLine(request, services_.languageCode)), 0.85, QFont::Normal);
  tint(requester, colors.secondaryText);
  column->addWidget(requester);
  card->addLayout(column, 1);
  // Lets clicks on the texts reach the button. The loop has to come after addLayout, because the
  // labels in the column become children of the row only then.
  for (QLabel* label : row->findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Captures a copy of the request, since the reference points into the paging's items, which can
  // change while the row is still there.
  connect(row, &QPushButton::clicked, this, [this, request] {
    if (services_.openRequest) services_.openRequest(request);
  });
  auto* frame = new UI::Card;
  frame->contentLayout()->setContentsMargins(0, 0, 0, 0);
  frame->contentLayout()->addWidget(row);
  rows_.push_back(row);
  return frame;
}

// Below the rows: the next page loading, or the button that asks for it (after a failure, with
// why it failed).
void SupportInboxView::addLoadMoreFooter(QVBoxLayout* layout) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  if (paging_.isLoadingMore()) {
    layout->addWidget(new UI::LoadingIndicator(std::nullopt, 16), 0, Qt::AlignHCenter);
  } else if (paging_.hasMore() || paging_.loadMoreError()) {
    // A failed load keeps the rows and puts its reason above the button, which then serves as the
    // retry through the same loadNextPage.
    if (const auto& error = paging_.loadMoreError()) {
      auto* line = plainLabel(QString::fromStdString(*error));
      tint(line, colors.danger);
      layout->addWidget(line);
    }
    loadMore_ = new QPushButton(text("support.loadMore"));
    connect(loadMore_, &QPushButton::clicked, this, [this] { loadNextPage(); });
    layout->addWidget(loadMore_);
  }
}

}  // namespace Tessaria
