#include "app/sidebar_view.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <array>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria {

namespace {

struct SidebarEntry {
  std::string_view titleKey;
  std::string_view symbol;
  AppTab tab;
  bool administratorsOnly;
};

// The generator's slot has no entry: this build does not offer it.
constexpr std::array kEntries{
    SidebarEntry{"tab.marketplace", "square.grid.2x2", AppTab::home, false},
    SidebarEntry{"tab.convert", "wand.and.stars", AppTab::convert, false},
    SidebarEntry{"tab.myModels", "square.stack.3d.up", AppTab::MyModels, false},
    SidebarEntry{"tab.statistics", "chart.bar.xaxis", AppTab::statistics, true},
    SidebarEntry{"tab.adminReports", "flag", AppTab::adminReports, true},
    SidebarEntry{"tab.adminSupport", "envelope.badge", AppTab::adminSupport, true},
    SidebarEntry{"tab.adminUsers", "person.2.badge.gearshape", AppTab::adminUsers, true},
    SidebarEntry{"tab.adminHistory", "clock.arrow.circlepath", AppTab::adminHistory, true},
};

// The product mark followed by its name.
class LogoView : public QWidget {
 public:
  explicit LogoView(QWidget* parent) : QWidget(parent) { setFixedHeight(44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintProductMark(painter, QRectF(4, 6, 32, 32));
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(ui::uiColors(ui::isDarkPalette(palette())).text);
    painter.drawText(QRect(46, 0, width() - 46, height()), Qt::AlignVCenter, "Tessaria");
  }
};

}  // namespace

class SidebarEntryButton : public QAbstractButton {
 public:
  SidebarEntryButton(const SidebarEntry& entry, QWidget* parent)
      : QAbstractButton(parent), entry_(entry) {
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  const SidebarEntry& entry() const { return entry_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::UiColors& colors = ui::uiColors(ui::isDarkPalette(palette()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked() || underMouse()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(isChecked() ? colors.selection : colors.cardBorder);
      painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    const QColor tint = isChecked() ? colors.accent : colors.secondaryText;
    ui::paintSymbol(painter, QRectF(12, (height() - 20) / 2.0, 20, 20), entry_.symbol, tint);
    QFont font = this->font();
    font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(isChecked() ? colors.text : colors.secondaryText);
    painter.drawText(rect().adjusted(44, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
  void enterEvent(QEnterEvent* event) override {
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    update();
    QAbstractButton::leaveEvent(event);
  }

 private:
  SidebarEntry entry_;
};

SidebarView::SidebarView(std::function<void(AppTab)> select, QWidget* parent) : QWidget(parent) {
  setFixedWidth(232);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 18, 14, 18);
  layout->setSpacing(4);
  layout->addWidget(new LogoView(this));
  layout->addSpacing(18);
  for (const SidebarEntry& entry : kEntries) {
    auto* button = new SidebarEntryButton(entry, this);
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [select, tab = entry.tab] { select(tab); });
    layout->addWidget(button);
    entries_.push_back(button);
  }
  layout->addStretch(1);
}

void SidebarView::refresh(AppTab selected, std::string_view languageCode, bool administrator) {
  for (SidebarEntryButton* button : entries_) {
    const SidebarEntry& entry = button->entry();
    const QString title = ui::localized(entry.titleKey, languageCode);
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setChecked(entry.tab == selected);
    button->setVisible(!entry.administratorsOnly || administrator);
  }
}

void SidebarView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ui::uiColors(ui::isDarkPalette(palette())).sidebarBackground);
}

}  // namespace tessaria
