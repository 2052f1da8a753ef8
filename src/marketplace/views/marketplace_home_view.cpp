/*
 * Shows the marketplace catalogue as one scrolling page: a header with search, a filter panel, and
 * a results area that switches between loading, failure and listing. Input handlers change query_,
 * filters_ or showFilters_, then call searchIfChanged() where the search may differ and refresh()
 * to redraw the widgets from that state. searchIfChanged() numbers the run and either waits on the
 * debounce timer or loads through the store at once; the store's change notifications lead back to
 * refresh(). Session changes, outside requests for a model and the scroll position feed the same
 * paths. A model's detail is a second page stacked over the catalogue, with at most one held in
 * detail_.
 */
#include "marketplace/views/marketplace_home_view.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <algorithm>

#include "account/session_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_card_grid.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceViews;
using FileType = MarketplaceFilters::FileTypeFilter;
using SourceKind = MarketplaceFilters::SourceKindFilter;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Outside text on a button: an "&" is a letter, not a keyboard mnemonic.
QString buttonText(const std::string& text) { return qt(text).replace('&', "&&"); }

// The format is fixed to plain text, so markup inside a name or an error message is shown as typed
// and not rendered. A size of 0 keeps the font the label already has.
QLabel* plainLabel(QWidget* parent, double points = 0, QFont::Weight weight = QFont::Normal) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  if (points > 0) {
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
  }
  return label;
}

// A symbol of the icon set, drawn in the secondary text colour (or the accent colour).
class SymbolLabel : public QWidget {
 public:
  SymbolLabel(std::string symbol, int side, bool accent, QWidget* parent)
      : QWidget(parent), symbol_(std::move(symbol)), accent_(accent) {
    setFixedSize(side, side);
  }
  void setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    // update() only queues a repaint, so the new symbol appears when control is back in the event
    // loop.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours are looked up at each paint and not stored, so a theme change needs no more than
    // a repaint here.
    const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
    UI::paintSymbol(painter, QRectF(rect()), symbol_, accent_ ? colors.accent : colors.secondaryText);
  }

 private:
  std::string symbol_;
  bool accent_;
};

// A rounded panel of the text colour at a low opacity with a fine outline: the filter panel,
// its boxes and the search field.
class TintedPanel : public QWidget {
 public:
  TintedPanel(double radius, double fill, double stroke, QWidget* parent)
      : QWidget(parent), radius_(radius), fill_(fill), stroke_(stroke) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor text = UI::uiColors(UI::isDarkPalette(palette())).text;
    // A pen one pixel wide is drawn centred on its path. The half-pixel inset keeps the whole
    // outline inside the widget, where it would otherwise be cut off at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The same text colour serves twice with different alpha: first the fill without a pen, then
    // the outline without a brush, so the stroke lies on top of the fill.
    text.setAlphaF(static_cast<float>(fill_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(text);
    painter.drawRoundedRect(box, radius_, radius_);
    text.setAlphaF(static_cast<float>(stroke_));
    painter.setPen(QPen(text, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius_, radius_);
  }

 private:
  double radius_, fill_, stroke_;
};

// The bordered prominent style: white on the accent colour.
void makeProminent(QPushButton* button) {
  // The accent comes from the light set in either theme, while the rule for the disabled state
  // follows the palette the button has at this moment. Both end up as fixed text in the style
  // sheet.
  const QColor accent = UI::uiColors(false).accent;
  button->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none;"
                                " border-radius: 8px; padding: 7px 14px; }")
                            .arg(accent.name()) +
                        UI::disabledFilledButtonRule(UI::uiColors(UI::isDarkPalette(button->palette()))));
}

// The content-unavailable panel: a large symbol, a title, a description and an action.
QWidget* statePanel(QWidget* parent, std::string symbol, QLabel*& title, QLabel*& description,
                    QPushButton** action, SymbolLabel** symbolView = nullptr) {
  // The two labels go back to the caller through the references, still without text, and the
  // caller fills them. A button is made only when the caller passes a place for it; its text and
  // handler are the caller's to set too.
  auto* panel = new QWidget(parent);
  panel->setMinimumHeight(260);
  auto* column = new QVBoxLayout(panel);
  column->setSpacing(10);
  // This stretch and the one at the end share the spare height, which keeps the content in the
  // vertical middle of the panel.
  column->addStretch(1);
  auto* mark = new SymbolLabel(std::move(symbol), 44, false, panel);
  if (symbolView != nullptr) *symbolView = mark;
  column->addWidget(mark, 0, Qt::AlignHCenter);
  title = plainLabel(panel, 17, QFont::Bold);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  description = plainLabel(panel);
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignHCenter);
  description->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(description);
  if (action != nullptr) {
    *action = new QPushButton(panel);
    makeProminent(*action);
    column->addWidget(*action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  return panel;
}

QFont weighted(QFont font, double points, QFont::Weight weight) {
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

}  // namespace

// The order matters here: the cover loader comes first because the grids take a reference to it,
// then the widgets, then the observers, whose handlers touch those widgets. The last step draws
// the initial state; the first search normally waits for showEvent(), though a session change
// before that can start one.
MarketplaceHomeView::MarketplaceHomeView(MarketplaceHomeServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), store_(*services_.store) {
  covers_ = std::make_unique<MarketplaceCoverImages>(store_.covers(), services_.uiThread);
  // Single shot: each start() begins the wait anew, so quick typing leads to one search after the
  // last key and not one for each letter.
  debounce_.setSingleShot(true);
  debounce_.setInterval(searchDebounceMilliseconds);

  pages_ = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(pages_);
  catalogue_ = new QWidget(pages_);
  auto* catalogueLayout = new QVBoxLayout(catalogue_);
  catalogueLayout->setContentsMargins(0, 0, 0, 0);
  // The call below fills this in with the widget that scrolls; the sections are stacked in its
  // layout.
  QWidget* page = nullptr;
  scroll_ = UI::transparentScrollArea(catalogue_, page);
  catalogueLayout->addWidget(scroll_);
  auto* column = new QVBoxLayout(page);
  // The trailing margin keeps the header clear of the account button in the window's corner.
  column->setContentsMargins(16, 64, 16, 18);
  column->setSpacing(12);
  buildHeader(column);
  buildFilterPanel(column);
  buildContent(column);
  column->addStretch(1);
  pages_->addWidget(catalogue_);

  // A child of the catalogue page and not of the scrolled content, so it stays in its corner while
  // the list moves and disappears together with the page when a detail is open.
  scrollTop_ = new UI::IconButton("chevron.up", catalogue_);
  scrollTop_->setFixedSize(46, 46);
  scrollTop_->setTitle(UI::localized("home.scrollToTop", services_.languageCode));
  connect(scrollTop_, &QAbstractButton::clicked, this, [this] { scroll_->verticalScrollBar()->setValue(0); });
  // A child of the view itself, so it can lie over the catalogue and over an open detail alike.
  toast_ = plainLabel(this, 0, QFont::Medium);
  toast_->setObjectName("home.successNotice");
  toast_->setAlignment(Qt::AlignCenter);
  toast_->setMargin(12);
  toast_->setAutoFillBackground(true);
  // It floats over the page for five seconds: clicks reach what lies under it.
  toast_->setAttribute(Qt::WA_TransparentForMouseEvents);
  toast_->hide();

  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { requestNextPageWhenInSight(); });
  // searchIfChanged() stores the request before it starts the timer and raises searchRun_ with
  // every new request, so what is read here at the timeout is the newest pair.
  connect(&debounce_, &QTimer::timeout, this, [this] {
    if (runningRequest_) runSearch(*runningRequest_, searchRun_);
  });

  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  // The token, role and user at hand are the baseline for sessionChanged(). Without them the first
  // notification would look like a new sign-in and would touch the search and filters.
  lastToken_ = sessionToken();
  if (user) {
    lastRole_ = user->role;
    lastUserID_ = user->userID;
  }
  storeToken_ = store_.changes().observe([this] { storeChanged(); });
  // A message the store already holds sends no further change, so its timer is started by hand.
  followSuccessMessage();
  sessionToken_ = services_.session->changes().observe([this] { sessionChanged(); });
  if (services_.requestChanges != nullptr) {
    // Before the first show the request is left alone; showEvent() looks for one itself.
    requestToken_ = services_.requestChanges->observe([this] {
      if (appeared_) openRouterModelID();
    });
  }
  refresh();
}

// Ending the lifetime first turns the guarded replies still under way into no-ops, and the
// observers go before anything they touch. The pages are deleted by hand because C++ destroys the
// members, covers_ among them, before QWidget's destructor deletes the remaining children.
MarketplaceHomeView::~MarketplaceHomeView() {
  lifetime_.end();
  store_.changes().remove(storeToken_);
  services_.session->changes().remove(sessionToken_);
  if (services_.requestChanges != nullptr) services_.requestChanges->remove(requestToken_);
  // The grids let go of their covers before the covers' threads stop.
  delete pages_;
}

std::string MarketplaceHomeView::text(std::string_view key) const {
  return localizedString(key, {}, services_.languageCode);
}

std::optional<std::string> MarketplaceHomeView::sessionToken() const {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  if (!user) return std::nullopt;
  return user->sessionToken;
}

bool MarketplaceHomeView::isAdmin() const {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  return user && user->role == AppUserRole::admin;
}

// The token is part of the request, so a sign-in or sign-out makes it differ from the running one
// even when the text and filters stay the same.
SearchRequest MarketplaceHomeView::searchRequest() const {
  return {query_, filters_, sessionToken()};
}

// --- Building ----------------------------------------------------------------------------------

void MarketplaceHomeView::buildHeader(QVBoxLayout* column) {
  auto* title = plainLabel(this);
  title->setText(UI::localized("home.title", services_.languageCode));
  QFont titleFont = title->font();
  titleFont.setPixelSize(34);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  column->addWidget(title);

  auto* filterRow = new QHBoxLayout;
  filterRow->setSpacing(10);
  filterButton_ = new QPushButton(this);
  filterButton_->setObjectName("home.filterButton");
  filterButton_->setFlat(true);
  filterButton_->setFont(weighted(filterButton_->font(), 10.5, QFont::DemiBold));
  // The panel's visibility lives in showFilters_ alone; refreshFilterPanel() applies it. The
  // panel's close button and the sign-in detour in setFavoritesOnly() clear the same flag.
  connect(filterButton_, &QPushButton::clicked, this, [this] {
    showFilters_ = !showFilters_;
    refresh();
  });
  headerReset_ = new QPushButton(UI::localized("filters.reset", services_.languageCode), this);
  headerReset_->setFlat(true);
  headerReset_->setFont(weighted(headerReset_->font(), 9, QFont::DemiBold));
  connect(headerReset_, &QPushButton::clicked, this, [this] { resetSearchAndFilters(); });
  filterRow->addWidget(filterButton_);
  filterRow->addWidget(headerReset_);
  filterRow->addStretch(1);
  column->addLayout(filterRow);

  auto* field = new TintedPanel(12, 0.05, 0.08, this);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(14, 8, 14, 8);
  fieldRow->setSpacing(10);
  fieldRow->addWidget(new SymbolLabel("magnifyingglass", 18, false, field));
  search_ = new QLineEdit(field);
  search_->setFrame(false);
  search_->setPlaceholderText(UI::localized("home.searchPrompt", services_.languageCode));
  search_->setAccessibleName(UI::localized("home.searchPrompt", services_.languageCode));
  search_->setStyleSheet("QLineEdit { background: transparent; }");
  // textEdited fires for the user's typing only. The setText() and clear() calls elsewhere in this
  // class therefore don't come back into setQuery().
  connect(search_, &QLineEdit::textEdited, this,
          [this](const QString& typed) { setQuery(typed.toStdString()); });
  fieldRow->addWidget(search_, 1);
  clearSearch_ = new QPushButton(field);
  clearSearch_->setFlat(true);
  clearSearch_->setIcon(UI::symbolIcon("xmark.circle.fill",
                                       UI::uiColors(UI::isDarkPalette(palette())).secondaryText, 18));
  clearSearch_->setAccessibleName(UI::localized("home.clearSearch", services_.languageCode));
  clearSearch_->setToolTip(clearSearch_->accessibleName());
  // setQuery() also empties the field, as its text then differs from the query.
  connect(clearSearch_, &QPushButton::clicked, this, [this] { setQuery(""); });
  fieldRow->addWidget(clearSearch_);
  column->addWidget(field);

  auto* publishRow = new QHBoxLayout;
  publishRow->addStretch(1);
  publish_ = new QPushButton(UI::localized("home.upload", services_.languageCode), this);
  publish_->setObjectName("home.publish");
  publish_->setIcon(UI::symbolIcon("plus", Qt::white, 16));
  makeProminent(publish_);
  publish_->setFont(weighted(publish_->font(), 10.5, QFont::DemiBold));
  connect(publish_, &QPushButton::clicked, this, [this] {
    if (services_.requestUpload) services_.requestUpload();
  });
  publishRow->addWidget(publish_);
  column->addLayout(publishRow);
}

namespace {

// One filter's card in the next place of the grid: its symbol and title over the box it returns
// for the filter's controls.
QVBoxLayout* addFilterCard(QGridLayout& cards, QWidget& parent, const QString& title,
                           std::string symbol) {
  auto* card = new TintedPanel(18, 0.045, 0.08, &parent);
  card->setMinimumHeight(142);
  card->setMinimumWidth(240);
  auto* content = new QVBoxLayout(card);
  content->setContentsMargins(16, 16, 16, 16);
  content->setSpacing(14);
  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(9);
  headingRow->addWidget(new SymbolLabel(std::move(symbol), 22, true, card));
  auto* cardTitle = plainLabel(card, 12, QFont::Bold);
  cardTitle->setText(title);
  headingRow->addWidget(cardTitle, 1);
  content->addLayout(headingRow);
  // The count is taken before the card is added, so it is the new card's index. The fourth card
  // has index 3 and goes to row 1, column 0; the sixth has index 5 and goes to row 1, column 2.
  const int index = cards.count();
  cards.addWidget(card, index / 3, index % 3);
  return content;
}

}  // namespace

void MarketplaceHomeView::buildFilterPanel(QVBoxLayout* column) {
  // The panel must exist before the calls below, since the header and all filter controls are
  // created as its children.
  filterPanel_ = new TintedPanel(22, 0.055, 0.09, this);
  filterPanel_->setObjectName("home.filterPanel");
  auto* panel = new QVBoxLayout(filterPanel_);
  panel->setContentsMargins(18, 18, 18, 18);
  panel->setSpacing(18);
  panel->addLayout(makeFilterPanelHeader());

  // The filters' cards, three to a row.
  auto* cards = new QGridLayout;
  cards->setSpacing(16);
  const auto addCard = [&](std::string_view titleKey, std::string symbol) {
    return addFilterCard(*cards, *filterPanel_, UI::localized(titleKey, services_.languageCode),
                         std::move(symbol));
  };
  // The order of these calls decides the places in the grid. Moderation comes last, so hiding its
  // card from other users leaves no hole between the cards.
  addFavoritesFilter(addCard("filters.favorites", "heart.fill"));
  addSortFilter(addCard("filters.sort", "arrow.up.arrow.down"));
  addFileTypeFilter(addCard("filters.fileType", "doc"));
  addSourceKindFilter(addCard("filters.sourceKind", "tag"));
  addBlockLimitFilter(addCard("filters.blocks", "cube.box"));
  addModerationFilter(addCard("filters.moderation", "shield.lefthalf.filled"));
  panel->addLayout(cards);
  column->addWidget(filterPanel_);
}

// The panel's title, a summary of the filters in use, and its reset and close buttons.
QHBoxLayout* MarketplaceHomeView::makeFilterPanelHeader() {
  // The layout returned has no owner until buildFilterPanel() adds it to the panel's own layout;
  // the widgets in it already belong to the panel.
  const std::string& code = services_.languageCode;
  auto* headerRow = new QHBoxLayout;
  headerRow->setSpacing(14);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(4);
  auto* title = plainLabel(filterPanel_, 17, QFont::Bold);
  title->setText(UI::localized("filters", code));
  heading->addWidget(title);
  panelSummary_ = plainLabel(filterPanel_);
  panelSummary_->setForegroundRole(QPalette::PlaceholderText);
  heading->addWidget(panelSummary_);
  headerRow->addLayout(heading);
  headerRow->addStretch(1);
  panelReset_ = new QPushButton(UI::localized("filters.reset", code), filterPanel_);
  connect(panelReset_, &QPushButton::clicked, this, [this] { resetSearchAndFilters(); });
  auto* close = new QPushButton(UI::localized("close", code), filterPanel_);
  connect(close, &QPushButton::clicked, this, [this] {
    showFilters_ = false;
    refresh();
  });
  headerRow->addWidget(panelReset_);
  headerRow->addWidget(close);
  return headerRow;
}

// Only the models the account has marked.
void MarketplaceHomeView::addFavoritesFilter(QVBoxLayout* box) {
  const std::string& code = services_.languageCode;
  favorites_ = new QCheckBox(UI::localized("filters.favoritesOnly", code), filterPanel_);
  // toggled also fires when code changes the box, which is why refreshFilterPanel() blocks its
  // signals. setFavoritesOnly() may turn the wish down; the box is then put right from filters_
  // when the panel is next opened.
  connect(favorites_, &QCheckBox::toggled, this, [this](bool on) { setFavoritesOnly(on); });
  box->addWidget(favorites_);
  box->addStretch(1);
}

// Popular or newest first, as two segments.
void MarketplaceHomeView::addSortFilter(QVBoxLayout* box) {
  const std::string& code = services_.languageCode;
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  // A button group is exclusive by default, so checking one segment releases the other.
  auto* sortGroup = new QButtonGroup(filterPanel_);
  sortPopular_ = new QPushButton(qt(sortTitle(MarketplaceSortMode::popular, code)), filterPanel_);
  sortNewest_ = new QPushButton(qt(sortTitle(MarketplaceSortMode::newest, code)), filterPanel_);
  for (QPushButton* button : {sortPopular_, sortNewest_}) {
    button->setCheckable(true);
    button->setAccessibleDescription(UI::localized("filters.sortBy", code));
    sortGroup->addButton(button);
    segments->addWidget(button);
  }
  connect(sortPopular_, &QPushButton::clicked, this, [this] {
    // The change is made on a copy because setFilters() compares with filters_ to find out whether
    // anything changed. Writing to filters_ directly would make the two equal and no search would
    // start. The other filter handlers work the same way.
    MarketplaceFilters next = filters_;
    next.sort = MarketplaceSortMode::popular;
    setFilters(next);
  });
  connect(sortNewest_, &QPushButton::clicked, this, [this] {
    MarketplaceFilters next = filters_;
    next.sort = MarketplaceSortMode::newest;
    setFilters(next);
  });
  box->addLayout(segments);
  box->addStretch(1);
}

void MarketplaceHomeView::addFileTypeFilter(QVBoxLayout* box) {
  const std::string& code = services_.languageCode;
  fileType_ = new QComboBox(filterPanel_);
  fileType_->setAccessibleName(UI::localized("filters.fileType", code));
  // The items stand in the order of allFileTypeFilters(). The handler below and
  // refreshFilterPanel() both turn positions into values through that list, so no item may be
  // added outside it.
  for (const FileType type : allFileTypeFilters()) fileType_->addItem(qt(fileTypeLabel(type, code)));
  // activated reports only a choice made by the user, so setting the index from
  // refreshFilterPanel() doesn't start a search.
  connect(fileType_, &QComboBox::activated, this, [this](int at) {
    MarketplaceFilters next = filters_;
    next.fileType = allFileTypeFilters()[static_cast<std::size_t>(at)];
    setFilters(next);
  });
  box->addWidget(fileType_);
  box->addStretch(1);
}

void MarketplaceHomeView::addSourceKindFilter(QVBoxLayout* box) {
  const std::string& code = services_.languageCode;
  sourceKind_ = new QComboBox(filterPanel_);
  sourceKind_->setAccessibleName(UI::localized("filters.sourceKind", code));
  // Positions in this box are positions in allSourceKindFilters(), for the handler as well as for
  // refreshFilterPanel().
  for (const SourceKind kind : allSourceKindFilters()) {
    sourceKind_->addItem(qt(sourceKindTitle(kind, code)));
  }
  connect(sourceKind_, &QComboBox::activated, this, [this](int at) {
    MarketplaceFilters next = filters_;
    next.sourceKind = allSourceKindFilters()[static_cast<std::size_t>(at)];
    setFilters(next);
  });
  box->addWidget(sourceKind_);
  box->addStretch(1);
}

// The largest block count shown, or none.
void MarketplaceHomeView::addBlockLimitFilter(QVBoxLayout* box) {
  const std::string& code = services_.languageCode;
  auto* limitRow = new QHBoxLayout;
  auto* upTo = plainLabel(filterPanel_, 0, QFont::DemiBold);
  upTo->setText(UI::localized("filters.upTo", code));
  limitRow->addWidget(upTo);
  limitRow->addStretch(1);
  blockLimit_ = plainLabel(filterPanel_);
  blockLimit_->setForegroundRole(QPalette::PlaceholderText);
  limitRow->addWidget(blockLimit_);
  box->addLayout(limitRow);
  blockSlider_ = new QSlider(Qt::Horizontal, filterPanel_);
  // The right end of the slider is unlimitedBlockCount itself, so dragging all the way has its own
  // value to stand for no limit, the same one the button below sets.
  blockSlider_->setRange(static_cast<int>(blockLimitMinimum),
                         static_cast<int>(MarketplaceFilters::unlimitedBlockCount));
  blockSlider_->setAccessibleName(UI::localized("filters.blocks", code));
  // This runs for each step of a drag. Positions that round to the limit already in force stop in
  // setFilters() without a search; another one makes refreshFilterPanel() move the handle to the
  // rounded value.
  connect(blockSlider_, &QSlider::valueChanged, this, [this](int value) {
    MarketplaceFilters next = filters_;
    next.maxBlockCount = roundedBlockLimit(value);
    setFilters(next);
  });
  box->addWidget(blockSlider_);
  auto* noLimit = new QPushButton(UI::localized("filters.noLimit", code), filterPanel_);
  connect(noLimit, &QPushButton::clicked, this, [this] {
    MarketplaceFilters next = filters_;
    next.maxBlockCount = MarketplaceFilters::unlimitedBlockCount;
    setFilters(next);
  });
  box->addWidget(noLimit, 0, Qt::AlignLeft);
}

// The moderation state shown (for administrators; refresh() shows the card).
void MarketplaceHomeView::addModerationFilter(QVBoxLayout* box) {
  const std::string& code = services_.languageCode;
  // addFilterCard() installs this box as the card's own layout, so its parent widget is the whole
  // card with its heading. refreshFilterPanel() shows or hides it as one.
  moderationCard_ = box->parentWidget();
  auto* moderationRow = new QHBoxLayout;
  moderationRow->setSpacing(0);
  auto* moderationGroup = new QButtonGroup(filterPanel_);
  // The order must follow the numeric values of the enum: refreshFilterPanel() checks the button
  // whose index equals the value of filters_.moderation. A status put in another place would light
  // up the wrong button.
  for (const MarketplaceModerationStatus status :
       {MarketplaceModerationStatus::listed, MarketplaceModerationStatus::quarantined,
        MarketplaceModerationStatus::removed}) {
    auto* button = new QPushButton(qt(moderationTitle(status, code)), filterPanel_);
    button->setCheckable(true);
    moderationGroup->addButton(button);
    moderationRow->addWidget(button);
    moderationButtons_.push_back(button);
    connect(button, &QPushButton::clicked, this, [this, status] {
      MarketplaceFilters next = filters_;
      next.moderation = status;
      setFilters(next);
    });
  }
  box->addLayout(moderationRow);
  box->addStretch(1);
}

void MarketplaceHomeView::buildContent(QVBoxLayout* column) {
  const std::string& code = services_.languageCode;
  // The loading panel, the failure panel and the results are siblings in the column, and
  // refreshResults() leaves exactly one of them unhidden.
  loading_ = new QWidget(this);
  loading_->setMinimumHeight(220);
  auto* loadingLayout = new QVBoxLayout(loading_);
  loadingLayout->addWidget(new UI::LoadingIndicator(UI::localized("home.loading", code), 20, loading_),
                           0, Qt::AlignCenter);
  column->addWidget(loading_);

  QLabel* unavailableTitle = nullptr;
  QPushButton* retry = nullptr;
  unavailable_ = statePanel(this, "wifi.exclamationmark", unavailableTitle, unavailableText_, &retry);
  unavailableTitle->setText(UI::localized("home.unavailable", code));
  retry->setText(UI::localized("retry", code));
  retry->setIcon(UI::symbolIcon("arrow.clockwise", Qt::white, 16));
  // The retry loads the present query and filters with force and without the debounce. What comes
  // of it reaches the screen through the store's change notification.
  connect(retry, &QPushButton::clicked, this, [this] { refreshListing(); });
  column->addWidget(unavailable_);

  results_ = new QWidget(this);
  auto* results = new QVBoxLayout(results_);
  results->setContentsMargins(0, 0, 0, 0);
  results->setSpacing(12);
  auto* header = new QVBoxLayout;
  header->setSpacing(8);
  countLine_ = plainLabel(results_, 8.5);
  countLine_->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(countLine_);
  chipRow_ = new QWidget(results_);
  chipLayout_ = new QHBoxLayout(chipRow_);
  chipLayout_->setContentsMargins(0, 0, 0, 0);
  chipLayout_->setSpacing(8);
  header->addWidget(chipRow_);
  results->addLayout(header);

  grid_ = new MarketplaceCardGrid(*covers_, [this](const MarketplaceModel& model) { openModel(model); },
                                  results_);
  grid_->setObjectName("home.grid");
  results->addWidget(grid_);
  // SymbolLabel is private to this source file, so the member has a more general type. The local
  // pointer receives the exact one, and refreshResults() casts back to it.
  SymbolLabel* emptySymbol = nullptr;
  empty_ = statePanel(results_, "magnifyingglass", emptyTitle_, emptyText_, nullptr, &emptySymbol);
  emptySymbol_ = emptySymbol;
  results->addWidget(empty_);

  similar_ = new QWidget(results_);
  auto* similar = new QVBoxLayout(similar_);
  similar->setContentsMargins(0, 0, 0, 0);
  similar->setSpacing(12);
  auto* similarTitle = plainLabel(similar_, 17, QFont::Bold);
  similarTitle->setText(UI::localized("home.similarModels", code));
  similar->addWidget(similarTitle);
  auto* similarText = plainLabel(similar_);
  similarText->setWordWrap(true);
  similarText->setForegroundRole(QPalette::PlaceholderText);
  similarText->setText(UI::localized("home.similarModelsDescription", code));
  similar->addWidget(similarText);
  similarGrid_ = new MarketplaceCardGrid(
      *covers_, [this](const MarketplaceModel& model) { openModel(model); }, similar_);
  similar->addWidget(similarGrid_);
  results->addWidget(similar_);

  // This row is the marker for paging: requestNextPageWhenInSight() measures where it stands. Its
  // minimum height gives it an area to come into sight even while the indicator inside is hidden.
  loadMore_ = new QWidget(results_);
  loadMore_->setObjectName("home.loadMore");
  loadMore_->setMinimumHeight(52);
  auto* loadMoreRow = new QHBoxLayout(loadMore_);
  loadMoreRow->addStretch(1);
  loadingMore_ = new UI::LoadingIndicator(UI::localized("home.loadingMore", code), 20, loadMore_);
  loadMoreRow->addWidget(loadingMore_);
  loadMoreRow->addStretch(1);
  results->addWidget(loadMore_);
  column->addWidget(results_);
}

// --- State -------------------------------------------------------------------------------------

void MarketplaceHomeView::setQuery(std::string query) {
  if (query == query_) return;
  query_ = std::move(query);
  // The field is written only when it differs. After typing it already holds this text, and
  // setText() would throw the cursor to the end in the middle of an edit.
  if (search_->text().toStdString() != query_) search_->setText(qt(query_));
  searchIfChanged();
  refresh();
}

void MarketplaceHomeView::setFilters(MarketplaceFilters filters) {
  // Handlers may call this freely: equal filters cost neither a search nor a redraw.
  if (filters == filters_) return;
  filters_ = filters;
  searchIfChanged();
  refresh();
}

void MarketplaceHomeView::resetSearchAndFilters() {
  query_.clear();
  // clear() doesn't emit textEdited, so setQuery() isn't entered and the emptied text and the
  // default filters go out as one search.
  search_->clear();
  filters_ = MarketplaceFilters{};
  searchIfChanged();
  refresh();
}

void MarketplaceHomeView::setFavoritesOnly(bool on) {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  // Favourites need an account. For a guest or without a user the filter stays as it was and only
  // the wish is remembered; the panel closes and the settings open for signing in.
  // sessionChanged() turns the filter on once an account is there.
  if (on && (!user || user->isGuest)) {
    pendingFavoritesSignIn_ = true;
    showFilters_ = false;
    if (services_.showWarning) services_.showWarning(text("favorites.signIn"), 5);
    if (services_.setShowSettings) services_.setShowSettings(true);
    refresh();
    return;
  }
  // Reached by switching the filter off, or on with an account. Either way the remembered wish is
  // settled and mustn't switch the filter on at a later sign-in.
  pendingFavoritesSignIn_ = false;
  MarketplaceFilters next = filters_;
  next.favoritesOnly = on;
  setFilters(next);
  refresh();
}

// Loading is tested first, so an error kept from before doesn't cover a first load that is under
// way. An error counts only while no models are held: with a list at hand, a failed reload keeps
// the list on screen.
MarketplaceHomeView::ContentState MarketplaceHomeView::contentState() const {
  const bool empty = store_.models().empty();
  if (showsInitialLoading(empty, completedSearch_, searchRequest(), store_.didLoadOnce(),
                          store_.isLoading())) {
    return ContentState::initialLoading;
  }
  if (store_.errorMessage() && empty) return ContentState::unavailable;
  return ContentState::results;
}

// Every search except the plain reload in refreshListing() starts here. The comparison is with the
// request last started, finished or not, so calling this after any state change is cheap and
// doesn't repeat a load. With always set, the load runs even for an equal request.
void MarketplaceHomeView::searchIfChanged(bool always) {
  const SearchRequest request = searchRequest();
  if (!always && runningRequest_ && *runningRequest_ == request) return;
  // The run of the request before is given up: its load no longer completes the search.
  ++searchRun_;
  // A wait begun for the earlier request is dropped, or its timeout would start this one a second
  // time. The request is stored before the timer starts because the timeout reads it from
  // runningRequest_.
  debounce_.stop();
  runningRequest_ = request;
  store_.updateSessionToken(request.sessionToken);
  if (debouncesSearch(request, completedSearch_)) {
    debounce_.start();
    return;
  }
  runSearch(request, searchRun_);
}

void MarketplaceHomeView::runSearch(SearchRequest request, std::uint64_t run) {
  if (run != searchRun_) return;
  // The reply can come after this view is gone. The callback therefore asks the token, of which it
  // holds its own copy, before it reads searchRun_, a member; the order of the two tests matters.
  LifetimeToken alive = lifetime_.token();
  // An error left by an earlier load makes this load a forced one.
  const bool force = store_.errorMessage().has_value();
  store_.load(request.query, request.filters, request.sessionToken, force,
              [this, alive, run, request] {
                if (alive.ended() || run != searchRun_) return;
                // Only the newest run gets here. If run 4 replies after run 5 has begun, 4 differs
                // from searchRun_ and the reply doesn't count as the completed search.
                completedSearch_ = request;
                refresh();
              });
}

void MarketplaceHomeView::refreshListing() {
  store_.load(query_, filters_, sessionToken(), true);
}

// The steps build on each other: the reset for another user, then the token with the favourites
// wish, then the role, and one search at the end for everything together. The reset must precede
// the wish, or it would wipe the filter that was just switched on.
void MarketplaceHomeView::sessionChanged() {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  const std::optional<std::string> token = sessionToken();
  const std::optional<AppUserRole> role =
      user ? std::optional<AppUserRole>(user->role) : std::nullopt;
  // What an account typed and filtered goes with it: the next one starts from the plain listing.
  const std::optional<std::string> userID = user ? std::optional(user->userID) : std::nullopt;
  if (userID != lastUserID_) {
    const bool hadUser = lastUserID_.has_value();
    lastUserID_ = userID;
    // Going from no user to a user keeps what was typed; only leaving a user clears it. From none
    // to "a" the search stays, from "a" to "b" or to none it is emptied.
    if (hadUser) {
      query_.clear();
      // The field stays silent while it is cleared; the search for the new state is started once,
      // at the end.
      const QSignalBlocker quiet(search_);
      search_->clear();
      filters_ = MarketplaceFilters{};
    }
  }
  if (token != lastToken_) {
    lastToken_ = token;
    store_.updateSessionToken(token);
    // The open detail was made under the earlier token, so it doesn't outlast the change.
    closeDetail();
    // Without an account the favourites filter can't stay on. A remembered wish is kept in this
    // branch, so passing through a guest session doesn't lose it.
    if (!user || user->isGuest) {
      filters_.favoritesOnly = false;
    } else if (pendingFavoritesSignIn_) {
      pendingFavoritesSignIn_ = false;
      filters_.favoritesOnly = true;
      if (services_.setShowSettings) services_.setShowSettings(false);
    }
  }
  if (role != lastRole_) {
    lastRole_ = role;
    // An administrator who loses the role may still have the quarantined or removed models
    // selected; this returns the filter to the listed ones before the search below.
    enforcePublicModeration();
  }
  searchIfChanged();
  refresh();
}

// This changes the filter only. Both callers, showEvent() and sessionChanged(), run
// searchIfChanged() afterwards, which loads the matching list.
void MarketplaceHomeView::enforcePublicModeration() {
  if (!isAdmin() && filters_.moderation != MarketplaceModerationStatus::listed) {
    filters_.moderation = MarketplaceModerationStatus::listed;
  }
}

void MarketplaceHomeView::openRouterModelID() {
  if (!services_.requestedModelID) return;
  const std::optional<std::string> id = services_.requestedModelID();
  if (!id) return;
  // The request is cleared before the model opens, so the next show or notification doesn't find
  // it again and reopen a detail the user has closed.
  if (services_.clearRequestedModel) services_.clearRequestedModel();
  // The models already loaded, the suggested ones included, are searched first; the store is asked
  // for the model only when neither list has the id.
  for (const auto* list : {&store_.models(), &store_.suggestedModels()}) {
    for (const MarketplaceModel& model : *list) {
      if (sameModelID(model.id, *id)) {
        openModel(model);
        return;
      }
    }
  }
  openModelByID(*id);
}

// The reply is guarded by the lifetime, so one that comes after the view has gone does nothing. It
// holds either the model, which opens like a clicked card, or an exception, which is shown as a
// general warning without its details.
void MarketplaceHomeView::openModelByID(const std::string& id) {
  store_.fetchModel(id, sessionToken(), false,
                    lifetime_.guard([this](std::variant<MarketplaceModel, std::exception_ptr> outcome) {
                      if (auto* model = std::get_if<MarketplaceModel>(&outcome)) {
                        openModel(*model);
                        return;
                      }
                      if (services_.showWarning) {
                        services_.showWarning(text("market.detail.loadError"), 5);
                      }
                    }));
}

// Any detail still open is closed first, which is how one model leads to another. The argument
// must not refer to selectedModel_, because closeDetail() empties that before the copy is made.
void MarketplaceHomeView::openModel(const MarketplaceModel& model) {
  closeDetail();
  selectedModel_ = model;
  if (services_.makeDetail) {
    MarketplaceHomeServices::DetailCallbacks callbacks;
    // The detail asks from inside one of its own handlers: it goes once they have returned. A
    // call that comes after this screen went (a timer of the detail, a reply) does nothing: the
    // screen is then no timer's context either.
    callbacks.close = lifetime_.guard([this] { QTimer::singleShot(0, this, [this] { closeDetail(); }); });
    // The model is captured by value in the inner call: the reference is only good during the
    // callback, while the timer fires after it.
    callbacks.openOther = lifetime_.guard([this](const MarketplaceModel& other) {
      QTimer::singleShot(0, this, [this, other] { openModel(other); });
    });
    detail_ = services_.makeDetail(model, std::move(callbacks));
    // The factory may return null, and then the catalogue stays in front. Otherwise addWidget()
    // makes the stack the parent, so an open detail is deleted along with pages_.
    if (detail_ != nullptr) {
      pages_->addWidget(detail_);
      pages_->setCurrentWidget(detail_);
    }
  }
}

// Harmless without an open detail, so callers needn't check. deleteLater() leaves the widget alive
// until the event loop runs again, since this can be reached while code of the detail is still on
// the stack.
void MarketplaceHomeView::closeDetail() {
  selectedModel_.reset();
  if (detail_ != nullptr) {
    pages_->setCurrentWidget(catalogue_);
    pages_->removeWidget(detail_);
    detail_->deleteLater();
    detail_ = nullptr;
  }
}

// Runs after scrolling, resizing and every refresh, and so has to tell by itself whether the row
// has newly come into sight. It asks for at most one page per call.
void MarketplaceHomeView::requestNextPageWhenInSight() {
  // Where the row stands once the grid has its height for the models it holds now.
  scroll_->settle();
  const QRect row(loadMore_->mapTo(scroll_->viewport(), QPoint(0, 0)), loadMore_->size());
  // isVisibleTo() answers for the row within the scroll area, isVisible() for the view on the
  // screen. The page test rules out loading on while a detail covers the catalogue.
  const bool inSight = loadMore_->isVisibleTo(scroll_) && isVisible() &&
                       pages_->currentWidget() == catalogue_ &&
                       row.intersects(scroll_->viewport()->rect());
  const std::optional<std::string> last =
      store_.models().empty() ? std::nullopt : std::optional(store_.models().back().id);
  // The row counts as appearing when it comes into sight, or when it stays there and the list has
  // a new last model. If a page was asked after "a" and the list now ends in "b", a tall window
  // asks again until it is filled. If that page brought nothing, the end is still "a" and no
  // request follows until the row has left and returned.
  const bool appeared = inSight && (!loadMoreWasInSight_ || last != nextPageAskedAfter_);
  loadMoreWasInSight_ = inSight;
  if (!appeared || !store_.hasMorePages() || store_.isLoadingMore()) return;
  // Recorded only when a page is really requested. A call turned away above because a load is
  // running therefore doesn't use up the turn of this last model.
  nextPageAskedAfter_ = last;
  store_.loadNextPage(last, sessionToken());
}

void MarketplaceHomeView::storeChanged() {
  followSuccessMessage();
  refresh();
}

// The comparison with the text seen last keeps the store's many other changes from starting a new
// timer for the same message.
void MarketplaceHomeView::followSuccessMessage() {
  const std::optional<std::string>& success = store_.successMessage();
  if (success && success != lastSuccess_) {
    // Each text keeps its own five seconds; a newer one is not cut short. A page built while a
    // text shows (the one before went with its timer) gives it its five seconds too.
    QTimer::singleShot(5000, this, [this, shown = *success] { store_.clearSuccessMessage(shown); });
  }
  // Stored also when there is no message. The same text shown again later then differs from the
  // empty value and gets its own timer.
  lastSuccess_ = success;
}

// --- Showing -----------------------------------------------------------------------------------

void MarketplaceHomeView::showEvent(QShowEvent* event) {
  // The moderation filter is put right before the search, so the request never leaves with a state
  // the role doesn't permit. On the first show the search runs in any case, even if a session
  // change has already started the same one; later shows search only when something differs.
  QWidget::showEvent(event);
  openRouterModelID();
  enforcePublicModeration();
  if (!appeared_) {
    appeared_ = true;
    searchIfChanged(true);
  } else {
    searchIfChanged();
  }
  refresh();
}

void MarketplaceHomeView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The symbols are drawn in the theme's colours.
  if (event->type() == QEvent::PaletteChange) {
    // The chips' icons and style sheets carry colours fixed when they were made. Emptying the
    // record makes refreshResults() see a difference and build them anew; without this they would
    // keep the colours of the old theme.
    shownChips_.clear();
    refresh();
  }
}

void MarketplaceHomeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The overlays are in no layout, so they must be moved by hand. The paging check waits for the
  // event loop, when the layouts have had the chance to take on the new size.
  placeOverlays();
  QTimer::singleShot(0, this, [this, alive = lifetime_.token()] {
    if (!alive.ended()) requestNextPageWhenInSight();
  });
}

QWidget* MarketplaceHomeView::scrollToTopButton() const { return scrollTop_; }

void MarketplaceHomeView::placeOverlays() {
  scrollTop_->move(catalogue_->width() - 18 - scrollTop_->width(),
                   catalogue_->height() - 18 - scrollTop_->height());
  scrollTop_->raise();
  toast_->adjustSize();
  // The width is the text's own plus 32, limited to the view less 40 but not below a limit of 120.
  // A hint of 500 in a view 400 wide gives min(532, 360) = 360, placed at x = 20.
  const int toastWidth = std::min(toast_->sizeHint().width() + 32, std::max(width() - 40, 120));
  toast_->setFixedWidth(toastWidth);
  toast_->move((width() - toastWidth) / 2, 10);
  toast_->raise();
}

// Brings every widget in line with query_, filters_, showFilters_ and the store. It changes none
// of these itself, so it may be called at any time and more than once.
void MarketplaceHomeView::refresh() {
  refreshHeader();
  refreshFilterPanel();
  refreshResults();
  const std::optional<std::string>& success = store_.successMessage();
  toast_->setVisible(success.has_value());
  if (success) toast_->setText(qt(*success));
  scrollTop_->setVisible(store_.models().size() >= scrollToTopMinimumModels &&
                         pages_->currentWidget() == catalogue_);
  // Comes after the message text is set, because the toast's width is worked out from it.
  placeOverlays();
  // The paging check is put off until the event loop runs, after the widgets shown or hidden above
  // have been laid out, and so that a refresh doesn't start a load from within itself.
  QTimer::singleShot(0, this, [this, alive = lifetime_.token()] {
    if (!alive.ended()) requestNextPageWhenInSight();
  });
}

void MarketplaceHomeView::refreshHeader() {
  const std::string& code = services_.languageCode;
  const int active = filters_.activeFilterCount();
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  filterButton_->setText(qt(filterSummaryText(filters_, code)));
  filterButton_->setIcon(UI::symbolIcon(active > 0 ? "line.3.horizontal.decrease.circle.fill"
                                                   : "line.3.horizontal.decrease.circle",
                                        colors.text, 18));
  // This button counts the active filters only, while the one in the panel also takes the search
  // text into account.
  headerReset_->setVisible(active >= 1);
  clearSearch_->setVisible(!query_.empty());
  if (search_->text().toStdString() != query_) search_->setText(qt(query_));
}

void MarketplaceHomeView::refreshFilterPanel() {
  filterPanel_->setVisible(showFilters_);
  // A hidden panel isn't kept up to date. Opening it goes through refresh() with the flag set, so
  // its controls are filled in before the user sees them.
  if (!showFilters_) return;
  const std::string& code = services_.languageCode;
  panelSummary_->setText(qt(filterSummaryText(filters_, code)));
  panelReset_->setEnabled(canResetSearch(filters_, query_));
  {
    // Without the blocker, unticking a refused box would call setFavoritesOnly(false) and so
    // forget the wish that waits for the sign-in.
    const QSignalBlocker block(favorites_);
    favorites_->setChecked(filters_.favoritesOnly);
  }
  // The exclusive group ignores unchecking its checked button, but checking the other one releases
  // it, so the pair ends up right in both directions. No clicked signal is sent for this.
  sortPopular_->setChecked(filters_.sort == MarketplaceSortMode::popular);
  sortNewest_->setChecked(filters_.sort == MarketplaceSortMode::newest);
  const auto types = allFileTypeFilters();
  fileType_->setCurrentIndex(static_cast<int>(
      std::find(types.begin(), types.end(), filters_.fileType) - types.begin()));
  const auto kinds = allSourceKindFilters();
  sourceKind_->setCurrentIndex(static_cast<int>(
      std::find(kinds.begin(), kinds.end(), filters_.sourceKind) - kinds.begin()));
  blockLimit_->setText(qt(blockLimitText(filters_.maxBlockCount, code)));
  blockSlider_->setAccessibleDescription(blockLimit_->text());
  {
    // The blocker keeps valueChanged from running setFilters() out of a redraw. The minimum is
    // taken before the cast, so a larger count ends at the slider's right end.
    const QSignalBlocker block(blockSlider_);
    blockSlider_->setValue(static_cast<int>(
        std::min(filters_.maxBlockCount, MarketplaceFilters::unlimitedBlockCount)));
  }
  moderationCard_->setVisible(isAdmin());
  for (std::size_t i = 0; i < moderationButtons_.size(); ++i) {
    moderationButtons_[i]->setChecked(static_cast<int>(filters_.moderation) == static_cast<int>(i));
  }
}

void MarketplaceHomeView::refreshResults() {
  const std::string& code = services_.languageCode;
  const ContentState state = contentState();
  loading_->setVisible(state == ContentState::initialLoading);
  unavailable_->setVisible(state == ContentState::unavailable);
  results_->setVisible(state == ContentState::results);
  // The dereference is covered by the state: contentState() returns unavailable only when the
  // store has an error message.
  if (state == ContentState::unavailable) unavailableText_->setText(qt(*store_.errorMessage()));
  // In the other two states the chips and grids are left as they are, hidden with their parent,
  // and catch up at the next refresh that shows results.
  if (state != ContentState::results) return;

  // Suggestions take the place of an empty result only. With neither models nor suggestions, the
  // empty panel is shown instead.
  const bool showsSimilar = store_.models().empty() && !store_.suggestedModels().empty();
  countLine_->setText(qt(resultsCountText(showsSimilar, store_.models().size(),
                                          store_.suggestedModels().size(), query_, filters_, code)));
  std::vector<FilterChip> chips = filterChips(query_, filters_, code);
  // The chips are rebuilt only when they differ, so an ordinary refresh, such as one for a newly
  // loaded page, leaves a focused or pressed button alone.
  if (chips != shownChips_) {
    // A click on a chip leads here while that button is still sending its signal, so the deletion
    // has to wait for the event loop. The loop below frees just the layout's items, the stretch
    // among them; the buttons aren't owned by those items.
    for (QPushButton* button : chipButtons_) button->deleteLater();
    chipButtons_.clear();
    while (QLayoutItem* item = chipLayout_->takeAt(0)) delete item;
    const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
    for (const FilterChip& chip : chips) {
      // The chip text can hold what the user typed. "A&B" is doubled to "A&&B" so that the button
      // shows it as typed, while the accessible name takes the text unchanged.
      auto* button = new QPushButton(buttonText(chip.text), chipRow_);
      button->setFlat(true);
      button->setIcon(UI::symbolIcon(chip.symbol, colors.accent, 14));
      button->setFont(weighted(button->font(), 9, QFont::Medium));
      button->setAccessibleName(qt(chip.text));
      button->setStyleSheet(
          QString("QPushButton { color: %1; background: rgba(%2, %3, %4, 31); border-radius: 13px;"
                  " padding: 6px 10px; }")
              .arg(colors.accent.name())
              .arg(colors.accent.red())
              .arg(colors.accent.green())
              .arg(colors.accent.blue()));
      // The query and filters are changed together on copies and stored at once, so removing a
      // chip of either sort takes a single search.
      connect(button, &QPushButton::clicked, this, [this, kind = chip.kind] {
        std::string query = query_;
        MarketplaceFilters filters = filters_;
        removeChip(kind, query, filters);
        query_ = std::move(query);
        filters_ = filters;
        searchIfChanged();
        refresh();
      });
      chipLayout_->addWidget(button);
      chipButtons_.push_back(button);
    }
    if (!chips.empty()) {
      auto* reset = new QPushButton(UI::localized("filters.reset", code), chipRow_);
      reset->setFont(weighted(reset->font(), 9, QFont::DemiBold));
      connect(reset, &QPushButton::clicked, this, [this] { resetSearchAndFilters(); });
      chipLayout_->addWidget(reset);
      chipButtons_.push_back(reset);
    }
    // The old stretch was removed with the other items; a new one keeps the chips at the left.
    chipLayout_->addStretch(1);
    shownChips_ = std::move(chips);
  }
  chipRow_->setVisible(!shownChips_.empty());

  const std::optional<std::string> token = sessionToken();
  grid_->setModels(store_.models(), code, token);
  grid_->setVisible(!store_.models().empty());
  const bool emptyShown = store_.models().empty() && !showsSimilar;
  empty_->setVisible(emptyShown);
  if (emptyShown) {
    const EmptyState empty = emptyResultsState(filters_.favoritesOnly);
    emptyTitle_->setText(UI::localized(empty.titleKey, code));
    emptyText_->setText(UI::localized(empty.descriptionKey, code));
    // The cast holds because buildContent() stores only the symbol made by statePanel() in this
    // member.
    static_cast<SymbolLabel*>(emptySymbol_)->setSymbol(empty.symbol);
  }
  similar_->setVisible(showsSimilar);
  // While suggestions aren't shown, the grid is given an empty list, so it doesn't go on holding
  // models from an earlier result.
  similarGrid_->setModels(showsSimilar ? store_.suggestedModels() : std::vector<MarketplaceModel>{},
                          code, token);
  // The row stays visible as long as there are more pages, even with no load running, because
  // requestNextPageWhenInSight() ignores a hidden row and paging would stop. Only the indicator
  // inside follows the load itself.
  loadMore_->setVisible(store_.hasMorePages() || store_.isLoadingMore());
  loadingMore_->setVisible(store_.isLoadingMore());
}

}  // namespace Tessaria
