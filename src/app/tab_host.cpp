#include "app/tab_host.hpp"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/shell_layout.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

struct PageTexts {
  std::string_view titleKey;
  std::string_view subtitleKey;
  std::string_view symbol;
};

PageTexts pageTexts(AppTab tab) {
  switch (tab) {
    case AppTab::home:
    case AppTab::aiTessaria:
      break;
    case AppTab::convert:
      return {"convert.dropTitle", "convert.desktopSubtitle", "wand.and.stars"};
    case AppTab::MyModels:
      return {"tab.myModels", "myModels.empty.all", "square.stack.3d.up"};
    case AppTab::statistics:
      return {"statistics.title", "statistics.subtitle", "chart.bar.xaxis"};
    case AppTab::adminReports:
      return {"admin.reports.title", "admin.reports.subtitle", "flag"};
    case AppTab::adminSupport:
      return {"support.empty.title", "support.empty.description", "envelope.badge"};
    case AppTab::adminUsers:
      return {"admin.users.title", "admin.users.subtitle", "person.2.badge.gearshape"};
    case AppTab::adminHistory:
      return {"admin.history.title", "admin.history.subtitle", "clock.arrow.circlepath"};
  }
  // No marketplace client is configured in this build.
  return {"home.title", "market.configMissing", "square.grid.2x2"};
}

class SymbolView : public QWidget {
 public:
  SymbolView(std::string_view symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setFixedSize(72, 72);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    UI::paintSymbol(painter, QRectF(rect()), symbol_, UI::uiColors(UI::isDarkPalette(palette())).accent);
  }

 private:
  std::string symbol_;
};

QWidget* placeholderPage(AppTab tab, std::string_view languageCode, QWidget* parent) {
  const PageTexts texts = pageTexts(tab);
  auto* page = new QWidget(parent);
  auto* outer = new QVBoxLayout(page);
  // The trailing margin keeps the card clear of the account button in the window's corner.
  outer->setContentsMargins(40, 36, 86, 40);
  auto* title = new QLabel(UI::localized(texts.titleKey, languageCode), page);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  outer->addWidget(title);
  outer->addSpacing(18);
  auto* card = new UI::Card(page);
  card->setMinimumHeight(320);
  card->contentLayout()->addStretch(1);
  card->contentLayout()->addWidget(new SymbolView(texts.symbol, card), 0, Qt::AlignHCenter);
  auto* subtitle = new QLabel(UI::localized(texts.subtitleKey, languageCode), card);
  subtitle->setWordWrap(true);
  subtitle->setAlignment(Qt::AlignHCenter);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  card->contentLayout()->addSpacing(12);
  card->contentLayout()->addWidget(subtitle);
  card->contentLayout()->addStretch(1);
  outer->addWidget(card, 1);
  return page;
}

}  // namespace

TabHost::TabHost(QWidget* parent) : QStackedWidget(parent) {
  // Every page is built again on a switch: a question over one holds the switch.
  UI::markBuiltAgainOnSwitch(*this);
}

QWidget* TabHost::page(AppTab tab, std::string_view languageCode) {
  if (const auto shown = pages_.find(tab); shown != pages_.end()) return shown->second;
  const auto factory = factories_.find(tab);
  QWidget* built = factory != factories_.end() && factory->second
                       ? factory->second(languageCode)
                       : placeholderPage(tab, languageCode, this);
  // The administrators' screens run their headers, and their scroll bars, to the trailing
  // edge: the column under the account button stays free on every one of them, so that the
  // button sits on none of their controls and on no scroll bar (a report's detail scrolls
  // from the top of the window).
  const auto entries = sidebarEntries(true);
  const bool adminTool = std::any_of(entries.begin(), entries.end(), [tab](const SidebarEntry& entry) {
    return entry.tab == tab && entry.isAdminTool;
  });
  if (adminTool) built->setContentsMargins(0, 0, static_cast<int>(accountCornerReserve(0)), 0);
  // A page's constructor may change the router (My Models clears the model it was asked to open),
  // whose refresh asks for this tab again while the factory runs: the page built in that inner
  // call gives way to this one, so that no second page stays behind in the stack. It goes only
  // once this one is in its place: taken from the screen first, it would show another page,
  // whose showing may run the refresh once more.
  QWidget* inner = std::exchange(pages_[tab], built);
  addWidget(built);
  if (inner != nullptr && inner != built) giveUp(inner, built);
  return built;
}

void TabHost::giveUp(QWidget* page, QWidget* successor) {
  if (currentWidget() == page) setCurrentWidget(successor);
  removeWidget(page);
  // Later, not now: the change may come from one of the page's own handlers.
  page->deleteLater();
}

void TabHost::releasePages() {
  pages_.clear();
  // Pages given up earlier may still wait for their deferred deletion.
  for (QWidget* page : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete page;
}

void TabHost::startAfresh() {
  for (const auto& [tab, page] : pages_) {
    // A sheet is a window of its own: hiding the page leaves it on screen.
    for (QDialog* sheet : page->findChildren<QDialog*>()) sheet->hide();
    page->hide();
    removeWidget(page);
    // Later, not now: the change may come from one of the page's own handlers.
    page->deleteLater();
  }
  pages_.clear();
}

void TabHost::refresh(AppTab selected, std::uint64_t convertFlowResetToken,
                      std::string_view languageCode, bool dark) {
  // Pages hold their texts and colours: a change of language or scheme builds them again, as
  // does a new Convert flow. The pages given up leave the host's list at once and the stack only
  // once the selected page is on screen: showing a page (the home tab opens the model it is asked
  // for, and clears the request) may run this refresh again before the first one is through.
  std::vector<QWidget*> givenUp;
  const auto take = [this, &givenUp](AppTab tab) {
    if (const auto found = pages_.find(tab); found != pages_.end()) {
      givenUp.push_back(found->second);
      pages_.erase(found);
    }
  };
  if (languageCode != languageCode_ || dark != dark_) {
    for (const auto& [tab, page] : pages_) givenUp.push_back(page);
    pages_.clear();
    languageCode_ = languageCode;
    dark_ = dark;
  } else {
    // Leaving the Convert tab discards its road as a new flow does.
    if (convertFlowResetToken != convertFlowResetToken_ || selected != AppTab::convert) {
      take(AppTab::convert);
    }
    if (selected != AppTab::MyModels) take(AppTab::MyModels);
  }
  convertFlowResetToken_ = convertFlowResetToken;
  QWidget* shown = page(selected, languageCode);
  setCurrentWidget(shown);
  for (QWidget* page : givenUp) giveUp(page, shown);
}

}  // namespace Tessaria
