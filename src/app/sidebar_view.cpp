/*
 * Draws the sidebar column: a logo that opens the web site, and below it a checkable button for
 * each entry of the sidebar table. The constructor builds the buttons once, without titles;
 * refresh then supplies titles, selection, compactness and visibility, so it has to run before the
 * column is shown and after each change of these. A click changes no selection here: it only
 * passes the entry's tab to the callback, and the checked state follows with the next refresh.
 * Colours are worked out at paint time from the palette and the button's state.
 */
#include "app/sidebar_view.hpp"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/shell_layout.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

QColor rgb(double r, double g, double b, double alpha = 1) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                          static_cast<float>(alpha));
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(color.alphaF() * static_cast<float>(alpha));
  return color;
}

const QColor amber = rgb(0.94, 0.72, 0.18);

struct EntryColours {
  QColor foreground;
  QColor fill;
  QColor stroke;
  qreal strokeWidth;
};

// The cases run from the most specific down, so a selected tool is caught before the plain tool
// and selected cases. Hovering changes the fill of unselected entries only. On a dark palette an
// unselected entry gets a stroke width of 0, which paintEvent turns into no outline.
EntryColours entryColours(bool adminTool, bool selected, bool hovered, bool dark,
                          const UI::UiColors& colors) {
  const qreal strokeWidth = selected || !dark ? 1 : 0;
  const QColor primary = colors.text;
  if (adminTool && selected) {
    return {rgb(0, 0, 0, 0.88), withAlpha(amber, dark ? 0.82 : 0.92),
            rgb(1, 1, 1, dark ? 0.10 : 0.16), strokeWidth};
  }
  if (adminTool) {
    // On the light sidebar the amber darkens, so that symbol and title stand off its pale fill.
    return {dark ? amber : rgb(0.58, 0.38, 0.0), withAlpha(amber, hovered ? 0.20 : dark ? 0.08 : 0.11),
            withAlpha(amber, dark ? 0.10 : 0.18), strokeWidth};
  }
  if (selected) {
    return {Qt::white, withAlpha(colors.accent, dark ? 0.70 : 0.86),
            rgb(1, 1, 1, dark ? 0.10 : 0.16), strokeWidth};
  }
  const QColor fill = hovered ? withAlpha(primary, dark ? 0.05 : 0.075)
                              : withAlpha(primary, dark ? 0 : 0.035);
  return {dark ? colors.secondaryText : withAlpha(primary, 0.72), fill,
          dark ? rgb(1, 1, 1, 0.02) : withAlpha(primary, 0.055), strokeWidth};
}

}  // namespace

// The logo area: the mark alone (compact) or the mark over the word mark, a link to the web site
// at `address`.
class SidebarLogo : public QAbstractButton {
 public:
  SidebarLogo(std::string address, QWidget* parent) : QAbstractButton(parent), address_(std::move(address)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName("Tessaria");
    // Read from the member, because the parameter has already been moved from. The click handler
    // keeps its own copy of the URL.
    const QUrl url(QString::fromStdString(address_));
    setToolTip(url.host());
    connect(this, &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
  }
  const std::string& address() const { return address_; }
  void setCompact(bool compact) {
    compact_ = compact;
    setFixedHeight(compact ? 100 : 146);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (compact_) {
      UI::paintProductMark(painter, QRectF((width() - 52) / 2.0, (height() - 52) / 2.0, 52, 52));
      return;
    }
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    const QFontMetricsF metrics(font);
    const qreal top = (height() - 76 - 7 - metrics.height()) / 2.0;
    UI::paintProductMark(painter, QRectF((width() - 76) / 2.0, top, 76, 76));
    const QString first = "TESS";
    const QString second = "ARIA";
    // The word is drawn in two parts because each has its own pen. The extra 1 between them must
    // match the step of x below, or the word sits off centre.
    const qreal total = metrics.horizontalAdvance(first) + 1 + metrics.horizontalAdvance(second);
    qreal x = (width() - total) / 2.0;
    // drawText with a point takes the baseline, not the top of the line, hence the ascent.
    const qreal baseline = top + 76 + 7 + metrics.ascent();
    painter.setFont(font);
    const bool dark = UI::isDarkPalette(palette());
    painter.setPen(dark ? rgb(1, 1, 1, 0.92) : rgb(0, 0, 0, 0.78));
    painter.drawText(QPointF(x, baseline), first);
    x += metrics.horizontalAdvance(first) + 1;
    painter.setPen(rgb(0.12, 0.45, 0.96));
    painter.drawText(QPointF(x, baseline), second);
  }

 private:
  std::string address_;
  bool compact_ = false;
};

// One entry of the list, where checked means selected. It holds a copy of its table row, and its
// look is derived anew at each paint from the checked, hovered and compact states.
class SidebarEntryButton : public QAbstractButton {
 public:
  SidebarEntryButton(const SidebarEntry& entry, QWidget* parent)
      : QAbstractButton(parent), entry_(entry) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent reads the hover
    // state only while painting.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The focus ring follows the entry's rounded shape.
    setProperty("focusRingRadius", 14);
  }

  const SidebarEntry& entry() const { return entry_; }
  void setCompact(bool compact) {
    compact_ = compact;
    update();
  }
  // The widths are the sidebar column's less the layout's margins of 12 on both sides: 88 - 24 =
  // 64 and 178 - 24 = 154.
  QSize sizeHint() const override { return {compact_ ? 64 : 154, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool dark = UI::isDarkPalette(palette());
    const bool hovered = underMouse();
    const EntryColours colours =
        entryColours(entry_.isAdminTool, isChecked(), hovered, dark, UI::uiColors(dark));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hovered entry lifts by a point.
    if (hovered) painter.translate(0, -1);
    // The inset of 1.5 at the top leaves room for the lift of 1 and the outer half of the 1-point
    // outline, so a hovered entry is not clipped.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
    // A Qt pen of width 0 still draws a hairline, so no outline needs NoPen.
    painter.setPen(colours.strokeWidth > 0 ? QPen(colours.stroke, colours.strokeWidth)
                                           : QPen(Qt::NoPen));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(shape, 14, 14);
    // The symbol is centred in a slightly larger frame. In a compact button 64 wide the frame of
    // 28 starts at 18 and the symbol of 22 at 21.
    const qreal side = compact_ ? 22 : 16;
    const qreal frame = compact_ ? 28 : 20;
    const qreal left = compact_ ? (width() - frame) / 2.0 : 14;
    UI::paintSymbol(painter,
                    QRectF(left + (frame - side) / 2, (height() - side) / 2.0, side, side),
                    entry_.symbol, colours.foreground);
    if (compact_) return;
    // The subheadline: a little below the body size, semibold, on one line.
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.93);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colours.foreground);
    // The title starts after the left padding, the symbol's frame and a gap, at 44; a button 154
    // wide leaves it 96. A longer title is elided here, while refresh puts the full one in the
    // tooltip.
    const QRect textRect = rect().adjusted(14 + 20 + 10, 0, -14, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
  }

 private:
  SidebarEntry entry_;
  bool compact_ = false;
};

SidebarView::SidebarView(std::function<void(AppTab)> select, std::string webBase, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 32, 12, 18);
  layout->setSpacing(0);
  logo_ = new SidebarLogo(std::move(webBase), this);
  layout->addWidget(logo_);
  auto* list = new QVBoxLayout;
  list->setSpacing(10);
  // Buttons are made for the administrators' tools too, whoever the user is; refresh hides or
  // shows them, so a change of rights needs no rebuilding.
  for (const SidebarEntry& entry : sidebarEntries(true)) {
    auto* button = new SidebarEntryButton(entry, this);
    // Qt toggles a checkable button before it emits clicked, so the handler toggles it back. That
    // has to come before select: if the callback refreshes the sidebar at once, a later toggle
    // would spoil the state just set.
    QObject::connect(button, &QAbstractButton::clicked, this, [select, button] {
      // The router decides what is selected; the button shows it on the next refresh.
      button->setChecked(!button->isChecked());
      select(button->entry().tab);
    });
    list->addWidget(button);
    entries_.push_back(button);
  }
  layout->addLayout(list);
  layout->addStretch(1);
}

void SidebarView::refresh(AppTab selected, std::string_view languageCode, bool administrator,
                          bool compact) {
  compact_ = compact;
  logo_->setCompact(compact);
  for (SidebarEntryButton* button : entries_) {
    const SidebarEntry& entry = button->entry();
    const QString title = UI::localized(entry.titleKey, languageCode);
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    // A selected tab that has no entry leaves every button unchecked.
    button->setChecked(entry.tab == selected);
    button->setCompact(compact);
    button->setVisible(!entry.isAdminTool || administrator);
  }
}

const std::string& SidebarView::logoAddress() const { return logo_->address(); }

std::vector<const SidebarEntryButton*> SidebarView::visibleEntries() const {
  std::vector<const SidebarEntryButton*> shown;
  for (const SidebarEntryButton* button : entries_) {
    // isHidden tells only whether the button itself was hidden. isVisible would also be false
    // while the window is not on screen, and the list would come out empty.
    if (!button->isHidden()) shown.push_back(button);
  }
  return shown;
}

void SidebarView::paintEvent(QPaintEvent*) {
  const bool dark = UI::isDarkPalette(palette());
  // Both stops are translucent, so the background behind the sidebar shows through; the gradient
  // spans the current height and is rebuilt at each paint.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, dark ? rgb(1, 1, 1, 0.05) : rgb(1, 1, 1, 0.82));
  gradient.setColorAt(1, dark ? rgb(1, 1, 1, 0.02) : rgb(0.94, 0.95, 0.97, 0.78));
  QPainter painter(this);
  painter.fillRect(rect(), gradient);
}

}  // namespace Tessaria
