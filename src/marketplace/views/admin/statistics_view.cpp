/*
 * Builds the administrators' statistics page and replaces its body whenever the load or the
 * session changes. Showing the page, pressing refresh or changing session leads to loadStatistics,
 * which takes a ticket from load_, sends the request and hands the answer back to load_. Rebuild
 * then asks load_ which area the current viewer may see and makes fresh widgets for it, so load_
 * holds the state and the widgets hold none of their own. The label and row pointers kept by the
 * view refer to the current body and are reset at the start of each rebuild. The header and its
 * refresh button stay in place and are only updated.
 */
#include "marketplace/views/admin/statistics_view.hpp"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "account/session_store.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace/views/profile_screen_parts.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

using MarketplaceStatistics::Metric;
using MarketplaceStatistics::PageArea;
using MarketplaceStatistics::TopModelPanel;
using ProfileScreenParts::sizedLabel;
using ProfileScreenParts::tint;

// Used between the cards of a grid and between the top-model panels, so that both line up.
constexpr int gridSpacing = 14;
constexpr int panelPadding = 18;
// The side of a cover and also the fixed height of a model row.
constexpr int coverSide = 54;

// Works on its own copy of the colour; alpha runs from 0 (clear) to 1 (opaque).
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QColor symbolBlue(const QPalette& palette) {
  return AdminViewParts::tintColor(MarketplaceAdmin::Tint::blue, palette);
}

// The administrators' card look: a rounded panel, white at 72 % in the light scheme and 5.5 % in
// the dark one, with a hairline in the text colour at 8 %.
class StatisticsPanel : public QWidget {
 public:
  explicit StatisticsPanel(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  // The palette is read at each paint, so the panel follows a change of colour scheme without a
  // rebuild.
  void paintEvent(QPaintEvent*) override {
    const bool dark = UI::isDarkPalette(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half pixel on each side puts the middle of the 1 px line on pixel centres: a panel 200
    // wide is outlined from 0.5 to 199.5. Without it the hairline would be smeared over two pixels
    // and half cut off at the edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(outline, withAlpha(Qt::white, dark ? 0.055 : 0.72));
    painter.setPen(QPen(withAlpha(UI::uiColors(dark).text, 0.08), 1));
    painter.drawPath(outline);
  }
};

// The colour is fixed in the pixmap when the label is made, so a new colour needs a new label. The
// label has no parent until a layout takes it.
QLabel* symbolLabel(std::string_view symbol, const QColor& color, int side) {
  auto* label = new QLabel;
  label->setPixmap(UI::symbolIcon(symbol, color, side).pixmap(side, side));
  label->setFixedSize(side, side);
  return label;
}

// A figure on one line in a large bold font, shrinking to 70 % of it before it is cut at its end.
class FittedValue : public QLabel {
 public:
  // The Ignored width policy keeps a long figure from widening its grid column; the text adapts to
  // the width instead. The height is fixed from the full-size font, so cards keep the same height
  // when a figure shrinks.
  FittedValue(const QString& value, QFont font) : value_(value), full_(std::move(font)) {
    setTextFormat(Qt::PlainText);
    setFont(full_);
    setText(value_);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(full_).height());
  }
  // The whole figure, while text() may hold the version cut to the present width.
  QString value() const { return value_; }

 protected:
  // Starts from the full font and the whole figure each time, so a widened card gets its size
  // back. A figure 200 wide in 160 is scaled to 0.8 and fits; in 100 it would need 0.5, stops at
  // 0.7 and is then cut with an ellipsis.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    QFont font = full_;
    const double natural = QFontMetricsF(full_).horizontalAdvance(value_);
    if (natural > width() && natural > 0) {
      font.setPointSizeF(full_.pointSizeF() * std::max(0.7, width() / natural));
    }
    setFont(font);
    setText(QFontMetrics(font).elidedText(value_, Qt::ElideRight, width()));
  }

 private:
  QString value_;
  QFont full_;
};

// One listed model: its cover, its title on one line and the panel's figure; the whole row is
// the button. The cover comes from the screen's cover images, which the row keeps until it has
// let go of its cover.
class TopModelRow : public QAbstractButton {
 public:
  // The covers argument is moved into covers_ first, so the key has to be made through the member.
  // This relies on covers_ being declared before key_, since members are initialised in the order
  // of their declaration.
  TopModelRow(const MarketplaceModel& model, QString figure,
              std::shared_ptr<MarketplaceCoverImages> covers, std::optional<std::string> token,
              QWidget* parent = nullptr)
      : QAbstractButton(parent),
        covers_(std::move(covers)),
        key_(covers_->keyOf(model, token)),
        title_(QString::fromStdString(model.title)),
        figure_(std::move(figure)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The row paints its own text and never sets a button text, so a screen reader needs the name
    // given here.
    setAccessibleName(title_ + ", " + figure_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(coverSide);
    // Key and ticket together name this request, and the destructor needs both to cancel it.
    ticket_ = covers_->load(model, token, lifetime_.guard([this](const QImage& image) {
      // Set even when the image is null: the request has been answered and there is nothing left
      // to cancel.
      arrived_ = true;
      image_ = image;
      // square_ may still hold the composed placeholder; emptying it makes the next paint compose
      // the cover from the new image.
      square_ = QPixmap();
      update();
    }));
  }
  // The callback is ended first so that nothing reaches the row while it is being torn down. Then
  // the load is cancelled, but only if its answer is still to come.
  ~TopModelRow() override {
    lifetime_.end();
    if (!arrived_) covers_->cancel(key_, ticket_);
  }
  // The width is just a preference, since the row expands with its panel; the height is fixed in
  // the constructor.
  QSize sizeHint() const override { return {240, coverSide}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cover(0, 0, coverSide, coverSide);
    UI::ModelCards::drawCover(painter, cover, square_, [&] {
      // Runs from within drawCover. A null image is passed on as a null pointer, which stands for
      // a cover that has not come or could not be had.
      return UI::ModelCards::coverSquare(cover.size(), image_.isNull() ? nullptr : &image_,
                                         devicePixelRatioF(), UI::ModelCards::CoverFit::fill,
                                         Qt::transparent, 10, UI::isDarkPalette(palette()));
    });
    // This paintEvent replaces the button's own drawing, so keyboard focus would be invisible
    // without the ring.
    if (hasFocus()) {
      painter.setPen(QPen(colors.accent, 2));
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    const double left = coverSide + 12;
    // A row narrower than the cover and its gap (66 px) would give a negative width, so it stops
    // at zero.
    const double textWidth = std::max(width() - left, 0.0);
    QFont title = font();
    title.setWeight(QFont::DemiBold);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF captionMetrics(caption);
    // Centres the two lines and their 3 px gap on the cover: with heights of 18 and 15 the title
    // starts at (54 - 18 - 3 - 15) / 2 = 9.
    const double top = (coverSide - titleMetrics.height() - 3 - captionMetrics.height()) / 2;
    // Outside text: drawn as plain text, cut at its end.
    painter.setFont(title);
    painter.setPen(colors.text);
    painter.drawText(QRectF(left, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, textWidth));
    painter.setFont(caption);
    painter.setPen(colors.secondaryText);
    painter.drawText(QRectF(left, top + titleMetrics.height() + 3, textWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, figure_);
  }

 private:
  std::shared_ptr<MarketplaceCoverImages> covers_;
  MarketplaceCoverImages::Key key_;
  QString title_;
  QString figure_;
  std::uint64_t ticket_ = 0;
  // Tells the destructor whether the request is still open.
  bool arrived_ = false;
  QImage image_;
  // The cover (or the placeholder) in its rounded square.
  QPixmap square_;
  Lifetime lifetime_;
};

// A headline: a symbol and a bold title.
QWidget* headline(const QString& title, std::string_view symbol, const QPalette& palette) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(symbolLabel(symbol, symbolBlue(palette), 18));
  layout->addWidget(sizedLabel(title, 1.1, QFont::Bold));
  // Takes up the spare width, so symbol and title stay together at the leading edge.
  layout->addStretch(1);
  return row;
}

}  // namespace

// Builds the lasting header and an empty body, then starts to follow the session. No request is
// sent here; the first one goes out from showEvent.
StatisticsView::StatisticsView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  covers_ = std::make_shared<MarketplaceCoverImages>(services_.store.covers(), services_.uiThread);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Filled in by transparentScrollArea, which is why the column can be laid out on it afterwards.
  QWidget* page = nullptr;
  outer->addWidget(UI::transparentScrollArea(this, page));
  auto* column = new QVBoxLayout(page);
  // The window's account button floats over the top trailing corner: the header starts below it,
  // as My Models' does.
  column->setContentsMargins(28, 64, 28, 28);
  column->setSpacing(22);

  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(6);
  titles->addWidget(sizedLabel(text("statistics.title"), 2.2, QFont::Bold));
  auto* subtitle = sizedLabel(text("statistics.subtitle"), 1.0, QFont::Normal);
  subtitle->setWordWrap(true);
  tint(subtitle, colors.secondaryText);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  refresh_ = new QPushButton(UI::symbolIcon("arrow.clockwise", Qt::white, 16), text("refresh"));
  const QColor accent = colors.accent;
  refresh_->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none;"
                                  " border-radius: 10px; padding: 9px 18px; font-weight: 600; }")
                                  .arg(accent.name()) +
                          UI::disabledFilledButtonRule(colors));
  // Measured while the button still has its label and icon. Both are removed during a load, and
  // without this minimum the button would shrink and the header would jump.
  refresh_->setMinimumWidth(refresh_->sizeHint().width());
  // A layout on the button itself, so the indicator sits in its middle where the label was.
  auto* busy = new QHBoxLayout(refresh_);
  busy->setContentsMargins(0, 0, 0, 0);
  auto* indicator = new UI::LoadingIndicator(std::nullopt, 18);
  // The name by which updateRefreshButton finds the indicator again; the two strings must stay the
  // same.
  indicator->setObjectName("refreshIndicator");
  busy->addWidget(indicator, 0, Qt::AlignCenter);
  connect(refresh_, &QPushButton::clicked, this, [this] { loadStatistics(true); });
  UI::addButtonCommand(this, UI::CommandKeys::refresh(), refresh_);
  header->addWidget(refresh_, 0, Qt::AlignTop);
  column->addLayout(header);

  // Holds the replaceable part of the page, apart from the header so that a rebuild leaves the
  // button and its command alone.
  body_ = new QVBoxLayout;
  body_->setSpacing(0);
  column->addLayout(body_);
  column->addStretch(1);

  sessionObserver_ = services_.session.changes().observe([this] { sessionChanged(); });
  // Records the session the first rebuild is for, so a later notice about the same session is
  // ignored.
  shownToken_ = viewer() ? std::optional(viewer()->sessionToken) : std::nullopt;
  rebuild();
}

// The observer captures a bare this, so it must be gone before the view is.
StatisticsView::~StatisticsView() { services_.session.changes().remove(sessionObserver_); }

QString StatisticsView::text(std::string_view key) const {
  return UI::localized(key, services_.languageCode);
}

std::optional<AppSessionUser> StatisticsView::viewer() const { return services_.session.currentUser(); }

void StatisticsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again (back from a model, say) with figures held, nothing is sent.
  loadStatistics(false);
}

// Compares tokens, so a notice that leaves the token as it was does not rebuild the page. Signing
// out counts as a change, from a token to none.
void StatisticsView::sessionChanged() {
  const auto user = viewer();
  const std::optional<std::string> token = user ? std::optional(user->sessionToken) : std::nullopt;
  if (token == shownToken_) return;
  shownToken_ = token;
  rebuild();
  // A hidden page sends nothing now; showEvent asks when it is next shown.
  if (isVisible()) loadStatistics(false);
}

// Every load goes through begin, which refuses a viewer who is not an administrator, a second load
// while one runs, and an unforced one when figures are held. No ticket means nothing has changed,
// so the page is left as it is.
void StatisticsView::loadStatistics(bool force) {
  const auto ticket = load_.begin(force, viewer());
  if (!ticket) return;
  // Shows the loading state before the request goes out; a rebuild placed after the call could
  // come later than the answer's own.
  rebuild();
  // The ticket is copied into the callback, while viewer() is asked again when the answer comes.
  // Comparing the two is how load_ notices that the session has changed in between.
  services_.store.adminStatistics(ticket->sessionToken, lifetime_.guard([this, ticket = *ticket](auto result) {
    // An answer for a session that has ended only ends the load.
    if (auto* statistics = std::get_if<MarketplaceAdminStatistics>(&result)) {
      load_.applyStatistics(ticket, viewer(), std::move(*statistics));
    } else {
      // The client's errors in their own words, in the screen's language.
      load_.applyFailure(ticket, viewer(),
                         MarketplaceAdmin::failureText(std::get<std::exception_ptr>(result), services_.languageCode));
    }
    // Needed even when the answer was dropped, because the load is over and the refresh button has
    // to leave its busy state.
    rebuild();
  }));
}

// Label and icon are emptied while loading so that the indicator stands alone in the button. A
// viewer who is not an administrator sees the normal label, but disabled.
void StatisticsView::updateRefreshButton() {
  const bool loading = load_.isLoading();
  refresh_->setEnabled(!loading && MarketplaceStatistics::isAdministrator(viewer()));
  refresh_->setText(loading ? QString() : text("refresh"));
  refresh_->setIcon(loading ? QIcon() : UI::symbolIcon("arrow.clockwise", Qt::white, 16));
  if (auto* indicator = refresh_->findChild<QWidget*>("refreshIndicator")) indicator->setVisible(loading);
}

// Used for both the admin-only notice and a failed first load. It stores its two labels in
// members, so it may run at most once per rebuild.
QWidget* StatisticsView::makePlaceholder(const QString& title, std::string_view symbol,
                                         const QString& description) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* holder = new QWidget;
  holder->setMinimumHeight(420);
  auto* box = new QVBoxLayout(holder);
  box->setSpacing(10);
  box->addStretch(1);
  box->addWidget(symbolLabel(symbol, colors.secondaryText, 44), 0, Qt::AlignHCenter);
  placeholderTitle_ = sizedLabel(title, 1.3, QFont::Bold);
  box->addWidget(placeholderTitle_, 0, Qt::AlignHCenter);
  placeholderDescription_ = AdminViewParts::plainLabel(description);
  placeholderDescription_->setWordWrap(true);
  placeholderDescription_->setAlignment(Qt::AlignHCenter);
  tint(placeholderDescription_, colors.secondaryText);
  box->addWidget(placeholderDescription_);
  box->addStretch(1);
  return holder;
}

// Fills rows of four from the leading edge: the card with index 9 goes to row 9 / 4 = 2, column 9
// % 4 = 1. Cards keep the order of the metrics.
QWidget* StatisticsView::makeMetricGrid(const std::vector<Metric>& metrics) {
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(gridSpacing);
  constexpr int columns = 4;
  for (int c = 0; c < columns; ++c) {
    // Equal stretch is set on all four columns, so the cards of a part-filled last row are as wide
    // as those above.
    layout->setColumnStretch(c, 1);
    layout->setColumnMinimumWidth(c, 10);
  }
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    const Metric& metric = metrics[i];
    auto* card = new StatisticsPanel;
    card->setMinimumHeight(150);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    inner->setSpacing(14);
    inner->addWidget(symbolLabel(metric.symbol, symbolBlue(palette()), 20));
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.75);
    big.setWeight(QFont::Bold);
    auto* value = new FittedValue(QString::fromStdString(metric.value), big);
    // The label key doubles as the object name that metricValue searches for. The length is passed
    // because a string_view need not end in a zero.
    value->setObjectName(QString::fromUtf8(metric.labelKey.data(), static_cast<int>(metric.labelKey.size())));
    metricValues_.push_back(value);
    inner->addWidget(value);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(3);
    auto* label = sizedLabel(text(metric.labelKey), 1.0, QFont::DemiBold);
    label->setWordWrap(true);
    labels->addWidget(label);
    if (metric.detailKey) {
      auto* detail = sizedLabel(text(*metric.detailKey), 0.85, QFont::Normal);
      tint(detail, colors.secondaryText);
      labels->addWidget(detail);
    }
    inner->addLayout(labels);
    inner->addStretch(1);
    const int index = static_cast<int>(i);
    layout->addWidget(card, index / columns, index % columns);
  }
  return grid;
}

// Makes one row per model the rules picked; limit and order are already settled in the panel.
QWidget* StatisticsView::makeTopModelPanel(const TopModelPanel& panel) {
  auto* card = new StatisticsPanel;
  card->setMinimumHeight(410);
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
  inner->setSpacing(10);
  inner->addWidget(headline(text(panel.titleKey), panel.symbol, palette()));
  std::vector<QAbstractButton*> rows;
  const auto user = viewer();
  const std::optional<std::string> token = user ? std::optional(user->sessionToken) : std::nullopt;
  for (const auto& entry : panel.rows) {
    auto* row = new TopModelRow(entry.model, QString::fromStdString(entry.figure), covers_, token);
    // The model is copied into the handler, since the panel it comes from is gone by the time of a
    // click.
    connect(row, &QAbstractButton::clicked, this, [this, model = entry.model] {
      if (services_.openModel) services_.openModel(model);
    });
    inner->addWidget(row);
    rows.push_back(row);
  }
  inner->addStretch(1);
  // Added even when empty, so the index in topRows_ stays that of the panel.
  topRows_.push_back(std::move(rows));
  return card;
}

// Finds a value only while the figures are on screen, and the pointer holds until the next
// rebuild.
QLabel* StatisticsView::metricValue(std::string_view labelKey) const {
  for (QLabel* value : metricValues_) {
    if (value->objectName().toStdString() == labelKey) return value;
  }
  return nullptr;
}

// Replaces the whole body instead of patching it, so what shows depends only on load_ and the
// current viewer.
void StatisticsView::rebuild() {
  updateRefreshButton();
  if (content_) {
    // Hidden at once so that it takes no room beside the new body, but deleted later: a rebuild
    // may be reached from a click on one of its own rows, which must not be destroyed inside its
    // signal.
    content_->hide();
    content_->deleteLater();
  }
  // These would otherwise point into the content that is about to be deleted, and the accessors
  // hand them out.
  placeholderTitle_ = nullptr;
  placeholderDescription_ = nullptr;
  refreshFailure_ = nullptr;
  generated_ = nullptr;
  metricValues_.clear();
  topRows_.clear();
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  const auto& colors = UI::uiColors(UI::isDarkPalette(palette()));
  // Asked with the viewer of this moment, so held figures are not drawn for someone who is not an
  // administrator.
  switch (load_.area(viewer())) {
    case PageArea::unavailable:
      column->addWidget(makePlaceholder(text("statistics.unavailable"), "lock.shield",
                                        text("statistics.unavailableDescription")));
      break;
    case PageArea::loading: {
      auto* holder = new QWidget;
      holder->setMinimumHeight(420);
      auto* box = new QVBoxLayout(holder);
      box->addWidget(new UI::LoadingIndicator(text("statistics.loading"), 20), 0, Qt::AlignCenter);
      column->addWidget(holder);
      break;
    }
    case PageArea::error:
      column->addWidget(makePlaceholder(text("statistics.error"), "chart.bar.xaxis",
                                        QString::fromStdString(load_.errorMessage().value_or(""))));
      break;
    // An administrator's page before its first load: the body stays empty.
    case PageArea::nothing:
      break;
    case PageArea::figures: {
      // The figures area means that statistics are held, so the optional can be read directly. The
      // reference points into load_, which is not changed while the page is built.
      const MarketplaceAdminStatistics& statistics = *load_.statistics();
      if (const auto& failure = load_.refreshFailure()) {
        // The figures below are those of the last answer; this says why no newer ones came.
        refreshFailure_ = AdminViewParts::plainLabel(QString::fromStdString(*failure));
        refreshFailure_->setWordWrap(true);
        tint(refreshFailure_, colors.danger);
        column->addWidget(refreshFailure_);
      }
      column->addWidget(makeMetricGrid(MarketplaceStatistics::totalsMetrics(statistics, services_.languageCode)));
      auto* moderation = new QVBoxLayout;
      moderation->setSpacing(12);
      moderation->addWidget(headline(text("statistics.moderation.title"), "shield.lefthalf.filled", palette()));
      moderation->addWidget(
          makeMetricGrid(MarketplaceStatistics::moderationMetrics(statistics, services_.languageCode)));
      column->addLayout(moderation);
      auto* panels = new QHBoxLayout;
      panels->setSpacing(gridSpacing);
      for (const auto& panel : MarketplaceStatistics::topModelPanels(statistics, services_.languageCode)) {
        // The same stretch for each panel gives them equal widths whatever their titles or rows.
        panels->addWidget(makeTopModelPanel(panel), 1);
      }
      column->addLayout(panels);
      generated_ = AdminViewParts::plainLabel(
          QString::fromStdString(MarketplaceStatistics::generatedText(statistics.generatedAt, services_.languageCode)));
      QFont footnote = generated_->font();
      footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
      generated_->setFont(footnote);
      tint(generated_, colors.secondaryText);
      column->addWidget(generated_);
      break;
    }
  }
  // The layout gives the content its parent, which also makes the view its owner.
  body_->addWidget(content_);
}

}  // namespace Tessaria
