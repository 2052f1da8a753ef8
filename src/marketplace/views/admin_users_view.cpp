/*
 * Shows the accounts an administrator searches for and keeps the widgets in step with the paging
 * state. paging_ holds that state: typing, the timer, scrolling and answers from the store change
 * it, and redraw() then throws the current page of widgets away and builds a new one from it. A
 * request goes out only when paging_ hands out a ticket, and the ticket comes back with the answer
 * through applyAnswer(). Answers and deferred calls carry a lifetime token and leave the view
 * alone once it has ended.
 */
#include "marketplace/views/admin_users_view.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "marketplace/views/support_list_paging.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {
namespace {

using ProfileScreenParts::plainLabel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

// A value outside the three roles falls out of the switch and reads as standard, so the result is
// never null.
const char* roleKey(AppUserRole role) {
  switch (role) {
    case AppUserRole::guest: return "account.role.guest";
    case AppUserRole::admin: return "account.role.admin";
    case AppUserRole::standard: break;
  }
  return "account.role.standard";
}

// The symbol in front of `text` (taken over), in the text's colour.
QWidget* symbolLabel(std::string_view symbol, QLabel* text, const QColor& color) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The symbol is as tall as a line of the label's font, so the label needs its final font before
  // it is passed in.
  const int side = text->fontMetrics().height();
  auto* icon = new QLabel;
  icon->setPixmap(UI::symbolIcon(symbol, color, side).pixmap(side, side));
  row->addWidget(icon);
  row->addWidget(text, 1);
  return box;
}

// Its items side by side, as many as fit a line, the rest on the lines below: the card's date and
// marks, which a narrow card or a German mark would otherwise cut.
class WrappingRow : public QLayout {
 public:
  // place() starts at the very corner of its rectangle and subtracts no margins, so they have to
  // stay zero.
  WrappingRow(int spacing, int lineSpacing) : spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
  }
  // A QLayout subclass owns its items and has to delete them itself. The loop ends when takeAt(0)
  // finds the list empty and returns null; the widgets inside the items belong to their parent
  // widget.
  ~WrappingRow() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // Qt walks a layout by counting up until it gets null, so an index past the end must be answered
  // and not read.
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
  }
  // The item leaves the list without being deleted: from here on it belongs to the caller.
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  // Makes the parent layout ask heightForWidth(), without which the lines after the first would
  // get no room.
  bool hasHeightForWidth() const override { return true; }
  // A dry run of the same placement that setGeometry() uses, so the promised height and the real
  // one agree. The height of 0 does not matter, as place() never reads it.
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  // As wide as the widest single item, so the row never asks the card for the width of all items
  // in one line.
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    place(rect, true);
  }

 private:
  // Lays the items out in `rect` (when `apply`); the height they take.
  int place(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
      // Items that report themselves empty, such as hidden widgets, take neither room nor spacing.
      if (item->isEmpty()) continue;
      const QSize hint = item->sizeHint();
      // The first item of a line never wraps, however wide, or it would leave an empty line above
      // it. QRect::right() is x + width - 1, hence the + 1. At width 200 and spacing 8, an item of
      // 120 is followed at 128: one of 70 ends at 198 and stays, one of 80 would end at 208 and
      // moves down.
      if (x > rect.x() && x + hint.width() > rect.right() + 1) {
        x = rect.x();
        y += lineHeight + lineSpacing_;
        lineHeight = 0;
      }
      // An item wider than the row is cut to the row's width. x still moves on by the full hint,
      // so the item after it starts a new line.
      if (apply)
        item->setGeometry(
            QRect(QPoint(x, y), QSize(std::min(hint.width(), rect.width()), hint.height())));
      x += hint.width() + spacing_;
      lineHeight = std::max(lineHeight, hint.height());
    }
    // y is the top of the last line, so that line's own height is added: two lines of 16 with a
    // line spacing of 4 give 36. Without items the result is 0.
    return y + lineHeight - rect.y();
  }

  std::vector<QLayoutItem*> items_;
  int spacing_;
  int lineSpacing_;
};

// The distance from the end of the list at which the next page is asked for.
constexpr int loadMoreMargin = 180;

}  // namespace

AdminUsersView::AdminUsersView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(18);
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(8);
  titles->addWidget(sizedLabel(text("admin.users.title"), 2.2, QFont::Bold));
  auto* subtitle = sizedLabel(text("admin.users.subtitle"), 1.2, QFont::Normal);
  tint(subtitle, colors.secondaryText);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  count_ = sizedLabel({}, 1.0, QFont::DemiBold);
  tint(count_, colors.secondaryText);
  header->addWidget(count_, 0, Qt::AlignTop);
  outer->addLayout(header);

  search_ = new QLineEdit;
  search_->setPlaceholderText(text("statistics.users.search"));
  search_->setClearButtonEnabled(true);
  outer->addWidget(search_);

  scroll_ = new QScrollArea;
  // The holder takes the viewport's width, so the three columns stretch with the window.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  listHolder_ = new QWidget;
  auto* holderLayout = new QVBoxLayout(listHolder_);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // The list grows with its cards; the scroll area scrolls instead of squeezing them.
  holderLayout->setSizeConstraint(QLayout::SetMinimumSize);
  scroll_->setWidget(listHolder_);
  // The list stands on the window's own surface, as every screen does.
  scroll_->viewport()->setAutoFillBackground(false);
  listHolder_->setAutoFillBackground(false);
  outer->addWidget(scroll_, 1);

  debounce_ = new QTimer(this);
  // Starting a running timer sets it back, so only the pause after the last keystroke leads to a
  // request.
  debounce_->setSingleShot(true);
  debounce_->setInterval(AdminUserPaging::searchDebounceMilliseconds);
  connect(debounce_, &QTimer::timeout, this, [this] { reload(); });
  connect(search_, &QLineEdit::textChanged, this, [this] { queryChanged(); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // A maximum of 0 means there is nothing to scroll; without that test, value 0 would count as
    // near the end, since 0 >= 0 - 180. With a maximum of 1000 the next page is asked for from 820
    // on. This runs at each scroll step there, and beginNextPage() decides whether a request goes
    // out.
    if (bar->maximum() > 0 && value >= bar->maximum() - loadMoreMargin) loadMoreIfNeeded();
  });
  // Has to come last, since it uses the search field, the count, the scroll area and the holder
  // made above. No request is sent from here; the first page waits for reload().
  redraw();
}

QString AdminUsersView::text(const char* key) const { return UI::localized(key, services_.languageCode); }

bool AdminUsersView::viewerIsAdmin() const {
  // The viewer is asked for anew at each call, so a sign-out or a changed role counts from the
  // next redraw or request on.
  const auto viewer = services_.viewer();
  return viewer && viewer->role == AppUserRole::admin;
}

void AdminUsersView::queryChanged() {
  // The paging state learns of the new text at once and is drawn at once; only the request waits
  // for the timer, which ends in reload().
  paging_.changeQuery();
  debounce_->start();
  redraw();
}

void AdminUsersView::applyAnswer(const AdminUserPaging::Ticket& ticket,
                                 std::variant<MarketplaceHTTPClient::UserSearchPage, std::exception_ptr> result) {
  // This is the text in the field now, which may differ from the one the request was sent with.
  // paging_ gets both, this one and the ticket's, to judge whether the answer still fits.
  const std::string query = search_->text().toStdString();
  if (auto* page = std::get_if<MarketplaceHTTPClient::UserSearchPage>(&result))
    paging_.applyPage(ticket, query, std::move(*page));
  else
    paging_.applyFailure(ticket, query,
                         MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), services_.languageCode));
  redraw();
}

void AdminUsersView::reload() {
  // A direct call may come while the timer still runs; left running, it would start the first page
  // a second time.
  debounce_->stop();
  const auto ticket = paging_.beginFirstPage(search_->text().toStdString(), viewerIsAdmin());
  // Drawn before the ticket is looked at, so that a viewer who gets no ticket still sees the panel
  // that fits.
  redraw();
  if (!ticket) return;
  LifetimeToken alive = lifetime_.token();
  // No cursor means the first page. The viewer must be present here: this relies on
  // beginFirstPage() giving no ticket when viewerIsAdmin() is false.
  services_.store.searchUsers(ticket->query, std::nullopt, ticket->limit, services_.viewer()->sessionToken,
                              [this, alive, ticket = *ticket](auto result) {
                                // The token is tested before the first use of `this`, as the
                                // answer may arrive after the view is gone.
                                if (!alive.ended()) applyAnswer(ticket, std::move(result));
                              });
}

void AdminUsersView::loadMoreIfNeeded() {
  const auto ticket = paging_.beginNextPage(search_->text().toStdString(), viewerIsAdmin());
  // Unlike reload(), nothing is redrawn without a ticket: scrolling calls this often, and each
  // redraw rebuilds all cards.
  if (!ticket) return;
  // Brings up the loading sign below the cards, or takes the retry row away, before the request
  // starts.
  redraw();
  LifetimeToken alive = lifetime_.token();
  services_.store.searchUsers(ticket->query, ticket->cursor, ticket->limit, services_.viewer()->sessionToken,
                              [this, alive, ticket = *ticket](auto result) {
                                if (!alive.ended()) applyAnswer(ticket, std::move(result));
                              });
}

void AdminUsersView::redraw() {
  // Keep the reader's place across the redraw: the list is built anew each time.
  const int scrolled = scroll_->verticalScrollBar()->value();
  // The old page is hidden at once but deleted only from the event loop, because a redraw can be
  // started by the click of the retry button, which sits on that very page and is still handling
  // its signal.
  if (page_) {
    page_->hide();
    page_->deleteLater();
  }
  // These point into the old page and are handed out by the accessors, so they are reset along
  // with it. addUserList() also relies on cards_ being empty.
  cards_.clear();
  retry_ = nullptr;
  stateTitle_ = nullptr;
  const auto& users = paging_.users();
  // Counts the accounts loaded so far, so the number grows with each further page.
  count_->setText(QString::fromStdString(
      localizedString("statistics.users.count", {static_cast<std::int64_t>(users.size())}, services_.languageCode)));
  page_ = new QWidget(listHolder_);
  auto* layout = new QVBoxLayout(page_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto placard = [&](const QString& title, const QString& description, bool loading) {
    const ProfileScreenParts::Placard made =
        ProfileScreenParts::placard(title, description, loading, colors.secondaryText, 360);
    stateTitle_ = made.title;
    layout->addWidget(made.holder);
  };
  using Area = AdminUserPaging::Area;
  // Tested before the paging state, so accounts still held there are not shown as cards once the
  // viewer is no longer an administrator.
  if (!viewerIsAdmin()) {
    search_->setEnabled(false);
    placard(text("statistics.unavailable"), text("statistics.unavailableDescription"), false);
  } else if (const Area area = paging_.area(); area != Area::list) {
    search_->setEnabled(true);
    if (area == Area::loading)
      placard(text("statistics.users.loading"), {}, true);
    else if (area == Area::error)
      placard(text("statistics.error"), QString::fromStdString(paging_.errorMessage().value_or("")), false);
    else
      placard(text("statistics.users.empty"), text("admin.users.emptyDescription"), false);
  } else {
    search_->setEnabled(true);
    addUserList(layout);
  }
  // Takes up the spare height, so a few cards or a placard stay at the top.
  layout->addStretch(1);
  listHolder_->layout()->addWidget(page_);
  // Scrolling stays where the reader left it; the bar's range follows the new content.
  QTimer::singleShot(0, this, [this, scrolled, alive = lifetime_.token()] {
    // Runs from the event loop, after this redraw has returned. setValue() keeps to the bar's
    // range, so a place beyond the end of a shorter list becomes its end.
    if (!alive.ended()) scroll_->verticalScrollBar()->setValue(scrolled);
  });
}

// The cards of the accounts found, three to a row, and what follows the last.
void AdminUsersView::addUserList(QVBoxLayout* layout) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  const NumberFormatter numbers = makeNumberFormatter(services_.languageCode);
  if (const auto& error = paging_.errorMessage()) {
    // A failed reload keeps the cards of the last answer and says why they may be old.
    auto* line = plainLabel(QString::fromStdString(*error));
    tint(line, colors.danger);
    layout->addWidget(line);
  }
  auto* grid = new QGridLayout;
  grid->setSpacing(14);
  for (const auto& user : paging_.users()) {
    // Read before makeUserCard(), which appends to cards_, so it is the new card's own position.
    // The fifth card has index 4 and lands in row 1, column 1.
    const int index = static_cast<int>(cards_.size());
    grid->addWidget(makeUserCard(user, numbers), index / 3, index % 3);
  }
  // All three columns share the width even when fewer are filled, so a single account's card takes
  // a third and not the whole row.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  layout->addLayout(grid);
  addLoadMoreFooter(layout);
}

// One account's card: its avatar, name, role, address, figures, creation date and marks; it opens
// the profile.
QWidget* AdminUsersView::makeUserCard(const MarketplaceUserSearchResult& user,
                                      const NumberFormatter& numbers) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // One reading of the clock serves both the avatar and the marks, so the two cannot disagree
  // about a suspension that ends at this moment.
  const SessionTime now = SessionClock::now();
  const bool suspended = AdminUserCards::uploadSuspended(user, now);
  auto* button = new QPushButton;
  button->setFlat(true);
  // A push button's own vertical policy is fixed, which would keep it at its hint and not let it
  // fill the card.
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* inner = new QVBoxLayout(button);
  inner->setContentsMargins(16, 16, 16, 16);
  inner->setSpacing(14);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // The avatar is the one part whose colour tells a state: purple with a lock while uploads are
  // suspended.
  const QColor avatarColor = suspended ? QColor(175, 82, 222) : colors.accent;
  auto* avatar = new QLabel;
  avatar->setObjectName("adminUserAvatar");
  avatar->setProperty("suspended", suspended);
  avatar->setFixedSize(54, 54);
  // Drawn at twice the size with a pixel ratio of 2, so it stays sharp on dense screens while the
  // painter below still counts in 54 units.
  QPixmap disk(54 * 2, 54 * 2);
  disk.setDevicePixelRatio(2);
  // A new pixmap's content is undefined, so it has to be cleared before the disk is painted.
  disk.fill(Qt::transparent);
  {
    // The painter lives in its own block because it must be finished before the pixmap is handed
    // to the label.
    QPainter painter(&disk);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = avatarColor;
    fill.setAlphaF(0.16F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 54, 54));
    // Centred on the disk: 15 + 24 + 15 = 54.
    UI::paintSymbol(painter, QRectF(15, 15, 24, 24), suspended ? "lock.fill" : "person.fill", avatarColor);
  }
  avatar->setPixmap(disk);
  // Says in words what the colour and symbol tell; a suspension takes precedence over the role,
  // which stands under the name anyway.
  const QString avatarText = suspended ? text("market.user.uploadSuspended") : text(roleKey(user.role));
  avatar->setToolTip(avatarText);
  avatar->setAccessibleName(avatarText);
  top->addWidget(avatar);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* name = sizedLabel(QString::fromStdString(user.displayName), 1.1, QFont::DemiBold);
  // An explicit minimum replaces the label's own, so a long name is cut and does not widen the
  // card.
  name->setMinimumWidth(40);
  names->addWidget(name);
  auto* role = sizedLabel(text(roleKey(user.role)), 0.85, QFont::Bold);
  tint(role, colors.secondaryText);
  names->addWidget(role);
  top->addLayout(names, 1);
  auto* chevron = new QLabel;
  chevron->setPixmap(UI::symbolIcon("chevron.right", colors.secondaryText, 12).pixmap(12, 12));
  top->addWidget(chevron);
  inner->addLayout(top);

  if (user.email && !user.email->empty()) {
    auto* email = sizedLabel(QString::fromStdString(*user.email), 0.85, QFont::Normal);
    tint(email, colors.secondaryText);
    inner->addWidget(symbolLabel("envelope", email, colors.secondaryText));
  }
  auto* metrics = new QHBoxLayout;
  metrics->setSpacing(10);
  // The braces form one list of pairs, so the three figures must have the same type.
  for (const auto& [key, value] : {std::pair{"market.user.uploads", user.modelCount},
                                   std::pair{"market.user.likes", user.totalLikes},
                                   std::pair{"statistics.reports", user.totalReports}}) {
    auto* tileBox = new QFrame;
    tileBox->setObjectName("adminUserMetric");
    QColor fill = colors.text;
    fill.setAlphaF(0.05F);
    // QLabel is itself a QFrame, so the selector names this frame; a bare QFrame rule would paint
    // the labels inside it as well. HexArgb is needed to carry the faint alpha into the style.
    tileBox->setStyleSheet(QStringLiteral("QFrame#adminUserMetric { background: %1; border-radius: 12px; }")
                               .arg(fill.name(QColor::HexArgb)));
    auto* tile = new QVBoxLayout(tileBox);
    tile->setContentsMargins(10, 10, 10, 10);
    tile->setSpacing(4);
    tile->addWidget(sizedLabel(QString::fromStdString(numbers.format(value)), 1.1, QFont::Bold));
    // "1 Upload", "3 Uploads": the label follows the count above it.
    auto* label = sizedLabel(QString::fromStdString(localizedCount(key, value, services_.languageCode)), 0.8,
                             QFont::DemiBold);
    tint(label, colors.secondaryText);
    tile->addWidget(label);
    metrics->addWidget(tileBox, 1);
  }
  inner->addLayout(metrics);

  // The creation date in the screen's language, then the marks, on further lines where the card
  // is too narrow for them.
  auto* status = new WrappingRow(8, 4);
  auto* date = sizedLabel(QString::fromStdString(formattedDate(user.createdAt, false, services_.languageCode)),
                          0.8, QFont::DemiBold);
  date->setObjectName("adminUserCreated");
  tint(date, colors.secondaryText);
  status->addWidget(symbolLabel("calendar", date, colors.secondaryText));
  for (const auto& mark : AdminUserCards::statusMarks(user, now, services_.languageCode)) {
    auto* label = sizedLabel(QString::fromStdString(mark.text), 0.8, QFont::DemiBold);
    label->setObjectName("adminUserMark");
    tint(label, colors.secondaryText);
    status->addWidget(symbolLabel(mark.symbol, label, colors.secondaryText));
  }
  inner->addLayout(status);
  // The card's height is fixed, so the spare room goes below the marks and the rows above keep
  // their places.
  inner->addStretch(1);
  // Mouse events pass through the parts to the button, so the whole card reacts as one. The search
  // covers only children that exist by now, so new parts have to be added above this point.
  for (QLabel* label : button->findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (QWidget* part : button->findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The account is captured by value, since the list in paging_ may have changed by the time of
  // the click. openProfile is looked up at the click, so one set after the card was built still
  // counts.
  connect(button, &QPushButton::clicked, this, [this, user] {
    if (services_.openProfile) services_.openProfile(MarketplaceUserProfile::fromSearchResult(user));
  });
  auto* frame = new UI::Card;
  // One height for all cards keeps the grid even, whatever address or marks an account has.
  frame->setFixedHeight(228);
  frame->contentLayout()->setContentsMargins(0, 0, 0, 0);
  frame->contentLayout()->addWidget(button);
  cards_.push_back(button);
  return frame;
}

// Below the cards: the next page loading, or why it failed with a retry.
void AdminUsersView::addLoadMoreFooter(QVBoxLayout* layout) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // Loading is tested before the error, so the spinner takes the place of the retry row during a
  // new attempt. With neither, nothing is added.
  if (paging_.isLoadingMore()) {
    layout->addWidget(new UI::LoadingIndicator(std::nullopt, 16), 0, Qt::AlignHCenter);
  } else if (const auto& error = paging_.loadMoreError()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* line = plainLabel(QString::fromStdString(*error));
    line->setWordWrap(true);
    tint(line, colors.secondaryText);
    row->addWidget(line, 1);
    retry_ = new QPushButton(text("retry"));
    // Retrying takes the same way as scrolling, ticket included.
    connect(retry_, &QPushButton::clicked, this, [this] { loadMoreIfNeeded(); });
    row->addWidget(retry_);
    layout->addLayout(row);
  }
}

}  // namespace Tessaria
