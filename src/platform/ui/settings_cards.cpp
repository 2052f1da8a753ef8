/*
 * Builds the cards from a few shared pieces: one table of sizes, one function that paints the
 * rounded surface, and child widgets for the symbol's tile and the chevron. The `large` flag picks
 * the sizes in the constructors, while colours that were not given are read from the palette at
 * each paint. What lies on a clickable card or row lets the mouse through to the button around it.
 * The disclosure card does not open itself: a click hands the wanted state to the caller, and
 * setExpanded then shows it.
 */
#include "platform/ui/settings_cards.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <utility>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

// Scales the base font's point size: 10 pt becomes 12.5 on a regular card and 14.5 on a large one.
QFont titleFont(const QFont& base, bool large) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * settingsCardMetrics(large).titleScale);
  font.setWeight(QFont::Bold);
  return font;
}

QLabel* titleLabel(const QString& text, bool large, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(titleFont(label->font(), large));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

void paintCardSurface(QWidget& widget, bool large, const QColor& background, const QColor& border) {
  const qreal radius = settingsCardMetrics(large).cornerRadius;
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1 px border is centred on the outline, half a pixel to each side. With the outline 0.5
  // inside, the border of a card 200 wide covers 0 to 200 and none of it is cut off.
  const QRectF area = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(background);
  painter.drawRoundedRect(area, radius, radius);
}

// A symbol drawn at a fixed size (the chevrons of the cards).
class SymbolMark : public QWidget {
 public:
  SymbolMark(std::string_view symbol, int side, QWidget* parent)
      : QWidget(parent), symbol_(symbol) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setRotation(qreal degrees) {
    rotation_ = degrees;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Turns the symbol about its own centre: the origin goes to the middle, 7 px in for a side of
    // 14, and back after the turn. Turned about the top left corner, it would leave the widget at
    // 90 degrees.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(rotation_);
    painter.translate(-width() / 2.0, -height() / 2.0);
    paintSymbol(painter, QRectF(rect()), symbol_, palette().color(QPalette::PlaceholderText));
  }

 private:
  std::string symbol_;
  qreal rotation_ = 0;
};

// The disclosure card's title row: tile, title and the turning chevron.
class DisclosureRow : public QAbstractButton {
 public:
  DisclosureRow(const QString& title, std::string_view symbol, bool large, QWidget* parent)
      : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(settingsCardMetrics(large).headerSpacing);
    tile_ = new IconTile(symbol, large, this);
    tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = titleLabel(title, large, this);
    chevron_ = new SymbolMark("chevron.right", 14, this);
    row->addWidget(tile_);
    row->addWidget(title_, 1);
    row->addWidget(chevron_);
  }
  // The title is drawn by a child label and the button's own text stays empty, so the accessible
  // name is set beside it.
  void setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
  }
  void setExpanded(bool expanded) { chevron_->setRotation(expanded ? 90 : 0); }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  IconTile* tile_;
  QLabel* title_;
  SymbolMark* chevron_;
};

}  // namespace

const SettingsCardMetrics& settingsCardMetrics(bool large) {
  // The values follow the order of the struct's fields, so a field added or moved there changes
  // both rows here. The 0 in the regular row leaves an action card at its layout's height; the
  // large one has a minimum of 78.
  static constexpr SettingsCardMetrics regular{16, 14, 18, 20, 10, 28, 8, 0, 16, 1.25};
  static constexpr SettingsCardMetrics largeMetrics{20, 18, 22, 22, 14, 38, 11, 78, 20, 1.45};
  return large ? largeMetrics : regular;
}

QColor cardTint(const QPalette& palette, qreal opacity) {
  QColor color = palette.color(QPalette::WindowText);
  // Replaces the alpha and keeps the colour, so a dark text gives a dark veil and a light text a
  // light one. The opacity runs from 0 to 1.
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

IconTile::IconTile(std::string_view symbol, bool large, QWidget* parent)
    : QWidget(parent), symbol_(symbol), large_(large) {
  const int side = settingsCardMetrics(large).iconTile;
  setFixedSize(side, side);
}

void IconTile::paintEvent(QPaintEvent*) {
  const qreal radius = settingsCardMetrics(large_).iconTileRadius;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(cardTint(palette(), 0.08));
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
  // Leaves a fifth of the side free all round: on the 28 px tile the inset is 5.6 and the symbol
  // gets 16.8.
  const qreal inset = width() * 0.2;
  paintSymbol(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), symbol_,
              tint_.isValid() ? tint_ : palette().color(QPalette::WindowText));
}

SettingsCard::SettingsCard(const QString& title, std::string_view symbol, bool large,
                           QWidget* parent, QColor background, QColor border)
    : QWidget(parent), large_(large), background_(background), border_(border) {
  const SettingsCardMetrics& metrics = settingsCardMetrics(large);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(metrics.padding, metrics.padding, metrics.padding, metrics.padding);
  column->setSpacing(metrics.cardSpacing);
  if (!title.isEmpty() || !symbol.empty()) {
    auto* header = new QHBoxLayout;
    header->setSpacing(metrics.headerSpacing);
    if (!symbol.empty()) header->addWidget(new IconTile(symbol, large, this));
    if (!title.isEmpty()) {
      title_ = titleLabel(title, large, this);
      header->addWidget(title_);
    }
    header->addStretch(1);
    column->addLayout(header);
  }
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(metrics.cardSpacing);
  column->addLayout(content_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The label exists only if the constructor got a title; otherwise this does nothing.
void SettingsCard::setTitle(const QString& title) {
  if (title_ != nullptr) title_->setText(title);
}

void SettingsCard::paintEvent(QPaintEvent*) {
  paintCardSurface(*this, large_,
                   background_.isValid() ? background_ : cardTint(palette(), 0.055),
                   border_.isValid() ? border_ : cardTint(palette(), 0.09));
}

SettingsActionCard::SettingsActionCard(const QString& title, std::string_view symbol, bool large,
                                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), large_(large) {
  const SettingsCardMetrics& metrics = settingsCardMetrics(large);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the card when the mouse enters or leaves, which the hover tint in paintEvent
  // relies on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(metrics.padding, metrics.padding, metrics.padding, metrics.padding);
  column->setSpacing(metrics.actionCardSpacing);
  auto* header = new QHBoxLayout;
  header->setSpacing(metrics.headerSpacing);
  tile_ = new IconTile(symbol, large, this);
  tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_ = titleLabel(title, large, this);
  chevron_ = new SymbolMark("chevron.right", large ? 18 : 13, this);
  header->addWidget(tile_);
  header->addWidget(title_);
  header->addStretch(1);
  header->addSpacing(8);
  header->addWidget(chevron_);
  column->addLayout(header);
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(content_);
  // Not drawn, as paintEvent paints only the surface; it names the button for accessibility.
  setText(title);
  QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

void SettingsActionCard::setTitle(const QString& title) {
  title_->setText(title);
  setText(title);
}

void SettingsActionCard::setForeground(const QColor& color) {
  foreground_ = color;
  tile_->setTint(color);
  // A style sheet, since the window's palette changes reach the label over its own palette.
  title_->setStyleSheet(color.isValid() ? QString("color: %1").arg(color.name()) : QString());
}

QSize SettingsActionCard::sizeHint() const {
  QSize size = layout()->sizeHint();
  size.setHeight(std::max(size.height(), settingsCardMetrics(large_).actionCardMinimumHeight));
  return size;
}

void SettingsActionCard::paintEvent(QPaintEvent*) {
  QColor background = cardTint(palette(), underMouse() && isEnabled() ? 0.085 : 0.055);
  paintCardSurface(*this, large_, background, cardTint(palette(), 0.09));
}

// The base gets neither title nor symbol and so makes no header: the title row goes into
// contentLayout() above the disclosed area. Content to be opened and closed belongs in
// disclosedLayout(), as widgets added to contentLayout() stay visible.
SettingsDisclosureCard::SettingsDisclosureCard(const QString& title, std::string_view symbol,
                                               bool large, std::function<void(bool)> toggle,
                                               QWidget* parent)
    : SettingsCard(QString(), {}, large, parent) {
  // The disclosed content keeps its own top padding from the row.
  contentLayout()->setSpacing(0);
  auto* row = new DisclosureRow(title, symbol, large, this);
  // Kept as a QAbstractButton since DisclosureRow is known only in this source file; the casts
  // below hold because row_ is set nowhere else.
  row_ = row;
  contentLayout()->addWidget(row_);
  disclosedArea_ = new QWidget(this);
  disclosed_ = new QVBoxLayout(disclosedArea_);
  disclosed_->setContentsMargins(0, settingsCardMetrics(large).disclosedTopPadding, 0, 0);
  contentLayout()->addWidget(disclosedArea_);
  disclosedArea_->hide();
  // Asks for the opposite of the present state and changes nothing itself; `toggle` must hold a
  // function.
  QObject::connect(row_, &QAbstractButton::clicked, this,
                   [this, toggle = std::move(toggle)] { toggle(!expanded_); });
  // The row's constructor fills the label but sets no accessible name; this adds it.
  setTitle(title);
}

void SettingsDisclosureCard::setTitle(const QString& title) {
  static_cast<DisclosureRow*>(row_)->setTitle(title);
}

// Changes state, chevron and content together and does not call `toggle`, so the caller may use it
// from inside that function.
void SettingsDisclosureCard::setExpanded(bool expanded) {
  expanded_ = expanded;
  static_cast<DisclosureRow*>(row_)->setExpanded(expanded);
  disclosedArea_->setVisible(expanded);
}

}  // namespace Tessaria::UI
